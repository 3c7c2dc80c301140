// Pilot files: the campaign results of one pilot, kept in
// "SavedGames\<name>.000", and the world snapshot saved after each won
// campaign mission ("SavedGames\<name>.<campaign><mission>").
//
// The pilot name comes from the player (the name entry and the PlayerName
// setting), so every path below is built only from a name that passed
// PilotNameIsValid: nothing is written or deleted outside "SavedGames".
#pragma once
#include <cstdint>
#include <string>

enum {
  PILOT_CAMPAIGNS = 3,
  PILOT_MISSIONS = 10,
  PILOT_RESULTS = PILOT_CAMPAIGNS * PILOT_MISSIONS,
  PILOT_STATUS_SIZE = 364,
  PILOT_FILE_VERSION = 1,
  PILOT_NAME_MAX = 19,          // the 20-byte name setting keeps its last byte for the terminator
};

struct PilotResult {
  int32_t done;                 // 1 = won
  int32_t score;
  float time;                   // seconds of mission time
};

struct PilotStatus {
  int32_t unused;
  PilotResult results[PILOT_RESULTS];   // index (campaign - 1) * 10 + (mission - 1)
};
static_assert(sizeof(PilotStatus) == PILOT_STATUS_SIZE, "the pilot status is 364 bytes");

// A pilot name that can name a file of its own in "SavedGames": 1 to 19
// bytes, no control characters, no path separators or characters a file
// system refuses, no "..", no trailing dot or space, no reserved device name.
bool PilotNameIsValid(const char* name);

// "SavedGames\<name>" (creating the folder "SavedGames"); empty for an empty
// or refused name.
std::string PilotGetDir(const char* name);

// Zeroes the 30 results, not the leading int.
void PilotClearStatus(PilotStatus& status);

// Writes the pilot file through a temporary file renamed over the old one,
// so a failed write keeps the previous file. 0 when the name is refused or
// the file could not be written (reported in the log).
int PilotSave(const char* name, const PilotStatus& status);

// Reads the pilot file: 1 when it holds version 1 and a pilot status of
// exactly 364 bytes, else 0 with the results cleared. The built-in name
// "lanternjig" (any case) then sees every mission done.
int PilotLoad(const char* name, PilotStatus& status);

// Deletes the pilot file and every mission state file of the pilot
// (missions 1-10, 89 and 99 of campaigns 1-3). 0 for a refused name.
int PilotDeleteFiles(const char* name);

// "SavedGames\<name>.%1d%02d"; empty for a refused name.
std::string PilotStateFileName(const char* name, int campaign, int mission);
// Hands the world state the pilot's win of that campaign mission left to the
// save handlers: 1 when it was read; 0 outside campaigns 1 to 3 and missions
// 1 to 10, without the file, or for a file of another kind.
int PilotLoadMissionState(const char* name, int campaign, int mission);

// What RecordResult did.
enum { PILOT_RECORD_NONE = 0, PILOT_RECORD_KEPT = 1, PILOT_RECORD_REPLACED = 2 };

// A finished campaign mission: replaces the entry when it was not done, the
// score is higher, or the score is equal and the time shorter, then saves
// the pilot file and the mission state. Result 0 outside the campaigns
// (campaign above 3, mission above 10), else PILOT_RECORD_KEPT or
// PILOT_RECORD_REPLACED; *saveFailed is set when a replaced entry could not
// be saved.
int PilotRecordResult(const char* name, PilotStatus& status, int campaign, int mission, bool won,
                      int32_t score, float time, bool* saveFailed = nullptr);

// The results of the pilot now playing (the PlayerName setting).
PilotStatus& PilotCurrentStatus();

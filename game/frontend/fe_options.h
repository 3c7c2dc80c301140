// The mission options record: the game options of one mission, filled by the
// options, instant-action and session screens and read in flight. Saved whole
// as the 60-byte "OPTIONS" chunk of a mission snapshot.
#pragma once
#include <cstdint>

enum { MISSION_OPTIONS_SIZE = 60, MISSION_OPTIONS_TYPES = 9 };

struct CMissionOptions {
  char** reinforcementTypes;   // up to 9 heap copies of type names, ending at the first null
  int32_t enemyLevel;
  int32_t enemySkill;
  uint8_t playerSpeed;
  uint8_t spare;
  uint8_t brs;                 // blackout and redout
  uint8_t autoChaffFlares;
  uint8_t autoGear;
  uint8_t defaultView;
  uint8_t iaEnemy1, iaEnemy2;
  uint8_t ammoMode, ammo1, ammo2;
  uint8_t fuel;                // unlimited fuel
  uint8_t noTimeLimit;
  float timeLimit;
  uint8_t instantAction;
  int32_t mpArmour;
  float altitudeScale;
  int32_t mpRadarRange;
  uint8_t mpSpeed;
  int32_t mpVisibility;
  uint8_t weather;

  CMissionOptions() { Reset(); }
  ~CMissionOptions() { FreeTypes(); }
  CMissionOptions(const CMissionOptions&) = delete;
  CMissionOptions& operator=(const CMissionOptions&) = delete;
  void Reset();
  void FreeTypes();
  // Adds a reinforcement type name; 0 when the list is full.
  int AddType(const char* name);
  // The chunk, little-endian, field by field; the type list is not stored
  // (its reference means nothing in another run): offset 0 is written as zero
  // and a decode keeps the list the record holds.
  void Encode(uint8_t out[MISSION_OPTIONS_SIZE]) const;
  // 0 for a chunk of another size: the record is left as it was.
  int Decode(const uint8_t* data, uint32_t size);
};

CMissionOptions& MissionOptions();
// Registers the "OPTIONS" save handler with the save registry.
int MissionOptionsRegisterSave();

// What the options screen's nine choices show, by cycle value.
struct OptionValues {
  int skill, speed, ordnance, fuel, brs, chaff, gear, view, controls;
};
// The settings as the choices show them.
OptionValues OptionValuesFromSettings();
// The choices into the record and the settings. A skill outside 0 to 2
// leaves the record's skill, and the setting is stored from the record.
void ApplyOptionValues(const OptionValues& values);
// Brings the record and the settings into line: from the options screen's
// choices once it exists, else from the settings. Before each mission and
// when the options screen is left.
void ApplyGameOptions();
// The record's defaults, and the settings from them.
void ResetGameOptions();

// The configure screen (video and sound); pushed by the options screen.
void PushConfigureScreen();
// Deletes the options screen kept between visits.
void DestroyOptionsDialog();
// Shows the settings on the options screen's choices, when it exists.
void OptionsScreenLoadControls();
// Applies the options screen's choices, when it exists (before a snapshot).
void OptionsScreenApply();

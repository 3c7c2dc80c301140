// Pilot files and campaign progress.
#include "pilotfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "plat_file.h"
#include "qArchive.h"
#include "qBytes.h"
#include "qSave.h"

namespace {

// Keeps a pilot's campaign results in memory and on disk, together with a world snapshot for each
// recorded win. Every path starts from the name check, and a refused name travels on as an empty
// string that callers test before touching the disk. Loading fills a caller's status record, and
// recording a win changes that record first, then writes the pilot file and the snapshot. One
// shared record, created on first use, holds the current pilot's results between those calls.
const char kSaveFolder[] = "SavedGames";
const char kVersionEntry[] = "VEXLAN_SAVELOAD_VERSION";
const char kStatusEntry[] = "Pilot_Status";
const char kUnlockName[] = "lanternjig";
// Given to both the saving and the loading of a mission state, so the two calls must keep using
// the same value.
const int kStateHeader = 1;

// Device names that a file system of the other family cannot hold as file
// names, whatever the extension.
bool IsReservedName(const char* name, size_t length) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  char upper[8] = {};
  // Longer names cannot match, and stopping here also keeps the copy inside the zero-filled
  // buffer, which leaves it terminated for strcmp.
  if (length > 4) return false;
  for (size_t i = 0; i < length; ++i) upper[i] = (char)std::toupper((unsigned char)name[i]);
  for (const char* device : kDevices)
    if (std::strcmp(upper, device) == 0) return true;
  return length == 4 && (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The layout is a leading int, then 12 bytes per result: the last one, index 29, starts at 4 + 348
// = 352 and ends at 364, the record's full size. DecodeStatus must mirror any change.
void EncodeStatus(const PilotStatus& status, uint8_t out[PILOT_STATUS_SIZE]) {
  qbytes::PutI32(out, status.unused);
  for (int i = 0; i < PILOT_RESULTS; ++i) {
    uint8_t* entry = out + 4 + 12 * i;
    qbytes::PutI32(entry, status.results[i].done);
    qbytes::PutI32(entry + 4, status.results[i].score);
    qbytes::PutF32(entry + 8, status.results[i].time);
  }
}

void DecodeStatus(const uint8_t in[PILOT_STATUS_SIZE], PilotStatus& status) {
  status.unused = qbytes::GetI32(in);
  for (int i = 0; i < PILOT_RESULTS; ++i) {
    const uint8_t* entry = in + 4 + 12 * i;
    status.results[i].done = qbytes::GetI32(entry);
    status.results[i].score = qbytes::GetI32(entry + 4);
    status.results[i].time = qbytes::GetF32(entry + 8);
  }
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  // The loop stops at the first terminator, so this holds only if both strings ended together;
  // "ab" against "abc" fails here.
  return *a == *b;
}

std::string PilotFileName(const char* name) {
  std::string dir = PilotGetDir(name);
  return dir.empty() ? dir : dir + ".000";
}

// Reads the two entries; false for anything but version 1 and a status of
// exactly the record's size.
bool ReadPilotArchive(CQarArchive& archive, PilotStatus& status) {
  uint8_t version[4];
  // Holds the buffer's capacity before each read and is compared with the exact expected size
  // after it, so it has to be set again for the second entry.
  uint32_t size = sizeof version;
  int index = archive.FindEntry(kVersionEntry);
  if (index < 0 || archive.ReadEntry(index, version, &size) != QAR_OK || size != 4 ||
      qbytes::GetU32(version) != PILOT_FILE_VERSION)
    return false;
  uint8_t data[PILOT_STATUS_SIZE];
  size = sizeof data;
  index = archive.FindEntry(kStatusEntry);
  if (index < 0 || archive.ReadEntry(index, data, &size) != QAR_OK || size != PILOT_STATUS_SIZE) return false;
  DecodeStatus(data, status);
  return true;
}

}  // namespace

bool PilotNameIsValid(const char* name) {
  if (!name) return false;
  // Looks at 20 bytes at most, so an unterminated block is not read past that. A result of 20
  // means too long; anything accepted has its terminator in reach of the strstr below.
  size_t length = strnlen(name, PILOT_NAME_MAX + 1);
  if (length == 0 || length > PILOT_NAME_MAX) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)name[i];
    if (c < 0x20 || c == 0x7f || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  if (std::strstr(name, "..") || name[length - 1] == '.' || name[length - 1] == ' ') return false;
  return !IsReservedName(name, length);
}

std::string PilotGetDir(const char* name) {
  if (!PilotNameIsValid(name)) return std::string();
  if (!platFileIsDir(kSaveFolder)) platDirCreate(kSaveFolder);
  return std::string(kSaveFolder) + "\\" + name;
}

void PilotClearStatus(PilotStatus& status) { std::memset(status.results, 0, sizeof status.results); }

int PilotSave(const char* name, const PilotStatus& status) {
  std::string file = PilotFileName(name);
  if (file.empty()) {
    std::fprintf(stderr, "Pilot not saved: the name \"%s\" cannot name a file\n", name ? name : "");
    return 0;
  }
  std::string temp = file + ".tmp";
  uint8_t version[4], data[PILOT_STATUS_SIZE];
  qbytes::PutU32(version, PILOT_FILE_VERSION);
  EncodeStatus(status, data);
  CQarArchive archive;
  bool written = archive.Create(temp.c_str()) && archive.AddEntry(kVersionEntry, version, sizeof version) &&
                 archive.AddEntry(kStatusEntry, data, sizeof data);
  // Close comes first in the expression so that it runs even after a failed step, and before the
  // file is renamed or removed.
  written = archive.Close() && written;
  if (!written || !platFileRename(temp.c_str(), file.c_str())) {
    platFileRemove(temp.c_str());
    std::fprintf(stderr, "Pilot not saved: %s could not be written\n", file.c_str());
    return 0;
  }
  return 1;
}

int PilotLoad(const char* name, PilotStatus& status) {
  std::string file = PilotFileName(name);
  int loaded = 0;
  if (!file.empty() && platFileExists(file.c_str())) {
    CQarArchive archive;
    PilotStatus read = status;
    if (archive.OpenRead(file.c_str()) && ReadPilotArchive(archive, read)) {
      status = read;
      loaded = 1;
    } else {
      std::fprintf(stderr, "Pilot file %s is not a pilot file of version 1; its results are cleared\n",
                   file.c_str());
    }
    archive.Close();
  }
  // Also reached for a refused name or a missing file, so a previous pilot's results do not linger
  // in the record.
  if (!loaded) PilotClearStatus(status);
  // Comes after the clearing, which would otherwise wipe the flags. Only done is set: scores,
  // times and the return value stay as the load left them.
  if (name && EqualsIgnoringCase(name, kUnlockName))
    for (PilotResult& result : status.results) result.done = 1;
  return loaded;
}

std::string PilotStateFileName(const char* name, int campaign, int mission) {
  std::string dir = PilotGetDir(name);
  if (dir.empty()) return dir;
  char suffix[16];
  // Campaign 2, mission 7 gives ".207" and campaign 3, mission 10 gives ".310"; campaigns count
  // from 1, so the pilot file's ".000" is not hit.
  std::snprintf(suffix, sizeof suffix, ".%1d%02d", campaign, mission);
  return dir + suffix;
}

int PilotLoadMissionState(const char* name, int campaign, int mission) {
  if (campaign < 1 || campaign > PILOT_CAMPAIGNS || mission < 1 || mission > PILOT_MISSIONS) return 0;
  const std::string state = PilotStateFileName(name, campaign, mission);
  if (state.empty() || !platFileExists(state.c_str())) return 0;
  return qSaveLoad(state.c_str(), kStateHeader) ? 1 : 0;
}

int PilotDeleteFiles(const char* name) {
  std::string file = PilotFileName(name);
  if (file.empty()) return 0;
  if (platFileExists(file.c_str())) platFileRemove(file.c_str());
  // Written out because 89 and 99 lie beyond PILOT_MISSIONS; raising that limit means extending
  // this list too.
  static const int kStateMissions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 89, 99};
  for (int campaign = 1; campaign <= PILOT_CAMPAIGNS; ++campaign)
    for (int mission : kStateMissions) {
      std::string state = PilotStateFileName(name, campaign, mission);
      if (platFileExists(state.c_str())) platFileRemove(state.c_str());
    }
  return 1;
}

int PilotRecordResult(const char* name, PilotStatus& status, int campaign, int mission, bool won,
                      int32_t score, float time, bool* saveFailed) {
  if (saveFailed) *saveFailed = false;
  if (campaign < 1 || campaign > PILOT_CAMPAIGNS || mission < 1 || mission > PILOT_MISSIONS) return PILOT_RECORD_NONE;
  if (!won) return PILOT_RECORD_KEPT;
  // Campaign 2, mission 3 is index 10 + 2 = 12; the range check above keeps the index within the
  // 30 results.
  PilotResult& entry = status.results[(campaign - 1) * PILOT_MISSIONS + (mission - 1)];
  // Against a stored 500 points in 300 s, 500 in 280 s replaces it and so does 600 in 900 s, while
  // an exact tie is kept.
  bool better = !entry.done || score > entry.score || (score == entry.score && time < entry.time);
  if (!better) return PILOT_RECORD_KEPT;
  entry.done = 1;
  entry.score = score;
  entry.time = time;
  bool saved = PilotSave(name, status) != 0;
  std::string state = PilotStateFileName(name, campaign, mission);
  // With saved tested last, the snapshot is still attempted after the pilot file failed, yet one
  // failure marks the whole save as failed. The record in memory keeps the new result either way.
  saved = !state.empty() && qSaveGame(state.c_str(), kStateHeader) && saved;
  if (!saved) std::fprintf(stderr, "The result of mission %d%02d could not be saved\n", campaign, mission);
  if (saveFailed) *saveFailed = !saved;
  return PILOT_RECORD_REPLACED;
}

// Starts zeroed and carries no pilot name, so it must be loaded again when the pilot changes, or
// the next save writes the old results under the new name.
PilotStatus& PilotCurrentStatus() {
  static PilotStatus s_status{};
  return s_status;
}

// The debriefing's record of a finished mission in the pilot file of the
// pilot now playing (the PlayerName setting).
#include "pilot_entry.h"

#include <cstring>
#include <string>

#include "config.h"
#include "pilotfile.h"

namespace {
// The PlayerName setting's block need not end in a zero.
bool PlayerName(std::string* name) {
  const char* block = CfgGetPlayerName();
  if (!block) return false;
  *name = std::string(block, strnlen(block, PILOT_NAME_MAX + 1));
  return true;
}
}  // namespace

int PilotRecordResult(int campaign, int mission, int won, int score, float seconds) {
  std::string name;
  if (!PlayerName(&name)) return 0;
  bool saveFailed = false;
  const int r = PilotRecordResult(name.c_str(), PilotCurrentStatus(), campaign, mission, won != 0, score, seconds,
                                  &saveFailed);
  return r == PILOT_RECORD_REPLACED && !saveFailed;
}

int PilotLoadPreviousMissionState(int campaign, int mission) {
  std::string name;
  return mission > 1 && PlayerName(&name) ? PilotLoadMissionState(name.c_str(), campaign, mission - 1) : 0;
}

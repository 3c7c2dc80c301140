// The debriefing's record of a finished mission in the pilot file of the
// pilot now playing (the PlayerName setting).
#include "pilot_entry.h"

#include <cstring>
#include <string>

#include "config.h"
#include "pilotfile.h"

int PilotRecordResult(int campaign, int mission, int won, int score, float seconds) {
  const char* block = CfgGetPlayerName();
  if (!block) return 0;
  const std::string name(block, strnlen(block, PILOT_NAME_MAX + 1));
  bool saveFailed = false;
  const int r = PilotRecordResult(name.c_str(), PilotCurrentStatus(), campaign, mission, won != 0, score, seconds,
                                  &saveFailed);
  return r == PILOT_RECORD_REPLACED && !saveFailed;
}

// The mission's table of the weapons, with the answers of no mission while it
// is empty.
#include "wpn_mission_calls.h"

namespace {

constexpr WpnMissionCalls kNoMission{
    [] { return 0; },
    [] { return 0; },
    [] { return 0; },
    [] {},
    [](int, int, int) {},
    [](int) {},
    [](int) {},
    [](int) {},
    [](dwNode*) { return static_cast<MissionTarget*>(nullptr); },
    [](dwNode*, float*, float*) { return 0; },
};

// Set before any code runs, so that the table the mission fills as the program
// starts is never written over by this file's own start-up.
constinit WpnMissionCalls s_mission = kNoMission;

}  // namespace

void WpnSetMissionCalls(const WpnMissionCalls& calls) { s_mission = calls; }
const WpnMissionCalls& WpnMission() { return s_mission; }

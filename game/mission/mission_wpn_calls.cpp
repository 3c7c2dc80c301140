// What the mission answers the weapons: the ammunition options, the clock, the
// statistics and the targets.
#include "mission.h"
#include "mission_clock.h"
#include "mission_options.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "wpn_mission_calls.h"

void MissionRegisterWeaponCalls() {
  WpnSetMissionCalls({
      [] { return static_cast<int>(MissionOptions().ammoMode != 0); },
      [] { return static_cast<int>(MissionOptions().ammo1 != 0); },
      [] { return static_cast<int>(MissionOptions().ammo2 != 0); },
      MissionStopClock,
      StatsCountKill,
      StatsCountShotFired,
      StatsCountShotHit,
      StatsSetPilotStatus,
      TargetsFindInAncestors,
      DamageAnimCounts,
  });
}

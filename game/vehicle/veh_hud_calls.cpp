// What the vehicles answer the HUD and the camera: the simulation, the live
// list, the viewed vehicle and what a target reference shows.
#include "hud_calls.h"
#include "veh_start.h"
#include "veh_target.h"
#include "veh_world.h"
#include "vehicle.h"

void VehRegisterHudCalls() {
  HudSetVehicleCalls({
      &g_veh,
      VehFirst,
      VehPlayerRogueState,
      VehSetCurrent,
      VehSetViewRanges,
      VehFindNodePath,
      [](const CTargetRef& t) { return t.Position(); },
      [](const CTargetRef& t) { return t.IsDead(); },
      [](const CTargetRef& t) { return t.GetNode(); },
      [](const CTargetRef& t) { return t.Side(); },
      [](const CTargetRef& t) { return t.HealthRatio(); },
      [](const CTargetRef& t) { return t.Label(); },
  });
}

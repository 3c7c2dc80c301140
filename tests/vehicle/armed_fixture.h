// The vehicle world with the mission's weapons and their store models, the counters of the
// sortie cleared, and the vehicle types read again after the weapons, as a
// mission reads them, so that their slots find their definitions.
#pragma once
#include "mission_stats.h"
#include "qWeapon.h"
#include "weapon.h"
#include "world_fixture.h"

namespace vehtest {

class VehArmed : public VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    // The stores' models, as the mission's scene has them.
    for (const char* name : {"bomb", "missile", "rocket"}) dwNodeSetDescription(dwObject3DNew(), name);
    qWepInit();
    ASSERT_EQ(qWepLoad(world, "weapons.qrd", 0, WpnReadWeaponInfo), 0);
    ASSERT_GT(VehLoadTypes(1), 0);
    StatsReset();
    StatsResetKills();
    VehDamageReset();
    VehSetPlayerRogueState(0);
    g_veh.time = 0.0f;
  }
  void TearDown() override {
    qWepUnload();
    VehWorld::TearDown();
  }
};

}  // namespace vehtest

// The launch warning on the HUD: a missile aimed at the player prints the
// localised warning into the HUD's alert line, and one at anyone else does not.
#include <gtest/gtest.h>

#include <cstring>

#include "hud_fixture.h"
#include "qWeapon.h"
#include "weapon.h"
#include "wpn_decoys.h"

namespace {

class LaunchWarning : public hudtest::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    ASSERT_EQ(qUtlLocLoad("WeaponTestMessages.dll"), 1);
    player_.state = VEH_STATE_PLAYER;
    g_veh.player = &player_;
  }
  void TearDown() override {
    MissileTrackReset(nullptr);
    g_veh.player = nullptr;
    qUtlLocFree();
    HudTest::TearDown();
  }
  CVehicle player_;
};

TEST_F(LaunchWarning, AMissileAtThePlayerPrintsTheWarningIntoTheAlertLine) {
  Init();
  CQ2DFlashText& alert = HudObject().alert.m_text;
  const qVec3 elsewhere{0, 0, 0};
  qWepProjectile missile{};
  missile.targetPosition = &elsewhere;
  MissileTrack(&missile, DECOY_FLARE, 0, 0);
  EXPECT_TRUE(alert.IsHidden() || std::strlen(alert.GetString()) == 0) << "a missile at another target";
  missile.targetPosition = &player_.aimPoint;
  MissileTrack(&missile, DECOY_FLARE, 0, 0);
  EXPECT_STREQ(alert.GetString(), qUtlLocMessage(256));
  EXPECT_STREQ(alert.GetString(), "MISSILE LAUNCH");
  EXPECT_FALSE(alert.IsHidden());
}

}  // namespace

// The HUD linked alone, without the vehicles, the mission or the weapons: none
// of their tables is filled, and the HUD runs as before a flight has started.
#include <gtest/gtest.h>

#include "hud_fixture.h"

namespace hudtest {
namespace {

class HudAlone : public HudTest {};

TEST_F(HudAlone, WithNoFlightTheHudDrawsItsFramesWithNoObjectiveNorLandingSiteAndFollowsNoVehicle) {
  Init();
  ASSERT_NE(HudObject().current, nullptr);
  HudTick();
  HudTick();

  IlsLoadSites();
  EXPECT_EQ(IlsSiteAt(0), nullptr);

  g_cam.reviewIndex = 3;
  CamReviewNextTarget();
  EXPECT_EQ(g_cam.reviewIndex, -1) << "no objective to review";

  CamFollowPlayer();
  EXPECT_EQ(HudSim().player, nullptr);
  EXPECT_EQ(HudSim().viewed, nullptr);
}

}  // namespace
}  // namespace hudtest

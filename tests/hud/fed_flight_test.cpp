// The HUD fed by the vehicle simulation: a jet flown for a while by the
// vehicle update shows its own speed, throttle, fuel, heading and height.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "config.h"
#include "headless_display.h"
#include "hud.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qImage.h"
#include "qVideo.h"
#include "world_fixture.h"

namespace {

class FedFlight : public vehtest::VehWorld {
 protected:
  void SetUp() override {
    VehWorld::SetUp();
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    ASSERT_EQ(CfgInit(), 1);
    CfgSetVMode(5);
    ASSERT_EQ(displaytest::OpenHeadlessDisplay("VXAHudFed", "HUD fed", &window_), QVID_OK);
    displaytest::TargetBackBuffer();
    q2DSetPageFlipping(0);
    g_camParams = CameraParams();
    g_cam = CameraState();
    CamBindScene(nullptr, world, nullptr);
    const int screen[4] = {0, 0, 640, 480};
    ASSERT_EQ(HudInit(screen, screen, nullptr), 1);
  }
  void TearDown() override {
    HudShutdown();
    HudSelectView(0);
    CamRelease();
    qVidClose();
    platWindowDestroy(window_);
    platDisplayTestResetDevices();
    q2DSetPageFlipping(1);
    CfgTerm();
    VehWorld::TearDown();
  }
  PlatWindow* window_ = nullptr;
};

TEST_F(FedFlight, ReadoutsFollowTheViewedJet) {
  // Heading east (yaw -90 degrees turns the nose from -z to +x), 300 units up.
  CVehicle* v = Flying("f18", {500, 30, -2000}, -3.14159265f / 2, 25.0f, VEH_STATE_PLAYER);
  v->fuel = 0.5f * v->internalFuel;
  CamSetViewType(CAM_COCKPIT);
  for (int i = 0; i < 30; ++i) {
    VehUpdateAll(nullptr);
    HudTick();
  }
  const CHudView& view = HudObject().view1;
  char expected[16];
  std::snprintf(expected, sizeof expected, "%4d", static_cast<int>(g_veh.hud.speedKmh * 0.5399568034557235));
  EXPECT_STREQ(HudObject().view1.m_speed.m_speed.GetString(), expected);
  std::snprintf(expected, sizeof expected, "THR:%3d", g_veh.hud.throttlePercent);
  EXPECT_STREQ(HudObject().view1.m_speed.m_throttle.GetString(), expected);
  std::snprintf(expected, sizeof expected, "%d", static_cast<int>(g_veh.hud.fuel * 100.0f + 0.5f));
  EXPECT_STREQ(HudObject().view1.m_armorFuel.m_value.GetString(), expected);
  // The tape is centred on east.
  EXPECT_NEAR(view.m_tape.m_heading, 90.0f, 5.0f);
  // The altitude readout shows the height over the ground in feet (radar below 5000 ft).
  EXPECT_FALSE(HudObject().view1.m_altitude.m_radar.IsHidden());
  const int shown = std::atoi(HudObject().view1.m_altitude.m_large.GetString()) * 1000 +
                    std::atoi(HudObject().view1.m_altitude.m_small.GetString());
  EXPECT_NEAR(shown, v->position.y * 32.8084f - 8.0f, 60.0f);
  // The cockpit camera rides with the jet.
  EXPECT_NEAR(g_cam.position.x, v->position.x, 1.0f);
  EXPECT_NEAR(g_cam.position.y, v->position.y, 1.0f);
}

}  // namespace

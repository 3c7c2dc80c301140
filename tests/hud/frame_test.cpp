// Frames of the HUD drawn into the headless back buffer: each view's
// instruments appear where the layout puts them, in the HUD's colour.
#include "hud_fixture.h"

namespace hudtest {
namespace {

class HudFrame : public HudTest {
 protected:
  // One frame of the HUD over a black picture, fed level flight heading north.
  void Frame() {
    Clear(0);
    const qMtx3x4 level{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const qVec3 ahead{0, 0, -20};
    HudPitchLadderControl(2, 0, &level, nullptr, nullptr);
    HudSetFlightPath(&ahead);
    HudSetHeading(0.0f);
    HudSetSpeedThrottle(800, 90, 0.7f);
    HudTick();
  }
  static uint16_t Norm() { return static_cast<uint16_t>(q2DColourPixel(HudObject().norm)); }
};

TEST_F(HudFrame, HeadUpViewDrawsItsInstrumentsInTheHudColour) {
  Init();
  ASSERT_EQ(HudGetViewId(), 1);
  Frame();
  // The heading tape's north tick runs up from its baseline at the centre.
  EXPECT_EQ(displaytest::BackPixel(320, 36), Norm());
  EXPECT_EQ(displaytest::BackPixel(321, 36), 0);
  // The flight-path marker circles the nose.
  EXPECT_GT(CountPixels(312, 232, 329, 249, Norm()), 12);
  EXPECT_EQ(displaytest::BackPixel(320, 240), 0);
  // The background graphics' two marks beside the nose.
  EXPECT_EQ(displaytest::BackPixel(312, 240), Norm());
  // The altitude border and the speed box.
  EXPECT_GT(CountPixels(540, 196, 621, 197, Norm()), 70);
  EXPECT_GT(CountPixels(60, 196, 100, 200, Norm()), 20);
  // The inset's border at the top right.
  EXPECT_GT(CountPixels(472, 8, 632, 9, q2DColourPixel(0x0008C40E)), 150);
  // Nothing of the HUD at the bottom between the radar and the MFD.
  EXPECT_EQ(CountPixels(140, 440, 440, 480, Norm()), 0);
}

TEST_F(HudFrame, WarningLightShowsItsStateImage) {
  Init();
  Frame();
  const uint16_t off = displaytest::BackPixel(583, 303);
  HudSetStallLight(2);
  Frame();
  const uint16_t on = displaytest::BackPixel(583, 303);
  EXPECT_NE(off, on);
  EXPECT_NE(on, 0);
  HudSetStallLight(0);
  Frame();
  EXPECT_EQ(displaytest::BackPixel(583, 303), off);
}

TEST_F(HudFrame, CockpitViewDrawsTheBlackoutBarAndLeavesItsLightsToTheDisplay) {
  Init();
  HudSelectView(3);
  Clear(0xFFFF);
  HudTick();
  EXPECT_EQ(displaytest::BackPixel(10, 476), 0);  // the blackout bar along the bottom
  EXPECT_EQ(displaytest::BackPixel(10, 470), 0xFFFF);
  // The cockpit's stall light is on the middle display's texture (none in this
  // world), neither on the screen nor where view 1 puts it.
  Frame();
  HudSetStallLight(2);
  Frame();
  EXPECT_EQ(displaytest::BackPixel(23, 423), 0);
  EXPECT_EQ(displaytest::BackPixel(583, 303), 0);
  EXPECT_EQ(HudObject().view3.m_lights.m_lights[HUD_LIGHT_STALL].m_state, 2);
  // With the head-up layers off the flight instruments are not drawn.
  HudSetHeadUpLayers(0);
  Frame();
  EXPECT_EQ(displaytest::BackPixel(320, 36), 0);
  HudSetHeadUpLayers(1);
  Frame();
  EXPECT_EQ(displaytest::BackPixel(320, 36), Norm());
}

TEST_F(HudFrame, DashboardViewDrawsItsPanelBelowTheView) {
  CfgSetVMode(3);
  Init();
  HudSelectView(2);
  ASSERT_EQ(HudGetViewId(), 2);
  Frame();
  EXPECT_NE(displaytest::BackPixel(100, 401), 0);  // the panel's top edge
  EXPECT_NE(displaytest::BackPixel(320, 442), 0);
  EXPECT_EQ(displaytest::BackPixel(100, 390), 0);   // the 3-D view above it is left alone
  // The panel draws only when invalidated: a second frame over black leaves it out.
  Frame();
  EXPECT_EQ(displaytest::BackPixel(100, 401), 0);
}

TEST_F(HudFrame, HiddenHudDrawsNothing) {
  Init();
  HudSelectView(0);
  Frame();
  EXPECT_EQ(CountPixels(0, 0, 640, 480, Norm()), 0);
}

}  // namespace
}  // namespace hudtest

// The HUD object: building, choosing views, the wrappers without a view, the
// layout file's mode overrides and the inset window's rectangles.
#include <cmath>

#include "hud_fixture.h"

namespace hudtest {
namespace {

TEST_F(HudTest, SelectViewMapsTheRequestAndReturnsThePreviousView) {
  Init();
  // Without Replicate, asking for the dashboard view gives the cockpit.
  const struct {
    int request, expectedId, expectedPrevious;
  } kCases[] = {{0, 0, 1}, {1, 1, 0}, {2, 3, 1}, {3, 3, 3}, {7, 3, 3}, {1, 1, 3}, {-1, 1, 1}, {0, 0, 1}, {7, 0, 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(HudSelectView(c.request), c.expectedPrevious) << "request " << c.request;
    EXPECT_EQ(HudGetViewId(), c.expectedId) << "request " << c.request;
  }
}

TEST_F(HudTest, SelectViewTwoWithReplicateButNoDashboardFallsBackToTheCockpit) {
  // Replicate on outside the 320x240 mode: the dashboard view was never built.
  CfgSetReplicate(1);
  Init();
  EXPECT_EQ(HudSelectView(2), 1);
  EXPECT_EQ(HudGetViewId(), 3);
}

TEST_F(HudTest, InitBuildsOnceAndShutdownLeavesTheCockpitCurrent) {
  Init();
  EXPECT_TRUE(HudIsBuilt());
  HudSelectView(3);
  const int screen[4] = {0, 0, 640, 480};
  EXPECT_EQ(HudInit(screen, screen, nullptr), 0);  // built already: nothing changes
  EXPECT_EQ(HudGetViewId(), 3);
  HudShutdown();
  EXPECT_FALSE(HudIsBuilt());
  EXPECT_EQ(HudGetViewId(), 3);
  // The wrappers stay safe on the torn-down instruments.
  HudSetSpeedThrottle(500, 80, 0.5f);
  HudSetFuel(0.5f, 1, 1);
  HudInsetOpen(7);
  HudTick();
  Init();
  EXPECT_EQ(HudGetViewId(), 1);
}

TEST_F(HudTest, BuildsWithoutTheLayoutFile) {
  qRdrDropArchives(1);
  Init();
  EXPECT_EQ(HudObject().readResult, -1);
  EXPECT_TRUE(HudIsBuilt());
  EXPECT_EQ(HudGetViewId(), 1);
  HudTick();  // instruments without a layout draw at their defaults
}

TEST_F(HudTest, WrappersWithoutAViewDoNothingButLightsAreStored) {
  Init();
  HudSelectView(0);
  RenderRect r{};
  EXPECT_EQ(HudInsetGetRect(&r), 0);
  EXPECT_EQ(HudInsetIsReady(), 1);
  EXPECT_EQ(HudInsetOpen(7), 0);
  HudSetSpeedThrottle(1000, 50, 0.8f);
  EXPECT_STREQ(HudObject().view1.m_speed.m_speed.GetString(), "   0");
  HudSetStallLight(2);
  HudSetFuelLight(5);
  EXPECT_EQ(HudObject().lights[HUD_LIGHT_STALL], 2);
  EXPECT_EQ(HudObject().lights[HUD_LIGHT_FUEL], 5);
  EXPECT_EQ(HudObject().view1.m_lights.m_lights[HUD_LIGHT_STALL].m_state, 0);
  HudSelectView(1);
  EXPECT_EQ(HudObject().view1.m_lights.m_lights[HUD_LIGHT_STALL].m_state, 2);
  EXPECT_EQ(HudObject().view1.m_lights.m_lights[HUD_LIGHT_FUEL].m_state, 1);  // 5 counts as flashing
}

TEST_F(HudTest, StallLightSkipsAnUnchangedState) {
  Init();
  CHudWarningLight& stall = HudObject().view1.m_lights.m_lights[HUD_LIGHT_STALL];
  HudSetStallLight(1);
  ASSERT_EQ(stall.m_mode, CQ2DBlinkBitmap::MODE_ALTERNATE);
  stall.m_timer = 0.123f;
  HudSetStallLight(1);  // an unchanged state does not restart the flashing
  EXPECT_FLOAT_EQ(stall.m_timer, 0.123f);
  HudSetStallLight(2);
  EXPECT_EQ(stall.m_mode, CQ2DBlinkBitmap::MODE_NONE);
  EXPECT_EQ(stall.GetImage(), stall.m_on);
}

TEST_F(HudTest, MessageAreaMovesWithTheModeSubsection) {
  const struct {
    int mode, x, y;
  } kCases[] = {{5, 320, 100}, {6, 400, 120}, {7, 512, 150}};
  for (const auto& c : kCases) {
    CfgSetVMode(c.mode);
    Init();
    EXPECT_EQ(HudObject().view1.m_msgLoc[0], c.x) << "mode " << c.mode;
    EXPECT_EQ(HudObject().view1.m_msgLoc[1], c.y) << "mode " << c.mode;
    EXPECT_EQ(HudObject().messages.m_lines[0].GetX(), c.x);
    HudShutdown();
  }
}

// The cockpit's blackout bar lies along the bottom of the screen in every mode.
TEST_F(HudTest, BlackoutBarFollowsTheModeSubsection) {
  const struct {
    int mode, y, w;
  } kCases[] = {{5, 472, 640}, {6, 592, 800}, {7, 760, 1024}};
  for (const auto& c : kCases) {
    CfgSetVMode(c.mode);
    Init();
    const int* bar = HudObject().view3.m_bar;
    EXPECT_EQ(bar[0], 0) << "mode " << c.mode;
    EXPECT_EQ(bar[1], c.y) << "mode " << c.mode;
    EXPECT_EQ(bar[2], c.w) << "mode " << c.mode;
    EXPECT_EQ(bar[3], 8) << "mode " << c.mode;
    HudShutdown();
  }
}

TEST_F(HudTest, NestedModeSubsectionsApplyInTheirMode) {
  qRdrNode* tree = Parse("( MED_DIM (100 80) POSITION (1 2) MR ( POSITION (3 4) MR ( MED_DIM (120 90) ) ) HR ( POSITION (5 6) ) )");
  const struct {
    int mode, x, y, w, h;
  } kCases[] = {{5, 1, 2, 100, 80}, {6, 3, 4, 120, 90}, {7, 5, 6, 100, 80}};
  for (const auto& c : kCases) {
    CfgSetVMode(c.mode);
    CHudInset inset;
    inset.ReadConfig(tree);
    EXPECT_EQ(inset.m_pos[0], c.x) << "mode " << c.mode;
    EXPECT_EQ(inset.m_pos[1], c.y) << "mode " << c.mode;
    EXPECT_EQ(inset.m_dim[0], c.w) << "mode " << c.mode;
    EXPECT_EQ(inset.m_dim[1], c.h) << "mode " << c.mode;
  }
  qRdrFree(tree);
}

TEST_F(HudTest, InsetRectanglesOutsideAndInTheCockpit) {
  qRdrNode* tree = Parse("( POSITION (10 20) MED_DIM (160 120) BORDER_ON 1 )");
  CfgSetWindowSize(800, 600);
  CHudInset outside;
  outside.ReadConfig(tree);
  outside.Build();
  outside.Open(7);
  RenderRect r{};
  ASSERT_EQ(outside.GetPictureRect(&r), 1);
  EXPECT_EQ(outside.m_picture.left, 630);
  EXPECT_EQ(outside.m_picture.right, 791);
  EXPECT_EQ(outside.m_picture.bottom, 141);
  EXPECT_EQ(r.left, 630);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 790);
  EXPECT_EQ(r.bottom, 140);
  EXPECT_EQ(outside.m_text.GetX(), 635);
  EXPECT_EQ(outside.m_text.GetY(), 25);
  EXPECT_EQ(outside.m_title.GetY(), 126);
  CHudInset cockpit;
  cockpit.m_inCockpit = 1;
  cockpit.ReadConfig(tree);
  cockpit.Build();
  EXPECT_EQ(cockpit.m_picture.left, 10);
  EXPECT_EQ(cockpit.m_picture.right, 170);
  EXPECT_EQ(cockpit.m_picture.bottom, 140);
  EXPECT_EQ(cockpit.m_title.GetX(), 15);
  EXPECT_EQ(cockpit.m_title.GetY(), 120);
  // Mode 5 keeps the title it had; 0 clears it.
  outside.m_title.Printf("%s", "kept");
  outside.SetTitle(5);
  EXPECT_STREQ(outside.m_title.GetString(), "kept");
  outside.SetTitle(0);
  EXPECT_STREQ(outside.m_title.GetString(), "");
  // Closing leaves nothing to draw into; the frame may still draw.
  outside.Open(0);
  EXPECT_EQ(outside.GetPictureRect(&r), 0);
  EXPECT_EQ(outside.IsReady(), 1);
  qRdrFree(tree);
}

TEST_F(HudTest, InsetToggleRemembersTheMode) {
  Init();
  CamSetInsetMode(7);
  CamToggleInset();
  EXPECT_EQ(CamGetInsetMode(), 0);
  RenderRect r{};
  EXPECT_EQ(HudInsetGetRect(&r), 0);
  CamToggleInset();
  EXPECT_EQ(CamGetInsetMode(), 7);
  EXPECT_EQ(HudInsetGetRect(&r), 1);
  CamSetInsetMode(5);
  CamToggleInset();
  EXPECT_EQ(CamGetInsetMode(), 5);
  // The review ended, the inset key brings back the view it had before the review.
  CamSetInsetMode(0);
  CamToggleInset();
  EXPECT_EQ(CamGetInsetMode(), 7);
}

TEST_F(HudTest, ZoomForTargetFramesItsSize) {
  const qVec3 centre{0, 0, 0};
  const struct {
    qVec3 eye;
    float size;
    int mode;
  } kCases[] = {{{0, 0, 100}, 10, 1}, {{30, 40, 0}, 5, 0}, {{0, 3, 4}, 1, 1}, {{1000, 0, 0}, 2, 0}};
  for (const auto& c : kCases) {
    const float d = std::sqrt(c.eye.x * c.eye.x + c.eye.y * c.eye.y + c.eye.z * c.eye.z);
    const float s = c.mode ? c.size : c.size * 1.5f;  // bias 0.5 adds half the size
    const float expected = 1.2f / (2.0f * std::atan2(s, d));
    EXPECT_NEAR(CamZoomForTarget(&c.eye, &centre, c.size, c.mode, 0.5f, 1.2f), expected, expected * 0.08f) << d;
  }
  const qVec3 same = centre;  // no distance: the smallest angle bounds the zoom
  EXPECT_NEAR(CamZoomForTarget(&same, &centre, 0.0f, 1, 0.5f, 1.2f), 1200.0f, 1.0f);
}

TEST_F(HudTest, HeadingOfMatrixIsTheForwardAxisAngle) {
  qMtx3x4 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};  // forward is -z: north
  EXPECT_NEAR(HudHeadingOfMatrix(&m), -3.14159265f / 2, 1e-5f);
  m.r2 = qVec3{-1, 0, 0};  // forward +x: east
  EXPECT_NEAR(HudHeadingOfMatrix(&m), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace hudtest

namespace hudtest {
namespace {

TEST_F(HudTest, DashboardViewInTheReplicatedMode) {
  CfgSetVMode(3);
  Init();
  EXPECT_EQ(HudSelectView(2), 1);
  ASSERT_EQ(HudGetViewId(), 2);
  CHudFirstPersonView& v = HudObject().view2;
  EXPECT_EQ(v.m_dashCount, 1);
  EXPECT_NE(v.m_dashboard[0].GetImage(), nullptr);
  // The view rectangle: display pixels as given, render pixels halved.
  EXPECT_EQ(CfgGetDisplay()->height, 400);
  EXPECT_EQ(CfgGetRender()->height, 200);
  EXPECT_EQ(CfgGetRender()->width, 320);
  HudSelectView(1);
  EXPECT_EQ(CfgGetDisplay()->height, CfgGetWindowHeight());
}

TEST_F(HudTest, DashboardViewSwapsTheMainWindowsClearPolygon) {
  CfgSetVMode(3);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  dwNode* window = dwWindowNew();
  dwNodeSetDescription(window, "window1");
  auto* w = static_cast<dwWindow*>(window->classData);
  for (int i = 0; i < 4; ++i) w->clearPolygons[0].vertices[i] = qVec3{1.0f * i, 2.0f, 3.0f};
  Init();
  ASSERT_TRUE(HudObject().view2.m_hasClearPoly);
  HudSelectView(2);
  ASSERT_EQ(HudGetViewId(), 2);
  // The points of the window's first clear polygon, each at depth 100.
  auto expectPolygon = [&](const float (&points)[4][2], const char* what) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(w->clearPolygons[0].vertices[i].x, points[i][0]) << what;
      EXPECT_FLOAT_EQ(w->clearPolygons[0].vertices[i].y, points[i][1]) << what;
      EXPECT_FLOAT_EQ(w->clearPolygons[0].vertices[i].z, 100.0f) << what;
    }
  };
  const float configured[4][2] = {{236, 4}, {236, 64}, {316, 64}, {316, 4}};
  expectPolygon(configured, "the dashboard's polygon");
  // View 1 lays its inset out again: the main window leaves the inset's
  // rectangle, halved like the render (640 - 8 - 160 = 472 to 632, 8 to 128).
  HudSelectView(1);
  const float inset[4][2] = {{236, 4}, {236, 64}, {316, 64}, {316, 4}};
  expectPolygon(inset, "the inset's rectangle");
  // In the cockpit the main window leaves nothing to the inset.
  CfgSetVMode(5);
  HudObject().view3.m_inset.Layout(HudObject().view3.m_inset.m_sizeIndex);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w->clearPolygons[0].vertices[i].x, 0.0f);
  HudShutdown();
  dwNodePoolFree();
}

TEST_F(HudTest, ViewRectangleSetsTheVerticalFieldOfView) {
  CfgSetVMode(3);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  dwNode* camera = dwCameraNew();
  dwCameraSetFOV(camera, 1.0f, 0.8f);
  CamBindScene(camera, nullptr, nullptr);
  HudApplyViewRect(0, 0, 640, 400);
  float h = 0, vfov = 0;
  dwCameraGetFOV(camera, &h, &vfov);
  EXPECT_FLOAT_EQ(h, 1.0f);
  EXPECT_NEAR(vfov, std::asin(std::sin(1.0f) * 400.0f / 640.0f), 1e-5f);
  EXPECT_EQ(CfgGetRender()->x, 0);
  HudApplyViewRect(20, 40, 620, 440);
  EXPECT_EQ(CfgGetRender()->x, 10);
  EXPECT_EQ(CfgGetRender()->y, 20);
  EXPECT_EQ(CfgGetDisplay()->x, 20);
  CamRelease();
  dwNodePoolFree();
}

}  // namespace
}  // namespace hudtest

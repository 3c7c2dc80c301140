// The heat shimmer behind the player's afterburner: where it is drawn, in
// which views, and how its four points keep out of step.
#include "hud_fixture.h"
#include "qTwoD.h"

namespace hudtest {
namespace {

class HeatShimmer : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    Init();
    dwSetNodeArraySize(64);
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    jet_.Construct();
    jet_.modelNode = dwObject3DNew();
    // Ahead of the eye, which looks north: all four points are on screen.
    const float at[4][2] = {{-1, 0}, {1, 0}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
      dwNode* n = dwObject3DNew();
      const std::string name = "heatshim" + std::to_string(i + 1);
      dwNodeSetDescription(n, name.c_str());
      dwObject3DTranslate(n, at[i][0], at[i][1], -20.0f);
      dwObject3DAddChild(jet_.modelNode, n);
    }
    dwNodeUpdateQueued();
    CamSetViewType(0);
    CfgSetReplicate(0);
    Overlay()->m_rectCount = 0;
  }
  void TearDown() override {
    Overlay()->m_rectCount = 0;
    dwNodePoolFree();
    HudTest::TearDown();
  }
  static CQ2DOverlay* Overlay() { return q2DEffectsOverlay(); }

  CVehicle jet_;
};

TEST_F(HeatShimmer, OnlyTheAfterburnerBendsTheAirAndOnlyFromOutside) {
  struct Case {
    int view;
    float throttle;
    int rects;
  } cases[] = {{0, 1.5f, 4}, {3, 1.5f, 4}, {4, 1.5f, 4}, {0, 1.0f, 0}, {6, 1.5f, 0}, {8, 1.5f, 0}, {2, 1.5f, 0}};
  for (const Case& c : cases) {
    CamSetViewType(c.view);
    jet_.throttle = c.throttle;
    Overlay()->m_rectCount = 0;
    VehUpdatePlayerBurner(&jet_, 0.0f);
    EXPECT_EQ(Overlay()->m_rectCount, c.rects) << "view " << c.view << " throttle " << c.throttle;
  }
}

TEST_F(HeatShimmer, EachPointDrawsWhereItIsSeenAQuarterCycleApart) {
  jet_.throttle = 1.5f;
  jet_.flamePhase = 0.9f;
  VehUpdatePlayerBurner(&jet_, 0.05f);   // the phase wraps past 1 to 0.05
  EXPECT_NEAR(jet_.flamePhase, 0.05f, 1e-5f);
  ASSERT_EQ(Overlay()->m_rectCount, 4);
  for (int i = 0; i < 4; ++i) {
    const CQ2DOverlayRectPart& r = Overlay()->m_rects[i];
    qVec3 p;
    dwNodeGetWorldPosition(dwNodeFindInTree(jet_.modelNode, ("heatshim" + std::to_string(i + 1)).c_str()), &p);
    int x = 0, y = 0;
    ASSERT_EQ(CamProjectPoint(&p, &x, &y), 1);
    EXPECT_EQ(r.m_x, x) << i;
    EXPECT_EQ(r.m_y, y) << i;
    EXPECT_EQ(r.m_values[0], 0);
    EXPECT_EQ(r.m_values[1], 8);
    EXPECT_EQ(r.m_values[2], 2);
    EXPECT_EQ(r.m_scales[0], 16.0f);
    EXPECT_NEAR(r.m_scales[1], 0.8f + 4.0f * i, 1e-4f) << i;
  }
  // Drawn doubled, the half-size picture's points are twice as far out.
  const int x0 = Overlay()->m_rects[0].m_x, y0 = Overlay()->m_rects[0].m_y;
  CfgSetReplicate(1);
  Overlay()->m_rectCount = 0;
  VehUpdatePlayerBurner(&jet_, 0.0f);
  EXPECT_EQ(Overlay()->m_rects[0].m_x, 2 * x0);
  EXPECT_EQ(Overlay()->m_rects[0].m_y, 2 * y0);
}

}  // namespace
}  // namespace hudtest

// The inset window's sizes: only the medium one is laid out by the layout
// file; stepping through the sizes keeps the right edge and the texts.
#include <gtest/gtest.h>

#include "hud_fixture.h"

namespace hudtest {
namespace {

TEST_F(HudTest, InsetSizesStepAroundAndKeepTheRightEdgeAndTheTexts) {
  qRdrNode* tree = Parse("( POSITION (10 20) MED_DIM (160 120) BORDER_ON 1 )");
  CfgSetWindowSize(800, 600);
  CHudInset inset;
  inset.ReadConfig(tree);
  inset.Build();
  inset.Open(7);
  inset.ShowText("Destroy the radar", 0.0f);
  EXPECT_EQ(inset.m_sizeIndex, 1);
  const struct {
    int ask, index, left, right, bottom;
  } kSteps[] = {
      {3, 2, 790, 790, 20},   // large: not configured, nothing to draw
      {3, 0, 790, 790, 20},   // after large comes small, also unset
      {3, 1, 630, 790, 140},  // back to the configured medium size
      {0, 0, 790, 790, 20},   // asked by number
      {1, 1, 630, 790, 140},
  };
  for (const auto& s : kSteps) {
    inset.m_title.Printf("%s", "stale");
    inset.m_text.Printf("%s", "stale");
    inset.Layout(s.ask);
    EXPECT_EQ(inset.m_sizeIndex, s.index) << s.ask;
    RenderRect r{};
    ASSERT_EQ(inset.GetPictureRect(&r), 1);
    EXPECT_EQ(r.left, s.left) << s.index;
    EXPECT_EQ(r.right, s.right) << s.index;
    EXPECT_EQ(r.top, 20) << s.index;
    EXPECT_EQ(r.bottom, s.bottom) << s.index;
    EXPECT_EQ(inset.m_border.m_points[0][0], s.left) << s.index;
    EXPECT_EQ(inset.m_border.m_points[2][1], s.bottom) << s.index;
    // A change of size prints the last text and the mode's title again.
    EXPECT_STREQ(inset.m_text.GetString(), "Destroy the radar") << s.index;
    EXPECT_STRNE(inset.m_title.GetString(), "stale") << s.index;
  }
  // The same size again changes nothing printed.
  inset.m_text.Printf("%s", "kept");
  inset.Layout(1);
  EXPECT_STREQ(inset.m_text.GetString(), "kept");
  qRdrFree(tree);
}

TEST_F(HudTest, ReopeningAViewLaysItsInsetOutAtTheSizeItHad) {
  Init();
  CHudInset& inset = *HudObject().current->Inset();
  inset.Layout(0);
  HudObject().current->Hide();
  HudObject().current->Show();
  EXPECT_EQ(inset.m_sizeIndex, 0);
  RenderRect r{};
  ASSERT_EQ(inset.GetPictureRect(&r), 1);
  EXPECT_EQ(r.left, r.right);
  inset.Layout(1);
  EXPECT_EQ(inset.m_sizeIndex, 1);
}

}  // namespace
}  // namespace hudtest

// Scroll bars: the parts read from the definition, steps of the decrement and
// increment parts kept inside the travel, dragging the thumb, the value range,
// and the thumb repainting where it stood.
#include "controls_fixture.h"

namespace controlstest {
namespace {

class CountingBar : public CQ2DScrollBar {
 public:
  void OnScroll() override { ++scrolls; }
  int scrolls = 0;
};

using ScrollBar = ControlsTest;

TEST_F(ScrollBar, AVerticalBarStepsAnEighthOfItsTravelAndStopsAtTheEnd) {
  auto* bar = Bind<CountingBar>("SLIDER");
  EXPECT_EQ(bar->m_vertical, 1);
  EXPECT_EQ(bar->m_rangeY, 80);  // travel 100 high, thumb 20 high
  EXPECT_EQ(bar->m_thumb.m_x, 516);
  EXPECT_EQ(bar->m_thumb.m_y, 114);
  EXPECT_TRUE(InList(*screen_, &bar->m_thumb));
  EXPECT_TRUE(InList(*screen_, &bar->m_increment));
  EXPECT_TRUE(InList(*screen_, &bar->m_decrement));
  EXPECT_NE(bar->m_decrement.m_rolloverImage, nullptr);

  screen_->SetActive(1);
  Click(520, 220);
  EXPECT_EQ(bar->m_thumb.m_y, 122);
  EXPECT_EQ(bar->scrolls, 1);
  for (int i = 0; i < 12; ++i) Click(520, 220);
  EXPECT_EQ(bar->m_thumb.m_y, 194);  // travel bottom - thumb height
  Click(520, 100);
  EXPECT_EQ(bar->m_thumb.m_y, 186);
  EXPECT_EQ(bar->m_thumb.m_x, 516);
}

TEST_F(ScrollBar, AHorizontalBarStepsLeftAndRight) {
  auto* bar = Bind<CQ2DScrollBar>("HSLIDER");
  EXPECT_EQ(bar->m_vertical, 0);
  EXPECT_EQ(bar->m_rangeX, 84);
  bar->m_increment.OnClick();
  EXPECT_EQ(bar->m_thumb.m_x, 128);
  bar->m_decrement.OnClick();
  EXPECT_EQ(bar->m_thumb.m_x, 120);
  bar->m_decrement.OnClick();
  EXPECT_EQ(bar->m_thumb.m_x, 120);
  EXPECT_EQ(bar->m_thumb.m_y, 400);
}

TEST_F(ScrollBar, DraggingTheThumbFollowsThePointerAfterTheFirstFrame) {
  auto* bar = Bind<CountingBar>("SLIDER");
  screen_->SetActive(1);
  Frame(520, 120, Q_IN_PRESSED);  // records the start only
  EXPECT_EQ(bar->m_thumb.m_y, 114);
  EXPECT_EQ(bar->scrolls, 0);
  for (int y : {125, 130, 135}) Frame(520, y, Q_IN_HELD);
  EXPECT_EQ(bar->m_thumb.m_y, 129);  // 15 pixels down
  EXPECT_EQ(bar->scrolls, 3);
  Frame(520, 135, Q_IN_RELEASED);
  Frame(520, 150, 0);  // released: moving the pointer drags no more
  EXPECT_EQ(bar->m_thumb.m_y, 129);
  // A drag far beyond the travel stops at its end.
  Frame(520, 135, Q_IN_PRESSED);
  for (int y = 140; y <= 400; y += 5) Frame(520, y, Q_IN_HELD);
  EXPECT_EQ(bar->m_thumb.m_y, 194);
}

TEST_F(ScrollBar, TheValueFollowsTheThumbRoundedUp) {
  auto* bar = Bind<CQ2DScrollBar>("SLIDER");
  bar->m_minimum = 0;
  bar->m_maximum = 10;
  bar->SetValue(5);
  EXPECT_EQ(bar->m_thumb.m_y, 154);
  EXPECT_EQ(bar->GetValue(), 5);
  bar->m_thumb.SetPosition(516, 155);
  EXPECT_EQ(bar->GetValue(), 6);
  bar->SetValue(-3);
  EXPECT_EQ(bar->GetValue(), 0);
  bar->SetValue(40);
  EXPECT_EQ(bar->m_thumb.m_y, 194);
  EXPECT_EQ(bar->GetValue(), 10);
}

TEST_F(ScrollBar, TheThumbRepaintsWhereItStood) {
  auto* bar = Bind<CQ2DScrollBar>("SLIDER");
  screen_->SetActive(1);
  Frame(600, 470);
  const uint16_t thumb = PictureColour("sb_thumb");
  ASSERT_EQ(BackPixel(520, 116), thumb);
  ASSERT_NE(bar->m_thumb.m_background, nullptr);  // the page's picture, black here
  bar->m_increment.OnClick();
  Frame(600, 470);
  EXPECT_EQ(BackPixel(520, 116), 0);  // where the thumb stood
  EXPECT_EQ(BackPixel(520, 124), thumb);
  EXPECT_EQ(BackPixel(520, 141), thumb);
  EXPECT_EQ(BackPixel(520, 142), 0);
}

}  // namespace
}  // namespace controlstest

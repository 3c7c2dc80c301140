// Cycle buttons: values added by code with the looks of the font templates
// (the lobby's connection choice) and values read from a CYCLE list; the index
// within the range, clicks that wrap, the rollover text, disabling.
#include "controls_fixture.h"

namespace controlstest {
namespace {

using Cycle = ControlsTest;

std::vector<int> ShownTexts(CQ2DCycleButton* c) {
  std::vector<int> shown;
  for (int i = 0; i < c->m_count; ++i)
    if (c->m_texts[i] && !c->m_texts[i]->IsHidden()) shown.push_back(i);
  return shown;
}

TEST_F(Cycle, ValuesAddedByCodeTakeTheTemplatesLooksAndCycleOnClick) {
  auto* c = Bind<CQ2DCycleButton>("CONNECTIONS");
  ASSERT_NE(c->m_normalTemplate, nullptr);
  ASSERT_NE(c->m_rolloverTemplate, nullptr);
  for (const char* name : {"Modem Connection", "IPX Connection", "TCP/IP Connection"})
    EXPECT_EQ(c->AddItemText(name), 1);
  ASSERT_EQ(c->GetCount(), 3);
  CQ2DFlashText* value = c->m_texts[1];
  CQ2DFlashText* rollover = c->m_rolloverTexts[1];
  EXPECT_EQ(value->GetX(), 48);  // the normal template's place: position plus (8, 3)
  EXPECT_EQ(value->GetY(), 265);
  EXPECT_EQ(value->m_topColour, q2DRGB(255, 255, 255));
  EXPECT_EQ(rollover->m_topColour, q2DRGB(200, 100, 50));
  EXPECT_EQ(rollover->m_shadow, 1);
  EXPECT_STREQ(rollover->GetText(), "IPX Connection");
  EXPECT_TRUE(InList(*screen_, value));
  EXPECT_TRUE(InList(*screen_, rollover));

  c->SetIndex(1);
  screen_->SetActive(1);
  Frame(600, 470);
  EXPECT_EQ(ShownTexts(c), std::vector<int>{1});
  EXPECT_TRUE(rollover->IsHidden());

  Frame(60, 270);  // the pointer enters: the rollover text stands in
  EXPECT_TRUE(value->IsHidden());
  EXPECT_FALSE(rollover->IsHidden());

  Frame(60, 270, Q_IN_PRESSED);
  Frame(60, 270, Q_IN_RELEASED);
  EXPECT_EQ(c->GetIndex(), 2);
  EXPECT_TRUE(rollover->IsHidden());
  Frame(60, 270);
  EXPECT_EQ(ShownTexts(c), std::vector<int>{2});

  Frame(60, 270, Q_IN_PRESSED);
  Frame(60, 270, Q_IN_RELEASED);
  EXPECT_EQ(c->GetIndex(), 0);  // past the last value back to the first

  Frame(600, 470);  // the pointer leaves
  EXPECT_EQ(ShownTexts(c), std::vector<int>{0});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(c->m_rolloverTexts[i]->IsHidden());
}

// Back-buffer pixels in the white of font row 0.
int WhitePixels(int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += displaytest::BackPixel(x, y) == 0xFFFF;
  return n;
}

const char kLong[] = "A value text far longer than any choice field here";

// The field of CONNECTIONS is 120 wide at x 40 and ends in a square drop
// arrow from x 140: a long value stops before it.
TEST_F(Cycle, AValueTextIsCutBeforeTheFieldsDropArrow) {
  auto* c = Bind<CQ2DCycleButton>("CONNECTIONS");
  c->AddItemText(kLong);
  c->AddItemText("TCP");
  c->SetIndex(0);
  screen_->SetActive(1);
  for (int i = 0; i < 3; ++i) Frame(600, 470);
  EXPECT_GT(WhitePixels(48, 262, 140, 282), 20) << "the value is not shown";
  EXPECT_EQ(WhitePixels(140, 262, 500, 282), 0) << "the value runs under the arrow and past the field";
  EXPECT_STREQ(c->m_texts[0]->GetText(), kLong) << "the text itself stays whole";
}

// A choice without a field picture: a shorter value after a long one leaves
// nothing of the long one behind.
TEST_F(Cycle, AShorterValueRepaintsWhereTheLongerOneWas) {
  auto* c = Bind<CQ2DCycleButton>("BARE_CHOICE");
  c->AddItemText(kLong);
  c->AddItemText("ab");
  c->SetIndex(0);
  screen_->SetActive(1);
  for (int i = 0; i < 3; ++i) Frame(600, 470);
  ASSERT_GT(WhitePixels(110, 320, 600, 342), 20) << "the long value is not shown";
  c->OnClick();
  ASSERT_EQ(c->GetIndex(), 1);
  for (int i = 0; i < 3; ++i) Frame(600, 470);
  EXPECT_GT(WhitePixels(48, 320, 110, 342), 0) << "the short value is not shown";
  EXPECT_EQ(WhitePixels(110, 320, 600, 342), 0) << "the tail of the long value is still painted";
}

TEST_F(Cycle, ADisabledCycleButtonTakesNoClicks) {
  auto* c = Bind<CQ2DCycleButton>("CONNECTIONS");
  c->AddItemText("one");
  c->AddItemText("two");
  screen_->SetActive(1);
  c->m_enabled = 0;
  c->UpdateState();
  EXPECT_EQ(c->GetHitRect(), nullptr);
  Click(60, 270);
  EXPECT_EQ(c->GetIndex(), 0);
  c->m_enabled = 1;
  c->UpdateState();
  ASSERT_NE(c->GetHitRect(), nullptr);
  Click(60, 270);
  EXPECT_EQ(c->GetIndex(), 1);
}

TEST_F(Cycle, AFrozenButtonDoesNotCycleOrRollOver) {
  auto* c = Bind<CQ2DCycleButton>("CONNECTIONS");
  c->AddItemText("one");
  c->AddItemText("two");
  c->m_cycling = 0;
  screen_->SetActive(1);
  Click(60, 270);
  EXPECT_EQ(c->GetIndex(), 0);
  EXPECT_TRUE(c->m_rolloverTexts[0]->IsHidden());
}

TEST_F(Cycle, NoMoreThanTwentyValues) {
  auto* c = Bind<CQ2DCycleButton>("CONNECTIONS");
  for (int i = 0; i < CQ2DCycleButton::MAX_VALUES; ++i) EXPECT_EQ(c->AddItemText("v"), 1);
  EXPECT_EQ(c->AddItemText("one too many"), 0);
  EXPECT_EQ(c->GetCount(), CQ2DCycleButton::MAX_VALUES);
  c->SetItemText(20, "outside", 0, 0);
  c->SetItemText(-1, "outside", 0, 0);
  EXPECT_EQ(c->GetCount(), CQ2DCycleButton::MAX_VALUES);
}

struct IndexCase {
  int low, high;  // the range set first (-1: none)
  int index;      // asked for
  int expected;
};

class CycleIndex : public Cycle, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(CycleIndex, SetIndexKeepsTheIndexWithinTheValuesAndTheRange) {
  auto* c = Bind<CQ2DCycleButton>("CHOICES");
  ASSERT_EQ(c->GetCount(), 5);
  const IndexCase& k = GetParam();
  if (k.low >= 0) c->SetRange(k.low, k.high);
  c->SetIndex(k.index);
  EXPECT_EQ(c->GetIndex(), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CycleIndex,
                         ::testing::Values(IndexCase{-1, 0, 7, 4}, IndexCase{-1, 0, -3, 0}, IndexCase{-1, 0, 2, 2},
                                           IndexCase{1, 4, 0, 1}, IndexCase{1, 4, 4, 3}, IndexCase{1, 4, 2, 2},
                                           IndexCase{9, 12, 4, 4}));

TEST_F(Cycle, AClickAtTheEndOfTheRangeWrapsToItsStart) {
  auto* c = Bind<CQ2DCycleButton>("CHOICES");
  c->SetRange(1, 4);
  c->SetIndex(3);
  c->OnClick();
  EXPECT_EQ(c->GetIndex(), 1);
  c->OnClick();
  EXPECT_EQ(c->GetIndex(), 2);
}

TEST_F(Cycle, SetRangeCanPullTheIndexIn) {
  auto* c = Bind<CQ2DCycleButton>("CHOICES");
  c->SetIndex(4);
  c->SetRange(0, 3);
  EXPECT_EQ(c->GetIndex(), 2);
  c->SetRange(2, 3);
  EXPECT_EQ(c->GetIndex(), 2);
}

TEST_F(Cycle, ValuesFromTheCycleListWithTheirFontsAndIcons) {
  auto* c = Bind<CQ2DCycleButton>("CHOICES");
  ASSERT_EQ(c->GetCount(), 5);
  EXPECT_EQ(c->m_valueFont, 0);
  CQ2DFlashText* first = c->m_texts[0];
  EXPECT_STREQ(first->GetText(), "ONE");
  EXPECT_EQ(first->GetX(), 306);  // position + (4, 2) + text offset (2, 1)
  EXPECT_EQ(first->GetY(), 23);
  EXPECT_EQ(c->m_rolloverTexts[0]->m_topColour, q2DRGB(200, 100, 50));
  // Without a rollover font the rollover text keeps the value's look.
  EXPECT_EQ(c->m_rolloverTexts[1]->m_topColour, q2DRGB(255, 255, 255));
  ASSERT_NE(c->m_icons[0], nullptr);
  EXPECT_EQ(c->m_icons[1], nullptr);
  EXPECT_EQ(c->m_icons[0]->m_x, 390);

  screen_->SetActive(1);
  Frame(600, 470);
  EXPECT_FALSE(c->m_icons[0]->IsHidden());
  EXPECT_EQ(BackPixel(392, 22), PictureColour("icon"));
  c->SetIndex(1);
  Frame(600, 470);
  EXPECT_TRUE(c->m_icons[0]->IsHidden());
  EXPECT_EQ(ShownTexts(c), std::vector<int>{1});
}

TEST_F(Cycle, TheHitRectangleCoversTheImageAndTheCurrentText) {
  auto* c = Bind<CQ2DCycleButton>("CHOICES");
  const RenderRect* r = c->GetHitRect();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->left, 300);
  EXPECT_EQ(r->top, 20);
  EXPECT_EQ(r->bottom, 40);
  EXPECT_GE(r->right, 420);
}

}  // namespace
}  // namespace controlstest

// Check boxes, radio groups, sliders and spin lists read from their blocks.
#include "controls_fixture.h"

namespace controlstest {
namespace {

using Checks = ControlsTest;

TEST_F(Checks, ACheckBoxClickedTwiceIsUncheckedAgainAndSoundsBothTimes) {
  OpenSounds();
  auto* box = Bind<CQ2DCheckBox>("CHECK");
  ASSERT_NE(box->m_checkedLabel, nullptr);
  EXPECT_TRUE(box->m_checkedLabel->IsHidden());
  EXPECT_TRUE(InList(*screen_, box->m_checkedLabel));
  screen_->SetActive(1);
  for (int click = 1; click <= 2; ++click) {
    // The pointer is cleared before each click, so a voice found afterwards must come from that
    // click and not from the one before.
    box->m_activateVoice = nullptr;
    Click(25, 305);
    EXPECT_NE(box->m_activateVoice, nullptr) << "click " << click;
  }
  EXPECT_EQ(box->IsChecked(), 0);
  EXPECT_EQ(box->GetImage(), box->m_uncheckedImage);
  EXPECT_TRUE(box->m_checkedLabel->IsHidden());

  EXPECT_EQ(box->SetChecked(1), 0);
  EXPECT_FALSE(box->m_checkedLabel->IsHidden());
  // Draws a frame with the pointer parked away from the box, so the pixel read back shows the
  // checked picture and no rollover.
  Frame(600, 470);
  EXPECT_EQ(BackPixel(22, 302), PictureColour("box_on"));
}

struct LookCase {
  int enabled, checked;
  const char* image;
};

class CheckLook : public Checks, public ::testing::WithParamInterface<LookCase> {};

// The block gives a checked image and a disabled-unchecked image but no
// disabled-checked one.
TEST_P(CheckLook, UpdateStateShowsTheImageOfEnabledAndChecked) {
  auto* box = Bind<CQ2DCheckBox>("CHECK");
  const LookCase& c = GetParam();
  // SetChecked goes through the box, but m_enabled is written directly, so UpdateState has to be
  // called for image and labels to follow.
  box->SetChecked(c.checked);
  box->m_enabled = c.enabled;
  box->UpdateState();
  ImageRecord* expected = qImgGet(c.image);
  EXPECT_EQ(box->GetImage(), expected);
  // qImgGet hands out a reference of its own, which must be released once the pointers have been
  // compared.
  qImgRelease(expected);
  // Both sets of labels exist all the time; the enabled state only decides which of them is
  // hidden.
  for (CQ2DFlashText* label : box->m_normalLabels) EXPECT_EQ(label->IsHidden(), !c.enabled);
  for (CQ2DFlashText* label : box->m_disabledLabels) EXPECT_EQ(label->IsHidden(), c.enabled != 0);
  ASSERT_NE(box->GetHitRect(), nullptr);  // also while disabled
  EXPECT_EQ(box->GetHitRect()->left, 20);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckLook,
                         ::testing::Values(LookCase{1, 1, "box_on"}, LookCase{1, 0, "box"},
                                           LookCase{0, 1, "box_dis"}, LookCase{0, 0, "box"}));

TEST_F(Checks, ADisabledCheckBoxIgnoresClicksAndItsLabelsAreMadeTwice) {
  auto* box = Bind<CQ2DCheckBox>("CHECK");
  // The same text is made once for the normal look and once for the disabled one.
  ASSERT_EQ(box->m_disabledLabels.size(), 1u);
  EXPECT_STREQ(box->m_disabledLabels[0]->GetText(), "Sound");
  box->m_enabled = 0;
  box->UpdateState();
  screen_->SetActive(1);
  Click(25, 305);
  EXPECT_EQ(box->IsChecked(), 0);
}

// Notes the selection before it calls the base method. The test thus learns that the new item is
// already selected when OnClick runs, so a handler can rely on GetSelected.
class NotifiedGroup : public CQ2DRadioGroup {
 public:
  void OnClick() override {
    clicks.push_back(GetSelected());
    CQ2DRadioGroup::OnClick();
  }
  std::vector<int> clicks;
};

// Reads the mark on each item instead of GetSelected, so two items selected at once, or none,
// would show up.
std::vector<int> Selected(const CQ2DRadioGroup* group) {
  std::vector<int> out;
  for (int i = 0; i < group->m_count; ++i)
    if (group->m_items[i]->m_selected) out.push_back(i);
  return out;
}

TEST_F(Checks, ClickingARadioItemMakesItTheOnlySelectedOne) {
  auto* group = Bind<NotifiedGroup>("RADIOS");
  ASSERT_EQ(group->m_count, 3);
  // The group itself is not an element of the screen; its items are added one by one and take the
  // clicks.
  EXPECT_FALSE(InList(*screen_, group));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(InList(*screen_, group->m_items[i]));
  EXPECT_EQ(Selected(group), std::vector<int>{0});
  ImageRecord* on = qImgGet("box_on");
  EXPECT_EQ(group->m_items[0]->GetImage(), on);

  screen_->SetActive(1);
  Click(104, 344);
  EXPECT_EQ(Selected(group), std::vector<int>{2});
  EXPECT_EQ(group->clicks, std::vector<int>{2});
  EXPECT_EQ(group->m_items[2]->GetImage(), on);
  EXPECT_EQ(group->m_items[0]->GetImage(), group->m_items[0]->m_unselectedImage);

  // Entering the selected item changes nothing; entering another shows its rollover.
  group->Select(0);
  // Item 0 is selected and lies under the pointer, and its image must stay the selected one.
  Frame(24, 344);
  EXPECT_EQ(group->m_items[0]->GetImage(), on);
  qImgRelease(on);

  // A disabled item takes no click until it is enabled again.
  group->m_items[1]->m_enabled = 0;
  // After a direct write to m_enabled the item has to be told to update. EnableItem below needs no
  // such second call.
  group->m_items[1]->UpdateState();
  Click(64, 344);
  EXPECT_EQ(Selected(group), std::vector<int>{0});
  group->EnableItem(1);
  Click(64, 344);
  EXPECT_EQ(Selected(group), std::vector<int>{1});
  // An index past the three items must pass without touching memory outside the list.
  group->EnableItem(7);  // no such item
}

TEST_F(Checks, AMouseRectangleWidensAnItemsHitRectangle) {
  auto* group = Bind<CQ2DRadioGroup>("RADIOS");
  const RenderRect* r = group->m_items[1]->GetHitRect();
  ASSERT_NE(r, nullptr);
  // The block's mouse rectangle makes this item 36 wide, from 50 to 86, where its plain neighbour
  // has only the 16 of its image, from 100 to 116.
  EXPECT_EQ(r->left, 50);
  EXPECT_EQ(r->top, 335);
  EXPECT_EQ(r->right, 86);
  EXPECT_EQ(r->bottom, 361);
  const RenderRect* plain = group->m_items[2]->GetHitRect();
  EXPECT_EQ(plain->left, 100);
  EXPECT_EQ(plain->right, 116);
}

// Records each value on its way to the base class, which shows both what the slider was set to and
// how often.
class ValueSlider : public CQ2DSlider {
 public:
  void SetValue(float value) override {
    values.push_back(value);
    CQ2DSlider::SetValue(value);
  }
  std::vector<float> values;
};

TEST_F(Checks, ASliderDrawsTheFullImageUpToTheFractionAndTheEmptyOneAfter) {
  auto* slider = Bind<CQ2DSlider>("GAUGE");
  slider->SetFraction(0.25f);
  // A quarter of the 200 pixel wide gauge is 50. The full image covers 0 to 50 and the empty one
  // 50 to 200; the empty one also starts 50 pixels into its picture, so it continues there instead
  // of beginning anew.
  EXPECT_EQ(slider->m_fillRect.right, 50);
  EXPECT_EQ(slider->m_emptyRect.left, 50);
  EXPECT_EQ(slider->m_emptyRect.right, 200);
  EXPECT_EQ(slider->m_emptyOffsetX, 50);
  screen_->SetActive(1);
  Frame(600, 470);
  EXPECT_EQ(BackPixel(200, 445), PictureColour("gauge_full"));
  // The gauge starts at x 200 on the screen, so 249 is the last full column and 250 the first
  // empty one.
  EXPECT_EQ(BackPixel(249, 445), PictureColour("gauge_full"));
  EXPECT_EQ(BackPixel(250, 445), PictureColour("gauge_empty"));
  EXPECT_EQ(BackPixel(399, 445), PictureColour("gauge_empty"));

  // A fraction past either end draws no more than the images.
  slider->SetFraction(1.5f);
  EXPECT_EQ(slider->m_fillRect.right, 200);
  EXPECT_FALSE(slider->m_emptyRect.right > slider->m_emptyRect.left);
  slider->SetFraction(-1.0f);
  EXPECT_EQ(slider->m_fillRect.right, 0);
  Frame(600, 470);
  EXPECT_EQ(BackPixel(200, 445), PictureColour("gauge_empty"));
}

TEST_F(Checks, ClickToSetTakesTheValueFromThePointer) {
  auto* slider = Bind<ValueSlider>("GAUGE");
  // Drops anything recorded while the slider was being bound, so the size check counts only the
  // click.
  slider->values.clear();
  screen_->SetActive(1);
  Frame(250, 445);
  // The pointer stands 50 pixels into a gauge 200 wide, which gives 0.25.
  slider->ClickToSet();
  ASSERT_EQ(slider->values.size(), 1u);
  EXPECT_FLOAT_EQ(slider->values[0], 0.25f);
}

// Lists the entry shown by each neighbour row from top to bottom, with -1 for a hidden row. The
// centre row is held separately and is not included.
std::vector<int> ShownRows(const CQ2DSpinList* spin) {
  std::vector<int> shown;
  for (int j = 0; j < spin->m_rowCount; ++j)
    shown.push_back(spin->m_rows[j].IsHidden() ? -1 : spin->m_rows[j].m_entryIndex);
  return shown;
}

TEST_F(Checks, ASpinListShowsTheSelectedEntryBetweenItsNeighbours) {
  auto* spin = Bind<CQ2DSpinList>("SPIN");
  ASSERT_EQ(spin->m_rowCount, 4);
  EXPECT_EQ(spin->m_rowsAbove, 2);
  // Rows lie 15 apart around the centre at 300: two above at 270 and 285, two below at 315 and
  // 330.
  EXPECT_EQ(spin->m_rows[0].GetY(), 270);
  EXPECT_EQ(spin->m_rows[1].GetY(), 285);
  EXPECT_EQ(spin->m_centre.GetY(), 300);
  EXPECT_EQ(spin->m_rows[2].GetY(), 315);
  EXPECT_EQ(spin->m_rows[3].GetY(), 330);
  EXPECT_EQ(spin->m_centre.m_topColour, q2DRGB(200, 100, 50));
  EXPECT_EQ(spin->GetHitRect()->left, 390);  // ACTIVE_RECT
  for (const char* e : {"alpha", "bravo", "charlie", "delta", "echo"}) spin->AddEntry(e);

  spin->SetSelection(2);
  // With entry 2 in the centre the rows above take 0 and 1 and those below 3 and 4; the centre's
  // own entry is skipped.
  EXPECT_EQ(ShownRows(spin), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_STREQ(spin->m_centre.GetText(), "charlie");
  EXPECT_STREQ(spin->m_rows[0].GetText(), "alpha");
  EXPECT_STREQ(spin->m_rows[3].GetText(), "echo");

  spin->SetSelection(0);
  // Nothing comes before entry 0, so both upper rows are hidden while the lower two show 1 and 2.
  EXPECT_EQ(ShownRows(spin), (std::vector<int>{-1, -1, 1, 2}));
  EXPECT_STREQ(spin->m_centre.GetText(), "alpha");
  EXPECT_EQ(spin->GetSelected(), 0);

  // An invalid index keeps the centre's text but still becomes the selection.
  spin->SetSelection(9);
  EXPECT_STREQ(spin->m_centre.GetText(), "alpha");
  EXPECT_EQ(spin->GetSelected(), 9);
  // The neighbours of 9 would be 7, 8, 10 and 11, and none of them exists among five entries.
  EXPECT_EQ(ShownRows(spin), (std::vector<int>{-1, -1, -1, -1}));

  // A click on a neighbour selects its entry.
  spin->SetSelection(2);
  screen_->SetActive(1);
  Frame(600, 470);
  CQ2DListItemText& below = spin->m_rows[2];
  // The position is taken from the row itself, 2 pixels inside its corner. With entry 2 selected,
  // row 2 is the first below the centre and holds entry 3.
  Click(below.GetX() + 2, below.GetY() + 2);
  EXPECT_EQ(spin->GetSelected(), 3);
  EXPECT_STREQ(spin->m_centre.GetText(), "delta");
}

TEST_F(Checks, SpinListRowsCanBeMadeAgain) {
  auto* spin = Bind<CQ2DSpinList>("SPIN");
  // The rows made while binding are replaced here. The rows above may use up the whole limit,
  // which leaves none below.
  spin->CreateRows(500, 600);  // kept within bounds
  EXPECT_EQ(spin->m_rowCount, CQ2DSpinList::MAX_ROWS);
  EXPECT_EQ(spin->m_rowsAbove, CQ2DSpinList::MAX_ROWS);
  // With no neighbour rows at all the centre still has to show the selected entry.
  spin->CreateRows(0, 0);
  spin->AddEntry("only");
  spin->SetSelection(0);
  EXPECT_STREQ(spin->m_centre.GetText(), "only");
}

}  // namespace
}  // namespace controlstest

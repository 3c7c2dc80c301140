// Buttons read from their blocks: placement, labels, looks, hit rectangle,
// handler buttons and the references they hold.
#include <algorithm>
#include <memory>

#include "screen_fixture.h"

using namespace screentest;

namespace {

// Each test gets its own screen. It is built once the display and archives of ScreenTest are open
// and destroyed before they close. The buttons are locals of the test bodies, so they go before
// TearDown resets the screen they were bound to.
class ButtonTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    screen_ = std::make_unique<CQ2DScreen>();
  }
  void TearDown() override {
    // The screen must go before ScreenTest::TearDown calls CloseAll, while the display and
    // archives it was built on are still there.
    screen_.reset();
    ScreenTest::TearDown();
  }
  // Binds the named control of TESTSCREEN.
  void Bind(CQ2DButton* button, const char* name) {
    // The last argument 0 lets the definition take its captures; with 1 the background capture
    // stays null and a bound button would have nothing to erase from.
    qRdrNode* tree = screen_->LoadDefinition("screens.qrd", "TESTSCREEN", 0);
    ASSERT_NE(tree, nullptr);
    screen_->BindControl(tree, button, name);
    screen_->EndDefinition(tree);
  }
  // Plays one frame of 20 ms. The mouse record keeps what was written last, so a press followed by
  // a release has to be given as two calls.
  void Frame(int x, int y, int left) {
    SetMouse(x, y, left);
    screen_->Update(0.02f);
  }
  static bool AllShown(const std::vector<CQ2DFlashText*>& set) {
    for (CQ2DFlashText* t : set)
      if (t->IsHidden()) return false;
    // An empty set does not count as shown, so a definition that loaded no labels fails here.
    // AllHidden takes the opposite view, as an empty set has nothing visible.
    return !set.empty();
  }
  static bool AllHidden(const std::vector<CQ2DFlashText*>& set) {
    for (CQ2DFlashText* t : set)
      if (!t->IsHidden()) return false;
    return true;
  }
  std::unique_ptr<CQ2DScreen> screen_;
};

TEST_F(ButtonTest, LoadPlacesTheButtonItsImagesAndItsLabels) {
  CQ2DButton b;
  Bind(&b, "LABELLED");
  EXPECT_EQ(b.m_screen, screen_.get());
  EXPECT_EQ(b.m_x, 50);
  EXPECT_EQ(b.m_y, 60);
  EXPECT_EQ(b.GetImage(), b.m_normalImage);
  EXPECT_EQ(b.m_normalImage->pixelCount, 100 * 20);
  ASSERT_NE(b.m_rolloverImage, nullptr);
  ASSERT_NE(b.m_activateImage, nullptr);
  ASSERT_NE(b.m_disabledImage, nullptr);
  // One pixel identifies the picture, since each test picture is a single solid colour.
  EXPECT_EQ(static_cast<uint16_t*>(b.m_rolloverImage->pixels)[0], PictureColour("btn_hi"));
  ASSERT_EQ(b.m_normalLabels.size(), 1u);
  ASSERT_EQ(b.m_rolloverLabels.size(), 1u);
  ASSERT_EQ(b.m_activatedLabels.size(), 1u);
  ASSERT_EQ(b.m_disabledLabels.size(), 1u);
  CQ2DFlashText* label = b.m_normalLabels[0];
  EXPECT_STREQ(label->GetText(), "OK");
  // 100 is the middle of the image, which starts at 50 and is 100 pixels wide; the label is centre
  // aligned on that point.
  EXPECT_EQ(label->m_x, 100);
  EXPECT_EQ(label->m_y, 62);
  EXPECT_EQ(label->m_align, Q2D_ALIGN_CENTRE);  // font row 2
  EXPECT_TRUE(AllShown(b.m_normalLabels));
  EXPECT_TRUE(AllHidden(b.m_rolloverLabels));
  EXPECT_TRUE(AllHidden(b.m_activatedLabels));
  EXPECT_TRUE(AllHidden(b.m_disabledLabels));
  EXPECT_STREQ(b.m_activatedLabels[0]->GetText(), "GO");
  // The button comes before its labels in the screen and erases from the capture.
  std::vector<CQ2DElement*> order = Elements(*screen_);
  // Gives an element's index in list order, so that the places of two elements can be compared.
  auto at = [&](CQ2DElement* e) { return std::find(order.begin(), order.end(), e) - order.begin(); };
  EXPECT_LT(at(&b), at(label));
  EXPECT_EQ(b.m_background, screen_->BackgroundCapture());
  // The area to restore spans the image: 50 + 100 = 150.
  EXPECT_EQ(b.m_restore.right, 150);
  EXPECT_TRUE(b.m_flags & Q2D_REDRAW_DIRTY);
}

TEST_F(ButtonTest, HitRectangleOfAnImageWithACentredLabelStaysTheSame) {
  CQ2DButton b;
  Bind(&b, "LABELLED");
  RenderRect labelRect;
  b.m_normalLabels[0]->GetRect(&labelRect);
  // The expected numbers rest on this: a label centred on 100 and narrower than 100 pixels lies
  // between 50 and 150 and cannot widen the rectangle.
  ASSERT_LT(labelRect.right - labelRect.left, 100);
  // The question is repeated because the answer must not build on the previous one; a rectangle
  // that grew or shifted with each call would differ at index 1 or 2.
  for (int i = 0; i < 3; ++i) {
    const RenderRect* hit = b.GetHitRect();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->left, 50) << i;
    EXPECT_EQ(hit->top, 60) << i;
    EXPECT_EQ(hit->right, 150) << i;
    EXPECT_EQ(hit->bottom, 80) << i;
  }
}

TEST_F(ButtonTest, HitRectangleOfATextOnlyButtonFollowsItsLabels) {
  CQ2DButton b;
  Bind(&b, "TEXTONLY");
  ASSERT_EQ(b.GetImage(), nullptr);
  ASSERT_EQ(b.m_normalLabels.size(), 2u);
  CQ2DFlashText* first = b.m_normalLabels[0];
  CQ2DFlashText* second = b.m_normalLabels[1];
  RenderRect r1, r2;
  first->GetRect(&r1);
  second->GetRect(&r2);
  int h1 = first->GetLineHeight(), h2 = second->GetLineHeight();
  // Without a real line height the expected bottom would shrink to 300 and the check would say
  // nothing about the labels.
  ASSERT_GT(h1, 0);
  for (int i = 0; i < 2; ++i) {
    const RenderRect* hit = b.GetHitRect();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->left, 200);
    EXPECT_EQ(hit->top, 300);
    // The wider label decides the right edge, while the heights add up because the labels stand
    // below each other. Two lines of 14 pixels would end at 328.
    EXPECT_EQ(hit->right, std::max(r1.right, r2.right));
    EXPECT_EQ(hit->bottom, 300 + h1 + h2);
  }
}

TEST_F(ButtonTest, ButtonWithoutImageAndLabelsHasNoHitRectangle) {
  CQ2DButton b;
  // A null block is accepted: the button joins the screen but has neither image nor labels, so its
  // hit rectangle is null and not an empty one.
  b.Load(nullptr, screen_.get());
  EXPECT_EQ(b.GetHitRect(), nullptr);
  EXPECT_TRUE(InList(*screen_, &b));
}

TEST_F(ButtonTest, LooksFollowThePointer) {
  CQ2DButton b;
  Bind(&b, "LABELLED");
  screen_->SetActive(1);
  // A first frame well away from the button makes the next one a true enter. The point (60, 65)
  // lies within 50 to 150 and 60 to 80.
  Frame(10, 400, 0);
  Frame(60, 65, 0);  // enter
  EXPECT_EQ(b.GetImage(), b.m_rolloverImage);
  EXPECT_TRUE(AllHidden(b.m_normalLabels));
  EXPECT_TRUE(AllShown(b.m_rolloverLabels));
  Frame(10, 400, 0);  // leave
  EXPECT_EQ(b.GetImage(), b.m_normalImage);
  EXPECT_TRUE(AllShown(b.m_normalLabels));
  EXPECT_TRUE(AllHidden(b.m_rolloverLabels));
  // The press frame also enters the button again and the release frame raises the click, after
  // which the activated look stays.
  Frame(60, 65, Q_IN_PRESSED);
  Frame(60, 65, Q_IN_RELEASED);  // click
  EXPECT_EQ(b.GetImage(), b.m_activateImage);
  EXPECT_TRUE(AllShown(b.m_activatedLabels));
  EXPECT_TRUE(AllHidden(b.m_normalLabels));
  EXPECT_TRUE(AllHidden(b.m_rolloverLabels));
  // UpdateState brings back the normal look even though the pointer still rests on the button.
  b.UpdateState();
  EXPECT_EQ(b.GetImage(), b.m_normalImage);
  EXPECT_TRUE(AllShown(b.m_normalLabels));
  EXPECT_TRUE(AllHidden(b.m_activatedLabels));
  screen_->SetActive(0);
}

TEST_F(ButtonTest, DisabledButtonShowsItsDisabledLookAndGetsNoMouseEvents) {
  CQ2DButton b;
  Bind(&b, "LABELLED");
  // The field is written directly, so UpdateState has to follow to bring the image and labels into
  // line with it.
  b.m_enabled = 0;
  b.UpdateState();
  EXPECT_EQ(b.GetImage(), b.m_disabledImage);
  EXPECT_TRUE(AllShown(b.m_disabledLabels));
  EXPECT_TRUE(AllHidden(b.m_normalLabels));
  EXPECT_EQ(b.GetHitRect(), nullptr);
  screen_->SetActive(1);
  Frame(60, 65, Q_IN_PRESSED);
  Frame(60, 65, Q_IN_RELEASED);
  EXPECT_EQ(b.GetImage(), b.m_disabledImage);
  // Neither the press nor the release left a mark, so no half-finished click waits for the moment
  // the button is enabled again.
  EXPECT_EQ(b.m_mouseState, 0);
  screen_->SetActive(0);
}

TEST_F(ButtonTest, ShowForTimesTheButtonAndItsNormalLabelsAndHideAllHidesEverything) {
  CQ2DButton b;
  Bind(&b, "LABELLED");
  // The button and its normal labels must get the same lifetime, or the text would outlast the
  // image or vanish before it.
  b.ShowFor(2.0f);
  EXPECT_TRUE(b.m_flags & Q2D_TIMED);
  EXPECT_FLOAT_EQ(b.m_lifetime, 2.0f);
  EXPECT_TRUE(b.m_normalLabels[0]->m_flags & Q2D_TIMED);
  EXPECT_FLOAT_EQ(b.m_normalLabels[0]->m_lifetime, 2.0f);
  b.HideAll();
  EXPECT_TRUE(b.IsHidden());
  for (auto* set : {&b.m_normalLabels, &b.m_rolloverLabels, &b.m_activatedLabels, &b.m_disabledLabels})
    EXPECT_TRUE(AllHidden(*set));
  // After HideAll a negative time brings the button back, with the normal labels alone and not
  // with the other sets.
  b.ShowFor(-1.0f);
  EXPECT_FALSE(b.IsHidden());
  EXPECT_TRUE(AllShown(b.m_normalLabels));
  EXPECT_TRUE(AllHidden(b.m_disabledLabels));
}

TEST_F(ButtonTest, FlashOfTheBlockStartsAColourFlashOfTheLabels) {
  CQ2DButton b;
  Bind(&b, "FLASHING");
  ASSERT_EQ(b.m_normalLabels.size(), 1u);
  CQ2DFlashText* label = b.m_normalLabels[0];
  EXPECT_EQ(label->m_flashMode, Q2D_FLASH_COLOUR);
  EXPECT_FLOAT_EQ(label->m_halfPeriod, 0.25f);
  EXPECT_EQ(label->m_topColour2, q2DRGB(255, 0, 0));
}

// Counts the calls, so a handler that ran twice for one click would show.
struct Owner {
  int clicks = 0;
  void OnGo() { ++clicks; }
};

TEST_F(ButtonTest, HandlerButtonCallsItsOwnerThenTheButtonClick) {
  Owner owner;
  // The owner is declared first and thus destroyed last; the button is built with a pointer to it.
  CQ2DHandlerButton<Owner> b(&owner, &Owner::OnGo);
  Bind(&b, "LABELLED");
  screen_->SetActive(1);
  Frame(60, 65, Q_IN_PRESSED);
  Frame(60, 65, Q_IN_RELEASED);
  EXPECT_EQ(owner.clicks, 1);
  // The activated image shows that the handler does not replace the button's own click but comes
  // in addition to it.
  EXPECT_EQ(b.GetImage(), b.m_activateImage);
  screen_->SetActive(0);
}

TEST_F(ButtonTest, EveryReferenceIsReleasedOnceAndTheLabelsLeaveTheScreen) {
  {
    // The inner scope destroys the button while the screen lives on, so that the reference counts
    // and the list can be checked afterwards.
    CQ2DButton b;
    Bind(&b, "LABELLED");
    // One reference each, although the current image and the normal image are the same record.
    EXPECT_EQ(qImgCacheRefs("btn"), 1);
    EXPECT_EQ(qImgCacheRefs("btn_hi"), 1);
    // Entering shows the rollover image; the references stay as they are.
    screen_->SetActive(1);
    Frame(60, 65, 0);
    screen_->SetActive(0);
    EXPECT_EQ(b.GetImage(), b.m_rolloverImage);
  }
  EXPECT_EQ(qImgCacheRefs("btn"), 0);
  EXPECT_EQ(qImgCacheRefs("btn_hi"), 0);
  // The activated and disabled images were never shown here, yet their references must be given
  // back as well.
  EXPECT_EQ(qImgCacheRefs("btn_act"), 0);
  EXPECT_EQ(qImgCacheRefs("btn_dis"), 0);
  // Left in the screen: its two background images and its background text.
  EXPECT_EQ(Elements(*screen_).size(), 3u);
  screen_->SetActive(1);
  Frame(60, 65, 0);  // the list holds nothing of the button any more
}

}  // namespace

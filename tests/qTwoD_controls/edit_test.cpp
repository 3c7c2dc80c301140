// Edit boxes on a screen: the keyboard focus and the typed characters, the
// length limit, Enter, the numeric filter, the caret and the hidden box, and
// the variant that reports its click to the screen.
#include "controls_fixture.h"

namespace controlstest {
namespace {

// An edit box whose Enter clicks another control, as the lobby's address boxes do.
class EnterBox : public CQ2DEditBox {
 public:
  void OnEnterKey() override {
    ++enters;
    if (target) target->OnClick();
  }
  int enters = 0;
  CQ2DElement* target = nullptr;
};

class CountingButton : public CQ2DButton {
 public:
  void OnClick() override {
    ++clicks;
    CQ2DButton::OnClick();
  }
  int clicks = 0;
};

class EditIdScreen : public CQ2DScreen {
 public:
  void OnEditClick(int id) override { ids.push_back(id); }
  std::vector<int> ids;
};

using EditBox = ControlsTest;

TEST_F(EditBox, TypedCharactersReachOnlyTheFocusedBox) {
  auto* callsign = Bind<CQ2DEditBox>("CALLSIGN");
  auto* team = Bind<CQ2DEditBox>("TEAMNAME");
  callsign->SetFocus(1);
  TypeAndRead({SDL_SCANCODE_A, SDL_SCANCODE_B});
  EXPECT_STREQ(callsign->GetText(), "ab");
  EXPECT_STREQ(team->GetText(), "");

  // The other box takes the focus: the first one loses it and gets nothing more.
  team->SetFocus(1);
  EXPECT_FALSE(callsign->HasFocus());
  TypeAndRead({SDL_SCANCODE_C});
  EXPECT_STREQ(callsign->GetText(), "ab");
  EXPECT_STREQ(team->GetText(), "c");

  // Dropping the focus of a box that no longer holds the characters leaves them where they are.
  callsign->SetFocus(0);
  TypeAndRead({SDL_SCANCODE_D});
  EXPECT_STREQ(team->GetText(), "cd");

  team->SetFocus(0);
  TypeAndRead({SDL_SCANCODE_E});
  EXPECT_STREQ(team->GetText(), "cd");
  EXPECT_EQ(CQ2DEditBox::CharOwner(), nullptr);
}

TEST_F(EditBox, ADestroyedBoxNoLongerReceivesCharacters) {
  {
    CQ2DEditBox box;
    box.SetFocusFlag(1);
    box.SetFocusFlag(0);  // the flag alone never gives the characters back
    EXPECT_EQ(CQ2DEditBox::CharOwner(), &box);
  }
  EXPECT_EQ(CQ2DEditBox::CharOwner(), nullptr);
  TypeAndRead({SDL_SCANCODE_A});  // would reach a deleted box
}

TEST_F(EditBox, TheLengthLimitKeepsOneCharacterForTheTerminator) {
  auto* callsign = Bind<CQ2DEditBox>("CALLSIGN");
  callsign->SetMaxLength(13);
  callsign->SetFocus(1);
  std::vector<SDL_Scancode> keys(15, SDL_SCANCODE_X);
  TypeAndRead(keys);
  EXPECT_STREQ(callsign->GetText(), "xxxxxxxxxxxx");
  callsign->SetText("a much longer call sign");
  EXPECT_STREQ(callsign->GetText(), "a much longe");
  EXPECT_EQ(callsign->m_editor.GetCursor(), 12);
}

TEST_F(EditBox, EnterRunsTheBoxsEnterKeyAndCanClickAButton) {
  auto* button = Bind<CountingButton>("TEAMNAME");
  auto* box = Bind<EnterBox>("CALLSIGN");
  box->target = button;
  box->SetFocus(1);
  TypeAndRead({SDL_SCANCODE_1, SDL_SCANCODE_RETURN});
  EXPECT_EQ(box->enters, 1);
  EXPECT_EQ(button->clicks, 1);
  EXPECT_STREQ(box->GetText(), "1");
}

TEST_F(EditBox, ANumericBoxTakesOnlyDigitsSignAndPoint) {
  CQ2DEditBox box;
  box.m_numeric = 1;
  for (char c : std::string("1a-2.b3 x")) box.OnChar(static_cast<unsigned char>(c));
  EXPECT_STREQ(box.GetText(), "1-2.3");
  box.OnChar('\b');  // editing keys are filtered out too
  EXPECT_STREQ(box.GetText(), "1-2.3");
}

TEST_F(EditBox, ThreeTypedCharactersWithAnAmpersandShowThree) {
  auto* box = Bind<CQ2DEditBox>("CALLSIGN");
  box->SetFocus(1);
  TypeAndRead({SDL_SCANCODE_A});
  Type(SDL_SCANCODE_7, true);  // '&'
  TypeAndRead({SDL_SCANCODE_B});
  EXPECT_STREQ(box->GetText(), "a&&b");
  screen_->SetActive(1);
  Frame(600, 470);
  CQ2DFlashText* label = box->m_normalLabels[0];
  EXPECT_STREQ(label->GetText(), "a&&b");
  // Text output shows one '&' for two: wider than "ab", narrower than two shown '&'.
  auto width = [label](const char* text) {
    CQ2DText t(text, 0, 0);
    t.SetFontFromHandle(label->GetFont());
    t.GetLineHeight();
    return t.m_renderedWidth;
  };
  label->GetLineHeight();
  EXPECT_EQ(label->m_renderedWidth, width("a&&b"));
  EXPECT_GT(width("a&&b"), width("ab"));
  EXPECT_LT(width("a&&b"), width("a&&&&b"));
}

TEST_F(EditBox, TheCaretShowsOnlyWithTheFocusAtTheTypedPrefix) {
  auto* box = Bind<CQ2DEditBox>("CALLSIGN");
  screen_->SetActive(1);
  CQ2DFlashText* label = box->m_normalLabels[0];
  Frame(600, 470);
  EXPECT_TRUE(box->m_caret.IsHidden());

  box->SetFocus(1);
  Frame(600, 470);
  ASSERT_FALSE(box->m_caret.IsHidden());
  EXPECT_EQ(box->m_caret.m_caretX, label->GetX());  // an empty box: at the label's left edge
  EXPECT_EQ(box->m_caret.m_caretY, label->GetY());
  EXPECT_GT(box->m_caret.m_height, 0);
  EXPECT_EQ(box->m_caret.m_colour, q2DColourPixel(label->m_topColour));

  TypeAndRead({SDL_SCANCODE_W, SDL_SCANCODE_W});
  Frame(600, 470);
  RenderRect prefix{};
  ASSERT_TRUE(label->MeasurePrefix(2, &prefix));
  EXPECT_EQ(box->m_caret.m_caretX, label->GetX() + prefix.right);
  EXPECT_GT(box->m_caret.m_caretX, label->GetX());
  Type(SDL_SCANCODE_LEFT);
  qInKbdRead(0);
  Frame(600, 470);
  ASSERT_TRUE(label->MeasurePrefix(1, &prefix));
  EXPECT_EQ(box->m_caret.m_caretX, label->GetX() + prefix.right);

  // The caret's pixels are on the page, in the label's colour.
  int x = box->m_caret.m_caretX, y = box->m_caret.m_caretY + box->m_caret.m_height / 2;
  EXPECT_EQ(BackPixel(x, y), static_cast<uint16_t>(q2DColourPixel(label->m_topColour)));

  box->SetFocus(0);
  Frame(600, 470);
  EXPECT_TRUE(box->m_caret.IsHidden());
}

TEST_F(EditBox, AHiddenBoxHidesItsTextAndCaret) {
  auto* box = Bind<CQ2DEditBox>("CALLSIGN");
  screen_->SetActive(1);
  box->SetText("host");
  box->SetFocus(1);
  Frame(600, 470);
  box->HideAll();
  Frame(600, 470);
  EXPECT_TRUE(box->m_normalLabels[0]->IsHidden());
  EXPECT_TRUE(box->m_caret.IsHidden());
  box->ShowFor(-1.0f);
  Frame(600, 470);
  EXPECT_FALSE(box->m_normalLabels[0]->IsHidden());
  EXPECT_FALSE(box->m_caret.IsHidden());
  EXPECT_STREQ(box->m_normalLabels[0]->GetText(), "host");
}

TEST_F(EditBox, AClickedBoxPlaysItsSoundAndAnEditIdBoxReportsToItsScreen) {
  OpenSounds();
  auto* box = Bind<CQ2DEditBox>("CALLSIGN");
  screen_->SetActive(1);
  box->m_clicked = 0;
  Click(50, 105);
  EXPECT_EQ(box->m_clicked, 1);
  EXPECT_NE(box->m_activateVoice, nullptr);

  EditIdScreen idScreen;
  qRdrNode* tree = idScreen.LoadDefinition("controls.qrd", "CONTROLS", 0);
  ASSERT_NE(tree, nullptr);
  CQ2DEditBox idBox;
  idScreen.BindControl(tree, &idBox, "IDBOX");
  idScreen.EndDefinition(tree);
  ASSERT_NE(idBox.GetHitRect(), nullptr);
  EXPECT_EQ(idBox.GetHitRect()->left, 30);
  EXPECT_EQ(idBox.GetHitRect()->bottom, 250);
  idScreen.SetActive(1);
  SetMouse(245, 245, Q_IN_PRESSED);  // inside the active rectangle, outside the image
  idScreen.Update(0.02f);
  SetMouse(245, 245, Q_IN_RELEASED);
  idScreen.Update(0.02f);
  EXPECT_EQ(idScreen.ids, std::vector<int>{7});
  idScreen.SetActive(0);
}

TEST_F(EditBox, ABoxWithoutALabelStillEdits) {
  auto* box = Bind<CQ2DEditBox>("NOLABEL");
  screen_->SetActive(1);
  box->SetFocus(1);
  TypeAndRead({SDL_SCANCODE_Q});
  Frame(600, 470);
  EXPECT_STREQ(box->GetText(), "q");
  EXPECT_TRUE(box->m_caret.IsHidden());
}

}  // namespace
}  // namespace controlstest

namespace controlstest {
namespace {

TEST_F(EditBox, ABlinkingCaretIsDrawnOnlyInItsOnPhase) {
  CQ2DCaret caret;
  caret.m_colour = 0xFFFF;
  caret.SetShape(100, 100, 1, 10);
  caret.m_blink = 1;
  caret.m_timer = caret.m_halfPeriod;
  std::vector<bool> drawn;
  for (int frame = 0; frame < 6; ++frame) {
    RenderRect whole{0, 0, 640, 480};
    qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());
    std::memset(qVidBackPixels(), 0, static_cast<size_t>(qVidBackPitch()) * 480);
    caret.Update(0.2f);
    drawn.push_back(BackPixel(100, 105) == 0xFFFF);
  }
  // Half period 0.35 s in steps of 0.2 s; a phase flips when the timer goes
  // below 0 and restarts at the half period.
  EXPECT_EQ(drawn, (std::vector<bool>{true, false, false, true, true, false}));
  caret.SetVisible(0);
  caret.m_blink = 0;
  caret.Update(0.2f);
  EXPECT_EQ(BackPixel(100, 105), 0);
}

}  // namespace
}  // namespace controlstest

// The modal message box: buttons by type, results, the frame limit, the
// plain box and what Run leaves behind.
#include <string>
#include <vector>

#include "plat_msgbox.h"
#include "screen_fixture.h"

using namespace screentest;

namespace {

// Run loops until a button is clicked or the frame limit is reached. Each test must therefore set
// m_frameLimit or leave the mouse record on a visible button with a release, which then counts in
// the first frame.
class MessageBoxTest : public ScreenTest {
 protected:
  // The centre of a bound button.
  static void Centre(const CQ2DButton& b, int* x, int* y) {
    *x = b.m_x + b.GetImage()->width / 2;
    *y = b.m_y + b.GetImage()->height / 2;
  }
};

TEST_F(MessageBoxTest, TypesShowTheirButtons) {
  using B = CQ2DMessageBox;
  // Listed in the order of the box's buttons.
  const struct {
    // The types 0 to 5 are numbered like the Windows MB_ constants. Numbers outside that range,
    // here 6 and -1, show no button.
    int type;
    std::vector<int> shown;
  } cases[] = {{0, {B::BTN_OK}},
               {1, {B::BTN_OK, B::BTN_CANCEL}},
               {2, {B::BTN_ABORT, B::BTN_RETRY, B::BTN_IGNORE}},
               {3, {B::BTN_CANCEL, B::BTN_YES, B::BTN_NO}},
               {4, {B::BTN_YES, B::BTN_NO}},
               {5, {B::BTN_CANCEL, B::BTN_RETRY}},
               {6, {}},
               {-1, {}}};
  // One box serves all cases, so each Run must also hide what the last one showed: type 3 follows
  // type 2 and has to drop abort, retry and ignore.
  CQ2DMessageBox box("screens.qrd", "MESSAGEBOX");
  // The mouse record is at rest, so the limit ends each Run, and a Run ended that way returns 0.
  box.m_frameLimit = 2;
  for (const auto& c : cases) {
    EXPECT_EQ(box.Run("message", "title", c.type), 0) << c.type;
    std::vector<int> shown;
    // Run leaves the buttons as it showed them, so their visibility can still be read after it
    // returned.
    for (int i = 0; i < B::BUTTON_COUNT; ++i)
      if (!box.m_buttons[i].IsHidden()) shown.push_back(i);
    EXPECT_EQ(shown, c.shown) << c.type;
  }
}

TEST_F(MessageBoxTest, ClickingAButtonReturnsItsResult) {
  // The results follow the Windows ID values: OK 1, cancel 2, abort 3, retry 4, ignore 5, yes 6
  // and no 7.
  const struct {
    int type, button, result;
  } cases[] = {{3, CQ2DMessageBox::BTN_NO, 7},    {3, CQ2DMessageBox::BTN_YES, 6},
               {3, CQ2DMessageBox::BTN_CANCEL, 2}, {0, CQ2DMessageBox::BTN_OK, 1},
               {2, CQ2DMessageBox::BTN_ABORT, 3},  {2, CQ2DMessageBox::BTN_RETRY, 4},
               {2, CQ2DMessageBox::BTN_IGNORE, 5}};
  for (const auto& c : cases) {
    CQ2DMessageBox box("screens.qrd", "MESSAGEBOX");
    int x, y;
    // The buttons have their places and images as soon as the box is built, so the pointer can be
    // put on one before Run starts.
    Centre(box.m_buttons[c.button], &x, &y);
    // A release without an earlier press is enough for a click, so no separate press frame is
    // needed.
    SetMouse(x, y, Q_IN_RELEASED);
    uint32_t presents = g_videoDriver.frameCounter;
    EXPECT_EQ(box.Run("Really?", "Question", c.type), c.result) << c.button;
    EXPECT_EQ(g_videoDriver.frameCounter - presents, 1u);  // the first frame ends the loop
  }
}

TEST_F(MessageBoxTest, HiddenButtonsAreNotClickable) {
  CQ2DMessageBox box("screens.qrd", "MESSAGEBOX");
  box.m_frameLimit = 5;
  int x, y;
  // Type 0 does not show this button, but it still has a place and an image to aim at.
  Centre(box.m_buttons[CQ2DMessageBox::BTN_NO], &x, &y);
  SetMouse(x, y, Q_IN_RELEASED);
  uint32_t presents = g_videoDriver.frameCounter;
  EXPECT_EQ(box.Run("Really?", "Question", 0), 0);
  // All five frames were presented, so the release over the hidden button did not end the loop in
  // any of them.
  EXPECT_EQ(g_videoDriver.frameCounter - presents, 5u);
}

TEST_F(MessageBoxTest, TextsAreShownAsWritten) {
  CQ2DMessageBox box("screens.qrd", "MESSAGEBOX");
  box.m_frameLimit = 1;
  // The percent signs would be replaced or read missing arguments if either text were used as a
  // format.
  box.Run("Player 100% %s%n joined", "%d", 0);
  EXPECT_STREQ(box.m_message->GetText(), "Player 100% %s%n joined");
  EXPECT_STREQ(box.m_title->GetText(), "%d");
  EXPECT_EQ(box.m_title->m_x, 180);
  EXPECT_EQ(box.m_message->m_y, 180);
  EXPECT_EQ(box.m_message->m_wrapRect.right, 280);
}

TEST_F(MessageBoxTest, RunRestoresThePictureTheSwapModeTheDirtyMaskAndTheTarget) {
  // Known values are set for the picture, the swap mode and page flipping, so that a change left
  // behind by Run shows up below.
  FillBack(0x0404);
  qVidSetBufferSwap(1);
  q2DSetPageFlipping(1);
  CQ2DMessageBox box("screens.qrd", "MESSAGEBOX");
  int w0, h0, b0, p0;
  // The target is noted after the box is built and before Run, so the comparison covers Run alone.
  void* target = qRndrGetTarget(&w0, &h0, &b0, &p0);
  box.m_frameLimit = 3;
  EXPECT_EQ(box.Run("message", "title", 4), 0);
  EXPECT_EQ(BackPixel(200, 200), 0x0404);  // where the box was drawn
  EXPECT_EQ(qVidBufferSwap(), 1);
  // The mask again holds both page bits, 4 + 8, as page flipping needs.
  EXPECT_EQ(q2DDirtyMask, 12);
  int w, h, b, p;
  EXPECT_EQ(qRndrGetTarget(&w, &h, &b, &p), target);
  EXPECT_EQ(w, w0);
  EXPECT_EQ(h, h0);
  EXPECT_EQ(p, p0);
  EXPECT_EQ(box.m_active, 0);
}

TEST_F(MessageBoxTest, BoxIsDrawnWhileItRuns) {
  FillBack(0x0404);
  // Reads the back buffer right after the base class has drawn a frame. The box can be seen only
  // while Run is going, because Run puts the old picture back before it returns.
  struct Peek : CQ2DMessageBox {
    using CQ2DMessageBox::CQ2DMessageBox;
    uint16_t seen = 0;
    int Update(float dt) override {
      int r = CQ2DMessageBox::Update(dt);
      seen = BackPixel(175, 145);
      return r;
    }
  } box("screens.qrd", "MESSAGEBOX");
  box.m_frameLimit = 2;
  box.Run("message", "title", 0);
  EXPECT_EQ(box.seen, PictureColour("mb_back"));
  EXPECT_EQ(BackPixel(175, 145), 0x0404);
}

TEST_F(MessageBoxTest, PlainBoxHasOneCentredOkButtonBelowTheCentre) {
  FillBack(0x0505);
  CQ2DMessageBox box;
  CQ2DMessageBox::Button& ok = box.m_buttons[CQ2DMessageBox::BTN_OK];
  // Half of the 75 pixel width is rounded down to 37, which puts the button at x = 283 on a 640
  // pixel display.
  EXPECT_EQ(ok.m_x, 320 - 37);
  EXPECT_EQ(ok.m_y, 240 + 40);
  EXPECT_EQ(ok.GetImage()->width, 75);
  // 170 and 140 are what centring a 300 by 200 area on 640 by 480 gives: 320 - 150 and 240 - 100.
  EXPECT_EQ(box.m_backElement.m_x, 170);
  EXPECT_EQ(box.m_backElement.m_y, 140);
  EXPECT_EQ(box.m_title->m_x, 180);
  EXPECT_EQ(box.m_message->m_y, 170);
  std::vector<CQ2DElement*> order = Elements(box);
  ASSERT_EQ(order.size(), 4u);
  // The back picture must come first in the list and the button last, so that the back does not
  // cover the texts and the button.
  EXPECT_EQ(order[0], &box.m_backElement);
  EXPECT_EQ(order[3], &ok);
  // Apart from being hidden the elements carry no flags, so they are neither timed nor limited to
  // dirty redraws.
  for (CQ2DElement* e : order) EXPECT_EQ(e->m_flags & ~Q2D_HIDDEN, 0u);

  SetMouse(ok.m_x + 10, ok.m_y + 10, Q_IN_RELEASED);
  EXPECT_EQ(box.Run("Plain", "Box", 0), Q2D_MB_OK);
  EXPECT_EQ(BackPixel(ok.m_x + 10, ok.m_y + 10), 0x0505);
}

TEST_F(MessageBoxTest, PlainBoxOkButtonTakesTheRolloverLook) {
  CQ2DMessageBox box;
  CQ2DMessageBox::Button& ok = box.m_buttons[CQ2DMessageBox::BTN_OK];
  // Run is not used here, so the test itself shows the button, activates the box and drives the
  // updates.
  ok.ShowFor(-1.0f);
  box.SetActive(1);
  SetMouse(ok.m_x + 1, ok.m_y + 1, 0);
  box.Update(0.0f);
  // The colour is packed by the video layer, which keeps the check independent of the display's
  // pixel layout.
  EXPECT_EQ(static_cast<uint16_t*>(ok.GetImage()->pixels)[0], qVidPackRGB(160, 192, 160));
  SetMouse(0, 0, 0);
  box.Update(0.0f);
  EXPECT_EQ(static_cast<uint16_t*>(ok.GetImage()->pixels)[0], qVidPackRGB(192, 192, 192));
  box.SetActive(0);
}

TEST_F(MessageBoxTest, GameMessageBoxAsksWithTheDialogDefinition) {
  // Built from the same definition merely to learn where the yes button lies; GameMessageBox makes
  // a box of its own.
  CQ2DMessageBox probe("dialog.qrd", "MESSAGEBOX");
  int x, y;
  Centre(probe.m_buttons[CQ2DMessageBox::BTN_YES], &x, &y);
  SetMouse(x, y, Q_IN_RELEASED);
  EXPECT_EQ(GameMessageBox("Restart now?", "Settings", 4), 6);
}

// Kept outside the test because the hook is a plain function and cannot capture a local.
std::vector<std::string> s_boxes;
// Takes the place of the platform's message box, so the test neither opens a window nor waits for
// an answer.
int RecordBox(const char* text, const char*, uint32_t) {
  s_boxes.push_back(text);
  return 1;
}

// A definition that cannot be read (no such tree, or no such section in it):
// a screen says so in a box instead of staying dark, and the game's message
// box stands in with its plain look without a second box.
TEST_F(MessageBoxTest, AnUnreadableDefinitionIsToldAndTheMessageBoxTurnsPlain) {
  const struct {
    const char* file;
    const char* section;
  } cases[] = {{"missing.qrd", "MESSAGEBOX"}, {"screens.qrd", "NO_SUCH_SECTION"}};
  platMessageBoxSetHook(RecordBox);
  for (const auto& c : cases) {
    s_boxes.clear();
    {
      CQ2DScreen screen;
      // The two cases differ here: a missing file gives a null tree, a missing section a tree
      // without it. EndDefinition is called for both.
      qRdrNode* tree = screen.LoadDefinition(c.file, c.section, 0);
      screen.EndDefinition(tree);
    }
    ASSERT_EQ(s_boxes.size(), 1u) << c.file;
    // The text has to name both the section and the file, so that the reader can tell which of
    // them is wrong.
    EXPECT_NE(s_boxes[0].find(c.section), std::string::npos) << s_boxes[0];
    EXPECT_NE(s_boxes[0].find(c.file), std::string::npos) << s_boxes[0];

    s_boxes.clear();
    CQ2DMessageBox box(c.file, c.section);
    EXPECT_TRUE(s_boxes.empty()) << c.file;
    const CQ2DMessageBox::Button& ok = box.m_buttons[CQ2DMessageBox::BTN_OK];
    ASSERT_NE(ok.GetImage(), nullptr) << c.file;
    // The width tells the looks apart: the plain button is 75 pixels wide, the picture for buttons
    // in the test archive 60.
    EXPECT_EQ(ok.GetImage()->width, 75) << c.file;
    EXPECT_EQ(ok.m_x, 320 - 37) << c.file;
  }
  // The hook is global and would go on recording the boxes of later tests.
  platMessageBoxSetHook(nullptr);
}

}  // namespace

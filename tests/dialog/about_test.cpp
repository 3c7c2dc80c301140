// The engine's dialog framing (input flushed, cursor shown only while the
// dialog runs), message boxes framed alike, and the game's About box.
#include <SDL.h>

#include <string>

#include "AboutDlg.h"
#include "dialog_fixture.h"
#include "plat_msgbox.h"
#include "qDlgCmn.h"
#include "qInput.h"

namespace {

class FramingTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    Pump();
    ASSERT_EQ(qInInit(Window(), nullptr), 0);
    s_cursorBefore = Cursor();
  }
  void TearDown() override {
    platMessageBoxSetHook(nullptr);
    qInTerm();
    Pump();
    DialogTest::TearDown();
  }

  static void Pump() {
    PlatMsg m{};
    while (platMsgPeek(&m, true)) {
    }
  }
  // A key press and release, as the keyboard queues them.
  static void TapEscape() {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      SDL_PushEvent(&e);
    }
    Pump();
  }
  // Whether a key press is buffered; releases read as 0 and are passed over.
  static bool KeyPressBuffered() {
    for (int i = 0; i < 8; ++i)
      if (qInKbdGetKey(0) != 0) return true;
    return false;
  }
  // The cursor's display counter, left as it was.
  static int Cursor() {
    int count = platCursorShow(true);
    platCursorShow(false);
    return count - 1;
  }

  // What the hooks saw while the dialog or box was up.
  static void SeeFraming() {
    s_cursorDuring = Cursor();
    s_keyDuring = KeyPressBuffered();
    TapEscape();  // a key the dialog took
  }
  static int AboutHook(const PlatDialog* d) {
    SeeFraming();
    s_caption = platDialogCaption(d);
    s_version = platDialogItemText(d, IDC_VERSION_TEXT);
    return PLAT_IDCANCEL;
  }
  static int BoxHook(const char* text, const char*, uint32_t) {
    SeeFraming();
    s_caption = text;
    return PLAT_IDNO;
  }

  static inline int s_cursorBefore = 0, s_cursorDuring = 0;
  static inline bool s_keyDuring = false;
  static inline std::string s_caption, s_version;
};

TEST(VersionText, GivesTheLetterVTheVersionAndTheBuildDate) {
  EXPECT_EQ(VersionText(), "v1.001 (Feb  4 1999)");
}

TEST_F(FramingTest, AboutBoxShowsTheVersionWithInputFlushedAndTheCursorShown) {
  platDialogSetHook(AboutHook);
  TapEscape();  // a key pressed before the box opened
  CAboutDlg about;
  EXPECT_EQ(about.DoModal(), PLAT_IDCANCEL);
  EXPECT_EQ(s_caption, "About Vexlan: Ardenvale");
  EXPECT_EQ(s_version, VersionText());
  EXPECT_FALSE(s_keyDuring) << "the key pressed before the dialog was still buffered";
  EXPECT_EQ(s_cursorDuring, s_cursorBefore + 1);
  EXPECT_EQ(Cursor(), s_cursorBefore);
  EXPECT_FALSE(KeyPressBuffered()) << "the key the dialog took reached the game";
}

TEST_F(FramingTest, MessageBoxFlippedIsFramedAndGivesTheBoxAnswer) {
  platMessageBoxSetHook(BoxHook);
  TapEscape();
  EXPECT_EQ(MessageBoxFlipped(Window(), "Question?", "Caption", PLAT_MB_YESNO), PLAT_IDNO);
  EXPECT_EQ(s_caption, "Question?");
  EXPECT_FALSE(s_keyDuring);
  EXPECT_EQ(s_cursorDuring, s_cursorBefore + 1);
  EXPECT_EQ(Cursor(), s_cursorBefore);
  EXPECT_FALSE(KeyPressBuffered());
}

TEST_F(FramingTest, MissingTemplateGivesMinusOneAndRestoresTheCursor) {
  platDialogSetHook(AboutHook);
  s_caption.clear();
  CDlgCmn missing(9999);
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_EQ(s_caption, "") << "a dialog ran without its template";
  EXPECT_EQ(Cursor(), s_cursorBefore);
}

}  // namespace

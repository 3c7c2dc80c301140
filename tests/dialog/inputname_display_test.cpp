// The name-entry dialog on a real display (a private X server), answered by
// the player's input: typing edits the name, a click on a check box checks it
// and clears the other two, Return answers Start and a click on Back cancels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fe_inputname.h"
#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_msgbox.h"
#include "plat_window.h"
#include "qReader.h"
#include "x_server.h"

namespace {

// The skinned dialog's top left on the 640 x 480 window: centred across,
// standing on the bottom edge.
const int kLeft = 100, kTop = 140;
// The test's one window is the first the host made.
const Uint32 kWindowId = 1;

// Records the check boxes as they are when the dialog is answered.
class ProbedDialog : public CInputNameDlg {
 public:
  void OnDestroy() override {
    for (int i = 0; i < 3; ++i) m_checks[i] = IsDlgButtonChecked(IDC_INPUTNAME_HOT + i);
    CInputNameDlg::OnDestroy();
  }
  int m_checks[3] = {-1, -1, -1};
};

class InputNameOnDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_x = new testx::XServer;
    ASSERT_FALSE(s_x->Display().empty()) << "no X server could be started (Xvfb)";
    setenv("DISPLAY", s_x->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DRAXIL_NO_MSGBOX");
    s_window = platWindowCreate("NameTestClass", "name entry test", 640, 480, nullptr, nullptr);
    ASSERT_NE(s_window, nullptr);
    s_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(DRAXIL_RUN_DIR);
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive("qbd\\qrdr.qbd", 1), 1);
  }
  static void TearDownTestSuite() {
    qRdrDropArchives(1);
    qRdrTerm();
    std::filesystem::current_path(s_oldDir);
    delete s_x;
  }
  void SetUp() override {
    PlatBitmap picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.assign(640 * 480, 0x204060);
    platDisplayPaintWindow(s_window, picture, nullptr);
  }

  static void Key(SDL_Scancode scan) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.windowID = kWindowId;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = scan;
      SDL_PushEvent(&e);
    }
  }
  static void Text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kWindowId;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  // A click at a point of the dialog.
  static void Click(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = kWindowId;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = kLeft + x;
      e.button.y = kTop + y;
      SDL_PushEvent(&e);
    }
  }

  static inline testx::XServer* s_x = nullptr;
  static inline PlatWindow* s_window = nullptr;
  static inline std::filesystem::path s_oldDir;
};

TEST_F(InputNameOnDisplay, TypingAndClicksAnswerTheDialog) {
  ASSERT_TRUE(platMessageBoxShown());
  // The input waits while the movie plays; the dialog then takes it in order.
  Key(SDL_SCANCODE_BACKSPACE);
  Text("Kes");
  Click(68, 155);   // Melt
  Click(68, 185);   // Nuclear
  Click(68, 185);   // Nuclear again: it stays the one checked
  Key(SDL_SCANCODE_RETURN);
  ProbedDialog dialog;
  EXPECT_EQ(dialog.DoModal(), PLAT_IDOK);
  EXPECT_EQ(dialog.m_name, "TaskeKes");
  EXPECT_EQ(dialog.m_checks[0], 0);
  EXPECT_EQ(dialog.m_checks[1], 0);
  EXPECT_EQ(dialog.m_checks[2], 1);

  Click(68, 125);   // Hot
  Click(350, 176);  // Back
  ProbedDialog back;
  EXPECT_EQ(back.DoModal(), PLAT_IDCANCEL);
  EXPECT_EQ(back.m_name, "Taskel");
  EXPECT_EQ(back.m_checks[0], 1) << "clicking the checked box left it clear";
}

}  // namespace

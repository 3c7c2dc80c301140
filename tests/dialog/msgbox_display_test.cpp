// Message boxes on a real display (a private X server): the box waits for the
// player, answers by key, and a quit request ends it like every modal loop.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <thread>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_file.h"
#include "plat_msgbox.h"
#include "plat_window.h"
#include "x_server.h"
#include "temp_folder.h"

namespace {

using namespace std::chrono_literals;

class MessageBoxOnDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_x = new testx::XServer;
    ASSERT_FALSE(s_x->Display().empty()) << "no X server could be started (Xvfb)";
    setenv("DISPLAY", s_x->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DRAXIL_NO_MSGBOX");
    // The player's keys, each once its box has been logged: Return answers
    // the first box, Escape the second. The script reads the log the boxes
    // are written to, so standard error goes to a file.
    s_script = s_temp.emplace("msgbox-keys") / "keys";
    ASSERT_TRUE(platStreamReopen(stderr, (s_temp->Path() + "/stderr").c_str(), "w"));
    std::ofstream(s_script) << "ON \"MessageBox [Question]: Save the game?\"\n+0 key Return\n"
                               "ON \"MessageBox [Question]: Save the game?\"\n+0 key Escape\n";
    setenv("VXA_INPUT_SCRIPT", s_script.c_str(), 1);
    s_window = platWindowCreate("MsgBoxTestClass", "message box test", 640, 480, nullptr, nullptr);
    ASSERT_NE(s_window, nullptr);
    PlatBitmap picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.assign(640 * 480, 0x204060);
    platDisplayPaintWindow(s_window, picture, nullptr);
  }
  static void TearDownTestSuite() {
    s_temp.reset();
    delete s_x;
  }

  static inline testx::XServer* s_x = nullptr;
  static inline std::optional<TempFolder> s_temp;
  static inline std::filesystem::path s_script;
  static inline PlatWindow* s_window = nullptr;
};

TEST_F(MessageBoxOnDisplay, WaitsForTheKeysAndEndsOnAQuitRequest) {
  ASSERT_TRUE(platMessageBoxShown());
  // Answered by the scripted keys, in order: the box waited for each.
  EXPECT_EQ(platMessageBox(s_window, "Save the game?", "Question", PLAT_MB_YESNO), PLAT_IDYES);
  EXPECT_EQ(platMessageBox(s_window, "Save the game?\nIt is late.", "Question", PLAT_MB_YESNO), PLAT_IDNO);
  EXPECT_FALSE(platMsgQuitPending());

  // Nobody answers this one: the quit signal ends it, and the quit stays
  // asked for so that the program's own loop ends too.
  std::thread terminate([] {
    std::this_thread::sleep_for(500ms);
    kill(getpid(), SIGTERM);
  });
  EXPECT_EQ(platMessageBox(s_window, "Help File Unavailable", "Help", PLAT_MB_OK), PLAT_IDOK);
  terminate.join();
  EXPECT_TRUE(platMsgQuitPending()) << "the box returned before the quit request";
  // A box asked for once the quit is pending does not wait at all.
  EXPECT_EQ(platMessageBox(s_window, "Another", "Help", PLAT_MB_YESNO), PLAT_IDYES);
}

}  // namespace

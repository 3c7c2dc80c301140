// The key-binding screen over the run folder's dialog definitions on a
// headless display: its lists show the command groups, and its buttons and
// columns act on the command map.
#include <gtest/gtest.h>

#include "Vexlan2App.h"
#include "config.h"
#include "fe_commands.h"
#include "frontend_fixture.h"
#include <SDL.h>
#include "qImage.h"
#include "qInput.h"
#include "qVideo.h"
#include "veh_controls.h"

namespace {

class CommandsScreen : public frontendtest::ScreenTest<> {
 protected:
  static void SetUpTestSuite() { EnterRunFolder("commands_registry_"); }
  static void TearDownTestSuite() { LeaveRunFolder(); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenTextsAndReader("CommandsTestMessages.dll"));
    ASSERT_NO_FATAL_FAILURE(OpenDisplay("CommandsTest", "commands test"));
    // The input is opened on the window that OpenDisplay made, so it has to come after it.
    ASSERT_EQ(qInInit(m_window, nullptr), 0);
    // The command map has to exist before CfgInit, which defines the commands in it.
    ASSERT_EQ(qInCmdMapInit(200), 0);
    ASSERT_EQ(CfgInit(), 1) << "the settings define the commands";
    OpenFonts();
  }

  void TearDown() override {
    // The states go first, while the images, command map and input behind their screens are still
    // there.
    PopAllStates();
    qImgTerm();
    qInCmdMapTerm();
    qInTerm();
    CloseDisplayAndReader();
  }

  // Pushed over a screen that has set the page up for its dialog.
  CCommandsDialog* Enter() {
    qVidSetBufferSwap(0);
    q2DSetPageFlipping(0);
    FrontEndSetRenderTarget();
    PushCommandsScreen();
    // PushCommandsScreen only queues a request; the state is on top once that request has been
    // performed.
    EXPECT_TRUE(m_app.PerformNextRequest());
    auto* state = static_cast<CQCommandsSubState*>(m_app.TopState());
    EXPECT_NE(state, nullptr);
    // An EXPECT does not stop this helper, so a screen that did not open comes back as null and
    // each test asserts on the result.
    return state ? state->m_dialog : nullptr;
  }
  // One frame of the screen as the state stack runs it.
  void Frame(CCommandsDialog*) { m_app.TopState()->Update(); }
};

TEST_F(CommandsScreen, ShowsTheFlightGroupWithItsKeys) {
  CCommandsDialog* d = Enter();
  ASSERT_NE(d, nullptr);
  Frame(d);
  ASSERT_TRUE(d->m_lists[0].m_screen) << "the lists are bound from COMMANDS_DIALOG";
  EXPECT_EQ(d->m_set.GetCount(), 4);
  EXPECT_EQ(d->m_lists[0].m_entries.size(), 26u);
  EXPECT_EQ(d->m_lists[0].m_entries[0], "PITCH DOWN");
  EXPECT_FALSE(d->m_lists[1].m_entries[0].empty()) << "the up arrow";
  EXPECT_EQ(d->m_lists[0].GetSelected(), 0);
  d->OnNextSet();
  EXPECT_EQ(d->m_bindings.Group(), 1);
  EXPECT_EQ(d->m_set.GetIndex(), 1);
  EXPECT_EQ(d->m_lists[0].m_entries.size(), 15u);
  // The views and displays end with the mission's view keys, on O and U.
  d->OnNextSet();
  ASSERT_EQ(d->m_lists[0].m_entries.size(), 32u);
  EXPECT_EQ(d->m_lists[0].m_entries[30], "MISSION TARGETS");
  EXPECT_EQ(d->m_lists[0].m_entries[31], "MAP PAGE");
  EXPECT_EQ(d->m_lists[1].m_entries[30], "O");
  EXPECT_EQ(d->m_lists[1].m_entries[31], "U");
  // From group 2, three steps back give 1, 0 and then 3, as the four groups wrap.
  d->OnPrevSet();
  d->OnPrevSet();
  d->OnPrevSet();
  EXPECT_EQ(d->m_bindings.Group(), 3);
  d->m_set.OnClick();
  EXPECT_EQ(d->m_bindings.Group(), 0) << "the cycle steps on, wrapping";
  EXPECT_EQ(d->m_set.GetIndex(), 0);
}

TEST_F(CommandsScreen, AColumnClickArmsItAndAKeyBindsIt) {
  CCommandsDialog* d = Enter();
  ASSERT_NE(d, nullptr);
  Frame(d);
  d->OnNextCommand();
  d->OnNextCommand();   // roll left
  ASSERT_EQ(d->m_bindings.SelectedCommand(), CMD_ROLL_LEFT);
  d->m_lists[CCommandBindings::KEY_B].OnClick();
  // Capture gives the column that waits for a key, and 0 when none does.
  EXPECT_EQ(d->m_bindings.Capture(), CCommandBindings::KEY_B);
  EXPECT_EQ(d->m_lists[CCommandBindings::KEY_B].IsChecked(), 1) << "the armed look";
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_J;
  SDL_PushEvent(&e);
  // The release is queued as well, so J is not left held down.
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
  // Draining the platform messages pumps the queued SDL events, and the frame then lets the screen
  // take the key. There are three rounds at most, so a key that never arrives fails the check
  // below instead of hanging the test.
  for (int i = 0; i < 3 && d->m_bindings.Capture(); ++i) {
    PlatMsg m{};
    while (platMsgPeek(&m, true)) {
    }
    Frame(d);
  }
  EXPECT_EQ(d->m_bindings.Capture(), 0);
  // 0x24 is the scan code of J. A key serves one command at a time, so binding it here takes it
  // from command 53.
  EXPECT_EQ(qInCmdGetKey2(CMD_ROLL_LEFT), 0x24);
  EXPECT_EQ(qInCmdGetKey(53), 0) << "J was the padlock's: it moved";
  EXPECT_EQ(d->m_lists[CCommandBindings::KEY_B].IsChecked(), 0);
  d->m_lists[CCommandBindings::KEY_A].OnRightClick();
  EXPECT_EQ(qInCmdGetKey(CMD_ROLL_LEFT), 0) << "a right click clears the first key";
  EXPECT_EQ(qInCmdGetKey2(CMD_ROLL_LEFT), 0x24) << "and only that";
  // The reset undoes both changes: roll left gets back the first key cleared above, and J returns
  // to command 53.
  d->OnReset();
  EXPECT_EQ(qInCmdGetKey(CMD_ROLL_LEFT), 0xCB);
  EXPECT_EQ(qInCmdGetKey(53), 0x24);
}

}  // namespace

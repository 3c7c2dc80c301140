// Window menus: the resource text, item changes, and the overlay that opens on
// F10 or Alt, walks the items with keys and the mouse and posts the command.
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <cstdlib>
#include <string>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_menu.h"
#include "plat_window.h"

namespace {

// The first tests parse menu text and query or change its items by id; the rest attach this same
// menu to a window and drive the overlay with messages. Key, Press and Click reach the window
// procedure before they return, so whether the menu is open can be checked at once. A chosen
// command is posted instead, and arrives in m_commands only after Pump has emptied the queue.
const char kMenu[] =
    "# test menu\n"
    "POPUP \"&File\"\n"
    "  MENUITEM \"&Open\" 101\n"
    "  MENUITEM SEPARATOR\n"
    "  POPUP \"&Recent\"\n"
    "    MENUITEM \"First\" 201 CHECKED\n"
    "    MENUITEM \"Second\", 202, GRAYED\n"
    "  END\n"
    "  MENUITEM \"E&xit\" 102\n"
    "END\n"
    "POPUP \"&Help\"\n"
    "  MENUITEM \"&About\" 301\n"
    "END\n";

TEST(Menu, ResourceTextGivesItemsWithStates) {
  std::string error;
  PlatMenu* m = platMenuParse(kMenu, &error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_EQ(platMenuItemText(m, 101), "&Open");
  EXPECT_EQ(platMenuItemState(m, 201), static_cast<int>(PLAT_MF_CHECKED));
  // Item 202 is written with commas and 201 without; both forms must parse alike.
  EXPECT_EQ(platMenuItemState(m, 202), static_cast<int>(PLAT_MF_GRAYED));
  // An unknown id gives -1, which differs from the 0 of an item with no state set.
  EXPECT_EQ(platMenuItemState(m, 999), -1);
  // Both setters return the state before the change, so 201 still reports checked here.
  EXPECT_EQ(platMenuCheckItem(m, 201, PLAT_MF_UNCHECKED), static_cast<int>(PLAT_MF_CHECKED));
  EXPECT_EQ(platMenuEnableItem(m, 202, PLAT_MF_ENABLED), static_cast<int>(PLAT_MF_GRAYED));
  EXPECT_EQ(platMenuItemState(m, 202), 0);
  EXPECT_TRUE(platMenuSetItemText(m, 301, "About it"));
  EXPECT_EQ(platMenuItemText(m, 301), "About it");
  EXPECT_TRUE(platMenuDeleteItem(m, 202));
  EXPECT_FALSE(platMenuDeleteItem(m, 202));
  EXPECT_EQ(platMenuCheckItem(m, 202, PLAT_MF_CHECKED), -1);
  platMenuDestroy(m);
}

TEST(Menu, BadResourceTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"POPUP \"A\"\n", "POPUP"},
      {"END\n", "line 1"},
      {"# comments and blank lines count\n\nPOPUP \"A\"\nEND\nEND\n", "menu line 5: cannot read \"END\""},
      {"POPUP \"A\"\nMENUITEM \"B\" 70000\nEND\n", "line 2"},
      {"POPUP \"A\"\nMENUITEM \"B\" x1\nEND\n", "line 2"},
      {"POPUP \"A\"\nMENUITEM \"B\" 1 BOLD\nEND\n", "line 2"},
      {"POPUP \"A\nEND\n", "line 1"},
      {"MENU \"A\"\n", "line 1"},
      {"POPUP \"1\"\nPOPUP \"2\"\nPOPUP \"3\"\nPOPUP \"4\"\nPOPUP \"5\"\nPOPUP \"6\"\nPOPUP \"7\"\nPOPUP \"8\"\n", "line 8"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(platMenuParse(c.text, &error), nullptr) << c.text;
    EXPECT_NE(error.find(c.line), std::string::npos) << c.text << " -> " << error;
  }
  std::string error;
  EXPECT_EQ(platMenuParse("POPUP \"" + std::string(300, 'x') + "\"\nEND\n", &error), nullptr);
}

// A window whose procedure records the menu's messages and hands input to the overlay.
class OverlayTest : public ::testing::Test {
protected:
  // The overlay sees each message first, and what it takes is not recorded. The menu's own
  // INITMENU and COMMAND messages must come back unhandled for the counts below to work.
  static int64_t Proc(void* user, const PlatMsg& msg) {
    auto* self = static_cast<OverlayTest*>(user);
    if (platMenuHandleMessage(msg.window, msg)) return 0;
    if (msg.type == PLAT_MSG_INITMENU) ++self->m_inits;
    if (msg.type == PLAT_MSG_COMMAND) self->m_commands.push_back(static_cast<uint32_t>(msg.wparam));
    return 0;
  }

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    m_window = platWindowCreate("OverlayTest", "overlay", 320, 200, Proc, this);
    m_menu = platMenuParse(kMenu, nullptr);
    ASSERT_NE(m_menu, nullptr);
    platMenuAttach(m_window, m_menu);
    // Drops whatever creating the window queued, so Pump delivers only what the test itself
    // caused.
    platMsgFlushAll();
  }
  void TearDown() override {
    // The menu is detached before it is destroyed, so the window never holds a pointer to a dead
    // menu.
    platMenuAttach(m_window, nullptr);
    platMenuDestroy(m_menu);
    platWindowDestroy(m_window);
  }

  void Key(uint32_t type, int scancode) { platMsgSend(m_window, type, static_cast<uint64_t>(scancode), 0); }
  void Press(int scancode) {
    Key(PLAT_MSG_KEYDOWN, scancode);
    Key(PLAT_MSG_KEYUP, scancode);
  }
  // The position is packed with x in the low 16 bits and y above: (12, 8) becomes 8 * 65536 + 12 =
  // 524300.
  void Click(int x, int y) { platMsgSend(m_window, PLAT_MSG_BUTTONDOWN, 1, (x & 0xFFFF) | (y << 16)); }
  // Delivers what the overlay posted.
  void Pump() {
    // Peeking with true takes each message off the queue, which is what ends the loop.
    PlatMsg m{};
    while (platMsgPeek(&m, true)) platMsgDispatch(m);
  }

  PlatWindow* m_window = nullptr;
  PlatMenu* m_menu = nullptr;
  int m_inits = 0;
  std::vector<uint32_t> m_commands;
};

TEST_F(OverlayTest, F10OpensAndEnterChoosesTheFirstItem) {
  Press(SDL_SCANCODE_F10);
  EXPECT_TRUE(platMenuIsOpen(m_window));
  EXPECT_EQ(m_inits, 1);
  // Opening has already dropped the first popup with its first item selected, so Enter alone
  // chooses 101.
  Press(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(platMenuIsOpen(m_window));
  Pump();
  EXPECT_EQ(m_commands, std::vector<uint32_t>{101});
}

TEST_F(OverlayTest, AltAloneOpensButAltWithAKeyDoesNot) {
  Key(PLAT_MSG_SYSKEYDOWN, SDL_SCANCODE_LALT);
  // A key pressed between Alt going down and coming up cancels the opening, so Alt+F4 does not
  // leave a menu behind.
  Key(PLAT_MSG_SYSKEYDOWN, SDL_SCANCODE_F4);
  Key(PLAT_MSG_SYSKEYUP, SDL_SCANCODE_LALT);
  EXPECT_FALSE(platMenuIsOpen(m_window));
  Key(PLAT_MSG_SYSKEYDOWN, SDL_SCANCODE_LALT);
  // The release arrives here as a plain KEYUP, which must count as well as the SYSKEYUP form.
  Key(PLAT_MSG_KEYUP, SDL_SCANCODE_LALT);
  EXPECT_TRUE(platMenuIsOpen(m_window));
  Press(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(platMenuIsOpen(m_window));
}

TEST_F(OverlayTest, ArrowsSkipSeparatorsAndEnterSubMenus) {
  Press(SDL_SCANCODE_F10);
  Press(SDL_SCANCODE_DOWN);   // past the separator to "Recent"
  Press(SDL_SCANCODE_RIGHT);  // into it: "First"
  Press(SDL_SCANCODE_DOWN);   // "Second", grayed: not chosen
  Press(SDL_SCANCODE_RETURN);
  // Enter on a grayed item neither closes the menu nor posts anything; the single 201 at the end
  // confirms the latter.
  EXPECT_TRUE(platMenuIsOpen(m_window));
  Press(SDL_SCANCODE_UP);
  Press(SDL_SCANCODE_RETURN);
  Pump();
  EXPECT_EQ(m_commands, std::vector<uint32_t>{201});
}

TEST_F(OverlayTest, RightOnACommandMovesToTheNextPopupAndLettersChoose) {
  Press(SDL_SCANCODE_F10);
  Press(SDL_SCANCODE_RIGHT);
  // The letter comes as a character message and matches the marked letter of "&About" in the popup
  // now open.
  platMsgSend(m_window, PLAT_MSG_CHAR, 'a', 0);
  Pump();
  EXPECT_EQ(m_commands, std::vector<uint32_t>{301});
}

TEST_F(OverlayTest, InputGoesToTheWindowWhileClosedAndToTheOverlayWhileOpen) {
  PlatMsg key{m_window, PLAT_MSG_KEYDOWN, SDL_SCANCODE_A, 0, 0};
  EXPECT_FALSE(platMenuHandleMessage(m_window, key));
  platMenuOpen(m_window);
  EXPECT_TRUE(platMenuHandleMessage(m_window, key));
  // Painting must pass through even while the menu is open, or the window could not redraw beneath
  // it.
  PlatMsg paint{m_window, PLAT_MSG_PAINT, 0, 0, 0};
  EXPECT_FALSE(platMenuHandleMessage(m_window, paint));
}

TEST_F(OverlayTest, MouseSwitchesPopupsAndChoosesAnItem) {
  PlatBitmap frame;
  frame.width = 320;
  frame.height = 200;
  frame.pixels.assign(320 * 200, 0);
  platMenuOpen(m_window);
  platMenuDrawOverlay(m_window, &frame);
  EXPECT_NE(frame.At(300, 5), 0u);   // the bar spans the frame
  EXPECT_EQ(frame.At(300, 100), 0u); // the picture below shows through
  Press(SDL_SCANCODE_RIGHT);         // "Help" dropped
  // Another popup is open at this point, so getting 101 below, not 301, proves that the click on
  // the bar switched popups.
  Click(12, 8);                      // "File" on the bar
  EXPECT_TRUE(platMenuIsOpen(m_window));
  Click(20, 20 + 2 + 9);             // its first item
  Pump();
  EXPECT_EQ(m_commands, std::vector<uint32_t>{101});
  platMenuOpen(m_window);
  Click(300, 190);                   // outside: closes
  EXPECT_FALSE(platMenuIsOpen(m_window));
}

TEST_F(OverlayTest, RemovedMenuClosesTheOverlay) {
  platMenuOpen(m_window);
  platMenuAttach(m_window, nullptr);
  EXPECT_FALSE(platMenuIsOpen(m_window));
  Press(SDL_SCANCODE_F10);
  EXPECT_FALSE(platMenuIsOpen(m_window));
  // Attached again so that TearDown starts from the same state as in the other tests.
  platMenuAttach(m_window, m_menu);
}

TEST_F(OverlayTest, FileDialogAnswersAtOnceWithoutADisplay) {
  std::string path = "unchanged";
  EXPECT_FALSE(platFileOpenDialog(m_window, "All (*.*)|*.*|", "gs", &path));
  EXPECT_EQ(path, "unchanged");
}

}  // namespace

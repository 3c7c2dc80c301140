// The 2-D console and the interpreter console typed into through their key
// commands, as the command map dispatches them.
#include <cstring>

#include "headless_display.h"
#include "interp_fixture.h"
#include "qInput.h"
#include "qInterpConsole.h"

namespace {

// Console commands: 1-26 the letters, 53-62 the digits, then the editing keys.
enum { ENTER = 73, ESCAPE = 74, BACKSPACE = 75, SPACE = 79, UP = 87, SHIFT_A = 27 };

// Turns a character into the command number that OnKey expects, so 'a' gives 1 and '4' gives 57.
// Characters it does not cover give 0, capitals among them.
int CommandFor(char c) {
  if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
  if (c >= '0' && c <= '9') return 53 + (c - '0');
  if (c == ' ') return SPACE;
  return 0;
}

// Gives the tests a window and a command map. Type feeds command numbers straight to the console,
// so no key events or reads are involved.
class Console : public interptest::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    // The window brings up the host's keyboard layout, which types the characters.
    ASSERT_EQ(displaytest::OpenHeadlessDisplay("VXAConsoleTest", "console", &window_), QVID_OK);
    qInCmdMapInit(600);
  }
  // Takes things down in the reverse order of SetUp: the map, then the video, then the window it
  // was opened on.
  void TearDown() override {
    qInCmdMapTerm();
    qVidClose();
    platWindowDestroy(window_);
    InterpTest::TearDown();
  }
  static void Type(CQ2DConsole& console, const char* text) {
    for (const char* p = text; *p; ++p) console.OnKey(CommandFor(*p));
  }
  PlatWindow* window_ = nullptr;
};

// The prompt is part of the line's text, so an emptied line has its cursor at 2 and the recalled
// "> hello 4" has it at 9.
TEST_F(Console, TypedLinesMoveUpAndTheLastOneCanBeRecalled) {
  CQ2DConsole console;
  EXPECT_EQ(q2DCurrentConsole(), &console);
  EXPECT_STREQ(console.GetCurrentText(), "> ");
  console.OnKey(BACKSPACE);
  EXPECT_STREQ(console.GetCurrentText(), "> ") << "the prompt cannot be erased";
  Type(console, "hello 42");
  EXPECT_STREQ(console.GetCurrentText(), "> hello 42");
  console.OnKey(BACKSPACE);
  console.OnKey(ENTER);
  EXPECT_STREQ(console.GetLine(0)->m_text, "> hello 4");
  EXPECT_STREQ(console.GetCurrentText(), "> ");
  EXPECT_STREQ(console.LastCommand(), "> hello 4");
  console.OnKey(UP);
  EXPECT_STREQ(console.GetCurrentText(), "> hello 4");
  EXPECT_EQ(console.Editor().GetCursor(), 9);
  Type(console, "x");
  console.OnKey(ESCAPE);
  EXPECT_STREQ(console.GetCurrentText(), "> ") << "Escape discards the typed text";
  EXPECT_EQ(console.Editor().GetCursor(), 2);
  // Two past Shift+A is Shift+C.
  console.OnKey(SHIFT_A + 2);
  EXPECT_STREQ(console.GetCurrentText(), "> C");
  // 28 is 0x1C, the scan code of Return.
  EXPECT_EQ(qInCmdGetKey(ENTER), 28) << "the console's own map is current";
}

TEST_F(Console, TheOldestLineScrollsOutAfterTwentyFiveLines) {
  CQ2DConsole console;
  for (int i = 0; i < CQ2DConsole::LINES; ++i) {
    Type(console, std::to_string(i).c_str());
    console.OnKey(ENTER);
  }
  EXPECT_STREQ(console.GetLine(0)->m_text, "> 1");
  EXPECT_STREQ(console.GetLine(CQ2DConsole::LINES - 2)->m_text, "> 24");
  EXPECT_STREQ(console.GetCurrentText(), "> ");
}

TEST_F(Console, TheInterpreterConsoleRunsTypedLinesAndShowsTheOutput) {
  // Read before the console exists, because the console makes its own map current. The inner block
  // ends the console's life before the restored state is checked.
  const int gameKey = qInCmdGetKey(ENTER);
  {
    CQInterpConsole console(&interp_);
    EXPECT_EQ(qInterpCurrentConsole(), &console);
    EXPECT_EQ(interp_.ConsoleFlag(), 1);
    EXPECT_STREQ(console.GetLine(0)->m_text, "Draxil Interpreter");
    Type(console, "set speed 300");
    console.OnKey(ENTER);
    EXPECT_STREQ(interp_.Macro("speed"), "300");
    Type(console, "nonsense 1");
    console.OnKey(ENTER);
    // Row 0 is the title. A successful set prints nothing, so the next typed line follows
    // directly, while the bad command adds a row with its message.
    EXPECT_STREQ(console.GetLine(1)->m_text, "> set speed 300");
    EXPECT_STREQ(console.GetLine(2)->m_text, "> nonsense 1");
    EXPECT_STREQ(console.GetLine(3)->m_text, "BadCommand (nonsense): nonsense 1");
    EXPECT_STREQ(console.GetCurrentText(), "> ");
    console.OnKey(ENTER);
    EXPECT_STREQ(console.GetCurrentText(), "> ") << "an empty line runs nothing";
  }
  EXPECT_EQ(qInterpCurrentConsole(), nullptr);
  EXPECT_EQ(interp_.ConsoleFlag(), 0);
  EXPECT_EQ(interp_.GetOutput(), nullptr);
  EXPECT_EQ(qInCmdGetKey(ENTER), gameKey) << "the game's map is current again";
}

TEST_F(Console, DrawingDarkensTheConsoleRectangleToItsGreen) {
  CQ2DConsole console;
  displaytest::TargetBackBuffer();
  qRndrSetupForMode();
  qVidLockBack();
  auto* pixels = static_cast<uint8_t*>(qVidBackPixels());
  // Fills the screen with white so that lost red and blue will show. Rows are stepped by the pitch
  // in bytes, which need not equal the visible width.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) reinterpret_cast<uint16_t*>(pixels + y * qVidBackPitch())[x] = 0xFFFF;
  console.Draw();
  qVidUnlockBack();
  const RenderRect& r = console.Rect();
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right, 480);
  EXPECT_GT(r.bottom, r.top + CQ2DConsole::LINES * 8);
  // 0x07E0 keeps the middle six bits of a 16-bit pixel, the green ones. The right and bottom edges
  // are exclusive, so the last darkened pixel lies one before them.
  EXPECT_EQ(displaytest::BackPixel(r.right - 1, r.bottom - 1), 0x07E0) << "only the green channel is left";
  EXPECT_EQ(displaytest::BackPixel(r.right, r.bottom), 0xFFFF) << "outside the rectangle nothing changes";
  EXPECT_EQ(displaytest::BackPixel(r.left - 1, r.top), 0xFFFF);
}

}  // namespace

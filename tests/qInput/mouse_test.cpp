// The mouse through the input service: device motion scaled and clamped into
// the client area, button edge codes, the focus rule of the exclusive
// foreground mouse, and command dispatch on clicks.
#include <vector>

#include "input_fixture.h"
#include "qCfg.h"

namespace {

// Pushes SDL mouse events and checks the single record that qInMouseRead and qInPoll fill, seen
// through Rec(). Button codes move on with each read and not with each look, unlike those of keys,
// so one result can be examined repeatedly. Positions start from the centre of a 640 by 480 client
// area, and the float fields measure from that centre in half sizes. MouseCommands adds a command
// map, and its handlers report through g_commands.
class Mouse : public InputTest {
protected:
  // The client size outlives the service; the next start keeps it.
  void TearDown() override {
    // One test shrinks the area to 100 by 50, which would put the next test's centre at 50, 25.
    qInMouseSetSize(640, 480);
    InputTest::TearDown();
  }
  // Fills in relative counts alone, since the cursor is built from device motion and not from a
  // host position.
  static void Motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  static void Button(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  static void Wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
  }
  static const qInMouseState& Rec() { return *qInMouseRecord(); }
};

TEST_F(Mouse, StartsCentredInTheWindow) {
  EXPECT_EQ(Rec().x, 320);
  EXPECT_EQ(Rec().y, 240);
  EXPECT_FLOAT_EQ(Rec().fx, 0.0f);
  EXPECT_FLOAT_EQ(Rec().fy, 0.0f);
}

TEST_F(Mouse, MotionIsScaledAndTruncatedTowardZero) {
  const struct {
    int deviceX, deviceY, dx, dy;
  } cases[] = {
      {3, 0, 3, 0}, {10, -10, 13, -13}, {1, -1, 1, -1}, {-3, 7, -3, 9}, {0, 0, 0, 0}, {20, 30, 26, 39},
  };
  for (const auto& c : cases) {
    // Starts each case from 320, 240, so that the expected position does not add up over the
    // table.
    qInMouseCenter();
    Motion(c.deviceX, c.deviceY);
    ASSERT_EQ(qInMouseRead(0), 0);
    EXPECT_EQ(Rec().dx, c.dx) << c.deviceX;
    EXPECT_EQ(Rec().dy, c.dy) << c.deviceY;
    EXPECT_EQ(Rec().x, 320 + c.dx);
    EXPECT_EQ(Rec().y, 240 + c.dy);
    EXPECT_FLOAT_EQ(Rec().fdx, c.dx / 320.0f);
    EXPECT_FLOAT_EQ(Rec().fdy, c.dy / 240.0f);
    EXPECT_FLOAT_EQ(Rec().fx, c.dx / 320.0f);
  }
}

// The last pixel is size minus one, so fx ends at (639 - 320) / 320, just below 1, while the left
// edge is exactly -1.
TEST_F(Mouse, CursorStaysInsideTheClientArea) {
  Motion(1000, 2000);
  qInMouseRead(0);
  EXPECT_EQ(Rec().x, 639);
  EXPECT_EQ(Rec().y, 479);
  EXPECT_FLOAT_EQ(Rec().fx, 319.0f / 320.0f);
  Motion(-5000, -5000);
  qInMouseRead(0);
  EXPECT_EQ(Rec().x, 0);
  EXPECT_EQ(Rec().y, 0);
  EXPECT_FLOAT_EQ(Rec().fx, -1.0f);
  // The new limits apply from the next read: 99 and 49.
  qInMouseSetSize(100, 50);
  Motion(400, 400);
  qInMouseRead(0);
  EXPECT_EQ(Rec().x, 99);
  EXPECT_EQ(Rec().y, 49);
}

// The record's order is left, right, middle, although SDL numbers the middle button before the
// right one. qInMouseButtonState counts from 1, so its 3 is button[2].
TEST_F(Mouse, ButtonsReadAsEdgeCodes) {
  Button(SDL_BUTTON_LEFT, true);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_PRESSED);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_HELD);
  Button(SDL_BUTTON_LEFT, false);
  Button(SDL_BUTTON_RIGHT, true);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_RELEASED);
  EXPECT_EQ(Rec().button[1], Q_IN_PRESSED);
  EXPECT_EQ(Rec().button[2], Q_IN_UP);
  Button(SDL_BUTTON_RIGHT, false);
  Button(SDL_BUTTON_MIDDLE, true);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_UP);
  EXPECT_EQ(Rec().button[1], Q_IN_RELEASED);
  EXPECT_EQ(Rec().button[2], Q_IN_PRESSED);
  EXPECT_EQ(qInMouseButtonState(3), Q_IN_PRESSED);   // as of the last read
  EXPECT_EQ(qInMouseButtonState(4), Q_IN_UP);
}

// The release is held back for the following read. Keys would report both edges at once; here a
// full click takes three reads to run out.
TEST_F(Mouse, ClickBetweenTwoReadsIsNotLost) {
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_LEFT, false);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_PRESSED);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_RELEASED);
  qInMouseRead(0);
  EXPECT_EQ(Rec().button[0], Q_IN_UP);
}

TEST_F(Mouse, WheelCountsInTheDeviceState) {
  Wheel(2);
  Wheel(-1);
  PlatMouseState s{};
  ASSERT_EQ(platMouseRead(&s), PLAT_IN_OK);
  // Two notches up and one down leave one notch, which counts as 120.
  EXPECT_EQ(s.z, 120);
}

// Centring moves the cursor and clears dx, and the next read must not report the jump as motion.
TEST_F(Mouse, CentringMovesNoDeviceCounts) {
  Motion(50, 0);
  qInMouseRead(0);
  qInMouseCenter();
  EXPECT_EQ(Rec().x, 320);
  EXPECT_EQ(Rec().dx, 0);
  qInMouseRead(0);
  EXPECT_EQ(Rec().dx, 0);
  EXPECT_EQ(Rec().x, 320);
}

TEST_F(Mouse, LosingTheFocusLosesTheMouseUntilItComesBack) {
  Focus(false);
  Motion(40, 0);
  // The error repeats for as long as the focus is away, and the record keeps its last position.
  EXPECT_EQ(qInMouseRead(0), PLAT_IN_ERR_INPUTLOST);
  EXPECT_EQ(qInMouseRead(0), PLAT_IN_ERR_INPUTLOST);
  EXPECT_EQ(Rec().x, 320);
  Focus(true);
  EXPECT_EQ(qInMouseRead(0), 0);
  // The 40 counts sent while the window was away are dropped, not delivered late.
  EXPECT_EQ(Rec().dx, 0);   // nothing moved the game's cursor while the window was away
  Motion(3, 0);
  EXPECT_EQ(qInMouseRead(0), 0);
  EXPECT_EQ(Rec().dx, 3);
}

// qInPoll keeps the read's result for qInMouseGetState to return. 10 counts scale to 13, hence
// 333.
TEST_F(Mouse, PollKeepsItsResultAndTheRecordIsCopiedWhole) {
  Motion(10, 0);
  qInPoll(0);
  qInMouseState copy{};
  EXPECT_EQ(qInMouseGetState(&copy), 0);
  EXPECT_EQ(copy.x, 333);
  EXPECT_EQ(copy.dx, 13);
  Focus(false);
  qInPoll(0);
  // A null pointer is allowed when only the result is wanted.
  EXPECT_EQ(qInMouseGetState(nullptr), PLAT_IN_ERR_INPUTLOST);
  Focus(true);
}

// Disabling twice is harmless. The final 333 comes from the second motion alone; had the first
// survived, x would be 346.
TEST_F(Mouse, DisabledMouseIsNotPolledAndEnablingDropsItsMotion) {
  EXPECT_EQ(qInMouseDisable(), 0);
  EXPECT_EQ(qInMouseDisable(), 0);
  Motion(10, 0);
  qInPoll(0);
  EXPECT_EQ(Rec().x, 320);
  EXPECT_EQ(qInMouseEnable(), 1);
  qInPoll(0);
  EXPECT_EQ(Rec().x, 320);
  Motion(10, 0);
  qInPoll(0);
  EXPECT_EQ(Rec().x, 333);
}

TEST_F(Mouse, WaitButtonReportsAHeldButtonAndFlushes) {
  EXPECT_EQ(qInMouseWaitButton(0), 0);
  Button(SDL_BUTTON_RIGHT, true);
  EXPECT_EQ(qInMouseWaitButton(0), 0);   // newly pressed on this read
  // The button is now held, so its number counted from 1 comes back, and the record is flushed to
  // up.
  EXPECT_EQ(qInMouseWaitButton(0), 2);
  EXPECT_EQ(Rec().button[1], Q_IN_UP);
  Button(SDL_BUTTON_RIGHT, false);
}

// The flush clears the record, not the physical button, so the next poll finds it down and must
// call it held: a second pressed would count as another click.
TEST_F(Mouse, ResumeFlushesTheButtons) {
  Button(SDL_BUTTON_LEFT, true);
  qInPoll(0);
  ASSERT_EQ(Rec().button[0], Q_IN_PRESSED);
  qInSuspend();
  EXPECT_FALSE(qInMouseActive());
  qInResume();
  EXPECT_EQ(Rec().button[0], Q_IN_UP);
  qInPoll(0);
  EXPECT_EQ(Rec().button[0], Q_IN_HELD);   // still down, but no new click
  Button(SDL_BUTTON_LEFT, false);
}

std::vector<int> g_commands;
void RecordCommand(int command) { g_commands.push_back(command); }

// Opens a command map for the tests that bind commands and empties the shared list before each
// one.
class MouseCommands : public Mouse {
protected:
  void SetUp() override {
    Mouse::SetUp();
    ASSERT_EQ(qInCmdMapInit(600), 0);
    g_commands.clear();
  }
  void TearDown() override {
    qInCmdMapTerm();
    qCfgTerm();
    Mouse::TearDown();
  }
};

TEST_F(MouseCommands, NewClickRunsTheBoundCommandOnce) {
  qInCmdDefine(69, "gun", 0x39, 0, 1, 1);
  qInCmdDefine(33, "fire", 0x1D, 0x9D, 2, 2);
  ASSERT_EQ(qInCmdSetHandler(69, RecordCommand), 1);
  ASSERT_EQ(qInCmdSetHandler(33, RecordCommand), 1);
  Button(SDL_BUTTON_LEFT, true);
  // Without dispatch a new press runs nothing, even though a handler is set.
  qInMouseRead(0);
  EXPECT_TRUE(g_commands.empty());
  Button(SDL_BUTTON_LEFT, false);
  qInMouseRead(0);
  Button(SDL_BUTTON_RIGHT, true);
  Button(SDL_BUTTON_LEFT, true);
  qInMouseRead(1);
  // The right button went down first, yet the left one's command 69 comes before 33, so the order
  // is not that of arrival.
  EXPECT_EQ(g_commands, std::vector<int>({69, 33}));
  qInMouseRead(1);
  EXPECT_EQ(g_commands.size(), 2u);
}

// Key and mouse button of one command: either new press reads 1.
TEST_F(MouseCommands, CommandStateCombinesKeyAndMouseButton) {
  qInCmdDefine(7, "gun", 0x39, 0, 0, 1);
  Button(SDL_BUTTON_LEFT, true);
  qInPoll(0);
  EXPECT_EQ(qInCmdState(7), Q_IN_PRESSED);
  qInPoll(0);
  EXPECT_EQ(qInCmdState(7), Q_IN_HELD);
  Button(SDL_BUTTON_LEFT, false);
  // One poll reports the release; the second is needed to reach up.
  qInPoll(0);
  qInPoll(0);
  EXPECT_EQ(qInCmdState(7), Q_IN_UP);
  Down(SDL_SCANCODE_SPACE);
  qInPoll(0);
  EXPECT_EQ(qInCmdState(7), Q_IN_PRESSED);
  // No poll lies between these two calls: asking uses up the key's press, whereas the mouse part
  // above needed another poll to become held.
  EXPECT_EQ(qInCmdState(7), Q_IN_HELD);
  Up(SDL_SCANCODE_SPACE);
}

}  // namespace

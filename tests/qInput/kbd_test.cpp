// The keyboard through the input service: host keys as scan codes, the edge
// codes of the key table, modified keys, per-key handlers, typed characters,
// and the flush when the window is switched away and back.
#include <string>
#include <vector>

#include "input_fixture.h"
#include "qCfg.h"

namespace {

// Queues host key events through the fixture, drains them with qInKbdRead, qInPoll or
// qInKbdGetKey, and checks the key table with qInKeyGet. That last call also changes the entry it
// returns: a press reads as pressed once and then as held, a release reads once and then as up, so
// the number and order of calls in a test matter. Tests of modified keys run on a derived fixture
// with an open command map, because the bindings decide which code a press is stored under. The
// handler tests share g_handled and clear it first.
constexpr int kEsc = 0x01, kA = 0x1E, kF = 0x21, kB = 0x30;

class Keyboard : public InputTest {};

// Keys that share a base code are told apart by 0x80: left Ctrl is 0x1D and right Ctrl 0x9D,
// Return is 0x1C and keypad Enter 0x9C.
TEST_F(Keyboard, HostKeysArriveAsTheirScanCodes) {
  const struct {
    SDL_Scancode key;
    int scan;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},   {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_Q, 0x10},         {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_F, 0x21},         {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_M, 0x32},        {SDL_SCANCODE_SLASH, 0x35},     {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},       {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},      {SDL_SCANCODE_KP_7, 0x47},      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_LCTRL, 0x1D},    {SDL_SCANCODE_RCTRL, 0x9D},     {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36},   {SDL_SCANCODE_LALT, 0x38},      {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_PAUSE, 0xC5},  {SDL_SCANCODE_HOME, 0xC7},
      {SDL_SCANCODE_UP, 0xC8},       {SDL_SCANCODE_PAGEUP, 0xC9},    {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD},    {SDL_SCANCODE_END, 0xCF},       {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},    {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB},     {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
  };
  for (const auto& c : cases) {
    // Names the key in a failure, since the same three checks serve the whole table.
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    Down(c.key);
    qInKbdRead(0);
    EXPECT_EQ(qInKeyGet(c.scan), Q_IN_PRESSED);
    Up(c.key);
    qInKbdRead(0);
    // The check before this one turned the press into held, so the release is added to held, not
    // to pressed.
    EXPECT_EQ(qInKeyGet(c.scan), Q_IN_HELD | Q_IN_RELEASED);
    EXPECT_EQ(qInKeyGet(c.scan), Q_IN_UP);
  }
}

// Scripts of events on the F key: d down, u up, D an auto-repeat, r a read;
// a digit is what the next qInKeyGet returns.
TEST_F(Keyboard, EdgeCodesFollowTheEvents) {
  // The digits are sums of the edge codes: 1 pressed, 2 held, 4 released. A press and release in
  // one frame give 1 + 4 = 5. A second press while the first is still unread gives 1 + 2 = 3, and
  // that value stays on repeated reads until the key goes up, when it becomes 3 + 4 = 7.
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"press and release in one frame", "d u r 5 0"},
      {"new press becomes held", "d r 1 2 2 u r 6 0"},
      {"pressed twice before a read", "d u d r 3 3 3 u r 7 0"},
      {"auto-repeat is no press", "d r 1 D D r 2"},
      {"pressed again after a read press went up", "d r 1 u d r 1 2"},
      {"released and pressed again unread", "d r u d r 3 3"},
      {"nothing happened", "r 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous script left. The last script expects 0 although the one before it
    // ends with F at 3 and an unread release in the queue.
    qInKbdFlush();
    for (const char* p = c.script; *p; ++p) {
      switch (*p) {
        case 'd': Down(SDL_SCANCODE_F); break;
        case 'u': Up(SDL_SCANCODE_F); break;
        // The last argument marks the event as a repeat, which must not turn a held key into a new
        // press.
        case 'D': Key(SDL_SCANCODE_F, true, true); break;
        case 'r': qInKbdRead(0); break;
        case ' ': break;
        // Whatever is not a letter or a blank is taken as a digit, so '5' expects 5. The message
        // gives its offset in the script.
        default: EXPECT_EQ(qInKeyGet(kF), *p - '0') << "at " << (p - c.script); break;
      }
    }
    // Some scripts end with F still down; this lets it up before the next one.
    Up(SDL_SCANCODE_F);
  }
}

// One call takes one event, and 0 stands both for an event that yields no key and for an empty
// queue. Six events are queued here, so the seventh call is the empty one. F still carries Shift
// although Shift was released before the first call, because modifiers are followed event by
// event.
TEST_F(Keyboard, GetKeyConsumesOnePressWithItsModifiers) {
  Down(SDL_SCANCODE_LSHIFT);
  Tap(SDL_SCANCODE_F);
  Up(SDL_SCANCODE_LSHIFT);
  Tap(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(qInKbdGetKey(0), 0);                 // the Shift key itself
  EXPECT_EQ(qInKbdGetKey(0), Q_IN_SHIFT | kF);
  EXPECT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_PRESSED);  // the table saw it as a read would
  EXPECT_EQ(qInKbdGetKey(0), 0);                 // F released
  EXPECT_EQ(qInKbdGetKey(0), 0);                 // Shift released
  EXPECT_EQ(qInKbdGetKey(0), kEsc);
  EXPECT_EQ(qInKbdGetKey(0), 0);
  EXPECT_EQ(qInKbdGetKey(0), 0);                 // empty
  // Nobody asked the table between the two Escape events, so both edges are still there.
  EXPECT_EQ(qInKeyGet(kEsc), Q_IN_PRESSED | Q_IN_RELEASED);
}

// The modifier recording rule depends on what the current command map binds.
class ModifiedKeys : public Keyboard {
protected:
  // The base fixture goes first so that the map is opened on a prepared input service. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    Keyboard::SetUp();
    ASSERT_EQ(qInCmdMapInit(600), 0);
  }
  // Undoes SetUp in reverse: the map and the configuration go before the base fixture.
  void TearDown() override {
    qInCmdMapTerm();
    qCfgTerm();
    Keyboard::TearDown();
  }
};

// With no binding for F in any form, the press is stored under the combined code alone. Left Ctrl
// and right Shift set the general Ctrl and Shift flags; the side shows up only in the keys' own
// entries.
TEST_F(ModifiedKeys, UnboundKeysAreRecordedWithTheirModifiers) {
  Down(SDL_SCANCODE_LCTRL);
  Down(SDL_SCANCODE_RSHIFT);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  EXPECT_EQ(qInKeyGet(Q_IN_CTRL | Q_IN_SHIFT | kF), Q_IN_PRESSED);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_UP);
  EXPECT_EQ(qInKeyGet(0x1D), Q_IN_PRESSED);   // the modifier keys keep their own states
  EXPECT_EQ(qInKeyGet(0x36), Q_IN_PRESSED);
}

// F has a plain binding and no Shift form, so Shift+F must land on the plain entry, or holding
// Shift would cut the command off from its key.
TEST_F(ModifiedKeys, KeyBoundOnlyPlainIgnoresModifiers) {
  qInCmdDefine(5, "flare", kF, 0, 0, 0);
  Down(SDL_SCANCODE_LSHIFT);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_PRESSED);
  EXPECT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_UP);
}

TEST_F(ModifiedKeys, BoundModifiedFormTakesThePressAndReleasesThePlainKey) {
  qInCmdDefine(5, "flare", kF, 0, 0, 0);
  qInCmdDefine(6, "fire store", Q_IN_SHIFT | kF, 0, 0, 0);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  // Besides checking, this read turns the plain press into held, which is why the last line
  // expects held with released.
  ASSERT_EQ(qInKeyGet(kF), Q_IN_PRESSED);
  Up(SDL_SCANCODE_F);
  Down(SDL_SCANCODE_LSHIFT);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  EXPECT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_PRESSED);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_HELD | Q_IN_RELEASED);
}

// Letting go of the modifier before the key must not leave the modified form held.
TEST_F(ModifiedKeys, ModifiedKeyComesUpWhenTheModifierGoesFirst) {
  Down(SDL_SCANCODE_LSHIFT);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  ASSERT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_PRESSED);
  Up(SDL_SCANCODE_LSHIFT);
  Up(SDL_SCANCODE_F);
  qInKbdRead(0);
  EXPECT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_HELD | Q_IN_RELEASED);
  EXPECT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_UP);
}

// Shift has to be followed per key: if any Shift release cleared the flag, F would be stored as
// plain here.
TEST_F(ModifiedKeys, OneOfTwoShiftKeysStillHeldKeepsShift) {
  Down(SDL_SCANCODE_LSHIFT);
  Down(SDL_SCANCODE_RSHIFT);
  Up(SDL_SCANCODE_RSHIFT);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  EXPECT_EQ(qInKeyGet(Q_IN_SHIFT | kF), Q_IN_PRESSED);
}

// A handler receives nothing but the key code, so it reports through this list, which outlives a
// single test.
std::vector<int> g_handled;
void RecordKey(int code) { g_handled.push_back(code); }

TEST_F(Keyboard, HandlersRunOnceOnPressesWithDispatchOnly) {
  g_handled.clear();
  ASSERT_EQ(qInKeySetCallback(kA, RecordKey), 0);
  EXPECT_EQ(qInKeySetCallback(kA, RecordKey), -1);  // one handler per key
  Down(SDL_SCANCODE_A);
  // With 0 the read updates the table and calls no handler, so the press is still there to be
  // asked for.
  qInKbdRead(0);
  EXPECT_TRUE(g_handled.empty());
  EXPECT_EQ(qInKeyGet(kA), Q_IN_PRESSED);
  Up(SDL_SCANCODE_A);
  qInKbdRead(0);
  // Takes the pending release, so that the next part starts with A up.
  qInKeyGet(kA);

  // Two presses fall into one read, yet the handler is to run once.
  Down(SDL_SCANCODE_A);
  Up(SDL_SCANCODE_A);
  Down(SDL_SCANCODE_A);
  qInKbdRead(1);
  EXPECT_EQ(g_handled, std::vector<int>({kA}));
  EXPECT_EQ(qInKeyGet(kA), Q_IN_UP);   // the handler took the press
  Up(SDL_SCANCODE_A);
  qInKbdRead(1);
  EXPECT_EQ(g_handled.size(), 1u);
  // Once cleared, the key accepts a handler again, where a second one was refused above.
  qInKeyClearCallbacks();
  EXPECT_EQ(qInKeySetCallback(kA, RecordKey), 0);
}

// Scan codes 222 to 255 with Alt, Ctrl and Shift held give codes past the key table.
TEST_F(Keyboard, CodesPastTheKeyTableAreIgnored) {
  g_handled.clear();
  // The table's size is itself the first code out of range; the last valid one is one less.
  EXPECT_EQ(qInKeySetCallback(Q_IN_KEY_CODES, RecordKey), -1);
  EXPECT_EQ(qInKeySetCallback(-1, RecordKey), -1);
  Down(SDL_SCANCODE_LCTRL);
  Down(SDL_SCANCODE_LALT);
  Down(SDL_SCANCODE_LSHIFT);
  Tap(SDL_SCANCODE_POWER);   // 0xDE | 0x700 = 2014
  Tap(SDL_SCANCODE_SLEEP);   // 2015
  // 0x730 = 1840 is inside the table, so this press shows that the two ignored events before it
  // did not stop the read.
  Tap(SDL_SCANCODE_B);
  qInKbdRead(1);
  EXPECT_EQ(qInKeyGet(Q_IN_KEY_CODES), Q_IN_UP);
  EXPECT_EQ(qInKeyGet(Q_IN_KEY_CODES + 1), Q_IN_UP);
  EXPECT_EQ(qInKeyGet(-5), Q_IN_UP);
  EXPECT_EQ(qInKeyGet(0x700 | kB), Q_IN_PRESSED | Q_IN_RELEASED);
  EXPECT_EQ(qInKeyToChar(1 << 20), 0);
  // The same out-of-range code through the path that takes single events, which has to ignore it
  // too.
  Tap(SDL_SCANCODE_POWER);
  EXPECT_EQ(qInKbdGetKey(0), 0);
  EXPECT_TRUE(g_handled.empty());
}

// Ctrl with a letter gives its control character (A is 65, less 64 is 1), Alt changes nothing, and
// keys without a character give 0.
TEST_F(Keyboard, KeysTypeTheirCharacters) {
  const struct {
    int code;
    int character;
  } cases[] = {
      {kA, 'a'},           {Q_IN_SHIFT | kA, 'A'}, {Q_IN_CTRL | kA, 1},      {0x02, '1'},
      {Q_IN_SHIFT | 0x02, '!'}, {0x0C, '-'},       {Q_IN_SHIFT | 0x0C, '_'}, {0x35, '/'},
      {Q_IN_SHIFT | 0x35, '?'}, {0x39, ' '},       {0x1C, 13},               {0x9C, 13},
      {0x0E, 8},           {0x0F, 9},              {kEsc, 27},               {0xCB, 2},
      {0xCD, 6},           {0xD3, 127},            {Q_IN_SHIFT | 0xD3, 127}, {0x37, '*'},
      {0xB5, '/'},         {0x3B, 0},              {0x2A, 0},                {0xC8, 0},
      {Q_IN_ALT | kB, 'b'},
  };
  for (const auto& c : cases) EXPECT_EQ(qInKeyToChar(c.code), c.character) << std::hex << c.code;
}

void Collect(int character, void* user) { static_cast<std::string*>(user)->push_back(static_cast<char>(character)); }

TEST_F(Keyboard, TypedCharactersReachTheCallbackInOrder) {
  std::string typed;
  // The callback keeps a pointer to this local string, so it has to be removed before the test
  // returns.
  qInSetCharCallback(Collect, &typed);
  Tap(SDL_SCANCODE_H);
  Down(SDL_SCANCODE_RSHIFT);
  Tap(SDL_SCANCODE_1);
  Tap(SDL_SCANCODE_I);
  Up(SDL_SCANCODE_RSHIFT);
  Tap(SDL_SCANCODE_F1);
  Tap(SDL_SCANCODE_LEFT);
  Tap(SDL_SCANCODE_RETURN);
  qInKbdRead(0);
  // Shift turns 1 into an exclamation mark and i into I; F1 and the Shift key add nothing; Left
  // arrives as 2 and Return as 13. That makes five characters.
  EXPECT_EQ(typed, std::string("h!I\x02\r"));
  qInSetCharCallback(nullptr, nullptr);
  Tap(SDL_SCANCODE_H);
  qInKbdRead(0);
  EXPECT_EQ(typed.size(), 5u);
}

TEST_F(Keyboard, SwitchingTheWindowAwayAndBackLetsHeldKeysUp) {
  Down(SDL_SCANCODE_A);
  qInPoll(0);
  ASSERT_EQ(qInKeyGet(kA), Q_IN_PRESSED);
  qInSuspend();
  EXPECT_FALSE(qInKbdActive());
  Tap(SDL_SCANCODE_F);
  qInPoll(0);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_UP);   // a suspended keyboard is not read
  // A had been read as pressed and would now be held. Resuming clears it although no release event
  // came.
  qInResume();
  EXPECT_TRUE(qInKbdActive());
  EXPECT_EQ(qInKeyGet(kA), Q_IN_UP);
  qInPoll(0);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_UP);   // what came meanwhile was discarded
  Tap(SDL_SCANCODE_F);
  qInPoll(0);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_PRESSED | Q_IN_RELEASED);
}

TEST_F(Keyboard, PausedPollSkipsTheKeyboardAndResumingDiscardsItsKeys) {
  qInKbdPausePoll();
  Tap(SDL_SCANCODE_A);
  qInPoll(0);
  EXPECT_EQ(qInKeyGet(kA), Q_IN_UP);
  // Resuming drops the keys queued during the pause; otherwise the next poll would report the old
  // tap of A.
  qInKbdResumePoll();
  qInPoll(0);
  EXPECT_EQ(qInKeyGet(kA), Q_IN_UP);
  Tap(SDL_SCANCODE_A);
  qInPoll(0);
  EXPECT_EQ(qInKeyGet(kA), Q_IN_PRESSED | Q_IN_RELEASED);
}

// A long stall overfills the buffer: the oldest events go, so the last
// release of a key is never the one lost.
TEST_F(Keyboard, FullBufferKeepsTheNewestEvents) {
  Down(SDL_SCANCODE_A);
  // 200 events for B, plus two for A and one for F, make 203, with the press of A the oldest.
  for (int i = 0; i < 100; ++i) Tap(SDL_SCANCODE_B);
  Up(SDL_SCANCODE_A);
  Down(SDL_SCANCODE_F);
  qInKbdRead(0);
  // Masked because the press of A may have been dropped; only its release is promised.
  EXPECT_EQ(qInKeyGet(kA) & Q_IN_RELEASED, Q_IN_RELEASED);
  EXPECT_EQ(qInKeyGet(kA), Q_IN_UP);
  EXPECT_EQ(qInKeyGet(kF), Q_IN_PRESSED);
}

TEST_F(Keyboard, QueuedEventsAlsoReachTheWindowMessages) {
  Tap(SDL_SCANCODE_A);
  int keyMessages = 0;
  PlatMsg m{};
  // Passing true takes the message off the queue, which is what ends the loop. The keyboard buffer
  // is separate, so the read below still finds the tap.
  while (platMsgPeek(&m, true))
    if (m.type == PLAT_MSG_KEYDOWN || m.type == PLAT_MSG_KEYUP) ++keyMessages;
  EXPECT_EQ(keyMessages, 2);
  qInKbdRead(0);
  EXPECT_EQ(qInKeyGet(kA), Q_IN_PRESSED | Q_IN_RELEASED);
}

}  // namespace

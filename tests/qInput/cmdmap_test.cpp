// The command key map: packed bindings, stealing a key from its holder, the
// reverse tables rebuilt from stored words, handlers dispatched by key
// presses, names with and without localised texts, the map stack, and the
// bindings kept with the settings from one start to the next.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "qCfg.h"
#include "qUtil.h"
#include "temp_folder.h"

namespace {

constexpr int kA = 0x1E, kF = 0x21, kK = 0x25, kJ = 0x24, kF1 = 0x3B, kSpace = 0x39;

std::vector<int> g_commands;
void RecordCommand(int command) { g_commands.push_back(command); }

uint32_t* StoredWords() {
  qCfgSetting* s = qCfgFind("CmdMap");
  return s ? static_cast<uint32_t*>(s->value.block) : nullptr;
}

class CmdMap : public InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(qInCmdMapInit(600), 0);
    g_commands.clear();
  }
  void TearDown() override {
    qInCmdMapTerm();
    qCfgTerm();
    InputTest::TearDown();
  }
  CQCmdMap& Map() { return *qInCmdMapCurrent(); }
};

TEST(CmdBinding, FieldsPackIntoOneWord) {
  EXPECT_EQ(qInPackBinding(0x3b, 0, 3, 1), 0x04c0003bu);
  EXPECT_EQ(qInPackBinding(0x7FF, 0x7FF, 15, 3), 0x0FFFFFFFu);
  EXPECT_EQ(qInPackBinding(0x800 | 1, 0x400 | kF, 16 + 2, 4 + 1), 1u | (0x421u << 11) | (2u << 22) | (1u << 26));
}

TEST_F(CmdMap, TheSettingHoldsTheBindingWords) {
  qCfgSetting* s = qCfgFind("CmdMap");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, 7);
  EXPECT_EQ(s->size, 2400);
  EXPECT_EQ(s->scope, Q_CFG_USER);
  qInCmdDefine(33, "fire", 0x1D, 0x9D, 2, 2);
  EXPECT_EQ(StoredWords()[33], qInPackBinding(0x1D, 0x9D, 2, 2));
}

TEST_F(CmdMap, BindingAHeldKeyTakesItFromItsCommand) {
  EXPECT_EQ(qInCmdDefine(3, "three", kK, 0, 0, 0), 3);
  qInCmdDefine(7, "seven", kJ, 0, 0, 0);
  qInCmdSetKey(kK, 7);
  EXPECT_EQ(qInCmdGetKey(3), 0);
  EXPECT_EQ(qInCmdGetKey(7), kK);
  EXPECT_EQ(qInCmdForKey(kK), 7);
  EXPECT_EQ(qInCmdForKey(kJ), 0);   // seven let go of its old key
  // A first key may be another command's second key.
  qInCmdSetKey2(kK, 9);
  EXPECT_EQ(qInCmdGetKey(7), kK);
  EXPECT_EQ(qInCmdForKey2(kK), 9);
  EXPECT_EQ(Map().CommandBoundToKey(kK), 7);
  qInCmdSetKey(kK, 0);   // no command: the key is free
  EXPECT_EQ(qInCmdGetKey(7), 0);
  EXPECT_EQ(Map().CommandBoundToKey(kK), 9);
}

TEST_F(CmdMap, ButtonsAreStolenAndMaskedToTheirFields) {
  qInCmdDefine(10, "a", 0, 0, 4, 1);
  qInCmdDefine(11, "b", 0, 0, 0, 0);
  qInCmdSetJoyButton(4, 11);
  qInCmdSetMouseButton(1, 11);
  EXPECT_EQ(qInCmdGetJoyButton(10), 0);
  EXPECT_EQ(qInCmdGetMouseButton(10), 0);
  EXPECT_EQ(qInCmdForJoyButton(4), 11);
  EXPECT_EQ(qInCmdForMouseButton(1), 11);
  qInCmdSetJoyButton(16 + 3, 12);
  qInCmdSetMouseButton(4 + 2, 12);
  EXPECT_EQ(qInCmdGetJoyButton(12), 3);
  EXPECT_EQ(qInCmdGetMouseButton(12), 2);
  EXPECT_EQ(qInCmdForJoyButton(16), 0);
}

TEST_F(CmdMap, CommandsOutsideTheMapAreRefused) {
  EXPECT_EQ(qInCmdDefine(0, "none", kK, 0, 0, 0), 0);
  EXPECT_EQ(qInCmdDefine(600, "past", kK, 0, 0, 0), 0);
  EXPECT_EQ(qInCmdForKey(kK), 0);
  qInCmdSetKey(Q_IN_KEY_CODES, 5);
  EXPECT_EQ(qInCmdGetKey(5), 0);
  EXPECT_EQ(qInCmdGetKey(-1), 0);
  EXPECT_EQ(qInCmdForKey(5000), 0);
  EXPECT_EQ(qInCmdState(999), 0);
}

// The settings load writes the words; the rebuild makes them the bindings.
// Stored words are outside input: a key field past the key table is unbound,
// and a key two commands claim stays with the later one.
TEST_F(CmdMap, RebuildTakesTheStoredWords) {
  uint32_t* words = StoredWords();
  ASSERT_NE(words, nullptr);
  words[4] = qInPackBinding(kF, 0, 0, 0);
  words[20] = qInPackBinding(kF1, Q_IN_SHIFT | kA, 3, 2);
  words[21] = qInPackBinding(2040, 2014, 5, 0);
  words[30] = qInPackBinding(kF, 0, 3, 0) | 0xF0000000u;
  qInCmdMapRebuild();
  EXPECT_EQ(qInCmdForKey(kF1), 20);
  EXPECT_EQ(qInCmdForKey2(Q_IN_SHIFT | kA), 20);
  EXPECT_EQ(qInCmdForMouseButton(2), 20);
  EXPECT_EQ(qInCmdGetKey(21), 0);
  EXPECT_EQ(qInCmdGetKey2(21), 0);
  EXPECT_EQ(qInCmdGetJoyButton(21), 5);
  EXPECT_EQ(qInCmdForKey(kF), 30);
  EXPECT_EQ(qInCmdGetKey(4), 0);
  EXPECT_EQ(qInCmdForJoyButton(3), 30);
  EXPECT_EQ(qInCmdGetJoyButton(20), 0);
  EXPECT_EQ(words[30], qInPackBinding(kF, 0, 3, 0));
  // Nor can such a key be bound by hand.
  qInCmdSetKey(2040, 21);
  EXPECT_EQ(qInCmdState(21), 0);
}

TEST_F(CmdMap, HandlersRunOnKeyPressesAndFollowRebuilds) {
  qInCmdDefine(12, "gear", 0x22, 0, 0, 0);
  qInCmdDefine(13, "flaps", kF, Q_IN_SHIFT | kF, 0, 0);
  ASSERT_EQ(qInCmdSetHandler(12, RecordCommand), 1);
  ASSERT_EQ(qInCmdSetHandler(13, RecordCommand), 1);
  Tap(SDL_SCANCODE_G);
  qInKbdRead(1);
  EXPECT_EQ(g_commands, std::vector<int>({12}));
  Down(SDL_SCANCODE_LSHIFT);
  Tap(SDL_SCANCODE_F);
  Up(SDL_SCANCODE_LSHIFT);
  qInKbdRead(1);
  EXPECT_EQ(g_commands, std::vector<int>({12, 13}));
  // A rebound key dispatches once the map is rebuilt.
  qInCmdSetKey(kA, 12);
  qInCmdMapRebuild();
  g_commands.clear();
  Tap(SDL_SCANCODE_G);
  Tap(SDL_SCANCODE_A);
  qInKbdRead(1);
  EXPECT_EQ(g_commands, std::vector<int>({12}));
}

TEST_F(CmdMap, CommandStateIsTheOrOfItsKeys) {
  qInCmdDefine(2, "pitch up", kA, 0xC8, 0, 0);
  Down(SDL_SCANCODE_UP);
  qInKbdRead(0);
  EXPECT_EQ(qInCmdState(2), Q_IN_PRESSED);
  EXPECT_EQ(qInCmdState(2), Q_IN_HELD);
  Tap(SDL_SCANCODE_A);
  qInKbdRead(0);
  EXPECT_EQ(qInCmdState(2), Q_IN_HELD | Q_IN_PRESSED | Q_IN_RELEASED);
  Up(SDL_SCANCODE_UP);
}

TEST_F(CmdMap, NamesAreCopiedAndLimited) {
  std::string longName(120, 'n');
  qInCmdDefine(14, longName.c_str(), kA, 0, 0, 0);
  qInCmdDefine(15, "", kF, 0, 0, 0);
  char buf[100];
  qInCmdGetName(14, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), std::string(79, 'n'));
  char small[6];
  qInCmdGetName(14, small, sizeof small);
  EXPECT_STREQ(small, "nnnnn");
  std::strcpy(buf, "untouched");
  qInCmdGetName(15, buf, sizeof buf);
  EXPECT_STREQ(buf, "untouched");
}

TEST_F(CmdMap, KeyNamesWithoutTheLocalisedTexts) {
  const struct {
    int key;
    const char* name;
  } cases[] = {
      {kF1, "F1"},
      {Q_IN_CTRL | Q_IN_SHIFT | kF1, "Ctrl-Shift-F1"},
      {Q_IN_ALT | kA, "Alt-A"},
      {Q_IN_CTRL | Q_IN_ALT | Q_IN_SHIFT | 0x10, "Ctrl-Alt-Shift-Q"},
      {0xC9, "PAGE UP"},
      {0xD1, "PAGE DOWN"},
      {0x38, "LMENU"},
      {0x9C, "NUMPADENTER"},
      {0x0E, "BACK"},
  };
  char buf[64];
  for (const auto& c : cases) EXPECT_STREQ(qInCmdKeyName(c.key, buf, sizeof buf), c.name);
  char small[8];
  EXPECT_STREQ(qInCmdKeyName(Q_IN_CTRL | Q_IN_SHIFT | kF1, small, sizeof small), "Ctrl-Sh");
  std::strcpy(buf, "untouched");
  EXPECT_STREQ(qInCmdKeyName(0x56, buf, sizeof buf), "");   // a key without a name
  EXPECT_STREQ(qInCmdKeyName(Q_IN_KEY_CODES + 10, buf, sizeof buf), "");
  EXPECT_STREQ(buf, "untouched");
  EXPECT_STREQ(qInCmdJoyButtonName(8, buf, sizeof buf), "Button 8");
  EXPECT_STREQ(qInCmdJoyButtonName(9, buf, sizeof buf), "");
  EXPECT_STREQ(qInCmdMouseButtonName(3, buf, sizeof buf), "Middle");
  EXPECT_STREQ(qInCmdMouseButtonName(0, buf, sizeof buf), "");
}

class LocalisedNames : public InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(qUtlLocLoad("InputTestMessages.dll"), 1);
    ASSERT_EQ(qInCmdMapInit(600), 0);
  }
  void TearDown() override {
    qUtlLocFree();
    qInCmdMapTerm();
    qCfgTerm();
    InputTest::TearDown();
  }
};

TEST_F(LocalisedNames, LibraryTextsReplaceTheBuiltInNames) {
  const struct {
    int key;
    const char* name;
  } cases[] = {
      {kF1, "Funktion 1"},
      {Q_IN_CTRL | Q_IN_SHIFT | kF1, "Strg+Umschalt+Funktion 1"},
      {Q_IN_ALT | kF1, "Alt-Funktion 1"},     // no text for the Alt prefix
      {0x38, "Alt links"},
      {0xC9, "Bild auf"},
      {0xD1, "PAGE DOWN"},
      {0x01, "ESCAPE"},
  };
  char buf[64];
  for (const auto& c : cases) EXPECT_STREQ(qInCmdKeyName(c.key, buf, sizeof buf), c.name);
  EXPECT_STREQ(qInCmdJoyButtonName(1, buf, sizeof buf), "Knopf 1");
  EXPECT_STREQ(qInCmdJoyButtonName(2, buf, sizeof buf), "Button 2");
  EXPECT_STREQ(qInCmdMouseButtonName(1, buf, sizeof buf), "Links");
  EXPECT_STREQ(qInCmdMouseButtonName(2, buf, sizeof buf), "Right");
  char* name = qInLocName("MSG_KEY_SHIFT", "x");
  EXPECT_STREQ(name, "Umschalt+");
  std::free(name);
}

// A screen pushes a copy of the bindings, changes it, and pops back to the game's.
TEST_F(CmdMap, PushedCopyIsCurrentUntilPopped) {
  qInCmdDefine(12, "gear", 0x22, 0, 0, 0);
  qInCmdSetHandler(12, RecordCommand);
  CQCmdMap* game = qInCmdMapCurrent();
  ASSERT_EQ(qInCmdMapPush(nullptr), 1);
  ASSERT_NE(qInCmdMapCurrent(), game);
  EXPECT_TRUE(qInCmdMapCurrent()->Owned());
  EXPECT_EQ(qInCmdGetKey(12), 0x22);
  qInCmdMapClear();
  qInCmdDefine(82, "chat", 0xD2, 0, 0, 0);
  qInCmdSetHandler(82, RecordCommand);
  Tap(SDL_SCANCODE_G);
  Tap(SDL_SCANCODE_INSERT);
  qInKbdRead(1);
  EXPECT_EQ(g_commands, std::vector<int>({82}));
  EXPECT_EQ(game->GetKey(12), 0x22);   // the game's map is untouched
  EXPECT_EQ(game->GetKey(82), 0);

  ASSERT_EQ(qInCmdMapPop(), 1);
  EXPECT_EQ(qInCmdMapCurrent(), game);
  g_commands.clear();
  Tap(SDL_SCANCODE_G);
  Tap(SDL_SCANCODE_INSERT);
  qInKbdRead(1);
  EXPECT_EQ(g_commands, std::vector<int>({12}));
  EXPECT_EQ(qInCmdMapPop(), 0);   // nothing left to pop
  EXPECT_EQ(qInCmdMapCurrent(), game);
}

TEST_F(CmdMap, PushedMapOfTheCallerSurvivesThePop) {
  CQCmdMap own(qInCmdMapCurrent());
  own.Define(5, "own", kSpace, 0, 0, 0);
  ASSERT_EQ(qInCmdMapPush(&own), 1);
  EXPECT_EQ(qInCmdForKey(kSpace), 5);
  ASSERT_EQ(qInCmdMapPop(), 1);
  EXPECT_EQ(own.CommandForKey(kSpace), 5);
  EXPECT_EQ(qInCmdForKey(kSpace), 0);
}

// A handler that pops the map it was dispatched from ends that dispatch.
void PopAndRecord(int command) {
  g_commands.push_back(command);
  qInCmdMapPop();
}

TEST_F(CmdMap, HandlerMayPopItsOwnMap) {
  ASSERT_EQ(qInCmdMapPush(nullptr), 1);
  qInCmdDefine(40, "close", kSpace, 0, 0, 1);
  qInCmdDefine(41, "other", kA, 0, 0, 2);
  qInCmdSetHandler(40, PopAndRecord);
  qInCmdSetHandler(41, RecordCommand);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&e);
  e.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&e);
  qInMouseRead(1);
  EXPECT_EQ(g_commands, std::vector<int>({40}));
  EXPECT_EQ(qInCmdMapPop(), 0);
}

// At exit the settings are freed before the map: ending it must not touch them.
TEST(CmdMapExit, EndsAfterTheSettingsWithMapsStillPushed) {
  ASSERT_EQ(qInCmdMapInit(600), 0);
  qInCmdDefine(5, "five", kA, 0, 0, 0);
  ASSERT_EQ(qInCmdMapPush(nullptr), 1);
  ASSERT_EQ(qInCmdMapPush(nullptr), 1);
  qCfgTerm();
  qInCmdMapTerm();
  EXPECT_EQ(qInCmdMapCurrent(), nullptr);
  EXPECT_EQ(qInCmdForKey(kA), 0);
  EXPECT_EQ(qInCmdMapPop(), 0);
}

// Two starts of the engine's settings over one registry store: bindings made
// in the first are saved at its exit and are the bindings of the second.
class CmdMapStore : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("VXA_REGISTRY_DIR", m_dir.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VXA_REGISTRY_DIR");
  }
  static int Start() {
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qInCmdMapInit(600);
    int loaded = qCfgLoad();
    qInCmdMapRebuild();
    return loaded;
  }
  static void Exit() {
    qCfgSave();
    qCfgTerm();
    qInCmdMapTerm();
  }
  TempFolder m_temp{"cmdmap-test"};
  const std::string m_dir = m_temp.Path();
};

TEST_F(CmdMapStore, BindingsChangedInOneRunAreFoundInTheNext) {
  EXPECT_EQ(Start(), 0);
  qInCmdDefine(33, "fire", 0x1D, 0x9D, 2, 2);
  qInCmdDefine(34, "store", Q_IN_SHIFT | kF, 0, 0, 0);
  qInCmdSetKey(kF1, 34);
  Exit();

  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(qInCmdGetKey(33), 0x1D);
  EXPECT_EQ(qInCmdGetKey2(33), 0x9D);
  EXPECT_EQ(qInCmdGetJoyButton(33), 2);
  EXPECT_EQ(qInCmdForMouseButton(2), 33);
  EXPECT_EQ(qInCmdForKey(kF1), 34);
  EXPECT_EQ(qInCmdForKey(Q_IN_SHIFT | kF), 0);
  Exit();
}

}  // namespace

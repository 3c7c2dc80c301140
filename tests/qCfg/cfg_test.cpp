// Settings: registration by name, the load rules, and the round trip through
// the registry store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plat_registry.h"
#include "qCfg.h"
#include "temp_folder.h"

namespace {

// The key joins the three names that SetUp passes to qCfgInit. A store written under any other key
// is not found by qCfgLoad.
const char kKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";

// Gives each test its own folder for the user and machine stores, so no test sees the settings of
// another one or of the real user.
class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("VXA_REGISTRY_DIR", dir.c_str(), 1);
    // The folder is set before this call, so nothing done by the settings code can reach a store
    // elsewhere.
    ASSERT_EQ(qCfgInit("Brevanta", "VexlanArdenvale", "1.001"), 0);
  }
  // The settings are closed while the variable still points to the test's folder. Some tests have
  // already called qCfgTerm, so it has to accept another call.
  void TearDown() override {
    qCfgTerm();
    ::unsetenv("VXA_REGISTRY_DIR");
  }
  // Replaces the whole store with the given text. The stream is a temporary that closes at the end
  // of the statement, so the text is in the file before the next settings call reads it.
  void WriteStore(PlatRegRoot root, const std::string& text) {
    std::ofstream(platRegStoreFile(root), std::ios::binary) << text;
  }
  // A store that does not exist reads as an empty string.
  std::string ReadStore(PlatRegRoot root) {
    std::ifstream in(platRegStoreFile(root), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Members are initialised in the order of declaration, so the folder has to stand before the
  // path taken from it.
  TempFolder m_temp{"qcfg-test"};
  const std::string dir = m_temp.Path();
};

TEST_F(Settings, ASecondRegistrationOfTheSameKindReturnsTheFirstRecord) {
  qCfgSetting* a = qCfgRegister("SoundVolume", Q_CFG_DWORD, 0, Q_CFG_USER);
  ASSERT_NE(a, nullptr);
  // The size passed for a DWORD does not matter: 0 here and 99 below both give a record of four
  // bytes.
  EXPECT_EQ(a->size, 4);
  a->value.i = 70;
  // The second call asks for another scope, but the first registration wins and the value set in
  // between survives.
  qCfgSetting* again = qCfgRegister("SoundVolume", Q_CFG_DWORD, 99, Q_CFG_MACHINE);
  EXPECT_EQ(again, a);
  EXPECT_EQ(a->value.i, 70);
  EXPECT_EQ(a->scope, Q_CFG_USER);
  EXPECT_EQ(qCfgFind("SoundVolume"), a);
  // Names are matched with regard to case.
  EXPECT_EQ(qCfgFind("soundvolume"), nullptr);

  qCfgSetting* block = qCfgRegister("PlayerName", 3, 20, Q_CFG_USER);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(qCfgRegister("PlayerName", 3, 20, Q_CFG_USER), block);
  // A block needs a size above zero. The refused call leaves no record behind, as the lookup below
  // shows.
  EXPECT_EQ(qCfgRegister("Empty", 4, 0, Q_CFG_USER), nullptr);
  EXPECT_EQ(qCfgFind("Empty"), nullptr);
}

// A record that is already registered keeps its type and size, since its owner holds a pointer to
// it. The cases change the size alone, the type alone, or both. Gamma shows that two types of four
// bytes each are still not interchangeable.
TEST_F(Settings, ARegistrationOfAnotherTypeOrSizeIsRefusedLoudly) {
  ASSERT_NE(qCfgRegister("CmdMap", 7, 16, Q_CFG_USER), nullptr);
  ASSERT_NE(qCfgRegister("Gamma", Q_CFG_FLOAT, 0, Q_CFG_USER), nullptr);
  struct Case {
    const char* name;
    int type, size;
  } cases[] = {{"CmdMap", 7, 32}, {"CmdMap", 6, 16}, {"CmdMap", Q_CFG_DWORD, 4}, {"Gamma", Q_CFG_DWORD, 4}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(qCfgRegister(c.name, c.type, c.size, Q_CFG_USER), nullptr) << c.name << " " << c.type;
    std::string report = ::testing::internal::GetCapturedStderr();
    // The report on stderr has to contain the setting's name, so that the clash can be traced.
    EXPECT_NE(report.find(c.name), std::string::npos) << report;
  }
  EXPECT_EQ(qCfgFind("CmdMap")->size, 16);
  // Type 8 is refused even with a new name and a size above zero.
  EXPECT_EQ(qCfgRegister("Bad", 8, 4, Q_CFG_USER), nullptr);
}

TEST_F(Settings, EveryTypeSurvivesASaveAndALoad) {
  qCfgSetting* d = qCfgRegister("HWCardDev", Q_CFG_DWORD, 0, Q_CFG_USER);
  qCfgSetting* f = qCfgRegister("Gamma", Q_CFG_FLOAT, 0, Q_CFG_USER);
  qCfgSetting* q = qCfgRegister("Stamp", Q_CFG_QWORD, 0, Q_CFG_MACHINE);
  qCfgSetting* b = qCfgRegister("PlayerName", 3, 20, Q_CFG_USER);
  qCfgSetting* m = qCfgRegister("Camera", 5, 12, Q_CFG_MEMORY);
  // The values are chosen to expose a wrong conversion: a negative number, a float with an exact
  // binary form that can be compared with EXPECT_EQ, and eight distinct bytes.
  d->value.i = -999;
  f->value.f = 1.25f;
  std::memcpy(q->value.bytes, "12345678", 8);
  std::strcpy(static_cast<char*>(b->value.block), "Maverick");
  static_cast<char*>(m->value.block)[0] = 9;
  ASSERT_EQ(qCfgSave(), 1);

  // Closing drops every record, so the old pointers are dead. The settings are registered anew
  // before the load, which fills the records that exist by then.
  qCfgTerm();
  ASSERT_EQ(qCfgInit("Brevanta", "VexlanArdenvale", "1.001"), 0);
  d = qCfgRegister("HWCardDev", Q_CFG_DWORD, 0, Q_CFG_USER);
  f = qCfgRegister("Gamma", Q_CFG_FLOAT, 0, Q_CFG_USER);
  q = qCfgRegister("Stamp", Q_CFG_QWORD, 0, Q_CFG_MACHINE);
  b = qCfgRegister("PlayerName", 3, 20, Q_CFG_USER);
  m = qCfgRegister("Camera", 5, 12, Q_CFG_MEMORY);
  ASSERT_EQ(qCfgLoad(), 1);
  EXPECT_EQ(d->value.i, -999);
  EXPECT_EQ(f->value.f, 1.25f);
  EXPECT_EQ(std::memcmp(q->value.bytes, "12345678", 8), 0);
  EXPECT_STREQ(static_cast<char*>(b->value.block), "Maverick");
  // A setting of memory scope is not stored, so its new block still holds the zero it started
  // with.
  EXPECT_EQ(static_cast<char*>(m->value.block)[0], 0);

  std::string user = ReadStore(PLAT_REG_USER);
  std::string machine = ReadStore(PLAT_REG_MACHINE);
  // -999 is stored as its 32-bit two's complement: 0x100000000 - 0x3E7 = 0xFFFFFC19.
  EXPECT_NE(user.find("\"HWCardDev\"=dword:fffffc19"), std::string::npos) << user;
  EXPECT_EQ(user.find("Camera"), std::string::npos);
  EXPECT_EQ(user.find("Version"), std::string::npos);
  EXPECT_NE(machine.find("[SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001]"), std::string::npos) << machine;
  // The version is written to the machine store only.
  EXPECT_NE(machine.find("\"Version\"=\"1.001\""), std::string::npos) << machine;
  // A QWORD is stored as its bytes in memory order; the characters '1' to '8' are 0x31 to 0x38.
  EXPECT_NE(machine.find("\"Stamp\"=hex:31,32,33,34,35,36,37,38"), std::string::npos) << machine;
}

// One state of the two stores and what a load makes of it. The user values are written only when
// the user key exists.
struct LoadCase {
  const char* what;
  bool userKey, machineKey;
  const char* userValues;
  int expectLoad;
  int expectDword;
  int expectBlockFirst;
};

// GoogleTest finds this by name lookup and prints the description instead of the raw bytes of the
// record.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class SettingsLoad : public Settings, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsLoad, FollowsTheStoredKeysAndSizes) {
  const LoadCase& c = GetParam();
  qCfgSetting* d = qCfgRegister("Joystick", Q_CFG_DWORD, 0, Q_CFG_USER);
  qCfgSetting* b = qCfgRegister("CmdMap", 7, 8, Q_CFG_USER);
  // 42 stands for "not touched by the load", since no case stores it.
  d->value.i = 42;
  std::string key = std::string("[") + kKey + "]\n";
  // A missing key is played by a store that holds only some other key, so the file itself exists
  // and can be read.
  WriteStore(PLAT_REG_USER, c.userKey ? key + c.userValues : "[SOFTWARE\\Other]\n");
  WriteStore(PLAT_REG_MACHINE, c.machineKey ? key : "[SOFTWARE\\Other]\n");
  EXPECT_EQ(qCfgLoad(), c.expectLoad);
  EXPECT_EQ(d->value.i, c.expectDword);
  // The block starts as zeros, so 0 means nothing was loaded and 5 means the stored bytes arrived.
  EXPECT_EQ(static_cast<uint8_t*>(b->value.block)[0], c.expectBlockFirst);
}

// Both keys must exist, or the load returns 0 and applies nothing, not even user values that are
// present. A value of the wrong size is skipped on its own: four bytes for a block of eight leave
// it as it was, and the load still returns 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsLoad,
    ::testing::Values(
        LoadCase{"both keys", true, true, "\"Joystick\"=dword:00000001\n\"CmdMap\"=hex:05,00,00,00,00,00,00,00\n",
                 1, 1, 5},
        LoadCase{"no machine key", true, false, "\"Joystick\"=dword:00000001\n", 0, 42, 0},
        LoadCase{"no user key", false, true, "", 0, 42, 0},
        LoadCase{"block of another size", true, true, "\"CmdMap\"=hex:05,00,00,00\n", 1, 42, 0},
        LoadCase{"dword of eight bytes", true, true, "\"Joystick\"=hex(4):01,00,00,00,00,00,00,00\n", 1, 42, 0},
        LoadCase{"missing values", true, true, "", 1, 42, 0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in test names, so "no user key"
      // becomes "no_user_key".
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(Settings, AStoredTextWithoutTerminatorEndsInsideItsBlock) {
  // 24 bytes fill a heap chunk exactly, so a missing terminator would run on.
  qCfgSetting* b = qCfgRegister("PlayerName", 3, 24, Q_CFG_USER);
  std::string key = std::string("[") + kKey + "]\n";
  std::string bytes;
  // The bytes are the letters A to X, written as "41,42" up to "58" with a comma before each pair
  // but the first.
  for (int c = 'A'; c < 'A' + 24; ++c) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", c);
    bytes += (bytes.empty() ? "" : ",") + std::string(hex);
  }
  WriteStore(PLAT_REG_USER, key + "\"PlayerName\"=hex:" + bytes + "\n");
  WriteStore(PLAT_REG_MACHINE, key);
  ASSERT_EQ(qCfgLoad(), 1);
  // All 24 letters come back, so the terminator has to follow the stored bytes rather than replace
  // the last one.
  EXPECT_EQ(std::string(static_cast<char*>(b->value.block)), "ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST_F(Settings, ASaveWithoutTheMachineKeyWritesNothing) {
  qCfgSetting* d = qCfgRegister("MuteSound", Q_CFG_DWORD, 0, Q_CFG_USER);
  d->value.i = 1;
  WriteStore(PLAT_REG_MACHINE, "[SOFTWARE]\n");
  // The store is made read-only so that the save cannot create the missing key.
  ASSERT_EQ(::chmod(platRegStoreFile(PLAT_REG_MACHINE).c_str(), 0444), 0);
  EXPECT_EQ(qCfgSave(), 0);
  // The user store has no trace of the setting, so the machine key is dealt with before any user
  // value is written.
  EXPECT_EQ(ReadStore(PLAT_REG_USER).find("MuteSound"), std::string::npos);
}

TEST_F(Settings, InitAndTermMayRunTwice) {
  qCfgSetting* d = qCfgRegister("VMode", Q_CFG_DWORD, 0, Q_CFG_USER);
  // A second call without a qCfgTerm in between succeeds but changes nothing: the records stay,
  // and the save below still goes to the key of the first call.
  EXPECT_EQ(qCfgInit("Other", "Product", "2.000"), 0);
  EXPECT_EQ(qCfgFind("VMode"), d);
  ASSERT_EQ(qCfgSave(), 1);
  EXPECT_NE(ReadStore(PLAT_REG_USER).find("[SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001]"), std::string::npos);
  qCfgTerm();
  qCfgTerm();
  EXPECT_EQ(qCfgFind("VMode"), nullptr);
  // Once closed, load and save report 0 instead of working on a key that is no longer set.
  EXPECT_EQ(qCfgLoad(), 0);
  EXPECT_EQ(qCfgSave(), 0);
}

}  // namespace

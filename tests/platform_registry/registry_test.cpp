// The registry store: typed values, case rules, sizes, read-only roots and
// damaged store files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

// Drives the platReg calls on a store in a private folder and checks both their results and the
// text they leave on disk. Some tests fill the store through platRegCreateKey and platRegSetValue,
// others write the file by hand first, and then values are read back, often through Query. Reports
// about bad files go to stderr, so tests that care capture it around the open that loads the file.
// Roots are separate files, and each handle opened has to be closed by its test.
struct Stored {
  uint32_t type;
  std::vector<uint8_t> data;
};

// Reads a value whole, or fails the test.
Stored Query(PlatRegKey* key, const char* name) {
  // The first call passes no buffer and learns the type and size; the second fills a buffer of
  // exactly that size. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  Stored s{};
  uint32_t size = 0;
  EXPECT_EQ(platRegQueryValue(key, name, &s.type, nullptr, &size), PLAT_REG_OK) << name;
  s.data.resize(size);
  EXPECT_EQ(platRegQueryValue(key, name, nullptr, s.data.data(), &size), PLAT_REG_OK) << name;
  return s;
}

// The length is explicit so that zero bytes can be part of the data: Bytes("ok", 3) takes the two
// letters and the literal's own terminator, while Bytes("abc", 3) leaves the terminator out.
std::vector<uint8_t> Bytes(const char* text, size_t n) { return std::vector<uint8_t>(text, text + n); }

struct ValueCase {
  const char* name;
  uint32_t type;
  std::vector<uint8_t> data;
};

// Cases where the type and the bytes need not agree: strings with no terminator or with a zero
// inside, a DWORD of three bytes, an empty value, a type number with no name here, and names that
// are empty or hold quotes, backslashes and brackets. Each has to survive the text file unchanged.
std::vector<ValueCase> AllKindsOfValues() {
  return {
      {"Dword", PLAT_REG_DWORD, {0x2a, 0x00, 0x00, 0x80}},
      {"Text", PLAT_REG_SZ, Bytes("C:\\Games\\Vexlan \"Ardenvale\"\n", 29)},
      {"Unterminated", PLAT_REG_SZ, Bytes("abc", 3)},
      {"EmbeddedNul", PLAT_REG_SZ, Bytes("a\0b\0", 4)},
      {"Binary", PLAT_REG_BINARY, {0x00, 0xff, 0x10, 0x7f, 0x80}},
      {"EmptyBinary", PLAT_REG_BINARY, {}},
      {"ShortDword", PLAT_REG_DWORD, {1, 2, 3}},
      {"MultiSz", PLAT_REG_MULTI_SZ, Bytes("a\0b\0\0", 5)},
      {"Odd \"name\" \\ [x]", 0x12345678, {9}},
      {"", PLAT_REG_SZ, Bytes("default\0", 8)},
  };
}

TEST_F(RegistryStore, EveryValueComesBackExactlyFromTheFile) {
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001", &key), PLAT_REG_OK);
  // For EmptyBinary the size is 0 and data() may be null, so an empty value has to be accepted in
  // that form.
  for (const ValueCase& c : AllKindsOfValues())
    ASSERT_EQ(platRegSetValue(key, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
              PLAT_REG_OK)
        << c.name;
  platRegCloseKey(key);

  // A copy of the file in another folder is read from scratch.
  std::string other = dir + "/copy";
  std::filesystem::create_directories(other);
  std::filesystem::copy_file(File(PLAT_REG_USER), other + "/user.reg");
  ::setenv("VXA_REGISTRY_DIR", other.c_str(), 1);
  ::testing::internal::CaptureStderr();
  // The path is spelled in other letter case than when it was created, so the lookup is also
  // tested on keys loaded from a file.
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, "software\\BREVANTA\\vexlanardenvale\\1.001", PLAT_REG_READ, &key),
            PLAT_REG_OK);
  for (const ValueCase& c : AllKindsOfValues()) {
    Stored s = Query(key, c.name);
    EXPECT_EQ(s.type, c.type) << c.name;
    EXPECT_EQ(s.data, c.data) << c.name;
  }
  platRegCloseKey(key);
  // Silence on stderr shows that the reader took no line of the store's own output for a damaged
  // one.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_MACHINE, "SOFTWARE\\Brevanta", &key), PLAT_REG_OK);
  uint32_t one = 1, two = 2;
  ASSERT_EQ(platRegSetValue(key, "Program", PLAT_REG_DWORD, &one, 4), PLAT_REG_OK);
  // Same value as "Program", so this replaces the data 1 with 2 and adds no second entry.
  ASSERT_EQ(platRegSetValue(key, "PROGRAM", PLAT_REG_DWORD, &two, 4), PLAT_REG_OK);
  platRegCloseKey(key);
  // Creating a key that exists under another spelling opens it; the file must gain neither a
  // second key nor the new spelling.
  ASSERT_EQ(platRegCreateKey(PLAT_REG_MACHINE, "software\\brevanta", &key), PLAT_REG_OK);
  platRegCloseKey(key);

  std::string text = ReadFile(PLAT_REG_MACHINE);
  // Searching for both lines as one string also proves that the value stands directly below its
  // key. The number 2 is written as eight hex digits.
  EXPECT_NE(text.find("[SOFTWARE\\Brevanta]\n\"Program\"=dword:00000002\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("PROGRAM"), std::string::npos);
  EXPECT_EQ(text.find("brevanta"), std::string::npos);
}

TEST_F(RegistryStore, KeysMustExistToOpenAndCreateTheirParents) {
  PlatRegKey* key = nullptr;
  EXPECT_EQ(platRegOpenKey(PLAT_REG_USER, "SOFTWARE\\A\\B", PLAT_REG_READ, &key), PLAT_REG_NOT_FOUND);
  // A failed open leaves no handle behind, so there is nothing to close.
  EXPECT_EQ(key, nullptr);
  // The doubled and the trailing backslash add no empty key names: the result is plain
  // SOFTWARE\A\B, and its parents are made on the way.
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\\\A\\B\\", &key), PLAT_REG_OK);
  platRegCloseKey(key);
  for (const char* path : {"SOFTWARE", "SOFTWARE\\A", "SOFTWARE\\A\\B"}) {
    EXPECT_EQ(platRegOpenKey(PLAT_REG_USER, path, PLAT_REG_READ, &key), PLAT_REG_OK) << path;
    platRegCloseKey(key);
  }
  // The same path in the other root is still missing, since keys created under one root do not
  // show in the other.
  EXPECT_EQ(platRegOpenKey(PLAT_REG_MACHINE, "SOFTWARE\\A", PLAT_REG_READ, &key), PLAT_REG_NOT_FOUND);
  // A key line in the file is the path between brackets, so a name holding ] is refused.
  EXPECT_EQ(platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\bad]name", &key), PLAT_REG_INVALID);
}

TEST_F(RegistryStore, QueryReportsSizesAndShortBuffers) {
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, "K", &key), PLAT_REG_OK);
  const char text[] = "twelve chars";
  ASSERT_EQ(platRegSetValue(key, "T", PLAT_REG_SZ, text, sizeof text), PLAT_REG_OK);

  uint32_t type = 0, size = 0;
  EXPECT_EQ(platRegQueryValue(key, "T", &type, nullptr, &size), PLAT_REG_OK);
  // 13 bytes: the twelve characters and the terminator, since sizeof counts it.
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, PLAT_REG_SZ);

  char small[8];
  // Filled with a known letter so that a partial copy would show. The value needs 13 bytes and the
  // buffer has 8, so the call reports 13 through size and leaves the first byte as it was.
  std::memset(small, 'x', sizeof small);
  size = sizeof small;
  EXPECT_EQ(platRegQueryValue(key, "T", nullptr, small, &size), PLAT_REG_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(small[0], 'x');

  EXPECT_EQ(platRegQueryValue(key, "Missing", nullptr, nullptr, &size), PLAT_REG_NOT_FOUND);
  // The buffer holds only 13 bytes, so the length has to be refused before any data is read from
  // it.
  EXPECT_EQ(platRegSetValue(key, "Big", PLAT_REG_BINARY, text, PLAT_REG_MAX_VALUE + 1), PLAT_REG_INVALID);
  platRegCloseKey(key);

  // Access belongs to the handle: the key that was just writable through platRegCreateKey refuses
  // a change through a read handle.
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, "K", PLAT_REG_READ, &key), PLAT_REG_OK);
  EXPECT_EQ(platRegSetValue(key, "T", PLAT_REG_SZ, text, sizeof text), PLAT_REG_ACCESS_DENIED);
  platRegCloseKey(key);
}

TEST_F(RegistryStore, ARootWithoutWritePermissionRefusesWrites) {
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_MACHINE, "SOFTWARE\\X", &key), PLAT_REG_OK);
  platRegCloseKey(key);
  std::string before = ReadFile(PLAT_REG_MACHINE);
  ASSERT_EQ(::chmod(File(PLAT_REG_MACHINE).c_str(), 0444), 0);

  // Refusal comes already at the open for writing, not at a later set, and creating a new key is
  // refused as well. Reading still works, and the file text must be the same afterwards.
  EXPECT_EQ(platRegOpenKey(PLAT_REG_MACHINE, "SOFTWARE\\X", PLAT_REG_WRITE, &key), PLAT_REG_ACCESS_DENIED);
  EXPECT_EQ(platRegCreateKey(PLAT_REG_MACHINE, "SOFTWARE\\Y", &key), PLAT_REG_ACCESS_DENIED);
  ASSERT_EQ(platRegOpenKey(PLAT_REG_MACHINE, "SOFTWARE\\X", PLAT_REG_READ, &key), PLAT_REG_OK);
  platRegCloseKey(key);
  EXPECT_EQ(ReadFile(PLAT_REG_MACHINE), before);

  // The user root is its own file and stays writable.
  EXPECT_EQ(platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\X", &key), PLAT_REG_OK);
  platRegCloseKey(key);
}

// The hand-made file mixes good lines with broken ones. Good lines include one ending in \r\n and
// one with blanks around it; broken ones include half a hex byte, an open quote and a nine-digit
// dword.
TEST_F(RegistryStore, ADamagedFileKeepsItsGoodLinesAndIsReportedOnce) {
  WriteFile(PLAT_REG_USER,
            "; edited by hand\n"
            "\"Orphan\"=dword:00000001\n"
            "[SOFTWARE\\Good]\r\n"
            "\"A\"=dword:0000000a\n"
            "garbage line\n"
            "\"B\"=hex:01,0\n"
            "\"C\"=\"unterminated\n"
            "  \"D\"=\"ok\"\t\n"
            "[SOFTWARE\\Bad\n"
            "\"E\"=dword:00000005\n"
            "[SOFTWARE\\Later]\n"
            "\"F\"=hex(3):ff\n"
            "\"G\"=dword:123456789\n");
  ::testing::internal::CaptureStderr();
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, "SOFTWARE\\Good", PLAT_REG_READ, &key), PLAT_REG_OK);
  EXPECT_EQ(Query(key, "A").data, (std::vector<uint8_t>{10, 0, 0, 0}));
  // The file holds only the two letters; the reader adds the terminator, which makes three bytes.
  EXPECT_EQ(Query(key, "D").data, Bytes("ok", 3));
  // E follows a broken key line and must not fall back to the key before it, SOFTWARE\Good. Three
  // null pointers make the query a plain test for existence.
  for (const char* gone : {"B", "C", "E", "Orphan"})
    EXPECT_EQ(platRegQueryValue(key, gone, nullptr, nullptr, nullptr), PLAT_REG_NOT_FOUND) << gone;
  platRegCloseKey(key);
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, "SOFTWARE\\Later", PLAT_REG_READ, &key), PLAT_REG_OK);
  EXPECT_EQ(Query(key, "F").data, (std::vector<uint8_t>{0xff}));
  EXPECT_EQ(platRegQueryValue(key, "G", nullptr, nullptr, nullptr), PLAT_REG_NOT_FOUND);
  platRegCloseKey(key);
  EXPECT_EQ(platRegOpenKey(PLAT_REG_USER, "SOFTWARE\\Bad", PLAT_REG_READ, &key), PLAT_REG_NOT_FOUND);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("6 damaged line(s)"), std::string::npos) << report;
  EXPECT_NE(report.find("line 2"), std::string::npos) << report;
  // Looks for the word again after its first hit: several opens of the same file must give a
  // single report.
  EXPECT_EQ(report.find("damaged", report.find("damaged") + 1), std::string::npos) << report;

  // The next write leaves a clean file with the good values.
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\Good", &key), PLAT_REG_OK);
  uint32_t v = 7;
  ASSERT_EQ(platRegSetValue(key, "H", PLAT_REG_DWORD, &v, 4), PLAT_REG_OK);
  platRegCloseKey(key);
  // A write puts out the whole store from what was read, so broken lines vanish while A, which
  // nobody touched, is kept.
  EXPECT_EQ(ReadFile(PLAT_REG_USER).find("garbage"), std::string::npos);
  EXPECT_NE(ReadFile(PLAT_REG_USER).find("\"A\"=dword:0000000a"), std::string::npos);
}

// A store cut short loses only its cut line, and an emptied one reads as no
// settings; each says so once.
TEST_F(RegistryStore, ACutOrEmptiedFileIsReported) {
  // The last line has four of its eight digits and no newline, as after an interrupted write.
  WriteFile(PLAT_REG_USER, "[SOFTWARE\\Game]\n\"A\"=dword:00000001\n\"B\"=dword:0000");
  ::testing::internal::CaptureStderr();
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, "SOFTWARE\\Game", PLAT_REG_READ, &key), PLAT_REG_OK);
  EXPECT_EQ(Query(key, "A").data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(platRegQueryValue(key, "B", nullptr, nullptr, nullptr), PLAT_REG_NOT_FOUND) << "a cut value is not taken";
  platRegCloseKey(key);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("user.reg is cut short inside line 3"), std::string::npos) << report;

  // The store has already been loaded from this file, so the next open has to notice the change
  // and read it again.
  WriteFile(PLAT_REG_USER, "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platRegOpenKey(PLAT_REG_USER, "SOFTWARE\\Game", PLAT_REG_READ, &key), PLAT_REG_NOT_FOUND);
  report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("user.reg is empty"), std::string::npos) << report;
}

TEST_F(RegistryStore, BinaryGarbageNeverCrashes) {
  std::string junk;
  // 7919 is odd, so the low byte runs through all 256 values before repeating, 16 times in 4096.
  // That includes newlines, each followed by the byte 0xf9, so no junk line starts with a bracket
  // and V still belongs to [K].
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xff);
  WriteFile(PLAT_REG_MACHINE, "[K]\n" + junk + "\n\"V\"=dword:00000001\n");
  ::testing::internal::CaptureStderr();
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_MACHINE, "K", PLAT_REG_READ, &key), PLAT_REG_OK);
  EXPECT_EQ(Query(key, "V").data, (std::vector<uint8_t>{1, 0, 0, 0}));
  platRegCloseKey(key);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
}

TEST_F(RegistryStore, TheEnvironmentChoosesTheFolder) {
  // The returned folder ends in a slash even though the variable was set without one.
  EXPECT_EQ(platRegStoreDir(), dir + "/");
  EXPECT_EQ(platRegStoreFile(PLAT_REG_USER), dir + "/user.reg");
  EXPECT_EQ(platRegStoreFile(PLAT_REG_MACHINE), dir + "/machine.reg");
  ::unsetenv("VXA_REGISTRY_DIR");
  // With the variable unset a default folder is named. Only the name is asked for here; no key is
  // opened in it.
  EXPECT_NE(platRegStoreDir().find("vxa-registry/"), std::string::npos);
}

}  // namespace

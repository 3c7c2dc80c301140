// The install repair tool, run as the built program against a private
// registry store: one message box, exit code 0, and the record it leaves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "plat_registry.h"
#include "temp_folder.h"

// Each case writes up to two registry records into a private store, runs the built tool as a child
// process, and checks one message box line and the store contents afterwards. SetUp builds the
// folders and names the store, Put writes the records with paths from Resolve, Run starts the tool
// and captures its standard error, and Slurp and ReadProgram look at the store. The before-images
// have to be taken after both Put calls and before Run, or the comparison at the end would prove
// nothing.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kCurrentKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.000";
const char kLegacyKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.0";
const char kProgram[] = "VexlanArdenvale";

const char kCorrect[] = "Your installation appears to be correct.";
const char kNotInstalled[] = "You must install game before running Regwarden.";
const char kCorrected[] = "Your installation has been corrected.";
const char kCannotModify[] = "Unable to modify your registry to correct your installation.";

// A "Program" record. The folder is a name the fixture resolves: "ok" holds the
// game, "dir" holds a folder named like it, "empty" holds nothing, "long" is a
// folder of about 250 characters that holds the game, "longempty" one that
// does not, "big" a 300-byte text.
struct Record {
  enum Kind { None, KeyOnly, Value } kind = None;
  const char* folder = "";
  uint32_t type = PLAT_REG_SZ;
  // When false, Put stores the text without its closing NUL, so the stored size is exactly the
  // text length.
  bool terminated = true;
};

Record NoKey() { return {}; }
Record KeyWithoutValue() { return {Record::KeyOnly}; }
Record Folder(const char* folder, uint32_t type = PLAT_REG_SZ, bool terminated = true) {
  return {Record::Value, folder, type, terminated};
}

enum After { Unchanged, CopiedFromLegacy };

struct RepairCase {
  const char* what;
  Record current, legacy;
  bool readOnly;
  const char* message;
  After after;
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RepairCase.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }

struct Stored {
  bool found = false;
  uint32_t type = 0;
  std::string data;
  // Type and data count too, and data keeps a stored NUL, so a copy that gained or lost its
  // terminator is unequal to its source.
  bool operator==(const Stored&) const = default;
};

// A missing key and a missing value both come back with found false. The size goes in as the
// buffer's capacity and comes out as the bytes read. The largest fixture record is 300 characters
// plus a NUL, well within the buffer.
Stored ReadProgram(const char* keyPath) {
  Stored s;
  PlatRegKey* key = nullptr;
  if (platRegOpenKey(PLAT_REG_MACHINE, keyPath, PLAT_REG_READ, &key) != PLAT_REG_OK) return s;
  char data[1024];
  uint32_t size = sizeof data;
  s.found = platRegQueryValue(key, "Program", &s.type, data, &size) == PLAT_REG_OK;
  if (s.found) s.data.assign(data, size);
  platRegCloseKey(key);
  return s;
}

// A file that cannot be opened gives an empty string, so a store that does not exist before or
// after the run still compares as unchanged.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Regwarden : public ::testing::TestWithParam<RepairCase> {
protected:
  void SetUp() override {
    store = root + "/store";
    fs::create_directories(store);
    ::setenv("VXA_REGISTRY_DIR", store.c_str(), 1);

    fs::create_directories(root + "/ok");
    std::ofstream(root + "/ok/" + kProgram) << "game";
    fs::create_directories(root + "/dir/" + kProgram);
    fs::create_directories(root + "/empty");
    // The loop adds 41 characters at a time, then one last part brings the total to exactly 250. A
    // root of 30 characters grows to 235, and a slash with 14 letters completes it. With the
    // 15-letter program name the full path is 266 characters.
    longFolder = root;
    while (longFolder.size() < 200) longFolder += "/" + std::string(40, 'x');
    longFolder += "/" + std::string(249 - longFolder.size(), 'y');
    fs::create_directories(longFolder + "/" + kProgram);
    // Swapping only the last letter gives a sibling of the same length, so the two long folders
    // differ in content and not in size.
    longEmpty = longFolder.substr(0, longFolder.size() - 1) + "z";
    fs::create_directories(longEmpty);
  }
  void TearDown() override {
    ::chmod(platRegStoreFile(PLAT_REG_MACHINE).c_str(), 0644);
    ::unsetenv("VXA_REGISTRY_DIR");
  }

  std::string Resolve(const std::string& folder) const {
    if (folder == "long") return longFolder;
    if (folder == "longempty") return longEmpty;
    if (folder == "big") return std::string(300, 'b');
    return root + "/" + folder;
  }

  // The ASSERT lines leave only this helper, and the test body goes on after a failure here. The
  // value is resolved just for Record::Value, so the empty folder name of the other kinds is not
  // used.
  void Put(const char* keyPath, const Record& r) {
    if (r.kind == Record::None) return;
    PlatRegKey* key = nullptr;
    ASSERT_EQ(platRegCreateKey(PLAT_REG_MACHINE, keyPath, &key), PLAT_REG_OK);
    if (r.kind == Record::Value) {
      std::string data = Resolve(r.folder);
      if (r.terminated) data += '\0';
      ASSERT_EQ(platRegSetValue(key, "Program", r.type, data.data(), static_cast<uint32_t>(data.size())),
                PLAT_REG_OK);
    }
    platRegCloseKey(key);
  }

  // Runs the tool; returns its exit code and what it wrote on standard error.
  int Run(std::string* errors) {
    // Inherited settings with these prefixes are dropped before the test adds its own, so the
    // caller's shell cannot change the result and no name appears twice.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (kv.rfind("VXA_", 0) != 0 && kv.rfind("SDL_", 0) != 0 && kv.rfind("DRAXIL_", 0) != 0) env.push_back(kv);
    }
    env.push_back("VXA_REGISTRY_DIR=" + store);
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("DRAXIL_NO_MSGBOX=1");
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not grow or change after this loop.
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string exe = std::string(DRAXIL_TOOL_DIR) + "/Regwarden";
    std::string errFile = root + "/stderr.txt";
    char* argv[] = {exe.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. ENOENT, which is 2 on Linux, becomes -1002,
    // apart from the -1 of an abnormal end and from real exit codes of 0 to 255.
    if (rc != 0) return -1000 - rc;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    *errors = Slurp(errFile);
    return WEXITSTATUS(status);
  }

  TempFolder m_temp{"regwarden"};
  // Members are initialised in the order of declaration, so m_temp has to stay above root.
  const std::string root = m_temp.Path();
  std::string store, longFolder, longEmpty;
};

TEST_P(Regwarden, ShowsOneBoxAndLeavesTheRecordAsExpected) {
  const RepairCase& c = GetParam();
  Put(kCurrentKey, c.current);
  Put(kLegacyKey, c.legacy);
  std::string storeFile = platRegStoreFile(PLAT_REG_MACHINE);
  if (c.readOnly) {
    ASSERT_EQ(::chmod(storeFile.c_str(), 0444), 0);
  }
  std::string before = Slurp(storeFile);
  Stored legacyBefore = ReadProgram(kLegacyKey);

  std::string errors;
  ASSERT_EQ(Run(&errors), 0);

  std::vector<std::string> boxes;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("MessageBox [", 0) == 0) boxes.push_back(line);
  ASSERT_EQ(boxes.size(), 1u) << errors;
  EXPECT_EQ(boxes[0], std::string("MessageBox [Regwarden]: ") + c.message);

  if (c.after == Unchanged) {
    // The whole file is compared, so a rewrite that touches any other key or value fails as well.
    EXPECT_EQ(Slurp(storeFile), before);
  } else {
    Stored current = ReadProgram(kCurrentKey);
    // Two absent records are equal to each other, so the comparison below needs this check to mean
    // anything.
    EXPECT_TRUE(current.found);
    EXPECT_EQ(current, legacyBefore);
    EXPECT_EQ(ReadProgram(kLegacyKey), legacyBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, Regwarden,
    ::testing::Values(
        RepairCase{"current valid", Folder("ok"), Folder("empty"), false, kCorrect, Unchanged},
        RepairCase{"current folder lost, longer legacy", Folder("empty"), Folder("long"), false, kCorrected,
                   CopiedFromLegacy},
        RepairCase{"current key absent", NoKey(), Folder("ok"), false, kCorrected, CopiedFromLegacy},
        RepairCase{"current key without value", KeyWithoutValue(), Folder("ok"), false, kCorrected,
                   CopiedFromLegacy},
        RepairCase{"neither key", NoKey(), NoKey(), false, kNotInstalled, Unchanged},
        RepairCase{"folder named like the program", Folder("dir"), NoKey(), false, kCorrect, Unchanged},
        RepairCase{"current value too long", Folder("big"), Folder("ok"), false, kCorrected, CopiedFromLegacy},
        RepairCase{"legacy value too long", NoKey(), Folder("big"), false, kNotInstalled, Unchanged},
        RepairCase{"legacy folder without the program", Folder("empty"), Folder("empty"), false, kNotInstalled,
                   Unchanged},
        RepairCase{"store read-only", Folder("empty"), Folder("ok"), true, kCannotModify, Unchanged},
        RepairCase{"store read-only without current key", NoKey(), Folder("ok"), true, kCannotModify, Unchanged},
        RepairCase{"folder of 250 characters", Folder("long"), NoKey(), false, kCorrect, Unchanged},
        RepairCase{"unterminated legacy after a longer current", Folder("longempty"),
                   Folder("ok", PLAT_REG_SZ, false), false, kCorrected, CopiedFromLegacy},
        RepairCase{"binary legacy value", NoKey(), Folder("ok", PLAT_REG_BINARY, false), false, kCorrected,
                   CopiedFromLegacy}),
    [](const ::testing::TestParamInfo<RepairCase>& info) {
      // Test names may hold only letters, digits and underscores, and must be unique. "store
      // read-only" becomes store_read_only, so two descriptions must not differ in punctuation
      // alone.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace

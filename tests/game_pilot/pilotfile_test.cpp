// Pilot files in a scratch working folder: the exact bytes of the file, the
// names that may not reach a path, refused loads, the results table and the
// files a deletion removes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "config.h"
#include "mission.h"
#include "pilotfile.h"
#include "qCfg.h"
#include "qClass.h"
#include "qReader.h"
#include "qArchive.h"
#include "qBytes.h"
#include "qSave.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Works in a fresh scratch folder, because pilot files are reached by relative paths under
// SavedGames. The tests save a PilotStatus and read it back, both through PilotLoad and byte by
// byte, and write damaged archives past PilotSave to see them refused. A won mission goes through
// PilotRecordResult, which updates the results table, saves the pilot and leaves a state file that
// later missions restore. The save system must be up before a test and is closed after it.
class PilotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_old = fs::current_path();
    fs::current_path(m_dir);
    qSaveInit();
  }
  // The old working folder is restored before m_temp is destroyed, so the scratch folder is no
  // longer the current one by then.
  void TearDown() override {
    qSaveTerm();
    fs::current_path(m_old);
  }
  // A file that cannot be opened gives an empty vector, not a failure, so callers check the size
  // or compare with known bytes.
  static std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Every result differs from its neighbours, so a shifted or swapped entry shows: result 5 is
  // done 1, score 1005, time 65.5. The times are exact in a float and can be compared for
  // equality. Results with an even index are not done.
  static PilotStatus Sample() {
    PilotStatus status{};
    status.unused = 77;
    for (int i = 0; i < PILOT_RESULTS; ++i) status.results[i] = {i % 2, 1000 + i, 60.5f + i};
    return status;
  }
  // A pilot file with the given entries, written straight through the archive.
  static void WriteArchive(const char* path, uint32_t version, uint32_t statusSize) {
    CQarArchive archive;
    uint8_t word[4];
    qbytes::PutU32(word, version);
    std::vector<uint8_t> status(statusSize, 0x11);
    ASSERT_TRUE(archive.Create(path));
    ASSERT_TRUE(archive.AddEntry("VEXLAN_SAVELOAD_VERSION", word, 4));
    ASSERT_TRUE(archive.AddEntry("Pilot_Status", status.data(), statusSize));
    ASSERT_TRUE(archive.Close());
  }
  TempFolder m_temp{"pilot-test"};
  const fs::path m_dir = m_temp.Path();
  fs::path m_old;
};

TEST_F(PilotFileTest, SavedFileHasTheExactLayoutAndReadsBack) {
  PilotStatus status = Sample();
  ASSERT_EQ(PilotSave("Demo", status), 1);
  std::vector<uint8_t> bytes = Bytes("SavedGames/Demo.000");
  // 4 bytes of version and 364 of status make 368; two directory records of 148 bytes end at 664,
  // and two closing words make 672. The status itself is 4 + 30 * 12.
  ASSERT_EQ(bytes.size(), 672u);
  // The save writes under a temporary name first, and nothing of it may remain after a success.
  EXPECT_FALSE(fs::exists("SavedGames/Demo.000.tmp"));
  EXPECT_EQ(qbytes::GetU32(&bytes[0]), 1u);
  EXPECT_EQ(qbytes::GetI32(&bytes[4]), 77);
  // Result 5: done 1, score 1005, time 65.5 at 4 + 4 + 12 * 5.
  EXPECT_EQ(qbytes::GetI32(&bytes[8 + 60]), 1);
  EXPECT_EQ(qbytes::GetI32(&bytes[8 + 64]), 1005);
  EXPECT_EQ(qbytes::GetF32(&bytes[8 + 68]), 65.5f);
  // Directory records: {offset, size, name} at 368 and 516.
  EXPECT_EQ(qbytes::GetU32(&bytes[368]), 0u);
  EXPECT_EQ(qbytes::GetU32(&bytes[372]), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[376]), "VEXLAN_SAVELOAD_VERSION");
  EXPECT_EQ(qbytes::GetU32(&bytes[516]), 4u);
  EXPECT_EQ(qbytes::GetU32(&bytes[520]), 364u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[524]), "Pilot_Status");
  EXPECT_EQ(qbytes::GetU32(&bytes[664]), 1u);
  EXPECT_EQ(qbytes::GetU32(&bytes[668]), 2u);

  PilotStatus read{};
  ASSERT_EQ(PilotLoad("Demo", read), 1);
  // Comparing the raw bytes covers the unused field too, which must come back as 77.
  EXPECT_EQ(std::memcmp(&read, &status, sizeof status), 0);
}

TEST_F(PilotFileTest, BadFilesLoadAsClearedResults) {
  struct Case {
    const char* what;
    uint32_t version, statusSize;
    bool garbage;
  } cases[] = {
      {"version 2", 2, 364, false},
      {"short status", 1, 360, false},
      {"long status", 1, 368, false},
      {"not an archive", 1, 364, true},
  };
  // WriteArchive and the plain stream do not create the folder, and PilotSave is not called here.
  fs::create_directories("SavedGames");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.garbage) {
      // The garbage is as long as a valid file, 672 bytes, so its length alone cannot give it
      // away.
      std::ofstream("SavedGames/Bad.000", std::ios::binary) << std::string(672, 'x');
    } else {
      WriteArchive("SavedGames/Bad.000", c.version, c.statusSize);
    }
    // The status goes in filled, so the zeros checked below must have been written by PilotLoad.
    PilotStatus status = Sample();
    EXPECT_EQ(PilotLoad("Bad", status), 0);
    for (const PilotResult& r : status.results) EXPECT_TRUE(r.done == 0 && r.score == 0 && r.time == 0.0f);
  }
  PilotStatus status = Sample();
  EXPECT_EQ(PilotLoad("Nobody", status), 0);
  // Result 1 is done in the sample, while result 0 is not and would prove nothing.
  EXPECT_EQ(status.results[1].done, 0);
}

TEST_F(PilotFileTest, NamesThatCannotNameAFileOfTheirOwnAreRefused) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"Demo", true},         {"Major Tom 2", true},   {"abcdefghijklmnopqrs", true},
      {"abcdefghijklmnopqrst", false},  // 20 characters leave no room for the terminator
      {"", false},            {"..", false},           {"a..b", false},
      {"../outside", false},  {"a/b", false},          {"a\\b", false},
      {"C:x", false},         {"a*b", false},          {"a?b", false},
      {"tab\there", false},   {"line\n", false},       {"trailing.", false},
      {"trailing ", false},   {"con", false},          {"LPT1", false},
      {"COM9", false},        {"COMA", true},          {"nullity", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PilotNameIsValid(c.name), c.valid);
    // A refused name gives an empty folder string, so both functions have to agree on every name.
    EXPECT_EQ(PilotGetDir(c.name).empty(), !c.valid);
  }
  EXPECT_FALSE(PilotNameIsValid(nullptr));

  // A refused name reaches no file: nothing saved, nothing deleted beside the folder.
  std::ofstream("outside.000") << "keep";
  PilotStatus status = Sample();
  // Seen from SavedGames, this name would lead to the outside.000 just written in the working
  // folder.
  EXPECT_EQ(PilotSave("../outside", status), 0);
  EXPECT_EQ(PilotDeleteFiles("../outside"), 0);
  EXPECT_EQ(PilotDeleteFiles(".."), 0);
  EXPECT_EQ(Bytes("outside.000").size(), 4u);
}

TEST_F(PilotFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  PilotStatus status = Sample();
  ASSERT_EQ(PilotSave("Demo", status), 1);
  std::vector<uint8_t> before = Bytes("SavedGames/Demo.000");
  // A folder where the temporary file must go makes the write fail.
  fs::create_directories("SavedGames/Demo.000.tmp");
  // The changed score makes the new content differ from the old, so an overwritten file could not
  // pass the comparison.
  status.results[0].score = 5;
  EXPECT_EQ(PilotSave("Demo", status), 0);
  EXPECT_EQ(Bytes("SavedGames/Demo.000"), before);
}

TEST_F(PilotFileTest, RecordResultReplacesOnlyABetterResult) {
  struct Case {
    const char* what;
    int campaign, mission;
    PilotResult stored;
    bool won;
    int32_t score;
    float time;
    int result;
    PilotResult after;
  } cases[] = {
      {"not done", 1, 5, {0, 900, 10.0f}, true, 100, 50.0f, PILOT_RECORD_REPLACED, {1, 100, 50.0f}},
      {"higher score", 1, 5, {1, 100, 10.0f}, true, 200, 50.0f, PILOT_RECORD_REPLACED, {1, 200, 50.0f}},
      {"equal score shorter", 2, 10, {1, 100, 60.0f}, true, 100, 40.0f, PILOT_RECORD_REPLACED, {1, 100, 40.0f}},
      {"equal score longer", 1, 5, {1, 100, 60.0f}, true, 100, 80.0f, PILOT_RECORD_KEPT, {1, 100, 60.0f}},
      {"lower score", 3, 1, {1, 100, 60.0f}, true, 50, 10.0f, PILOT_RECORD_KEPT, {1, 100, 60.0f}},
      {"lost", 1, 5, {0, 0, 0.0f}, false, 500, 10.0f, PILOT_RECORD_KEPT, {0, 0, 0.0f}},
      {"campaign 4", 4, 1, {0, 0, 0.0f}, true, 500, 10.0f, PILOT_RECORD_NONE, {0, 0, 0.0f}},
      {"mission 11", 1, 11, {0, 0, 0.0f}, true, 500, 10.0f, PILOT_RECORD_NONE, {0, 0, 0.0f}},
      {"instant action", 0, 99, {0, 0, 0.0f}, true, 500, 10.0f, PILOT_RECORD_NONE, {0, 0, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files of the case before are removed, so the existence checks below speak for this case
    // alone.
    PilotDeleteFiles("Demo");
    PilotStatus status{};
    // Ten missions to a campaign: campaign 2, mission 10 gives 10 + 9 = 19. Mission 11 of campaign
    // 1 would give 10, the place of campaign 2, mission 1, so the mission needs its own limit in
    // the next line. Campaign 4 starts at 30, past the table.
    int index = (c.campaign - 1) * 10 + (c.mission - 1);
    bool inRange = index >= 0 && index < PILOT_RESULTS && c.mission <= 10;
    if (inRange) status.results[index] = c.stored;
    // Starting at true shows that the call itself clears the flag, even when nothing is recorded.
    bool failed = true;
    EXPECT_EQ(PilotRecordResult("Demo", status, c.campaign, c.mission, c.won, c.score, c.time, &failed), c.result);
    EXPECT_FALSE(failed);
    if (inRange) {
      EXPECT_EQ(status.results[index].done, c.after.done);
      EXPECT_EQ(status.results[index].score, c.after.score);
      EXPECT_EQ(status.results[index].time, c.after.time);
    }
    bool replaced = c.result == PILOT_RECORD_REPLACED;
    EXPECT_EQ(fs::exists("SavedGames/Demo.000"), replaced);
    // "SavedGames" is 10 characters long, so position 10 is the separator, replaced here by a
    // slash for the file check.
    EXPECT_EQ(fs::exists(PilotStateFileName("Demo", c.campaign, c.mission).replace(10, 1, "/")), replaced);
    if (replaced) {
      PilotStatus read{};
      // Reading the pilot back shows that the new result reached the file and not just the table
      // in memory.
      ASSERT_EQ(PilotLoad("Demo", read), 1);
      EXPECT_EQ(read.results[index].score, c.after.score);
    }
  }
}

// The world state a won mission left is read back for the next mission of
// its campaign: every handler gets its chunks again; nothing for a mission
// outside the campaigns or without a win.
TEST_F(PilotFileTest, TheStateAWinLeftIsReadBack) {
  // The handlers are lambdas without a capture, so they can only reach these strings because they
  // are static.
  static std::string s_world, s_read;
  ASSERT_EQ(qSaveRegister(
                "World",
                [](qSaveContext* c, void*) { qSaveWriteChunk(c, "doors", s_world.data(), static_cast<uint32_t>(s_world.size())); },
                [](qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
                  s_read = std::string(chunk) + ":" + std::string(static_cast<const char*>(data), size);
                },
                10, nullptr),
            1);
  s_world = "open";
  PilotStatus status{};
  ASSERT_EQ(PilotRecordResult("Demo", status, 1, 3, true, 10, 5.0f, nullptr), PILOT_RECORD_REPLACED);
  // The live world now differs from the saved one, so "open" can only come from the state file.
  s_world = "shut";
  s_read.clear();
  EXPECT_EQ(PilotLoadMissionState("Demo", 1, 3), 1);
  EXPECT_EQ(s_read, "doors:open");
  s_read.clear();
  // The first two have no state file, as mission 4 was not won and Other has no files; the rest
  // lie outside the campaigns. No handler may be called for them, so s_read stays empty.
  const struct {
    const char* name;
    int campaign, mission;
  } kNone[] = {{"Demo", 1, 4}, {"Other", 1, 3}, {"Demo", 4, 3}, {"Demo", 1, 11}, {"Demo", 0, 3}};
  for (const auto& c : kNone) EXPECT_EQ(PilotLoadMissionState(c.name, c.campaign, c.mission), 0) << c.name << c.campaign << c.mission;
  EXPECT_EQ(s_read, "");

  // The world restore of the next mission reads it for the pilot now playing.
  setenv("VXA_REGISTRY_DIR", m_dir.c_str(), 1);
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  qRdrInit(nullptr);
  ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
  ASSERT_EQ(CfgInit(), 1);
  // RestoreWorld takes no pilot name, so the configured player name has to be the pilot whose
  // state was saved.
  CfgSetPlayerName("Demo");
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  // Mission 4 restores what winning mission 3 left. Mission 1 has none before it in its campaign,
  // so nothing is read.
  for (const int mission : {4, 1}) {
    // The mission lives inside the loop, so it is gone before the node pool is freed.
    CMission m;
    m.SelectMission(1, mission);
    m.RestoreWorld(1);
    EXPECT_EQ(s_read, mission == 4 ? "doors:open" : "") << "mission " << mission;
    s_read.clear();
  }
  dwNodePoolFree();
  qRdrDropArchives(1);
  qRdrTerm();
  CfgTerm();
  unsetenv("VXA_REGISTRY_DIR");
}

TEST_F(PilotFileTest, UnlockNameInAnyCaseMarksEveryMissionDone) {
  for (const char* name : {"lanternjig", "LanternJIG"}) {
    SCOPED_TRACE(name);
    PilotStatus status{};
    // The stored result is not done but has a score: loading must mark it done and keep the 42.
    status.results[3] = {0, 42, 9.0f};
    ASSERT_EQ(PilotSave(name, status), 1);
    PilotStatus read{};
    EXPECT_EQ(PilotLoad(name, read), 1);
    for (const PilotResult& r : read.results) EXPECT_EQ(r.done, 1);
    EXPECT_EQ(read.results[3].score, 42);
  }
  // Only the whole name unlocks, so the beginning of it must leave the results not done.
  PilotStatus other{};
  PilotLoad("lantern", other);
  EXPECT_EQ(other.results[0].done, 0);
}

TEST_F(PilotFileTest, DeleteRemovesThePilotAndItsStateFilesOnly) {
  PilotStatus status{};
  ASSERT_EQ(PilotSave("Demo", status), 1);
  ASSERT_EQ(PilotSave("Other", status), 1);
  // The three digits are the campaign and a two-digit mission, so 110 is mission 10 of campaign 1.
  // 289 and 399 lie beyond the ten campaign missions and are deleted all the same.
  const char* states[] = {"Demo.101", "Demo.110", "Demo.289", "Demo.399", "Other.101"};
  for (const char* s : states) std::ofstream(fs::path("SavedGames") / s) << "x";
  std::ofstream("SavedGames/Demo.txt") << "x";
  EXPECT_EQ(PilotDeleteFiles("Demo"), 1);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator("SavedGames")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Demo.txt", "Other.000", "Other.101"}));
}

}  // namespace

// The mission options record against the settings: the choices applied
// field by field, RESET, the snapshot chunk and a chunk of the wrong size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config.h"
#include "fe_options.h"
#include "qCfg.h"
#include "qReader.h"
#include "qSave.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Applies option choices and checks them in two places: the settings, and the encoded bytes of the
// shared mission options record. A choice is stored in the settings as it is, while the record
// holds speed and view inverted. The snapshot test then saves the record, changes it and loads it
// back, with the settings left alone. Since the record is shared by the tests, it is reset before
// and after each one.
class MissionOptionsTest : public ::testing::Test {
 protected:
  // The registry folder is set before qCfgInit, and the archive is open before CfgInit runs.
  void SetUp() override {
    setenv("VXA_REGISTRY_DIR", m_dir.c_str(), 1);
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
    ASSERT_EQ(CfgInit(), 1);
    MissionOptions().Reset();
  }
  void TearDown() override {
    MissionOptions().Reset();
    qRdrDropArchives(1);
    qRdrTerm();
    CfgTerm();
    unsetenv("VXA_REGISTRY_DIR");
  }
  static std::vector<uint8_t> Chunk() {
    std::vector<uint8_t> bytes(MISSION_OPTIONS_SIZE);
    MissionOptions().Encode(bytes.data());
    return bytes;
  }
  // Members are initialised in the order declared, so m_temp must stay ahead of m_dir, which takes
  // its path.
  TempFolder m_temp{"options-test"};
  const fs::path m_dir = m_temp.Path();
};

TEST_F(MissionOptionsTest, ChoicesGoToTheRecordAndTheSettings) {
  struct Case {
    const char* what;
    OptionValues values;  // skill speed ordnance fuel brs chaff gear view controls
    uint8_t skill, speed, brs, chaff, gear, view, ammo, fuel;  // record bytes 8 12 14 15 16 17 21/22 23
    int settingSkill, settingSpeed, settingView;
  } cases[] = {
      {"all off", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0},
      {"all on", {2, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 0, 1, 1, 1, 0, 1, 1, 2, 1, 1},
      {"mixed", {1, 0, 1, 0, 1, 0, 1, 0, 0}, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0},
      // A fourth skill state keeps the record's skill (1, from the case
      // before) and stores the setting from it.
      {"skill out of range", {3, 1, 0, 0, 0, 0, 0, 1, 0}, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
  };
  // Starting from skill 2 makes the first case, with skill 0, a real change. The cases then build
  // on one another, so their order matters.
  ApplyOptionValues({2, 0, 0, 0, 0, 0, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ApplyOptionValues(c.values);
    const std::vector<uint8_t> b = Chunk();
    EXPECT_EQ(b[8], c.skill);
    // The record holds the opposite of the choice: speed 1 gives byte 12 the value 0 and the
    // setting the value 1. Byte 17 does the same for the view.
    EXPECT_EQ(b[12], c.speed);
    EXPECT_EQ(b[14], c.brs);
    EXPECT_EQ(b[15], c.chaff);
    EXPECT_EQ(b[16], c.gear);
    EXPECT_EQ(b[17], c.view);
    EXPECT_EQ(b[21], c.ammo);
    EXPECT_EQ(b[22], c.ammo);
    EXPECT_EQ(b[23], c.fuel);
    EXPECT_EQ(CfgGetEnemySkill(), c.settingSkill);
    EXPECT_EQ(CfgGetPlayerSpeed(), c.settingSpeed);
    EXPECT_EQ(CfgGetDefaultView(), c.settingView);
    EXPECT_EQ(CfgGetBRS(), c.brs);
    EXPECT_EQ(CfgGetAutoChaffFlares(), c.chaff);
    EXPECT_EQ(CfgGetAutoGear(), c.gear);
    EXPECT_EQ(CfgGetAmmo(), c.ammo);
    EXPECT_EQ(CfgGetFuel(), c.fuel);
    if (c.settingView == 0) {
      // The settings alone (no options page) give the same record.
      MissionOptions().defaultView = 0;
      // A view setting of 0 belongs to a 1 in byte 17. The record was just given a 0, so the 1 can
      // only come from this call.
      ApplyGameOptions();
      EXPECT_EQ(Chunk()[17], 1);
    }
  }
}

TEST_F(MissionOptionsTest, ResetGivesBlackoutAndMiddleSkillOnly) {
  // Each setting checked below starts away from its reset value: skill 2 must become 1, blackout 0
  // must become 1, and the rest must go from 1 to 0.
  ApplyOptionValues({2, 1, 1, 1, 0, 1, 1, 1, 0});
  ResetGameOptions();
  EXPECT_EQ(CfgGetBRS(), 1);
  EXPECT_EQ(CfgGetEnemySkill(), 1);
  for (int v : {CfgGetPlayerSpeed(), CfgGetAmmo(), CfgGetFuel(), CfgGetAutoChaffFlares(), CfgGetAutoGear(),
                CfgGetDefaultView()})
    EXPECT_EQ(v, 0);
  const std::vector<uint8_t> b = Chunk();
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b[14], 1);
  EXPECT_EQ(b[17], 1);
}

TEST_F(MissionOptionsTest, SnapshotChunkRoundTripsAndAWrongSizeIsRefused) {
  qSaveInit();
  ASSERT_EQ(MissionOptionsRegisterSave(), 1);
  ApplyOptionValues({2, 1, 1, 0, 1, 0, 1, 0, 0});
  CMissionOptions& o = MissionOptions();
  o.enemyLevel = 2;
  o.timeLimit = 600.0f;
  o.mpVisibility = 3;
  o.weather = 1;
  ASSERT_EQ(o.AddType("drone"), 1);
  const std::vector<uint8_t> saved = Chunk();
  // AddType has filled the list, so its reference is set by now; the first four bytes must still
  // be written as zero.
  EXPECT_EQ(saved[0] | saved[1] | saved[2] | saved[3], 0) << "the type list's reference reached the chunk";
  const std::string file = (m_dir / "state.101").string();
  ASSERT_EQ(qSaveGame(file.c_str(), 1), 1);

  o.enemyLevel = 0;
  o.timeLimit = 1.0f;
  o.weather = 0;
  const char* const* types = o.Types();
  // The saved record has blackout at 1. With the setting now at 0, a load that wrote through to
  // the settings would show.
  CfgSetBRS(0);
  ASSERT_EQ(qSaveLoad(file.c_str(), 1), 1);
  EXPECT_EQ(Chunk(), saved);
  EXPECT_EQ(o.Types(), types) << "a load replaced the type list";
  EXPECT_EQ(CfgGetBRS(), 0) << "a load changed the settings";

  for (uint32_t size : {59u, 61u, 0u}) {
    // The buffer is longer than any size tried and filled with 0xee, so bytes copied before the
    // size check would show up in the next Chunk.
    std::vector<uint8_t> other(64, 0xee);
    EXPECT_EQ(o.Decode(other.data(), size), 0) << size;
    EXPECT_EQ(Chunk(), saved) << size;
  }
  qSaveTerm();
}

}  // namespace

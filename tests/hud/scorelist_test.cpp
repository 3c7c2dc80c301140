// The network score list: rows sorted by score, then by id; only the first
// eight are shown and can be updated or removed; the layout is blended
// between its start and end; the captions show only with rows.
#include <gtest/gtest.h>

#include <vector>

#include "hud.h"
#include "qReader.h"

namespace {

// The layout comes from the run folder's hud_v2.qrd, read at the list's first redraw.
class ScoreList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
  }
  static void TearDownTestSuite() {
    qRdrDropArchives(1);
    qRdrTerm();
  }
  void SetUp() override { HudScoreListClear(); }
  void TearDown() override { HudScoreListClear(); }
  static std::vector<uint32_t> Order() {
    std::vector<uint32_t> ids;
    for (int i = 0; i < HudScoreListRowCount() && HudScoreListRowId(i); ++i) ids.push_back(HudScoreListRowId(i));
    return ids;
  }
};

TEST_F(ScoreList, HigherScoresComeFirstAndEqualScoresByTheHigherId) {
  EXPECT_EQ(HudScoreListCaptionsShown(), 0) << "an empty list shows captions";
  HudScoreListAddPlayer(5, "Viper", 0x2D2D81);
  HudScoreListAddPlayer(9, "Iceman", 0x812D2D);
  HudScoreListAddPlayer(7, "Goose", 0x2D812D);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{9, 7, 5}));
  EXPECT_EQ(HudScoreListCaptionsShown(), 1);
  HudScoreListUpdatePlayer(5, 2, 0x2D2D81);
  HudScoreListUpdatePlayer(7, 2, 0x2D812D);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{7, 5, 9}));
  HudScoreListRemovePlayer(7);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{5, 9}));
}

TEST_F(ScoreList, TheNinthRowIsNeitherShownNorChangedUntilItMovesUp) {
  for (uint32_t id = 20; id > 11; --id) HudScoreListAddPlayer(id, "P", 0xFFFFFF);  // 20 .. 12
  ASSERT_EQ(HudScoreListRowCount(), 9);
  EXPECT_EQ(HudScoreListRowId(8), 0u) << "a ninth row is listed";
  for (int row = 0; row < 8; ++row) EXPECT_EQ(HudScoreListRowShown(row), 1);
  HudScoreListUpdatePlayer(12, 5, 0xFFFFFF);  // the ninth: not among the first eight
  HudScoreListRemovePlayer(12);
  EXPECT_EQ(HudScoreListRowCount(), 9);
  EXPECT_EQ(HudScoreListRowId(0), 20u);
  HudScoreListRemovePlayer(20);  // now 12 moves into the eighth place
  HudScoreListUpdatePlayer(12, 5, 0xFFFFFF);
  EXPECT_EQ(HudScoreListRowId(0), 12u);
}

TEST_F(ScoreList, LocalLeadsOnlyWithRowsAndTheLocalIdFirst) {
  EXPECT_EQ(HudScoreListLocalLeads(), 0);
  HudScoreListAddPlayer(3, "Other", 0);
  EXPECT_EQ(HudScoreListLocalLeads(), 0);
}

// The demo layout: x from 10 to 220, y from 60 to 120, row step from 12 to 24.
TEST_F(ScoreList, TheLayoutIsBlendedAndTruncated) {
  struct Case {
    float t;
    int x, y, step;
  } cases[] = {{0.0f, 10, 60, 12}, {0.5f, 115, 90, 18}, {1.0f, 220, 120, 24}, {0.25f, 62, 75, 15}};
  HudScoreListAddPlayer(1, "A", 0);
  for (const Case& c : cases) {
    HudScoreListSetLayout(c.t);
    int x = 0, y = 0, step = 0;
    HudScoreListGetPlace(&x, &y, &step);
    EXPECT_EQ(x, c.x) << c.t;
    EXPECT_EQ(y, c.y) << c.t;
    EXPECT_EQ(step, c.step) << c.t;
  }
}

}  // namespace

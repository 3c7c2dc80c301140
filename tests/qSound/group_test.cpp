// Sound groups: weighted picks with the 15-bit generator, play counts until a
// reset, play-solo groups, endless repeats, and the one-per-update free list.
#include <map>
#include <string>

#include "qClass.h"
#include "sound_fixture.h"

namespace {

class Groups : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteScript(R"((SYNTAX 2 SOUND_PATH "sounds"
      SETS ("S" (("a" "x.wav") ("b" "x.wav") ("c" "x.wav") ("d" "x.wav")))
      SOUND_GROUPS (
        ("even" ("a" WEIGHT 1) ("b" WEIGHT 1) ("c" WEIGHT 0))
        ("counted" ("a" WEIGHT 1000 PLAY_COUNT 2) ("b" WEIGHT 0.001))
        ("solo" PLAY_SOLO ("a"))
        ("endless" REPEAT -1 DELAY_REPEAT 1.0 ("a"))
        ("huge" REPEAT 1e30 DELAY_REPEAT 1.0 ("a" PLAY_COUNT 1e30))
        ("chain" ("a" DELAY_PLAY 0.5 ("b" DELAY_PLAY 1.0)))
        ("silent" ("NULL"))
        ("dynamic" DYNAMIC_WEIGHTS 0.0 ("a" WEIGHT 50) ("b" WEIGHT 50)))))");
    WriteFile("sounds/x.wav", TestWav(2205, 1000));
    Open();
    ASSERT_EQ(qSndLoadSet("S"), 1);
    qUtlSRand(7);
  }
  // Which member sounds play now; stops them.
  static std::string Playing() {
    std::string out;
    for (const char* n : {"a", "b", "c", "d"}) {
      qSndEntry* e = qSndFind(n);
      if (qSndIsPlaying(&e->voice) == 1) out += n;
      qSndStop(&e->voice);
    }
    return out;
  }
  // Runs a play until it has played its member and ended.
  static std::string PlayOnce(const char* group) {
    qSndVoice* g = qSndPlay(qSndFind(group), 1.0f);
    if (!g) return "refused";
    Tick(0.0f);
    qSndUpdate(0, 0);   // picks
    qSndUpdate(0, 0);   // plays
    std::string played = Playing();
    for (int i = 0; i < 3; ++i) qSndUpdate(0, 0);
    return played;
  }
};

TEST_F(Groups, ZeroWeightMakesEveryMemberEquallyLikely) {
  std::map<std::string, int> counts;
  for (int i = 0; i < 600; ++i) ++counts[PlayOnce("even")];
  EXPECT_EQ(counts.size(), 3u);
  for (const char* n : {"a", "b", "c"}) EXPECT_NEAR(counts[n], 200, 45) << n;
}

TEST_F(Groups, PlayCountIsSpentUntilTheDefinitionsAreReset) {
  EXPECT_EQ(PlayOnce("counted"), "a");
  EXPECT_EQ(PlayOnce("counted"), "a");
  EXPECT_EQ(PlayOnce("counted"), "b");
  EXPECT_EQ(PlayOnce("counted"), "b");
  qSndStopAll();
  EXPECT_EQ(PlayOnce("counted"), "a");
}

// The groups keep one scene node from their first play to shutdown, and only
// while the scene graph's node pool exists.
TEST_F(Groups, FirstPlayKeepsOneSceneNodeUntilShutdown) {
  EXPECT_EQ(PlayOnce("solo"), "a");  // no pool yet: no node, no fault
  ASSERT_EQ(dwNodePoolInit(16), DW_OK);
  const int before = dwNodesUsed();
  EXPECT_EQ(PlayOnce("solo"), "a");
  EXPECT_EQ(PlayOnce("solo"), "a");
  EXPECT_EQ(dwNodesUsed(), before + 1);
  qSndGroupsShutdown();
  EXPECT_EQ(dwNodesUsed(), before);
  EXPECT_EQ(dwNodePoolFree(), DW_OK);
}

TEST_F(Groups, PlaySoloGroupRefusesASecondPlayWhileActive) {
  qSndVoice* first = qSndPlay(qSndFind("solo"), 1.0f);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, Q_SND_GROUP);
  EXPECT_EQ(qSndPlay(qSndFind("solo"), 1.0f), nullptr);
  EXPECT_EQ(qSndStop(first), 1);
  EXPECT_EQ(qSndStop(first), 1);            // still active until the update frees it
  Tick(0.0f);
  qSndUpdate(0, 0);
  EXPECT_EQ(qSndStop(first), 0);            // freed
  EXPECT_NE(qSndPlay(qSndFind("solo"), 1.0f), nullptr);
}

// A count past the 16-bit field is its largest: the damaged group repeats.
class RepeatingGroups : public Groups, public ::testing::WithParamInterface<const char*> {};

TEST_P(RepeatingGroups, PlayAgainAfterTheRepeatDelay) {
  qSndVoice* g = qSndPlay(qSndFind(GetParam()), 1.0f);
  Tick(0.0f);
  qSndUpdate(0, 0);
  for (int round = 0; round < 5; ++round) {
    qSndUpdate(0, 0);
    EXPECT_EQ(Playing(), "a") << round;
    Tick(0.5f);
    qSndUpdate(0, 0);
    EXPECT_EQ(Playing(), "") << round;     // waiting for the repeat delay
    qSndUpdate(0, 0);                      // 1.0 s: picks again
  }
  EXPECT_EQ(qSndStop(g), 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, RepeatingGroups, ::testing::Values("endless", "huge"));

TEST_F(Groups, ChainPlaysEachMemberAfterItsDelay) {
  qSndVoice* g = qSndPlay(qSndFind("chain"), 1.0f);
  Tick(0.0f);
  qSndUpdate(0, 0);
  Tick(0.25f);
  qSndUpdate(0, 0);
  EXPECT_EQ(Playing(), "");
  qSndUpdate(0, 0);                        // 0.5 s
  EXPECT_EQ(Playing(), "a");
  Tick(0.75f);
  qSndUpdate(0, 0);
  EXPECT_EQ(Playing(), "");
  EXPECT_EQ(qSndIsPlaying(g), 0);
  Tick(0.25f);
  qSndUpdate(0, 0);
  EXPECT_EQ(Playing(), "b");
}

TEST_F(Groups, OneEndedPlayReturnsToTheFreeListPerUpdate) {
  qSndVoice* one = qSndPlay(qSndFind("silent"), 1.0f);
  qSndVoice* two = qSndPlay(qSndFind("silent"), 1.0f);
  Tick(0.0f);
  qSndUpdate(0, 0);   // both pick "NULL"
  qSndUpdate(0, 0);   // both play nothing and end
  qSndUpdate(0, 0);   // one of them is freed
  int active = qSndStop(one) + qSndStop(two);
  EXPECT_EQ(active, 1);
  qSndUpdate(0, 0);
  EXPECT_EQ(qSndStop(one) + qSndStop(two), 0);
}

TEST_F(Groups, DynamicWeightsLowerTheChosenMember) {
  std::map<std::string, int> counts;
  std::string last;
  int same = 0;
  for (int i = 0; i < 400; ++i) {
    std::string p = PlayOnce("dynamic");
    same += p == last;
    last = p;
    ++counts[p];
  }
  EXPECT_NEAR(counts["a"], 200, 5);
  EXPECT_LE(same, 4);   // a factor of 0 leaves the chosen member almost no weight: they alternate
}

TEST_F(Groups, FindByNameAndStopAll) {
  EXPECT_NE(qSndFindGroup("even"), nullptr);
  EXPECT_EQ(qSndFindGroup("Even"), nullptr);
  EXPECT_EQ(qSndFind("even"), qSndFindGroup("even"));
  qSndVoice* g = qSndPlay(qSndFind("endless"), 1.0f);
  Tick(0.0f);
  qSndUpdate(0, 0);
  qSndUpdate(0, 0);
  EXPECT_EQ(qSndIsPlaying(g), 1);
  qSndStopAll();
  EXPECT_EQ(qSndIsPlaying(g), 0);
}

}  // namespace

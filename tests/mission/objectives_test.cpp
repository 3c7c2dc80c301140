// Objectives: the file's keys, bounded links, the state machine's timeline,
// one completion a frame and the outcome rules; the text flattening.
#include <gtest/gtest.h>

#include <string>

#include "mission.h"
#include "objectives_fixture.h"

namespace {

class Objectives : public ObjectivesTest {
protected:
  static dwNode* Node(const char* name, float x, float z) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwObject3DTranslate(n, x, 0.0f, z);
    dwNodeUpdateQueued();
    return n;
  }
};

TEST_F(Objectives, KeysDefaultsAndBoundedLinks) {
  CObjectiveSet s = LoadObjectives(R"(
    MISSION_TIMER ( 900 NOLOSS 1 ) PLAYER_LIVES 2
    PLAYER_INIT ( 1 ( 10.0 300.0 -20.0 ) ( 0.0 90.0 0.0 ) 1 200 0.5 )
    OBJECTIVE1 ( "a" "First" "Brief" "Done" PRIMARY 1 WON 1 WAKE_OBJECTIVE_WHEN_I_COMPLETE ( 2 31 0 -4 3 )
                 MAKE_PRIMARY 40 HIDE_OBJ 2 SLEEP_OBJECTIVE_WHEN_I_COMPLETE 99 )
    OBJECTIVE2 ( "b" "Second" "" "" BEGIN_DORMANT ( 5 "x" ) RESET_TIMER "soon" TICK_DEPENDS_ON_OBJ 7 )
    OBJECTIVE3 ( "c" "Third" "" "Line one
                 line two" INSTANTLOSS 1 )
    OBJECTIVE5 ( "skipped" "after a gap" "" "" ))");
  EXPECT_EQ(s.Count(), 3);   // read until the first missing number
  EXPECT_EQ(s.missionTimer, 900.0f);
  EXPECT_EQ(s.noLoss, 1);
  EXPECT_EQ(s.lives, 2);
  ASSERT_TRUE(s.hasPlayerInit);
  EXPECT_FLOAT_EQ(s.playerInit.yaw, 1.5707963f);
  EXPECT_FLOAT_EQ(s.playerInit.speed, 20.0f);   // m/s in the file, 10 m units in the game
  EXPECT_FLOAT_EQ(s.playerInit.fuelFraction, 0.5f);

  const CObjective& a = s.At(0);
  EXPECT_EQ(a.outcome, OBJ_WON);
  EXPECT_EQ(a.primary, 1);
  EXPECT_EQ(a.wakeOnComplete, (std::vector<int>{1, 2}));   // 31, 0 and -4 name no objective
  EXPECT_EQ(a.makePrimary, -1);
  EXPECT_EQ(a.hide, 1);
  EXPECT_EQ(a.sleepOnComplete, -1);
  // Times not given are -1, so an awake objective is not done on its first frame.
  EXPECT_EQ(a.endTime, -1.0f);
  EXPECT_EQ(a.napTime, -1.0f);
  EXPECT_EQ(a.sleepTime, -1.0f);

  const CObjective& b = s.At(1);
  EXPECT_EQ(b.state, OBJ_DORMANT);
  EXPECT_EQ(b.wakeTime, 5.0f);        // an int where a real is expected
  EXPECT_EQ(b.napTime, -1.0f);        // a string keeps the default
  EXPECT_EQ(b.resetTimer, -1.0f);
  EXPECT_EQ(b.tickDependsOn, -1);
  EXPECT_EQ(s.At(2).texts[2], "Line one line two");
  EXPECT_EQ(s.At(2).outcome, OBJ_INSTANTLOSS);
}

// The player's set-up the vehicles ask the mission for: the stations (the
// defaults, a preset, or the file's seven), the wandering warning (only with
// all four elements) and the world restore's anim lists.
TEST_F(Objectives, StationsWanderingWarningAndAnimLists) {
  struct Case {
    const char* text;
    int weapons[7], counts[7];
  } const kCases[] = {
      {"", {0, 2, 4, 7, 8, 5, 6}, {-1, -1, -1, -1, -1, -1, -1}},
      {"PLAYER_WEAPONS_AAM 1", {0, 2, 4, 15, 8, 4, 6}, {-1, -1, -1, -1, -1, -1, -1}},
      {"PLAYER_WEAPONS_AGM 1", {1, 3, 4, 14, 15, 5, 20}, {-1, -1, -1, -1, -1, -1, -1}},
      {"PLAYER_WEAPONS ( 9 ( 3 12 ) 4 7 8 5 6 )", {9, 3, 4, 7, 8, 5, 6}, {-1, 12, -1, -1, -1, -1, -1}},
      {"PLAYER_WEAPONS ( 9 3 4 )", {0, 2, 4, 7, 8, 5, 6}, {-1, -1, -1, -1, -1, -1, -1}},   // not seven
  };
  for (const Case& c : kCases) {
    const CObjectiveSet o = LoadObjectives(c.text);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(o.stationWeapons[i], c.weapons[i]) << c.text << " station " << i;
      EXPECT_EQ(o.stationCounts[i], c.counts[i]) << c.text << " station " << i;
    }
  }
  CObjectiveSet w = LoadObjectives(R"(WANDERING_WARNING ( 100 0 -200 50 ) PLAYER_INIT ( 2 ( 0 0 0 ) ( 0 0 0 ) 1 100 )
                             RESTORE_ANIMS ( "doors" ( "hangar1" "door#" "open" ) ) EXECUTE_ANIMS "smoke")");
  EXPECT_FLOAT_EQ(w.wanderRadiusSq, 2500.0f);
  EXPECT_FLOAT_EQ(w.wanderCentre.z, -200.0f);
  EXPECT_EQ(w.startMode, 2);
  EXPECT_EQ(w.restoreAnims, (std::vector<std::string>{"doors", "open"}));
  EXPECT_EQ(w.executeAnims, (std::vector<std::string>{"smoke"}));
  EXPECT_FLOAT_EQ(LoadObjectives("WANDERING_WARNING ( 100 0 -200 )").wanderRadiusSq, 0.0f);
}

TEST_F(Objectives, ThirtyOneObjectivesYieldThirty) {
  std::string text;
  for (int i = 1; i <= 31; ++i) text += "OBJECTIVE" + std::to_string(i) + " ( \"o\" \"t\" \"\" \"\" ) ";
  EXPECT_EQ(LoadObjectives(text).Count(), 30);
}

TEST_F(Objectives, TimelineOfWakeNapSleepAndEnd) {
  CObjectiveSet s = LoadObjectives(R"(
    OBJECTIVE1 ( "a" "Dormant" "" "" BEGIN_DORMANT ( 2.0 3.0 1.0 -1.0 ) WAKE_OBJECTIVE_WHEN_I_SLEEP ( 3 ) )
    OBJECTIVE2 ( "b" "Timed" "" "" BEGIN_DORMANT ( 0.5 -1.0 -1.0 2.0 ) WAKE_OBJECTIVE_WHEN_I_COMPLETE ( 4 ) )
    OBJECTIVE3 ( "c" "Woken by a sleep" "" "" BEGIN_DORMANT ( -1.0 -1.0 -1.0 -1.0 ) )
    OBJECTIVE4 ( "d" "Waits for 2" "" "" BEGIN_DORMANT ( -1.0 -1.0 -1.0 -1.0 ) TICK_DEPENDS_ON_OBJ 2 ))");
  struct Step {
    float t;
    int states[4];
  } const kTimeline[] = {
      {0.25f, {OBJ_DORMANT, OBJ_DORMANT, OBJ_DORMANT, OBJ_DORMANT}},
      {0.75f, {OBJ_DORMANT, OBJ_AWAKE, OBJ_DORMANT, OBJ_DORMANT}},
      {2.25f, {OBJ_AWAKE, OBJ_AWAKE, OBJ_DORMANT, OBJ_DORMANT}},
      {2.75f, {OBJ_AWAKE, OBJ_DONE, OBJ_DORMANT, OBJ_AWAKE}},    // 0.5 + 2.0 awake
      {5.25f, {OBJ_SLEEPING, OBJ_DONE, OBJ_AWAKE, OBJ_AWAKE}},   // nap after 3 s awake wakes 3
      {6.25f, {OBJ_AWAKE, OBJ_DONE, OBJ_AWAKE, OBJ_AWAKE}},      // 1 s asleep
  };
  float t = 0.0f;
  for (const Step& step : kTimeline) {
    while (t < step.t) {
      s.Update(0.25f);
      t += 0.25f;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.At(i).state, step.states[i]) << "objective " << i + 1 << " at " << t;
  }
}

TEST_F(Objectives, OneCompletionAFrameAndTheOutcomeRules) {
  Node("gun_a", 0, 0);
  Node("gun_b", 0, 0);
  dwNode* jet = Node("jet", 1000, 0);
  CObjectiveSet s = LoadObjectives(R"(
    OBJECTIVE1 ( "a" "Guns" "" "" PRIMARY 1 WON 1 INACTIVE1 "gun_a" INACTIVE2 "gun_b" INACTIVE_COMPLETION_COUNT 1 )
    OBJECTIVE2 ( "b" "Reach" "" "" PRIMARY 1 WON 1 TRAVELERS ( "jet" 1 ( 0.0 0.0 0.0 ) 50.0 1 ) )
    OBJECTIVE3 ( "c" "Lost it" "" "" LOST 1 INACTIVE1 "tower" )
    OBJECTIVE4 ( "d" "Instant" "" "" INSTANTWIN 1 ))");
  // The tower does not exist: objective 3 counts it as switched off and is done first.
  ObjectiveEvents ev = s.Update(0.1f);
  EXPECT_EQ(ev.completed, 2);
  EXPECT_EQ(ev.ended, 2);
  EXPECT_FLOAT_EQ(ev.endDelay, 3.0f);
  // A forced objective and one that passes in the same frame: one a frame, lower index first.
  EXPECT_TRUE(s.Force(0));
  dwObject3DTranslate(jet, 10, 0, 0);
  dwNodeUpdateQueued();
  ev = s.Update(0.1f);
  EXPECT_EQ(ev.completed, 0);
  EXPECT_EQ(ev.ended, 0);   // objective 2 is a primary WON objective still open
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "gun_a")->flags & dwFlag::active, 0u);
  ev = s.Update(0.1f);
  EXPECT_EQ(ev.completed, 1);
  EXPECT_EQ(ev.ended, 1);
  EXPECT_FLOAT_EQ(ev.endDelay, 3.0f);
  // An objective without a test completes only when forced; INSTANTWIN ends at once.
  EXPECT_EQ(s.Update(0.1f).completed, -1);
  EXPECT_FALSE(s.Force(4));
  EXPECT_FALSE(s.Force(-1));
  EXPECT_FALSE(s.Force(0));   // already done
  EXPECT_TRUE(s.Force(3));
  ev = s.Update(0.1f);
  EXPECT_EQ(ev.ended, 1);
  EXPECT_FLOAT_EQ(ev.endDelay, 0.1f);
}

// What the inset's review of the mission targets reads and steps over: the
// awake objectives the player is shown that have a view, forward and back
// round the list; an anim the mission's anims do not hold gives no view.
TEST_F(Objectives, TheReviewStepsOverTheOpenTargetsWithAView) {
  CObjectiveSet& s = Mission().Objectives();
  s = LoadObjectives(R"(
    REVIEW_SOUND "snd_review"
    OBJECTIVE1 ( "a" "Seen" "" "" VIEW_OBJ_POS ( 1 2 3 ) READ_SOUND ( "snd_a" 4 ) )
    OBJECTIVE2 ( "b" "No view" "" "" VIEW_ANIMATION "not_loaded" )
    OBJECTIVE3 ( "c" "Later" "" "" VIEW_OBJ_POS ( 1 2 3 ) BEGIN_DORMANT ( 5.0 ) )
    OBJECTIVE4 ( "d" "Hidden" "" "" INVISIBLE 1 VIEW_OBJ_POS ( 1 2 3 ) )
    OBJECTIVE5 ( "e" "Seen too" "" "" VIEW_OBJ_POS ( 4 5 6 ) READ_SOUND "snd_e" ))");
  EXPECT_EQ(s.reviewSound, "snd_review");
  EXPECT_EQ(s.At(0).readSound, "snd_a");
  EXPECT_EQ(s.At(4).readSound, "snd_e");
  EXPECT_EQ(s.At(1).hasView, 0);
  EXPECT_EQ(s.At(1).reviewAnim, nullptr);
  EXPECT_EQ(Mission().CountOpenObjectives(), 2);
  CMission& m = Mission();
  qVec3 eye{};
  int valid = 0;
  EXPECT_EQ(m.ReviewObjective(999, 0, nullptr, &valid, &eye, nullptr), 0) << "the first open one";
  EXPECT_EQ(valid, 1);
  EXPECT_FLOAT_EQ(eye.y, 2.0f + 20.0f) << "no eye given: above and behind the view point";
  EXPECT_EQ(m.ReviewNextObjective(), 4);
  EXPECT_EQ(m.ReviewNextObjective(), 0) << "round the list";
  EXPECT_EQ(m.ReviewObjective(0, -1, nullptr, nullptr, nullptr, nullptr), 4) << "backward round the list";
  EXPECT_EQ(m.ReviewObjective(1004, 0, nullptr, nullptr, nullptr, nullptr), 4) << "the one shown, again";
  s.Wake(2);
  EXPECT_EQ(Mission().CountOpenObjectives(), 3);
  EXPECT_EQ(m.ReviewNextObjective(), 0);
  EXPECT_EQ(m.ReviewNextObjective(), 2) << "a woken one joins the review";
  s.At(0).state = s.At(2).state = s.At(4).state = OBJ_DONE;
  EXPECT_EQ(Mission().CountOpenObjectives(), 0);
  EXPECT_EQ(m.ReviewNextObjective(), -1) << "nothing left open";
  EXPECT_EQ(m.ReviewIndex(), -1);
  s.Clear();
}

TEST(FlattenText, LineBreaks) {
  const std::pair<const char*, const char*> kCases[] = {
      {"\n\nLeading", "Leading"},     {"a\n\n\nb", "a b"},      {"a \nb", "a b"},
      {"a\n b", "a b"},               {"trailing\n", "trailing"}, {"", ""},
      {"no breaks here", "no breaks here"},
  };
  for (const auto& [in, out] : kCases) EXPECT_EQ(FlattenText(in), out) << '"' << in << '"';
}

}  // namespace

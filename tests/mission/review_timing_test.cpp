// The mission file's review timing (read time, objective and review delays)
// and the debriefing's sound that the objectives woken and completed choose.
#include <gtest/gtest.h>

#include <string>

#include "objectives_fixture.h"

namespace {

using ReviewTiming = ObjectivesTest;

// Key values -> the objectives' read time, the first review after the start
// and the next one after a completion at 25 s on the objective clock.
TEST_F(ReviewTiming, KeysSetWhenTheNextReviewComes) {
  struct Case {
    const char* keys;
    float readTime, firstReview, afterCompletion;
  };
  const Case kCases[] = {
      {"", 10.0f, 10.0f, 35.0f},
      {"READ_TIME 6 OBJECTIVE_DELAY 5 REVIEW_DELAY 8", 6.0f, 5.0f, 33.0f},
      {"OBJECTIVE_DELAY 0 REVIEW_DELAY 2.5", 10.0f, 0.0f, 27.5f},
      {"READ_TIME \"long\" OBJECTIVE_DELAY ( 1 2 ) REVIEW_DELAY \"soon\"", 10.0f, 10.0f, 35.0f},
  };
  for (const Case& c : kCases) {
    CObjectiveSet s = LoadObjectives(std::string(c.keys) +
                           R"( OBJECTIVE1 ( "a" "Plain" "" "" ) OBJECTIVE2 ( "b" "Timed" "" "" READ_SOUND ( "snd_b" 4 ) ))");
    EXPECT_FLOAT_EQ(s.At(0).readTime, c.readTime) << c.keys;
    EXPECT_FLOAT_EQ(s.At(1).readTime, 4.0f) << c.keys << ": READ_SOUND's own time";
    s.BeginReview();
    EXPECT_EQ(s.reviewState, CObjectiveSet::REVIEW_STARTED) << c.keys;
    EXPECT_FLOAT_EQ(s.nextReviewTime, c.firstReview) << c.keys;
    ASSERT_EQ(s.Force(1), 1);
    const ObjectiveEvents ev = s.Update(0.1f);
    ASSERT_EQ(ev.completed, 1) << c.keys;
    s.ReviewAfterCompletion(ev.completed, 25.0f);
    EXPECT_EQ(s.reviewState, CObjectiveSet::REVIEW_COMPLETED) << c.keys;
    EXPECT_EQ(s.currentObjective, 1) << c.keys;
    EXPECT_FLOAT_EQ(s.nextReviewTime, c.afterCompletion) << c.keys;
  }
}

TEST_F(ReviewTiming, AMissionWithoutTheKeysDoesNotInheritThePreviousOnes) {
  CObjectiveSet s = LoadObjectives(R"(READ_TIME 3 OBJECTIVE_DELAY 1 REVIEW_DELAY 2 OBJECTIVE_SOUND "snd_obj")");
  EXPECT_EQ(s.objectiveSound, "snd_obj");
  std::string error;
  qRdrNode* next = qrdtParse("( OBJECTIVE1 ( \"a\" \"Plain\" \"\" \"\" ) )", "objectives.qrd", &error);
  ASSERT_NE(next, nullptr) << error;
  s.Load(next);
  qRdrFree(next);
  EXPECT_FLOAT_EQ(s.readTime, 10.0f);
  EXPECT_FLOAT_EQ(s.At(0).readTime, 10.0f);
  EXPECT_FLOAT_EQ(s.objectiveDelay, 10.0f);
  EXPECT_FLOAT_EQ(s.reviewDelay, 10.0f);
  EXPECT_EQ(s.objectiveSound, "");
}

// The last objective that woke or completed with a debriefing sound names
// it; one without a sound of its own leaves the choice as it was.
TEST_F(ReviewTiming, TheObjectivesChooseTheDebriefingsSound) {
  CObjectiveSet s = LoadObjectives(R"(
    OBJECTIVE1 ( "a" "First" "" "" COMPLETED_SET_DEBRIEF_SOUND_GROUP ( "snd_first_done" ) )
    OBJECTIVE2 ( "b" "Later" "" "" BEGIN_DORMANT ( 1.0 ) WAKEUP_SET_DEBRIEF_SOUND_GROUP ( "snd_later_up" )
                 COMPLETED_SET_DEBRIEF_SOUND_GROUP "snd_later_done" )
    OBJECTIVE3 ( "c" "Silent" "" "" ))");
  EXPECT_EQ(s.debriefSound, "") << "nothing chosen before an objective wakes or completes";
  s.Force(0);
  s.Update(0.1f);
  EXPECT_EQ(s.debriefSound, "snd_first_done");
  s.Update(1.0f);
  ASSERT_EQ(s.At(1).state, OBJ_AWAKE);
  EXPECT_EQ(s.debriefSound, "snd_later_up") << "a wake chooses too";
  s.Force(2);
  s.Update(0.1f);
  EXPECT_EQ(s.debriefSound, "snd_later_up") << "an objective without a sound keeps the choice";
  s.Force(1);
  s.Update(0.1f);
  EXPECT_EQ(s.debriefSound, "snd_later_done") << "the element alone, not in a list, names it too";
  s.Clear();
  EXPECT_EQ(s.debriefSound, "");
}

}  // namespace

// Instant action to a kill in every theatre, through the real program: from
// the new-game screen into the theatre's mission 99, the nearest target (N)
// locked, the radar missile (F4) fired, the enemy destroyed, and the sortie
// left into the instant-action debriefing, whose page counts the kill and
// the hit.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "instant_pages.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace instant;

class InstantKill : public ::testing::TestWithParam<int> {};

// Every vehicle the mission places flies (none is left inert without a net
// to follow), the player's missile kills what N locked, and the debriefing
// page follows a flight over the theatre's own ground.
TEST_P(InstantKill, AMissileKillsTheNearestTargetAndTheDebriefingCountsIt) {
  const int theatre = GetParam();
  const std::string mission = Mission(theatre);
  RunFolder folder;
  Prepare(folder);
  const std::string script = ToFight(theatre) + PastBriefing(mission) + script::On(mission + ": the player starts") +
                             "@20 key N\n" + script::On("HUD: locked") + "@10 key F4\n@20 press Left Ctrl\n" +
                             "@24 release Left Ctrl\n" + script::On("): destroyed") + "@60 key Escape\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  const std::string aborted = mission + " lost, aborted";
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", aborted, "state: CQIADebriefSubState", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitUntil([&] { return Look(dumps, theatre).debriefing; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_EQ(out.find("): state 3 at"), std::string::npos) << "a placed vehicle stays inert\n" << out;
  const size_t killed = out.find("): destroyed");
  ASSERT_NE(killed, std::string::npos) << out;
  EXPECT_LT(killed, out.find(aborted)) << out;
  EXPECT_EQ(out.find("vehicle f18_00 (f18): destroyed"), std::string::npos) << out;
  EXPECT_EQ(DebriefValue(out, "ENEMY_KEL_AIR") + DebriefValue(out, "ENEMY_KEL_GND"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_EXPENDED"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_HIT"), 1) << out;
  const Seen seen = Look(dumps, theatre);
  EXPECT_EQ(seen.ground, theatre) << "the flight is not over the theatre's own ground";
  EXPECT_TRUE(seen.resume) << "a sortie left by the player offers RESUME";
}

INSTANTIATE_TEST_SUITE_P(Theatres, InstantKill, ::testing::Values(0, 1, 2));

}  // namespace

// Instant action in the real program: from the new-game screen to the
// theatre page, a theatre chosen, FIGHT into that theatre's own mission 99,
// and out of the flight into the instant-action debriefing, which offers
// RESUME only when the player left the sortie himself.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "instant_pages.h"
#include "pages.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace instant;

class InstantTheatre : public ::testing::TestWithParam<int> {};

// Escape leaves the sortie: the debriefing offers RESUME. Each theatre flies
// over its own ground: snow, sand, forest.
TEST_P(InstantTheatre, FightFliesTheTheatresMissionAndLeavingItShowsTheDebriefing) {
  const int theatre = GetParam();
  RunFolder folder;
  Prepare(folder);
  std::string script = ToFight(theatre) + PastBriefing(Mission(theatre)) +
                       script::On(Mission(theatre) + ": the player starts") + "@40 key Escape\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", Mission(theatre) + " lost, aborted", "state: CQIADebriefSubState",
                                    kRunLimit))
      << folder.Logs();
  // The page's first frames are presented after its state is entered.
  ASSERT_TRUE(game.WaitUntil([&] { return Look(dumps, theatre).debriefing; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("instant action: FIGHT in campaign " + std::to_string(theatre + 1)), std::string::npos) << out;
  const Seen seen = Look(dumps, theatre);
  EXPECT_TRUE(seen.theatrePage) << "no frame shows the theatre page with theatre " << theatre << " chosen";
  EXPECT_EQ(seen.ground, theatre) << "the flight is not over the theatre's own ground";
  EXPECT_TRUE(seen.debriefing);
  EXPECT_TRUE(seen.resume) << "an aborted sortie offers RESUME";
  EXPECT_EQ(folder.Read("draxil.err").find("BadCommand"), std::string::npos) << folder.Read("draxil.err");
}

INSTANTIATE_TEST_SUITE_P(Theatres, InstantTheatre, ::testing::Values(0, 1, 2));

// A dive into the ground ends the sortie lost: the debriefing counts the
// loss and offers no RESUME; RESTART leads back to the instant-action choices.
TEST(InstantAction, ACrashEndsTheSortieAndRestartLeadsBackToTheChoices) {
  RunFolder folder;
  Prepare(folder);
  std::string script = ToFight(0) + PastBriefing("mission 199") +
                       script::On("mission 199: the player starts") + "@30 press Up\n" +
                       script::On("instant-action debriefing: mission 199 lost\n") + "+0 release Up\n" +
                       script::OnState("CQIADebriefSubState") + Click(500, kRestart);
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "state: CQIADebriefSubState", "state: CQIAFSubState", kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find(" ALLIED_TOT_AIR=1 ALLIED_KEL_AIR=1 "), std::string::npos) << out;
  EXPECT_EQ(out.find("aborted"), std::string::npos) << out;
  const Seen seen = Look(dumps, 0);
  EXPECT_TRUE(seen.debriefing);
  EXPECT_FALSE(seen.resume) << "a finished sortie offers no RESUME";
}

// RESUME goes back into the sortie; MAIN MENU asks first, and FIGHT in the
// same theatre from the menus over the paused flight flies it again on the
// world already loaded.
TEST(InstantAction, ResumeFliesOnAndFightOverThePausedSortieRestartsIt) {
  RunFolder folder;
  Prepare(folder);
  std::string script = ToFight(0) + PastBriefing("mission 199") +
                       script::On("mission 199: the player starts") + "@20 key Escape\n" +
                       script::OnState("CQIADebriefSubState") + Click(500, kResume) + script::OnState("CDCoreState") +
                       "@20 key Escape\n" + script::OnState("CQIADebriefSubState") + Click(500, kDebriefMainMenu) +
                       script::On("message box: ") + Click(0, pages::kYes) + script::OnState("CQMainMenuSubState") + Click(500, kNewGame) +
                       script::OnState("CQNewGameSubState") + Click(300, kInstantAction) +
                       script::OnState("CQIAFSubState") + Click(500, kFight);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 199 restarted", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "mission 199 restarted", "state: CDCoreState", kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  const std::string aborted = "instant-action debriefing: mission 199 lost, aborted";
  const size_t first = out.find(aborted);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(aborted, first + 1), std::string::npos) << "the resumed sortie was not left again\n" << out;
  EXPECT_EQ(out.find("mission 199 loaded", out.find("mission 199 loaded") + 1), std::string::npos)
      << "the world was loaded again\n" << out;
}

// The option pages' choices reach the mission: the player page's SOLO leaves
// the wingman at home, the enemy page's ALL ground targets brings the tanks.
TEST(InstantAction, TheOptionPagesChoicesReachTheMission) {
  RunFolder folder;
  Prepare(folder);
  std::string script = script::kToMainMenu + Click(0, kNewGame) + script::OnState("CQNewGameSubState") +
                       Click(300, kInstantAction) + script::OnState("CQIAFSubState") + Click(500, kPlayerOptions) +
                       script::OnState("CQIAF_SUB1") + Click(500, kOptionsBack) + script::OnState("CQIAFSubState") +
                       Click(500, kEnemyOptions) + script::OnState("CQIAF_SUB2") + Click(500, kGroundTargets) +
                       Click(1000, kOptionsBack) + script::OnState("CQIAFSubState") + Click(500, kFight);
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "mission 199 loaded", &out)) << folder.Logs();
  EXPECT_EQ(out.find("wingman_01"), std::string::npos) << out;
  EXPECT_EQ(out.find("map: no map"), std::string::npos) << "the theatre's map file was not found\n" << out;
  EXPECT_NE(out.find("tank_01 (tank)"), std::string::npos) << out;
  EXPECT_NE(out.find("frigate_01 (frigate)"), std::string::npos) << out;
}

}  // namespace

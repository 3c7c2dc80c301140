// The air AI in the real program: in the first mission the enemy fighter
// leaves its place over the runway on its patrol through the flight model and
// turns to attack the wingman, which has joined the player and holds formation.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

TEST(AirAi, TheFighterLeavesItsPatrolToAttackWhileTheWingmanHoldsFormation) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // The player flies straight on towards the fighter's patrol.
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             script::On("ai: wingman_01 wingman state 1") + script::On("ai: fencer_01 attacks");
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=30"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "ai: fencer_01 attacks", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  // The fighter turned on an enemy of the player's side.
  EXPECT_NE(out.find("ai: fencer_01 attacks wingman_01"), std::string::npos) << out;
  // The wingman joined the player and stayed with him: no rejoin after it.
  const size_t joined = out.find("ai: wingman_01 wingman state 1");
  EXPECT_NE(joined, std::string::npos) << out;
  EXPECT_EQ(out.find("ai: wingman_01 wingman state 4"), std::string::npos) << out;
  EXPECT_EQ(out.find("ai: wingman_01 wingman state 3"), std::string::npos) << out;
}

}  // namespace

// Stores in the real program, without the console: in campaign 1 mission 1
// the player selects the bombs' station, drops its four bombs in a row over
// the hangars, two of them go down and the second objective completes; the
// debriefing counts the bombs and the hits in the missiles' row and the
// hangars among the enemy's lost sites.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The debriefing's value of a key, -1 when it is missing.
int Count(const std::string& out, const std::string& key) {
  const size_t at = out.find(" " + key + "=");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
}

// One press of the trigger at frame @n after the mark: fire acts on a new press.
std::string Fire(int frame) {
  return "@" + std::to_string(frame) + " press Left Ctrl\n@" + std::to_string(frame + 4) + " release Left Ctrl\n";
}

TEST(Stores, BombsDroppedOnTheHangarsCompleteTheSecondObjective) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // The side view shows the stores under the wings; F2 selects station 1,
  // the bombs. The jet flies level along the hangars' line at 40 units: a
  // bomb lands some 300 units on, so the row goes from 300 units short of
  // the first hangar. Then the stick forward ends the sortie in the ground.
  std::string script = script::kFastStart + script::On("mission 101: the player starts") + "@20 key F11\n@30 key F2\n" +
                       Fire(650) + Fire(690) + Fire(730) + Fire(770) +
                       script::On("objective 2 complete: Hangars destroyed") + "@10 press Up\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=10"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 lost", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  // The four bombs in the missiles' row (bombs that do not glide count there),
  // none in the shells' or the guided bombs'; each hit destroyed a hangar.
  for (const char* line : {" MISSILES_EXPENDED=4 ", " SHELLS_EXPENDED=0 ", " BOMBS_EXPENDED=0 "})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  const int hits = Count(out, "MISSILES_HIT"), sites = Count(out, "ENEMY_KEL_SITES");
  EXPECT_GE(hits, 2) << out;
  EXPECT_EQ(sites, hits) << out;
  EXPECT_EQ(Count(out, "ENEMY_TOT_SITES"), sites) << out;
  EXPECT_EQ(folder.Read("draxil.err").find("weapons.qrd"), std::string::npos) << folder.Read("draxil.err");
}

}  // namespace

// Combat in the real program, without the console: a jet that fires its
// cannon on the way down and flies into the ground is lost with its death
// anim, the mission ends lost and the debriefing follows with the rounds
// fired and the loss in the aircraft row.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// F10 opens the Game menu on its first item; two down is Fast Start.
const std::string kFastStart = script::kToMainMenu + "+0 key F10\n+0 key Down\n+0 key Down\n+0 key Return\n";

TEST(Combat, ACrashIntoTheGroundLosesTheMissionAndTheDebriefingFollows) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Once flying, the stick forward until the jet meets the ground 400 m below.
  std::string script = kFastStart + script::On("mission 101: the player starts") +
                       "@30 press Up\n@40 press Space\n@100 release Space\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 lost", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const std::string err = folder.Read("draxil.err");
  // The mission's weapons and the death anims loaded without a fault.
  for (const char* fault : {"weapons.qrd", "Corrupt animation", "Animation node not found"})
    EXPECT_EQ(err.find(fault), std::string::npos) << fault << "\n" << err;
  // The player's own jet: one allied aircraft lost, by the player; no ground vehicle.
  EXPECT_NE(out.find(" ALLIED_TOT_AIR=1 ALLIED_KEL_AIR=1 "), std::string::npos) << out;
  EXPECT_NE(out.find(" ALLIED_TOT_GND=0 "), std::string::npos) << out;
  // A second of fire at 20 rounds a second, each counted once.
  const size_t shells = out.find(" SHELLS_EXPENDED=");
  ASSERT_NE(shells, std::string::npos) << out;
  const int fired = std::atoi(out.c_str() + shells + 17);
  EXPECT_GE(fired, 15) << out;
  EXPECT_LE(fired, 21) << out;
}

}  // namespace

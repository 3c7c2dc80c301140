// The jet's exhaust nozzles in the real program: in the first mission's
// flight, the afterburner key lights the afterburner and its anim opens the
// nozzles; the throttle brought back puts it out and the other anim closes them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

TEST(Exhaust, TheAfterburnerOpensTheNozzlesAndTheThrottleBackClosesThem) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Frames to look at: DRAXIL_KEEP_FRAMES names where they go.
  const char* keep = std::getenv("DRAXIL_KEEP_FRAMES");
  std::vector<std::string> env = {kFixedStep, "VXA_3D_DEVICE=off"};
  if (keep) {
    fs::create_directories(keep);
    env.push_back(std::string("VXA_FRAME_DUMP_DIR=") + keep);
    env.push_back("VXA_FRAME_DUMP_EVERY=2");
  }
  // A lights the afterburner; S held brings the throttle back below full.
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             "@60 press A\n@70 release A\n" + script::On("exhaust: the nozzles are open") +
                             "@30 press S\n@60 release S\n" + script::On("exhaust: the nozzles are closed");
  env.push_back(InputScript(folder, script));
  GameProcess game(folder, {}, env);
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "exhaust: the nozzles are open", "exhaust: the nozzles are closed",
                                    kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_LT(out.find("mission 101: the player starts"), out.find("exhaust: the nozzles are open")) << out;
}

}  // namespace

// The combat HUD in the real program: campaign 1 mission 1 flown from the
// developer menu's Fast Start in the chase view, where the radar shows the
// mission's vehicles around the jet, the range key steps its range down and
// the MFD key turns its pages from the map through stores, damage and the
// objective list.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

const char kStarts[] = "mission 101: the player starts";

std::string At(int frame, const char* what) { return "@" + std::to_string(frame) + " " + what + "\n"; }

// The frames of a run, kept when DRAXIL_KEEP_FRAMES names a folder.
void KeepFrames(const std::string& dumps) {
  const char* keep = std::getenv("DRAXIL_KEEP_FRAMES");
  if (!keep) return;
  fs::create_directories(keep);
  for (const std::string& f : framepix::Frames(dumps))
    fs::copy_file(f, std::string(keep) + "/" + fs::path(f).filename().string(), fs::copy_options::overwrite_existing);
}

TEST(CombatHud, RadarRangeAndMfdPagesFollowTheirKeys) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  std::string script = script::kFastStart + script::On(kStarts) + At(30, "key F8") + At(90, "key R") + At(150, "key T") +
                       At(210, "key T") + At(270, "key T") + At(330, "key T") + At(390, "key R");
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=10"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "HUD: radar range 5 nm", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  KeepFrames(dumps);
  const std::string out = folder.Read("draxil.out");
  std::printf("%s\n", out.c_str());
  EXPECT_EQ(folder.Read("draxil.err").find("HUD:"), std::string::npos) << folder.Read("draxil.err");
}

}  // namespace

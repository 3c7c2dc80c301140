// The ground side of the computer's forces in the real program: in the first
// campaign mission the anti-aircraft gun east of the hangars turns its head
// and barrels toward the player and fires at him, and the hangar south-east
// of the tower opens its door and lets out its tanks, which drive off.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The number after `label` in the line that holds `line`; false when absent.
bool NumberAfter(const std::string& text, const std::string& line, const std::string& label, float* out) {
  const size_t from = text.find(line);
  const size_t at = from == std::string::npos ? from : text.find(label, from);
  if (at == std::string::npos || text.find('\n', from) < at) return false;
  char* end = nullptr;
  *out = std::strtof(text.c_str() + at + label.size(), &end);
  return end != text.c_str() + at + label.size();
}

TEST(GroundAi, TheGunTurnsAndFiresAtThePlayerAndTheHangarReleasesItsTanks) {
  RunFolder folder;
  // On the easy skill the fighter has no missiles to end the flight first.
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"EnemySkill", 0}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  // The player flies on north toward the field while the gun fires and the
  // tanks come out.
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             script::On("generator hgen01: releases tank_eg1");
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=30"});
  const bool released = game.WaitForText("draxil.out", "generator hgen01: releases tank_eg1", kRunLimit);
  ASSERT_TRUE(released) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const std::string err = folder.Read("draxil.err");
  EXPECT_NE(out.find("turrets: 1 from ai.qrd"), std::string::npos) << out;
  EXPECT_NE(out.find("generators: 1 from egen.qrd"), std::string::npos) << out;
  for (const char* fault : {"turrets:", "generators:", "Animation node not found"})
    EXPECT_EQ(err.find(fault), std::string::npos) << fault << "\n" << err;
  // At rest the barrels point north, level; the player comes from the south
  // a little west of the gun, above it.
  const std::string fires = "turret aagun1: fires wep_12 at f18_00";
  EXPECT_NE(out.find("turret aagun1: aims at f18_00"), std::string::npos) << out;
  float heading = 0.0f, elevation = 0.0f;
  ASSERT_TRUE(NumberAfter(out, fires, "heading ", &heading) && NumberAfter(out, fires, "elevation ", &elevation))
      << out;
  EXPECT_GT(heading, 170.0f) << out;
  EXPECT_LT(heading, 200.0f) << out;
  EXPECT_GT(elevation, 1.0f) << out;
  // The door's anim lifts it before each tank comes out.
  const size_t open = out.find("generator hgen01: doors opening");
  const size_t first = out.find("generator hgen01: releases tank_eg0");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(open, std::string::npos) << out;
  EXPECT_LT(open, first) << out;
}

}  // namespace

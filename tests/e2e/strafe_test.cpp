// The cannon against a ground target in the real program: in campaign 1
// mission 1 the player dives on the tank beyond the hangars, the guns aim at
// it within their spread, the burst's tracers streak ahead and its rounds
// kill it, and it goes up in a fireball; the debriefing counts the tank among
// the enemy's ground losses, killed by the player.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

const char kKill[] = "vehicle tank_01 (tank): destroyed";

// The pixels of a frame's rectangle [x0, x1) x [y0, y1) of the colour; 0 for
// a frame that cannot be read.
int Pixels(const std::string& file, int x0, int y0, int x1, int y1, bool (*colour)(const framepix::Rgb&)) {
  PlatBitmap b;
  std::string error;
  if (!platBitmapLoadPng(file.c_str(), &b, &error)) return 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += colour(framepix::At(b, x, y));
  return n;
}

// A frame shows a tracer when its glow lies ahead of the nose, above the
// instrument panel, where the burst streaks from the muzzle to the target.
bool ShowsTracer(const std::string& file) {
  const auto glow = [](const framepix::Rgb& c) { return c.r > 200 && c.g > 160 && c.b < 150 && c.r - c.b > 90; };
  return Pixels(file, 290, 120, 350, 245, glow) >= 10;
}

// A frame shows the kill's fireball when its orange fills a patch round the
// tank, below the crosshair beyond the hangar's roof: neither the yellow of
// the tracers nor the grey of the shells' puffs.
bool ShowsFireball(const std::string& file) {
  const auto orange = [](const framepix::Rgb& c) {
    return c.r > 180 && c.g > 100 && c.g < 180 && c.b < 90 && c.r - c.g > 40;
  };
  return Pixels(file, 260, 170, 340, 250, orange) >= 25;
}

TEST(Strafe, TheCannonKillsTheTankAndTheDebriefingCountsIt) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Level at 40 units until some 300 units short of the tank, then the nose
  // down into a dive steep enough to pass over the hangars' roofs, and the
  // burst from some 200 units out. The fighter's missile downs the jet some
  // ten frames after the kill, and the stick forward would end the sortie in
  // the ground all the same.
  const int burst = 1190;
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             "@1000 press Up\n@1080 release Up\n@" + std::to_string(burst) + " press Space\n" +
                             script::On(kKill) + "+0 release Space\n@1 press Down\n@100 release Down\n@130 press Up\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 lost", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  EXPECT_TRUE(game.Wait(kRunLimit, nullptr)) << folder.Logs();

  const std::string out = folder.Read("draxil.out");
  // The guns aimed at the tank, and at nothing of the player's side.
  const size_t aimed = out.find("guns: aim at vehicle tank_01 (tank)");
  ASSERT_NE(aimed, std::string::npos) << out;
  EXPECT_LT(aimed, out.find(kKill)) << out;
  for (const char* friend_ : {"guns: aim at vehicle wingman_01", "guns: aim at vehicle acarrier_01"})
    EXPECT_EQ(out.find(friend_), std::string::npos) << friend_;
  // The tank is the one ground loss of the enemy's, by the player; at 2 a
  // round its 40 health took 20 hits.
  EXPECT_EQ(DebriefValue(out, "ENEMY_TOT_GND"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "ENEMY_KEL_GND"), 1) << out;
  const int hit = DebriefValue(out, "SHELLS_HIT");
  EXPECT_GE(hit, 20) << out;
  EXPECT_LE(hit, DebriefValue(out, "SHELLS_EXPENDED")) << out;

  // Tracers in the frames of the burst; before it only now and then one of
  // the enemy's rounds. A round leaves every third frame, and every fifth
  // frame is dumped.
  const uint64_t start = folder.FrameOfOn("mission 101: the player starts"), kill = folder.FrameOfOn(kKill);
  ASSERT_GT(start, 0u);
  ASSERT_GT(kill, start + burst + 50) << "the burst lasts a second at least";
  // Of the frames from..to-1 that were dumped, those that show it.
  const auto showing = [&](bool (*shows)(const std::string&), uint64_t from, uint64_t to, int* dumped) {
    int n = 0;
    *dumped = 0;
    for (uint64_t f = from; f < to; ++f) {
      const std::string file = framepix::FrameFile(dumps, f);
      if (!fs::exists(file)) continue;
      ++*dumped;
      n += shows(file);
    }
    return n;
  };
  int before = 0, during = 0;
  EXPECT_LE(showing(ShowsTracer, start + 1000, start + burst - 5, &before), 3) << "of " << before << " frames before the burst";
  EXPECT_GE(showing(ShowsTracer, start + burst + 5, kill, &during), during / 4) << "of " << during << " frames of the burst";
  EXPECT_GE(during, 10);

  // The fireball where the tank was, in the frames after the kill while the
  // jet still flies, and nowhere near it during the burst.
  int after = 0, fired = 0;
  const int burning = showing(ShowsFireball, kill + 1, kill + 9, &after);
  EXPECT_GE(after, 1);
  EXPECT_EQ(burning, after) << "of " << after << " frames after the kill";
  EXPECT_EQ(showing(ShowsFireball, start + burst, kill + 1, &fired), 0) << "of " << fired << " frames of the burst";
}

}  // namespace

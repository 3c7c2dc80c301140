// The red glow of a changed station in the real program: on the loadout over
// the runway, a click changes station 4's stores, and in the 3-D view of the
// jet the new stores glow red and fade back to their own colours.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Station 4's "2 AAM-H" (its choice 1) on the 640x480 page.
constexpr pages::Point kStation4AirToAir{582, 89};

// The glow's red, far from the jet's greys and the deck's colours.
int GlowPixels(const PlatBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const framepix::Rgb c = framepix::At(b, x, y);
      n += c.r > 150 && c.r > c.g + 80 && c.r > c.b + 80;
    }
  return n;
}

TEST(LoadoutGlow, AChangedStationGlowsRedOnTheJetAndFades) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const char* keep = std::getenv("DRAXIL_KEEP_FRAMES");
  const std::string dumps = keep ? std::string(keep) : folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             "@10 key G\n@20 key F\n" + script::On("ILS: on approach to runway") + "@40 key I\n" +
                             script::On("loadout: on deck") + pages::Click(300, kStation4AirToAir) +
                             script::On("loadout: station 3 gets weapon 4 x 2,");
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "loadout: station 3 gets weapon 4 x 2,", kRunLimit)) << folder.Logs();
  const uint64_t changed = framepix::LastFrame(dumps);
  // Three seconds of the fixed-step clock: the glow has gone.
  ASSERT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) > changed + 180; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));

  int before = -1, glowing = 0, after = -1;
  std::string glowFrame;
  for (const std::string& name : framepix::Frames(dumps)) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(name.c_str(), &b, &error) || b.width != 640) continue;
    const uint64_t n = std::strtoull(fs::path(name).stem().string().substr(6).c_str(), nullptr, 10);
    const int red = GlowPixels(b);
    if (n + 10 < changed) before = red;
    else if (n < changed + 60 && red > glowing) glowing = red, glowFrame = name;
    else if (n > changed + 150) after = red;
  }
  // The 320x240 view shows the jet nose-on: the stores' noses are a handful of pixels.
  EXPECT_GE(glowing, before + 4) << "the new stores glow red: " << glowFrame << " in " << dumps << folder.Logs();
  EXPECT_LT(after, glowing / 2) << "and fade back in " << dumps;
}

}  // namespace

// The cannon in the real program: a burst fired from the cockpit in campaign
// 1 mission 1 is seen as glowing tracers streaking ahead of the jet, and the
// tracers are gone once the rounds have landed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The tracer's glow (its material shows one colour whatever way it faces).
bool TracerColour(framepix::Rgb c) { return c.r > 200 && c.g > 160 && c.b < 150 && c.r - c.b > 90; }

// Tracer pixels in the band ahead of the nose, above the instrument panel:
// the rounds leave the muzzle under the pilot's eye and close on the gun line.
int TracerPixels(const std::string& file) {
  PlatBitmap b;
  std::string error;
  if (!platBitmapLoadPng(file.c_str(), &b, &error)) return -1;
  int n = 0;
  for (int y = 100; y < 245; ++y)
    for (int x = 290; x < 350; ++x) n += TracerColour(framepix::At(b, x, y));
  return n;
}

TEST(Tracers, ABurstIsSeenStreakingAheadOfTheJetUntilItsRoundsLand) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Nose down for a shallow dive, then a burst of almost two seconds.
  const int fireFrom = 90, fireTo = 200;
  std::string script = script::kFastStart + script::On("mission 101: the player starts") + "@10 press Up\n@80 release Up\n" +
                       "@" + std::to_string(fireFrom) + " press Space\n@" + std::to_string(fireTo) + " release Space\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.err", "the player starts\" came after frame", kRunLimit)) << folder.Logs();
  const uint64_t start = folder.FrameOfOn("mission 101: the player starts");
  // A round flies its 1200 units in two seconds: by then every tracer is gone.
  const uint64_t quiet = start + fireTo + 130;
  ASSERT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) >= quiet + 20; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  EXPECT_TRUE(game.Wait(kRunLimit, nullptr)) << folder.Logs();

  // The helicopter beside the field may fire a round or two of its own, so
  // the quiet stretches allow a few frames with a tracer.
  const auto framesShowing = [&](uint64_t from, uint64_t to) {
    int n = 0;
    for (uint64_t f = from; f < to; ++f) {
      const int pixels = TracerPixels(framepix::FrameFile(dumps, f));
      EXPECT_GE(pixels, 0) << "frame " << f << " cannot be read";
      n += pixels >= 10;
    }
    return n;
  };
  // A round is fired every third frame and glows large for a frame or two.
  const int from = fireFrom + 5, frames = fireTo - from;
  EXPECT_LE(framesShowing(start + 1, start + fireFrom), 3) << "frames with tracers before the burst";
  EXPECT_GE(framesShowing(start + from, start + fireTo), frames / 2) << "frames with tracers during the burst, of " << frames;
  EXPECT_LE(framesShowing(quiet, quiet + 20), 3) << "frames with tracers after the rounds landed";
}

}  // namespace

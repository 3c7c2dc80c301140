// The cannon in the real program: a burst fired from the cockpit in campaign
// 1 mission 1 is seen as glowing tracers streaking ahead of the jet toward
// the ladder's gun cross, and the tracers are gone once the rounds have landed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The tracer's glow (its material shows one colour whatever way it faces).
bool TracerColour(framepix::Rgb c) { return c.r > 200 && c.g > 160 && c.b < 150 && c.r - c.b > 90; }

// The HUD's two light-scheme greens, normal and bright (the gun cross takes
// the bright one while the aim ray meets the ground).
bool HudGreen(framepix::Rgb c) { return framepix::Near(c, {14, 196, 8}, 10) || framepix::Near(c, {120, 255, 100}, 10); }

// What a frame shows ahead of the nose, above the instrument panel: the
// tracer pixels and where the highest of them stands, and the gun cross.
struct Ahead {
  bool read = false;
  int tracer = 0, tracerX = 0, tracerTop = 0;
  bool cross = false;
  int crossX = 0, crossY = 0;
};

// The gun cross: its 3 x 3 centre dot, the ring 6 pixels out and nothing
// drawn between them.
bool CrossAt(const PlatBitmap& b, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (!HudGreen(framepix::At(b, x + dx, y + dy))) return false;
  const int ring[4][2] = {{0, -6}, {0, 6}, {-6, 0}, {6, 0}}, gap[4][2] = {{0, -3}, {0, 3}, {-3, 0}, {3, 0}};
  for (int i = 0; i < 4; ++i)
    if (!HudGreen(framepix::At(b, x + ring[i][0], y + ring[i][1])) || HudGreen(framepix::At(b, x + gap[i][0], y + gap[i][1])))
      return false;
  return true;
}

Ahead Look(const std::string& file) {
  Ahead a;
  PlatBitmap b;
  std::string error;
  if (!platBitmapLoadPng(file.c_str(), &b, &error)) return a;
  a.read = true;
  for (int y = 100; y < 245; ++y)
    for (int x = 290; x < 350; ++x) {
      if (!TracerColour(framepix::At(b, x, y))) continue;
      if (a.tracer++ == 0) a.tracerX = x, a.tracerTop = y;
    }
  for (int y = 60; y < 245 && !a.cross; ++y)
    for (int x = 200; x < 440 && !a.cross; ++x)
      if (CrossAt(b, x, y)) a.cross = true, a.crossX = x, a.crossY = y;
  return a;
}

TEST(Tracers, ABurstStreaksTowardTheGunCrossAndIsGoneOnceItsRoundsLand) {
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
  int crosses = 0, onTheLine = 0;
  const auto framesShowing = [&](uint64_t from, uint64_t to) {
    int n = 0;
    for (uint64_t f = from; f < to; ++f) {
      const Ahead a = Look(framepix::FrameFile(dumps, f));
      EXPECT_TRUE(a.read) << "frame " << f << " cannot be read";
      crosses += a.cross;
      if (a.tracer < 10) continue;
      ++n;
      // The streak runs up from the muzzle under the eye to where the rounds go.
      onTheLine += a.cross && std::abs(a.tracerX - a.crossX) <= 8 && a.tracerTop >= a.crossY - 4;
    }
    return n;
  };
  // A round is fired every third frame and glows large in the frame after;
  // further out it closes on the gun cross, which hides it.
  const int from = fireFrom + 5, frames = fireTo - from;
  EXPECT_LE(framesShowing(start + 1, start + fireFrom), 3) << "frames with tracers before the burst";
  const int during = framesShowing(start + from, start + fireTo);
  EXPECT_GE(during, frames / 4) << "frames with tracers during the burst, of " << frames;
  EXPECT_GE(onTheLine, during * 3 / 4) << "frames whose tracer closes on the gun cross, of " << during;
  EXPECT_LE(framesShowing(quiet, quiet + 20), 3) << "frames with tracers after the rounds landed";
  const int looked = fireFrom - 1 + frames + 20;
  EXPECT_GE(crosses, looked * 9 / 10) << "frames showing the gun cross, of " << looked;
}

}  // namespace

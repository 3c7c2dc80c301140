// More of the loadout on deck in the real program: the flight goes black as
// the page comes up, a clicked station turns the view to its pylon, and ten
// seconds on deck complete the jet's repairs, told at take-off.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dumped_run.h"
#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using pages::ClickAtFrame;

// TAKEOFF, station 1's "1 W04" (its choice 1) and AIR TO AIR's box on the 640x480 page.
constexpr pages::Point kTakeoff{320, 453}, kStation1{450, 56}, kAirToAir{29, 383};
// The jet's window on the page.
constexpr int kWindowX = 6, kWindowY = 5, kWindowW = 320, kWindowH = 240;

// The pixels that are not black, every fourth row and column.
int Lit(const PlatBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.height; y += 4)
    for (int x = 0; x < b.width; x += 4) n += (b.At(x, y) & 0xFFFFFF) != 0;
  return n;
}

// The HUD's green in the message line of the dashboard view.
int MessagePixels(const PlatBitmap& b) {
  int n = 0;
  for (int y = 289; y < 301; ++y)
    for (int x = 190; x < 300; ++x) {
      const framepix::Rgb c = framepix::At(b, x, y);
      n += c.g > 150 && c.r < 100 && c.b < 100;
    }
  return n;
}

// The pixels of the jet's window that differ between two frames.
int WindowDifference(const PlatBitmap& a, const PlatBitmap& b) {
  int n = 0;
  for (int y = kWindowY; y < kWindowY + kWindowH; ++y)
    for (int x = kWindowX; x < kWindowX + kWindowW; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// Mission 103 on the carrier: a click on station 1 turns the turntable to the
// wing's tip, AIR TO AIR back to the nose; TAKEOFF after eleven seconds.
TEST(LoadoutDeckMore, TheVisitGoesBlackTurnsToThePylonAndEndsWithTheRepairsComplete) {
  DumpedRun run(pages::kToMission103 + script::On("loadout: on deck") + ClickAtFrame(60, kStation1) +
                    script::On("loadout: station 0 gets weapon 4 x 1,") + ClickAtFrame(120, kAirToAir) +
                    script::On("loadout: preset AIR_TO_AIR") + ClickAtFrame(600, kTakeoff),
                "loadout: takeoff", 60);
  const std::string& out = run.out;
  const size_t takeoff = out.find("loadout: TAKEOFF");
  ASSERT_NE(takeoff, std::string::npos) << out;
  const size_t repaired = out.find("loadout: repairs complete", takeoff);
  EXPECT_NE(repaired, std::string::npos) << out;
  EXPECT_LT(repaired, out.find("loadout: takeoff", takeoff)) << out;
  // A second into the flight the message is on the HUD.
  const PlatBitmap flight = LoadDumped(run.dumps, run.lastFrame);
  EXPECT_GT(MessagePixels(flight), 30) << framepix::FrameFile(run.dumps, run.lastFrame);

  // The frame of the page's entry is black; the page follows it.
  const uint64_t onDeck = run.folder.FrameOfOn("loadout: on deck");
  ASSERT_GT(onDeck, 1u);
  const PlatBitmap black = LoadDumped(run.dumps, onDeck);
  ASSERT_EQ(black.width, 640);
  EXPECT_EQ(Lit(black), 0) << framepix::FrameFile(run.dumps, onDeck);
  EXPECT_GT(Lit(LoadDumped(run.dumps, onDeck + 30)), 1000);

  // The view turns to station 1's pylon and back to the nose after the preset.
  const uint64_t clicked = run.folder.FrameOfOn("loadout: station 0 gets weapon 4 x 1,");
  const uint64_t preset = run.folder.FrameOfOn("loadout: preset AIR_TO_AIR");
  ASSERT_GT(clicked, onDeck);
  ASSERT_GT(preset, clicked);
  const PlatBitmap nose = LoadDumped(run.dumps, onDeck + 50), turned = LoadDumped(run.dumps, clicked + 100),
                   back = LoadDumped(run.dumps, preset + 300);
  EXPECT_GT(WindowDifference(nose, turned), kWindowW * kWindowH / 3) << "the view did not turn";
  EXPECT_LT(WindowDifference(nose, back), WindowDifference(nose, turned) / 4) << "the view did not come back";
}

}  // namespace

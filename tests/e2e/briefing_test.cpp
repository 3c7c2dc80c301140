// The briefing in the real program: a new pilot starts campaign 1 mission 1
// from the new-game page; while the mission loads the briefing page shows its
// frame with the typed text, the map and the loading gauge filled, and a key
// goes on to the flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "pages.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using framepix::At;
using framepix::Near;
using framepix::Rgb;

// The briefing's pages are matched a little more loosely than the menus.
constexpr int kTolerance = 10;

// A new pilot from the main menu (see pages::NewPilot); the campaign's
// opening movie comes first and a key ends it; a key ends the briefing once
// the mission has loaded and the page has been shown a while.
const std::string kScript = script::kToMainMenu + pages::NewPilot("owl") + "+3500 key Escape\n" +
                            script::On("mission 101 loaded") + "+3000 key Space\n" +
                            script::On("mission 101: the player starts");

TEST(Briefing, ANewPilotSeesTheBriefingWhileTheMissionLoadsThenFlies) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, kScript), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "briefing: ended", kRunLimit)) << folder.Logs();
  // A few frames of the flight.
  uint64_t flying = 0;
  ASSERT_TRUE(game.WaitUntil(
      [&] {
        flying = folder.FrameOfOn("mission 101: the player starts");
        return flying && framepix::LastFrame(dumps) > flying + 40;
      },
      kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "the program did not leave";

  std::vector<std::string> names = framepix::Frames(dumps);
  // The page: the frame's border, the map's sea and the gauge's bar, full
  // once the mission has loaded; then the flight.
  bool framed = false, mapped = false, full = false, flownAfter = false;
  for (const std::string& name : names) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(name.c_str(), &b, &error) || b.width != 640 || b.height != 480) continue;
    const bool page = Near(At(b, 600, 44), {200, 150, 60}, kTolerance);
    if (page) {
      framed = framed || Near(At(b, 31, 200), {120, 170, 120}, kTolerance);
      mapped = mapped || Near(At(b, 355, 300), {20, 50, 90}, kTolerance);
      full = full || Near(At(b, 555, 407), {120, 230, 120}, kTolerance);
    } else if (full) {
      std::vector<uint32_t> p(b.pixels.begin(), b.pixels.end());
      std::sort(p.begin(), p.end());
      flownAfter = flownAfter || std::unique(p.begin(), p.end()) - p.begin() > 50;
    }
  }
  EXPECT_TRUE(framed) << "no briefing frame shows the ticker's frame";
  EXPECT_TRUE(mapped) << "no briefing frame shows the map";
  EXPECT_TRUE(full) << "no briefing frame shows the full gauge";
  EXPECT_TRUE(flownAfter) << "the flight did not follow the briefing";
}

}  // namespace

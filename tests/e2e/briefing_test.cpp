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
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using framepix::At;
using framepix::Near;
using framepix::Rgb;

// The briefing's pages are matched a little more loosely than the menus.
constexpr int kTolerance = 10;

// The movies end at a key; the pointer goes into the top left corner and moves
// 1.3 pixels a count: NEW GAME at (320, 157); the name box is cleared, a name
// typed and confirmed; START at (538, 433). The campaign's opening movie
// comes first and a key ends it; a key ends the briefing, late enough that a
// loaded machine has shown the whole page by then.
std::string Script() {
  std::string s = "6 key Escape\n7 key Escape\n+3000 move -2000 -2000\n+3100 move 246 121\n+3200 down left\n+3300 up left\n";
  int ms = 4000;
  for (int i = 0; i < 12; ++i, ms += 100) s += "+" + std::to_string(ms) + " key BackSpace\n";
  s += "+5500 type owl\n+6500 key Return\n+7500 move 168 212\n+7600 down left\n+7700 up left\n";
  return s + "+9000 key Escape\n+23000 key Space\n";
}

TEST(Briefing, ANewPilotSeesTheBriefingWhileTheMissionLoadsThenFlies) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string input = folder.Root() + "/input.txt";
  std::ofstream(input) << Script();
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + input, "VXA_FRAME_DUMP_DIR=" + dumps, "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", 40s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "briefing: ended", 30s)) << folder.Read("draxil.out");
  std::this_thread::sleep_for(2s);
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(20s, &code)) << "the program did not leave";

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

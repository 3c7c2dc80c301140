// The real program headless presents frames: first its splash picture while
// the engine starts, then the two cleared pages of the opened video mode
// (before the intro movie), and its display device report is on standard
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using framepix::Frames;

bool AllBlack(const PlatBitmap& b) {
  return std::all_of(b.pixels.begin(), b.pixels.end(), [](uint32_t p) { return p == 0; });
}

TEST(Frames, SplashThenClearedPages) {
  RunFolder folder;
  std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {"VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "dshell(void): STARTING", kRunLimit)) << folder.Logs();

  // The splash and the two presents of the video start; more may follow.
  std::vector<std::string> frames;
  ASSERT_TRUE(game.WaitUntil(
      [&] {
        frames = Frames(dumps);
        PlatBitmap third;
        std::string error;   // until the third file is written whole
        return frames.size() >= 3 && platBitmapLoadPng(frames[2].c_str(), &third, &error);
      },
      kRunLimit))
      << folder.Logs();
  EXPECT_TRUE(game.Running());

  PlatBitmap splash, first, last;
  std::string error;
  ASSERT_TRUE(platBitmapLoadBmp((folder.GameDir() + "/res/GAMEBMP.bmp").c_str(), &splash, &error)) << error;
  ASSERT_TRUE(platBitmapLoadPng(frames.front().c_str(), &first, &error)) << error;
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480);
  EXPECT_EQ(first.pixels, splash.pixels) << "the first frame is not the splash picture";

  // The third frame: the second cleared page (the intro movie follows).
  ASSERT_TRUE(platBitmapLoadPng(frames[2].c_str(), &last, &error)) << error;
  const std::vector<std::pair<int, int>> modes = {{640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  EXPECT_NE(std::find(modes.begin(), modes.end(), std::make_pair(last.width, last.height)), modes.end())
      << last.width << "x" << last.height;
  EXPECT_TRUE(AllBlack(last)) << "the video start leaves both pages black";

  std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("\nENUMERATE GRAPHICS DEVICES...\n\n0: Device ["), std::string::npos) << out;
  EXPECT_NE(out.find("No useable drivers\n"), std::string::npos);
  EXPECT_EQ(out.find("Error opening video"), std::string::npos);
}

}  // namespace

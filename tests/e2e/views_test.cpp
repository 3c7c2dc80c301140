// The flight's views in the real program: campaign 1 mission 1 flown from the
// developer menu's Fast Start while the view keys cycle the chase, head-up and
// cockpit views and the inset key closes and opens the inset window; the
// cockpit shows its panel with the inset on the middle display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using script::kFastStart;
const char kStarts[] = "mission 101: the player starts";
// Steps a second of the fixed-step clock, in which the keys and the checks
// count their frames.
constexpr int kRate = 60;

// Script lines for keys at seconds after the start of the flight, and the
// frame of a time.
std::string Keys(const std::vector<std::pair<double, const char*>>& keys) {
  std::string lines;
  for (const auto& [seconds, key] : keys) lines += "@" + std::to_string(std::lround(seconds * kRate)) + " key " + key + "\n";
  return lines;
}
constexpr double F(double seconds) { return seconds * kRate; }

// A dumped frame and its number counted from the start of the flight.
struct Frame {
  std::string path;
  double at;
};

std::vector<Frame> Frames(const std::string& dir, uint64_t start) {
  std::vector<Frame> frames;
  for (const auto& e : fs::directory_iterator(dir)) {
    unsigned long long number = 0;
    if (std::sscanf(e.path().filename().c_str(), "frame-%llu.png", &number) != 1) continue;
    frames.push_back({e.path().string(), static_cast<double>(number) - static_cast<double>(start)});
  }
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.at < b.at; });
  return frames;
}

// The frame nearest that one.
PlatBitmap At(const std::vector<Frame>& frames, double at, std::string* name) {
  const Frame* best = &frames.front();
  for (const Frame& f : frames)
    if (std::abs(f.at - at) < std::abs(best->at - at)) best = &f;
  PlatBitmap b;
  std::string error;
  EXPECT_TRUE(platBitmapLoadPng(best->path.c_str(), &b, &error)) << error;
  *name = best->path;
  return b;
}

// Of the frames between two, the one that scores highest: a view's frames
// differ with the flight's pose from one to the next.
template <class Score>
PlatBitmap Best(const std::vector<Frame>& frames, double from, double to, Score score, std::string* name) {
  PlatBitmap best;
  int top = -1;
  for (const Frame& f : frames) {
    if (f.at < from || f.at > to) continue;
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(f.path.c_str(), &b, &error)) continue;
    const int s = score(b);
    if (s > top) {
      top = s;
      best = std::move(b);
      *name = f.path;
    }
  }
  EXPECT_GE(top, 0) << "no frame between " << from << " and " << to;
  return best;
}

uint32_t Pixel(const PlatBitmap& b, int x, int y) { return b.pixels[static_cast<size_t>(y) * b.width + x]; }

// Fast Start in the video mode, then the script's keys, counted in frames from
// the start of the flight on the fixed-step clock; the frames dumped until one
// is written after frame `until` of the flight, then the program is asked to
// end. Empty when the mission did not start.
std::vector<Frame> FlyAndDump(RunFolder& folder, int vmode, const std::string& keys, int dumpEvery, double until) {
  EXPECT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", vmode}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, kFastStart + script::On(kStarts) + keys), "VXA_FIXED_STEP=" + std::to_string(kRate),
                                "VXA_FRAME_DUMP_DIR=" + dumps, "VXA_FRAME_DUMP_EVERY=" + std::to_string(dumpEvery),
                                "VXA_3D_DEVICE=off"});
  std::vector<Frame> frames;
  uint64_t start = 0;
  EXPECT_TRUE(game.WaitUntil([&] { return (start = folder.FrameOfOn(kStarts)) != 0; }, kRunLimit)) << folder.Logs();
  // The frame after the last is there once a later one is being written.
  EXPECT_TRUE(game.WaitUntil(
      [&] {
        frames = Frames(dumps, start);
        return frames.size() > 1 && frames[frames.size() - 2].at > until;
      },
      kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  return frames;
}

// The HUD's green along a row.
int GreenInRow(const PlatBitmap& b, int y, int x0, int x1) {
  int n = 0;
  for (int x = x0; x < x1; ++x) {
    const uint32_t p = Pixel(b, x, y);
    n += ((p >> 16) & 255) < 80 && ((p >> 8) & 255) > 150 && (p & 255) < 80;
  }
  return n;
}

// The HUD's own green (14, 196, 8) in a rectangle; the grass is darker and redder.
int HudGreens(const PlatBitmap& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = Pixel(b, x, y);
      n += ((p >> 16) & 255) < 30 && ((p >> 8) & 255) > 180 && (p & 255) < 30;
    }
  return n;
}

// The jet's blue-greys below the middle of the view, where the chase view has it.
int JetGreys(const PlatBitmap& b) {
  int n = 0;
  for (int y = 250; y < 340; ++y)
    for (int x = 220; x < 420; ++x) {
      const uint32_t p = Pixel(b, x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
      n += r >= 45 && r <= 120 && g >= r - 5 && g <= r + 20 && bl >= r + 4 && bl <= r + 35;
    }
  return n;
}

// The cockpit panel's dark board along a row near the bottom of the view.
int Board(const PlatBitmap& b) {
  int n = 0;
  for (int x = 40; x < 600; ++x) {
    const uint32_t p = Pixel(b, x, 448);
    n += ((p >> 16) & 255) >= 12 && ((p >> 16) & 255) < 50 && (p & 255) > ((p >> 16) & 255);
  }
  return n;
}

TEST(Views, ViewKeysAndTheInsetKeyChangeTheFlightsFrames) {
  RunFolder folder;
  // The flight starts in the cockpit; two seconds (120 frames) a view: F8
  // cycles the chase, head-up and cockpit views; H closes and opens the inset.
  const std::vector<Frame> frames =
      FlyAndDump(folder, 5, Keys({{2, "F8"}, {4, "H"}, {6, "H"}, {8, "F8"}, {10, "F8"}}), 4, F(11.3));
  if (const char* keep = std::getenv("DRAXIL_KEEP_FRAMES")) {
    fs::create_directories(keep);
    for (const Frame& f : frames)
      fs::copy_file(f.path, std::string(keep) + "/" + fs::path(f.path).filename().string(),
                    fs::copy_options::overwrite_existing);
  }
  ASSERT_FALSE(frames.empty());
  ASSERT_GT(frames.back().at, F(11)) << folder.Read("draxil.err");

  std::string n0, n1, n2, n3, n4, n5, n6;
  const PlatBitmap first = At(frames, F(1), &n0), closed = At(frames, F(5), &n2);
  // The chase view from its key until the inset key, and with the inset closed.
  const PlatBitmap chase = Best(frames, F(2.4), F(3.9), JetGreys, &n1);
  const PlatBitmap chaseClosed = Best(frames, F(4.4), F(5.9), JetGreys, &n6);
  ASSERT_EQ(chase.width, 640);
  ASSERT_EQ(chaseClosed.width, 640);
  const PlatBitmap reopened = At(frames, F(7), &n3), headUp = At(frames, F(9), &n4), cockpit = At(frames, F(11), &n5);
  ASSERT_EQ(first.width, 640);
  // The flight opens in the cockpit, the options' default start view: its
  // panel, and no inset at the top right.
  EXPECT_GT(Board(first), 400) << n0;
  EXPECT_LT(GreenInRow(first, 8, 480, 624), 10) << n0;
  // The chase view shows the jet from behind, below the middle of the view.
  EXPECT_GT(JetGreys(chase), 2500) << n1;
  EXPECT_GT(JetGreys(chase), 4 * JetGreys(first) + 1000) << n0 << " " << n1;
  // The inset key closes the window and opens it again.
  EXPECT_GT(GreenInRow(chase, 8, 480, 624), 100) << n1;
  EXPECT_LT(GreenInRow(closed, 8, 480, 624), 10) << n2;
  EXPECT_GT(GreenInRow(reopened, 8, 480, 624), 100) << n3;
  EXPECT_GT(JetGreys(chaseClosed), 2500) << "still the chase view: " << n6;
  // The head-up view: no jet, the heading tape along the top, and the pitch
  // ladder's rungs over the middle of the view.
  EXPECT_LT(JetGreys(headUp), JetGreys(chase) / 4) << n4;
  EXPECT_GT(GreenInRow(headUp, 50, 190, 450), 20) << n4;
  EXPECT_GT(HudGreens(headUp, 180, 70, 460, 410), 400) << n4;
  // The cockpit: its panel across the lower view, the inset's picture on the
  // middle display (the objective view: grass and hangars), none at the top right.
  int picture = 0, dark = 0;
  for (int y = 300; y < 380; ++y)
    for (int x = 260; x < 380; ++x) picture += ((Pixel(cockpit, x, y) >> 8) & 255) > 90;
  // The right display carries the MFD: its dark screen, and on the damage
  // page (the AI may have hit the jet by then) the aircraft's dim green.
  for (int y = 300; y < 420; ++y)
    for (int x = 440; x < 560; ++x) {
      const uint32_t p = Pixel(cockpit, x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      dark += g < 30 || (g < 90 && r < 60 && b < 60);
    }
  EXPECT_GT(Board(cockpit), 400) << n5;
  EXPECT_LT(Board(chase), 100) << "the panel is the cockpit's alone: " << n1;
  EXPECT_LT(Board(headUp), 100) << n4;
  EXPECT_GT(picture, 3000) << n5;
  EXPECT_GT(dark, 12000) << "the right display shows the MFD: " << n5;
  EXPECT_LT(GreenInRow(cockpit, 8, 480, 624), 10) << n5;
}

}  // namespace

namespace {

// At 1024x768 the mission's main window takes the whole frame, the main
// window leaves only the inset's own rectangle to the inset camera, and the
// HUD's layout keeps its instruments to the middle and the edges.
TEST(Views, At1024x768TheFlightFillsTheFrameAndTheHudFollowsTheMode) {
  RunFolder folder;
  // Two view keys from the cockpit: the chase view, then the head-up view.
  const std::vector<Frame> frames = FlyAndDump(folder, 7, Keys({{2, "F8"}, {2.6, "F8"}}), 8, F(5.6));
  ASSERT_FALSE(frames.empty());
  std::string name;
  const PlatBitmap b = At(frames, F(5.4), &name);
  ASSERT_EQ(b.width, 1024) << name;
  ASSERT_EQ(b.height, 768) << name;
  auto share = [&](int x0, int y0, int x1, int y1, auto&& test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += test(Pixel(b, x, y));
    return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
  };
  auto ground = [](uint32_t p) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
    return g > bl + 10 || r > bl + 30;
  };
  auto white = [](uint32_t p) { return ((p >> 16) & 255) > 235 && ((p >> 8) & 255) > 235 && (p & 255) > 235; };
  EXPECT_GT(share(800, 620, 1000, 760, ground), 0.5) << "the world reaches the bottom right: " << name;
  EXPECT_LT(share(480, 20, 620, 120, white), 0.3) << "no cleared rectangle where the 640x480 inset stood: " << name;
  // The heading tape spans the middle of the view (about 392 to 632), not
  // the middle of a 640x480 one (200 to 440): its caret over the middle, its
  // last ticks and labels towards 632, nothing where a 640x480 tape begins.
  EXPECT_GT(HudGreens(b, 504, 22, 520, 38), 3) << name;
  EXPECT_GT(HudGreens(b, 590, 36, 645, 56), 5) << name;
  EXPECT_LT(HudGreens(b, 190, 36, 260, 56), 3) << name;
}

}  // namespace

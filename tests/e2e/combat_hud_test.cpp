// The combat HUD in the real program: campaign 1 mission 1 flown from the
// developer menu's Fast Start in the chase view. The radar shows the
// mission's vehicles around the jet at the chosen range and the range key
// steps it; the MFD key turns the pages from the map through stores, damage
// and the objective list; damage taken (the developer console's "damage")
// brings the damage page up for four seconds. In the head-up view the
// targets ahead are boxed with their labels and health bars, the next target
// key moves the lock to another box, and the stores page counts the cannon's
// rounds down as it fires.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

const char kStarts[] = "mission 101: the player starts";
constexpr int kDumpEvery = 10;

std::string At(int frame, const char* what) { return "@" + std::to_string(frame) + " " + what + "\n"; }

// The first dumped frame at or after frame n (frames 1, 11, 21, ... are dumped).
uint64_t DumpAfter(uint64_t n) { return n <= 1 ? 1 : ((n - 2) / kDumpEvery + 1) * kDumpEvery + 1; }

// The pixels of a rectangle near any of the colours.
int PixelsNear(const PlatBitmap& b, int l, int t, int r, int bottom, std::initializer_list<framepix::Rgb> colours) {
  int n = 0;
  for (int y = t; y < bottom; ++y)
    for (int x = l; x < r; ++x)
      for (const framepix::Rgb& c : colours)
        if (framepix::Near(framepix::At(b, x, y), c)) {
          ++n;
          break;
        }
  return n;
}

// The frames of a run, kept when DRAXIL_KEEP_FRAMES names a folder.
void KeepFrames(const std::string& dumps) {
  const char* keep = std::getenv("DRAXIL_KEEP_FRAMES");
  if (!keep) return;
  fs::create_directories(keep);
  for (const std::string& f : framepix::Frames(dumps))
    fs::copy_file(f, std::string(keep) + "/" + fs::path(f).filename().string(), fs::copy_options::overwrite_existing);
}

class CombatHudRun : public ::testing::Test {
 protected:
  // The dumped frame shortly after the line the script waited for.
  PlatBitmap FrameAfter(const std::string& on) {
    const uint64_t at = folder_.FrameOfOn(on);
    EXPECT_GT(at, 0u) << on;
    PlatBitmap b;
    std::string error;
    EXPECT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps_, DumpAfter(at + 15)).c_str(), &b, &error))
        << on << ": " << error;
    return b;
  }

  RunFolder folder_;
  std::string dumps_ = folder_.Root() + "/frames";
};

// The radar at the bottom left and the MFD at the bottom right of 640 x 480.
constexpr int kRadar[4] = {8, 352, 128, 472};
constexpr int kMfd[4] = {452, 346, 580, 474};
// The radar's contact colours: allied aircraft, enemy ground vehicles and ships, neutrals.
const std::initializer_list<framepix::Rgb> kContactColours = {
    {60, 140, 255}, {255, 60, 60}, {255, 150, 40}, {255, 90, 200}, {200, 200, 200}, {160, 160, 160}, {180, 180, 140}};

TEST_F(CombatHudRun, RadarRangesMfdPagesAndTheDamagePageFollowThePilot) {
  ASSERT_TRUE(StoreSettings(folder_, {{"FullScreen", 0}, {"VMode", 5}}));
  int typed = 20;
  std::string damage = script::TypeLine("damage", &typed);
  damage += script::TypeLine("exit", &typed);
  const std::string script = script::kFastStart + script::On(kStarts) + At(30, "key F8") + At(60, "key R") +
                             script::On("HUD: radar range 2.0 nm") + At(30, "key R") + script::On("HUD: radar range 5 nm") +
                             At(30, "key R") + script::On("HUD: radar range 10 nm") + At(30, "key T") +
                             script::On("HUD: MFD page 0") + At(30, "key T") + script::On("HUD: MFD page 1") +
                             At(30, "key T") + script::On("HUD: MFD page 2") + At(30, "key T") +
                             script::On("HUD: MFD page 3") + At(30, "key ScrollLock") +
                             script::On("Interpreter console opened") + damage + script::On("Interpreter console closed");
  fs::create_directories(dumps_);
  GameProcess game(folder_, {}, {InputScript(folder_, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps_,
                                 "VXA_FRAME_DUMP_EVERY=" + std::to_string(kDumpEvery)});
  // The damage page came up and went back to the map after its four seconds.
  ASSERT_TRUE(game.WaitUntil([&] { return CountOf(folder_.Read("draxil.out"), "HUD: MFD page 3") >= 2; }, kRunLimit))
      << folder_.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder_.Logs();
  KeepFrames(dumps_);
  const std::string out = folder_.Read("draxil.out");
  // Every piece of the layout and every picture was there.
  for (const char* fault : {"of hud_v2.qrd is not drawn", "is missing or damaged"})
    EXPECT_EQ(folder_.Read("draxil.err").find(fault), std::string::npos) << folder_.Read("draxil.err");

  // Each range shows the vehicles within it: none within 2 nm of the runway,
  // the gunship, tank and frigate about 3.5 to 4.5 nm off within 5, and
  // within 10 no fewer (the wingman flies near that range's edge).
  int contacts[3] = {};
  const char* const ranges[3] = {"2.0", "5", "10"};
  for (int i = 0; i < 3; ++i) {
    const std::string line = std::string("HUD: radar range ") + ranges[i] + " nm\nHUD: radar shows ";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    contacts[i] = std::atoi(out.c_str() + at + line.size());
  }
  EXPECT_EQ(contacts[0], 0) << out;
  EXPECT_GE(contacts[1], 2) << out;
  EXPECT_GE(contacts[2], contacts[1]) << out;
  const PlatBitmap near = FrameAfter("HUD: radar range 2.0 nm"), wide = FrameAfter("HUD: radar range 10 nm");
  EXPECT_EQ(PixelsNear(near, kRadar[0], kRadar[1], kRadar[2], kRadar[3], kContactColours), 0);
  EXPECT_GE(PixelsNear(wide, kRadar[0], kRadar[1], kRadar[2], kRadar[3], kContactColours), 4);

  // The pages by their colours: the planform's lines, the damage page's
  // aircraft, the objective list's red primaries and blue waypoint.
  const PlatBitmap stores = FrameAfter("HUD: MFD page 0"), damagePage = FrameAfter("HUD: MFD page 1");
  const PlatBitmap objectives = FrameAfter("HUD: MFD page 2"), map = FrameAfter("HUD: MFD page 3");
  const auto inMfd = [](const PlatBitmap& b, std::initializer_list<framepix::Rgb> c) {
    return PixelsNear(b, kMfd[0], kMfd[1], kMfd[2], kMfd[3], c);
  };
  EXPECT_GT(inMfd(stores, {{14, 196, 8}}), 150);
  EXPECT_GT(inMfd(damagePage, {{20, 50, 24}}), 800);
  EXPECT_EQ(inMfd(damagePage, {{230, 200, 30}, {240, 40, 30}}), 0) << "an intact aircraft";
  EXPECT_GT(inMfd(objectives, {{255, 0, 0}}), 40);
  EXPECT_GT(inMfd(objectives, {{0, 0, 255}}), 20);
  EXPECT_LT(inMfd(map, {{20, 50, 24}}), 10) << "the damage page's aircraft on the map";
  EXPECT_GT(inMfd(map, {{14, 196, 8}}), 50) << "the map's outlines";
  // Ten points of damage: the damage page again, with its first zones hit.
  const PlatBitmap hit = FrameAfter("Interpreter console closed");
  EXPECT_GT(inMfd(hit, {{20, 50, 24}}), 500);
  EXPECT_GT(inMfd(hit, {{230, 200, 30}, {240, 40, 30}}), 10);
}

// The middle of the lock symbol's red in the view, or (-1, -1) without it.
void LockCentre(const PlatBitmap& b, int* x, int* y) {
  long sx = 0, sy = 0, n = 0;
  for (int py = 16; py < 464; ++py)
    for (int px = 16; px < 624; ++px)
      if (framepix::Near(framepix::At(b, px, py), {255, 40, 40}, 12)) sx += px, sy += py, ++n;
  *x = n > 20 ? static_cast<int>(sx / n) : -1;
  *y = n > 20 ? static_cast<int>(sy / n) : -1;
}

TEST_F(CombatHudRun, TargetsAreBoxedTheLockCyclesAndTheStoresPageCountsTheRoundsFired) {
  ASSERT_TRUE(StoreSettings(folder_, {{"FullScreen", 0}, {"VMode", 5}}));
  // F8 twice: the chase view, then the head-up view; Z locks the next target.
  const std::string script = script::kFastStart + script::On(kStarts) + At(30, "key F8") + At(60, "key F8") +
                             script::On("HUD: locked ") + At(30, "key Z") + script::On("HUD: locked ") +
                             At(30, "key Z") + script::On("HUD: locked ") + At(30, "key T") +
                             script::On("HUD: MFD page 0") + At(30, "press Space") + At(90, "release Space") +
                             At(120, "key T") + script::On("HUD: MFD page 1");
  fs::create_directories(dumps_);
  GameProcess game(folder_, {}, {InputScript(folder_, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps_,
                                 "VXA_FRAME_DUMP_EVERY=" + std::to_string(kDumpEvery)});
  ASSERT_TRUE(game.WaitUntil([&] { return folder_.FrameOfOn("HUD: MFD page 1") > 0; }, kRunLimit)) << folder_.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder_.Logs();
  KeepFrames(dumps_);
  // Each key press locked another target than the one before.
  const std::string out = folder_.Read("draxil.out");
  std::string locked[3];
  size_t at = 0;
  for (std::string& name : locked) {
    at = out.find("HUD: locked ", at);
    ASSERT_NE(at, std::string::npos) << out;
    at += 12;
    name = out.substr(at, out.find('\n', at) - at);
  }
  EXPECT_NE(locked[1], locked[0]) << out;
  EXPECT_NE(locked[2], locked[1]) << out;
  // The frames after the first two locks: the box, its health bar and its
  // label in the HUD's green, and the red lock symbol moved to another box.
  const std::string err = folder_.Read("draxil.err");
  const std::string report = ": ON \"HUD: locked \" came after frame ";
  std::vector<uint64_t> frames;
  for (size_t e = err.find(report); e != std::string::npos; e = err.find(report, e + 1))
    frames.push_back(std::strtoull(err.c_str() + e + report.size(), nullptr, 10));
  ASSERT_GE(frames.size(), 2u) << err;
  int x[2], y[2];
  for (int i = 0; i < 2; ++i) {
    PlatBitmap b;
    std::string error;
    ASSERT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps_, DumpAfter(frames[i] + 5)).c_str(), &b, &error)) << error;
    LockCentre(b, &x[i], &y[i]);
    ASSERT_GE(x[i], 0) << "no lock symbol after lock " << i;
    // The locked box's health bar below the symbol: one of the three bar colours.
    EXPECT_GT(PixelsNear(b, x[i] - 14, y[i] + 8, x[i] + 14, y[i] + 24, {{40, 230, 40}, {250, 210, 30}, {250, 40, 30}}), 3)
        << "lock " << i;
  }
  EXPECT_GT(std::abs(x[1] - x[0]) + std::abs(y[1] - y[0]), 3) << "the lock moved";
  // The stores page before and after a second of cannon fire: the gun's
  // round count below the nose of the planform changed.
  const PlatBitmap before = FrameAfter("HUD: MFD page 0");
  PlatBitmap after;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps_, DumpAfter(folder_.FrameOfOn("HUD: MFD page 1") - 10)).c_str(),
                                &after, &error)) << error;
  int changed = 0;
  for (int py = kMfd[1] + 14; py < kMfd[1] + 36; ++py)
    for (int px = kMfd[0] + 36; px < kMfd[0] + 92; ++px)
      changed += !framepix::Near(framepix::At(before, px, py), framepix::At(after, px, py), 24);
  EXPECT_GT(changed, 5) << "the gun's count went down";
}

}  // namespace

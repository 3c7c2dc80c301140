// The mission's view keys in the real program, campaign 1 mission 1 flown
// from the developer menu's Fast Start in the chase view: O turns the
// inset's review of the mission targets on, which marks the first open
// target (the runway) with its orange flare under its description, and off
// again; U shows the MFD's map page and, pressed again, the page before it.
// And in mission 2 a decoy makes the missile site's missile miss the player.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

const char kStarts[] = "mission 101: the player starts";
const char kReviewOn[] = "HUD: the mission targets' review is on";
const char kReviewOff[] = "HUD: the mission targets' review is off";
constexpr int kDumpEvery = 5;

std::string Step(int frames, const char* what) { return "@" + std::to_string(frames) + " " + what + "\n"; }

// The inset's picture at 640 x 480: 160 x 120, 8 pixels from the top and
// right edges; its description's lines at the picture's top.
constexpr int kInset[4] = {473, 9, 632, 128};
constexpr int kText[4] = {473, 9, 632, 40};

// The review's flare: bright orange, however the picture blends it.
bool Orange(framepix::Rgb c) { return c.r > 190 && c.g > 50 && c.g < c.r - 40 && c.b < 90; }
bool TextGreen(framepix::Rgb c) { return framepix::Near(c, {14, 196, 8}, 24); }

int CountIn(const PlatBitmap& b, const int (&r)[4], bool (*match)(framepix::Rgb)) {
  int n = 0;
  for (int y = r[1]; y < r[3]; ++y)
    for (int x = r[0]; x < r[2]; ++x) n += match(framepix::At(b, x, y));
  return n;
}

class ReviewRun : public ::testing::Test {
 protected:
  // The frame dumped nearest `offset` frames from the one the script's wait for `on` came at.
  PlatBitmap FrameNear(const std::string& on, int offset) {
    const uint64_t at = folder_.FrameOfOn(on);
    EXPECT_GT(at, 20u) << on;
    const uint64_t n = (at + offset) / kDumpEvery * kDumpEvery + 1;
    PlatBitmap b;
    std::string error;
    EXPECT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps_, n).c_str(), &b, &error)) << on << ": " << error;
    if (const char* keep = std::getenv("DRAXIL_KEEP_FRAMES")) {
      fs::create_directories(keep);
      fs::copy_file(framepix::FrameFile(dumps_, n), std::string(keep) + "/review-" + std::to_string(n) + ".png",
                    fs::copy_options::overwrite_existing);
    }
    return b;
  }

  RunFolder folder_;
  std::string dumps_ = folder_.Root() + "/frames";
};

TEST_F(ReviewRun, OReviewsTheMissionTargetsInTheInsetAndUTogglesTheMapPage) {
  ASSERT_TRUE(StoreSettings(folder_, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string script = script::kFastStart + script::On(kStarts) + Step(30, "key F8") + Step(60, "key O") + script::On(kReviewOn) +
                             Step(60, "key O") + script::On(kReviewOff) + Step(60, "key T") +
                             script::On("HUD: MFD page 0") + Step(20, "key U") + script::On("HUD: MFD page 3") +
                             Step(20, "key U") + script::On("HUD: MFD page 0") + Step(20, "key F8");
  fs::create_directories(dumps_);
  GameProcess game(folder_, {}, {InputScript(folder_, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps_,
                                 "VXA_FRAME_DUMP_EVERY=" + std::to_string(kDumpEvery)});
  // The script's last wait, for the stores page again, has come.
  const std::string last = "ON \"HUD: MFD page 0\" came after frame";
  ASSERT_TRUE(game.WaitUntil(
      [&] {
        const std::string err = folder_.Read("draxil.err");
        const size_t first = err.find(last);
        return first != std::string::npos && err.find(last, first + 1) != std::string::npos;
      },
      kRunLimit))
      << folder_.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder_.Logs();
  const std::string out = folder_.Read("draxil.out");

  // The first open target is reviewed; the runway and the hangars are the
  // open ones with a view, so only the first is shown before the key ends it.
  const size_t on = out.find(kReviewOn);
  ASSERT_NE(on, std::string::npos) << out;
  EXPECT_NE(out.rfind("mission: reviewing objective 1: Overfly the runway", on), std::string::npos) << out;
  EXPECT_EQ(out.find("mission: reviewing objective 2"), std::string::npos) << out;
  // U from the stores page: the map page, then the stores page again.
  const size_t stores = out.find("HUD: MFD page 0");
  ASSERT_NE(stores, std::string::npos) << out;
  const size_t map = out.find("HUD: MFD page 3", stores), back = out.find("HUD: MFD page 0", map);
  EXPECT_NE(map, std::string::npos) << out;
  EXPECT_NE(back, std::string::npos) << out;

  // Before the key the inset shows the current objective, unmarked; under
  // review the flare stands over the runway with the target's description;
  // once off, the window is gone with its flare and text.
  const PlatBitmap before = FrameNear(kReviewOn, -10), review = FrameNear(kReviewOn, 20);
  const PlatBitmap after = FrameNear(kReviewOff, 40);
  EXPECT_LT(CountIn(before, kInset, Orange), 10);
  EXPECT_GT(CountIn(review, kInset, Orange), 60);
  EXPECT_GT(CountIn(review, kText, TextGreen), 40);
  EXPECT_LT(CountIn(after, kInset, Orange), 10);
  EXPECT_LT(CountIn(after, kText, TextGreen), 10);
}

// The second mission's missile site stands north of the runway: the jet
// takes off (brake off, full throttle) and flies north past it. The site
// fires its radar missiles at the jet; his automatic chaff lures one, whose
// flight ends far from him, and he flies on: no loss of the jet or the mission
// for five seconds after.
TEST(DecoyRun, ChaffLuresTheSitesMissileOffAndItMissesThePlayer) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"AutoChaffFlares", 1}}));
  // The Game menu's first campaign menu (five down, past the separator), its
  // mission 2, then Fast Start.
  std::string script = script::kToMainMenu +
                       script::Keys(100, {"F10", "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Return"});
  script += script::Keys(1500, {"F10", "Down", "Down", "Return"});
  script += script::On("mission 102: the player starts") + "+0 key B\n@12 press D\n@150 release D\n";
  // Frames dumped now and then, to count the frames the jet flies on.
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=30"});
  const char kAtThePlayer[] = "turret samsite1: fires wep_11 at f18_00", kLured[] = "missile wep_11: lured by chaff";
  const char kEnded[] = "missile wep_11: lured off, its flight ended ";
  ASSERT_TRUE(game.WaitForText("draxil.out", kAtThePlayer, kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", kAtThePlayer, kLured, kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", kLured, kEnded, kRunLimit)) << folder.Logs();
  const uint64_t ended = framepix::LastFrame(dumps);
  ASSERT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) >= ended + 300; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const size_t lured = out.find(kLured, out.find(kAtThePlayer)), end = out.find(kEnded, lured);
  ASSERT_NE(end, std::string::npos) << out;
  // Led off to its chaff, left behind the jet: more than 100 m from him when it ended.
  EXPECT_GT(std::atof(out.c_str() + end + std::strlen(kEnded)), 10.0) << out;
  EXPECT_EQ(out.find("vehicle f18_00 (fury): destroyed"), std::string::npos) << "the second mission's fury\n" << out;
  EXPECT_EQ(out.find("mission 102 lost"), std::string::npos) << out;
}

}  // namespace

// The combat HUD in the real program: campaign 1 mission 1 flown from the
// developer menu's Fast Start in the chase view. The radar shows the
// mission's vehicles around the jet at the chosen range and the range key
// steps it; the MFD key turns the pages from the map through stores, damage
// and the objective list; damage taken (the developer console's "damage")
// brings the damage page up for four seconds.
#include <gtest/gtest.h>

#include <csignal>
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

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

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
  ASSERT_TRUE(game.WaitUntil([&] { return Count(folder_.Read("draxil.out"), "HUD: MFD page 3") >= 2; }, kRunLimit))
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
  EXPECT_LT(inMfd(map, {{20, 50, 24}, {255, 0, 0}}), 10);
  // Ten points of damage: the damage page again, with its first zones hit.
  const PlatBitmap hit = FrameAfter("Interpreter console closed");
  EXPECT_GT(inMfd(hit, {{20, 50, 24}}), 500);
  EXPECT_GT(inMfd(hit, {{230, 200, 30}, {240, 40, 30}}), 10);
}

}  // namespace

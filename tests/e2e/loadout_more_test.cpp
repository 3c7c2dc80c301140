// The loadout on the carrier in the real program: mission 103 starts the jet
// on the deck with the loadout open, the jet in its 320x240 window on the
// page; the AIR TO GROUND preset changes every station (seen in the log and
// in the window), the armour and fuel gauges and the mission timer show, and
// TAKEOFF launches the jet with the carrier's sound.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dumped_run.h"
#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// AIR TO GROUND's box and TAKEOFF on the 640x480 page.
constexpr pages::Point kAirToGround{29, 409}, kTakeoff{320, 453};
using pages::ClickAtFrame;
using pages::kToMission103;

// The jet's window on the page (from the page's corner) and its size.
constexpr int kWindowX = 6, kWindowY = 5, kWindowW = 320, kWindowH = 240;

struct Offset {
  int x, y;
};

// The different colours inside the jet's window.
size_t WindowColours(const PlatBitmap& b, Offset page) {
  std::set<uint32_t> colours;
  for (int y = kWindowY; y < kWindowY + kWindowH; y += 2)
    for (int x = kWindowX; x < kWindowX + kWindowW; x += 2) colours.insert(b.At(page.x + x, page.y + y));
  return colours.size();
}

// The pixels that differ between two frames in the window's middle, where
// the jet and its stores stand.
int JetDifference(const PlatBitmap& a, const PlatBitmap& b) {
  int n = 0;
  for (int y = kWindowY + 90; y < kWindowY + 180; ++y)
    for (int x = kWindowX + 80; x < kWindowX + 240; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

bool Green(framepix::Rgb c) { return c.g > c.r + 50 && c.g > c.b + 50; }

// A visit to the carrier's deck in mission 103 with the settings: AIR TO
// GROUND once the page is up, TAKEOFF once the last station has its stores.
struct DeckRun {
  RunFolder folder;
  std::string dumps, out;
  uint64_t onDeck = 0, changed = 0;

  DeckRun(const std::vector<std::pair<const char*, uint32_t>>& settings, Offset page) {
    EXPECT_TRUE(StoreSettings(folder, settings));
    dumps = folder.Root() + "/frames";
    fs::create_directories(dumps);
    const std::string script =
        kToMission103 + script::On("loadout: on deck") + ClickAtFrame(60, {page.x + kAirToGround.x, page.y + kAirToGround.y}) +
        script::On("loadout: station 4 gets weapon 20 x 1,") + ClickAtFrame(150, {page.x + kTakeoff.x, page.y + kTakeoff.y});
    GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
    EXPECT_TRUE(game.WaitForText("draxil.out", "loadout: takeoff", kRunLimit)) << folder.Logs();
    game.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
    out = folder.Read("draxil.out");
    onDeck = folder.FrameOfOn("loadout: on deck");
    changed = folder.FrameOfOn("loadout: station 4 gets weapon 20 x 1,");
  }
};

TEST(LoadoutOnTheCarrier, APresetShowsOnTheJetTheGaugesFillAndTakeoffLaunches) {
  DeckRun run({{"FullScreen", 0}, {"VMode", 5}}, {0, 0});
  const std::string& out = run.out;
  // On the carrier's deck, the jet in its window at the page's corner.
  EXPECT_NE(out.find("loadout: on deck, the jet in a 320x240 window at (6, 5)"), std::string::npos) << out;
  // The preset changed every station to its air-to-ground stores, in order, before TAKEOFF.
  size_t at = out.find("loadout: preset AIR_TO_GROUND");
  ASSERT_NE(at, std::string::npos) << out;
  for (const char* change : {"station 0 gets weapon 4 x 1,", "station 1 gets weapon 14 x 1,",
                             "station 2 gets weapon 15 x 5,", "station 3 gets weapon 5 x 5,",
                             "station 4 gets weapon 20 x 1,"}) {
    at = out.find(std::string("loadout: ") + change, at);
    ASSERT_NE(at, std::string::npos) << change << "\n" << out;
  }
  EXPECT_LT(at, out.find("loadout: TAKEOFF")) << out;
  // The launch from the deck plays the carrier's sound.
  EXPECT_LT(out.find("loadout: TAKEOFF"), out.find("loadout: launch sound carrier_launch_sg")) << out;

  // Before the click and once every change has ended: the world in the window,
  // the page around it, both gauges full, and the jet with other stores.
  ASSERT_GT(run.onDeck, 0u);
  ASSERT_GT(run.changed, run.onDeck);
  const PlatBitmap before = LoadDumped(run.dumps, run.onDeck + 50), after = LoadDumped(run.dumps, run.changed + 140);
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(after.width, 640);
  for (const PlatBitmap* b : {&before, &after}) {
    EXPECT_GT(WindowColours(*b, {0, 0}), 50u) << "the window shows no world";
    EXPECT_TRUE(framepix::Near(framepix::At(*b, 4, 120), {200, 150, 60}, 12)) << "the window's frame";
    for (int y : {306, 346})
      for (int x : {22, 210}) EXPECT_TRUE(Green(framepix::At(*b, x, y))) << "a gauge is not full at " << x << "," << y;
  }
  EXPECT_FALSE(framepix::Near(framepix::At(before, 29, 409), {250, 220, 120}, 12)) << "the preset box was checked";
  EXPECT_TRUE(framepix::Near(framepix::At(after, 29, 409), {250, 220, 120}, 12)) << "the preset box is not checked";
  // The world stands still on this first visit, so what changed around the jet is its stores.
  EXPECT_EQ(JetDifference(LoadDumped(run.dumps, run.onDeck + 30), before), 0) << "the view moved before the click";
  EXPECT_GT(JetDifference(before, after), 100) << "the stores on the jet did not change";
}

// The page keeps its own place in each mode (800x600: 112 across, not 80),
// and on the 3-D card the jet's window is copied into the page as well.
TEST(LoadoutOnTheCarrier, ThePageAndItsWindowFollowTheModeAndTheCard) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, uint32_t>> settings;
    Offset page;
    int width;
  } cases[] = {
      {"800x600", {{"FullScreen", 0}, {"VMode", 6}}, {112, 60}, 800},
      {"the 3-D card",
       {{"FullScreen", 0}, {"VMode", 5}, {"D3DFlag", 1}, {"HWCardFlag", 1}, {"HWCardDev", 0}},
       {0, 0},
       640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(c.settings, c.page);
    const std::string window = "loadout: on deck, the jet in a 320x240 window at (" + std::to_string(c.page.x + 6) +
                               ", " + std::to_string(c.page.y + 5) + ")";
    EXPECT_NE(run.out.find(window), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("loadout: launch sound carrier_launch_sg"), std::string::npos) << run.out;
    ASSERT_GT(run.changed, 0u);
    const PlatBitmap b = LoadDumped(run.dumps, run.changed + 140);
    ASSERT_EQ(b.width, c.width);
    EXPECT_GT(WindowColours(b, c.page), 50u) << "the window shows no world";
    EXPECT_TRUE(framepix::Near(framepix::At(b, c.page.x + 4, c.page.y + 120), {200, 150, 60}, 12))
        << "the window's frame";
  }
}

// Instant action with REALISTIC ordnance flies guns only: the console's
// "weapons" opens the loadout in flight, where the station choices are closed
// but for choice 4 of stations 3 and 5. A click on a closed choice changes
// nothing; one on station 3's fourth choice loads it.
TEST(LoadoutOnTheCarrier, GunsOnlyClosesTheStationChoicesButTwo) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  // The new-game page's INSTANT ACTION, the player options' ORD (NORMAL, then
  // UNLIMITED, then REALISTIC), BACK and FIGHT.
  constexpr pages::Point kNewGame{320, 157}, kInstantAction{362, 433}, kPlayerOptions{210, 309}, kOrd{340, 136},
      kOptionsBack{320, 377}, kFight{566, 449};
  // Station 2's "3 W15" (closed) and station 3's "1 W18" (open).
  constexpr pages::Point kClosed{450, 143}, kAlwaysOpen{450, 331};
  int typed = 20;
  const std::string script =
      script::kToMainMenu + ClickAtFrame(10, kNewGame) + script::OnState("CQNewGameSubState") +
      ClickAtFrame(30, kInstantAction) + script::OnState("CQIAFSubState") + ClickAtFrame(30, kPlayerOptions) +
      script::OnState("CQIAF_SUB1") + ClickAtFrame(30, kOrd) + ClickAtFrame(50, kOrd) + ClickAtFrame(70, kOptionsBack) +
      script::OnState("CQIAFSubState") + ClickAtFrame(30, kFight) + script::On("mission 199 loaded") +
      script::On("briefing: waiting for a key") + "+0 key Space\n" + script::On("mission 199: the player starts") +
      "@30 key ScrollLock\n" + script::On("Interpreter console opened") + script::TypeLine("weapons", &typed) +
      script::On("loadout: on deck") + ClickAtFrame(60, kClosed) + ClickAtFrame(90, kAlwaysOpen) +
      script::On("loadout: station 2 gets weapon 18 x 1,") + ClickAtFrame(150, kTakeoff);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "loadout: takeoff", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const size_t onDeck = out.find("loadout: on deck");
  const size_t open = out.find("loadout: station 2 gets weapon 18 x 1,");
  ASSERT_NE(onDeck, std::string::npos) << out;
  ASSERT_NE(open, std::string::npos) << out;
  EXPECT_EQ(out.substr(onDeck, open - onDeck).find("loadout: station 1 gets"), std::string::npos)
      << "a closed choice was loaded\n" << out;

  // The closed choices wear their closed look, before the clicks and after
  // them (the pointer passed over them); station 3's fourth choice does not.
  const uint64_t changed = folder.FrameOfOn("loadout: station 2 gets weapon 18 x 1,");
  for (uint64_t frame : {folder.FrameOfOn("loadout: on deck") + 50, changed + 100}) {
    SCOPED_TRACE(frame);
    const PlatBitmap page = LoadDumped(dumps, frame);
    ASSERT_EQ(page.width, 640);
    for (pages::Point closed : {pages::Point{401, 56}, pages::Point{401, 142}, pages::Point{401, 270}})
      EXPECT_TRUE(framepix::Near(framepix::At(page, closed.x, closed.y), {30, 34, 40}, 10))
          << closed.x << "," << closed.y;
    EXPECT_FALSE(framepix::Near(framepix::At(page, 401, 330), {30, 34, 40}, 10)) << "station 3's fourth is closed";
  }
}

}  // namespace

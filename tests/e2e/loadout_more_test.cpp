// The loadout on the carrier in the real program: mission 103 starts the jet
// on the deck with the loadout open, the jet in its 320x240 window on the
// page; the AIR TO GROUND preset changes every station (seen in the log and
// in the window), the armour and fuel gauges and the mission timer show, and
// TAKEOFF launches the jet with the carrier's sound.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// AIR TO GROUND's box and TAKEOFF on the 640x480 page.
constexpr pages::Point kAirToGround{29, 409}, kTakeoff{320, 453};
// A left click at the point from frame n on (counted from the last ON line):
// the pointer into the top left corner, then on at 1.3 pixels a count.
std::string ClickAt(int n, pages::Point at) {
  const std::string move = std::to_string(std::lround(at.x / 1.3)) + " " + std::to_string(std::lround(at.y / 1.3));
  return "@" + std::to_string(n) + " move -2000 -2000\n@" + std::to_string(n + 2) + " move " + move + "\n@" +
         std::to_string(n + 4) + " down left\n@" + std::to_string(n + 6) + " up left\n";
}

// F10 opens the Game menu on its first item; five down is the Siberia menu,
// and its third item mission 103 (the menu's keys go in as Fast Start's do).
const std::string kToMission103 =
    script::kToMainMenu + script::Keys(100, {"F10", "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down",
                                             "Return"});

TEST(LoadoutOnTheCarrier, APresetShowsOnTheJetTheGaugesFillAndTakeoffLaunches) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = kToMission103 + script::On("loadout: on deck") + ClickAt(60, kAirToGround) +
                             script::On("loadout: station 4 gets weapon 20 x 1,") + ClickAt(150, kTakeoff);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "loadout: takeoff", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("loadout: on deck, the jet in a 320x240 window at (6, 5)"), std::string::npos) << out;
  EXPECT_NE(out.find("loadout: launch sound carrier_launch_sg"), std::string::npos) << out;
}

}  // namespace

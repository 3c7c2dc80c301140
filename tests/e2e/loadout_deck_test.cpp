// The loadout on deck in the real program: the jet lands on the runway's
// launch point, the loadout opens over it, a click changes station 4's
// stores (seen in the log and on the jet in a dumped frame), and TAKEOFF
// gives the flight and its HUD back.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Station 4's "2 AAM-H" (its choice 1) and TAKEOFF, on the 640x480 page.
constexpr pages::Point kStation4AirToAir{582, 89}, kTakeoff{320, 453};

// The chosen look of a weapon choice, at the left edge of the item.
bool ShowsChosen(const PlatBitmap& b, int x, int y) {
  return framepix::Near(framepix::At(b, x, y), {250, 214, 130}, 12);
}

TEST(LoadoutDeck, AStationChangeOnTheRunwayShowsOnTheJetAndTakeoffFlies) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             "@10 key G\n@20 key F\n" + script::On("ILS: on approach to runway") + "@40 key I\n" +
                             script::On("loadout: on deck") + pages::Click(300, kStation4AirToAir) +
                             script::On("loadout: station 3 gets weapon 4 x 2,") + pages::Click(2500, kTakeoff);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "loadout: takeoff", kRunLimit)) << folder.Logs();
  // A few frames of the flight are dumped before the program is asked to end.
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "loadout: takeoff", "state: CDCoreState", kRunLimit))
      << folder.Logs();
  const uint64_t flying = framepix::LastFrame(dumps);
  ASSERT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) > flying + 3; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  EXPECT_LT(out.find("landing: at the launch point of runway"), out.find("loadout: on deck")) << out;
  EXPECT_LT(out.find("loadout: station 3 gets weapon 4 x 2,"), out.find("loadout: TAKEOFF")) << out;
  const size_t takeoff = out.find("loadout: takeoff");
  EXPECT_NE(out.find("state: CDCoreState", takeoff), std::string::npos) << out;

  // The page showed the new choice; the last frame is the flight again, without it.
  bool chosenSeen = false, lastChosen = true;
  for (const std::string& name : framepix::Frames(dumps)) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(name.c_str(), &b, &error) || b.width != 640) continue;
    lastChosen = ShowsChosen(b, 533, 88);
    chosenSeen = chosenSeen || lastChosen;
  }
  EXPECT_TRUE(chosenSeen) << dumps;
  EXPECT_FALSE(lastChosen) << dumps;
}

}  // namespace

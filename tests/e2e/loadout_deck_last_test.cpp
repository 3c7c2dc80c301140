// The last of the deck and the map in the real program: the deck takes the
// zone filter off and shows the cockpit through the canopy; U brings the
// MFD's map page up in flight, with the area's outlines, the objectives and
// the jet's arrow; and the loadout opened from the console in flight keeps
// presenting its frames.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dumped_run.h"
#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using pages::ClickAtFrame;

constexpr pages::Point kTakeoff{320, 453};

// Mission 103 on the carrier: the deck takes the zone filter off for its
// turntable; a click on station 1 turns the view to the jet's side, where the
// seat stands dark behind the canopy's glass.
TEST(LoadoutDeckLast, TheDeckLiftsTheZoneFilterAndShowsTheCockpitThroughTheCanopy) {
  DumpedRun run(pages::kToMission103 + script::On("loadout: on deck") + ClickAtFrame(60, {450, 56}) +
                    script::On("loadout: station 0 gets weapon 4 x 1,") + ClickAtFrame(150, kTakeoff),
                "loadout: takeoff", 30);
  EXPECT_NE(run.out.find("loadout: on deck, the jet in a 320x240 window at (6, 5), zone filter 0"), std::string::npos)
      << run.out;
  const uint64_t turned = run.folder.FrameOfOn("loadout: station 0 gets weapon 4 x 1,") + 100;
  const PlatBitmap side = LoadDumped(run.dumps, turned);
  ASSERT_EQ(side.width, 640);
  // The canopy from the side, at the window's middle: glass, and the seat's dark behind it.
  int glass = 0, seat = 0;
  for (int y = 128; y < 134; ++y)
    for (int x = 182; x < 209; ++x) {
      const framepix::Rgb c = framepix::At(side, x, y);
      glass += c.b > c.r + 30 && c.b > 100 && c.b < 200;
      seat += c.r < 40 && c.g < 40 && c.b < 40;
    }
  EXPECT_GT(glass, 80) << framepix::FrameFile(run.dumps, turned);
  EXPECT_GE(seat, 2) << framepix::FrameFile(run.dumps, turned);
}

// The cockpit's right display, where the MFD's pages show, at 640x480.
constexpr int kDisplay[4] = {410, 280, 580, 445};

struct MapPixels {
  int symbols = 0;  // the objectives' red and blue
  int outline = 0;  // green: the map's outlines, or the stores page's planform and texts
  int arrow = 0;    // solid grey, 3 x 3: the jet's arrow, not the snow's thin streaks
};

MapPixels CountMap(const PlatBitmap& b) {
  auto grey = [&](int x, int y) { return framepix::Near(framepix::At(b, x, y), {200, 200, 200}, 16); };
  MapPixels n;
  for (int y = kDisplay[1]; y < kDisplay[3]; ++y)
    for (int x = kDisplay[0]; x < kDisplay[2]; ++x) {
      const framepix::Rgb c = framepix::At(b, x, y);
      n.symbols += (c.r > 170 && c.g < 70 && c.b < 70) || (c.b > 170 && c.r < 70 && c.g < 70);
      n.outline += c.g > 150 && c.r < 90 && c.b < 90;
      bool solid = true;
      for (int dy = -1; dy <= 1 && solid; ++dy)
        for (int dx = -1; dx <= 1 && solid; ++dx) solid = grey(x + dx, y + dy);
      n.arrow += solid;
    }
  return n;
}

// Mission 101 from Fast Start, in the cockpit: T shows the stores page, U the
// map page with the island's outline, the objectives and the jet's arrow.
TEST(MapPage, UBringsTheMapOntoTheMfdInFlight) {
  DumpedRun run(script::kFastStart + script::On("mission 101: the player starts") + "@30 key T\n" +
                    script::On("HUD: MFD page 0") + "@30 key U\n" + script::On("HUD: MFD page 3"),
                "HUD: MFD page 3", 60);
  EXPECT_EQ(run.out.find("map: no map"), std::string::npos) << run.out;
  const uint64_t map = run.folder.FrameOfOn("HUD: MFD page 3");
  ASSERT_GT(map, run.folder.FrameOfOn("HUD: MFD page 0"));
  const MapPixels stores = CountMap(LoadDumped(run.dumps, map - 5));
  EXPECT_EQ(stores.symbols, 0);
  EXPECT_EQ(stores.arrow, 0);
  EXPECT_GT(stores.outline, 1000) << "the stores page";
  for (uint64_t frame : {map + 20, map + 50}) {
    SCOPED_TRACE(framepix::FrameFile(run.dumps, frame));
    const MapPixels shown = CountMap(LoadDumped(run.dumps, frame));
    EXPECT_GT(shown.symbols, 40) << "the objectives' symbols";
    EXPECT_GT(shown.outline, 150) << "the island's outline";
    EXPECT_LT(shown.outline, stores.outline / 2) << "the stores page is still up";
    EXPECT_GE(shown.arrow, 3) << "the jet's arrow";
  }
}

// In flight from Fast Start (brake off, full throttle), the console's
// "weapons" opens the loadout: the page keeps being presented, its world
// moving in the window, until TAKEOFF.
TEST(LoadoutInFlight, TheConsoleOpensTheLoadoutAndItsFramesGoOn) {
  int typed = 20;
  DumpedRun run(script::kFastStart + script::On("mission 101: the player starts") +
                    "+0 key B\n@12 press D\n@150 release D\n@600 key ScrollLock\n" +
                    script::On("Interpreter console opened") + script::TypeLine("weapons", &typed) +
                    script::On("loadout: on deck") + ClickAtFrame(200, kTakeoff),
                "loadout: takeoff", 30);
  const uint64_t onDeck = run.folder.FrameOfOn("loadout: on deck");
  ASSERT_GT(onDeck, 600u);
  ASSERT_GT(run.lastFrame, onDeck + 200) << "the frames stopped on the page";
  const PlatBitmap early = LoadDumped(run.dumps, onDeck + 40), late = LoadDumped(run.dumps, onDeck + 190);
  ASSERT_EQ(early.width, 640);
  ASSERT_EQ(late.width, 640);
  int window = 0;
  for (int y = 5; y < 245; ++y)
    for (int x = 6; x < 326; ++x) window += early.At(x, y) != late.At(x, y);
  EXPECT_GT(window, 200) << "the world in the window stood still";
}

}  // namespace

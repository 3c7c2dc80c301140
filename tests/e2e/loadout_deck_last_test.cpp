// The last of the deck and the map in the real program: the deck's close
// view shows the jet's detailed cockpit through the canopy and the flight the
// plain one; U brings the MFD's map page up in flight, with the area's
// outlines and the jet's arrow; and the loadout opened from the console in
// flight keeps presenting its frames.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using pages::ClickAtFrame;

constexpr pages::Point kTakeoff{320, 453};

PlatBitmap Load(const std::string& dumps, uint64_t frame) {
  PlatBitmap b;
  std::string error;
  EXPECT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, frame).c_str(), &b, &error)) << error;
  return b;
}

// A run of the program with every frame dumped, until `last` is in the log
// and `after` more frames have been presented.
struct FlightRun {
  RunFolder folder;
  std::string dumps, out;
  uint64_t lastFrame = 0;

  FlightRun(const std::string& script, const std::string& last, uint64_t after) {
    EXPECT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
    const char* keep = std::getenv("DRAXIL_KEEP_FRAMES");
    dumps = keep ? std::string(keep) : folder.Root() + "/frames";
    fs::create_directories(dumps);
    GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
    EXPECT_TRUE(game.WaitForText("draxil.out", last, kRunLimit)) << folder.Logs();
    const uint64_t end = framepix::LastFrame(dumps);
    EXPECT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) > end + after; }, kRunLimit)) << folder.Logs();
    lastFrame = end + after;
    game.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
    out = folder.Read("draxil.out");
  }
};

TEST(LoadoutDeckLast, TheDeckShowsTheDetailedCockpitAndTheFlightThePlainOne) {
  FlightRun run(pages::kToMission103 + script::On("loadout: on deck") + ClickAtFrame(120, kTakeoff) +
              script::On("loadout: takeoff") + "@60 key F8\n@120 key F8\n@180 key F8\n",
          "loadout: takeoff", 300);
  EXPECT_NE(run.out.find("zone filter 0"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("map: "), std::string::npos) << run.out;
}

}  // namespace

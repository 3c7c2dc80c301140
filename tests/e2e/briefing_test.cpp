// The briefing in the real program: a new pilot starts campaign 1 mission 1
// from the new-game page; while the mission loads the briefing page shows its
// frame with the typed text, the map and the loading gauge filled, and a key
// goes on to the flight.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A new pilot from the main menu (see pages::NewPilot); the campaign's
// opening movie comes first and a key ends it; a key ends the briefing once
// the mission has loaded and the page has been presented 200 more times, long
// enough for its script to have shown the map.
const std::string kScript = script::kToMainMenu + pages::NewPilot("owl") +
                            script::On("movie: sequence CAMPAIGN_1_START plays") + "+0 key Escape\n" +
                            script::On("briefing: waiting for a key") + "@200 key Space\n" +
                            script::On("mission 101: the player starts");

TEST(Briefing, ANewPilotSeesTheBriefingWhileTheMissionLoadsThenFlies) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, kScript), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "briefing: ended", kRunLimit)) << folder.Logs();
  // A few frames of the flight.
  uint64_t flying = 0;
  ASSERT_TRUE(game.WaitUntil(
      [&] {
        flying = folder.FrameOfOn("mission 101: the player starts");
        return flying && framepix::LastFrame(dumps) > flying + 40;
      },
      kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "the program did not leave";

  const pages::BriefingSeen seen = pages::LookForBriefing(dumps);
  EXPECT_TRUE(seen.framed) << "no briefing frame shows the ticker's frame";
  EXPECT_TRUE(seen.mapped) << "no briefing frame shows the map";
  EXPECT_TRUE(seen.full) << "no briefing frame shows the full gauge";
  EXPECT_TRUE(seen.flownAfter) << "the flight did not follow the briefing";
  // Numbered pictures are looked for until one is missing: no missing data is named.
  const std::string err = folder.Read("draxil.err"), out = folder.Read("draxil.out");
  for (const char* missing : {"in no image archive", "is not there", "cannot open", "no picture", "no section"}) {
    EXPECT_EQ(err.find(missing), std::string::npos) << err;
    EXPECT_EQ(out.find(missing), std::string::npos) << out;
  }
}

}  // namespace

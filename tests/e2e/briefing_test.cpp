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

// The movies end at a key; the pointer goes into the top left corner and moves
// 1.3 pixels a count: NEW GAME at (320, 157); the name box is cleared, a name
// typed and confirmed; START at (538, 433). The campaign's opening movie
// comes first and a key ends it; a key ends the briefing, late enough that a
// loaded machine has shown the whole page by then.
std::string Script() {
  std::string s = "6 key Escape\n7 key Escape\n+3000 move -2000 -2000\n+3100 move 246 121\n+3200 down left\n+3300 up left\n";
  int ms = 4000;
  for (int i = 0; i < 12; ++i, ms += 100) s += "+" + std::to_string(ms) + " key BackSpace\n";
  s += "+5500 type owl\n+6500 key Return\n+7500 move 168 212\n+7600 down left\n+7700 up left\n";
  return s + "+9000 key Escape\n+23000 key Space\n";
}

TEST(Briefing, ANewPilotSeesTheBriefingWhileTheMissionLoadsThenFlies) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string input = folder.Root() + "/input.txt";
  std::ofstream(input) << Script();
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + input, "VXA_FRAME_DUMP_DIR=" + dumps, "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", 40s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "briefing: ended", 30s)) << folder.Read("draxil.out");
  std::this_thread::sleep_for(2s);
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(20s, &code)) << "the program did not leave";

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

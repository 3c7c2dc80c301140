// The real program on a display (Xvfb) showing a screen that does not change
// leaves the processor to others: it waits for messages instead of looping.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_stats.h"
#include "run_program.h"
#include "x_server.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The screen stops changing once the window has gone to the task bar from
// the main menu (windowed): the program, no longer active, waits for input.
TEST(Idle, StaticScreenOnADisplayUsesLittleOfOneCore) {
  testx::XServer display;
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = script::kToMainMenu + "@10 minimize\n";
  GameProcess game(folder, {}, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display.Display(), "VXA_FRAME_DUMP_DIR=" + dumps,
                                InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "state: CQMainMenuSubState", kRunLimit)) << folder.Logs();
  // Once no new frame has come for two seconds, the program has nothing left to draw.
  size_t frames = 0;
  int still = 0;
  for (int i = 0; i < 3000 && still < 200; ++i) {
    std::this_thread::sleep_for(10ms);
    size_t now = 0;
    for (const auto& e : fs::directory_iterator(dumps)) now += e.path().extension() == ".png";
    still = now == frames ? still + 1 : 0;
    frames = now;
  }
  ASSERT_EQ(still, 200) << "the program kept presenting with its window in the task bar\n" << folder.Logs();
  ASSERT_TRUE(game.Running());
  const double before = procstats::CpuSeconds(game.Pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  const double used = procstats::CpuSeconds(game.Pid()) - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(game.Running()) << folder.Read("draxil.err");
  EXPECT_LT(used / wall, 0.15) << used << " s of processor time in " << wall << " s";
  EXPECT_GT(frames, 0u) << "nothing was shown on the display";
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace

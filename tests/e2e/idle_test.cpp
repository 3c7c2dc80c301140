// The real program on a display (Xvfb) showing a screen that does not change
// leaves the processor to others: it waits for messages instead of looping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "virtual_display.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// User and system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The static screen is the title picture of the developer menu's Instant
// Action (windowed, so the menu is there), which is shown once and stays;
// the movies before it are skipped by a key at their first frames.
TEST(Idle, StaticScreenOnADisplayUsesLittleOfOneCore) {
  displaytest::VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start (scripts/setup installs it)";
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script =
      script::kToMainMenu + script::Keys(100, {"F10", "Down", "Down", "Down", "Down", "Return"});
  GameProcess game(folder, {}, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display.Name(), "VXA_FRAME_DUMP_DIR=" + dumps,
                                InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "state: CAttractState", kRunLimit)) << folder.Logs();
  // The title shows once and stays: once no new frame has come for two
  // seconds, the program has nothing left to draw.
  size_t frames = 0;
  int still = 0;
  for (int i = 0; i < 3000 && still < 200; ++i) {
    std::this_thread::sleep_for(10ms);
    size_t now = 0;
    for (const auto& e : fs::directory_iterator(dumps)) now += e.path().extension() == ".png";
    still = now == frames ? still + 1 : 0;
    frames = now;
  }
  ASSERT_EQ(still, 200) << "the program kept presenting: the title was not reached\n" << folder.Logs();
  ASSERT_TRUE(game.Running());
  const double before = CpuSeconds(game.Pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  const double used = CpuSeconds(game.Pid()) - before;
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

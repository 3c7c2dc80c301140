// The interpreter console in the real program: the console key opens it over
// whatever runs, a typed engine command shows its effect in the log, and
// "exit" closes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <iterator>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One key a line, 80 ms apart: a key pressed twice before the keyboard is read
// counts once, so the texts typed here repeat no letter either.
std::string TypeSlowly(const std::string& text, int* ms) {
  std::string lines;
  for (char c : text) {
    *ms += 80;
    lines += "+" + std::to_string(*ms) + (c == ' ' ? " key Space\n" : std::string(" type ") + c + "\n");
  }
  *ms += 80;
  lines += "+" + std::to_string(*ms) + " key Return\n";
  return lines;
}

int GreenPixelsIn(const PlatBitmap& b, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const uint32_t p = b.pixels[static_cast<size_t>(y) * b.width + x];
      n += ((p >> 8) & 0xFF) > 160 && (p & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60;
    }
  return n;
}

TEST(InterpreterConsole, OpensRunsATypedCommandAndCloses) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  // The movies are skipped by a key at their first frames; the console opens
  // over the main menu.
  int ms = 3000;
  std::string script = "6 key Escape\n7 key Escape\n+3000 key `\n";
  script += TypeSlowly("echo 8391", &ms);
  script += TypeSlowly("exit", &ms);
  const std::string scriptPath = folder.Root() + "/input.txt";
  std::ofstream(scriptPath) << script;
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + scriptPath, "VXA_FRAME_DUMP_DIR=" + dumps});

  ASSERT_TRUE(game.WaitForText("draxil.out", "init_dr.dw: start-up script run", 20s)) << folder.Read("draxil.err");
  ASSERT_TRUE(game.WaitForText("draxil.out", "Interpreter console opened", 20s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "\n8391\n", 20s)) << folder.Read("draxil.out");

  // A frame presented while the console was open shows its green text.
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dumps)) frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  ASSERT_FALSE(frames.empty());
  PlatBitmap shot;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(frames[frames.size() > 1 ? frames.size() - 2 : 0].c_str(), &shot, &error)) << error;
  EXPECT_GT(GreenPixelsIn(shot, 160, 100, 480, 160), 50) << "the console's lines are drawn";

  ASSERT_TRUE(game.WaitForText("draxil.out", "Interpreter console closed", 20s)) << folder.Read("draxil.out");
  EXPECT_TRUE(game.Running());
}

// Pixels that differ between two frames inside the rectangle.
int Differences(const PlatBitmap& a, const PlatBitmap& b, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// Long lines fill the console, then short ones push them out: where only the
// long ones reached, the console shows what it showed before any of them.
TEST(InterpreterConsole, ScrolledLinesLeaveNothingOfTheOldOnes) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  {
    std::ofstream init(folder.GameDir() + "/support/init_dr.dw", std::ios::app);
    for (int i = 0; i < 25; ++i) init << "set LONG" << i << " abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH\n";
    std::ofstream shortLines(folder.GameDir() + "/z");
    for (int i = 0; i < 30; ++i) shortLines << "q\n";
    shortLines << "Echo scrolled\n";
  }
  // Over the main menu; the typed lines count from the console's opening.
  int ms = 0;
  std::string script = script::kToMainMenu + "+0 key `\n" + script::On("Interpreter console opened");
  script += TypeSlowly("who", &ms);
  script += TypeSlowly("source z", &ms);
  GameProcess game(folder, {}, {InputScript(folder, script), "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "\nscrolled\n", kRunLimit)) << folder.Logs();
  // Two more frames, so that one drawn after the last line is written whole.
  const size_t after = std::distance(fs::directory_iterator(dumps), fs::directory_iterator());
  for (int i = 0; i < 2000 && static_cast<size_t>(std::distance(fs::directory_iterator(dumps), fs::directory_iterator())) < after + 2; ++i)
    std::this_thread::sleep_for(10ms);
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));

  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dumps)) frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  // The console's first frame: its title line in green, nothing typed yet.
  PlatBitmap opened, last;
  std::string error;
  size_t first = 0;
  for (; first < frames.size(); ++first) {
    ASSERT_TRUE(platBitmapLoadPng(frames[first].c_str(), &opened, &error)) << error;
    if (GreenPixelsIn(opened, 160, 100, 300, 112) > 20) break;
  }
  ASSERT_LT(first, frames.size()) << "no console shown";
  ASSERT_TRUE(platBitmapLoadPng(frames[frames.size() - 2].c_str(), &last, &error)) << error;
  EXPECT_GT(GreenPixelsIn(last, 160, 100, 300, 370), 200) << "the short lines are not shown";
  EXPECT_EQ(Differences(opened, last, 340, 100, 480, 370), 0) << "the long lines are still drawn under the short ones";
}

}  // namespace

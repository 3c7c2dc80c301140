// The interpreter console in the real program: the console key opens it over
// whatever runs, a typed engine command shows its effect in the log, and
// "exit" closes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "frame_pixels.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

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
  // The console opens over the main menu; the texts typed repeat no letter,
  // since a key pressed twice before the keyboard is read counts once.
  int frame = 0;
  std::string script = script::kToMainMenu + "+0 key ScrollLock\n" + script::On("Interpreter console opened");
  script += script::TypeLine("echo 8391", &frame);
  script += script::TypeLine("exit", &frame) + script::On("Interpreter console closed");
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});

  ASSERT_TRUE(game.WaitForText("draxil.out", "init_dr.dw: start-up script run", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "Interpreter console opened", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "\n8391\n", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "Interpreter console closed", kRunLimit)) << folder.Logs();
  uint64_t closed = 0;
  ASSERT_TRUE(game.WaitUntil([&] { return (closed = folder.FrameOfOn("Interpreter console closed")) > 2; }, kRunLimit))
      << folder.Logs();

  // A frame presented while the console was open shows its green text.
  PlatBitmap shot;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, closed - 2).c_str(), &shot, &error)) << error;
  EXPECT_GT(GreenPixelsIn(shot, 160, 100, 480, 160), 50) << "the console's lines are drawn";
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
  int frame = 0;
  std::string script = script::kToMainMenu + "+0 key ScrollLock\n" + script::On("Interpreter console opened");
  script += script::TypeLine("who", &frame);
  script += script::TypeLine("source z", &frame);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(game.WaitForText("draxil.out", "\nscrolled\n", kRunLimit)) << folder.Logs();
  // Two more frames, so that one drawn after the last line is written whole.
  const uint64_t after = framepix::LastFrame(dumps);
  ASSERT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) >= after + 2; }, kRunLimit)) << folder.Logs();
  const uint64_t opened = folder.FrameOfOn("Interpreter console opened");
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));

  // The console's first frame with its title line in green, nothing typed yet.
  PlatBitmap first, last;
  std::string error;
  uint64_t f = opened;
  for (; f < opened + 30; ++f) {
    ASSERT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, f).c_str(), &first, &error)) << error;
    if (GreenPixelsIn(first, 160, 100, 300, 112) > 20) break;
  }
  ASSERT_LT(f, opened + 30) << "no console shown";
  ASSERT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, after + 1).c_str(), &last, &error)) << error;
  EXPECT_GT(GreenPixelsIn(last, 160, 100, 300, 370), 200) << "the short lines are not shown";
  EXPECT_EQ(Differences(first, last, 340, 100, 480, 370), 0) << "the long lines are still drawn under the short ones";
}

}  // namespace

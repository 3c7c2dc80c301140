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
  std::string script = "6 key Escape\n7 key Escape\n+3000 key ScrollLock\n";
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

}  // namespace

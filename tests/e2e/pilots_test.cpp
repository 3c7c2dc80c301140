// A new pilot through the real program: the player opens NEW GAME from the
// main menu, types a name and confirms it, goes back, changes an option on
// the options page (CONFIGURE) and quits; the next start lists the pilot with
// the pilot file it got, and the options page shows the option as it was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using framepix::At;
using framepix::Near;
using framepix::Rgb;

// The new-game page: the gold rule under its title and the light well of
// the pilot list below its rows.
bool IsNewGame(const PlatBitmap& b) {
  return b.width == 640 && b.height == 480 && Near(At(b, 600, 56), {200, 150, 60}) &&
         Near(At(b, 200, 288), {225, 228, 232});
}

// The options page: the gold rule and the panel behind the choices, which
// leaves the left margin free.
bool IsOptions(const PlatBitmap& b) {
  const Rgb panel{20, 36, 64};
  return b.width == 640 && b.height == 480 && Near(At(b, 600, 56), {200, 150, 60}) &&
         Near(At(b, 110, 385), panel) && !Near(At(b, 60, 385), panel);
}

// The pixels of the first choice (the enemy skill).
std::vector<uint32_t> SkillChoice(const PlatBitmap& b) {
  std::vector<uint32_t> pixels;
  for (int y = 90; y < 112; ++y)
    for (int x = 320; x < 520; ++x) pixels.push_back(b.At(x, y));
  return pixels;
}

// Dark text pixels in the first row of the pilot list.
int FirstPilotRowInk(const PlatBitmap& b) {
  int ink = 0;
  for (int y = 162; y < 180; ++y)
    for (int x = 44; x < 236; ++x)
      if (Near(At(b, x, y), {40, 40, 40})) ++ink;
  return ink;
}

// The pages of one kind shown, in order.
std::vector<PlatBitmap> Pages(const std::string& dir, bool (*kind)(const PlatBitmap&)) {
  std::vector<std::string> names = framepix::Frames(dir);
  std::vector<PlatBitmap> pages;
  for (const std::string& name : names) {
    PlatBitmap b;
    std::string error;
    if (platBitmapLoadPng(name.c_str(), &b, &error) && kind(b)) pages.push_back(std::move(b));
  }
  return pages;
}

// From the main menu (the movies end at a key) the pointer is pushed into the top left corner
// and moves 1.3 pixels a device count: NEW GAME at (320, 157), the page's
// MAIN MENU at (100, 433), CONFIGURE at (320, 269), the first choice at
// (420, 101) when it is to change, the options page's BACK at (100, 433),
// then QUIT at (320, 381).
const std::string kOpenNewGame = script::kToMainMenu +
    "+0 move -2000 -2000\n"
    "@3 move 246 121\n@6 down left\n@8 up left\n";
const char kToOptions[] =
    "@40 move -169 212\n@42 down left\n@44 up left\n"
    "@60 move 169 -126\n@62 down left\n@64 up left\n"
    "@80 move 77 -129\n";
const char kChangeSkill[] = "@82 down left\n@84 up left\n";
const char kBackAndQuit[] =
    "@100 move -246 255\n@102 down left\n@104 up left\n"
    "@120 move 169 -40\n@122 down left\n@124 up left\n";

void RunGame(RunFolder& folder, const std::string& steps, const std::string& dumps) {
  fs::remove_all(dumps);
  fs::create_directories(dumps);
  folder.ClearLogs();
  GameProcess game(folder, {}, {"VXA_FRAME_DUMP_DIR=" + dumps, InputScript(folder, kOpenNewGame + steps)});
  int code = -1;
  ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "QUIT did not end the program\n" << folder.Logs();
  EXPECT_EQ(code, 0);
}

// The box holds the default name: twelve backspaces clear the longest one;
// Return makes the pilot.
std::string NewPilot(const char* name) {
  std::string typing;
  for (int i = 0; i < 12; ++i) typing += "@" + std::to_string(12 + i) + " key BackSpace\n";
  return typing + "@26 type " + name + "\n@32 key Return\n";
}

TEST(Pilots, ANewPilotIsListedAtTheNextStart) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  folder.Remove("SavedGames/kestrel.000");

  RunGame(folder, NewPilot("kestrel") + kToOptions + kChangeSkill + kBackAndQuit, dumps);
  std::vector<PlatBitmap> first = Pages(dumps, IsNewGame);
  ASSERT_FALSE(first.empty()) << "NEW GAME did not open the new-game page\n" << folder.Read("draxil.err");
  EXPECT_EQ(FirstPilotRowInk(first.front()), 0) << "a pilot is listed before any was made";
  EXPECT_GT(FirstPilotRowInk(first.back()), 20) << "the confirmed name is not in the pilot list";
  std::string listing;
  for (const auto& e : fs::recursive_directory_iterator(folder.Root()))
    if (e.path().string().find("kestrel") != std::string::npos) listing += e.path().string() + "\n";
  ASSERT_TRUE(folder.Exists("SavedGames/kestrel.000")) << listing;
  EXPECT_EQ(folder.Read("SavedGames/kestrel.000").size(), 672u);

  std::vector<PlatBitmap> firstOptions = Pages(dumps, IsOptions);
  ASSERT_FALSE(firstOptions.empty()) << "CONFIGURE did not open the options page";
  const std::vector<uint32_t> changed = SkillChoice(firstOptions.back());
  EXPECT_NE(SkillChoice(firstOptions.front()), changed) << "a click did not change the choice";

  RunGame(folder, std::string(kToOptions) + kBackAndQuit, dumps);
  std::vector<PlatBitmap> second = Pages(dumps, IsNewGame);
  ASSERT_FALSE(second.empty()) << folder.Read("draxil.err");
  EXPECT_GT(FirstPilotRowInk(second.front()), 20) << "the pilot is not listed at the next start";
  EXPECT_EQ(folder.Read("SavedGames/kestrel.000").size(), 672u);
  std::vector<PlatBitmap> secondOptions = Pages(dumps, IsOptions);
  ASSERT_FALSE(secondOptions.empty());
  EXPECT_EQ(SkillChoice(secondOptions.front()), changed) << "the option was not kept";
}

// DELETE asks first: NO keeps the pilot file, YES deletes it and empties the
// list. DELETE is at (100, 343), the question's NO at (320, 302) and YES at
// (236, 302); then MAIN MENU and QUIT.
TEST(Pilots, DeleteAsksAndOnlyYesDeletes) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  const char kDelete[] = "@40 move -169 143\n@42 down left\n@44 up left\n";
  const char kLeave[] =
      "@90 move -105 101\n@92 down left\n@94 up left\n"
      "@110 move 169 -40\n@112 down left\n@114 up left\n";
  RunGame(folder,
          NewPilot("osprey") + kDelete + "@60 move 169 -32\n@62 down left\n@64 up left\n" +
              "@80 move -64 0\n" + kLeave,
          dumps);
  ASSERT_TRUE(folder.Exists("SavedGames/osprey.000")) << "NO deleted the pilot\n" << folder.Read("draxil.err");
  EXPECT_GT(FirstPilotRowInk(Pages(dumps, IsNewGame).back()), 20);

  RunGame(folder, std::string(kDelete) + "@60 move 105 -32\n@62 down left\n@64 up left\n" + kLeave, dumps);
  EXPECT_FALSE(folder.Exists("SavedGames/osprey.000")) << "YES did not delete the pilot";
  std::vector<PlatBitmap> pages = Pages(dumps, IsNewGame);
  ASSERT_FALSE(pages.empty());
  EXPECT_GT(FirstPilotRowInk(pages.front()), 20);
  EXPECT_EQ(FirstPilotRowInk(pages.back()), 0) << "the deleted pilot is still listed";
}

}  // namespace

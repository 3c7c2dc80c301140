// The first minute of the real program with its default settings: the splash,
// the intro movie, the title and the main menu; MULTIPLAYER opens the lobby,
// its BACK returns to the menu, CREDITS scroll and come back, QUIT ends the
// program. What the player sees is read from the presented frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "plat_registry.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using framepix::At;
using framepix::Near;
using framepix::Rgb;

enum Page { OTHER, MENU, LOBBY, CREDITS };

// The pages by their title bars: the gold rule under each sits at its own
// height, and the menu's button panel and the credits' text well have their
// own colours.
Page PageOf(const PlatBitmap& b) {
  if (b.width != 640 || b.height != 480) return OTHER;
  const Rgb gold{200, 150, 60};
  if (pages::IsMainMenu(b)) return MENU;
  if (Near(At(b, 600, 56), gold) && Near(At(b, 600, 10), {18, 34, 66})) return LOBBY;
  if (Near(At(b, 600, 56), gold) && Near(At(b, 125, 85), {4, 8, 20})) return CREDITS;
  return OTHER;
}

bool AllBlack(const PlatBitmap& b) {
  return std::all_of(b.pixels.begin(), b.pixels.end(), [](uint32_t p) { return p == 0; });
}

using framepix::Frames;

// The mouse starts in the middle and is first pushed into the top left
// corner; a device count moves it 1.3 pixels. The intro and the title play
// whole; once the main menu has taken over, the clicks count frames from the
// first step: MULTIPLAYER at (320, 213), the lobby's BACK at (100, 443),
// CREDITS at (320, 325), the credits' BACK at (100, 443), QUIT at (320, 381).
const std::string kScript = script::OnState("CQMainMenuSubState") +
    "+0 move -2000 -2000\n"
    "@3 move 246 164\n@6 down left\n@8 up left\n"
    "@60 move -169 177\n@62 down left\n@64 up left\n"
    "@100 move 169 -91\n@102 down left\n@104 up left\n"
    "@260 move -169 91\n@262 down left\n@264 up left\n"
    "@300 move 169 -48\n@302 down left\n@304 up left\n";

TEST(MainMenu, IntroTitleMenuLobbyCreditsAndQuit) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  // On the fixed-step clock the movie shows every frame however loaded the machine.
  GameProcess game(folder, {}, {"VXA_FRAME_DUMP_DIR=" + dumps, InputScript(folder, kScript), kFixedStep});
  int code = -1;
  ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "QUIT did not end the program\n" << folder.Logs();
  EXPECT_EQ(code, 0);
  EXPECT_NE(folder.Read("draxil.out").find("ExitInstance: done"), std::string::npos);

  // The pages shown, in order, each once per visit.
  const std::vector<std::string> frames = Frames(dumps);
  std::vector<PlatBitmap> shown(frames.size());
  std::vector<Page> pages;
  std::vector<const PlatBitmap*> credits;
  size_t firstMenu = frames.size();
  Page last = OTHER;
  std::string error;
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(platBitmapLoadPng(frames[i].c_str(), &shown[i], &error)) << error;
    const Page p = PageOf(shown[i]);
    if (p == MENU && firstMenu == frames.size()) firstMenu = i;
    if (p == CREDITS) credits.push_back(&shown[i]);
    if (p != OTHER && p != last) pages.push_back(p);
    if (p != OTHER) last = p;
  }
  const std::vector<Page> expected = {MENU, LOBBY, MENU, CREDITS, MENU};
  EXPECT_EQ(pages, expected) << folder.Read("draxil.err");

  // Before the first menu frame: the splash, the cleared pages, then movie
  // frames that change, neither black nor the splash.
  PlatBitmap splash;
  ASSERT_TRUE(platBitmapLoadBmp((folder.GameDir() + "/res/GAMEBMP.bmp").c_str(), &splash, &error)) << error;
  EXPECT_EQ(shown.front().pixels, splash.pixels);
  std::set<std::vector<uint32_t>> movie;
  for (size_t i = 0; i < firstMenu; ++i)
    if (!AllBlack(shown[i]) && shown[i].pixels != splash.pixels) movie.insert(shown[i].pixels);
  EXPECT_GE(movie.size(), 20u) << "too few movie frames before the menu";

  // The credits scroll: their texts move between the first and last frame.
  ASSERT_GE(credits.size(), 2u);
  int moved = 0;
  for (int y = 90; y < 400; ++y)
    for (int x = 130; x < 510; ++x)
      if (credits.front()->At(x, y) != credits.back()->At(x, y)) ++moved;
  EXPECT_GT(moved, 200) << "the credits do not scroll";
}

// At 800x600 the movie and the menu stand in the middle of a black screen:
// no title picture is left beside the menu, no movie in a corner, and the
// pointer (over QUIT at (400, 440), from the top left corner at 1.3 pixels a
// count) shows the button around its arrow, not a black box.
TEST(MainMenu, At800x600TheMovieAndTheMenuStandInTheMiddle) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"VMode", 6}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = folder.Root() + "/input.txt";
  std::ofstream(script) << "ON \"state: CQMainMenuSubState\"\n+0 move -2000 -2000\n@3 move 308 339\n@30 down left\n@32 up left\n";
  GameProcess game(folder, {}, {"VXA_FRAME_DUMP_DIR=" + dumps, "VXA_FRAME_DUMP_EVERY=3", "VXA_INPUT_SCRIPT=" + script});
  int code = -1;
  ASSERT_TRUE(game.Wait(60s, &code)) << "QUIT did not end the program";

  const auto black = [](const PlatBitmap& b, int x, int y) { return (b.At(x, y) & 0xFFFFFF) == 0; };
  int menus = 0, centredMovie = 0, boxed = 0;
  std::string error;
  for (const std::string& name : Frames(dumps)) {
    PlatBitmap b;
    if (!platBitmapLoadPng(name.c_str(), &b, &error) || b.width != 800 || b.height != 600) continue;
    const bool menu = Near(At(b, 680, 124), {200, 150, 60}) && Near(At(b, 295, 185), {12, 22, 44});
    if (menu) {
      ++menus;
      for (const auto& [x, y] : {std::pair{20, 60}, {40, 300}, {760, 300}, {400, 20}, {400, 580}})
        EXPECT_TRUE(black(b, x, y)) << "beside the menu at " << x << "," << y << ": " << name;
      for (int y = 440; y < 458; ++y)
        for (int x = 400; x < 412; ++x) boxed += black(b, x, y);
    } else if (!black(b, 400, 300)) {
      centredMovie += black(b, 40, 300) && black(b, 760, 300) && black(b, 400, 20);
    }
  }
  EXPECT_GT(menus, 0) << "no frame shows the menu";
  EXPECT_GT(centredMovie, 10) << "the movie does not stand in the middle";
  EXPECT_EQ(boxed, 0) << "the pointer has a black box";
}

// The developer menu's Instant Action (windowed, so the menu is there): the
// attract state shows the title picture, which stays until the instant-action
// page draws over it. The movies are skipped by a key at their first frames.
TEST(MainMenu, InstantActionShowsTheTitleUntilTheInstantActionPage) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}}));

  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  // The menu's keys once its page has been shown a while.
  const std::string script =
      script::kToMainMenu + script::Keys(500, {"F10", "Down", "Down", "Down", "Down", "Return"});
  GameProcess game(folder, {}, {"VXA_FRAME_DUMP_DIR=" + dumps, InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "state: CAttractState", kRunLimit)) << folder.Logs();
  // The title, and then no new frame: once nothing new has come for two
  // seconds, every frame is read.
  size_t count = 0;
  int still = 0;
  for (int i = 0; i < 2000 && still < 200; ++i) {
    std::this_thread::sleep_for(10ms);
    const size_t now = Frames(dumps).size();
    still = now == count ? still + 1 : 0;
    count = now;
  }
  const std::vector<std::string> frames = Frames(dumps);
  size_t menu = frames.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    PlatBitmap b;
    std::string error;
    ASSERT_TRUE(platBitmapLoadPng(frames[i].c_str(), &b, &error)) << error;
    if (PageOf(b) == MENU) menu = i;
  }
  ASSERT_LT(menu, frames.size()) << "the main menu was not shown";
  // After the menu: the title frames, then only the instant-action page (its
  // gold rule and the first theatre's frame), which stays.
  auto title = [](const PlatBitmap& b) { return Near(At(b, 600, 136), {220, 170, 80}) && Near(At(b, 630, 120), {8, 14, 36}); };
  auto instant = [](const PlatBitmap& b) { return Near(At(b, 600, 56), {200, 150, 60}) && Near(At(b, 100, 95), {250, 210, 110}); };
  int titles = 0, pages = 0, others = 0;
  for (size_t i = menu + 1; i < frames.size(); ++i) {
    PlatBitmap b;
    std::string error;
    ASSERT_TRUE(platBitmapLoadPng(frames[i].c_str(), &b, &error)) << error;
    if (instant(b)) ++pages;
    else if (title(b) && pages == 0) ++titles;
    else if (PageOf(b) != MENU) ++others;
  }
  EXPECT_GT(titles, 0) << "the title picture was not shown";
  EXPECT_GT(pages, 0) << "the instant-action page did not follow the title";
  EXPECT_EQ(others, 0) << "something else was presented between the title and the instant-action page";
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
}

}  // namespace

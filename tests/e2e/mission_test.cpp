// The in-flight state in the real program: Fast Start from the developer menu
// flies campaign 1 mission 1 under scripted stick and throttle; Escape opens
// the in-flight menu and RESUME returns to the flight; objectives completed
// through the console end the mission won and the debriefing follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "plat_registry.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A first run stores the settings; then a window (which carries the developer
// menu) at 640 x 480.
void Prepare(RunFolder& folder) { ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}})); }

// F10 opens the Game menu on its first item; two down is Fast Start.
// The movies are skipped by a key at their first frames; the menu comes after.
const char kFastStart[] = "6 key Escape\n7 key Escape\n+2500 key F10\n+2500 key Down\n+2500 key Down\n+2500 key Return\n";

// One key a line, 80 ms apart (a key pressed twice before a read counts once).
std::string Type(const std::string& text, int* ms) {
  std::string lines;
  for (char c : text) {
    *ms += 80;
    lines += "+" + std::to_string(*ms) + (c == ' ' ? " key Space\n" : std::string(" type ") + c + "\n");
  }
  *ms += 80;
  return lines + "+" + std::to_string(*ms) + " key Return\n";
}

std::string WriteScript(const RunFolder& folder, const std::string& script) {
  const std::string path = folder.Root() + "/input.txt";
  std::ofstream(path) << script;
  return path;
}

std::vector<std::string> Frames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Distinct colours in a frame: a rendered world has many, a cleared page one.
size_t Colours(const PlatBitmap& b) {
  std::vector<uint32_t> p(b.pixels.begin(), b.pixels.end());
  std::sort(p.begin(), p.end());
  return static_cast<size_t>(std::unique(p.begin(), p.end()) - p.begin());
}

TEST(Mission, FastStartFliesTheFirstMissionAndLeavesWithItsFrameRate) {
  RunFolder folder;
  Prepare(folder);
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  // Frame-timed input once flying: throttle up and pull back a little.
  std::string script = kFastStart;
  script += "@60 press D\n@200 release D\n@220 press Down\n@500 release Down\n";
  // Escape and RESUME; Escape and RESTART; then Escape and MAIN MENU.
  script += "+7500 key Escape\n+7900 key Return\n";
  script += "+8500 key Escape\n+8800 key Down\n+9100 key Return\n";
  script += "+11500 key Escape\n+11900 key Down\n+12200 key Down\n+12500 key Return\n";
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + WriteScript(folder, script), "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=25"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", 30s)) << folder.Read("draxil.out");
  const std::string loaded = folder.Read("draxil.out");
  EXPECT_NE(loaded.find("mission 101 loaded: 5 objective(s), 1 vehicle(s)"), std::string::npos) << loaded;
  // The mission's start anim starts the sortie.
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101: the player starts", 10s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: RESUME", 30s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: RESTART", 30s)) << folder.Read("draxil.out");
  // The in-flight menu's MAIN MENU ends the flight.
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: MAIN MENU", 30s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "dsh fps: ", 10s)) << folder.Read("draxil.out");
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(20s, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("dsh fps: "), std::string::npos) << out;

  EXPECT_EQ(out.find("in-flight menu: MAIN MENU"), out.rfind("in-flight menu opened") + 22) << out;
  // The restart starts the mission again on the world it keeps: no second
  // load, and the flight goes on until MAIN MENU leaves it.
  const size_t restart = out.find("in-flight menu: RESTART");
  EXPECT_NE(out.find("mission 101 restarted", restart), std::string::npos) << out;
  EXPECT_NE(out.find("mission 101: the player starts", restart), std::string::npos) << "the start anim runs again\n" << out;
  EXPECT_EQ(out.find("mission 101 loaded", restart), std::string::npos) << out;
  EXPECT_GT(out.find("dsh fps: "), out.find("in-flight menu: MAIN MENU")) << out;

  // The flight's frames show the world, not a cleared page, and the pull on
  // the stick moves the view.
  const std::vector<std::string> frames = Frames(dumps);
  ASSERT_GE(frames.size(), 12u);
  PlatBitmap early, late;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(frames[4].c_str(), &early, &error)) << error;
  ASSERT_TRUE(platBitmapLoadPng(frames[frames.size() / 2].c_str(), &late, &error)) << error;
  EXPECT_GT(Colours(early), 50u) << frames[4];
  ASSERT_EQ(early.pixels.size(), late.pixels.size());
  size_t changed = 0;
  for (size_t i = 0; i < early.pixels.size(); ++i) changed += early.pixels[i] != late.pixels[i];
  EXPECT_GT(changed, early.pixels.size() / 10) << frames[4] << " and " << frames[frames.size() / 2];
}

TEST(Mission, ObjectivesCompletedAtTheConsoleWinAndTheDebriefingFollows) {
  RunFolder folder;
  Prepare(folder);
  int ms = 5500;
  std::string script = kFastStart;
  script += "+5500 key `\n";
  script += Type("objective 0", &ms);
  script += Type("objective 1", &ms);
  script += Type("exit", &ms);
  script += "+16500 key N\n";   // NEXT MISSION from the debriefing
  script += "+20000 key Space\n+22000 key Space\n";   // a key ends its briefing
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + WriteScript(folder, script), "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 won", 40s)) << folder.Read("draxil.out") << folder.Read("draxil.err");
  std::this_thread::sleep_for(1s);
  const std::string out = folder.Read("draxil.out");
  const size_t first = out.find("objective 1 complete: Runway overflown");
  const size_t second = out.find("objective 2 complete: Hangars destroyed");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(out.find("mission 101 won"), out.find("debriefing: mission 101 won"));

  // The debriefing's page: its text on a cleared page.
  const std::vector<std::string> frames = Frames(dumps);
  ASSERT_GE(frames.size(), 2u);
  PlatBitmap page;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(frames[frames.size() - 2].c_str(), &page, &error)) << error;
  size_t black = 0, lit = 0;
  for (uint32_t p : page.pixels) (p & 0xFFFFFF) == 0 ? ++black : ++lit;
  EXPECT_GT(black, page.pixels.size() * 8 / 10) << frames[frames.size() - 2];
  EXPECT_GT(lit, 500u) << frames[frames.size() - 2];

  // NEXT MISSION flies mission 2.
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 102 loaded: 2 objective(s)", 30s)) << folder.Read("draxil.out");
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: next mission 102", 30s)) << folder.Read("draxil.out") << folder.Read("draxil.err");
  // On the world it keeps, the next mission's own start anim starts its sortie.
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 102: the player starts", 10s)) << folder.Read("draxil.out");
  EXPECT_EQ(folder.Read("draxil.out").find("mission: cannot read the world script"), std::string::npos);
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(20s, &code)) << folder.Read("draxil.out");
}

// A new pilot's first mission from the main menu: NEW GAME, a name, START;
// the campaign's briefing ends at a key, the flight takes throttle and stick,
// the console completes the primary objectives, the win anim plays and the
// debriefing records the mission in the pilot's file.
TEST(Mission, ANewPilotFliesTheFirstMissionAndItsFileRecordsIt) {
  RunFolder folder;
  Prepare(folder);
  // The pointer starts at NEW GAME (320, 157), 1.3 pixels a count; START is at (538, 433).
  std::string script =
      "6 key Escape\n7 key Escape\n+3000 move -2000 -2000\n@3 move 246 121\n@6 down left\n@8 up left\n";
  for (int i = 0; i < 12; ++i) script += "@" + std::to_string(12 + i) + " key BackSpace\n";
  script += "@26 type ace\n@32 key Return\n@40 move 168 212\n@42 down left\n@44 up left\n";
  // The briefing waits for a key once loaded; then throttle up and pull.
  script += "+8000 key Space\n+9500 key Space\n+11000 key Space\n";
  script += "+11500 press D\n+12300 release D\n+12400 press Down\n+13300 release Down\n";
  int ms = 13500;
  script += "+13500 key `\n";
  script += Type("objective 0", &ms);
  script += Type("objective 1", &ms);
  script += Type("exit", &ms);
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + WriteScript(folder, script)});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 won", 60s))
      << folder.Read("draxil.out") << folder.Read("draxil.err");
  const std::string out = folder.Read("draxil.out");
  const size_t loaded = out.find("mission 101 loaded");
  const size_t started = out.find("mission 101: the player starts");
  const size_t won = out.find("mission 101 won");
  ASSERT_NE(loaded, std::string::npos) << out;
  EXPECT_LT(loaded, started) << out;
  EXPECT_LT(started, out.find("objective 1 complete")) << out;
  EXPECT_LT(won, out.find("debriefing: mission 101 won")) << out;
  // The pilot file: the status record from byte 4, mission 1's done flag after
  // its unused first word.
  const std::string file = folder.Read("SavedGames/ace.000");
  std::string listing;
  for (const auto& e : fs::recursive_directory_iterator(folder.Root()))
    if (e.path().string().find("SavedGames") != std::string::npos) listing += e.path().string() + "\n";
  ASSERT_EQ(file.size(), 672u) << listing;
  EXPECT_EQ(static_cast<unsigned char>(file[8]), 1u) << "mission 1 done";
  EXPECT_EQ(static_cast<unsigned char>(file[20]), 0u) << "mission 2 not yet";
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(20s, &code));
}

// A mission whose archive is gone cannot place the player: the flight is
// refused with the missing files named, and the program runs on.
TEST(Mission, MissingMissionFilesAreNamedAndTheProgramRunsOn) {
  RunFolder folder;
  Prepare(folder);
  folder.Remove("qbd/c1/m01/qrdr.qbd");
  GameProcess game(folder, {}, {"VXA_INPUT_SCRIPT=" + WriteScript(folder, kFastStart)});
  ASSERT_TRUE(game.WaitForText("draxil.out", "the mission cannot be flown", 30s)) << folder.Read("draxil.out");
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("mission: cannot open qbd\\c1\\m01\\qrdr.qbd"), std::string::npos) << out;
  EXPECT_NE(out.find("mission: cannot read objectives.qrd"), std::string::npos) << out;
  EXPECT_NE(out.find("mission: cannot read the vehicle placements aiv2.qrd"), std::string::npos) << out;
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(20s, &code));
}

}  // namespace

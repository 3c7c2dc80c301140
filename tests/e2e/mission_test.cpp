// The in-flight state in the real program: Fast Start from the developer menu
// flies campaign 1 mission 1 under scripted stick and throttle; Escape opens
// the in-flight menu and RESUME returns to the flight; objectives completed
// through the console end the mission won and the debriefing follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "plat_registry.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A first run stores the settings; then a window (which carries the developer
// menu) at 640 x 480.
void Prepare(RunFolder& folder) { ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}})); }

using script::kFastStart;

// The debriefing's NEXT MISSION and MAIN MENU buttons.
constexpr pages::Point kNextMission{566, 449}, kDebriefMainMenu{74, 449};
// The mission's start anim has released the player.
const std::string kStarted = script::On("mission 101: the player starts");

// At ms after the line above the console opens, both objectives of the first
// mission are completed and the console is left: the mission is won.
std::string WinAtTheConsole(int ms) {
  int frame = 4;   // counted from the console key
  std::string lines = "+" + std::to_string(ms) + " key ScrollLock\n";
  lines += script::TypeLine("objective 0", &frame);
  lines += script::TypeLine("objective 1", &frame);
  return lines + script::TypeLine("exit", &frame);
}

using framepix::Frames;

// Waits until a frame dumped after the first `after` frames shows what `shows` looks for.
bool WaitForFrame(GameProcess& game, const std::string& dumps, size_t after,
                  const std::function<bool(const PlatBitmap&)>& shows) {
  return game.WaitUntil(
      [&] {
        const std::vector<std::string> frames = Frames(dumps);
        for (size_t i = after; i + 1 < frames.size(); ++i) {   // the last may be half written
          PlatBitmap b;
          std::string error;
          if (platBitmapLoadPng(frames[i].c_str(), &b, &error) && shows(b)) return true;
        }
        return false;
      },
      kRunLimit);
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
  std::string script = kFastStart + kStarted;
  script += "@60 press D\n@200 release D\n@220 press Down\n@500 release Down\n";
  // Escape and RESUME; the menu key P and RESTART; then Escape, MAIN MENU and
  // YES to its question.
  script += "@560 key Escape\n" + script::On("in-flight menu opened") + pages::Click(300, pages::kResume);
  script += script::On("in-flight menu: RESUME") + "+500 key P\n" + script::On("in-flight menu opened") +
            pages::Click(300, pages::kRestart);
  script += script::On("mission 101 restarted") + kStarted + "+1500 key Escape\n" + script::On("in-flight menu opened") +
            pages::Click(300, pages::kMainMenu) + script::On("in-flight menu: MAIN MENU") + pages::Click(1000, pages::kYes);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=25"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", kRunLimit)) << folder.Logs();
  const std::string loaded = folder.Read("draxil.out");
  EXPECT_NE(loaded.find("mission 101 loaded: 5 objective(s), 7 vehicle(s)"), std::string::npos) << loaded;
  // The player first; the wingman flies from the start, the vehicles on AI
  // nets (the fighter on its air patrol) are computer-run (state 1) where the
  // placements put them, ships on the sea; the carrier, on no net, stands by
  // (state 3).
  for (const char* line : {"vehicle 0 f18_00 (f18): state 0 at 2000.0 40.0 -1400.0",
                           "vehicle 1 wingman_01 (wingman): state 1 at 3200.0 80.0 -300.0",
                           "vehicle 2 fencer_01 (fencer): state 1 at 2000.0 300.0 -2200.0",
                           "vehicle 3 gunship_01 (gunship): state 1 at 1990.0 0.2 -2060.0",
                           "vehicle 4 tank_01 (tank): state 1 at 2009.0 0.0 -1985.0",
                           "vehicle 5 frigate_01 (frigate): state 1 at 1300.0 0.0 -1800.0",
                           "vehicle 6 acarrier_01 (acarrier): state 3 at 1200.0 0.0 -2600.0"})
    EXPECT_NE(loaded.find(line), std::string::npos) << line << "\n" << loaded;
  // The mission's start anim starts the sortie.
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101: the player starts", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: RESUME", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: RESTART", kRunLimit)) << folder.Logs();
  // The in-flight menu's MAIN MENU asks first; YES puts the main menu over
  // the flight, which waits paused below.
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: MAIN MENU", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "main menu over the paused flight", kRunLimit)) << folder.Logs();
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_EQ(out.find("dsh fps: "), std::string::npos) << "the flight was left\n" << out;

  EXPECT_EQ(out.find("in-flight menu: MAIN MENU"), out.find("in-flight menu: ", out.rfind("in-flight menu opened"))) << out;
  // The restart starts the mission again on the world it keeps: no second
  // load, and the flight goes on until MAIN MENU pauses it.
  const size_t restart = out.find("in-flight menu: RESTART");
  EXPECT_NE(out.find("mission 101 restarted", restart), std::string::npos) << out;
  EXPECT_NE(out.find("mission 101: the player starts", restart), std::string::npos) << "the start anim runs again\n" << out;
  EXPECT_EQ(out.find("mission 101 loaded", restart), std::string::npos) << out;

  // Where the restart found them: the wingman flew off toward the player,
  // south-west of where it started; the carrier, without a net, stayed put.
  float x = 0.0f, y = 0.0f, z = 0.0f, t = 0.0f;
  const size_t wingman = out.find("vehicle 1 (wingman): state 1 at ", restart);
  ASSERT_NE(wingman, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + wingman, "vehicle 1 (wingman): state 1 at %f %f %f after %f s", &x, &y, &z, &t), 4);
  EXPECT_GT(t, 5.0f);
  EXPECT_LT(x, 3200.0f - 10.0f) << "flown toward the player";
  EXPECT_LT(z, -300.0f - 10.0f) << "flown toward the player";
  EXPECT_NE(out.find("vehicle 6 (acarrier): state 3 at 1200.0 0.0 -2600.0 after", restart), std::string::npos) << out;
  // The tank drives its patrol loop round the tower: it has left the vertex
  // it was placed at and keeps to the loop's sides.
  const size_t tank = out.find("vehicle 4 (tank): state 1 at ", restart);
  ASSERT_NE(tank, std::string::npos) << out;
  ASSERT_EQ(std::sscanf(out.c_str() + tank, "vehicle 4 (tank): state 1 at %f %f %f after %f s", &x, &y, &z, &t), 4);
  EXPECT_GT((x - 2009.0f) * (x - 2009.0f) + (z + 1985.0f) * (z + 1985.0f), 25.0f) << "the tank drove off";
  EXPECT_TRUE(x > 2000.0f && x < 2070.0f && z > -2110.0f && z < -1975.0f) << x << " " << z;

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

  // The in-flight menu's page (its gold rule under the title and the panel
  // behind the buttons) is shown, and the world again after it.
  size_t menu = 0, worldAfterMenu = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    PlatBitmap b;
    if (!platBitmapLoadPng(frames[i].c_str(), &b, &error) || b.width != 640) continue;
    const bool isMenu = pages::IsInFlightMenu(b);
    if (isMenu && !menu) menu = i + 1;
    if (!isMenu && menu && !worldAfterMenu && Colours(b) > 50) worldAfterMenu = i + 1;
  }
  EXPECT_GT(menu, 0u) << "no frame shows the in-flight menu";
  EXPECT_GT(worldAfterMenu, menu) << "RESUME did not bring the flight back";
}

TEST(Mission, ObjectivesCompletedAtTheConsoleWinAndTheDebriefingFollows) {
  RunFolder folder;
  Prepare(folder);
  std::string script = kFastStart + kStarted + WinAtTheConsole(1000);
  // NEXT MISSION from the debriefing.
  script += script::On("debriefing: mission 101 won") + pages::Click(0, kNextMission);
  // A key ends the next mission's briefing once it is loaded and its full
  // page has been presented a few times.
  script += script::On("mission 102 loaded") + script::On("briefing: waiting for a key") + "@40 key Space\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=20"});
  // NEXT MISSION flies mission 2.
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 102 loaded: 2 objective(s)", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: next mission 102", kRunLimit)) << folder.Logs();
  // On the world it keeps, the next mission's own start anim starts its sortie.
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 102: the player starts", kRunLimit)) << folder.Logs();
  EXPECT_EQ(folder.Read("draxil.out").find("mission: cannot read the world script"), std::string::npos);
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const size_t first = out.find("objective 1 complete: Runway overflown");
  const size_t second = out.find("objective 2 complete: Hangars destroyed");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(out.find("mission 101 won"), out.find("debriefing: mission 101 won"));

  // The debriefing's page: its gold rule under the title and the panel of the
  // losses, with the values written on it.
  const std::vector<std::string> frames = Frames(dumps);
  bool shown = false;
  for (const std::string& name : frames) {
    PlatBitmap page;
    std::string error;
    if (!platBitmapLoadPng(name.c_str(), &page, &error) || page.width != 640) continue;
    const uint32_t rule = page.At(600, 52) & 0xFFFFFF, panel = page.At(610, 125) & 0xFFFFFF;
    if (rule >> 16 < 180 || (rule >> 8 & 255) < 130 || (rule & 255) > 80) continue;
    if (panel >> 16 > 30 || (panel & 255) < 50) continue;
    shown = Colours(page) > 20;
  }
  EXPECT_TRUE(shown) << "no frame shows the debriefing's page";
  // Its own briefing came first, and the hangars the console destroyed in
  // mission 1 stand again: mission 2 is neither won nor its objective met.
  const std::string next = out.substr(out.find("mission 102 loaded"));
  EXPECT_EQ(out.find("briefing: no section"), std::string::npos) << out;
  EXPECT_EQ(next.find("Hangars destroyed"), std::string::npos) << next;
  EXPECT_EQ(next.find("mission 102 won"), std::string::npos) << next;
  // (Its map comes a second after the typed text, after the key here.)
  const pages::BriefingSeen briefing = pages::LookForBriefing(dumps);
  EXPECT_TRUE(briefing.framed && briefing.full) << "mission 2's briefing page was not shown";
}

// A new pilot's first mission from the main menu: NEW GAME, a name, START;
// the campaign's briefing ends at a key, the flight takes throttle and stick,
// the console completes the primary objectives, the win anim plays and the
// debriefing records the mission in the pilot's file.
TEST(Mission, ANewPilotFliesTheFirstMissionAndItsFileRecordsIt) {
  RunFolder folder;
  Prepare(folder);
  std::string script = script::kToMainMenu + pages::NewPilot("ace");
  // The briefing waits for a key once loaded; then throttle up and pull.
  script += script::On("mission 101 loaded") + script::On("briefing: waiting for a key") + "+0 key Space\n";
  script += kStarted + "+0 press D\n+800 release D\n+900 press Down\n+1800 release Down\n";
  script += WinAtTheConsole(2000);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 won", kRunLimit)) << folder.Logs();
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
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
}

// The debriefing's MAIN MENU asks first; YES goes to the main menu over the
// flight left behind.
TEST(Mission, TheDebriefingsMainMenuAsksThenShowsTheMainMenu) {
  RunFolder folder;
  Prepare(folder);
  std::string script = kFastStart + kStarted + WinAtTheConsole(1000);
  // MAIN MENU, then the question's YES once the box asks.
  script += script::On("debriefing: mission 101 won") + pages::Click(0, kDebriefMainMenu) +
            script::On("message box: ") + pages::Click(0, pages::kYes);
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "debriefing: mission 101 won", "state: CQMainMenuSubState", kRunLimit))
      << folder.Logs();
  // After the debriefing's page (its gold rule at the top, the panel of the
  // losses) comes the main menu's (the sun over the ridge).
  size_t debrief = 0;
  const std::vector<std::string> frames = Frames(dumps);
  for (size_t i = 0; i < frames.size() && !debrief; ++i) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(frames[i].c_str(), &b, &error) || b.width != 640) continue;
    const uint32_t rule = b.At(600, 52) & 0xFFFFFF, panel = b.At(610, 125) & 0xFFFFFF;
    if (rule >> 16 > 180 && (rule & 255) < 80 && panel >> 16 < 30 && (panel & 255) > 50) debrief = i + 1;
  }
  EXPECT_GT(debrief, 0u) << "no frame shows the debriefing";
  EXPECT_TRUE(WaitForFrame(game, dumps, debrief, [](const PlatBitmap& b) {
    const uint32_t sun = b.width == 640 ? b.At(500, 300) & 0xFFFFFF : 0;
    return sun >> 16 > 235 && (sun >> 8 & 255) > 200 && (sun & 255) > 115 && (sun & 255) < 145;
  })) << "the main menu did not follow the debriefing";
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  // Leaving for the main menu ends the flight, with its frame rate.
  EXPECT_NE(folder.Read("draxil.out").find("dsh fps: "), std::string::npos) << folder.Read("draxil.out");
}

// START on the new-game screen over the paused flight, for the mission it
// flies: the mission restarts on its world and the flight comes back.
TEST(Mission, StartOverThePausedFlightRestartsItsMission) {
  RunFolder folder;
  Prepare(folder);
  // The in-flight menu's CONFIGURE and the options' BACK at (100, 433) first;
  // then MAIN MENU and YES to its question.
  std::string script = kFastStart + kStarted + "+1000 key Escape\n" + script::On("in-flight menu opened") +
                       pages::Click(300, pages::kConfigure) + script::OnState("CQOptionsSubState") +
                       pages::Click(500, {100, 433}) + script::OnState("CQMainMenuSubState") +
                       pages::Click(500, pages::kMainMenu) + script::On("in-flight menu: MAIN MENU") +
                       pages::Click(1000, pages::kYes);
  // NEW GAME at (320, 157); a new pilot's name; START at (538, 433).
  script += script::On("main menu over the paused flight") + pages::NewPilot("ace");
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=10"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "main menu over the paused flight", kRunLimit)) << folder.Logs();
  EXPECT_LT(folder.Read("draxil.out").find("in-flight menu: CONFIGURE"),
            folder.Read("draxil.out").find("in-flight menu: MAIN MENU"));
  ASSERT_TRUE(game.WaitForText("draxil.out", "new game: restart for mission 101", kRunLimit)) << folder.Logs();
  // Back in flight: the start anim releases the player again.
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "mission 101 restarted", "mission 101: the player starts", kRunLimit))
      << folder.Logs();
  const size_t restarted = folder.Read("draxil.out").find("mission 101 restarted");
  const std::string out = folder.Read("draxil.out");
  EXPECT_EQ(out.find("mission 101 loaded", restarted), std::string::npos) << "no second load\n" << out;
  EXPECT_EQ(out.find("dsh fps: "), std::string::npos) << "the flight was never left\n" << out;
  const std::vector<std::string> shown = Frames(dumps);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& name) {
    PlatBitmap b;
    std::string error;
    return platBitmapLoadPng(name.c_str(), &b, &error) && pages::IsOptions(b);
  })) << "CONFIGURE did not show the options";
  // The HUD comes back with the sortie: its green lines over the world.
  const size_t before = Frames(dumps).size();
  EXPECT_TRUE(WaitForFrame(game, dumps, before, [](const PlatBitmap& b) {
    size_t green = 0;
    for (uint32_t p : b.pixels) green += (p >> 8 & 255) > 180 && (p >> 16 & 255) < 40 && (p & 255) < 40;
    return green > 300u;
  })) << "no HUD after the restart";
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
}

// The second mission starts on the runway: the developer menu's campaign
// menu selects it and Fast Start flies it; brake off and full throttle, and
// the jet has lifted off (flight phase 4) when the in-flight menu's restart
// logs it: the runway is the airstrip soil that the ground roll needs.
TEST(Mission, TheSecondMissionTakesOffFromTheRunway) {
  RunFolder folder;
  Prepare(folder);
  // The Game menu opens on its first item; five down (past the separator) is
  // the first campaign's menu, and its second item is mission 2.
  std::string script = script::kToMainMenu +
                       script::Keys(100, {"F10", "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Return"});
  script += script::Keys(1500, {"F10", "Down", "Down", "Return"});
  script += script::On("mission 102: the player starts") + "+0 key B\n+200 press D\n+2500 release D\n";
  script += "+16000 key Escape\n" + script::On("in-flight menu opened") + pages::Click(300, pages::kRestart);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  // The mission flies the fury, which takes the plain jet's place last in the list.
  const char kOnTheRunway[] = "f18_00 (fury): state 0 at 2000.0 0.2 -1853.0";
  ASSERT_TRUE(game.WaitForText("draxil.out", kOnTheRunway, kRunLimit)) << folder.Logs();
  const size_t second = folder.Read("draxil.out").find(kOnTheRunway);
  // The flight's own report of the jet (its number, no node name) after the restart.
  const std::string kFlying = "vehicle 6 (fury): state 0 at ";
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", kOnTheRunway, kFlying, kRunLimit)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const size_t at = out.find(kFlying, second);
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  float x = 0.0f, y = 0.0f, z = 0.0f, t = 0.0f;
  int phase = -1;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "vehicle 6 (fury): state 0 at %f %f %f after %f s, flight phase %d", &x, &y,
                        &z, &t, &phase),
            5)
      << out;
  EXPECT_EQ(phase, 4) << "airborne after " << t << " s\n" << out;
  EXPECT_LT(z, -1853.0f - 25.0f) << "rolled north along the runway";
  EXPECT_GT(z, -2150.0f) << "lifted off before the runway's end, after " << t << " s\n" << out;
  EXPECT_NEAR(x, 2000.0f, 1.0f);
  EXPECT_GT(y, 0.2f);
}

// NEXT MISSION into a mission whose archive is gone: the player is told, as
// at a start, and the debriefing stays; its MAIN MENU and YES still lead on.
TEST(Mission, TheNextMissionWithItsFilesGoneIsRefusedWithABox) {
  RunFolder folder;
  Prepare(folder);
  folder.Remove("qbd/c1/m02/qrdr.qbd");
  std::string script = kFastStart + kStarted + WinAtTheConsole(1000);
  script += script::On("debriefing: mission 101 won") + pages::Click(0, kNextMission);
  // The briefing page still asks for its key.
  script += script::On("briefing: waiting for a key") + "+0 key Space\n";
  script += script::On("MessageBox [Damaged game data]") + pages::Click(0, kDebriefMainMenu) +
            script::On("message box: ") + pages::Click(0, pages::kYes);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.err", "MessageBox [Damaged game data]: The mission cannot be flown: no player",
                               kRunLimit))
      << folder.Logs();
  EXPECT_TRUE(game.WaitForTextAfter("draxil.out", "briefing: ended", "state: CQMainMenuSubState", kRunLimit))
      << folder.Logs();
  EXPECT_EQ(folder.Read("draxil.out").find("debriefing: next mission"), std::string::npos) << folder.Logs();
  EXPECT_NE(folder.Read("draxil.out").find("mission: cannot open qbd\\c1\\m02\\qrdr.qbd"), std::string::npos)
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
}

// A mission whose archive is gone cannot place the player: the flight is
// refused with the missing files named, and the program runs on.
TEST(Mission, MissingMissionFilesAreNamedAndTheProgramRunsOn) {
  RunFolder folder;
  Prepare(folder);
  folder.Remove("qbd/c1/m01/qrdr.qbd");
  // A second Fast Start after the refusal: the program still takes it.
  const std::string script = kFastStart + script::On("the mission cannot be flown") +
                             script::OnState("CQMainMenuSubState") + script::Keys(0, {"F10", "Down", "Down", "Return"});
  GameProcess game(folder, {}, {InputScript(folder, script)});
  ASSERT_TRUE(game.WaitForText("draxil.out", "the mission cannot be flown", kRunLimit)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("mission: cannot open qbd\\c1\\m01\\qrdr.qbd"), std::string::npos) << out;
  EXPECT_NE(out.find("mission: cannot read objectives.qrd"), std::string::npos) << out;
  EXPECT_NE(out.find("mission: cannot read the vehicle placements aiv2.qrd"), std::string::npos) << out;
  EXPECT_TRUE(game.WaitForText("draxil.err", "MessageBox [Damaged game data]: The mission cannot be flown: no player", kRunLimit))
      << folder.Logs();
  EXPECT_TRUE(game.WaitForTextAfter("draxil.out", "the mission cannot be flown", "the mission cannot be flown", kRunLimit))
      << folder.Logs();
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
}

// Damaged mission data is never flown half-read: the damaged file (a script
// with its line) is named in the error log, a message box says the mission
// cannot be flown, and the program goes back to its menu.
TEST(Mission, DamagedMissionDataIsNamedAndNotFlown) {
  struct Case {
    const char* what;
    const char* file;   // relative to the game folder
    const char* named;  // in the error log
    void (*damage)(const std::string& path);
  } cases[] = {
      {"animations cut", "../data/c1/m01/anim.qrd", "anim.qrd",
       [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"a world script line no command takes", "support/c1/sky.dw", "sky.dw(",
       [](const std::string& p) { std::ofstream(p, std::ios::app) << "zqx 1 2\n"; }},
      {"a script cut mid-line", "support/c1/views.dw", "views.dw(",
       [](const std::string& p) { fs::resize_file(p, fs::file_size(p) * 2 / 3); }},
  };
  for (const Case& c : cases) {
    RunFolder folder;
    Prepare(folder);
    c.damage(folder.GameDir() + "/" + c.file);
    GameProcess game(folder, {}, {InputScript(folder, kFastStart)});
    EXPECT_TRUE(game.WaitForText("draxil.out", "the mission cannot be flown; back to the menu", kRunLimit))
        << c.what << "\n" << folder.Logs();
    EXPECT_TRUE(game.WaitForText("draxil.err", "MessageBox [Damaged game data]: The mission cannot be flown", kRunLimit))
        << c.what << "\n" << folder.Logs();
    EXPECT_TRUE(game.WaitForTextAfter("draxil.out", "the mission cannot be flown", "state: CQMainMenuSubState", kRunLimit))
        << c.what << ": not back at the menu\n" << folder.Logs();
    const std::string err = folder.Read("draxil.err");
    EXPECT_NE(err.find(c.named), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(folder.Read("draxil.out").find("the player starts"), std::string::npos) << c.what;
    EXPECT_TRUE(game.Running()) << c.what;
    game.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game.Wait(kRunLimit, &code)) << c.what;
  }
}

}  // namespace

// Instant action in the real program: from the new-game screen to the
// theatre page, a theatre chosen, FIGHT into that theatre's own mission 99,
// and out of the flight into the instant-action debriefing, which offers
// RESUME only when the player left the sortie himself.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using pages::Click;
using pages::Point;

// The buttons and theatres of the pages at 640x480.
constexpr Point kNewGame{320, 157}, kInstantAction{362, 433}, kFight{566, 449};
constexpr Point kTheatres[3] = {{125, 160}, {320, 160}, {515, 160}};
constexpr Point kPlayerOptions{210, 309}, kEnemyOptions{430, 309}, kOptionsBack{320, 377}, kGroundTargets{400, 227};
constexpr Point kDebriefMainMenu{74, 449}, kRestart{200, 449}, kResume{566, 449};

void Prepare(RunFolder& folder) { ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}})); }

// From the main menu to FIGHT in the theatre, by way of the enemy page.
std::string ToFight(int theatre) {
  return script::kToMainMenu + Click(0, kNewGame) + script::OnState("CQNewGameSubState") + Click(300, kInstantAction) +
         script::OnState("CQIAFSubState") + Click(300, kTheatres[theatre]) + Click(800, kEnemyOptions) +
         script::OnState("CQIAF_SUB2") + Click(500, kOptionsBack) + script::OnState("CQIAFSubState") +
         Click(300, kFight);
}

std::string Mission(int theatre) { return "mission " + std::to_string(theatre + 1) + "99"; }

// The briefing ends at a key once the mission is loaded and the page waits for it.
std::string PastBriefing(const std::string& mission) {
  return script::On(mission + " loaded") + script::On("briefing: waiting for a key") + "+0 key Space\n";
}

bool Gold(uint32_t p) { return p >> 16 > 180 && (p >> 8 & 255) > 130 && (p & 255) < 130; }

// The instant-action page with theatre t selected: the page's gold rule and
// the gold frame round that theatre's picture.
bool IsTheatrePage(const PlatBitmap& b, int t) {
  return b.width == 640 && Gold(b.At(600, 56)) && Gold(b.At(36 + 195 * t, 95) & 0xFFFFFF) &&
         !Gold(b.At(36 + 195 * ((t + 1) % 3), 95) & 0xFFFFFF);
}

// The instant-action debriefing: its gold rule under the title and the panel
// of the losses; with RESUME, that button's blue at the bottom right.
bool IsDebriefing(const PlatBitmap& b) {
  if (b.width != 640) return false;
  const uint32_t panel = b.At(610, 125) & 0xFFFFFF;
  return Gold(b.At(600, 52) & 0xFFFFFF) && panel >> 16 < 30 && (panel & 255) > 50;
}
bool ShowsResume(const PlatBitmap& b) {
  const uint32_t edge = b.At(506, 450) & 0xFFFFFF, face = b.At(520, 440) & 0xFFFFFF;
  return (edge & 255) > 150 && edge >> 16 > 70 && edge >> 16 < 110 && (face & 255) > 90 && face >> 16 < 60;
}

// The ground of the lower half of a flight frame: which of snow, sand and
// forest it shows most of.
int GroundKind(const PlatBitmap& b) {
  int counts[3] = {0, 0, 0};
  for (int y = 300; y < 480; y += 2)
    for (int x = 0; x < 640; x += 2) {
      const uint32_t p = b.At(x, y);
      const int r = p >> 16 & 255, g = p >> 8 & 255, bl = p & 255;
      if (r > 190 && g > 190 && bl > 190) ++counts[0];
      else if (r > 150 && r - bl > 50) ++counts[1];
      else if (g > r + 15 && g > bl) ++counts[2];
    }
  int best = 0;
  for (int k = 1; k < 3; ++k)
    if (counts[k] > counts[best]) best = k;
  return counts[best] > 0 ? best : -1;
}

struct Seen {
  bool theatrePage = false;
  int ground = -1;          // of the last flight frame before the debriefing
  bool debriefing = false, resume = false;
};

Seen Look(const std::string& dumps, int theatre) {
  Seen seen;
  const std::vector<std::string> frames = framepix::Frames(dumps);
  PlatBitmap previous;
  for (const std::string& f : frames) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(f.c_str(), &b, &error)) continue;
    seen.theatrePage = seen.theatrePage || IsTheatrePage(b, theatre);
    if (IsDebriefing(b)) {
      if (!seen.debriefing && previous.width == 640) seen.ground = GroundKind(previous);
      seen.debriefing = true;
      seen.resume = ShowsResume(b);
    }
    previous = b;
  }
  return seen;
}

class InstantTheatre : public ::testing::TestWithParam<int> {};

// Escape leaves the sortie: the debriefing offers RESUME. Each theatre flies
// over its own ground: snow, sand, forest.
TEST_P(InstantTheatre, FightFliesTheTheatresMissionAndLeavingItShowsTheDebriefing) {
  const int theatre = GetParam();
  RunFolder folder;
  Prepare(folder);
  std::string script = ToFight(theatre) + PastBriefing(Mission(theatre)) +
                       script::On(Mission(theatre) + ": the player starts") + "@40 key Escape\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", Mission(theatre) + " lost, aborted", "state: CQIADebriefSubState",
                                    kRunLimit))
      << folder.Logs();
  // The page's first frames are presented after its state is entered.
  ASSERT_TRUE(game.WaitUntil([&] { return Look(dumps, theatre).debriefing; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find("instant action: FIGHT in campaign " + std::to_string(theatre + 1)), std::string::npos) << out;
  const Seen seen = Look(dumps, theatre);
  EXPECT_TRUE(seen.theatrePage) << "no frame shows the theatre page with theatre " << theatre << " chosen";
  EXPECT_EQ(seen.ground, theatre) << "the flight is not over the theatre's own ground";
  EXPECT_TRUE(seen.debriefing);
  EXPECT_TRUE(seen.resume) << "an aborted sortie offers RESUME";
  EXPECT_EQ(folder.Read("draxil.err").find("BadCommand"), std::string::npos) << folder.Read("draxil.err");
}

INSTANTIATE_TEST_SUITE_P(Theatres, InstantTheatre, ::testing::Values(0, 1, 2));

// A dive into the ground ends the sortie lost: the debriefing counts the
// loss and offers no RESUME; RESTART leads back to the instant-action choices.
TEST(InstantAction, ACrashEndsTheSortieAndRestartLeadsBackToTheChoices) {
  RunFolder folder;
  Prepare(folder);
  std::string script = ToFight(0) + PastBriefing("mission 199") +
                       script::On("mission 199: the player starts") + "@30 press Up\n" +
                       script::On("instant-action debriefing: mission 199 lost\n") + "+0 release Up\n" +
                       script::OnState("CQIADebriefSubState") + Click(500, kRestart);
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "state: CQIADebriefSubState", "state: CQIAFSubState", kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_NE(out.find(" ALLIED_TOT_AIR=1 ALLIED_KEL_AIR=1 "), std::string::npos) << out;
  EXPECT_EQ(out.find("aborted"), std::string::npos) << out;
  const Seen seen = Look(dumps, 0);
  EXPECT_TRUE(seen.debriefing);
  EXPECT_FALSE(seen.resume) << "a finished sortie offers no RESUME";
}

// In the snowy theatre the radar missile (F4) kills the nearest target (N),
// and leaving the sortie shows the kill and the hit in the debriefing, with
// frames of its page.
TEST(InstantAction, AMissileKillsTheNearestTargetAndTheDebriefingCountsIt) {
  RunFolder folder;
  Prepare(folder);
  const std::string script = ToFight(0) + PastBriefing("mission 199") + script::On("mission 199: the player starts") +
                             "@20 key N\n" + script::On("HUD: locked") + "@10 key F4\n@20 press Left Ctrl\n" +
                             "@24 release Left Ctrl\n" + script::On("): destroyed") + "@60 key Escape\n";
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "mission 199 lost, aborted", "state: CQIADebriefSubState", kRunLimit))
      << folder.Logs();
  ASSERT_TRUE(game.WaitUntil([&] { return Look(dumps, 0).debriefing; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  const size_t killed = out.find("): destroyed");
  ASSERT_NE(killed, std::string::npos) << out;
  EXPECT_LT(killed, out.find("mission 199 lost, aborted")) << out;
  EXPECT_EQ(out.find("vehicle f18_00 (f18): destroyed"), std::string::npos) << out;
  EXPECT_EQ(DebriefValue(out, "ENEMY_KEL_AIR") + DebriefValue(out, "ENEMY_KEL_GND"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_EXPENDED"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_HIT"), 1) << out;
}

// RESUME goes back into the sortie; MAIN MENU asks first, and FIGHT in the
// same theatre from the menus over the paused flight flies it again on the
// world already loaded.
TEST(InstantAction, ResumeFliesOnAndFightOverThePausedSortieRestartsIt) {
  RunFolder folder;
  Prepare(folder);
  std::string script = ToFight(0) + PastBriefing("mission 199") +
                       script::On("mission 199: the player starts") + "@20 key Escape\n" +
                       script::OnState("CQIADebriefSubState") + Click(500, kResume) + script::OnState("CDCoreState") +
                       "@20 key Escape\n" + script::OnState("CQIADebriefSubState") + Click(500, kDebriefMainMenu) +
                       script::On("message box: ") + Click(0, pages::kYes) + script::OnState("CQMainMenuSubState") + Click(500, kNewGame) +
                       script::OnState("CQNewGameSubState") + Click(300, kInstantAction) +
                       script::OnState("CQIAFSubState") + Click(500, kFight);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 199 restarted", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "mission 199 restarted", "state: CDCoreState", kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  const std::string aborted = "instant-action debriefing: mission 199 lost, aborted";
  const size_t first = out.find(aborted);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(aborted, first + 1), std::string::npos) << "the resumed sortie was not left again\n" << out;
  EXPECT_EQ(out.find("mission 199 loaded", out.find("mission 199 loaded") + 1), std::string::npos)
      << "the world was loaded again\n" << out;
}

// The option pages' choices reach the mission: the player page's SOLO leaves
// the wingman at home, the enemy page's ALL ground targets brings the tanks.
TEST(InstantAction, TheOptionPagesChoicesReachTheMission) {
  RunFolder folder;
  Prepare(folder);
  std::string script = script::kToMainMenu + Click(0, kNewGame) + script::OnState("CQNewGameSubState") +
                       Click(300, kInstantAction) + script::OnState("CQIAFSubState") + Click(500, kPlayerOptions) +
                       script::OnState("CQIAF_SUB1") + Click(500, kOptionsBack) + script::OnState("CQIAFSubState") +
                       Click(500, kEnemyOptions) + script::OnState("CQIAF_SUB2") + Click(500, kGroundTargets) +
                       Click(1000, kOptionsBack) + script::OnState("CQIAFSubState") + Click(500, kFight);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 199 loaded", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  EXPECT_EQ(out.find("wingman_01"), std::string::npos) << out;
  EXPECT_EQ(out.find("map: no map"), std::string::npos) << "the theatre's map file was not found\n" << out;
  EXPECT_NE(out.find("tank_01 (tank)"), std::string::npos) << out;
  EXPECT_NE(out.find("frigate_01 (frigate)"), std::string::npos) << out;
}

}  // namespace

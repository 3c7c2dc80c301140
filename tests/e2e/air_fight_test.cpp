// The air fight of the first mission in the real program: the enemy fighter
// meets the jet over the runway and fires its heat seekers down at it, so a
// player who does nothing is shot down and the mission is lost; a player who
// locks the fighter and fires a missile at it first kills it, and the
// debriefing counts the kill. Reinforcements come only where the mission's
// options list their types, as instant action does: as many as its enemy
// level asks for.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The debriefing's page: the gold rule under its title and the blue panel of
// the losses.
bool IsDebriefing(const PlatBitmap& b) {
  if (b.width != 640) return false;
  const framepix::Rgb rule = framepix::At(b, 600, 52), panel = framepix::At(b, 610, 125);
  return rule.r > 180 && rule.g > 130 && rule.b < 80 && panel.r < 30 && panel.b > 50;
}

bool DebriefingShown(const std::string& dumps) {
  for (const std::string& f : framepix::Frames(dumps)) {
    PlatBitmap b;
    std::string error;
    if (platBitmapLoadPng(f.c_str(), &b, &error) && IsDebriefing(b)) return true;
  }
  return false;
}

TEST(AirFight, APlayerWhoDoesNothingIsShotDownByTheFighterAndTheMissionIsLost) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string script = script::kFastStart + script::On("mission 101: the player starts");
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=10"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 lost", kRunLimit)) << folder.Logs();
  // The page's first frames are presented after its state is entered.
  ASSERT_TRUE(game.WaitUntil([&] { return DebriefingShown(dumps); }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  // The fighter went for him, he was warned of its missiles, and he was lost
  // to them: the fighter still flies, and he fired nothing.
  const size_t attack = out.find("ai: fencer_01 attacks f18_00"), warned = out.find("missile warning", attack);
  const size_t down = out.find("vehicle f18_00 (f18): destroyed", warned);
  ASSERT_NE(attack, std::string::npos) << out;
  ASSERT_NE(warned, std::string::npos) << out;
  ASSERT_NE(down, std::string::npos) << out;
  EXPECT_LT(down, out.find("mission 101 lost")) << out;
  EXPECT_EQ(out.find("vehicle fencer_01 (fencer): destroyed"), std::string::npos) << out;
  EXPECT_EQ(DebriefValue(out, "ALLIED_TOT_AIR"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "ALLIED_KEL_AIR"), 0) << "not his own doing\n" << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_EXPENDED"), 0) << out;
  EXPECT_EQ(out.find("reinforcements: "), std::string::npos) << "a campaign mission lists no types\n" << out;
}

// Z steps the lock from the helicopter to the tank and on to the fighter, F4
// selects the radar missile's station and the trigger fires one at it before
// the fighter is near enough for its own. Once it is down, the stick forward
// ends the sortie in the ground.
TEST(AirFight, APlayerWhoFightsKillsTheFighterAndTheDebriefingCountsIt) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string script =
      script::kFastStart + script::On("mission 101: the player starts") + "@20 key Z\n" +
      script::On("HUD: locked veh_tank") + "@10 key Z\n" + script::On("HUD: locked veh_fencer") +
      "@10 key F4\n@20 press Left Ctrl\n@24 release Left Ctrl\n" + script::On("vehicle fencer_01 (fencer): destroyed") +
      "@60 press Up\n";
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "debriefing: mission 101 lost", &out)) << folder.Logs();
  const size_t killed = out.find("vehicle fencer_01 (fencer): destroyed");
  ASSERT_NE(killed, std::string::npos) << out;
  EXPECT_LT(killed, out.find("vehicle f18_00 (f18): destroyed")) << out;
  EXPECT_EQ(DebriefValue(out, "ENEMY_TOT_AIR"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "ENEMY_KEL_AIR"), 1) << "the kill is the player's\n" << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_EXPENDED"), 1) << out;
  EXPECT_EQ(DebriefValue(out, "MISSILES_HIT"), 1) << out;
  EXPECT_EQ(out.find("missile warning"), std::string::npos) << "the fighter fired first\n" << out;
}

// The instant-action pages at 640x480: NEW GAME, INSTANT ACTION, the first
// theatre, the enemy page with its ENEMY_QTY cycle (SOME at first) and BACK,
// and FIGHT.
constexpr pages::Point kNewGame{320, 157}, kInstantAction{362, 433}, kTheatre{125, 160}, kEnemyOptions{430, 309};
constexpr pages::Point kEnemyQuantity{400, 163}, kOptionsBack{320, 377}, kFight{566, 449};

struct Level {
  const char* name;
  int clicks;      // on ENEMY_QTY from SOME
  int expected;    // reinforcements made in the first 20 s of the sortie, at least
};

void PrintTo(const Level& level, std::ostream* os) { *os << level.name; }

class Reinforcements : public ::testing::TestWithParam<Level> {};

// MANY keeps five enemy fighters round the player, one more every 2.5 s
// while a slot is free; FEW sends none. After 20 s of flight, long enough for
// all five, the in-flight menu opens and the count is taken.
TEST_P(Reinforcements, AppearAroundThePlayerAsTheEnemyLevelAsks) {
  const Level level = GetParam();
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  std::string script = script::kToMainMenu + pages::Click(0, kNewGame) + script::OnState("CQNewGameSubState") +
                       pages::Click(300, kInstantAction) + script::OnState("CQIAFSubState") +
                       pages::Click(300, kTheatre) + pages::Click(800, kEnemyOptions) + script::OnState("CQIAF_SUB2");
  int ms = 500;
  for (int i = 0; i < level.clicks; ++i, ms += 500) script += pages::Click(ms, kEnemyQuantity);
  script += pages::Click(ms, kOptionsBack) + script::OnState("CQIAFSubState") + pages::Click(300, kFight) +
            script::On("mission 199 loaded") + script::On("briefing: waiting for a key") + "+0 key Space\n" +
            script::On("mission 199: the player starts") + "@1200 key P\n" + script::On("in-flight menu opened");
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "in-flight menu opened", &out)) << folder.Logs();
  const std::string flight = out.substr(out.find("mission 199: the player starts"));
  const int made = CountOf(flight, "reinforcements: ");
  if (level.expected == 0) {
    EXPECT_EQ(made, 0) << level.name << "\n" << flight;
  } else {
    // More only where one was lost and its slot filled again.
    EXPECT_GE(made, level.expected) << level.name << "\n" << flight;
    EXPECT_NE(flight.find("_re1 at "), std::string::npos) << flight;
  }
}

INSTANTIATE_TEST_SUITE_P(EnemyLevels, Reinforcements,
                         ::testing::Values(Level{"MANY", 1, 5}, Level{"FEW", 2, 0}),
                         [](const ::testing::TestParamInfo<Level>& i) { return std::string(i.param.name); });

}  // namespace

// The air fight of the first mission in the real program: the enemy fighter
// meets the jet over the runway and fires its heat seekers down at it, so a
// player who does nothing is shot down and the mission is lost; a player who
// locks the fighter and fires a missile at it first kills it, and the
// debriefing counts the kill.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The debriefing's value of a key, -1 when it is missing.
int Value(const std::string& out, const std::string& key) {
  const size_t at = out.find(" " + key + "=");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
}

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
  EXPECT_EQ(Value(out, "ALLIED_TOT_AIR"), 1) << out;
  EXPECT_EQ(Value(out, "ALLIED_KEL_AIR"), 0) << "not his own doing\n" << out;
  EXPECT_EQ(Value(out, "MISSILES_EXPENDED"), 0) << out;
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
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "debriefing: mission 101 lost", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const size_t killed = out.find("vehicle fencer_01 (fencer): destroyed");
  ASSERT_NE(killed, std::string::npos) << out;
  EXPECT_LT(killed, out.find("vehicle f18_00 (f18): destroyed")) << out;
  EXPECT_EQ(Value(out, "ENEMY_TOT_AIR"), 1) << out;
  EXPECT_EQ(Value(out, "ENEMY_KEL_AIR"), 1) << "the kill is the player's\n" << out;
  EXPECT_EQ(Value(out, "MISSILES_EXPENDED"), 1) << out;
  EXPECT_EQ(Value(out, "MISSILES_HIT"), 1) << out;
  EXPECT_EQ(out.find("missile warning"), std::string::npos) << "the fighter fired first\n" << out;
}

}  // namespace

// The air AI in the real program: in the first mission the enemy fighter
// leaves its place over the runway on its patrol through the flight model and
// turns to attack the player, while the wingman joins him and holds formation.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pages.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

struct Place {
  float x, y, z;
};

// The position in the first "<prefix>x y z" line after `from`.
bool PlaceAfter(const std::string& out, const std::string& prefix, size_t from, Place* p) {
  const size_t at = out.find(prefix, from);
  return at != std::string::npos &&
         std::sscanf(out.c_str() + at + prefix.size(), "%f %f %f", &p->x, &p->y, &p->z) == 3;
}

TEST(AirAi, TheFighterLeavesItsPatrolToAttackThePlayerWhileTheWingmanHoldsFormation) {
  RunFolder folder;
  // On the easy skill the fighter has no missiles, so the flight lasts.
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"EnemySkill", 0}}));
  // The player flies straight on towards the fighter's patrol, seen from
  // behind (F8: the outside view); the fighter attacks, and a minute after the
  // wingman has joined, the in-flight menu's RESTART logs where everyone was.
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") + "@10 key F8\n" +
                             script::On("ai: fencer_01 attacks") + script::On("ai: wingman_01 wingman state 1") +
                             "@3600 key P\n" + script::On("in-flight menu opened") + pages::Click(300, pages::kRestart);
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=30"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "mission 101 restarted", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  // The fighter turned on the player, who can see it over the field.
  const size_t attack = out.find("ai: fencer_01 attacks ");
  ASSERT_NE(attack, std::string::npos) << out;
  EXPECT_EQ(out.substr(attack, out.find('\n', attack) - attack), "ai: fencer_01 attacks f18_00") << out;
  // The wingman joined the player and stayed with him: no rejoin after it.
  const size_t joined = out.find("ai: wingman_01 wingman state 1");
  EXPECT_NE(joined, std::string::npos) << out;
  EXPECT_EQ(out.find("ai: wingman_01 wingman state 4"), std::string::npos) << out;
  EXPECT_EQ(out.find("ai: wingman_01 wingman state 3"), std::string::npos) << out;
  // At the restart it flew at its place off the player's right wing and
  // behind him, no lower than the floor computer aircraft keep to.
  const size_t restart = out.find("in-flight menu: RESTART");
  Place player, wingman;
  ASSERT_TRUE(PlaceAfter(out, "vehicle 0 (f18): state 0 at ", restart, &player)) << out;
  ASSERT_TRUE(PlaceAfter(out, "vehicle 1 (wingman): state 1 at ", restart, &wingman)) << out;
  const float dx = wingman.x - player.x, dz = wingman.z - player.z;
  EXPECT_LT(dx * dx + dz * dz, 60.0f * 60.0f) << out;
  EXPECT_GT(wingman.y, 90.0f) << out;
}

}  // namespace

namespace {

TEST(AirAi, TheWingmanTakesThePlayersOrders) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Once in formation: 8 sets the wingman free and 8 again calls it back; 9
  // sends it to a station ahead on the right.
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             script::On("ai: wingman_01 wingman state 1") + "@30 key 8\n" +
                             script::On("ai: wingman_01 wingman mode 2") + "@30 key 8\n" +
                             script::On("ai: wingman_01 wingman mode 1") + "@30 key 9\n" +
                             script::On("ai: wingman_01 wingman state 3");
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "ai: wingman_01 wingman state 3", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
}

}  // namespace

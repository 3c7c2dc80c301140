// Seekers and countermeasures in the real program: in flight, the flare,
// chaff and both-together keys each release their decoys from the player's
// jet, count his stores down and show the decoys without harm to the jet; a
// radar missile fired at a locked target guides to it and kills it; and a
// missile site's radar missile warns the player and his automatic chaff lures it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "run_program.h"

namespace {

TEST(Seekers, TheCountermeasureKeysReleaseDecoysFromThePlayersJet) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"AutoChaffFlares", 0}}));
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             script::Keys(300, {"V", "C", "PageDown"}, 300);
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "decoy: chaff from f18 (28 left)", &out)) << folder.Logs();
  // The jet carries 30 of each: V a flare, C chaff, Page Down a flare and then chaff.
  const size_t flare = out.find("decoy: flare from f18 (29 left)"), chaff = out.find("decoy: chaff from f18 (29 left)");
  const size_t both = out.find("decoy: flare from f18 (28 left)\ndecoy: chaff from f18 (28 left)");
  EXPECT_NE(flare, std::string::npos) << out;
  EXPECT_NE(chaff, std::string::npos) << out;
  EXPECT_NE(both, std::string::npos) << out;
  EXPECT_LT(flare, chaff) << out;
  EXPECT_LT(chaff, both) << out;
  EXPECT_EQ(CountOf(out, "decoy: flare from f18"), 2) << out;
  EXPECT_EQ(CountOf(out, "decoy: chaff from f18"), 2) << out;
  EXPECT_EQ(out.find("missile warning"), std::string::npos) << "nothing was fired at him\n" << out;
  // The decoys' pictures and their anims are in the mission's data; a jet
  // that flies through its own flare's picture is not lost.
  const std::string err = folder.Read("draxil.err");
  for (const char* fault : {"Animation node not found", "Copying Animation Node Tree", "decoy_"})
    EXPECT_EQ(err.find(fault), std::string::npos) << fault << "\n" << err;
  EXPECT_EQ(out.find("mission 101 lost"), std::string::npos) << out;
}

// One press of the trigger at frame @n after the mark: fire acts on a new press.
std::string Fire(int frame) {
  return "@" + std::to_string(frame) + " press Left Ctrl\n@" + std::to_string(frame + 4) + " release Left Ctrl\n";
}

// The enemy's helicopter, tank and fighter stand by the runway ahead of the
// jet's start, out of the airfield radar's jamming: the nearest of them in
// the nose's cone is locked, F4 selects the AMRAAM's station and the trigger
// fires one missile. It guides down to its target and kills it (a missile
// that flew on along the nose would pass high over them); then the stick
// forward ends the sortie in the ground, and the debriefing counts the
// missile, its hit and the enemy lost.
TEST(Seekers, AFiredRadarMissileGuidesToTheLockedTargetAndKillsIt) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") + "@20 key F4\n" +
                             Fire(110) + "@400 press Up\n";
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "debriefing: mission 101 lost", &out)) << folder.Logs();
  for (const char* line : {" MISSILES_EXPENDED=1 ", " MISSILES_HIT=1 "})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(DebriefValue(out, "ENEMY_KEL_AIR") + DebriefValue(out, "ENEMY_KEL_GND"), 1) << out;
}

// The second mission's missile site stands north of the runway: the jet takes
// off (brake off, full throttle) and flies north past it. The site fires its
// radar missiles at the jet (after those at the wingman); the player is warned, his automatic
// countermeasures release chaff (only chaff: no heat seeker is coming) as
// each closes, and a missile that chaff left nearer to it than the jet goes
// for the chaff.
TEST(Seekers, TheSitesMissileWarnsThePlayerAndHisAutomaticChaffLuresIt) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"AutoChaffFlares", 1}}));
  // The Game menu's first campaign menu (five down, past the separator), its
  // mission 2, then Fast Start.
  std::string script = script::kToMainMenu +
                       script::Keys(100, {"F10", "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Return"});
  script += script::Keys(1500, {"F10", "Down", "Down", "Return"});
  script += script::On("mission 102: the player starts") + "+0 key B\n@12 press D\n@150 release D\n";
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  // The site may take the wingman, formed up above the player, first.
  const char kAtThePlayer[] = "turret samsite1: fires wep_11 at f18_00", kLured[] = "missile wep_11: lured by chaff";
  ASSERT_TRUE(game.WaitForText("draxil.out", kAtThePlayer, kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", kAtThePlayer, kLured, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  const size_t fired = out.find(kAtThePlayer), warned = out.find("missile warning", fired);
  // The second mission flies the fury.
  const size_t chaff = out.find("decoy: chaff from fury", warned), lured = out.find(kLured, chaff);
  ASSERT_NE(fired, std::string::npos) << out;
  EXPECT_LT(warned, chaff) << out;
  EXPECT_LT(chaff, lured) << out;
  EXPECT_EQ(out.find("decoy: flare from fury"), std::string::npos) << out;
}

}  // namespace

// Countermeasures in the real program: in flight, the flare, chaff and
// both-together keys each release their decoys from the player's jet, count
// his stores down and show the decoys without harm to the jet.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "run_program.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Seekers, TheCountermeasureKeysReleaseDecoysFromThePlayersJet) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"AutoChaffFlares", 0}}));
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             script::Keys(300, {"V", "C", "PageDown"}, 300);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "decoy: chaff from f18 (28 left)", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string out = folder.Read("draxil.out");
  // The jet carries 30 of each: V a flare, C chaff, Page Down a flare and then chaff.
  const size_t flare = out.find("decoy: flare from f18 (29 left)"), chaff = out.find("decoy: chaff from f18 (29 left)");
  const size_t both = out.find("decoy: flare from f18 (28 left)\ndecoy: chaff from f18 (28 left)");
  EXPECT_NE(flare, std::string::npos) << out;
  EXPECT_NE(chaff, std::string::npos) << out;
  EXPECT_NE(both, std::string::npos) << out;
  EXPECT_LT(flare, chaff) << out;
  EXPECT_LT(chaff, both) << out;
  EXPECT_EQ(Count(out, "decoy: flare from f18"), 2) << out;
  EXPECT_EQ(Count(out, "decoy: chaff from f18"), 2) << out;
  EXPECT_EQ(out.find("missile warning"), std::string::npos) << "nothing was fired at him\n" << out;
  // The decoys' pictures and their anims are in the mission's data; a jet
  // that flies through its own flare's picture is not lost.
  const std::string err = folder.Read("draxil.err");
  for (const char* fault : {"Animation node not found", "Copying Animation Node Tree", "decoy_"})
    EXPECT_EQ(err.find(fault), std::string::npos) << fault << "\n" << err;
  EXPECT_EQ(out.find("mission 101 lost"), std::string::npos) << out;
}

}  // namespace

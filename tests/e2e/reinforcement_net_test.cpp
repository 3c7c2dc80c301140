// Instant action's reinforcements in the real program fly their own route
// over the north of the island, not another vehicle's, and still go for the
// player from where they come in.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

#include "instant_pages.h"
#include "run_program.h"

namespace {

using namespace instant;

const std::regex kAttack{R"(ai: (\w+_re\d+) attacks f18_00)"};

TEST(ReinforcementNet, ReinforcementsComeOnTheirOwnNetAndAttackThePlayer) {
  RunFolder folder;
  Prepare(folder);
  const std::string script =
      ToFight(0) + PastBriefing(Mission(0)) + script::On(Mission(0) + ": the player starts");
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  std::smatch attack;
  std::string out;
  ASSERT_TRUE(game.WaitUntil(
      [&] {
        out = folder.Read("draxil.out");
        return std::regex_search(out, attack, kAttack);
      },
      kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  const std::string name = attack[1];
  const std::regex made{"reinforcements: " + name + R"( at -?\d+ -?\d+ -?\d+ on net (\d+))"};
  std::smatch net;
  ASSERT_TRUE(std::regex_search(out, net, made)) << out;
  EXPECT_EQ(net[1], "0") << out;
  EXPECT_EQ(out.find("on net 1"), std::string::npos) << "none is put on the tank's patrol\n" << out;
  EXPECT_EQ(folder.Read("draxil.err").find("no reinforcements come"), std::string::npos) << folder.Read("draxil.err");
}

}  // namespace

// Instant action's reinforcements in the real program, left alone with the
// player and his wingman: an attack that breaks off for being too far from
// home is not started again at once only to break off the same way.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <regex>
#include <string>

#include "instant_pages.h"
#include "run_program.h"

namespace {

using namespace instant;

const std::regex kBreakOff{R"(ai: (\w+_re\d+) breaks off its attack \(([^)]*)\))"};
constexpr int kBreakOffsSeen = 20;

int CountBreakOffs(const std::string& out) {
  return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), kBreakOff), std::sregex_iterator()));
}

TEST(ReinforcementAttack, NoneBreaksOffTooFarFromHomeTwiceInARow) {
  RunFolder folder;
  Prepare(folder);
  const std::string script =
      ToFight(0) + PastBriefing(Mission(0)) + script::On(Mission(0) + ": the player starts");
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  std::string out;
  ASSERT_TRUE(game.WaitUntil(
      [&] {
        out = folder.Read("draxil.out");
        return CountBreakOffs(out) >= kBreakOffsSeen;
      },
      kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  std::map<std::string, bool> lastWasHome;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kBreakOff); it != std::sregex_iterator(); ++it) {
    const bool home = (*it)[2] == "too far from home";
    bool& last = lastWasHome[(*it)[1]];
    EXPECT_FALSE(home && last) << (*it)[1] << " starts again only to break off at once\n" << out;
    if (home && last) break;
    last = home;
  }
}

}  // namespace

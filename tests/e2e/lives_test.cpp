// The player's lives in the real program: the first mission gives him two.
// His jet lost, the console's respawn brings him back on the runway with the
// spare life spent; the lost jet's death anim no longer ends the mission, he
// flies on, and only the second loss, with no life left, ends it.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

// Opens the console `frames` frames after the line above, types the lines and leaves it.
std::string AtTheConsole(int frames, const std::vector<std::string>& lines) {
  std::string script = "@" + std::to_string(frames) + " key ScrollLock\n" + script::On("Interpreter console opened");
  int frame = 0;
  for (const std::string& line : lines) script += script::TypeLine(line, &frame);
  return script + script::TypeLine("exit", &frame) + script::On("Interpreter console closed");
}

TEST(Lives, ALostJetWithALifeLeftIsBroughtBackAndFliesOn) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Lost at once (out of the enemy's reach, so that only the console takes
  // his jet); a second later, while the wreck burns (its death anim ends the
  // sortie two seconds on), the respawn. Four seconds after that the second loss.
  std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                       AtTheConsole(30, {"invincible on", "die"}) + AtTheConsole(60, {"health"}) +
                       AtTheConsole(240, {"die"});
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "debriefing: mission 101 lost", &out)) << folder.Logs();

  const std::string kLost = "vehicle f18_00 (f18): crashed";
  const size_t first = out.find(kLost);
  const size_t back = out.find("vehicles: the player flies again, 0 spare lives");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(back, std::string::npos) << "the one spare life is spent\n" << out;
  EXPECT_LT(first, back) << out;
  const size_t second = out.find(kLost, back);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(CountOf(out, kLost), 2) << out;
  // Four seconds flown between the losses, twice the death anim's time to the
  // end of the sortie: the first loss did not end it.
  EXPECT_GT(out.find("mission 101 lost"), second) << out;
  EXPECT_EQ(CountOf(out, "mission 101 lost"), 2) << "the mission's end and the debriefing's line\n" << out;
  EXPECT_EQ(out.find("debriefing: plays"), std::string::npos) << "a killed pilot's debriefing is silent\n" << out;
}

}  // namespace

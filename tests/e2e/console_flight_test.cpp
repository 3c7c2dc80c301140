// The interpreter console opened in flight: it holds the keys while it is
// open, so that the letters typed reach it and not the flight's controls
// (C chaff, V flare, N nearest target), and it stays open until "exit".
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

TEST(ConsoleInFlight, TypedLettersReachTheConsoleUntilItIsClosed) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  // Fast Start from the developer menu; once flying, the console key.
  std::string script = script::kToMainMenu + "+0 key F10\n+0 key Down\n+0 key Down\n+0 key Return\n" +
                       script::On("mission 101: the player starts") + "@30 key ScrollLock\n" +
                       script::On("Interpreter console opened");
  int frame = 0;
  script += script::TypeLine("invincible on", &frame);
  // Long after the first line, the console still takes a second one, then closes.
  frame += 200;
  script += script::TypeLine("echo 8391", &frame);
  script += script::TypeLine("exit", &frame) + script::On("Interpreter console closed");
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "Interpreter console closed", &out)) << folder.Logs();

  const size_t opened = out.find("Interpreter console opened");
  const size_t answer = out.find("\n8391\n", opened);
  const size_t closed = out.find("Interpreter console closed", opened);
  ASSERT_NE(answer, std::string::npos) << "the second typed line did not run\n" << out;
  EXPECT_LT(answer, closed) << "the console closed before its second line\n" << out;
  EXPECT_EQ(out.find("Interpreter console closed"), closed) << out;
  const std::string whileOpen = out.substr(opened, closed - opened);
  for (const char* control : {"decoy:", "HUD: locked"})
    EXPECT_EQ(whileOpen.find(control), std::string::npos) << control << " while the console was open\n" << out;
  EXPECT_EQ(whileOpen.find("state: CDCoreState"), std::string::npos) << "the flight ran under the console\n" << out;
}

}  // namespace

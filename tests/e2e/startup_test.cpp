// The real program started headless: its start-up report, the single-instance
// rule, and the ways it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plat_instance.h"
#include "plat_registry.h"
#include "run_program.h"
#include "x_server.h"

using namespace std::chrono_literals;

namespace {

const char kStarted[] = "dshell(void): STARTING";

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Asks the running game of this folder to close its window, as another process would.
bool AskToClose(const RunFolder& folder) {
  setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
  return platInstanceClose("VXADClass");
}

TEST(Startup, ReportLinesInOrder) {
  RunFolder folder;
  GameProcess game(folder);
  ASSERT_TRUE(game.WaitForText("draxil.out", kStarted, kRunLimit)) << folder.Read("draxil.out") << folder.Read("draxil.err");
  std::vector<std::string> lines = SplitLines(folder.Read("draxil.out"));
  const std::vector<std::string> expected = {
      "File started", "---", "dModInit:  PASSED", "dClsInit:  PASSED", "qEffInit:  PASSED",
      "qRndrInit: PASSED", "qSndInit:  PASSED", "qUtlInit:  PASSED", "qWepInit:  PASSED",
      "qImgInit:  PASSED", "qInInit:  PASSED", "turret:    PASSED", kStarted};
  // The display driver may print its device report between the lines; the
  // report's own lines must come in this order.
  size_t at = 0;
  for (const std::string& want : expected) {
    while (at < lines.size() && lines[at] != want) ++at;
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << want << "\n" << folder.Read("draxil.out");
    ++at;
  }
  EXPECT_EQ(folder.Read("draxil.err").rfind("File started\n---\n", 0), 0u);
  EXPECT_TRUE(game.Running());
}

// A library cut short must not bring the loader down: it counts as missing.
TEST(Startup, MissingOrCutLocalisationLibraryEndsSilently) {
  for (bool cut : {false, true}) {
    RunFolder folder;
    std::string lib = folder.GameDir() + "/Messages.so";
    if (cut) std::filesystem::resize_file(lib, std::filesystem::file_size(lib) / 2);
    else folder.Remove("Messages.so");
    GameProcess game(folder);
    int code = -1;
    ASSERT_TRUE(game.Wait(20s, &code)) << "cut " << cut;
    EXPECT_EQ(code, 0) << "cut " << cut;
    EXPECT_FALSE(folder.Exists("draxil.out"));
    EXPECT_FALSE(folder.Exists("draxil.err"));
  }
}

TEST(Startup, SecondInstanceBringsFirstForwardAndEnds) {
  RunFolder folder;
  GameProcess first(folder);
  ASSERT_TRUE(first.WaitForText("draxil.out", kStarted, kRunLimit));
  {
    GameProcess second(folder);
    int code = -1;
    ASSERT_TRUE(second.Wait(20s, &code));
    EXPECT_EQ(code, 0);
  }
  EXPECT_TRUE(first.WaitForText("draxil.err", "another start brought the window forward", kRunLimit));
  EXPECT_TRUE(first.Running());
  // The second start did not touch the first one's logs.
  EXPECT_EQ(CountOf(folder.Read("draxil.out"), kStarted), 1);
}

TEST(Startup, ClosingTheWindowEndsThroughExitInstanceOnce) {
  RunFolder folder;
  GameProcess game(folder);
  ASSERT_TRUE(game.WaitForText("draxil.out", kStarted, kRunLimit));
  ASSERT_TRUE(AskToClose(folder));
  int code = -1;
  ASSERT_TRUE(game.Wait(20s, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(CountOf(folder.Read("draxil.out"), "ExitInstance: done"), 1);
}

TEST(Startup, TerminationSignalQuitsCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    RunFolder folder;
    GameProcess game(folder);
    ASSERT_TRUE(game.WaitForText("draxil.out", kStarted, kRunLimit));
    game.Signal(sig);
    int code = -1;
    ASSERT_TRUE(game.Wait(20s, &code)) << sig;
    EXPECT_EQ(code, 0) << sig;
    EXPECT_EQ(CountOf(folder.Read("draxil.out"), "ExitInstance: done"), 1) << sig;
  }
}

// On a display of its own, with the developer menu on the window: Help >
// Manual opens the "Help File Unavailable" box, which waits for the player;
// the termination signal still ends the program, cleanly.
TEST(Startup, TerminationSignalEndsTheProgramWhileAMessageBoxIsOpen) {
  testx::XServer x;
  ASSERT_FALSE(x.Display().empty()) << "no X server could be started (Xvfb)";
  RunFolder folder;
  {
    GameProcess first(folder);
    ASSERT_TRUE(first.WaitForText("draxil.out", kStarted, kRunLimit));
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.Wait(20s, nullptr));
  }
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001", &key), PLAT_REG_OK);
  const uint32_t windowed = 0;
  ASSERT_EQ(platRegSetValue(key, "FullScreen", PLAT_REG_DWORD, &windowed, sizeof windowed), PLAT_REG_OK);
  platRegCloseKey(key);
  unsetenv("VXA_REGISTRY_DIR");
  folder.ClearLogs();
  const std::string script = script::kToMainMenu + script::Keys(100, {"F10", "Left", "Return"});
  GameProcess game(folder, {},
                   {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11", "DRAXIL_NO_MSGBOX=0", InputScript(folder, script)});
  // The box is logged as it opens, and holds the program until answered.
  ASSERT_TRUE(game.WaitForText("draxil.err", "MessageBox [Vexlan: Ardenvale Help]: Help File Unavailable", kRunLimit))
      << folder.Logs();
  ASSERT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(20s, &code)) << "the box held the program";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(CountOf(folder.Read("draxil.out"), "ExitInstance: done"), 1) << folder.Read("draxil.out");
}

TEST(Startup, AfterTheFirstHasEndedANewStartRuns) {
  RunFolder folder;
  {
    GameProcess first(folder);
    ASSERT_TRUE(first.WaitForText("draxil.out", kStarted, kRunLimit));
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.Wait(20s, nullptr));
  }
  GameProcess again(folder);
  EXPECT_TRUE(again.WaitForText("draxil.out", kStarted, kRunLimit));
}

}  // namespace

// The real program started headless: its start-up report, the single-instance
// rule, and the ways it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "plat_instance.h"
#include "plat_movie.h"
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

// A fault in the start-up script is named with its line in the error log,
// and the game starts as it would without the line.
TEST(Startup, AFaultInTheStartUpScriptIsNamedWithItsLine) {
  RunFolder folder;
  std::ofstream(folder.GameDir() + "/support/init_dr.dw", std::ios::app) << "NoSuchCommand 1 2\n";
  GameProcess game(folder);
  ASSERT_TRUE(game.WaitForText("draxil.out", kStarted, kRunLimit)) << folder.Logs();
  const std::string err = folder.Read("draxil.err");
  EXPECT_NE(err.find("start-up script: support\\init_dr.dw(6): "), std::string::npos) << err;
  EXPECT_TRUE(game.Running());
}

// A library cut short or damaged inside must not bring the loader down, and
// one whose checksum is gone cannot be told from a damaged one: each counts as
// missing.
TEST(Startup, MissingCutOrDamagedLocalisationLibraryEndsSilently) {
  enum Damage { MISSING, CUT, FLIPPED, NO_CHECKSUM };
  for (Damage damage : {MISSING, CUT, FLIPPED, NO_CHECKSUM}) {
    RunFolder folder;
    const std::string lib = folder.GameDir() + "/Messages.so";
    const auto size = std::filesystem::file_size(lib);
    if (damage == MISSING) folder.Remove("Messages.so");
    if (damage == CUT) std::filesystem::resize_file(lib, size / 2);
    if (damage == NO_CHECKSUM) folder.Remove("Messages.so.crc");
    if (damage == FLIPPED) {
      std::fstream f(lib, std::ios::in | std::ios::out | std::ios::binary);
      for (std::streamoff at = static_cast<std::streamoff>(size / 3); at < static_cast<std::streamoff>(size / 3 + 64); ++at) {
        f.seekg(at);
        const char c = static_cast<char>(~f.get());
        f.seekp(at);
        f.put(c);
      }
    }
    GameProcess game(folder);
    int code = -1;
    ASSERT_TRUE(game.Wait(20s, &code)) << "damage " << damage;
    EXPECT_EQ(code, 0) << "damage " << damage;
    EXPECT_FALSE(folder.Exists("draxil.out")) << "damage " << damage;
    EXPECT_FALSE(folder.Exists("draxil.err")) << "damage " << damage;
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

// The newest whole frame of a dump folder passes the test; false without one.
bool NewestFrameIs(const std::string& dumps, bool (*test)(const PlatBitmap&)) {
  const std::vector<std::string> frames = framepix::Frames(dumps);
  PlatBitmap last;
  std::string error;
  // The newest file may still be being written; the one before is whole.
  return frames.size() > 1 && platBitmapLoadPng(frames[frames.size() - 2].c_str(), &last, &error) && test(last);
}

bool WaitForFrame(const std::string& dumps, bool (*test)(const PlatBitmap&)) {
  for (int i = 0; i < 2000; ++i) {
    if (NewestFrameIs(dumps, test)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The intro's dawn sky in the top left corner.
bool IsIntro(const PlatBitmap& b) {
  const framepix::Rgb c = framepix::At(b, 0, 0);
  return b.width == 640 && c.r < 60 && c.g < 60 && c.b > 100;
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

// A signal while the intro plays ends the movie and the program: far fewer
// of its pictures are shown than it holds.
TEST(Startup, TerminationSignalEndsThePlayingIntro) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  std::filesystem::create_directories(dumps);
  std::string error;
  PlatMovie* intro = platMovieOpen((folder.Root() + "/data/fmv/intro.avi").c_str(), &error);
  ASSERT_NE(intro, nullptr) << error;
  const size_t pictures = static_cast<size_t>(platMovieInfo(intro).frameCount);
  platMovieClose(intro);
  GameProcess game(folder, {}, {"VXA_FRAME_DUMP_DIR=" + dumps});
  ASSERT_TRUE(WaitForFrame(dumps, IsIntro)) << "the intro does not play";
  const size_t before = framepix::Frames(dumps).size();
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(20s, &code));
  EXPECT_EQ(code, 0);
  EXPECT_LT(framepix::Frames(dumps).size() - before, pictures / 2) << "the intro played on after the signal";
}

// A damaged intro is named in the error log and skipped: the program goes on
// to its title and menu.
TEST(Startup, ADamagedIntroIsNamedAndSkipped) {
  struct Case {
    const char* what;
    void (*damage)(const std::string& path);
  } cases[] = {
      {"cut to half", [](const std::string& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2); }},
      {"empty", [](const std::string& p) { std::filesystem::resize_file(p, 0); }},
      {"zeroed", [](const std::string& p) {
         const auto size = std::filesystem::file_size(p);
         std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
       }},
      {"noise", [](const std::string& p) {
         std::string noise(std::filesystem::file_size(p), '\0');
         uint32_t x = 12345;
         for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
         std::ofstream(p, std::ios::binary | std::ios::trunc) << noise;
       }},
  };
  for (const Case& c : cases) {
    RunFolder folder;
    c.damage(folder.Root() + "/data/fmv/intro.avi");
    GameProcess game(folder);
    EXPECT_TRUE(game.WaitForText("draxil.err", "intro.avi", kRunLimit)) << c.what << "\n" << folder.Logs();
    EXPECT_TRUE(game.WaitForText("draxil.out", "state: CQMainMenuSubState", kRunLimit))
        << c.what << ": no main menu after the damaged intro\n" << folder.Logs();
    game.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game.Wait(kRunLimit, &code)) << c.what;
    EXPECT_EQ(code, 0) << c.what;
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

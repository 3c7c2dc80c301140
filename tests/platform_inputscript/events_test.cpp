// Scripted input that waits for what the program logs: an ON releases its
// steps when a line holding its text reaches a log, counted from that moment;
// ONs are released in order, one line each; key names may hold spaces; and an
// ON that waits in vain ends the run naming its line and its text.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat_file.h"
#include "plat_inputscript.h"
#include "plat_time.h"
#include "temp_folder.h"

namespace {

uint32_t s_now = 0;
uint32_t FakeNow() { return s_now; }

// The scancodes of the key presses that reached the queue.
std::vector<SDL_Scancode> Presses() {
  std::vector<SDL_Scancode> out;
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (e.type == SDL_KEYDOWN) out.push_back(e.key.keysym.scancode);
  return out;
}

using Keys = std::vector<SDL_Scancode>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(InputScriptEvents, StepsWaitForTheirLinesAndCountFromThem) {
  TempFolder folder("inputscript-events");
  const std::string script = folder.Path() + "/input.txt";
  std::ofstream(script) << "+0 key Left Ctrl\n"
                           "ON \"radar: ready\"   # the radar's own line\n"
                           "+0 key Keypad 4\n"
                           "@2 key A\n"
                           "+50 key B\n"
                           "@1 key C\n"            // a frame after the timed B
                           "5 key Z\n"              // a frame number cannot follow an ON
                           "+0 key Left Control\n"  // no such key
                           "ON radar\n"             // not quoted
                           "ON \"twice\"\n+0 key D\n"
                           "ON \"twice\"\n+0 key E\n"
                           "ON \"with # inside\"\n+0 key F\n";
  setenv("VXA_INPUT_SCRIPT", script.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  platTimeSetSource(FakeNow);
  // The program's log: standard error, put on a file as the program does.
  const int savedErr = ::dup(2);
  const std::string log = folder.Path() + "/draxil.err";
  ASSERT_TRUE(platStreamReopen(stderr, log.c_str(), "w"));

  platInputScriptFrame(1);
  platInputScriptPoll();
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_LCTRL});
  std::fprintf(stderr, "radar: not ready\n");
  platInputScriptPoll();
  platInputScriptFrame(2);
  EXPECT_TRUE(Presses().empty()) << "released before its line";

  s_now = 1000;
  std::fprintf(stderr, "the radar: ready now\n");
  platInputScriptPoll();
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_KP_4});
  platInputScriptFrame(3);
  EXPECT_TRUE(Presses().empty());
  platInputScriptFrame(4);
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_A}) << "the second frame after the line";
  s_now = 1049;
  platInputScriptPoll();
  EXPECT_TRUE(Presses().empty());
  s_now = 1050;
  platInputScriptPoll();
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_B});
  platInputScriptFrame(5);
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_C});

  // One line releases one ON; a line comes whole.
  std::fprintf(stderr, "twice\n");
  platInputScriptPoll();
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_D});
  std::fprintf(stderr, "twice; and with # ins");
  platInputScriptPoll();
  EXPECT_TRUE(Presses().empty()) << "a part of a line";
  std::fprintf(stderr, "ide\n");
  platInputScriptPoll();
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_E});
  std::fprintf(stderr, "with # inside\n");
  platInputScriptPoll();
  EXPECT_EQ(Presses(), Keys{SDL_SCANCODE_F});

  std::fflush(stderr);
  ::dup2(savedErr, 2);
  ::close(savedErr);
  platTimeSetSource(nullptr);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  unsetenv("VXA_INPUT_SCRIPT");
  const std::string logged = ReadFile(log);
  for (const char* complaint : {":2: ON \"radar: ready\" came after frame 2", ":12: ON \"twice\" came after frame 5",
                                ":7: a frame number cannot follow an ON", ":8: no key of that name in \"+0 key Left Control\"",
                                ":9: ON needs one text in double quotes"})
    EXPECT_NE(logged.find(complaint), std::string::npos) << complaint << "\n" << logged;
}

TEST(InputScriptEventsDeathTest, AnOnThatNeverComesEndsTheRunNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder("inputscript-wait");
  const std::string script = folder.Path() + "/input.txt";
  std::ofstream(script) << "+0 key A\nON \"mission 101: the player starts\"\n+0 key Space\n";
  EXPECT_EXIT(
      {
        setenv("VXA_INPUT_SCRIPT", script.c_str(), 1);
        setenv("VXA_INPUT_SCRIPT_WAIT", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        platInputScriptFrame(1);
        for (;;) {
          platInputScriptPoll();
          SDL_Delay(10);
        }
      },
      testing::ExitedWithCode(3),
      "input script: .*input.txt:2: ON \"mission 101: the player starts\": the program logged no such line in 1 s");
}

}  // namespace

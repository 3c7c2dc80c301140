// Scripted input: each line's events reach the host queue at the frame it
// names (or the time, or the frame counted from the timed event above), and
// lines that cannot be read (signs, unknown verbs) are skipped.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat_inputscript.h"
#include "temp_folder.h"

namespace {

std::vector<SDL_Event> Drain() {
  std::vector<SDL_Event> out;
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEMOTION ||
        e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
      out.push_back(e);
  return out;
}

TEST(InputScript, EventsComeAtTheirFramesAndBadLinesAreSkipped) {
  const TempFolder temp("inputscript-test");
  const std::string path = temp / "script.txt";
  std::ofstream(path) << "# a comment\n"
                         "1 key Return\n"
                         "-18446744073709551615 key A\n"  // a sign: skipped, not wrapped round to frame 1
                         "2 move 3 -4\n"
                         "2 jump\n"              // no such verb
                         "3 type ab\n"
                         "4 down left\n4 up right\n"
                         "+-0 key B\n"           // a signed time: skipped, not due at once
                         "+10 key C\n"
                         "@2 key D\n";           // two frames after the timed C, not frame 2
  setenv("VXA_INPUT_SCRIPT", path.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  Drain();

  platInputScriptFrame(1);
  std::vector<SDL_Event> e = Drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, SDL_KEYDOWN);
  EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_RETURN);
  EXPECT_EQ(e[1].type, SDL_KEYUP);

  platInputScriptFrame(2);
  e = Drain();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, SDL_MOUSEMOTION);
  EXPECT_EQ(e[0].motion.xrel, 3);
  EXPECT_EQ(e[0].motion.yrel, -4);

  platInputScriptFrame(3);
  e = Drain();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_A);
  EXPECT_EQ(e[2].key.keysym.scancode, SDL_SCANCODE_B);

  platInputScriptFrame(4);
  e = Drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(e[0].button.button, SDL_BUTTON_LEFT);
  EXPECT_EQ(e[1].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(e[1].button.button, SDL_BUTTON_RIGHT);

  // The timed key, then the key counted from it.
  SDL_Delay(20);
  platInputScriptPoll();
  e = Drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_C);
  platInputScriptFrame(5);
  EXPECT_TRUE(Drain().empty());
  platInputScriptFrame(6);
  e = Drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_D);
  platInputScriptFrame(7);
  platInputScriptFrame(6);
  EXPECT_TRUE(Drain().empty());

  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  unsetenv("VXA_INPUT_SCRIPT");
}

}  // namespace

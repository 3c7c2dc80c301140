// The input service started on a headless window; events are pushed into the
// host's queue as the devices would queue them, and the window's message
// queue is pumped as the game's loop pumps it.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>
#include <stdlib.h>

#include "plat_window.h"
#include "qInput.h"

class InputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // a display of your own: SDL_VIDEODRIVER=x11
    if (!s_window) s_window = platWindowCreate("QInTestClass", "input test", 640, 480, nullptr, nullptr);
  }

  void SetUp() override {
    Pump();
    ASSERT_EQ(qInInit(s_window, nullptr), 0);
  }

  void TearDown() override {
    qInTerm();
    Pump();
  }

  // What the game's loop does between frames: drains the window's messages.
  static void Pump() {
    PlatMsg m{};
    while (platMsgPeek(&m, true)) {
    }
  }

  static void Key(SDL_Scancode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
  }
  static void Down(SDL_Scancode key) { Key(key, true); }
  static void Up(SDL_Scancode key) { Key(key, false); }
  static void Tap(SDL_Scancode key) {
    Down(key);
    Up(key);
  }

  static void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platWindowHostHandle(s_window)));
    SDL_PushEvent(&e);
  }

  static PlatWindow* Window() { return s_window; }

private:
  static inline PlatWindow* s_window = nullptr;
};

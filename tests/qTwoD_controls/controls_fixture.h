// The control tests: a 640 x 480 software display on SDL's dummy driver with
// the back buffer locked, the input module on the same window (keys are pushed
// into the host's queue, the mouse record is set by hand), a private folder
// holding an image archive of solid test pictures and a reader archive with
// the test dialog definitions (compiled from controls.qrd.txt beside the
// tests) and a sound script, and a screen built from section CONTROLS.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qInput.h"
#include "qRender.h"
#include "qTwoDControls.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qVideo.h"
#include "twod_fixture.h"

namespace controlstest {

using twodtest::Picture;

// The test pictures: name, size and one 565 colour each.
inline const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures = {
      {"edit", 200, 20, 0x1111},       {"cycle", 120, 20, 0x2222},     {"cycle_hi", 120, 20, 0x2323},
      {"icon", 16, 16, 0x3333},        {"list", 200, 90, 0x4444},      {"sb_up", 16, 16, 0x5555},
      {"sb_up_hi", 16, 16, 0x5656},    {"sb_down", 16, 16, 0x5757},    {"sb_thumb", 16, 20, 0x5858},
      {"box", 16, 16, 0x6666},         {"box_on", 16, 16, 0x6767},     {"box_dis", 16, 16, 0x6868},
      {"box_hi", 16, 16, 0x6969},      {"gauge_empty", 200, 10, 0x7777}, {"gauge_full", 200, 10, 0x7878},
      {"spin", 100, 20, 0x8888},
  };
  return pictures;
}

inline uint16_t PictureColour(const char* name) { return twodtest::PictureColour(Pictures(), name); }

class ControlsTest : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    EnterFolder("q2dcontrols_");
    ASSERT_EQ(OpenDisplay("ControlsTest", "controls test"), QVID_OK);
    qVidLockBack();
    ASSERT_EQ(qInInit(window_, nullptr), 0);

    ASSERT_NO_FATAL_FAILURE(SetVMode(5));
    WriteImages(Pictures());
    WriteReaderArchive("controls.qrd.txt", {"controls.qrd"});
    *qInMouseRecord() = qInMouseState{};
    q2DSetPageFlipping(0);

    screen_ = std::make_unique<CQ2DScreen>();
    tree_ = screen_->LoadDefinition("controls.qrd", "CONTROLS", 0);
    ASSERT_NE(tree_, nullptr);
    ASSERT_NE(screen_->OpenSection(), nullptr);
    // As a front-end screen does: the back buffer locked and the render target.
    qVidLockBack();
    displaytest::TargetBackBuffer();
  }

  void TearDown() override {
    if (tree_) screen_->EndDefinition(tree_);
    tree_ = nullptr;
    controls_.clear();
    screen_.reset();
    *qInMouseRecord() = qInMouseState{};
    qInSetCharCallback(nullptr, nullptr);
    qInTerm();
    CloseAll();
  }

  // A control of the screen bound to its block; it lives until the test ends
  // and goes before the screen.
  template <class T, class... Args>
  T* Bind(const char* name, Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* control = owned.get();
    screen_->BindControl(tree_, control, name);
    controls_.push_back(std::move(owned));
    return control;
  }

  // One frame of the screen with the mouse at (x, y) and that left-button code.
  void Frame(int x, int y, int left = 0, float dt = 0.02f) {
    SetMouse(x, y, left);
    screen_->Update(dt);
  }

  // A click at (x, y): a press frame and a release frame.
  void Click(int x, int y) {
    Frame(x, y, Q_IN_PRESSED);
    Frame(x, y, Q_IN_RELEASED);
    Frame(x, y, 0);
  }

  // Keys typed on the keyboard reach the typed-character callback.
  static void Type(SDL_Scancode key, bool shift = false) {
    if (shift) PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(key, true);
    PushKey(key, false);
    if (shift) PushKey(SDL_SCANCODE_LSHIFT, false);
  }
  static void TypeAndRead(const std::vector<SDL_Scancode>& keys) {
    for (SDL_Scancode k : keys) Type(k);
    qInKbdRead(0);
  }

  std::unique_ptr<CQ2DScreen> screen_;
  qRdrNode* tree_ = nullptr;

 private:
  static void PushKey(SDL_Scancode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
  }

  std::vector<std::unique_ptr<CQ2DElement>> controls_;
};

}  // namespace controlstest

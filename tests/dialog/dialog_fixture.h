// One headless window for the dialog tests, with a plain frame presented on it
// so that overlays are drawn over a known picture.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include "plat_bitmap.h"
#include "plat_dialog.h"
#include "plat_display.h"
#include "plat_window.h"

class DialogTest : public ::testing::Test {
protected:
  static constexpr uint32_t kBackground = 0x204060;

  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!s_window) s_window = platWindowCreate("DlgTestClass", "dialog test", 640, 480, nullptr, nullptr);
  }

  void SetUp() override {
    PlatBitmap picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.assign(640 * 480, kBackground);
    platDisplayPaintWindow(s_window, picture, nullptr);
  }

  void TearDown() override { platDialogSetHook(nullptr); }

  static PlatBitmap LastFrame() {
    PlatBitmap frame;
    EXPECT_TRUE(platDisplayLastFrame(&frame));
    return frame;
  }

  static PlatWindow* Window() { return s_window; }

private:
  static inline PlatWindow* s_window = nullptr;
};

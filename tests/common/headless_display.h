// The display of the tests that draw through the video layer: 640 x 480 x 16
// in software on SDL's dummy driver, the host's test display devices with a
// 6-bit green, the back buffer as the rasteriser's target and read back pixel
// by pixel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plat_display.h"
#include "plat_window.h"
#include "qRender.h"
#include "qVideo.h"

namespace displaytest {

// Opens a window of that class name and title and the video layer on it; what
// the layer prints about the mode is swallowed. Returns qVidOpen's answer.
inline int OpenHeadlessDisplay(const char* name, const char* title, PlatWindow** window) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platDisplayTestResetDevices();
  platDisplaySetGreenBits(6);
  ::testing::internal::CaptureStdout();
  qVidReset();
  *window = platWindowCreate(name, title, 640, 480, nullptr, nullptr);
  const int opened = qVidOpen(*window, 0, 0, QVID_640x480x16);
  ::testing::internal::GetCapturedStdout();
  return opened;
}

// The whole back buffer as the rasteriser's target, as the game sets it from
// its window.
inline void TargetBackBuffer() {
  const RenderRect whole{0, 0, qVidBackWidth(), qVidBackHeight()};
  qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());
}

inline uint16_t BackPixel(int x, int y) {
  const auto* row = static_cast<const uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch();
  uint16_t v;
  std::memcpy(&v, row + x * 2, 2);
  return v;
}

}  // namespace displaytest

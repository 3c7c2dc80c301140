// Shared by the text element tests: the display layer opened at 640 x 480 on
// SDL's dummy driver with its back buffer locked as the render target, the
// demo fonts of the run folder, the trace reports, and a count of the GDI
// renders that reach the video layer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "headless_display.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"
#include "trace_capture.h"

namespace texttest {

using testtrace::Collect;
using testtrace::Reported;
using testtrace::Traces;

// GDI renders: calls of the driver's getGdiDC slot, passed on to the real one.
inline std::atomic<int>& GdiCalls() {
  static std::atomic<int> calls{0};
  return calls;
}
inline int (*&RealGetGdiDC())(ImageRecord*, QVidGdiDC**) {
  static int (*real)(ImageRecord*, QVidGdiDC**) = nullptr;
  return real;
}
// A pause after the picture is handed out, to widen the window in which
// another thread could use the same picture.
inline std::atomic<int>& GdiPauseMicroseconds() {
  static std::atomic<int> pause{0};
  return pause;
}
inline int CountingGetGdiDC(ImageRecord* image, QVidGdiDC** dc) {
  ++GdiCalls();
  const int r = RealGetGdiDC()(image, dc);
  if (const int pause = GdiPauseMicroseconds()) std::this_thread::sleep_for(std::chrono::microseconds(pause));
  return r;
}

inline uint16_t Pixel(uint32_t colorref) {
  return static_cast<uint16_t>(qVidPackRGB(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF));
}

inline uint16_t SurfaceAt(const ImageRecord* image, int x, int y) {
  return static_cast<const uint16_t*>(image->pixels)[static_cast<size_t>(y) * image->width + x];
}

inline uint16_t BackAt(int x, int y) { return displaytest::BackPixel(x, y); }

// The bounding box of the back buffer's non-zero pixels (all -1 when none).
inline RenderRect BackInk() {
  RenderRect r{-1, -1, -1, -1};
  for (int y = 0; y < qVidBackHeight(); ++y)
    for (int x = 0; x < qVidBackWidth(); ++x)
      if (BackAt(x, y)) {
        if (r.left < 0 || x < r.left) r.left = x;
        if (r.top < 0) r.top = y;
        r.right = std::max(r.right, x + 1);
        r.bottom = y + 1;
      }
  return r;
}

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(DRAXIL_RUN_DIR);
    qTraceSetHook(Collect);
    ASSERT_EQ(displaytest::OpenHeadlessDisplay("TextTest", "text test", &s_window), QVID_OK);
    qRndrInit();
    displaytest::TargetBackBuffer();
    qRndrSetupForMode();
    qRdrInit(nullptr);
    ASSERT_TRUE(qRdrAddArchive("qbd\\qrdr.qbd", 1));
    qUtlPathAdd(nullptr, "qbd");
    ASSERT_EQ(qImgInit("fonts.qrd", 1), 0);
    ASSERT_NE(qImgFontGet(0), nullptr);
    RealGetGdiDC() = g_videoDriver.getGdiDC;
    g_videoDriver.getGdiDC = CountingGetGdiDC;
  }
  static void TearDownTestSuite() {
    g_videoDriver.getGdiDC = RealGetGdiDC();
    qImgTerm();
    qRndrTerm();
    qRdrDropArchives(1);
    qRdrTerm();
    qVidClose();
    platWindowDestroy(s_window);
    qTraceSetHook(nullptr);
    std::filesystem::current_path(s_oldDir);
  }
  void SetUp() override {
    Traces().clear();
    GdiCalls() = 0;
    qVidLockBack();
    ClearBack();
  }
  void TearDown() override { qVidUnlockBack(); }

  static void ClearBack() {
    for (int y = 0; y < qVidBackHeight(); ++y)
      std::memset(static_cast<uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch(), 0,
                  static_cast<size_t>(qVidBackWidth()) * 2);
  }

  static inline PlatWindow* s_window = nullptr;
  static inline std::filesystem::path s_oldDir;
};

}  // namespace texttest

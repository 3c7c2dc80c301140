// An off-screen 16-bit target with the rasteriser started for it, as the video
// opening does: screen format, render target, routines.
#pragma once
#include <cstdint>
#include <vector>

#include "qRender.h"
#include "qVideo.h"

namespace r2d {

struct Target {
  int width = 0, height = 0, pitchPixels = 0;
  std::vector<uint16_t> pixels;

  // A width x height target whose rows are pitchPixels apart (0: width).
  void Open(int w, int h, bool is565 = true, uint16_t fill = 0, int pitch = 0) {
    width = w;
    height = h;
    pitchPixels = pitch ? pitch : w;
    pixels.assign(static_cast<size_t>(pitchPixels) * h, fill);
    if (is565) qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    else qVidSetScreenFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    qRndrInit();
    RenderRect rect = {0, 0, w, h};
    qRndrSetTarget(pixels.data(), &rect, 16, pitchPixels * 2);
    qRndrSetupForMode();
  }
  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * pitchPixels + x]; }
  // The pixels of the drawn area that differ from the fill value.
  int CountNot(uint16_t fill) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += At(x, y) != fill;
    return n;
  }
};

}  // namespace r2d

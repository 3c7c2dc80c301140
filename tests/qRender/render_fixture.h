// An off-screen 16-bit target with the rasteriser started for it, as the
// video opening does: screen format, span buffer, render target, routines.
#pragma once
#include <cstdint>
#include <vector>

#include "qImage.h"
#include "qRender.h"
#include "qVideo.h"

namespace rtest {

inline void SetScreenFormat(bool is565) {
  if (is565) qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  else qVidSetScreenFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
}

struct Target {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;

  // Starts the rasteriser on a width x height target of the given format.
  void Open(int w, int h, bool is565, uint16_t fill = 0) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * h, fill);
    SetScreenFormat(is565);
    qRndrInit();
    qRndrSpanBufferAlloc(h);
    RenderRect rect = {0, 0, w, h};
    qRndrSetTarget(pixels.data(), &rect, 16, w * 2);
    qRndrSetupForMode();
  }
  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A texture image of 2^n x 2^m texels, 16-bit or paletted (256 colours and
// room for the shade blocks of `shadeSets` sets), optionally with a mask plane.
struct Texture {
  ImageRecord image{};
  TextureDirEntry entry{};
  std::vector<uint16_t> texels16;
  std::vector<uint8_t> texels8;
  std::vector<uint8_t> mask;
  std::vector<uint16_t> palette;

  void Make(int n, int m, bool paletted, bool withMask, int shadeSets = 0) {
    const int w = 1 << n, h = 1 << m;
    image = ImageRecord{};
    image.width = static_cast<int16_t>(w);
    image.height = static_cast<int16_t>(h);
    image.pixelCount = w * h;
    image.rowStride = w;
    if (paletted) {
      texels8.assign(static_cast<size_t>(w) * h, 0);
      palette.assign(256 + static_cast<size_t>(shadeSets) * 32 * 256, 0);
      image.pixels = texels8.data();
      image.palette = palette.data();
      image.paletteCount = 256;
    } else {
      texels16.assign(static_cast<size_t>(w) * h, 0);
      image.pixels = texels16.data();
      image.flags = Q_IMG_16BIT;
    }
    if (withMask) {
      mask.assign(static_cast<size_t>(w) * h, 255);
      image.mask = mask.data();
      image.flags |= Q_IMG_TRANSPARENT;
    }
    qRndrPrepareTexture(&image);
    entry = TextureDirEntry{};
    entry.image = &image;
    entry.state = Q_TEX_LOADED;
  }
};

}  // namespace rtest

// Image blits into the render target: through the video layer for images held
// in video memory when the target is the back buffer, else in software with
// palette conversion, colour key or mask-plane blending, clipped to the target.
#include <cstddef>
#include <cstring>

#include "qVideo.h"
#include "qrndr_local.h"

namespace {

// One clipped blit: the source's first pixel and row stride, the target's first
// pixel and pitch in pixels, and the size.
struct Blit {
  const void* pixels;      // 16-bit colours, or 8-bit palette indices
  const uint8_t* mask;     // one byte a pixel, rows of the image's width; or null
  const uint16_t* palette; // null for 16-bit images
  int32_t stride;
  int32_t maskStride;
  uint16_t* dest;
  int32_t destPitch;
  int32_t width, height;
};

template <bool Paletted>
inline uint32_t Source(const Blit& b, size_t i) {
  if constexpr (Paletted) return static_cast<const uint8_t*>(b.pixels)[i];
  else return static_cast<const uint16_t*>(b.pixels)[i];
}

template <bool Paletted>
inline uint16_t Colour(const Blit& b, uint32_t s) {
  if constexpr (Paletted) return b.palette[s];
  else return static_cast<uint16_t>(s);
}

template <bool G6, bool Paletted>
void BlitMasked(const Blit& b) {
  constexpr uint32_t low = RndrPixelFormat<G6>::low;
  for (int32_t row = 0; row < b.height; ++row) {
    const size_t from = static_cast<size_t>(row) * b.stride;
    const uint8_t* mask = b.mask + static_cast<size_t>(row) * b.maskStride;
    uint16_t* d = b.dest + static_cast<ptrdiff_t>(row) * b.destPitch;
    for (int32_t col = 0; col < b.width; ++col) {
      // Every pixel is computed and selected, without branches, so the loop vectorises.
      const uint32_t m = mask[col];
      const uint16_t c = Colour<Paletted>(b, Source<Paletted>(b, from + col));
      const uint16_t blended = RndrBlend<G6>(c, d[col], static_cast<int32_t>(m));
      d[col] = m <= low ? d[col] : (m >= 252 ? c : blended);
    }
  }
}

template <bool Paletted>
void BlitKeyed(const Blit& b, uint32_t key) {
  for (int32_t row = 0; row < b.height; ++row) {
    const size_t from = static_cast<size_t>(row) * b.stride;
    uint16_t* d = b.dest + static_cast<ptrdiff_t>(row) * b.destPitch;
    for (int32_t col = 0; col < b.width; ++col) {
      const uint32_t s = Source<Paletted>(b, from + col);
      d[col] = s != key ? Colour<Paletted>(b, s) : d[col];
    }
  }
}

void BlitOpaque8(const Blit& b) {
  for (int32_t row = 0; row < b.height; ++row) {
    const uint8_t* s = static_cast<const uint8_t*>(b.pixels) + static_cast<size_t>(row) * b.stride;
    uint16_t* d = b.dest + static_cast<ptrdiff_t>(row) * b.destPitch;
    for (int32_t col = 0; col < b.width; ++col) d[col] = b.palette[s[col]];
  }
}

// Rows that are whole target rows with the same stride on both sides are one
// contiguous block.
void BlitOpaque16(const Blit& b, bool wholeRows) {
  const auto* s = static_cast<const uint16_t*>(b.pixels);
  if (wholeRows && b.stride == b.destPitch) {
    std::memcpy(b.dest, s, static_cast<size_t>(b.height) * b.stride * 2);
    return;
  }
  for (int32_t row = 0; row < b.height; ++row)
    std::memcpy(b.dest + static_cast<ptrdiff_t>(row) * b.destPitch, s + static_cast<size_t>(row) * b.stride,
                static_cast<size_t>(b.width) * 2);
}

// The source rectangle cut to the image; the destination moves with a cut at
// the left or top so that every pixel keeps its place.
bool SourceRect(const ImageRecord* image, const RenderRect* source, int64_t* x, int64_t* y, RenderRect* out) {
  RenderRect r = source ? *source : RenderRect{0, 0, image->width, image->height};
  const int64_t w = static_cast<int64_t>(r.right) - r.left, h = static_cast<int64_t>(r.bottom) - r.top;
  if (w < 0 || h < 0 || w > Q_RNDR_MAX_BLIT || h > Q_RNDR_MAX_BLIT) return false;
  if (r.left < 0) {
    *x -= r.left;
    r.left = 0;
  }
  if (r.top < 0) {
    *y -= r.top;
    r.top = 0;
  }
  if (r.right > image->width) r.right = image->width;
  if (r.bottom > image->height) r.bottom = image->height;
  *out = r;
  return r.right > r.left && r.bottom > r.top;
}

}  // namespace

void qRndrBlit(ImageRecord* image, int x, int y, uint32_t key, const RenderRect* source) {
  if (!image) return;
  if (image->videoSurface && g_qRndrTarget.pixels && g_qRndrTarget.pixels == qVidBackPixels()) {
    QVidRect rect;
    if (source) rect = {source->left, source->top, source->right, source->bottom};
    qVidBlitImage(image, x, y, static_cast<uint16_t>(key), source ? &rect : nullptr);
    return;
  }
  (g_qRndrRoutines.blitImage ? g_qRndrRoutines.blitImage : qRndrBlitSW)(image, x, y, key, source);
}

void qRndrBlitSW(ImageRecord* image, int x, int y, uint32_t key, const RenderRect* source) {
  const RenderTarget& t = g_qRndrTarget;
  if (!image || !image->pixels || !t.pixels || t.bytesPerPixel != 2) return;
  if (image->width <= 0 || image->height <= 0) return;
  RenderRect r;
  int64_t px = x, py = y;
  if (!SourceRect(image, source, &px, &py, &r)) return;
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  if (px + w <= 0 || px >= t.width || py + h <= 0 || py >= t.height) return;
  // The blit reaches the target, so the cuts are below w and h.
  const int32_t cutLeft = static_cast<int32_t>(px < 0 ? -px : 0), cutTop = static_cast<int32_t>(py < 0 ? -py : 0);
  const int32_t x0 = static_cast<int32_t>(px + cutLeft), y0 = static_cast<int32_t>(py + cutTop);
  const int32_t x1 = static_cast<int32_t>(px + w - 1 < t.width - 1 ? px + w - 1 : t.width - 1);
  const int32_t y1 = static_cast<int32_t>(py + h - 1 < t.height - 1 ? py + h - 1 : t.height - 1);

  const bool paletted = image->palette != nullptr;
  Blit b;
  // Pixels held in video memory have the surface's stride; the mask plane keeps the image's width.
  b.stride = image->rowStride >= image->width ? image->rowStride : image->width;
  b.maskStride = image->width;
  const size_t first = static_cast<size_t>(r.top + cutTop) * b.stride + (r.left + cutLeft);
  b.pixels = paletted ? static_cast<const void*>(static_cast<const uint8_t*>(image->pixels) + first)
                      : static_cast<const void*>(static_cast<const uint16_t*>(image->pixels) + first);
  b.mask = image->mask ? image->mask + static_cast<size_t>(r.top + cutTop) * b.maskStride + (r.left + cutLeft)
                       : nullptr;
  b.palette = image->palette;
  b.destPitch = t.pitch / 2;
  b.dest = reinterpret_cast<uint16_t*>(t.pixels + static_cast<ptrdiff_t>(y0) * t.pitch) + x0;
  b.width = x1 - x0 + 1;
  b.height = y1 - y0 + 1;

  if (b.mask) {
    const bool g6 = g_rndrFormat.greenBits == 6;
    if (paletted) g6 ? BlitMasked<true, true>(b) : BlitMasked<false, true>(b);
    else g6 ? BlitMasked<true, false>(b) : BlitMasked<false, false>(b);
  } else if (image->flags & Q_IMG_TRANSPARENT) {
    const uint32_t k = key & 0xFFFF;
    paletted ? BlitKeyed<true>(b, k) : BlitKeyed<false>(b, k);
  } else if (paletted) {
    BlitOpaque8(b);
  } else {
    BlitOpaque16(b, x0 == 0 && b.width == t.width && t.pitch == t.width * 2);
  }
}

// Screen effects on a finished 16-bit picture: the effect target, the
// software tint used for fades and the rectangle blurs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qRender.h"
#include "qVideo.h"

namespace {

struct EffectTarget {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;  // pitch in bytes
} s_target;

struct PendingTint {
  RenderRect rect{0, 0, 0, 0};
  uint16_t colour = 0;
  double amount = 0.0;
  bool pending = false;
} s_tint;

std::vector<uint16_t> s_work;

uint16_t* Row(int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s_target.pixels) + static_cast<size_t>(y) * s_target.pitch);
}

// The rectangle cut to the target; false when nothing of it is left.
bool Clamp(const RenderRect* in, RenderRect* out) {
  *out = in ? *in : RenderRect{0, 0, s_target.width, s_target.height};
  out->left = std::max(out->left, 0);
  out->top = std::max(out->top, 0);
  out->right = std::min(out->right, s_target.width);
  out->bottom = std::min(out->bottom, s_target.height);
  return s_target.pixels && out->left < out->right && out->top < out->bottom;
}

// The 1-2-1 filter of three pixels, red and blue together under their masks.
uint16_t Filter(uint32_t a, uint32_t b, uint32_t c, uint32_t rb, uint32_t g) {
  const uint32_t x = (((a & rb) + 2 * (b & rb) + (c & rb)) >> 2) & rb;
  const uint32_t y = (((a & g) + 2 * (b & g) + (c & g)) >> 2) & g;
  return static_cast<uint16_t>(x | y);
}

void BlurPass(const RenderRect& r, bool horizontal) {
  uint32_t red = 0, green = 0, blue = 0;
  qVidScreenMasks(&red, &green, &blue);
  const int w = r.right - r.left, h = r.bottom - r.top;
  s_work.resize(static_cast<size_t>(w) * h);
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* row = Row(y);
    uint16_t* out = s_work.data() + static_cast<size_t>(y - r.top) * w;
    for (int x = r.left; x < r.right; ++x) {
      uint16_t p = row[x];
      if (horizontal && x > r.left && x + 1 < r.right) p = Filter(row[x - 1], row[x], row[x + 1], red | blue, green);
      if (!horizontal && y > r.top && y + 1 < r.bottom)
        p = Filter(Row(y - 1)[x], row[x], Row(y + 1)[x], red | blue, green);
      out[x - r.left] = p;
    }
  }
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(Row(y) + r.left, s_work.data() + static_cast<size_t>(y - r.top) * w, static_cast<size_t>(w) * 2);
}

}  // namespace

void qRndrSetEffectTarget(void* pixels, int width, int height, int pitch) {
  s_target = EffectTarget{static_cast<uint16_t*>(pixels), width, height, pitch};
}

void qRndrSetTint(uint16_t colour, const RenderRect* rect, double amount) {
  s_tint.rect = rect ? *rect : RenderRect{0, 0, s_target.width, s_target.height};
  s_tint.colour = colour;
  s_tint.amount = std::clamp(amount, 0.0, 1.0);
  s_tint.pending = true;
}

void qRndrClearTint() { s_tint.pending = false; }

void qRndrApplyTint() {
  RenderRect r;
  if (!s_tint.pending || !Clamp(&s_tint.rect, &r)) return;
  uint32_t masks[3];
  qVidScreenMasks(&masks[0], &masks[1], &masks[2]);
  const uint32_t h = static_cast<uint32_t>(s_tint.amount * 32.0);
  const uint32_t w = 32 - h;
  uint32_t tint[3];
  for (int c = 0; c < 3; ++c) tint[c] = h * (s_tint.colour & masks[c]);
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* row = Row(y);
    for (int x = r.left; x < r.right; ++x) {
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) out |= ((tint[c] + w * (row[x] & masks[c])) >> 5) & masks[c];
      row[x] = static_cast<uint16_t>(out);
    }
  }
}

void qRndrRectEffect(const RenderRect* rect, int type) {
  RenderRect r;
  if (!Clamp(rect, &r)) return;
  if (type == 1) {
    BlurPass(r, true);
  } else if (type == 2) {
    BlurPass(r, false);
  } else {
    BlurPass(r, false);
    BlurPass(r, true);
  }
}

// Screen effects on a finished 16-bit picture: the tint of fades, white-out and
// black-out, sine waves, noise, the ring ripple, blurs, the green filter and
// the thick fading lines of the precipitation. They read and write the effect
// target, and use a frame-sized work buffer and a block of random bytes that
// live from one video mode to the next.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qUtil.h"
#include "qVideo.h"
#include "qrndr_local.h"

RenderEffectTarget g_qRndrEffect{};

namespace {

constexpr int kRandomRows = 25;

std::vector<uint16_t> s_work;
std::vector<uint8_t> s_random;
int s_workWidth = 0, s_workHeight = 0;
RenderTint s_tint{};

bool Is565() { return g_rndrFormat.greenBits == 6; }

uint16_t* Row(int y) { return g_qRndrEffect.pixels + static_cast<ptrdiff_t>(y) * g_qRndrEffect.pitchPixels; }

// The rectangle (null: the whole target) clamped to the effect target; false
// when nothing of it is left.
bool ClampRect(const RenderRect* rect, RenderRect* out) {
  const RenderEffectTarget& t = g_qRndrEffect;
  if (!t.pixels || t.width <= 0 || t.height <= 0) return false;
  *out = rect ? *rect : RenderRect{0, 0, t.width, t.height};
  if (out->left < 0) out->left = 0;
  if (out->top < 0) out->top = 0;
  if (out->right > t.width) out->right = t.width;
  if (out->bottom > t.height) out->bottom = t.height;
  return out->left < out->right && out->top < out->bottom;
}

// The work buffer can stand in for the whole effect target.
bool WorkFits() {
  return !s_work.empty() && g_qRndrEffect.width <= s_workWidth && g_qRndrEffect.height <= s_workHeight;
}

uint16_t* WorkRow(int y) { return s_work.data() + static_cast<ptrdiff_t>(y) * s_workWidth; }

// ---------------------------------------------------------------------------
// Tint. A pixel is spread so that green sits in the upper half of a word and
// red and blue in the lower: every channel then has five spare bits above it
// and one multiply scales all three.

template <bool G6>
constexpr uint32_t kSpread = G6 ? 0x07E0F81Fu : 0x03E07C1Fu;

template <bool G6>
inline uint32_t Spread(uint32_t p) {
  return (p | (p << 16)) & kSpread<G6>;
}

template <bool G6>
inline uint16_t Pack(uint32_t v) {
  return static_cast<uint16_t>((v | (v >> 16)) & 0xFFFF);
}

template <bool G6>
void TintRect(const RenderRect& r, uint32_t colour, double amount) {
  const uint32_t w = static_cast<uint32_t>((1.0 - amount) * 32.0);
  const uint32_t h = static_cast<uint32_t>(amount * 32.0);
  const uint32_t tintTerm = ((Spread<G6>(colour) * h) >> 5) & kSpread<G6>;
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* p = Row(y);
    for (int x = r.left; x <= r.right; ++x) {
      const uint32_t v = (((Spread<G6>(p[x]) * w) >> 5) & kSpread<G6>) + tintTerm;
      p[x] = Pack<G6>(v);
    }
  }
}

// ---------------------------------------------------------------------------
// Blurs: red and blue are filtered together under their combined mask, green
// on its own.

template <bool G6>
inline uint16_t Filter121(uint32_t a, uint32_t b, uint32_t c) {
  using F = RndrPixelFormat<G6>;
  constexpr uint32_t RB = F::R | F::B;
  const uint32_t rb = (((a & RB) + 2 * (b & RB) + (c & RB)) >> 2) & RB;
  const uint32_t g = (((a & F::G) + 2 * (b & F::G) + (c & F::G)) >> 2) & F::G;
  return static_cast<uint16_t>(rb | g);
}

// One row filtered horizontally from src into dst over columns left + 1 ..
// right - 2; the first and last columns keep their pixels.
template <bool G6>
void BlurRowH(const uint16_t* src, uint16_t* dst, int left, int right) {
  dst[left] = src[left];
  for (int x = left + 1; x < right - 1; ++x) dst[x] = Filter121<G6>(src[x - 1], src[x], src[x + 1]);
  if (right - 1 > left) dst[right - 1] = src[right - 1];
}

template <bool G6>
void BlurRowV(const uint16_t* above, const uint16_t* row, const uint16_t* below, uint16_t* dst, int left,
              int right) {
  for (int x = left; x < right; ++x) dst[x] = Filter121<G6>(above[x], row[x], below[x]);
}

template <bool G6>
void BlurH(const RenderRect& r) {
  uint16_t* work = WorkRow(0);
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* p = Row(y);
    BlurRowH<G6>(p, work, r.left, r.right);
    std::memcpy(p + r.left, work + r.left, sizeof(uint16_t) * (r.right - r.left));
  }
}

// Rows top + 1 .. bottom - 2 into the work buffer from the unchanged picture.
template <bool G6>
void BlurVIntoWork(const RenderRect& r) {
  for (int y = r.top + 1; y < r.bottom - 1; ++y) BlurRowV<G6>(Row(y - 1), Row(y), Row(y + 1), WorkRow(y), r.left, r.right);
}

template <bool G6>
void BlurV(const RenderRect& r) {
  BlurVIntoWork<G6>(r);
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    std::memcpy(Row(y) + r.left, WorkRow(y) + r.left, sizeof(uint16_t) * (r.right - r.left));
}

// Vertical into the work buffer, horizontal back; the border rows and columns
// of the rectangle keep their pixels.
template <bool G6>
void BlurBoth(const RenderRect& r) {
  BlurVIntoWork<G6>(r);
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    const uint16_t* w = WorkRow(y);
    uint16_t* p = Row(y);
    for (int x = r.left + 1; x < r.right - 1; ++x) p[x] = Filter121<G6>(w[x - 1], w[x], w[x + 1]);
  }
}

template <void (*F555)(const RenderRect&), void (*F565)(const RenderRect&)>
void RunBlur(const RenderRect* rect) {
  RenderRect r;
  if (!ClampRect(rect, &r) || !WorkFits()) return;
  if (Is565()) F565(r);
  else F555(r);
}

// ---------------------------------------------------------------------------
// Thick lines.

// floor(n / d) and ceil(n / d) for d > 0.
int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// Narrows the steps [*first, *last] to those i at which lo <= c + i * step < hi.
// A straight walk whose two ends are inside is inside all along: most lines
// need no division.
void KeepSteps(int64_t c, int64_t step, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
  const int64_t from = c + *first * step, to = c + *last * step;
  if (from >= lo && from < hi && to >= lo && to < hi) return;
  if (step > 0) {
    *first = std::max(*first, CeilDiv(lo - c, step));
    *last = std::min(*last, FloorDiv(hi - 1 - c, step));
  } else if (step < 0) {
    *first = std::max(*first, CeilDiv(c - (hi - 1), -step));
    *last = std::min(*last, FloorDiv(c - lo, -step));
  } else if (c < lo || c >= hi) {
    *last = *first - 1;
  }
}

// The line's point, its position and its weight all move by a fixed step, so
// the steps that fall inside the clip and weigh more than nothing are one
// interval, found before the walk instead of tested at every step.
template <bool G6>
void FadeLine(const RenderLineRecord& rec, const RenderRect& clip) {
  using F = RndrPixelFormat<G6>;
  const int t = rec.thickness;
  const int left = clip.left + t, top = clip.top + t, right = clip.right - t, bottom = clip.bottom - t;
  if (left >= right || top >= bottom || t <= 0) return;
  const int x0 = rec.x + rec.dx, y0 = rec.y + rec.dy;
  const int steps = std::max(std::abs(rec.dx), std::abs(rec.dy));
  const bool horizontal = std::abs(rec.dx) >= std::abs(rec.dy);
  const int32_t a0 = static_cast<int32_t>(rec.alpha1 * 255.0f * 65536.0f);
  const int32_t a1 = static_cast<int32_t>(rec.alpha0 * 255.0f * 65536.0f);
  const int32_t aStep = steps > 0 ? (a1 - a0) / steps : 0;
  const int32_t xStep = steps > 0 ? -rec.dx * 65536 / steps : 0;
  const int32_t yStep = steps > 0 ? -rec.dy * 65536 / steps : 0;
  const int32_t fx0 = x0 * 65536 + 32768, fy0 = y0 * 65536 + 32768;
  constexpr int64_t kUnit = 65536, kNoLimit = int64_t{1} << 48;
  int64_t first = 0, last = steps;
  KeepSteps(fx0, xStep, left * kUnit, right * kUnit, &first, &last);
  KeepSteps(fy0, yStep, top * kUnit, bottom * kUnit, &first, &last);
  KeepSteps(a0, aStep, (F::low + 1) * kUnit, kNoLimit, &first, &last);
  if (first > last) return;
  const uint16_t colour = static_cast<uint16_t>(rec.colour);
  const uint64_t source = RndrWide<G6>(colour);
  uint16_t* const pixels = g_qRndrEffect.pixels;
  const ptrdiff_t pitch = g_qRndrEffect.pitchPixels;
  const ptrdiff_t across = horizontal ? pitch : 1;
  const int32_t skipped = static_cast<int32_t>(first);
  int32_t fx = fx0 + skipped * xStep, fy = fy0 + skipped * yStep, a = a0 + skipped * aStep;
  for (int64_t i = first; i <= last; ++i, fx += xStep, fy += yStep, a += aStep) {
    uint16_t* __restrict p = pixels + (fy >> 16) * pitch + (fx >> 16);
    const uint32_t alpha = static_cast<uint32_t>(a >> 16);
    if (alpha >= 252) {
      for (int k = 0; k < t; ++k) p[k * across] = colour;
      continue;
    }
    const uint64_t weighted = source * alpha;
    for (int k = 0; k < t; ++k) p[k * across] = RndrWideBlend<G6>(weighted, p[k * across], alpha);
  }
}

}  // namespace

int qRndrEffectsAlloc() {
  qRndrEffectsFree();
  const int w = qVidBackWidth(), h = qVidBackHeight();
  if (w > 0 && h > 0) {
    s_work.assign(static_cast<size_t>(w) * h, 0);
    s_random.resize(static_cast<size_t>(w) * kRandomRows);
    for (uint8_t& b : s_random) b = static_cast<uint8_t>(qUtlRand() & 0xFF);
    s_workWidth = w;
    s_workHeight = h;
  }
  g_qRndrEffect = RenderEffectTarget{};
  return 0;
}

void qRndrEffectsFree() {
  std::vector<uint16_t>().swap(s_work);
  std::vector<uint8_t>().swap(s_random);
  s_workWidth = s_workHeight = 0;
}

int qRndrEffectsReady() { return s_work.empty() ? 0 : 1; }

void qRndrSetEffectTarget(void* pixels, int width, int height, int pitch) {
  g_qRndrEffect = RenderEffectTarget{static_cast<uint16_t*>(pixels), width, height, pitch, pitch / 2};
}

const RenderTint* qRndrPendingTint() { return &s_tint; }

void qRndrSetTint(uint32_t colour, const RenderRect* rect, double amount) {
  if (qVidHardware()) {
    if (rect) {
      const QVidRect r{rect->left, rect->top, rect->right + 1, rect->bottom};
      qVidSetTint(colour, &r, amount);
    } else {
      qVidSetTint(colour, nullptr, amount);
    }
    return;
  }
  s_tint.rect = rect ? *rect : RenderRect{0, 0, g_qRndrEffect.width - 1, g_qRndrEffect.height};
  s_tint.colour = colour & 0xFFFF;
  s_tint.amount = amount;
  s_tint.pending = 1;
}

// The same routine serves the four-pixel variant the MMX bit would choose.
void qRndrApplyTint() {
  if (!s_tint.pending) return;
  const RenderEffectTarget& t = g_qRndrEffect;
  if (!t.pixels) return;
  RenderRect r = s_tint.rect;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > t.width - 1) r.right = t.width - 1;
  if (r.bottom > t.height) r.bottom = t.height;
  if (r.left > r.right || r.top >= r.bottom) return;
  double a = s_tint.amount;
  if (a < 0.0) a = 0.0;
  if (a > 1.0) a = 1.0;
  if (Is565()) TintRect<true>(r, s_tint.colour, a);
  else TintRect<false>(r, s_tint.colour, a);
}

void qRndrClearTint() { s_tint.pending = 0; }

// Column groups: column left + i, left + i + period, ... shift by
// trunc(amplitude x sin(phase + i / period)). The rows are walked in the
// picture's own order (upward shifts top to bottom, downward ones bottom to
// top) so that each row is read and written once per direction.
void qRndrWaveV(float amplitude, int period, float phase, const RenderRect* rect) {
  RenderRect r;
  if (period <= 0 || !ClampRect(rect, &r)) return;
  const int height = r.bottom - r.top;
  std::vector<int> shift(static_cast<size_t>(r.right - r.left));
  bool up = false, down = false;
  for (int x = r.left; x < r.right; ++x) {
    const int i = (x - r.left) % period;
    int s = static_cast<int>(amplitude * std::sin(phase + static_cast<float>(i) / static_cast<float>(period)));
    if (std::abs(s) >= height) s = 0;
    shift[x - r.left] = s;
    up |= s > 0;
    down |= s < 0;
  }
  const int* sh = shift.data() - r.left;
  if (up) {
    for (int y = r.top; y < r.bottom; ++y) {
      uint16_t* p = Row(y);
      for (int x = r.left; x < r.right; ++x) {
        const int s = sh[x];
        if (s > 0 && y < r.bottom - s) p[x] = Row(y + s)[x];
      }
    }
  }
  if (down) {
    for (int y = r.bottom - 1; y >= r.top; --y) {
      uint16_t* p = Row(y);
      for (int x = r.left; x < r.right; ++x) {
        const int s = sh[x];
        if (s < 0 && y >= r.top - s) p[x] = Row(y + s)[x];
      }
    }
  }
}

void qRndrWaveH(float amplitude, int period, float phase, const RenderRect* rect) {
  RenderRect r;
  if (period <= 0 || !ClampRect(rect, &r)) return;
  const int width = r.right - r.left;
  for (int i = 0; i < period && r.top + i < r.bottom; ++i) {
    const int s = static_cast<int>(amplitude * std::sin(phase + static_cast<float>(i) / static_cast<float>(period)));
    if (s == 0 || std::abs(s) >= width) continue;
    const size_t moved = sizeof(uint16_t) * (width - std::abs(s));
    for (int y = r.top + i; y < r.bottom; y += period) {
      uint16_t* p = Row(y) + r.left;
      if (s > 0) std::memmove(p, p + s, moved);
      else std::memmove(p - s, p, moved);
    }
  }
}

// Two consecutive random bytes a pixel: the first picks the colour, the second
// whether the pixel is written. The row's start leaves room for both bytes of
// its last pixel.
void qRndrNoise(const RenderRect* rect, uint32_t colour1, float density, uint32_t colour2, uint32_t colour3) {
  RenderRect r;
  if (s_random.empty() || !ClampRect(rect, &r)) return;
  const int width = r.right - r.left;
  const int room = static_cast<int>(s_random.size()) - width - 1;
  if (room < 0) return;
  const int threshold = static_cast<int>(density * 256.0f);
  if (threshold <= 0) return;
  const uint16_t colours[3] = {static_cast<uint16_t>(colour1), static_cast<uint16_t>(colour2),
                               static_cast<uint16_t>(colour3)};
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* b = s_random.data() + static_cast<int64_t>(qUtlRand()) * room / Q_RAND_MAX;
    uint16_t* p = Row(y) + r.left;
    for (int x = 0; x < width; ++x) {
      const uint8_t pick = b[x];
      if (b[x + 1] < threshold) p[x] = colours[(pick > 84) + (pick > 170)];
    }
  }
}

namespace {

// The square-root estimate from the float's bits, truncated: the radius the
// ring's displacement is computed for.
int RippleRadius(int d2) {
  float f = static_cast<float>(d2);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  bits = (bits >> 1) + 0x1fc00000u;
  std::memcpy(&f, &bits, 4);
  return static_cast<int>(f);
}

}  // namespace

// The displacement depends only on the whole radius, so it is computed once a
// radius; the eight symmetric octants share each distance. The work buffer
// starts as a copy of the square and receives the displaced ring pixels.
void qRndrRipple(int cx, int cy, int inner, int outer, float amplitude, float wavelength, float phase,
                 const RenderRect* bounds) {
  if (inner >= outer || outer <= 0 || !WorkFits()) return;
  RenderRect b;
  if (!ClampRect(bounds, &b)) return;
  const bool testBounds =
      cx - outer < b.left || cy - outer < b.top || cx + outer >= b.right || cy + outer >= b.bottom;
  const int x0 = std::max(cx - outer, b.left), x1 = std::min(cx + outer + 1, b.right);
  const int y0 = std::max(cy - outer, b.top), y1 = std::min(cy + outer + 1, b.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) std::memcpy(WorkRow(y) + x0, Row(y) + x0, sizeof(uint16_t) * (x1 - x0));
  const int inner2 = inner < 0 ? -1 : inner * inner, outer2 = outer * outer;
  std::vector<float> scale(static_cast<size_t>(RippleRadius(outer2) + 2));
  for (size_t r = 1; r < scale.size(); ++r)
    scale[r] = amplitude * std::sin(phase + static_cast<float>(r) / wavelength) / static_cast<float>(r);
  // Reads are kept inside the bounds however far the amplitude displaces them.
  auto read = [&](int x, int y) {
    x = x < b.left ? b.left : (x >= b.right ? b.right - 1 : x);
    y = y < b.top ? b.top : (y >= b.bottom ? b.bottom - 1 : y);
    return Row(y)[x];
  };
  for (int dy = 0; dy < outer; ++dy) {
    int dx = dy;
    while (dx * dx + dy * dy <= inner2) ++dx;
    for (; dx * dx + dy * dy < outer2; ++dx) {
      const float k = scale[RippleRadius(dx * dx + dy * dy)];
      const int kx = static_cast<int>(dx * k), ky = static_cast<int>(dy * k);
      const int sx[8] = {dx, -dx, dx, -dx, dy, -dy, dy, -dy};
      const int sy[8] = {dy, dy, -dy, -dy, dx, dx, -dx, -dx};
      const int ox[8] = {kx, -kx, kx, -kx, ky, -ky, ky, -ky};
      const int oy[8] = {ky, ky, -ky, -ky, kx, kx, -kx, -kx};
      for (int o = 0; o < 8; ++o) {
        const int x = cx + sx[o], y = cy + sy[o];
        if (testBounds && (x < b.left || x >= b.right || y < b.top || y >= b.bottom)) continue;
        WorkRow(y)[x] = read(x + ox[o], y + oy[o]);
      }
    }
  }
  const int skip = static_cast<int>(inner * 0.70710678f);
  for (int y = y0; y < y1; ++y) {
    uint16_t* to = Row(y);
    const uint16_t* from = WorkRow(y);
    if (std::abs(y - cy) < skip) {
      const int a = std::min(cx - skip + 1, x1), c = std::max(cx + skip, x0);
      if (a > x0) std::memcpy(to + x0, from + x0, sizeof(uint16_t) * (a - x0));
      if (x1 > c) std::memcpy(to + c, from + c, sizeof(uint16_t) * (x1 - c));
    } else {
      std::memcpy(to + x0, from + x0, sizeof(uint16_t) * (x1 - x0));
    }
  }
}

void qRndrBlurH(const RenderRect* rect) { RunBlur<BlurH<false>, BlurH<true>>(rect); }
void qRndrBlurV(const RenderRect* rect) { RunBlur<BlurV<false>, BlurV<true>>(rect); }
void qRndrBlur(const RenderRect* rect) { RunBlur<BlurBoth<false>, BlurBoth<true>>(rect); }

void qRndrRectEffect(const RenderRect* rect, int type) {
  if (type == Q_RNDR_BLUR_H) qRndrBlurH(rect);
  else if (type == Q_RNDR_BLUR_V) qRndrBlurV(rect);
  else qRndrBlur(rect);
}

void qRndrDarken(const RenderRect* rect) {
  if (qVidHardware()) {
    if (rect) {
      const QVidRect r{rect->left, rect->top, rect->right, rect->bottom};
      qVidSetTint(g_rndrFormat.greenMask, &r, 0.3);
    } else {
      qVidSetTint(g_rndrFormat.greenMask, nullptr, 0.3);
    }
    return;
  }
  RenderRect r;
  if (!ClampRect(rect, &r)) return;
  const uint16_t green = static_cast<uint16_t>(g_rndrFormat.greenMask);
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* p = Row(y);
    for (int x = r.left; x < r.right; ++x) p[x] &= green;
  }
}

void qRndrDrawFadeLine(const RenderLineRecord* record, const RenderRect* clip) {
  RenderRect r;
  if (!record || !ClampRect(clip, &r)) return;
  if (Is565()) FadeLine<true>(*record, r);
  else FadeLine<false>(*record, r);
}

void qRndrDrawLineList(const RenderLineRecord* records, int count, const RenderRect* rect) {
  RenderRect r;
  if (!records || !ClampRect(rect, &r)) return;
  for (int i = 0; i < count; ++i) qRndrDrawFadeLine(&records[i], &r);
}

// The square of side `size` centred on (x, y) drawn again turned and swollen:
// turned by `degrees` plus the share phase / period of a whole turn, and
// magnified by (size + swell) / size, each pixel taken from a copy of the
// picture before the square was redrawn (the heat shimmer of the burners, the
// screen rectangles of the anims).
void qRndrRotateCopy(int x, int y, int32_t degrees, int32_t size, int32_t swell, float period, float phase,
                     const RenderRect* rect) {
  RenderRect r;
  if (size <= 0 || !ClampRect(rect, &r)) return;
  const int half = size / 2;
  const int left = std::max(r.left, x - half), right = std::min(r.right, x - half + size);
  const int top = std::max(r.top, y - half), bottom = std::min(r.bottom, y - half + size);
  if (left >= right || top >= bottom) return;
  // The pixels a turned square can reach: the square's diagonal round the centre.
  const int reach = half * 3 / 2 + 1;
  const int sx0 = std::max(r.left, x - reach), sx1 = std::min(r.right, x + reach + 1);
  const int sy0 = std::max(r.top, y - reach), sy1 = std::min(r.bottom, y + reach + 1);
  const int sw = sx1 - sx0;
  std::vector<uint16_t> copy(static_cast<size_t>(sw) * static_cast<size_t>(sy1 - sy0));
  for (int sy = sy0; sy < sy1; ++sy) std::memcpy(&copy[static_cast<size_t>(sy - sy0) * sw], Row(sy) + sx0, sizeof(uint16_t) * sw);
  double angle = degrees * 3.14159265358979 / 180.0;
  if (period > 0.0f) angle += 6.28318530717959 * static_cast<double>(phase) / static_cast<double>(period);
  const double zoom = static_cast<double>(size) / static_cast<double>(std::max(1, size + swell));
  const double c = std::cos(angle) * zoom, s = std::sin(angle) * zoom;
  for (int py = top; py < bottom; ++py) {
    uint16_t* row = Row(py);
    const double dy = py + 0.5 - y;
    for (int px = left; px < right; ++px) {
      const double dx = px + 0.5 - x;
      const int qx = static_cast<int>(std::floor(x + c * dx + s * dy));
      const int qy = static_cast<int>(std::floor(y - s * dx + c * dy));
      if (qx < sx0 || qx >= sx1 || qy < sy0 || qy >= sy1) continue;
      row[px] = copy[static_cast<size_t>(qy - sy0) * sw + (qx - sx0)];
    }
  }
}

namespace {

// The display layer below points the effect target at each locked buffer.
struct EffectTargetHook {
  EffectTargetHook() { qVidAddBufferHook(qRndrSetEffectTarget); }
} s_hook;

}  // namespace

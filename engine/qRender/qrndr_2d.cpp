// 2-D primitives drawn straight into the render target: pixels, Bresenham
// lines (solid, dashed, clipped to a rectangle), midpoint circles, filled 2-D
// polygons and text in bitmap fonts. Every pixel is kept inside the target.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qrndr_local.h"

namespace {

bool TargetUsable() { return g_qRndrTarget.pixels && g_qRndrTarget.bytesPerPixel == 2; }

inline void Plot(int64_t x, int64_t y, uint32_t colour) {
  const RenderTarget& t = g_qRndrTarget;
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  reinterpret_cast<uint16_t*>(t.pixels + static_cast<ptrdiff_t>(y) * t.pitch)[x] = static_cast<uint16_t>(colour);
}

// The Bresenham walk from (x0, y0) to (x1, y1), both ends included: x-major
// only when |dy| < |dx|; the error starts at half the major length, gains the
// minor length per step and steps the minor axis when it exceeds the major
// length. plot(k, x, y) is called for the pixels k (0 at the start) that lie
// inside the target; the walk starts at the first step whose major coordinate
// lies inside, so lines reaching far outside cost no more than the target.
template <class PlotFn>
void WalkLine(int x0, int y0, int x1, int y1, PlotFn plot) {
  const RenderTarget& t = g_qRndrTarget;
  const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = ady < adx;
  const int64_t n = xMajor ? adx : ady, m = xMajor ? ady : adx;
  const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const int64_t sa = (xMajor ? dx : dy) < 0 ? -1 : 1, sb = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t limit = xMajor ? t.width : t.height;
  // Steps whose major coordinate a0 + sa k lies in 0 .. limit - 1.
  int64_t kLo = sa > 0 ? -a0 : a0 - (limit - 1), kHi = sa > 0 ? limit - 1 - a0 : a0;
  kLo = std::max<int64_t>(kLo, 0);
  kHi = std::min(kHi, n);
  if (kLo > kHi) return;
  // Minor steps taken before step k: (e0 + k m - 1) / n when positive.
  const int64_t e0 = n >> 1;
  int64_t steps = 0, e = e0;
  if (n > 0) {
    const __int128 total = static_cast<__int128>(e0) + static_cast<__int128>(kLo) * m;
    steps = total >= 1 ? static_cast<int64_t>((total - 1) / n) : 0;
    e = static_cast<int64_t>(total - static_cast<__int128>(steps) * n);
  }
  int64_t a = a0 + sa * kLo, b = b0 + sb * steps;
  for (int64_t k = kLo; k <= kHi; ++k) {
    if (xMajor) plot(k, a, b);
    else plot(k, b, a);
    e += m;
    if (e > n) {
      b += sb;
      e -= n;
    }
    a += sa;
  }
}

int OutCode(int64_t x, int64_t y, const RenderRect& r) {
  return (x < r.left ? 1 : 0) | (x > r.right ? 2 : 0) | (y < r.top ? 4 : 0) | (y > r.bottom ? 8 : 0);
}

// Moves (u, v) along the line to u = edge; du and dv are the line's deltas.
void MoveTo(int64_t* u, int64_t* v, int64_t edge, int64_t du, int64_t dv) {
  if (du != 0) *v += (edge - *u) * dv / du;
  *u = edge;
}

void PlotCircle8(int64_t cx, int64_t cy, int64_t x, int64_t y, uint32_t colour) {
  const qRndrPixelFn pixel = g_qRndrRoutines.pixelRun ? g_qRndrRoutines.pixelRun : qRndrPixelRun;
  const int64_t px[8] = {cx + x, cx - x, cx + x, cx - x, cx + y, cx - y, cx + y, cx - y};
  const int64_t py[8] = {cy + y, cy + y, cy - y, cy - y, cy + x, cy + x, cy - x, cy - x};
  const RenderTarget& t = g_qRndrTarget;
  for (int i = 0; i < 8; ++i)
    if (px[i] >= 0 && py[i] >= 0 && px[i] < t.width && py[i] < t.height)
      pixel(static_cast<int>(px[i]), static_cast<int>(py[i]), colour);
}

}  // namespace

void qRndrPixelRun(int x, int y, uint32_t colour) {
  if (TargetUsable()) Plot(x, y, colour);
}

void qRndrLineRun(int x0, int y0, int x1, int y1, uint32_t colour) {
  if (!TargetUsable()) return;
  WalkLine(x0, y0, x1, y1, [colour](int64_t, int64_t x, int64_t y) { Plot(x, y, colour); });
}

void qRndrDashedLineRun(int x0, int y0, int x1, int y1, uint32_t colour, int dashes) {
  if (!TargetUsable()) return;
  if (dashes < 1) {
    qRndrLineRun(x0, y0, x1, y1, colour);
    return;
  }
  const int64_t adx = std::abs(static_cast<int64_t>(x1) - x0), ady = std::abs(static_cast<int64_t>(y1) - y0);
  const int64_t run = (std::max(adx, ady) + 1) / dashes + 1;
  WalkLine(x0, y0, x1, y1, [colour, run](int64_t k, int64_t x, int64_t y) {
    if ((k / run) % 2 == 0) Plot(x, y, colour);
  });
}

// Outcodes first; then the ends beyond the left or right edge move onto it along
// the line, and, unless both now lie above or both below, the ends beyond the
// top or bottom edge move onto that. Moves truncate.
void qRndrClippedLineRun(int x0, int y0, int x1, int y1, const RenderRect* clip, uint32_t colour) {
  if (!clip || clip->left > clip->right || clip->top > clip->bottom) return;
  const RenderRect& r = *clip;
  int64_t ax = x0, ay = y0, bx = x1, by = y1;
  if (OutCode(ax, ay, r) & OutCode(bx, by, r)) return;
  const int64_t dx = bx - ax, dy = by - ay;
  if (ax < r.left) MoveTo(&ax, &ay, r.left, dx, dy);
  else if (ax > r.right) MoveTo(&ax, &ay, r.right, dx, dy);
  if (bx < r.left) MoveTo(&bx, &by, r.left, dx, dy);
  else if (bx > r.right) MoveTo(&bx, &by, r.right, dx, dy);
  if ((ay < r.top && by < r.top) || (ay > r.bottom && by > r.bottom)) return;
  if (ay < r.top) MoveTo(&ay, &ax, r.top, dy, dx);
  else if (ay > r.bottom) MoveTo(&ay, &ax, r.bottom, dy, dx);
  if (by < r.top) MoveTo(&by, &bx, r.top, dy, dx);
  else if (by > r.bottom) MoveTo(&by, &bx, r.bottom, dy, dx);
  // The truncated moves can leave an end one pixel past a corner.
  ax = std::clamp<int64_t>(ax, r.left, r.right);
  bx = std::clamp<int64_t>(bx, r.left, r.right);
  ay = std::clamp<int64_t>(ay, r.top, r.bottom);
  by = std::clamp<int64_t>(by, r.top, r.bottom);
  qRndrLineRun(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by), colour);
}

void qRndrPutPixel(int x, int y, uint32_t colour) {
  (g_qRndrRoutines.pixelRun ? g_qRndrRoutines.pixelRun : qRndrPixelRun)(x, y, colour);
}

void qRndrDrawLine(int x0, int y0, int x1, int y1, uint32_t colour) {
  (g_qRndrRoutines.lineRun ? g_qRndrRoutines.lineRun : qRndrLineRun)(x0, y0, x1, y1, colour);
}

void qRndrDrawDashedLine(int x0, int y0, int x1, int y1, uint32_t colour, int dashes) {
  (g_qRndrRoutines.dashedLineRun ? g_qRndrRoutines.dashedLineRun : qRndrDashedLineRun)(x0, y0, x1, y1, colour,
                                                                                        dashes);
}

void qRndrDrawPolyline(const int32_t* points, int segments, const RenderRect* clip, uint32_t colour) {
  if (!points || !clip) return;
  const qRndrClippedLineFn line =
      g_qRndrRoutines.clippedLineRun ? g_qRndrRoutines.clippedLineRun : qRndrClippedLineRun;
  for (int i = 0; i < segments; ++i)
    line(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3], clip, colour);
}

void qRndrDrawCircle(int cx, int cy, int radius, uint32_t colour) {
  if (radius <= 0 || !TargetUsable()) return;
  const RenderTarget& t = g_qRndrTarget;
  const int64_t r = radius;
  if (cx + r < 0 || cy + r < 0 || cx - r >= t.width || cy - r >= t.height) return;
  int64_t x = 0, y = r, d = 1 - r;
  PlotCircle8(cx, cy, x, y, colour);
  while (y > x) {
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
    PlotCircle8(cx, cy, x, y, colour);
  }
}

void qRndrFillPolygon2D(const float* points, int count, uint32_t colour) {
  if (!points || count < 3 || count > Q_RNDR_MAX_VERTICES || !TargetUsable()) return;
  // Repeated vertices, and a last one equal to the first, are dropped.
  float kept[Q_RNDR_MAX_VERTICES][3];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const float* v = points + i * 3;
    if (n > 0 && v[0] == kept[n - 1][0] && v[1] == kept[n - 1][1]) continue;
    kept[n][0] = v[0];
    kept[n][1] = v[1];
    kept[n][2] = 0.0f;
    ++n;
  }
  if (n > 1 && kept[n - 1][0] == kept[0][0] && kept[n - 1][1] == kept[0][1]) --n;
  if (n < 3) return;
  RndrEdgeWalk walk;
  if (!RndrEdgeWalkBuild(&kept[0][0], n, 3, &walk)) return;
  const RenderTarget& t = g_qRndrTarget;
  const int32_t first = std::max(walk.firstRow, 0), last = std::min(walk.lastRow, t.height - 1);
  if (first > last) return;
  const qRndrFillRunFn fill = g_qRndrRoutines.fillRun ? g_qRndrRoutines.fillRun : qRndrFillRun;
  for (int32_t row = first; row <= last; ++row, RndrEdgeWalkStep(&walk)) {
    RndrEdgeWalkSeek(&walk, row);
    int32_t s, e;
    RndrEdgeWalkSpan(&walk, &s, &e);
    // Columns s .. e - 1: one pixel less at the right than the 3-D fillers.
    s = std::max(s, 0);
    e = std::min(e, t.width);
    if (s >= e) continue;
    g_qRndrRun.dest = reinterpret_cast<uint16_t*>(t.pixels + static_cast<ptrdiff_t>(row) * t.pitch) + s;
    fill(colour, e - s);
  }
}

void qRndrDrawText(const char* text, int x, int y, int fontId) {
  if (!text) return;
  const BitmapFont* font = qImgFontGet(fontId);
  if (!font) font = qImgFontGet(0);
  if (!font || !font->image) return;
  ImageRecord* image = font->image;
  const int64_t lineHeight = image->height;
  if (y + lineHeight >= g_qRndrTarget.height) return;
  int64_t penX = x, penY = y;
  for (const char* p = text; *p; ++p) {
    // Characters count as signed: those above 127, like those below '!', take glyph 0.
    const int c = static_cast<signed char>(*p);
    if (c == '\r') continue;
    if (c == ' ') {
      penX += font->spaceWidth;
      continue;
    }
    if (c == '\n') {
      penY += lineHeight;
      penX = x;
      continue;
    }
    const int32_t* g = font->glyphs[c < '!' ? 0 : c - '!'];
    const RenderRect rect = {g[0], g[1], g[2], g[3]};
    if (penX >= INT32_MIN && penX <= INT32_MAX && penY <= INT32_MAX)
      qRndrBlit(image, static_cast<int>(penX), static_cast<int>(penY), 0, &rect);
    penX += g[2] - g[0];
  }
}

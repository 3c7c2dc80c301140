// Polygon fillers: the edge walk turns a projected polygon into one span per
// row, the span buffer answers with the visible pieces, and the run routines
// draw them. Textured pieces are drawn in perspective runs: texture
// coordinates are divided exactly at run boundaries and stepped linearly in
// between. No allocation: edge tables and pieces live in the filler's frame.
#include <cmath>

#include "qImage.h"
#include "qrndr_local.h"

namespace {

constexpr int32_t kNoRow = INT32_MAX;  // first row of a chain's end marker

// Turns a 16.16 coordinate into a row, rounding down after the bias. With 0x7FFF it gives the
// first row whose centre is at or below y: 2.5 gives 2 and 2.51 gives 3.
inline int32_t FixedRow(int64_t y16, int64_t bias) { return static_cast<int32_t>((y16 + bias) >> 16); }

// Appends the edge from a down to b, with x and slope in 16.16. The x is taken at the centre of
// the first row and not at the vertex: from (2,1) to (6,5) the slope is 1, the first row is 1 and
// x there is 2.5.
void AddEdge(RndrEdgeChain* c, int* n, const float* a, const float* b) {
  const float xa = a[0], ya = a[1], xb = b[0], yb = b[1];
  const int32_t row = FixedRow(qMathToFixed(ya, 16), 0x7FFF);
  const double centre = static_cast<double>(row) + 0.5;
  // An edge whose first row centre lies below its end covers no row; so does
  // a horizontal one (its slope would be undefined).
  if (centre > yb || yb == ya) return;
  const double slope = (static_cast<double>(xb) - xa) / (static_cast<double>(yb) - ya);
  const double x = xa + (centre - ya) * slope;
  RndrEdge& e = c->edges[(*n)++];
  e.firstRow = row;
  e.slope = qMathRoundToInt(static_cast<float>(slope * 65536.0));
  e.x = qMathRoundToInt(static_cast<float>(x * 65536.0));
}

}  // namespace

// Finds the topmost and bottommost vertices and builds the two edge chains that lead from one to
// the other. Stride counts floats per vertex, with x and y first. False means there is nothing to
// draw, and the walk must then not be used.
bool RndrEdgeWalkBuild(const float* v, int count, int stride, RndrEdgeWalk* walk) {
  if (count < 3 || count > Q_RNDR_MAX_VERTICES) return false;
  int top = 0, bottom = 0;
  for (int i = 0; i < count; ++i) {
    const float x = v[i * stride], y = v[i * stride + 1];
    // NaN would upset the search for top and bottom, and infinity has no fixed-point form.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (y < v[top * stride + 1]) top = i;
    if (y > v[bottom * stride + 1]) bottom = i;
  }
  walk->firstRow = FixedRow(qMathToFixed(v[top * stride + 1], 16), 0x7FFF);
  // This bias leaves out a row whose centre lies exactly on the bottom edge. A bottom at 5.5 ends
  // on row 4, while a polygon whose top is at 5.5 starts on row 5, so neighbours sharing that edge
  // don't both draw the row.
  walk->lastRow = FixedRow(qMathToFixed(v[bottom * stride + 1], 16), -32833);
  if (walk->firstRow > walk->lastRow) return false;
  for (int side = 0; side < 2; ++side) {
    RndrEdgeChain& c = walk->chain[side];
    int n = 0;
    for (int a = top; a != bottom;) {
      // Side 0 goes round the ring by rising index and side 1 by falling index. With 4 vertices,
      // side 1 steps from 0 to 3.
      int b = side == 0 ? (a + 1) % count : (a + count - 1) % count;
      AddEdge(&c, &n, v + a * stride, v + b * stride);
      a = b;
    }
    // The marker stops the loop in RndrEdgeWalkSeek without a separate edge count, as no row drawn
    // reaches its first row.
    c.edges[n] = {0, kNoRow, 0};
    c.next = 0;
    c.x = qMathToFixed(v[top * stride], 16);
    c.slope = 0;
  }
  return true;
}

// Brings both chains to the given row, loading each edge that starts at or above it. Rows must be
// passed in rising order, because next only moves forward.
void RndrEdgeWalkSeek(RndrEdgeWalk* walk, int32_t row) {
  for (RndrEdgeChain& c : walk->chain) {
    while (c.edges[c.next].firstRow <= row) {
      const RndrEdge& e = c.edges[c.next++];
      c.slope = e.slope;
      // Moves x straight to the row, so rows above the target needn't be walked: an edge starting
      // at row -3 enters row 0 with three slopes added. Unsigned arithmetic lets large products
      // wrap, where signed overflow would be undefined.
      c.x = static_cast<int32_t>(static_cast<uint32_t>(e.x) +
                                 static_cast<uint32_t>(e.slope) * static_cast<uint32_t>(row - e.firstRow));
    }
  }
}

// Finds the plane through three values at the screen points of tri, whose points are three floats
// apart. The result is used with pixel indices: v00 + column x dx + row x dy is the value at that
// pixel's centre.
RndrPlane RndrPlaneFrom(const float* tri, float v0, float v1, float v2) {
  const float x0 = tri[0], y0 = tri[1], x1 = tri[3], y1 = tri[4], x2 = tri[6], y2 = tri[7];
  const float d = (x0 - x1) * (y2 - y1) - (x2 - x1) * (y0 - y1);
  RndrPlane p = {0.0f, 0.0f, v0};
  // d is twice the signed area of the triangle. At zero the gradients would be undefined, so they
  // stay 0 and the plane is the constant v0.
  if (d != 0.0f) {
    p.dx = ((y2 - y1) * (v0 - v1) - (y0 - y1) * (v2 - v1)) / d;
    p.dy = ((x0 - x1) * (v2 - v1) - (x2 - x1) * (v0 - v1)) / d;
  }
  // Moves the origin to the centre of pixel (0,0). With v0 = 10 at x0 = 2.5, dx = 1 and dy = 0,
  // v00 is 8, and column 2 gives 10 again.
  p.v00 = v0 - (x0 - 0.5f) * p.dx - (y0 - 0.5f) * p.dy;
  return p;
}

namespace {

// The pitch is in bytes, so it is applied before the cast, while x counts 16-bit pixels. Nothing
// is checked here; row and x must already be clipped to the target.
inline uint16_t* PixelAt(int32_t row, int32_t x) {
  const RenderTarget& t = g_qRndrTarget;
  return reinterpret_cast<uint16_t*>(t.pixels + static_cast<intptr_t>(row) * t.pitch) + x;
}

// Walks the polygon row by row inside the target, hands each row's span to the
// span routine and each visible piece to draw (row, x0, x1).
template <class Draw>
void FillPolygon(const float* vertices, int count, const float* refTri, qRndrSpanFn spanFn,
                 Draw&& draw) {
  const RenderTarget& target = g_qRndrTarget;
  // PixelAt addresses 16-bit pixels, so a target of any other depth is left untouched.
  if (!spanFn || !vertices || !refTri || !target.pixels || target.bytesPerPixel != 2) return;
  RndrEdgeWalk walk;
  if (!RndrEdgeWalkBuild(vertices, count, 3, &walk)) return;
  const int32_t first = walk.firstRow < 0 ? 0 : walk.firstRow;
  const int32_t last = walk.lastRow >= target.height ? target.height - 1 : walk.lastRow;
  // The w plane comes from the reference triangle, not from the polygon's own vertices, whose
  // third float is not read here.
  const RndrPlane w = RndrPlaneFrom(refTri, refTri[2], refTri[5], refTri[8]);
  const float scale = g_qRndrState.depthScale, offset = g_qRndrState.depthOffset;
  RenderSpan* pieces[Q_RNDR_MAX_PIECES];
  for (int32_t row = first; row <= last; ++row) {
    // The order within a row matters: seek loads the edges that begin here, span reads the two
    // ends, and step moves on to the next row.
    RndrEdgeWalkSeek(&walk, row);
    int32_t x0, x1;
    RndrEdgeWalkSpan(&walk, &x0, &x1);
    // The step comes before the clipping below, because a row skipped by continue must still
    // advance the edges.
    RndrEdgeWalkStep(&walk);
    if (x0 < 0) x0 = 0;
    if (x1 >= target.width) x1 = target.width - 1;
    if (x1 < x0) continue;
    const float wRow = w.v00 + static_cast<float>(row) * w.dy;
    // The span routine isn't handed this span as an argument, so its fields must be complete
    // before spanFn is called.
    RenderSpan* s = qRndrPendingSpan();
    s->x0 = x0;
    s->x1 = x1;
    s->depth0 = (wRow + static_cast<float>(x0) * w.dx) * scale + offset;
    s->depth1 = (wRow + static_cast<float>(x1) * w.dx) * scale + offset;
    s->depthStep = w.dx;
    // Goes in as the room in pieces and comes back as the number of visible pieces, which may be
    // 0.
    int n = Q_RNDR_MAX_PIECES;
    spanFn(pieces, row, &n);
    for (int i = 0; i < n; ++i) draw(row, pieces[i]->x0, pieces[i]->x1);
  }
}

// ---------------------------------------------------------------------------
// Textures.

bool ImageUsable(const ImageRecord* im) {
  // Checks what the run routines rely on when they fetch texels by mask and shift, so a record
  // that fails here is never drawn.
  if (!im || !im->pixels || im->width <= 0 || im->height <= 0) return false;
  if (!im->palette && !(im->flags & Q_IMG_16BIT)) return false;
  if (im->rowShift < 0 || im->rowShift > 20) return false;
  const int64_t size = static_cast<int64_t>(im->width) * im->height;
  const int64_t pixels = im->pixelCount < size ? im->pixelCount : size;
  // The largest index the masks can produce. For a 256 x 256 image with a column mask of 255 and a
  // shifted row mask of 65280 it is 65535, just below the 65536 pixels required.
  const int64_t maxIndex = static_cast<int64_t>(im->rowMask >> im->rowShift) + im->colMask;
  return maxIndex < pixels;
}

// Everything a filler needs for one polygon after SetupTexture, apart from the pointers and masks
// that the run routines read from g_qRndrRun.
struct TexSetup {
  const ImageRecord* image;
  RndrPlane w, s, t;  // w, and u·w, v·w in texels of the image
  float fix;          // texels to 12.20
  int rowShift;
  const uint16_t* palette;  // the palette block for the shade index, or null
};

// Planes of w, s = W·u·w and t = H·v·w for the image size W x H, from the
// reference triangle or, when given, from the camera-space triangle.
void TexturePlanes(const float* refTri, const float* uv, const float* cameraTri, float width,
                   float height, RndrPlane* w, RndrPlane* s, RndrPlane* t) {
  if (cameraTri) {
    qVec3 tri[3];
    for (int i = 0; i < 3; ++i) tri[i] = {cameraTri[i * 3], cameraTri[i * 3 + 1], cameraTri[i * 3 + 2]};
    float wg[2], wc, ug[2], uc, vg[2], vc, cx, cy;
    qMathTexGradients(tri, uv, wg, &wc, ug, &uc, vg, &vc);
    qProjGetCentre(&cx, &cy);
    auto plane = [&](const float* g, float centre, float k) {
      // The gradients refer to the projection centre; this moves the constant to the centre of
      // pixel (0,0), the same form that RndrPlaneFrom returns.
      return RndrPlane{g[0] * k, g[1] * k, (centre + (0.5f - cx) * g[0] + (0.5f - cy) * g[1]) * k};
    };
    *w = plane(wg, wc, 1.0f);
    *s = plane(ug, uc, width);
    *t = plane(vg, vc, height);
    return;
  }
  // u and v aren't linear across the screen, but u x w and v x w are. The planes therefore hold
  // the products, and the fillers divide by w where they need exact coordinates.
  const float w0 = refTri[2], w1 = refTri[5], w2 = refTri[8];
  *w = RndrPlaneFrom(refTri, w0, w1, w2);
  *s = RndrPlaneFrom(refTri, width * w0 * uv[0], width * w1 * uv[2], width * w2 * uv[4]);
  *t = RndrPlaneFrom(refTri, height * w0 * uv[1], height * w1 * uv[3], height * w2 * uv[5]);
}

// Prepares the planes, mip image, palette block and global run state for one polygon. The run
// state is shared by all fillers, so the polygon must be drawn before the next call. On false the
// filler draws nothing.
bool SetupTexture(TextureDirEntry* entry, const float* refTri, const float* uv,
                  const float* cameraTri, int shadeIndex, TexSetup* tx) {
  if (!entry || !entry->image || !refTri || !uv) return false;
  const ImageRecord* base = entry->image;
  TexturePlanes(refTri, uv, cameraTri, base->width, base->height, &tx->w, &tx->s, &tx->t);
  const ImageRecord* image = base;
  if (entry->next && g_qRndrPersp.mipmapping) {
    const float wp[3] = {tx->w.dx, tx->w.dy, tx->w.v00};
    const float sp[3] = {tx->s.dx, tx->s.dy, tx->s.v00};
    const float tp[3] = {tx->t.dx, tx->t.dy, tx->t.v00};
    image = qRndrChooseMip(entry, refTri, 3, uv, wp, sp, tp);
    // The planes were scaled for the base image, so a smaller mip needs them rescaled: a 64-texel
    // mip of a 256-texel base multiplies s by 0.25. A null image passes by here and is rejected
    // below.
    if (image && image != base && base->width > 0 && base->height > 0) {
      const float ks = static_cast<float>(image->width) / base->width;
      const float kt = static_cast<float>(image->height) / base->height;
      tx->s = {tx->s.dx * ks, tx->s.dy * ks, tx->s.v00 * ks};
      tx->t = {tx->t.dx * kt, tx->t.dy * kt, tx->t.v00 * kt};
    }
  }
  // Checks the image that will be read, which may be a mip and not the base.
  if (!ImageUsable(image)) return false;
  tx->image = image;
  tx->rowShift = image->rowShift;
  // 1048576 is 2^20, so at texel scale 1 texel 3 becomes 3145728. A scale of zero or less counts
  // as 1, which avoids a division by zero.
  tx->fix = 1048576.0f / (image->texelScale > 0.0f ? image->texelScale : 1.0f);
  // The first 256 entries are the unshaded palette, hence the + 1. Shade index 33, which is set 1
  // at level 1, starts at entry 34 x 256 = 8704.
  tx->palette = image->palette ? image->palette + (shadeIndex >= 0 ? (shadeIndex + 1) * 256 : 0)
                               : nullptr;
  RenderRunState& rs = g_qRndrRun;
  rs.texels = image->pixels;
  rs.palette = tx->palette;
  rs.mask = image->mask;
  rs.colMask = image->colMask;
  rs.rowMask = image->rowMask;
  return true;
}

// The perspective run length for the polygon.
int RunLength(const TexSetup& tx, const float* vertices, int count, const float* refTri) {
  const RenderPerspective& p = g_qRndrPersp;
  // A shortest length of zero or less turns the adaptive choice off, and every polygon uses the
  // fixed run length.
  if (p.adaptiveShortest <= 0) return p.runLength;
  const float dwdx = tx.w.dx;
  float length;
  // With w constant along a row the coordinates really are linear, so the longest run loses no
  // accuracy.
  if (dwdx == 0.0f) {
    length = static_cast<float>(p.adaptiveLongest);
  } else {
    // Looks for the smallest positive w at the vertices' columns, following only the change along
    // x. The smaller it is against the slope of w, the more the texture bends and the shorter the
    // runs get: factor 2, w 0.5 and slope 0.05 give 20 pixels before the limits.
    float wmin = 1000.0f;
    for (int i = 0; i < count; ++i) {
      float wi = refTri[2] + (vertices[i * 3] - refTri[0]) * dwdx;
      if (wi > 0.0f && wi < wmin) wmin = wi;
    }
    length = std::fabs(p.adaptiveFactor * wmin / dwdx);
  }
  int32_t l = qMathRoundToInt(length);
  if (l < p.adaptiveShortest) l = p.adaptiveShortest;
  if (l > p.adaptiveLongest) l = p.adaptiveLongest;
  // At least 1, because the loop in PerspectivePiece moves on by this length and would never end
  // at 0.
  return l < 1 ? 1 : l;
}

// (to - from) / count, truncated toward zero; a power-of-two count (the fixed
// perspective runs) needs no division.
inline int32_t StepOf(int32_t from, int32_t to, int count) {
  if (count <= 0) return 0;
  // The difference of two 32-bit values may need 33 bits.
  const int64_t diff = static_cast<int64_t>(to) - from;
  if ((count & (count - 1)) == 0) {
    const int shift = __builtin_ctz(static_cast<unsigned>(count));
    // A plain right shift rounds down, so negative differences first get count - 1. For -5 over 4,
    // (-5 + 3) >> 2 gives -1 as the division would, where -5 >> 2 gives -2.
    return static_cast<int32_t>((diff + (diff < 0 ? count - 1 : 0)) >> shift);
  }
  if (diff >= INT32_MIN && diff <= INT32_MAX) return static_cast<int32_t>(diff) / count;
  return static_cast<int32_t>(diff / count);
}

// Draws the piece [x0, x1] of a row in perspective runs of length l: exact
// coordinates at every run start and at x1, linear in between. run(x, count,
// u, v, uStep, vStep, run end x) draws one run. Each run's end is divided
// before the run ahead of it is drawn, so that the division's latency passes
// while that run draws instead of holding up the run that needs it.
template <class Run>
void PerspectivePiece(const TexSetup& tx, int32_t row, int32_t x0, int32_t x1, int l, Run&& run) {
  const float fr = static_cast<float>(row);
  // The row's share of the three planes is the same for the whole piece, so each exact point needs
  // only the x terms.
  const float wr = tx.w.v00 + fr * tx.w.dy, sr = tx.s.v00 + fr * tx.s.dy, tr = tx.t.v00 + fr * tx.t.dy;
  auto exact = [&](int32_t x, int32_t* u, int32_t* v) {
    const float fx = static_cast<float>(x);
    const float w = wr + fx * tx.w.dx;
    *u = qMathRoundToInt((sr + fx * tx.s.dx) / w * tx.fix);
    *v = qMathRoundToInt((tr + fx * tx.t.dx) / w * tx.fix);
  };
  // The end of the run from x: the next run's start, or x1 for the last run.
  auto endOf = [&](int32_t x) { return x1 - x + 1 > l ? x + l : x1; };
  // u0 and v0 belong to the start of the current run and ue and ve to its end; inside the loop un
  // and vn hold the end of the run after it.
  int32_t x = x0, u0, v0, ue = 0, ve = 0;
  exact(x0, &u0, &v0);
  if (endOf(x0) > x0) exact(endOf(x0), &ue, &ve);
  // For x from 0 to 19 and length 8 the loop draws 0..7 and 8..15, and the code below it draws
  // 16..19.
  while (x1 - x + 1 > l) {
    const int32_t next = x + l, end = endOf(next);
    int32_t un = 0, vn = 0;
    // When the following run is a single pixel its end is its start, so the division is skipped
    // and the zeros are never used.
    if (end > next) exact(end, &un, &vn);
    // The end coordinates belong to the start of the next run, l pixels away, so the step divides
    // by l.
    run(x, l, u0, v0, StepOf(u0, ue, l), StepOf(v0, ve, l), next);
    x = next;
    u0 = ue;
    v0 = ve;
    ue = un;
    ve = vn;
  }
  const int n = x1 - x + 1;
  // The last run ends on its own last pixel, so there are only n - 1 steps between its ends. A
  // single pixel has none and takes zero steps.
  if (n > 1) run(x, n, u0, v0, StepOf(u0, ue, n - 1), StepOf(v0, ve, n - 1), x1);
  else run(x, n, u0, v0, 0, 0, x1);
}

// Must be called before each run, since the run routines take their destination and steps from
// g_qRndrRun and not as arguments.
inline void SetRun(int32_t row, int32_t x, int32_t uStep, int32_t vStep) {
  g_qRndrRun.dest = PixelAt(row, x);
  g_qRndrRun.uStep = uStep;
  g_qRndrRun.vStep = vStep;
}

// Limits the intensity before the conversion to 16.16, because the plane can run past the vertex
// values at pixel centres near or outside the edges.
inline int32_t ClampIntensity(float i) {
  return qMathToFixed(i < 0.0f ? 0.0f : (i > 255.0f ? 255.0f : i), 16);
}

// Textured fillers with perspective runs drawn by one routine.
void FillPerspective(TextureDirEntry* texture, const float* vertices, const float* cameraTri,
                     const float* refTri, const float* uv, int count, int shadeIndex,
                     qRndrSpanFn spanFn, qRndrTexRunFn run16, qRndrTexRunFn run8) {
  TexSetup tx;
  if (!SetupTexture(texture, refTri, uv, cameraTri, shadeIndex, &tx)) return;
  // An image with a palette is drawn by the 8-bit routine, the others by the 16-bit one.
  const qRndrTexRunFn routine = tx.palette ? run8 : run16;
  if (!routine) return;
  // Computed once per polygon, so every row uses the same run length.
  const int l = RunLength(tx, vertices, count, refTri);
  const int shift = tx.rowShift;
  FillPolygon(vertices, count, refTri, spanFn, [&](int32_t row, int32_t x0, int32_t x1) {
    PerspectivePiece(tx, row, x0, x1, l,
                     [&](int32_t x, int n, int32_t u, int32_t v, int32_t us, int32_t vs, int32_t) {
                       SetRun(row, x, us, vs);
                       routine(u, v, n, shift);
                     });
  });
}

// One run per piece, coordinates exact at both ends of the piece.
void FillMaskedWith(TextureDirEntry* texture, const float* vertices, const float* refTri,
                    const float* uv, int count, int shadeIndex, bool partial, float opacity) {
  TexSetup tx;
  // Passes no camera triangle, so masked polygons take their planes from refTri.
  if (!SetupTexture(texture, refTri, uv, nullptr, shadeIndex, &tx)) return;
  const PixelRoutineTable& t = g_qRndrRoutines;
  const bool plane = tx.image->mask != nullptr, paletted = tx.palette != nullptr;
  qRndrTexRunFn routine;
  // Four routines for each of the two cases: an image with its own mask data uses the mask runs,
  // one without uses the key runs, and either kind may be paletted or 16-bit.
  if (!partial) routine = plane ? (paletted ? t.maskRun8 : t.maskRun16) : (paletted ? t.keyRun8 : t.keyRun16);
  else routine = plane ? (paletted ? t.maskAlphaRun8 : t.maskAlphaRun16)
                       : (paletted ? t.keyAlphaRun8 : t.keyAlphaRun16);
  if (!routine) return;
  // Stores the opacity both as a fraction and as 0..255 for the run routines: 0.2 becomes 51.
  // Without partial both fields keep their old values.
  if (partial) {
    g_qRndrRun.opacity = opacity;
    int32_t a = qMathRoundToInt(opacity * 255.0f);
    g_qRndrRun.alpha = static_cast<uint32_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
  }
  const int shift = tx.rowShift;
  // Masked polygons go through spanTest even at full opacity.
  FillPolygon(vertices, count, refTri, t.spanTest, [&](int32_t row, int32_t x0, int32_t x1) {
    const float fr = static_cast<float>(row);
    const float wr = tx.w.v00 + fr * tx.w.dy, sr = tx.s.v00 + fr * tx.s.dy, tr = tx.t.v00 + fr * tx.t.dy;
    auto texel = [&](int32_t x, float* u, float* v) {
      const float w = wr + static_cast<float>(x) * tx.w.dx;
      *u = (sr + static_cast<float>(x) * tx.s.dx) / w;
      *v = (tr + static_cast<float>(x) * tx.t.dx) / w;
    };
    float ua, va, ub, vb;
    texel(x0, &ua, &va);
    texel(x1, &ub, &vb);
    const int n = x1 - x0 + 1;
    // The difference is taken in texels and converted afterwards. A piece of one pixel has equal
    // ends and so gets zero steps.
    SetRun(row, x0, qMathRoundToInt((ub - ua) * tx.fix / static_cast<float>(n)),
           qMathRoundToInt((vb - va) * tx.fix / static_cast<float>(n)));
    routine(qMathRoundToInt(ua * tx.fix), qMathRoundToInt(va * tx.fix), n, shift);
  });
}

}  // namespace

// ---------------------------------------------------------------------------

void qRndrFillFlat(const float* vertices, const float* refTri, int vertexCount, uint32_t colour) {
  // Submits its spans through spanInsert, as the other opaque fillers do. The routine is looked up
  // on each call, which lets qRndrFlushOverwrite exchange it.
  const qRndrFillRunFn fill = g_qRndrRoutines.fillRun;
  if (!fill) return;
  FillPolygon(vertices, vertexCount, refTri, g_qRndrRoutines.spanInsert,
              [&](int32_t row, int32_t x0, int32_t x1) {
                g_qRndrRun.dest = PixelAt(row, x0);
                fill(colour, x1 - x0 + 1);
              });
}

// The blended counterpart of qRndrFillFlat: its spans go through spanTest.
void qRndrFillFlatAlpha(const float* vertices, const float* refTri, int vertexCount,
                        uint32_t alpha, uint32_t colour) {
  const qRndrBlendRunFn blend = g_qRndrRoutines.blendRun;
  if (!blend) return;
  FillPolygon(vertices, vertexCount, refTri, g_qRndrRoutines.spanTest,
              [&](int32_t row, int32_t x0, int32_t x1) {
                g_qRndrRun.dest = PixelAt(row, x0);
                blend(colour, alpha, x1 - x0 + 1);
              });
}

void qRndrFillTextured(TextureDirEntry* texture, const float* vertices, const float* cameraTri,
                       const float* refTri, const float* uv, int vertexCount, int shadeIndex) {
  const PixelRoutineTable& t = g_qRndrRoutines;
  FillPerspective(texture, vertices, cameraTri, refTri, uv, vertexCount, shadeIndex, t.spanInsert,
                  t.textureRun16, t.textureRun8);
}

void qRndrFillTexturedAlpha(TextureDirEntry* texture, const float* vertices,
                            const float* cameraTri, const float* refTri, const float* uv,
                            int vertexCount, uint32_t alpha, int shadeIndex) {
  const PixelRoutineTable& t = g_qRndrRoutines;
  // The alpha runs read this from the shared run state; SetupTexture leaves the field alone, so it
  // can be set beforehand.
  g_qRndrRun.alpha = alpha;
  FillPerspective(texture, vertices, cameraTri, refTri, uv, vertexCount, shadeIndex, t.spanTest,
                  t.alphaRun16, t.alphaRun8);
}

void qRndrFillTexturedShaded(TextureDirEntry* texture, const float* vertices,
                             const float* cameraTri, const float* refTri, const float* uv,
                             const float* intensities, int vertexCount, int /*triangle*/,
                             int shadeIndex) {
  const PixelRoutineTable& t = g_qRndrRoutines;
  TexSetup tx;
  // Exactly three vertices, because the intensity plane is defined by three points; DrawFan cuts
  // larger polygons into triangles.
  if (vertexCount != 3 || !intensities || !SetupTexture(texture, refTri, uv, cameraTri, shadeIndex, &tx)) return;
  // The colouring path: texture run then shade run, or one palette-shaded run.
  const uint16_t* shadeSet = nullptr;
  qRndrTexRunFn routine = t.textureRun16;
  if (tx.palette) {
    routine = t.textureRun8;
    // Only without a chosen shade index: the fog set comes first, then the set of the current
    // light colour. If neither exists, the polygon is drawn by texture run and shade run.
    if (shadeIndex == -1) {
      int set = qRndrFogShadeIndex();
      if (set < 0) set = qImgShadeFind(&qRndrCurrentColorTable()->red);
      if (set >= 0) {
        // The offset is in bytes: 512 skips the 256 unshaded 16-bit entries, and 16384 is one set
        // of 32 levels x 256 entries x 2 bytes. Set 2 starts at byte 33280, which is entry 65 x
        // 256, the place shade index 64 would select.
        shadeSet = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(tx.image->palette) + 512 + 16384 * static_cast<intptr_t>(set));
        routine = qRndrPaletteShadeRun;
      }
    }
  }
  const qRndrShadeRunFn shade = t.shadeRun;
  if (!routine || (!shadeSet && !shade)) return;
  // Replaces the palette that SetupTexture stored, so it has to come after that call.
  if (shadeSet) g_qRndrRun.palette = shadeSet;
  // Built from the triangle's own vertices, since the intensities belong to them and not to the
  // points of refTri.
  const RndrPlane in = RndrPlaneFrom(vertices, intensities[0], intensities[1], intensities[2]);
  const int l = RunLength(tx, vertices, vertexCount, refTri);
  const int shift = tx.rowShift;
  FillPolygon(vertices, vertexCount, refTri, t.spanInsert, [&](int32_t row, int32_t x0, int32_t x1) {
    const float ir = in.v00 + static_cast<float>(row) * in.dy;
    PerspectivePiece(tx, row, x0, x1, l,
                     [&](int32_t x, int n, int32_t u, int32_t v, int32_t us, int32_t vs, int32_t end) {
                       const int32_t ia = ClampIntensity(ir + static_cast<float>(x) * in.dx);
                       const int32_t ib = ClampIntensity(ir + static_cast<float>(end) * in.dx);
                       // For a run of one pixel at the end of a piece, end equals x and StepOf
                       // returns 0.
                       const int32_t is = StepOf(ia, ib, end - x);
                       SetRun(row, x, us, vs);
                       if (shadeSet) {
                         g_qRndrRun.intensity = ia;
                         g_qRndrRun.intensityStep = is;
                         routine(u, v, n, shift);
                       } else {
                         // The texture run must come first, as the shade run works on the pixels
                         // it wrote. Both start at the same place, so the texture run must leave
                         // dest unchanged.
                         routine(u, v, n, shift);
                         shade(g_qRndrRun.dest, n, ia, is);
                       }
                     });
  });
}

void qRndrFillMasked(TextureDirEntry* texture, const float* vertices, const float* refTri,
                     const float* uv, int vertexCount, int shadeIndex) {
  FillMaskedWith(texture, vertices, refTri, uv, vertexCount, shadeIndex, false, 1.0f);
}

void qRndrFillMaskedAlpha(TextureDirEntry* texture, const float* vertices, const float* refTri,
                          const float* uv, int vertexCount, float opacity, int shadeIndex) {
  FillMaskedWith(texture, vertices, refTri, uv, vertexCount, shadeIndex, true, opacity);
}

// Picks the mip from how fast the texture coordinates change at the nearest reference point. The
// planes must be in texels of the base image, as SetupTexture passes them.
ImageRecord* qRndrChooseMip(TextureDirEntry* texture, const float* refTri, int count,
                            const float* /*uv*/, const float* wPlane, const float* sPlane,
                            const float* tPlane) {
  if (!texture) return nullptr;
  if (!g_qRndrPersp.mipmapping) return texture->image;
  // The nearest point is the one with the largest w.
  int near = 0;
  for (int i = 1; i < count; ++i)
    if (refTri[i * 3 + 2] > refTri[near * 3 + 2]) near = i;
  // The planes expect pixel indices, whose centres lie at + 0.5, so the screen position is shifted
  // back by that much.
  const float px = refTri[near * 3] - 0.5f, py = refTri[near * 3 + 1] - 0.5f;
  auto at = [&](const float* p) { return p[2] + px * p[0] + py * p[1]; };
  const float w = at(wPlane), s = at(sPlane), t = at(tPlane);
  const float u = s / w, v = t / w;
  // The change in u and v when moving one pixel right and one pixel down, each with its own
  // division by w.
  const float steps[4] = {(s + sPlane[0]) / (w + wPlane[0]) - u, (s + sPlane[1]) / (w + wPlane[1]) - u,
                          (t + tPlane[0]) / (w + wPlane[0]) - v, (t + tPlane[1]) / (w + wPlane[1]) - v};
  float largest = steps[0];
  for (float step : steps)
    if (step > largest) largest = step;
  // Halves the rounded number of texels per pixel: 1 stays at level 0, 2 gives level 1 and 4 gives
  // level 2.
  const int32_t level = qMathRoundToInt(largest) >> 1;
  return qImgTextureMip(texture, level < 0 ? 0 : level);
}

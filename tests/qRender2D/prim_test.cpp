// 2-D primitives: Bresenham lines and dashes against hand-worked pixels, lines
// far beyond the target clipped pixel-exactly, rectangle clipping of
// poly-lines, midpoint circles and the 2-D polygon's row rule.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>

#include "target_fixture.h"

namespace {

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

constexpr uint16_t kInk = 0xFFFF;

// Looks only at the target's width and height, so writes into row padding do not show here. A
// pixel drawn in the fill colour counts as not drawn.
PixelSet Drawn(const r2d::Target& t, uint16_t fill = 0) {
  PixelSet s;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x)
      if (t.At(x, y) != fill) s.insert({x, y});
  return s;
}

// The line walk written out plainly, for every pixel of the line, kept when
// inside w x h.
PixelSet ReferenceLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int w, int h) {
  PixelSet s;
  // 64-bit differences hold the distance between any two int coordinates without overflow.
  int64_t dx = x1 - x0, dy = y1 - y0, adx = std::llabs(dx), ady = std::llabs(dy);
  int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1, x = x0, y = y0;
  // The strict comparison sends equal distances to the y-major branch.
  if (ady < adx) {
    // The error starts at half the long distance and steps the short axis only once it exceeds the
    // whole. For (0, 0) to (4, 1) it runs 2, 3, 4, 5; 5 exceeds 4, so y moves to 1 before column 3
    // is drawn.
    for (int64_t i = 0, e = adx >> 1; i <= adx; ++i) {
      // Pixels outside are skipped but still walked, so the error at the target's edge is that of
      // the full line. A line clipped by moving its end and restarting the error could differ by a
      // pixel.
      if (x >= 0 && y >= 0 && x < w && y < h) s.insert({static_cast<int>(x), static_cast<int>(y)});
      e += ady;
      if (e > adx) {
        y += sy;
        e -= adx;
      }
      x += sx;
    }
  } else {
    for (int64_t i = 0, e = ady >> 1; i <= ady; ++i) {
      if (x >= 0 && y >= 0 && x < w && y < h) s.insert({static_cast<int>(x), static_cast<int>(y)});
      e += adx;
      if (e > ady) {
        x += sx;
        e -= ady;
      }
      y += sy;
    }
  }
  return s;
}

TEST(Line, HandWorkedPixels) {
  struct Case {
    int x0, y0, x1, y1;
    PixelSet pixels;
  } cases[] = {
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},                  // |dx| = |dy| is y-major
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},          // the error must exceed |dx|
      {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},          // drawn from the other end
      {2, 0, 3, 4, {{2, 0}, {2, 1}, {2, 2}, {3, 3}, {3, 4}}},          // y-major
      {5, 5, 5, 5, {{5, 5}}},                                          // one point
  };
  // The second and third cases join the same two points in opposite directions. At column 2 one
  // takes row 0 and the other row 1, so swapping the ends of a line is not harmless.
  for (const Case& c : cases) {
    r2d::Target t;
    t.Open(16, 8);
    qRndrDrawLine(c.x0, c.y0, c.x1, c.y1, kInk);
    EXPECT_EQ(Drawn(t), c.pixels) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
}

TEST(Line, FarOutsideTheTargetDrawsExactlyTheInsidePixels) {
  r2d::Target t;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> far(-5000, 5000), near(-20, 90);
  for (int trial = 0; trial < 500; ++trial) {
    t.Open(64, 48);
    // Odd trials start up to 5000 columns away, even ones within or near the target's columns;
    // both y values range far out, so many lines are steep and enter through the top or bottom.
    const int x0 = trial % 2 ? far(rng) : near(rng), y0 = far(rng), x1 = near(rng), y1 = far(rng);
    qRndrDrawLine(x0, y0, x1, y1, kInk);
    ASSERT_EQ(Drawn(t), ReferenceLine(x0, y0, x1, y1, 64, 48)) << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
}

TEST(Line, FullRangeCoordinatesStayInside) {
  r2d::Target t;
  t.Open(64, 48);
  // The x distance is 4294967295, more than a signed 32-bit int holds.
  qRndrDrawLine(INT_MIN, 10, INT_MAX, 10, kInk);
  EXPECT_EQ(t.CountNot(0), 64);
  t.Open(64, 48);
  qRndrDrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);
  PixelSet diagonal;
  // Both distances are equal, so x stays equal to y all along, and the height of 48 ends the
  // visible part before the width does.
  for (int i = 0; i < 48; ++i) diagonal.insert({i, i});
  EXPECT_EQ(Drawn(t), diagonal);
}

TEST(DashedLine, RunsOfEqualLengthOnAndOff) {
  r2d::Target t;
  t.Open(128, 4);
  qRndrDrawDashedLine(0, 1, 99, 1, kInk, 10);  // (99 + 1) / 10 + 1 = 11
  for (int x = 0; x < 128; ++x) EXPECT_EQ(t.At(x, 1) == kInk, x <= 99 && (x / 11) % 2 == 0) << x;
  // Runs 0, 2, 4, 6 and 8 are lit with 11 pixels each. Run 9 begins at column 99 and is off, so
  // the last pixel of the line stays dark.
  EXPECT_EQ(t.CountNot(0), 55);
}

TEST(DashedLine, NoDashCountDrawsSolid) {
  r2d::Target t;
  t.Open(32, 4);
  // A count of 0 cannot go through the division that gives the run length.
  qRndrDrawDashedLine(0, 1, 19, 1, kInk, 0);
  EXPECT_EQ(t.CountNot(0), 20);
}

TEST(Polyline, EachSegmentClippedToTheRectangle) {
  const RenderRect clip = {10, 10, 20, 20};  // all edges inclusive
  // The segment past the corner has x + y = 17 throughout, while the rectangle starts at 20. Its
  // bounding box overlaps the rectangle, so only clipping the line itself shows that nothing is
  // visible.
  struct Case {
    const char* name;
    int32_t points[4];
    PixelSet pixels;
  } cases[] = {
      {"left of the rectangle", {0, 12, 9, 18}, {}},
      {"past the corner", {5, 12, 12, 5}, {}},
      {"across", {0, 15, 30, 15}, {}},
      {"diagonal through", {0, 0, 30, 30}, {}},
      {"inside", {12, 12, 14, 13}, {{12, 12}, {13, 12}, {14, 13}}},
  };
  // These pixels are filled in by table position: 2 is the case across, 3 the diagonal. Reordering
  // the table means changing both indices.
  for (int x = 10; x <= 20; ++x) cases[2].pixels.insert({x, 15});
  for (int i = 10; i <= 20; ++i) cases[3].pixels.insert({i, i});
  for (const Case& c : cases) {
    r2d::Target t;
    t.Open(40, 40);
    qRndrDrawPolyline(c.points, 1, &clip, kInk);
    EXPECT_EQ(Drawn(t), c.pixels) << c.name;
  }
}

TEST(Polyline, SteepAndShallowCrossingsNeverLeaveTheRectangle) {
  const RenderRect clip = {10, 8, 40, 30};
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(-30, 80);
  r2d::Target t;
  for (int trial = 0; trial < 400; ++trial) {
    t.Open(64, 48);
    const int32_t p[4] = {coord(rng), coord(rng), coord(rng), coord(rng)};
    qRndrDrawPolyline(p, 1, &clip, kInk);
    // Only containment is checked; a segment that misses the rectangle leaves the set empty and
    // passes.
    for (const Pixel& px : Drawn(t)) {
      ASSERT_GE(px.first, clip.left);
      ASSERT_LE(px.first, clip.right);
      ASSERT_GE(px.second, clip.top);
      ASSERT_LE(px.second, clip.bottom);
    }
  }
}

TEST(Polyline, ReadsSegmentsPlusOnePoints) {
  const RenderRect clip = {0, 0, 63, 47};
  // Two segments use three points: 6 pixels across and 6 down share (5, 0), making 11. Reading the
  // fourth point would add a diagonal.
  const int32_t points[] = {0, 0, 5, 0, 5, 5, 99, 99};
  r2d::Target t;
  t.Open(64, 48);
  qRndrDrawPolyline(points, 2, &clip, kInk);
  EXPECT_EQ(t.CountNot(0), 11);
  // A second colour is used because redrawing in kInk over the same pixels would go unnoticed; the
  // count against kInk below catches it.
  qRndrDrawPolyline(points, 0, &clip, 0x1234);
  qRndrDrawPolyline(points, 3, nullptr, 0x1234);
  EXPECT_EQ(t.CountNot(0), 11);
  EXPECT_EQ(t.CountNot(kInk), 64 * 48 - 11);
}

TEST(Circle, MidpointPixelsOfRadiusThree) {
  r2d::Target t;
  t.Open(16, 16);
  qRndrDrawCircle(8, 8, 3, kInk);
  PixelSet expected;
  // One octant mirrored into eight. (0, 3) and (2, 2) give 4 distinct pixels each and (1, 3) gives
  // 8, which the set reduces to 16.
  for (auto [x, y] : {Pixel{0, 3}, Pixel{1, 3}, Pixel{2, 2}})
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        expected.insert({8 + sx * x, 8 + sy * y});
        expected.insert({8 + sx * y, 8 + sy * x});
      }
  EXPECT_EQ(expected.size(), 16u);
  EXPECT_EQ(Drawn(t), expected);
}

TEST(Circle, NothingForNoRadiusAndOnlyTheInsidePartAtTheEdge) {
  r2d::Target t;
  t.Open(16, 16);
  qRndrDrawCircle(8, 8, 0, kInk);
  qRndrDrawCircle(8, 8, -4, kInk);
  EXPECT_EQ(t.CountNot(0), 0);
  qRndrDrawCircle(0, 0, 3, kInk);
  EXPECT_EQ(Drawn(t), (PixelSet{{0, 3}, {1, 3}, {2, 2}, {3, 1}, {3, 0}}));
}

TEST(Polygon2D, RowsAndColumnsOfTheSquare) {
  r2d::Target t;
  t.Open(8, 8);
  // Vertices are triples, and the third value 9 has no effect on the shape. The square reaches 4
  // both ways, yet row 4 and columns 3 and 4 stay empty.
  const float square[] = {0, 0, 9, 4, 0, 9, 4, 4, 9, 0, 4, 9};
  qRndrFillPolygon2D(square, 4, kInk);
  PixelSet expected;
  for (int y = 0; y <= 3; ++y)
    for (int x = 0; x <= 2; ++x) expected.insert({x, y});
  EXPECT_EQ(Drawn(t), expected);
}

TEST(Polygon2D, RepeatedVerticesAreDropped) {
  r2d::Target a, b;
  const float plain[] = {1, 1, 0, 6, 1, 0, 6, 6, 0, 1, 6, 0};
  // Repeats stand at the start, in the middle and at the end, where the first vertex closes the
  // outline.
  const float repeated[] = {1, 1, 0, 1, 1, 0, 6, 1, 0, 6, 6, 0, 6, 6, 0, 1, 6, 0, 1, 1, 0};
  a.Open(8, 8);
  qRndrFillPolygon2D(plain, 4, kInk);
  b.Open(8, 8);
  qRndrFillPolygon2D(repeated, 7, kInk);
  // Without this, two empty results would compare equal and pass.
  EXPECT_GT(a.CountNot(0), 0);
  EXPECT_EQ(Drawn(a), Drawn(b));
  // Dropping the repeats leaves two distinct points, which enclose no area.
  const float line[] = {1, 1, 0, 6, 6, 0, 6, 6, 0, 1, 1, 0};
  b.Open(8, 8);
  qRndrFillPolygon2D(line, 4, kInk);
  EXPECT_EQ(b.CountNot(0), 0);
}

TEST(Polygon2D, ClippedToTheTarget) {
  r2d::Target t;
  t.Open(8, 8, true, 0, 12);  // columns 8..11 of each row lie outside the target
  // The right and bottom edges lie far outside, so the rule that leaves them out costs nothing
  // here and all 64 pixels are filled.
  const float big[] = {-100, -100, 0, 100, -100, 0, 100, 100, 0, -100, 100, 0};
  qRndrFillPolygon2D(big, 4, kInk);
  EXPECT_EQ(t.CountNot(0), 64);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 12; ++x) EXPECT_EQ(t.pixels[y * 12 + x], 0) << x << "," << y;
}

TEST(Primitives, NothingIsWrittenWithoutA16BitTarget) {
  r2d::Target t;
  t.Open(8, 8);
  RenderRect rect = {0, 0, 8, 8};
  // Replaces the target set by Open with one over the same memory that is not 16-bit, so a stray
  // write would still land in t.pixels and be counted.
  qRndrSetTarget(t.pixels.data(), &rect, 8, 8);
  qRndrDrawLine(0, 0, 7, 7, kInk);
  qRndrPutPixel(1, 1, kInk);
  qRndrDrawCircle(4, 4, 2, kInk);
  const float tri[] = {0, 0, 0, 8, 0, 0, 0, 8, 0};
  qRndrFillPolygon2D(tri, 3, kInk);
  EXPECT_EQ(t.CountNot(0), 0);
}

}  // namespace

// Drawn toolkit primitives: the segment clippers against the 2-D clip, lines
// drawn plain, dashed and clipped (restoring the 2-D clip to the viewport),
// underlines, poly-lines, circles and their hit test, filled polygons.
#include <gtest/gtest.h>

#include "../qRender2D/target_fixture.h"
#include "qModel.h"
#include "qTwoDPrim.h"
#include "qTwoDText.h"

namespace {

// Hands segments and shapes to the 2-D primitives and compares clipped endpoints or lit pixels
// with results worked out by hand. The clippers and the clipped lines share the global q2DClip, so
// the tests that check against it set it first through SetClip. Drawing tests open a 64 x 48
// target in SetUp; it is not cleared between draws in one test, so successive lines use different
// rows.
constexpr uint16_t kInk = 0xFFFF;

void SetClip(float x0, float y0, float z0, float x1, float y1, float z1) {
  const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
  q2DSetClip(lo, hi);
}

// The expected points hold for rejected segments too. In the last case x is cut first: p moves
// halfway to (0, -20), then both ends lie above the clip, so the result is 0 with p already
// changed. After a 0 the points may no longer be the ones passed in.
TEST(ClipSegment, AgainstXThenY) {
  struct Case {
    const char* name;
    float p[2], q[2];
    int result;
    float pOut[2], qOut[2];
    int pClipped, qClipped;
  } cases[] = {
      {"start left", {-10, 50}, {100, 50}, 1, {0, 50}, {100, 50}, 1, 0},
      {"both left", {-10, 5}, {-3, 9}, 0, {-10, 5}, {-3, 9}, 1, 1},
      {"both right", {700, 5}, {640, 9}, 0, {700, 5}, {640, 9}, 1, 1},
      {"inside", {3, 4}, {600, 400}, 1, {3, 4}, {600, 400}, 0, 0},
      {"across both x edges", {-100, 0}, {739, 100}, 1, {0, 100.0f * 100 / 839}, {639, 100 - 100.0f * 100 / 839}, 1, 1},
      {"vertical across y", {50, -20}, {50, 500}, 1, {50, 0}, {50, 479}, 1, 1},
      {"end below", {10, 10}, {30, 490}, 1, {10, 10}, {10 + 20.0f * 469 / 480, 479}, 0, 1},
      {"above after the x cut", {-40, -30}, {40, -10}, 0, {0, -20}, {40, -10}, 1, 1},
  };
  SetClip(0, 0, 1, 639, 479, 100);
  for (const Case& c : cases) {
    float p[2] = {c.p[0], c.p[1]}, q[2] = {c.q[0], c.q[1]};
    // Start at -1 so that a flag the clipper leaves unwritten shows up even where 0 is expected.
    int pc = -1, qc = -1;
    EXPECT_EQ(q2DClipSegment(p, q, &pc, &qc), c.result) << c.name;
    EXPECT_EQ(pc, c.pClipped) << c.name;
    EXPECT_EQ(qc, c.qClipped) << c.name;
    EXPECT_NEAR(p[0], c.pOut[0], 1e-3) << c.name;
    EXPECT_NEAR(p[1], c.pOut[1], 1e-3) << c.name;
    EXPECT_NEAR(q[0], c.qOut[0], 1e-3) << c.name;
    EXPECT_NEAR(q[1], c.qOut[1], 1e-3) << c.name;
  }
  EXPECT_EQ(q2DClip.minX, 0);
  EXPECT_EQ(q2DClip.maxX, 639);
  EXPECT_EQ(q2DClip.maxY, 479);
}

TEST(ClipSegment, DepthOntoTheNearAndFarPlanes) {
  SetClip(0, 0, 1, 639, 479, 100);
  float before[2][3] = {{0, 0, 0}, {5, 5, 0.5f}};
  EXPECT_EQ(q2DClipSegmentZ(before[0], before[1]), 0);
  float beyond[2][3] = {{0, 0, 101}, {5, 5, 300}};
  EXPECT_EQ(q2DClipSegmentZ(beyond[0], beyond[1]), 0);
  // z runs from 0 to 200, so the near plane at 1 is 1/200 of the way and p becomes (0.05, 0.1).
  // The far plane at 100 is halfway, which puts q at (5, 10).
  float p[3] = {0, 0, 0}, q[3] = {10, 20, 200};
  EXPECT_EQ(q2DClipSegmentZ(p, q), 1);
  EXPECT_NEAR(p[0], 0.05f, 1e-5);
  EXPECT_NEAR(p[1], 0.1f, 1e-5);
  EXPECT_EQ(p[2], 1.0f);
  EXPECT_NEAR(q[0], 5.0f, 1e-4);
  EXPECT_NEAR(q[1], 10.0f, 1e-4);
  EXPECT_EQ(q[2], 100.0f);
  float r[3] = {0, 0, 200}, s[3] = {10, 20, 0};  // the far end first: s onto near, then r onto far
  EXPECT_EQ(q2DClipSegmentZ(r, s), 1);
  EXPECT_NEAR(s[0], 9.95f, 1e-4);
  EXPECT_NEAR(s[1], 19.9f, 1e-4);
  EXPECT_EQ(s[2], 1.0f);
  EXPECT_NEAR(r[0], 5.0f, 1e-4);
  EXPECT_NEAR(r[1], 10.0f, 1e-4);
  EXPECT_EQ(r[2], 100.0f);
  float a[3] = {1, 2, 50}, b[3] = {3, 4, 60};
  EXPECT_EQ(q2DClipSegmentZ(a, b), 1);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(b[2], 60);
}

class PrimTest : public ::testing::Test {
 protected:
  void SetUp() override { target.Open(64, 48); }
  std::vector<int> Row(int y) const {
    std::vector<int> xs;
    for (int x = 0; x < target.width; ++x)
      if (target.At(x, y) == kInk) xs.push_back(x);
    return xs;
  }
  static std::vector<int> Span(int a, int b) {
    std::vector<int> xs;
    for (int x = a; x <= b; ++x) xs.push_back(x);
    return xs;
  }
  r2d::Target target;
};

TEST_F(PrimTest, LineSolidAndDashed) {
  CQ2DLine line(0, 5, 9, 5, kInk);
  line.Draw();
  EXPECT_EQ(Row(5), Span(0, 9));
  line.SetEndpoints(0, 7, 11, 7);
  line.m_dash = 2;  // (11 + 1) / 2 + 1 = 7 on, 7 off
  line.Draw();
  EXPECT_EQ(Row(7), Span(0, 6));
  line.SetEndpoints(0, 9, 11, 9);
  line.m_dash = 1;
  line.Draw();
  EXPECT_EQ(Row(9), Span(0, 11));
  EXPECT_EQ(line.m_x, 0);
  EXPECT_EQ(line.m_endX, 11);
}

TEST_F(PrimTest, LineWithItsOwnClipRestoresTheViewportClip) {
  // This wide box is not what comes back: after a line with its own rectangle the clip holds the
  // viewport's bounds, so a caller using another clip has to set it again.
  SetClip(-1000, -1000, 0, 1000, 1000, 1);
  const RenderRect own = {0, 0, 10, 10};
  CQ2DLine line(-10, 5, 40, 5, kInk);
  line.m_clip = 1;
  line.m_clipRect = &own;
  line.Draw();
  EXPECT_EQ(Row(5), Span(0, 10));
  float v[6];
  dModGetViewport(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(q2DClip.min[i], v[i]);
    EXPECT_EQ(q2DClip.max[i], v[3 + i]);
  }
}

// With m_clip set but no m_clipRect given, the line is cut by q2DClip, whose bounds are inclusive:
// x 20 to 30 leaves 11 pixels.
TEST_F(PrimTest, LineWithoutItsOwnClipUsesAndKeepsTheCurrentClip) {
  SetClip(20, 0, 0, 30, 47, 1);
  CQ2DLine line(0, 3, 63, 3, kInk);
  line.m_clip = 1;
  line.Draw();
  EXPECT_EQ(Row(3), Span(20, 30));
  EXPECT_EQ(q2DClip.min[0], 20);
  EXPECT_EQ(q2DClip.max[0], 30);
  SetClip(100, 0, 0, 200, 47, 1);  // wholly outside: nothing
  line.SetEndpoints(0, 4, 63, 4);
  line.Draw();
  EXPECT_TRUE(Row(4).empty());
}

TEST_F(PrimTest, UnderlineRunsTheWidthOfTheText) {
  CQ2DText text("Callsign", 100, 20);
  text.m_reRender = 0;  // as rendered: 57 pixels wide
  // UnderlineText takes the width recorded in the text, so one is planted here; the line then ends
  // at 100 + 57 = 157.
  text.m_renderedWidth = 57;
  CQ2DLine line(100, 34, 100, 34, kInk);
  EXPECT_EQ(line.UnderlineText(&text), 57);
  EXPECT_EQ(line.m_x, 100);
  EXPECT_EQ(line.m_endX, 157);
  EXPECT_EQ(line.m_endY, 34);
  EXPECT_EQ(line.m_underlineWidth, 57);
  EXPECT_EQ(line.UnderlineText(nullptr), 0);
}

TEST_F(PrimTest, PolyLinePoints) {
  CQ2DPolyLine poly;
  poly.m_colour = kInk;
  poly.SetPoint(0, 2, 10);
  EXPECT_EQ(poly.m_count, 1);
  EXPECT_EQ(poly.m_x, 2);
  EXPECT_EQ(poly.m_y, 10);
  poly.Draw();  // one point and no clip: nothing
  EXPECT_EQ(target.CountNot(0), 0);
  // The count is the highest index set plus one, so skipping to 2 gives 3 while point 1 is still
  // unfilled; setting point 1 afterwards leaves it at 3.
  poly.SetPoint(2, 12, 20);
  EXPECT_EQ(poly.m_count, 3);
  poly.SetPoint(1, 12, 10);
  EXPECT_EQ(poly.m_count, 3);
  EXPECT_EQ(poly.m_x, 2);
  for (int bad : {-1, 21, 1000}) poly.SetPoint(bad, 50, 50);
  EXPECT_EQ(poly.m_count, 3);
  poly.Draw();
  EXPECT_EQ(Row(10), Span(2, 12));
  // 11 pixels across from x 2 to 12, then 11 down with the shared corner at (12, 10) counted once.
  EXPECT_EQ(target.CountNot(0), 11 + 10);
}

TEST_F(PrimTest, PolyLineWithAClipRectangle) {
  const RenderRect clip = {5, 0, 8, 47};
  CQ2DPolyLine poly;
  poly.m_colour = kInk;
  poly.m_clipRect = &clip;
  poly.Draw();  // no points
  EXPECT_EQ(target.CountNot(0), 0);
  poly.SetPoint(0, 0, 4);
  poly.SetPoint(1, 20, 4);
  poly.Draw();
  EXPECT_EQ(Row(4), Span(5, 8));
}

// The hit test compares the squared distance from the centre strictly: 36 + 64 = 100 misses a
// radius of 10, and with a squared radius of 0 even the centre misses.
TEST_F(PrimTest, CircleDrawsAndHitsInsideTheHitRadius) {
  CQ2DCircle circle(0, 0, 10, kInk);
  EXPECT_EQ(circle.m_hitRadiusSq, 100);
  EXPECT_EQ(circle.HitTest(6, 7), 1);   // 85
  EXPECT_EQ(circle.HitTest(6, 8), 0);   // 100
  EXPECT_EQ(circle.HitTest(-6, -7), 1);
  circle.m_hitRadiusSq = 0;
  EXPECT_EQ(circle.HitTest(0, 0), 0);
  CQ2DCircle drawn(20, 20, 3, kInk);
  drawn.Draw();
  EXPECT_EQ(target.CountNot(0), 16);
  EXPECT_EQ(target.At(23, 20), kInk);
}

TEST_F(PrimTest, PolygonVertices) {
  CQ2DPolygon poly;
  poly.m_colour = kInk;
  poly.Draw();  // no vertices
  EXPECT_EQ(target.CountNot(0), 0);
  // The position is the first vertex with its fraction cut off, not rounded: 2.7 gives 2.
  poly.SetVertex(0, 2.7f, 3.9f);
  EXPECT_EQ(poly.m_x, 2);
  EXPECT_EQ(poly.m_y, 3);
  poly.SetVertex(1, 10, 3);
  poly.SetVertex(2, 10, 9);
  poly.SetVertex(3, 2, 9);
  for (int bad : {-1, 21}) poly.SetVertex(bad, 60, 60);
  EXPECT_EQ(poly.m_count, 4);
  poly.Draw();
  // A loose floor: the rectangle spans 8 by 6, and the exact edge pixels are not pinned down.
  EXPECT_GT(target.CountNot(0), 30);
  EXPECT_EQ(target.At(5, 5), kInk);
  EXPECT_EQ(target.At(12, 5), 0);
}

}  // namespace

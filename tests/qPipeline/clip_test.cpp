// Clipping of pipeline polygons in the work buffers: near and far in camera
// space with every attribute set, each screen edge, the reject test, and the
// bound on what a non-convex polygon can clip to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qModel.h"

namespace {

using ClipFn = int (*)(const ClipWindow*, int*);
// The clippers take their vertices and attributes from this one global and leave the result in it,
// so a test has to refill the buffers before each call whose input matters.
PolyWork& W() { return g_dModPolyWork; }

// Edges are x 10 to 50 and y 5 to 40, depth 1 to 100. The reject limits on the right and bottom
// sit one unit further out than the clip edges, so a test can tell which of the two a function
// compares with. Only the flags differ between callers.
ClipWindow Window(uint32_t flags) {
  ClipWindow w{};
  w.clipFlags = flags;
  w.leftEdge = 10.0f;
  w.topEdge = 5.0f;
  w.nearZ = 1.0f;
  w.farZ = 100.0f;
  w.rightEdge = 50.0f;
  w.bottomEdge = 40.0f;
  w.rejectRight = 51.0f;
  w.rejectBottom = 41.0f;
  return w;
}

// Distinct attribute values per vertex, so that interpolation shows.
void SetAttributes(int n) {
  for (int i = 0; i < n; ++i) {
    W().uv[i][0] = 0.1f * i;
    W().uv[i][1] = 1.0f - 0.2f * i;
    W().shade[i] = 40.0f * i;
    W().light[i] = 0.25f * i;
    W().second[i] = 0.5f - 0.125f * i;
    W().fog[i] = 0.3f * i;
  }
}

struct Attrs {
  float uv0, uv1, shade, light, second, fog;
};
// Returns a copy, so values read before a clip remain usable as the expected inputs after the
// clipper has overwritten the buffers.
Attrs AttrsAt(int i) {
  return {W().uv[i][0], W().uv[i][1], W().shade[i], W().light[i], W().second[i], W().fog[i]};
}
// The order of a and b matters: t is 0 at a and 1 at b, so t must be measured from the same end as
// the first argument.
Attrs Lerp(const Attrs& a, const Attrs& b, float t) {
  return {a.uv0 + (b.uv0 - a.uv0) * t,   a.uv1 + (b.uv1 - a.uv1) * t,
          a.shade + (b.shade - a.shade) * t, a.light + (b.light - a.light) * t,
          a.second + (b.second - a.second) * t, a.fog + (b.fog - a.fog) * t};
}

// The three switches state which attributes a clipper must interpolate. An attribute whose switch
// is off is not checked at all, so these tests make no claim about what the clipper leaves there.
struct Carried {
  const char* name;
  ClipFn fn;
  bool uv, shade, lit;
};

void ExpectCarried(const Carried& c, const Attrs& want, int i) {
  const Attrs got = AttrsAt(i);
  if (c.uv) {
    EXPECT_FLOAT_EQ(got.uv0, want.uv0) << c.name << " vertex " << i;
    EXPECT_FLOAT_EQ(got.uv1, want.uv1) << c.name << " vertex " << i;
  }
  if (c.shade) {
    EXPECT_FLOAT_EQ(got.shade, want.shade) << c.name << " vertex " << i;
  }
  if (c.lit) {
    EXPECT_FLOAT_EQ(got.light, want.light) << c.name << " vertex " << i;
    EXPECT_FLOAT_EQ(got.second, want.second) << c.name << " vertex " << i;
    EXPECT_FLOAT_EQ(got.fog, want.fog) << c.name << " vertex " << i;
  }
}

const Carried kNearFar[] = {
    {"NearFar", dModClipNearFar, false, false, false},
    {"NearFarUV", dModClipNearFarUV, true, false, false},
    {"NearFarUVShade", dModClipNearFarUVShade, true, true, false},
    {"NearFarLit", dModClipNearFarLit, false, false, true},
    {"NearFarUVLit", dModClipNearFarUVLit, true, false, true},
};

// A triangle whose vertex 0 lies nearer than the near plane becomes a quad:
// the intersection on edge 2-0, vertex 1 is reached through the intersection on
// edge 0-1, then 1 and 2 as they were.
TEST(NearClip, TriangleWithOneNearVertexBecomesAQuadOnTheNearPlane) {
  const qVec3 tri[3] = {{0, 0, 0.5f}, {2, 1, 3}, {-2, 2, 5}};
  for (const Carried& c : kNearFar) {
    std::memcpy(W().camera, tri, sizeof tri);
    SetAttributes(3);
    const Attrs a0 = AttrsAt(0), a1 = AttrsAt(1), a2 = AttrsAt(2);
    ClipWindow w = Window(CLIP_NEAR);
    int n = 3;
    ASSERT_EQ(c.fn(&w, &n), 1) << c.name;
    ASSERT_EQ(n, 4) << c.name;
    // t20 runs from vertex 2 to vertex 0: -4 / -4.5, about 0.889, which puts x at about -0.222.
    // t01 runs from vertex 0 to vertex 1: 0.5 / 2.5 = 0.2, which puts y at 0.2.
    const float t20 = (1.0f - 5.0f) / (0.5f - 5.0f), t01 = (1.0f - 0.5f) / (3.0f - 0.5f);
    // Output order: edge 2-0 (out), vertex 0 outside: I(2,0); edge 0-1: I(0,1), 1; edge 1-2: 2.
    EXPECT_EQ(W().camera[0].z, 1.0f) << c.name;
    EXPECT_FLOAT_EQ(W().camera[0].x, -2.0f + (0.0f + 2.0f) * t20) << c.name;
    // Compared exactly, not within a tolerance: a new vertex must have the near depth itself,
    // without rounding error from the interpolation.
    EXPECT_EQ(W().camera[1].z, 1.0f) << c.name;
    EXPECT_FLOAT_EQ(W().camera[1].y, 0.0f + 1.0f * t01) << c.name;
    EXPECT_EQ(W().camera[2].z, 3.0f) << c.name;
    EXPECT_EQ(W().camera[3].z, 5.0f) << c.name;
    ExpectCarried(c, Lerp(a2, a0, t20), 0);
    ExpectCarried(c, Lerp(a0, a1, t01), 1);
    ExpectCarried(c, a1, 2);
    ExpectCarried(c, a2, 3);
  }
}

TEST(NearClip, DepthCases) {
  struct Case {
    const char* name;
    uint32_t flags;
    qVec3 tri[3];
    int result, count;
  };
  // The first case has a vertex at exactly 100, so a depth equal to far counts as beyond it. The
  // two rejections differ in the count they leave: a far reject keeps it at 3, while clipping
  // everything away at near brings it to 0.
  const Case cases[] = {
      {"wholly beyond far, no side flags", CLIP_FAR, {{0, 0, 100}, {1, 0, 150}, {0, 1, 120}}, 0, 3},
      {"crossing far stays whole", CLIP_FAR | CLIP_NEAR, {{0, 0, 50}, {1, 0, 150}, {0, 1, 120}}, 1, 3},
      {"beyond far without the far flag", CLIP_NEAR, {{0, 0, 100}, {1, 0, 150}, {0, 1, 120}}, 1, 3},
      {"wholly nearer than near", CLIP_NEAR, {{0, 0, 0.5f}, {1, 0, 0.2f}, {0, 1, 0.9f}}, 0, 0},
      {"nearer than near without the near flag", CLIP_FAR, {{0, 0, 0.5f}, {1, 0, 0.2f}, {0, 1, 0.9f}}, 1, 3},
      {"a vertex exactly on near is inside", CLIP_NEAR, {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}, 1, 3},
  };
  for (const Case& c : cases) {
    std::memcpy(W().camera, c.tri, sizeof c.tri);
    ClipWindow w = Window(c.flags);
    int n = 3;
    EXPECT_EQ(dModClipNearFar(&w, &n), c.result) << c.name;
    EXPECT_EQ(n, c.count) << c.name;
    // An accepted triangle that needed no cut must come through bit for bit. After a rejection the
    // buffer contents are left unchecked.
    if (c.result && c.count == 3) {
      EXPECT_EQ(std::memcmp(W().camera, c.tri, sizeof c.tri), 0) << c.name;
    }
  }
}

const Carried kScreen[] = {
    {"ScreenSW", dModClipScreenSW, false, false, false},
    {"ScreenShadeSW", dModClipScreenShadeSW, false, true, false},
    {"ScreenHW", dModClipScreenHW, false, false, false},
    {"ScreenUVHW", dModClipScreenUVHW, true, false, false},
    {"ScreenLitHW", dModClipScreenLitHW, false, false, true},
    {"ScreenUVLitHW", dModClipScreenUVLitHW, true, false, true},
};

// A square around the middle of the window that sticks out past one edge.
TEST(ScreenClip, EachEdgeCutsAtTheEdgeAndInterpolates) {
  struct Edge {
    uint32_t flag;
    int axis;         // 0 x, 1 y
    float edge;
    qVec3 square[4];
  };
  // Each square has two corners inside and two outside its edge, so the cut drops two and adds two
  // and the count stays 4. The depths differ per corner so that their interpolation shows.
  const Edge edges[] = {
      {CLIP_LEFT, 0, 10.0f, {{0, 10, 0.1f}, {30, 10, 0.2f}, {30, 30, 0.3f}, {0, 30, 0.4f}}},
      {CLIP_RIGHT, 0, 50.0f, {{30, 10, 0.1f}, {70, 10, 0.2f}, {70, 30, 0.3f}, {30, 30, 0.4f}}},
      {CLIP_TOP, 1, 5.0f, {{20, -5, 0.1f}, {40, -5, 0.2f}, {40, 20, 0.3f}, {20, 20, 0.4f}}},
      {CLIP_BOTTOM, 1, 40.0f, {{20, 20, 0.1f}, {40, 20, 0.2f}, {40, 60, 0.3f}, {20, 60, 0.4f}}},
  };
  for (const Carried& c : kScreen) {
    // The name is more than a label here: depth interpolation is checked only for entries whose
    // name contains HW, so a new table entry must follow that pattern.
    const bool hw = std::strstr(c.name, "HW") != nullptr;
    for (const Edge& e : edges) {
      std::memcpy(W().screen, e.square, sizeof e.square);
      SetAttributes(4);
      Attrs before[4];
      for (int i = 0; i < 4; ++i) before[i] = AttrsAt(i);
      ClipWindow w = Window(e.flag);
      int n = 4;
      ASSERT_EQ(c.fn(&w, &n), 1) << c.name << " edge " << e.flag;
      ASSERT_EQ(n, 4) << c.name << " edge " << e.flag;
      int onEdge = 0;
      for (int i = 0; i < n; ++i) {
        const qVec3& v = W().screen[i];
        const float coord = e.axis == 0 ? v.x : v.y;
        EXPECT_TRUE(e.flag == CLIP_LEFT || e.flag == CLIP_TOP ? coord >= e.edge : coord <= e.edge)
            << c.name << " edge " << e.flag;
        // The exact comparison is deliberate: a cut vertex that missed the edge by rounding would
        // be skipped here and make the final count of two fail.
        if (coord != e.edge) continue;
        ++onEdge;
        // The new vertex lies on an edge between an inside and an outside corner.
        for (int a = 0; a < 4; ++a) {
          const int b = (a + 1) % 4;
          const float ca = e.axis == 0 ? e.square[a].x : e.square[a].y;
          const float cb = e.axis == 0 ? e.square[b].x : e.square[b].y;
          const float other = e.axis == 0 ? v.y : v.x;
          const float oa = e.axis == 0 ? e.square[a].y : e.square[a].x;
          const float ob = e.axis == 0 ? e.square[b].y : e.square[b].x;
          // Finds the side of the original square that this vertex was cut from. Sides parallel to
          // the clip edge are passed over first, which also keeps the division below from having a
          // zero divisor.
          if (ca == cb || oa != ob || other != oa) continue;
          // For the left edge, side 0-1 gives (10 - 0) / (30 - 0) = 1/3 and a depth of about
          // 0.133; side 2-3 runs the other way and gives (10 - 30) / (0 - 30) = 2/3.
          const float t = (e.edge - ca) / (cb - ca);
          if (hw) {
            EXPECT_FLOAT_EQ(v.z, e.square[a].z + (e.square[b].z - e.square[a].z) * t) << c.name;
          }
          ExpectCarried(c, Lerp(before[a], before[b], t), i);
        }
      }
      EXPECT_EQ(onEdge, 2) << c.name << " edge " << e.flag;
    }
  }
}

// The corner at x = 50 is replaced by the intersections of its two sides, and both fall on that
// same point. That makes four vertices with two on the edge; counted as inside, it would have
// stayed a triangle. The near plane has the opposite rule.
TEST(ScreenClip, AVertexExactlyOnTheRightEdgeCountsAsOutside) {
  const qVec3 tri[3] = {{20, 10, 1}, {50, 20, 1}, {20, 30, 1}};
  std::memcpy(W().screen, tri, sizeof tri);
  ClipWindow w = Window(CLIP_RIGHT);
  int n = 3;
  ASSERT_EQ(dModClipScreenHW(&w, &n), 1);
  ASSERT_EQ(n, 4);
  int onEdge = 0;
  for (int i = 0; i < n; ++i) onEdge += W().screen[i].x == 50.0f;
  EXPECT_EQ(onEdge, 2);
}

TEST(ScreenClip, NoFlagsChangeNothingAndAPolygonOutsideIsRejected) {
  const qVec3 far[3] = {{-30, 10, 1}, {-20, 20, 1}, {-25, 30, 1}};
  for (const Carried& c : kScreen) {
    std::memcpy(W().screen, far, sizeof far);
    ClipWindow none = Window(0);
    int n = 3;
    // The triangle lies wholly left of the window, yet without flags it is accepted untouched:
    // clippers test only the edges they are asked for. The buffers and count are therefore still
    // valid for the second call.
    EXPECT_EQ(c.fn(&none, &n), 1) << c.name;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::memcmp(W().screen, far, sizeof far), 0) << c.name;
    ClipWindow left = Window(CLIP_LEFT | CLIP_RIGHT);
    EXPECT_EQ(c.fn(&left, &n), 0) << c.name;
  }
}

TEST(ScreenClip, RejectOutsideTestsOnlyFlaggedEdges) {
  struct Case {
    uint32_t flags;
    qVec3 tri[3];
    int result;
  };
  // A polygon is rejected only when all its vertices are past one flagged edge: a single vertex at
  // x = 11 keeps the second triangle. Vertices exactly on a reject limit, x = 51 or y = 41, count
  // as past it.
  const Case cases[] = {
      {CLIP_LEFT, {{0, 10, 1}, {9, 20, 1}, {5, 30, 1}}, 0},
      {CLIP_LEFT, {{0, 10, 1}, {11, 20, 1}, {5, 30, 1}}, 1},
      {0, {{0, 10, 1}, {9, 20, 1}, {5, 30, 1}}, 1},
      {CLIP_RIGHT, {{51, 10, 1}, {60, 20, 1}, {55, 30, 1}}, 0},  // reject right is 51
      {CLIP_TOP | CLIP_BOTTOM, {{20, 41, 1}, {30, 50, 1}, {25, 45, 1}}, 0},
      {CLIP_LEFT | CLIP_RIGHT, {{20, 41, 1}, {30, 50, 1}, {25, 45, 1}}, 1},
  };
  for (const Case& c : cases) {
    std::memcpy(W().screen, c.tri, sizeof c.tri);
    ClipWindow w = Window(c.flags);
    EXPECT_EQ(dModRejectOutside(&w, 3), c.result) << c.flags;
  }
}

// A 48-vertex comb whose teeth cross the near plane 48 times would clip to 72
// vertices: the clippers keep the first 64 and write nothing past the buffers.
TEST(ClipBound, ANonConvexPolygonNeverOverrunsTheWorkBuffers) {
  const int n = 48;
  // Depths alternate between 2 and 0.5, so all 48 sides cross the near plane: 48 intersections
  // plus the 24 vertices inside make the 72.
  for (int i = 0; i < n; ++i) W().camera[i] = {static_cast<float>(i), 0.0f, (i % 2) ? 0.5f : 2.0f};
  const qVec3 sentinel = {-7, -7, -7};
  // Near clipping works on the camera vertices, so the screen buffer serves as a guard area: any
  // changed entry means a stray write.
  for (qVec3& s : W().screen) s = sentinel;
  ClipWindow w = Window(CLIP_NEAR);
  int count = n;
  ASSERT_EQ(dModClipNearFarUVLit(&w, &count), 1);
  EXPECT_EQ(count, POLYWORK_VERTICES);
  for (int i = 0; i < count; ++i) EXPECT_GE(W().camera[i].z, 1.0f);
  for (const qVec3& s : W().screen) EXPECT_EQ(std::memcmp(&s, &sentinel, sizeof s), 0);

  // The same comb turned towards the right edge: x alternates between 20 and 60 around 50, while y
  // climbs from 6 to 29.5 and stays inside the window. This overwrites the guard values, so they
  // must have been checked by now.
  for (int i = 0; i < n; ++i) W().screen[i] = {(i % 2) ? 60.0f : 20.0f, static_cast<float>(i) * 0.5f + 6, 1};
  for (float(&uv)[2] : W().uv) uv[0] = uv[1] = 0;
  ClipWindow right = Window(CLIP_RIGHT);
  // The count is both input and output, and the first clip raised it, so it has to be set back to
  // 48.
  count = n;
  ASSERT_EQ(dModClipScreenUVLitHW(&right, &count), 1);
  EXPECT_EQ(count, POLYWORK_VERTICES);
  // Equality is allowed because the intersections lie on the edge itself.
  for (int i = 0; i < count; ++i) EXPECT_LE(W().screen[i].x, 50.0f);
}

}  // namespace

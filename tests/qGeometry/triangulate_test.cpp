// Convex pieces, triangulation of simple polygons and of the ring round an outline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qGeometry.h"

namespace {

using Ring = std::vector<float>;

// Half the cross product of the edges from a to b and from a to c, in the first two floats only.
// Counter-clockwise triangles come out positive, and the third coordinate plays no part.
double TriangleArea(const float* a, const float* b, const float* c) {
  return 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
}

// Presents the ring as a list of one polygon that starts at float 0, with three floats a point.
// The list lives only for the call; the pieces returned belong to the caller, who ends them with
// convexify_free.
GeoPieceList* ConvexifyOne(Ring& ring) {
  WeilerPolygon poly{int32_t(ring.size() / 3), 0};
  WeilerPolygonList list{1, &poly};
  return convexify(&list, int(ring.size() / 3), ring.data());
}

TEST(Convexify, ConvexQuadStaysWholeAndADartSplitsThroughItsReflexCorner) {
  Ring square = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
  GeoPieceList* whole = ConvexifyOne(square);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(whole->count, 1);
  EXPECT_EQ(whole->pieces[0].count, 4);
  convexify_free(whole);

  // Counter-clockwise dart whose corner 2 (1, 1) is reflex: split along 0-2.
  Ring dart = {0, 0, 0, 2, -1, 0, 1, 1, 0, 2, 3, 0};
  double dartArea = qGeoRingArea(dart.data(), 4);
  GeoPieceList* split = ConvexifyOne(dart);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(split->count, 2);
  double area = 0.0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(split->pieces[i].count, 3);
    const float* p = split->pieces[i].points;
    area += TriangleArea(p, p + 3, p + 6);
    // The area alone would not catch a wrong split. Cutting along 1-3 gives signed areas of 4 and
    // -2, the same total of 2 as the right pieces of 1.5 and 0.5, but its first triangle lacks the
    // reflex corner.
    bool hasReflex = false;
    for (int k = 0; k < 3; ++k) hasReflex |= p[3 * k] == 1.0f && p[3 * k + 1] == 1.0f;
    EXPECT_TRUE(hasReflex) << "piece " << i << " lacks the reflex corner";
  }
  EXPECT_NEAR(area, dartArea, 1e-6);
  convexify_free(split);
}

TEST(Convexify, MissingInputIsRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(convexify(nullptr, 3, nullptr), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("convexify(): One or more inputs are null"),
            std::string::npos);
}

TEST(Triangulate, PentagonGivesThreeTriangles) {
  Ring pentagon;
  for (int i = 0; i < 5; ++i)
    pentagon.insert(pentagon.end(), {std::cos(1.2566f * i), std::sin(1.2566f * i), 0.0f});
  // The result is a flat array of vertex numbers, three a triangle, and carries no count: the
  // caller relies on a simple polygon of n points giving n - 2 triangles, here 3.
  int* tris = TRIANGULATE(5, pentagon.data(), nullptr, 0);
  ASSERT_NE(tris, nullptr);
  double area = 0.0;
  for (int t = 0; t < 3; ++t)
    area += TriangleArea(&pentagon[3 * tris[3 * t]], &pentagon[3 * tris[3 * t + 1]], &pentagon[3 * tris[3 * t + 2]]);
  EXPECT_NEAR(area, qGeoRingArea(pentagon.data(), 5), 1e-5);
  qGeoTrianglesFree(tris);
}

// Fewer than three points give null and not an empty array, and the report names the number
// received.
TEST(Triangulate, TooFewVerticesAreReported) {
  Ring two = {0, 0, 0, 1, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(TRIANGULATE(2, two.data(), nullptr, 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in TRIANGULATE: only 2 verts received"),
            std::string::npos);
}

TEST(Triangulate, IndexListsPickTheCoordinates) {
  // Points stored as (y, pad, x): index mode 1 names the x and y floats.
  float points[] = {0, 9, 0, 0, 9, 2, 2, 9, 2, 2, 9, 0};
  // Each pair holds the float positions of one point's x and y: 5 and 3 pick (2, 0) for the second
  // point. The four pairs give the square (0, 0), (2, 0), (2, 2), (0, 2), counter-clockwise.
  int index[] = {2, 0, 5, 3, 8, 6, 11, 9};
  int* tris = TRIANGULATE(4, points, index, 1);
  ASSERT_NE(tris, nullptr);
  // The triangles number the points 0 to 3; they are not positions in the float array, which would
  // run up to 11.
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(tris[k] >= 0 && tris[k] < 4);
  qGeoTrianglesFree(tris);
}

// Star-shaped random polygons with deep notches: every triangle positive and
// the area kept, n - 2 triangles.
TEST(Triangulate, RandomSimplePolygonsKeepTheirArea) {
  // The fixed seed and the wrapping unsigned arithmetic make each run draw the same polygons, so a
  // trial number in a failure can be repeated.
  unsigned seed = 777;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int trial = 0; trial < 300; ++trial) {
    int n = 5 + int(next() * 30);
    Ring ring;
    for (int i = 0; i < n; ++i) {
      // The shift is at most half a step, so the angles keep rising and two neighbours are at most
      // 1.5 steps apart, 108 degrees for 5 points. The ring therefore runs counter-clockwise round
      // the origin without crossing itself, however much the radii differ.
      float angle = 6.2831853f * (float(i) + 0.5f * next()) / float(n);
      float radius = 0.2f + 3.0f * next();
      ring.insert(ring.end(), {radius * std::cos(angle), radius * std::sin(angle), 0.0f});
    }
    int* tris = TRIANGULATE(n, ring.data(), nullptr, 0);
    ASSERT_NE(tris, nullptr) << "trial " << trial;
    double area = 0.0;
    for (int t = 0; t < n - 2; ++t) {
      double a = TriangleArea(&ring[3 * tris[3 * t]], &ring[3 * tris[3 * t + 1]], &ring[3 * tris[3 * t + 2]]);
      // The small margin lets a triangle of no area through but not a flipped one. Checking each
      // triangle matters because a flipped one could cancel an overlap in the sum.
      EXPECT_GT(a, -1e-9) << "trial " << trial << " triangle " << t;
      area += a;
    }
    EXPECT_NEAR(area, qGeoRingArea(ring.data(), n), 1e-4) << "trial " << trial;
    qGeoTrianglesFree(tris);
  }
}

TEST(TriangulateRing, SquareAroundASmallOutlineGivesOneTrianglePerPoint) {
  Ring square = {0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 1};
  Ring outline;
  for (int i = 0; i < 6; ++i)
    outline.insert(outline.end(), {5 + std::cos(1.0472f * i), 5 + std::sin(1.0472f * i), 7.0f});
  float* tris = nullptr;
  int count = triangulate_ring(4, square.data(), 6, outline.data(), &tris);
  ASSERT_EQ(count, 4 + 6);
  double area = 0.0;
  // Each triangle is nine floats, three points of three. The areas are added without sign, so
  // overlapping triangles would push the sum above the 97.4 or so that the square keeps round the
  // hexagon.
  for (int t = 0; t < count; ++t) area += std::fabs(TriangleArea(tris + 9 * t, tris + 9 * t + 3, tris + 9 * t + 6));
  EXPECT_NEAR(area, 100.0 - qGeoRingArea(outline.data(), 6), 1e-3);
  for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(outline[3 * j + 2], 1.0f);   // moved onto the square's plane
  qGeoTrianglesFree(tris);
}

}  // namespace

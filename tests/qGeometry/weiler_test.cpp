// The region clipper: outcomes, the pieces it returns and how it treats bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "qGeometry.h"

namespace {

using Ring = std::vector<float>;   // three floats a point

// Starts at the corner with the smallest x and y and runs counter-clockwise, so the ring's area is
// positive.
Ring Square(float x0, float y0, float size, float z = 0.0f) {
  return {x0, y0, z, x0 + size, y0, z, x0 + size, y0 + size, z, x0, y0 + size, z};
}

// All the lists of a result share one points array, and firstCoord counts floats, not points, so
// it is added to the pointer as it stands. The sum is signed: a clockwise piece would lower it.
double ListArea(const WeilerResult& r, const WeilerPolygonList& list) {
  double total = 0.0;
  for (int i = 0; i < list.num_polys; ++i)
    total += qGeoRingArea(r.points + list.polys[i].firstCoord, list.polys[i].vertexCount);
  return total;
}

// Builds a region, clips one subject against it and holds both results until the end of the scope.
// The default mode 7 asks for all three lists: inside, outside and region_outside. The subject is
// taken by value, so the clip works on a copy. The destructor frees what the pointers lead to, so
// a Clip must not be copied.
struct Clip {
  WeilerRegion* region = nullptr;
  WeilerResult result{};
  int outcome = -1;
  Clip(const Ring& regionPoints, Ring subject, int mode = 7) {
    region = weiler_init(regionPoints.data(), int(regionPoints.size() / 3), 0);
    outcome = weiler_clip(region, mode, subject.data(), int(subject.size() / 3), &result);
  }
  ~Clip() {
    weiler_result_free(&result);
    weiler_free(region);
  }
};

TEST(WeilerClip, OutcomesOfTheBasicCases) {
  struct Case {
    const char* name;
    Ring region, subject;
    int outcome, inside, outside;
  } cases[] = {
      {"far apart", Square(0, 0, 1), Square(10, 10, 1), WEILER_CLIP_NONE, 0, 0},
      {"the same polygon", Square(0, 0, 2), Square(0, 0, 2), WEILER_SUBJ_IN_CLIP, 1, 0},
      {"region inside the subject", Square(4, 4, 2), Square(0, 0, 10), WEILER_CLIP_IN_SUBJ, 1, 1},
      {"subject inside the region", Square(0, 0, 10), Square(4, 4, 2), WEILER_SUBJ_IN_CLIP, 1, 0},
      {"corner overlap", Square(0, 0, 2), Square(1, 1, 2), WEILER_CLIP_CROSSED, 1, 1},
      {"boxes touching along an edge", Square(0, 0, 2), Square(2, 0, 2), WEILER_CLIP_NONE, 0, 0},
      {"subject inside touching the region's edge", Square(0, 0, 10), Square(0, 4, 2),
       WEILER_SUBJ_IN_CLIP, 1, 0},
  };
  // WEILER_CLIP_NONE leaves both lists empty: the untouched subject is not handed back as an
  // outside piece, so a caller has to keep it. A shared edge encloses no area and counts as no
  // overlap, while a subject that lies inside and touches the edge is still wholly inside.
  for (const Case& c : cases) {
    Clip clip(c.region, c.subject);
    EXPECT_EQ(clip.outcome, c.outcome) << c.name;
    EXPECT_EQ(clip.result.inside.num_polys, c.inside) << c.name;
    EXPECT_EQ(clip.result.outside.num_polys, c.outside) << c.name;
  }
}

TEST(WeilerClip, RegionInsideGivesTheKeyholeOfSubjectPlusRegionPlusTwoPoints) {
  Clip clip(Square(4, 4, 2), Square(0, 0, 10));
  ASSERT_EQ(clip.outcome, WEILER_CLIP_IN_SUBJ);
  ASSERT_EQ(clip.result.outside.num_polys, 1);
  // A polygon with a hole is returned as one ring. A bridge joins the subject's 4 points to the
  // region's 4 and is walked both ways, which repeats its two end points: 10 in all. The two
  // passes cancel in the area, leaving 100 - 4 = 96.
  EXPECT_EQ(clip.result.outside.polys[0].vertexCount, 4 + 4 + 2);
  EXPECT_NEAR(std::fabs(ListArea(clip.result, clip.result.outside)), 100.0 - 4.0, 1e-3);
  EXPECT_NEAR(std::fabs(ListArea(clip.result, clip.result.inside)), 4.0, 1e-4);
}

// The squares share the unit square from (1, 1) to (2, 2). Each has area 4, so 3 is left of the
// subject outside the region and 3 of the region outside the subject.
TEST(WeilerClip, CornerOverlapSplitsBothPolygons) {
  Clip clip(Square(0, 0, 2), Square(1, 1, 2));
  ASSERT_EQ(clip.outcome, WEILER_CLIP_CROSSED);
  EXPECT_NEAR(ListArea(clip.result, clip.result.inside), 1.0, 1e-4);
  EXPECT_NEAR(ListArea(clip.result, clip.result.outside), 3.0, 1e-4);
  EXPECT_NEAR(ListArea(clip.result, clip.result.region_outside), 3.0, 1e-4);
}

TEST(WeilerClip, OnlyTheRequestedListsAreFilled) {
  Clip clip(Square(0, 0, 2), Square(1, 1, 2), WEILER_OUT_OUTSIDE);
  ASSERT_EQ(clip.outcome, WEILER_CLIP_CROSSED);
  EXPECT_EQ(clip.result.inside.num_polys, 0);
  EXPECT_EQ(clip.result.outside.num_polys, 1);
  EXPECT_EQ(clip.result.region_outside.num_polys, 0);
}

TEST(WeilerClip, CloseRegionPointsAreWeededToOne) {
  Ring region = Square(0, 0, 4);
  // One point is three floats, so the extra point lands between the first corner and (4, 0). Five
  // points go in and the near pair has to count as one.
  region.insert(region.begin() + 3, {4.005f, 0.0f, 0.0f});   // 0.005 from the second corner
  WeilerRegion* r = weiler_init(region.data(), 5, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(weiler_region_points(r, nullptr), 4);
  weiler_free(r);
}

// The region lies at height 0 and its corner (2, 2) falls inside the subject. That corner has to
// come out at z = 1, the subject's height there, and not at its own.
TEST(WeilerClip, ThirdCoordinateFollowsTheSubjectPlane) {
  // A subject sloping in x: z = 0.5 x.
  Ring subject = {0, 0, 0, 4, 0, 2, 4, 4, 2, 0, 4, 0};
  Clip clip(Square(2, 2, 4), subject, WEILER_OUT_INSIDE);
  ASSERT_EQ(clip.outcome, WEILER_CLIP_CROSSED);
  const WeilerResult& r = clip.result;
  for (int i = 0; i < r.num_points; ++i)
    EXPECT_NEAR(r.points[3 * i + 2], 0.5f * r.points[3 * i], 1e-4) << "point " << i;
}

TEST(WeilerClip, FarAwayRegionsGiveTheSameResultShifted) {
  const float far = 100000.0f;
  Clip nearClip(Square(0, 0, 2), Square(1, 1, 2));
  Clip farClip(Square(far, far, 2), Square(far + 1, far + 1, 2));
  ASSERT_EQ(farClip.outcome, nearClip.outcome);
  ASSERT_EQ(farClip.result.num_points, nearClip.result.num_points);
  for (int i = 0; i < nearClip.result.num_points; ++i) {
    // Near 100000 neighbouring floats are 1/128 apart, about 0.0078, so the tolerance allows a
    // couple of such steps. The result comes back in the caller's coordinates, although the region
    // keeps its points relative to the first one.
    EXPECT_NEAR(farClip.result.points[3 * i], nearClip.result.points[3 * i] + far, 0.02);
    EXPECT_NEAR(farClip.result.points[3 * i + 1], nearClip.result.points[3 * i + 1] + far, 0.02);
  }
  const float* points = nullptr;
  ASSERT_EQ(weiler_region_points(farClip.region, &points), 4);
  EXPECT_FLOAT_EQ(points[0], 0.0f);   // re-centred on its first point
}

// Each of the four calls spoils a single argument, and the report is looked for once over all of
// them. The good clip that follows uses the same region and result, so a refused call must leave
// neither in a broken state.
TEST(WeilerClip, BadArgumentsFailAndLeaveTheRegionUsable) {
  Ring region = Square(0, 0, 2);
  Ring subject = Square(1, 1, 2);
  WeilerRegion* r = weiler_init(region.data(), 4, 0);
  WeilerResult result{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(weiler_clip(nullptr, 7, subject.data(), 4, &result), WEILER_CLIP_FAILED);
  EXPECT_EQ(weiler_clip(r, 7, nullptr, 4, &result), WEILER_CLIP_FAILED);
  EXPECT_EQ(weiler_clip(r, 7, subject.data(), 0, &result), WEILER_CLIP_FAILED);
  EXPECT_EQ(weiler_clip(r, 7, subject.data(), 4, nullptr), WEILER_CLIP_FAILED);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Bad parameter(s) passed to Weiler Clip."), std::string::npos);
  EXPECT_EQ(weiler_clip(r, 7, subject.data(), 4, &result), WEILER_CLIP_CROSSED);
  weiler_result_free(&result);
  weiler_free(r);
  EXPECT_EQ(weiler_init(nullptr, 4, 0), nullptr);
  EXPECT_EQ(weiler_init(region.data(), 0, 0), nullptr);
}

TEST(WeilerClip, CoordinateModeTwoClipsInTheFirstAndThirdFloats) {
  // Points given as (x, height, y): mode 2 exchanges the second and third floats.
  Ring region = {0, 5, 0, 2, 5, 0, 2, 5, 2, 0, 5, 2};
  Ring subject = {1, 5, 1, 3, 5, 1, 3, 5, 3, 1, 5, 3};
  Ring keep = subject;
  // The coordinate mode is given only here; weiler_clip has no such argument, so the region has to
  // remember it and apply it to the subject too. Read in the first two floats, both squares would
  // collapse to a line at height 5.
  WeilerRegion* r = weiler_init(region.data(), 4, 2);
  WeilerResult result{};
  EXPECT_EQ(weiler_clip(r, 7, subject.data(), 4, &result), WEILER_CLIP_CROSSED);
  // Exchanging the floats must leave no trace in the caller's array.
  EXPECT_EQ(subject, keep);
  EXPECT_NEAR(ListArea(result, result.inside), 1.0, 1e-4);
  weiler_result_free(&result);
  weiler_free(r);
}

// Random convex and star-shaped (simple) polygons around nearby centres.
Ring RandomPolygon(unsigned& seed, float cx, float cy, bool convex) {
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  int n = 3 + int(next() * 9);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    // A shift of at most 0.8 of a step keeps the angles in order. With 3 points the gap can still
    // reach 216 degrees, so a star-shaped triangle may come out clockwise, which is why the areas
    // of the inputs are taken without sign later on.
    float angle = 6.2831853f * (float(i) + 0.8f * next()) / float(n);
    // Points at one radius lie on a circle and so form a convex polygon; radii from 1 to 4 give
    // notches.
    float radius = convex ? 3.0f : 1.0f + 3.0f * next();
    ring.insert(ring.end(), {cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0.0f});
  }
  return ring;
}

bool RingRunsCounterClockwise(const WeilerResult& r, const WeilerPolygon& p) {
  return qGeoRingArea(r.points + p.firstCoord, p.vertexCount) > 0.0;
}

// Even trials clip a star-shaped subject against a convex region and odd trials the reverse, with
// the centres up to 3 apart in x and 2 in y. The inside pieces plus each outside list must rebuild
// the polygon that list was cut from.
TEST(WeilerClip, PiecesAddUpToBothPolygonsOverManyRandomPairs) {
  unsigned seed = 12345;
  int crossed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    bool convex = trial % 2 == 0;
    Ring region = RandomPolygon(seed, 0, 0, convex);
    Ring subject = RandomPolygon(seed, float(trial % 7) - 3.0f, float(trial % 5) - 2.0f, !convex);
    double regionArea = std::fabs(qGeoRingArea(region.data(), int(region.size() / 3)));
    double subjectArea = std::fabs(qGeoRingArea(subject.data(), int(subject.size() / 3)));
    Clip clip(region, subject);
    ASSERT_NE(clip.outcome, WEILER_CLIP_FAILED) << "trial " << trial;
    // Only crossing polygons split both inputs into the lists added up below; the other outcomes
    // fill them differently.
    if (clip.outcome != WEILER_CLIP_CROSSED) continue;
    ++crossed;
    const WeilerResult& r = clip.result;
    double in = ListArea(r, r.inside), out = ListArea(r, r.outside), rout = ListArea(r, r.region_outside);
    EXPECT_NEAR(in + out, subjectArea, 1e-3 * subjectArea) << "trial " << trial;
    EXPECT_NEAR(in + rout, regionArea, 1e-3 * regionArea) << "trial " << trial;
    for (const WeilerPolygonList* list : {&r.inside, &r.outside, &r.region_outside})
      for (int i = 0; i < list->num_polys; ++i) {
        EXPECT_GE(list->polys[i].vertexCount, 3);
        // The pieces have to run counter-clockwise whichever way the inputs ran, so the signed
        // areas above add up without cancelling.
        EXPECT_TRUE(RingRunsCounterClockwise(r, list->polys[i])) << "trial " << trial;
      }
  }
  // Guards against a run in which nearly all the pairs were skipped and the sums were hardly
  // tested.
  EXPECT_GT(crossed, 100);
}

}  // namespace

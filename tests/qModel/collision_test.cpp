// The model tests that the multi-segment and multi-point scene queries hand
// their candidates to: test segments against a slope and a box, heights under
// many points, the full result, and the default surface code.
#include <cmath>

#include "model_fixture.h"
#include "qClass.h"
#include "qModelDI.h"

namespace {
using modtest::ModelTest;

class Collision : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    qMtxPush(&base);
    qMtxIdentity();
  }
  void TearDown() override {
    qMtxPop();
    ModelTest::TearDown();
  }

  // A 10 x 10 ramp from (0, 0, 0) rising to y = 5 at z = -10, facing up, with
  // a second, downward-facing copy 20 above it.
  Model3D* Slope() {
    Model3D* m = dModModelNew();
    const qVec3 up[4] = {{0, 0, 0}, {10, 0, 0}, {10, 5, -10}, {0, 5, -10}};
    const qVec3 down[4] = {{0, 20, 0}, {0, 25, -10}, {10, 25, -10}, {10, 20, 0}};
    const uint8_t rock[4] = {1, 7, 255, 255};
    EXPECT_EQ(dModPolygonAdd(m, 4, up, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 0, rock), 0);
    EXPECT_EQ(dModPolygonAdd(m, 4, down, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 0, nullptr), 0);
    return m;
  }

  static void Clear(dClsDIResult* r, int n) {
    for (int i = 0; i < n; ++i) r[i].count = 0;
  }

  qMtx3x4 base;
  dwNode* const node = reinterpret_cast<dwNode*>(0x10);
};

TEST_F(Collision, TestSegmentsCrossTheSlopeFromEitherSideOnlyWhereTheyMayHit) {
  Model3D* slope = Slope();
  // Segment 0 falls through the ramp at (5, -5); 1 falls beside it; 2 rises
  // through it from below (the ramp is one-sided); 3 is inactive; 4 rises
  // through the downward face at y = 22.5.
  const qVec3 segments[10] = {{5, 10, -5}, {5, -10, -5}, {15, 10, -5}, {15, -10, -5}, {5, -10, -5},
                              {5, 10, -5}, {5, 10, -5},  {5, -10, -5}, {5, 10, -5},  {5, 30, -5}};
  const uint8_t active[5] = {1, 1, 1, 0, 1};
  dClsDIResult r[5];
  Clear(r, 5);
  dModDITestPoints(node, slope, segments, active, 5, r);
  ASSERT_EQ(r[0].count, 1);
  EXPECT_NEAR(r[0].hits[0].point.y, 2.5f, 1e-4f);
  EXPECT_NEAR(r[0].hits[0].normal.y, 2.0f / std::sqrt(5.0f), 1e-5f);
  EXPECT_EQ(r[0].hits[0].node, node);
  EXPECT_EQ(r[0].hits[0].material, dModMaterialDefault());
  EXPECT_EQ(r[1].count, 0) << "beside the ramp";
  EXPECT_EQ(r[2].count, 0) << "the back of a one-sided polygon";
  EXPECT_EQ(r[3].count, 0) << "inactive";
  ASSERT_EQ(r[4].count, 1) << "a hit does not end a segment: the upper face is met from below";
  EXPECT_NEAR(r[4].hits[0].point.y, 22.5f, 1e-4f);

  // Under a matrix that lifts the model by 100 the same segment misses and a
  // lifted one hits.
  qMtx3x4 lifted;
  qMtxPushCopy(&lifted);
  const qEuler none{0, 0, 0};
  const qVec3 by{0, 100, 0}, unit{1, 1, 1};
  qMtxTransformEuler(&none, &by, &unit);
  Clear(r, 1);
  dModDITestPoints(node, slope, segments, active, 1, r);
  EXPECT_EQ(r[0].count, 0);
  const qVec3 high[2] = {{5, 110, -5}, {5, 90, -5}};
  dModDITestPoints(node, slope, high, active, 1, r);
  ASSERT_EQ(r[0].count, 1);
  EXPECT_NEAR(r[0].hits[0].point.y, 102.5f, 1e-3f);
  qMtxPop();
}

TEST_F(Collision, TestSegmentsEnterABoxThroughItsFaces) {
  const float box[6] = {0, 0, -4, 2, 3, 0};
  qVec3 corners[8];
  dwBoxCorners(box, corners);
  const qVec3 segments[6] = {{-1, 1, -2}, {1, 1, -2},    // enters through x = 0
                             {1, 5, -2},  {1, -5, -2},   // through the top and out of the bottom
                             {5, 1, -2},  {6, 1, -2}};   // beside the box
  dClsDIResult r[3];
  Clear(r, 3);
  EXPECT_EQ(dModDITestPointsBox(node, r, segments, nullptr, 3, corners), 1);
  ASSERT_EQ(r[0].count, 1);
  EXPECT_FLOAT_EQ(r[0].hits[0].point.x, 0.0f);
  EXPECT_EQ(r[0].hits[0].material, nullptr);
  ASSERT_EQ(r[1].count, 1) << "the face it leaves by is seen from behind";
  EXPECT_FLOAT_EQ(r[1].hits[0].point.y, 3.0f);
  EXPECT_EQ(r[2].count, 0);
  Clear(r, 3);
  EXPECT_EQ(dModDITestPointsBox(node, r, &segments[4], nullptr, 1, corners), 0);
}

TEST_F(Collision, HeightsComeFromUpwardFacesAtOrBelowTheLimit) {
  Model3D* slope = Slope();
  const qVec3 points[4] = {{5, 0, -5}, {5, 0, 0}, {12, 0, -5}, {5, 0, -9}};
  dClsDIResult r[4];
  Clear(r, 4);
  dModDIHeights(node, slope, points, nullptr, 4, 4.0f, r);
  ASSERT_EQ(r[0].count, 1) << "the downward face above gives no height";
  EXPECT_NEAR(r[0].hits[0].point.y, 2.5f, 1e-4f);
  EXPECT_EQ(r[0].hits[0].surface & 0xFFFF, 0x0701u);
  ASSERT_EQ(r[1].count, 1) << "a point on the ramp's edge is under it";
  EXPECT_NEAR(r[1].hits[0].point.y, 0.0f, 1e-4f);
  EXPECT_EQ(r[2].count, 0) << "beside the ramp";
  EXPECT_EQ(r[3].count, 0) << "the ramp at 4.5 lies above the limit";

  for (int i = 0; i < 40; ++i) dModDIHeights(node, slope, points, nullptr, 1, 4.0f, r);
  EXPECT_EQ(r[0].count, DW_DI_MAX_HITS) << "a full result drops further hits";
}

TEST_F(Collision, DefaultSurfaceFillsOnlyPolygonsWithoutOne) {
  Model3D* slope = Slope();
  EXPECT_EQ(dModModelSetDefaultSurface(slope, 9), 0);
  EXPECT_EQ(slope->polygons[0].surface[1], 7) << "a polygon with its own code keeps it";
  EXPECT_EQ(slope->polygons[1].surface[0], 1);
  EXPECT_EQ(slope->polygons[1].surface[1], 9);
}

}  // namespace

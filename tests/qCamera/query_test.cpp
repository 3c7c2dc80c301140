// The scene queries the renders rely on (ground height for the zone choice, a
// segment for the hardware flares) and the model system's surface filter and
// footprint outline.
#include "camera_fixture.h"

namespace {
using namespace camtest;

class Query : public CameraTest {
protected:
  // A flat square of the given size at height y, its polygon facing up.
  static dwNode* Slab(const char* name, float x, float y, float z, float size, const uint8_t* surface) {
    Model3D* m = dModModelNew();
    const qVec3 quad[4] = {{0, 0, 0}, {size, 0, 0}, {size, 0, -size}, {0, 0, -size}};
    dModPolygonAdd(m, 4, quad, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 0, surface);
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwNodeSetModel(n, m);
    dwObject3DTranslate(n, x, y, z);
    return n;
  }
  void Add(dwNode* world, dwNode* n) {
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
  }
};

TEST_F(Query, GroundHeightUnderABridgeDependsOnTheProbe) {
  dwNode* world = GridWorld();
  const uint8_t grass[4] = {1, 2, 255, 255}, deck[4] = {1, 5, 255, 255};
  Add(world, Slab("ground", 300, 0, -300, 100, grass));
  Add(world, Slab("bridge", 310, 10, -310, 80, deck));
  dClsDIResult r;
  const qVec3 between{350, 5, -350}, above{350, 20, -350}, below{350, -1, -350};
  EXPECT_EQ(dClsDIGroundHeight(world, &between, &r), DW_OK);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.hits[0].node->desc, "ground");
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 0.0f);
  dClsDIGroundHeight(world, &above, &r);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.hits[0].node->desc, "bridge");
  EXPECT_EQ(r.hits[0].surface & 0xFFFF, 0x0501u);
  EXPECT_NEAR(r.hits[0].normal.y, 1.0f, 1e-6f);
  dClsDIGroundHeight(world, &below, &r);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.hits[0].surface, 0xFFFFFF00u) << "an empty zone set";
  const qVec3 outside{2000, 5, -350};
  EXPECT_EQ(dClsDIAltitude(world, &r, &outside), 1);
}

TEST_F(Query, SegmentsHitTheFirstModelAndSkipSeeThroughNodes) {
  dwNode* world = GridWorld();
  dwNode* wall = dwObject3DNew();
  dwNodeSetDescription(wall, "wall");
  Model3D* m = dModModelNew();
  const qVec3 face[4] = {{0, 0, 0}, {0, 20, 0}, {0, 20, -20}, {0, 0, -20}};
  dModPolygonAdd(m, 4, face, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 1, nullptr);
  dwNodeSetModel(wall, m);
  dwObject3DTranslate(wall, 450, 0, -440);
  Add(world, wall);
  Add(world, Boxed("crate", {-2, 0, -2}, {2, 4, 2}));
  dClsDIResult r;
  const qVec3 from{400, 5, -450}, to{600, 5, -450};
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.hits[0].node->desc, "wall");
  EXPECT_NEAR(r.hits[0].point.x, 450.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(r.hits[0].normal.x), 1.0f, 1e-5f);

  dwNodeSetIntersectBBox(wall, 0);
  wall->flags |= dwFlag::los_transparent;
  dClsDISetExcludeFlags(dwFlag::los_transparent);
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 1) << "a see-through wall hides nothing";
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0) << "the exclusion lasts one query";

  const qVec3 up{450, -5, -450}, down{450, -1, -450};
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &up, &down), 1) << "a short segment below misses";
  EXPECT_EQ(dClsDIIntersectSegment(nullptr, &r, &up, &down), DW_NULL);
}

TEST_F(Query, ABoxFlaggedNodeIsHitAtItsBox) {
  dwNode* world = GridWorld();
  dwNode* shed = Boxed("shed", {-5, 0, -5}, {5, 10, 5});
  dwObject3DTranslate(shed, 550, 0, -550);
  dwNodeSetIntersectBBox(shed, 1);
  Add(world, shed);
  dClsDIResult r;
  const qVec3 from{500, 5, -550}, to{600, 5, -550};
  ASSERT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0);
  EXPECT_NEAR(r.hits[0].point.x, 545.0f, 1e-3f) << "the face the segment enters";
  EXPECT_EQ(r.hits[0].material, nullptr);
}

TEST(SurfaceFilter, AcceptsItsCodesTheEndMarkAndEverythingWhenOff) {
  const uint8_t set[4] = {2, 3, 5, 255};
  dModSetSurfaceFilter(set);
  dModSetSurfaceFilterMode(1);
  EXPECT_EQ(dModSurfaceFilterTest(3), 1);
  EXPECT_EQ(dModSurfaceFilterTest(5), 1);
  EXPECT_EQ(dModSurfaceFilterTest(255), 1);
  EXPECT_EQ(dModSurfaceFilterTest(4), 0);
  const uint8_t ended[4] = {3, 3, 255, 9};
  dModSetSurfaceFilter(ended);
  EXPECT_EQ(dModSurfaceFilterTest(4), 1) << "an end mark inside the count accepts";
  dModSetSurfaceFilterMode(0);
  dModSetSurfaceFilter(set);
  EXPECT_EQ(dModSurfaceFilterTest(4), 1);
  dModSetSurfaceFilterMode(1);
  uint8_t empty[4];
  dModSurfaceFilterReset(empty);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[3], 255);
  dModSetSurfaceFilter(empty);
  EXPECT_EQ(dModSurfaceFilterTest(4), 1);
}

TEST(FootprintOutline, PointsInsideWithinTheMargin) {
  const qVec3 triangle[3] = {{0, 0, 0}, {10, 0, -10}, {-10, 0, -10}};
  ASSERT_EQ(dModDIPointInPolygonInit(triangle, 3), 1);
  const qVec3 in{0, 0, -5}, out{0, 0, 2}, near{0, 0, 0.5f};
  EXPECT_EQ(dModDIPointInPolygon(&in, 0), 1);
  EXPECT_EQ(dModDIPointInPolygon(&out, 0), 0);
  EXPECT_EQ(dModDIPointInPolygon(&near, -1), 1) << "a negative margin widens the outline";
  std::vector<qVec3> many(65, qVec3{0, 0, 0});
  EXPECT_EQ(dModDIPointInPolygonInit(many.data(), 65), 0);
  EXPECT_EQ(dModDIPointInPolygon(&out, 0), 1) << "without an outline every point is inside";
}

}  // namespace

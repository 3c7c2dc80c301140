// The scene queries the renders rely on (ground height for the zone choice, a
// segment for the hardware flares) and the model system's surface filter and
// footprint outline.
#include "camera_fixture.h"

namespace {
using namespace camtest;

// Fixture for the query tests. Wall puts its node into the world itself, while a Slab or Boxed
// node comes back detached, so a test can still move or flag it before handing it to Add.
class Query : public CameraTest {
protected:
  // A flat square of the given size at height y, its polygon facing up.
  static dwNode* Slab(const char* name, float x, float y, float z, float size, const uint8_t* surface) {
    Model3D* m = dModModelNew();
    // The corners run so that the first two edges, along +x and then -z, have a cross product
    // pointing to +y. Reversing the order would turn the polygon face down. The slab reaches from
    // its position towards +x and -z, so one placed at (300, -300) with size 100 covers x 300 to
    // 400 and z -300 to -400.
    const qVec3 quad[4] = {{0, 0, 0}, {size, 0, 0}, {size, 0, -size}, {0, 0, -size}};
    dModPolygonAdd(m, 4, quad, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 0, surface);
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwNodeSetModel(n, m);
    dwObject3DTranslate(n, x, y, z);
    return n;
  }
  void Add(dwNode* world, dwNode* n) {
    // Applies the queued transform updates first, so that the node is given to the world with the
    // position the test set on it.
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
  }
  // A two-sided wall across x at the given x, 20 high and 20 deep around z.
  dwNode* Wall(dwNode* world, const char* name, float x, float z) {
    dwNode* wall = dwObject3DNew();
    dwNodeSetDescription(wall, name);
    Model3D* m = dModModelNew();
    const qVec3 face[4] = {{0, 0, 10}, {0, 0, -10}, {0, 20, -10}, {0, 20, 10}};
    // The 1 before the surface argument makes the polygon two-sided, so a segment can meet the
    // wall from either direction; Slab passes 0 there.
    dModPolygonAdd(m, 4, face, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 1, nullptr);
    dwNodeSetModel(wall, m);
    dwObject3DTranslate(wall, x, 0, z);
    Add(world, wall);
    return wall;
  }
};

// The probe's own height decides which surface is reported: the highest one at or beneath it, and
// only that one. At y 5 the bridge at 10 is overhead and the ground at 0 is found, at y 20 the
// bridge is found, and at y -1 nothing lies beneath.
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
  // The polygon's surface bytes are packed lowest first, so the deck's 1 and 5 give 1 + (5 << 8) =
  // 0x0501.
  EXPECT_EQ(r.hits[0].surface & 0xFFFF, 0x0501u);
  EXPECT_NEAR(r.hits[0].normal.y, 1.0f, 1e-6f);
  dClsDIGroundHeight(world, &below, &r);
  EXPECT_EQ(r.count, 0);
  // With no hit, the first entry still carries a surface value: low byte 0 as the count, and 255
  // in the other three as end marks.
  EXPECT_EQ(r.hits[0].surface, 0xFFFFFF00u) << "an empty zone set";
  const qVec3 outside{2000, 5, -350};
  // The altitude and segment queries return 0 for a hit and 1 for none, so 1 is the expected miss
  // here and not an error.
  EXPECT_EQ(dClsDIAltitude(world, &r, &outside), 1);
}

TEST_F(Query, SegmentsHitTheFirstModelAndSkipSeeThroughNodes) {
  dwNode* world = GridWorld();
  dwNode* wall = dwObject3DNew();
  dwNodeSetDescription(wall, "wall");
  Model3D* m = dModModelNew();
  // Placed at x 450 and z -440, the wall reaches to z -460 and up to y 20, so the segment along z
  // -450 at y 5 crosses it.
  const qVec3 face[4] = {{0, 0, 0}, {0, 20, 0}, {0, 20, -20}, {0, 0, -20}};
  dModPolygonAdd(m, 4, face, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 1, nullptr);
  dwNodeSetModel(wall, m);
  dwObject3DTranslate(wall, 450, 0, -440);
  Add(world, wall);
  // The crate stays at the world's origin, far from the segment, so a count of 1 also shows that
  // nodes off the line are not reported.
  Add(world, Boxed("crate", {-2, 0, -2}, {2, 4, 2}));
  dClsDIResult r;
  const qVec3 from{400, 5, -450}, to{600, 5, -450};
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.hits[0].node->desc, "wall");
  EXPECT_NEAR(r.hits[0].point.x, 450.0f, 1e-3f);
  // Only the size of the normal's x is checked, because the polygon is two-sided and the sign is
  // not what this test is about.
  EXPECT_NEAR(std::fabs(r.hits[0].normal.x), 1.0f, 1e-5f);

  dwNodeSetIntersectBBox(wall, 0);
  wall->flags |= dwFlag::los_transparent;
  // The flags passed here are used up by the next query. The second of the two identical calls
  // below therefore sees the wall again without any reset.
  dClsDISetExcludeFlags(dwFlag::los_transparent);
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 1) << "a see-through wall hides nothing";
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0) << "the exclusion lasts one query";

  // Both ends lie under the wall's base at y 0, so the segment is in line with the wall but stops
  // one unit short of it.
  const qVec3 up{450, -5, -450}, down{450, -1, -450};
  EXPECT_EQ(dClsDIIntersectSegment(world, &r, &up, &down), 1) << "a short segment below misses";
  EXPECT_EQ(dClsDIIntersectSegment(nullptr, &r, &up, &down), DW_NULL);
}

// With the box flag set, the hit comes from the node's bounding box and not from a polygon, which
// is why it has no material. The shed is centred on x 550 and is 5 wide to each side, so a segment
// coming from x 500 enters at 545.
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

// The world boxes that queries keep for the nodes of a cell follow a node
// that moves, turns or is replaced by another.
TEST_F(Query, AQueryFindsANodeWhereItIsNowAfterAMoveATurnOrAReplacement) {
  dwNode* world = GridWorld();
  // This wall covers z -520 to -540, so the segment along z -550 passes it by and the hits below
  // can only come from the shed or the hut.
  Wall(world, "neighbour", 590, -530);  // a sibling in the cell, so that every node's box is tested
  dwNode* shed = Boxed("shed", {-10, 0, -2}, {10, 10, 2});
  dwObject3DTranslate(shed, 550, 0, -550);
  dwNodeSetIntersectBBox(shed, 1);
  Add(world, shed);
  dClsDIResult r;
  const qVec3 from{500, 5, -550}, to{580, 5, -550};
  // Returns the x of the first hit, or 0 after a miss so that the caller's comparison fails too
  // instead of reading an old entry.
  auto hitX = [&] {
    EXPECT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0);
    return r.count ? r.hits[0].point.x : 0.0f;
  };
  EXPECT_NEAR(hitX(), 540.0f, 1e-3f);

  dwObject3DTranslate(shed, 560, 0, -550);
  // The new transform has to be applied before the query; the expected entry face then moves from
  // 550 - 10 = 540 to 560 - 10 = 550.
  dwNodeUpdateQueued();
  EXPECT_NEAR(hitX(), 550.0f, 1e-3f) << "the moved shed";

  // A quarter turn about y swaps the box's half width 10 with its half depth 2, so the segment now
  // enters at 560 - 2 = 558.
  dwObject3DRotate(shed, 0, 0.5f * kPi, 0);
  dwNodeUpdateQueued();
  EXPECT_NEAR(hitX(), 558.0f, 1e-3f) << "the turned shed shows its narrow side";

  // The shed leaves the world before it is deleted, so the cell holds no pointer to a freed node.
  // The hut then takes the same spot with half width 1: 559 is its own face, while a box left over
  // from the shed would give 558.
  dwWorldDeleteChild(world, shed);
  dwNodeDelete(shed);
  dwNode* hut = Boxed("hut", {-1, 0, -1}, {1, 10, 1});
  dwObject3DTranslate(hut, 560, 0, -550);
  dwNodeSetIntersectBBox(hut, 1);
  Add(world, hut);
  EXPECT_NEAR(hitX(), 559.0f, 1e-3f) << "the smaller node in its place";
}

// A crowded cell is searched through an index that must follow its nodes: a
// node that moves a little, far, into the next cell and back is found where it
// is now and nowhere else, by one segment and by several, and a segment
// through the crowd meets it in the cell's order.
TEST_F(Query, ACrowdedCellFindsEachNodeWhereItIsNowInTheCellsOrder) {
  dwNode* world = GridWorld();
  std::vector<dwNode*> posts;
  for (int i = 0; i < 24; ++i) {
    dwNode* post = Boxed(("post" + std::to_string(i)).c_str(), {-1, 0, -1}, {1, 10, 1});
    // The posts stand at x 504, 508 and so on to 596, each 2 wide with gaps of 2, all inside one
    // cell and on the segment. 24 of them stay below the result's limit of 32 hits, so none is cut
    // off.
    dwObject3DTranslate(post, 504.0f + i * 4.0f, 0, -550);
    dwNodeSetIntersectBBox(post, 1);
    Add(world, post);
    posts.push_back(post);
  }
  dClsDIResult r;
  const qVec3 from{500, 5, -550}, to{599, 5, -550};
  ASSERT_EQ(dClsDIIntersectSegment(world, &r, &from, &to), 0);
  ASSERT_EQ(r.count, 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(r.hits[i].node, posts[static_cast<size_t>(i)]) << "hit " << i;

  // Each name is followed by a space, and drop joins three such lists with a bar and a space. A
  // post met by the lone drop and by the first of the pair, but not by the second, reads "post9 |
  // post9 | ", and the reverse reads "| | post9 ".
  auto names = [](const dClsDIResult& result) {
    std::string s;
    for (int i = 0; i < result.count; ++i) s += std::string(result.hits[i].node->desc) + " ";
    return s;
  };
  // What a drop through (x, z) meets, alone and as the first of two drops.
  auto drop = [&](float x, float z, float otherX, float otherZ) {
    const qVec3 top{x, 20, z}, bottom{x, -1, z};
    dClsDIIntersectSegment(world, &r, &top, &bottom);
    const qVec3 pairs[4] = {top, bottom, {otherX, 20, otherZ}, {otherX, -1, otherZ}};
    dClsDIResult two[2];
    dClsDIIntersectSegments(world, pairs, 4, two);
    return names(r) + "| " + names(two[0]) + "| " + names(two[1]);
  };
  struct Move {
    float x, z;
    const char* what;
  };
  // The first step is only 1.5, yet it moves the post's box to x 540.5 to 542.5, so a drop at the
  // old x 540 must already miss. Each target also keeps clear of the other posts, so that no
  // second name can appear in the lists.
  const Move moves[] = {{541.5f, -550, "a step inside the index's margin"},
                        {541.5f, -580, "a step out of it"},
                        {510, -520, "across the crowd"},
                        {650, -550, "into the next cell"},
                        {546, -546, "back into the crowd"}};
  dwNode* mover = posts[9];
  // The starting place of posts[9], 504 + 9 * 4 = 540. From here on x and z hold where the mover
  // stood before the current step, so they must be updated last in the loop.
  float x = 540, z = -550;
  for (const Move& m : moves) {
    dwObject3DTranslate(mover, m.x, 0, m.z);
    dwNodeUpdateQueued();
    EXPECT_EQ(drop(m.x, m.z, x, z), "post9 | post9 | ") << m.what;
    EXPECT_EQ(drop(x, z, m.x, m.z), "| | post9 ") << m.what << ": nothing is left where it was";
    x = m.x, z = m.z;
  }
}

TEST_F(Query, NearestHitIsTheClosestToTheStartTheEarlierOnTies) {
  dwNode* world = GridWorld();
  Wall(world, "far", 405, -450);
  Wall(world, "near_a", 402, -450);
  Wall(world, "near_b", 402, -450);
  dClsDIResult r;
  const qVec3 from{400, 5, -450}, to{420, 5, -450};
  // After this query r.count is the index of the nearest hit, not the number of hits, so the
  // answer is read from r.hits[r.count]. The walls are met in the order they were added, and the
  // first of the two at distance 2 has index 1.
  ASSERT_EQ(dClsDIIntersectSegmentNearest(world, &from, &to, &r), 0);
  EXPECT_STREQ(r.hits[r.count].node->desc, "near_a") << "hits at 5, 2 and 2 leave the index 1";
  EXPECT_EQ(r.count, 1);
  // This segment runs away from the walls and at another z, so the result is the plain miss value
  // 1.
  const qVec3 away{400, 5, -300}, further{390, 5, -300};
  EXPECT_EQ(dClsDIIntersectSegmentNearest(world, &away, &further, &r), 1);
}

TEST_F(Query, SegmentBatchesKeepOneResultPerSegmentUpToTheirLimits) {
  dwNode* world = GridWorld();
  // The walls stand at x 101 to 179, and segment 0, reset below to run from 100 to 190, crosses
  // them all.
  for (int i = 0; i < 40; ++i) Wall(world, "slat", 101.0f + 2.0f * i, -150);   // 40 walls along one segment
  dwNode* glass = Wall(world, "glass", 550, -550);
  glass->flags |= dwFlag::los_transparent;
  std::vector<qVec3> points;
  for (int i = 0; i < 13; ++i) {
    // Segment i uses points 2i and 2i + 1. Even segments run along z -550 through the glass at x
    // 550, odd ones along z -850 where nothing stands.
    const float z = -550.0f - (i % 2) * 300.0f;
    points.push_back({500.0f + i, 5, z});
    points.push_back({600.0f + i, 5, z});
  }
  points[0] = {100, 5, -150}, points[1] = {190, 5, -150};
  dClsDIResult r[13];
  // A marker value: 26 points make 13 segments but only 12 are handled, so an untouched 77 proves
  // that the result past the limit is not written.
  r[12].count = 77;
  Traces().clear();
  dClsDIIntersectSegments(world, points.data(), 26, r);
  EXPECT_TRUE(Traced("More test pnts than space for: 26"));
  EXPECT_EQ(r[12].count, 77) << "the thirteenth segment is left alone";
  EXPECT_EQ(r[0].count, DW_DI_MAX_HITS) << "40 walls, 32 hits";
  for (int i = 2; i < 12; i += 2) EXPECT_EQ(r[i].count, 1) << "segment " << i << " through the glass";
  for (int i = 1; i < 12; i += 2) EXPECT_EQ(r[i].count, 0) << "segment " << i << " in open ground";
  EXPECT_STREQ(r[2].hits[0].node->desc, "glass");
  EXPECT_NEAR(r[2].hits[0].point.x, 550.0f, 1e-3f);

  dClsDISetExcludeFlags(dwFlag::los_transparent);
  dClsDIIntersectSegments(world, points.data(), 24, r);
  EXPECT_EQ(r[2].count, 0) << "excluded nodes are passed over";
  // The slats do not carry the excluded flag, so their segment still fills its result while the
  // glass drops out.
  EXPECT_EQ(r[0].count, DW_DI_MAX_HITS);
  dClsDIIntersectSegments(world, points.data(), 24, r);
  EXPECT_EQ(r[2].count, 1) << "the exclusion lasts one query";

  // The setting is held outside the world and the call's arguments, so it is switched off again at
  // once to keep later queries complete. The checks leave open how many hits are gathered before
  // the search stops, only that it is fewer than the limit.
  dClsDISetFirstHitOnly(1);
  dClsDIIntersectSegments(world, points.data(), 24, r);
  dClsDISetFirstHitOnly(0);
  EXPECT_GE(r[0].count, 1);
  EXPECT_LT(r[0].count, DW_DI_MAX_HITS) << "first-hit-only stops after the first result has a hit";
}

TEST_F(Query, AltitudesOfManyPointsFromEachCellOnceAndNotOutsideTheGrid) {
  dwNode* world = GridWorld();
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 10; ++column)
      Add(world, Slab("ground", column * 100.0f, 0.1f * (row * 10 + column), -row * 100.0f, 100, nullptr));
  dwNode* tower = Slab("tower", 2000, 50, -2000, 10, nullptr);
  Add(world, tower);
  ASSERT_EQ(tower->cellColumn, -1) << "outside the grid: a direct child";
  std::vector<qVec3> points;
  // Each slab's height encodes its cell as 0.1 * (row * 10 + column), so a hit in the wrong cell
  // shows up as a wrong height. Point 3 is at x 116, z -128, which is row 1, column 1 and height
  // 1.1.
  for (int i = 0; i < 24; ++i) points.push_back({5.0f + 37.0f * i, 1000, -5.0f - 41.0f * i});
  points[23] = {2005, 1000, -2005};
  // The 25th point exceeds the 24 that one call handles; its result keeps the marker 99.
  points.push_back({50, 1000, -50});
  dClsDIResult r[25];
  r[24].count = 99;
  Traces().clear();
  EXPECT_EQ(dClsDIAltitudeMulti(world, points.data(), 25, 1000.0f, r), DW_OK);
  EXPECT_TRUE(Traced("More test pnts than space for: 25"));
  EXPECT_EQ(r[24].count, 99);
  for (int i = 0; i < 23; ++i) {
    ASSERT_EQ(r[i].count, 1) << "point " << i;
    // Rows count towards -z, so z is negated first; both quotients are then positive and the cast
    // rounds down to the cell index.
    const int column = static_cast<int>(points[i].x / 100), row = static_cast<int>(-points[i].z / 100);
    EXPECT_NEAR(r[i].hits[0].point.y, 0.1f * (row * 10 + column), 1e-4f) << "point " << i;
  }
  EXPECT_EQ(r[23].count, 0) << "a point outside the grid is tested nowhere, not even at the direct children";
  const qVec3 single{2005, 1000, -2005};
  dClsDIResult one;
  EXPECT_EQ(dClsDIAltitude(world, &one, &single), 0) << "the single probe finds the direct child there";
  // The height argument sets the limit here, not the point's own y of 1000: the slab under point 0
  // lies at 0, above -5, and is left out.
  EXPECT_EQ(dClsDIAltitudeMulti(world, points.data(), 1, -5.0f, r), DW_OK);
  EXPECT_EQ(r[0].count, 0) << "nothing at or below the height";
}

TEST_F(Query, ProximityFindsNamedNodesInRangeAndInSightUpToItsCap) {
  dwNode* world = GridWorld();
  auto target = [&](const char* name, float x, float z) {
    dwNode* n = Boxed(name, {-1, 0, -1}, {1, 2, 1});
    dwNodeSetProximity(n, 1);
    dwObject3DTranslate(n, x, 0, z);
    Add(world, n);
    return n;
  };
  dwNode* near = target("tank1", 510, -500);
  target("tank7", 530, -500);
  target("truck", 505, -505);
  // The convoy's own name does not start with "tank", and that is enough to keep its child tank10
  // out of a search by prefix. Without a name the child is found.
  dwNode* convoy = dwObject3DNew();
  dwNodeSetDescription(convoy, "convoy");
  dwNode* inConvoy = Boxed("tank10", {-1, 0, -1}, {1, 2, 1});
  dwNodeSetProximity(inConvoy, 1);
  dwObject3DAddChild(convoy, inConvoy);
  dwObject3DTranslate(convoy, 505, 0, -495);
  Add(world, convoy);
  const qVec3 at{500, 1, -500};
  dClsDIResult r;
  ASSERT_EQ(dClsDIProximity(world, &at, "tank", 20.0f, 1, nullptr, &r), 0);
  ASSERT_EQ(r.count, 1) << "tank7 is out of range, truck has no prefix, convoy hides its tank";
  EXPECT_EQ(r.hits[0].node, near);
  EXPECT_NEAR(r.hits[0].point.x, 510.0f, 1e-4f);
  // Distance is measured to the sphere around the node's box. The box has half size 1 on each
  // axis, hence radius sqrt(3), and its centre is 10 away at the probe's height, so d is about
  // 8.27 and its square about 68.4.
  const float d = 10.0f - qMathFastSqrt(3.0f);   // the sphere of its box, radius by the scene's square root
  EXPECT_NEAR(r.hits[0].distanceSquared, d * d, 1e-3f);
  ASSERT_EQ(dClsDIProximity(world, &at, nullptr, 20.0f, 1, nullptr, &r), 0);
  EXPECT_EQ(r.count, 3) << "tank1, truck and the convoy's tank";
  // The 0 after the range turns the distance test off, so tank7, about 28 away, joins the three
  // found before.
  ASSERT_EQ(dClsDIProximity(world, &at, nullptr, 20.0f, 0, nullptr, &r), 0);
  EXPECT_EQ(r.count, 4) << "without distance every proximity node of the cells";

  // Marks the tank as one that must be in sight. The screen at x 505 stands between the probe at
  // 500 and the tank at 510, so the query finds nothing and returns 1 until the screen is made
  // see-through. No dClsDISetExcludeFlags call is needed for that here.
  near->flags |= dwFlag::los_required;
  dwNode* screen = Wall(world, "screen", 505, -500);
  ASSERT_EQ(dClsDIProximity(world, &at, "tank1", 20.0f, 1, world, &r), 1) << "the wall hides it";
  screen->flags |= dwFlag::los_transparent;
  EXPECT_EQ(dClsDIProximity(world, &at, "tank1", 20.0f, 1, world, &r), 0) << "a see-through wall does not";

  // All 40 nodes lie within 20 of the probe, well inside the range of 50, so only the result's
  // limit can reduce them to 32.
  for (int i = 0; i < 40; ++i) target("crowd", 450.0f + i, -450);
  Traces().clear();
  const qVec3 crowd{470, 1, -450};
  dClsDIProximity(world, &crowd, "crowd", 50.0f, 1, nullptr, &r);
  EXPECT_EQ(r.count, DW_DI_MAX_HITS);
  EXPECT_TRUE(Traced("Database intersections array is full"));
  EXPECT_EQ(dClsDIProximity(nullptr, &crowd, nullptr, 1.0f, 1, nullptr, &r), DW_NULL);
}

// A set is four bytes: the number of codes, then the codes. Here the count 2 covers 3 and 5, so
// testing 4 ends without a match and is refused.
TEST(SurfaceFilter, AcceptsItsCodesTheEndMarkAndEverythingWhenOff) {
  const uint8_t set[4] = {2, 3, 5, 255};
  dModSetSurfaceFilter(set);
  dModSetSurfaceFilterMode(1);
  EXPECT_EQ(dModSurfaceFilterTest(3), 1);
  EXPECT_EQ(dModSurfaceFilterTest(5), 1);
  EXPECT_EQ(dModSurfaceFilterTest(255), 1);
  EXPECT_EQ(dModSurfaceFilterTest(4), 0);
  // The count 3 covers 3, 255 and 9. Testing 4 passes the 3 and then reaches the end mark, which
  // accepts it.
  const uint8_t ended[4] = {3, 3, 255, 9};
  dModSetSurfaceFilter(ended);
  EXPECT_EQ(dModSurfaceFilterTest(4), 1) << "an end mark inside the count accepts";
  dModSetSurfaceFilterMode(0);
  dModSetSurfaceFilter(set);
  EXPECT_EQ(dModSurfaceFilterTest(4), 1);
  dModSetSurfaceFilterMode(1);
  uint8_t empty[4];
  // Reset writes the count 0, and a set without codes accepts code 4 even with the mode on.
  dModSurfaceFilterReset(empty);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[3], 255);
  dModSetSurfaceFilter(empty);
  EXPECT_EQ(dModSurfaceFilterTest(4), 1);
}

TEST(FootprintOutline, PointsInsideWithinTheMargin) {
  const qVec3 triangle[3] = {{0, 0, 0}, {10, 0, -10}, {-10, 0, -10}};
  ASSERT_EQ(dModDIPointInPolygonInit(triangle, 3), 1);
  // The triangle's tip is at the origin and it widens towards -z. The last point is 0.5 beyond the
  // tip, about 0.35 from the lines of the two slanted edges, so a margin of -1 takes it in.
  const qVec3 in{0, 0, -5}, out{0, 0, 2}, near{0, 0, 0.5f};
  EXPECT_EQ(dModDIPointInPolygon(&in, 0), 1);
  EXPECT_EQ(dModDIPointInPolygon(&out, 0), 0);
  EXPECT_EQ(dModDIPointInPolygon(&near, -1), 1) << "a negative margin widens the outline";
  std::vector<qVec3> many(65, qVec3{0, 0, 0});
  // The refused call also drops the triangle set before: the point that was outside it a moment
  // ago now counts as inside. A caller that ignores the 0 gets no filtering at all.
  EXPECT_EQ(dModDIPointInPolygonInit(many.data(), 65), 0);
  EXPECT_EQ(dModDIPointInPolygon(&out, 0), 1) << "without an outline every point is inside";
}

}  // namespace

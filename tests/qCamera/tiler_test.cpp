// The partition tiler: diamond angles, the footprint hull, the cells under a
// camera's footprint in their rings, the visibility masks, the ring limits and
// the repeated edge cells of a virtual-partition world.
#include <utility>

#include "camera_fixture.h"

namespace {
using namespace camtest;

using Cell = std::pair<int, int>;  // column, row

// Angles run from 0 to 4 instead of in radians: the whole part is the quadrant and the fraction is
// the share of the second axis in |dx| + |dz|. The point (1, 0, -1) gives 1 / (1 + 1) = 0.5 and
// distance 2.
TEST(DiamondAngle, GrowsWithTheTrueAngleFromPlusXTowardsMinusZ) {
  struct Case {
    qVec3 to;
    float angle, distance;
  } cases[] = {
      {{1, 0, 0}, 0.0f, 1.0f},   {{1, 0, -1}, 0.5f, 2.0f}, {{0, 0, -2}, 1.0f, 2.0f},
      {{-1, 0, -1}, 1.5f, 2.0f}, {{-3, 0, 0}, 2.0f, 3.0f}, {{-1, 0, 1}, 2.5f, 2.0f},
      {{0, 0, 1}, 3.0f, 1.0f},   {{1, 0, 1}, 3.5f, 2.0f},  {{0, 0, 0}, 0.0f, 0.0f},
  };
  // The origin lies 5 above the targets, so a height that leaked into the result would change the
  // expected distances.
  const qVec3 origin{0, 5, 0};
  for (const Case& c : cases) {
    // Both outputs start at -1, a value no case expects, so an output left unwritten fails even
    // where the answer is 0.
    float angle = -1, distance = -1;
    dclsDiamondAngle(&origin, &c.to, &angle, &distance);
    EXPECT_FLOAT_EQ(angle, c.angle) << c.to.x << "," << c.to.z;
    EXPECT_FLOAT_EQ(distance, c.distance) << c.to.x << "," << c.to.z;
  }
}

TEST(ConvexHull, WrapsTheOutlineFromTheCornerOfLargestZ) {
  // Only five points are passed although the array has six elements. The hull is written over the
  // input, so its corners are read back from the front of the same array.
  qVec3 square[6] = {{5, 0, -5}, {0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}};
  ASSERT_EQ(find_convex_hull_xz(square, 5), 4) << "the inner point is dropped";
  EXPECT_FLOAT_EQ(square[0].x, 0);
  EXPECT_FLOAT_EQ(square[0].z, 0);
  EXPECT_FLOAT_EQ(square[1].x, 10) << "then along +x";
  EXPECT_FLOAT_EQ(square[1].z, 0);
  EXPECT_FLOAT_EQ(square[2].x, 10);
  EXPECT_FLOAT_EQ(square[2].z, -10);
  EXPECT_FLOAT_EQ(square[3].x, 0);

  // The point (2, -2) lies halfway between (0, 0) and (4, -4). The loop below only checks that it
  // is not among the four corners, not their order.
  qVec3 line[6] = {{0, 0, 0}, {4, 0, -4}, {2, 0, -2}, {0, 0, -8}, {6, 0, 0}};
  ASSERT_EQ(find_convex_hull_xz(line, 5), 4) << "the middle of three points on one edge is passed over";
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(line[i].x == 2 && line[i].z == -2);
}

// Builds one filled grid world per test and turns a camera into lists of cells. The cells are 100
// units wide, columns grow along +x and rows along -z, so x 550, z -550 is column 5, row 5.
class Tiler : public CameraTest {
protected:
  void SetUp() override {
    CameraTest::SetUp();
    world = GridWorld();
    FillCells(world);
  }
  // The rings of the camera's footprint, in drawing order.
  std::vector<std::vector<Cell>> Tile(dwNode* camera) {
    // The tiler reads the camera record, so the record is brought up to date and made current
    // before the footprint is taken.
    dwCameraUpdate(camera);
    dModSetCamera(Rec(camera));
    dclsTileFootprint(world, WorldRec(world), Rec(camera));
    std::vector<std::vector<Cell>> rings;
    for (int ring = 0; ring < DW_TILER_RINGS; ++ring) {
      int n = 0;
      // The rings are kept by the tiler itself and not by the camera, so they are copied out here
      // before another call to Tile can replace them.
      const DiamondTilerEntry* e = dclsTilerRing(ring, &n);
      if (n == 0) continue;
      // Growing to ring + 1 leaves an empty list for a skipped ring, so an index in the result is
      // still the ring number. Empty rings after the last filled one do not appear.
      rings.resize(ring + 1);
      for (int i = 0; i < n; ++i) rings[ring].push_back({e[i].column, e[i].row});
    }
    return rings;
  }
  dwNode* world = nullptr;
};

// The ring number is the column distance plus the row distance from the camera's cell: from (5, 5)
// the cell (4, 7) is 1 + 2 = 3. Within a ring the cells are ordered by column, then by row. The
// lists are compared as they stand, so a change of drawing order fails too. Beside the west edge,
// ring 5 holds only (3, 5), because its mirror image would be column -1.
TEST_F(Tiler, CellsUnderTheFootprintComeInRingsFromTheCameraCell) {
  struct Case {
    const char* what;
    float x, z, yaw;
    std::vector<std::vector<Cell>> rings;
  } cases[] = {
      {"mid-grid looking -z", 550, -550, 0.0f,
       {{{5, 5}}, {{5, 6}}, {{4, 6}, {5, 7}, {6, 6}}, {{4, 7}, {5, 8}, {6, 7}}, {{4, 8}, {6, 8}}, {{3, 8}, {7, 8}}}},
      {"mid-grid looking +z", 550, -550, kPi,
       {{{5, 5}}, {{5, 4}}, {{4, 4}, {5, 3}, {6, 4}}, {{4, 3}, {5, 2}, {6, 3}}, {{4, 2}, {6, 2}}, {{3, 2}, {7, 2}}}},
      {"mid-grid looking -x", 550, -550, kPi / 2,
       {{{5, 5}}, {{4, 5}}, {{3, 5}, {4, 4}, {4, 6}}, {{2, 5}, {3, 4}, {3, 6}}, {{2, 4}, {2, 6}}, {{2, 3}, {2, 7}}}},
      {"beside the west edge looking +z", 150, -850, kPi,
       {{{1, 8}}, {{1, 7}}, {{0, 7}, {1, 6}, {2, 7}}, {{0, 6}, {1, 5}, {2, 6}}, {{0, 5}, {2, 5}}, {{3, 5}}}},
  };
  for (const Case& c : cases) {
    dwNode* camera = Camera(world, c.x, 10, c.z, c.yaw);
    EXPECT_EQ(Tile(camera), c.rings) << c.what;
    dwCameraDelete(camera);
  }
}

TEST_F(Tiler, APitchBelowTenDegreesKeepsTheFlatFootprint) {
  dwNode* flat = Camera(world, 550, 10, -550, 0);
  const auto expected = Tile(flat);
  dwNode* pitched = Camera(world, 550, 10, -550, 0);
  // 0.087 radians is about 5 degrees. The expected rings come from the level camera at the same
  // place, not from a written list.
  dwCameraSetRotate(pitched, 0.087f, 0, 0);
  EXPECT_EQ(Tile(pitched), expected);
}

TEST_F(Tiler, ALookStraightDownSeesTheCellsAroundTheCamera) {
  dwNode* camera = Camera(world, 550, 200, -550, 0, 400, kPi / 2, kPi / 2);
  // The pitch stops 0.01 radians short of straight down, so the view keeps a slight tilt.
  dwCameraSetRotate(camera, -kPi / 2 + 0.01f, 0, 0);
  const auto rings = Tile(camera);
  ASSERT_GE(rings.size(), 2u);
  EXPECT_EQ(rings[0], (std::vector<Cell>{{5, 5}}));
  // Four cells in ring 1 means every direct neighbour of (5, 5), including the one behind the
  // camera's heading.
  EXPECT_EQ(rings[1].size(), 4u) << "the hull of the tilted far plane surrounds the camera";
}

// A cell is kept when its mask and that of the camera's cell have a bit in common. Against 0x2 the
// mask 0x3 passes and 0x1 does not. Cell (5, 6) is dropped while (5, 7) behind it stays, so a
// hidden cell does not block those further out.
TEST_F(Tiler, OnlyCellsSharingAVisibilityBitWithTheCameraCellAreTaken) {
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 10; ++column) dwWorldGetCell(world, column, row)->visibilityMask = 0x1;
  dwWorldGetCell(world, 5, 5)->visibilityMask = 0x2;
  dwWorldGetCell(world, 5, 7)->visibilityMask = 0x3;
  dwWorldGetCell(world, 4, 6)->visibilityMask = 0x2;
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  const auto rings = Tile(camera);
  // The rings are joined into one list because ring 1 is empty here and only the surviving cells
  // and their order matter.
  std::vector<Cell> all;
  for (const auto& r : rings) all.insert(all.end(), r.begin(), r.end());
  EXPECT_EQ(all, (std::vector<Cell>{{5, 5}, {4, 6}, {5, 7}}));
}

TEST_F(Tiler, RingsBeyondTheLastAreReportedAndTheRestIsDrawn) {
  dwNode* big = dwWorldNew();
  // 2000 units in cells of 10 make 200 by 200 cells. The camera stands in row 0 and looks along
  // the rows, so the footprint outgrows both the number of rings and the cells one ring can hold.
  dwWorldSetExtents(big, 2000, -2000);
  dwWorldSetPartition(big, 10, -10);
  dwNode* camera = Camera(big, 1000, 2, -5, 0, 1500, 2.6f, 0.5f);
  dwCameraUpdate(camera);
  dModSetCamera(Rec(camera));
  dclsTileFootprint(big, WorldRec(big), Rec(camera));
  EXPECT_TRUE(Traced("Error: Need more diamond tiler rings."));
  EXPECT_TRUE(Traced("Error: Need more diamond tiler cells per ring."));
  int n = 0;
  dclsTilerRing(0, &n);
  EXPECT_EQ(n, 1);
  // The last ring is filled exactly to its limit: surplus cells are dropped, while the entries
  // already taken remain usable.
  dclsTilerRing(DW_TILER_RINGS - 1, &n);
  EXPECT_EQ(n, DW_TILER_RING_CELLS) << "a full far ring";
}

TEST_F(Tiler, TheWalkDrawsRingsInOrderWithTheCellCountAsSiblings) {
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  dwCameraSetObjectHSETest(0);
  dwCameraRenderSoftware(camera, 0);
  // These are the rings of the mid-grid camera looking along -z, written one after another.
  const std::vector<std::string> expected = {"c5r5", "c5r6", "c4r6", "c5r7", "c6r6", "c4r7", "c5r8",
                                             "c6r7", "c4r8", "c6r8", "c3r8", "c7r8"};
  EXPECT_EQ(DrawnNames(), expected);
  // An only node of a cell is drawn under the cell's own frustum test.
  for (int ring = 0; ring < DW_TILER_RINGS; ++ring) {
    int n = 0;
    // The rings still hold the result of the render above, so each entry's mask can be compared
    // with the mask its node was drawn with.
    const DiamondTilerEntry* e = dclsTilerRing(ring, &n);
    for (int i = 0; i < n; ++i) {
      const std::string name = "c" + std::to_string(e[i].column) + "r" + std::to_string(e[i].row);
      ASSERT_NE(Find(name), nullptr) << name;
      EXPECT_EQ(Find(name)->mask, static_cast<uint32_t>(e[i].mask)) << name;
    }
  }
  EXPECT_NE(Find("c5r5")->mask & CLIP_NEAR, 0u) << "the camera's cell straddles the near plane";
  EXPECT_EQ(Find("c5r5")->ring, 0);
  // c4r6 is the first cell of ring 2. The entry drawn before it is c5r6 in ring 1, hence 1 and not
  // 2.
  EXPECT_EQ(Find("c4r6")->ring, 1) << "the ring index is that of the entry drawn before";
}

// A ranged light is switched on or off for each cell before its nodes are drawn. The lamp sits in
// the middle of cell (5, 6): the four neighbouring cells begin 50 units away, within range2 of 64,
// while the diagonal ones begin about 70.7 away and stay dark. With range1 of 32 only c5r6 itself
// would be lit.
TEST_F(Tiler, PerCellLightsFollowTheirRange) {
  dwLight lamp{};
  lamp.pointSource = 1;
  lamp.ranged = 1;
  lamp.range1 = 32;
  lamp.range2 = 64;
  lamp.enabled = 1;
  lamp.pointPosition = {550, 0, -650};
  dwNode* lampNode = dwObject3DNew();
  dwWorld* w = WorldRec(world);
  dwNode* nodes[1] = {lampNode};
  void* records[1] = {&lamp};
  w->lightCount = 1;
  w->lightNodes = nodes;
  w->lightRecords = records;
  // The draw hook is a lambda without captures, so what it needs has to be static. Statics outlive
  // a run of the test, which is why the list is cleared below.
  static std::vector<std::pair<std::string, int>> seen;
  static dwLight* watched;
  seen.clear();
  watched = &lamp;
  g_dModDrawNode = [](dwNode* n, uint32_t) {
    // The enabled state is noted at the moment of drawing, because the walk changes it from cell
    // to cell and restores it at the end.
    seen.push_back({n->desc, watched->enabled});
    return 0;
  };
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  dwCameraRenderSoftware(camera, 0);
  for (const auto& [name, enabled] : seen) {
    const bool near = name == "c5r5" || name == "c5r6" || name == "c5r7" || name == "c4r6" || name == "c6r6";
    EXPECT_EQ(enabled, near ? 1 : 0) << name;
  }
  EXPECT_EQ(lamp.enabled, 1) << "every light is enabled again after the walk";
  // The light arrays live on this function's stack while the world belongs to the fixture, so they
  // are unhooked before the function returns.
  w->lightCount = 0;
  w->lightNodes = nullptr;
  w->lightRecords = nullptr;
}

class VirtualTiler : public CameraTest {};

TEST_F(VirtualTiler, OutsideTheGridOnlyTheEdgeStaticsRepeat) {
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 400, -400);
  dwWorldSetPartition(world, 100, -100);
  std::vector<dwNode*> nodes;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      std::string name = "c" + std::to_string(column) + "r" + std::to_string(row);
      dwNode* n = Boxed(name.c_str(), {-10, 0, -10}, {10, 2, 10});
      // Each box stands at the centre of its cell and reaches 10 units to each side, so it stays
      // clear of the cell borders.
      dwObject3DTranslate(n, column * 100.0f + 50.0f, 0, -(row * 100.0f + 50.0f));
      nodes.push_back(n);
    }
  dwNodeUpdateQueued();
  for (dwNode* n : nodes) dwWorldAddChild(world, n);
  dwNodeUpdateQueued();
  // The partition becomes virtual after the sixteen boxes have joined and before the jeep does.
  // This order decides which nodes count as statics of the edge cells.
  dwWorldSetVirtualPartition(world, 1);
  dwNodeUpdateQueued();
  dwNode* moving = Boxed("jeep", {-2, 0, -2}, {2, 2, 2});
  // This place is in column 1, row 3, an edge cell as well, but 540 units from the first camera,
  // which is given a reach of 300.
  dwObject3DTranslate(moving, 150, 0, -390);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, moving);
  dwNodeUpdateQueued();

  // South of the grid, looking north into it.
  dwNode* camera = Camera(world, 150, 10, 150, 0, 300);
  dwCameraSetObjectHSETest(0);
  dwCameraRenderSoftware(camera, 0);
  int repeats = 0;
  for (const Drawn& d : DrawnNodes()) {
    if (d.name == "c1r0") ++repeats;
  }
  EXPECT_GE(repeats, 2) << "the edge cell is drawn at its own place and repeated";
  EXPECT_EQ(Find("jeep"), nullptr) << "the jeep is far";
  EXPECT_NEAR(Rec(camera)->worldPosition.z, 150.0f, 1e-4f) << "the frame is back without offset";
  EXPECT_NEAR(Rec(camera)->worldPosition.x, 150.0f, 1e-4f);

  // A node that joins an edge cell later is not among its statics.
  DrawnNodes().clear();
  // The jeep now stands in the cell of c1r0. From z 350 a reach of 300 ends at z 50, short of the
  // grid's edge at 0, so whatever is drawn of that cell comes from a repeat.
  dwObject3DTranslate(moving, 150, 0, -50);
  dwNodeUpdateQueued();
  dwCameraSetTranslate(camera, 150, 10, 350);
  dwCameraRenderSoftware(camera, 0);
  EXPECT_EQ(Find("jeep"), nullptr) << "out of reach, the edge cell only shows repeated";
  EXPECT_NE(Find("c1r0"), nullptr);
}

}  // namespace

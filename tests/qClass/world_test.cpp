// World nodes: the partition grid, the cells that hold nodes by their boxes,
// virtual partitions, and the fog pushed to the model system.
#include <cstring>

#include "scene_fixture.h"
#include "qRender.h"

namespace {
using namespace scene_test;

class SceneWorlds : public Scene {};

TEST_F(SceneWorlds, GridOfTenByTenAndTheClampedLookup) {
  dwNode* w = GridWorld();
  EXPECT_EQ(World(w)->columns, 10);
  EXPECT_EQ(World(w)->rows, 10);
  // The grid runs to positive x and negative z. Points outside are pulled to the nearest edge
  // cell: x = 1050 gives column 9, z = 20 gives row 0. Inside, (450, -550) falls in column 4, row
  // 5.
  struct Point {
    float x, z;
    int column, row;
  } points[] = {{50, -50, 0, 0}, {1050, 20, 9, 0}, {-30, -999, 0, 9}, {450, -550, 4, 5}, {999.95f, -1200, 9, 9}};
  for (const Point& p : points) {
    // Neither a cell index nor the -1 used for no cell, so an output that was never written fails
    // the comparison.
    int c = -2, r = -2;
    EXPECT_EQ(dclsWorldCellClamped(w, p.x, p.z, &c, &r), 0);
    EXPECT_EQ(c, p.column) << p.x << "," << p.z;
    EXPECT_EQ(r, p.row) << p.x << "," << p.z;
  }
  dwPartitionCell* cell = dwWorldGetCell(w, 3, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_FLOAT_EQ(cell->cornerX, 300.0f);
  EXPECT_FLOAT_EQ(cell->cornerZ, -200.0f);
  // Rows run towards negative z, so the corner at -200 is the upper limit of the box and -300 the
  // lower.
  EXPECT_FLOAT_EQ(cell->box[2], -300.0f);
  EXPECT_FLOAT_EQ(cell->box[5], -200.0f);
  EXPECT_EQ(cell->visibilityMask, 0xFFFFFFFFu);
  // Unlike the clamped lookup, this one gives null for a column past the last, 9.
  EXPECT_EQ(dwWorldGetCell(w, 10, 0), nullptr);
}

TEST_F(SceneWorlds, ExtentsThatAreNoMultipleOfTheCellAddAColumnAndARow) {
  dwNode* w = dwWorldNew();
  dwWorldSetExtents(w, 1050, -1001);
  EXPECT_EQ(dwWorldSetPartition(w, 100, -100), 0);
  // 1050 / 100 is 10.5 and 1001 / 100 is 10.01; both are rounded up to 11, so even a remainder of
  // one unit gets its own row.
  EXPECT_EQ(World(w)->columns, 11);
  EXPECT_EQ(World(w)->rows, 11);
}

// Sizes that make no grid are refused and keep the grid there was.
TEST_F(SceneWorlds, PartitionWithoutCellsIsRefused) {
  dwNode* w = GridWorld();
  // Zero sizes, sizes with the wrong sign (x must be positive, z negative), sizes far too small
  // for the extents, and NaN, which fails every ordered comparison and so can slip past a plain
  // "not greater than zero" test.
  const float sizes[][2] = {{0, -100}, {100, 0}, {100, 100}, {-100, -100}, {0.01f, -0.01f}, {NAN, -100}};
  for (const auto& s : sizes) {
    EXPECT_EQ(dwWorldSetPartition(w, s[0], s[1]), 1) << s[0] << " x " << s[1];
    // The same world serves all the sizes, so a grid damaged by one refusal would show at once.
    EXPECT_EQ(World(w)->columns, 10);
    EXPECT_FLOAT_EQ(World(w)->cellSizeX, 100.0f);
  }
}

TEST_F(SceneWorlds, PartitionIsRefusedWhileCellsHoldNodes) {
  dwNode* w = GridWorld();
  dwWorldAddChild(w, BoxedObject("hut", {10, 0, -30}, {20, 5, -20}));
  // Works out the hut's box, by which the world puts it into a cell.
  dwNodeUpdateQueued();
  // The signs are right and the size is sensible, so the hut in its cell is the only ground for
  // the refusal.
  EXPECT_EQ(dwWorldSetPartition(w, 50, -50), 1);
  EXPECT_EQ(World(w)->columns, 10);
}

// Where a node of a given box goes: a cell, or the direct children.
struct PlaceCase {
  const char* name;
  // The nodes are not moved, so these corners are also world coordinates.
  qVec3 lo, hi;
  bool landmark;
  int column, row;   // -1, -1: direct child
};

TEST_F(SceneWorlds, NodesGoToTheCellOfTheirBox) {
  // The tolerance is an eighth of the cell size, 12.5 for cells of 100. A box to x = 210 passes
  // the border at 200 by 10 and stays in column 1; one to 230 passes it by 30 and becomes a direct
  // child. The same holds at the edge of the world: -5 is let in, -20 is not. A landmark never
  // goes into a cell.
  const PlaceCase cases[] = {
      {"inside one cell", {110, 0, -190}, {190, 10, -110}, false, 1, 1},
      {"straddles by less than an eighth", {150, 0, -150}, {210, 10, -120}, false, 1, 1},
      {"straddles by more than an eighth", {150, 0, -150}, {230, 10, -120}, false, -1, -1},
      {"landmark inside one cell", {110, 0, -190}, {190, 10, -110}, true, -1, -1},
      {"reaches out of the world", {-20, 0, -50}, {10, 5, -40}, false, -1, -1},
      {"edge within the tolerance", {-5, 0, -50}, {10, 5, -40}, false, 0, 0},
  };
  for (const PlaceCase& c : cases) {
    dwNode* w = GridWorld();
    dwNode* n = BoxedObject(c.name, c.lo, c.hi);
    dwNodeSetLandmark(n, c.landmark);
    // The box must be worked out and the landmark flag set before the node is added, because both
    // decide its place.
    dwNodeUpdateQueued();
    EXPECT_EQ(dwWorldAddChild(w, n), 0) << c.name;
    EXPECT_EQ(n->cellColumn, c.column) << c.name;
    EXPECT_EQ(n->cellRow, c.row) << c.name;
    if (c.column < 0) {
      EXPECT_TRUE(IsChild(w, n)) << c.name;
    } else {
      EXPECT_TRUE(InCell(w, n, c.column, c.row)) << c.name;
      EXPECT_FALSE(IsChild(w, n)) << c.name;
    }
    // Whether it sits in a cell or among the direct children, the node has the world as its one
    // parent.
    ASSERT_EQ(n->parentCount, 1);
    EXPECT_EQ(n->parents[0], w);
    // Each case makes its own world, so the nodes are given back before the next one. w and n must
    // not be used after this.
    dwNodeDeleteAll();
  }
}

TEST_F(SceneWorlds, CellsHoldTheRightNodesAfterMoves) {
  dwNode* w = GridWorld();
  dwNode* truck = BoxedObject("truck", {-5, 0, -5}, {5, 3, 5});
  dwObject3DTranslate(truck, 50, 0, -50);
  dwNodeUpdateQueued();
  dwWorldAddChild(w, truck);
  ASSERT_TRUE(InCell(w, truck, 0, 0));

  // Column 3 covers x 300 to 400 and row 7 covers z -700 to -800.
  dwObject3DTranslate(truck, 350, 0, -750);
  EXPECT_TRUE(InCell(w, truck, 0, 0)) << "nothing moves before the queue is drained";
  dwNodeUpdateQueued();
  EXPECT_FALSE(InCell(w, truck, 0, 0));
  EXPECT_TRUE(InCell(w, truck, 3, 7));
  // Moving on must also lower the count of the cell that was left.
  EXPECT_EQ(dwWorldGetCell(w, 0, 0)->nodeCount, 0);

  dwObject3DTranslate(truck, 400, 0, -700);   // onto the corner of four cells, within the tolerance
  dwNodeUpdateQueued();
  // The box reaches 5 to each side of the borders, below the 12.5 allowed. The centre decides: 400
  // / 100 gives column 4 and 700 / 100 gives row 7.
  EXPECT_TRUE(InCell(w, truck, 4, 7));
  dwObject3DScale(truck, 4, 1, 4);             // now it reaches well into the neighbours
  dwNodeUpdateQueued();
  EXPECT_TRUE(IsChild(w, truck));
  // A column of -1 marks a direct child of the world.
  EXPECT_EQ(truck->cellColumn, -1);

  // Still scaled, the truck spans 430 to 470 and fits into column 4 again.
  dwObject3DTranslate(truck, 450, 0, -750);
  dwNodeUpdateQueued();
  EXPECT_TRUE(InCell(w, truck, 4, 7));
  EXPECT_FALSE(IsChild(w, truck));
  // Going from cell to direct child and back must not leave a second link to the world.
  EXPECT_EQ(truck->parentCount, 1);
}

TEST_F(SceneWorlds, ChildOfAMovedParentChangesTheParentsCell) {
  dwNode* w = GridWorld();
  dwNode* convoy = dwObject3DNew();
  dwNode* tank = BoxedObject("tank", {-5, 0, -5}, {5, 3, 5});
  // The convoy has no model, so its box, and with it its cell, comes from the tank alone.
  dwObject3DAddChild(convoy, tank);
  dwObject3DTranslate(convoy, 150, 0, -150);
  dwNodeUpdateQueued();
  dwWorldAddChild(w, convoy);
  ASSERT_TRUE(InCell(w, convoy, 1, 1));
  dwObject3DTranslate(tank, 100, 0, 0);       // the child moves the parent's box
  dwNodeUpdateQueued();
  // The convoy itself stays at x = 150, but its box now runs from 245 to 255, which is column 2.
  EXPECT_TRUE(InCell(w, convoy, 2, 1));
}

TEST_F(SceneWorlds, CellBoundsSpanTheirNodesInHeight) {
  dwNode* w = GridWorld();
  dwNode* low = BoxedObject("low", {110, -2, -190}, {120, 1, -180});
  dwNode* high = BoxedObject("high", {150, 0, -150}, {160, 9, -140});
  dwNodeUpdateQueued();
  dwWorldAddChild(w, low);
  dwWorldAddChild(w, high);
  // Adding a node only queues the world; the bounds of the cell are worked out by the next update.
  EXPECT_TRUE(w->flags & dwFlag::queued);
  dwNodeUpdateQueued();
  dwPartitionCell* cell = dwWorldGetCell(w, 1, 1);
  EXPECT_TRUE(cell->flags & dwCellFlag::sphere_valid);
  EXPECT_FALSE(cell->flags & dwCellFlag::queued);
  // Only the height comes from the nodes: -2 from low and 9 from high. In x the box keeps the
  // cell's own 100 to 200, not the nodes' 110 to 160.
  EXPECT_FLOAT_EQ(cell->box[1], -2.0f);
  EXPECT_FLOAT_EQ(cell->box[4], 9.0f);
  EXPECT_FLOAT_EQ(cell->box[0], 100.0f);
  EXPECT_FLOAT_EQ(cell->box[3], 200.0f);
  // Halfway between -2 and 9.
  EXPECT_FLOAT_EQ(cell->sphereCentre.y, 3.5f);
}

TEST_F(SceneWorlds, WorldWithNodesInItsCellsCannotBeDeleted) {
  dwNode* w = GridWorld();
  dwNode* n = BoxedObject("hut", {10, 0, -30}, {20, 5, -20});
  dwNodeUpdateQueued();
  dwWorldAddChild(w, n);
  // Nodes in cells are not counted as children, so the deletion must look at the cells too and not
  // rely on this count.
  EXPECT_EQ(w->childCount, 0);
  EXPECT_EQ(dwNodeDelete(w), 1);
  EXPECT_EQ(dwWorldDeleteChild(w, n), 0);
  EXPECT_EQ(n->parentCount, 0);
  EXPECT_EQ(dwNodeDelete(w), 0);
}

TEST_F(SceneWorlds, DeletingANodeThatIsNotInItsCellIsRefused) {
  dwNode* w = GridWorld();
  dwNode* n = dwObject3DNew();
  // Set by hand: the node claims cell (2, 2) without having been added, so the lookup there finds
  // nothing to remove.
  n->cellColumn = 2;
  n->cellRow = 2;
  EXPECT_EQ(dwWorldDeleteChild(w, n), 1);
  EXPECT_TRUE(Traced("ERROR deleting child node"));
}

TEST_F(SceneWorlds, FogReachesTheModelSystemWhenTheWorldIsUpdated) {
  dwNode* w = GridWorld();
  // Takes care of the first update, so that what arrives later comes from the setters below.
  dwNodeUpdateQueued();
  dwWorldSetFogState(w, 1);
  dwWorldSetFogColor(w, 0.2f, 0.4f, 0.6f);
  dwWorldSetFogRange(w, 100, 900);
  dwWorldSetFogAltitude(w, 800, 50);
  // Fetched once and read after each update, so it must point at the live settings.
  const dModFogSettings* fog = dModGetFogSettings();
  EXPECT_FLOAT_EQ(fog->fogNear, 500.0f) << "setters only mark the world";
  dwNodeUpdateQueued();
  EXPECT_EQ(fog->enabled, 1);
  // State 1 is linear fog and state 2 is fog that is not linear; state 0 turns it off.
  EXPECT_EQ(fog->linear, 1);
  EXPECT_FLOAT_EQ(fog->colour[1], 0.4f);
  EXPECT_FLOAT_EQ(fog->appliedColour[2], 0.6f);
  EXPECT_FLOAT_EQ(fog->fogNear, 100.0f);
  EXPECT_FLOAT_EQ(fog->fogFar, 900.0f);
  EXPECT_FLOAT_EQ(fog->altitudeHigh, 800.0f);
  EXPECT_FLOAT_EQ(fog->altitudeLow, 50.0f);
  EXPECT_FLOAT_EQ(fog->density, 2.0f) << "the density was not changed";
  // The push clears the marks, so an unchanged world has nothing left to send.
  EXPECT_EQ(World(w)->environmentDirty, 0u);

  dwWorldSetFogState(w, 0);
  dwNodeUpdateQueued();
  EXPECT_EQ(fog->enabled, 0);
  // Switching off pushes a density of 0 in place of the world's own value.
  EXPECT_FLOAT_EQ(fog->density, 0.0f);
  dwWorldSetFogState(w, 2);
  dwNodeUpdateQueued();
  EXPECT_EQ(fog->enabled, 1);
  EXPECT_EQ(fog->linear, 0);
}

TEST_F(SceneWorlds, WithTwoWorldsAnUpdateOfEitherPushesItsWholeFog) {
  dwNode* a = GridWorld("a");
  dwNode* b = GridWorld("b");
  dwWorldSetFogRange(a, 10, 20);
  dwWorldSetFogDensity(a, 0.5f);
  dwWorldSetFogRange(b, 30, 40);
  dwWorldSetFogDensity(b, 0.25f);
  dwNodeUpdateQueued();
  // There is one set of fog settings for both worlds. Pushing the changed colour alone could leave
  // the other world's range and density in force.
  dwWorldSetFogColor(a, 1, 1, 1);     // one bit on a
  dwNodeUpdateQueued();
  const dModFogSettings* fog = dModGetFogSettings();
  EXPECT_FLOAT_EQ(fog->fogNear, 10.0f) << "a pushed its range too";
  EXPECT_FLOAT_EQ(fog->density, 0.5f);
  dwWorldSetFogColor(b, 0, 0, 0);
  dwNodeUpdateQueued();
  // The range was 10 after a's push, so only a whole push from b can bring 30.
  EXPECT_FLOAT_EQ(fog->fogNear, 30.0f);
  EXPECT_FLOAT_EQ(fog->density, 0.25f);
}

TEST_F(SceneWorlds, DecFeatureCountStopsAt255) {
  dwNode* w = GridWorld();
  EXPECT_EQ(World(w)->maxDecFeatures, 16);
  dwWorldSetPartitionMaxDECFeatureCount(w, 300);
  // 300 is cut to the limit and traced. Wrapping in a byte would have given 44.
  EXPECT_EQ(World(w)->maxDecFeatures, 255);
  EXPECT_TRUE(Traced("overflow limit at 255"));
}

TEST_F(SceneWorlds, VirtualPartitionGathersTheEdgeCells) {
  dwNode* w = dwWorldNew();
  // Without a grid there is nothing to gather, and the call answers 5.
  EXPECT_EQ(dwWorldSetVirtualPartition(w, 1), 5);
  EXPECT_TRUE(Traced("NULL area partitions encountered"));
  // A grid of three by three has a single inner cell, (1, 1); the other eight lie on the edge.
  dwWorldSetExtents(w, 300, -300);
  dwWorldSetPartition(w, 100, -100);
  dwNode* edge1 = BoxedObject("edge1", {10, 0, -30}, {20, 5, -20});
  dwNode* edge2 = BoxedObject("edge2", {30, 0, -30}, {40, 5, -20});
  dwNode* centre = BoxedObject("centre", {110, 0, -130}, {120, 5, -120});
  dwNodeUpdateQueued();
  for (dwNode* n : {edge1, edge2, centre}) dwWorldAddChild(w, n);
  EXPECT_EQ(dwWorldSetVirtualPartition(w, 1), 0);
  EXPECT_TRUE(InCell(w, centre, 1, 1)) << "inner cells keep their nodes";
  ASSERT_EQ(edge1->parentCount, 1);
  dwNode* statics = edge1->parents[0];
  EXPECT_STREQ(statics->desc, "VAP_statics");
  EXPECT_EQ(edge2->parents[0], statics);
  // The gathering node takes the place of edge1 and edge2 in their cell (0, 0), and they hang
  // under it.
  EXPECT_TRUE(InCell(w, statics, 0, 0));
  int gathered = 0;
  dwListFindByName("VAP_statics", DW_LIST_ALL);
  while (dwListFindByName(nullptr, DW_LIST_ALL)) ++gathered;
  // Only the results of the calls with a null name are counted, which carry on the search begun
  // with the name.
  EXPECT_EQ(gathered, 1);
}

TEST_F(SceneWorlds, FogIsSavedAndRestoredByWorldName) {
  dwNode* w = GridWorld("Sibir");
  dwWorldSetFogState(w, 1);
  dwWorldSetFogColor(w, 0.1f, 0.2f, 0.3f);
  dwWorldSetFogRange(w, 11, 22);
  dwWorldSetFogAltitude(w, 44, 33);
  dwWorldSetFogDensity(w, 0.5f);
  uint8_t chunk[DW_WORLD_SAVE_CHUNK_SIZE];
  dclsWorldEncodeChunk(World(w), chunk);
  uint32_t state;
  // The state is in the first four bytes. memcpy reads it without assuming that the byte array is
  // aligned for a 32-bit value.
  std::memcpy(&state, chunk, 4);
  EXPECT_EQ(state, 1u);

  // Other values are set and pushed, so a restore that does nothing cannot pass.
  dwWorldSetFogState(w, 0);
  dwWorldSetFogRange(w, 0, 0);
  dwNodeUpdateQueued();
  EXPECT_EQ(dclsWorldRestoreChunk("Elsewhere", chunk, sizeof(chunk)), 1);
  float n = -1, f = -1;
  dwWorldGetFogRange(w, &n, &f);
  // The far range stays at the 0 set above instead of the saved 22.
  EXPECT_FLOAT_EQ(f, 0.0f) << "a chunk of an unknown world changes nothing";
  EXPECT_EQ(dclsWorldRestoreChunk("Sibir", chunk, 20), 1) << "a short chunk is refused";

  EXPECT_EQ(dclsWorldRestoreChunk("Sibir", chunk, sizeof(chunk)), 0);
  int s = -1;
  dwWorldGetFogState(w, &s);
  dwWorldGetFogRange(w, &n, &f);
  float up = 0, low = 0;
  dwWorldGetFogAltitude(w, &up, &low);
  EXPECT_EQ(s, 1);
  EXPECT_FLOAT_EQ(n, 11.0f);
  EXPECT_FLOAT_EQ(f, 22.0f);
  EXPECT_FLOAT_EQ(up, 44.0f);
  EXPECT_FLOAT_EQ(low, 33.0f);
  // The restore marks all the fog, so the next update has the whole of it to push.
  EXPECT_EQ(World(w)->environmentDirty & dwWorldDirty::all_fog, dwWorldDirty::all_fog);
}

}  // namespace

// Terrain patches: outlines cut out of the terrain nodes of a partition cell.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../qClass/scene_fixture.h"
#include "qGeometry.h"
#include "qImage.h"

namespace {

using scene_test::Scene;
using scene_test::Traced;

// Ground squares of 10 x 10 at height 0, counter-clockwise seen from above.
Material* GroundMaterial() {
  Material t{};
  dModMaterialDefaults(&t);
  t.flags |= MATL_TEXTURED;
  t.texture = qImgTextureAdd("ground");
  return dModMaterialFindOrAdd(&t);
}

// Each pair names the corner with the smallest x and the largest z; the square runs from there to
// x + size and z - size. The corners go round counter-clockwise in the (x, -z) plane, so
// GroundArea gives +100 for a 10 by 10 square and a negative area after a cut means a flipped
// piece.
Model3D* GroundModel(const std::vector<std::pair<float, float>>& corners, float size = 10.0f) {
  Model3D* m = dModModelNew();
  Material* material = GroundMaterial();
  uint8_t surface[4] = {0, 0xFF, 0xFF, 0xFF};
  for (auto [x, z] : corners) {
    qVec3 v[4] = {{x, 0, z}, {x + size, 0, z}, {x + size, 0, z - size}, {x, 0, z - size}};
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    dModPolygonAdd(m, 4, v, uv, 0, nullptr, nullptr, material, 0, 0, surface);
  }
  return m;
}

// Takes x from the sine and z from the cosine, which starts at the largest z and runs
// counter-clockwise in (x, -z), the same way round as the squares. GroundArea of an outline is
// therefore positive: 6 points at radius 2 enclose about 10.39.
std::vector<float> Circle(float cx, float cz, float radius, int n) {
  std::vector<float> pts;
  for (int k = 0; k < n; ++k) {
    float a = 6.2831853f * float(k) / float(n);
    pts.insert(pts.end(), {cx + radius * std::sin(a), 0.0f, cz + radius * std::cos(a)});
  }
  return pts;
}

// Shoelace sum over (x, -z), with j trailing i and starting at n - 1 so that the closing edge is
// counted. A positive result means counter-clockwise from above; the height is ignored.
double GroundArea(const float* world, int n) {
  double a = 0.0;
  for (int i = 0, j = n - 1; i < n; j = i++)
    a += double(world[3 * j]) * -world[3 * i + 2] - double(world[3 * i]) * -world[3 * j + 2];
  return a * 0.5;
}

// Signed areas of a model's polygons in the ground plane (x, -z).
std::vector<double> PolygonAreas(const Model3D* m) {
  std::vector<double> areas;
  for (int k = 0; k < m->polygonCount; ++k) {
    const Model3DPolygon& p = m->polygons[k];
    int n = int(p.info & M3D_POLY_COUNT_MASK);
    std::vector<float> pts;
    // Copies the indexed vertices out to three floats a point, the layout GroundArea reads.
    for (int i = 0; i < n; ++i) pts.insert(pts.end(), {m->vertices[p.vertices[i]].x, 0.0f, m->vertices[p.vertices[i]].z});
    areas.push_back(GroundArea(pts.data(), n));
  }
  return areas;
}

double Sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

// Each test starts with one modifiable terrain node of four 10 by 10 squares, covering x 0..20 and
// z 0..-20 and so 400 units of ground, and with a new patch record. The outlines stay within x
// 0..50 and z 0..-50 and are cut against the cell that Cell() returns.
class TerrainPatch : public Scene {
 protected:
  dwNode* world = nullptr;
  dwNode* ground = nullptr;
  PatchRecord* record = nullptr;

  int PoolSize() const override { return 64; }

  void SetUp() override {
    Scene::SetUp();
    qImgTextureDirReset(0);
    world = dwWorldNew();
    dwWorldSetExtents(world, 100.0f, -100.0f);
    dwWorldSetPartition(world, 50.0f, -50.0f);
    ground = Terrain({{0, 0}, {10, 0}, {0, -10}, {10, -10}});
    qGeoSetFeatureWorld(world);
    record = patch_new();
  }
  // The record goes first, while the nodes its pairs may name still stand, and the feature world
  // is cleared so that the next test cannot pick up this one's world.
  void TearDown() override {
    patch_free(record);
    qGeoSetFeatureWorld(nullptr);
    Scene::TearDown();
    qImgTerm();
  }

  // The nodes that the tests expect to be cut are all marked modifiable, here or by hand.
  dwNode* Terrain(const std::vector<std::pair<float, float>>& corners, float size = 10.0f) {
    dwNode* n = dwObject3DNew();
    dwNodeSetModel(n, GroundModel(corners, size));
    dwNodeSetCanModify(n, 1);
    dwWorldAddChild(world, n);
    return n;
  }
  dwPartitionCell* Cell() { return dwWorldGetCell(world, 0, 0); }
};

TEST_F(TerrainPatch, SmallOutlineInsideOneSquareLeavesARingOfCounterClockwiseTriangles) {
  std::vector<float> outline = Circle(5, -5, 2, 6);
  ASSERT_EQ(ClipPatch(6, outline.data(), Cell(), record), 1);
  ASSERT_EQ(record->entryCount, 1);
  ASSERT_EQ(record->entries[0].pairCount, 1);
  EXPECT_EQ(record->entries[0].pairs[0].node, ground);
  const Model3D* cut = record->entries[0].pairs[0].model;
  // Three squares stay whole, and the cut one becomes a ring with one triangle for each of its 4
  // corners and each of the 6 outline points: 13 polygons.
  EXPECT_EQ(cut->polygonCount, 3 + 4 + 6);
  std::vector<double> areas = PolygonAreas(cut);
  for (double a : areas) EXPECT_GT(a, 0.0);
  EXPECT_NEAR(Sum(areas), 400.0 - GroundArea(outline.data(), 6), 1e-2);
  EXPECT_EQ(ground->model->polygonCount, 4) << "the terrain keeps its model until the patch is applied";
}

// The outline surrounds (10, -10), the corner where the four squares meet, so each square loses a
// different piece. The hole is an octagon of radius 4, about 45.25 units, which leaves about
// 354.75 of the 400.
TEST_F(TerrainPatch, OutlineAcrossSquaresConservesTheGroundLeftAndGrowsAtTheCrossings) {
  std::vector<float> outline = Circle(10.7f, -9.3f, 4, 8);
  double hole = GroundArea(outline.data(), 8);
  ASSERT_EQ(ClipPatch(8, outline.data(), Cell(), record), 1);
  const Model3D* cut = record->entries[0].pairs[0].model;
  std::vector<double> areas = PolygonAreas(cut);
  for (double a : areas) EXPECT_GT(a, 0.0);
  EXPECT_NEAR(Sum(areas), 400.0 - hole, 0.05);
  EXPECT_GT(record->outlineCount, 8) << "the points where the outline crosses the squares' edges join it";
  // Crossing points lie on the outline's own edges, so adding them raises the count but must not
  // change the area.
  EXPECT_NEAR(GroundArea(record->outline, record->outlineCount), hole, 0.05);
}

TEST_F(TerrainPatch, PiecesKeepTheSourceTextureMapping) {
  std::vector<float> outline = Circle(10.7f, -9.3f, 4, 8);
  ASSERT_EQ(ClipPatch(8, outline.data(), Cell(), record), 1);
  const Model3D* cut = record->entries[0].pairs[0].model;
  for (int k = 0; k < cut->polygonCount; ++k) {
    const Model3DPolygon& p = cut->polygons[k];
    ASSERT_NE(p.uvs, nullptr);
    for (int i = 0; i < int(p.info & M3D_POLY_COUNT_MASK); ++i) {
      const qVec3& v = cut->vertices[p.vertices[i]];
      // Each square maps u along x and v along -z from its own corner.
      float u = (v.x - 10.0f * std::floor(v.x / 10.0f - 1e-4f)) / 10.0f;
      // The small step before the floor puts a point on a far edge into the square it closes: at
      // -z = 10 the floor of 0.9999 is 0, so the value is 1 and not 0.
      float vv = (-v.z - 10.0f * std::floor(-v.z / 10.0f - 1e-4f)) / 10.0f;
      // Adding 1 and taking the remainder folds 0 and 1 together. A vertex at x = 10 comes out as
      // 1 above, while a piece of the square to its right stores 0 there; both compare as 0.
      EXPECT_NEAR(std::fmod(p.uvs[2 * i] + 1.0f, 1.0f), std::fmod(u + 1.0f, 1.0f), 2e-3) << k << "/" << i;
      EXPECT_NEAR(std::fmod(p.uvs[2 * i + 1] + 1.0f, 1.0f), std::fmod(vv + 1.0f, 1.0f), 2e-3) << k << "/" << i;
    }
  }
}

// The small square spans x 40..42 and z -40..-42, wholly inside the outline of radius 5. Its node
// still gets a pair, with a model of no polygons, so that applying the patch can empty the node.
TEST_F(TerrainPatch, ASquareInsideTheOutlineDisappears) {
  dwNode* small = Terrain({{40, -40}}, 2.0f);
  std::vector<float> outline = Circle(41, -41, 5, 8);
  ASSERT_EQ(ClipPatch(8, outline.data(), Cell(), record), 1);
  ASSERT_EQ(record->entries[0].pairCount, 1) << "the far ground node gets no pair";
  EXPECT_EQ(record->entries[0].pairs[0].node, small);
  EXPECT_EQ(record->entries[0].pairs[0].model->polygonCount, 0);
}

TEST_F(TerrainPatch, AnOutlineTouchingAVetoingNodeIsRefused) {
  dwNode* bowl = dwObject3DNew();
  dwNodeSetModel(bowl, GroundModel({{4, -4}}, 2.0f));
  dwNodeSetClipTo(bowl, 1);
  dwWorldAddChild(world, bowl);
  // Counted after the bowl's own model is made, so that a difference can only come from the clip.
  // The ground under the same outline could be cut, but one vetoing node refuses the whole patch.
  int modelsBefore = dModModelsUsed();
  std::vector<float> outline = Circle(5, -5, 3, 8);
  EXPECT_EQ(ClipPatch(8, outline.data(), Cell(), record), 0);
  EXPECT_EQ(record->entryCount, 0);
  EXPECT_EQ(dModModelsUsed(), modelsBefore) << "a refused patch leaves no models behind";
}

TEST_F(TerrainPatch, ApplySwapsTheModelsAndCountsTheFeature) {
  Model3D* old = ground->model;
  std::vector<float> outline = Circle(5, -5, 2, 6);
  ASSERT_EQ(ClipPatch(6, outline.data(), Cell(), record), 1);
  // The new model has to be read before patch_apply, which empties the pairs.
  Model3D* cut = record->entries[0].pairs[0].model;
  int used = dModModelsUsed();
  patch_apply(record);
  EXPECT_EQ(ground->model, cut);
  EXPECT_EQ(dModModelsUsed(), used - 1) << "the old model had no other user";
  EXPECT_NE(dModModelIndex(old), -1);
  EXPECT_EQ(Cell()->decFeatureCount, 1);
  EXPECT_EQ(record->entries[0].pairCount, 0);
}

TEST_F(TerrainPatch, FeatureNodesTakeTheTerrainZoneAndVetoLaterPatches) {
  dwNodeSetZone(ground, 7);
  std::vector<float> outline = Circle(5, -5, 2, 6);
  ASSERT_EQ(ClipPatch(6, outline.data(), Cell(), record), 1);
  dwNode* node = nullptr;
  Model3D* model = patch_new_model_node(&record->entries[0], world, &node);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(node->zone, 7);
  EXPECT_TRUE(node->flags & dwFlag::clip_to);
  // Two points enclose nothing, so the call must fail with -1 and a report, and the same model
  // must still accept the full outline afterwards.
  EXPECT_EQ(generate_polygon(model, 2, outline.data(), nullptr, nullptr), -1);
  EXPECT_TRUE(Traced("Attempting to generate polygon with (2) vertices"));
  EXPECT_EQ(generate_polygon(model, 6, record->outline, nullptr, nullptr), 0);
  // The feature's model has to be on its node before the second clip, because it is this polygon,
  // on a node flagged clip_to, that refuses the cut.
  dwNodeSetModel(node, model);
  patch_apply(record);
  // A second record keeps this attempt apart from the applied one. TearDown frees only the
  // fixture's record, so this one is freed here.
  PatchRecord* again = patch_new();
  EXPECT_EQ(ClipPatch(6, outline.data(), Cell(), again), 0) << "the feature's own polygon vetoes a second cut";
  patch_free(again);
}

TEST_F(TerrainPatch, TilesPlacedByPositionAreCutWhereTheyStand) {
  // A second tile sharing no model, moved to (30, 0, -30): its square spans
  // x 30..40 and z -30..-40.
  dwNode* tile = dwObject3DNew();
  dwNodeSetModel(tile, GroundModel({{0, 0}}));
  dwNodeSetCanModify(tile, 1);
  dwObject3DTranslate(tile, 30.0f, 0.0f, -30.0f);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, tile);
  // World coordinates: the centre (35, -35) is (5, -5) in the tile's frame once its position (30,
  // -30) is taken off.
  std::vector<float> outline = Circle(35, -35, 2, 6);
  ASSERT_EQ(ClipPatch(6, outline.data(), Cell(), record), 1);
  ASSERT_EQ(record->entries[0].pairs[0].node, tile);
  const Model3D* cut = record->entries[0].pairs[0].model;
  EXPECT_EQ(cut->polygonCount, 4 + 6);
  for (int i = 0; i < cut->vertexCount; ++i) {
    EXPECT_GE(cut->vertices[i].x, -1e-4f);
    EXPECT_LE(cut->vertices[i].x, 10.0f + 1e-4f) << "the cut model stays in the tile's own frame";
  }
  // Moving a shape does not change its area, so the outline's area in world coordinates can be set
  // against the model's in its own frame.
  EXPECT_NEAR(Sum(PolygonAreas(cut)), 100.0 - GroundArea(outline.data(), 6), 1e-2);
}

// Bad input gives -1, which keeps it apart from the 0 of a vetoed patch and the 1 of a finished
// cut.
TEST_F(TerrainPatch, MissingPartitionOrOutlineIsReported) {
  std::vector<float> outline = Circle(5, -5, 2, 6);
  EXPECT_EQ(ClipPatch(6, outline.data(), nullptr, record), -1);
  EXPECT_EQ(ClipPatch(6, nullptr, Cell(), record), -1);
  EXPECT_TRUE(Traced("Null Area Partition"));
}

// Untextured pieces of many craters must not fill the material table, whose
// exhaustion stops the engine.
TEST(RandomColourMaterial, ChannelsStayInTheByteRangeAndTheColoursAreFew) {
  // A plain TEST has no fixture to run the suite's set-up, so it is called by hand before the
  // model tables are made.
  scene_test::Scene::SetUpTestSuite();
  dModInit();
  dModArraysAlloc();
  const int before = dModMaterialsUsed();
  for (int i = 0; i < 5000; ++i) {
    Material* m = random_color_material();
    ASSERT_NE(m, nullptr);
    for (float c : {m->red, m->green, m->blue}) {
      EXPECT_GE(c, 0.0f);
      EXPECT_LE(c, 255.0f);
    }
  }
  // 5000 calls may add at most 512 materials, so the colours have to repeat and equal ones have to
  // share an entry.
  EXPECT_LE(dModMaterialsUsed() - before, 512);
  dModTerm();
}

}  // namespace

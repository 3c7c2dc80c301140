// Craters and quicksand cut into a flat terrain of 100 x 100 cells.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../qClass/scene_fixture.h"
#include "qArchive.h"
#include "qDEClient.h"
#include "qImage.h"
#include "qSave.h"
#include "qrdtext.h"
#include "reader_archive.h"
#include "temp_folder.h"

namespace {

using scene_test::Traced;

// Drives the crater and quicksand calls against a real world and checks what they leave behind.
// The fixture builds four flat ground cells, a test mounts one of the two settings texts with
// Start, and then asks for features by world position. Results are read from the world itself: the
// child nodes that appear, the models swapped into the ground nodes and the counters in the cells.
// Start has to come before Crater, whose default values are taken from what qDecInit has read.
const char kSettings[] = R"((
  CRATER (POINTS 8 DEPTH 2.0 RADIUS 20.0 DEFAULT_TEXTURE "crater"
          TEXTURE_ANIM ("sand" ("crater_sand")))
))";

// Adds the QUICK_SAND block that kSettings lacks. One test relies on that block being absent and
// another on it being present, so the two texts can't be merged.
const char kWithQuickSand[] = R"((
  CRATER (POINTS 8 DEPTH 2.0 RADIUS 20.0 DEFAULT_TEXTURE "crater")
  QUICK_SAND (POINTS 6 DEPTH 1.0 RADIUS 10.0 DEFAULT_TEXTURE (2.0 "qsand1" "qsand2"))
))";

class Craters : public scene_test::Scene {
 protected:
  dwNode* world = nullptr;
  // Filled row by row, so the index is row * 2 + column: ground[0] is the cell at the origin and
  // ground[1] is the sand cell.
  std::vector<dwNode*> ground;
  Material* grass = nullptr;
  Material* sand = nullptr;
  // Must stay declared above dir, which is initialised from it; members are built in the order of
  // their declaration.
  TempFolder temp{"qdec-test"};
  const std::filesystem::path dir = temp.Path();
  std::filesystem::path old;

  int PoolSize() const override { return 256; }

  void SetUp() override {
    Scene::SetUp();
    old = std::filesystem::current_path();
    // The archive and the snapshot are written under bare file names, so the temporary folder has
    // to be the current one before a test begins.
    std::filesystem::current_path(dir);
    qImgTextureDirReset(0);
    qSaveInit();
    world = dwWorldNew();
    dwNodeSetDescription(world, "world");
    dwWorldSetExtents(world, 200.0f, -200.0f);
    // Extents of 200 by -200 in steps of 100 by -100 give two columns and two rows. Rows run
    // towards negative z, so z -150 lies in row 1.
    dwWorldSetPartition(world, 100.0f, -100.0f);
    grass = TexturedMaterial("grass");
    sand = TexturedMaterial("sand");
    // Each cell: one node of 10 x 10 squares of 10 units, grass except the
    // sand cell at column 1, row 0.
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) ground.push_back(Cell(column, row, row == 0 && column == 1 ? sand : grass));
  }
  void TearDown() override {
    // The features are shut down while the world they were cut into still stands, before the scene
    // is torn down.
    qDecShutdown();
    qDecSetWorld(nullptr);
    qRdrDropArchives(1);
    qRdrTerm();
    qSaveTerm();
    Scene::TearDown();
    qImgTerm();
    // Left until the end so that the process is out of the temporary folder before temp is
    // destroyed along with the fixture.
    std::filesystem::current_path(old);
  }

  static Material* TexturedMaterial(const char* texture) {
    Material t{};
    dModMaterialDefaults(&t);
    t.flags |= MATL_TEXTURED;
    t.texture = qImgTextureAdd(texture);
    return dModMaterialFindOrAdd(&t);
  }

  dwNode* Cell(int column, int row, Material* material) {
    Model3D* m = dModModelNew();
    for (int i = 0; i < 10; ++i) {
      for (int k = 0; k < 10; ++k) {
        float x = 100.0f * column + 10.0f * i, z = -100.0f * row - 10.0f * k;
        // The corners run so that the face looks up: the edge (10, 0, 0) crossed with the next
        // edge (0, 0, -10) gives (0, 100, 0).
        qVec3 v[4] = {{x, 0, z}, {x + 10, 0, z}, {x + 10, 0, z - 10}, {x, 0, z - 10}};
        float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        dModPolygonAdd(m, 4, v, uv, 0, nullptr, nullptr, material, 0, 0, nullptr);
      }
    }
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, "ground");
    dwNodeSetModel(n, m);
    dwNodeSetCanModify(n, 1);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
    return n;
  }

  // The archive is mounted before qDecInit, which would otherwise fall back to its built-in
  // defaults. The return type has to stay void because the ASSERT macros return without a value.
  void Start(const char* settings) {
    ASSERT_TRUE(testdata::WriteReaderArchive("qrdr.qbd", "declient.qrd", settings));
    qRdrInit(nullptr);
    ASSERT_TRUE(qRdrAddArchive("qrdr.qbd", 0));
    ASSERT_EQ(qDecInit(world), 0);
  }

  qDecCraterParams Crater(float x, float z, Material* hit = nullptr) {
    qDecCraterParams b{};
    qDecGetCraterDefaults(&b);
    b.position = {x, 0.0f, z};
    b.material = hit;
    return b;
  }

  // Finds features by their node description, independently of qDecFeatureCount. They come in
  // child order, which the tests use as the order of creation.
  std::vector<dwNode*> Features() {
    std::vector<dwNode*> out;
    for (int i = 0; i < world->childCount; ++i)
      if (std::string(world->children[i]->desc) == "QDEC_FEATURE") out.push_back(world->children[i]);
    return out;
  }
  // Compared directly with world positions by the tests. A model without vertices gives the start
  // value 1e9, which fails such a comparison.
  static float MinX(const Model3D* m) {
    float x = 1e9f;
    for (int i = 0; i < m->vertexCount; ++i) x = std::min(x, m->vertices[i].x);
    return x;
  }
  static float MinY(const Model3D* m) {
    float y = 1e9f;
    for (int i = 0; i < m->vertexCount; ++i) y = std::min(y, m->vertices[i].y);
    return y;
  }
};

TEST_F(Craters, DefaultsComeFromTheSettingsFile) {
  Start(kSettings);
  qDecCraterParams b{};
  qDecGetCraterDefaults(&b);
  EXPECT_EQ(b.points, 8);
  EXPECT_FLOAT_EQ(b.depth, 2.0f);
  EXPECT_FLOAT_EQ(b.radius, 20.0f);
  // kSettings has no entry for flags, so this value isn't read from the text as the three above
  // are.
  EXPECT_EQ(b.flags, 0x100cu);
}

TEST_F(Craters, ACraterNearACellEdgeIsMovedIntoTheCell) {
  Start(kSettings);
  qDecCraterParams b = Crater(5.0f, -50.0f);   // 5 from the west edge, radius 20
  ASSERT_EQ(qDecCreateCrater(&b), 0);
  std::vector<dwNode*> features = Features();
  ASSERT_EQ(features.size(), 1u);
  // Moved by radius - d + 1 = 16: the rim's west point lies at 21 - 20 = 1.
  EXPECT_NEAR(MinX(features[0]->model), 1.0f, 1e-3);
  EXPECT_NEAR(MinY(features[0]->model), -4.0f, 1e-3) << "the bottom lies twice the depth down";
  EXPECT_EQ(dwWorldGetCell(world, 0, 0)->decFeatureCount, 1);
  EXPECT_EQ(qDecFeatureCount(), 1);
}

TEST_F(Craters, CratersTooCloseToAnotherAreRefused) {
  Start(kSettings);
  qDecCraterParams first = Crater(30.0f, -50.0f);
  ASSERT_EQ(qDecCreateCrater(&first), 0);
  // The centres are 44 apart; less two radii of 20 that leaves the gap of 4, which is too small,
  // while the gap of 6 below is accepted.
  qDecCraterParams close = Crater(30.0f + 40.0f + 4.0f, -50.0f);   // boxes 4 apart
  EXPECT_EQ(qDecCreateCrater(&close), -1);
  EXPECT_TRUE(Traced("Failed to instance crater: Tesselation Failed"));
  qDecCraterParams apart = Crater(30.0f + 40.0f + 6.0f, -50.0f);   // 6 apart, moved to x 79
  EXPECT_EQ(qDecCreateCrater(&apart), 0);
  EXPECT_EQ(Features().size(), 2u);
}

TEST_F(Craters, TheTerrainTextureChoosesTheLook) {
  Start(kSettings);
  // x 150 lies in column 1, the sand cell. "sand" has an entry under TEXTURE_ANIM and gets
  // "crater_sand"; "grass" has none and falls back to the default texture.
  qDecCraterParams onSand = Crater(150.0f, -50.0f, sand);
  qDecCraterParams onGrass = Crater(50.0f, -50.0f, grass);
  ASSERT_EQ(qDecCreateCrater(&onSand), 0);
  ASSERT_EQ(qDecCreateCrater(&onGrass), 0);
  std::vector<dwNode*> features = Features();
  ASSERT_EQ(features.size(), 2u);
  auto textureOf = [](const dwNode* n) { return std::string(n->model->polygons[0].material->texture->name); };
  EXPECT_EQ(textureOf(features[0]), "crater_sand");
  EXPECT_EQ(textureOf(features[1]), "crater");
}

TEST_F(Craters, RemovingTheFeaturesGivesTheTerrainBack) {
  Start(kSettings);
  // Kept as a pointer, because removal must put this very model back and not an equal copy.
  Model3D* own = ground[0]->model;
  qDecCraterParams b = Crater(50.0f, -50.0f);
  ASSERT_EQ(qDecCreateCrater(&b), 0);
  EXPECT_NE(ground[0]->model, own);
  qDecCraterParams again = Crater(50.0f, -50.0f);
  EXPECT_EQ(qDecCreateCrater(&again), -1) << "the cell refuses a crater over the first";
  const int modelsWithCrater = dModModelsUsed();
  qDecRemoveAllFeatures();
  EXPECT_EQ(ground[0]->model, own);
  EXPECT_EQ(dModModelsUsed(), modelsWithCrater - 2) << "the cut ground and the bowl are freed";
  EXPECT_EQ(ground[0]->model->polygonCount, 100);
  EXPECT_TRUE(Features().empty());
  EXPECT_EQ(dwWorldGetCell(world, 0, 0)->decFeatureCount, 0);
  // The request refused above now succeeds, which shows that the first crater alone stood in its
  // way.
  EXPECT_EQ(qDecCreateCrater(&again), 0);
}

TEST_F(Craters, AFullCellRefusesMoreFeatures) {
  Start(kSettings);
  dwWorldSetPartitionMaxDECFeatureCount(world, 1);
  qDecCraterParams first = Crater(25.0f, -25.0f);
  // Same cell as the first, but 50 away along both axes, which leaves 10 between the rims' boxes.
  // Distance is therefore no ground for refusal, and the limit of one feature per cell must be.
  qDecCraterParams second = Crater(75.0f, -75.0f);
  ASSERT_EQ(qDecCreateCrater(&first), 0);
  EXPECT_EQ(qDecCreateCrater(&second), -1);
}

TEST_F(Craters, QuickSandNeedsItsSettingsAndShutdownForgetsEverything) {
  Start(kSettings);
  qDecQuickSandParams q{};
  qDecGetQuickSandDefaults(&q);
  q.position = {50.0f, 0.0f, -150.0f};
  // Refused because kSettings has no QUICK_SAND block, although a position is given.
  EXPECT_EQ(qDecCreateQuickSand(&q), -1);
  qDecCraterParams b = Crater(50.0f, -50.0f);
  ASSERT_EQ(qDecCreateCrater(&b), 0);
  // TearDown calls this again, so a second shutdown in a row has to be harmless.
  qDecShutdown();
  EXPECT_EQ(qDecFeatureCount(), 0) << "a mission's craters are not carried into the next";
}

TEST_F(Craters, QuickSandMakesABowlAndASurface) {
  Start(kWithQuickSand);
  qDecQuickSandParams q{};
  qDecGetQuickSandDefaults(&q);
  EXPECT_EQ(q.points, 6);
  q.position = {50.0f, 0.0f, -150.0f};
  ASSERT_EQ(qDecCreateQuickSand(&q), 0);
  std::vector<dwNode*> features = Features();
  ASSERT_EQ(features.size(), 2u);
  const Model3D* surface = features[1]->model;
  ASSERT_GT(surface->polygonCount, 0);
  EXPECT_EQ(surface->polygons[0].material->soil, 3) << "the surface is quicksand to the vehicles";
  // The two names in the quicksand's DEFAULT_TEXTURE make a cycled material.
  EXPECT_TRUE(surface->polygons[0].material->flags & MATL_CYCLED);
}

TEST_F(Craters, ASnapshotMakesTheRecordedFeaturesAgain) {
  Start(kSettings);
  qDecCraterParams a = Crater(50.0f, -50.0f);
  qDecCraterParams b = Crater(150.0f, -150.0f);
  ASSERT_EQ(qDecCreateCrater(&a), 0);
  ASSERT_EQ(qDecCreateCrater(&b), 0);
  ASSERT_EQ(qSaveGame("snap.sav", 0), 1);
  qDecRemoveAllFeatures();
  // Placed in column 0, row 1, which was empty at the save. Loading must replace the present
  // features, leaving two and not three, and empty this cell again.
  qDecCraterParams c = Crater(50.0f, -150.0f);
  ASSERT_EQ(qDecCreateCrater(&c), 0);
  ASSERT_EQ(qSaveLoad("snap.sav", 0), 1);
  EXPECT_EQ(qDecFeatureCount(), 2);
  std::vector<dwNode*> features = Features();
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(dwWorldGetCell(world, 0, 1)->decFeatureCount, 0) << "the crater made after the save is gone";
}

TEST_F(Craters, MalformedChunksAreRefused) {
  Start(kSettings);
  uint8_t chunk[QDEC_RECORD_SIZE] = {};
  EXPECT_EQ(qDecRestoreChunk(chunk, 10), -1);
  chunk[0] = 9;
  // The length is now that of a full record, so the refusal can't come from the size but from the
  // 9 in the first byte.
  EXPECT_EQ(qDecRestoreChunk(chunk, QDEC_RECORD_SIZE), -1);
}

TEST_F(Craters, WithoutTheSettingsFileTheBuiltInDefaultsServe) {
  qRdrInit(nullptr);
  ASSERT_EQ(qDecInit(world), 0);
  EXPECT_TRUE(Traced("Failed to read (declient.qrd), using defaults"));
  qDecCraterParams b{};
  qDecGetCraterDefaults(&b);
  // kSettings says 8, so 7 proves that the built-in values are in use; the radius is 20 in both
  // and couldn't tell them apart.
  EXPECT_EQ(b.points, 7);
  EXPECT_FLOAT_EQ(b.radius, 20.0f);
  EXPECT_EQ(qDecInit(nullptr), -1);
}

}  // namespace

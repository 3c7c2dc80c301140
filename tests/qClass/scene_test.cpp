// A small world built by code and run frame by frame through the action
// callbacks: ground tiles in their cells, a runway across cells, buildings with
// LOD pairs, a camera with its window and cockpit, and a vehicle that drives
// across the grid with a turning turret.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "qSave.h"
#include "scene_fixture.h"
#include "temp_folder.h"

namespace {
using namespace scene_test;

// 120 frames of 15 metres make 1800, so the vehicle goes from 110 to 1910 and stays inside the
// world's 2000 metres to the end.
constexpr int kFrames = 120;
constexpr float kSpeed = 15.0f;   // metres per frame along x and -z

// SetUp builds the scene, and dwNodeRunActionCallbacks then plays one frame per call. The
// vehicle's callback moves everything, and a second callback in a later list records what it sees.
class DemoWorld : public Scene {
protected:
  // The scene needs 117 nodes, 100 of them ground tiles, which is more than the default pool of 64
  // holds.
  int PoolSize() const override { return 256; }

  void SetUp() override {
    Scene::SetUp();
    world = dwWorldNew();
    dwNodeSetDescription(world, "world");
    dwWorldSetExtents(world, 2000.0f, -2000.0f);
    dwWorldSetPartition(world, 200.0f, -200.0f);
    dwWorldSetFogState(world, 1);
    dwWorldSetFogRange(world, 800.0f, 1600.0f);
    // One model serves all 100 tiles. It spans exactly one cell of 200 by 200, from the tile's
    // position towards +x and -z.
    Model3D* tile = BoxModel({0, -1, -200}, {200, 0, 0});
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 10; ++c) {
        dwNode* t = dwObject3DNew();
        dwNodeSetModel(t, tile);
        // Rows form the outer loop, so tile i belongs in column i % 10 and row i / 10, which the
        // placement test relies on.
        dwObject3DTranslate(t, c * 200.0f, 0.0f, -r * 200.0f);
        tiles.push_back(t);
      }
    }
    runway = BoxedObject("runway", {-20, 0, -900}, {20, 0.2f, 0});
    // After the move the runway covers z from -100 to -1000 at x 280 to 320: one column, but rows
    // 0 to 4, so no single cell can hold it.
    dwObject3DTranslate(runway, 300, 0, -100);
    for (int i = 0; i < 3; ++i) {
      dwNode* lod = dwLODNew();
      dwNode* nearModel = BoxedObject("tower_hi", {-8, 0, -8}, {8, 40, 8});
      dwNode* farModel = BoxedObject("tower_lo", {-8, 0, -8}, {8, 38, 8});
      dwLODAddChild(lod, nearModel);
      dwLODAddChild(lod, farModel);
      // The models are moved and the LOD node is not. The first pair stands at x 1100, z -500,
      // which is column 5, row 2.
      dwObject3DTranslate(nearModel, 1100.0f + i * 300.0f, 0, -500);
      dwObject3DTranslate(farModel, 1100.0f + i * 300.0f, 0, -500);
      towers.push_back(lod);
    }
    vehicle = BoxedObject("vehicle", {-3, 0, -5}, {3, 2, 5});
    turret = BoxedObject("turret", {-1, 0, -2}, {1, 1, 2});
    dwObject3DAddChild(vehicle, turret);
    dwObject3DTranslate(turret, 0, 2, 0);
    dwObject3DTranslate(vehicle, 110, 0, -110);
    camera = dwCameraNew();
    dwNode* window = dwWindowNew();
    dwWindowSetResolution(window, 640, 480);
    dwCameraSetWorld(camera, world);
    dwCameraSetWindow(camera, window);
    cockpit = BoxedObject("cockpit", {-1, -1, -1}, {1, 1, 1});
    dwCameraAddChild(camera, cockpit);
    dwObject3DTranslate(cockpit, 0, -0.5f, -1.5f);
    // Drains the queue before the nodes enter the world, so that their boxes already reflect the
    // moves above when they are added.
    dwNodeUpdateQueued();
    for (dwNode* t : tiles) dwWorldAddChild(world, t);
    for (dwNode* n : towers) dwWorldAddChild(world, n);
    dwWorldAddChild(world, runway);
    dwWorldAddChild(world, vehicle);
    dwWorldAddChild(world, camera);
    // The callbacks have no captures and reach the current fixture through this pointer, so it
    // must be set before a frame is run.
    s_self = this;
    dwNodeSetActionPriority(vehicle, 4);
    dwNodeSetActionCallback(vehicle, [](dwNode* n) {
      dwObject3DTranslateBy(n, kSpeed, 0, -kSpeed);
      dwObject3DRotateBy(s_self->turret, 0, 0.05f, 0);
      float x, y, z;
      dwObject3DGetTranslate(n, &x, &y, &z);
      // The chase camera reads the vehicle after the drain of list 4 ...
      dwCameraSetTranslate(s_self->camera, x - 20, 10, z + 20);
    });
    dwNode* driver = dwObject3DNew();
    // One list after the vehicle's: the drain between the lists is what lets this callback read
    // the new position in the same frame.
    dwNodeSetActionPriority(driver, 5);
    dwNodeSetActionCallback(driver, [](dwNode*) {
      qVec3 p{};
      dwNodeGetWorldPosition(s_self->vehicle, &p);
      s_self->seenByLaterList = p;
    });
    // Adding to the world may queue nodes again, so the first frame starts from an empty queue.
    dwNodeUpdateQueued();
  }

  static DemoWorld* s_self;
  dwNode* world = nullptr;
  dwNode* runway = nullptr;
  dwNode* vehicle = nullptr;
  dwNode* turret = nullptr;
  dwNode* camera = nullptr;
  dwNode* cockpit = nullptr;
  std::vector<dwNode*> tiles, towers;
  qVec3 seenByLaterList{};
};
DemoWorld* DemoWorld::s_self = nullptr;

TEST_F(DemoWorld, EverythingStartsInItsPlace) {
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(InCell(world, tiles[i], i % 10, i / 10)) << i;
  EXPECT_TRUE(IsChild(world, runway)) << "a runway across five cells is a direct child";
  EXPECT_TRUE(InCell(world, towers[0], 5, 2));
  EXPECT_TRUE(InCell(world, vehicle, 0, 0));
  // The fog was set on the world, yet it is read here from the model settings, so this checks the
  // way from one to the other.
  EXPECT_EQ(dModGetFogSettings()->fogNear, 800.0f);
  dwPartitionCell* cell = dwWorldGetCell(world, 5, 2);
  // Index 4 is the highest y. The near model reaches 40 and the far one 38, so the cell must take
  // in the taller of the pair.
  EXPECT_FLOAT_EQ(cell->box[4], 40.0f) << "the cell rises to its tower";
}

TEST_F(DemoWorld, FramesKeepPositionsCellsAndThePoolConsistent) {
  int used = dwNodesUsed();
  int cells = 0;
  dwListCellStats(&cells, nullptr);
  for (int frame = 1; frame <= kFrames; ++frame) {
    dwNodeRunActionCallbacks();
    // Worked out from the frame number and not by adding up, so an error that builds up in the
    // scene cannot hide in the expected value.
    const float x = 110 + frame * kSpeed, z = -110 - frame * kSpeed;
    qVec3 p{};
    ASSERT_EQ(dwNodeGetWorldPosition(vehicle, &p), 0);
    ASSERT_NEAR(p.x, x, 1e-3f) << "frame " << frame;
    ASSERT_NEAR(p.z, z, 1e-3f) << "frame " << frame;
    ASSERT_NEAR(seenByLaterList.x, x, 1e-3f) << "list 5 saw the move of list 4";
    int c, r;
    // Turns the expected position into a cell, so the node must have changed cells in the same
    // frame in which it crossed a border.
    dclsWorldCellClamped(world, x, z, &c, &r);
    ASSERT_TRUE(InCell(world, vehicle, c, r)) << "frame " << frame << " cell " << c << "," << r;
    qVec3 t{};
    dwNodeGetWorldPosition(turret, &t);
    ASSERT_NEAR(t.x, x, 1e-3f);
    ASSERT_NEAR(t.y, 2.0f, 1e-3f);
    qVec3 k{};
    dwNodeGetWorldPosition(cockpit, &k);
    ASSERT_NEAR(k.x, x - 20, 1e-3f);
    // The camera is at height 10 and the cockpit hangs 0.5 below it, which gives 9.5.
    ASSERT_NEAR(k.y, 9.5f, 1e-3f);
    ASSERT_EQ(dwListCount(DW_LIST_UPDATE), 0);
  }
  qEuler turn{};
  dwNodeGetWorldRotation(turret, &turn);
  // 120 turns of 0.05 make 6.0 radians, and the yaw is expected in the range around zero: 6.0 -
  // 6.283 is about -0.283.
  EXPECT_NEAR(turn.yaw, std::remainder(0.05f * kFrames, 6.2831853f), 1e-3f);
  EXPECT_EQ(dwNodesUsed(), used);
  int cellsAfter = 0;
  dwListCellStats(&cellsAfter, nullptr);
  EXPECT_EQ(cellsAfter, cells) << "list cells are given back";
  EXPECT_EQ(dwWorldGetCell(world, 0, 0)->nodeCount, 1) << "only its tile is left where the vehicle started";
}

TEST_F(DemoWorld, WorldFogSurvivesASnapshot) {
  // The pool from SetUp was built without world saving, so it is freed and built again once saving
  // is on.
  dwNodePoolFree();
  qSaveTerm();
  qSaveInit();
  // Must come before dwNodePoolInit, which registers the world's save entry while it creates the
  // pool.
  dwEnableWorldSave(reinterpret_cast<void*>(1));
  dwSetNodeArraySize(16);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  // Tries to register the same name again; the 0 shows that it is already taken.
  EXPECT_EQ(qSaveRegister("DWWorld", nullptr, nullptr, 1, nullptr), 0) << "the pool registered it";
  dwNode* w = dwWorldNew();
  dwNodeSetDescription(w, "Iraq");
  dwWorldSetFogRange(w, 123, 456);
  const TempFolder temp("dwworld-snapshot");
  const std::string snapshot = temp / "snapshot";
  const char* path = snapshot.c_str();
  ASSERT_EQ(qSaveGame(path, 3), 1);
  // Overwrites the saved range, so that 123 and 456 can only come back from the snapshot.
  dwWorldSetFogRange(w, 1, 2);
  ASSERT_EQ(qSaveLoad(path, 3), 1);
  float n = 0, f = 0;
  dwWorldGetFogRange(w, &n, &f);
  EXPECT_FLOAT_EQ(n, 123.0f);
  EXPECT_FLOAT_EQ(f, 456.0f);
  // Turns world saving off again, because the setting would otherwise carry over into the pools of
  // later tests.
  dwEnableWorldSave(nullptr);
  qSaveTerm();
}

}  // namespace

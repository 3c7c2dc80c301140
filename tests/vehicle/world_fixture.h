// A small world for the vehicle tests: flat ground and sea, a runway of soil
// "airstrip", a carrier deck of soil "carrier" with an "arrester" strip, and
// helpers that place a vehicle of a type from the demo vehicle file.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "mission_options.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "vehicle.h"

namespace vehtest {

// World layout (units): ground y 0 over x 0..2000, z 0..-4000; sea beyond x 2000.
constexpr float kRunwayX = 1000.0f, kRunwayZ0 = -500.0f, kRunwayZ1 = -1500.0f;   // 40 wide, runs north (-z)
constexpr float kDeckX = 3000.0f, kDeckY = 2.0f, kDeckZ0 = -1000.0f, kDeckZ1 = -1035.0f;
constexpr float kFrameStep = 1.0f / 30.0f;

class VehWorld : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    qRdrInit("");
    const std::string archive = std::string(DRAXIL_RUN_DIR) + "/qbd/qrdr.qbd";
    ASSERT_EQ(qRdrAddArchive(archive.c_str(), 1), 1) << archive;
  }
  static void TearDownTestSuite() { qRdrDropArchives(1); }

  void SetUp() override {
    dwNodePoolFree();
    dModTerm();
    dModInit();
    dModSetModel3DArraySize(256);
    dModArraysAlloc();
    dwSetNodeArraySize(1024);
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    ASSERT_GT(dModSoilsLoad("soils.qrd"), 0);
    MissionOptions().Reset();
    qRdrNode* player = qRdrLoad("player.qrd");
    ASSERT_NE(player, nullptr);
    VehReadPlayerConsts(player, 1);
    qRdrFree(player);
    ASSERT_GT(VehLoadTypes(1), 0);
    world = dwWorldNew();
    dwNodeSetDescription(world, "world1");   // the name the mission anims are rooted at
    dwWorldSetExtents(world, 4000.0f, -4000.0f);
    dwWorldSetPartition(world, 500.0f, -500.0f);
    Slab("ground", 0, 0, 0, 2000, -4000, 0);
    Slab("sea", 2000, 0, 0, 4000, -4000, 1);
    Slab("runway", kRunwayX - 20, 0.001f, kRunwayZ0, kRunwayX + 20, kRunwayZ1, dModSoilFind("airstrip"));
    Slab("deck", kDeckX - 4, kDeckY, kDeckZ0, kDeckX + 4, kDeckZ1, dModSoilFind("carrier"));
    Slab("wire", kDeckX - 4, kDeckY + 0.001f, kDeckZ0 - 20, kDeckX + 4, kDeckZ0 - 26, dModSoilFind("arrester"));
    dwNodeUpdateQueued();
    VehSimReset(world);
    g_qUtlClock.gameDelta = kFrameStep;
  }

  void TearDown() override {
    qEffAnimFreeAll();
    VehFreeAll();
    dwNodePoolFree();
    dModTerm();
    g_qUtlClock.gameDelta = 0.0f;
  }

public:
  // The first mission's animation file as the game builds it, bound to this
  // world: the jet's own sequences among them.
  void LoadMissionAnims() {
    qEffInit();
    qEffSetWorld(world);
    qEffLoadEffects(world, nullptr, "effects.qrd");   // the death anims' fireball, as the mission load has it
    ASSERT_EQ(qEffSetAnimQbdFile(DRAXIL_RUN_DIR "/../data/c1/m01/anim.qrd"), 0);
    ASSERT_EQ(qEffAnimLoadAll(nullptr), 0);
  }
  static bool AnimRunning(const char* name) {
    const qEffAnim* a = qEffAnimFind(name);
    return a && a->state == Q_ANIM_RUNNING;
  }

  // A flat rectangle from (x0, z0) to (x1, z1) at height y with a soil.
  dwNode* Slab(const char* name, float x0, float y, float z0, float x1, float z1, int soil) {
    Material tmpl;
    dModMaterialDefaults(&tmpl);
    tmpl.soil = soil;
    // Materials that compare equal are shared, and a soil of 0 would take the
    // other's soil: each slab gets a colour of its own.
    tmpl.red = static_cast<float>(++s_slabs);
    Material* m = dModMaterialFindOrAdd(&tmpl);
    Model3D* model = dModModelNew();
    const qVec3 quad[4] = {{0, 0, 0}, {x1 - x0, 0, 0}, {x1 - x0, 0, z1 - z0}, {0, 0, z1 - z0}};
    dModPolygonAdd(model, 4, quad, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr);
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwNodeSetModel(n, model);
    dwObject3DTranslate(n, x0, y, z0);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
    return n;
  }

  // A live vehicle of the type on a small box model placed at p with a heading.
  CVehicle* Place(const char* type, qVec3 p, float yaw, int state) {
    const CVehicle* t = VehTypeFind(type);
    EXPECT_NE(t, nullptr) << type;
    if (!t) return nullptr;
    dwNode* node = dwObject3DNew();
    dwNodeSetDescription(node, type);
    Model3D* box = dModModelNew();
    const qVec3 lo{-1, 0.05f, -1}, hi{1, 0.4f, 1};
    dModVertexAdd(box, &lo);
    dModVertexAdd(box, &hi);
    dwNodeSetModel(node, box);
    for (const char* part : {"lg_on", "lg_off", "healthy", "shadow"}) {
      dwNode* child = dwObject3DNew();
      dwNodeSetDescription(child, part);
      dwObject3DAddChild(node, child);
    }
    dwObject3DTranslate(node, p.x, p.y, p.z);
    dwObject3DRotate(node, 0.0f, yaw, 0.0f);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, node);
    CVehicle* v = VehAddLive(t);
    VehBindToNode(v, node);
    v->ownsModelNode = 1;
    v->state = state;
    v->angles.yaw = yaw;
    if (state == VEH_STATE_PLAYER) g_veh.player = g_veh.controlled = g_veh.viewed = v;
    return v;
  }

  // The player's jet parked on a surface, gear down, flaps as given.
  CVehicle* PlayerJet(qVec3 p, float yaw, int flaps) {
    CVehicle* v = Place("f18", p, yaw, VEH_STATE_PLAYER);
    VehSetGearAndFlaps(v, 1);
    if (!flaps) v->flapsDownCommanded = 0, v->flapsFraction = 0.0f;
    return v;
  }

  // A jet in level flight along its nose at speed s.
  CVehicle* Flying(const char* type, qVec3 p, float yaw, float s, int state) {
    CVehicle* v = Place(type, p, yaw, state);
    VehSetGearAndFlaps(v, 0);
    v->flightPhase = PHASE_AIRBORNE;
    v->velocity = {-v->matrix.r2.x * s, 0.0f, -v->matrix.r2.z * s};
    v->throttle = v->throttleDemand = 1.0f;
    return v;
  }

  static void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / g_qUtlClock.gameDelta + 0.5f); ++i) VehUpdateAll(nullptr);
  }
  static float Speed(const CVehicle* v) { return std::sqrt(qVecDistSq(&v->velocity, &kZero)); }
  static constexpr qVec3 kZero{0, 0, 0};

  dwNode* world = nullptr;
  static inline int s_slabs = 0;
};

}  // namespace vehtest

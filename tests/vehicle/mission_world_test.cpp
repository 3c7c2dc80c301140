// The first mission's own world, built as a mission builds it (the model
// file, then the world script), with the vehicles of its placement file: the
// placements find their models and stand where they belong, the runway and
// the carrier's deck carry their soils, and the player's jet takes off from
// the runway, is thrown by the catapult and is caught by the arrester.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai.h"
#include "ai_net.h"
#include "gameinterp.h"
#include "mission.h"
#include "hud.h"
#include "qImage.h"
#include "qInterp.h"
#include "veh_world.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

void Quiet(const char*, va_list) {}

// The numbers of a reader list, as floats.
bool Floats(const qRdrNode* list, float* out, int count) {
  if (!list || list->type != QRDR_LIST || list->value.list[0].value.i - 1 < count) return false;
  for (int i = 0; i < count; ++i) {
    const qRdrNode& n = list->value.list[i + 1];
    if (n.type == QRDR_FLOAT) out[i] = n.value.f;
    else if (n.type == QRDR_INT) out[i] = static_cast<float>(n.value.i);
    else return false;
  }
  return true;
}

class MissionWorld : public VehWorld {
protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(DRAXIL_RUN_DIR), 0);
    ASSERT_EQ(qRdrAddArchive("qbd/c1/m01/qrdr.qbd", 0), 1);
    dwNodePoolFree();
    dModTerm();
    dModInit();
    dModArraysAlloc();
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    qImgInit(nullptr, 1);
    qImgTextureDirReset(1);
    ASSERT_EQ(dClsReadQbdFile("qbd/models.qbd"), 0);
    {
      CQInterp interp("interp.qbd", ".;qbd");
      interp.SetOutput(Quiet);
      ASSERT_TRUE(interp.RunFile("support\\c1\\load_m01.dw"));
    }
    world = dwListFindNode(DW_LIST_ALL, "world1");
    camera = dwListFindNode(DW_LIST_ALL, "camera1");
    ASSERT_NE(world, nullptr);
    dwNodeUpdateQueued();
    MissionOptions().Reset();
    ReadPlacements();
    g_qUtlClock.gameDelta = kFrameStep;
  }

  void TearDown() override {
    VehWorld::TearDown();
    qImgTerm();
    qRdrDropArchives(0);
    ASSERT_EQ(chdir(oldDir_), 0);
  }

  // ( "name" ( nets (x y z) yaw team group active "target" health ) ) after the header.
  void ReadPlacements() {
    qRdrNode* root = qRdrLoad("aiv2.qrd");
    ASSERT_NE(root, nullptr);
    for (int k = 2; k < root->value.list[0].value.i; ++k) {
      const qRdrNode& p = root->value.list[k];
      ASSERT_EQ(p.type, QRDR_LIST);
      const qRdrNode* body = &p.value.list[2];
      CCEVeh r{};
      std::snprintf(r.name, sizeof r.name, "%s", p.value.list[1].value.s);
      float values[3];
      ASSERT_TRUE(Floats(&body->value.list[2], values, 3)) << r.name;
      r.position = {values[0], values[1], values[2]};
      r.yaw = body->value.list[3].type == QRDR_FLOAT ? body->value.list[3].value.f : 0.0f;
      r.team = body->value.list[4].value.i;
      r.active = 1;
      r.health = -1.0f;
      records.push_back(r);
    }
    qRdrFree(root);
  }

  const CCEVeh* Record(const char* name) const {
    for (const CCEVeh& r : records)
      if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
  }

  // The world set-up of the mission's placements; then only the carrier
  // stays, for the player's jet of the flight tests.
  void CarrierOnly() {
    ASSERT_EQ(VehWorldSetup(world, camera, records.data(), static_cast<int>(records.size())), 1);
    for (CVehicle* v = VehFirst(); v;) {
      CVehicle* next = v->next;
      if (std::strcmp(v->typeName, "acarrier") != 0) VehRemove(v);
      v = next;
    }
    ASSERT_EQ(VehCount(), 1);
    carrier = VehFirst();
  }

  // The soil of the first surface straight under a point.
  int SoilUnder(float x, float z) {
    dClsDIResult r;
    const qVec3 from{x, 50.0f, z}, to{x, -5.0f, z};
    dClsDIIntersectSegment(world, &r, &from, &to);
    const dClsDIHit* top = nullptr;
    for (int i = 0; i < r.count; ++i)
      if (!top || r.hits[i].point.y > top->point.y) top = &r.hits[i];
    return top && top->material ? top->material->soil : -1;
  }

  // A point of the carrier's deck from its model's own axes (x right, z back).
  qVec3 Deck(float x, float y, float z) const {
    return {carrier->position.x + x, carrier->position.y + y, carrier->position.z + z};
  }

  char oldDir_[4096];
  dwNode* camera = nullptr;
  std::vector<CCEVeh> records;
  CVehicle* carrier = nullptr;
};

TEST_F(MissionWorld, ThePlacementsFindTheirModelsAndStandWhereTheyBelong) {
  ASSERT_EQ(records.size(), 7u);
  ASSERT_EQ(VehWorldSetup(world, camera, records.data(), static_cast<int>(records.size())), 1);
  ASSERT_EQ(VehCount(), 7);
  EXPECT_EQ(g_veh.player, VehFirst());
  EXPECT_STREQ(VehFirst()->typeName, "f18");
  size_t i = 0;
  for (CVehicle* v = VehFirst(); v; v = v->next, ++i) {
    ASSERT_NE(v->modelNode, nullptr) << records[i].name;
    EXPECT_STREQ(v->modelNode->desc, records[i].name);
    EXPECT_NE(v->healthyNode, nullptr) << records[i].name << ": the model's parts are found";
    EXPECT_NEAR(v->position.x, records[i].position.x, 1e-3f) << records[i].name;
    EXPECT_NEAR(v->position.z, records[i].position.z, 1e-3f) << records[i].name;
    if (v->mode == VEH_SHIP || v->mode == VEH_TANK) {
      EXPECT_EQ(v->position.y, 0.0f) << records[i].name << ": on the sea or the ground";
      EXPECT_EQ(SoilUnder(v->position.x + 40.0f, v->position.z), 0) << records[i].name << ": beside it";
    }
  }
  EXPECT_EQ(g_veh.wingman, VehFirst()->next) << "the wingman follows the player";
  EXPECT_EQ(g_veh.wingman->state, VEH_STATE_AI);
  // The carrier's parts: its deck's health node and the landing direction,
  // from the aft marker towards the bow within ten degrees of north.
  ASSERT_NE(g_veh.carrierHealthy, nullptr);
  EXPECT_NEAR(std::hypot(g_veh.carrierLandingVector.x, g_veh.carrierLandingVector.z), 1.0f, 1e-4f);
  EXPECT_LT(g_veh.carrierLandingVector.z, -0.98f);
}

// The sea tiles drift whether drawn or not; the land stays put.
TEST_F(MissionWorld, TheSeaDriftsAndTheLandStays) {
  EXPECT_NE(dwListFindNode(DW_LIST_ALL, "ScrollAlways"), nullptr) << "no node drives the scroll";
  const struct {
    const char* tile;
    bool drifts;
  } kTiles[] = {{"ground_0_0", true}, {"ground_6_1", false}};
  for (const auto& t : kTiles) {
    dwNode* n = dwListFindNode(DW_LIST_ALL, t.tile);
    ASSERT_TRUE(n && n->model) << t.tile;
    EXPECT_EQ((n->model->flags & M3D_SCROLL) != 0, t.drifts) << t.tile;
    EXPECT_EQ(n->model->scrollU > 0.0f, t.drifts) << t.tile;
  }
}

// The world script lights the field from the model file's lights and hangs
// the sun far off; the world set-up finds the sun for the camera's glare and
// the mission's radar jammer by its standing part.
TEST_F(MissionWorld, TheFieldIsLitTheSunShinesAndTheRadarJams) {
  dwNode* field = dwListFindNode(DW_LIST_ALL, "field_lights");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->parentCount, 1) << "the lights stand in the world";
  int lights = 0, blinking = 0;
  for (int i = 0; i < field->childCount; ++i)
    if (const Model3D* m = field->children[i]->model)
      for (int k = 0; k < m->lightCount; ++k) ++lights, blinking += m->lights[k].timed;
  EXPECT_EQ(lights, 38);
  EXPECT_EQ(blinking, 1) << "the tower's beacon";
  dwNode* sun = dwListFindNode(DW_LIST_ALL, "sun");
  ASSERT_NE(sun, nullptr);
  dwNode* glow = dwNodeFindSubNode(sun, "glow");
  ASSERT_TRUE(glow && glow->model && glow->model->lightCount == 1);
  EXPECT_EQ(glow->model->lights[0].glow.lensFlare, 1);

  qRdrNode* file = qRdrLoad("objectives.qrd");
  ASSERT_NE(file, nullptr);
  Mission().Objectives().Load(file);
  qRdrFree(file);
  float glare = 0.0f;
  CamSunGlare(&glare);
  EXPECT_EQ(glare, 0.0f) << "no sun before the set-up";
  CarrierOnly();
  qQuatFromYawPitch(&g_cam.placedQ, 0.52f, 0.2f);   // towards the sun, north-west and up
  dwNodeGetWorldPosition(dwListFindNode(DW_LIST_ALL, "sky"), &g_cam.position);   // the sky follows the eye
  CamSunGlare(&glare);
  EXPECT_GT(glare, 0.0f);
  qQuatFromYawPitch(&g_cam.placedQ, 3.14159265f, 0.0f);
  float south = 0.0f;
  CamSunGlare(&south);
  EXPECT_EQ(south, 0.0f);
  ASSERT_EQ(g_veh.jammerCount, 1);
  EXPECT_EQ(g_veh.jammers[0], dwNodeFindSubNode(dwListFindNode(DW_LIST_ALL, "radar_mast"), "healthy"));
  Mission().Objectives().Clear();
  CamRelease();
  g_cam = CameraState();
}

// The console's "wingman" places a wingman 1000 units from the player, behind
// him, facing him; a dead wingman gives way to it.
TEST_F(MissionWorld, TheConsolesWingmanJoinsThePlayer) {
  ASSERT_EQ(VehWorldSetup(world, camera, records.data(), static_cast<int>(records.size())), 1);
  CVehicle* player = g_veh.player;
  g_veh.wingman->state = VEH_STATE_DEAD;
  GameInterp().SetOutput(Quiet);
  GameInterp().SetConsoleFlag(1);
  GameInterp().Execute("wingman");
  GameInterp().SetConsoleFlag(0);
  GameInterp().SetOutput(nullptr);
  ASSERT_EQ(VehCount(), 8);
  CVehicle* w = g_veh.wingman;
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->modelNode, nullptr);
  EXPECT_STREQ(w->modelNode->desc, "wingman_cc0");
  EXPECT_STREQ(w->typeName, "wingman");
  const float dx = w->position.x - player->position.x, dz = w->position.z - player->position.z;
  EXPECT_NEAR(std::hypot(dx, dz), 1000.0f, 1.0f);
  EXPECT_GE(w->position.y, 50.0f);
  EXPECT_EQ(w->team, player->team);
  EXPECT_TRUE(w->primaryTarget.Is(player)) << "the wingman keeps to the player";
  EXPECT_EQ(w->primaryTargetName, nullptr);
}

TEST_F(MissionWorld, TheRunwayAndTheCarriersDeckCarryTheirSoils) {
  CarrierOnly();
  ASSERT_GT(g_veh.soilAirstrip, 0);
  ASSERT_GT(g_veh.soilCarrier, 0);
  ASSERT_GT(g_veh.soilArrester, 0);
  struct Case {
    const char* what;
    qVec3 at;
    int soil;
  } cases[] = {
      {"the runway's south end", {2000.0f, 0, -1851.0f}, g_veh.soilAirstrip},
      {"the runway's middle, by its edge", {2002.9f, 0, -2000.0f}, g_veh.soilAirstrip},
      {"the runway's north end", {1998.0f, 0, -2149.0f}, g_veh.soilAirstrip},
      {"the grass beside the runway", {2004.0f, 0, -2010.0f}, 0},
      {"past the runway's end", {2001.0f, 0, -2152.0f}, 0},
      {"the sea", {1010.0f, 0, -1010.0f}, 0},
      {"the deck", Deck(-1.5f, 0, -8.0f), g_veh.soilCarrier},
      {"the landing strip", Deck(-1.0f, 0, 6.0f), g_veh.soilCarrier},
      {"the catapult track", Deck(0.5f, 0, -8.0f), g_veh.soilCarrier},
      {"the arrester wires", Deck(-1.2f, 0, 11.5f), g_veh.soilArrester},
  };
  for (const Case& c : cases) EXPECT_EQ(SoilUnder(c.at.x, c.at.z), c.soil) << c.what;
  dwNode* deck = dwNodeFindInTree(carrier->modelNode, "deck");
  ASSERT_NE(deck, nullptr);
  EXPECT_NE(dwNodeFindInTree(deck, "catapult"), nullptr);
  EXPECT_NE(dwNodeFindInTree(deck, "arrester"), nullptr);
}

TEST_F(MissionWorld, TakeOffFromTheRunwayLiftsOffBeforeItsEnd) {
  CarrierOnly();
  CVehicle* v = PlayerJet({2000.0f, 0.2f, -1852.0f}, 0.0f, 1);
  v->throttleDemand = v->throttle = 1.0f;
  g_veh.controlled = nullptr;
  float liftOffSpeed = 0.0f;
  for (int i = 0; i < 30 * 40 && v->flightPhase != PHASE_AIRBORNE; ++i) {
    Run(kFrameStep);
    ASSERT_NE(v->state, VEH_STATE_DEAD) << "lost on the runway at frame " << i;
    if (i > 0 && v->flightPhase != PHASE_AIRBORNE) {
      ASSERT_EQ(v->flightPhase, PHASE_RUNWAY) << "frame " << i << " at z " << v->position.z;
    }
    liftOffSpeed = Speed(v);
  }
  ASSERT_EQ(v->flightPhase, PHASE_AIRBORNE);
  EXPECT_NEAR(liftOffSpeed / VEH_KNOT, 114.0f, 6.0f);
  EXPECT_GT(v->position.z, -2150.0f) << "still over the runway";
  v->pitchInput = v->pitchStick = 1.0f;
  Run(10.0f);
  v->pitchInput = v->pitchStick = 0.0f;
  Run(10.0f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_GT(v->position.y, 3.0f) << "climbed away";
}

TEST_F(MissionWorld, TheCarriersCatapultLaunchesAndItsArresterCatches) {
  CarrierOnly();
  LoadMissionAnims();
  CVehicle* v = PlayerJet(Deck(0.5f, 1.508f, -2.0f), 0.0f, 1);
  g_veh.controlled = nullptr;
  Run(0.5f);
  ASSERT_EQ(v->flightPhase, PHASE_CARRIER) << "parked on the catapult track";
  EXPECT_NEAR(v->position.y, Deck(0, 1.508f, 0).y, 0.01f);
  v->onCatapult = 1;
  v->throttle = v->throttleDemand = 1.0f;
  float t = 0.0f;
  while (v->flightPhase == PHASE_CARRIER && t < 5.0f) {
    Run(kFrameStep);
    t += kFrameStep;
  }
  EXPECT_EQ(v->flightPhase, PHASE_AIRBORNE);
  EXPECT_LT(t, 2.0f);
  EXPECT_GT(v->position.z, Deck(0, 0, -17.2f).z) << "airborne before the bow";
  Run(5.0f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_GT(v->position.y, 1.0f) << "did not drop into the sea";

  // Back over the stern, along the landing direction, too fast for a runway.
  VehRemove(v);
  v = Place("f18", Deck(-1.2f, 1.52f + 0.3f, 12.5f), 0.0f, VEH_STATE_PLAYER);
  VehSetGearAndFlaps(v, 1);
  v->flightPhase = PHASE_AIRBORNE;
  v->velocity = {0.0f, -0.3f, -8.0f};
  v->throttle = v->throttleDemand = 0.0f;
  g_veh.controlled = nullptr;
  Run(kFrameStep);
  ASSERT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_EQ(v->onArrester, 1);
  EXPECT_EQ(v->landed, 1);
  EXPECT_EQ(v->flightPhase, PHASE_CARRIER);
  EXPECT_TRUE(AnimRunning("carrier_land")) << "the trap starts the deck's sequence";
  Run(6.0f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_EQ(v->landed, 0) << "stopped on the deck";
  EXPECT_GT(v->position.z, Deck(0, 0, -17.2f).z);
}

// The mission's placements as the mission load reads them, on the campaign's
// nets: the tank drives its loop, the frigate steams its patrol and the
// helicopter climbs to its air patrol, each from the vertex nearest where it
// was placed; frozen, none moves.
TEST_F(MissionWorld, TheTankDrivesItsLoopAndTheFrigateSteams) {
  ASSERT_EQ(qRdrAddArchive("qbd/c1/qrdr.qbd", 0), 1);
  CCELoadAll(true, 101);
  records.clear();
  qRdrNode* root = qRdrLoad("aiv2.qrd");
  ASSERT_NE(root, nullptr);
  for (int k = 2; k <= qRdrListLen(root); ++k) {
    CCEVeh r;
    ASSERT_TRUE(CCEVehRead(qRdrListAt(root, k), &r));
    records.push_back(r);
  }
  qRdrFree(root);
  ASSERT_EQ(VehWorldSetup(world, camera, records.data(), static_cast<int>(records.size())), 1);
  CVehicle *tank = nullptr, *frigate = nullptr, *gunship = nullptr;
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (std::strcmp(v->typeName, "tank") == 0) tank = v;
    if (std::strcmp(v->typeName, "frigate") == 0) frigate = v;
    if (std::strcmp(v->typeName, "gunship") == 0) gunship = v;
  }
  ASSERT_TRUE(tank && frigate && gunship);
  for (CVehicle* v : {tank, frigate, gunship}) {
    EXPECT_EQ(v->state, VEH_STATE_AI) << v->typeName;
    EXPECT_EQ(v->aiState, 0) << v->typeName;
    EXPECT_EQ(v->routeVertex, 0) << v->typeName;
    ASSERT_GE(v->routeEdgeSlot, 0) << v->typeName;
  }
  const qVec3 tankStart = tank->position, frigateStart = frigate->position, gunshipStart = gunship->position;
  AiFreezeAll();
  Run(10.0f);
  EXPECT_EQ(qVecDistSq(&tank->position, &tankStart), 0.0f);
  EXPECT_EQ(qVecDistSq(&frigate->position, &frigateStart), 0.0f);
  EXPECT_EQ(qVecDistSq(&gunship->position, &gunshipStart), 0.0f);
  AiWakeAll();
  // The tank's loop: four vertices on a 51 x 115 rectangle. It leaves its
  // first vertex, reaches the next, and keeps to the loop's sides.
  const CAiRoute* loop = AiRouteForNet(tank->netId);
  ASSERT_NE(loop, nullptr);
  std::vector<int> visited{tank->routeVertex};
  for (int i = 0; i < 30 * 120 && visited.size() < 4; ++i) {
    Run(kFrameStep);
    ASSERT_NE(tank->state, VEH_STATE_DEAD);
    ASSERT_GT(tank->position.x, 1995.0f);
    ASSERT_LT(tank->position.x, 2075.0f);
    ASSERT_GT(tank->position.z, -2115.0f);
    ASSERT_LT(tank->position.z, -1970.0f);
    if (tank->routeVertex != visited.back()) visited.push_back(tank->routeVertex);
  }
  EXPECT_EQ(visited.size(), 4u) << "vertices reached: " << visited.size();
  EXPECT_GT(qVecDistSq(&frigate->position, &frigateStart), 100.0f * 100.0f);
  EXPECT_LT(frigate->position.x, 1500.0f) << "the frigate keeps to the sea";
  EXPECT_EQ(frigate->position.y, frigateStart.y);
  // The air patrol flies at 300: the helicopter climbs toward it on the
  // long first leg, away from the field.
  EXPECT_NE(gunship->state, VEH_STATE_DEAD);
  EXPECT_GT(gunship->position.y, 50.0f);
  EXPECT_GT(qVecDistSq(&gunship->position, &gunshipStart), 200.0f * 200.0f);
}

}  // namespace

// The cost of one frame of the vehicle simulation (VehUpdateAll) for 1, 50
// and 200 active vehicles: a third each of jets on the full flight model,
// tanks settling on the ground and helicopters, all with their scene queries,
// over a flat world with a runway; and one frame of AI and vehicles on the
// first mission's world, tanks, helicopters and frigates following its nets,
// and of 20 enemy fighters flying its air patrol:
//   ninja -C build bench_vehicles && build/bench/bench_vehicles
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "ai.h"
#include "ai_net.h"
#include "mission_options.h"
#include "qClass.h"
#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "vehicle.h"

namespace {

dwNode* Slab(dwNode* world, float x0, float z0, float x1, float z1, int soil, float red) {
  Material tmpl;
  dModMaterialDefaults(&tmpl);
  tmpl.soil = soil;
  tmpl.red = red;
  Model3D* model = dModModelNew();
  const qVec3 quad[4] = {{0, 0, 0}, {x1 - x0, 0, 0}, {x1 - x0, 0, z1 - z0}, {0, 0, z1 - z0}};
  dModPolygonAdd(model, 4, quad, nullptr, 0, nullptr, nullptr, dModMaterialFindOrAdd(&tmpl), 0, 1, nullptr);
  dwNode* n = dwObject3DNew();
  dwNodeSetModel(n, model);
  dwObject3DTranslate(n, x0, 0.0f, z0);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, n);
  return n;
}

CVehicle* Add(dwNode* world, const char* type, qVec3 p, int state) {
  dwNode* node = dwObject3DNew();
  Model3D* box = dModModelNew();
  const qVec3 lo{-1, 0.05f, -1}, hi{1, 0.4f, 1};
  dModVertexAdd(box, &lo);
  dModVertexAdd(box, &hi);
  dwNodeSetModel(node, box);
  dwObject3DTranslate(node, p.x, p.y, p.z);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, node);
  CVehicle* v = VehAddLive(VehTypeFind(type));
  VehBindToNode(v, node);
  v->state = state;
  v->defaultAiState = 4;
  v->invulnerable = 1;   // the sweeps still run; nothing leaves the frame
  v->throttle = v->throttleDemand = 1.0f;
  v->speedDemand = v->shapedSpeed = 1.0f;
  v->rollStick = v->rollInput = 0.3f;
  if (v->mode == VEH_JET) v->velocity = {0, 0, -20.0f};
  return v;
}

// Times one update of every vehicle, with the time per vehicle beside it.
void TimeUpdates(benchmark::State& state, int count) {
  for (auto _ : state) {
    VehUpdateAll(nullptr);
    benchmark::DoNotOptimize(g_veh.activeCount);
  }
  state.counters["active"] = g_veh.activeCount;
  state.counters["per_vehicle_us"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VehUpdateAll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  dModInit();
  dModSetModel3DArraySize(1024);
  dModArraysAlloc();
  dwSetNodeArraySize(4096);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qRdrInit("");
  qRdrAddArchive((std::string(DRAXIL_RUN_DIR) + "/qbd/qrdr.qbd").c_str(), 1);
  dModSoilsLoad("soils.qrd");
  if (qRdrNode* player = qRdrLoad("player.qrd")) {
    VehReadPlayerConsts(player, 1);
    qRdrFree(player);
  }
  VehLoadTypes(1);
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 4000.0f, -4000.0f);
  dwWorldSetPartition(world, 500.0f, -500.0f);
  Slab(world, 0, 0, 4000, -4000, 0, 1);
  Slab(world, 980, -500, 1020, -1500, dModSoilFind("airstrip"), 2);
  VehSimReset(world);
  MissionOptions().Reset();
  g_qUtlClock.gameDelta = 1.0f / 30.0f;
  g_veh.player = Add(world, "f18", {1000, 300, -2000}, VEH_STATE_PLAYER);
  static const char* const kTypes[] = {"fencer", "tank", "gunship"};
  for (int i = 1; i < count; ++i) {
    const float x = 600.0f + (i % 20) * 40.0f, z = -1000.0f - (i / 20) * 60.0f;
    const char* type = kTypes[i % 3];
    const float y = i % 3 == 0 ? 300.0f : (i % 3 == 1 ? 0.0f : 40.0f);
    Add(world, type, {x, y, z}, VEH_STATE_AI);
  }
  TimeUpdates(state, count);
  VehFreeAll();
  dwNodePoolFree();
  dModTerm();
  qRdrDropArchives(1);
}
BENCHMARK(BM_VehUpdateAll)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void Quiet(const char*, va_list) {}

// The first mission's world as its load builds it, with the campaign's nets.
dwNode* MissionWorld() {
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgInit(nullptr, 1);
  qImgTextureDirReset(1);
  qRdrInit("");
  qRdrAddArchive("qbd/qrdr.qbd", 1);
  qRdrAddArchive("qbd/c1/m01/qrdr.qbd", 0);
  qRdrAddArchive("qbd/c1/qrdr.qbd", 0);
  if (dClsReadQbdFile("qbd/models.qbd") != 0) return nullptr;
  CQInterp interp("interp.qbd", ".;qbd");
  interp.SetOutput(Quiet);
  if (!interp.RunFile("support\\c1\\load_m01.dw")) return nullptr;
  dwNodeUpdateQueued();
  CCELoadAll(true, 101);
  return dwListFindNode(DW_LIST_ALL, "world1");
}

// One computer vehicle on a net, at one of its vertices, a little aside from
// the others there, always active.
void AddOnNet(dwNode* world, const char* type, int netId, int n) {
  const CAiRoute* route = AiRouteForNet(netId);
  if (!route || route->vertices.empty()) return;
  const int vertexCount = static_cast<int>(route->vertices.size());
  qVec3 p = route->vertices[n % vertexCount].position;
  p.x += 4.0f * static_cast<float>(n / vertexCount);
  CVehicle* v = Add(world, type, p, VEH_STATE_AI);
  v->speedDemand = v->shapedSpeed = v->rollStick = v->rollInput = 0.0f;
  v->netId = netId;
  AiRouteRejoin(v);
  AiRouteApplyStyle(v);
  v->defaultAiState = 4;
}

using Populate = void (*)(dwNode* world, int count);

void GroundAndSea(dwNode* world, int count) {
  static const struct {
    const char* type;
    int net;
  } kKinds[] = {{"tank", 1}, {"gunship", 2}, {"frigate", 3}};
  for (int i = 1; i < count; ++i) AddOnNet(world, kKinds[i % 3].type, kKinds[i % 3].net, i / 3);
}

// Enemy fighters on the air patrol, steering through the flight model.
void Fighters(dwNode* world, int count) {
  g_veh.player->team = 1;
  for (int i = 1; i < count; ++i) AddOnNet(world, "fencer", 2, i);
  for (CVehicle* v = VehFirst(); v; v = v->next)
    if (v != g_veh.player) v->team = 2, v->velocity = qVecScale(v->matrix.r2, -20.0f);
}

void MissionFrames(benchmark::State& state, Populate populate) {
  const int count = static_cast<int>(state.range(0));
  char oldDir[4096];
  if (!getcwd(oldDir, sizeof oldDir) || chdir(DRAXIL_RUN_DIR) != 0) {
    state.SkipWithError("no run folder");
    return;
  }
  dwNode* world = MissionWorld();
  if (!world || g_ceNets.entries.size() < 3) {
    state.SkipWithError("the first mission's world or its nets did not load");
    return;
  }
  dModSoilsLoad("soils.qrd");
  if (qRdrNode* player = qRdrLoad("player.qrd")) {
    VehReadPlayerConsts(player, 1);
    qRdrFree(player);
  }
  VehLoadTypes(1);
  VehSimReset(world);
  MissionOptions().Reset();
  g_qUtlClock.gameDelta = 1.0f / 30.0f;
  g_veh.player = Add(world, "f18", {2030, 300, -2000}, VEH_STATE_PLAYER);
  populate(world, count);
  // The AI thinks from two seconds into the flight.
  for (int i = 0; i < 90; ++i) VehUpdateAll(nullptr);
  TimeUpdates(state, count);
  VehFreeAll();
  CCEFreeAll(true);
  dwNodePoolFree();
  qImgTerm();
  dModTerm();
  qRdrDropArchives(1);
  if (chdir(oldDir) != 0) state.SkipWithError("cannot go back to the first folder");
}
void BM_AiOnMissionWorld(benchmark::State& state) { MissionFrames(state, GroundAndSea); }
BENCHMARK(BM_AiOnMissionWorld)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The player and 20 computer fighters: their thinking, steering and flight.
void BM_AirAiFighters(benchmark::State& state) { MissionFrames(state, Fighters); }
BENCHMARK(BM_AirAiFighters)->Arg(21)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

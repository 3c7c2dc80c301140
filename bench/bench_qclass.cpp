// Scene graph benchmarks: node updates per second with the whole default pool
// in use (a flat scene of moving objects over a partitioned world, and deep
// hierarchies whose leaves move), and name lookups per second on the list of
// all nodes.
//   ninja -C build bench_qclass && build/bench/bench_qclass
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qClass.h"
#include "qModel.h"

namespace {

constexpr int kPool = DW_NODE_POOL_DEFAULT;

void StartScene() {
  dwNodePoolFree();
  dModTerm();
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(kPool);
}

void StopScene() {
  dwNodePoolFree();
  dModTerm();
}

Model3D* BoxModel(float half) {
  Model3D* m = dModModelNew();
  const qVec3 lo{-half, 0.0f, -half}, hi{half, 2.0f * half, half};
  dModVertexAdd(m, &lo);
  dModVertexAdd(m, &hi);
  return m;
}

// A 4 km square world of 40 x 40 cells.
dwNode* MakeWorld() {
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 4000.0f, -4000.0f);
  dwWorldSetPartition(world, 100.0f, -100.0f);
  return world;
}

// Every node of the pool but the world is an object moving over the world.
void FlatScene(benchmark::State& state) {
  StartScene();
  dwNode* world = MakeWorld();
  Model3D* models[8];
  for (int i = 0; i < 8; ++i) models[i] = BoxModel(2.0f + i);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> where(50.0f, 3950.0f);
  std::vector<dwNode*> movers;
  while (dwNodesUsed() < kPool) {
    dwNode* n = dwObject3DNew();
    dwNodeSetModel(n, models[movers.size() % 8]);
    dwObject3DTranslate(n, where(rng), 0.0f, -where(rng));
    movers.push_back(n);
  }
  dwNodeUpdateQueued();
  for (dwNode* n : movers) dwWorldAddChild(world, n);
  dwNodeUpdateQueued();
  float step = 0.5f;
  for (auto _ : state) {
    for (dwNode* n : movers) dwObject3DTranslateBy(n, step, 0.0f, -step);
    dwNodeUpdateQueued();
    step = -step;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(movers.size()));
  state.counters["nodes"] = static_cast<double>(dwNodesUsed());
  StopScene();
}
BENCHMARK(FlatScene)->Unit(benchmark::kMillisecond);

// Chains of the given depth fill the pool; every leaf moves, which queues its
// whole chain, and the roots sit in the world's cells.
void DeepHierarchy(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  StartScene();
  dwNode* world = MakeWorld();
  Model3D* model = BoxModel(1.0f);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> where(200.0f, 3800.0f);
  std::vector<dwNode*> leaves;
  std::vector<dwNode*> roots;
  while (dwNodesUsed() + depth <= kPool) {
    dwNode* parent = dwObject3DNew();
    dwObject3DTranslate(parent, where(rng), 0.0f, -where(rng));
    roots.push_back(parent);
    for (int d = 1; d < depth; ++d) {
      dwNode* child = dwObject3DNew();
      dwObject3DTranslate(child, 0.0f, 0.1f, 0.0f);
      dwObject3DAddChild(parent, child);
      parent = child;
    }
    dwNodeSetModel(parent, model);
    leaves.push_back(parent);
  }
  dwNodeUpdateQueued();
  for (dwNode* r : roots) dwWorldAddChild(world, r);
  dwNodeUpdateQueued();
  const int64_t nodes = static_cast<int64_t>(roots.size()) * depth;
  float step = 0.25f;
  for (auto _ : state) {
    for (dwNode* leaf : leaves) dwObject3DTranslateBy(leaf, step, 0.0f, 0.0f);
    dwNodeUpdateQueued();
    step = -step;
  }
  state.SetItemsProcessed(state.iterations() * nodes);
  state.counters["nodes"] = static_cast<double>(nodes);
  StopScene();
}
BENCHMARK(DeepHierarchy)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

// Lookups by exact name of nodes spread over the whole list of all nodes.
void NameLookup(benchmark::State& state) {
  StartScene();
  char name[DW_DESC_SIZE];
  for (int i = 0; i < kPool; ++i) {
    std::snprintf(name, sizeof(name), "node%05d", i);
    dwNodeSetDescription(dwNodeNew(), name);
  }
  std::mt19937 rng(5);
  std::vector<std::string> keys;
  for (int i = 0; i < 1024; ++i) {
    std::snprintf(name, sizeof(name), "node%05d", static_cast<int>(rng() % kPool));
    keys.push_back(name);
  }
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dwListFindNode(DW_LIST_ALL, keys[k].c_str()));
    k = (k + 1) % keys.size();
  }
  state.SetItemsProcessed(state.iterations());
  StopScene();
}
BENCHMARK(NameLookup);

}  // namespace

BENCHMARK_MAIN();

// Terrain geometry: the region clipper on random polygon pairs, and one cut of
// a 24-point outline into a cell of 300 terrain polygons (the work of one
// crater), with the patch thrown away after each cut.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qClass.h"
#include "qDEClient.h"
#include "qGeometry.h"
#include "qImage.h"
#include "qModel.h"

namespace {

// Each point's angle stays within the first 0.8 of its own slice of the circle, so the points go
// round in order and the ring does not cross itself. Radii run from 1 to 4 and the third
// coordinate is 0. The seed is taken by reference and moves on, so successive calls give different
// rings.
std::vector<float> RandomPolygon(unsigned& seed, float cx, float cy, int n) {
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  std::vector<float> ring;
  for (int i = 0; i < n; ++i) {
    float angle = 6.2831853f * (float(i) + 0.8f * next()) / float(n);
    float radius = 1.0f + 3.0f * next();
    ring.insert(ring.end(), {cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0.0f});
  }
  return ring;
}

void BM_RegionClipRandomPairs(benchmark::State& state) {
  unsigned seed = 99;
  const int pairs = 64;
  std::vector<std::vector<float>> regions, subjects;
  for (int i = 0; i < pairs; ++i) {
    regions.push_back(RandomPolygon(seed, 0, 0, int(state.range(0))));
    // The offset puts the subject's centre within 2 units across and 1 unit up or down of the
    // region's, so the pairs overlap in varied ways: i = 4 gives (2, 0).
    subjects.push_back(RandomPolygon(seed, float(i % 5) - 2.0f, float(i % 3) - 1.0f, 6));
  }
  for (auto _ : state) {
    for (int i = 0; i < pairs; ++i) {
      // The region is built and freed for every clip, so the time covers setup and release as well
      // as clipping.
      WeilerRegion* r = weiler_init(regions[size_t(i)].data(), int(regions[size_t(i)].size() / 3), 0);
      WeilerResult result{};
      benchmark::DoNotOptimize(weiler_clip(r, 7, subjects[size_t(i)].data(), 6, &result));
      weiler_result_free(&result);
      weiler_free(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * pairs);
}
// The argument is the region's number of points; the subject keeps 6.
BENCHMARK(BM_RegionClipRandomPairs)->Arg(8)->Arg(24);

void BM_OutlineCutIntoTerrainCell(benchmark::State& state) {
  qImgTextureDirReset(0);
  dModInit();
  dModArraysAlloc();
  dwSetNodeArraySize(64);
  dwNodePoolInit(64);
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 200.0f, -200.0f);
  dwWorldSetPartition(world, 200.0f, -200.0f);
  // 15 x 10 squares of 4 x 4, each split into two triangles: 300 polygons.
  Model3D* ground = dModModelNew();
  uint8_t surface[4] = {0, 0xFF, 0xFF, 0xFF};
  Material textured{};
  dModMaterialDefaults(&textured);
  textured.flags |= MATL_TEXTURED;
  textured.texture = qImgTextureAdd("ground");
  Material* material = dModMaterialFindOrAdd(&textured);
  const float uv[6] = {0, 0, 1, 0, 1, 1};
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 15; ++c) {
      // The ground spans x from 20 to 80 and z from -20 to -60.
      float x = 20.0f + 4.0f * float(c), z = -20.0f - 4.0f * float(r);
      qVec3 a[3] = {{x, 0, z}, {x + 4, 0, z}, {x + 4, 0, z - 4}};
      qVec3 b[3] = {{x, 0, z}, {x + 4, 0, z - 4}, {x, 0, z - 4}};
      dModPolygonAdd(ground, 3, a, uv, 0, nullptr, nullptr, material, 0, 0, surface);
      dModPolygonAdd(ground, 3, b, uv, 0, nullptr, nullptr, material, 0, 0, surface);
    }
  }
  dwNode* node = dwObject3DNew();
  dwNodeSetModel(node, ground);
  dwNodeSetCanModify(node, 1);
  dwWorldAddChild(world, node);
  qDecSetWorld(world);
  std::vector<float> outline;
  for (int k = 0; k < 24; ++k) {
    float a = 6.2831853f * float(k) / 24.0f;
    // A circle of radius 9 that lies wholly inside the ground. Its centre is off the 4-unit grid:
    // k = 0 gives (50.3, -30.7) and k = 6 gives (59.3, -39.7).
    outline.insert(outline.end(), {50.3f + 9.0f * std::sin(a), 0.0f, -39.7f + 9.0f * std::cos(a)});
  }
  for (auto _ : state) {
    PatchRecord* record = patch_new();
    benchmark::DoNotOptimize(ClipPatch(24, outline.data(), dwWorldGetCell(world, 0, 0), record));
    // The models are freed first, as they are reached through the record that patch_free then
    // releases.
    for (int e = 0; e < record->entryCount; ++e)
      for (int i = 0; i < record->entries[e].pairCount; ++i) dModModelFree(record->entries[e].pairs[i].model);
    patch_free(record);
  }
  state.SetItemsProcessed(state.iterations());
  // The world is detached before the node pool goes, so no pointer to it is left behind there.
  qDecSetWorld(nullptr);
  dwNodePoolFree();
  dModTerm();
  qImgTerm();
}
BENCHMARK(BM_OutlineCutIntoTerrainCell)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

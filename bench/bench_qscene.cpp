// Scene queries and scene files against the demo world: segment queries and
// altitude queries per second (single and in batches of 24), and the time to
// load the demo world's scene file and the demo models' scene file; craters
// cut into the demo world's ground.
//   ninja -C build bench_qscene && build/bench/bench_qscene
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "plat_window.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

PlatWindow* s_window = nullptr;
DemoScene s_demo{};
bool s_ready = false;
const char kScenePath[] = "/tmp/bench_qscene_demo.qbd";

// The engine on the software path with the demo world built, once.
bool Start() {
  if (s_ready) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (chdir(DRAXIL_RUN_DIR) != 0) return false;
  s_window = platWindowCreate("VXABench", "bench", 640, 480, nullptr, nullptr);
  if (dModInit() != 0 || dClsInit() != 0 || qRndrInit() != 0 || qUtlInit() != 0 || qImgInit(nullptr, 1) != 0)
    return false;
  if (qVidOpen(s_window, 0, 0, QVID_640x480x16) != QVID_OK) return false;
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qImgAddTexturePath("qbd");
  s_ready = demoSceneLoad(qVidDisplayWidth(), qVidDisplayHeight(), &s_demo);
  dwNodeUpdateQueued();
  return s_ready;
}

// Points over the demo world's land, the same for every run.
std::vector<qVec3> Points(int count, float y) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> x(200.0f, 3800.0f), z(-3800.0f, -200.0f);
  std::vector<qVec3> points;
  for (int i = 0; i < count; ++i) points.push_back({x(random), y, z(random)});
  return points;
}

void SegmentQueries(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
  // Shots of 300 units, level at 15 and diving into the ground.
  const std::vector<qVec3> from = Points(1024, 15.0f);
  std::vector<qVec3> to = from;
  for (size_t i = 0; i < to.size(); ++i) to[i] = {from[i].x + 212.0f, (i % 2) ? 15.0f : -50.0f, from[i].z - 212.0f};
  dClsDIResult r;
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += dClsDIIntersectSegment(s_demo.world, &r, &from[i], &to[i]) == 0;
    i = (i + 1) % from.size();
  }
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void AltitudeQueries(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
  const std::vector<qVec3> points = Points(1024, 500.0f);
  dClsDIResult r;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dClsDIGroundHeight(s_demo.world, &points[i], &r));
    i = (i + 1) % points.size();
  }
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void AltitudeBatches(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
  const std::vector<qVec3> points = Points(24 * 64, 500.0f);
  dClsDIResult r[24];
  size_t i = 0;
  for (auto _ : state) {
    dClsDIAltitudeMulti(s_demo.world, &points[i], 24, 500.0f, r);
    i = (i + 24) % points.size();
  }
  state.counters["points/s"] =
      benchmark::Counter(24.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Craters cut into the demo world's ground at points over the land, each cut
// and then taken out again (the ground tiles get their own models back), so
// that every cut meets the terrain as the world script made it.
void CraterCuts(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
  qRdrInit(nullptr);
  qRdrAddArchive("qbd\\qrdr.qbd", 1);   // declient.qrd: the crater's looks
  if (qDecInit(s_demo.world) != 0) return state.SkipWithError("the terrain features did not start");
  const std::vector<qVec3> points = Points(256, 0.0f);
  size_t i = 0, made = 0;
  for (auto _ : state) {
    qDecCraterParams crater{};
    qDecGetCraterDefaults(&crater);
    crater.position = points[i];
    made += qDecCreateCrater(&crater) == 0;
    qDecRemoveAllFeatures();
    i = (i + 1) % points.size();
  }
  qDecShutdown();
  state.counters["cuts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["made"] = static_cast<double>(made) / static_cast<double>(state.iterations());
}

// Writes the demo world once, then reads it back every iteration (the query
// benchmarks above run before this one and keep the built world).
void LoadDemoScene(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
  if (dClsWriteQbdFile(kScenePath) != 0) return state.SkipWithError("the demo world could not be written");
  for (auto _ : state) {
    if (dClsReadQbdFile(kScenePath) != 0) return state.SkipWithError("the demo scene file was refused");
  }
  std::remove(kScenePath);
}

void LoadDemoModels(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine did not start (is the demo data built?)");
  for (auto _ : state) {
    if (dClsReadQbdFile("qbd/models.qbd") != 0) return state.SkipWithError("qbd/models.qbd was refused");
  }
}

BENCHMARK(SegmentQueries);
BENCHMARK(AltitudeQueries);
BENCHMARK(AltitudeBatches);
BENCHMARK(CraterCuts)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadDemoScene)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDemoModels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

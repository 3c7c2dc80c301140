// Frames per second of the whole mission frame of the in-flight state on
// campaign 1 mission 1, at 640x480 and 1024x768, on the software path and on
// the Direct3D path through the 3-D device (Mesa's llvmpipe here; the second
// argument 1): the vehicles, the objectives, clock and targets, the chase
// view, both camera renders, the HUD's frame and the present (headless, SDL's
// dummy driver). One iteration is 300 frames of a 30 Hz flight from the
// mission's flying start.
//   ninja -C build bench_mission && build/bench/bench_mission
#include <benchmark/benchmark.h>

#include <cmath>

#include "demo_mission.h"
#include "hud.h"
#include "states.h"
#include "vehicle.h"

namespace {

void BM_MissionFrame(benchmark::State& state) {
  if (!demomission::Start(static_cast<int>(state.range(0)), state.range(1) != 0)) {
    state.SkipWithError("the engine, the 3-D device or the mission did not start (is the demo data built?)");
    return;
  }
  CDCoreState core;
  g_qUtlClock.gameDelta = 1.0f / 30.0f;
  constexpr int kFrames = 300;
  uint64_t polygons = 0, calls = 0, binds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Mission().Restart();
    HudShow();
    uint64_t p0, c0, b0;
    qVidD3DCounts(&p0, &c0, &b0);
    state.ResumeTiming();
    for (int i = 0; i < kFrames; ++i) core.MissionFrame();
    uint64_t p1, c1, b1;
    qVidD3DCounts(&p1, &c1, &b1);
    polygons += p1 - p0, calls += c1 - c0, binds += b1 - b0;
  }
  // The card's submission per frame: polygons, draw calls, texture binds.
  if (state.range(1)) {
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["polygons"] = static_cast<double>(polygons) / frames;
    state.counters["drawCalls"] = static_cast<double>(calls) / frames;
    state.counters["textureBinds"] = static_cast<double>(binds) / frames;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
  Mission().Stop();
  VehFreeAll();
}

// The projectile tick over the mission's world with 200 projectiles in flight,
// each with its segment query: shells, missiles and bomblets fired from above
// the field in every direction, those that end replaced at once. Crater
// weapons are left out: a crater cut per frame at one spot measures the
// terrain cutter, not the flight.
void BM_ProjectileTick(benchmark::State& state) {
  if (!demomission::Start(QVID_640x480x16, false)) {
    state.SkipWithError("the engine or the mission did not start (is the demo data built?)");
    return;
  }
  constexpr uint32_t kInFlight = 200;
  int shot = 0;
  auto refill = [&shot] {
    qWepStats s;
    qWepGetStats(&s);
    for (uint32_t live = s.live; live < kInFlight && qWepDefinitionCount() > 0; ++shot) {
      qWepDefinition* w = qWepDefinitionAt(shot % qWepDefinitionCount());
      if (w->flags & (qWepFlag::crater | qWepFlag::quicksand)) continue;
      const float a = static_cast<float>(shot) * 0.61803f * 6.2831853f;
      const qVec3 from{2000.0f + 300.0f * std::cos(a), 60.0f, -1900.0f + 300.0f * std::sin(a)};
      const qVec3 dir{-std::cos(a), -0.15f, -std::sin(a)};
      if (qWepFire(w, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr)) ++live;
      if (shot > 100000) break;
    }
  };
  for (auto _ : state) {
    state.PauseTiming();
    refill();
    state.ResumeTiming();
    qWepTick(1.0f / 30.0f);
  }
  qWepStats s;
  qWepGetStats(&s);
  state.counters["pool"] = s.poolSize;
  qWepClearAll();
  Mission().Stop();
  VehFreeAll();
}

}  // namespace

BENCHMARK(BM_ProjectileTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame)
    ->Args({QVID_640x480x16, 0})
    ->Args({QVID_1024x768x16, 0})
    ->Args({QVID_640x480x16, 1})
    ->Args({QVID_1024x768x16, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_MAIN();

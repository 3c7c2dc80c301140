// Lines per second of the demo world's script (support\c1\load_m01.dw and the
// scripts it sources) run on the engine's interpreter, read from its text and
// from the tokenised script cache qbd/interp.qbd, each run on a fresh scene.
//   ninja -C build bench_qinterp && build/bench/bench_qinterp
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"

namespace {

void Quiet(const char*, va_list) {}

void FreshScene() {
  dwNodePoolFree();
  dModTerm();
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  // The world script builds on the model file, as in a mission.
  dClsReadQbdFile("qbd/models.qbd");
}

void RunWorld(benchmark::State& state, const char* cache) {
  if (chdir(DRAXIL_RUN_DIR) != 0) {
    state.SkipWithError("no run folder (is the demo data built?)");
    return;
  }
  qTraceSetHook([](int, const char*, int, const char*) {});
  qImgInit(nullptr, 1);
  int lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshScene();
    state.ResumeTiming();
    CQInterp interp(cache, ".;qbd");
    interp.SetOutput(Quiet);
    if (!interp.RunFile("support\\c1\\load_m01.dw") || (cache[0] && !interp.CacheOpen())) {
      state.SkipWithError("the world script or its cache cannot be read");
      break;
    }
    lines = interp.LinesRun();
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * lines, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(lines) + " lines a run");
  dwNodePoolFree();
  dModTerm();
  qImgTerm();
}

void WorldScriptFromText(benchmark::State& state) { RunWorld(state, ""); }
void WorldScriptFromCache(benchmark::State& state) { RunWorld(state, "interp.qbd"); }

BENCHMARK(WorldScriptFromText)->Unit(benchmark::kMillisecond);
BENCHMARK(WorldScriptFromCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Frames per second of the whole mission frame of the in-flight state on
// campaign 1 mission 1, at 640x480 and 1024x768, on the software path and on
// the Direct3D path through the 3-D device (Mesa's llvmpipe here; the second
// argument 1): the vehicles, the objectives, clock and targets, the chase
// view, both camera renders, the HUD's frame and the present (headless, SDL's
// dummy driver). One iteration is 300 frames of a 30 Hz flight from the
// mission's flying start.
//   ninja -C build bench_mission && build/bench/bench_mission
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>

#include "config.h"
#include "hud.h"
#include "mission.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qClass.h"
#include "qEffect.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "states.h"
#include "vehicle.h"

namespace {

PlatWindow* s_window = nullptr;

bool Start(int mode, bool hardware) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (chdir(DRAXIL_RUN_DIR) != 0) return false;
  if (!s_window) {
    s_window = platWindowCreate("VXABench", "bench", 640, 480, nullptr, nullptr);
    if (dModInit() != 0 || dClsInit() != 0 || qEffInit() != 0 || qRndrInit() != 0 || qUtlInit() != 0 ||
        qWepInit() != 0 || qImgInit(nullptr, 1) != 0)
      return false;
    qRdrInit("");
    if (!qRdrAddArchive("qbd\\qrdr.qbd", 1)) return false;
    // The settings give the mode's render and window sizes to the scene.
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    if (CfgInit() != 1) return false;
  }
  CfgSetVMode(mode);
  qVidClose();
  qVidReset();
  if (qVidSelectDevice(hardware ? 0 : -1) != (hardware ? 1 : 0)) return false;
  if (qVidOpen(s_window, hardware ? 1 : 0, 0, mode) != QVID_OK) return false;
  if (!hardware && qRndrSpanBufferAlloc(qVidDisplayHeight()) != 0) return false;
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, qVidBitsPerPixel(), qVidBackPitch());
  qRndrSetupForMode();
  dwNodePoolFree();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qImgAddTexturePath("qbd");
  Mission().SelectMission(1, 1);
  Mission().Stop();
  return Mission().Start(0) == 1;
}

void BM_MissionFrame(benchmark::State& state) {
  if (!Start(static_cast<int>(state.range(0)), state.range(1) != 0)) {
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

}  // namespace

BENCHMARK(BM_MissionFrame)
    ->Args({QVID_640x480x16, 0})
    ->Args({QVID_1024x768x16, 0})
    ->Args({QVID_640x480x16, 1})
    ->Args({QVID_1024x768x16, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_MAIN();

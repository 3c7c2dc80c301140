// Frames per second of the demo world on the software path at the three
// full-screen modes, over the main camera's recorded flight (one iteration is
// the whole flight): the two camera renders of a frame into the back buffer,
// and the same with the present through the display service (headless, SDL's
// dummy driver), whose rate is also given as a share of the render-only rate
// measured just before it (ofRenderOnly); and on the Direct3D path through the
// 3-D device (on a machine without a GPU Mesa's llvmpipe), each frame cleared,
// drawn and flipped, at 640x480 and 1024x768.
//   ninja -C build bench_qcamera && build/bench/bench_qcamera
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "demo_scene.h"
#include "plat_window.h"
#include "qClass.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

constexpr float kStep = 0.1f;       // seconds of flight per frame
constexpr float kFlight = 12.0f;    // the recorded path

PlatWindow* s_window = nullptr;

// The engine on a path in one video mode with the demo world built.
bool Start(int mode, bool hardware, DemoScene* demo) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (chdir(DRAXIL_RUN_DIR) != 0) return false;
  if (!s_window) s_window = platWindowCreate("VXABench", "bench", 640, 480, nullptr, nullptr);
  qVidClose();
  dwNodePoolFree();
  dModTerm();
  qImgTerm();
  qRndrTerm();
  if (dModInit() != 0 || dClsInit() != 0 || qRndrInit() != 0 || qUtlInit() != 0 || qImgInit(nullptr, 1) != 0)
    return false;
  if (hardware) {
    qVidReset();
    if (qVidSelectDevice(0) != 1) return false;
  }
  if (qVidOpen(s_window, hardware ? 1 : 0, 0, mode) != QVID_OK) return false;
  if (!hardware && qRndrSpanBufferAlloc(qVidDisplayHeight()) != 0) return false;
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, qVidBitsPerPixel(), qVidBackPitch());
  qRndrSetupForMode();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qImgAddTexturePath("qbd");
  g_qUtlClock.gameDelta = kStep;
  return demoSceneLoad(qVidDisplayWidth(), qVidDisplayHeight(), demo);
}

// One pass of the recorded flight; returns its wall-clock seconds.
double FlyOnce(DemoScene& demo, bool present, bool hardware) {
  const int frames = static_cast<int>(kFlight / kStep);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    demoFlightPlace(demo, static_cast<float>(i) * kStep);
    dwNodeRunActionCallbacks();
    if (hardware) {
      qVidClearRender();
      dwCameraRenderHardware(demo.camera1, 1);
      dwCameraRenderHardware(demo.camera2, 0);
      qVidPresent(nullptr, nullptr, 1, 0);
      continue;
    }
    qVidLockBack();
    dwCameraRenderSoftware(demo.camera1, 1);
    dwCameraRenderSoftware(demo.camera2, 0);
    qVidUnlockBack();
    if (present) qVidPresent();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With the present, every iteration also flies once without it, alternating
// which comes first: the render-only rate beside the presented one is measured
// over the same seconds, so that the load of a shared machine, which changes
// from one second to the next, weighs on both alike. The iteration's time is
// the presented flight's.
void Fly(benchmark::State& state, bool present, bool hardware = false) {
  DemoScene demo;
  if (!Start(static_cast<int>(state.range(0)), hardware, &demo)) {
    state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
    return;
  }
  const double frames = static_cast<int>(kFlight / kStep);
  const bool beside = present && !hardware;
  double shown = 0, renderOnly = 0;
  bool renderFirst = false;
  for (auto _ : state) {
    if (beside && renderFirst) renderOnly += FlyOnce(demo, false, false);
    const double t = FlyOnce(demo, present, hardware);
    if (beside && !renderFirst) renderOnly += FlyOnce(demo, false, false);
    renderFirst = !renderFirst;
    shown += t;
    state.SetIterationTime(t);
  }
  const double n = static_cast<double>(state.iterations()) * frames;
  state.counters["fps"] = shown > 0 ? n / shown : 0.0;
  if (beside && renderOnly > 0) {
    state.counters["renderOnlyFps"] = n / renderOnly;
    state.counters["ofRenderOnly"] = renderOnly / shown;
  }
  state.SetLabel(std::to_string(qVidDisplayWidth()) + "x" + std::to_string(qVidDisplayHeight()));
}

void DemoFrame(benchmark::State& state) { Fly(state, false); }
void DemoFrameAndPresent(benchmark::State& state) { Fly(state, true); }
void DemoFrameHardwareAndPresent(benchmark::State& state) { Fly(state, true, true); }

BENCHMARK(DemoFrame)
    ->Arg(QVID_640x480x16)
    ->Arg(QVID_800x600x16)
    ->Arg(QVID_1024x768x16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrameAndPresent)
    ->Arg(QVID_640x480x16)
    ->Arg(QVID_800x600x16)
    ->Arg(QVID_1024x768x16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The device draws on threads of its own: wall-clock time.
BENCHMARK(DemoFrameHardwareAndPresent)
    ->Arg(QVID_640x480x16)
    ->Arg(QVID_1024x768x16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

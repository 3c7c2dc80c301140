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
#include <map>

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

void Fly(benchmark::State& state, bool present, bool hardware = false) {
  DemoScene demo;
  if (!Start(static_cast<int>(state.range(0)), hardware, &demo)) {
    state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
    return;
  }
  const int frames = static_cast<int>(kFlight / kStep);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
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
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fps = seconds > 0 ? static_cast<double>(state.iterations()) * frames / seconds : 0.0;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate);
  // The presented rate as a share of the render-only rate measured just before in this run.
  static std::map<int, double> s_renderOnly;
  if (!present) s_renderOnly[static_cast<int>(state.range(0))] = fps;
  else if (s_renderOnly[static_cast<int>(state.range(0))] > 0)
    state.counters["ofRenderOnly"] = fps / s_renderOnly[static_cast<int>(state.range(0))];
  state.SetLabel(std::to_string(qVidDisplayWidth()) + "x" + std::to_string(qVidDisplayHeight()));
}

void DemoFrame(benchmark::State& state) { Fly(state, false); }
void DemoFrameAndPresent(benchmark::State& state) { Fly(state, true); }
void DemoFrameHardwareAndPresent(benchmark::State& state) { Fly(state, true, true); }

// Each mode's two figures are measured one right after the other, so that the
// load of a shared machine changes little between them.
BENCHMARK(DemoFrame)->Arg(QVID_640x480x16)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrameAndPresent)->Arg(QVID_640x480x16)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrame)->Arg(QVID_800x600x16)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrameAndPresent)->Arg(QVID_800x600x16)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrame)->Arg(QVID_1024x768x16)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrameAndPresent)->Arg(QVID_1024x768x16)->Unit(benchmark::kMillisecond);
// The device draws on threads of its own: wall-clock time.
BENCHMARK(DemoFrameHardwareAndPresent)
    ->Arg(QVID_640x480x16)
    ->Arg(QVID_1024x768x16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Frames per second of the demo world on the software path at the three
// full-screen modes, over the main camera's recorded flight (one iteration is
// the whole flight): the two camera renders of a frame into the back buffer,
// and the same with the present through the display service (headless, SDL's
// dummy driver, a window of the mode's size), whose rate is also given as a
// share (ofRenderOnly) of the render-only rate (renderOnlyFps), both from
// frames presented and frames only rendered taken in turns, with the
// microseconds of one present (presentUs); and on the Direct3D path through the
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
  demoSceneStart();
  g_qUtlClock.gameDelta = kStep;
  return demoSceneLoad(qVidDisplayWidth(), qVidDisplayHeight(), demo);
}

// Seconds and frames of a flight, apart for frames presented and frames only rendered.
struct FlightTimes {
  double shown = 0, rendered = 0;
  double presents = 0;  // of the presented frames' seconds, those in the present
  int shownFrames = 0, renderedFrames = 0;
};

// One pass of the recorded flight; frame i is presented when present(i).
template <class Present>
void FlyOnce(DemoScene& demo, Present&& present, bool hardware, FlightTimes* times) {
  const int frames = static_cast<int>(kFlight / kStep);
  for (int i = 0; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    demoFlightPlace(demo, static_cast<float>(i) * kStep);
    dwNodeRunActionCallbacks();
    const bool shown = present(i);
    if (hardware) {
      qVidClearRender();
      dwCameraRenderHardware(demo.camera1, 1);
      dwCameraRenderHardware(demo.camera2, 0);
      qVidPresent(nullptr, nullptr, 1, 0);
    } else {
      qVidLockBack();
      dwCameraRenderSoftware(demo.camera1, 1);
      dwCameraRenderSoftware(demo.camera2, 0);
      qVidUnlockBack();
      if (shown) {
        const auto before = std::chrono::steady_clock::now();
        qVidPresent();
        times->presents += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
      }
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (shown ? times->shown : times->rendered) += t;
    ++(shown ? times->shownFrames : times->renderedFrames);
  }
}

// On the software path with the present, every other frame is presented
// (the odd ones in one flight, the even ones in the next), and the frames
// between are only rendered: the two rates come from frames a few
// milliseconds apart, so the load of a shared machine, which changes from
// one second to the next, weighs on both alike. An iteration's time is the
// flight's at the presented frames' rate.
void Fly(benchmark::State& state, bool present, bool hardware = false) {
  DemoScene demo;
  if (!Start(static_cast<int>(state.range(0)), hardware, &demo)) {
    state.SkipWithError("the engine or the demo world did not start (is the demo data built?)");
    return;
  }
  const double frames = static_cast<int>(kFlight / kStep);
  const bool beside = present && !hardware;
  FlightTimes all;
  int parity = 0;
  for (auto _ : state) {
    FlightTimes one;
    FlyOnce(demo, [&](int i) { return beside ? (i & 1) == parity : present; }, hardware, &one);
    parity ^= 1;
    const double perFrame = present ? one.shown / one.shownFrames : one.rendered / one.renderedFrames;
    state.SetIterationTime(perFrame * frames);
    all.shown += one.shown;
    all.rendered += one.rendered;
    all.presents += one.presents;
    all.shownFrames += one.shownFrames;
    all.renderedFrames += one.renderedFrames;
  }
  if (present && all.shown > 0) state.counters["fps"] = all.shownFrames / all.shown;
  if (!present && all.rendered > 0) state.counters["fps"] = all.renderedFrames / all.rendered;
  if (beside && all.rendered > 0 && all.shown > 0) {
    // A presented frame follows a frame only rendered, so its render is the
    // render-only time; what a present leaves behind (caches, memory
    // traffic) slows the frame after it, which is only rendered. A flight
    // presenting every frame pays both: the render after a present and the
    // present.
    const double presenting = all.presents / all.shownFrames;
    const double rendering = all.shown / all.shownFrames - presenting;
    const double afterPresent = all.rendered / all.renderedFrames;
    state.counters["renderOnlyFps"] = 1.0 / rendering;
    state.counters["fps"] = 1.0 / (afterPresent + presenting);
    state.counters["ofRenderOnly"] = rendering / (afterPresent + presenting);
    state.counters["presentUs"] = presenting * 1e6;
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
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DemoFrameAndPresent)
    ->Arg(QVID_640x480x16)
    ->Arg(QVID_800x600x16)
    ->Arg(QVID_1024x768x16)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// The device draws on threads of its own: wall-clock time.
BENCHMARK(DemoFrameHardwareAndPresent)
    ->Arg(QVID_640x480x16)
    ->Arg(QVID_1024x768x16)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

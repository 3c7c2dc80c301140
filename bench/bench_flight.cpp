// What a flight costs the machine in the real program on a display (Xvfb)
// at the game's own pace: one frame per refresh of the display. The program
// flies the first mission on the software renderer, the player's jet level
// and untouched, at 640x480 and 1024x768 (windowed, mode 5 or 7), for ten
// seconds once it has flown one; the counters are its processor time over
// all its threads as a share of one core, and the frames it presented per
// second, from the frames at which its input script saw the flight start and,
// Escape pressed after the measured seconds, the in-flight menu open.
//   ninja -C build bench_flight VexlanArdenvale && build/bench/bench_flight
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "process_stats.h"
#include "run_program.h"
#include "x_server.h"

namespace {

void BM_FlightShare(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  testx::XServer display("1280x1024x24");
  if (display.Display().empty()) {
    state.SkipWithError("Xvfb did not start (scripts/setup installs it)");
    return;
  }
  for (auto _ : state) {
    RunFolder folder;
    StoreSettings(folder, {{"FullScreen", 0}, {"VMode", static_cast<uint32_t>(mode)}});
    const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                               "+11500 key Escape\n" + script::On("in-flight menu opened");
    GameProcess game(folder, {}, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display.Display(), "VXA_3D_DEVICE=off",
                                  InputScript(folder, script)});
    if (!game.WaitForText("draxil.out", "mission 101: the player starts", kRunLimit)) {
      state.SkipWithError(("the mission did not start:\n" + folder.Logs()).c_str());
      return;
    }
    const auto flying = std::chrono::steady_clock::now();
    // The first second settles the flight's caches and the display's pace.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = procstats::CpuSeconds(game.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = procstats::CpuSeconds(game.Pid()) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["coreShare"] = used / wall;
    if (game.WaitForText("draxil.out", "in-flight menu opened", kRunLimit)) {
      const double flown = std::chrono::duration<double>(std::chrono::steady_clock::now() - flying).count();
      const uint64_t frames = folder.FrameOfOn("in-flight menu opened") - folder.FrameOfOn("mission 101: the player starts");
      state.counters["fps"] = static_cast<double>(frames) / flown;
    }
    game.Signal(SIGTERM);
    int code = -1;
    game.Wait(kRunLimit, &code);
  }
}

}  // namespace

BENCHMARK(BM_FlightShare)->Arg(5)->Arg(7)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();

// Movie decoding: the demo intro (640 x 480, MPEG-4 pictures) decoded frame
// by frame into 16-bit screen pixels, against the movie's own frame rate.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plat_movie.h"

namespace {

const std::string kIntro = std::string(DRAXIL_DATA_DIR) + "/fmv/intro.avi";

void BM_DecodeIntro(benchmark::State& state) {
  std::string error;
  PlatMovie* movie = platMovieOpen(kIntro.c_str(), &error);
  // A movie that cannot be opened is reported as a skipped benchmark with the reader's message;
  // there is nothing to close yet.
  if (!movie) {
    state.SkipWithError(error.c_str());
    return;
  }
  const PlatMovieInfo& info = platMovieInfo(movie);
  std::vector<uint16_t> pixels(static_cast<size_t>(info.width) * info.height);
  // Argument 1 selects 565 pixels and 0 selects 555.
  const PlatMoviePixels format = state.range(0) ? PLAT_MOVIE_RGB565 : PLAT_MOVIE_RGB555;
  int frame = 0;
  for (auto _ : state) {
    if (!platMovieReadFrame(movie, frame, format, pixels.data(), info.width * 2, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
    // After the last frame it goes back to frame 0, so the loop may run for more iterations than
    // the movie has frames.
    frame = (frame + 1) % info.frameCount;
  }
  const double rate = static_cast<double>(info.rateNum) / info.rateDen;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["movie_fps"] = rate;
  // Frames divided by the movie's rate are seconds of film, and kIsRate divides those by the time
  // spent: 300 frames at 15 a second are 20 seconds, and decoding them in 2 gives 10.
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / rate, benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(info.width) + "x" + std::to_string(info.height));
  platMovieClose(movie);
}
BENCHMARK(BM_DecodeIntro)->Arg(0)->Arg(1)->ArgName("565")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

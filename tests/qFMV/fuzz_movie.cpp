// libFuzzer target: movie files on arbitrary bytes, through the stream service.
// A refused file gives a reason; an accepted one announces a picture and sound
// track within bounds, and its frames (in order, then a jump back) and sound
// are read until the end or a damaged frame, which must also give a reason.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plat_movie.h"

namespace {

void ReadFrames(PlatMovie* movie, const PlatMovieInfo& info) {
  std::vector<uint32_t> pixels(static_cast<size_t>(info.width) * info.height);
  const int pitch = info.width * 4;
  std::string error;
  const int frames = info.frameCount < 16 ? info.frameCount : 16;
  for (int i = 0; i < frames; ++i)
    if (!platMovieReadFrame(movie, i, PLAT_MOVIE_XRGB32, pixels.data(), pitch, &error)) {
      if (error.empty()) std::abort();
      break;
    }
  error.clear();
  if (frames > 1 && !platMovieReadFrame(movie, 0, PLAT_MOVIE_RGB565, pixels.data(), pitch, &error) && error.empty())
    std::abort();
  error.clear();
  if (!platMovieReadFrame(movie, info.frameCount, PLAT_MOVIE_XRGB32, pixels.data(), pitch, &error) && error.empty())
    std::abort();
}

void ReadSound(PlatMovie* movie, const PlatMovieInfo& info) {
  std::vector<int16_t> samples(4096 * 2);
  for (int block = 0; block < 64; ++block) {
    const int got = platMovieReadAudio(movie, samples.data(), 4096);
    if (got < 0 || got > 4096 || (got > 0 && info.sampleRate <= 0)) std::abort();
    if (got == 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_movie_" + std::to_string(getpid()) + ".avi";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
  std::string error;
  PlatMovie* movie = platMovieOpen(path.c_str(), &error);
  if (!movie) {
    if (error.empty()) std::abort();
    return 0;
  }
  const PlatMovieInfo& info = platMovieInfo(movie);
  if (info.width < 0 || info.height < 0 || info.width > PLAT_MOVIE_MAX_SIDE || info.height > PLAT_MOVIE_MAX_SIDE ||
      info.frameCount < 0 || (info.sampleRate > 0 && info.channels != 1 && info.channels != 2))
    std::abort();
  if (info.width > 0 && info.height > 0) ReadFrames(movie, info);
  ReadSound(movie, info);
  platMovieClose(movie);
  return 0;
}

// libFuzzer target: the WAV chunk walk on arbitrary bytes. Every chunk it
// finds, and every cue record, must lie inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plat_audio.h"
#include "qSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  qSndWav wav;
  qSndWavInit(&wav, "fuzz.wav", 0);
  wav.file = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(wav.file, data, size);
  wav.fileLength = static_cast<int>(size);
  wav.loaded = 1;
  qSndWavParse(&wav);
  const uint8_t* end = wav.file + size;
  auto inside = [&](const uint8_t* p, size_t n) { return !p || (p >= wav.file && p <= end && n <= size_t(end - p)); };
  if (!inside(wav.data, static_cast<size_t>(wav.dataLength))) std::abort();
  if (!inside(wav.formatChunk, static_cast<size_t>(wav.formatLength))) std::abort();
  if (wav.cueCount < 0 || !inside(wav.cues, static_cast<size_t>(wav.cueCount) * Q_SND_CUE_RECORD)) std::abort();
  PlatWaveFormat f{};
  qSndWavFormat(&wav, &f);
  uint32_t sum = 0;
  for (int i = 0; i < wav.cueCount; ++i) sum += qSndWavCuePosition(&wav, i);
  (void)sum;
  qSndWavFree(&wav);
  return 0;
}

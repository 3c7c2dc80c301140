// libFuzzer target: the sound script on arbitrary bytes, read by the sound
// module from a reader archive as the game reads "sounds.qrd", on SDL's dummy
// audio driver. Every set it defines is loaded from the scratch folder's
// sounds (one short WAV under each name the demo script uses) and every entry,
// sound or group, is played, updated for a few frames, stopped and unloaded
// before the module is shut down again.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "plat_audio.h"
#include "qSound.h"
#include "qUtil.h"

namespace {

const char* const kSounds[] = {"rollover", "select", "click", "beep",   "chime", "intro", "radio", "engine",
                               "wind",     "cannon", "explosion", "shell", "chaff", "gear",  "alarm"};

bool WriteSounds(const FuzzScratch& scratch) {
  const std::string folder = scratch.Path() + "/qbd";
  if (mkdir(folder.c_str(), 0755) != 0) return false;
  const PlatWaveFormat format{PLAT_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
  const std::vector<uint8_t> samples(2205 * 2, 0x10);
  const uint32_t cues[] = {400, 1200};
  std::vector<uint8_t> wav;
  qSndWavEncode(format, samples.data(), static_cast<uint32_t>(samples.size()), cues, 2, &wav);
  for (const char* name : kSounds) {
    FILE* f = std::fopen((folder + "/" + name + ".wav").c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    if (std::fclose(f) != 0 || !written) return false;
  }
  return true;
}

// A device of the fuzzer's own holds the host output open from input to
// input: opening it takes the host tens of milliseconds.
PlatSound* s_held = nullptr;

bool Start(const FuzzScratch& scratch) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  qSndSetBanksEnabled(0);
  if (platSoundCreate(&s_held) != PLAT_SND_OK) return false;
  std::atexit([] { platSoundRelease(s_held); });
  return WriteSounds(scratch);
}

void PlayEverySet() {
  for (int s = 0; s < qSndSetCount(); ++s) {
    qSndSet* set = qSndSetByIndex(s);
    if (!set || !set->name) std::abort();
    qSndLoadSet(set->name);
    for (int i = 0; i < set->entryCount && i < 64; ++i) {
      qSndEntry* entry = qSndSetEntry(set, i);
      if (!entry) std::abort();
      const qVec3 where{10.0f * static_cast<float>(i), 0.0f, 50.0f};
      qSndPlayAt(entry, &where, 1.0f, nullptr);
      qSndPlay(entry, 0.5f);
    }
    g_qUtlClock.gameDelta = 0.25f;
    for (int frame = 0; frame < 8; ++frame) {
      qSndUpdate(0, 1);
      qSndGroupsUpdate();
    }
    qSndStopAll();
    qSndUnloadSet(set->name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratch scratch("fuzz_sound_set");
  static const bool ready = Start(scratch);
  if (!ready || size > (1u << 20) || !scratch.Enter()) return 0;
  qRdrInit(nullptr);
  if (scratch.OfferTree("sounds.qrd", data, size) && qSndInit(nullptr) == 1) {
    if (qSndOpen(nullptr, "sounds.qrd") == 1) PlayEverySet();
    qSndShutdown();
  }
  qRdrDropArchives(1);
  qRdrTerm();
  return scratch.Leave();
}

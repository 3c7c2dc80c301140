// sndgen: synthesises the demo sounds and music tracks as PCM WAV files, with
// the sound module's own WAV writer. Every sound is made here from tones,
// envelopes and seeded noise, so the same command always writes the same file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat_audio.h"
#include "qSound.h"
#include "tool_util.h"

namespace {

// Turns a sound kind, a sample rate and a bit depth into one mono WAV file. main checks the
// arguments, Make picks the recipe, and the Synth mixes tones and noise as doubles in one buffer,
// which main then clips, quantises, encodes and writes. Tone and Hiss add to the buffer and
// lengthen it when needed, while Hum replaces it, so a recipe has to call Hum first.
constexpr double kPi = 3.14159265358979323846;

// Returns the exit status 2 so that main can return the call directly; a failed write gives 1
// instead.
int Usage() {
  std::fprintf(stderr,
               "usage: sndgen OUT.wav KIND RATE BITS\n"
               "  KIND: click select rollover beep chime engine wind cannon explosion shell\n"
               "        chaff gear alarm radio launch music1 music2 music3\n"
               "  RATE: samples per second (8000..48000); BITS: 8 or 16\n");
  return 2;
}

// Seeded noise in -1..1, the same on every host.
struct Noise {
  uint32_t state;
  double Next() {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence depends on the seed alone.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits, 0 to 16777215, divided by 2^23 give 0 to just under 2, so the result can be
    // -1 but never quite 1.
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

struct Synth {
  int rate;
  std::vector<double> out;

  // Rounds down: 0.15 s at 11025 Hz is 1653.75, so 1653 frames.
  int Frames(double seconds) const { return static_cast<int>(seconds * rate); }
  void Tone(double start, double seconds, double hz, double level, double decay = 0.0, double attack = 0.005) {
    int first = Frames(start), n = Frames(seconds);
    if (static_cast<int>(out.size()) < first + n) out.resize(static_cast<size_t>(first + n), 0.0);
    for (int i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / rate;
      // Linear attack, a 10 ms fade to avoid a click at the end, and exponential decay; decay 20
      // leaves about 37% after 0.05 s. attack must be above 0, since it divides t, which starts at
      // 0.
      double env = std::min(1.0, t / attack) * std::min(1.0, (seconds - t) / 0.01) * std::exp(-decay * t);
      out[static_cast<size_t>(first + i)] += level * env * std::sin(2 * kPi * hz * t);
    }
  }
  // Noise through a one-pole low-pass; `cutoff` 0..1 (1 passes everything).
  void Hiss(double start, double seconds, double level, double decay, double cutoff, uint32_t seed) {
    Noise noise{seed};
    int first = Frames(start), n = Frames(seconds);
    if (static_cast<int>(out.size()) < first + n) out.resize(static_cast<size_t>(first + n), 0.0);
    double low = 0.0;
    for (int i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / rate;
      // Moves low a fraction of the way to each new noise value, so a small cutoff such as 0.05
      // leaves mostly rumble.
      low += cutoff * (noise.Next() - low);
      double env = std::min(1.0, t / 0.002) * std::min(1.0, (seconds - t) / 0.01) * std::exp(-decay * t);
      out[static_cast<size_t>(first + i)] += level * env * low;
    }
  }
  // A loop of whole periods of `hz` with a few harmonics, for engine hums.
  void Hum(double seconds, double hz, double level) {
    // At least one period, so that n, the divisor below, is not 0 for a very short hum.
    int periods = std::max(1, static_cast<int>(seconds * hz));
    int n = static_cast<int>(std::lround(periods * rate / hz));
    out.assign(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
      // Phase follows n, not hz, so the end meets the start without a jump even when n was
      // rounded: 55 periods of 110 Hz at 11025 Hz need 5512.5 frames and get 5513.
      double phase = 2 * kPi * periods * i / n;
      out[static_cast<size_t>(i)] =
          level * (0.6 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase));
    }
  }
};

// Notes of a short melody: semitones above A 220, with lengths in beats.
void Melody(Synth* s, const int* notes, const double* beats, int count, double beat) {
  double at = 0.0;
  for (int i = 0; i < count; ++i) {
    // Twelve semitones double the frequency: note 3 gives about 261.6 Hz and -5 about 164.8 Hz.
    double hz = 220.0 * std::pow(2.0, notes[i] / 12.0);
    s->Tone(at, beats[i] * beat, hz, 0.35, 1.5, 0.01);
    // The same note an octave lower, quieter and slower to decay.
    s->Tone(at, beats[i] * beat, hz / 2, 0.2, 0.8, 0.01);
    at += beats[i] * beat;
  }
}

// Returns false for an unknown kind and leaves the synth untouched.
bool Make(const std::string& kind, Synth* s) {
  if (kind == "click") {
    s->Hiss(0, 0.02, 0.8, 250, 1.0, 1);
  } else if (kind == "select") {
    s->Tone(0, 0.06, 880, 0.5, 20);
    s->Tone(0.06, 0.08, 1320, 0.5, 20);
  } else if (kind == "rollover") {
    s->Tone(0, 0.05, 1600, 0.35, 40);
  } else if (kind == "beep") {
    s->Tone(0, 0.15, 1000, 0.6);
  } else if (kind == "chime") {
    s->Tone(0, 0.6, 660, 0.4, 4);
    // Starts while the first tone still sounds, so the two overlap and the chime lasts 0.75 s.
    s->Tone(0.15, 0.6, 990, 0.4, 4);
  } else if (kind == "engine") {
    s->Hum(0.5, 110, 0.5);
  } else if (kind == "wind") {
    s->Hiss(0, 1.0, 0.6, 0, 0.05, 7);
  } else if (kind == "cannon") {
    s->Hiss(0, 0.09, 0.9, 30, 0.6, 3);
    s->Tone(0, 0.09, 90, 0.5, 30);
  } else if (kind == "explosion") {
    s->Hiss(0, 1.4, 1.0, 3.0, 0.03, 11);
    s->Tone(0, 0.8, 45, 0.6, 5);
  } else if (kind == "shell") {
    s->Hiss(0, 0.5, 0.9, 8.0, 0.1, 5);
  } else if (kind == "chaff") {
    s->Hiss(0, 0.3, 0.6, 10.0, 0.4, 9);
  } else if (kind == "gear") {
    s->Hum(0.4, 60, 0.3);
    s->Hiss(0, 0.4, 0.2, 0, 0.2, 13);
  } else if (kind == "alarm") {
    s->Tone(0, 0.25, 800, 0.5);
    s->Tone(0.25, 0.25, 600, 0.5);
  } else if (kind == "radio") {
    s->Hiss(0, 0.6, 0.15, 0, 0.5, 17);
    // Bursts of 500, 620, 740 and 500 Hz; the last ends at 0.52 s, within the hiss.
    for (int i = 0; i < 4; ++i) s->Tone(0.05 + 0.13 * i, 0.08, 500 + 120 * (i % 3), 0.4);
  } else if (kind == "launch") {
    // A fast high warble, unlike the cockpit's other alarms.
    for (int i = 0; i < 4; ++i) s->Tone(0.1 * i, 0.1, (i % 2) ? 1800 : 1400, 0.5, 0.0, 0.002);
  } else if (kind == "music1") {
    const int n[] = {0, 3, 5, 7, 10, 7, 5, 3, 0, -2, 0, 3};
    const double b[] = {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 4};
    // The count must match the length of both arrays, as Melody cannot check it.
    Melody(s, n, b, 12, 0.25);
  } else if (kind == "music2") {
    const int n[] = {7, 5, 3, 5, 7, 7, 7, 5, 5, 5, 7, 10, 10};
    const double b[] = {1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 4};
    Melody(s, n, b, 13, 0.22);
  } else if (kind == "music3") {
    const int n[] = {-5, 0, 2, 3, 2, 0, -2, 0, -5, -5, 0};
    const double b[] = {2, 1, 1, 2, 1, 1, 2, 2, 2, 1, 5};
    Melody(s, n, b, 11, 0.3);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Usage();
  Synth s{std::atoi(argv[3]), {}};
  int bits = std::atoi(argv[4]);
  // atoi gives 0 for text without a leading number, which these checks reject; they come before
  // Make because the synth divides by the rate.
  if (s.rate < 8000 || s.rate > 48000 || (bits != 8 && bits != 16)) return Usage();
  if (!Make(argv[2], &s)) {
    std::fprintf(stderr, "sndgen: unknown sound kind %s\n", argv[2]);
    return Usage();
  }
  std::vector<uint8_t> samples;
  for (double v : s.out) {
    // Layers can sum past 1, as in cannon with 0.9 and 0.5, and would not fit the integer ranges
    // below.
    v = std::max(-1.0, std::min(1.0, v));
    if (bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128, so -1..1 becomes 1..255.
      samples.push_back(static_cast<uint8_t>(128 + std::lround(v * 127)));
    } else {
      auto x = static_cast<int16_t>(std::lround(v * 32767));
      // Low byte first, as WAV requires, whatever the host's byte order.
      samples.push_back(static_cast<uint8_t>(x & 0xFF));
      samples.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
    }
  }
  // Bytes per frame, equal to one sample because the sound is mono.
  uint16_t align = static_cast<uint16_t>(bits / 8);
  PlatWaveFormat f{PLAT_WAVE_FORMAT_PCM, 1, static_cast<uint32_t>(s.rate), static_cast<uint32_t>(s.rate) * align, align,
                   static_cast<uint16_t>(bits)};
  std::vector<uint8_t> wav;
  qSndWavEncode(f, samples.data(), static_cast<uint32_t>(samples.size()), nullptr, 0, &wav);
  std::string error;
  if (!toolWriteFile(argv[1], wav.data(), wav.size(), &error)) {
    std::fprintf(stderr, "sndgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

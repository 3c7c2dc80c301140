// Sound tests: the real mixer on SDL's dummy output, held so that the test
// mixes every block itself.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat_audio.h"

inline PlatWaveFormat Pcm(int rate, int bits, int channels) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return PlatWaveFormat{PLAT_WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                        static_cast<uint32_t>(rate) * align, align, static_cast<uint16_t>(bits)};
}

class HeldOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platSoundHoldOutput(true);
    ASSERT_EQ(platSoundCreate(&device), PLAT_SND_OK);
  }
  void TearDown() override {
    platSoundRelease(device);
    platSoundHoldOutput(false);
  }

  // A 16-bit buffer holding `frames` frames of the constant `value` per channel.
  PlatSoundBuffer* Constant(int frames, int16_t value, uint32_t flags, int rate = 44100, int channels = 1) {
    PlatWaveFormat f = Pcm(rate, 16, channels);
    PlatSoundBufferDesc d{flags, static_cast<uint32_t>(frames) * f.blockAlign, &f};
    PlatSoundBuffer* b = nullptr;
    EXPECT_EQ(platSoundCreateBuffer(device, &d, &b), PLAT_SND_OK);
    void* p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(platSoundBufferLock(b, 0, d.bytes, &p, &n, nullptr, nullptr), PLAT_SND_OK);
    auto* s = static_cast<int16_t*>(p);
    for (uint32_t i = 0; i < n / 2; ++i) s[i] = value;
    EXPECT_EQ(platSoundBufferUnlock(b, p, n, nullptr, 0), PLAT_SND_OK);
    return b;
  }

  // Mixes `frames` frames of the 44100 Hz 16-bit stereo output.
  std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(platSoundMixOutput(out.data(), frames), frames * 4);
    return out;
  }

  PlatSound* device = nullptr;
};

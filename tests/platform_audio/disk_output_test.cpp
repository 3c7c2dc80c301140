// What a player hears: SDL's disk driver writes the host output to a file,
// and the file holds the voice at its level and pan, looping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat_audio.h"
#include "plat_time.h"
#include "temp_folder.h"

namespace {

TEST(DiskOutput, RecordsTheMixedVoice) {
  const TempFolder temp("disk-audio");
  const std::string file = temp / "out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  PlatSound* device = nullptr;
  ASSERT_EQ(platSoundCreate(&device), PLAT_SND_OK);

  // 100 frames of a square wave, looped: +12000 for 50 frames, -12000 for 50.
  PlatWaveFormat f{PLAT_WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16};
  PlatSoundBufferDesc d{PLAT_SNDBUF_CTRLVOLUME | PLAT_SNDBUF_CTRLPAN, 200, &f};
  PlatSoundBuffer* b = nullptr;
  ASSERT_EQ(platSoundCreateBuffer(device, &d, &b), PLAT_SND_OK);
  void* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(platSoundBufferLock(b, 0, 200, &p, &n, nullptr, nullptr), PLAT_SND_OK);
  for (int i = 0; i < 100; ++i) static_cast<int16_t*>(p)[i] = i < 50 ? 12000 : -12000;
  platSoundBufferUnlock(b, p, n, nullptr, 0);
  platSoundBufferSetVolume(b, -600);   // half
  platSoundBufferSetPan(b, 2000);      // left at a tenth of the right
  ASSERT_EQ(platSoundBufferPlay(b, PLAT_SNDPLAY_LOOPING), PLAT_SND_OK);

  // Wait for a quarter of a second of output (the driver writes in real time).
  const std::uintmax_t wanted = 44100 / 4 * 4;
  for (int i = 0; i < 1000 && (!std::filesystem::exists(file) || std::filesystem::file_size(file) < wanted); ++i)
    platSleepMs(10);
  platSoundRelease(device);

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), wanted);
  const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
  size_t frames = bytes.size() / 4;
  int high = 0, low = 0;
  for (size_t i = 0; i < frames; ++i) {
    int l = s[2 * i], r = s[2 * i + 1];
    if (r > 5900 && r < 6100) {
      ++high;
      EXPECT_NEAR(l, 601, 20) << i;
    } else if (r < -5900 && r > -6100) {
      ++low;
      EXPECT_NEAR(l, -601, 20) << i;
    }
  }
  // The loop keeps the wave going for the whole recording.
  EXPECT_GT(high, static_cast<int>(frames) / 3);
  EXPECT_GT(low, static_cast<int>(frames) / 3);
}

}  // namespace

// Sound module tests: a private folder with the script packed into a reader
// archive, WAV files written by the module's own encoder, and the real mixer
// on SDL's dummy output, held so that each test mixes the blocks it needs.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat_audio.h"
#include "qArchive.h"
#include "qCfg.h"
#include "qError.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "reader_archive.h"
#include "qrdtext.h"
#include "temp_folder.h"

inline PlatWaveFormat TestPcm(int rate, int bits, int channels) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return PlatWaveFormat{PLAT_WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                        static_cast<uint32_t>(rate) * align, align, static_cast<uint16_t>(bits)};
}

// The bytes of a WAV of `frames` frames of one 16-bit value (8-bit: value / 256 + 128).
inline std::vector<uint8_t> TestWav(int frames, int16_t value, int rate = 22050, int bits = 16,
                                    std::vector<uint32_t> cues = {}) {
  PlatWaveFormat f = TestPcm(rate, bits, 1);
  std::vector<uint8_t> samples;
  for (int i = 0; i < frames; ++i) {
    if (bits == 8) {
      samples.push_back(static_cast<uint8_t>(128 + value / 256));
    } else {
      samples.push_back(static_cast<uint8_t>(value & 0xFF));
      samples.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
  }
  std::vector<uint8_t> out;
  qSndWavEncode(f, samples.data(), static_cast<uint32_t>(samples.size()), cues.data(), static_cast<int>(cues.size()),
                &out);
  return out;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    old_ = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "sounds");
    std::filesystem::current_path(dir_);
    platSoundHoldOutput(true);
    qRdrInit(nullptr);
    g_qUtlClock = qUtlClock{0, 0, 0, 0, 0, 1.0f, 1, 0.125f};
  }

  void TearDown() override {
    qSndShutdown();
    qRdrDropArchives(1);
    qRdrTerm();
    qCfgTerm();
    qTraceSetHook(nullptr);
    platSoundHoldOutput(false);
    std::filesystem::current_path(old_);
  }

  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Compiles the script text into "sounds.qrd" of a reader archive.
  void WriteScript(const std::string& text) {
    ASSERT_TRUE(testdata::WriteReaderArchive("qrdr.qbd", "sounds.qrd", text));
    ASSERT_TRUE(qRdrAddArchive("qrdr.qbd", 0));
  }

  void Bank(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    CQarArchive a;
    ASSERT_TRUE(a.Create(name.c_str()));
    for (const auto& e : entries)
      ASSERT_TRUE(a.AddEntry(e.first.c_str(), e.second.data(), static_cast<uint32_t>(e.second.size())));
    ASSERT_TRUE(a.Close());
  }

  void Open(PlatWindow* window = nullptr) {
    ASSERT_EQ(qSndInit(window), 1);
    ASSERT_EQ(qSndOpen(window, "sounds.qrd"), 1);
  }

  // Mixes frames of the output and returns them (16-bit stereo unless the
  // playback format changed).
  std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    platSoundMixOutput(out.data(), frames);
    return out;
  }

  static void Tick(float delta) {
    g_qUtlClock.gameDelta = delta;
    g_qUtlClock.gameTotal += delta;
  }

  TempFolder temp_{"qsnd-test"};
  const std::filesystem::path dir_ = temp_.Path();
  std::filesystem::path old_;
};

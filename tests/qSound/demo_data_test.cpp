// The demo sounds of the run folder: the script's sets load from the loose
// files and from the low-detail bank, its groups and track lists are there,
// and a dialog sound reaches the mixer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "demo_sounds.h"
#include "plat_audio.h"
#include "qArchive.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"

namespace {

class DemoSounds : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    qSndSetBanksEnabled(GetParam());  // read when the sounds open
    ASSERT_NO_FATAL_FAILURE(sounds_.Open());
  }
  void TearDown() override {
    sounds_.Close();
    qSndSetBanksEnabled(1);
  }
  DemoSoundsOpen sounds_;
};

TEST_P(DemoSounds, EverySetLoadsCompletely) {
  for (const char* set : {"DIALOG", "FMV", "COMMON"}) {
    ASSERT_EQ(qSndLoadSet(set), 1) << set;
    qSndSet* s = qSndFindSet(set);
    for (int i = 0; i < s->entryCount; ++i)
      EXPECT_TRUE(s->entries[i].flags & Q_SND_LOADED) << set << " " << s->entries[i].name;
  }
  for (const char* g : {"sg_empty_weapon", "killed_enemy_sg", "locked_on_us_sg", "carrier_launch_sg"})
    EXPECT_NE(qSndFindGroup(g), nullptr) << g;
  int track = qSndCdPickTrack("c1m1");
  EXPECT_TRUE(track == 2 || track == 3) << track;
  PlatWaveFormat out{};
  ASSERT_TRUE(platSoundOutputFormat(&out));
  // The low bank brings the LOW playback format; loose files that of SoundLOD 0, HIGH.
  EXPECT_EQ(out.samplesPerSec, GetParam() ? 11025u : 44100u);
}

TEST_P(DemoSounds, ADialogSoundIsHeard) {
  ASSERT_EQ(qSndLoadSet("DIALOG"), 1);
  ASSERT_NE(qSndPlay(qSndFind("snd_select"), 1.0f), nullptr);
  std::vector<uint8_t> mixed(4096 * 4);
  int bytes = platSoundMixOutput(mixed.data(), 4096);
  ASSERT_GT(bytes, 0);
  int loud = 0;
  PlatWaveFormat f{};
  platSoundOutputFormat(&f);
  if (f.bitsPerSample == 8) {
    for (int i = 0; i < bytes; ++i) loud += std::abs(mixed[i] - 128) > 20;
  } else {
    const auto* s = reinterpret_cast<const int16_t*>(mixed.data());
    for (int i = 0; i < bytes / 2; ++i) loud += std::abs(s[i]) > 3000;
  }
  EXPECT_GT(loud, 100);
}

INSTANTIATE_TEST_SUITE_P(BanksOnAndOff, DemoSounds, ::testing::Values(1, 0));

}  // namespace

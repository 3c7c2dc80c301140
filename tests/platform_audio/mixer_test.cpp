// The software mixer: level, pan, loop, resampling, duplicates and the
// primary format, read back from the mixed output.
#include "audio_fixture.h"

namespace {

// Each test starts buffers of constant samples, mixes a set number of output frames and compares
// single samples of the result with worked values. Mixed 16-bit output is interleaved stereo, so
// frame i has its left sample at 2 * i and its right one at 2 * i + 1. Successive Mix calls
// continue from where the last one stopped, so the order of play and mix calls decides which
// source frame is heard. The tests also pin which calls are refused, and with which error.
constexpr uint32_t kAll = PLAT_SNDBUF_CTRLVOLUME | PLAT_SNDBUF_CTRLPAN | PLAT_SNDBUF_CTRLFREQUENCY;

using Mixer = HeldOutput;

TEST_F(Mixer, VolumeAndPanScaleEachChannel) {
  // Volume and pan are in hundredths of a decibel, giving a gain of 10^(value / 2000): -600 gives
  // 0.501. Pan lowers only the side it moves away from, so 2000 leaves the right at 1.0 and takes
  // the left to 0.1.
  struct Case {
    int32_t volume, pan;
    double left, right;   // expected gains
  } cases[] = {
      {0, 0, 1.0, 1.0},
      {-600, 0, 0.501, 0.501},
      {0, 2000, 0.1, 1.0},
      {0, -2000, 1.0, 0.1},
      {-10000, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    PlatSoundBuffer* b = Constant(256, 16000, kAll);
    ASSERT_EQ(platSoundBufferSetVolume(b, c.volume), PLAT_SND_OK);
    ASSERT_EQ(platSoundBufferSetPan(b, c.pan), PLAT_SND_OK);
    ASSERT_EQ(platSoundBufferPlay(b, 0), PLAT_SND_OK);
    std::vector<int16_t> out = Mix(100);
    EXPECT_NEAR(out[100], 16000 * c.left, 40) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[101], 16000 * c.right, 40) << c.volume << " " << c.pan;
    // Only 100 of the 256 frames have been mixed, so a buffer left playing would add its remainder
    // to the next case.
    platSoundBufferRelease(b);
  }
}

TEST_F(Mixer, OneShotEndsAndLoopWraps) {
  PlatSoundBuffer* once = Constant(100, 8000, kAll);
  PlatSoundBuffer* loop = Constant(100, 4000, kAll);
  ASSERT_EQ(platSoundBufferSetPan(once, -10000), PLAT_SND_OK);   // left only
  ASSERT_EQ(platSoundBufferSetPan(loop, 10000), PLAT_SND_OK);    // right only
  platSoundBufferPlay(once, 0);
  platSoundBufferPlay(loop, PLAT_SNDPLAY_LOOPING);
  std::vector<int16_t> out = Mix(250);
  EXPECT_NEAR(out[2 * 99], 8000, 2);
  // Frame 99 is the last of the 100, so frame 100 must already be silent on the left.
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(out[2 * 249], 0);
  // Frames 99 and 100 lie on either side of the first wrap; a gap or a click there would show.
  for (int i : {0, 99, 100, 199, 249}) EXPECT_NEAR(out[2 * i + 1], 4000, 2) << i;
  uint32_t status = 0;
  platSoundBufferGetStatus(once, &status);
  EXPECT_EQ(status, 0u);
  platSoundBufferGetStatus(loop, &status);
  EXPECT_EQ(status, PLAT_SNDSTATUS_PLAYING | PLAT_SNDSTATUS_LOOPING);
  uint32_t play = 0;
  platSoundBufferGetCurrentPosition(loop, &play, nullptr);
  // The position counts bytes: 250 frames mixed over a 100-frame loop leave it at frame 50, two
  // bytes each.
  EXPECT_EQ(play, 50u * 2);
}

TEST_F(Mixer, FrequencyResamplesToTheOutputRate) {
  PlatSoundBuffer* b = Constant(100, 10000, kAll);
  // At half the output rate each source frame lasts two output frames, so 100 frames end near
  // output frame 200; the checks at 198 and 201 leave the edge itself open.
  ASSERT_EQ(platSoundBufferSetFrequency(b, 22050), PLAT_SND_OK);
  uint32_t f = 0;
  platSoundBufferGetFrequency(b, &f);
  EXPECT_EQ(f, 22050u);
  platSoundBufferPlay(b, 0);
  std::vector<int16_t> out = Mix(300);
  EXPECT_NEAR(out[2 * 198], 10000, 2);
  EXPECT_EQ(out[2 * 201], 0);
  EXPECT_EQ(platSoundBufferSetFrequency(b, 99), PLAT_SNDERR_INVALIDPARAM);
  EXPECT_EQ(platSoundBufferSetFrequency(b, PLAT_SNDFREQ_ORIGINAL), PLAT_SND_OK);
  platSoundBufferGetFrequency(b, &f);
  EXPECT_EQ(f, 44100u);
}

TEST_F(Mixer, DuplicatesShareSamplesAndPlayOnTheirOwn) {
  PlatSoundBuffer* b = Constant(100, 3000, kAll);
  PlatSoundBuffer* dup = nullptr;
  ASSERT_EQ(platSoundDuplicateBuffer(device, b, &dup), PLAT_SND_OK);
  platSoundBufferPlay(b, 0);
  // Puts the original 50 frames ahead, so in the next mix it ends at frame 50 while the duplicate
  // runs through frame 99.
  Mix(50);
  platSoundBufferPlay(dup, 0);
  std::vector<int16_t> out = Mix(100);
  EXPECT_NEAR(out[0], 6000, 4);          // both
  EXPECT_NEAR(out[2 * 60], 3000, 2);     // the original has ended
  EXPECT_NEAR(out[2 * 99 + 1], 3000, 2);
  platSoundBufferRelease(b);             // the duplicate keeps the samples
  platSoundBufferSetCurrentPosition(dup, 0);
  platSoundBufferPlay(dup, 0);
  EXPECT_NEAR(Mix(10)[0], 3000, 2);
}

TEST_F(Mixer, ControlsNeedTheirFlags) {
  PlatSoundBuffer* b = Constant(10, 0, PLAT_SNDBUF_CTRLVOLUME);
  EXPECT_EQ(platSoundBufferSetPan(b, 100), PLAT_SNDERR_CONTROLUNAVAIL);
  EXPECT_EQ(platSoundBufferSetFrequency(b, 22050), PLAT_SNDERR_CONTROLUNAVAIL);
  EXPECT_EQ(platSoundBufferSetVolume(b, 1), PLAT_SNDERR_INVALIDPARAM);
  EXPECT_EQ(platSoundBufferSetVolume(b, -10001), PLAT_SNDERR_INVALIDPARAM);
  EXPECT_EQ(platSoundBufferSetPan(b, 20000), PLAT_SNDERR_CONTROLUNAVAIL) << "a missing control before a bad value";
  int32_t pan = 0;
  EXPECT_EQ(platSoundBufferGetPan(b, &pan), PLAT_SNDERR_CONTROLUNAVAIL);
  EXPECT_EQ(platSoundBufferGetVolume(b, nullptr), PLAT_SNDERR_INVALIDPARAM);
  EXPECT_EQ(platSoundBufferSetCurrentPosition(b, 20), PLAT_SNDERR_INVALIDPARAM);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The buffer holds 10 mono 16-bit frames, 20 bytes. Eight bytes from offset 16 therefore split
  // into 4 up to the end and 4 from the start.
  EXPECT_EQ(platSoundBufferLock(b, 16, 8, &p1, &n1, &p2, &n2), PLAT_SND_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  EXPECT_EQ(platSoundBufferLock(b, 16, 21, &p1, &n1, &p2, &n2), PLAT_SNDERR_INVALIDPARAM);
  EXPECT_EQ(platSoundBufferLock(b, 20, 1, &p1, &n1, &p2, &n2), PLAT_SNDERR_INVALIDPARAM);
  PlatWaveFormat bad = Pcm(44100, 12, 1);
  PlatSoundBufferDesc d{0, 100, &bad};
  PlatSoundBuffer* none = nullptr;
  EXPECT_EQ(platSoundCreateBuffer(device, &d, &none), PLAT_SNDERR_BADFORMAT);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Mixer, PrimaryFormatNeedsPriorityAndChangesTheOutput) {
  PlatSoundBufferDesc d{PLAT_SNDBUF_PRIMARYBUFFER | PLAT_SNDBUF_CTRLVOLUME, 0, nullptr};
  PlatSoundBuffer* primary = nullptr;
  ASSERT_EQ(platSoundCreateBuffer(device, &d, &primary), PLAT_SND_OK);
  uint32_t size = 0;
  // With no format to fill, the call reports only the size needed, which the later calls pass
  // back.
  ASSERT_EQ(platSoundBufferGetFormat(primary, nullptr, 0, &size), PLAT_SND_OK);
  PlatWaveFormat f{};
  ASSERT_EQ(platSoundBufferGetFormat(primary, &f, size, nullptr), PLAT_SND_OK);
  EXPECT_EQ(f.samplesPerSec, 44100u);
  PlatWaveFormat low = Pcm(11025, 8, 1);
  platSoundSetCooperativeLevel(device, nullptr, PLAT_SNDCOOP_NORMAL);
  EXPECT_EQ(platSoundBufferSetFormat(primary, &low), PLAT_SNDERR_PRIOLEVELNEEDED);
  platSoundSetCooperativeLevel(device, nullptr, PLAT_SNDCOOP_EXCLUSIVE);
  ASSERT_EQ(platSoundBufferSetFormat(primary, &low), PLAT_SND_OK);
  platSoundBufferGetFormat(primary, &f, size, nullptr);
  EXPECT_EQ(f.samplesPerSec, 11025u);
  EXPECT_EQ(f.bitsPerSample, 8);
  PlatSoundBuffer* b = Constant(100, 16384, kAll, 11025);
  ASSERT_EQ(platSoundBufferSetPan(b, 10000), PLAT_SND_OK);   // right only: half of it in mono
  platSoundBufferPlay(b, 0);
  uint8_t out[10];
  ASSERT_EQ(platSoundMixOutput(out, 10), 10);
  // 16384 is 64 in 8-bit terms, mono halves it to 32, and 8-bit silence sits at 128, so the sample
  // is 160.
  EXPECT_NEAR(out[5], 128 + 32, 1);
}

}  // namespace

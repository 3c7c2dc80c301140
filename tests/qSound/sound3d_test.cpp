// 3-D placement: attenuation by distance in steps of the minimum range, pan
// from the listener's right axis, the fast square root's distances, Doppler.
#include "sound_fixture.h"

namespace {

// Places voices around a listener at the origin and reads volume, pan and frequency back from the
// platform buffer. Listener() sets unit axes, so +x is to the right; a test that skips it runs
// without a listener. The set holds a 3-D entry with a range of 50 to 400 and a flat one, on which
// a position has no effect.
class Sound3D : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteScript(R"((SYNTAX 2 SOUND_PATH "sounds"
               SETS ("S" (("s" "s.wav" "3D" FREQUENCY RANGE (50 400)) ("flat" "s.wav")))))");
    WriteFile("sounds/s.wav", TestWav(22050, 1000));
    Open();
    ASSERT_EQ(qSndLoadSet("S"), 1);
  }
  static void Listener(const qVec3* velocity = nullptr) {
    qMtx3x4 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qSndSetListener(&m, velocity);
  }
  static int32_t Pan(qSndVoice* v) {
    int32_t p = 0;
    platSoundBufferGetPan(v->buffer, &p);
    return p;
  }
  static int32_t Volume(qSndVoice* v) {
    int32_t p = 0;
    platSoundBufferGetVolume(v->buffer, &p);
    return p;
  }
};

TEST_F(Sound3D, DistanceAndPanTable) {
  Listener();
  qSndVoice* v = qSndPlay(qSndFind("s"), 0.5f);   // base volume -1000
  struct {
    qVec3 at;
    int result, volume, pan;
  } cases[] = {
      {{0, 0, 0}, 1, -1000, 0},
      {{128, 0, 0}, 1, -1936, 1600},
      {{100, 0, 0}, 1, -1636, 1552},
      {{0, 256, 0}, 1, -3472, 0},
      {{-30, 0, 0}, 1, -1000, -1596},   // inside the minimum range: the base volume
      {{400, 0, 0}, 0, -10000, 1552},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qSndSetVoicePosition(v, &c.at, nullptr, 0), c.result) << c.at.x << "," << c.at.y;
    EXPECT_EQ(Volume(v), c.volume) << c.at.x << "," << c.at.y;
    // Out of range the voice is silent and its pan is not compared.
    if (c.result) {
      EXPECT_EQ(Pan(v), c.pan) << c.at.x;
    }
  }
}

TEST_F(Sound3D, NoListenerMeansUnattenuatedAndCentred) {
  qSndVoice* v = qSndPlay(qSndFind("s"), 1.0f);
  qVec3 far{300, 0, 0};
  EXPECT_EQ(qSndSetVoicePosition(v, &far, nullptr, 0), 1);
  EXPECT_EQ(Volume(v), 0);
  EXPECT_EQ(Pan(v), 0);
}

TEST_F(Sound3D, PlayAtOutOfRangePlaysNothing) {
  Listener();
  qVec3 far{1000, 0, 0}, near{10, 0, 0};
  EXPECT_EQ(qSndPlayAt(qSndFind("s"), &far, 1.0f, nullptr), nullptr);
  qSndVoice* v = qSndPlayAt(qSndFind("s"), &near, 1.0f, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(qSndIsPlaying(v), 1);
}

TEST_F(Sound3D, PositionOnAFlatEntryChangesNothing) {
  Listener();
  qSndVoice* v = qSndPlay(qSndFind("flat"), 1.0f);
  qVec3 far{1000, 0, 0};
  EXPECT_EQ(qSndSetVoicePosition(v, &far, nullptr, 0), 1);
  // Still full volume, although 1000 lies far beyond the range of the 3-D entry.
  EXPECT_EQ(Volume(v), 0);
  EXPECT_EQ(v->positioned, 0);
}

TEST_F(Sound3D, DopplerRaisesApproachingAndLowersReceding) {
  Listener();
  qSndVoice* v = qSndPlay(qSndFind("s"), 1.0f);
  struct {
    float vx;
    uint32_t hz;
  } cases[] = {{-34.5f, 24189}, {34.5f, 19910}, {0.0f, 22050}, {-5000.0f, 100000}, {1000.0f, 100}};
  for (const auto& c : cases) {
    // Back to the recorded rate, so that a row does not build on the result of the one before.
    platSoundBufferSetFrequency(v->buffer, 22050);
    qVec3 at{100, 0, 0}, vel{c.vx, 0, 0};
    qSndSetVoicePosition(v, &at, &vel, 1);
    uint32_t hz = 0;
    platSoundBufferGetFrequency(v->buffer, &hz);
    EXPECT_NEAR(hz, c.hz, 2) << c.vx;   // the distance is the fast root's 103.0625
  }
}

}  // namespace

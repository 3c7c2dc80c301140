// The timed sound cues: one voice per cue id, fifteen slots, and a clock that
// stands while a menu over the flight holds the paused voices.
#include <gtest/gtest.h>

#include "Vexlan2App.h"
#include "demo_sounds.h"
#include "qSound.h"
#include "sound_cue.h"

namespace {

// The cues against the demo's dialog sounds on SDL's dummy audio driver.
class SoundCues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sounds_.Open());
    ASSERT_EQ(qSndLoadSet("DIALOG"), 1);
    sound_ = qSndFind("snd_select");
    ASSERT_NE(sound_, nullptr);
    // The clock and the id counter start from zero for each test, so ids and end times below can
    // be plain numbers.
    SndCueReset();
  }
  void TearDown() override {
    SndCueStopAll();
    sounds_.Close();
  }
  static int Busy() {
    int n = 0;
    for (int i = 0; i < SND_CUE_SLOTS; ++i) n += SndCueSlots()[i].voice != nullptr;
    return n;
  }
  DemoSoundsOpen sounds_;
  qSndEntry* sound_ = nullptr;
  const qVec3 here_{1, 2, 3}, still_{0, 0, 0};
};

TEST_F(SoundCues, ACuePlayedAgainMovesAndExtendsItsVoice) {
  EXPECT_EQ(SndCueNewId(), 0);
  EXPECT_EQ(SndCueNewId(), 1);
  SndCuePlay(5, sound_, 1.0f, &here_, &still_);
  qSndVoice* first = SndCueSlots()[0].voice;
  ASSERT_NE(first, nullptr);
  SndCueTick(0.5f);
  const qVec3 there{7, 8, 9};
  SndCuePlay(5, sound_, 1.0f, &there, &still_);
  EXPECT_EQ(Busy(), 1) << "no second voice";
  EXPECT_EQ(SndCueSlots()[0].voice, first);
  // Played again at clock 0.5 for 1.0 second, so the end moves from 1.0 to 1.5.
  EXPECT_FLOAT_EQ(SndCueSlots()[0].endTime, 1.5f);
  SndCueTick(1.0f);
  // A tick weighs the end time against the clock before it moves the clock on: this one sees 1.5
  // against 1.5 and leaves 1.6 for the next to find.
  SndCueTick(0.1f);
  EXPECT_EQ(Busy(), 1) << "the end time is not below the clock yet";
  SndCueTick(0.1f);
  EXPECT_EQ(Busy(), 0);
  EXPECT_FALSE(qSndIsPlaying(first));
}

TEST_F(SoundCues, FifteenSlotsAndTheSixteenthCueIsDropped) {
  // Ids run from 0 to SND_CUE_SLOTS, so the one too many has the slot count itself as its id.
  for (int id = 0; id < SND_CUE_SLOTS + 1; ++id) SndCuePlay(id, sound_, 10.0f, &here_, &still_);
  EXPECT_EQ(Busy(), SND_CUE_SLOTS);
  for (int i = 0; i < SND_CUE_SLOTS; ++i) EXPECT_NE(SndCueSlots()[i].id, SND_CUE_SLOTS);
  SndCuePlay(99, nullptr, 1.0f, &here_, &still_);
  SndCueStopAll();
  EXPECT_EQ(Busy(), 0);
  SndCuePlay(99, nullptr, 1.0f, &here_, &still_);
  EXPECT_EQ(Busy(), 0) << "a sound that does not play leaves the slot free";
}

TEST_F(SoundCues, AMenuOverTheFlightHoldsTheCueClock) {
  Vexlan2App app;
  SndCuePlay(1, sound_, 0.5f, &here_, &still_);
  // The app's address serves as a non-null marker, not as a real snapshot, so it is taken out
  // again before the app is destroyed.
  app.m_core.m_pausedSounds = reinterpret_cast<qSndSnapshot*>(&app);
  SndCueTick(5.0f);
  EXPECT_FLOAT_EQ(SndCueClock(), 0.0f);
  EXPECT_EQ(Busy(), 1);
  app.m_core.m_pausedSounds = nullptr;
  SndCueTick(1.0f);
  // The tick before looked at the end time 0.5 while the clock still stood at 0, so a zero-length
  // one frees the voice.
  SndCueTick(0.0f);
  EXPECT_EQ(Busy(), 0);
  EXPECT_FLOAT_EQ(SndCueClock(), 1.0f);
  SndCueReset();
  EXPECT_FLOAT_EQ(SndCueClock(), 0.0f);
  EXPECT_EQ(SndCueNewId(), 0);
}

}  // namespace

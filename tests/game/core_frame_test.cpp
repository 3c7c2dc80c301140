// The in-flight frame runs the sound module's frame: the spoken warnings
// queued by the HUD, the sound groups and the timed cues are heard in flight,
// and wait while a menu holds the flight's voices.
#include <gtest/gtest.h>

#include "demo_sounds.h"
#include "gameinterp.h"
#include "headless_display.h"
#include "qSound.h"
#include "qUtil.h"
#include "states.h"

namespace {

class CoreFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(displaytest::OpenHeadlessDisplay("VXACoreFrame", "core frame", &window_), QVID_OK);
    ASSERT_NO_FATAL_FAILURE(sounds_.Open());
    ASSERT_EQ(qSndLoadSet("COMMON"), 1);
    SndCueReset();
    g_qUtlClock.gameDelta = 0.05f;
  }
  void TearDown() override {
    core_.FreePausedSounds();
    SndCueStopAll();
    g_qUtlClock.gameDelta = 0.0f;
    sounds_.Close();
    qVidClose();
    platWindowDestroy(window_);
  }
  PlatWindow* window_ = nullptr;
  DemoSoundsOpen sounds_;
  CDCoreState core_;
};

TEST_F(CoreFrame, QueuedWarningWaitsForTheMenuThenPlays) {
  qSndEntry* lowFuel = qSndFind("snd_lowfuel");
  ASSERT_NE(lowFuel, nullptr);
  EXPECT_EQ(qSndPlay(lowFuel, 1.0f), nullptr) << "a spoken warning is queued";
  core_.PauseSounds();
  ASSERT_NE(core_.m_pausedSounds, nullptr);
  core_.MissionFrame();
  EXPECT_EQ(qSndIsPlaying(&lowFuel->voice), 0) << "the queue waits under a menu";
  core_.ResumeSounds();
  core_.MissionFrame();
  EXPECT_EQ(qSndIsPlaying(&lowFuel->voice), 1);
}

TEST_F(CoreFrame, SoundGroupAndTimedCueRunWithTheFrames) {
  qSndEntry* beep = qSndFind("snd_lowalt_beep");
  qSndEntry* gear = qSndFind("snd_landing_gear");
  ASSERT_NE(beep, nullptr);
  ASSERT_NE(gear, nullptr);
  ASSERT_NE(qSndPlay(qSndFind("low_alt_sg"), 1.0f), nullptr);
  SndCuePlay(SndCueNewId(), gear, 0.12f, nullptr, nullptr);
  qSndVoice* cue = SndCueSlots()[0].voice;
  ASSERT_NE(cue, nullptr);
  for (int i = 0; i < 2; ++i) core_.MissionFrame();
  EXPECT_EQ(qSndIsPlaying(&beep->voice), 1) << "the low-altitude group beeps";
  EXPECT_EQ(qSndIsPlaying(cue), 1);
  for (int i = 0; i < 3; ++i) core_.MissionFrame();
  EXPECT_EQ(qSndIsPlaying(cue), 0) << "the cue ends after its time";
}

}  // namespace

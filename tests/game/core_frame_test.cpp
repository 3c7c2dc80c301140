// The in-flight state: its frame runs the sound module's frame (the spoken
// warnings queued by the HUD, the sound groups and the timed cues are heard
// in flight, and wait while a menu holds the flight's voices), skips the
// present a scripted cut asks to skip, and stops while the application is
// inactive; its loading screen shows the title picture under its text.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo_sounds.h"
#include "headless_display.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "qImage.h"
#include "qInput.h"
#include "qSound.h"
#include "qUtil.h"
#include "sound_cue.h"
#include "states.h"
#include "veh_events.h"
#include "vehicle.h"

namespace {

// Opens a headless display and the demo sounds, then drives the in-flight state by hand, one frame
// at a time, and reads the outcome from the voices, the driver's frame counter and the back page.
// Much of what the frames touch is global, so TearDown puts it back: paused sounds and cues go
// while the sound module is still open, and the window goes after the video module that uses it.
// The clock step is fixed at 0.05, which makes the time passed per frame known.
class CoreFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(displaytest::OpenHeadlessDisplay("VXACoreFrame", "core frame", &window_), QVID_OK);
    // A failed ASSERT inside Open only returns from Open; this wrapper makes it end SetUp as well.
    ASSERT_NO_FATAL_FAILURE(sounds_.Open());
    ASSERT_EQ(qSndLoadSet("COMMON"), 1);
    SndCueReset();
    g_qUtlClock.gameDelta = 0.05f;
  }
  void TearDown() override {
    // A test that fails between PauseSounds and ResumeSounds leaves voices held, so they are
    // released here.
    core_.FreePausedSounds();
    g_veh.presentSkip = 0;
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

// A queued warning has no voice to return, so the test watches the entry's own voice instead.
// MissionFrame leaves the queue alone while sounds are paused, and the first frame after
// ResumeSounds starts the warning.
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

TEST_F(CoreFrame, AScriptedCutSkipsOnePresentAndAnInactiveAppFliesNoFrame) {
  const uint32_t presented = g_videoDriver.frameCounter;
  // The request lasts for one frame: MissionFrame skips the present and sets the flag back to 0,
  // so the next frame presents again.
  g_veh.presentSkip = 1;
  core_.MissionFrame();
  EXPECT_EQ(g_videoDriver.frameCounter, presented);
  EXPECT_EQ(g_veh.presentSkip, 0);
  core_.MissionFrame();
  EXPECT_EQ(g_videoDriver.frameCounter, presented + 1);

  qSndEntry* lowFuel = qSndFind("snd_lowfuel");
  ASSERT_NE(lowFuel, nullptr);
  qSndPlay(lowFuel, 1.0f);
  core_.m_active = 1;
  // Update, unlike a direct call of MissionFrame, heeds the activation. While inactive it neither
  // presents nor starts the queued warning; after OnAppActivate(1) a single Update does both.
  core_.OnAppActivate(0);
  core_.Update();
  EXPECT_EQ(g_videoDriver.frameCounter, presented + 1) << "an inactive application flies no frame";
  EXPECT_EQ(qSndIsPlaying(&lowFuel->voice), 0);
  core_.OnAppActivate(1);
  core_.Update();
  EXPECT_EQ(g_videoDriver.frameCounter, presented + 2);
  EXPECT_EQ(qSndIsPlaying(&lowFuel->voice), 1);
}

TEST_F(CoreFrame, TheLoadingScreenShowsTheTitlePictureAndStopsTheVoices) {
  qUtlPathAdd(nullptr, "qbd");
  qImgInit("fonts.qrd", 1);
  qSndVoice* hum = qSndPlay(qSndFind("engine_sound"), 1.0f);
  ASSERT_NE(hum, nullptr);
  const uint32_t presented = g_videoDriver.frameCounter;
  testing::internal::CaptureStdout();
  core_.ShowLoadingScreen("Loading the mission...");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading the mission...\n");
  EXPECT_EQ(g_videoDriver.frameCounter, presented + 1);
  EXPECT_EQ(qSndIsPlaying(hum), 0);
  // Takes every fourth pixel each way, 160 x 120 = 19200 samples. They are sorted first because
  // std::unique drops only neighbouring duplicates.
  std::vector<uint16_t> colours;
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 640; x += 4) colours.push_back(displaytest::BackPixel(x, y));
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 20) << "the picture, not a cleared page";
  qImgTerm();
}

TEST_F(CoreFrame, SoundGroupAndTimedCueRunWithTheFrames) {
  qSndEntry* beep = qSndFind("snd_lowalt_beep");
  qSndEntry* gear = qSndFind("snd_landing_gear");
  ASSERT_NE(beep, nullptr);
  ASSERT_NE(gear, nullptr);
  ASSERT_NE(qSndPlay(qSndFind("low_alt_sg"), 1.0f), nullptr);
  // At 0.05 a frame the cue has run 0.10 of its 0.12 after two frames and still plays; the third
  // frame takes it past its end. It sits in slot 0 because SetUp reset the cues.
  SndCuePlay(SndCueNewId(), gear, 0.12f, nullptr, nullptr);
  qSndVoice* cue = SndCueSlots()[0].voice;
  ASSERT_NE(cue, nullptr);
  for (int i = 0; i < 2; ++i) core_.MissionFrame();
  EXPECT_EQ(qSndIsPlaying(&beep->voice), 1) << "the low-altitude group beeps";
  EXPECT_EQ(qSndIsPlaying(cue), 1);
  for (int i = 0; i < 3; ++i) core_.MissionFrame();
  EXPECT_EQ(qSndIsPlaying(cue), 0) << "the cue ends after its time";
}

TEST_F(CoreFrame, ASequenceWaitingForAKeyGoesOnAtThePlayersKey) {
  ASSERT_EQ(dwNodePoolInit(DW_NODE_POOL_DEFAULT), DW_OK);
  ASSERT_EQ(qInInit(window_, nullptr), 0);
  dwNode* world = dwWorldNew();
  dwNodeSetDescription(world, "world1");
  qEffInit();
  qEffSetWorld(world);
  ASSERT_EQ(qEffSetAnimQbdFile(DRAXIL_RUN_DIR "/../data/c1/m01/anim.qrd"), 0);
  ASSERT_EQ(qEffAnimLoadAll(nullptr), 0);
  // A sequence stops the world and itself until the player presses a key.
  qEffAnim* anim = qEffAnimStart(qEffAnimFind("carrier_land"), nullptr, nullptr);
  ASSERT_NE(anim, nullptr);
  // The sequence is stopped first, so that a later activation can only come from the key. Script
  // event 20 then makes it the one that waits.
  qEffAnimDeactivate(anim);
  VehOnScriptEvent(anim, nullptr, 20);
  ASSERT_EQ(VehKeyWaitAnim(), anim);
  // Recording starts after the sequence was set up, so the count covers only what the frames below
  // do.
  qEffSetRecordActivations(1);
  qEffClearActivations();
  core_.MissionFrame();
  EXPECT_EQ(g_veh.freeze, 1) << "no key yet";
  EXPECT_EQ(qEffGetActivationCount(), 0);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&e);
  PlatMsg m{};
  // The pushed key lies in SDL's queue until the platform's message loop takes it, so the loop
  // runs until empty before the next frame.
  while (platMsgPeek(&m, true)) {
  }
  core_.MissionFrame();
  EXPECT_EQ(g_veh.freeze, 0);
  EXPECT_EQ(VehKeyWaitAnim(), nullptr);
  ASSERT_EQ(qEffGetActivationCount(), 1);
  EXPECT_EQ(qEffGetActivationKind(0), 5) << "the sequence is activated again";
  qEffSetRecordActivations(0);
  qEffAnimFreeAll();
  qInTerm();
  dwNodePoolFree();
}

}  // namespace

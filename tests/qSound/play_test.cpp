// Playing: voice hand-out with duplicates, attenuation, the sound queue on an
// injected frame clock, muting, snapshots, pitch and fades.
#include <string>

#include "sound_fixture.h"

namespace {

// Plays the sounds of one scripted set through the module and checks which voice answers, at what
// level, and when. The fixture holds the output, so time stands still until a test moves it: Mix()
// consumes samples and so ends unlooped sounds, Tick() advances the game clock, and qSndUpdate()
// then starts queued sounds or steps fades. Volume() asks the platform buffer, so it shows the
// level that reached the mixer, not the one stored in the voice.
class Play : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteScript(R"((SYNTAX 2 SOUND_PATH "sounds"
               SETS ("S" (("beep" "beep.wav" FREQUENCY) ("tone" "tone.wav" LOOPED)
                          ("a" "q.wav" QUEUE 1.0) ("b" "q.wav" QUEUE 0.3 WINGMAN 1) ("c" "q.wav" QUEUE 5.0)
                          ("lq" "q.wav" QUEUE LOOPED)))))");
    WriteFile("sounds/beep.wav", TestWav(2205, 8000));   // 0.1 s at 22050 Hz
    WriteFile("sounds/tone.wav", TestWav(441, 4000));
    WriteFile("sounds/q.wav", TestWav(2205, 2000));
    ASSERT_EQ(qSndInit(nullptr), 1);
    // The fixture's Open() does not fit here: the hook has to be in place before qSndOpen reads
    // the script, since that is when an entry gets its game value. "b" gets 2, the other entries
    // 0.
    qSndSetScriptHook([](const qRdrNode* n) -> uint32_t { return qRdrFind(n, "WINGMAN") ? 2u : 0u; });
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
    ASSERT_EQ(qSndLoadSet("S"), 1);
  }
  static int32_t Volume(qSndVoice* v) {
    int32_t vol = 0;
    platSoundBufferGetVolume(v->buffer, &vol);
    return vol;
  }
};

// Halving the volume costs 1000, so the value is 1000 * log2(v): 0.25 gives -2000, and 0.001 gives
// -9965.8, rounded to -9966. Volumes above 1 are held at 0; 1/1024 lands exactly on the floor of
// -10000, where smaller ones and zero stay.
TEST(VolumeToDB, Table) {
  struct {
    float v;
    int db;
  } cases[] = {{1.5f, 0}, {1.0f, 0}, {0.5f, -1000}, {0.25f, -2000}, {0.001f, -9966},
               {0.0009765625f, -10000}, {0.0005f, -10000}, {0.0f, -10000}};
  for (const auto& c : cases) EXPECT_EQ(qSndVolumeToDB(c.v), c.db) << c.v;
}

TEST_F(Play, SevenPlaysUseTheBufferFiveDuplicatesThenRestartTheFirst) {
  qSndEntry* e = qSndFind("beep");
  std::vector<qSndVoice*> voices;
  // Nothing is mixed between the plays, so no voice ends and a new play cannot reuse a finished
  // one.
  for (int i = 0; i < 7; ++i) voices.push_back(qSndPlay(e, 1.0f));
  EXPECT_EQ(voices[0], &e->voice);
  EXPECT_EQ(e->duplicateCount, 5);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(voices[i], e->duplicates[i - 1]);
  EXPECT_EQ(voices[6], &e->voice);
  for (qSndVoice* v : voices) EXPECT_EQ(qSndIsPlaying(v), 1);
}

TEST_F(Play, ReservedVoicesAreNotHandedOut) {
  qSndEntry* e = qSndFind("beep");
  // A lock on a voice already locked returns 0, as does an unlock on a free one. The entry's own
  // buffer is idle here, yet the play has to skip it and take the first duplicate.
  EXPECT_EQ(qSndVoiceLock(&e->voice), 1);
  EXPECT_EQ(qSndVoiceLock(&e->voice), 0);
  qSndVoice* v = qSndPlay(e, 1.0f);
  EXPECT_EQ(v, e->duplicates[0]);
  EXPECT_EQ(qSndVoiceUnlock(&e->voice), 1);
  EXPECT_EQ(qSndVoiceUnlock(&e->voice), 0);
}

TEST_F(Play, VolumeIsEntryTimesCallTimesMaster) {
  // The factors multiply before the conversion: 1.0 * 0.5 * 0.5 = 0.25, which is -2000. The later
  // call replaces the 0.5 of the play but keeps the master volume, so 1.0 * 0.5 gives -1000.
  qSndSetMasterVolume(0.5f);
  qSndVoice* v = qSndPlay(qSndFind("beep"), 0.5f);
  EXPECT_EQ(v->volume, -2000);
  EXPECT_EQ(Volume(v), -2000);
  EXPECT_EQ(qSndSetVolume(v, 1.0f), 1);   // times the master volume
  EXPECT_EQ(Volume(v), -1000);
}

TEST_F(Play, GateHookRefusesByGameValue) {
  qSndSetGateHook([](uint32_t value, const qVec3*) { return value & 2u ? 0 : 1; });
  EXPECT_NE(qSndPlay(qSndFind("beep"), 1.0f), nullptr);
  qSndClearQueue(0);
  // A queued play returns null even when it is accepted, so the refusal shows up only after an
  // update that would have started the sound.
  qSndPlay(qSndFind("b"), 1.0f);   // queued only when the gate lets it through
  Tick(0.0f);
  qSndUpdate(0, 1);
  EXPECT_EQ(qSndIsPlaying(&qSndFind("b")->voice), 0);
}

TEST_F(Play, QueueDropsExpiredRequestsAndWaitsHalfASecond) {
  qSndEntry* a = qSndFind("a");
  qSndEntry* b = qSndFind("b");
  qSndEntry* c = qSndFind("c");
  EXPECT_EQ(qSndPlay(a, 1.0f), nullptr);   // queued, not played now
  qSndPlay(b, 1.0f);
  qSndPlay(c, 1.0f);
  Tick(0.0f);
  qSndUpdate(0, 1);
  ASSERT_EQ(qSndIsPlaying(&a->voice), 1);
  // 4410 output frames are 0.1 s, the full length of q.wav. Mixing does not move the game clock,
  // which is still at 0.
  Mix(4410);                               // a ends (0.1 s at 22050 Hz on a 44100 Hz output)
  ASSERT_EQ(qSndIsPlaying(&a->voice), 0);
  Tick(0.2f);
  qSndUpdate(0, 1);                        // a forgotten: the next may start at 0.7
  Tick(0.4f);
  qSndUpdate(0, 1);                        // 0.6: too early
  EXPECT_EQ(qSndIsPlaying(&c->voice) + qSndIsPlaying(&b->voice), 0);
  Tick(0.1f);
  qSndUpdate(0, 1);                        // 0.7: b expired at 0.3 and is dropped, c plays
  EXPECT_EQ(qSndIsPlaying(&b->voice), 0);
  EXPECT_EQ(qSndIsPlaying(&c->voice), 1);
}

TEST_F(Play, ClearQueueForDropsOnlyTheMaskedRequests) {
  qSndPlay(qSndFind("b"), 1.0f);
  qSndPlay(qSndFind("a"), 1.0f);
  // The argument is a mask on the game value: 2 matches "b" and leaves "a", whose value is 0, in
  // the queue.
  qSndClearQueueFor(2);
  Tick(0.0f);
  qSndUpdate(0, 1);
  EXPECT_EQ(qSndIsPlaying(&qSndFind("b")->voice), 0);
  EXPECT_EQ(qSndIsPlaying(&qSndFind("a")->voice), 1);
  qSndClearQueueFor(2);                     // the current voice is not a wingman's
  EXPECT_EQ(qSndIsPlaying(&qSndFind("a")->voice), 1);
  // With 1 the queued sound that is playing now is stopped as well.
  qSndClearQueue(1);
  EXPECT_EQ(qSndIsPlaying(&qSndFind("a")->voice), 0);
}

TEST_F(Play, LoopedQueuedSoundQueuesAndSaysSo) {
  // Static because the hook is a plain function pointer, so its lambda cannot capture a local.
  static std::string seen;
  seen.clear();
  qTraceSetHook([](int, const char*, int, const char* text) { seen += text; });
  EXPECT_EQ(qSndPlay(qSndFind("lq"), 1.0f), nullptr);
  EXPECT_EQ(seen, "lq: queued sound is also looped.");
  Tick(0.0f);
  qSndUpdate(0, 1);
  EXPECT_EQ(qSndIsPlaying(&qSndFind("lq")->voice), 1);
}

TEST_F(Play, MutingCountsAndSilencesPlayingVoices) {
  qSndVoice* v = qSndPlay(qSndFind("tone"), 0.5f);
  // The return value tells whether the sound was muted before the call. Mutes are counted: after
  // two "on" calls one "off" still leaves the voice at -10000, and the second brings back its own
  // -1000.
  EXPECT_EQ(qSndSetMute(1), 0);
  EXPECT_EQ(qSndSetMute(1), 1);
  EXPECT_EQ(qSndSetMute(0), 1);
  EXPECT_TRUE(qSndIsMuted());
  EXPECT_EQ(Volume(v), -10000);
  qSndSetMute(0);
  EXPECT_FALSE(qSndIsMuted());
  EXPECT_EQ(Volume(v), -1000);
  qSndSetMute(0);                           // an extra "off" does not bank
  qSndSetMute(1);
  EXPECT_TRUE(qSndIsMuted());
}

TEST_F(Play, SnapshotResumeRestartsOnlyTheVoicesThatPlayed) {
  qSndEntry* beep = qSndFind("beep");
  qSndVoice* looping = qSndPlay(qSndFind("tone"), 1.0f);
  qSndVoice* own = qSndPlay(beep, 1.0f);
  qSndVoice* duplicate = qSndPlay(beep, 1.0f);
  ASSERT_EQ(duplicate, beep->duplicates[0]);
  Mix(4410);                                // both beeps end, the loop goes on
  // The own buffer has ended and is free, so it is handed out before the duplicate. The snapshot
  // therefore finds the loop and this voice playing, and the duplicate silent.
  ASSERT_EQ(qSndPlay(beep, 1.0f), own);     // the own buffer plays again
  qSndSnapshot* s = qSndSnapshotPlaying();
  EXPECT_EQ(qSndSnapshotStop(s), 1);
  EXPECT_EQ(qSndIsPlaying(looping) + qSndIsPlaying(own), 0);
  EXPECT_EQ(qSndSnapshotResume(s), 1);
  EXPECT_EQ(qSndIsPlaying(looping), 1);
  EXPECT_EQ(qSndIsPlaying(own), 1);
  EXPECT_EQ(qSndIsPlaying(duplicate), 0);   // it had ended before the snapshot
  qSndSnapshotFree(s);
}

TEST_F(Play, PitchSpansTheEntrysFrequencies) {
  qSndVoice* v = qSndPlay(qSndFind("beep"), 1.0f);
  struct {
    float x;
    uint32_t hz;
  } cases[] = {{0.0f, 20000}, {0.5f, 55000}, {1.0f, 90000}, {2.0f, 90000}, {-1.0f, 20000}};
  for (const auto& c : cases) {
    EXPECT_EQ(qSndSetPitch(v, c.x), 1);
    uint32_t hz = 0;
    platSoundBufferGetFrequency(v->buffer, &hz);
    EXPECT_EQ(hz, c.hz) << c.x;
  }
  qSndVoice* noControl = qSndPlay(qSndFind("tone"), 1.0f);
  EXPECT_EQ(qSndSetPitch(noControl, 0.5f), 0);   // reported: no frequency control
}

TEST_F(Play, FadeMovesTowardsTheTargetAndStops) {
  qSndVoice* v = qSndPlay(qSndFind("tone"), 1.0f);
  ASSERT_EQ(qSndFadeVoice(v, -5000, 1), 1);
  Tick(1.0f);
  qSndUpdate(0, 0);
  EXPECT_EQ(Volume(v), -2500);
  EXPECT_EQ(qSndIsPlaying(v), 1);
  // No new Tick: the frame delta is still 1.0, so this update takes another step of 2500, reaches
  // the target and stops the voice.
  qSndUpdate(0, 0);
  EXPECT_EQ(Volume(v), -5000);
  EXPECT_EQ(qSndIsPlaying(v), 0);
}

TEST_F(Play, StopAllClearsTheQueueButNotDirectVoices) {
  qSndVoice* v = qSndPlay(qSndFind("tone"), 1.0f);
  qSndPlay(qSndFind("a"), 1.0f);
  qSndStopAll();
  Tick(0.0f);
  qSndUpdate(0, 1);
  EXPECT_EQ(qSndIsPlaying(&qSndFind("a")->voice), 0);
  EXPECT_EQ(qSndIsPlaying(v), 1);
  // For a plain sound 0 is the normal result of a stop; -1 reports a null voice.
  EXPECT_EQ(qSndStop(v), 0);
  EXPECT_EQ(qSndIsPlaying(v), 0);
  EXPECT_EQ(qSndStop(nullptr), -1);
}

}  // namespace

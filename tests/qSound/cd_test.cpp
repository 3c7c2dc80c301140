// CD audio on the virtual drive: track lists from the script, the play modes,
// the end notification that loops a track, pause and resume, the CD volume.
#include <set>

#include "plat_cdaudio.h"
#include "plat_window.h"
#include "sound_fixture.h"

namespace {

class Cd : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteScript(R"((SYNTAX 2 CD_TRACKS (("menuB" 2) ("c1m1" (1 2 3 4)) ("none" ()))))");
    window = platWindowCreate("QSndCdTest", "cd", 64, 64, nullptr, nullptr);
    platMsgFlushAll();
  }
  void TearDown() override {
    SoundTest::TearDown();
    platWindowDestroy(window);
    platMsgFlushAll();
    platCdSetVolumeDevices(true, true);
    platAuxSetVolume(0, 0xFFFFFFFFu);
  }
  void Disc(int tracks) {
    std::filesystem::create_directories("music");
    for (int t = 1; t <= tracks; ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "music/track%02d.wav", t);
      WriteFile(name, TestWav(2205, static_cast<int16_t>(1000 * t)));   // 0.1 s each
    }
  }
  // Mixes and hands every notification to the module, as the frame window does;
  // counts the successful ends and the plays they started again.
  int MixAndNotify(int frames) {
    Mix(frames);
    int notified = 0;
    PlatMsg m{};
    while (platMsgPeek(&m, true))
      if (m.type == PLAT_MSG_MCINOTIFY)
        notified += qSndCdNotify(m.wparam, m.lparam) + (m.wparam == PLAT_MCI_SUCCESSFUL ? 1 : 0);
    return notified;
  }
  static uint32_t Position() {
    uint32_t p = 0;
    platCdPosition(1, &p);
    return p;
  }
  PlatWindow* window = nullptr;
};

TEST_F(Cd, SameTrackKeepsPlayingUnlessModeSix) {
  Disc(4);
  Open(window);
  ASSERT_EQ(qSndCdPlay(2, 2), 1);
  Mix(2205);                                // halfway through
  uint32_t halfway = Position();
  EXPECT_EQ(halfway & 0xFF, 2u);
  EXPECT_NE(halfway >> 24, 0u);
  EXPECT_EQ(qSndCdPlay(2, 2), 1);
  EXPECT_EQ(Position(), halfway);           // not restarted
  EXPECT_EQ(qSndCdPlay(2, 6), 1);
  EXPECT_EQ(Position(), 2u);                // from the start of track 2
  EXPECT_EQ(qSndCdMode(), 6);
}

TEST_F(Cd, LastTrackToTheEndOfTheDiscAndLoopingByNotification) {
  Disc(4);
  Open(window);
  EXPECT_EQ(qSndCdPlay(4, 1), 1);           // a play-to past the last track is left out
  EXPECT_EQ(MixAndNotify(4500), 1);         // notified, mode 1 does not loop
  ASSERT_EQ(qSndCdPlay(3, 5), 1);
  EXPECT_EQ(MixAndNotify(4500), 2);         // notified and played again in mode 6
  EXPECT_EQ(qSndCdMode(), 6);
  EXPECT_EQ(qSndCdTrack(), 3);
  EXPECT_EQ(Position() & 0xFF, 3u);
  EXPECT_EQ(MixAndNotify(4500), 2);
}

TEST_F(Cd, StopThenPlayTheSameTrackStartsIt) {
  Disc(2);
  Open(window);
  ASSERT_EQ(qSndCdPlay(2, 5), 1);
  EXPECT_EQ(qSndCdStop(), 1);
  EXPECT_EQ(qSndCdMode(), 0);
  ASSERT_EQ(qSndCdPlay(2, 5), 1);
  EXPECT_EQ(MixAndNotify(4500), 2);
}

TEST_F(Cd, PauseAndResume) {
  Disc(2);
  Open(window);
  ASSERT_EQ(qSndCdPlay(1, 2), 1);
  Mix(2205);
  EXPECT_EQ(qSndCdPause(), 1);
  EXPECT_EQ(qSndCdMode(), 1);
  uint32_t paused = Position();
  Mix(1000);
  EXPECT_EQ(Position(), paused);
  EXPECT_EQ(qSndCdResume(2), 1);
  EXPECT_EQ(qSndCdResume(2), 0);
  EXPECT_EQ(MixAndNotify(2300), 1);         // the rest of track 1 only
}

TEST_F(Cd, NoDiscClosesTheDriveAndPlaysNothing) {
  std::filesystem::create_directories("music");
  Open(window);
  EXPECT_EQ(qSndCdPlay(1, 2), 0);
  EXPECT_EQ(qSndCdStop(), 0);
  EXPECT_EQ(qSndCdPickTrack("menuB"), 0);
}

TEST_F(Cd, PickTrackFromTheNamedList) {
  Disc(4);
  Open(window);
  qUtlSRand(3);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(qSndCdPickTrack("c1m1"));
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(qSndCdPickTrack("menuB"), 2);
  EXPECT_EQ(qSndCdPickTrack("MENUB"), 0);
  EXPECT_EQ(qSndCdPickTrack("none"), 0);
}

TEST_F(Cd, VolumeThroughTheAuxDevice) {
  Disc(1);
  Open(window);
  ASSERT_EQ(qSndCdSetVolume(0x8000, 0x4000), 1);
  uint16_t l = 0, r = 0;
  ASSERT_EQ(qSndCdGetVolume(&l, &r), 1);
  EXPECT_EQ(l, 0x8000);
  EXPECT_EQ(r, 0x4000);
  ASSERT_EQ(qSndCdPlay(1, 2), 1);
  std::vector<int16_t> out = Mix(100);
  EXPECT_NEAR(out[0], 500, 3);
  EXPECT_NEAR(out[1], 250, 3);
}

TEST_F(Cd, VolumeThroughTheMixerLine) {
  Disc(1);
  platCdSetVolumeDevices(false, true);
  Open(window);
  ASSERT_EQ(qSndCdSetVolume(0x8000, 0x4000), 1);   // one channel: the average
  uint16_t l = 0, r = 0;
  ASSERT_EQ(qSndCdGetVolume(&l, &r), 1);
  EXPECT_EQ(l, 0x6000);
  EXPECT_EQ(r, 0x6000);
}

TEST_F(Cd, NoVolumeDeviceKeepsTheValues) {
  Disc(1);
  platCdSetVolumeDevices(false, false);
  Open(window);
  uint16_t l = 7, r = 9;
  EXPECT_EQ(qSndCdGetVolume(&l, &r), 0);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(r, 9);
  EXPECT_EQ(qSndCdSetVolume(100, 200), 1);
}

}  // namespace

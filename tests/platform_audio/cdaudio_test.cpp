// The virtual CD drive: tracks from the music folder, plays that run on to the
// next track, the end notification, pause and resume, and the CD volume.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "audio_fixture.h"
#include "plat_cdaudio.h"
#include "plat_window.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A 44100 Hz 16-bit mono WAV of `frames` frames of one value.
void WriteTrack(const std::string& path, int frames, int16_t value) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT returns from this helper only, not from the test that called it.
  ASSERT_NE(f, nullptr);
  // WAV numbers are stored low byte first, whatever the byte order of the machine.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 0xFF, f); };
  auto u16 = [&](uint16_t v) { std::fputc(v & 0xFF, f); std::fputc(v >> 8, f); };
  uint32_t bytes = static_cast<uint32_t>(frames) * 2;
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36, plus the samples.
  std::fwrite("RIFF", 1, 4, f); u32(36 + bytes); std::fwrite("WAVEfmt ", 1, 8, f);
  // Format chunk of 16 bytes: PCM, one channel, 44100 frames a second, 88200 bytes a second, 2
  // bytes a frame, 16 bits.
  u32(16); u16(1); u16(1); u32(44100); u32(88200); u16(2); u16(16);
  std::fwrite("data", 1, 4, f); u32(bytes);
  for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>(value));
  std::fclose(f);
}

class CdAudio : public HeldOutput {
 protected:
  void SetUp() override {
    // Lets the window be made without a display. The final 0 keeps a driver the environment
    // already names.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    HeldOutput::SetUp();
    old = fs::current_path();
    // The drive looks for the music folder relative to the current one, so each test moves into an
    // empty folder of its own.
    fs::current_path(dir);
    window = platWindowCreate("CdTestClass", "cd", 64, 64, nullptr, nullptr);
    platMsgFlushAll();
  }
  void TearDown() override {
    if (id) platCdClose(id);
    platWindowDestroy(window);
    platMsgFlushAll();
    // Volume and volume devices outlast a test, so both are set back here for the next one.
    platCdSetVolumeDevices(true, true);
    platAuxSetVolume(0, 0xFFFFFFFFu);
    // Has to happen before the fixture's members are destroyed, as the temporary folder goes with
    // them.
    fs::current_path(old);
    HeldOutput::TearDown();
  }
  void Disc(int tracks) {
    fs::create_directories("music");
    for (int t = 1; t <= tracks; ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "music/track%02d.wav", t);
      // 4410 frames are 0.1 s, and the value names the track: a sample near 2000 comes from track
      // 2.
      WriteTrack(name, 4410, static_cast<int16_t>(1000 * t));
    }
  }
  // Mixes, then lets the message queue run the drive's poll; true when the
  // end notification arrived.
  bool MixAndPoll(int frames, std::vector<int16_t>* out = nullptr) {
    // Mixing comes first, so the poll sees a track that has just run out; what it starts then is
    // heard only in the next mix.
    std::vector<int16_t> m = Mix(frames);
    if (out) *out = m;
    PlatMsg msg{};
    while (platMsgPeek(&msg, true))
      if (msg.type == PLAT_MSG_MCINOTIFY) {
        EXPECT_EQ(msg.window, window);
        EXPECT_EQ(msg.lparam, id);
        // Any other result, such as a play cut short, does not count as reaching the end.
        return msg.wparam == PLAT_MCI_SUCCESSFUL;
      }
    return false;
  }

  TempFolder temp{"cd-test"};
  // Initialised from the member above, so the order of the two matters.
  const fs::path dir = temp.Path();
  fs::path old;
  PlatWindow* window = nullptr;
  uint16_t id = 0;
};

// A missing folder means no drive at all; an empty one is a drive without a disc, which opens but
// does not play.
TEST_F(CdAudio, NoFolderIsNoDriveAndNoTracksIsNoDisc) {
  EXPECT_EQ(platCdOpen(&id), PLAT_CDERR_NO_DRIVE);
  fs::create_directories("music");
  ASSERT_EQ(platCdOpen(&id), PLAT_CDERR_NONE);
  int present = 1;
  ASSERT_EQ(platCdMediaPresent(id, &present), PLAT_CDERR_NONE);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(platCdPlay(id, 1, 0, window), PLAT_CDERR_NO_DISC);
  char text[64];
  platCdErrorText(PLAT_CDERR_NO_DISC, text, sizeof text);
  EXPECT_STREQ(text, "There is no disc in the CD audio drive.");
}

TEST_F(CdAudio, PlayToTheEndOfTheDiscRunsOnAndNotifiesOnce) {
  Disc(2);
  ASSERT_EQ(platCdOpen(&id), PLAT_CDERR_NONE);
  int tracks = 0;
  ASSERT_EQ(platCdTrackCount(id, &tracks), PLAT_CDERR_NONE);
  EXPECT_EQ(tracks, 2);
  uint32_t length = 0;
  platCdLength(id, &length);
  // Two tracks of 0.1 s at 75 CD frames a second make 15, held in the third byte.
  EXPECT_EQ(length, 15u << 16);   // 0.2 s: 15 frames
  // An end track of 0 plays to the end of the disc.
  ASSERT_EQ(platCdPlay(id, 1, 0, window), PLAT_CDERR_NONE);
  std::vector<int16_t> out;
  EXPECT_FALSE(MixAndPoll(4410, &out));
  EXPECT_NEAR(out[0], 1000, 2);
  EXPECT_FALSE(MixAndPoll(100, &out));   // track 2 started by the poll
  EXPECT_NEAR(out[0], 2000, 2);
  // 100 + 4400 frames pass the 4410 of track 2, so the disc ends within this mix.
  EXPECT_TRUE(MixAndPoll(4400));
  EXPECT_FALSE(MixAndPoll(100, &out));
  EXPECT_EQ(out[0], 0);
}

TEST_F(CdAudio, OneTrackPlayStopsAtTheNextTrack) {
  Disc(3);
  ASSERT_EQ(platCdOpen(&id), PLAT_CDERR_NONE);
  EXPECT_EQ(platCdPlay(id, 2, 4, window), PLAT_CDERR_OUT_OF_RANGE);   // passes the last track
  // The end track is not played itself: 2 to 3 is track 2 alone, and the position afterwards still
  // names track 2.
  ASSERT_EQ(platCdPlay(id, 2, 3, window), PLAT_CDERR_NONE);
  EXPECT_TRUE(MixAndPoll(4410));
  uint32_t pos = 0;
  platCdPosition(id, &pos);
  EXPECT_EQ(pos & 0xFF, 2u);
}

TEST_F(CdAudio, PauseKeepsThePositionAndResumeGoesOn) {
  Disc(1);
  ASSERT_EQ(platCdOpen(&id), PLAT_CDERR_NONE);
  ASSERT_EQ(platCdPlay(id, 1, 0, window), PLAT_CDERR_NONE);
  MixAndPoll(2205);
  ASSERT_EQ(platCdPause(id), PLAT_CDERR_NONE);
  uint32_t pos = 0;
  platCdPosition(id, &pos);
  // 2205 of 44100 frames are 0.05 s, or 3.75 CD frames, cut to 3. The track is in the low byte and
  // the frame in the top one.
  EXPECT_EQ(pos, 1u | (3u << 24));   // track 1, 0:00, frame 3 (0.05 s)
  std::vector<int16_t> out;
  EXPECT_FALSE(MixAndPoll(100, &out));
  EXPECT_EQ(out[0], 0);
  // A start track of 0 goes on from the pause. 2205 frames are left: 2000 do not reach the end,
  // 300 more do.
  ASSERT_EQ(platCdPlay(id, 0, 0, window), PLAT_CDERR_NONE);
  EXPECT_FALSE(MixAndPoll(2000, &out));
  EXPECT_NEAR(out[0], 1000, 2);
  EXPECT_TRUE(MixAndPoll(300));
}

TEST_F(CdAudio, VolumeThroughTheAuxDeviceOrTheMixerLine) {
  Disc(1);
  ASSERT_EQ(platCdOpen(&id), PLAT_CDERR_NONE);
  ASSERT_EQ(platAuxCount(), 1);
  PlatAuxCaps caps{};
  ASSERT_EQ(platAuxGetCaps(0, &caps), PLAT_CDERR_NONE);
  EXPECT_EQ(caps.technology, PLAT_AUXCAPS_CDAUDIO);
  EXPECT_EQ(caps.support, PLAT_AUXCAPS_VOLUME | PLAT_AUXCAPS_LRVOLUME);
  // The low word is the left channel and the high word the right, so 1000 is heard as 500 and 0.
  ASSERT_EQ(platAuxSetVolume(0, 0x8000u), PLAT_CDERR_NONE);   // left half, right off
  ASSERT_EQ(platCdPlay(id, 1, 0, window), PLAT_CDERR_NONE);
  std::vector<int16_t> out;
  MixAndPoll(10, &out);
  EXPECT_NEAR(out[0], 500, 3);
  EXPECT_EQ(out[1], 0);
  PlatMixer* m = platMixerOpen(0);
  uint32_t control = 0, value = 0;
  ASSERT_EQ(platMixerFindCdVolume(m, &control), PLAT_CDERR_NONE);
  // The mixer line sets both channels, so the right one, silent until now, comes back at 1000.
  ASSERT_EQ(platMixerSetValue(m, control, 0xFFFF), PLAT_CDERR_NONE);
  platMixerGetValue(m, control, &value);
  EXPECT_EQ(value, 0xFFFFu);
  MixAndPoll(10, &out);
  EXPECT_NEAR(out[1], 1000, 2);
  // Takes away both ways to the volume, even for the mixer that is already open.
  platCdSetVolumeDevices(false, false);
  EXPECT_EQ(platAuxCount(), 0);
  EXPECT_NE(platMixerFindCdVolume(m, &control), PLAT_CDERR_NONE);
  platMixerClose(m);
}

}  // namespace

// The movie module: scripts read from a definition file, a key ending a
// script, fades, blurs, the AVI stream decoding the demo intro with its
// picture following the sound, damaged movies, and the MCI-style player.
#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "plat_audio.h"
#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_movie.h"
#include "qError.h"
#include "qFMV.h"
#include "qRender.h"
#include "qTwoDScreen.h"
#include "trace_capture.h"
#include "twod_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::vector<twodtest::Picture>& Pictures() {
  static const std::vector<twodtest::Picture> pictures = {{"blue", 640, 480, 0x001F}, {"red", 20, 20, 0xF800}};
  return pictures;
}

class FmvTest : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    EnterFolder("qfmv_");
    ASSERT_EQ(OpenDisplay("FmvTest", "movie test"), QVID_OK);
    // As the program does after opening its video: the screen effects' buffers
    // and the rasteriser's routines for the screen format.
    qRndrSetupForMode();
    displaytest::TargetBackBuffer();
    ASSERT_EQ(qInInit(window_, nullptr), 0);
    WriteImages(Pictures());
    WriteReaderArchive("scripts.qrd.txt", {"fmv.qrd"});
    fs::create_directories("movies");
    for (const char* movie : {"intro.avi", "clip.mpg"})
      fs::copy_file(fs::path(DRAXIL_DATA_DIR) / "fmv" / movie, fs::path("movies") / movie);
    qTraceSetHook(testtrace::Collect);
    testtrace::Traces().clear();
  }

  void TearDown() override {
    qTraceSetHook(nullptr);
    platSoundHoldOutput(false);
    qInTerm();
    qRndrTerm();
    CloseAll();
  }

  static uint16_t* BackRow(int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch());
  }
  static uint16_t Back(int x, int y) { return BackRow(y)[x]; }

  static void FillBack(uint16_t pixel) {
    for (int y = 0; y < qVidBackHeight(); ++y) std::fill(BackRow(y), BackRow(y) + qVidBackWidth(), pixel);
  }

  // Mixes by hand what the held output plays in that many seconds.
  static void Play(double seconds) {
    PlatWaveFormat out{};
    ASSERT_TRUE(platSoundOutputFormat(&out));
    std::vector<uint8_t> buffer(4096 * out.blockAlign);
    int frames = static_cast<int>(seconds * out.samplesPerSec);
    while (frames > 0) {
      const int n = std::min(frames, 4096);
      platSoundMixOutput(buffer.data(), n);
      frames -= n;
    }
  }

  static void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  static std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FmvTest, LoadReadsTheSequencesOfTheTable) {
  const struct {
    const char* file;
    const char* sequence;
    int result, actions;
    const char* report;  // "" for none
    int streaming;       // of the first action, -1 when it is no movie
  } cases[] = {
      {"fmv.qrd", "UNKNOWN", 3, 2, "", -1},
      {"fmv.qrd", "NONLIST", 0, 1, "Error in parsing fmv actions:  file=fmv.qrd, tag=NONLIST", -1},
      {"fmv.qrd", "NOSUCH", 0, 0, "", -1},
      {"none.qrd", "UNKNOWN", -1, 0, "Failed to find FMV definitions (fmv.qrd)", -1},
      {"fmv.qrd", "AVI_PLAIN", 1, 1, "", 0},
      {"fmv.qrd", "AVI_STREAMED", 1, 1, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    testtrace::Traces().clear();
    CQFmvScript script;
    EXPECT_EQ(script.Load(c.file, c.sequence), c.result);
    EXPECT_EQ(script.ActionCount(), c.actions);
    if (*c.report) EXPECT_TRUE(testtrace::Reported(c.report));
    else EXPECT_TRUE(testtrace::Traces().empty()) << testtrace::Traces().front();
    if (c.streaming >= 0) {
      auto* avi = dynamic_cast<CQFmvAviAction*>(script.First());
      ASSERT_NE(avi, nullptr);
      EXPECT_EQ(avi->m_streaming, c.streaming);
      EXPECT_STREQ(avi->m_path, "movies\\intro.avi");
    }
  }
}

TEST_F(FmvTest, MovieFoundNowhereEndsItsActionAndTheScriptGoesOn) {
  CQFmvScript script("fmv.qrd", "AVI_MISSING");
  auto* avi = dynamic_cast<CQFmvAviAction*>(script.First());
  ASSERT_NE(avi, nullptr);
  EXPECT_STREQ(avi->m_path, "");
  ASSERT_EQ(script.Begin(0.0), 1);
  EXPECT_EQ(script.Step(0.0), 1);
  EXPECT_NE(script.Current(), script.First()) << "the missing movie did not end at once";
  EXPECT_EQ(script.Step(1.0), 1);
  EXPECT_EQ(script.Step(1.0), 0);
}

TEST_F(FmvTest, KeyDuringAWaitEndsTheWholeScriptAndStopsTheSounds) {
  OpenSounds();
  CQFmvScript script("fmv.qrd", "WAITS");
  ASSERT_EQ(script.ActionCount(), 3);
  ASSERT_EQ(script.Begin(0.0), 1);
  ASSERT_EQ(script.Step(0.1), 1);  // the sound starts and its action ends
  qSndEntry* click = qSndFind("snd_click");
  ASSERT_NE(click, nullptr);
  EXPECT_TRUE(qSndIsPlaying(&click->voice));
  EXPECT_EQ(script.Step(5.0), 1);
  EXPECT_NE(script.Current(), nullptr);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&e);
  EXPECT_EQ(script.Step(6.0), 0);
  EXPECT_EQ(script.Current(), nullptr);
  EXPECT_FALSE(qSndIsPlaying(&click->voice));
  EXPECT_EQ(script.Step(7.0), 0);
}

TEST(FmvFade, StrengthAtChosenTimes) {
  const struct {
    int fadeIn;
    double elapsed, start, seconds;
    double factor;
    int done;
  } cases[] = {
      {1, 1.0, 1.0, 2.0, 1.0, 0},  {1, 2.0, 1.0, 2.0, 0.5, 0}, {1, 3.0, 1.0, 2.0, 0.0, 1},
      {1, 9.0, 1.0, 2.0, 0.0, 1},  {0, 1.5, 1.0, 2.0, 0.25, 0}, {0, 3.5, 1.0, 2.0, 1.0, 1},
      {1, 4.0, 4.0, 0.0, 0.0, 1},  {0, 4.0, 4.0, 0.0, 1.0, 1},  {0, 4.0, 4.0, -1.0, 1.0, 1},
  };
  for (const auto& c : cases) {
    int done = -1;
    EXPECT_DOUBLE_EQ(qFmvFadeFactor(c.fadeIn, c.elapsed, c.start, c.seconds, &done), c.factor)
        << c.fadeIn << " at " << c.elapsed << " over " << c.seconds;
    EXPECT_EQ(done, c.done);
  }
}

// The fade tints the picture grabbed at its start; a fade of no time is
// drawn at its full strength at once and ends.
TEST_F(FmvTest, FadeInFromAColourThenAnImmediateFadeOut) {
  FillBack(0);
  CQFmvScript script("fmv.qrd", "FADES");
  ASSERT_EQ(script.Begin(0.0), 1);
  ASSERT_EQ(script.Step(1.0), 1);  // half-way: red at half strength over black
  const int red = Back(100, 100) >> 11;
  EXPECT_GE(red, 14);
  EXPECT_LE(red, 16);
  ASSERT_EQ(script.Step(2.5), 1);  // the fade-in is over; the fade-out starts
  ASSERT_EQ(script.Step(2.5), 1);  // and is over at its first update
  EXPECT_EQ(Back(100, 100), 0x001F) << "the fade of no time is not at its full strength";
  EXPECT_EQ(script.Current(), nullptr);
  EXPECT_EQ(script.Step(2.5), 0);
}

TEST_F(FmvTest, BlurSoftensTheEdgeOfAPicture) {
  CQFmvScript script("fmv.qrd", "BLURS");
  script.Run();
  EXPECT_EQ(Back(5, 15), 0x001F);
  EXPECT_EQ(Back(20, 15), 0xF800);
  const uint16_t edge = Back(10, 15);
  EXPECT_NE(edge, 0x001F);
  EXPECT_NE(edge, 0xF800);
  EXPECT_GT(edge >> 11, 0);
  EXPECT_GT(edge & 0x1F, 0);
}

TEST_F(FmvTest, ABlurOfADamagedPassCountIsCutAndNamed) {
  CQFmvScript script("fmv.qrd", "ENDLESS_BLURS");
  script.Run();
  EXPECT_TRUE(testtrace::Reported("BLUR of 2000000000 passes is cut to 16"));
  EXPECT_TRUE(testtrace::Reported("BLURV of -7 passes is cut to 0"));
}

TEST_F(FmvTest, TheIntroDecodesFrameByFrameWithoutSound) {
  CQAviStream stream("movies\\intro.avi", 0);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_FALSE(stream.HasSound());  // no sound device is open
  EXPECT_EQ(stream.Width(), 640);
  EXPECT_EQ(stream.Height(), 480);
  EXPECT_DOUBLE_EQ(stream.FramesPerSecond(), 15.0);
  EXPECT_EQ(stream.MsPerFrame(), 67);
  const int count = stream.FrameCount();
  ASSERT_GE(count, 30);
  std::vector<uint16_t> first;
  int changed = 0;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(stream.DecodeFrame(i), i + 1 == count ? 0 : i + 1);
    const auto* px = static_cast<const uint16_t*>(stream.Image()->pixels);
    std::vector<uint16_t> now(px, px + 640 * 480);
    if (i == 0) first = now;
    else if (now != first) ++changed;
  }
  EXPECT_GE(changed, count - 2) << "the pictures do not move";
  EXPECT_EQ(stream.DecodeFrame(count), 0);
}

// At 800x600 the 640x480 movie stands in the middle of the screen on black:
// what the sequence drew before it does not stay around it.
TEST_F(FmvTest, AMovieSmallerThanTheScreenPlaysInItsMiddle) {
  qVidClose();
  ASSERT_EQ(qVidOpen(window_, 0, 0, QVID_800x600x16), QVID_OK);
  displaytest::TargetBackBuffer();
  FillBack(0x07E0);
  CQFmvAviAction action("movies\\intro.avi", 0);
  action.Start(0.0);
  action.Update(0.0);
  CQAviStream stream("movies\\intro.avi", 0);
  ASSERT_TRUE(stream.IsOpen());
  stream.DecodeFrame(0);
  const auto* px = static_cast<const uint16_t*>(stream.Image()->pixels);
  for (const auto& p : {std::pair{0, 0}, {639, 479}, {320, 240}})
    EXPECT_EQ(Back(80 + p.first, 60 + p.second), px[p.second * 640 + p.first]) << p.first << "," << p.second;
  for (const auto& p : {std::pair{79, 300}, {720, 300}, {400, 59}, {400, 540}})
    EXPECT_EQ(Back(p.first, p.second), 0) << p.first << "," << p.second;
}

TEST_F(FmvTest, ThePictureFollowsTheSoundAndSkipsFramesWhenBehind) {
  OpenSounds();
  platSoundHoldOutput(true);
  for (int streaming : {0, 1}) {
    SCOPED_TRACE(streaming);
    CQAviStream stream("movies\\intro.avi", streaming);
    ASSERT_TRUE(stream.IsOpen());
    ASSERT_TRUE(stream.HasSound());
    EXPECT_EQ(stream.DecodeFrame(-1), 1);  // the sound starts with frame 0
    EXPECT_EQ(stream.DecodeFrame(-1), 1);  // no sound played yet: still frame 0
    // Decoded every tenth of a second the picture keeps up with the sound at
    // 15 frames a second, one or two frames a decode; decoded every half
    // second it skips the frames in between.
    int next = 0;
    for (int i = 0; i < 10; ++i) {
      Play(0.1);
      const int now = stream.DecodeFrame(-1);
      EXPECT_GE(now - next, i ? 1 : 0);
      EXPECT_LE(now - next, i ? 2 : 17);
      next = now;
    }
    EXPECT_GE(next, 15);
    EXPECT_LE(next, 17);
    Play(0.5);
    const int later = stream.DecodeFrame(-1);
    EXPECT_GE(later - next, 7);
    EXPECT_LE(later - next, 8);
    for (int i = 0; i < 8; ++i) {
      Play(0.4);
      if (stream.DecodeFrame(-1) == 0) break;
    }
    EXPECT_EQ(stream.DecodeFrame(-1), 0) << "the movie does not end with its sound";
  }
}

TEST_F(FmvTest, DamagedMoviesAreRefusedWithTheirName) {
  std::vector<uint8_t> intro = ReadFile("movies/intro.avi");
  ASSERT_GT(intro.size(), 8192u);
  std::vector<uint8_t> cut(intro.begin(), intro.begin() + 2048);
  WriteFile("movies/cut.avi", cut);
  WriteFile("movies/noise.avi", std::vector<uint8_t>(5000, 0x5A));
  // A stream header that announces far more frames than the file holds.
  std::vector<uint8_t> longer = intro;
  for (size_t i = 0; i + 48 < longer.size() && i < 4096; ++i)
    if (!std::memcmp(&longer[i], "strh", 4) && !std::memcmp(&longer[i + 8], "vids", 4)) {
      const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
      std::memcpy(&longer[i + 40], huge, 4);  // the stream's length in frames
      break;
    }
  WriteFile("movies/long.avi", longer);
  for (const char* name : {"movies\\cut.avi", "movies\\noise.avi", "movies\\long.avi", "movies\\absent.avi"}) {
    SCOPED_TRACE(name);
    testtrace::Traces().clear();
    CQAviStream stream(name, 1);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.DecodeFrame(0), 0);
    EXPECT_TRUE(testtrace::Reported(name)) << (testtrace::Traces().empty() ? "" : testtrace::Traces().front());
  }
}

TEST_F(FmvTest, MciMoviePlaysIntoTheWindowAndADamagedOneIsReported) {
  const uint64_t before = platDisplayFrameCount();
  CQFmvScript("fmv.qrd", "MCI").Run();
  EXPECT_GE(platDisplayFrameCount() - before, 20u) << "the clip was not shown";
  // The clip's last frame stays in the back buffer for what follows.
  PlatBitmap last;
  ASSERT_TRUE(platDisplayLastFrame(&last));
  const uint32_t p = last.At(320, 120);
  EXPECT_EQ(Back(320, 120), qVidPackRGB(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                        static_cast<uint8_t>(p)));
  EXPECT_NE(Back(320, 120), 0);

  WriteFile("movies/damaged.mpg", std::vector<uint8_t>(3000, 0x00));
  testtrace::Traces().clear();
  CQFmvScript script("fmv.qrd", "MCI_DAMAGED");
  script.Run();
  EXPECT_TRUE(testtrace::Reported("cannot be played")) << (testtrace::Traces().empty() ? "" : testtrace::Traces().front());
  EXPECT_EQ(script.ActionCount(), 2);
}

// The 2-D page's video element plays the movie at its own rate and loops.
TEST_F(FmvTest, VideoElementShowsTheFrameOfItsTimeAndLoops) {
  CQ2DVideo video;
  video.Open("movies\\intro.avi");
  ASSERT_NE(video.m_stream, nullptr);
  ASSERT_TRUE(video.m_stream->IsOpen());
  EXPECT_EQ(video.m_restore.right, 640);
  EXPECT_EQ(video.m_restore.bottom, 480);
  const int count = video.m_stream->FrameCount();
  const float length = static_cast<float>(count) / 15.0f;
  std::vector<uint16_t> seen[2];
  for (int pass = 0; pass < 2; ++pass) {
    video.m_elapsed = 1.0f + static_cast<float>(pass) * length;  // the same frame, a loop later
    video.Update(0.0f);
    video.Draw();
    seen[pass].assign(BackRow(0), BackRow(0) + 640);
    for (int y = 1; y < 480; y += 37) seen[pass].insert(seen[pass].end(), BackRow(y), BackRow(y) + 640);
    const auto* px = static_cast<const uint16_t*>(video.m_stream->Image()->pixels);
    EXPECT_EQ(Back(320, 240), px[240 * 640 + 320]);
  }
  EXPECT_EQ(seen[0], seen[1]) << "a loop later the element does not show the same frame";
  video.m_elapsed = 2.0f;
  video.Update(0.0f);
  video.Draw();
  std::vector<uint16_t> later(BackRow(0), BackRow(0) + 640);
  for (int y = 1; y < 480; y += 37) later.insert(later.end(), BackRow(y), BackRow(y) + 640);
  EXPECT_NE(later, seen[0]) << "a second later the picture has not moved";
}

// The game's own scripts: the title's two sequences and the first campaign's
// start, which uses every kind of action, with their movies (and their sound
// tracks) in the folder.
TEST(FmvDemoData, TheGamesSequencesReadWhole) {
  qTraceSetHook(testtrace::Collect);
  testtrace::Traces().clear();
  qRdrInit(nullptr);
  ASSERT_TRUE(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 0));
  const struct {
    const char* sequence;
    int actions;
  } cases[] = {{"INTRO", 2}, {"STANDBY", 3}, {"CAMPAIGN_1_START", 10}};
  for (const auto& c : cases) {
    CQFmvScript script;
    EXPECT_EQ(script.Load("fmv.qrd", c.sequence), c.actions) << c.sequence;
    EXPECT_EQ(script.ActionCount(), c.actions) << c.sequence;
    EXPECT_STREQ(script.Folder(), "..\\data\\fmv");
  }
  for (const char* movie : {"intro.avi", "clip.mpg"}) {
    std::string error;
    PlatMovie* m = platMovieOpen((std::string(DRAXIL_DATA_DIR) + "/fmv/" + movie).c_str(), &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_GT(platMovieInfo(m).frameCount, 20) << movie;
    EXPECT_EQ(platMovieInfo(m).sampleRate, 22050) << movie << " has not the music as its sound track";
    platMovieClose(m);
  }
  EXPECT_TRUE(testtrace::Traces().empty());
  qRdrDropArchives(1);
  qRdrTerm();
  qTraceSetHook(nullptr);
}

}  // namespace

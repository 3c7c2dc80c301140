// The video element: frame choice by elapsed time, and a movie that cannot be
// opened.
#include "screen_fixture.h"

using namespace screentest;

namespace {

TEST(VideoFrames, FollowTheElapsedTimeAndLoop) {
  const struct {
    float rate;
    int count;
    float elapsed;
    int frame;
  } cases[] = {{10.0f, 15, 0.0f, 0},  {10.0f, 15, 0.5f, 5},  {10.0f, 15, 1.49f, 14}, {10.0f, 15, 1.5f, 0},
               {10.0f, 15, 3.2f, 2},  {25.0f, 1, 7.0f, 0},   {10.0f, 0, 1.0f, 0},    {10.0f, -3, 1.0f, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CQ2DVideo::FrameAt(c.rate, c.count, c.elapsed), c.frame) << c.count << " at " << c.elapsed;
}

class VideoTest : public ScreenTest {};

TEST_F(VideoTest, MovieFoundNowhereDrawsNothing) {
  FillBack(0x0606);
  CQ2DVideo video;
  video.Open("movies\\missing.avi");
  EXPECT_EQ(video.m_stream, nullptr);
  EXPECT_STREQ(video.m_path, "movies\\missing.avi");
  video.SetPosition(10, 10);
  // The clock runs on even without a stream, while the pixel at the video's position keeps its
  // fill.
  for (int i = 0; i < 3; ++i) video.Update(0.1f);
  EXPECT_FLOAT_EQ(video.m_elapsed, 0.3f);
  EXPECT_EQ(BackPixel(10, 10), 0x0606);
  video.SetVisible(0);
  video.Update(0.1f);
  EXPECT_FLOAT_EQ(video.m_elapsed, 0.3f);  // a hidden video stands still
}

TEST_F(VideoTest, LongPathsAreCut) {
  CQ2DVideo video;
  std::string path(400, 'a');
  video.Open(path.c_str());
  EXPECT_EQ(std::strlen(video.m_path), static_cast<size_t>(CQ2DVideo::PATH_SIZE - 1));
}

TEST_F(VideoTest, VideoLeftOfTheScreenErasesFromColumnZero) {
  ImageRecord* capture = qImgNew();
  qImgSetSize(capture, 64, 64);
  std::vector<uint16_t> pixels(64 * 64, 0x0707);
  capture->pixels = pixels.data();
  capture->flags = Q_IMG_16BIT;
  FillBack(0);
  CQ2DVideo video;
  video.SetPosition(-20, 5);
  // The right and bottom edges are exclusive, so column 29 and row 24 are the last ones restored
  // and column 30 stays black.
  RenderRect restore{0, 5, 30, 25};
  video.SetBackground(capture, &restore);
  video.Erase();
  EXPECT_EQ(BackPixel(0, 5), 0x0707);
  EXPECT_EQ(BackPixel(29, 24), 0x0707);
  EXPECT_EQ(BackPixel(30, 24), 0);
  // The pixels belong to the vector, so the pointer is taken out before the record goes to
  // qImgFree.
  capture->pixels = nullptr;
  qImgFree(capture);
}

TEST_F(VideoTest, BackgroundVideosOfADefinition) {
  SetVMode(6);
  CQ2DScreen screen;
  screen.EndDefinition(screen.LoadDefinition("screens.qrd", "VIDEOSCREEN", 0));
  CQ2DVideo& first = screen.m_bgVideos[0];
  EXPECT_STREQ(first.m_path, "movies\\intro.avi");
  EXPECT_EQ(first.m_x, 110);
  EXPECT_EQ(first.m_y, 100);
  EXPECT_EQ(first.m_transparent, qVidPackRGB(255, 0, 255));
  EXPECT_EQ(first.m_background, screen.m_priorCapture);
  EXPECT_FALSE(first.IsHidden());
  EXPECT_TRUE(InList(screen, &first));
  CQ2DVideo& second = screen.m_bgVideos[1];
  EXPECT_EQ(second.m_x, 0);  // no position given
  EXPECT_EQ(second.m_transparent, 0);
  EXPECT_TRUE(InList(screen, &second));
  // A slot that gets no video from the definition stays out of the element list.
  EXPECT_FALSE(InList(screen, &screen.m_bgVideos[2]));
}

}  // namespace

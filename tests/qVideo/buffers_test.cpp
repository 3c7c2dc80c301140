// The three buffers: locks and their targets, clearing, present and the frame
// counter, clipped image blits and recovery from lost surfaces.
#include "video_fixture.h"

#include "plat_bitmap.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"

namespace {

// Opens the video modes and checks the primary, back and render buffers by the pixels and the
// state they leave. A lock points the renderer, the 2-D overlay and the effect target at one
// buffer, drawing goes there, and a present shows the back buffer and counts the frame. The tests
// share the global video state, so each opens its own mode first. Later tests blit an image with
// clipping, and make surfaces lose their memory to see the next lock or present restore them.
TEST_F(VideoTest, FullSizeSoftwareDrawsTheBackBufferWithoutLockingIt) {
  Open(5);
  qVidLockBack();
  EXPECT_EQ(g_vid.back.locked, 0);
  EXPECT_EQ(g_qRndrTarget.pixels, qVidBackPixels());
  EXPECT_EQ(g_qRndrTarget.pitch, qVidBackPitch());
  EXPECT_EQ(q2DOverlayBuffer().pixels, qVidBackPixels());
  EXPECT_EQ(q2DOverlayBuffer().width, 640);
  EXPECT_EQ(g_qRndrEffect.pixels, qVidBackPixels());
  EXPECT_EQ(g_qRndrEffect.height, 480);
  // pitchPixels counts 16-bit pixels while the buffer's pitch is in bytes, hence the halving.
  EXPECT_EQ(g_qRndrEffect.pitchPixels, qVidBackPitch() / 2);
  EXPECT_EQ(qVidUnlockBack(), 0);
}

TEST_F(VideoTest, DoubledModeLocksTheBackBufferOnlyForItsAddress) {
  Open(3);
  void* before = qVidBackPixels();
  qVidLockBack();
  EXPECT_EQ(g_vid.back.locked, 0);
  EXPECT_EQ(qVidBackPixels(), before);  // the memory stays where the last lock found it
  EXPECT_EQ(g_qRndrTarget.pixels, before);
}

TEST_F(VideoTest, RenderLockPointsTheTargetsAtTheRenderBuffer) {
  Open(5);
  qVidLockRender();
  EXPECT_EQ(qVidRenderLocked(), 1);
  EXPECT_EQ(g_qRndrTarget.pixels, qVidRenderPixels());
  EXPECT_EQ(q2DOverlayBuffer().pixels, qVidRenderPixels());
  EXPECT_EQ(static_cast<void*>(g_qRndrEffect.pixels), qVidRenderPixels());
  qVidUnlockRender();
  EXPECT_EQ(qVidRenderLocked(), 0);
}

TEST_F(VideoTest, WindowedPrimaryIsNeverLocked) {
  Open(5, 0);
  // In a window the lock and the unlock both return 0 and leave the flag clear, so the result does
  // not tell whether a lock is held.
  EXPECT_EQ(qVidLockPrimary(), 0);
  EXPECT_EQ(g_vid.primary.locked, 0);
  EXPECT_EQ(qVidUnlockPrimary(), 0);
}

TEST_F(VideoTest, PresentShowsTheBackBufferAndCountsTheFrame) {
  Open(5);
  FillBack(0xF800);
  uint32_t counter = g_videoDriver.frameCounter;
  uint64_t frames = platDisplayFrameCount();
  EXPECT_EQ(qVidPresent(), 0);
  EXPECT_EQ(g_videoDriver.frameCounter, counter + 1);
  EXPECT_EQ(platDisplayFrameCount(), frames + 1);
  PlatBitmap frame;
  ASSERT_TRUE(platDisplayLastFrame(&frame));
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  // Full red in 5-6-5 widens to a full 8 bits, 31 to 255. The opposite corners show that the frame
  // reaches both ends.
  EXPECT_EQ(frame.At(0, 0), 0xFF0000u);
  EXPECT_EQ(frame.At(639, 479), 0xFF0000u);
}

TEST_F(VideoTest, SuspendedPresentDrawsNothing) {
  Open(5);
  uint32_t counter = g_videoDriver.frameCounter;
  uint64_t frames = platDisplayFrameCount();
  // The argument works as an on switch: 0 suspends and 1 resumes. While suspended, qVidPresent
  // returns 1 and neither counter moves.
  EXPECT_EQ(qVidSuspendPresent(0), 1);
  EXPECT_EQ(qVidPresent(), 1);
  EXPECT_EQ(g_videoDriver.frameCounter, counter);
  EXPECT_EQ(platDisplayFrameCount(), frames);
  EXPECT_EQ(qVidSuspendPresent(1), 0);
  qVidPresent();
  EXPECT_EQ(g_videoDriver.frameCounter, counter + 1);
}

TEST_F(VideoTest, ClearFillsOnlyWhileClearingIsOn) {
  Open(5);
  FillBack(0x1111);
  qVidSetClearColor(0x07E0);
  qVidClearBack();
  EXPECT_EQ(BackPixel(10, 10), 0x1111);
  qVidSetClearEnabled(1);
  const QVidRect part{0, 0, 8, 8};
  qVidClearBack(&part);
  // The right and bottom edges are exclusive: a rectangle of 0 to 8 fills pixels 0 to 7.
  EXPECT_EQ(BackPixel(7, 7), 0x07E0);
  EXPECT_EQ(BackPixel(8, 8), 0x1111);
}

TEST_F(VideoTest, BufferSwapExchangesRenderAndBackAfterAPresent) {
  Open(5);
  qVidSetBufferSwap(1);
  void* render = qVidRenderPixels();
  void* back = qVidBackPixels();
  qVidPresent(nullptr, nullptr, 1, 0);
  // The two addresses change places, so a pointer fetched before such a present then belongs to
  // the other buffer.
  EXPECT_EQ(qVidRenderPixels(), back);
  EXPECT_EQ(qVidBackPixels(), render);
  EXPECT_EQ(g_vid.render.pageLocked, 1);  // the page just sent stays page-locked
  qVidPresent(nullptr, nullptr, 1, 1);    // flag set: no exchange
  EXPECT_EQ(qVidBackPixels(), render);
}

TEST_F(VideoTest, RenderToBackStretchesInDoubledModes) {
  Open(3);
  qVidLockRender();
  auto* render = static_cast<uint16_t*>(qVidRenderPixels());
  render[0] = 0x001F;
  qVidUnlockRender();
  EXPECT_EQ(g_videoDriver.blitRenderToBack(nullptr, nullptr), 0);
  // Render pixel (0, 0) becomes the 2 x 2 block from (0, 0) to (1, 1); back pixel (2, 0) belongs
  // to the next render pixel.
  EXPECT_EQ(BackPixel(0, 0), 0x001F);
  EXPECT_EQ(BackPixel(1, 1), 0x001F);
  EXPECT_NE(BackPixel(2, 0), 0x001F);
}

// An image given its own surface by the driver table's blit, then placed by qVidBlitImage.
class ImageBlitTest : public VideoTest {
protected:
  void SetUp() override {
    VideoTest::SetUp();
    Open(5);
    FillBack(0);
    m_image = SolidImage(16, 16, 0xF800);
    auto* px = static_cast<uint16_t*>(m_image->pixels);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) px[y * 16 + x] = 0x07E0;  // left half green, right half red
    // The first blit gives the image its surface. It goes to a far corner at the image's own size,
    // and the fill after it wipes the trace before a test looks at pixels.
    const QVidRect far{600, 400, 616, 416};
    ASSERT_EQ(g_videoDriver.blitImageSurface(m_image, 0, nullptr, &far), 0);
    ASSERT_NE(m_image->videoSurface, nullptr);
    FillBack(0);
  }
  void TearDown() override {
    // The surface goes first, while the image record that points to it still exists.
    g_videoDriver.releaseImageSurface(m_image);
    qImgFree(m_image);
    VideoTest::TearDown();
  }
  ImageRecord* m_image = nullptr;
};

TEST_F(ImageBlitTest, ImagesWhollyOutsideReturnTheClipAmount) {
  // Past the right or bottom edge the result is positive, past the left or top negative. The last
  // two cases only touch the edge: at x = -16 the image covers columns -16 to -1, so nothing
  // shows.
  struct Case {
    int x, y;
    int sign;
  } cases[] = {{700, 10, 1}, {10, 500, 1}, {-20, 10, -1}, {10, -30, -1}, {640, 0, 1}, {-16, 0, -1}};
  for (const Case& c : cases) {
    int r = qVidBlitImage(m_image, c.x, c.y, 0, nullptr);
    EXPECT_EQ(r > 0 ? 1 : (r < 0 ? -1 : 0), c.sign) << c.x << "," << c.y;
  }
  // Steps of 16 are enough: a whole 16 x 16 image inside the buffer covers one of these points
  // wherever it lands.
  for (int y = 0; y < 480; y += 16)
    for (int x = 0; x < 640; x += 16) ASSERT_EQ(BackPixel(x, y), 0) << x << "," << y;
}

TEST_F(ImageBlitTest, ImageHalfOutsideTheLeftEdgeIsCutNotShifted) {
  EXPECT_EQ(qVidBlitImage(m_image, -8, 4, 0, nullptr), 0);
  // At x = -8 source columns 8 to 15 land on 0 to 7. An image shifted to the edge instead would
  // show its green half here.
  EXPECT_EQ(BackPixel(0, 4), 0xF800);   // the right half, red
  EXPECT_EQ(BackPixel(7, 19), 0xF800);
  EXPECT_EQ(BackPixel(8, 4), 0);
  EXPECT_EQ(BackPixel(0, 3), 0);
}

TEST_F(ImageBlitTest, TransparentImagesKeepTheBackgroundUnderPixelZero) {
  auto* px = static_cast<uint16_t*>(m_image->pixels);  // the surface memory, as locked for the upload
  px[0] = 0;
  m_image->flags |= Q_IMG_TRANSPARENT;
  FillBack(0x001F);
  EXPECT_EQ(qVidBlitImage(m_image, 100, 100, 0, nullptr), 0);
  // Source pixel (0, 0) holds 0 and lets the blue fill through, while its neighbour is still green
  // and is drawn.
  EXPECT_EQ(BackPixel(100, 100), 0x001F);
  EXPECT_EQ(BackPixel(101, 100), 0x07E0);
}

TEST_F(VideoTest, LostSurfaceIsRestoredAndTheLockSucceeds) {
  Open(5);
  platSurfaceTestLose(g_vid.render.surface);
  qVidLockRender();
  EXPECT_EQ(qVidRenderLocked(), 1);
  EXPECT_FALSE(platSurfaceIsLost(g_vid.render.surface));
  EXPECT_TRUE(Traces().empty());
  qVidUnlockRender();
}

TEST_F(VideoTest, SurfaceThatCannotBeRestoredFailsTheLockWithAReport) {
  Open(5);
  platSurfaceTestLose(g_vid.render.surface);
  platSurfaceTestFailRestores(g_vid.render.surface, 1);
  qVidLockRender();
  // The lock is known to have failed only by this state, so code that draws into the render buffer
  // has to ask for it.
  EXPECT_EQ(qVidRenderLocked(), 0);
  EXPECT_TRUE(Traced("DirectDraw Error [DDERR_SURFACELOST] qvid_dd:"));
}

TEST_F(VideoTest, LostPrimaryOrBackIsRestoredByThePresent) {
  Open(5);
  // One surface is lost in each round, so each restore is tested by itself. The count rises by
  // exactly one: the frame is neither dropped nor shown twice.
  for (PlatSurface* s : {g_vid.primary.surface, g_vid.back.surface}) {
    platSurfaceTestLose(s);
    uint64_t frames = platDisplayFrameCount();
    EXPECT_EQ(qVidPresent(), 0);
    EXPECT_EQ(platDisplayFrameCount(), frames + 1);
    EXPECT_FALSE(platSurfaceIsLost(s));
  }
  EXPECT_TRUE(Traces().empty());
}

TEST_F(VideoTest, ClipMovesACoordinateIntoItsRange) {
  struct Case {
    int value, low, high, result, clipped;
  } cases[] = {{-5, 0, 10, -5, 0}, {15, 0, 10, 5, 10}, {7, 0, 10, 0, 7}, {0, 0, 10, 0, 0}, {10, 0, 10, 0, 10}};
  for (const Case& c : cases) {
    int v = c.value;
    EXPECT_EQ(qVidClip(&v, c.low, c.high), c.result);
    EXPECT_EQ(v, c.clipped);
  }
}

}  // namespace

// Video modes, opening and closing, the screen format and colour packing,
// scene bracketing and buffer swapping.
#include "video_fixture.h"

#include "qImage.h"
#include "qUtil.h"
#include "temp_folder.h"

namespace {

// Modes 2 and 3 are doubled: they render at half the display size each way, such as 320x200 for
// 640x400. In the other modes the render size equals the display size.
TEST_F(VideoTest, ModeTableSizesEveryBuffer) {
  struct Case {
    int mode, primaryW, primaryH, renderW, renderH, doubled;
  } cases[] = {
      {2, 640, 400, 320, 200, 1}, {3, 640, 480, 320, 240, 1},   {4, 640, 400, 640, 400, 0},
      {5, 640, 480, 640, 480, 0}, {6, 800, 600, 800, 600, 0}, {7, 1024, 768, 1024, 768, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Open(c.mode);
    EXPECT_EQ(qVidDisplayWidth(), c.primaryW);
    EXPECT_EQ(qVidDisplayHeight(), c.primaryH);
    EXPECT_EQ(qVidBackWidth(), c.primaryW);
    EXPECT_EQ(qVidBackHeight(), c.primaryH);
    EXPECT_EQ(qVidRenderWidth(), c.renderW);
    EXPECT_EQ(qVidRenderHeight(), c.renderH);
    EXPECT_EQ(qVidDoubled(), c.doubled);
    EXPECT_EQ(qVidBitsPerPixel(), 16);
    // Windowed: the client area takes the mode's size.
    int w = 0, h = 0;
    platWindowClientSize(m_window, &w, &h);
    EXPECT_EQ(w, c.primaryW);
    EXPECT_EQ(h, c.primaryH);
    // The set-mode lock recorded every buffer's pixels.
    EXPECT_NE(qVidRenderPixels(), nullptr);
    EXPECT_NE(qVidBackPixels(), nullptr);
    // Each round has to close the layer, because a second open is refused.
    EXPECT_EQ(qVidClose(), QVID_OK);
  }
}

TEST_F(VideoTest, SecondOpenIsRefusedAndChangesNothing) {
  Open(5);
  void* back = qVidBackPixels();
  // Asks for the 800x600 mode while 640x480 is open. The old width and the same pixel pointer show
  // that the buffers were not built again.
  EXPECT_EQ(qVidOpen(m_window, 0, 0, 6), QVID_ALREADY_OPEN);
  EXPECT_EQ(qVidDisplayWidth(), 640);
  EXPECT_EQ(qVidBackPixels(), back);
}

TEST_F(VideoTest, CloseAndSetModeNeedAnOpenLayer) {
  EXPECT_EQ(qVidClose(), QVID_NOT_OPEN);
  EXPECT_EQ(qVidSetMode(5), QVID_NOT_OPEN);
}

TEST_F(VideoTest, UnknownModeKeepsTheSizesButSetsTheModeAgain) {
  // Opened full screen, so that locking and unlocking the primary counts as a frame.
  Open(5, 1);
  uint64_t frames = platDisplayFrameCount();
  // Mode 9 is not in the table, yet the call reports success.
  EXPECT_EQ(qVidSetMode(9), 0);
  EXPECT_EQ(qVidDisplayWidth(), 640);
  EXPECT_EQ(qVidRenderHeight(), 480);
  // The device's set-mode ran: its lock and unlock of the full-screen primary showed a frame.
  EXPECT_GT(platDisplayFrameCount(), frames);
}

TEST_F(VideoTest, OpenFailsWithoutAModeAndStaysClosed) {
  // The exact code is left open; the reason for the failure is checked through the trace.
  EXPECT_NE(qVidOpen(m_window, 0, 0, 0), QVID_OK);
  EXPECT_EQ(qVidIsOpen(), 0);
  EXPECT_TRUE(Traced("Failed to set video mode"));
}

TEST_F(VideoTest, Direct3DModeFailsOnAHostWithoutA3DDevice) {
  EXPECT_NE(qVidOpen(m_window, 1, 1, 5), QVID_OK);
  EXPECT_EQ(qVidIsOpen(), 0);
  EXPECT_TRUE(Traced("D3DERR_INVALID_DEVICE"));
}

TEST_F(VideoTest, ScreenFormatFollowsTheDisplaysGreenBits) {
  // Six green bits give a 5-6-5 layout that uses all 16 bits, so white is 0xFFFF. Five give 5-5-5:
  // the top bit stays clear, white is 0x7FFF and red moves down one place from 0xF800 to 0x7C00.
  struct Case {
    int greenBits;
    uint32_t greenMask;
    uint32_t white, red, green;
  } cases[] = {{6, 0x07E0, 0xFFFF, 0xF800, 0x07E0}, {5, 0x03E0, 0x7FFF, 0x7C00, 0x03E0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.greenBits);
    // Has to come before Open, which takes the screen format from the display.
    platDisplaySetGreenBits(c.greenBits);
    Open(5);
    int r, g, b;
    qVidScreenBits(&r, &g, &b);
    EXPECT_EQ(g, c.greenBits);
    uint32_t rm, gm, bm;
    qVidScreenMasks(&rm, &gm, &bm);
    EXPECT_EQ(gm, c.greenMask);
    EXPECT_EQ(qVidPackRGB(255, 255, 255), c.white);
    EXPECT_EQ(qVidPackRGB(255, 0, 0), c.red);
    EXPECT_EQ(qVidPackRGB(0, 255, 0), c.green);
    qVidClose();
  }
}

TEST_F(VideoTest, PackingRoundsFloatColoursAndDropsLowBits) {
  // The format is set directly and no mode is opened, since packing depends on nothing else.
  qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  const float white[3] = {255, 255, 255};
  const float dim[3] = {0.4f, 0.4f, 0.4f};
  const float mid[3] = {7.6f, 3.6f, 7.6f};
  EXPECT_EQ(qVidPackColor(white), 0xFFFFu);
  EXPECT_EQ(qVidPackColor(dim), 0u);
  // Rounding shows here: 7.6 becomes 8, and 8 >> 3 is 1, where truncation to 7 would give 0. In
  // the same way 3.6 becomes 4, and 4 >> 2 is 1. The packed value is 0x0821.
  EXPECT_EQ(qVidPackColor(mid), (8u >> 3 << 11) | (4u >> 2 << 5) | (8u >> 3));
  int rs, gs, bs;
  qVidScreenShifts(&rs, &gs, &bs);
  // Red and green shift up and blue shifts down. For red, 255 << 8 puts the top five bits at bit
  // 11; for blue, 255 >> 3 leaves 31.
  EXPECT_EQ(rs, 8);
  EXPECT_EQ(gs, 3);
  EXPECT_EQ(bs, 3);
}

// The engine does not count as running while the video hardware mode is 2.
TEST_F(VideoTest, RunningFlagIsHeldWhileTheHardwareModeIsTwo) {
  qUtlSetRunning(1);
  // The call returns the mode it replaces, which is put back at the end so that later tests find
  // it unchanged.
  const int before = qVidSetHardware(2);
  EXPECT_EQ(qUtlIsRunning(), 0);
  qVidSetHardware(1);
  // Nobody set the flag again: leaving mode 2 is enough to bring back the value stored earlier.
  EXPECT_EQ(qUtlIsRunning(), 1);
  qVidSetHardware(before);
  qUtlSetRunning(0);
  EXPECT_EQ(qUtlIsRunning(), 0);
}

TEST_F(VideoTest, ScenesNestOnce) {
  qVidBeginScene();
  qVidBeginScene();
  // The second begin does not raise the count, so a single end closes the scene, and a surplus end
  // does not take it below zero.
  EXPECT_EQ(g_vid.sceneCount, 1);
  qVidEndScene();
  EXPECT_EQ(g_vid.sceneCount, 0);
  qVidEndScene();
  EXPECT_EQ(g_vid.sceneCount, 0);
}

TEST_F(VideoTest, BufferSwapIsRefusedInDoubledModes) {
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    Open(mode);
    EXPECT_EQ(qVidSetBufferSwap(1), 0);
    EXPECT_EQ(qVidBufferSwap(), 0);
    qVidClose();
  }
  Open(5);
  // The change is made, yet the call answers 0, just as it does when a doubled mode refuses it.
  // Only qVidBufferSwap tells the two apart.
  EXPECT_EQ(qVidSetBufferSwap(1), 0);
  EXPECT_EQ(qVidSetBufferSwap(1), 1);  // unchanged: the flag itself
  EXPECT_EQ(qVidBufferSwap(), 1);
}

TEST_F(VideoTest, LightColourPicksTheStrongestChannelInHardwareMode) {
  struct Case {
    float r, g, b;
    // On a tie the earlier channel wins: three equal values give 0, and equal green and blue give
    // 1.
    int strongest;
  } cases[] = {{0.5f, 0.5f, 0.5f, 0}, {0.2f, 0.6f, 0.6f, 1}, {0.1f, 0.2f, 0.9f, 2}};
  qVidSetHardware(1);
  for (const Case& c : cases) {
    const float rgb[3] = {c.r, c.g, c.b};
    qVidSetLightColor(rgb);
    EXPECT_EQ(qVidStrongestLight(), c.strongest) << c.r << " " << c.g << " " << c.b;
  }
  qVidSetHardware(0);
}

TEST_F(VideoTest, GrabRectClipsToTheBufferAndToTheCallersImage) {
  Open(5);
  FillBack(0x1234);
  // Starts at x = 700, beyond the 640-pixel buffer, so nothing is left after clipping and no image
  // is made.
  const QVidRect outside{700, 10, 720, 20};
  EXPECT_EQ(qVidGrabRect(1, &outside, nullptr), nullptr);

  // The rectangle is 30x20, with right and bottom exclusive. Ten columns and five rows lie outside
  // the buffer, which leaves 20x15. With no image passed in, the function makes one of that size,
  // and the caller frees it.
  const QVidRect corner{-10, -5, 20, 15};
  ImageRecord* grabbed = qVidGrabRect(1, &corner, nullptr);
  ASSERT_NE(grabbed, nullptr);
  EXPECT_EQ(grabbed->width, 20);
  EXPECT_EQ(grabbed->height, 15);
  EXPECT_EQ(static_cast<uint16_t*>(grabbed->pixels)[0], 0x1234);
  qImgFree(grabbed);

  // Into the caller's image the clipped part lands at its offsets.
  ImageRecord* image = SolidImage(30, 20, 0);
  ASSERT_EQ(qVidGrabRect(1, &corner, image), image);
  auto* px = static_cast<uint16_t*>(image->pixels);
  // The rows of this image are 30 pixels wide. Buffer pixel (0, 0) belongs at column 10, row 5, so
  // column 9 of row 4 lies just outside the copied part.
  EXPECT_EQ(px[4 * 30 + 9], 0);          // above and left of the buffer: untouched
  EXPECT_EQ(px[5 * 30 + 10], 0x1234);
  // An image too small for the rectangle is refused, not overrun.
  ImageRecord* small = SolidImage(8, 8, 0);
  EXPECT_EQ(qVidGrabRect(1, &corner, small), nullptr);
  // Index 63 is the last pixel of the 8x8 image; it is still 0, so the refusal came before
  // anything reached it.
  EXPECT_EQ(static_cast<uint16_t*>(small->pixels)[63], 0);
  qImgFree(image);
  qImgFree(small);
}

TEST_F(VideoTest, GrabBufferCopiesTheWholeBuffer) {
  Open(3);
  ImageRecord* image = qVidGrabBuffer(0);
  ASSERT_NE(image, nullptr);
  // Buffer 0 has the render size, 320x240 in this doubled mode, not the 640x480 of the display.
  EXPECT_EQ(image->width, 320);
  EXPECT_EQ(image->height, 240);
  EXPECT_TRUE(image->flags & Q_IMG_OWNS_PIXELS);
  qImgFree(image);
  EXPECT_EQ(qVidGrabBuffer(3), nullptr);
}

TEST_F(VideoTest, PaletteFileMissingOrShortIsRefused) {
  Open(5);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qVidLoadPalette("no_such_palette.pal"), QVID_NO_PALETTE);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("QVID: could not open palette no_such_palette.pal"), std::string::npos);
  const TempFolder temp("palette-test");
  const std::string name = temp / "short.pal";
  FILE* f = std::fopen(name.c_str(), "wb");
  std::fputs("abc", f);
  // Closing flushes the three bytes to disk before the loader opens the file; they are too few for
  // a palette.
  std::fclose(f);
  ::testing::internal::CaptureStderr();
  // A short file gives the same code as a missing one. Standard error is captured here only to
  // keep it out of the test log.
  EXPECT_EQ(qVidLoadPalette(name.c_str()), QVID_NO_PALETTE);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace

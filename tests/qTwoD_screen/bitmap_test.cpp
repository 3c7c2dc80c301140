// Bitmaps, blinking bitmaps and the mouse pointer, drawn into the back buffer.
#include "screen_fixture.h"

using namespace screentest;

namespace {

// Calls Draw, Update and Erase directly on the objects and reads single pixels of the back buffer,
// often one just inside an edge and one just outside. The buffer is filled first where untouched
// pixels matter. Images come from a cache that counts references by name: a bitmap gives back the
// one it took itself, while a record the test fetches with qImgGet has to be released by the test.
class BitmapTest : public ScreenTest {};

TEST_F(BitmapTest, CentredBitmapStoresItsCornerAndReportsItsCentre) {
  CQ2DBitmap b(1);
  b.SetImage("square");  // 32 x 16
  b.SetPosition(100, 100);
  // The corner is the centre less half the size: 100 - 32 / 2 = 84 and 100 - 16 / 2 = 92. GetX and
  // GetY give the centre again.
  EXPECT_EQ(b.m_x, 84);
  EXPECT_EQ(b.m_y, 92);
  EXPECT_EQ(b.GetX(), 100);
  EXPECT_EQ(b.GetY(), 100);
  b.UpdateBackgroundRect();
  EXPECT_EQ(b.m_restore.left, 84);
  EXPECT_EQ(b.m_restore.right, 116);
  EXPECT_EQ(b.m_restore.bottom, 108);
}

TEST_F(BitmapTest, DrawsItsImageAtItsPosition) {
  FillBack(0);
  CQ2DBitmap b;
  b.SetImage("square");
  b.SetPosition(10, 20);
  b.Draw();
  EXPECT_EQ(BackPixel(10, 20), PictureColour("square"));
  EXPECT_EQ(BackPixel(41, 35), PictureColour("square"));
  EXPECT_EQ(BackPixel(42, 35), 0);
  EXPECT_EQ(BackPixel(9, 20), 0);
}

TEST_F(BitmapTest, PendingBlitsDrawOnlyTheirPiecesUntilTheyRunOut) {
  FillBack(0);
  CQ2DBitmap b;
  b.SetImage("square");
  b.SetPosition(10, 20);
  // Slot 1 is filled and slot 0 left empty, so m_pendingCount is the number of blits in use, not
  // an index bound. The blit lasts 2 draws and puts a 4 x 4 piece at x 200 to 203; the whole
  // picture waits until the count reaches 0.
  b.m_pending[1] = Q2DPendingBlit{2, 200, 200, RenderRect{0, 0, 4, 4}};
  b.m_pendingCount = 1;
  for (int i = 0; i < 2; ++i) {
    b.Draw();
    EXPECT_EQ(BackPixel(10, 20), 0) << "draw " << i;
  }
  EXPECT_EQ(BackPixel(203, 203), PictureColour("square"));
  EXPECT_EQ(BackPixel(204, 203), 0);
  EXPECT_EQ(b.m_pendingCount, 0);
  b.Draw();
  EXPECT_EQ(BackPixel(10, 20), PictureColour("square"));
}

TEST_F(BitmapTest, OwnsOneCacheReferenceAtATime) {
  {
    CQ2DBitmap b;
    EXPECT_EQ(b.SetImage(nullptr), nullptr);
    b.SetImage("square");
    EXPECT_EQ(qImgCacheRefs("square"), 1);
    b.SetImage("btn");
    EXPECT_EQ(qImgCacheRefs("square"), 0);
    EXPECT_EQ(qImgCacheRefs("btn"), 1);
    // A shown image that is not owned leaves the owned reference alone.
    ImageRecord* other = qImgGet("ptr");
    b.SetImageSurface(other);
    EXPECT_EQ(b.GetImage(), other);
    EXPECT_EQ(qImgCacheRefs("btn"), 1);
    qImgRelease(other);
    // Clears the shown image only. The owned reference is held apart from it, so the destructor
    // still gives btn back.
    b.SetImageSurface(nullptr);
  }
  EXPECT_EQ(qImgCacheRefs("btn"), 0);
  EXPECT_EQ(qImgCacheCount(), 0);
}

TEST_F(BitmapTest, LoadImageTakesACacheReferenceOrAnUncachedCopy) {
  ImageRecord* cached = q2DLoadImage("square", 0);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(qImgCacheRefs("square"), 1);
  ImageRecord* copy = q2DLoadImage("square", 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, cached);
  EXPECT_EQ(qImgCacheRefs("square"), 1);
  EXPECT_EQ(q2DLoadImage("no_such_picture", 0), nullptr);
  EXPECT_EQ(q2DLoadImage(nullptr, 0), nullptr);
  // The two are given back differently: the uncached copy is freed outright, the cached one drops
  // its reference.
  qImgFree(copy);
  qImgRelease(cached);
  EXPECT_EQ(qImgCacheCount(), 0);
}

TEST_F(BitmapTest, MissingImageDrawsNothing) {
  FillBack(0x1234);
  CQ2DBitmap b;
  EXPECT_EQ(b.SetImage("no_such_picture"), nullptr);
  b.Draw();
  EXPECT_EQ(BackPixel(0, 0), 0x1234);
}

struct CountingBlink : CQ2DBlinkBitmap {
  int draws = 0;
  void Draw() override { ++draws; }
};

TEST_F(BitmapTest, BlinkDrawsForHalfThePeriodAndSkipsTheOtherHalf) {
  CountingBlink b;
  // Half of 1.0 is 0.5, so steps of 0.25 give two drawn updates and then two skipped.
  b.StartBlink(1.0f);
  std::vector<int> drawnAt;
  for (int i = 0; i < 8; ++i) {
    int before = b.draws;
    b.Update(0.25f);
    drawnAt.push_back(b.draws - before);
  }
  EXPECT_EQ(drawnAt, (std::vector<int>{1, 1, 0, 0, 1, 1, 0, 0}));
  b.StartBlink(4.0f);  // ignored while blinking
  EXPECT_FLOAT_EQ(b.m_halfPeriod, 0.5f);
  b.StopBlink();
  b.Update(0.25f);
  EXPECT_EQ(b.m_mode, CQ2DBlinkBitmap::MODE_NONE);
  b.SetVisible(0);
  int before = b.draws;
  b.Update(0.25f);
  EXPECT_EQ(b.draws, before);
}

TEST_F(BitmapTest, AlternateSwapsImagesAndStopShowsTheFirstAgain) {
  CountingBlink b;
  b.SetImage("btn");
  ImageRecord* first = b.GetImage();
  ImageRecord* second = qImgGet("btn_hi");
  b.StartAlternate(second, 1.0f);
  std::vector<ImageRecord*> shown;
  for (int i = 0; i < 4; ++i) {
    b.Update(0.3f);
    shown.push_back(b.GetImage());
  }
  EXPECT_EQ(shown, (std::vector<ImageRecord*>{first, second, second, first}));
  EXPECT_EQ(b.draws, 4);  // alternating always draws
  // Time left over from a switch is carried on: the total is 1.2 + 0.35 = 1.55, past the switch at
  // 1.5. Counting from zero at the last switch would leave the first image showing.
  b.Update(0.35f);
  ASSERT_EQ(b.GetImage(), second);
  b.StopBlink();
  EXPECT_EQ(b.GetImage(), first);
  qImgRelease(second);
}

TEST_F(BitmapTest, PointerOffTheLeftEdgeDrawsItsVisiblePart) {
  FillBack(0);
  CQ2DCursor pointer("ptr", 1);
  pointer.SetPosition(-5, 10);
  pointer.Draw();
  // m_restore is in the picture's own coordinates here: 5 of its 8 columns are off the left edge,
  // so columns 5 to 7 land on x 0 to 2.
  EXPECT_EQ(pointer.m_restore.left, 5);
  EXPECT_EQ(pointer.m_restore.right, 8);
  EXPECT_EQ(BackPixel(0, 10), PictureColour("ptr"));
  EXPECT_EQ(BackPixel(2, 17), PictureColour("ptr"));
  EXPECT_EQ(BackPixel(3, 10), 0);
  EXPECT_EQ(BackPixel(0, 18), 0);
}

TEST_F(BitmapTest, PointerRestoresThePixelsUnderItWhenItMoves) {
  FillBack(0x0101);
  for (int x = 100; x < 108; ++x) ASSERT_EQ(BackPixel(x, 50), 0x0101);
  CQ2DCursor pointer("ptr", 1);
  pointer.SetPosition(100, 50);
  pointer.Draw();
  EXPECT_EQ(BackPixel(100, 50), PictureColour("ptr"));
  // Erase has to run before SetPosition, while the pointer still has its old place and the pixels
  // saved from it.
  pointer.Erase();
  pointer.SetPosition(300, 200);
  pointer.Draw();
  EXPECT_EQ(BackPixel(100, 50), 0x0101);
  EXPECT_EQ(BackPixel(300, 200), PictureColour("ptr"));
}

TEST_F(BitmapTest, PointerWithoutCaptureHasNoBackgroundButStillDraws) {
  FillBack(0);
  CQ2DCursor pointer("ptr", 1);
  pointer.SetPosition(20, 20);
  ASSERT_NE(pointer.m_background, nullptr);
  pointer.SetCapture(0);
  EXPECT_EQ(pointer.m_capture, nullptr);
  EXPECT_EQ(pointer.m_background, nullptr);
  // Clipping at the left edge does not depend on the capture: 8 - 2 = 6 columns remain, x 0 to 5.
  pointer.SetPosition(-2, 30);
  pointer.Draw();
  EXPECT_EQ(BackPixel(0, 30), PictureColour("ptr"));
  EXPECT_EQ(BackPixel(6, 30), 0);
  pointer.SetCapture(1);
  EXPECT_NE(pointer.m_capture, nullptr);
  EXPECT_EQ(pointer.m_background, pointer.m_capture);
}

TEST_F(BitmapTest, PointerWhollyOffTheBufferCapturesNothing) {
  CQ2DCursor pointer("ptr", 1);
  pointer.SetPosition(700, 10);
  EXPECT_EQ(pointer.m_background, nullptr);
  EXPECT_EQ(pointer.m_restore.right - pointer.m_restore.left, 0);
  pointer.Erase();  // nothing to restore, nothing happens
}

}  // namespace

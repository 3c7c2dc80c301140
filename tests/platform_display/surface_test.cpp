// Surfaces of the display service: fixed memory, blits, fills, flips, loss and
// restore, and the frames the window shows in each pixel format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_window.h"

namespace {

// Runs each test with its own window and display on SDL's dummy video driver, then checks result
// codes, pixels read back under a lock and the last frame shown. SetUp takes the exclusive level
// that a mode change needs, and a test that makes surfaces calls Mode first, as they take their
// pixel format from it. Make lists what it creates for TearDown to release. The frame count is
// shared by the whole process, so tests compare it by difference, not by value.
class SurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platDisplayTestResetDevices();
    m_window = platWindowCreate("SurfaceTest", "surface test", 64, 48, nullptr, nullptr);
    ASSERT_EQ(platDisplayCreate(nullptr, &m_display), PLAT_DD_OK);
    ASSERT_EQ(platDisplaySetCooperativeLevel(m_display, m_window, PLAT_COOP_EXCLUSIVE), PLAT_DD_OK);
  }
  void TearDown() override {
    // Surfaces go first, in list order, while the display that made them still exists, and the
    // window goes after both.
    for (PlatSurface* s : m_surfaces) platSurfaceRelease(s);
    platDisplayRelease(m_display);
    platWindowDestroy(m_window);
    // The green width is set for no particular display, so a test that chose 5 would otherwise
    // pass it on to the next.
    platDisplaySetGreenBits(6);
  }

  // A failed ASSERT leaves only this helper, not the calling test, which carries on with the mode
  // unset.
  void Mode(int w, int h, int bits) { ASSERT_EQ(platDisplaySetMode(m_display, w, h, bits), PLAT_DD_OK); }

  PlatSurface* Make(uint32_t caps, int w = 0, int h = 0, bool key = false) {
    PlatSurfaceDesc d;
    d.caps = caps;
    d.width = w;
    d.height = h;
    d.sourceKey = key;
    PlatSurface* s = nullptr;
    EXPECT_EQ(platSurfaceCreate(m_display, d, &s), PLAT_DD_OK);
    if (s) m_surfaces.push_back(s);
    return s;
  }

  static uint16_t Pixel16(PlatSurface* s, int x, int y) {
    PlatLockInfo info;
    EXPECT_EQ(platSurfaceLock(s, &info), PLAT_DD_OK);
    uint16_t v;
    // The pitch counts bytes, so pixel (3, 1) lies pitch + 6 bytes in.
    std::memcpy(&v, static_cast<uint8_t*>(info.pixels) + y * info.pitch + x * 2, 2);
    platSurfaceUnlock(s);
    return v;
  }

  PlatWindow* m_window = nullptr;
  PlatDisplay* m_display = nullptr;
  std::vector<PlatSurface*> m_surfaces;
};

TEST_F(SurfaceTest, MemoryStaysPutThroughFlipLossAndRestore) {
  Mode(64, 48, 16);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY | PLAT_SURF_FLIP);
  PlatSurface* back = nullptr;
  ASSERT_EQ(platSurfaceGetAttached(primary, PLAT_SURF_BACKBUFFER, &back), PLAT_DD_OK);
  // TearDown must release the attached back buffer too; at the front of the list it goes before
  // its primary.
  m_surfaces.insert(m_surfaces.begin(), back);
  PlatLockInfo first, again;
  ASSERT_EQ(platSurfaceLock(back, &first), PLAT_DD_OK);
  static_cast<uint16_t*>(first.pixels)[0] = 0xF800;
  ASSERT_EQ(platSurfaceUnlock(back), PLAT_DD_OK);
  uint64_t frames = platDisplayFrameCount();
  ASSERT_EQ(platSurfaceFlip(primary), PLAT_DD_OK);
  EXPECT_EQ(platDisplayFrameCount(), frames + 1);
  EXPECT_EQ(Pixel16(primary, 0, 0), 0xF800);
  platSurfaceTestLose(back);
  EXPECT_EQ(platSurfaceLock(back, &again), PLAT_DDERR_SURFACELOST);
  EXPECT_EQ(platSurfaceFlip(primary), PLAT_DDERR_SURFACELOST);
  EXPECT_EQ(platSurfaceRestore(back), PLAT_DD_OK);
  ASSERT_EQ(platSurfaceLock(back, &again), PLAT_DD_OK);
  // The address taken before the flip must still hold, so a flip that exchanged the two buffers'
  // memory would fail here.
  EXPECT_EQ(again.pixels, first.pixels);
  platSurfaceUnlock(back);
}

// The whole display is lost at once; a full-screen window minimised loses it
// too and cannot restore until it is back, while a window does neither.
TEST_F(SurfaceTest, TheDisplaysSurfacesAreLostTogetherAndAMinimisedScreenCannotRestoreThem) {
  Mode(64, 48, 16);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
  PlatSurface* offscreen = Make(PLAT_SURF_OFFSCREEN, 8, 8);
  PlatLockInfo info;
  platDisplayLoseSurfaces();
  for (PlatSurface* s : {primary, offscreen}) {
    EXPECT_TRUE(platSurfaceIsLost(s));
    EXPECT_EQ(platSurfaceLock(s, &info), PLAT_DDERR_SURFACELOST);
    EXPECT_EQ(platSurfaceRestore(s), PLAT_DD_OK);
  }

  platDisplayWindowMinimized(m_window, true);
  EXPECT_FALSE(platSurfaceIsLost(offscreen)) << "a window keeps its surfaces when minimised";
  platDisplayWindowMinimized(m_window, false);

  // Same window and same surfaces as above: the added full-screen flag is what makes minimising
  // count.
  ASSERT_EQ(platDisplaySetCooperativeLevel(m_display, m_window, PLAT_COOP_EXCLUSIVE | PLAT_COOP_FULLSCREEN), PLAT_DD_OK);
  platDisplayWindowMinimized(m_window, true);
  EXPECT_TRUE(platSurfaceIsLost(offscreen));
  EXPECT_EQ(platSurfaceRestore(offscreen), PLAT_DDERR_SURFACELOST);
  platDisplayWindowMinimized(m_window, false);
  EXPECT_EQ(platSurfaceRestore(offscreen), PLAT_DD_OK);
  EXPECT_EQ(platSurfaceLock(offscreen, &info), PLAT_DD_OK);
  platSurfaceUnlock(offscreen);
}

TEST_F(SurfaceTest, BlitsCheckTheirRectanglesAndLocks) {
  Mode(64, 48, 16);
  PlatSurface* a = Make(PLAT_SURF_OFFSCREEN, 16, 16);
  PlatSurface* b = Make(PLAT_SURF_OFFSCREEN, 32, 32);
  // Left, top, right, bottom: 20 lies past the 16-pixel edge, and the answer is an error, not a
  // clipped blit.
  const PlatRect outside{10, 10, 20, 20};
  EXPECT_EQ(platSurfaceBlt(a, &outside, b, nullptr, 0), PLAT_DDERR_INVALIDRECT);
  EXPECT_EQ(platSurfaceFill(a, &outside, 1), PLAT_DDERR_INVALIDRECT);
  const PlatRect empty{4, 4, 4, 8};
  EXPECT_EQ(platSurfaceFill(a, &empty, 1), PLAT_DDERR_INVALIDRECT);
  PlatLockInfo info;
  ASSERT_EQ(platSurfaceLock(a, &info), PLAT_DD_OK);
  EXPECT_EQ(platSurfaceBlt(b, nullptr, a, nullptr, 0), PLAT_DDERR_SURFACEBUSY);
  // Locks do not nest, so the one unlock below frees the surface and the second finds nothing to
  // undo.
  EXPECT_EQ(platSurfaceLock(a, &info), PLAT_DDERR_SURFACEBUSY);
  platSurfaceUnlock(a);
  EXPECT_EQ(platSurfaceUnlock(a), PLAT_DDERR_NOTLOCKED);
}

TEST_F(SurfaceTest, StretchAndKeyedBlits) {
  Mode(64, 48, 16);
  PlatSurface* small = Make(PLAT_SURF_OFFSCREEN, 2, 2, true);
  PlatSurface* big = Make(PLAT_SURF_OFFSCREEN, 4, 4);
  ASSERT_EQ(platSurfaceFill(big, nullptr, 0x001F), PLAT_DD_OK);
  const PlatRect one{1, 0, 2, 1};
  ASSERT_EQ(platSurfaceFill(small, &one, 0x07E0), PLAT_DD_OK);  // (1, 0) green, the rest 0
  // Doubling maps target (3, 1) to source (3 / 2, 1 / 2) = (1, 0), the green pixel, and target (2,
  // 2) to source (1, 1), which is 0 and so skipped.
  ASSERT_EQ(platSurfaceBlt(big, nullptr, small, nullptr, PLAT_BLT_KEYSRC), PLAT_DD_OK);
  EXPECT_EQ(Pixel16(big, 0, 0), 0x001F);  // key 0: background kept
  EXPECT_EQ(Pixel16(big, 2, 0), 0x07E0);
  EXPECT_EQ(Pixel16(big, 3, 1), 0x07E0);
  EXPECT_EQ(Pixel16(big, 2, 2), 0x001F);
  ASSERT_EQ(platSurfaceBlt(big, nullptr, small, nullptr, 0), PLAT_DD_OK);
  EXPECT_EQ(Pixel16(big, 0, 0), 0);
}

TEST_F(SurfaceTest, FramesShowThePrimaryInItsPixelFormat) {
  // Bits of green, raw pixel, and expected colour as 0xRRGGBB. Each case fills one channel, since
  // 31 of 31 or 63 of 63 must widen to exactly 255.
  struct Case {
    int green;
    uint32_t pixel;
    uint32_t rgb;
  } cases[] = {{6, 0xF800, 0xFF0000}, {6, 0x07E0, 0x00FF00}, {5, 0x7C00, 0xFF0000}, {5, 0x03E0, 0x00FF00},
               {5, 0x001F, 0x0000FF}};
  for (const Case& c : cases) {
    platDisplaySetGreenBits(c.green);
    Mode(64, 48, 16);
    PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
    PlatPixelFormat f;
    platSurfacePixelFormat(primary, &f);
    EXPECT_EQ(f.greenMask, c.green == 6 ? 0x07E0u : 0x03E0u);
    ASSERT_EQ(platSurfaceFill(primary, nullptr, c.pixel), PLAT_DD_OK);
    PlatBitmap frame;
    ASSERT_TRUE(platDisplayLastFrame(&frame));
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.At(10, 10), c.rgb) << std::hex << c.pixel;
    // Released before the next pass changes the mode, and taken off the list so that TearDown does
    // not release it again.
    platSurfaceRelease(primary);
    m_surfaces.clear();
  }
}

TEST_F(SurfaceTest, PaletteModesShowThroughThePalette) {
  Mode(16, 16, 8);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
  PlatPalette* palette = nullptr;
  ASSERT_EQ(platPaletteCreate(m_display, nullptr, &palette), PLAT_DD_OK);
  const uint32_t orange = 0xFF8000;
  // The arguments are first index and count. The call after this one would reach 255 + 2 = 257,
  // past the 256 entries an 8-bit pixel can name.
  ASSERT_EQ(platPaletteSetEntries(palette, 5, 1, &orange), PLAT_DD_OK);
  EXPECT_EQ(platPaletteSetEntries(palette, 255, 2, &orange), PLAT_DDERR_INVALIDPARAMS);
  ASSERT_EQ(platSurfaceSetPalette(primary, palette), PLAT_DD_OK);
  platPaletteRelease(palette);  // the surface keeps its own reference
  ASSERT_EQ(platSurfaceFill(primary, nullptr, 5), PLAT_DD_OK);
  PlatBitmap frame;
  ASSERT_TRUE(platDisplayLastFrame(&frame));
  EXPECT_EQ(frame.At(3, 3), orange);
}

TEST_F(SurfaceTest, ModeNeedsTheCooperativeLevelAndSaneSizes) {
  // This display is given no cooperative level, so even a plain 640 by 480 mode is refused.
  PlatDisplay* other = nullptr;
  ASSERT_EQ(platDisplayCreate(nullptr, &other), PLAT_DD_OK);
  EXPECT_EQ(platDisplaySetMode(other, 640, 480, 16), PLAT_DDERR_NOEXCLUSIVEMODE);
  platDisplayRelease(other);
  EXPECT_EQ(platDisplaySetMode(m_display, 0, 480, 16), PLAT_DDERR_INVALIDMODE);
  EXPECT_EQ(platDisplaySetMode(m_display, 640, 480, 24), PLAT_DDERR_INVALIDMODE);
  int w = 0, h = 0;
  // The client area starts at 64 by 48, so the size read below comes from the mode change.
  Mode(320, 200, 16);
  platWindowClientSize(m_window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
}

TEST_F(SurfaceTest, PaintedPictureIsAFrameOfTheClientArea) {
  PlatBitmap picture;
  picture.width = 100;  // larger than the client area: clipped
  picture.height = 10;
  picture.pixels.assign(1000, 0x123456);
  uint64_t frames = platDisplayFrameCount();
  platDisplayPaintWindow(m_window, picture, nullptr);
  EXPECT_EQ(platDisplayFrameCount(), frames + 1);
  PlatBitmap frame;
  ASSERT_TRUE(platDisplayLastFrame(&frame));
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.height, 48);
  // Column 63 is the last of the client area and row 9 the last of the picture; row 10 lies below
  // it and stays 0.
  EXPECT_EQ(frame.At(63, 9), 0x123456u);
  EXPECT_EQ(frame.At(0, 10), 0u);
}

}  // namespace

// What the window itself shows: the primary converted into the window's own
// surface for every 16-bit value and at every row alignment, the palette path,
// full-screen scaling with bars, blits onto the primary, the menu overlay
// coming and going, and the frame kept readable after the primary is gone.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_menu.h"
#include "plat_window.h"

namespace {

uint32_t Replicate(uint32_t v, int bits) { return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); }

uint32_t Expected(uint16_t p, int green) {
  const uint32_t r = green == 5 ? (p >> 10) & 31 : p >> 11;
  const uint32_t g = green == 5 ? (p >> 5) & 31 : (p >> 5) & 63;
  return Replicate(r, 5) << 16 | Replicate(g, green) << 8 | Replicate(p & 31, 5);
}

class PresentTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platDisplayTestResetDevices();
    m_window = platWindowCreate("PresentTest", "present test", 64, 48, nullptr, nullptr);
    ASSERT_EQ(platDisplayCreate(nullptr, &m_display), PLAT_DD_OK);
  }
  void TearDown() override {
    for (PlatSurface* s : m_surfaces) platSurfaceRelease(s);
    platDisplayRestoreMode(m_display);
    platDisplayRelease(m_display);
    platWindowDestroy(m_window);
    platDisplaySetGreenBits(6);
  }

  void Mode(int w, int h, int bits, uint32_t coop = PLAT_COOP_EXCLUSIVE) {
    ASSERT_EQ(platDisplaySetCooperativeLevel(m_display, m_window, coop), PLAT_DD_OK);
    ASSERT_EQ(platDisplaySetMode(m_display, w, h, bits), PLAT_DD_OK);
  }

  PlatSurface* Make(uint32_t caps, int w = 0, int h = 0) {
    PlatSurfaceDesc d;
    d.caps = caps;
    d.width = w;
    d.height = h;
    PlatSurface* s = nullptr;
    EXPECT_EQ(platSurfaceCreate(m_display, d, &s), PLAT_DD_OK);
    if (s) m_surfaces.push_back(s);
    return s;
  }

  // Writes value(x, y) into every pixel of a 16-bit surface.
  template <typename Fn>
  static void Paint16(PlatSurface* s, Fn value) {
    PlatLockInfo info;
    ASSERT_EQ(platSurfaceLock(s, &info), PLAT_DD_OK);
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x) {
        const uint16_t v = value(x, y);
        std::memcpy(static_cast<uint8_t*>(info.pixels) + y * info.pitch + x * 2, &v, 2);
      }
    ASSERT_EQ(platSurfaceUnlock(s), PLAT_DD_OK);
  }

  SDL_Surface* Shown() {
    auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(m_window));
    return sdl ? SDL_GetWindowSurface(sdl) : nullptr;
  }
  static uint32_t At(SDL_Surface* s, int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }

  PlatWindow* m_window = nullptr;
  PlatDisplay* m_display = nullptr;
  std::vector<PlatSurface*> m_surfaces;
};

// Every 16-bit value, on rows whose width leaves odd heads and tails, in a
// small frame and in one large enough to be shared between threads (with a
// height no band size divides); through a blit the primary holds the copy.
TEST_F(PresentTest, WindowShowsEverySixteenBitValueExactly) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{257, 256}, Size{1031, 601}})
  for (int green : {6, 5}) {
    for (bool throughBlit : {false, true}) {
      platDisplaySetGreenBits(green);
      const int w = size.w, h = size.h;
      Mode(w, h, 16);
      PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
      auto value = [&](int x, int y) { return static_cast<uint16_t>((y * w + x) * 0x9E37u); };
      if (throughBlit) {
        PlatSurface* back = Make(PLAT_SURF_OFFSCREEN, w, h);
        Paint16(back, value);
        ASSERT_EQ(platSurfaceBlt(primary, nullptr, back, nullptr, PLAT_BLT_WAIT), PLAT_DD_OK);
      } else {
        Paint16(primary, value);
      }
      SDL_Surface* shown = Shown();
      ASSERT_NE(shown, nullptr);
      ASSERT_EQ(shown->w, w);
      ASSERT_EQ(shown->h, h);
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += At(shown, x, y) != Expected(value(x, y), green);
      EXPECT_EQ(wrong, 0) << w << "x" << h << " green " << green << (throughBlit ? " by blit" : " by unlock");
      PlatLockInfo info;
      ASSERT_EQ(platSurfaceLock(primary, &info), PLAT_DD_OK);
      int copied = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint16_t v;
          std::memcpy(&v, static_cast<const uint8_t*>(info.pixels) + y * info.pitch + x * 2, 2);
          copied += v == value(x, y);
        }
      ASSERT_EQ(platSurfaceUnlock(primary), PLAT_DD_OK);
      EXPECT_EQ(copied, w * h) << w << "x" << h;
      std::vector<bool> seen(65536);
      for (int i = 0; i < w * h; ++i) seen[static_cast<uint16_t>(i * 0x9E37u)] = true;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 65536);
      for (PlatSurface* s : m_surfaces) platSurfaceRelease(s);
      m_surfaces.clear();
    }
  }
}

TEST_F(PresentTest, PaletteModeShowsThroughThePaletteOnTheWindow) {
  Mode(20, 10, 8);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
  PlatPalette* palette = nullptr;
  std::vector<uint32_t> entries(256);
  for (uint32_t i = 0; i < 256; ++i) entries[i] = (i * 0x010203u) & 0xFFFFFF;
  ASSERT_EQ(platPaletteCreate(m_display, entries.data(), &palette), PLAT_DD_OK);
  ASSERT_EQ(platSurfaceSetPalette(primary, palette), PLAT_DD_OK);
  platPaletteRelease(palette);
  PlatLockInfo info;
  ASSERT_EQ(platSurfaceLock(primary, &info), PLAT_DD_OK);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) static_cast<uint8_t*>(info.pixels)[y * info.pitch + x] = static_cast<uint8_t>(y * 20 + x);
  ASSERT_EQ(platSurfaceUnlock(primary), PLAT_DD_OK);
  SDL_Surface* shown = Shown();
  ASSERT_NE(shown, nullptr);
  for (int i : {0, 7, 133, 199}) EXPECT_EQ(At(shown, i % 20, i / 20), entries[static_cast<size_t>(i)]) << i;
}

// A full-screen mode fills the desktop with the aspect kept: black bars where
// the shapes differ, each mode pixel a block of the scale's size.
TEST_F(PresentTest, FullScreenModeIsScaledOntoTheDesktopWithBars) {
  Mode(64, 32, 16, PLAT_COOP_EXCLUSIVE | PLAT_COOP_FULLSCREEN);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY | PLAT_SURF_FLIP);
  PlatSurface* back = nullptr;
  ASSERT_EQ(platSurfaceGetAttached(primary, PLAT_SURF_BACKBUFFER, &back), PLAT_DD_OK);
  m_surfaces.insert(m_surfaces.begin(), back);
  auto value = [](int x, int y) { return static_cast<uint16_t>(x * 1000 + y * 7 + 1); };
  Paint16(back, value);
  ASSERT_EQ(platSurfaceFlip(primary), PLAT_DD_OK);
  SDL_Surface* shown = Shown();
  ASSERT_NE(shown, nullptr);
  int desktopW = 0, desktopH = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(platWindowHostHandle(m_window)), &desktopW, &desktopH);
  ASSERT_EQ(shown->w, desktopW);
  ASSERT_GT(shown->w, 64);
  const int scale = std::min(shown->w / 64, shown->h / 32);
  ASSERT_GE(scale, 2);
  const int dx = (shown->w - 64 * scale) / 2, dy = (shown->h - 32 * scale) / 2;
  if (dy > 0) {
    EXPECT_EQ(At(shown, shown->w / 2, dy - 1), 0u);
    EXPECT_EQ(At(shown, shown->w / 2, dy + 32 * scale), 0u);
  }
  if (dx > 0) {
    EXPECT_EQ(At(shown, dx - 1, shown->h / 2), 0u);
  }
  const int points[][2] = {{0, 0}, {63, 31}, {17, 5}, {40, 20}};
  for (const auto& p : points) {
    const uint32_t want = Expected(value(p[0], p[1]), 6);
    EXPECT_EQ(At(shown, dx + p[0] * scale, dy + p[1] * scale), want) << p[0] << "," << p[1];
    EXPECT_EQ(At(shown, dx + p[0] * scale + scale - 1, dy + p[1] * scale + scale - 1), want) << p[0] << "," << p[1];
  }
  PlatBitmap frame;  // the read-back keeps the mode's size
  ASSERT_TRUE(platDisplayLastFrame(&frame));
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.At(17, 5), Expected(value(17, 5), 6));
}

// Blits onto the primary, whole or in part, stretched or not, reach the
// window and the read-back; the last frame outlives the primary.
TEST_F(PresentTest, BlitsOntoThePrimaryShowAndTheLastFrameOutlivesIt) {
  Mode(32, 16, 16);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
  PlatSurface* tile = Make(PLAT_SURF_OFFSCREEN, 4, 4);
  ASSERT_EQ(platSurfaceFill(primary, nullptr, 0x001F), PLAT_DD_OK);
  Paint16(tile, [](int x, int y) { return static_cast<uint16_t>(0xF800 | (y * 4 + x)); });
  const PlatRect part{8, 4, 16, 12};  // twice the tile's size
  ASSERT_EQ(platSurfaceBlt(primary, &part, tile, nullptr, 0), PLAT_DD_OK);
  SDL_Surface* shown = Shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(At(shown, 7, 4), Expected(0x001F, 6));
  EXPECT_EQ(At(shown, 8, 4), Expected(0xF800, 6));
  EXPECT_EQ(At(shown, 15, 11), Expected(0xF800 | 15, 6));
  EXPECT_EQ(At(shown, 10, 7), Expected(0xF800 | 5, 6));
  EXPECT_EQ(At(shown, 16, 12), Expected(0x001F, 6));
  PlatBitmap before;
  ASSERT_TRUE(platDisplayLastFrame(&before));
  const uint64_t frames = platDisplayFrameCount();
  for (PlatSurface* s : m_surfaces) platSurfaceRelease(s);
  m_surfaces.clear();
  PlatBitmap after;
  ASSERT_TRUE(platDisplayLastFrame(&after));
  EXPECT_EQ(after.pixels, before.pixels);
  platDisplayRefresh(m_window);
  EXPECT_EQ(platDisplayFrameCount(), frames);  // a refresh is not a new frame
  EXPECT_EQ(At(Shown(), 10, 7), Expected(0xF800 | 5, 6));
}

// A surface copied onto itself reads its old pixels, whichever way the rows
// overlap, stretched or not.
TEST_F(PresentTest, SelfBlitsReadTheOldPixels) {
  struct Case {
    PlatRect from, to;
  } cases[] = {
      {{0, 0, 8, 6}, {0, 2, 8, 8}},  // down by two rows
      {{0, 2, 8, 8}, {0, 0, 8, 6}},  // up
      {{0, 0, 6, 8}, {2, 0, 8, 8}},  // right, within each row
      {{1, 1, 5, 5}, {0, 0, 8, 8}},  // stretched over itself
  };
  Mode(64, 48, 16);
  PlatSurface* s = Make(PLAT_SURF_OFFSCREEN, 8, 8);
  for (const Case& c : cases) {
    auto value = [](int x, int y) { return static_cast<uint16_t>(y * 8 + x + 1); };
    Paint16(s, value);
    ASSERT_EQ(platSurfaceBlt(s, &c.to, s, &c.from, 0), PLAT_DD_OK);
    PlatLockInfo info;
    ASSERT_EQ(platSurfaceLock(s, &info), PLAT_DD_OK);
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint16_t want = value(x, y);
        if (x >= c.to.left && x < c.to.right && y >= c.to.top && y < c.to.bottom) {
          const int dw = c.to.right - c.to.left, dh = c.to.bottom - c.to.top;
          const int sx = c.from.left + (x - c.to.left) * (c.from.right - c.from.left) / dw;
          const int sy = c.from.top + (y - c.to.top) * (c.from.bottom - c.from.top) / dh;
          want = value(sx, sy);
        }
        uint16_t got;
        std::memcpy(&got, static_cast<uint8_t*>(info.pixels) + y * info.pitch + x * 2, 2);
        wrong += got != want;
      }
    platSurfaceUnlock(s);
    EXPECT_EQ(wrong, 0) << c.to.left << "," << c.to.top;
  }
}

// The open menu is drawn over the frame on the window and in the read-back;
// once it closes, the window shows the primary alone again.
TEST_F(PresentTest, MenuOverlayComesAndGoesOnTheWindow) {
  Mode(160, 120, 16);
  PlatSurface* primary = Make(PLAT_SURF_PRIMARY);
  PlatSurface* back = Make(PLAT_SURF_OFFSCREEN, 160, 120);
  Paint16(back, [](int x, int y) { return static_cast<uint16_t>(0x0010 + ((x + y) & 7)); });
  ASSERT_EQ(platSurfaceBlt(primary, nullptr, back, nullptr, 0), PLAT_DD_OK);
  auto differing = [&] {
    SDL_Surface* shown = Shown();
    int n = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) n += At(shown, x, y) != Expected(static_cast<uint16_t>(0x0010 + ((x + y) & 7)), 6);
    return n;
  };
  ASSERT_EQ(differing(), 0);
  PlatMenu* menu = platMenuParse("POPUP \"&File\"\n  MENUITEM \"E&xit\" 102\nEND\n", nullptr);
  ASSERT_NE(menu, nullptr);
  platMenuAttach(m_window, menu);
  platMenuOpen(m_window);
  ASSERT_TRUE(platMenuIsOpen(m_window));
  EXPECT_GT(differing(), 100);
  // Frames presented while it is open carry it too.
  ASSERT_EQ(platSurfaceBlt(primary, nullptr, back, nullptr, 0), PLAT_DD_OK);
  EXPECT_GT(differing(), 100);
  PlatBitmap frame;
  ASSERT_TRUE(platDisplayLastFrame(&frame));
  int overlaid = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) overlaid += frame.At(x, y) != Expected(static_cast<uint16_t>(0x0010 + ((x + y) & 7)), 6);
  EXPECT_GT(overlaid, 100);
  platMenuClose(m_window);
  EXPECT_EQ(differing(), 0);
  platMenuAttach(m_window, nullptr);
  platMenuDestroy(menu);
}

}  // namespace

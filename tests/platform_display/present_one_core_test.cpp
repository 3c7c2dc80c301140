// A process held to one core presents a large frame alone: no helper threads
// start, and the window still shows every pixel of the frame blitted onto the
// primary. Its own program, because the helpers start once per process.
#include <gtest/gtest.h>
#include <sched.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "plat_display.h"
#include "plat_window.h"

namespace {

// The process is first pinned to one core, then a 16-bit frame is filled off screen and blitted
// onto the primary. The thread count, one directory per thread under /proc/self/task, must be the
// same before and after the blit, and each window pixel must equal the value Expected565 works
// out. Pinning has to come before the first present, when the number of usable cores matters.
size_t Threads() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory();
  return n;
}

// Widens each channel to 8 bits by repeating its top bits below, so full scale stays full: red 31
// gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
uint32_t Expected565(uint16_t p) {
  const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

TEST(PresentOnOneCore, ConvertsTheWholeFrameWithoutHelpers) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // Takes the first core the process may already use, since core 0 can be outside its allowed set.
  int cpu = 0;
  while (!CPU_ISSET(cpu, &set)) ++cpu;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);

  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platDisplayTestResetDevices();
  platDisplaySetGreenBits(6);
  PlatWindow* window = platWindowCreate("PresentOneCore", "present test", 64, 48, nullptr, nullptr);
  PlatDisplay* display = nullptr;
  ASSERT_EQ(platDisplayCreate(nullptr, &display), PLAT_DD_OK);
  constexpr int w = 1031, h = 601;  // large enough to be shared out on more cores
  ASSERT_EQ(platDisplaySetCooperativeLevel(display, window, PLAT_COOP_EXCLUSIVE), PLAT_DD_OK);
  ASSERT_EQ(platDisplaySetMode(display, w, h, 16), PLAT_DD_OK);
  PlatSurfaceDesc d;
  d.caps = PLAT_SURF_PRIMARY;
  PlatSurface *primary = nullptr, *back = nullptr;
  ASSERT_EQ(platSurfaceCreate(display, d, &primary), PLAT_DD_OK);
  d.caps = PLAT_SURF_OFFSCREEN;
  d.width = w;
  d.height = h;
  ASSERT_EQ(platSurfaceCreate(display, d, &back), PLAT_DD_OK);
  // The multiplier is odd, so 65536 pixels in a row take every 16-bit value once; the 619631
  // pixels here cover them all.
  auto value = [](int x, int y) { return static_cast<uint16_t>((y * w + x) * 0x9E37u); };
  PlatLockInfo info;
  ASSERT_EQ(platSurfaceLock(back, &info), PLAT_DD_OK);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint16_t v = value(x, y);
      std::memcpy(static_cast<uint8_t*>(info.pixels) + y * info.pitch + x * 2, &v, 2);
    }
  ASSERT_EQ(platSurfaceUnlock(back), PLAT_DD_OK);

  // Counted after the window and display exist, so threads started by their setup are not blamed
  // on the blit.
  const size_t before = Threads();
  ASSERT_EQ(platSurfaceBlt(primary, nullptr, back, nullptr, PLAT_BLT_WAIT), PLAT_DD_OK);
  EXPECT_EQ(Threads(), before) << "helpers started on a single core";

  SDL_Surface* shown = SDL_GetWindowSurface(static_cast<SDL_Window*>(platWindowHostHandle(window)));
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->w, w);
  ASSERT_EQ(shown->h, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, static_cast<uint8_t*>(shown->pixels) + y * shown->pitch + x * 4, 4);
      // The top byte carries no colour and is masked off. Mismatches are summed so that a bad
      // frame gives one failure, not thousands.
      wrong += (v & 0xFFFFFF) != Expected565(value(x, y));
    }
  EXPECT_EQ(wrong, 0);

  platSurfaceRelease(back);
  platSurfaceRelease(primary);
  platDisplayRestoreMode(display);
  platDisplayRelease(display);
  platWindowDestroy(window);
}

}  // namespace

// What tells the game's pages apart in a dumped frame, and where their
// buttons are clicked in a scripted run.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "plat_bitmap.h"
#include "run_program.h"

namespace pages {

// The in-flight menu's page at 640x480: its gold rule under the title and the
// dark panel behind the buttons.
inline bool IsInFlightMenu(const PlatBitmap& b) {
  if (b.width != 640 || b.height != 480) return false;
  const uint32_t rule = b.At(600, 64) & 0xFFFFFF, panel = b.At(215, 300) & 0xFFFFFF;
  return rule >> 16 > 180 && (rule >> 8 & 255) > 130 && (rule & 255) < 80 && panel >> 16 < 24 &&
         (panel & 255) > 30 && (panel & 255) < 60;
}

// The options screen at 640x480: its gold rule under the title and the panel
// of the settings.
inline bool IsOptions(const PlatBitmap& b) {
  if (b.width != 640 || b.height != 480) return false;
  const uint32_t rule = b.At(600, 56) & 0xFFFFFF, panel = b.At(110, 250) & 0xFFFFFF;
  return rule >> 16 > 180 && (rule >> 8 & 255) > 130 && (rule & 255) < 80 && panel >> 16 < 30 &&
         (panel & 255) > 55 && (panel & 255) < 80;
}

// A point on the 640x480 page.
struct Point {
  int x, y;
};

// The centres of the in-flight menu's buttons and of YES in the question its
// MAIN MENU asks.
inline constexpr Point kResume{320, 177}, kRestart{320, 233}, kMainMenu{320, 289}, kConfigure{320, 345};
inline constexpr Point kYes{236, 303};

// Script lines of a left click at the point, from ms on, 100 ms apart: the
// pointer into the top left corner, then on at 1.3 pixels a count.
inline std::string Click(int ms, Point at) {
  std::string lines;
  for (const std::string& step : {std::string("move -2000 -2000"),
                                   "move " + std::to_string(std::lround(at.x / 1.3)) + " " +
                                       std::to_string(std::lround(at.y / 1.3)),
                                   std::string("down left"), std::string("up left")}) {
    lines += "+" + std::to_string(ms) + " " + step + "\n";
    ms += 100;
  }
  return lines;
}

// From the main menu: NEW GAME at (320, 157), from the pointer's start, 1.3
// pixels a count; the name offered is cleared and `name` typed and confirmed;
// START at (538, 433).
inline std::string NewPilot(const std::string& name) {
  std::string s = "+0 move -2000 -2000\n@3 move 246 121\n@6 down left\n@8 up left\n" +
                  script::OnState("CQNewGameSubState");
  for (int i = 0; i < 12; ++i) s += "+" + std::to_string(300 + 100 * i) + " key BackSpace\n";
  return s + "+1600 type " + name + "\n+2000 key Return\n+2400 move 168 212\n+2500 down left\n+2600 up left\n";
}

}  // namespace pages

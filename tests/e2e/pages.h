// What tells the game's pages apart in a dumped frame, and where their
// buttons are clicked in a scripted run.
#pragma once
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_pixels.h"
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

// The main menu at 640x480: the gold rule under its title and the dark
// panel behind its buttons.
inline bool IsMainMenu(const PlatBitmap& b) {
  if (b.width != 640 || b.height != 480) return false;
  const uint32_t rule = b.At(600, 64) & 0xFFFFFF, panel = b.At(215, 125) & 0xFFFFFF;
  auto near = [](uint32_t p, int r, int g, int bl) {
    return std::abs(static_cast<int>(p >> 16) - r) <= 8 && std::abs(static_cast<int>(p >> 8 & 255) - g) <= 8 &&
           std::abs(static_cast<int>(p & 255) - bl) <= 8;
  };
  return near(rule, 200, 150, 60) && near(panel, 12, 22, 44);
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

// The same click counted in frames: from frame n on (after the last ON
// line), the pointer into the top left corner, then on at 1.3 pixels a count.
inline std::string ClickAtFrame(int n, Point at) {
  const std::string move = std::to_string(std::lround(at.x / 1.3)) + " " + std::to_string(std::lround(at.y / 1.3));
  return "@" + std::to_string(n) + " move -2000 -2000\n@" + std::to_string(n + 2) + " move " + move + "\n@" +
         std::to_string(n + 4) + " down left\n@" + std::to_string(n + 6) + " up left\n";
}

// From the main menu: F10 opens the Game menu on its first item; five down is
// the Siberia menu, and its third item mission 103, which starts the jet on
// the carrier's deck with the loadout open.
inline const std::string kToMission103 =
    script::kToMainMenu + script::Keys(100, {"F10", "Down", "Down", "Down", "Down", "Down", "Right", "Down", "Down",
                                             "Return"});

// From the main menu: NEW GAME at (320, 157), from the pointer's start, 1.3
// pixels a count; the name offered is cleared and `name` typed and confirmed;
// START at (538, 433). `page` is the page's top left corner on the screen:
// at the larger modes the pages stand in its middle.
inline std::string NewPilot(const std::string& name, Point page = {0, 0}) {
  const std::string toNewGame = "move " + std::to_string(std::lround((320 + page.x) / 1.3)) + " " +
                                std::to_string(std::lround((157 + page.y) / 1.3));
  std::string s = "+0 move -2000 -2000\n@3 " + toNewGame + "\n@6 down left\n@8 up left\n" +
                  script::OnState("CQNewGameSubState");
  for (int i = 0; i < 12; ++i) s += "+" + std::to_string(300 + 100 * i) + " key BackSpace\n";
  return s + "+1600 type " + name + "\n+2000 key Return\n+2400 move 168 212\n+2500 down left\n+2600 up left\n";
}

// What the dumped frames of a mission load showed at 640x480: the briefing's
// page with the ticker's frame, the map and the gauge full once the mission
// had loaded; then a rendered flight. Its pages are matched a little more
// loosely than the menus.
struct BriefingSeen {
  bool framed = false, mapped = false, full = false, flownAfter = false;
};

inline BriefingSeen LookForBriefing(const std::string& dumps) {
  using framepix::At;
  using framepix::Near;
  constexpr int kTolerance = 10;
  BriefingSeen seen;
  for (const std::string& name : framepix::Frames(dumps)) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(name.c_str(), &b, &error) || b.width != 640 || b.height != 480) continue;
    if (Near(At(b, 600, 44), {200, 150, 60}, kTolerance)) {
      seen.framed = seen.framed || Near(At(b, 31, 200), {120, 170, 120}, kTolerance);
      seen.mapped = seen.mapped || Near(At(b, 355, 300), {20, 50, 90}, kTolerance);
      seen.full = seen.full || Near(At(b, 555, 407), {120, 230, 120}, kTolerance);
    } else if (seen.full) {
      std::vector<uint32_t> p(b.pixels.begin(), b.pixels.end());
      std::sort(p.begin(), p.end());
      seen.flownAfter = seen.flownAfter || std::unique(p.begin(), p.end()) - p.begin() > 50;
    }
  }
  return seen;
}

}  // namespace pages

// The instant-action pages in the real program: where their buttons are
// clicked in a scripted run, the script from the main menu to FIGHT, and
// what tells the theatre page, the flight's ground and the debriefing apart
// in the dumped frames.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace instant {

using pages::Click;
using pages::Point;

// The buttons and theatres of the pages at 640x480.
inline constexpr Point kNewGame{320, 157}, kInstantAction{362, 433}, kFight{566, 449};
inline constexpr Point kTheatres[3] = {{125, 160}, {320, 160}, {515, 160}};
inline constexpr Point kPlayerOptions{210, 309}, kEnemyOptions{430, 309}, kOptionsBack{320, 377}, kGroundTargets{400, 227};
inline constexpr Point kDebriefMainMenu{74, 449}, kRestart{200, 449}, kResume{566, 449};

inline void Prepare(RunFolder& folder) { ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}})); }

// From the main menu to FIGHT in the theatre, by way of the enemy page.
inline std::string ToFight(int theatre) {
  return script::kToMainMenu + Click(0, kNewGame) + script::OnState("CQNewGameSubState") + Click(300, kInstantAction) +
         script::OnState("CQIAFSubState") + Click(300, kTheatres[theatre]) + Click(800, kEnemyOptions) +
         script::OnState("CQIAF_SUB2") + Click(500, kOptionsBack) + script::OnState("CQIAFSubState") +
         Click(300, kFight);
}

inline std::string Mission(int theatre) { return "mission " + std::to_string(theatre + 1) + "99"; }

// The briefing ends at a key once the mission is loaded and the page waits for it.
inline std::string PastBriefing(const std::string& mission) {
  return script::On(mission + " loaded") + script::On("briefing: waiting for a key") + "+0 key Space\n";
}

inline bool Gold(uint32_t p) { return p >> 16 > 180 && (p >> 8 & 255) > 130 && (p & 255) < 130; }

// The instant-action page with theatre t selected: the page's gold rule and
// the gold frame round that theatre's picture.
inline bool IsTheatrePage(const PlatBitmap& b, int t) {
  return b.width == 640 && Gold(b.At(600, 56)) && Gold(b.At(36 + 195 * t, 95) & 0xFFFFFF) &&
         !Gold(b.At(36 + 195 * ((t + 1) % 3), 95) & 0xFFFFFF);
}

// The instant-action debriefing: its gold rule under the title and the panel
// of the losses; with RESUME, that button's blue at the bottom right.
inline bool IsDebriefing(const PlatBitmap& b) {
  if (b.width != 640) return false;
  const uint32_t panel = b.At(610, 125) & 0xFFFFFF;
  return Gold(b.At(600, 52) & 0xFFFFFF) && panel >> 16 < 30 && (panel & 255) > 50;
}
inline bool ShowsResume(const PlatBitmap& b) {
  const uint32_t edge = b.At(506, 450) & 0xFFFFFF, face = b.At(520, 440) & 0xFFFFFF;
  return (edge & 255) > 150 && edge >> 16 > 70 && edge >> 16 < 110 && (face & 255) > 90 && face >> 16 < 60;
}

// The ground of the lower half of a flight frame: which of snow, sand and
// forest it shows most of.
inline int GroundKind(const PlatBitmap& b) {
  int counts[3] = {0, 0, 0};
  for (int y = 300; y < 480; y += 2)
    for (int x = 0; x < 640; x += 2) {
      const uint32_t p = b.At(x, y);
      const int r = p >> 16 & 255, g = p >> 8 & 255, bl = p & 255;
      if (r > 190 && g > 190 && bl > 190) ++counts[0];
      else if (r > 150 && r - bl > 50) ++counts[1];
      else if (g > r + 15 && g > bl) ++counts[2];
    }
  int best = 0;
  for (int k = 1; k < 3; ++k)
    if (counts[k] > counts[best]) best = k;
  return counts[best] > 0 ? best : -1;
}

struct Seen {
  bool theatrePage = false;
  int ground = -1;          // of the last flight frame before the debriefing
  bool debriefing = false, resume = false;
};

inline Seen Look(const std::string& dumps, int theatre) {
  Seen seen;
  const std::vector<std::string> frames = framepix::Frames(dumps);
  PlatBitmap previous;
  for (const std::string& f : frames) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(f.c_str(), &b, &error)) continue;
    seen.theatrePage = seen.theatrePage || IsTheatrePage(b, theatre);
    if (IsDebriefing(b)) {
      if (!seen.debriefing && previous.width == 640) seen.ground = GroundKind(previous);
      seen.debriefing = true;
      seen.resume = ShowsResume(b);
    }
    previous = b;
  }
  return seen;
}

}  // namespace instant

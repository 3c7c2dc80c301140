// What tells the game's pages apart in a dumped frame.
#pragma once
#include <cstdint>

#include "plat_bitmap.h"

namespace pages {

// The in-flight menu's page at 640x480: its gold rule under the title and the
// dark panel behind the buttons.
inline bool IsInFlightMenu(const PlatBitmap& b) {
  if (b.width != 640 || b.height != 480) return false;
  const uint32_t rule = b.At(600, 64) & 0xFFFFFF, panel = b.At(215, 300) & 0xFFFFFF;
  return rule >> 16 > 180 && (rule >> 8 & 255) > 130 && (rule & 255) < 80 && panel >> 16 < 24 &&
         (panel & 255) > 30 && (panel & 255) < 60;
}

}  // namespace pages

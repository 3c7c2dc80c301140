// Drawing for the overlays the platform layer paints over a window's frames
// (its menu bar, prompts and dialogs): filled and outlined boxes and one UI
// font, into 0x00RRGGBB frames, clipped to the frame.
#pragma once
#include <cstdint>
#include <string>

struct PlatBitmap;

// The overlays' colours, 0x00RRGGBB.
constexpr uint32_t PLAT_OVERLAY_FACE = 0xD4D0C8;
constexpr uint32_t PLAT_OVERLAY_SHADOW = 0x404040;
constexpr uint32_t PLAT_OVERLAY_TEXT = 0x000000;
constexpr uint32_t PLAT_OVERLAY_GREY = 0x808080;
constexpr uint32_t PLAT_OVERLAY_HIGHLIGHT = 0x0A246A;
constexpr uint32_t PLAT_OVERLAY_HIGHLIGHT_TEXT = 0xFFFFFF;

struct PlatOverlayBox {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

void platOverlayFill(PlatBitmap* frame, const PlatOverlayBox& box, uint32_t color);
// A one-pixel outline along the inside of the box.
void platOverlayOutline(PlatBitmap* frame, const PlatOverlayBox& box, uint32_t color);
// Text of the overlay font (12 pixels): its width, and drawn with its top at y.
int platOverlayTextWidth(const std::string& text);
void platOverlayText(PlatBitmap* frame, int x, int y, const std::string& text, uint32_t color);

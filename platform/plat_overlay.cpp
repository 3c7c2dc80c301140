// Overlay drawing: boxes, and text rendered with FreeType from the installed
// sans-serif font (solid blocks stand in for glyphs when no font loads).
#include "plat_overlay.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "plat_bitmap.h"

namespace {

// Paints boxes and 12-pixel text straight into a frame's pixels. A single font object, built on
// first use, serves both measuring and drawing. Both step by the advance cached in Get, so a text
// takes exactly the width measured for it. Glyph pixels pass through Blend, which clips them and
// mixes by coverage, while boxes overwrite pixels directly. Measuring fills the glyph cache too,
// so callers on several threads must serialise both calls.
class Font {
public:
  Font() {
    static const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/TTF/DejaVuSans.ttf"};
    if (FT_Init_FreeType(&m_lib) != 0) return;
    for (const char* path : kFonts) {
      if (FT_New_Face(m_lib, path, 0, &m_face) == 0) break;
      // The test after the loop and the destructor both take a non-null m_face for an open face,
      // so a failed attempt must leave it null.
      m_face = nullptr;
    }
    if (!m_face || FT_Set_Pixel_Sizes(m_face, 0, 12) != 0) return;
    // FreeType gives this in 64ths of a pixel: 768 >> 6 is 12.
    m_ascent = static_cast<int>(m_face->size->metrics.ascender >> 6);
    m_ok = true;
  }
  ~Font() {
    if (m_face) FT_Done_Face(m_face);
    if (m_lib) FT_Done_FreeType(m_lib);
  }

  int Width(const std::string& text) {
    int w = 0;
    for (unsigned char c : text) w += Get(c).advance;
    return w;
  }

  void Draw(PlatBitmap* frame, int x, int y, const std::string& text, uint32_t color) {
    for (unsigned char c : text) {
      const Glyph& g = Get(c);
      if (m_ok) {
        // g.top counts up from the baseline to the bitmap's first row: with an ascent of 12 and a
        // top of 9, drawing starts at y + 3.
        for (int gy = 0; gy < g.height; ++gy)
          for (int gx = 0; gx < g.width; ++gx)
            Blend(frame, x + g.left + gx, y + m_ascent - g.top + gy, color, g.bits[gy * g.width + gx]);
      } else {
        // The block is 5 by 9 pixels inside the default advance of 7, which leaves a gap column on
        // both sides.
        for (int gy = 2; gy < 11; ++gy)
          for (int gx = 1; gx < 6; ++gx) Blend(frame, x + gx, y + gy, color, 255);
      }
      x += g.advance;
    }
  }

private:
  struct Glyph {
    int width = 0, height = 0, left = 0, top = 0, advance = 7;
    std::vector<uint8_t> bits;
    bool loaded = false;
  };

  const Glyph& Get(unsigned char c) {
    Glyph& g = m_glyphs[c];
    if (g.loaded) return g;
    // Set before loading, so a character that fails is not tried again and keeps its empty bitmap
    // and default advance.
    g.loaded = true;
    if (!m_ok || FT_Load_Char(m_face, c, FT_LOAD_RENDER) != 0) return g;
    FT_GlyphSlot slot = m_face->glyph;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>(slot->advance.x >> 6);
    g.bits.resize(static_cast<size_t>(g.width) * g.height);
    // The slot is reused by the next FT_Load_Char, so the pixels are copied. Source rows are pitch
    // bytes apart, which may exceed the width.
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) g.bits[y * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    return g;
  }

  static void Blend(PlatBitmap* f, int x, int y, uint32_t color, int alpha) {
    if (x < 0 || y < 0 || x >= f->width || y >= f->height || alpha == 0) return;
    uint32_t& p = f->pixels[static_cast<size_t>(y) * f->width + x];
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int a = (p >> shift) & 0xFF, b = (color >> shift) & 0xFF;
      out |= static_cast<uint32_t>((a * (255 - alpha) + b * alpha) / 255) << shift;
    }
    p = out;
  }

  FT_Library m_lib = nullptr;
  FT_Face m_face = nullptr;
  bool m_ok = false;
  int m_ascent = 10;
  Glyph m_glyphs[256];
};

Font& TheFont() {
  static Font s_font;
  return s_font;
}

}  // namespace

void platOverlayFill(PlatBitmap* f, const PlatOverlayBox& b, uint32_t color) {
  // Clipping the loop bounds keeps the index inside the frame: x = -3 with w = 10 fills columns 0
  // to 6.
  for (int y = std::max(b.y, 0); y < std::min(b.y + b.h, f->height); ++y)
    for (int x = std::max(b.x, 0); x < std::min(b.x + b.w, f->width); ++x)
      f->pixels[static_cast<size_t>(y) * f->width + x] = color;
}

void platOverlayOutline(PlatBitmap* f, const PlatOverlayBox& b, uint32_t color) {
  platOverlayFill(f, {b.x, b.y, b.w, 1}, color);
  platOverlayFill(f, {b.x, b.y + b.h - 1, b.w, 1}, color);
  platOverlayFill(f, {b.x, b.y, 1, b.h}, color);
  platOverlayFill(f, {b.x + b.w - 1, b.y, 1, b.h}, color);
}

int platOverlayTextWidth(const std::string& text) { return TheFont().Width(text); }

void platOverlayText(PlatBitmap* frame, int x, int y, const std::string& text, uint32_t color) {
  TheFont().Draw(frame, x, y, text, color);
}

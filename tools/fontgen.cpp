// fontgen: draws a bitmap font image from an installed TrueType font through
// the host's text service, in the form the engine cuts into glyphs.
//
//   fontgen OUT.png FACE HEIGHT WEIGHT R G B
//
// HEIGHT is the character height in pixels. The glyphs '!' .. '~' stand side by
// side in one row, in the colour R G B on black, one black column apart, each
// cut to its ink. The image's last row is a marker under every glyph's columns:
// it keeps a glyph with a gap inside ('"', '%') one run of columns, and the
// engine never draws it (a glyph's rectangle ends one row above it). The width
// is padded so that the engine's space (image width / 95 - 1) is the font's own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "plat_gdi.h"

namespace {

constexpr uint32_t kMarker = 0x101010;

int Usage() {
  std::fprintf(stderr, "usage: fontgen OUT.png FACE HEIGHT WEIGHT R G B\n");
  return 2;
}

struct Ink {
  std::vector<uint8_t> bits;  // columns x rows, 1 = ink
  int columns = 0;
};

// One character drawn alone, cut to the columns that hold ink.
Ink DrawGlyph(PlatFont* font, const PlatTextMetrics& m, char c) {
  const int w = m.maxCharWidth * 2 + 8, h = m.height;
  std::vector<uint16_t> px(static_cast<size_t>(w) * h, 0);
  PlatTextSurface s{px.data(), w, h, w * 2, 0xF800, 0x07E0, 0x001F};
  PlatTextContext dc;
  dc.surface = &s;
  dc.font = font;
  dc.textColour = 0xFFFFFF;
  dc.backMode = PLAT_BK_TRANSPARENT;
  PlatTextRect r{4, 0, w, h};
  const char text[2] = {c, '\0'};
  platTextDraw(dc, text, 1, &r, PLAT_DT_SINGLELINE | PLAT_DT_NOPREFIX);
  int first = w, last = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y) * w + x]) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  Ink ink;
  if (last < 0) {
    ink.columns = 1;  // an empty glyph still takes one marked column
    ink.bits.assign(static_cast<size_t>(h), 0);
    return ink;
  }
  ink.columns = last - first + 1;
  ink.bits.resize(static_cast<size_t>(ink.columns) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < ink.columns; ++x)
      ink.bits[static_cast<size_t>(y) * ink.columns + x] = px[static_cast<size_t>(y) * w + first + x] != 0;
  return ink;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) return Usage();
  PlatFontDesc desc{};
  desc.height = -std::atoi(argv[3]);
  desc.weight = std::atoi(argv[4]);
  desc.outPrecision = PLAT_OUT_TT_PRECIS;
  desc.quality = PLAT_DRAFT_QUALITY;
  desc.pitchAndFamily = PLAT_PITCH_VARIABLE;
  std::snprintf(desc.faceName, sizeof desc.faceName, "%s", argv[2]);
  const uint32_t colour = (std::atoi(argv[5]) & 0xFF) << 16 | (std::atoi(argv[6]) & 0xFF) << 8 | (std::atoi(argv[7]) & 0xFF);
  if (desc.height >= 0 || desc.height < -256 || colour == 0) return Usage();
  PlatFont* font = platFontCreate(desc);
  PlatTextMetrics m{};
  if (!font || !platTextMetrics(font, &m)) {
    std::fprintf(stderr, "fontgen: no font for %s (error 0x%X)\n", argv[2], platTextLastError());
    return 1;
  }
  std::vector<Ink> glyphs;
  int width = 1;
  for (char c = '!'; c <= '~'; ++c) {
    glyphs.push_back(DrawGlyph(font, m, c));
    width += glyphs.back().columns + 1;
  }
  int space = 0;
  platTextExtent(font, " ", 1, &space, nullptr);
  width = std::max(width, 95 * (std::max(space, 1) + 1));

  PlatBitmap out;
  out.width = width;
  out.height = m.height + 1;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  int x = 1;
  for (const Ink& g : glyphs) {
    for (int gx = 0; gx < g.columns; ++gx) {
      for (int y = 0; y < m.height; ++y)
        if (g.bits[static_cast<size_t>(y) * g.columns + gx]) out.pixels[static_cast<size_t>(y) * width + x + gx] = colour;
      out.pixels[static_cast<size_t>(m.height) * width + x + gx] = kMarker;
    }
    x += g.columns + 1;
  }
  platFontDelete(font);
  std::string error;
  if (!platBitmapSavePng(argv[1], out, &error)) {
    std::fprintf(stderr, "fontgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}

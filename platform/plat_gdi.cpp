// Text of the host over FreeType: face names mapped onto the installed DejaVu
// files, sizes and metrics as the Windows font mapper gives them (character or
// cell height, the OS/2 ascent and descent), glyphs rendered in mono, laid out
// in lines with word breaks, alignment and the '&' prefix rule, and drawn into
// 16-bit pixels. One lock serialises every call into the font engine.
#include "plat_gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A description picks a family and style, FindFile supplies the bytes of a font file, FreeType
// opens a face on them, and SizeFont scales it and fills the metrics. Drawing turns text into
// items, items into lines and lines into pixels, rendering a character when it is first needed and
// keeping it in its font. The helpers that touch a face, the file cache or the stock fonts expect
// the caller to hold Lock() already; the mutex is not recursive, so they must not take it again.
constexpr int kMaxSize = 2048;          // largest height or width a description may ask for
constexpr int kDefaultCharHeight = 12;  // a description with height 0

// ---------------------------------------------------------------------------
// Font files.

enum Family { SANS, SERIF, MONO };
// The values of Family and Style index the rows and columns of kFiles, so their order must match
// that table.
enum Style { REGULAR, BOLD, ITALIC, BOLD_ITALIC };

const char* const kFontDirs[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/",
                                 "/usr/share/fonts/dejavu/"};

// File names by family and style, the preferred one first.
const char* const kFiles[3][4] = {
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"},
    {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"},
    {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
     "DejaVuSansMono-BoldOblique.ttf"},
};

struct FaceAlias {
  const char* name;
  Family family;
};
const FaceAlias kFaces[] = {
    {"Arial", SANS},           {"Helvetica", SANS},        {"Verdana", SANS},       {"Tahoma", SANS},
    {"MS Sans Serif", SANS},   {"Microsoft Sans Serif", SANS}, {"System", SANS},    {"DejaVu Sans", SANS},
    {"Times New Roman", SERIF}, {"Times", SERIF},          {"Georgia", SERIF},      {"MS Serif", SERIF},
    {"DejaVu Serif", SERIF},   {"Courier New", MONO},      {"Courier", MONO},       {"Lucida Console", MONO},
    {"Terminal", MONO},        {"Fixedsys", MONO},         {"DejaVu Sans Mono", MONO},
};

// A listed face name, compared without case, outranks the pitch and family bits. The name must be
// terminated, which CreateLocked sees to before calling.
Family FamilyOf(const PlatFontDesc& d) {
  for (const FaceAlias& a : kFaces)
    if (strcasecmp(a.name, d.faceName) == 0) return a.family;
  if ((d.pitchAndFamily & 0x03) == PLAT_PITCH_FIXED || (d.pitchAndFamily & 0xF0) == PLAT_FAMILY_MODERN)
    return MONO;
  if ((d.pitchAndFamily & 0xF0) == PLAT_FAMILY_ROMAN) return SERIF;
  return SANS;
}

// The bytes of an installed font file, read once and kept for the whole run.
const std::vector<uint8_t>* FileBytes(const std::string& path) {
  // FreeType reads a memory face from these bytes for as long as the face lives, so they must not
  // move or be freed. The unique_ptr keeps each vector in place while the map grows. A file that
  // could not be read is remembered as null and not tried again.
  static std::map<std::string, std::unique_ptr<std::vector<uint8_t>>> s_files;
  auto it = s_files.find(path);
  if (it != s_files.end()) return it->second.get();
  std::unique_ptr<std::vector<uint8_t>> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    bytes = std::make_unique<std::vector<uint8_t>>();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(f);
    // An empty file counts as missing, so FindFile goes on to its next candidate.
    if (bytes->empty()) bytes.reset();
  }
  return (s_files[path] = std::move(bytes)).get();
}

// The file of a family and style: the style's own file, else the regular one of
// the family, else any sans-serif one. `styled` tells whether the style's file
// was found (otherwise bold and slant are made by the engine).
const std::vector<uint8_t>* FindFile(Family family, Style style, std::string* path, bool* styled) {
  // The folders are searched inside each try, so the exact style in the last folder beats a
  // substitute in the first. For bold serif the order is serif bold, serif regular, sans bold,
  // sans regular.
  const std::pair<Family, Style> tries[] = {{family, style}, {family, REGULAR}, {SANS, style}, {SANS, REGULAR}};
  for (const auto& [f, s] : tries)
    for (const char* dir : kFontDirs) {
      std::string p = std::string(dir) + kFiles[f][s];
      if (const std::vector<uint8_t>* bytes = FileBytes(p)) {
        *path = p;
        *styled = s == style;
        return bytes;
      }
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Code page 1252 to Unicode.

uint32_t Unicode(unsigned char c) {
  static const uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Only 0x80 to 0x9F differ from Unicode, so other bytes are their own code points. Byte 0x85
  // reads entry 5 and gives 0x2026; an entry of 0 marks a byte without a character.
  if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
  return c;
}

// ---------------------------------------------------------------------------
// The engine and the lock.

std::mutex& Lock() {
  static std::mutex s_lock;
  return s_lock;
}

FT_Library Library() {
  static FT_Library s_lib = nullptr;
  static bool s_tried = false;
  // The engine is started at most once; after a failure later calls get null without another
  // attempt.
  if (!s_tried) {
    s_tried = true;
    if (FT_Init_FreeType(&s_lib) != 0) s_lib = nullptr;
  }
  return s_lib;
}

// Kept per thread, so one thread's font creation does not overwrite the result another thread is
// about to read.
thread_local uint32_t t_lastError = PLAT_TEXT_OK;

}  // namespace

// ---------------------------------------------------------------------------
// Fonts.

struct PlatFont {
  PlatFontDesc desc{};
  std::string path;
  FT_Face face = nullptr;
  // A stock font is shared by every caller that asks for it, so platFontDelete leaves it alone.
  bool stock = false;
  bool fakeBold = false;
  bool fakeItalic = false;
  PlatTextMetrics metrics{};
  double yScale = 0;         // pixels per font unit, vertical
  int underlinePos = 0;      // pixels below the baseline
  int underlineThick = 1;
  int strikePos = 0;         // pixels above the baseline

  // The bitmap is placed relative to the pen and the baseline: left counts pixels to the right,
  // top counts pixels upwards to the first row.
  struct Glyph {
    bool loaded = false;
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<uint8_t> bits;  // width x height, 1 = ink
  };
  // Indexed by the text byte itself, before its conversion to Unicode.
  std::array<Glyph, 256> glyphs;

  ~PlatFont() {
    // Closing a face changes the shared library object, so a font must be destroyed with the lock
    // held, also on the failure paths of CreateLocked.
    if (face) FT_Done_Face(face);
  }
};

namespace {

// Halves go upwards for negative values too: 2.5 gives 3 and -2.5 gives -2.
int RoundPx(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Sizes the face as the description asks and fills the metrics.
bool SizeFont(PlatFont* f) {
  FT_Face face = f->face;
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
  // This tests the ascent, not the descent, so that both values come from the same table. FreeType
  // gives the descender as a negative number, hence the sign change.
  const double winDescent = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
  const int h = f->desc.height;
  double ppem;
  PlatTextMetrics& m = f->metrics;
  if (h > 0) {
    // A positive height is that of the whole cell. With 2000 units per em, ascent 1800 and descent
    // 600, height 24 gives 24 * 2000 / 2400 = 20 pixels per em, ascent 18 and descent 6.
    ppem = h * upem / (winAscent + winDescent);
    m.height = h;
    m.ascent = RoundPx(h * winAscent / (winAscent + winDescent));
    // Taking the remainder instead of rounding separately keeps ascent plus descent equal to the
    // height asked for.
    m.descent = h - m.ascent;
  } else {
    // A negative height is that of the characters without internal leading. With the same font,
    // -20 gives 20 pixels per em and a cell of 18 + 6 = 24.
    ppem = h < 0 ? -h : kDefaultCharHeight;
    // The small subtraction stops floating-point noise just above a whole number from adding a
    // pixel.
    m.ascent = static_cast<int>(std::ceil(winAscent * ppem / upem - 1e-6));
    m.descent = static_cast<int>(std::ceil(winDescent * ppem / upem - 1e-6));
    m.height = m.ascent + m.descent;
  }
  const double scale = ppem / upem;
  m.internalLeading = std::max(0, m.height - RoundPx(ppem));
  const TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // The Windows cell may already cover part of the line gap, so only the rest becomes external
  // leading. A gap of 100 units with a cell 50 units taller than the hhea one leaves 50; a
  // negative rest is clamped to 0.
  const double gap = hhea ? hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender)) : 0;
  m.externalLeading = std::max(0, RoundPx(gap * scale));
  const double naturalAverage = (os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth : upem / 2) * scale;
  double xppem = ppem;
  // A width stretches the font horizontally only. If the average character is 10 pixels at 20
  // pixels per em, width 5 gives a horizontal size of 10. The sign of the width is ignored.
  if (f->desc.width != 0 && naturalAverage > 0) xppem = ppem * std::abs(f->desc.width) / naturalAverage;
  m.aveCharWidth = f->desc.width != 0 ? std::abs(f->desc.width) : std::max(1, RoundPx(naturalAverage));
  m.maxCharWidth = std::max(1, RoundPx(face->max_advance_width * xppem / upem));
  f->yScale = scale;
  // FreeType counts positions below the baseline as negative. The minimum of 1 keeps the line off
  // the baseline and visible at small sizes.
  f->underlinePos = std::max(1, RoundPx(-face->underline_position * scale));
  f->underlineThick = std::max(1, RoundPx(face->underline_thickness * scale));
  f->strikePos = std::max(1, RoundPx((os2 ? os2->yStrikeoutPosition : upem / 4) * scale));
  const FT_F26Dot6 x64 = static_cast<FT_F26Dot6>(std::lround(xppem * 64));
  const FT_F26Dot6 y64 = static_cast<FT_F26Dot6>(std::lround(ppem * 64));
  // At 72 dots per inch one point is one pixel, so the 26.6 sizes are pixel sizes. Zero is refused
  // first, because FreeType reads a zero width as equal to the height.
  return x64 > 0 && y64 > 0 && FT_Set_Char_Size(face, x64, y64, 72, 72) == 0;
}

// Makes a font; the lock is held.
PlatFont* CreateLocked(const PlatFontDesc& desc, bool stock) {
  t_lastError = PLAT_TEXT_OK;
  if (std::abs(desc.height) > kMaxSize || std::abs(desc.width) > kMaxSize) {
    t_lastError = PLAT_TEXT_BAD_DESCRIPTION;
    return nullptr;
  }
  // Every early return below frees the font and whatever face it has opened.
  auto font = std::make_unique<PlatFont>();
  font->desc = desc;
  font->desc.faceName[sizeof font->desc.faceName - 1] = '\0';
  font->stock = stock;
  // Weight 700 selects bold, 500 stays regular; there are no steps between.
  const bool bold = desc.weight >= 600;
  const bool italic = desc.italic != 0;
  const Style style = bold ? (italic ? BOLD_ITALIC : BOLD) : (italic ? ITALIC : REGULAR);
  bool styled = false;
  const std::vector<uint8_t>* bytes = FindFile(FamilyOf(font->desc), style, &font->path, &styled);
  FT_Library lib = Library();
  if (!bytes || !lib) {
    t_lastError = PLAT_TEXT_NO_FONT_FILE;
    return nullptr;
  }
  if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &font->face) != 0) {
    // The destructor closes any face that is not null, so a failed open must leave null here.
    font->face = nullptr;
    t_lastError = PLAT_TEXT_ENGINE_FAILURE;
    return nullptr;
  }
  // Bold and slant are made artificially only if the substitute file does not already have them,
  // or they would be applied twice.
  if (!styled) {
    font->fakeBold = bold && !(font->face->style_flags & FT_STYLE_FLAG_BOLD);
    font->fakeItalic = italic && !(font->face->style_flags & FT_STYLE_FLAG_ITALIC);
  }
  if (!SizeFont(font.get())) {
    t_lastError = PLAT_TEXT_ENGINE_FAILURE;
    return nullptr;
  }
  return font.release();
}

// Renders a character on first use and returns the copy in the font afterwards. The reference
// stays good while the font exists, since the array does not move.
const PlatFont::Glyph& GlyphOf(PlatFont* f, unsigned char c) {
  PlatFont::Glyph& g = f->glyphs[c];
  if (g.loaded) return g;
  // Set before the work, so a glyph that fails is not tried again. A failed load leaves no ink and
  // no advance; a failed render keeps the advance.
  g.loaded = true;
  if (c < 0x20 || c == 0x7F) return g;   // control characters take no room
  FT_Face face = f->face;
  const FT_UInt index = FT_Get_Char_Index(face, Unicode(c));
  // Embedded bitmaps are skipped because the slant and embolden steps below need an outline.
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  if (f->fakeItalic) FT_GlyphSlot_Oblique(slot);
  if (f->fakeBold) FT_GlyphSlot_Embolden(slot);
  // Read after the style changes, so that a wider bold is counted. The advance is in 1/64 pixel,
  // rounded to the nearest: 680 gives (680 + 32) >> 6 = 11.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.bits.assign(static_cast<size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    // Rows are stepped by the bitmap's own pitch in bytes, which can be larger than the ink needs.
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      // Mono bitmaps hold eight pixels a byte, the leftmost in the highest bit: x = 10 reads byte
      // 1 shifted right by 5. In other modes a byte is one pixel and counts as ink from half
      // intensity.
      const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
      g.bits[static_cast<size_t>(y) * g.width + x] = ink ? 1 : 0;
    }
  }
  return g;
}

PlatFontDesc StockDesc(PlatStockFont which) {
  PlatFontDesc d{};
  d.weight = 400;
  d.outPrecision = PLAT_OUT_TT_PRECIS;
  d.quality = PLAT_DRAFT_QUALITY;
  const char* face = "System";
  switch (which) {
    case PLAT_STOCK_OEM_FIXED:
      d.height = 12;
      d.width = 8;
      d.charSet = 255;
      d.pitchAndFamily = PLAT_PITCH_FIXED | PLAT_FAMILY_MODERN;
      face = "Terminal";
      break;
    case PLAT_STOCK_ANSI_FIXED:
      d.height = 12;
      d.width = 9;
      d.pitchAndFamily = PLAT_PITCH_FIXED | PLAT_FAMILY_MODERN;
      face = "Courier";
      break;
    case PLAT_STOCK_ANSI_VAR:
      d.height = 12;
      d.pitchAndFamily = PLAT_PITCH_VARIABLE | PLAT_FAMILY_SWISS;
      face = "MS Sans Serif";
      break;
    case PLAT_STOCK_SYSTEM:
      d.height = 16;
      d.weight = 700;
      d.pitchAndFamily = PLAT_PITCH_VARIABLE | PLAT_FAMILY_SWISS;
      break;
  }
  std::snprintf(d.faceName, sizeof d.faceName, "%s", face);
  return d;
}

PlatFont* StockLocked(PlatStockFont which) {
  static PlatFont* s_stock[4] = {};
  const int i = static_cast<int>(which);
  if (i < 0 || i >= 4) return nullptr;
  // Made on first request and kept for the rest of the run. A failure leaves the slot null, so a
  // later request tries again.
  if (!s_stock[i]) s_stock[i] = CreateLocked(StockDesc(which), true);
  return s_stock[i];
}

// ---------------------------------------------------------------------------
// Layout.

struct Item {
  unsigned char c;
  bool underline;
};
struct Line {
  std::vector<Item> items;
  int width = 0;
};

// A negative count means the whole string; otherwise reading stops at the count or at a
// terminator, whichever comes first. With prefixes on, "&File" gives an underlined F, and "A&&B"
// gives A, & and B without underlines.
std::vector<Item> Items(const char* text, int count, unsigned format) {
  std::vector<Item> items;
  const size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  for (size_t i = 0; i < n && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&' && !(format & PLAT_DT_NOPREFIX)) {
      // A lone '&' at the end has nothing to mark and is dropped.
      if (i + 1 >= n || !text[i + 1]) break;
      c = static_cast<unsigned char>(text[++i]);
      items.push_back({c, c != '&'});
    } else {
      items.push_back({c, false});
    }
  }
  return items;
}

int WidthOf(PlatFont* f, const std::vector<Item>& items, size_t from, size_t to) {
  int w = 0;
  for (size_t i = from; i < to; ++i) w += GlyphOf(f, items[i].c).advance;
  return w;
}

// Greedy word breaking: a word that does not fit starts a new line; a word
// wider than the rectangle keeps a line of its own; the spaces at a break go.
void BreakWords(PlatFont* f, const std::vector<Item>& items, int maxWidth, std::vector<Line>* lines) {
  size_t i = 0;
  const size_t n = items.size();
  if (n == 0) {
    // A blank line in the text still yields one empty line, so it keeps its height in the layout.
    lines->push_back({});
    return;
  }
  while (i < n) {
    Line line;
    size_t end = i;  // the line holds items [i, end)
    while (end < n) {
      // A step takes the spaces before a word together with the word, so the gap counts towards
      // the width.
      size_t wordEnd = end;
      while (wordEnd < n && items[wordEnd].c == ' ') ++wordEnd;
      while (wordEnd < n && items[wordEnd].c != ' ') ++wordEnd;
      const int w = WidthOf(f, items, i, wordEnd);
      // The first word is accepted whatever its width, so each line takes in at least one item and
      // the outer loop ends. With 10-pixel characters and a limit of 50, "aa bb cc" fits "aa bb"
      // at exactly 50 and leaves "cc" for the next line.
      if (end > i && w > maxWidth) break;
      end = wordEnd;
    }
    size_t trimmed = end;
    while (trimmed > i && items[trimmed - 1].c == ' ') --trimmed;
    line.items.assign(items.begin() + static_cast<ptrdiff_t>(i), items.begin() + static_cast<ptrdiff_t>(trimmed));
    // Measured after trimming, so trailing spaces do not shift centred or right-aligned text.
    line.width = WidthOf(f, line.items, 0, line.items.size());
    lines->push_back(std::move(line));
    i = end;
    while (i < n && items[i].c == ' ') ++i;
  }
}

std::vector<Line> Layout(PlatFont* f, const std::vector<Item>& items, unsigned format, int maxWidth) {
  std::vector<Line> lines;
  // Line breaks are removed without a space in their place, and word breaking is ignored in this
  // mode.
  if (format & PLAT_DT_SINGLELINE) {
    Line line;
    for (const Item& it : items)
      if (it.c != '\r' && it.c != '\n') line.items.push_back(it);
    line.width = WidthOf(f, line.items, 0, line.items.size());
    lines.push_back(std::move(line));
    return lines;
  }
  std::vector<Item> hard;
  auto flush = [&] {
    if (format & PLAT_DT_WORDBREAK) {
      BreakWords(f, hard, maxWidth, &lines);
    } else {
      Line line;
      line.items = hard;
      line.width = WidthOf(f, hard, 0, hard.size());
      lines.push_back(std::move(line));
    }
    hard.clear();
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const unsigned char c = items[i].c;
    if (c == '\r' || c == '\n') {
      // A carriage return with its line feed is one break, not two.
      if (c == '\r' && i + 1 < items.size() && items[i + 1].c == '\n') ++i;
      flush();
    } else {
      hard.push_back(items[i]);
    }
  }
  // The last line has no break after it and must be flushed here. Text ending in a break therefore
  // gets a final empty line: "a\n" makes two.
  flush();
  return lines;
}

// ---------------------------------------------------------------------------
// Drawing.

uint16_t Pack(uint32_t colorref, const PlatTextSurface& s) {
  // The colour has red in its lowest byte, then green, then blue.
  const uint32_t channels[3] = {colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF};
  const uint32_t masks[3] = {s.redMask, s.greenMask, s.blueMask};
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    // Counting the trailing zeros of an empty mask is undefined, so such a channel is skipped.
    if (!masks[i]) continue;
    const int shift = __builtin_ctz(masks[i]);
    const int bits = __builtin_popcount(masks[i]);
    // Keeps the highest bits of a channel and moves them under its mask. Green 0x80 with mask
    // 0x07E0 has 6 bits at shift 5: 0x80 >> 2 = 32, and 32 << 5 = 0x0400.
    out |= ((channels[i] >> (8 - std::min(bits, 8))) << shift) & masks[i];
  }
  return static_cast<uint16_t>(out);
}

struct Painter {
  const PlatTextSurface& s;
  PlatTextRect clip;  // the rectangle and the surface together

  // Right and bottom are exclusive. A box wholly outside the clip ends up with its edges crossed,
  // so the loops do not run.
  void Fill(int l, int t, int r, int b, uint16_t v) const {
    l = std::max(l, clip.left);
    t = std::max(t, clip.top);
    r = std::min(r, clip.right);
    b = std::min(b, clip.bottom);
    for (int y = t; y < b; ++y) {
      uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + static_cast<ptrdiff_t>(y) * s.pitch);
      for (int x = l; x < r; ++x) row[x] = v;
    }
  }

  void Glyph(const PlatFont::Glyph& g, int penX, int baseline, uint16_t v) const {
    for (int gy = 0; gy < g.height; ++gy) {
      // Top is measured upwards from the baseline: with baseline 20 and top 12 the first row lands
      // on y = 8.
      const int y = baseline - g.top + gy;
      if (y < clip.top || y >= clip.bottom) continue;
      uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + static_cast<ptrdiff_t>(y) * s.pitch);
      for (int gx = 0; gx < g.width; ++gx) {
        const int x = penX + g.left + gx;
        if (x >= clip.left && x < clip.right && g.bits[static_cast<size_t>(gy) * g.width + gx]) row[x] = v;
      }
    }
  }
};

void DrawLine(PlatFont* f, const Painter& p, const Line& line, int x, int y, const PlatTextContext& dc) {
  const int height = f->metrics.height;
  // The background goes down before any glyph, otherwise it would cover the ink.
  if (dc.backMode == PLAT_BK_OPAQUE) p.Fill(x, y, x + line.width, y + height, Pack(dc.backColour, p.s));
  const uint16_t ink = Pack(dc.textColour, p.s);
  const int baseline = y + f->metrics.ascent;
  int pen = x;
  for (const Item& it : line.items) {
    const PlatFont::Glyph& g = GlyphOf(f, it.c);
    p.Glyph(g, pen, baseline, ink);
    // The prefix mark is one pixel thick just below the baseline, independent of the font's own
    // underline.
    if (it.underline) p.Fill(pen, baseline + 1, pen + g.advance, baseline + 2, ink);
    pen += g.advance;
  }
  if (f->desc.underline) {
    const int top = baseline + f->underlinePos - f->underlineThick / 2;
    p.Fill(x, top, x + line.width, top + f->underlineThick, ink);
  }
  if (f->desc.strikeOut) {
    const int top = baseline - f->strikePos;
    p.Fill(x, top, x + line.width, top + f->underlineThick, ink);
  }
}

PlatFont* FontOrSystem(const PlatFont* font) {
  // The const is dropped because measuring and drawing fill the font's glyph cache. The stock
  // fallback needs the lock to be held already.
  return font ? const_cast<PlatFont*>(font) : StockLocked(PLAT_STOCK_SYSTEM);
}

}  // namespace

// ---------------------------------------------------------------------------

PlatFont* platFontCreate(const PlatFontDesc& desc) {
  std::lock_guard<std::mutex> lock(Lock());
  return CreateLocked(desc, false);
}

PlatFont* platFontStock(PlatStockFont which) {
  std::lock_guard<std::mutex> lock(Lock());
  return StockLocked(which);
}

void platFontDelete(PlatFont* font) {
  // The stock flag is fixed when the font is made, so it can be read before taking the lock.
  if (!font || font->stock) return;
  std::lock_guard<std::mutex> lock(Lock());
  delete font;
}

bool platFontDescribe(const PlatFont* font, PlatFontDesc* out) {
  if (!font || !out) return false;
  *out = font->desc;
  return true;
}

// The returned text belongs to the font and is good only until the font is deleted.
const char* platFontFile(const PlatFont* font) { return font ? font->path.c_str() : ""; }

uint32_t platTextLastError() { return t_lastError; }

bool platTextMetrics(const PlatFont* font, PlatTextMetrics* out) {
  if (!font || !out) return false;
  *out = font->metrics;
  return true;
}

bool platTextExtent(const PlatFont* font, const char* text, int count, int* width, int* height) {
  if (!text) return false;
  std::lock_guard<std::mutex> lock(Lock());
  PlatFont* f = FontOrSystem(font);
  if (!f) return false;
  // Here '&' is an ordinary character with a width. Line breaks take no room and do not add lines,
  // so the height is that of one line.
  const std::vector<Item> items = Items(text, count, PLAT_DT_NOPREFIX);
  if (width) *width = WidthOf(f, items, 0, items.size());
  if (height) *height = f->metrics.height;
  return true;
}

int platTextDraw(const PlatTextContext& dc, const char* text, int count, PlatTextRect* rect, unsigned format) {
  if (!text || !rect) return 0;
  std::lock_guard<std::mutex> lock(Lock());
  PlatFont* f = FontOrSystem(dc.font);
  if (!f) return 0;
  const std::vector<Item> items = Items(text, count, format);
  // Empty text draws nothing and returns 0; when measuring, the rectangle collapses onto its
  // top-left corner.
  if (items.empty()) {
    if (format & PLAT_DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  // The rectangle's width is the wrapping limit even when only measuring, so the caller must set
  // left and right beforehand.
  const std::vector<Line> lines = Layout(f, items, format, rect->right - rect->left);
  const int lineHeight = f->metrics.height;
  const int total = lineHeight * static_cast<int>(lines.size());
  if (format & PLAT_DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    // The right edge moves to the widest line, which can narrow the rectangle or, for a word too
    // long to wrap, widen it.
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  const PlatTextSurface* s = dc.surface;
  // Without pixels to draw on, the caller still gets the height of the layout.
  if (!s || !s->pixels) return total;
  // The clip is the overlap of the rectangle and the surface, which keeps every pixel write inside
  // the buffer that the surface describes.
  Painter p{*s, {std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, s->width),
                 std::min(rect->bottom, s->height)}};
  int y = rect->top;
  for (const Line& l : lines) {
    // Each line is aligned on its own: a 60-pixel line centred in 100 pixels starts 20 in. A line
    // wider than the rectangle starts left of it when centred or right-aligned, and the clip cuts
    // it.
    int x = rect->left;
    if (format & PLAT_DT_CENTER)
      x = rect->left + (rect->right - rect->left - l.width) / 2;
    else if (format & PLAT_DT_RIGHT)
      x = rect->right - l.width;
    DrawLine(f, p, l, x, y, dc);
    y += lineHeight;
  }
  return total;
}

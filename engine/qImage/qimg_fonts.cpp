// Fonts: bitmap fonts cut from font images at their empty columns, the table
// of 20 font ids, text extents in a bitmap font, and the GDI font records of
// the fonts file with their shared, use-counted fonts.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plat_gdi.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"

namespace {

// The slots in s_fonts point into this block, so the two are filled and cleared together.
BitmapFont* s_fontBlock = nullptr;            // every record of the last load
int s_fontRecords = 0;                        // records in the block
BitmapFont* s_fonts[Q_IMG_FONT_SLOTS] = {};

// Set by the first WINDOWS list and cleared by qImgGdiFontsFree; while it is set, further lists
// are ignored.
bool s_gdiListMade = false;
// Never destroyed, as the image cache: texts of static screens release their
// fonts during static destruction.
std::vector<GdiFontDef*>& s_gdiFonts = *new std::vector<GdiFontDef*>;

// A column is background when every pixel of it is 0.
bool BackgroundColumn(const ImageRecord* image, int x) {
  const int w = image->width, h = image->height;
  // A paletted image stores one index byte per pixel even when its 16-bit flag is set, so the flag
  // alone does not decide the pixel size.
  if (qImgBytesPerPixel(image) == 2 && !image->paletteCount) {
    const auto* px = static_cast<const uint16_t*>(image->pixels);
    for (int y = 0; y < h; ++y)
      if (px[static_cast<size_t>(y) * w + x]) return false;
  } else {
    const auto* px = static_cast<const uint8_t*>(image->pixels);
    for (int y = 0; y < h; ++y)
      if (px[static_cast<size_t>(y) * w + x]) return false;
  }
  return true;
}

bool Usable(const BitmapFont* font) { return font && font->image && font->image->pixels; }

int GlyphWidth(const BitmapFont* font, unsigned char c) {
  // Glyph 0 is '!' (33), so 'A' (65) takes glyph 32. A character outside 33 to 126 is measured as
  // '!', which keeps the index inside the table.
  const int g = c >= 33 && c <= 126 ? c - 33 : 0;
  return font->glyphs[g][2] - font->glyphs[g][0];
}

uint32_t Packed(const int rgb[3]) {
  // Red 255, green 128 and blue 0 give 0xFF8000. Each component is cut to its low eight bits so
  // that it cannot spill into its neighbour.
  return (uint32_t(rgb[0] & 0xFF) << 16) | (uint32_t(rgb[1] & 0xFF) << 8) | uint32_t(rgb[2] & 0xFF);
}

// An element's place in the list is its font id, so an element that is not a string still uses up
// an id. The fonts of an earlier load are freed first, and pointers taken from qImgFontGet before
// a reload must not be used after it.
void LoadBitmapFonts(const qRdrNode* list, const char* fileName) {
  qImgFontsFree();
  qImgAddTexturePath("..\\data\\common\\fonts");
  const int elements = qRdrListLen(list);
  if (elements <= 0) return;
  // Records that stay unfilled keep a null image from calloc, which qImgFree skips when the block
  // is freed.
  s_fontBlock = static_cast<BitmapFont*>(std::calloc(static_cast<size_t>(elements), sizeof(BitmapFont)));
  if (!s_fontBlock) return;
  s_fontRecords = elements;
  BitmapFont* current = s_fontBlock;
  for (int id = 0; id < elements; ++id) {
    const qRdrNode& e = *qRdrListAt(list, id + 1);
    if (e.type != QRDR_STRING) continue;
    if (id >= Q_IMG_FONT_SLOTS) {
      Q_TRACE("%s: only %d fonts fit the font table; %s is left out.", fileName, Q_IMG_FONT_SLOTS, e.value.s);
      continue;
    }
    s_fonts[id] = current;
    current->image = qImgArchiveFind(e.value.s);
    if (!current->image) {
      Q_TRACE("Font image %s not found.", e.value.s);
      continue;
    }
    current->image->flags |= Q_IMG_TRANSPARENT;
    const int found = qImgFontCutGlyphs(current);
    if (found != Q_IMG_FONT_GLYPHS) Q_TRACE("Only found %d characters in font %s", found, e.value.s);
    ++current;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Bitmap fonts.

int qImgFontCutGlyphs(BitmapFont* font) {
  if (!Usable(font)) return 1;
  ImageRecord* image = font->image;
  const int w = image->width, h = image->height;
  font->spaceWidth = w / Q_IMG_FONT_GLYPHS - 1;
  int cut = 0;
  int x = 0;
  // Each round skips empty columns, walks across one run of inked columns and then measures the
  // gap behind it. Glyphs are numbered purely by order, so a character drawn with an empty column
  // inside it counts as two and shifts all that follow.
  while (cut < Q_IMG_FONT_CHARS) {
    while (x < w && BackgroundColumn(image, x)) ++x;
    if (x >= w) break;
    const int left = x;
    while (x < w && !BackgroundColumn(image, x)) ++x;
    const int end = x;
    int start = end;
    while (start < w && BackgroundColumn(image, start)) ++start;
    int32_t* r = font->glyphs[cut++];
    r[0] = left;
    r[1] = 0;
    // The end is already the first empty column, so a glyph includes one column of spacing: ink in
    // columns 5 to 9 gives end 10, right edge 11 and width 6.
    r[2] = std::min(end + 1, w);   // a glyph at the right edge is not given a column beyond it
    r[3] = h - 1;
    // The scan resumes in the middle of the gap: end 10 and start 14 give 12. In a gap that runs
    // to the image edge, the next round finds no ink and stops.
    x = start - (start - end) / 2;
    if (x >= w) break;
  }
  // The result is one more than the characters cut, so 1 means none were found, as for an unusable
  // font.
  return cut + 1;
}

// Only a file that cannot be read gives -1; a section that is absent or not a list is passed over.
int qImgFontsLoad(const char* fileName) {
  qRdrNode* root = fileName ? qRdrLoad(fileName) : nullptr;
  if (!root) {
    Q_TRACE("Failed to read %s", fileName ? fileName : "(null)");
    return -1;
  }
  const qRdrNode* fonts = qRdrFind(root, "FONTS");
  if (fonts && fonts->type == QRDR_LIST) LoadBitmapFonts(fonts, fileName);
  const qRdrNode* windows = qRdrFind(root, "WINDOWS");
  if (windows && windows->type == QRDR_LIST) qImgGdiFontsLoad(windows);
  // The GDI records hold their own copies of names and faces, so the tree can go now.
  qRdrFree(root);
  return 0;
}

// An id in range without a usable image falls back to font 0. An id out of range gets null with no
// fallback, so callers must be ready for null.
BitmapFont* qImgFontGet(int id) {
  if (id < 0 || id >= Q_IMG_FONT_SLOTS) {
    Q_TRACE("FontID out of range (%d)", id);
    return nullptr;
  }
  if (Usable(s_fonts[id])) return s_fonts[id];
  Q_TRACE("FontID (%d) not found, trying default ", id);
  return Usable(s_fonts[0]) ? s_fonts[0] : nullptr;
}

void qImgFontsFree() {
  // The images are the font table's own: the archives hand out a copy each.
  for (int i = 0; i < s_fontRecords; ++i) qImgFree(s_fontBlock[i].image);
  std::free(s_fontBlock);
  s_fontBlock = nullptr;
  s_fontRecords = 0;
  std::fill(std::begin(s_fonts), std::end(s_fonts), nullptr);
}

// Without a font or a text the outputs are not written, so the caller needs starting values of its
// own.
void qImgTextExtent(const char* text, int fontId, int* width, int* height) {
  const BitmapFont* font = qImgFontGet(fontId);
  if (!font || !text) return;
  const int lineHeight = font->image->height;
  // The height starts at one line: an empty text is one line high, "A\nB" is two, and a trailing
  // newline adds a line as well.
  int line = 0, widest = 0, h = lineHeight;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      line += font->spaceWidth;
    } else if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      h += lineHeight;
    } else if (c != '\r') {
      line += GlyphWidth(font, c);
    }
    widest = std::max(widest, line);
  }
  if (width) *width = widest;
  if (height) *height = h;
}

// ---------------------------------------------------------------------------
// GDI font records.

void qImgGdiFontRead(const qRdrNode* def, GdiFontDef* out) {
  // Only the description is reset; the name, the use count and the created font are left alone.
  // The defaults go in before the type check, so a record whose definition is not a list still
  // gets them.
  if (!out) return;
  PlatFontDesc& lf = out->logFont;
  lf = PlatFontDesc{};
  lf.outPrecision = PLAT_OUT_TT_PRECIS;
  lf.quality = PLAT_DRAFT_QUALITY;
  out->colour = out->gradient = 0;
  out->align = 0;
  out->shadow = 0;
  if (!def || def->type != QRDR_LIST) return;
  if (const char* face = qRdrGetString(def, "face")) {
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by
    // hand.
    std::strncpy(lf.faceName, face, sizeof lf.faceName - 1);
    lf.faceName[sizeof lf.faceName - 1] = '\0';
  }
  qRdrGetLong(def, "height", &lf.height);
  qRdrGetLong(def, "width", &lf.width);
  qRdrGetLong(def, "weight", &lf.weight);
  qRdrGetLong(def, "escapement", &lf.escapement);
  qRdrGetLong(def, "orientation", &lf.orientation);
  qRdrGetByte(def, "italic", &lf.italic);
  qRdrGetByte(def, "underline", &lf.underline);
  qRdrGetByte(def, "strikeout", &lf.strikeOut);
  qRdrGetByte(def, "charset", &lf.charSet);
  qRdrGetByte(def, "precision", &lf.outPrecision);
  qRdrGetByte(def, "clip", &lf.clipPrecision);
  qRdrGetByte(def, "quality", &lf.quality);
  qRdrGetByte(def, "pitchfamily", &lf.pitchAndFamily);
  int rgb[3];
  if (qRdrGetInt3(def, "color", rgb)) {
    // The gradient starts as the colour, so a lone colour of 255, 0, 0 puts 0xFF0000 in both. A
    // gradient given without a colour is not read.
    out->colour = out->gradient = Packed(rgb);
    if (qRdrGetInt3(def, "gradient", rgb)) out->gradient = Packed(rgb);
  }
  if (const char* align = qRdrGetString(def, "align")) {
    if (strcasecmp(align, "center") == 0)
      out->align = 1;
    else if (strcasecmp(align, "right") == 0)
      out->align = 2;
  }
  qRdrGetLong(def, "shadow", &out->shadow);
}

int qImgGdiFontsLoad(const qRdrNode* section) {
  if (s_gdiListMade || !section || section->type != QRDR_LIST) return 0;
  s_gdiListMade = true;
  const int n = qRdrListLen(section);
  int made = 0;
  for (int i = 1; i <= n; ++i) {
    const qRdrNode& name = *qRdrListAt(section, i);
    const qRdrNode* block = qRdrListAt(section, i + 1);
    // The list pairs a name with the block behind it. A mismatch moves on by one element only, so
    // "A", block, "B", "C", block makes records for A and C.
    if (name.type != QRDR_STRING || !block || block->type != QRDR_LIST) continue;
    auto* def = new GdiFontDef{};
    def->name = strdup(name.value.s);
    qImgGdiFontRead(block, def);
    s_gdiFonts.push_back(def);
    ++made;
    ++i;
  }
  return made;
}

// Case matters here, and the first of several records with the same name wins.
GdiFontDef* qImgGdiFontFind(const char* name) {
  if (!name) return nullptr;
  for (GdiFontDef* def : s_gdiFonts)
    if (std::strcmp(def->name, name) == 0) return def;
  return nullptr;
}

int qImgGdiFontCount() { return static_cast<int>(s_gdiFonts.size()); }

// The platform font is made on first use and shared by later holders; if none was created, the
// next call tries again. Each call needs one qImgGdiFontRelease.
GdiFontDef* qImgGdiFontAcquire(GdiFontDef* font) {
  if (!font) return nullptr;
  ++font->useCount;
  if (!font->font) font->font = platFontCreate(font->logFont);
  return font;
}

// The result is null on every path, so a holder can assign it straight to its own pointer. A
// release at count 0 changes nothing.
GdiFontDef* qImgGdiFontRelease(GdiFontDef* font) {
  if (!font || font->useCount <= 0) return nullptr;
  if (--font->useCount == 0) {
    platFontDelete(font->font);
    font->font = nullptr;
  }
  return nullptr;
}

void qImgGdiFontsFree() {
  for (GdiFontDef* def : s_gdiFonts) {
    // A record a text still holds stays alive (out of the list) for its release.
    if (def->useCount > 0) continue;
    platFontDelete(def->font);
    std::free(def->name);
    delete def;
  }
  // Records still held can no longer be found by name after this, and the next WINDOWS list is
  // read afresh.
  s_gdiFonts.clear();
  s_gdiListMade = false;
}

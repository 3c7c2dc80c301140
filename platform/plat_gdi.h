// Text of the host: TrueType fonts made from a font description (face name,
// character or cell height, width, weight, italic, pitch and family), read back
// to be duplicated, measured (metrics, extents, the rectangle of a laid-out
// text) and drawn without anti-aliasing into 16-bit pixels of a given format.
// Texts are 8-bit Windows code-page (1252) characters. Face names map onto the
// installed DejaVu families; an unknown face gets the sans-serif one. All calls
// are safe from any thread: one lock inside serialises the font engine.
#pragma once
#include <cstdint>

// A font description, laid out as the 60-byte record the data files describe.
struct PlatFontDesc {
  int32_t height;          // < 0: character (em) height; > 0: cell height; 0: the default size
  int32_t width;           // average character width, 0 for the natural width
  int32_t escapement;      // kept, not applied
  int32_t orientation;     // kept, not applied
  int32_t weight;          // 0 default (400), 400 normal, 700 bold; 600 and above draw bold
  uint8_t italic;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t charSet;
  uint8_t outPrecision;
  uint8_t clipPrecision;
  uint8_t quality;
  uint8_t pitchAndFamily;  // low bits PLAT_PITCH_*, high bits PLAT_FAMILY_*
  char faceName[32];       // at most 31 characters, NUL-terminated
};
static_assert(sizeof(PlatFontDesc) == 60);

enum : uint8_t {
  PLAT_PITCH_DEFAULT = 0,
  PLAT_PITCH_FIXED = 1,
  PLAT_PITCH_VARIABLE = 2,
  PLAT_FAMILY_ROMAN = 0x10,
  PLAT_FAMILY_SWISS = 0x20,
  PLAT_FAMILY_MODERN = 0x30,
  PLAT_OUT_TT_PRECIS = 4,
  PLAT_CLIP_DEFAULT_PRECIS = 0,
  PLAT_DRAFT_QUALITY = 1,
  PLAT_ANSI_CHARSET = 0,
};

// Font creation failures (platTextLastError).
enum : uint32_t {
  PLAT_TEXT_OK = 0,
  PLAT_TEXT_BAD_DESCRIPTION = 0x57,   // a size outside what the font engine draws
  PLAT_TEXT_NO_FONT_FILE = 0x2,       // no installed font file could be opened
  PLAT_TEXT_ENGINE_FAILURE = 0x1F,    // the font engine refused the font
};

struct PlatFont;

// The fonts every program has without creating them; never deleted.
enum PlatStockFont {
  PLAT_STOCK_OEM_FIXED,   // fixed pitch, 12 pixels high
  PLAT_STOCK_ANSI_FIXED,
  PLAT_STOCK_ANSI_VAR,
  PLAT_STOCK_SYSTEM,
};

// A new font, or null with the reason in platTextLastError (of the calling thread).
PlatFont* platFontCreate(const PlatFontDesc& desc);
PlatFont* platFontStock(PlatStockFont which);
// Null and stock fonts are ignored.
void platFontDelete(PlatFont* font);
// The description the font was made from (a stock font's own one); false for null.
bool platFontDescribe(const PlatFont* font, PlatFontDesc* out);
// The installed file a font draws with ("" for null).
const char* platFontFile(const PlatFont* font);
uint32_t platTextLastError();

struct PlatTextMetrics {
  int height;            // ascent + descent: the line height of drawn text
  int ascent;            // baseline below the cell top
  int descent;
  int internalLeading;   // height - character height
  int externalLeading;   // space the font suggests between lines
  int aveCharWidth;
  int maxCharWidth;
};
bool platTextMetrics(const PlatFont* font, PlatTextMetrics* out);

// The advance width of count characters (-1: up to the NUL) and the line
// height; no line breaks, no prefix rule.
bool platTextExtent(const PlatFont* font, const char* text, int count, int* width, int* height);

// Pixels to draw into: 16-bit, rows `pitch` bytes apart, colours packed by
// truncation into the three masks.
struct PlatTextSurface {
  uint16_t* pixels;
  int width, height;
  int pitch;
  uint32_t redMask, greenMask, blueMask;
};

enum { PLAT_BK_TRANSPARENT = 1, PLAT_BK_OPAQUE = 2 };

// What a draw uses: the target (null: measure only), the font (null: the
// system stock font), colours as 0x00BBGGRR and the background mode, which
// fills the cells of each drawn line with the background colour when opaque.
struct PlatTextContext {
  const PlatTextSurface* surface = nullptr;
  const PlatFont* font = nullptr;
  uint32_t textColour = 0x000000;
  uint32_t backColour = 0xFFFFFF;
  int backMode = PLAT_BK_OPAQUE;
};

struct PlatTextRect {
  int32_t left, top, right, bottom;   // right and bottom exclusive
};

// Layout flags of platTextDraw.
enum : unsigned {
  PLAT_DT_LEFT = 0x0,
  PLAT_DT_CENTER = 0x1,
  PLAT_DT_RIGHT = 0x2,
  PLAT_DT_WORDBREAK = 0x10,     // break lines between words to fit the rectangle's width
  PLAT_DT_SINGLELINE = 0x20,    // line breaks are not obeyed
  PLAT_DT_CALCRECT = 0x400,     // measure only: right and bottom become the text's
  PLAT_DT_NOPREFIX = 0x800,     // '&' is an ordinary character
};

// Lays a text (count characters, -1: up to the NUL) out in the rectangle and
// draws it, clipped to the rectangle and the surface; with PLAT_DT_CALCRECT the
// rectangle gets the text's width and height instead and nothing is drawn.
// Lines are the font's height apart; '\n', '\r' and "\r\n" end a line unless
// single-line. Without PLAT_DT_NOPREFIX "&&" shows '&' and a single '&'
// underlines the next character. Returns the height of the text, 0 on failure.
int platTextDraw(const PlatTextContext& dc, const char* text, int count, PlatTextRect* rect, unsigned format);

// Text elements: bitmap-font strings, GDI texts cached in their own 16-bit
// surface (rendered under the process-wide text lock through the video layer's
// shared text picture, with shadow, opaque background, word wrap, maximum
// width and a per-line vertical gradient), flashing texts, scrolling text boxes
// and the in-flight message ticker.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoDText.h"
#include "qVideo.h"

namespace {

// Twenty per channel stays nonzero in 16 bits (20 >> 3 is 2), so the shadow cannot be confused
// with pixel 0, which ClearSurface fills with and Draw gives qRndrBlit as its transparent colour.
constexpr uint32_t kShadowColour = q2DRGB(20, 20, 20);
constexpr uint32_t kShadowBackground = q2DRGB(32, 0, 0);

// The destination must hold Q2D_TEXT_SIZE bytes. Longer text is cut and still terminated, and null
// becomes an empty string. The two buffers must not overlap, because snprintf leaves that
// undefined.
void CopyText(char* to, const char* from) {
  std::snprintf(to, Q2D_TEXT_SIZE, "%s", from ? from : "");
}

// 0x00RRGGBB (the fonts file) to 0x00BBGGRR.
uint32_t ColorRefOf(uint32_t rgb) {
  // For example, 0x00112233 becomes 0x00332211: the outer bytes change places and the middle one
  // stays.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

uint8_t Red(uint32_t c) { return c & 0xFF; }
uint8_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint8_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }

PlatFontDesc Description(const char* face, int height, int weight, int width, int italic, int charSet,
                         int pitchAndFamily) {
  PlatFontDesc d{};
  // Follows the GDI convention, in which a negative height asks for a character height rather than
  // a cell height that includes internal leading.
  d.height = -height;
  d.width = width;
  d.weight = weight;
  d.italic = static_cast<uint8_t>(italic ? 1 : 0);
  d.charSet = static_cast<uint8_t>(charSet);
  d.outPrecision = PLAT_OUT_TT_PRECIS;
  d.clipPrecision = PLAT_CLIP_DEFAULT_PRECIS;
  d.quality = PLAT_DRAFT_QUALITY;
  d.pitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
  std::snprintf(d.faceName, sizeof d.faceName, "%s", face ? face : "");
  return d;
}

void ReportFontFailure() { Q_TRACE("Cannot get requested font (WinErrCode: 0x%08X)", platTextLastError()); }

// The font a text draws with: its own, else the system font.
const PlatFont* DrawingFont(const PlatFont* font) { return font ? font : platFontStock(PLAT_STOCK_SYSTEM); }

// The pixels are 16-bit, hence two bytes for each. A missing image or one without pixels is
// accepted, so Render can call this before a surface exists.
void ClearSurface(ImageRecord* image) {
  if (image && image->pixels) std::memset(image->pixels, 0, static_cast<size_t>(image->pixelCount) * 2);
}

// Returns null if either the record or its pixels cannot be allocated; in the second case the
// record is freed first. The rows are packed without padding, which ApplyGradient relies on when
// it steps by the image width.
ImageRecord* NewSurface(int width, int height) {
  ImageRecord* image = qImgNew();
  if (!image) return nullptr;
  qImgSetSize(image, width, height);
  void* pixels = std::calloc(static_cast<size_t>(width) * height, 2);
  if (!pixels) {
    qImgFree(image);
    return nullptr;
  }
  qImgSetPixels(image, pixels, nullptr);
  qImgSetFlags(image, Q_IMG_16BIT | Q_IMG_TRANSPARENT | Q_IMG_OWNS_PIXELS);
  return image;
}

}  // namespace

// Recursive, so a thread that already holds the lock can still reach Render, which takes it again.
// The local static is built on first use and therefore works during static initialisation too.
std::recursive_mutex& q2DTextMutex() {
  static std::recursive_mutex s_mutex;
  return s_mutex;
}

// ---------------------------------------------------------------------------
// CQ2DString

CQ2DString::CQ2DString(const char* text, int x, int y, int bitmapFont) : CQ2DElement(x, y), m_font(bitmapFont) {
  CopyText(m_text, text);
  CQ2DElement::Invalidate();
}

// A null format only empties the text, without recentring or invalidating. Otherwise the result is
// formatted straight into m_text and cut to its size, so no argument may point into m_text.
void CQ2DString::Printf(const char* format, ...) {
  if (!format) {
    m_text[0] = '\0';
    return;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_text, sizeof m_text, format, args);
  va_end(args);
  if (m_centre) Recentre();
  Invalidate();
}

void CQ2DString::TextExtent(int* width, int* height) const {
  int w = 0, h = 0;
  qImgTextExtent(m_text, m_font, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

// Recentre measures through this method, and CQ2DText has its own version for GDI fonts. Draw and
// HitTest here use TextExtent directly.
void CQ2DString::MeasureText(int* width, int* height) { TextExtent(width, height); }

void CQ2DString::Recentre() {
  int w = 0, h = 0;
  MeasureText(&w, &h);
  // With limits 100 and 300 and a width of 50, x becomes 100 + (300 - 50 - 100) / 2 = 175. A text
  // wider than the span sticks out on both sides: a width of 260 gives 70.
  m_x = m_centreLeft + (m_centreRight - w - m_centreLeft) / 2;
  if (m_background) m_restore = {m_x, m_y, m_x + w, m_y + h};
}

void CQ2DString::Draw() {
  // Erasing comes before the empty test so that a string which has just been cleared still wipes
  // what it drew earlier.
  Erase();
  if (!m_text[0]) return;
  int w = 0;
  // m_x is the anchor, not always the left edge. With m_x at 320 and a width of 100, a centred
  // string starts at 270 and a right-aligned one at 220.
  if (m_align != Q2D_ALIGN_LEFT) {
    TextExtent(&w, nullptr);
    if (m_align == Q2D_ALIGN_CENTRE) w /= 2;
  }
  qRndrDrawText(m_text, m_x - w, m_y, m_font);
}

void CQ2DString::SetBackground(ImageRecord* surface, const RenderRect* rect) {
  CQ2DElement::SetBackground(surface, rect);
  Invalidate();
}

int CQ2DString::HitTest(int x, int y) {
  if (IsHidden()) return 0;
  int w = 0, h = 0;
  TextExtent(&w, &h);
  // All four edges count as inside, unlike CQ2DText::HitTest, which leaves out the right and
  // bottom ones.
  return x >= m_x && x <= m_x + w && y >= m_y && y <= m_y + h;
}

// ---------------------------------------------------------------------------
// CQ2DText

CQ2DText::CQ2DText(const char* text, int x, int y) : CQ2DString(text, x, y, 0) {
  m_gdiFont = platFontStock(PLAT_STOCK_OEM_FIXED);
  // Starting with both buffers equal makes StoreText treat the constructor's text, set again, as
  // no change.
  CopyText(m_lastText, m_text);
}

CQ2DText::CQ2DText(const CQ2DText& other) : CQ2DString(other) { CopySettings(other); }

CQ2DText& CQ2DText::operator=(const CQ2DText& other) {
  if (this == &other) return *this;
  CQ2DString::operator=(other);
  // The old font must go before CopySettings, which overwrites both font pointers without
  // releasing them. The self-assignment test above matters for the same reason: the source's font
  // would be gone before it was copied.
  ReleaseFont();
  CopySettings(other);
  return *this;
}

CQ2DText::~CQ2DText() {
  ReleaseFont();
  qImgFree(m_surface);
}

// Copies the settings but not the rendered surface; m_reRender makes the target draw its own.
// Whatever font the target holds must already have been released.
void CQ2DText::CopySettings(const CQ2DText& other) {
  CopyText(m_text, other.m_text);
  CopyText(m_lastText, other.m_lastText);
  m_topColour = other.m_topColour;
  m_bottomColour = other.m_bottomColour;
  m_align = other.m_align;
  m_shadow = other.m_shadow;
  m_shadowDx = other.m_shadowDx;
  m_shadowDy = other.m_shadowDy;
  m_bkMode = other.m_bkMode;
  m_bkColour = other.m_bkColour;
  m_wrap = other.m_wrap;
  m_wrapRect = other.m_wrapRect;
  m_maxWidth = other.m_maxWidth;
  m_renderedWidth = m_renderedHeight = 0;
  m_renderRect = {};
  m_engineFont = nullptr;
  m_gdiFont = nullptr;
  // An engine font record is shared by acquiring it again, while a plain handle is duplicated from
  // its description. Each text can then release or delete its font without affecting the other.
  if (other.m_engineFont) {
    m_engineFont = qImgGdiFontAcquire(other.m_engineFont);
    m_gdiFont = m_engineFont->font;
  } else if (other.m_gdiFont) {
    PlatFontDesc desc{};
    if (platFontDescribe(other.m_gdiFont, &desc)) m_gdiFont = platFontCreate(desc);
    if (!m_gdiFont) ReportFontFailure();
  }
  m_reRender = 1;
}

// With an engine record, m_gdiFont merely borrows the record's font, so the record is released and
// the handle is not deleted. Without one, the handle belongs to this text.
void CQ2DText::ReleaseFont() {
  if (m_engineFont) {
    m_engineFont = qImgGdiFontRelease(m_engineFont);
  } else {
    platFontDelete(m_gdiFont);
  }
  m_gdiFont = nullptr;
}

// The cached surface does not depend on the position, so moving the text needs no new render.
void CQ2DText::SetPosition(int x, int y) {
  m_x = x;
  m_y = y;
}

void CQ2DText::SetBackground(ImageRecord* surface, const RenderRect* rect) {
  CQ2DElement::SetBackground(surface, rect);
  Invalidate();
}

// Marks the cached surface stale as well as invalidating the element. Setters that write
// m_reRender alone do only the first half.
void CQ2DText::Invalidate() {
  m_reRender = 1;
  CQ2DElement::Invalidate();
}

// Null switches wrapping off and leaves the old rectangle stored but unused.
void CQ2DText::SetWrapRect(const RenderRect* rect) {
  m_wrap = rect != nullptr;
  if (rect) m_wrapRect = *rect;
  m_reRender = 1;
}

// PLAT_DT_CALCRECT only computes the rectangle, so the context needs no surface. The result is for
// a single line and ignores wrapping, shadow and maximum width.
void CQ2DText::MeasureText(int* width, int* height) {
  PlatTextContext dc;
  dc.font = m_gdiFont;
  PlatTextRect r{0, 0, 0, 0};
  platTextDraw(dc, m_text, -1, &r, PLAT_DT_SINGLELINE | PLAT_DT_CALCRECT);
  if (width) *width = r.right - r.left;
  if (height) *height = r.bottom - r.top;
}

void CQ2DText::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void CQ2DText::VPrintf(const char* format, va_list args) {
  if (!format) {
    SetText(nullptr);
    return;
  }
  // Formatting into a local buffer lets arguments point at the current m_text, and leaves the
  // comparison with the previous text to StoreText.
  char text[Q2D_TEXT_SIZE];
  std::vsnprintf(text, sizeof text, format, args);
  StoreText(text);
}

void CQ2DText::SetText(const char* text) {
  if (!text) {
    // Cleared without invalidating; the next text is new whatever it was before.
    m_text[0] = '\0';
    m_lastText[0] = '\0';
    m_reRender = 1;
    return;
  }
  StoreText(text);
}

void CQ2DText::StoreText(const char* text) {
  CopyText(m_text, text);
  // Setting the same text repeatedly costs no render. The comparison is made after the copy, so
  // two long texts that differ only beyond the cut count as equal.
  if (std::strcmp(m_text, m_lastText) == 0) return;
  if (m_centre) Recentre();
  Invalidate();
  CopyText(m_lastText, m_text);
}

PlatFont* CQ2DText::GetFont() { return m_gdiFont; }

void CQ2DText::SetFont(const char* face, int height, int weight, int width, int italic, int charSet,
                       int pitchAndFamily) {
  ReleaseFont();
  m_gdiFont = platFontCreate(Description(face, height, weight, width, italic, charSet, pitchAndFamily));
  // On failure m_gdiFont stays null, and Render then takes its metrics from the system font
  // through DrawingFont.
  if (!m_gdiFont) ReportFontFailure();
  m_reRender = 1;
}

// The record supplies more than the typeface: its colours, shadow and alignment replace the text's
// own, and the shadow offset goes back to one pixel up and left. A null record changes nothing.
void CQ2DText::SetEngineFont(GdiFontDef* record) {
  if (!record) return;
  ReleaseFont();
  m_engineFont = qImgGdiFontAcquire(record);
  m_gdiFont = record->font;
  m_topColour = ColorRefOf(record->colour);
  m_bottomColour = ColorRefOf(record->gradient);
  m_shadow = record->shadow;
  m_align = record->align;
  m_shadowDx = m_shadowDy = -1;
  m_reRender = 1;
}

// Builds a separate font from the handle's description, so the caller keeps ownership of the
// handle passed in.
void CQ2DText::SetFontFromHandle(const PlatFont* font) {
  ReleaseFont();
  PlatFontDesc desc{};
  if (platFontDescribe(font, &desc)) m_gdiFont = platFontCreate(desc);
  if (!m_gdiFont) ReportFontFailure();
  m_reRender = 1;
}

void CQ2DText::SetColors(uint32_t top, uint32_t bottom) {
  // The colours are baked into the cached pixels, so any real change forces a render and an
  // unchanged pair must not.
  if (top == m_topColour && bottom == m_bottomColour) return;
  m_topColour = top;
  m_bottomColour = bottom;
  m_reRender = 1;
}

void CQ2DText::RenderIfNeeded() {
  if (m_reRender) Render();
}

const char* CQ2DText::GetText() {
  RenderIfNeeded();
  return m_lastText;
}

// This is the height of the whole rendered block, including room for the shadow and, with
// wrapping, the full wrap rectangle, less the external leading found by the last render.
int CQ2DText::GetLineHeight() {
  RenderIfNeeded();
  return m_renderedHeight - m_externalLeading;
}

void CQ2DText::GetRect(RenderRect* out) {
  if (!out) return;
  // Must come before m_renderedWidth is read, because it may render and so change that width.
  const int lineHeight = GetLineHeight();
  *out = {m_x, m_y, m_x + m_renderedWidth, m_y + lineHeight};
}

int CQ2DText::HitTest(int x, int y) {
  if (IsHidden() || x < m_x || y < m_y) return 0;
  const int lineHeight = GetLineHeight();
  return x < m_x + m_renderedWidth && y < m_y + lineHeight;
}

// The rectangle is relative to the text's origin, not the page. A count below 1 measures "W" to
// get a usable height and then sets the width to zero; a count past the end is limited, so 9 on
// "HELLO" measures 5 characters.
bool CQ2DText::MeasurePrefix(int count, RenderRect* out) {
  if (!out) return false;
  PlatTextContext dc;
  dc.font = m_gdiFont;
  PlatTextRect r{0, 0, 0, 0};
  const int length = static_cast<int>(std::strlen(m_text));
  const bool empty = count < 1;
  const int measured = empty ? platTextDraw(dc, "W", 1, &r, PLAT_DT_SINGLELINE | PLAT_DT_CALCRECT)
                             : platTextDraw(dc, m_text, std::min(count, length), &r, PLAT_DT_SINGLELINE | PLAT_DT_CALCRECT);
  if (empty) r.right = r.left;
  *out = {r.left, r.top, r.right, r.bottom};
  return measured > 0;
}

void CQ2DText::UpdateExtent() {
  if (m_wrap) {
    // The wrap rectangle's right and bottom are taken as distances from the element's position,
    // because the surface is blitted from the picture's origin.
    m_restore = {m_x, m_y, m_x + m_wrapRect.right, m_y + m_wrapRect.bottom};
    return;
  }
  int w = 0, h = 0;
  MeasureText(&w, &h);
  const RenderRect old = m_restore;
  int left = old.left;
  // The new extent keeps the old anchor. If the old one ran from 100 to 200 and the new width is
  // 40, a centred text takes 130 to 170 and a right-aligned one 160 to 200.
  if (m_align == Q2D_ALIGN_CENTRE)
    left = (old.left + old.right) / 2 - w / 2;
  else if (m_align == Q2D_ALIGN_RIGHT)
    left = old.right - w;
  m_restore = {left, old.top, left + w, old.top + h};
  if (m_shadow) {
    m_restore.right += std::abs(m_shadowDx);
    m_restore.bottom += std::abs(m_shadowDy);
  }
}

void CQ2DText::Render() {
  std::lock_guard<std::recursive_mutex> lock(q2DTextMutex());
  // Cleared before any work, so a render that fails is not tried again on every draw, only after
  // the next change.
  m_reRender = 0;
  if (!m_text[0]) {
    m_renderRect = {};
    m_renderedWidth = m_renderedHeight = 0;
    return;
  }

  // The rectangle the text takes: the wrap rectangle, or the measured line.
  PlatTextContext dc;
  dc.font = m_gdiFont;
  PlatTextRect rect{0, 0, 0, 0};
  unsigned format = PLAT_DT_SINGLELINE;
  bool measured = true;
  if (m_wrap) {
    // Wrapped text is not measured: the rendered size is the wrap rectangle itself, however little
    // of it the words fill.
    rect = {m_wrapRect.left, m_wrapRect.top, m_wrapRect.right, m_wrapRect.bottom};
    format = PLAT_DT_WORDBREAK;
  } else {
    measured = platTextDraw(dc, m_text, -1, &rect, format | PLAT_DT_CALCRECT) > 0;
  }
  // The surface starts at the picture's origin, so the rectangle may not start left of or above it.
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  // Makes room for the offset copy. This precedes the limits below, so the shadow counts towards
  // both the blit limit and m_maxWidth.
  if (m_shadow) {
    rect.right += std::abs(m_shadowDx);
    rect.bottom += std::abs(m_shadowDy);
  }
  rect.right = std::min(rect.right, rect.left + int(Q_RNDR_MAX_BLIT));
  rect.bottom = std::min(rect.bottom, rect.top + int(Q_RNDR_MAX_BLIT));
  int width = rect.right - rect.left;
  // Zero or less means no maximum. A line that is too wide is cut at the right edge, not wrapped.
  if (m_maxWidth > 0 && m_maxWidth < width) {
    width = m_maxWidth;
    rect.right = rect.left + width;
  }
  const int height = rect.bottom - rect.top;
  if (!measured || width <= 0 || height <= 0) {
    m_renderedWidth = m_renderedHeight = 0;
    m_renderRect = {};
    ClearSurface(m_surface);
    return;
  }
  m_renderedWidth = width;
  m_renderedHeight = height;
  m_renderRect = {rect.left, rect.top, rect.right, rect.bottom};

  // The surface is kept while it is large enough and replaced by one of exactly the needed size
  // otherwise. At 120 by 16, a text of 80 by 16 reuses it and one of 130 by 16 does not. It spans
  // from the origin to right and bottom, not just the text's width and height.
  if (!m_surface || m_surface->width < rect.right || m_surface->height < rect.bottom) {
    qImgFree(m_surface);
    m_surface = NewSurface(rect.right, rect.bottom);
    if (!m_surface) return;
  }
  // A reused surface still holds the previous text, which may have been longer.
  ClearSurface(m_surface);

  QVidGdiDC* gdi = nullptr;
  if (g_videoDriver.getGdiDC && g_videoDriver.getGdiDC(m_surface, &gdi) && gdi && gdi->pixels) {
    // Only the part of the shared picture that was cleared for this surface is drawn in.
    const PlatTextSurface target{gdi->pixels, std::min<int>(gdi->width, m_surface->width),
                                 std::min<int>(gdi->height, m_surface->height), gdi->pitch,
                                 gdi->redMask, gdi->greenMask, gdi->blueMask};
    // The context points at a local of this block and must not be used for drawing after it.
    dc.surface = &target;
    PlatTextRect textRect = rect;
    if (m_shadow) {
      PlatTextRect shadowRect = rect;
      // Whichever copy lies further right or down is moved, so neither starts before the
      // rectangle. With offsets of -1 the shadow stays at the origin and the text moves to 1, 1;
      // with positive offsets the shadow moves instead.
      const int dx = m_shadowDx, dy = m_shadowDy;
      (dx > 0 ? shadowRect.left : textRect.left) += std::abs(dx);
      (dx > 0 ? shadowRect.right : textRect.right) += std::abs(dx);
      (dy > 0 ? shadowRect.top : textRect.top) += std::abs(dy);
      (dy > 0 ? shadowRect.bottom : textRect.bottom) += std::abs(dy);
      // The shadow is drawn first so that the text lands on top where they overlap.
      dc.textColour = kShadowColour;
      dc.backMode = m_bkMode == Q2D_BK_OPAQUE ? PLAT_BK_OPAQUE : PLAT_BK_TRANSPARENT;
      dc.backColour = kShadowBackground;
      platTextDraw(dc, m_text, -1, &shadowRect, format);
    }
    // For a gradient the glyphs are drawn in pure white, which ApplyGradient then looks for and
    // replaces. The dark shadow does not match and keeps its colour.
    dc.textColour = m_topColour == m_bottomColour ? m_topColour : q2DRGB(255, 255, 255);
    dc.backMode = m_bkMode == Q2D_BK_OPAQUE ? PLAT_BK_OPAQUE : PLAT_BK_TRANSPARENT;
    dc.backColour = m_bkColour;
    platTextDraw(dc, m_text, -1, &textRect, format);
    // Has to happen before ApplyGradient, which works on the surface's own pixels.
    if (g_videoDriver.copyGdiText) g_videoDriver.copyGdiText(m_surface);
  }

  PlatTextMetrics tm{};
  if (!platTextMetrics(DrawingFont(m_gdiFont), &tm)) return;
  m_externalLeading = tm.externalLeading;
  if (m_topColour != m_bottomColour) ApplyGradient(tm);
}

// Recolours white pixels row by row, starting over at each text line. With height 16, ascent 13,
// internal leading 3 and no external leading, the period is 16 and the span 10: rows 0 to 3 get
// the top colour, row 8 an even mix, rows 13 to 15 the bottom colour, and row 19 is the top colour
// again. Needs a valid m_surface and is called with the text lock held.
void CQ2DText::ApplyGradient(const PlatTextMetrics& tm) {
  const uint16_t white = static_cast<uint16_t>(qVidPackRGB(255, 255, 255));
  const int period = tm.height + tm.externalLeading;
  const int span = tm.ascent - tm.internalLeading;
  // Rows of the surface above the text itself belong to the shadow.
  const int textTop = m_shadow && m_shadowDy < 0 ? -m_shadowDy : 0;
  auto* px = static_cast<uint16_t*>(m_surface->pixels);
  for (int i = 0; i < m_surface->height; ++i) {
    // The two guards avoid dividing by zero with degenerate metrics; a span of zero or less gives
    // the bottom colour throughout.
    const int r = period > 0 ? (i - textTop) % period : 0;
    const float t = span > 0 ? float(r - tm.internalLeading) / float(span) : 1.0f;
    uint32_t c = m_topColour;
    if (t > 0.999f) {
      c = m_bottomColour;
    } else if (t >= 0.001f) {
      auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>((1.0f - t) * a + t * b); };
      c = q2DRGB(mix(Red(m_topColour), Red(m_bottomColour)), mix(Green(m_topColour), Green(m_bottomColour)),
                 mix(Blue(m_topColour), Blue(m_bottomColour)));
    }
    const uint16_t pixel = static_cast<uint16_t>(qVidPackRGB(Red(c), Green(c), Blue(c)));
    uint16_t* row = px + static_cast<size_t>(i) * m_surface->width;
    for (int x = 0; x < m_surface->width; ++x)
      if (row[x] == white) row[x] = pixel;
  }
}

void CQ2DText::Draw() {
  RenderIfNeeded();
  if (!m_surface) return;
  if (m_align == Q2D_ALIGN_LEFT) {
    Erase();
    qRndrBlit(m_surface, m_x, m_y, 0, &m_renderRect);
    return;
  }
  int w = m_renderedWidth;
  int b = m_restore.right - m_restore.left;
  if (m_align == Q2D_ALIGN_CENTRE) {
    w /= 2;
    b /= 2;
  }
  // m_x is the anchor here, so it is moved to the left edge of the restore area just for Erase and
  // then put back. Centred at 320 with a restore width of 120 and a text width of 100, it erases
  // from 260 and blits at 270.
  const int x = m_x;
  m_x = x - b;
  Erase();
  m_x = x;
  qRndrBlit(m_surface, x - w, m_y, 0, &m_renderRect);
}

// ---------------------------------------------------------------------------
// CQ2DFlashText

CQ2DFlashText::CQ2DFlashText(const char* text, int x, int y) : CQ2DText(text, x, y) {}

// Swapping twice brings the original colours back, which is what StopFlash depends on.
void CQ2DFlashText::SwapColours() {
  std::swap(m_topColour, m_topColour2);
  std::swap(m_bottomColour, m_bottomColour2);
  m_reRender = 1;
}

// Drawing happens inside the update. The lifetime is handled first, so a text that expires in this
// step is hidden and not drawn again.
int CQ2DFlashText::Update(float dt) {
  if (IsHidden()) return 0;
  if (m_flags & Q2D_TIMED) {
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f) SetVisible(0);
  }
  if (!m_flashActive || IsHidden()) {
    if (!IsHidden()) Draw();
    return 0;
  }
  m_flashTimer -= dt;
  switch (m_flashMode) {
    case Q2D_FLASH_BLINK:
      StepBlink();
      // Nothing is drawn in the off phase.
      if (m_phase == 1) Draw();
      break;
    case Q2D_FLASH_COLOUR:
      if (m_flashTimer < 0.0f) {
        // Restarts a full half period and drops the overshoot, whereas StepBlink carries it over.
        m_flashTimer = m_halfPeriod;
        m_phase = -m_phase;
        SwapColours();
      }
      Draw();
      break;
    default:
      Draw();
      StepBlink();
      break;
  }
  return 0;
}

void CQ2DFlashText::StepBlink() {
  if (m_flashTimer >= 0.0f) return;
  // Adding keeps the rhythm even: with a half period of 0.5, a timer at -0.05 becomes 0.45. The
  // phase flips at most once per call, however long the step was.
  m_flashTimer += m_halfPeriod;
  m_phase = -m_phase;
  m_reRender = 1;
}

void CQ2DFlashText::SetFontFromHandle(const PlatFont* font) { CQ2DText::SetFontFromHandle(font); }

void CQ2DFlashText::StartBlink(float period) {
  // Calling this every frame does not restart a running blink, but a new period is ignored too
  // until StopFlash.
  if (m_flashActive && m_flashMode == Q2D_FLASH_BLINK) return;
  // The period covers one on and one off phase, so 1.0 gives half a second of each. Zero or less
  // keeps the previous value.
  if (period > 0.0f) m_halfPeriod = period / 2.0f;
  m_flashMode = Q2D_FLASH_BLINK;
  m_flashActive = 1;
  m_flashTimer = m_halfPeriod;
  m_phase = 1;
}

void CQ2DFlashText::StartColourFlash(uint32_t colour, float period) {
  if (m_flashActive && m_flashMode == Q2D_FLASH_COLOUR) return;
  // Both alternate colours are the same, so the flash phase is a flat colour even when the text
  // normally has a gradient.
  m_topColour2 = m_bottomColour2 = colour;
  if (period > 0.0f) m_halfPeriod = period / 2.0f;
  m_flashMode = Q2D_FLASH_COLOUR;
  m_flashActive = 1;
  m_flashTimer = m_halfPeriod;
  m_phase = 1;
}

void CQ2DFlashText::StopFlash() {
  // In phase -1 the flash colours are the current ones and must be swapped back. This has to come
  // before the mode and phase are reset, since it tests both.
  if (m_flashMode == Q2D_FLASH_COLOUR && m_phase == -1) SwapColours();
  m_flashMode = Q2D_FLASH_NONE;
  m_flashActive = 0;
  m_phase = 1;
}

// ---------------------------------------------------------------------------
// CQ2DTextBox

CQ2DTextBox::CQ2DTextBox(int lineCount) : CQ2DText("W", 0, 0) {
  for (int i = 0; i < lineCount; ++i) {
    auto* line = new CQ2DFlashText();
    line->SetVisible(0);
    m_lines.push_back(line);
  }
  SetVisible(1);
}

CQ2DTextBox::~CQ2DTextBox() {
  for (CQ2DFlashText* line : m_lines) delete line;
}

CQ2DFlashText* CQ2DTextBox::GetLine(int index) {
  return index >= 0 && index < GetLineCount() ? m_lines[static_cast<size_t>(index)] : nullptr;
}

// The spacing comes from the box's own font, so this must run again after a change of font or
// position. At y 100 with a line height of 16, the lines sit at 100, 116 and 132.
void CQ2DTextBox::StackLines() {
  const int lineHeight = GetLineHeight();
  for (int i = 0; i < GetLineCount(); ++i) m_lines[static_cast<size_t>(i)]->SetPosition(m_x, m_y + i * lineHeight);
}

void CQ2DTextBox::SetPosition(int x, int y) {
  m_x = x;
  m_y = y;
  StackLines();
}

void CQ2DTextBox::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void CQ2DTextBox::VPrintf(const char* format, va_list args) {
  if (CQ2DFlashText* line = GetCurrentLine()) {
    line->VPrintf(format, args);
    line->SetVisible(1);
  }
  // Moves on straight after writing, so a full box scrolls at once and keeps its last line empty
  // for the next text. With three lines holding A and B, printing C leaves B, C and a blank.
  NewLine();
}

void CQ2DTextBox::NewLine() {
  const int count = GetLineCount();
  if (count == 0) return;
  if (++m_currentLine >= count) {
    // Going from the top down reads each line before it is overwritten. Only the text moves;
    // colours, fonts and visibility stay with their line.
    for (int i = 0; i + 1 < count; ++i) m_lines[static_cast<size_t>(i)]->SetText(m_lines[static_cast<size_t>(i) + 1]->m_text);
    m_lines.back()->SetText("");
    m_currentLine = count - 1;
  }
  Invalidate();
}

void CQ2DTextBox::SetFont(const char* face, int height, int weight, int width, int italic, int charSet,
                          int pitchAndFamily) {
  // The box takes the font as well as its lines, because its line height decides the stacking.
  CQ2DText::SetFont(face, height, weight, width, italic, charSet, pitchAndFamily);
  for (CQ2DFlashText* line : m_lines) line->SetFont(face, height, weight, width, italic, charSet, pitchAndFamily);
  StackLines();
}

CQ2DFlashText* CQ2DTextBox::GetCurrentLine() { return GetLine(m_currentLine); }

const char* CQ2DTextBox::GetCurrentText() {
  CQ2DFlashText* line = GetCurrentLine();
  return line ? line->m_text : "";
}

void CQ2DTextBox::SetCurrentText(const char* text) {
  if (CQ2DFlashText* line = GetCurrentLine()) {
    line->SetVisible(1);
    line->SetText(text);
  }
}

void CQ2DTextBox::ClearLines() {
  for (CQ2DFlashText* line : m_lines) {
    line->SetText("");
    // Cleared lines stay hidden until VPrintf or SetCurrentText writes to them.
    line->SetVisible(0);
  }
  m_currentLine = 0;
}

int CQ2DTextBox::GetTotalHeight() { return GetLineHeight() * GetLineCount(); }

int CQ2DTextBox::Update(float dt) {
  if (IsHidden()) return 0;
  if (m_flags & Q2D_TIMED) {
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f) {
      SetVisible(0);
      return 0;
    }
  }
  // The lines draw themselves in their own Update, so hiding the box stops them from appearing
  // without touching their visibility.
  for (CQ2DFlashText* line : m_lines) line->Update(dt);
  return 0;
}

// ---------------------------------------------------------------------------
// CQ2DMessageLines

CQ2DMessageLines::CQ2DMessageLines() {
  for (int i = 0; i < LINES; ++i) {
    CQ2DText& line = m_lines[i];
    line.SetColors(q2DRGB(0, 106, 153), q2DRGB(255, 199, 149));
    line.SetFont("Arial", 10, 500, 6, 0, PLAT_ANSI_CHARSET, PLAT_PITCH_VARIABLE);
    // Writing these members directly is enough here because SetFont has just requested a render.
    line.m_shadow = 1;
    line.m_shadowDx = line.m_shadowDy = -1;
    line.SetAlignment(Q2D_ALIGN_CENTRE);
    line.SetPosition(320, 30 + 18 * i);
    line.SetVisible(0);
    Add(&line);
  }
}

// The registered lines are members of this object, so they are taken out before they are
// destroyed.
CQ2DMessageLines::~CQ2DMessageLines() { RemoveAll(); }

CQ2DText* CQ2DMessageLines::Push(const char* text, float seconds) {
  const char* message = text ? text : "";
  SetActive(1);
  // Repeating the newest message only renews its lifetime. If the first line is hidden, nothing
  // needs to move down.
  if (!m_lines[0].IsHidden() && std::strcmp(m_lines[0].m_text, message) != 0) {
    // Working from the bottom up copies each line before it is replaced, and the message in the
    // last line is lost if the one above is visible. The remaining lifetime and the colours travel
    // with the text.
    for (int i = LINES - 1; i >= 1; --i) {
      CQ2DText& above = m_lines[i - 1];
      if (above.IsHidden()) continue;
      above.SetVisible(0);
      CQ2DText& line = m_lines[i];
      line.SetText(above.m_text);
      line.SetLifetime(above.m_lifetime);
      line.SetColors(above.m_topColour, above.m_bottomColour);
      line.SetVisible(1);
    }
  }
  CQ2DText& first = m_lines[0];
  first.SetLifetime(seconds);
  // The message goes in as an argument, so percent signs in it are shown and not read as
  // formatting.
  first.Printf("%s", message);
  first.SetVisible(1);
  // The line still belongs to the ticker, and the next different message will reuse it.
  return &first;
}

void CQ2DMessageLines::Clear() {
  for (CQ2DText& line : m_lines) {
    line.SetText("");
    line.SetVisible(0);
  }
}

void CQ2DMessageLines::SetFont(const char* face, int height, int weight, int width) {
  for (CQ2DText& line : m_lines) line.SetFont(face, height, weight, width);
}

void CQ2DMessageLines::SetColour(uint32_t top, uint32_t bottom) {
  for (CQ2DText& line : m_lines) line.SetColors(top, bottom);
}

CQ2DMessageLines& q2DMessageTicker() {
  static CQ2DMessageLines s_ticker;
  return s_ticker;
}

CQ2DText* q2DShowMessage(const char* text, float seconds) { return q2DMessageTicker().Push(text, seconds); }

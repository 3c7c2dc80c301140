// Skinned dialogs: definitions read into the look of the dialog and its
// controls, and the controls' drawing decisions.
#include "skin.h"

#include <algorithm>
#include <cstring>

#include "plat_file.h"
#include "plat_overlay.h"
#include "qError.h"
#include "qReader.h"
#include "qTwoDScreen.h"

namespace {

// (a b) pairs of a list of pairs: an outline of points.
std::vector<std::pair<int, int>> ReadPoints(const qRdrNode* list) {
  // An item whose first two entries do not both read as integers is skipped, so the outline can
  // have fewer points than the list has items.
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < q2DItemCount(list); ++i) {
    int x, y;
    const qRdrNode* p = q2DItem(list, i);
    if (q2DItemInt(p, 0, &x) && q2DItemInt(p, 1, &y)) points.emplace_back(x, y);
  }
  return points;
}

bool ReadPair(const qRdrNode* block, const char* key, int* a, int* b) { return q2DGetPair(block, key, a, b); }

// The overlay font's line is 14 pixels.
const int kTextHeight = 14;

void DrawCaption(PlatBitmap* page, int x, int y, int w, int h, const char* caption, const SkinText& t, uint32_t colour) {
  if (!t.draw) return;
  const int width = platOverlayTextWidth(caption);
  // Left and right alignment keep a 2 pixel margin. With w 100 and a caption 40 wide, the text
  // starts at x + 2, x + 30 (centred) or x + 58 (right).
  int left = x + 2;
  if (t.align == SKIN_CENTER) left = x + (w - width) / 2;
  else if (t.align == SKIN_RIGHT) left = x + w - width - 2;
  platOverlayText(page, left + t.dx, y + (h - kTextHeight) / 2 + t.dy, caption, SkinPagePixel(colour));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pictures.

void CMaskedBitmap::Draw(PlatBitmap* page, int x, int y) const {
  if (HasMask()) {
    DrawTransparent(page, x, y);
    return;
  }
  // Starting at -y and -x skips the rows and columns above or left of the page, and the page
  // bounds end the loops: at y = -5 drawing begins with picture row 5.
  for (int r = std::max(0, -y); r < m_picture.height && y + r < page->height; ++r)
    for (int c = std::max(0, -x); c < m_picture.width && x + c < page->width; ++c)
      page->pixels[static_cast<size_t>(y + r) * page->width + x + c] = m_picture.At(c, r);
}

// The page's pixels combined with the picture by XOR, the mask by AND and the
// picture by XOR again: where the mask is white the page stays, where it is
// black the picture shows.
void CMaskedBitmap::DrawTransparent(PlatBitmap* page, int x, int y) const {
  for (int r = std::max(0, -y); r < m_picture.height && y + r < page->height; ++r)
    for (int c = std::max(0, -x); c < m_picture.width && x + c < page->width; ++c) {
      uint32_t& to = page->pixels[static_cast<size_t>(y + r) * page->width + x + c];
      const uint32_t picture = m_picture.At(c, r);
      // Where the mask is smaller than the picture, the missing part counts as black and the
      // picture shows there.
      const uint32_t mask = c < m_mask.width && r < m_mask.height ? m_mask.At(c, r) : 0;
      // Worked on one byte with page 0x12 and picture 0x34: the XOR is 0x26; mask 0xFF keeps it
      // and the second XOR gives back 0x12, while mask 0 leaves 0x34.
      to = ((to ^ picture) & mask) ^ picture;
    }
}

// Both bitmaps are emptied first, so a failed load leaves nothing of the earlier picture. Only the
// picture decides the result; without a mask file the bitmap is simply drawn opaque.
bool CFileBitmap::LoadFromFiles(const char* name) {
  std::string error;
  m_picture = PlatBitmap{};
  m_mask = PlatBitmap{};
  if (!platBitmapLoadBmp(platPathMap((std::string(name) + ".bmp").c_str()).c_str(), &m_picture, &error)) {
    m_picture = PlatBitmap{};
    return false;
  }
  if (!platBitmapLoadBmp(platPathMap((std::string(name) + "M.bmp").c_str()).c_str(), &m_mask, &error))
    m_mask = PlatBitmap{};
  return true;
}

// ---------------------------------------------------------------------------
// Controls.

bool CSkinControl::Configure(int, const qRdrNode* definition, const char* name) {
  // The block is kept as a pointer, not a copy, so it must not be followed once the definition has
  // been freed.
  m_block = name ? q2DFindBlock(q2DFindBlock(definition, "BUTTONS"), name) : nullptr;
  if (!m_block) return false;
  uint32_t colour;
  // A colour that is absent or unreadable leaves the current value in place.
  if (q2DColour(qRdrFind(m_block, "textcolor"), &colour)) m_textColor = colour;
  if (q2DColour(qRdrFind(m_block, "bgcolor"), &colour)) m_bkColor = colour;
  return true;
}

uint32_t SkinPagePixel(uint32_t colour) {
  // Swaps the red and blue bytes and drops the top one: 0x00112233 becomes 0x00332211.
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

SkinPicture SkinChoosePicture(uint32_t state, const bool loaded[4]) {
  // The order sets the priority: a button both focused and disabled shows the focus picture if
  // that is loaded. The up picture is returned without checking that it is loaded, so the caller
  // has to check.
  if ((state & SKIN_SELECTED) && loaded[SKIN_DOWN]) return SKIN_DOWN;
  if ((state & SKIN_FOCUS) && loaded[SKIN_FOCUSED]) return SKIN_FOCUSED;
  if ((state & SKIN_DISABLED) && loaded[SKIN_GREYED]) return SKIN_GREYED;
  return SKIN_UP;
}

SkinText SkinTextLayout(const char* caption, uint32_t style, uint32_t state, int shiftX, int shiftY) {
  SkinText t{caption && caption[0] && caption[0] != '_', SKIN_CENTER, 0, 0};
  // Left is tested first and wins when both style bits are set; the checkbox relies on this when
  // it adds the left bit to whatever style it is given.
  if (style & SKIN_BS_LEFT) t.align = SKIN_LEFT;
  else if (style & SKIN_BS_RIGHT) t.align = SKIN_RIGHT;
  if (state & SKIN_SELECTED) {
    t.dx = shiftX;
    t.dy = shiftY;
  }
  return t;
}

bool CBmpButton::Configure(int id, const qRdrNode* definition, const char* name) {
  if (!CSkinControl::Configure(id, definition, name)) return false;
  // The picture's dimensions are taken before "size" is read, so a size given in the block
  // replaces them.
  if (const char* bitmap = qRdrGetString(m_block, "bitmap"); bitmap && AutoLoad(id, bitmap)) {
    m_width = m_pictures[SKIN_UP].Width();
    m_height = m_pictures[SKIN_UP].Height();
  }
  ReadPair(m_block, "position", &m_x, &m_y);
  ReadPair(m_block, "size", &m_width, &m_height);
  ReadPair(m_block, "selshift", &m_shiftX, &m_shiftY);
  if (const char* font = qRdrGetString(m_block, "fontname")) {
    int size = 0;
    m_fontName = font;
    // Whole points become tenths: a fontsize of 12 is stored as 120.
    if (q2DGetInt(m_block, "fontsize", &size)) m_fontTenths = size * 10;
  }
  if (const char* cursor = qRdrGetString(m_block, "cursor")) m_cursor = cursor;
  m_outline = ReadPoints(qRdrFind(m_block, "outline"));
  return true;
}

bool CBmpButton::AutoLoad(int, const char* baseName) {
  static const char kSuffix[4] = {'U', 'D', 'F', 'X'};
  // For the base name "ok" the first pass reads okU.bmp with the mask okUM.bmp. Failures of the
  // other three are ignored here, since choosing a picture falls back on the up one.
  for (int i = 0; i < 4; ++i) m_pictures[i].LoadFromFiles((std::string(baseName) + kSuffix[i]).c_str());
  return m_pictures[SKIN_UP].IsLoaded();
}

void CBmpButton::DrawPicture(PlatBitmap* page, uint32_t state, int width) const {
  const bool loaded[4] = {m_pictures[0].IsLoaded(), m_pictures[1].IsLoaded(), m_pictures[2].IsLoaded(),
                          m_pictures[3].IsLoaded()};
  // Without an up picture the box is painted in every state, even if pictures for other states
  // were loaded.
  if (loaded[SKIN_UP]) m_pictures[SkinChoosePicture(state, loaded)].Draw(page, m_x, m_y);
  else platOverlayFill(page, {m_x, m_y, width, m_height}, SkinPagePixel(m_bkColor));
}

void CBmpButton::DrawItem(PlatBitmap* page, uint32_t state, const char* caption, uint32_t style) const {
  DrawPicture(page, state, m_width);
  DrawCaption(page, m_x, m_y, m_width, m_height, caption, SkinTextLayout(caption, style, state, m_shiftX, m_shiftY),
              m_textColor);
}

bool CBmpCheckbox::Configure(int id, const qRdrNode* definition, const char* name) {
  if (!CBmpButton::Configure(id, definition, name)) return false;
  uint32_t colour;
  if (q2DColour(qRdrFind(m_block, "selcolor"), &colour)) m_selColor = colour;
  return true;
}

void CBmpCheckbox::DrawItem(PlatBitmap* page, uint32_t state, const char* caption, uint32_t style) const {
  const uint32_t shown = m_checked ? state | SKIN_SELECTED : state;
  // The caption starts 4 pixels after the picture: a picture 20 wide moves it 24 to the right.
  // With no picture the offset is 0, which also makes the fallback box zero wide.
  const int picture = m_pictures[SKIN_UP].IsLoaded() ? m_pictures[SKIN_UP].Width() + 4 : 0;
  DrawPicture(page, shown, picture);
  // Zero shifts keep the caption still when the box is checked or pressed, whatever "selshift"
  // says.
  const SkinText t = SkinTextLayout(caption, style | SKIN_BS_LEFT, shown, 0, 0);
  DrawCaption(page, m_x + picture, m_y, m_width - picture, m_height, caption, t, m_checked ? m_selColor : m_textColor);
}

bool CSkinEdit::Configure(int id, const qRdrNode* definition, const char* name) {
  if (!CSkinControl::Configure(id, definition, name)) return false;
  ReadPair(m_block, "position", &m_x, &m_y);
  ReadPair(m_block, "size", &m_width, &m_height);
  return true;
}

void CSkinEdit::Draw(PlatBitmap* page, const std::string& text, bool focused) const {
  const SkinCtlColor how = SkinControlColors(1);
  if (how.opaque) platOverlayFill(page, {m_x, m_y, m_width, m_height}, SkinPagePixel(m_bkColor));
  // The caret is an underscore added to a copy for drawing; the text itself is not changed.
  const std::string shown = focused ? text + "_" : text;
  platOverlayText(page, m_x + 3, m_y + (m_height - kTextHeight) / 2, shown, SkinPagePixel(m_textColor));
}

SkinCtlColor SkinControlColors(int controlType) {
  if (controlType == 1) return {true, true, true};
  if (controlType == 3) return {false, true, false};
  return {false, false, false};
}

// ---------------------------------------------------------------------------
// The dialog.

CBackgroundDialog::~CBackgroundDialog() { FreeDefinition(); }

void CBackgroundDialog::FreeDefinition() {
  // Clearing the pointer afterwards matters because the destructor and the next load both come
  // through here again and would otherwise free the same tree twice.
  qRdrFree(m_definition);
  m_definition = nullptr;
}

// The old definition is released before the new one is read, so after a failure there is none,
// while the background, outline and sizes keep their earlier values.
int CBackgroundDialog::LoadDefinition(const char* fileName) {
  FreeDefinition();
  m_definition = qRdrLoad(fileName);
  if (!m_definition) {
    Q_TRACE("Failed to find Dialog definition");
    return -1;
  }
  if (const char* background = qRdrGetString(m_definition, "BACKGROUND")) m_background.LoadFromFiles(background);
  m_outline = ReadPoints(qRdrFind(m_definition, "OUTLINE"));
  m_width = m_background.Width();
  m_height = m_background.Height();
  // The dialog starts at full height, so SlideTick does nothing until the shown height has been
  // lowered.
  m_shownHeight = m_height;
  return 1;
}

void CBackgroundDialog::CentreOn(int left, int top, int right, int bottom) {
  // Needs the size set by LoadDefinition. For a parent from 0 to 800 and a width of 300, the left
  // edge lands at 250.
  m_x = left + (right - left - m_width) / 2;
  m_y = top + (bottom - top - m_height) / 2;
}

void CBackgroundDialog::OnDraw(PlatBitmap* frame, int x, int y) {
  CMaskedBitmap page;
  // Controls are painted into a copy, so the stored background stays unpainted for the next draw.
  // The mask is applied after them and therefore also cuts away control pixels that lie where it
  // is white.
  page.m_picture = m_background.m_picture;
  page.m_mask = m_background.m_mask;
  DrawControls(&page.m_picture);
  page.Draw(frame, x, y);
}

// Uses the height shown so far, so a dialog in mid-slide also rests on the parent's bottom.
void CBackgroundDialog::DockToParentBottom(int parentBottom) { m_y = parentBottom - m_shownHeight; }

bool CBackgroundDialog::SlideTick() {
  if (m_shownHeight >= m_height) return false;
  // The bottom edge is taken before the height changes, then the top is moved up to match. With a
  // height of 50, nothing shown and the bottom at 600, the ticks show 20, 40 and 50 pixels with
  // tops at 580, 560 and 550; the third already returns false.
  const int bottom = m_y + m_shownHeight;
  m_shownHeight = std::min(m_shownHeight + 20, m_height);
  m_y = bottom - m_shownHeight;
  return m_shownHeight < m_height;
}

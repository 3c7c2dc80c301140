// Full 2-D screens: mouse dispatch over an element list, and screens built
// from a named section of a dialog definition file (fonts, background images,
// videos, texts and sounds, the pointer), whose code then binds controls and
// primitives by name.
#include <cstdio>
#include <cstring>

#include "plat_msgbox.h"
#include "qCfg.h"
#include "qImage.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qTwoDPrim.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"

// ---------------------------------------------------------------------------
// Values of a definition.

int q2DItemCount(const qRdrNode* value) {
  // A single value counts as a list of one, so a definition may write either form.
  if (!value) return 0;
  return value->type == QRDR_LIST ? qRdrListLen(value) : 1;
}

const qRdrNode* q2DItem(const qRdrNode* value, int index) {
  if (!value || index < 0 || index >= q2DItemCount(value)) return nullptr;
  // The reader counts list items from 1, callers here from 0: index 0 asks qRdrListAt for item 1.
  return value->type == QRDR_LIST ? qRdrListAt(value, index + 1) : value;
}

namespace {

bool WithinLimit(int v) { return v >= -Q2D_MAX_ITEM_VALUE && v <= Q2D_MAX_ITEM_VALUE; }
// False for NaN too.
bool WithinLimit(float f) {
  return f >= static_cast<float>(-Q2D_MAX_ITEM_VALUE) && f <= static_cast<float>(Q2D_MAX_ITEM_VALUE);
}

}  // namespace

int q2DItemInt(const qRdrNode* value, int index, int* out) {
  const qRdrNode* item = q2DItem(value, index);
  if (!item) return 0;
  // A float is cut towards zero, so 12.7 becomes 12. On failure *out is left alone, so callers can
  // preset a default.
  if (item->type == QRDR_INT && WithinLimit(item->value.i)) *out = item->value.i;
  else if (item->type == QRDR_FLOAT && WithinLimit(item->value.f)) *out = static_cast<int>(item->value.f);
  else return 0;
  return 1;
}

int q2DItemFloat(const qRdrNode* value, int index, float* out) {
  const qRdrNode* item = q2DItem(value, index);
  if (!item) return 0;
  if (item->type == QRDR_FLOAT && WithinLimit(item->value.f)) *out = item->value.f;
  else if (item->type == QRDR_INT && WithinLimit(item->value.i)) *out = static_cast<float>(item->value.i);
  else return 0;
  return 1;
}

int q2DGetInt(const qRdrNode* list, const char* key, int* out) {
  int v;
  if (!qRdrGetInt(list, key, &v) || !WithinLimit(v)) return 0;
  *out = v;
  return 1;
}

int q2DGetFloat(const qRdrNode* list, const char* key, float* out) {
  float f;
  if (!qRdrGetFloat(list, key, &f) || !WithinLimit(f)) return 0;
  *out = f;
  return 1;
}

const char* q2DItemString(const qRdrNode* value, int index) {
  const qRdrNode* item = q2DItem(value, index);
  // The string belongs to the tree and goes away with it, so it must be copied to outlive
  // EndDefinition.
  return item && item->type == QRDR_STRING ? item->value.s : nullptr;
}

int q2DColour(const qRdrNode* value, uint32_t* colorref) {
  if (!value || value->type != QRDR_LIST || q2DItemCount(value) < 3) return 0;
  int rgb[3];
  for (int i = 0; i < 3; ++i)
    if (!q2DItemInt(value, i, &rgb[i])) return 0;
  *colorref = q2DColourRef(rgb[0], rgb[1], rgb[2]);
  return 1;
}

uint32_t q2DColourRef(int red, int green, int blue) {
  const auto channel = [](int c) { return static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
  // Red goes into the low byte: (255, 128, 0) gives 0x0080FF. Each channel is first held to
  // 0..255.
  return channel(red) | channel(green) << 8 | channel(blue) << 16;
}

int q2DItemColour(const qRdrNode* value, int index, uint32_t* colorref) {
  return q2DColour(q2DItem(value, index), colorref);
}

uint32_t q2DColourPixel(uint32_t colorref) {
  return qVidPackRGB(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

const qRdrNode* q2DFindBlock(const qRdrNode* list, const char* key) {
  // A null list gives null, which lets callers nest two lookups without checking the first.
  const qRdrNode* node = list ? qRdrFind(list, key) : nullptr;
  return node && node->type == QRDR_LIST ? node : nullptr;
}

const char* q2DLocalText(const char* name) {
  const char* text = name ? qUtlLocText(name) : nullptr;
  // Falls back to the name itself and then to an empty string, so the result is never null and can
  // go straight to Printf.
  return text ? text : (name ? name : "");
}

int q2DGetPair(const qRdrNode* block, const char* key, int* a, int* b) {
  const qRdrNode* value = block ? qRdrFind(block, key) : nullptr;
  // *a may already be changed when the second number is missing, so callers use the pair only on a
  // result of 1.
  return value && q2DItemInt(value, 0, a) && q2DItemInt(value, 1, b);
}

int q2DGetRect(const qRdrNode* block, const char* key, const q2DScreenOffset& offset, RenderRect* out) {
  const qRdrNode* value = block ? qRdrFind(block, key) : nullptr;
  int v[4];
  for (int i = 0; i < 4; ++i)
    if (!q2DItemInt(value, i, &v[i])) return 0;
  *out = {v[0] + offset.x, v[1] + offset.y, v[2] + offset.x, v[3] + offset.y};
  return 1;
}

// ---------------------------------------------------------------------------
// Screen offset.

q2DScreenOffset q2DScreenOffsetForMode(int vmode) {
  // Added to the positions read from a definition: in mode 6, (100, 50) lands at (180, 110). Modes
  // without an entry are not shifted.
  switch (vmode) {
    case 2:
    case 4:
      return {0, -40};
    case 6:
      return {80, 60};
    case 7:
      return {192, 144};
    default:
      return {0, 0};
  }
}

// ---------------------------------------------------------------------------
// CQ2DInputList

CQ2DInputList::CQ2DInputList(int pressMask, int releaseMask) : m_pressMask(pressMask), m_releaseMask(releaseMask) {}

namespace {

// What lay under the pointer belongs to the picture before the list came: the
// pointer's first erase puts nothing back, and it captures again over the
// list's own drawing.
void ForgetUnderPointer(CQ2DElement* pointer) {
  if (!pointer) return;
  const RenderRect none{0, 0, 0, 0};
  pointer->SetBackground(nullptr, &none);
}

}  // namespace

int CQ2DInputList::SetActive(int active) {
  if (active && !m_active) ForgetUnderPointer(m_cursorElement);
  m_active = active;
  return 0;
}

namespace {

// Turns one mouse sample into the element's events. INSIDE and PRESSED in m_mouseState remember
// earlier updates, which is how entering differs from staying and how a press can last outside the
// element.
void DispatchMouse(CQ2DInputList* list, CQ2DElement* e, bool inside) {
  const qInMouseState& m = list->m_mouse;
  int left = m.button[0], right = m.button[1];
  // A right release cancels a press wherever the pointer is. The bit is cleared before the handler
  // runs, so the handler sees the press as over.
  if ((right & Q_IN_RELEASED) && (e->m_mouseState & Q2D_MOUSE_PRESSED)) {
    e->m_mouseState &= ~Q2D_MOUSE_PRESSED;
    e->OnPressCancel();
  }
  if (inside) {
    if (!(e->m_mouseState & Q2D_MOUSE_INSIDE)) {
      e->m_mouseState |= Q2D_MOUSE_INSIDE;
      e->OnMouseEnter();
    } else {
      e->OnMouseOver();
    }
    if ((left & list->m_pressMask) && !(e->m_mouseState & Q2D_MOUSE_PRESSED)) {
      e->m_mouseState |= Q2D_MOUSE_PRESSED;
      e->OnMouseDown();
    }
    // OnClick needs only a release over the element; OnMouseUp below also needs the press to be
    // recorded.
    if (left & Q_IN_RELEASED) e->OnClick();
    if (right & Q_IN_RELEASED) e->OnRightClick();
    if (left & (Q_IN_PRESSED | Q_IN_HELD)) e->OnMouseDrag(m.x, m.y);
    if ((left & Q_IN_RELEASED) && (e->m_mouseState & Q2D_MOUSE_PRESSED)) e->OnMouseUp();
  } else {
    // Checked before the drag, so a press cancelled here gets no OnMouseDrag from the same sample.
    if ((left & list->m_releaseMask) && (e->m_mouseState & Q2D_MOUSE_PRESSED)) {
      e->m_mouseState &= ~Q2D_MOUSE_PRESSED;
      e->OnPressCancel();
    }
    if ((left & (Q_IN_PRESSED | Q_IN_HELD)) && (e->m_mouseState & Q2D_MOUSE_PRESSED)) e->OnMouseDrag(m.x, m.y);
    if (e->m_mouseState & Q2D_MOUSE_INSIDE) {
      e->m_mouseState &= ~Q2D_MOUSE_INSIDE;
      e->OnMouseLeave();
    }
  }
}

}  // namespace

int CQ2DInputList::Update(float dt) {
  if (!m_active) return 0;
  qInMouseGetState(&m_mouse);
  for (CQ2DElement* e = m_head; e;) {
    // A handler may take its element out of the list; the walk then goes on
    // with the element that followed it.
    CQ2DElement* next = e->m_next;
    bool inside = e->HitTest(m_mouse.x, m_mouse.y) == 1;
    // AfterMouse runs even when the element refused the mouse. The element is read again after its
    // handlers, so a handler may unlink it but must not destroy it.
    if (e->AcceptsMouse(this, inside)) DispatchMouse(this, e, inside);
    e->AfterMouse(this, inside);
    // While the element is still listed, its current m_next is used, which picks up neighbours
    // that a handler added or removed.
    e = e->m_list == this ? e->m_next : next;
  }
  // The pointer is taken off before the elements draw and put back after them, so it stays on top
  // and is not drawn over by them.
  if (m_cursorElement) m_cursorElement->Erase();
  CQ2DElementList::Update(dt);
  if (m_cursorElement) {
    m_cursorElement->SetPosition(m_mouse.x, m_mouse.y);
    m_cursorElement->Update(dt);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// CQ2DScreen

CQ2DScreen::CQ2DScreen() : CQ2DInputList(1, 1), m_cursor(nullptr, 1) {
  for (auto& text : m_bgTexts) text = std::make_unique<CQ2DFlashText>(nullptr, 0, 0);
  int vmode = 5;
  if (const qCfgSetting* s = qCfgFind("VMode")) vmode = s->value.i;
  m_offset = q2DScreenOffsetForMode(vmode);
}

CQ2DScreen::~CQ2DScreen() {
  StopSounds();
  // The elements of subclasses are gone by now: the list is forgotten, not walked.
  m_head = m_tail = nullptr;
  if (m_tree) qRdrFree(m_tree);
  FreeCaptures();
}

void CQ2DScreen::FreeCaptures() {
  qImgFree(m_priorCapture);
  qImgFree(m_backgroundCapture);
  m_priorCapture = m_backgroundCapture = nullptr;
}

void CQ2DScreen::OnEditClick(int) {}

qRdrNode* CQ2DScreen::LoadDefinition(const char* fileName, const char* sectionName, int keepPrior) {
  qRdrNode* tree = fileName ? qRdrLoad(fileName) : nullptr;
  if (!tree) {
    // A null file name returns quietly; a named file that cannot be loaded is reported.
    if (fileName) OnUnreadableDefinition(fileName, sectionName);
    return nullptr;
  }
  // The old tree is freed only once the new one has loaded, so a failed load leaves the current
  // definition in place.
  if (m_tree && m_tree != tree) qRdrFree(m_tree);
  m_tree = tree;
  m_section = nullptr;
  qVidLockBack();
  ReadDefinition(sectionName, keepPrior);
  qVidUnlockBack();
  // The tree is still returned when the section is missing, and can go to EndDefinition as usual.
  if (sectionName && !m_section) OnUnreadableDefinition(fileName, sectionName);
  return tree;
}

void CQ2DScreen::OnUnreadableDefinition(const char* fileName, const char* sectionName) {
  char text[256];
  std::snprintf(text, sizeof text, "The screen %s cannot be shown: its definition in %s is missing or damaged.",
                sectionName ? sectionName : "", fileName);
  platMessageBox(qUtlMainWindow(), text, "Damaged game data", PLAT_MB_OK | PLAT_MB_ICONERROR);
}

void CQ2DScreen::ReadDefinition(const char* sectionName, int keepPrior) {
  if (!keepPrior) {
    qImgFree(m_priorCapture);
    // Taken before anything is drawn, so it holds the screen as it was before this definition.
    m_priorCapture = qVidGrabBuffer(1);
  }
  if (const char* shared = qRdrGetString(m_tree, "SHARED_IMAGE_PATH")) qImgAddTexturePath(shared);
  m_section = sectionName ? q2DFindBlock(m_tree, sectionName) : nullptr;
  if (!m_section) return;
  if (const char* path = qRdrGetString(m_section, "IMAGE_PATH")) qImgAddTexturePath(path);
  ReadFonts();
  ReadBackgroundImages();
  ReadBackgroundVideos();
  ReadBackgroundTexts();
  ReadBackgroundSounds();
  if (!keepPrior) {
    // Every background element is drawn once over the prior screen and the
    // result kept; then the prior screen goes back on the back buffer.
    m_soundsSuppressed = 1;
    // Update does nothing on an inactive list, hence the brief activation; m_soundsSuppressed
    // keeps StartSounds quiet meanwhile. The screen is left inactive afterwards, so it must be
    // activated before it updates again.
    SetActive(1);
    Update(0.0f);
    qImgFree(m_backgroundCapture);
    m_backgroundCapture = qVidGrabBuffer(1);
    SetActive(0);
    DrawBackground();
    m_soundsSuppressed = 0;
  }
  // Last, so that a pointer set here is not drawn into m_backgroundCapture.
  ReadCursor();
}

void CQ2DScreen::ReadFonts() {
  const qRdrNode* fonts = q2DFindBlock(m_section, "FONTS");
  int rows = q2DItemCount(fonts);
  if (rows > FONT_ROWS - 1) rows = FONT_ROWS - 1;
  for (int i = 0; i < rows; ++i) {
    const qRdrNode* row = q2DItem(fonts, i);
    int id = -1;
    // The id in the row picks the slot, not the row's place in the list; rows without a usable id
    // are skipped.
    if (!q2DItemInt(row, 0, &id) || id < 0 || id >= FONT_ROWS) continue;
    CQ2DFontSpec& f = m_fonts[id];
    f.defined = 1;
    const char* face = q2DItemString(row, 1);
    std::snprintf(f.faceName, sizeof f.faceName, "%s", face ? face : "");
    // Points at the copy inside this row, so the face outlives the tree.
    f.face = face ? f.faceName : nullptr;
    q2DItemInt(row, 2, &f.height);
    f.bgColour = 0;
    f.bgMode = 1;
    const qRdrNode* colour = q2DItem(row, 3);
    // Two colour forms are accepted: (r g b) for the text alone, or ((r g b) (r g b)) for text and
    // background, which also selects mode 2.
    if (q2DItemCount(colour) == 2 && q2DItem(colour, 0)->type == QRDR_LIST) {
      q2DItemColour(colour, 0, &f.colour);
      q2DItemColour(colour, 1, &f.bgColour);
      f.bgMode = 2;
    } else {
      q2DColour(colour, &f.colour);
    }
    q2DItemInt(row, 4, &f.shadow);
    q2DItemInt(row, 5, &f.weight);
    // A row of fewer than 7 items is set to 0; an unknown word keeps the alignment the slot had.
    if (q2DItemCount(row) < 7) {
      f.alignment = 0;
    } else if (const char* word = q2DItemString(row, 6)) {
      if (!std::strcmp(word, "LEFT")) f.alignment = 0;
      else if (!std::strcmp(word, "CENTER")) f.alignment = 1;
      else if (!std::strcmp(word, "RIGHT")) f.alignment = 2;
    }
  }
}

void CQ2DScreen::ReadBackgroundImages() {
  const qRdrNode* list = q2DFindBlock(m_section, "BACKGROUND_IMAGES");
  int count = q2DItemCount(list);
  if (count > BACKGROUND_IMAGES - 1) count = BACKGROUND_IMAGES - 1;
  for (int i = 0; i < count; ++i) {
    const qRdrNode* entry = q2DItem(list, i);
    CQ2DBitmap& b = m_bgImages[i];
    b.SetImage(q2DItemString(entry, 0));
    int x, y;
    if (q2DItemInt(entry, 1, &x) && q2DItemInt(entry, 2, &y)) b.SetPosition(m_offset.x + x, m_offset.y + y);
    b.m_flags |= Q2D_REDRAW_DIRTY;
    b.SetVisible(1);
    b.Invalidate();
    // A later definition reuses these elements, and one still listed must not be added twice.
    if (!b.m_list) Add(&b);
  }
}

void CQ2DScreen::ReadBackgroundVideos() {
  const qRdrNode* list = q2DFindBlock(m_section, "BACKGROUND_VIDEOS");
  int count = q2DItemCount(list);
  if (count > BACKGROUND_VIDEOS - 1) count = BACKGROUND_VIDEOS - 1;
  for (int i = 0; i < count; ++i) {
    const qRdrNode* entry = q2DItem(list, i);
    CQ2DVideo& v = m_bgVideos[i];
    const char* name = q2DItemString(entry, 0);
    v.Open(name ? name : "");
    int x, y;
    if (q2DItemInt(entry, 1, &x) && q2DItemInt(entry, 2, &y)) v.SetPosition(m_offset.x + x, m_offset.y + y);
    uint32_t colour;
    if (q2DItemColour(entry, 3, &colour)) v.SetTransparentColour(static_cast<uint16_t>(q2DColourPixel(colour)));
    v.SetVisible(1);
    v.Invalidate();
    // The video is backed by the screen as it was before this definition. Its rectangle is updated
    // after the position is set.
    v.SetBackground(m_priorCapture, nullptr);
    v.UpdateBackgroundRect();
    if (!v.m_list) Add(&v);
  }
}

void CQ2DScreen::ReadBackgroundTexts() {
  const qRdrNode* list = q2DFindBlock(m_section, "BACKGROUND_TEXT");
  int count = q2DItemCount(list);
  if (count > BACKGROUND_TEXTS - 1) count = BACKGROUND_TEXTS - 1;
  for (int i = 0; i < count; ++i) {
    const qRdrNode* entry = q2DItem(list, i);
    CQ2DFlashText& t = *m_bgTexts[i];
    // The text goes through %s, so a percent sign in it is not taken as a format.
    t.Printf("%s", q2DLocalText(q2DItemString(entry, 0)));
    int x = 0, y = 0, font = -1;
    q2DItemInt(entry, 1, &x);
    q2DItemInt(entry, 2, &y);
    t.SetPosition(m_offset.x + x, m_offset.y + y);
    if (q2DItemInt(entry, 3, &font)) ApplyFont(&t, font);
    t.SetVisible(1);
    if (!t.m_list) Add(&t);
  }
}

void CQ2DScreen::ReadBackgroundSounds() {
  const qRdrNode* list = q2DFindBlock(m_section, "BACKGROUND_SOUNDS");
  int count = q2DItemCount(list);
  if (count > BACKGROUND_SOUNDS - 1) count = BACKGROUND_SOUNDS - 1;
  m_soundCount = count;
  m_soundStart = 0;
  for (int i = 0; i < count; ++i) {
    const qRdrNode* entry = q2DItem(list, i);
    Q2DScreenSound& s = m_sounds[i];
    // The slot is reset before reading, so volume stays 1.0 unless the entry gives one.
    s = Q2DScreenSound{0, 0, nullptr, nullptr, 1.0f};
    q2DItemFloat(entry, 1, &s.volume);
    const char* name = q2DItemString(entry, 0);
    if (!name) continue;
    if (!std::strcmp(name, "CURRENT_CD_TRACK")) {
      s.isCd = 1;
      s.track = -1;
    } else if (int track = qSndCdPickTrack(name)) {
      s.isCd = 1;
      s.track = track;
    } else {
      s.sound = qSndFind(name);
    }
  }
}

void CQ2DScreen::ReadCursor() {
  const qRdrNode* block = q2DFindBlock(m_section, "CURSOR");
  if (!block) return;
  int centre;
  if (q2DGetInt(block, "CENTER", &centre)) m_cursor.m_centred = centre;
  if (const char* name = qRdrGetString(block, "BITMAP")) {
    m_cursor.SetCursorImage(name);
    SetCursor(&m_cursor);
  }
  int capture = 1;
  q2DGetInt(block, "CAPTURE", &capture);
  m_cursor.SetCapture(capture);
}

int CQ2DScreen::BindControl(qRdrNode*, CQ2DButton* control, const char* name) {
  // Looks in m_section, not in the tree parameter, so it works only between LoadDefinition and
  // EndDefinition. The result is 0 whether or not the block exists.
  const qRdrNode* block = control && name ? q2DFindBlock(q2DFindBlock(m_section, "BUTTONS"), name) : nullptr;
  if (!block) return 0;
  control->Load(block, this);
  control->AfterLoad();
  return 0;
}

int CQ2DScreen::BindPrimitive(qRdrNode*, CQ2DElement* element, const char* name) {
  const qRdrNode* block = element && name ? q2DFindBlock(q2DFindBlock(m_section, "PRIMITIVES"), name) : nullptr;
  if (!block) return 0;
  if (!element->m_list) Add(element);
  // A cast to a type the element does not have gives null, and the keys for that type are then
  // skipped, so one routine serves the different primitives.
  auto* trap = dynamic_cast<CQ2DMouseTrap*>(element);
  auto* bitmap = dynamic_cast<CQ2DBitmap*>(element);
  auto* text = dynamic_cast<CQ2DText*>(element);
  auto* line = dynamic_cast<CQ2DLine*>(element);
  int a, b;
  if (trap) q2DGetRect(block, "MOUSETRAP", m_offset, &trap->m_trap);
  if (const char* image = qRdrGetString(block, "BITMAP"); image && bitmap) bitmap->SetImage(image);
  if (q2DGetPair(block, "POSITION", &a, &b)) element->SetPosition(m_offset.x + a, m_offset.y + b);
  if (const char* label = qRdrGetString(block, "LABEL"); label && text) text->Printf("%s", q2DLocalText(label));
  if (q2DGetPair(block, "WORDWRAP", &a, &b)) {
    RenderRect wrap{0, 0, a, b};
    element->SetWrapRect(&wrap);
  }
  if (int font; text && q2DGetInt(block, "FONT", &font)) ApplyFont(text, font);
  if (line) {
    uint32_t colour;
    if (q2DColour(qRdrFind(block, "COLOR"), &colour)) {
      line->m_colour = q2DColourPixel(colour);
      line->Invalidate();
    }
    // Relative ends count from the start, to which any POSITION has been applied by now: a start
    // of (100, 50) with 200, 0 ends at (300, 50). ENDP_ABS comes second and wins if both are
    // given.
    if (q2DGetPair(block, "ENDP_REL", &a, &b)) line->SetEndpoints(line->m_x, line->m_y, line->m_x + a, line->m_y + b);
    if (q2DGetPair(block, "ENDP_ABS", &a, &b)) line->SetEndpoints(line->m_x, line->m_y, a, b);
  }
  int x = element->GetX(), y = element->GetY();
  RenderRect restore{x, y, x, y};
  element->SetBackground(m_backgroundCapture, &restore);
  // Keeps the hidden bit and drops the other flags the element had.
  element->m_flags = Q2D_REDRAW_DIRTY | (element->m_flags & Q2D_HIDDEN);
  return 0;
}

void CQ2DScreen::EndDefinition(qRdrNode* tree) {
  qRdrFree(tree);
  // Cleared so that the destructor does not free the tree again; with m_section null the Bind
  // calls find nothing.
  if (tree == m_tree) m_tree = nullptr;
  m_section = nullptr;
}

int CQ2DScreen::DrawBackground() {
  // Puts back the screen from before the definition, not the composed background.
  if (m_priorCapture) qRndrBlit(m_priorCapture, 0, 0, 0, nullptr);
  return 0;
}

void CQ2DScreen::InvalidateAll() {
  for (CQ2DElement* e = m_head; e; e = e->m_next) e->Invalidate();
}

const CQ2DFontSpec* CQ2DScreen::FontRow(int fontId) const {
  return fontId >= 0 && fontId < FONT_ROWS && m_fonts[fontId].defined ? &m_fonts[fontId] : nullptr;
}

void CQ2DScreen::ApplyFont(CQ2DText* text, int fontId) {
  const CQ2DFontSpec* f = FontRow(fontId);
  if (!text || !f) return;
  text->SetAlignment(f->alignment);
  text->SetFont(f->face, f->height, f->weight, 0, 0, 0, PLAT_PITCH_VARIABLE);
  text->SetColors(f->colour, f->colour);
  text->m_shadow = f->shadow;
  text->m_shadowDx = 1;
  text->m_shadowDy = 1;
  text->m_bkColour = f->bgColour;
  text->m_bkMode = f->bgMode;
}

// Returns 1 only when the state changes, so a repeated call neither restarts the sounds nor
// redraws the elements.
int CQ2DScreen::SetActive(int active) {
  if (active) {
    if (m_active) return 0;
    StartSounds();
    // Elements that redraw only when dirty would otherwise stay missing on a screen shown again.
    InvalidateAll();
    ForgetUnderPointer(m_cursorElement);
    m_active = 1;
    return 1;
  }
  if (!m_active) return 0;
  StopSounds();
  m_active = 0;
  return 1;
}

void CQ2DScreen::StartSounds() {
  if (m_soundsSuppressed) return;
  bool cdPlays = false;
  // The first entry that can play wins: if a sound gives no voice, the loop tries the next, and a
  // CD entry ends it.
  for (int i = m_soundStart; i < m_soundCount; ++i) {
    Q2DScreenSound& s = m_sounds[i];
    if (s.isCd) {
      // The current track goes on; another one starts unless it already plays.
      if (s.track != -1) qSndCdPlay(s.track, 5);
      cdPlays = true;
      break;
    }
    if (s.sound && (s.voice = qSndPlay(s.sound, s.volume))) break;
  }
  // No CD entry was chosen, so a CD track still running from earlier ends here.
  if (!cdPlays) qSndCdStop();
}

void CQ2DScreen::StopSounds() {
  // Goes through the whole array, not just m_soundCount entries, so voices left in slots beyond a
  // shorter definition also end. The CD is not touched; StartSounds decides about it.
  for (Q2DScreenSound& s : m_sounds) {
    if (s.voice) qSndStop(s.voice);
    s.voice = nullptr;
  }
}

// Controls built on buttons: check boxes, radio buttons and their groups,
// sliders drawn from a full and an empty image, and cycle buttons.
#include <algorithm>

#include "q2d_controls_internal.h"
#include "qImage.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"

// ---------------------------------------------------------------------------
// Shared helpers.

void q2DDeleteElement(CQ2DElement* element) {
  // Null is accepted, so callers can pass empty slots. The element leaves its list before it is
  // deleted, or the list would keep a pointer to freed memory. The caller still has to clear its
  // own pointer.
  if (!element) return;
  if (element->m_list) element->m_list->Remove(element);
  delete element;
}

// The caller holds the reference it gets and gives it back through q2DReleaseImage.
ImageRecord* q2DControlImage(const qRdrNode* block, const char* key) {
  return block ? q2DLoadImage(qRdrGetString(block, key), 0) : nullptr;
}

// Takes the pointer by reference in order to clear it, so releasing the same slot twice does
// nothing the second time.
void q2DReleaseImage(ImageRecord*& image) {
  if (image) qImgRelease(image);
  image = nullptr;
}

// A value is either one block, which starts with a string, or a list of blocks. (A 1) counts as
// one block and ((A 1) (B 2)) as two, so callers can loop over both forms in the same way; a value
// that is not a list counts as none.
int q2DBlockCount(const qRdrNode* value) {
  if (!value || value->type != QRDR_LIST) return 0;
  const qRdrNode* first = q2DItem(value, 0);
  if (first && first->type == QRDR_STRING) return 1;
  return q2DItemCount(value);
}

// For the single form, index 0 gives the value itself. In the list form an index within the count
// can still give null, when the item there is not a list.
const qRdrNode* q2DBlock(const qRdrNode* value, int index) {
  if (index < 0 || index >= q2DBlockCount(value)) return nullptr;
  const qRdrNode* first = q2DItem(value, 0);
  if (first && first->type == QRDR_STRING) return value;
  const qRdrNode* block = q2DItem(value, index);
  return block && block->type == QRDR_LIST ? block : nullptr;
}

// Measures one line of text around its anchor. With x = 200 and a rendered width of 60, the span
// is 170 to 230 when centred, 140 to 200 when right-aligned and 200 to 260 otherwise. Without a
// label it returns false and leaves the output untouched.
bool q2DLabelExtent(CQ2DText* label, RenderRect* out) {
  if (!label) return false;
  int height = label->GetLineHeight();
  int width = label->m_renderedWidth;
  int x = label->GetX(), y = label->GetY();
  switch (label->m_align) {
    case Q2D_ALIGN_CENTRE: *out = {x - width / 2, y, x + width / 2, y + height}; break;
    case Q2D_ALIGN_RIGHT: *out = {x - width, y, x, y + height}; break;
    default: *out = {x, y, x + width, y + height}; break;
  }
  return true;
}

void q2DCopyTextLook(const CQ2DText* from, CQ2DText* to) {
  // Lets AddItemText pass a template that does not exist; the text then keeps its own look.
  if (!from || !to) return;
  // A source without a GDI font leaves the target's font alone, while the colours, shadow,
  // alignment and background are still copied.
  if (from->m_gdiFont) to->SetFontFromHandle(from->m_gdiFont);
  to->SetColors(from->m_topColour, from->m_bottomColour);
  to->m_shadow = from->m_shadow;
  to->m_shadowDx = from->m_shadowDx;
  to->m_shadowDy = from->m_shadowDy;
  to->SetAlignment(from->m_align);
  to->m_bkMode = from->m_bkMode;
  to->m_bkColour = from->m_bkColour;
  to->Invalidate();
}

namespace {

// The hit rectangle of a check box or radio button: the image's rectangle at
// the position, else the column of the normal labels.
int ControlRect(CQ2DButton* control, ImageRecord* image, RenderRect* out) {
  if (image) {
    *out = {control->m_x, control->m_y, control->m_x + image->width, control->m_y + image->height};
    return 1;
  }
  const std::vector<CQ2DFlashText*>& labels = control->m_normalLabels;
  if (labels.empty()) return 0;
  CQ2DFlashText* first = labels[0];
  int firstHeight = first->GetLineHeight();
  // Starts as the first label's line with no width. Every label then adds its height, and the
  // first one's, counted twice by then, comes off at the end: two labels of height 10 at y = 20
  // take the bottom from 30 to 50 and back to 40.
  RenderRect r{first->GetX(), first->GetY(), first->GetX(), first->GetY() + firstHeight};
  for (CQ2DFlashText* label : labels) {
    r.bottom += label->GetLineHeight();
    r.right = std::max(r.right, label->GetX() + label->m_renderedWidth);
  }
  r.bottom -= firstHeight;
  *out = r;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Check box.

CQ2DCheckBox::~CQ2DCheckBox() {
  // The bitmap releases the unchecked image it owns; the other looks are the box's.
  SetImageSurface(m_uncheckedImage);
  // None of these three may still be on show when it is released, which is why the surface is
  // switched back first.
  q2DReleaseImage(m_checkedImage);
  q2DReleaseImage(m_disabledCheckedImage);
  q2DReleaseImage(m_disabledUncheckedImage);
  q2DDeleteElement(m_checkedLabel);
  m_checkedLabel = nullptr;
}

// A look without an image keeps the current picture instead of blanking the control.
void CQ2DCheckBox::ShowImage(ImageRecord* image) {
  if (image) SetImageSurface(image);
}

// Any nonzero argument is stored as 1, and the earlier state is returned. The checked label is
// visible only together with the checked state.
int CQ2DCheckBox::SetChecked(int checked) {
  int old = m_checked;
  m_checked = checked ? 1 : 0;
  if (m_checked) {
    ShowImage(m_checkedImage);
    if (m_checkedLabel) m_checkedLabel->SetVisible(1);
  } else {
    ShowImage(m_uncheckedImage);
    if (m_checkedLabel) m_checkedLabel->SetVisible(0);
  }
  Invalidate();
  return old;
}

// The rectangle is worked out once by Load and not on each call as in CQ2DButton. A disabled box
// still returns it, so the mouse handlers test m_enabled themselves.
const RenderRect* CQ2DCheckBox::GetHitRect() { return m_hasBoxRect ? &m_boxRect : nullptr; }

void CQ2DCheckBox::OnClick() {
  if (!m_enabled) return;
  SetChecked(!m_checked);
  CQ2DButton::OnClick();
}

void CQ2DCheckBox::OnMouseEnter() {
  // A checked box ignores the mouse in both directions: the button's handlers would put the
  // rollover image, and later the normal one, over the checked image.
  if (!m_enabled || m_checked) return;
  CQ2DButton::OnMouseEnter();
}

void CQ2DCheckBox::OnMouseLeave() {
  if (!m_enabled || m_checked) return;
  // Stopped here because the button's own handler forgets the voice without stopping it.
  if (m_rolloverVoice) qSndStop(m_rolloverVoice);
  m_rolloverVoice = nullptr;
  CQ2DButton::OnMouseLeave();
}

void CQ2DCheckBox::UpdateState() {
  ShowLabels(m_rolloverLabels, 0);
  ShowLabels(m_activatedLabels, 0);
  ShowLabels(m_normalLabels, m_enabled);
  ShowLabels(m_disabledLabels, !m_enabled);
  if (m_checked) {
    // A missing checked image falls back on the unchecked one of the same enabled state; if both
    // are missing, ShowImage keeps what is on show.
    if (m_enabled) ShowImage(m_checkedImage ? m_checkedImage : m_uncheckedImage);
    else ShowImage(m_disabledCheckedImage ? m_disabledCheckedImage : m_disabledUncheckedImage);
  }
  Invalidate();
}

// The new label is made before the old one is deleted, so a failure keeps the old one. Load calls
// this for three blocks that share the one slot, so the last block with a TEXT decides. The label
// starts hidden, and SetChecked shows it.
void CQ2DCheckBox::ReplaceCheckedLabel(const qRdrNode* label) {
  if (!label) return;
  CQ2DFlashText* made = MakeLabel(label, 0);
  if (!made) return;
  q2DDeleteElement(m_checkedLabel);
  m_checkedLabel = made;
}

int CQ2DCheckBox::ComputeBoxRect(RenderRect* out) { return ControlRect(this, m_uncheckedImage, out); }

void CQ2DCheckBox::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  // Valid only after the button's Load, which sets m_image. This is the bitmap's own reference, so
  // the box does not release it itself.
  m_uncheckedImage = m_image;
  if (const qRdrNode* checked = qRdrFind(block, "CHECKED")) {
    // Drops the image of an earlier Load, so that loading again does not leave its reference
    // behind.
    q2DReleaseImage(m_checkedImage);
    m_checkedImage = q2DControlImage(checked, "BITMAP");
    ReplaceCheckedLabel(qRdrFind(checked, "TEXT"));
  }
  if (const qRdrNode* unsel = qRdrFind(block, "DISABLE_UNSEL")) {
    q2DReleaseImage(m_disabledUncheckedImage);
    m_disabledUncheckedImage = q2DControlImage(unsel, "BITMAP");
    ReplaceCheckedLabel(qRdrFind(unsel, "TEXT"));
    MakeLabels(qRdrFind(block, "LABEL"), &m_disabledLabels, 1);
  }
  if (const qRdrNode* sel = qRdrFind(block, "DISABLE_SEL")) {
    q2DReleaseImage(m_disabledCheckedImage);
    m_disabledCheckedImage = q2DControlImage(sel, "BITMAP");
    ReplaceCheckedLabel(qRdrFind(sel, "TEXT"));
  }
  // Comes last because it measures the image and the normal labels made above. A box with neither
  // gets no hit rectangle.
  m_hasBoxRect = ComputeBoxRect(&m_boxRect);
}

// ---------------------------------------------------------------------------
// Radio buttons and groups.

CQ2DRadioButton::~CQ2DRadioButton() {
  // The button releases its own rollover and activate references, each once.
  m_rolloverImage = m_unselectedRolloverImage;
}

// Prefers the rectangle stored by Load, which MOUSERECT may have changed, and falls back on the
// one the button computes.
const RenderRect* CQ2DRadioButton::GetHitRect() {
  return m_hasMouseRect ? &m_mouseRect : CQ2DButton::GetHitRect();
}

void CQ2DRadioButton::SetSelected(int selected) {
  m_selected = selected ? 1 : 0;
  ImageRecord* image = m_selected ? m_selectedImage : m_unselectedImage;
  if (image) SetImageSurface(image);
  // The button's OnMouseEnter reads m_rolloverImage, so it has to change along with the selection.
  // This is a borrowed pointer, and the destructor sets the member back to the button's own
  // reference.
  m_rolloverImage = m_selected ? m_selectedRolloverImage : m_unselectedRolloverImage;
  Invalidate();
}

void CQ2DRadioButton::OnMouseEnter() {
  if (m_selected) return;
  CQ2DButton::OnMouseEnter();
}

void CQ2DRadioButton::OnMouseLeave() {
  // The button's handler would put the normal image back over the selected one.
  if (m_selected) return;
  CQ2DButton::OnMouseLeave();
}

void CQ2DRadioButton::OnClick() {
  if (!m_enabled) return;
  CQ2DRadioGroup* group = m_group;
  // The group is updated first, so this item already counts as selected when the button's click
  // runs. The round of OnMouseLeave at the end returns the other items to their normal look; the
  // selected one ignores it.
  if (group) {
    group->Select(m_index);
    group->OnClick();
  }
  CQ2DButton::OnClick();
  if (group)
    for (int i = 0; i < group->m_count; ++i)
      if (group->m_items[i]) group->m_items[i]->OnMouseLeave();
}

void CQ2DRadioButton::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  m_unselectedImage = m_image;
  // The activate image serves as the selected look both with and without the mouse over it. These
  // are further pointers to images the button already holds, not new references, so they must not
  // be released here.
  m_selectedImage = m_activateImage;
  m_selectedRolloverImage = m_activateImage;
  m_unselectedRolloverImage = m_rolloverImage;
  m_hasMouseRect = ControlRect(this, m_image, &m_mouseRect);
  // The four numbers are added to the left, top, right and bottom edges, and a missing one counts
  // as 0. With (-5 -5 5 5), a span of 100 to 150 becomes 95 to 155.
  if (const qRdrNode* widen = qRdrFind(block, "MOUSERECT")) {
    int d[4] = {};
    for (int i = 0; i < 4; ++i) q2DItemInt(widen, i, &d[i]);
    m_mouseRect.left += d[0];
    m_mouseRect.top += d[1];
    m_mouseRect.right += d[2];
    m_mouseRect.bottom += d[3];
  }
}

// The group owns its items, so deleting it deletes them too.
CQ2DRadioGroup::~CQ2DRadioGroup() {
  for (CQ2DRadioButton*& item : m_items) {
    q2DDeleteElement(item);
    item = nullptr;
  }
}

CQ2DRadioButton* CQ2DRadioGroup::Item(int index) const {
  return index >= 0 && index < m_count ? m_items[index] : nullptr;
}

void CQ2DRadioGroup::Load(const qRdrNode* block, CQ2DScreen* screen) {
  m_screen = screen;
  const qRdrNode* radio = qRdrFind(block, "RADIO");
  int count = std::min(q2DBlockCount(radio), static_cast<int>(MAX_ITEMS));
  for (int i = 0; i < count; ++i) {
    const qRdrNode* itemBlock = q2DBlock(radio, i);
    // Items are numbered by m_count and not by i, so a skipped block leaves no gap. A second Load
    // appends to the items already there until MAX_ITEMS is reached.
    if (!itemBlock || m_count >= MAX_ITEMS) continue;
    auto* item = new CQ2DRadioButton;
    item->m_group = this;
    item->m_index = m_count;
    item->Load(itemBlock, screen);
    m_items[m_count++] = item;
  }
  Select(0);
}

// Exactly the item at the index ends up selected. An index that matches no item is still stored,
// and leaves all items unselected.
void CQ2DRadioGroup::Select(int index) {
  m_selectedIndex = index;
  for (int i = 0; i < m_count; ++i)
    if (m_items[i]) m_items[i]->SetSelected(i == index);
}

void CQ2DRadioGroup::EnableItem(int index) {
  CQ2DRadioButton* item = Item(index);
  if (!item) return;
  // Set before UpdateState, which picks the look from it.
  item->m_enabled = 1;
  item->UpdateState();
}

// ---------------------------------------------------------------------------
// Slider.

CQ2DSlider::~CQ2DSlider() { q2DReleaseImage(m_fillImage); }

void CQ2DSlider::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  if (const qRdrNode* fill = qRdrFind(block, "FILLBITMAP")) {
    q2DReleaseImage(m_fillImage);
    m_fillImage = q2DLoadImage(q2DItemString(fill, 0), 0);
    int dx, dy;
    // Moves the slider only when both offsets are present. They count from the base position, so
    // they replace the BITMAP offset instead of adding to it.
    if (q2DItemInt(fill, 1, &dx) && q2DItemInt(fill, 2, &dy)) SetPosition(m_baseX + dx, m_baseY + dy);
  }
  // The bitmap's own image doubles as the empty part, so the fill image is the one extra reference
  // the slider has to release.
  m_emptyImage = m_image;
  SetValue(0.0f);
}

// Stores the number and asks for a redraw. The split between the full and the empty image is moved
// by SetFraction, not here.
void CQ2DSlider::SetValue(float value) {
  m_value = value;
  Invalidate();
}

void CQ2DSlider::SetFraction(float fraction) {
  if (!m_fillImage) return;
  // The value is kept as given and only the drawn width is limited: 1.5 is stored as 1.5 but drawn
  // as full.
  m_value = fraction;
  Invalidate();
  int width = m_fillImage->width, height = m_fillImage->height;
  // The drawn columns stay within the fill image, whatever the fraction.
  int cut = static_cast<int>(static_cast<float>(width) * std::clamp(fraction, 0.0f, 1.0f));
  // With a fill image 200 wide and a fraction of 0.25 the cut is 50. The fill image supplies
  // columns 0 to 49, and the empty image supplies those from 50 on, drawn 50 pixels further right,
  // so the two meet without a gap.
  m_fillRect = {0, 0, cut, height};
  m_fillOffsetX = m_fillOffsetY = 0;
  if (m_emptyImage) {
    // The height is the smaller of the two, so the blit does not read below the empty image.
    m_emptyRect = {cut, 0, m_emptyImage->width, std::min<int>(height, m_emptyImage->height)};
    m_emptyOffsetX = cut;
    m_emptyOffsetY = 0;
  }
}

void CQ2DSlider::Draw() {
  if (!m_fillImage || !m_emptyImage) return;
  Erase();
  // At fraction 0 the fill part has no width, and at 1 the empty part has none if both images are
  // equally wide; such a rectangle is skipped.
  auto drawn = [](const RenderRect& r) { return r.right > r.left && r.bottom > r.top; };
  if (drawn(m_fillRect)) qRndrBlit(m_fillImage, m_x + m_fillOffsetX, m_y + m_fillOffsetY, 0, &m_fillRect);
  if (drawn(m_emptyRect)) qRndrBlit(m_emptyImage, m_x + m_emptyOffsetX, m_y + m_emptyOffsetY, 0, &m_emptyRect);
}

void CQ2DSlider::ClickToSet() {
  // The fill image's width stands in when the control reports none, and a width of 0 skips the
  // division below. With the mouse at 260, the left edge at 200 and a width of 240, the value is
  // 60 / 240 = 0.25.
  int width = Width() > 0 ? Width() : (m_fillImage ? m_fillImage->width : 0);
  if (m_screen && width > 0) SetValue(static_cast<float>(m_screen->m_mouse.x - GetX()) / static_cast<float>(width));
  CQ2DButton::OnClick();
}

// ---------------------------------------------------------------------------
// Cycle button.

namespace {

// Tests against the size of the arrays, not m_count, so values can be set ahead of the count. A
// slot that passes may still be null.
bool ValidValue(int index) { return index >= 0 && index < CQ2DCycleButton::MAX_VALUES; }

}  // namespace

CQ2DCycleButton::~CQ2DCycleButton() {
  for (int i = 0; i < MAX_VALUES; ++i) FreeValue(i);
  // The templates are in no screen list, so a plain delete is enough; the values go through
  // FreeValue, which takes them out of theirs first.
  delete m_normalTemplate;
  delete m_rolloverTemplate;
}

void CQ2DCycleButton::FreeValue(int index) {
  q2DDeleteElement(m_texts[index]);
  q2DDeleteElement(m_rolloverTexts[index]);
  q2DDeleteElement(m_icons[index]);
  m_texts[index] = m_rolloverTexts[index] = nullptr;
  m_icons[index] = nullptr;
}

int CQ2DCycleButton::SetIndex(int index) {
  int old = m_index;
  if (index < m_rangeMin) index = m_rangeMin;
  else if (index >= m_count) index = m_count - 1;
  else if (index >= m_rangeMax) index = m_rangeMax - 1;
  m_index = index;
  Invalidate();
  return old;
}

// The upper end is exclusive. Each bound is checked separately, and a bad one keeps its old value.
// With six values and index 5, SetRange(1, 4) leaves the index at 3.
void CQ2DCycleButton::SetRange(int low, int high) {
  if (low >= 0 && low < m_count) m_rangeMin = low;
  if (low <= high && high <= m_count) m_rangeMax = high;
  m_index = std::max(std::min(m_index, m_rangeMax - 1), m_rangeMin);
  Invalidate();
}

void CQ2DCycleButton::MakeValueTexts(int index, const char* text, int x, int y) {
  q2DDeleteElement(m_texts[index]);
  q2DDeleteElement(m_rolloverTexts[index]);
  m_texts[index] = new CQ2DFlashText(text, x, y);
  m_rolloverTexts[index] = new CQ2DFlashText(text, x, y);
  for (CQ2DFlashText* t : {m_texts[index], m_rolloverTexts[index]}) {
    // Both texts start hidden, and Update decides which one shows.
    t->SetVisible(0);
    if (m_screen) m_screen->Add(t);
  }
  // Setting index 4 when there are two values raises the count to 5 and leaves slots 2 and 3 null,
  // so loops over the values have to test each slot. The range's upper end is raised to at least
  // the new count.
  m_count = std::max(m_count, index + 1);
  m_rangeMax = std::max(m_rangeMax, m_count);
}

void CQ2DCycleButton::SetItemText(int index, const char* text, int x, int y) {
  if (!ValidValue(index)) return;
  // The text offset is added here, so it has to be known before the texts are made; Load reads
  // TEXTOFFSET ahead of CYCLE for that reason.
  MakeValueTexts(index, text, x + m_textOffsetX, y + m_textOffsetY);
}

void CQ2DCycleButton::SetValueFont(int index, int fontId) {
  if (ValidValue(index) && m_screen) m_screen->ApplyFont(m_texts[index], fontId);
}

void CQ2DCycleButton::SetRolloverFont(int index, int fontId) {
  if (ValidValue(index) && m_screen) m_screen->ApplyFont(m_rolloverTexts[index], fontId);
}

void CQ2DCycleButton::SetItemIcon(int index, const char* imageName, int x, int y) {
  if (!ValidValue(index) || !imageName) return;
  q2DDeleteElement(m_icons[index]);
  auto* icon = new CQ2DBitmap(0);
  icon->SetImage(imageName);
  icon->SetPosition(x, y);
  // Stays hidden until Update finds its value current. An icon does not raise m_count.
  icon->SetVisible(0);
  if (m_screen) m_screen->Add(icon);
  m_icons[index] = icon;
}

int CQ2DCycleButton::AddItemText(const char* text) {
  if (m_count >= MAX_VALUES) return 0;
  int index = m_count;
  // The new value takes the place of the normal template, or the base position without one. Its
  // rollover text uses the rollover template's look and falls back on the normal one.
  int x = m_normalTemplate ? m_normalTemplate->m_x : m_baseX;
  int y = m_normalTemplate ? m_normalTemplate->m_y : m_baseY;
  MakeValueTexts(index, text, x, y);
  q2DCopyTextLook(m_normalTemplate, m_texts[index]);
  q2DCopyTextLook(m_rolloverTemplate ? m_rolloverTemplate : m_normalTemplate, m_rolloverTexts[index]);
  return 1;
}

void CQ2DCycleButton::FitTexts() {
  if (!m_image) return;
  // The drop arrow takes a square at the field's right end.
  const int end = m_x + m_image->width - m_image->height;
  for (int i = 0; i < m_count; ++i)
    for (CQ2DFlashText* t : {m_texts[i], m_rolloverTexts[i]}) {
      if (!t) continue;
      // A field at x = 100 that is 200 wide and 20 high ends its text at 280, so a text at 110
      // gets 170 pixels. The room is at least 1, even for a text that starts beyond the end.
      const int room = std::max(end - t->GetX(), 1);
      // Update comes here each time, so an unchanged width must not cause another redraw.
      if (t->m_maxWidth == room) continue;
      t->m_maxWidth = room;
      t->Invalidate();
    }
}

// A value text of another width leaves part of the old one outside the field:
// that area is repainted from the screen's background on every page.
void CQ2DCycleButton::VacateOldText() {
  CQ2DFlashText* shown = nullptr;
  if (ValidValue(m_index))
    for (CQ2DFlashText* t : {m_texts[m_index], m_rolloverTexts[m_index]})
      if (t && !t->IsHidden()) shown = t;
  // An empty rectangle stands for no visible text. It differs from the last text's rectangle, so a
  // text that disappears is cleared as well.
  RenderRect now{};
  if (!shown || !q2DLabelExtent(shown, &now)) now = {};
  const RenderRect& was = m_shownText;
  if ((was.right > was.left) && (was.left != now.left || was.top != now.top || was.right != now.right ||
                                 was.bottom != now.bottom)) {
    m_vacated = was;
    // One repaint for each page whose bit is set in q2DDirtyMask, so 2 when both are. Each call
    // uses up one of them.
    m_vacatedDraws = (q2DDirtyMask & Q2D_DIRTY_PAGE1 ? 1 : 0) + (q2DDirtyMask & Q2D_DIRTY_PAGE2 ? 1 : 0);
  }
  m_shownText = now;
  ImageRecord* background = m_screen ? m_screen->BackgroundCapture() : nullptr;
  if (m_vacatedDraws <= 0 || !background) return;
  qRndrBlit(background, m_vacated.left, m_vacated.top, 0, &m_vacated);
  --m_vacatedDraws;
  // The repaint may have covered part of the control, so it has to be drawn again.
  Invalidate();
}

int CQ2DCycleButton::Update(float dt) {
  FitTexts();
  for (int i = 0; i < m_count; ++i) {
    bool current = i == m_index;
    CQ2DFlashText* rollover = m_rolloverTexts[i];
    // The rollover text's visibility is itself the record that the mouse is over the current
    // value: OnMouseEnter shows it, and the next lines read it to keep the normal text hidden.
    // Other values lose theirs here.
    if (rollover && !current) rollover->SetVisible(0);
    bool rolledOver = rollover && !rollover->IsHidden();
    if (m_texts[i]) m_texts[i]->SetVisible(current && !rolledOver);
    if (m_icons[i]) {
      m_icons[i]->Invalidate();
      m_icons[i]->SetVisible(current);
    }
  }
  // Has to follow the loop, because it looks for the text that is visible now.
  VacateOldText();
  return CQ2DElement::Update(dt);
}

// Joins the image's rectangle with that of the current value's text, so the area can change with
// the value. An image from 100 to 200 and a text from 190 to 230 give 100 to 230. With no text the
// image alone counts, and with neither the result is null.
const RenderRect* CQ2DCycleButton::GetHitRect() {
  if (!m_enabled) return nullptr;
  CQ2DFlashText* label = ValidValue(m_index) ? m_texts[m_index] : nullptr;
  RenderRect r{0, 0, 0, 0};
  if (m_image) r = {m_x, m_y, m_x + m_image->width, m_y + m_image->height};
  RenderRect extent;
  if (!q2DLabelExtent(label, &extent)) {
    if (!m_image) return nullptr;
    m_hit = r;
    return &m_hit;
  }
  if (r.top == 0) r.top = extent.top;
  if (r.bottom == 0) r.bottom = r.top + (extent.bottom - extent.top);
  if (!m_image) {
    r.left = extent.left;
    r.right = extent.right;
  }
  r.left = std::min(r.left, extent.left);
  r.right = std::max(r.right, extent.right);
  m_hit = r;
  return &m_hit;
}

void CQ2DCycleButton::OnClick() {
  if (!m_cycling) return;
  // Hidden while m_index still names the old value, so its rollover text does not stay on show.
  if (ValidValue(m_index) && m_rolloverTexts[m_index]) m_rolloverTexts[m_index]->SetVisible(0);
  int next = m_index + 1;
  // Past the last allowed value the index returns to the start of the range: with a range of 1 to
  // 4, value 3 is followed by 1.
  if (next >= std::min(m_rangeMax, m_count)) next = m_rangeMin;
  m_index = next;
  Invalidate();
  CQ2DButton::OnClick();
}

void CQ2DCycleButton::OnMouseEnter() {
  if (!m_cycling) return;
  // Swaps the value's text for its rollover twin; the button's handler then takes care of the
  // image, the sound and the fixed labels. OnMouseLeave undoes the swap.
  if (ValidValue(m_index) && m_rolloverTexts[m_index]) {
    if (m_texts[m_index]) m_texts[m_index]->SetVisible(0);
    m_rolloverTexts[m_index]->SetVisible(1);
  }
  CQ2DButton::OnMouseEnter();
}

void CQ2DCycleButton::OnMouseLeave() {
  if (!m_cycling) return;
  if (ValidValue(m_index) && m_rolloverTexts[m_index]) {
    m_rolloverTexts[m_index]->SetVisible(0);
    if (m_texts[m_index]) m_texts[m_index]->SetVisible(1);
  }
  CQ2DButton::OnMouseLeave();
}

namespace {

// A template of the font variant: (text-name dx dy font-id), placed at the
// base position plus (dx, dy) with its font row, not in the screen.
CQ2DFlashText* MakeTemplate(CQ2DButton* button, CQ2DScreen* screen, const qRdrNode* label) {
  if (!label) return nullptr;
  int dx = 0, dy = 0, font = -1;
  q2DItemInt(label, 1, &dx);
  q2DItemInt(label, 2, &dy);
  auto* t = new CQ2DFlashText(q2DLocalText(q2DItemString(label, 0)), button->m_baseX + dx, button->m_baseY + dy);
  if (q2DItemInt(label, 3, &font)) screen->ApplyFont(t, font);
  return t;
}

}  // namespace

void CQ2DCycleButton::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  q2DGetInt(block, "FONT", &m_valueFont);
  if (const qRdrNode* offset = qRdrFind(block, "TEXTOFFSET")) {
    q2DItemInt(offset, 0, &m_textOffsetX);
    q2DItemInt(offset, 1, &m_textOffsetY);
  }
  const qRdrNode* cycle = qRdrFind(block, "CYCLE");
  int values = std::min(q2DBlockCount(cycle), static_cast<int>(MAX_VALUES));
  // Raised before the loop, so that a value with an icon but no text counts too.
  m_count = std::max(m_count, values);
  m_rangeMax = std::max(m_rangeMax, m_count);
  for (int i = 0; i < values; ++i) {
    const qRdrNode* value = q2DBlock(cycle, i);
    if (const qRdrNode* text = qRdrFind(value, "TEXT")) {
      int dx = 0, dy = 0, font = -1, rolloverFont = -1;
      q2DItemInt(text, 1, &dx);
      q2DItemInt(text, 2, &dy);
      SetItemText(i, q2DLocalText(q2DItemString(text, 0)), m_baseX + dx, m_baseY + dy);
      if (q2DItemInt(text, 3, &font)) {
        SetValueFont(i, font);
        // Without a rollover font the rollover text keeps the value's look.
        screen->ApplyFont(m_rolloverTexts[i], font);
      }
      // Comes after the value's font has been applied to both texts, so that it replaces that font
      // on the rollover text.
      if (q2DItemInt(text, 4, &rolloverFont)) SetRolloverFont(i, rolloverFont);
    }
    if (const qRdrNode* bitmap = qRdrFind(value, "BITMAP")) {
      int dx = 0, dy = 0;
      q2DItemInt(bitmap, 1, &dx);
      q2DItemInt(bitmap, 2, &dy);
      SetItemIcon(i, q2DItemString(bitmap, 0), m_baseX + dx, m_baseY + dy);
    }
  }
  // The old template is deleted only once a new one exists, so a definition without the entry
  // keeps what is there.
  if (CQ2DFlashText* t = MakeTemplate(this, screen, qRdrFind(block, "NORM_FONT"))) {
    delete m_normalTemplate;
    m_normalTemplate = t;
  }
  if (CQ2DFlashText* t = MakeTemplate(this, screen, qRdrFind(block, "ROLL_FONT"))) {
    delete m_rolloverTemplate;
    m_rolloverTemplate = t;
  }
}

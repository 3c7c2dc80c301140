// List controls: the scroll bar with its decrement, increment and thumb parts,
// the list box of text rows with a visible window, and the spin list that shows
// the selected entry of a string list between its neighbours.
#include <algorithm>

#include "q2d_controls_internal.h"
#include "qImage.h"
#include "qReader.h"
#include "qRender.h"

namespace {

// Ceiling of a / b for b > 0.
int CeilDiv(long long a, long long b) { return static_cast<int>(a >= 0 ? (a + b - 1) / b : -((-a) / b)); }

}  // namespace

// ---------------------------------------------------------------------------
// Scroll bar parts.

void CQ2DScrollPart::LoadPart(const qRdrNode* block, CQ2DScreen* screen, CQ2DScrollBar* bar) {
  // Set before the early return, so a part without a block still knows its bar.
  m_bar = bar;
  if (!block || !screen) return;
  m_screen = screen;
  const q2DScreenOffset& offset = screen->Offset();
  m_baseX = offset.x;
  m_baseY = offset.y;
  int x, y;
  if (q2DGetPair(block, "POSITION", &x, &y)) {
    m_baseX += x;
    m_baseY += y;
  }
  if (const qRdrNode* normal = q2DFindBlock(block, "NORMAL")) {
    m_normalImage = SetImage(qRdrGetString(normal, "ICON"));
  }
  // Follows the image, whose size the background rectangle below needs. On a first load the thumb
  // has no background yet, so this move records no vacated area.
  SetPosition(m_baseX, m_baseY);
  if (screen->BackgroundCapture()) {
    RenderRect r{m_x, m_y, m_x + Width(), m_y + Height()};
    SetBackground(screen->BackgroundCapture(), &r);
  }
  if (const qRdrNode* high = q2DFindBlock(block, "HIGH")) {
    // Released first, so that loading a part again does not lose the reference it held.
    q2DReleaseImage(m_rolloverImage);
    m_rolloverImage = q2DControlImage(high, "ICON");
    ReadSound(high, &m_rolloverSound, &m_rolloverVolume);
  }
  SetVisible(1);
  // A part that is loaded again keeps its place in the list and is not added twice.
  if (!m_list) screen->Add(this);
}

void CQ2DScrollDecrement::OnClick() {
  CQ2DButton::OnClick();
  if (m_bar) m_bar->Step(-1);
}

void CQ2DScrollIncrement::OnClick() {
  CQ2DButton::OnClick();
  if (m_bar) m_bar->Step(1);
}

// Before the thumb moves, the area it leaves is remembered, so that Draw can put the background
// back there. Without a background or an image there is nothing to restore.
void CQ2DScrollThumb::SetPosition(int x, int y) {
  if (m_background && m_image && (x != m_x || y != m_y)) {
    RenderRect old{m_x, m_y, m_x + Width(), m_y + Height()};
    // An earlier area still waiting to be restored is merged in. After moves from 10 to 20 and on
    // to 30 with a thumb 8 wide, the area spans 10 to 28.
    if (m_vacatedDraws > 0) {
      old.left = std::min(old.left, m_vacated.left);
      old.top = std::min(old.top, m_vacated.top);
      old.right = std::max(old.right, m_vacated.right);
      old.bottom = std::max(old.bottom, m_vacated.bottom);
    }
    m_vacated = old;
    // One restore for each page in use: two with page flipping, one without.
    m_vacatedDraws = (q2DDirtyMask & Q2D_DIRTY_PAGE1 ? 1 : 0) + (q2DDirtyMask & Q2D_DIRTY_PAGE2 ? 1 : 0);
  }
  CQ2DScrollPart::SetPosition(x, y);
  // Erase copies from this rectangle to the current position, so it has to follow the thumb.
  if (m_background) {
    RenderRect now{m_x, m_y, m_x + Width(), m_y + Height()};
    SetBackgroundRect(&now);
  }
}

void CQ2DScrollThumb::Draw() {
  // The vacated area is restored before the thumb is drawn, because the two may overlap.
  if (m_vacatedDraws > 0 && m_background) {
    qRndrBlit(m_background, m_vacated.left, m_vacated.top, 0, &m_vacated);
    --m_vacatedDraws;
  }
  CQ2DScrollPart::Draw();
}

void CQ2DScrollThumb::OnMouseEnter() {
  // Makes the next Drag take a new anchor instead of jumping by the distance to an old pointer
  // position.
  if (m_bar) m_bar->m_dragStart = 1;
  CQ2DButton::OnMouseEnter();
}

void CQ2DScrollThumb::OnMouseLeave() {
  if (m_bar) m_bar->m_dragStart = 1;
  CQ2DButton::OnMouseLeave();
}

void CQ2DScrollThumb::OnMouseDrag(int x, int y) {
  m_mouseState |= Q2D_MOUSE_PRESSED;
  if (m_bar) m_bar->Drag(x, y);
}

void CQ2DScrollThumb::OnMouseUp() {
  m_mouseState &= ~Q2D_MOUSE_PRESSED;
  if (m_bar) m_bar->m_dragStart = 1;
}

// ---------------------------------------------------------------------------
// Scroll bar.

CQ2DScrollBar::CQ2DScrollBar() {
  // Set here as well as in LoadPart, so the parts can reach the bar before anything is loaded.
  m_decrement.m_bar = this;
  m_increment.m_bar = this;
  m_thumb.m_bar = this;
}

void CQ2DScrollBar::OnScroll() {}

void CQ2DScrollBar::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  const q2DScreenOffset& offset = screen->Offset();
  m_baseX = offset.x;
  m_baseY = offset.y;
  if (q2DGetRect(block, "THUMB_TRAVEL", offset, &m_travel)) {
    m_thumbStartX = m_travel.left;
    m_thumbStartY = m_travel.top;
  }
  // The thumb is loaded last of the three, so it is drawn above the two buttons when they are
  // first added to the screen.
  m_increment.LoadPart(q2DFindBlock(block, "INCREMENT"), screen, this);
  m_decrement.LoadPart(q2DFindBlock(block, "DECREMENT"), screen, this);
  m_thumb.LoadPart(q2DFindBlock(block, "THUMB"), screen, this);
  // The thumb's size must be known by now: a travel 100 long with a thumb of 20 leaves a range of
  // 80. A thumb larger than the travel gives 0.
  m_rangeX = std::max(0, (m_travel.right - m_travel.left) - m_thumb.Width());
  m_rangeY = std::max(0, (m_travel.bottom - m_travel.top) - m_thumb.Height());
  // The axis with more room decides the direction; equal ranges make the bar horizontal.
  m_vertical = m_rangeX < m_rangeY;
}

// Moves the thumb along the bar's axis only, held within the travel area. A move that changes
// nothing returns before any redraw is asked for.
void CQ2DScrollBar::MoveThumbTo(int position) {
  int x = m_thumb.m_x, y = m_thumb.m_y;
  if (m_vertical) y = std::min(std::max(m_travel.top, position), m_travel.bottom - m_thumb.Height());
  else x = std::min(std::max(m_travel.left, position), m_travel.right - m_thumb.Width());
  if (x == m_thumb.m_x && y == m_thumb.m_y) return;
  m_thumb.SetPosition(x, y);
  // The bar's own picture is drawn again under the thumb's new place.
  Invalidate();
}

// Expects a fraction from 0 to 1. The offset is cut to whole pixels: 0.5 of a range of 75 gives
// 37.
void CQ2DScrollBar::SetThumbFraction(float fraction) {
  if (m_vertical) m_thumb.SetPosition(m_thumb.m_x, m_travel.top + static_cast<int>(fraction * static_cast<float>(m_rangeY)));
  else m_thumb.SetPosition(m_travel.left + static_cast<int>(fraction * static_cast<float>(m_rangeX)), m_thumb.m_y);
  Invalidate();
}

// Values outside the limits go to the ends of the travel. Inside them the fraction is value over
// maximum, so 2 of 8 gives 0.25, and a zero maximum gives 0 instead of a division by zero.
void CQ2DScrollBar::SetValue(int value) {
  float fraction;
  if (value < m_minimum) fraction = 0.0f;
  else if (value > m_maximum) fraction = 1.0f;
  else fraction = m_maximum != 0 ? static_cast<float>(value) / static_cast<float>(m_maximum) : 0.0f;
  SetThumbFraction(fraction);
}

int CQ2DScrollBar::GetValue() {
  int range = m_vertical ? m_rangeY : m_rangeX;
  if (range <= 0) return m_minimum;
  int moved = m_vertical ? m_thumb.m_y - m_travel.top : m_thumb.m_x - m_travel.left;
  // Rounded up because SetThumbFraction rounds down. With a maximum of 7 and a range of 80, value
  // 3 puts the thumb at 34, and 7 * 34 / 80 = 2.975 comes back as 3. The product is formed in 64
  // bits so that it cannot overflow.
  return m_minimum + CeilDiv(static_cast<long long>(m_maximum - m_minimum) * moved, range);
}

// Takes limits and step from the box's counts. Null keeps the box already attached and only
// refreshes the values, so it serves after the counts have changed.
void CQ2DScrollBar::AttachListBox(CQ2DListBox* box) {
  if (box) m_listBox = box;
  if (!m_listBox) return;
  int n = m_listBox->m_itemCount, v = m_listBox->m_visibleRows;
  m_minimum = 0;
  // The highest first row that still fills the window, the same bound that ScrollTo accepts.
  m_maximum = n - v;
  // The step is a fraction of the thumb's range. 10 rows with 4 visible give 10 / 4 + 1 = 3, a
  // third per click; 6 rows with 4 visible leave only 2 to scroll, so one click covers the whole
  // range.
  if (m_maximum <= 0 || v <= 0) m_step = 0.0f;
  else if (m_maximum < v) m_step = 1.0f;
  else m_step = 1.0f / static_cast<float>(n / v + 1);
  // Puts the thumb at the far end: for 10 rows with 4 visible, 9 lies above the maximum of 6 and
  // becomes fraction 1.
  SetValue(n < 2 ? 1 : n - 1);
}

void CQ2DScrollBar::Step(int direction) {
  int range = m_vertical ? m_rangeY : m_rangeX;
  // Cut to whole pixels before the sign is applied, so both directions move equally far: a range
  // of 80 and a step of a third give 26.
  int delta = static_cast<int>(static_cast<float>(range) * m_step) * (direction < 0 ? -1 : 1);
  MoveThumbTo((m_vertical ? m_thumb.m_y : m_thumb.m_x) + delta);
  // The thumb moved without the pointer, so a drag that follows must take a new anchor.
  m_dragStart = 1;
  // Called after the move, so an override that asks for GetValue gets the new position.
  OnScroll();
}

void CQ2DScrollBar::Drag(int x, int y) {
  // The first call of a drag only records the pointer; movement is measured from the second call
  // on.
  if (m_dragStart) {
    m_lastX = x;
    m_lastY = y;
    m_dragStart = 0;
    return;
  }
  MoveThumbTo(m_vertical ? m_thumb.m_y + (y - m_lastY) : m_thumb.m_x + (x - m_lastX));
  // Stored even when the thumb was stopped at an end, so it moves again as soon as the pointer
  // turns back.
  m_lastX = x;
  m_lastY = y;
  OnScroll();
}

// ---------------------------------------------------------------------------
// List box rows.

CQ2DListBoxItem::CQ2DListBoxItem() {
  m_flashMode = Q2D_FLASH_COLOUR;
  m_flashActive = 0;
  m_halfPeriod = 0.1f;
  // With flashing off, the second colour pair serves as the highlight of a row that is selected or
  // under the mouse.
  m_topColour2 = m_bottomColour2 = q2DRGB(240, 0, 0);
  m_normalColour = q2DRGB(40, 40, 40);
  SetColors(m_normalColour, m_normalColour);
}

void CQ2DListBoxItem::OnClick() {
  if (m_listBox) m_listBox->OnSelect(m_index);
}

void CQ2DListBoxItem::OnMouseEnter() {
  // The selected row already has the highlight and must keep it when the mouse leaves, so hovering
  // does not touch it.
  if (m_listBox && m_index != m_listBox->m_selected) SetColors(m_topColour2, m_bottomColour2);
}

void CQ2DListBoxItem::OnMouseLeave() {
  if (m_listBox && m_index != m_listBox->m_selected) SetColors(m_normalColour, m_normalColour);
}

// ---------------------------------------------------------------------------
// List box.

CQ2DListBox::CQ2DListBox() { m_template.SetColors(q2DRGB(40, 40, 40), q2DRGB(40, 40, 40)); }

// The box owns its rows, including retired ones that no update has freed yet. Each is unlinked
// before it is deleted.
CQ2DListBox::~CQ2DListBox() {
  for (CQ2DListBoxItem* row : m_rows) q2DDeleteElement(row);
  m_rows.clear();
  FreeRetired();
}

void CQ2DListBox::FreeRetired() {
  for (CQ2DListBoxItem* row : m_retired) q2DDeleteElement(row);
  m_retired.clear();
}

int CQ2DListBox::Update(float dt) {
  // Can run in the middle of the screen's walk over its elements. That is why Clear takes rows out
  // of the list first: the walk cannot be standing on one that is deleted here.
  FreeRetired();
  return CQ2DElement::Update(dt);
}

void CQ2DListBox::OnSelect(int) {}

void CQ2DListBox::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  int font;
  if (q2DGetInt(block, "LIST_FONT", &font)) {
    screen->ApplyFont(&m_template, font);
    // Set after the font, so the template ends up with these colours whatever ApplyFont does to
    // them.
    m_template.SetColors(q2DRGB(40, 40, 40), q2DRGB(40, 40, 40));
  }
}

int CQ2DListBox::AddItem(const char* text) {
  int index = RowCount();
  auto* row = new CQ2DListBoxItem;
  row->SetText(text);
  // New rows stay hidden until ShowVisibleRange decides which ones lie in the window.
  row->SetVisible(0);
  // Comes before the line height is asked for, which depends on the font, and before the colours,
  // which it would overwrite.
  q2DCopyTextLook(&m_template, row);
  row->m_normalColour = q2DRGB(40, 40, 40);
  row->SetColors(row->m_normalColour, row->m_normalColour);
  // Rows stand one line apart from the first visible one.
  int step = row->GetLineHeight() + m_spacing;
  // With first visible row 3 and a step of 12, row 5 stands 24 below the base. Rows above the
  // window get positions above the base.
  row->SetPosition(m_baseX, m_baseY + (index - m_firstVisible) * step);
  row->m_index = index;
  row->m_listBox = this;
  if (m_screen) m_screen->Add(row);
  m_rows.push_back(row);
  return index;
}

int CQ2DListBox::SetItem(const char* text, int index) {
  if (index >= 0 && index < RowCount()) {
    m_rows[index]->SetText(text);
    Invalidate();
  } else if (index >= 0) {
    // An index past the end appends one row, whatever the gap: 9 in a list of 4 rows creates row
    // 4. Negative indexes are ignored.
    AddItem(text);
  }
  return RowCount();
}

const char* CQ2DListBox::ItemText(int index) {
  return index >= 0 && index < RowCount() ? m_rows[index]->GetString() : nullptr;
}

// Returns the old row to its normal colours and highlights the new one. An index without a row,
// such as -1, just clears the selection.
void CQ2DListBox::Select(int index) {
  if (index == m_selected) return;
  if (m_selected >= 0 && m_selected < RowCount()) {
    CQ2DListBoxItem* old = m_rows[m_selected];
    old->SetColors(old->m_normalColour, old->m_normalColour);
  }
  m_selected = index;
  if (index >= 0 && index < RowCount()) {
    CQ2DListBoxItem* row = m_rows[index];
    row->SetColors(row->m_topColour2, row->m_bottomColour2);
  }
}

void CQ2DListBox::Clear() {
  // The rows leave the screen now and are freed by the next update: a click
  // on a row may clear the list it belongs to.
  for (CQ2DListBoxItem* row : m_rows) {
    row->SetVisible(0);
    if (row->m_list) row->m_list->Remove(row);
    m_retired.push_back(row);
  }
  m_rows.clear();
  m_selected = -1;
  m_firstVisible = 0;
  Invalidate();
}

void CQ2DListBox::ScrollTo(int row) {
  // Out-of-range rows are refused, not clamped. AddItem and Clear leave m_itemCount alone, so it
  // must be kept in step with the rows for this bound to hold.
  if (row < 0 || row > m_itemCount - m_visibleRows) return;
  int old = m_firstVisible;
  m_firstVisible = row;
  if (!m_rows.empty()) {
    // Rows move against the scroll direction: from 2 to 5 with a step of 12 they go up by 36. The
    // first row's height stands for all, since AddItem gives them one look.
    int dy = (row - old) * (m_rows[0]->GetLineHeight() + m_spacing);
    for (CQ2DListBoxItem* r : m_rows) r->SetPosition(r->m_x, r->m_y - dy);
  }
  ShowVisibleRange();
}

void CQ2DListBox::ShowVisibleRange() {
  // With first row 3 and 4 visible, rows 3 to 6 are shown.
  for (int i = 0; i < RowCount(); ++i)
    m_rows[i]->SetVisible(i >= m_firstVisible && i < m_firstVisible + m_visibleRows);
  // The box's picture is drawn again under rows that moved or went.
  Invalidate();
}

// ---------------------------------------------------------------------------
// Spin list rows.

CQ2DListItemText::CQ2DListItemText() = default;

void CQ2DListItemText::Draw() {
  CQ2DText::Draw();
  // Measured after drawing, so that the next erase covers the text just drawn. Centred text 31
  // wide at x 100 covers 85 to 116.
  int width = m_renderedWidth;
  int left = m_x;
  if (m_align == Q2D_ALIGN_CENTRE) left -= width / 2;
  else if (m_align == Q2D_ALIGN_RIGHT) left -= width;
  m_restore = {left, m_y, left + width, m_y + m_renderedHeight};
}

void CQ2DListItemText::OnClick() {
  // A negative index marks a row that holds no entry, and clicking it selects nothing.
  if (m_spinList && m_entryIndex >= 0) m_spinList->Select(m_entryIndex);
}

// ---------------------------------------------------------------------------
// Spin list.

CQ2DSpinList::CQ2DSpinList() { m_centre.m_spinList = this; }

CQ2DSpinList::~CQ2DSpinList() {
  FreeRows();
  if (m_centre.m_list) m_centre.m_list->Remove(&m_centre);
}

// The rows sit in one array, so they are taken out of their lists and released together, never
// deleted one by one.
void CQ2DSpinList::FreeRows() {
  for (int i = 0; i < m_rowCount; ++i)
    if (m_rows[i].m_list) m_rows[i].m_list->Remove(&m_rows[i]);
  delete[] m_rows;
  m_rows = nullptr;
  m_rowCount = m_rowsAbove = 0;
}

// Replaces the rows with a new array, of which the first `above` stand over the centre and the
// rest under it. Both counts are clamped, so `above` cannot exceed the number of rows.
void CQ2DSpinList::CreateRows(int rows, int above) {
  FreeRows();
  rows = std::clamp(rows, 0, static_cast<int>(MAX_ROWS));
  above = std::clamp(above, 0, rows);
  if (rows > 0) m_rows = new CQ2DListItemText[rows];
  m_rowCount = rows;
  m_rowsAbove = above;
  for (int j = 0; j < rows; ++j) {
    CQ2DListItemText& row = m_rows[j];
    row.m_spinList = this;
    float x, y;
    if (j < above) {
      x = m_aboveOffsetX;
      // With 2 rows above and a spacing of 20, these two stand at -40 and -20 from the above
      // offset.
      y = m_aboveOffsetY + static_cast<float>((j - above) * m_spacing);
    } else {
      x = m_belowOffsetX;
      // The extra 1 leaves the centre's own line free: the first row below stands one spacing
      // down, not at 0.
      y = m_belowOffsetY + static_cast<float>((j - above + 1) * m_spacing);
    }
    row.SetPosition(m_baseX + static_cast<int>(x), m_baseY + static_cast<int>(y));
  }
  m_centre.SetPosition(m_baseX, m_baseY);
}

void CQ2DSpinList::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DCheckBox::Load(block, screen);
  const q2DScreenOffset& offset = screen->Offset();
  if (q2DGetInt(block, "SELECTED_FONT", &m_selectedFont)) screen->ApplyFont(&m_centre, m_selectedFont);
  if (q2DGetRect(block, "ACTIVE_RECT", offset, &m_boxRect)) m_hasBoxRect = 1;
  q2DGetInt(block, "LIST_FONT", &m_listFont);
  q2DGetInt(block, "SPACING", &m_spacing);
  // The first pair shifts the rows above, the second those below. Offsets and spacing must be read
  // before LISTSIZE, because CreateRows places the rows with them.
  if (const qRdrNode* offsets = qRdrFind(block, "LIST_OFFSET")) {
    q2DItemFloat(q2DItem(offsets, 0), 0, &m_aboveOffsetX);
    q2DItemFloat(q2DItem(offsets, 0), 1, &m_aboveOffsetY);
    q2DItemFloat(q2DItem(offsets, 1), 0, &m_belowOffsetX);
    q2DItemFloat(q2DItem(offsets, 1), 1, &m_belowOffsetY);
  }
  if (const qRdrNode* size = qRdrFind(block, "LISTSIZE")) {
    int rows = 0, above = 0;
    q2DItemInt(size, 0, &rows);
    q2DItemInt(size, 1, &above);
    CreateRows(rows, above);
    // An empty area, so there is nothing to erase until a row's first Draw has recorded the extent
    // of its text.
    RenderRect none{m_x, m_y, m_x, m_y};
    for (int j = 0; j < m_rowCount; ++j) {
      CQ2DListItemText& row = m_rows[j];
      screen->Add(&row);
      row.SetVisible(1);
      row.SetBackground(screen->BackgroundCapture(), &none);
      screen->ApplyFont(&row, m_listFont);
    }
    // The centre survives a second load, unlike the rows, and must not be added twice.
    if (!m_centre.m_list) screen->Add(&m_centre);
    m_centre.SetVisible(1);
    // The centre row erases its old text as the other rows do.
    m_centre.SetBackground(screen->BackgroundCapture(), &none);
  }
  int width;
  // Read after LISTSIZE, since CreateRows would replace rows that already had their width.
  if (q2DGetInt(block, "LISTWIDTH", &width))
    for (int j = 0; j < m_rowCount; ++j) m_rows[j].m_maxWidth = width;
}

void CQ2DSpinList::ShowEntry(CQ2DListItemText* row, int entry) {
  if (entry >= 0 && entry < static_cast<int>(m_entries.size())) {
    row->m_entryIndex = entry;
    row->SetText(m_entries[entry].c_str());
    row->SetVisible(1);
  } else {
    row->SetVisible(0);
    // Erased at once, so the old text does not stay on screen when the row runs past either end of
    // the entries.
    row->Erase();
  }
}

void CQ2DSpinList::Select(int index) { SetSelection(index); }

// Spreads the entries around the selected one. For index 5 with 2 rows above and 2 below, the
// upper rows show 3 and 4, the centre 5 and the lower rows 6 and 7.
void CQ2DSpinList::SetSelection(int index) {
  for (int j = 0; j < m_rowsAbove; ++j) ShowEntry(&m_rows[j], index + j - m_rowsAbove);
  if (index >= 0 && index < static_cast<int>(m_entries.size())) {
    m_centre.SetText(m_entries[index].c_str());
    m_centre.m_entryIndex = index;
  }
  for (int j = m_rowsAbove; j < m_rowCount; ++j) ShowEntry(&m_rows[j], index + j - m_rowsAbove + 1);
  for (int j = 0; j < m_rowCount; ++j) m_rows[j].Invalidate();
  m_centre.Invalidate();
  m_selected = index;
}

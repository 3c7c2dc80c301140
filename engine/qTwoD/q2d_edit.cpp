// Text entry of the 2-D toolkit: the line editor with its key-class table, the
// I-beam caret and the edit box that shows the editor's text in its first label.
#include <algorithm>
#include <cstring>

#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoDControls.h"

// ---------------------------------------------------------------------------
// Line editor.

CQ2DLineEditor::CQ2DLineEditor(int size) : m_size(std::max(size, 1)) {
  // Zero-filled, so the text starts out empty and terminated. m_size counts the terminator: a size
  // of 4 holds three characters, and a size of 1 only the empty text.
  m_buffer = new char[m_size]();
  m_keyClass[27] = KEY_ESCAPE;
  m_keyClass[13] = KEY_ENTER;
  m_keyClass[8] = KEY_BACKSPACE;
  m_keyClass[127] = KEY_DELETE;
  m_keyClass[2] = KEY_LEFT;   // the input module's left arrow
  m_keyClass[6] = KEY_RIGHT;  // and right arrow
}

CQ2DLineEditor::~CQ2DLineEditor() { delete[] m_buffer; }

// Measured afresh on each call, so the other methods must leave the buffer terminated.
int CQ2DLineEditor::Length() const { return static_cast<int>(std::strlen(m_buffer)); }

void CQ2DLineEditor::HandleChar(int character) {
  // Keeps the index inside the key-class table, and keeps out 0, which would end the text if it
  // were inserted.
  if (character <= 0 || character > 255) return;
  switch (m_keyClass[character]) {
    case KEY_INSERT: Insert(character); break;
    case KEY_SPECIAL: Special(character); break;
    case KEY_ESCAPE: Escape(); break;
    case KEY_ENTER: Enter(); break;
    case KEY_BACKSPACE: Backspace(); break;
    case KEY_DELETE: Delete(); break;
    case KEY_LEFT: Left(); break;
    case KEY_RIGHT: Right(); break;
    default: break;
  }
}

// Puts one character in at the caret. An ampersand goes in twice, and each copy makes its own
// capacity check and moves the caret on by one.
void CQ2DLineEditor::Insert(int character) {
  for (int copies = character == '&' ? 2 : 1; copies > 0; --copies) {
    int length = Length();
    // The last byte is kept for the terminator; once the text reaches m_size - 1 characters, Full
    // is called instead.
    if (length >= m_size - 1) {
      Full();
      return;
    }
    // The extra byte carries the terminator along. With "abc" and the caret at 1, three bytes
    // ("bc" and the terminator) move up to index 2.
    std::memmove(m_buffer + m_caret + 1, m_buffer + m_caret, static_cast<size_t>(length - m_caret + 1));
    m_buffer[m_caret++] = static_cast<char>(character);
  }
}

void CQ2DLineEditor::Special(int) {}
void CQ2DLineEditor::Enter() {}
void CQ2DLineEditor::Escape() {}
void CQ2DLineEditor::Full() {}

// Steps the caret back and lets Delete close the gap; at the start of the text nothing happens.
void CQ2DLineEditor::Backspace() {
  if (m_caret <= 0) return;
  --m_caret;
  Delete();
}

void CQ2DLineEditor::Delete() {
  int length = Length();
  if (m_caret >= length) return;
  // The count includes the terminator: with "abc" and the caret at 1, two bytes move down, leaving
  // "ac".
  std::memmove(m_buffer + m_caret, m_buffer + m_caret + 1, static_cast<size_t>(length - m_caret));
}

void CQ2DLineEditor::Left() {
  if (m_caret > 0) --m_caret;
}

void CQ2DLineEditor::Right() {
  if (m_caret < Length()) ++m_caret;
}

// Cuts the text to what fits; null empties the editor. The caret is only pulled back when it would
// lie past the new end, so a caller that wants it at the end must call SetCursor.
void CQ2DLineEditor::SetText(const char* text) {
  size_t n = text ? strnlen(text, static_cast<size_t>(m_size - 1)) : 0;
  std::memcpy(m_buffer, text ? text : "", n);
  m_buffer[n] = '\0';
  m_caret = std::min(m_caret, static_cast<int32_t>(n));
}

void CQ2DLineEditor::SetCursor(int position) { m_caret = std::clamp(position, 0, Length()); }

// Keeps the start of the text as far as it fits the new size. The old buffer is released only
// after the copy, and the caret is pulled back if the text got shorter.
void CQ2DLineEditor::Resize(int size) {
  size = std::max(size, 1);
  char* buffer = new char[size]();
  size_t n = strnlen(m_buffer, static_cast<size_t>(size - 1));
  std::memcpy(buffer, m_buffer, n);
  delete[] m_buffer;
  m_buffer = buffer;
  m_size = size;
  m_caret = std::min(m_caret, static_cast<int32_t>(n));
}

// ---------------------------------------------------------------------------
// Caret.

CQ2DCaret::CQ2DCaret() { SetShape(0, 0, m_halfWidth, m_height); }

// Builds a closed outline whose last point repeats the first; w is half the width. For x 10, y 20,
// w 3, h 12 the end bars run from 7 to 13, and the stem stands at 10 from 21 to 31.
void CQ2DCaret::SetShape(int x, int y, int w, int h) {
  m_caretX = x;
  m_caretY = y;
  m_halfWidth = w;
  m_height = h;
  const int points[13][2] = {
      {x - w, y},         {x + w, y},         {x + w, y + 1},     {x, y + 1},     {x, y + h - 1},
      {x + w, y + h - 1}, {x + w, y + h},     {x - w, y + h},     {x - w, y + h - 1}, {x, y + h - 1},
      {x, y + 1},         {x - w, y + 1},     {x - w, y},
  };
  for (int i = 0; i < 13; ++i) SetPoint(i, points[i][0], points[i][1]);
}

// Replaces the element's own update: the caret is drawn on each call while it shows, with no
// regard to dirty bits or lifetime.
int CQ2DCaret::Update(float dt) {
  if (IsHidden()) return 0;
  if (m_blink) {
    m_timer -= dt;
    if (m_timer < 0.0f) {
      // The sign of the phase tells shown from blanked. The timer restarts at a full half period
      // without carrying the overshoot, so a long frame causes one flip, not several.
      m_phase = -m_phase;
      m_timer = m_halfPeriod;
    }
    if (m_phase < 0) return 0;
  }
  Draw();
  return 0;
}

// ---------------------------------------------------------------------------
// Edit box.

namespace {
// The edit box that installed the typed-character callback, so that a box only
// removes its own callback and none outlives its box.
CQ2DEditBox* s_charOwner = nullptr;
}  // namespace

void CQ2DEditBoxEditor::Enter() {
  if (m_box) m_box->OnEnterKey();
}

CQ2DEditBox::CQ2DEditBox() : m_editor(this) {
  m_caret.SetVisible(1);
  SetVisible(1);
}

CQ2DEditBox::~CQ2DEditBox() {
  // SetFocus returns early when the flag is already clear, which can be so while the callback is
  // still installed after SetFocusFlag(0). The second call then removes it.
  SetFocus(0);
  GiveUpCharacters();
}

CQ2DEditBox* CQ2DEditBox::CharOwner() { return s_charOwner; }

void CQ2DEditBox::CharCallback(int character, void* user) {
  if (user && user == s_charOwner) static_cast<CQ2DEditBox*>(user)->OnChar(character);
}

void CQ2DEditBox::TakeCharacters() {
  // The new callback replaces the previous owner's, so that box loses its focus flag as well and
  // stops placing a caret.
  if (s_charOwner && s_charOwner != this) s_charOwner->m_focus = 0;
  s_charOwner = this;
  qInSetCharCallback(&CQ2DEditBox::CharCallback, this);
}

void CQ2DEditBox::GiveUpCharacters() {
  // A box that has lost the characters to another must not remove the new owner's callback.
  if (s_charOwner != this) return;
  s_charOwner = nullptr;
  qInSetCharCallback(nullptr, nullptr);
}

void CQ2DEditBox::SetFocus(int focus) {
  uint8_t flag = focus ? 1 : 0;
  if (flag == m_focus) return;
  m_focus = flag;
  if (flag) TakeCharacters();
  else GiveUpCharacters();
}

// Unlike SetFocus, clearing the flag here leaves the callback installed, so typed characters still
// reach this box's editor.
void CQ2DEditBox::SetFocusFlag(int focus) {
  uint8_t flag = focus ? 1 : 0;
  if (flag == m_focus) return;
  m_focus = flag;
  if (flag) TakeCharacters();
}

void CQ2DEditBox::OnChar(int character) {
  // The test for 0 matters because strchr would find the terminator of the list and accept it.
  if (m_numeric && (character <= 0 || character > 255 || !std::strchr("0123456789.-", character))) return;
  m_editor.HandleChar(character);
}

void CQ2DEditBox::OnEnterKey() {}

void CQ2DEditBox::SetText(const char* text) {
  m_editor.SetText(text);
  m_editor.SetCursor(m_editor.Length());
  // The label gets the editor's copy, so it shows the text as cut to the maximum length.
  if (!m_normalLabels.empty()) m_normalLabels[0]->SetText(m_editor.GetText());
  Invalidate();
}

void CQ2DEditBox::SetMaxLength(int size) { m_editor.Resize(size); }

void CQ2DEditBox::OnClick() {
  // A box with an EDIT_ID reports to the screen and skips the button's click handling, so it plays
  // the activation sound itself.
  if (m_hasEditId) {
    if (m_activateSound) m_activateVoice = qSndPlay(m_activateSound, m_activateVolume);
    if (m_screen) m_screen->OnEditClick(m_editId);
    return;
  }
  m_clicked = 1;
  CQ2DButton::OnClick();
}

const RenderRect* CQ2DEditBox::GetHitRect() {
  if (m_hasEditId) return &m_activeRect;
  return CQ2DButton::GetHitRect();
}

void CQ2DEditBox::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  int id = 0;
  // Without an EDIT_ID the box keeps the button's click handling and hit rectangle, and
  // ACTIVE_RECT is not read.
  if (!q2DGetInt(block, "EDIT_ID", &id)) return;
  m_hasEditId = 1;
  m_editId = id;
  const qRdrNode* rect = qRdrFind(block, "ACTIVE_RECT");
  int v[4] = {};
  for (int i = 0; i < 4; ++i) q2DItemInt(rect, i, &v[i]);
  const q2DScreenOffset& offset = screen->Offset();
  m_activeRect = {v[0] + offset.x, v[1] + offset.y, v[2] + offset.x, v[3] + offset.y};
}

int CQ2DEditBox::Update(float dt) {
  CQ2DFlashText* label = m_normalLabels.empty() ? nullptr : m_normalLabels[0];
  if (IsHidden()) {
    if (label) {
      label->SetVisible(0);
      label->Invalidate();
    }
    m_caret.SetVisible(0);
    m_caret.Invalidate();
    return 0;
  }
  // The label takes the editor's text before it is measured, because the caret is placed from the
  // right edge of the part before the cursor.
  if (m_focus && label) {
    label->SetVisible(1);
    label->SetText(m_editor.GetText());
    RenderRect r{};
    if (label->MeasurePrefix(m_editor.GetCursor(), &r)) {
      m_caret.m_colour = q2DColourPixel(label->m_topColour);
      m_caret.SetShape(label->GetX() + r.right, label->GetY() + r.top, m_caretHalfWidth, r.bottom - r.top);
      m_caret.SetVisible(1);
    }
    Invalidate();
  } else {
    // Without the focus, or without a label to place it by, no caret.
    m_caret.SetVisible(0);
  }
  // The caret comes after the box, so it is drawn on top of it.
  CQ2DElement::Update(dt);
  m_caret.Update(dt);
  return 0;
}

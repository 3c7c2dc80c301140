// The 2-D toolkit's controls built on buttons: check boxes, radio groups,
// sliders and cycle buttons; scroll bars, list boxes and spin lists; and text
// entry (the line editor, the caret and the edit box).
//
// Every control reads its keys from its block of a dialog definition through
// Load (called by CQ2DScreen::BindControl); the screens that use them react
// through the virtual hooks (OnSelect, OnScroll, OnEnterKey, OnClick).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qTwoD.h"
#include "qTwoDPrim.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"

struct qRdrNode;
class CQ2DListBox;
class CQ2DRadioGroup;
class CQ2DScrollBar;
class CQ2DSpinList;
class CQ2DEditBox;

// ---------------------------------------------------------------------------
// Check box: two states with their own images and a label shown while checked.

class CQ2DCheckBox : public CQ2DButton {
 public:
  CQ2DCheckBox() = default;
  ~CQ2DCheckBox() override;

  // The rectangle Load computed, also while disabled.
  const RenderRect* GetHitRect() override;
  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void UpdateState() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;

  // Returns the old flag.
  int SetChecked(int checked);
  int IsChecked() const { return m_checked; }

  int32_t m_checked = 0;
  ImageRecord* m_disabledCheckedImage = nullptr;    // cache references
  ImageRecord* m_disabledUncheckedImage = nullptr;
  ImageRecord* m_uncheckedImage = nullptr;          // the button's BITMAP (owned by the bitmap)
  ImageRecord* m_checkedImage = nullptr;
  CQ2DFlashText* m_checkedLabel = nullptr;          // owned
  RenderRect m_boxRect{};                           // the hit rectangle from Load
  int32_t m_hasBoxRect = 0;

 protected:
  // The unchecked image's rectangle at the position, else the extent of the
  // normal labels; 0 when there is neither.
  int ComputeBoxRect(RenderRect* out);
  // TEXT (text-name dx dy font-id) of a CHECKED / DISABLE_* block: the new
  // checked label, hidden and in the screen; the one it replaces is deleted.
  void ReplaceCheckedLabel(const qRdrNode* label);
  void ShowImage(ImageRecord* image);
};

// ---------------------------------------------------------------------------
// Radio buttons: up to 10 items of a group, one of them selected.

class CQ2DRadioButton : public CQ2DButton {
 public:
  CQ2DRadioButton() = default;
  ~CQ2DRadioButton() override;

  // The mouse rectangle when set, else the button's.
  const RenderRect* GetHitRect() override;
  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;

  void SetSelected(int selected);

  int32_t m_selected = 0;
  CQ2DRadioGroup* m_group = nullptr;
  int32_t m_index = 0;
  int32_t m_hasMouseRect = 0;
  RenderRect m_mouseRect{};
  ImageRecord* m_selectedImage = nullptr;           // the activate image
  ImageRecord* m_unselectedImage = nullptr;         // the button's BITMAP (owned by the bitmap)
  ImageRecord* m_selectedRolloverImage = nullptr;   // the activate image
  ImageRecord* m_unselectedRolloverImage = nullptr; // the rollover image
};

// The group is not drawn and not in the screen; its items are. A click on an
// item selects it and then runs the group's OnClick (screens override that to
// learn the choice), then the item's own click.
class CQ2DRadioGroup : public CQ2DButton {
 public:
  enum { MAX_ITEMS = 10 };
  CQ2DRadioGroup() = default;
  ~CQ2DRadioGroup() override;

  void Load(const qRdrNode* block, CQ2DScreen* screen) override;

  // Enables item index and shows its enabled look.
  void EnableItem(int index);
  void Select(int index);
  int GetSelected() const { return m_selectedIndex; }
  CQ2DRadioButton* Item(int index) const;

  int32_t m_count = 0;
  CQ2DRadioButton* m_items[MAX_ITEMS] = {};  // owned
  int32_t m_selectedIndex = 0;
};

// ---------------------------------------------------------------------------
// Slider: a gauge drawn from a full image up to the fraction and an empty
// image from there to its end.

class CQ2DSlider : public CQ2DButton {
 public:
  CQ2DSlider() = default;
  ~CQ2DSlider() override;

  void Draw() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  // Stores the value and invalidates; the drawn fraction is SetFraction's.
  virtual void SetValue(float value);

  // Ignored without a fill image; the drawn part is kept within the image.
  void SetFraction(float fraction);
  // The click of the game's sliders: the value from the pointer's x within the
  // image, passed to SetValue; then the button's click.
  void ClickToSet();

  float m_value = 0.0f;
  ImageRecord* m_fillImage = nullptr;  // cache reference
  RenderRect m_fillRect{};
  int32_t m_fillOffsetX = 0, m_fillOffsetY = 0;
  ImageRecord* m_emptyImage = nullptr; // the button's BITMAP (owned by the bitmap)
  RenderRect m_emptyRect{};
  int32_t m_emptyOffsetX = 0, m_emptyOffsetY = 0;
};

// ---------------------------------------------------------------------------
// Cycle button: a click steps through up to 20 values, each with a text, a
// rollover text and an icon. The values come from the CYCLE list of the block,
// or are added by code (AddItemText) with the fonts of the NORM_FONT and
// ROLL_FONT templates.

class CQ2DCycleButton : public CQ2DButton {
 public:
  enum { MAX_VALUES = 20 };
  CQ2DCycleButton() = default;
  ~CQ2DCycleButton() override;

  int Update(float dt) override;
  // As the button's with the current value text as the only label; none while disabled.
  const RenderRect* GetHitRect() override;
  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;

  // Returns the old index; the new one is kept within the range and the values.
  int SetIndex(int index);
  int GetIndex() const { return m_index; }
  int GetCount() const { return m_count; }
  void SetRange(int low, int high);
  // Value index 0 to 19 (others are ignored): its text and rollover text, shown
  // as they are, at (x, y) plus the text offset.
  void SetItemText(int index, const char* text, int x, int y);
  void SetValueFont(int index, int fontId);
  void SetRolloverFont(int index, int fontId);
  void SetItemIcon(int index, const char* imageName, int x, int y);
  // Appends a value at the normal template's position with the templates'
  // looks; 0 when 20 values exist already, else 1.
  int AddItemText(const char* text);

  int32_t m_cycling = 1;   // 0 freezes the button
  int32_t m_index = 0;
  int32_t m_count = 0;
  int32_t m_rangeMin = 0;
  int32_t m_rangeMax = MAX_VALUES;  // exclusive
  CQ2DFlashText* m_texts[MAX_VALUES] = {};          // all owned
  CQ2DFlashText* m_rolloverTexts[MAX_VALUES] = {};
  CQ2DBitmap* m_icons[MAX_VALUES] = {};
  int32_t m_valueFont = 0;
  int32_t m_textOffsetX = 0, m_textOffsetY = 0;
  RenderRect m_shownText{};   // where the value text stood at the last update
  RenderRect m_vacated{};     // where an earlier value text stood, still to be repainted
  int32_t m_vacatedDraws = 0;
  CQ2DFlashText* m_normalTemplate = nullptr;        // owned, not in the screen
  CQ2DFlashText* m_rolloverTemplate = nullptr;

 protected:
  void MakeValueTexts(int index, const char* text, int x, int y);
  void FreeValue(int index);
  // Cuts every value text at the field's drop arrow.
  void FitTexts();
  void VacateOldText();
};

// ---------------------------------------------------------------------------
// Scroll bar: a thumb dragged inside a travel rectangle, with decrement and
// increment buttons. OnScroll runs after every thumb movement; the game's bars
// scroll their list box to GetValue there.

class CQ2DScrollPart : public CQ2DButton {
 public:
  // POSITION, NORMAL {ICON} and HIGH {ICON SOUND} only; adds the part to the screen.
  void LoadPart(const qRdrNode* block, CQ2DScreen* screen, CQ2DScrollBar* bar);

  CQ2DScrollBar* m_bar = nullptr;
};

class CQ2DScrollDecrement : public CQ2DScrollPart {
 public:
  void OnClick() override;
};

class CQ2DScrollIncrement : public CQ2DScrollPart {
 public:
  void OnClick() override;
};

// The thumb repaints the background where it stood when it moves, once on
// every display page, so that it leaves no trail over the travel rectangle.
class CQ2DScrollThumb : public CQ2DScrollPart {
 public:
  void Draw() override;
  void SetPosition(int x, int y) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnMouseDrag(int x, int y) override;
  void OnMouseUp() override;

  RenderRect m_vacated{};   // where the thumb stood, still to be repainted
  int32_t m_vacatedDraws = 0;
};

class CQ2DScrollBar : public CQ2DButton {
 public:
  CQ2DScrollBar();

  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  virtual void OnScroll();

  // Places the thumb at the fraction of its travel (no OnScroll).
  void SetThumbFraction(float fraction);
  void SetValue(int value);
  int GetValue();
  // Stores the list box when one is given, then sets the value range and the
  // step from its item count and visible rows; call again after a refill.
  void AttachListBox(CQ2DListBox* box = nullptr);
  // One step of the decrement (-1) or increment (+1) part.
  void Step(int direction);
  // The thumb dragged to (x, y); the first drag only records its start.
  void Drag(int x, int y);

  int32_t m_dragStart = 1;
  int32_t m_vertical = 0;
  CQ2DScrollDecrement m_decrement;
  CQ2DScrollIncrement m_increment;
  CQ2DScrollThumb m_thumb;
  float m_step = 0.1f;
  RenderRect m_travel{};
  int32_t m_thumbStartX = 0, m_thumbStartY = 0;
  int32_t m_rangeX = 0, m_rangeY = 0;
  int32_t m_minimum = 0, m_maximum = 0;
  int32_t m_lastX = 0, m_lastY = 0;
  CQ2DListBox* m_listBox = nullptr;

 protected:
  // Moves the thumb along the bar's axis, kept inside the travel rectangle.
  void MoveThumbTo(int position);
};

// ---------------------------------------------------------------------------
// List box: a column of text rows with one selected row and a window of
// visible rows. The owner sets the visible row count and the item count (the
// rows that count for scrolling) and shows the window with ScrollTo or
// ShowVisibleRange; a click on a row calls OnSelect (row index), which the
// owner overrides (usually to Select it).

class CQ2DListBoxItem : public CQ2DFlashText {
 public:
  CQ2DListBoxItem();

  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  int32_t m_index = 0;
  CQ2DListBox* m_listBox = nullptr;
  uint32_t m_normalColour = 0;  // COLORREF; the highlight is the second colour
};

class CQ2DListBox : public CQ2DButton {
 public:
  CQ2DListBox();
  ~CQ2DListBox() override;

  // Frees the rows Clear took out (a row's click may clear its own list).
  int Update(float dt) override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  virtual void OnSelect(int index);

  // A new hidden row showing the text as it is; returns its index.
  int AddItem(const char* text);
  // Replaces the text of row index, or appends past the end; returns the row count.
  int SetItem(const char* text, int index);
  void Select(int index);
  int GetSelected() const { return m_selected; }
  void Clear();
  void ScrollTo(int row);
  void ShowVisibleRange();
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  // The text of row index, or null.
  const char* ItemText(int index);

  int32_t m_selected = -1;
  int32_t m_visibleRows = 0;
  int32_t m_itemCount = 0;
  CQ2DFlashText m_template;  // font and colours of new rows; not in the screen
  int32_t m_firstVisible = 0;
  int32_t m_spacing = 5;
  std::vector<CQ2DListBoxItem*> m_rows;  // owned
  std::vector<CQ2DListBoxItem*> m_retired;  // out of every list, freed by the next update

 protected:
  void FreeRetired();
};

// ---------------------------------------------------------------------------
// Spin list: a check box showing the selected entry of a string list in a
// centre row, with neighbouring entries in rows above and below.

class CQ2DListItemText : public CQ2DText {
 public:
  CQ2DListItemText();

  // After drawing, the restore rectangle becomes the drawn extent.
  void Draw() override;
  void OnClick() override;

  int32_t m_entryIndex = -1;
  CQ2DSpinList* m_spinList = nullptr;
};

class CQ2DSpinList : public CQ2DCheckBox {
 public:
  enum { MAX_ROWS = 64 };
  CQ2DSpinList();
  ~CQ2DSpinList() override;

  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  virtual void Select(int index);

  void SetSelection(int index);
  int GetSelected() const { return m_selected; }
  // Replaces the rows by `rows` new ones, `above` of them above the centre.
  void CreateRows(int rows, int above);
  void AddEntry(const char* text) { m_entries.emplace_back(text ? text : ""); }

  CQ2DListItemText m_centre;
  int32_t m_rowCount = 0;
  int32_t m_rowsAbove = 0;
  CQ2DListItemText* m_rows = nullptr;  // owned array of m_rowCount
  std::vector<std::string> m_entries;
  int32_t m_spacing = 15;
  int32_t m_selected = -1;
  float m_aboveOffsetX = 0.0f, m_aboveOffsetY = 0.0f;
  float m_belowOffsetX = 0.0f, m_belowOffsetY = 0.0f;
  int32_t m_selectedFont = 0;
  int32_t m_listFont = 0;

 protected:
  void FreeRows();
  void ShowEntry(CQ2DListItemText* row, int entry);
};

// ---------------------------------------------------------------------------
// Text entry.

// A fixed-size character buffer with a caret; characters become edit actions
// through a 256-entry key-class table. One character of the size is kept for
// the terminator, so a size of 13 holds 12 characters.
class CQ2DLineEditor {
 public:
  enum KeyClass : uint8_t {
    KEY_INSERT = 0,
    KEY_SPECIAL = 1,
    KEY_ESCAPE = 2,
    KEY_ENTER = 3,
    KEY_BACKSPACE = 4,
    KEY_DELETE = 5,
    KEY_LEFT = 6,
    KEY_RIGHT = 7,
  };

  explicit CQ2DLineEditor(int size = 256);
  CQ2DLineEditor(const CQ2DLineEditor&) = delete;
  CQ2DLineEditor& operator=(const CQ2DLineEditor&) = delete;
  virtual ~CQ2DLineEditor();

  // A '&' is stored twice when the second one fits (text output shows one).
  virtual void Insert(int character);
  virtual void Special(int character);
  virtual void Enter();
  virtual void Escape();
  virtual void Backspace();
  virtual void Delete();
  virtual void Left();
  virtual void Right();
  // A character did not fit.
  virtual void Full();

  // Characters outside 1 to 255 are ignored.
  void HandleChar(int character);
  void SetText(const char* text);
  void SetCursor(int position);
  int GetCursor() const { return m_caret; }
  void Resize(int size);
  const char* GetText() const { return m_buffer; }
  int Length() const;
  int Size() const { return m_size; }

  char* m_buffer = nullptr;  // owned, m_size bytes
  int32_t m_size = 0;
  int32_t m_caret = 0;
  uint8_t m_keyClass[256] = {};
};

// An I-beam drawn as a closed poly-line, optionally blinking.
class CQ2DCaret : public CQ2DPolyLine {
 public:
  CQ2DCaret();

  // Drawn on every update while shown (no dirty bits), skipped in the off
  // phase of a blink.
  int Update(float dt) override;

  void SetShape(int x, int y, int halfWidth, int height);

  int32_t m_caretX = 0, m_caretY = 0;
  int32_t m_halfWidth = 1;
  int32_t m_height = 10;
  int32_t m_blink = 0;
  float m_halfPeriod = 0.35f;
  float m_timer = 0.0f;
  int32_t m_phase = 1;
};

// The line editor of an edit box: Enter calls the box's OnEnterKey.
class CQ2DEditBoxEditor : public CQ2DLineEditor {
 public:
  explicit CQ2DEditBoxEditor(CQ2DEditBox* box) : CQ2DLineEditor(256), m_box(box) {}
  void Enter() override;

  CQ2DEditBox* m_box;
};

// A button whose first normal label shows the editor's text, with the caret
// after the typed prefix while the box has the keyboard focus. The focused box
// receives the input module's typed characters; one box at a time holds them.
// A block with EDIT_ID makes the variant whose click calls the screen's
// OnEditClick (edit id) instead.
class CQ2DEditBox : public CQ2DButton {
 public:
  CQ2DEditBox();
  ~CQ2DEditBox() override;

  int Update(float dt) override;
  void OnClick() override;
  // The active rectangle in the EDIT_ID variant, else the button's.
  const RenderRect* GetHitRect() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  virtual void OnChar(int character);
  virtual void OnEnterKey();

  // Gaining the focus takes the typed characters (from any other box that
  // held them); losing it gives them up.
  void SetFocus(int focus);
  void SetFocusFlag(int focus);
  int HasFocus() const { return m_focus; }
  void SetText(const char* text);
  const char* GetText() const { return m_editor.GetText(); }
  // The editor's size: size - 1 characters.
  void SetMaxLength(int size);
  // The box that receives typed characters, or null.
  static CQ2DEditBox* CharOwner();

  CQ2DEditBoxEditor m_editor;
  CQ2DCaret m_caret;
  int32_t m_caretHalfWidth = 0;
  uint8_t m_focus = 0;
  int32_t m_clicked = 1;
  uint8_t m_numeric = 0;
  int32_t m_hasEditId = 0;
  RenderRect m_activeRect{};
  int32_t m_editId = 0;

 private:
  static void CharCallback(int character, void* user);
  void TakeCharacters();
  void GiveUpCharacters();
};

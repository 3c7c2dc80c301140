// Skinned dialogs: the look of a host dialog (background picture, window
// outline, button pictures, colours, fonts, cursors and positions) read from
// a dialog definition file, and the decisions the skinned controls draw by.
// The decisions are plain functions of their inputs, apart from the drawing,
// which paints into a picture the dialog overlay shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "qDlgCmn.h"

struct qRdrNode;

// A picture with an optional mask (white: the page shows through).
class CMaskedBitmap {
 public:
  virtual ~CMaskedBitmap() = default;
  // Copies the picture onto the page at (x, y); through the mask when there is one.
  virtual void Draw(PlatBitmap* page, int x, int y) const;
  virtual void DrawTransparent(PlatBitmap* page, int x, int y) const;
  virtual bool HasMask() const { return !m_mask.pixels.empty(); }
  virtual bool LoadFromFiles(const char* name) {
    (void)name;
    return false;
  }
  bool IsLoaded() const { return !m_picture.pixels.empty(); }
  int Width() const { return m_picture.width; }
  int Height() const { return m_picture.height; }

  PlatBitmap m_picture;
  PlatBitmap m_mask;
};

// NAME.bmp and its mask NAMEM.bmp.
class CFileBitmap : public CMaskedBitmap {
 public:
  bool LoadFromFiles(const char* name) override;
};

// The colours every skinned control reads from its block of BUTTONS.
class CSkinControl {
 public:
  virtual ~CSkinControl() = default;
  // Finds BUTTONS and the control's name in the definition: "textcolor" and
  // "bgcolor" (three ints each). False when the control has no block.
  virtual bool Configure(int id, const qRdrNode* definition, const char* name);
  virtual uint32_t GetTextColor() const { return m_textColor; }
  virtual uint32_t GetBkColor() const { return m_bkColor; }

  uint32_t m_textColor = 0;         // 0x00BBGGRR
  uint32_t m_bkColor = 0xFFFFFF;
  const qRdrNode* m_block = nullptr;  // the control's block while configured
};

// Button states as the owner draw reports them.
enum : uint32_t { SKIN_SELECTED = 0x1, SKIN_FOCUS = 0x2, SKIN_DISABLED = 0x4 };
enum SkinPicture : int { SKIN_UP = 0, SKIN_DOWN = 1, SKIN_FOCUSED = 2, SKIN_GREYED = 3 };
enum SkinAlign : int { SKIN_LEFT = 0, SKIN_CENTER = 1, SKIN_RIGHT = 2 };
enum : uint32_t { SKIN_BS_LEFT = 0x100, SKIN_BS_RIGHT = 0x200 };

// A skin's colour (0x00BBGGRR) as a page pixel (0x00RRGGBB).
uint32_t SkinPagePixel(uint32_t colour);

// The picture a button shows: down while selected (when loaded), focus when
// focused, disabled when disabled, else up; a state whose picture is not
// loaded falls through to the next.
SkinPicture SkinChoosePicture(uint32_t state, const bool loaded[4]);

struct SkinText {
  bool draw;       // false for an empty caption or one beginning with '_'
  SkinAlign align;
  int dx, dy;      // the selected-text shift while selected
};
SkinText SkinTextLayout(const char* caption, uint32_t style, uint32_t state, int shiftX, int shiftY);

class CBmpButton : public CSkinControl {
 public:
  // The colours, then bitmap, position, size, selshift, fontname with
  // fontsize (tenths of a point), cursor and outline of the block.
  bool Configure(int id, const qRdrNode* definition, const char* name) override;
  // The base name followed by U (up, required), D, F and X.
  virtual bool AutoLoad(int id, const char* baseName);
  // Paints the button for its state into the page at its position, the
  // caption over it in the text colour; without an up picture the button is a
  // box of its background colour.
  virtual void DrawItem(PlatBitmap* page, uint32_t state, const char* caption, uint32_t style) const;

  // The picture for the state; without an up picture a box of the
  // background colour this wide.
  void DrawPicture(PlatBitmap* page, uint32_t state, int width) const;

  CFileBitmap m_pictures[4];
  int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  int m_shiftX = 0, m_shiftY = 0;
  std::string m_fontName;
  int m_fontTenths = 0;
  std::string m_cursor;
  std::vector<std::pair<int, int>> m_outline;
};

class CBmpCheckbox : public CBmpButton {
 public:
  bool Configure(int id, const qRdrNode* definition, const char* name) override;
  // A checked box draws as selected; the caption stands right of the picture.
  void DrawItem(PlatBitmap* page, uint32_t state, const char* caption, uint32_t style) const override;
  void SetCheck(int checked) { m_checked = checked; }

  int m_checked = 0;
  uint32_t m_selColor = 0xFFFFFF;
};

class CSkinEdit : public CSkinControl {
 public:
  bool Configure(int id, const qRdrNode* definition, const char* name) override;
  // Opaque in its colours, the text from the left, a caret after it while it has the keyboard.
  void Draw(PlatBitmap* page, const std::string& text, bool focused) const;
  int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
};

// How a control's background is painted: edit controls (type 1) opaque in
// their text and background colours, static texts (type 3) transparent in
// their text colour, the others transparent.
struct SkinCtlColor {
  bool opaque;
  bool textColor;
  bool bkColor;
};
SkinCtlColor SkinControlColors(int controlType);

class CBackgroundDialog : public CDlgCmn {
 public:
  explicit CBackgroundDialog(int dialogId, CWnd* parent = nullptr) : CDlgCmn(dialogId, parent) {}
  ~CBackgroundDialog() override;

  // 1, or -1 when the file is missing ("Failed to find Dialog definition").
  int LoadDefinition(const char* fileName);
  // Centres a dialog of the background's size on the parent's rectangle.
  void CentreOn(int parentLeft, int parentTop, int parentRight, int parentBottom);
  // Moves the dialog so its bottom meets the parent's bottom.
  void DockToParentBottom(int parentBottom);
  // One tick of the slide-in: 20 pixels taller, bottom kept, ending at
  // exactly the background's height; false once it is there.
  bool SlideTick();
  // The data exchange is done with the definition.
  void FreeDefinition();

  // With its background loaded the dialog draws itself: the background, the
  // controls over it (DrawControls), the parent's frame showing through where
  // the background's mask is white.
  bool DrawsItself() const override { return m_background.IsLoaded(); }
  void OnDraw(PlatBitmap* frame, int x, int y) override;
  virtual void DrawControls(PlatBitmap* page) { (void)page; }

  qRdrNode* m_definition = nullptr;
  CFileBitmap m_background;
  std::vector<std::pair<int, int>> m_outline;
  int m_width = 0, m_height = 0;     // of the background; the height is the slide's target
  int m_x = 0, m_y = 0, m_shownHeight = 0;
};

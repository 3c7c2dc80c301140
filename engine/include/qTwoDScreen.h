// The 2-D toolkit's bitmaps, mouse pointer and buttons, full screens built
// from sections of dialog definition files with their mouse dispatch, the
// video element of a screen's background, and the modal message box.
//
// A screen is used in this order: construct; LoadDefinition; BindControl for
// each control and BindPrimitive for each primitive; EndDefinition;
// SetActive (1); then every frame, with the back buffer locked, Update (dt);
// at the end SetActive (0) and destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qInput.h"
#include "qTwoD.h"

struct qRdrNode;
struct qSndEntry;
struct qSndVoice;
class CQ2DText;
class CQ2DFlashText;
class CQAviStream;
class CQ2DScreen;

// ---------------------------------------------------------------------------
// Reading values of a dialog definition. A value is a list of items, or one
// bare item that stands for a list of one. Indexes are 0-based.
//
// A definition's numbers are coordinates, sizes, ids, counts, rates and
// volumes: a number outside +-Q2D_MAX_ITEM_VALUE, or a float that is not a
// number, is refused as a malformed item, so that no sum or product of
// definition values overflows.

constexpr int Q2D_MAX_ITEM_VALUE = 1 << 20;

int q2DItemCount(const qRdrNode* value);
// The item at index, or null.
const qRdrNode* q2DItem(const qRdrNode* value, int index);
// 1 and *out set when the item is an int (a float is truncated), else 0.
int q2DItemInt(const qRdrNode* value, int index, int* out);
// 1 and *out set when the item is a float or an int, else 0.
int q2DItemFloat(const qRdrNode* value, int index, float* out);
// qRdrGetInt and qRdrGetFloat within the same limit: 1 and *out set, else 0.
int q2DGetInt(const qRdrNode* list, const char* key, int* out);
int q2DGetFloat(const qRdrNode* list, const char* key, float* out);
// The item's text when it is a string, else null.
const char* q2DItemString(const qRdrNode* value, int index);
// A colour item (red green blue), each 0 to 255, as 0x00BBGGRR; 0 when the
// item is not a list of three numbers.
int q2DItemColour(const qRdrNode* value, int index, uint32_t* colorref);
// The same for a colour written as the value itself: (red green blue).
int q2DColour(const qRdrNode* value, uint32_t* colorref);
// The COLORREF of three channel values, each clamped to 0..255.
uint32_t q2DColourRef(int red, int green, int blue);
// The display pixel of a COLORREF (qVidPackRGB).
uint32_t q2DColourPixel(uint32_t colorref);
// A section or block: a list value found by key below the node, or null.
const qRdrNode* q2DFindBlock(const qRdrNode* list, const char* key);
// The text a definition names: the localised text, or the name itself.
const char* q2DLocalText(const char* name);

// An image for 2-D drawing: from the cache (one reference), or outside it when
// uncached is set; a found image gets its display surface. Null when missing.
ImageRecord* q2DLoadImage(const char* name, int uncached);

// ---------------------------------------------------------------------------
// Bitmaps.

struct Q2DPendingBlit {
  int32_t drawsLeft;
  int32_t x, y;
  RenderRect rect;
};

// One image at a position, or centred on it.
class CQ2DBitmap : public CQ2DElement {
 public:
  explicit CQ2DBitmap(int centred = 0);
  CQ2DBitmap(const CQ2DBitmap&) = delete;
  CQ2DBitmap& operator=(const CQ2DBitmap&) = delete;
  ~CQ2DBitmap() override;

  void Draw() override;
  void SetPosition(int x, int y) override;
  int GetX() override;
  int GetY() override;
  // Restore rectangle = the image's rectangle at the position.
  virtual void UpdateBackgroundRect();

  // Takes the image of the name from the cache, owns that reference (giving
  // up the one it owned) and shows it; a null name is ignored. Returns the
  // image (null when the cache has none).
  ImageRecord* SetImage(const char* name);
  // Shows an image the bitmap does not own; an owned reference stays owned
  // until SetImage, ReleaseImage or destruction.
  void SetImageSurface(ImageRecord* image);
  // Gives up the owned reference; the bitmap no longer shows it.
  void ReleaseImage();
  ImageRecord* GetImage() const { return m_image; }
  int Width() const;
  int Height() const;

  int32_t m_owned = 0;
  int32_t m_pendingCount = 0;
  ImageRecord* m_ownedImage = nullptr;   // the cache reference the bitmap releases
  ImageRecord* m_image = nullptr;
  const RenderRect* m_source = nullptr;  // within the image; null for all of it
  int32_t m_centred = 0;
  Q2DPendingBlit m_pending[4]{};
};

// Blinks (mode 1) or alternates between two images (mode 2).
class CQ2DBlinkBitmap : public CQ2DBitmap {
 public:
  enum { MODE_NONE = 0, MODE_BLINK = 1, MODE_ALTERNATE = 2 };
  explicit CQ2DBlinkBitmap(int centred = 0) : CQ2DBitmap(centred) {}

  int Update(float dt) override;

  void StartBlink(float period);
  void StartAlternate(ImageRecord* second, float period);
  void StopBlink();

  float m_halfPeriod = 0.0f;
  float m_timer = 0.0f;
  int32_t m_blinkActive = 0;
  int32_t m_mode = MODE_NONE;
  int32_t m_phase = 1;
  ImageRecord* m_first = nullptr;
  ImageRecord* m_second = nullptr;
};

// The mouse pointer: saves the pixels under itself and restores them.
class CQ2DCursor : public CQ2DBitmap {
 public:
  explicit CQ2DCursor(const char* imageName = nullptr, int capture = 1);
  ~CQ2DCursor() override;

  void Draw() override;
  void Erase() override;
  void SetPosition(int x, int y) override;
  virtual void SetCursorSurface(ImageRecord* image);
  virtual void SetCursorImage(const char* name);

  void SetCapture(int on);

  ImageRecord* m_capture = nullptr;  // owned, the pointer's size
  int32_t m_captureOn = 1;
  int32_t m_grabBuffer = 1;          // the back buffer
  int32_t m_spare[2]{};

 private:
  void BuildCapture();
  void CaptureAt(int x, int y);
};

// A game element that takes the pointer in a rectangle of its own; a
// MOUSETRAP primitive sets the rectangle.
class CQ2DMouseTrap : public CQ2DElement {
 public:
  const RenderRect* GetHitRect() override { return &m_trap; }
  RenderRect m_trap{};
};

// ---------------------------------------------------------------------------
// Buttons: the base of every control.

class CQ2DButton : public CQ2DBitmap {
 public:
  CQ2DButton();
  ~CQ2DButton() override;

  void Invalidate() override;
  const RenderRect* GetHitRect() override;
  void OnClick() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  // Shows the look of the enabled flag.
  virtual void UpdateState();
  // Shows the button and its normal labels, timed when seconds >= 0.
  virtual void ShowFor(float seconds);
  virtual void HideAll();
  // Reads the button keys of the block and adds the button and its labels to
  // the screen.
  virtual void Load(const qRdrNode* block, CQ2DScreen* screen);
  virtual void AfterLoad();

  // Reading helpers for the controls built on buttons (they need the owning
  // screen set). A label value is (text-name dx dy font-id) or a list of such
  // labels; every label is placed at the base position plus (dx, dy), gets its
  // font row, is shown or hidden and is added to the screen.
  CQ2DFlashText* MakeLabel(const qRdrNode* label, int shown);
  void MakeLabels(const qRdrNode* value, std::vector<CQ2DFlashText*>* set, int shown);
  // FLASH (RATE r COLOR c) of the block: a colour flash of every label of the set.
  static void StartFlash(const qRdrNode* block, const std::vector<CQ2DFlashText*>& set);
  // SOUND (name [volume]) of the block.
  static void ReadSound(const qRdrNode* block, qSndEntry** sound, float* volume);
  static void ShowLabels(const std::vector<CQ2DFlashText*>& set, int show);

  int32_t m_baseX = 0, m_baseY = 0;
  int32_t m_enabled = 1;
  CQ2DScreen* m_screen = nullptr;
  RenderRect m_hit{};
  ImageRecord* m_normalImage = nullptr;    // owned through SetImage
  ImageRecord* m_disabledImage = nullptr;  // cache references
  ImageRecord* m_rolloverImage = nullptr;
  qSndEntry* m_rolloverSound = nullptr;
  qSndVoice* m_rolloverVoice = nullptr;
  float m_rolloverVolume = 1.0f;
  ImageRecord* m_activateImage = nullptr;
  qSndEntry* m_activateSound = nullptr;
  qSndVoice* m_activateVoice = nullptr;
  float m_activateVolume = 1.0f;
  qSndEntry* m_disableSound = nullptr;     // read, not played by the toolkit
  float m_disableVolume = 1.0f;
  std::vector<CQ2DFlashText*> m_normalLabels;  // all owned
  std::vector<CQ2DFlashText*> m_rolloverLabels;
  std::vector<CQ2DFlashText*> m_activatedLabels;
  std::vector<CQ2DFlashText*> m_disabledLabels;

 private:
  // The images the button holds references of, each once.
  void ReleaseImages();
};

// A button (or any control built on one) whose click calls a handler of its
// owner and then the control's own click (sound, image and labels).
template <class Owner, class Base = CQ2DButton>
class CQ2DHandlerButton : public Base {
 public:
  using Handler = void (Owner::*)();
  CQ2DHandlerButton(Owner* owner = nullptr, Handler handler = nullptr) : m_owner(owner), m_handler(handler) {}
  void SetHandler(Owner* owner, Handler handler) {
    m_owner = owner;
    m_handler = handler;
  }
  void OnClick() override {
    if (m_owner && m_handler) (m_owner->*m_handler)();
    Base::OnClick();
  }

  Owner* m_owner;
  Handler m_handler;
};

// ---------------------------------------------------------------------------
// The video element: an AVI movie on a 2-D page, looping at its own rate.

class CQ2DVideo : public CQ2DElement {
 public:
  enum { PATH_SIZE = 260 };
  CQ2DVideo();
  CQ2DVideo(const CQ2DVideo&) = delete;
  CQ2DVideo& operator=(const CQ2DVideo&) = delete;
  ~CQ2DVideo() override;

  void Draw() override;
  void Erase() override;
  int Update(float dt) override;
  virtual void UpdateBackgroundRect();

  // Opens the movie at path, else the same relative path on a CD-ROM drive.
  void Open(const char* path);
  void SetTransparentColour(uint32_t pixel);
  // The frame shown after `elapsed` seconds: trunc(rate x elapsed) modulo the
  // count; 0 for a stream without frames.
  static int FrameAt(float frameRate, int frameCount, float elapsed);

  CQAviStream* m_stream = nullptr;  // owned; none when the movie cannot be opened
  float m_elapsed = 0.0f;
  uint16_t m_transparent = 0;
  char m_path[PATH_SIZE]{};
};

// ---------------------------------------------------------------------------
// Screens.

// Mouse dispatch: every update copies the input module's mouse record and
// raises each element's mouse events, then updates the elements and moves the
// pointer element (drawn last) to the mouse.
class CQ2DInputList : public CQ2DElementList {
 public:
  CQ2DInputList(int pressMask, int releaseMask);

  int Update(float dt) override;
  int SetActive(int active) override;

  void SetCursor(CQ2DElement* element) { m_cursorElement = element; }

  CQ2DElement* m_cursorElement = nullptr;
  qInMouseState m_mouse{};
  int32_t m_pressMask;
  int32_t m_releaseMask;
};

// The screen offset that centres a 640 x 480 layout, by the VMode setting.
struct q2DScreenOffset {
  int32_t x, y;
};
q2DScreenOffset q2DScreenOffsetForMode(int vmode);

// The key's value (a b) below the block: 1 and both set when both are numbers, else 0.
int q2DGetPair(const qRdrNode* block, const char* key, int* a, int* b);
// The key's value (left top right bottom) moved by the offset: 1 and *out set
// when all four are numbers, else 0.
int q2DGetRect(const qRdrNode* block, const char* key, const q2DScreenOffset& offset, RenderRect* out);

// One row of a screen's font table.
struct CQ2DFontSpec {
  int32_t defined = 0;
  const char* face = nullptr;  // the row's own copy of the face name, or null
  char faceName[32] = {};
  int32_t height = 0;
  uint32_t colour = 0;         // COLORREF 0x00BBGGRR
  uint32_t bgColour = 0;
  int32_t bgMode = 1;          // 1 transparent, 2 opaque
  int32_t shadow = 0;
  int32_t weight = 500;
  int32_t alignment = 0;       // 0 left, 1 centre, 2 right
};

struct Q2DScreenSound {
  int32_t isCd;
  int32_t track;        // CD track, -1 = the current one
  qSndEntry* sound;
  qSndVoice* voice;
  float volume;
};

class CQ2DScreen : public CQ2DInputList {
 public:
  enum {
    FONT_ROWS = 20,
    BACKGROUND_IMAGES = 20,
    BACKGROUND_VIDEOS = 10,
    BACKGROUND_TEXTS = 50,
    BACKGROUND_SOUNDS = 10,
  };

  CQ2DScreen();
  CQ2DScreen(const CQ2DScreen&) = delete;
  CQ2DScreen& operator=(const CQ2DScreen&) = delete;

  int SetActive(int active) override;
  // Stops the screen's sounds and frees its captures. The list is forgotten,
  // not walked: elements of subclasses are gone by then, and no element may
  // outlive the screen while it is in the screen's list.
  ~CQ2DScreen() override;
  // Called by edit boxes that carry an EDIT_ID.
  virtual void OnEditClick(int editId);

  // Loads the file (for example "dialog.qrd") and reads the section; returns
  // the definition tree, or null when the file is missing or damaged. A file
  // or section that cannot be read goes to OnUnreadableDefinition.
  qRdrNode* LoadDefinition(const char* fileName, const char* sectionName, int keepPrior);
  // Tells the player in a message box, so that the screen is not just dark.
  virtual void OnUnreadableDefinition(const char* fileName, const char* sectionName);
  // Configures the control from the block of that name in BUTTONS. Returns 0.
  int BindControl(qRdrNode* tree, CQ2DButton* control, const char* name);
  // Adds the element to the screen and applies the PRIMITIVES block of that
  // name. Returns 0.
  int BindPrimitive(qRdrNode* tree, CQ2DElement* element, const char* name);
  // Frees the definition tree; font rows cannot be applied afterwards.
  void EndDefinition(qRdrNode* tree);
  int DrawBackground();
  void InvalidateAll();

  // The font row applied to a text element; an undefined row or an id outside
  // the table changes nothing.
  void ApplyFont(CQ2DText* text, int fontId);
  const CQ2DFontSpec* FontRow(int fontId) const;
  const q2DScreenOffset& Offset() const { return m_offset; }
  ImageRecord* BackgroundCapture() const { return m_backgroundCapture; }
  const qRdrNode* OpenSection() const { return m_section; }

  CQ2DCursor m_cursor;  // no image, background capture on
  qRdrNode* m_tree = nullptr;
  const qRdrNode* m_section = nullptr;
  ImageRecord* m_priorCapture = nullptr;       // owned
  ImageRecord* m_backgroundCapture = nullptr;  // owned
  CQ2DBitmap m_bgImages[BACKGROUND_IMAGES];
  CQ2DVideo m_bgVideos[BACKGROUND_VIDEOS];
  CQ2DFontSpec m_fonts[FONT_ROWS];
  std::unique_ptr<CQ2DFlashText> m_bgTexts[BACKGROUND_TEXTS];
  int32_t m_soundCount = 0;
  int32_t m_soundStart = 0;
  Q2DScreenSound m_sounds[BACKGROUND_SOUNDS]{};
  int32_t m_soundsSuppressed = 0;
  q2DScreenOffset m_offset{0, 0};

 private:
  void ReadDefinition(const char* sectionName, int keepPrior);
  void ReadFonts();
  void ReadBackgroundImages();
  void ReadBackgroundVideos();
  void ReadBackgroundTexts();
  void ReadBackgroundSounds();
  void ReadCursor();
  void StartSounds();
  void StopSounds();
  void FreeCaptures();
};

// ---------------------------------------------------------------------------
// The modal message box.

enum {
  Q2D_MB_OK = 1,
  Q2D_MB_CANCEL = 2,
  Q2D_MB_ABORT = 3,
  Q2D_MB_RETRY = 4,
  Q2D_MB_IGNORE = 5,
  Q2D_MB_YES = 6,
  Q2D_MB_NO = 7,
};

class CQ2DMessageBox : public CQ2DScreen {
 public:
  enum { FRAME_LIMIT = 100000, PLAIN_WIDTH = 300, PLAIN_HEIGHT = 200 };
  enum { BTN_OK, BTN_CANCEL, BTN_YES, BTN_NO, BTN_ABORT, BTN_RETRY, BTN_IGNORE, BUTTON_COUNT };

  // With both names the box is read from that section of the definition
  // file; without them it is a plain grey box with one OK button.
  CQ2DMessageBox(const char* fileName = nullptr, const char* sectionName = nullptr);
  ~CQ2DMessageBox() override;

  virtual void SetResultOK();
  virtual void SetResultCancel();
  virtual void SetResultYes();
  virtual void SetResultNo();
  virtual void SetResultAbort();
  virtual void SetResultRetry();
  virtual void SetResultIgnore();

  // Draws and dispatches the box until a button is clicked; the button's
  // result, or 0 when none was clicked within the frame limit. Message and
  // title are shown as they are (no format).
  int Run(const char* message, const char* title, int type);

  using Button = CQ2DHandlerButton<CQ2DMessageBox>;

  RenderRect m_box{};
  int32_t m_result = 0;
  int32_t m_frames = 0;
  int32_t m_frameLimit = FRAME_LIMIT;  // the frame counter's start value
  int32_t m_plainWidth = PLAIN_WIDTH;
  int32_t m_plainHeight = PLAIN_HEIGHT;
  ImageRecord* m_plainBack = nullptr;      // owned
  ImageRecord* m_plainButton = nullptr;    // owned
  ImageRecord* m_plainRollover = nullptr;  // owned
  CQ2DBitmap m_backElement;
  std::unique_ptr<CQ2DText> m_message;
  std::unique_ptr<CQ2DText> m_title;
  Button m_buttons[BUTTON_COUNT];

 private:
  void BuildPlain();
  void ShowButtonsOf(int type);
  void SetResult(int result);
  // The plain box stands in for a definition that cannot be read.
  void OnUnreadableDefinition(const char*, const char*) override {}
};

// Asks a question with the message box of section "MESSAGEBOX" of
// "dialog.qrd": buttons is a box type (0 OK, 1 OK and Cancel, 2 Abort, Retry
// and Ignore, 3 Yes, No and Cancel, 4 Yes and No, 5 Retry and Cancel). Returns
// the clicked button's result (6 is Yes), 0 when none was clicked in time.
int GameMessageBox(const char* text, const char* caption, int buttons);

// Text elements of the 2-D toolkit: bitmap-font strings drawn on every draw,
// GDI texts rendered once into a cached 16-bit surface (shadow, opaque
// background, word wrap, maximum width, vertical two-colour gradient) and
// blitted until they change, flashing texts, scrolling text boxes and the
// four-line in-flight message ticker. Colours of texts are COLORREF
// (0x00BBGGRR). GDI rendering goes through the video layer's one shared text
// picture, so it is serialised by one process-wide lock (q2DTextMutex).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plat_gdi.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"

#define Q2D_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

enum {
  Q2D_TEXT_SIZE = 512,          // 511 characters and the terminator
  Q2D_ALIGN_LEFT = 0,           // x is the left edge
  Q2D_ALIGN_CENTRE = 1,         // x is the centre
  Q2D_ALIGN_RIGHT = 2,          // x is the right edge
  Q2D_BK_TRANSPARENT = 1,
  Q2D_BK_OPAQUE = 2,
  Q2D_FLASH_NONE = 0,
  Q2D_FLASH_BLINK = 1,
  Q2D_FLASH_COLOUR = 2,
};

// A COLORREF from red, green and blue.
constexpr uint32_t q2DRGB(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

// The lock of GDI text rendering, shared by every thread that renders texts.
std::recursive_mutex& q2DTextMutex();

// A printf-formatted text in one of the engine's bitmap fonts, drawn with
// qRndrDrawText on every draw.
class CQ2DString : public CQ2DElement {
 public:
  // The text is taken as it stands (it is not a format).
  CQ2DString(const char* text = nullptr, int x = 0, int y = 0, int bitmapFont = 0);

  void Draw() override;
  void SetBackground(ImageRecord* surface, const RenderRect* rect) override;
  int HitTest(int x, int y) override;
  // Formats into the text (at most 511 characters), recentres when centring is
  // on, then invalidates; a null format only clears the text.
  virtual void Printf(const char* format, ...) Q2D_PRINTF(2, 3);

  void SetAlignment(int alignment) { m_align = alignment; }
  // The text's extent in its bitmap font (0, 0 when the font has none).
  void TextExtent(int* width, int* height) const;
  const char* GetString() const { return m_text; }

  char m_text[Q2D_TEXT_SIZE] = {};
  int32_t m_font = 0;            // engine bitmap font id
  int32_t m_centre = 0;          // every new text is centred in the centring range
  int32_t m_centreLeft = 0;
  int32_t m_centreRight = 0;
  int32_t m_align = Q2D_ALIGN_LEFT;

 protected:
  // Centres x in the centring range; with a background the restore rectangle
  // becomes the text's extent at the new position.
  void Recentre();
  // The extent of the text as this kind of element draws it.
  virtual void MeasureText(int* width, int* height);
};

// A text rendered with a GDI font into an owned cached surface (black is
// transparent) and blitted from there until its text, font or colours change.
class CQ2DText : public CQ2DString {
 public:
  // Bitmap font 0, white, the stock OEM fixed font, left aligned, transparent
  // background, no wrap, no shadow (offset -1, -1), no maximum width. The text
  // is taken as it stands.
  CQ2DText(const char* text = nullptr, int x = 0, int y = 0);
  CQ2DText(const CQ2DText& other);
  CQ2DText& operator=(const CQ2DText& other);
  ~CQ2DText() override;

  void Draw() override;
  // Stores x and y without invalidating.
  void SetPosition(int x, int y) override;
  void SetBackground(ImageRecord* surface, const RenderRect* rect) override;
  void Invalidate() override;
  int HitTest(int x, int y) override;
  void SetWrapRect(const RenderRect* rect) override;
  void GetRect(RenderRect* out) override;
  void Printf(const char* format, ...) override Q2D_PRINTF(2, 3);

  // The restore rectangle from the wrap rectangle or the measured text.
  virtual void UpdateExtent();
  virtual PlatFont* GetFont();
  // A new GDI font: cell height -height (the character height), not underlined
  // or struck out, TrueType precision, draft quality. Failure is reported and
  // the text renders without a font of its own.
  virtual void SetFont(const char* face, int height, int weight = 400, int width = 0, int italic = 0,
                       int charSet = PLAT_ANSI_CHARSET, int pitchAndFamily = PLAT_PITCH_VARIABLE);
  // Takes a use of a GDI font record and its colours, shadow and alignment; none is ignored.
  virtual void SetEngineFont(GdiFontDef* record);
  // A duplicate of the given font.
  virtual void SetFontFromHandle(const PlatFont* font);
  virtual void VPrintf(const char* format, va_list args);
  virtual void SetText(const char* text);
  // Renders the text into the cached surface (the caller tests the re-render flag).
  virtual void Render();

  void SetColors(uint32_t top, uint32_t bottom);
  // The text the surface shows (rendered first when needed).
  const char* GetText();
  // Rendered height less the external leading (rendered first when needed).
  int GetLineHeight();
  // The rectangle of the first count characters; for count < 1 one line high
  // and zero wide. False when measuring failed.
  bool MeasurePrefix(int count, RenderRect* out);
  // Renders when the re-render flag is set.
  void RenderIfNeeded();

  ImageRecord* m_surface = nullptr;           // owned
  uint32_t m_topColour = q2DRGB(255, 255, 255);
  uint32_t m_bottomColour = q2DRGB(255, 255, 255);
  PlatFont* m_gdiFont = nullptr;              // owned unless from m_engineFont (or a stock font)
  char m_lastText[Q2D_TEXT_SIZE] = {};
  int32_t m_renderedWidth = 0;
  int32_t m_renderedHeight = 0;
  int32_t m_shadow = 0;
  int32_t m_bkMode = Q2D_BK_TRANSPARENT;
  uint32_t m_bkColour = 0;
  int32_t m_reRender = 1;
  int32_t m_externalLeading = 0;
  int32_t m_wrap = 0;
  RenderRect m_wrapRect{};
  RenderRect m_renderRect{};
  int32_t m_shadowDx = -1;
  int32_t m_shadowDy = -1;
  int32_t m_maxWidth = -1;
  GdiFontDef* m_engineFont = nullptr;        // holds one use while set

 protected:
  void MeasureText(int* width, int* height) override;
  void ReleaseFont();
  void CopySettings(const CQ2DText& other);
  void StoreText(const char* text);
  // Rows of each text line from the top colour (above the internal leading)
  // to the bottom colour (from the baseline down), on the white pixels.
  void ApplyGradient(const PlatTextMetrics& metrics);
};

// A text that blinks or alternates between two colour pairs; it draws on every
// update while visible.
class CQ2DFlashText : public CQ2DText {
 public:
  CQ2DFlashText(const char* text = nullptr, int x = 0, int y = 0);

  int Update(float dt) override;
  void SetFontFromHandle(const PlatFont* font) override;

  // Period in seconds; <= 0 keeps the old half period.
  void StartBlink(float period);
  void StartColourFlash(uint32_t colour, float period);
  void StopFlash();

  float m_flashTimer = 0.0f;
  float m_halfPeriod = 0.35f;
  uint32_t m_topColour2 = 0;
  uint32_t m_bottomColour2 = 0;
  int32_t m_flashActive = 0;
  int32_t m_flashMode = Q2D_FLASH_NONE;
  int32_t m_phase = 1;

 protected:
  void SwapColours();
  // The blink timer's step: past zero, the next half period and the other phase.
  void StepBlink();
};

// A column of flash-text lines with a current line that scrolls. The box's own
// text is "W", used only to measure the line height; only the lines draw.
class CQ2DTextBox : public CQ2DText {
 public:
  explicit CQ2DTextBox(int lineCount);
  CQ2DTextBox(const CQ2DTextBox&) = delete;
  CQ2DTextBox& operator=(const CQ2DTextBox&) = delete;
  ~CQ2DTextBox() override;

  void SetPosition(int x, int y) override;
  int Update(float dt) override;
  void Printf(const char* format, ...) override Q2D_PRINTF(2, 3);
  void SetFont(const char* face, int height, int weight = 400, int width = 0, int italic = 0,
               int charSet = PLAT_ANSI_CHARSET, int pitchAndFamily = PLAT_PITCH_VARIABLE) override;
  // Prints into the current line, shows it, then starts a new line.
  void VPrintf(const char* format, va_list args) override;
  virtual void NewLine();

  CQ2DFlashText* GetCurrentLine();
  const char* GetCurrentText();
  void SetCurrentText(const char* text);
  void ClearLines();
  int GetTotalHeight();
  int GetLineCount() const { return static_cast<int>(m_lines.size()); }
  CQ2DFlashText* GetLine(int index);

  int32_t m_currentLine = 0;
  std::vector<CQ2DFlashText*> m_lines;  // owned

 protected:
  void StackLines();
};

// The four-line in-flight message ticker: a new message takes line 0 and the
// older visible ones move down.
class CQ2DMessageLines : public CQ2DElementList {
 public:
  enum { LINES = 4 };
  CQ2DMessageLines();
  ~CQ2DMessageLines() override;

  CQ2DText* Push(const char* text, float seconds);
  void Clear();
  void SetFont(const char* face, int height, int weight, int width);
  void SetColour(uint32_t top, uint32_t bottom);

  CQ2DText m_lines[LINES];
};

// The ticker of the in-flight frame.
CQ2DMessageLines& q2DMessageTicker();
// Pushes a message into the ticker for that many seconds; returns its line.
CQ2DText* q2DShowMessage(const char* text, float seconds);

// Bitmaps of the 2-D toolkit: one image at a position or centred on it, the
// blinking and alternating bitmap of the HUD lights, and the mouse pointer
// that saves and restores the pixels under itself.
#include <algorithm>
#include <cstdlib>

#include "qImage.h"
#include "qRender.h"
#include "qTwoDScreen.h"
#include "qVideo.h"

// Draws images at screen positions and keeps what is shown apart from what must be released. An
// element draws m_image but releases only m_ownedImage, so a borrowed surface can be shown without
// being taken over. The blinking bitmap builds on this by swapping surfaces or skipping Draw as
// its timer runs out. The pointer grabs the pixels under itself in SetPosition and puts them back
// in Erase, so a move has to go Erase, SetPosition, Draw; moving first overwrites the pixels saved
// at the old place.
ImageRecord* q2DLoadImage(const char* name, int uncached) {
  if (!name) return nullptr;
  ImageRecord* image = uncached ? qImgPeek(name) : qImgGet(name);
  if (image && g_videoDriver.createImageSurface) g_videoDriver.createImageSurface(image);
  return image;
}

// ---------------------------------------------------------------------------
// CQ2DBitmap

CQ2DBitmap::CQ2DBitmap(int centred) : CQ2DElement(0, 0), m_centred(centred) {}

CQ2DBitmap::~CQ2DBitmap() { ReleaseImage(); }

int CQ2DBitmap::Width() const { return m_image ? m_image->width : 0; }
int CQ2DBitmap::Height() const { return m_image ? m_image->height : 0; }

// A null name leaves the current image in place. A failed load leaves none, and Draw then does
// nothing.
ImageRecord* CQ2DBitmap::SetImage(const char* name) {
  if (!name) return m_image;
  ReleaseImage();
  m_image = qImgGet(name);
  m_ownedImage = m_image;
  m_owned = m_image ? 1 : 0;
  Invalidate();
  return m_image;
}

// Borrows the image. An owned one is kept until the next SetImage or the destructor, so an
// alternating bitmap can return to it.
void CQ2DBitmap::SetImageSurface(ImageRecord* image) {
  m_image = image;
  Invalidate();
}

void CQ2DBitmap::ReleaseImage() {
  if (m_ownedImage) {
    // A borrowed surface stays on show; only a pointer to the image being released is cleared.
    if (m_image == m_ownedImage) m_image = nullptr;
    qImgRelease(m_ownedImage);
  }
  m_ownedImage = nullptr;
  m_owned = 0;
}

void CQ2DBitmap::SetPosition(int x, int y) {
  // The offset comes from the current image, so set the image before the position. A 33-pixel
  // width at x = 100 stores 84, and GetX adds the 16 back.
  if (m_centred && m_image) {
    x -= m_image->width / 2;
    y -= m_image->height / 2;
  }
  CQ2DElement::SetPosition(x, y);
}

int CQ2DBitmap::GetX() { return m_centred && m_image ? m_x + m_image->width / 2 : m_x; }
int CQ2DBitmap::GetY() { return m_centred && m_image ? m_y + m_image->height / 2 : m_y; }

void CQ2DBitmap::UpdateBackgroundRect() {
  RenderRect r{m_x, m_y, m_x + Width(), m_y + Height()};
  SetBackgroundRect(&r);
}

void CQ2DBitmap::Draw() {
  if (!m_image) return;
  if (m_pendingCount > 0) {
    // Queued pieces of the image are drawn instead of the whole picture.
    for (Q2DPendingBlit& p : m_pending) {
      if (p.drawsLeft <= 0) continue;
      qRndrBlit(m_image, p.x, p.y, 0, &p.rect);
      // Each piece is drawn in as many Draw calls as its drawsLeft says; the count tracks pieces
      // still unfinished, and at zero the whole image is drawn again.
      if (--p.drawsLeft == 0) --m_pendingCount;
    }
    return;
  }
  Erase();
  qRndrBlit(m_image, m_x, m_y, 0, m_source);
}

// ---------------------------------------------------------------------------
// CQ2DBlinkBitmap

void CQ2DBlinkBitmap::StartBlink(float period) {
  // A repeated call does not restart the running blink.
  if (m_mode == MODE_BLINK) return;
  // Puts the first image back, or the blink could go on with the second.
  if (m_mode == MODE_ALTERNATE) SetImageSurface(m_first);
  // A period of 1.0 shows the image for 0.5 and hides it for 0.5. Zero or less keeps the earlier
  // setting.
  if (period > 0.0f) m_halfPeriod = period / 2.0f;
  m_timer = m_halfPeriod;
  m_phase = 1;
  m_mode = MODE_BLINK;
  m_blinkActive = 1;
}

void CQ2DBlinkBitmap::StartAlternate(ImageRecord* second, float period) {
  if (m_mode == MODE_ALTERNATE) return;
  // Remembered so that StopBlink and StartBlink can restore it.
  m_first = m_image;
  m_second = second;
  if (period > 0.0f) m_halfPeriod = period / 2.0f;
  m_timer = m_halfPeriod;
  m_phase = 1;
  m_mode = MODE_ALTERNATE;
  m_blinkActive = 1;
}

void CQ2DBlinkBitmap::StopBlink() {
  if (m_mode == MODE_ALTERNATE) SetImageSurface(m_first);
  m_mode = MODE_NONE;
  m_blinkActive = 0;
}

int CQ2DBlinkBitmap::Update(float dt) {
  if (IsHidden()) return 0;
  if (!m_blinkActive) {
    Draw();
    return 0;
  }
  m_timer -= dt;
  if (m_timer < 0.0f) {
    m_phase = -m_phase;
    // The overshoot is carried over to keep the rhythm: a half period of 0.5 and a timer at -0.15
    // leave 0.35. After a frame longer than that can absorb, the timer starts afresh instead of
    // flipping several times.
    m_timer += m_halfPeriod;
    if (m_timer < 0.0f) m_timer = m_halfPeriod;
    if (m_mode == MODE_ALTERNATE) SetImageSurface(m_image == m_first ? m_second : m_first);
    Invalidate();
  }
  // Alternating draws in both phases; blinking draws only in the positive one.
  if (m_mode != MODE_BLINK || m_phase > 0) Draw();
  return 0;
}

// ---------------------------------------------------------------------------
// CQ2DCursor

CQ2DCursor::CQ2DCursor(const char* imageName, int capture) : CQ2DBitmap(0), m_captureOn(capture) {
  if (imageName) SetCursorImage(imageName);
}

CQ2DCursor::~CQ2DCursor() {
  qImgFree(m_capture);
  m_capture = nullptr;
}

void CQ2DCursor::SetCursorImage(const char* name) {
  SetImage(name);
  if (m_image) BuildCapture();
}

void CQ2DCursor::SetCursorSurface(ImageRecord* image) {
  SetImageSurface(image);
  if (m_image) BuildCapture();
}

void CQ2DCursor::SetCapture(int on) {
  m_captureOn = on;
  if (!on) {
    qImgFree(m_capture);
    m_capture = nullptr;
    // The background refers to the capture just freed, so it is dropped along with it.
    SetBackground(nullptr, nullptr);
  } else if (!m_capture) {
    BuildCapture();
  }
}

// The capture has the image's size, so it is rebuilt whenever the image changes.
void CQ2DCursor::BuildCapture() {
  if (!m_captureOn || !m_image) return;
  qImgFree(m_capture);
  m_capture = nullptr;
  ImageRecord* capture = qImgNew();
  if (!capture) return;
  qImgSetSize(capture, m_image->width, m_image->height);
  // Two bytes a pixel, matching the 16-bit flag set below.
  capture->pixels = std::calloc(static_cast<size_t>(m_image->width) * m_image->height, 2);
  if (!capture->pixels) {
    qImgFree(capture);
    return;
  }
  capture->flags = Q_IMG_16BIT | Q_IMG_OWNS_PIXELS;
  m_capture = capture;
  CaptureAt(m_x, m_y);
}

void CQ2DCursor::CaptureAt(int x, int y) {
  if (!m_capture) return;
  int width = m_grabBuffer == 0 ? qVidRenderWidth() : qVidBackWidth();
  int height = m_grabBuffer == 0 ? qVidRenderHeight() : qVidBackHeight();
  QVidRect want{x, y, x + m_capture->width, y + m_capture->height};
  QVidRect clip{std::max(want.left, 0), std::max(want.top, 0), std::min(want.right, width),
                std::min(want.bottom, height)};
  if (clip.right > clip.left && clip.bottom > clip.top && qVidGrabRect(m_grabBuffer, &want, m_capture)) {
    // Relative to the pointer: 32 pixels wide at x = -10 gives columns 10 to 32, which Erase and
    // Draw place at screen column 0.
    RenderRect restore{clip.left - x, clip.top - y, clip.right - x, clip.bottom - y};
    SetBackground(m_capture, &restore);
  } else {
    // Wholly outside the screen, or after a failed grab, there is nothing to restore.
    RenderRect none{0, 0, 0, 0};
    SetBackground(nullptr, &none);
  }
}

void CQ2DCursor::SetPosition(int x, int y) {
  CQ2DBitmap::SetPosition(x, y);
  // Uses the stored position, which the base class may have shifted.
  CaptureAt(m_x, m_y);
}

void CQ2DCursor::Erase() {
  if (!m_background) return;
  qRndrBlit(m_background, std::max(m_x, 0), std::max(m_y, 0), 0, &m_restore);
}

// Unlike the base class, this does not erase first; the caller does that before moving.
void CQ2DCursor::Draw() {
  if (!m_image) return;
  // The saved rectangle is the visible part of the pointer; without a capture
  // the part left of and above the screen is cut in the same way.
  RenderRect source = m_restore;
  if (!m_background) source = RenderRect{std::max(-m_x, 0), std::max(-m_y, 0), m_image->width, m_image->height};
  qRndrBlit(m_image, std::max(m_x, 0), std::max(m_y, 0), 0, &source);
}

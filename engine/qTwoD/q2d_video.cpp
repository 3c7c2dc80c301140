// The video element: a movie on a 2-D page whose frame follows the time the
// element has been updated, so that it plays at its own rate and loops. The
// movie module's AVI stream decodes; the element picks the frame and blits it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qFMV.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoDScreen.h"
#include "qUtil.h"

CQ2DVideo::CQ2DVideo() : CQ2DElement(0, 0) {}

CQ2DVideo::~CQ2DVideo() { delete m_stream; }

int CQ2DVideo::FrameAt(float frameRate, int frameCount, float elapsed) {
  if (frameCount <= 0) return 0;
  double frame = std::trunc(static_cast<double>(frameRate) * elapsed);
  if (!(frame >= 0.0)) return 0;
  return static_cast<int>(std::fmod(frame, static_cast<double>(frameCount)));
}

void CQ2DVideo::Open(const char* path) {
  std::snprintf(m_path, sizeof m_path, "%s", path ? path : "");
  delete m_stream;
  m_stream = nullptr;
  if (!qUtlFileExists(m_path)) {
    const char* found = qUtlFindOnDrives(Q_DRIVE_CDROM, m_path);
    if (!found) return;
    std::snprintf(m_path, sizeof m_path, "%s", found);
  }
  m_stream = new CQAviStream(m_path, 0);
  UpdateBackgroundRect();
}

void CQ2DVideo::SetTransparentColour(uint32_t pixel) {
  if (m_stream) m_stream->SetKeyed(1);
  m_transparent = static_cast<uint16_t>(pixel);
}

int CQ2DVideo::Update(float dt) {
  if (IsHidden()) return 0;
  if (m_stream && m_stream->IsOpen())
    m_stream->DecodeFrame(FrameAt(static_cast<float>(m_stream->FramesPerSecond()), m_stream->FrameCount(), m_elapsed));
  CQ2DElement::Update(dt);
  m_elapsed += dt;
  return 0;
}

void CQ2DVideo::Draw() {
  Erase();
  if (m_stream && m_stream->IsOpen()) qRndrBlit(m_stream->Image(), m_x, m_y, m_transparent, nullptr);
}

void CQ2DVideo::Erase() {
  if (!m_background) return;
  qRndrBlit(m_background, std::max(m_x, 0), std::max(m_y, 0), 0, &m_restore);
}

// The restore rectangle is the frame's rectangle, limited to the background.
void CQ2DVideo::UpdateBackgroundRect() {
  if (!m_stream || !m_stream->IsOpen()) return;
  const int left = std::max(m_x, 0), top = std::max(m_y, 0);
  int right = left + m_stream->Width(), bottom = top + m_stream->Height();
  if (m_background) {
    right = std::min(right, static_cast<int>(m_background->width));
    bottom = std::min(bottom, static_cast<int>(m_background->height));
  }
  m_restore = RenderRect{left, top, right, bottom};
}

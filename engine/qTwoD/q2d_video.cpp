// The video element: a movie on a 2-D page whose frame follows the time the
// element has been updated, so that it plays at its own rate and loops.
//
// The engine has no movie stream reader yet (the movie module is not part of
// this build), so a movie is never opened: the element looks its file up,
// keeps the path and draws only its saved background.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qRender.h"
#include "qTwoDScreen.h"
#include "qUtil.h"

CQ2DVideo::CQ2DVideo() : CQ2DElement(0, 0) {}

// The stream is always none while no reader exists, so there is nothing to delete.
CQ2DVideo::~CQ2DVideo() = default;

int CQ2DVideo::FrameAt(float frameRate, int frameCount, float elapsed) {
  if (frameCount <= 0) return 0;
  double frame = std::trunc(static_cast<double>(frameRate) * elapsed);
  if (!(frame >= 0.0)) return 0;
  return static_cast<int>(std::fmod(frame, static_cast<double>(frameCount)));
}

void CQ2DVideo::Open(const char* path) {
  std::snprintf(m_path, sizeof m_path, "%s", path ? path : "");
  m_stream = nullptr;
  if (!qUtlFileExists(m_path)) {
    const char* found = qUtlFindOnDrives(Q_DRIVE_CDROM, m_path);
    if (!found) return;
    std::snprintf(m_path, sizeof m_path, "%s", found);
  }
  UpdateBackgroundRect();
}

void CQ2DVideo::SetTransparentColour(uint32_t pixel) { m_transparent = static_cast<uint16_t>(pixel); }

int CQ2DVideo::Update(float dt) {
  if (IsHidden()) return 0;
  CQ2DElement::Update(dt);
  m_elapsed += dt;
  return 0;
}

void CQ2DVideo::Draw() { Erase(); }

void CQ2DVideo::Erase() {
  if (!m_background) return;
  qRndrBlit(m_background, std::max(m_x, 0), std::max(m_y, 0), 0, &m_restore);
}

// The restore rectangle is the frame's rectangle; without a stream there is
// no frame, so the rectangle stays as it is.
void CQ2DVideo::UpdateBackgroundRect() {}

// The MCI-style movie player: a file played through the "MPEGVideo" device
// into the game window, blocking until its end or the Escape key.
#include <cstdlib>
#include <cstring>

#include "plat_display.h"
#include "plat_movie.h"
#include "qError.h"
#include "qFMV.h"
#include "qUtil.h"
#include "qVideo.h"

// Plays one movie file through a device handle that is opened by Play and closed by Stop. The
// rectangles set beforehand are merely stored, with a flag each, and Play hands over those whose
// flag is set. The constructor copies the file name, taking null as empty, and the destructor
// stops a device that is still open.
CQMciMovie::CQMciMovie(const char* file, PlatWindow* window) : m_window(window) {
  const size_t n = std::strlen(file ? file : "") + 1;
  m_file = static_cast<char*>(std::malloc(n));
  std::memcpy(m_file, file ? file : "", n);
}

CQMciMovie::~CQMciMovie() {
  if (m_device) Stop();
  std::free(m_file);
}

void CQMciMovie::SetDestination(int left, int top, int right, int bottom) {
  m_destination[0] = left;
  m_destination[1] = top;
  m_destination[2] = right;
  m_destination[3] = bottom;
  m_flags |= HAS_DESTINATION;
}

void CQMciMovie::SetSource(int left, int top, int right, int bottom) {
  m_source[0] = left;
  m_source[1] = top;
  m_source[2] = right;
  m_source[3] = bottom;
  m_flags |= HAS_SOURCE;
}

// Returns 0 so that Play and Stop can report and fail in one statement.
int CQMciMovie::ReportError(uint32_t error) const {
  char text[128];
  if (!platMciErrorString(error, text, sizeof text)) std::strcpy(text, "Unknown Error ID");
  Q_DATA_FAULT("movie %s: %s", m_file ? m_file : "", text);
  return 0;
}

// Each step runs only if the one before it gave no error. After a failure past the open, the
// device stays open until Stop or the destructor.
int CQMciMovie::Play(int from, int to, int repeat) {
  qVidFlipToGDI();
  uint32_t r = platMciOpen("MPEGVideo", m_file, &m_device);
  if (r) {
    m_device = 0;
    return ReportError(r);
  }
  PlatWindow* window = m_window ? m_window : qUtlMainWindow();
  r = platMciWindow(m_device, window);
  if (!r && (m_flags & (HAS_DESTINATION | HAS_SOURCE))) {
    const PlatRect dst{m_destination[0], m_destination[1], m_destination[2], m_destination[3]};
    const PlatRect src{m_source[0], m_source[1], m_source[2], m_source[3]};
    r = platMciPut(m_device, (m_flags & HAS_DESTINATION) ? &dst : nullptr, (m_flags & HAS_SOURCE) ? &src : nullptr);
  }
  // 27 is the code of the Escape key.
  if (!r) r = platMciBreak(m_device, 27, window);
  if (!r) r = platMciPlay(m_device, from, to, repeat == 1);
  if (r) return ReportError(r);
  return 1;
}

int CQMciMovie::Stop() {
  if (!m_device) return 1;
  uint32_t r = platMciStop(m_device);
  const uint32_t closed = platMciClose(m_device);
  m_device = 0;
  // The device is closed even when stopping failed, and the earlier error is the one reported.
  if (r || closed) return ReportError(r ? r : closed);
  return 1;
}

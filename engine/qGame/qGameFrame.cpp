// The engine's frame window.
#include "qGameFrame.h"

#include "qGame.h"
#include "qInput.h"
#include "qUtil.h"
#include "qVideo.h"

CQGameFrame::CQGameFrame(const char* windowName) : m_windowName(windowName) {
  qUtlRedirectLog(windowName);
  qVidReset();
}

CQGameFrame::~CQGameFrame() = default;

const char* CQGameFrame::GetTitleText() const { return "Corvell Interactive"; }

void CQGameFrame::OnPaint() {}

void CQGameFrame::OnSize(int, int) {
  if (qUtlIsRunning()) qVidUpdateClientRect();
}

void CQGameFrame::OnMove(int, int) {
  if (qUtlIsRunning()) qVidUpdateClientRect();
}

void CQGameFrame::OnActivate(int state) {
  if (!m_app) return;
  if (CQGameState* top = m_app->TopState()) top->OnAppActivate(state);
  if (state) {
    m_app->Activate();
    qInResume();
  } else {
    m_app->Deactivate();
    qInSuspend();
  }
}

int64_t CQGameFrame::OnMciNotify(uint64_t wparam, int64_t lparam) {
  return m_app ? m_app->OnMciNotify(wparam, lparam) : 0;
}

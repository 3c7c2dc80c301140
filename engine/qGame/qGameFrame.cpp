// The engine's frame window.
#include "qGameFrame.h"

#include "plat_display.h"
#include "plat_menu.h"
#include "qGame.h"
#include "qInput.h"
#include "qUtil.h"
#include "qVideo.h"

CQGameFrame::CQGameFrame(const char* windowName) : m_windowName(windowName) {
  qUtlRedirectLog(windowName);
  qVidReset();
}

CQGameFrame::~CQGameFrame() { ReleaseSplash(); }

const char* CQGameFrame::GetTitleText() const { return "Corvell Interactive"; }

void CQGameFrame::LoadSplash(const char* resourceName) {
  m_hasSplash = platBitmapLoadResource(resourceName, &m_splash, nullptr);
}

void CQGameFrame::ReleaseSplash() {
  m_splash = PlatBitmap{};
  m_hasSplash = false;
}

// The menu overlay sees the window's input first, as a menu bar would.
int64_t CQGameFrame::WindowProc(const PlatMsg& msg) {
  if (m_hWnd && platMenuHandleMessage(m_hWnd, msg)) return 0;
  return CFrameWnd::WindowProc(msg);
}

int CQGameFrame::OnCreate() {
  int r = CFrameWnd::OnCreate();
  LoadSplash("GAMEBMP");
  qInMouseTerm();
  return r;
}

void CQGameFrame::OnDestroy() {
  CFrameWnd::OnDestroy();
  ReleaseSplash();
}

// While the engine runs the video module owns the window's picture; the host
// window only needs its last frame shown again.
void CQGameFrame::OnPaint() {
  if (qUtlIsRunning()) {
    platDisplayRefresh(m_hWnd);
    return;
  }
  if (m_hasSplash) platDisplayPaintWindow(m_hWnd, m_splash, nullptr);
}

void CQGameFrame::OnSize(int width, int height) {
  CFrameWnd::OnSize(width, height);
  if (qUtlIsRunning()) qVidUpdateClientRect();
}

void CQGameFrame::OnMove(int x, int y) {
  CFrameWnd::OnMove(x, y);
  if (qUtlIsRunning()) qVidUpdateClientRect();
}

void CQGameFrame::OnActivate(int state) {
  CFrameWnd::OnActivate(state);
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

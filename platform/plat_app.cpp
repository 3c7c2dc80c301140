// The application framework: window objects and the application's start, loop and exit.
#include "plat_app.h"

#include "plat_window.h"

namespace {
// Set by the CWinApp constructor, so it holds the application object made last.
CWinApp* s_app = nullptr;

// The cast to 16 bits keeps the sign: 0xFFFF gives -1, as needed for a window left of or above the
// screen's origin.
int LowWord(int64_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int HighWord(int64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
}  // namespace

CWnd::~CWnd() {
  if (m_hWnd) DestroyWindow();
}

// The user pointer is the object that CreateEx passed on creation, so the object must stay at its
// address while the window lives.
int64_t CWnd::Thunk(void* user, const PlatMsg& msg) { return static_cast<CWnd*>(user)->WindowProc(msg); }

bool CWnd::CreateEx(const char* className, const char* title, int clientW, int clientH) {
  // One object owns one window at a time; DestroyWindow must come before a second creation.
  if (m_hWnd) return false;
  m_hWnd = platWindowCreate(className, title, clientW, clientH, &CWnd::Thunk, this);
  return m_hWnd != nullptr;
}

void CWnd::DestroyWindow() {
  PlatWindow* w = m_hWnd;
  if (!w) return;
  platWindowDestroy(w);  // delivers PLAT_MSG_DESTROY while m_hWnd is still set
  m_hWnd = nullptr;
}

void CWnd::ShowWindow(bool show) { platWindowShow(m_hWnd, show); }
void CWnd::SetWindowText(const char* text) { platWindowSetTitle(m_hWnd, text); }
void CWnd::CenterWindow() { platWindowCenter(m_hWnd); }
void CWnd::Invalidate() { platWindowInvalidate(m_hWnd); }
void CWnd::PostMessage(uint32_t type, uint64_t wparam, int64_t lparam) { platMsgPost(m_hWnd, type, wparam, lparam); }

void CWnd::OnClose() { DestroyWindow(); }

int64_t CWnd::WindowProc(const PlatMsg& msg) {
  switch (msg.type) {
    case PLAT_MSG_CREATE: return OnCreate();
    case PLAT_MSG_DESTROY: OnDestroy(); return 0;
    case PLAT_MSG_CLOSE: OnClose(); return 0;
    case PLAT_MSG_PAINT: OnPaint(); return 0;
    case PLAT_MSG_SIZE: OnSize(LowWord(msg.lparam), HighWord(msg.lparam)); return 0;
    case PLAT_MSG_MOVE: OnMove(LowWord(msg.lparam), HighWord(msg.lparam)); return 0;
    case PLAT_MSG_ACTIVATE: OnActivate(static_cast<int>(msg.wparam)); return 0;
    case PLAT_MSG_CHAR: OnChar(static_cast<uint32_t>(msg.wparam)); return 0;
    case PLAT_MSG_COMMAND: return OnCommand(static_cast<uint32_t>(msg.wparam));
    case PLAT_MSG_MCINOTIFY: return OnMciNotify(msg.wparam, msg.lparam);
    default: return 0;
  }
}

// Only the main window's end posts the quit message, so closing another frame leaves the
// application running.
void CFrameWnd::OnDestroy() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) platMsgPostQuit(0);
}

CWinApp::CWinApp() { s_app = this; }

CWinApp::~CWinApp() {
  // An application object that has since been replaced must not clear its successor's pointer.
  if (s_app == this) s_app = nullptr;
}

CWinApp* AfxGetApp() { return s_app; }

BOOL CWinApp::PumpMessage() {
  PlatMsg msg{};
  if (!platMsgGet(&msg)) return FALSE;
  // PreTranslateMessage returning true means that the message is used up, and no window sees it.
  if (!PreTranslateMessage(msg)) platMsgDispatch(msg);
  return TRUE;
}

int CWinApp::Run() {
  for (;;) {
    // Idle work runs once per pass, and only when no message waits, so input goes ahead of it.
    if (!platMsgPeek(nullptr, false)) OnIdle(1);
    if (!PumpMessage()) return ExitInstance();
  }
}

int platAppMain(CWinApp* app, int argc, char** argv) {
  if (!app) return 1;
  app->m_lpCmdLine.clear();
  for (int i = 1; i < argc; ++i) {
    // Arguments are joined by single spaces without quotes, so one that contains a space can no
    // longer be told from two.
    if (i > 1) app->m_lpCmdLine += ' ';
    app->m_lpCmdLine += argv[i];
  }
  if (!app->InitInstance()) {
    // After a failed start the window goes first, then ExitInstance still runs and gives the exit
    // code.
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

// The engine's application: the game loop and the state stack.
#include "qGame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_display.h"
#include "plat_msgbox.h"
#include "plat_thread.h"
#include "plat_window.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qGameFrame.h"
#include "qImage.h"
#include "qInput.h"
#include "qList.h"
#include "qModel.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"

// ---------------------------------------------------------------------------
// States.

CQGameState::CQGameState(const char* name) : m_name(strdup(name ? name : "")) {}

// The name was made with strdup, so it is released with free and not delete.
CQGameState::~CQGameState() { std::free(m_name); }

// ---------------------------------------------------------------------------
// Application.

namespace {
CQGameApp* s_gameApp = nullptr;
}

CQGameApp* qGameApp() { return s_gameApp; }

// The application constructed last is the one qGameApp returns.
CQGameApp::CQGameApp() { s_gameApp = this; }

CQGameApp::~CQGameApp() {
  // The queue owns its requests but not the states they point to, so only the requests are
  // deleted.
  for (CQStateRequest* r : m_requests) delete r;
  m_requests.clear();
  // Another application may have registered itself since; its pointer must not be cleared.
  if (s_gameApp == this) s_gameApp = nullptr;
}

// Returns the previous setting, so that a caller can tell whether anything changed or put it back.
int CQGameApp::Activate() {
  int old = m_active;
  m_active = 1;
  return old;
}

int CQGameApp::Deactivate() {
  int old = m_active;
  m_active = 0;
  return old;
}

namespace {
void Report(const char* format, int result, bool passed) {
  (void)result;
  std::printf(format, passed ? "PASSED" : "FAILED");
  std::printf("\n");
  // Flushed per line, so that the log shows how far start-up came even if the next step crashes.
  std::fflush(stdout);
}
}  // namespace

// Each result is only reported: a module that fails does not stop the rest, and the return value
// is 1 in every case.
int CQGameApp::InitEngine(PlatWindow* mainWindow) {
  qListPoolInit(0);
  qRdrInit(nullptr);
  int r = dModInit();
  Report("dModInit:  %s", r, r == 0);
  r = dClsInit();
  Report("dClsInit:  %s", r, r == 0);
  r = qEffInit();
  Report("qEffInit:  %s", r, r == 0);
  r = qRndrInit();
  Report("qRndrInit: %s", r, r == 0);
  r = qSndInit(mainWindow);
  // qSndInit is the exception here: nonzero means success, where the other reported calls use 0.
  Report("qSndInit:  %s", r, r != 0);
  r = qUtlInit();
  Report("qUtlInit:  %s", r, r == 0);
  r = qWepInit();
  Report("qWepInit:  %s", r, r == 0);
  r = qImgInit(nullptr, 1);
  Report("qImgInit:  %s", r, r == 0);
  r = qInInit(mainWindow, nullptr);
  Report("qInInit:  %s", r, r == 0);
  qUtlClockReset();
  // CQGameFrame tests the running state: once it is set, painting refreshes the display instead of
  // the splash, and moves and resizes update the client rectangle.
  qUtlSetRunning(1);
  return 1;
}

void CQGameApp::ShutdownEngine() {
  qInTerm();
  qImgTerm();
  qUtlTerm();
  qRndrTerm();
  qEffShutdown();
  qWepShutdown();
  dClsShutdown();
  dModTerm();
  qSndShutdown();
  qRdrTerm();
  // The list pool was set up first and goes last, after the modules started on top of it.
  qListPoolTerm();
}

int CQGameApp::OnMciNotify(uint64_t wparam, int64_t lparam) {
  qSndCdNotify(wparam, lparam);
  CQGameState* top = TopState();
  return top ? top->OnMciNotify(wparam, lparam) : 0;
}

BOOL CQGameApp::InitInstance() {
  m_pMainWnd = CreateMainWindow();
  // The frame ignores activation while it has no application, so it is connected before the window
  // is shown.
  if (auto* frame = dynamic_cast<CQGameFrame*>(m_pMainWnd)) frame->SetApp(this);
  if (m_pMainWnd) {
    m_pMainWnd->ShowWindow(true);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Requests.

void CQGameApp::Queue(int type, CQGameState* state, int param) {
  m_requests.push_back(new CQStateRequest{0, type, state, param});
}

// Nothing changes yet: the switch is queued for a later pass of the loop. The state returned is
// the one on top now; requests already waiting may replace it before this one is performed.
CQGameState* CQGameApp::RequestSwitch(CQGameState* state, int param) {
  CQGameState* top = TopState();
  Queue(CQStateRequest::SWITCH, state, param);
  if (top) top->OnLeaveRequested();
  if (state) state->OnRequested();
  return top;
}

// The state on top is not told here, as it stays on the stack; PerformPush pauses it.
CQGameState* CQGameApp::RequestPush(CQGameState* state, int param) {
  CQGameState* top = TopState();
  Queue(CQStateRequest::PUSH, state, param);
  if (state) state->OnRequested();
  return top;
}

CQGameState* CQGameApp::RequestPop(int param) {
  CQGameState* top = TopState();
  Queue(CQStateRequest::POP, nullptr, param);
  if (top) top->OnLeaveRequested();
  return top;
}

CQGameState* CQGameApp::PopTo(CQGameState* state, int param) {
  if (!state) {
    // One pop for each state above the bottom: with m_topIndex at 2, two pops leave m_stack[0].
    for (int i = 0; i < m_topIndex; ++i) Queue(CQStateRequest::POP, nullptr, param);
    return m_topIndex >= 0 ? m_stack[0] : nullptr;
  }
  if (m_topIndex < 0 || m_topIndex >= STACK_SIZE) return nullptr;
  int at = -1;
  // The search runs to the top without stopping, so a state stacked twice is found at its upper
  // place.
  for (int i = 0; i <= m_topIndex; ++i)
    if (m_stack[i] == state) at = i;
  if (at < 0 || at == m_topIndex) return nullptr;
  // With the state at 1 and the top at 3, two pops are queued. They run one per pass, and each
  // uncovered state is resumed in turn, the ones in between included.
  for (int i = at; i < m_topIndex; ++i) Queue(CQStateRequest::POP, nullptr, param);
  return state;
}

CQGameState* CQGameApp::TopState() const {
  return (m_topIndex >= 0 && m_topIndex < STACK_SIZE) ? m_stack[m_topIndex] : nullptr;
}

// Checked against the array only, not against m_topIndex, so a slot above the top can be asked
// for; PerformPop has set the slots it emptied to null.
CQGameState* CQGameApp::StateAt(int index) const {
  return (index >= 0 && index < STACK_SIZE) ? m_stack[index] : nullptr;
}

int CQGameApp::Start() {
  PlatWindow* w = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  if (InitEngine(w)) {
    m_active = 1;
    m_exitFlag = 0;
    // The first state also goes through the queue, so it is entered from the main loop.
    // PerformSwitch copes with a stack that has no state to leave.
    Queue(CQStateRequest::SWITCH, m_startState, 0);
    return 1;
  }
  ShutdownEngine();
  return ExitInstance();
}

// ---------------------------------------------------------------------------
// Performing requests.

void CQGameApp::PerformPop(const CQStateRequest& r) {
  // Exit runs while the state is still in its slot, so TopState called from inside it still
  // returns that state.
  if (CQGameState* top = TopState()) top->Exit();
  if (m_topIndex >= 0 && m_topIndex < STACK_SIZE) m_stack[m_topIndex] = nullptr;
  --m_topIndex;
  if (m_topIndex < 0) {
    Q_TRACE("Stack Depth Underflow");
    // Popping the last state also comes here: the index rests at 0 over an emptied slot, and
    // TopState gives null.
    m_topIndex = 0;
  }
  // Popping the last state leaves nothing to resume.
  if (CQGameState* now = TopState()) now->Resume(r.param);
}

void CQGameApp::PerformPush(const CQStateRequest& r) {
  if (CQGameState* top = TopState()) top->Pause(r.param);
  if (!r.state->Enter()) return;
  ++m_topIndex;
  if (m_topIndex >= STACK_SIZE) {
    Q_TRACE("Stack Depth Overflow");
    m_topIndex = STACK_SIZE - 1;
  }
  if (m_topIndex < 0) m_topIndex = 0;
  m_stack[m_topIndex] = r.state;
}

void CQGameApp::PerformSwitch(const CQStateRequest& r) {
  CQGameState* old = TopState();
  // The old state exits before the new one enters. If the new one refuses, the old one keeps its
  // slot and is entered again, so its Enter must work after its own Exit.
  if (old) old->Exit();
  if (m_topIndex < 0) m_topIndex = 0;
  if (m_topIndex >= STACK_SIZE) m_topIndex = STACK_SIZE - 1;
  if (r.state->Enter()) {
    m_stack[m_topIndex] = r.state;
  } else if (old) {
    old->Enter();
  }
}

bool CQGameApp::PerformNextRequest() {
  if (m_requests.empty()) return false;
  CQStateRequest* r = m_requests.front();
  // Taken off the queue before it is performed, because Enter, Exit, Pause or Resume may queue
  // further requests; those line up behind the ones waiting.
  m_requests.pop_front();
  const CQGameState* before = TopState();
  // A push or switch without a state matches no branch and is dropped, though it still counts as a
  // request performed.
  if (r->type == CQStateRequest::POP) PerformPop(*r);
  else if (r->type == CQStateRequest::PUSH && r->state) PerformPush(*r);
  else if (r->type == CQStateRequest::SWITCH && r->state) PerformSwitch(*r);
  delete r;
  // The log says which state took over, so that a scripted run can wait for it.
  if (const CQGameState* now = TopState(); now && now != before) {
    std::printf("state: %s\n", now->Name());
    std::fflush(stdout);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The main loop.

namespace {
// Short enough that a state drawing on a timer of its own keeps its pace.
constexpr uint32_t kIdlePassWaitMs = 10;
}  // namespace

// Returns false only when the message pump reports quit. Messages come first, then clock and
// network, which run even while the application is inactive.
bool CQGameApp::RunOnePass() {
  PlatMsg msg{};
  while (platMsgPeek(&msg, false)) {
    if (!PumpMessage()) {
      ExitInstance();
      return false;
    }
  }
  qUtlClockTick();
  qNetReceive(-1);
  if (m_active) {
    // Rearmed on active passes, so that the first idle call after losing activation is marked as
    // the first.
    m_firstIdle = 1;
    // A request uses up the pass; the new top state gets its first Update in a later one, after
    // fresh messages and a clock tick.
    if (PerformNextRequest()) return true;
    const uint64_t frames = platDisplayFrameCount();
    if (CQGameState* top = TopState()) {
      if (top->Update()) {
        // A nonzero Update asks to quit. The loop does not end here: the posted message is picked
        // up by a later pass, and no state is updated meanwhile.
        Deactivate();
        platMsgPostQuit(0);
        return true;
      }
    }
    // A pass that showed nothing new leaves the core to others until a message
    // arrives or the next pass's clock tick is due.
    if (platDisplayFrameCount() == frames && m_requests.empty()) platMsgWaitInput(kIdlePassWaitMs);
    return true;
  }
  // Waiting messages go before idle work, so return and let the next pass drain them.
  if (platMsgPeek(nullptr, false)) return true;
  OnIdle(m_firstIdle);
  platMsgWaitInput(10);
  m_firstIdle = 0;
  return true;
}

int CQGameApp::Run() {
  platThreadSetPriority(PLAT_PRIORITY_HIGHEST);
  m_firstIdle = 1;
  try {
    while (RunOnePass()) {
    }
  } catch (const CException& e) {
    qGameFatalException(e);
  } catch (const std::bad_alloc&) {
    // An allocation failure from the standard library is turned into the engine's own type, so
    // both kinds show the same message.
    qGameFatalException(CMemoryException());
  }
  return platMsgQuitCode();
}

// ---------------------------------------------------------------------------
// Fatal exceptions.

const char* qGameFileExceptionText(int cause) {
  // The cause is the index, so the order must not change. The table has 15 texts: 14 is the end of
  // file, and 15 gives "Unknown error".
  static const char* const kTexts[] = {
      "",
      "",
      "The file could not be located",
      "All or part of the path is invalid",
      "The permitted number of open files was exceeded.",
      "The file could not be accessed.",
      "There was an attempt to use an invalid file handle.",
      "The current working directory cannot be removed.",
      "There are no more directory entries.",
      "There was an error trying to set the file pointer.",
      "There was a hardware error.",
      "SHARE.EXE was not loaded, or a shared region was locked.",
      "There was an attempt to lock a region that was already locked.",
      "The disk is full.",
      "The end of file was reached.",
  };
  if (cause < 0 || cause >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "Unknown error";
  return kTexts[cause];
}

void qGameFatalException(const CException& e) {
  // The specific types are tested first; the last branch takes whatever is left. The function does
  // not return, as each path ends in the exit below.
  if (dynamic_cast<const CMemoryException*>(&e)) {
    platMessageBox(nullptr, "Fatal out-of-memory error, Freeing some disk space may help", "Memory Error",
                   PLAT_MB_ICONERROR);
  } else if (auto* fe = dynamic_cast<const CFileException*>(&e)) {
    platMessageBox(nullptr, qGameFileExceptionText(fe->m_cause), "File Error", PLAT_MB_ICONERROR);
  } else {
    platMessageBox(nullptr, "Fatal error, please contact tech support", "General Error", PLAT_MB_ICONERROR);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(1);
}

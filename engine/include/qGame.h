// The engine's application object: the game loop that drives a stack of game
// states, and the request queue by which states replace, cover and uncover
// one another.
#pragma once
#include <cstdint>
#include <deque>
#include "plat_app.h"

class CQGameState {
public:
  explicit CQGameState(const char* name);
  virtual ~CQGameState();
  CQGameState(const CQGameState&) = delete;
  CQGameState& operator=(const CQGameState&) = delete;

  virtual void OnAppActivate(int /*state*/) {}
  virtual void OnRequested() {}
  virtual int Enter() { return 1; }
  virtual int Update() { return 0; }
  virtual void OnLeaveRequested() {}
  virtual void Exit() {}
  virtual void Pause(int /*param*/) {}
  virtual void Resume(int /*param*/) {}
  virtual int OnMciNotify(uint64_t /*wparam*/, int64_t /*lparam*/) { return 1; }

  const char* Name() const { return m_name; }

private:
  char* m_name;
};

struct CQStateRequest {
  enum Type : int { POP = 1, PUSH = 2, SWITCH = 3 };
  int reserved;
  int type;
  CQGameState* state;
  int param;
};

class CQGameFrame;

class CQGameApp : public CWinApp {
public:
  enum { STACK_SIZE = 16 };

  CQGameApp();
  ~CQGameApp() override;

  virtual int Activate();
  virtual int Deactivate();
  virtual int InitEngine(PlatWindow* mainWindow);
  virtual void ShutdownEngine();
  virtual int OnMciNotify(uint64_t wparam, int64_t lparam);
  virtual CWnd* CreateMainWindow() = 0;

  BOOL InitInstance() override;
  int Run() override;

  CQGameState* RequestSwitch(CQGameState* state, int param);
  CQGameState* RequestPush(CQGameState* state, int param);
  CQGameState* RequestPop(int param);
  CQGameState* PopTo(CQGameState* state, int param);
  CQGameState* TopState() const;
  int Start();

  // One pass of the main loop; false once the quit message was pumped and
  // ExitInstance ran. Run loops over it.
  bool RunOnePass();
  // Performs the oldest queued request; false when the queue was empty.
  bool PerformNextRequest();

  // Inspection, for the frame window, the states and tests.
  int TopIndex() const { return m_topIndex; }
  CQGameState* StateAt(int index) const;
  size_t PendingRequests() const { return m_requests.size(); }
  int IsActive() const { return m_active; }
  int ExitFlag() const { return m_exitFlag; }
  void SetExitFlag(int flag) { m_exitFlag = flag; }
  void SetStartStateObject(CQGameState* state) { m_startState = state; }
  CQGameState* StartStateObject() const { return m_startState; }

protected:
  CQGameState* m_startState = nullptr;
  int m_topIndex = -1;
  int m_reserved = 0;
  int m_active = 0;
  int m_exitFlag = 0;
  CQGameState* m_stack[STACK_SIZE] = {};
  std::deque<CQStateRequest*> m_requests;

private:
  void Queue(int type, CQGameState* state, int param);
  void PerformPop(const CQStateRequest& r);
  void PerformPush(const CQStateRequest& r);
  void PerformSwitch(const CQStateRequest& r);
  int m_firstIdle = 1;
};

CQGameApp* qGameApp();

// The fatal box for a framework exception that reached the main loop; ends the process.
[[noreturn]] void qGameFatalException(const CException& e);
const char* qGameFileExceptionText(int cause);

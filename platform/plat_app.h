// The application framework the game's classes derive from: an application
// object with its start, loop and exit, a window object that turns messages into
// handler calls, and the exceptions that end the program with one message box.
#pragma once
#include <cstdint>
#include <string>
#include "plat_window.h"

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

class CWnd {
public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Creates the host window with this object as its procedure; sends OnCreate.
  bool CreateEx(const char* className, const char* title, int clientW, int clientH);
  void DestroyWindow();
  void ShowWindow(bool show);
  void SetWindowText(const char* text);
  void CenterWindow();
  void Invalidate();
  void PostMessage(uint32_t type, uint64_t wparam = 0, int64_t lparam = 0);
  PlatWindow* GetSafeHwnd() const { return m_hWnd; }

  // Message handlers; the defaults are the framework's own behaviour.
  virtual int64_t WindowProc(const PlatMsg& msg);
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnClose();                 // destroys the window
  virtual void OnPaint() {}
  virtual void OnSize(int /*width*/, int /*height*/) {}
  virtual void OnMove(int /*x*/, int /*y*/) {}
  virtual void OnActivate(int /*state*/) {}
  virtual void OnChar(uint32_t /*ch*/) {}
  virtual BOOL OnCommand(uint32_t /*id*/) { return FALSE; }
  virtual int64_t OnMciNotify(uint64_t /*wparam*/, int64_t /*lparam*/) { return 0; }

protected:
  PlatWindow* m_hWnd = nullptr;

private:
  static int64_t Thunk(void* user, const PlatMsg& msg);
};

class CFrameWnd : public CWnd {
public:
  // The main frame ends the message loop when it is destroyed.
  void OnDestroy() override;
};

class CWinApp {
public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int Run();                      // the framework's plain message loop
  virtual int ExitInstance() { return platMsgQuitCode(); }
  virtual BOOL PreTranslateMessage(const PlatMsg& /*msg*/) { return FALSE; }
  // The idle hook: called when the queue is empty; `first` is 1 on the first
  // call after a message was handled, 0 after that.
  virtual void OnIdle(int /*first*/) {}
  // Takes one message and dispatches it; FALSE when it was the quit message.
  virtual BOOL PumpMessage();

  CWnd* m_pMainWnd = nullptr;
  std::string m_lpCmdLine;                // the command line after the program name
};

CWinApp* AfxGetApp();

// Runs the application: InitInstance, then Run, or ExitInstance when the start
// fails. The command line is what follows the program's name, arguments joined
// by single blanks. Returns the process exit code.
int platAppMain(CWinApp* app, int argc, char** argv);

// Exceptions of the framework that reach the main loop.
class CException {
public:
  virtual ~CException() = default;
};
class CMemoryException : public CException {};
class CFileException : public CException {
public:
  explicit CFileException(int cause) : m_cause(cause) {}
  int m_cause;
};

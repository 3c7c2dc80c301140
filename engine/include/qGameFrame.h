// The engine's main window: log redirection, video reset, the splash until
// the engine runs, and activation and CD notifications passed to the application.
#pragma once
#include "plat_app.h"

class CQGameApp;

class CQGameFrame : public CFrameWnd {
public:
  explicit CQGameFrame(const char* windowName);
  ~CQGameFrame() override;

  virtual const char* GetTitleText() const;
  void SetApp(CQGameApp* app) { m_app = app; }
  CQGameApp* App() const { return m_app; }

  void OnPaint() override;
  void OnSize(int width, int height) override;
  void OnMove(int x, int y) override;
  void OnActivate(int state) override;
  int64_t OnMciNotify(uint64_t wparam, int64_t lparam) override;

protected:
  CQGameApp* m_app = nullptr;
  const char* m_windowName;
};

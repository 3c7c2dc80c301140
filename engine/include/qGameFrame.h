// The engine's main window: log redirection, video reset, the splash picture
// until the engine runs, the video module kept informed of the window's place,
// activation and CD notifications passed to the application, and the window's
// menu overlay.
#pragma once
#include "plat_app.h"
#include "plat_bitmap.h"

class CQGameApp;

class CQGameFrame : public CFrameWnd {
public:
  explicit CQGameFrame(const char* windowName);
  ~CQGameFrame() override;

  virtual const char* GetTitleText() const;
  void SetApp(CQGameApp* app) { m_app = app; }
  CQGameApp* App() const { return m_app; }
  bool HasSplash() const { return m_hasSplash; }

  int64_t WindowProc(const PlatMsg& msg) override;
  int OnCreate() override;
  void OnDestroy() override;
  void OnPaint() override;
  void OnSize(int width, int height) override;
  void OnMove(int x, int y) override;
  void OnActivate(int state) override;
  int64_t OnMciNotify(uint64_t wparam, int64_t lparam) override;

protected:
  // The splash picture from the program's bitmap resources; a missing one
  // leaves the window unpainted.
  void LoadSplash(const char* resourceName);
  void ReleaseSplash();

  CQGameApp* m_app = nullptr;
  const char* m_windowName;
  PlatBitmap m_splash;
  bool m_hasSplash = false;
};

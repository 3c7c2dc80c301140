// The game's main window: a 640 x 480 client area titled with the game's name.
#include "Vexlan2Frame.h"

#include "qError.h"
#include "qUtil.h"

Vexlan2Frame::Vexlan2Frame() : CQGameFrame("draxil") {
  CreateEx("VXADClass", GetTitleText(), 640, 480);
  qErrInit(m_hWnd, 0, "vexlan.err");
  qUtlSetMainWindow(m_hWnd);
  SetWindowText(qUtlLocMessage(2));
  CenterWindow();
}

const char* Vexlan2Frame::GetTitleText() const { return "Vexlan: Ardenvale"; }

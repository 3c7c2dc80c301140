// The top-level game states.
#include "states.h"

#include "Vexlan2App.h"
#include "config.h"
#include "plat_window.h"
#include "frontend.h"
#include "plat_msgbox.h"
#include "qDlgCmn.h"
#include "qFMV.h"
#include "qImage.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qInput.h"
#include "qTwoD.h"
#include "netgame.h"
#include "plat_time.h"

namespace {
qSndVoice* s_menuMusic = nullptr;
// The name-entry dialog's template.
const int kNameDialogId = 102;

int RunNameDialog() {
  CDlgCmn dialog(kNameDialogId);
  return dialog.DoModal();
}
}  // namespace

qSndVoice* MenuMusicVoice() { return s_menuMusic; }
void ForgetMenuMusic() { s_menuMusic = nullptr; }

// The title: the sound system, the intro movie, the menu music, the standby
// sequence, the title picture and the render target of the front end.
int CMainMenuState::Enter() {
  qSndOpen(qUtlMainWindow(), "sounds.qrd");
  CQFmvScript().Play("fmv.qrd", "INTRO");
  if (qSndEntry* music = qSndFind("fmv_snd_music")) {
    if (s_menuMusic) qSndStop(s_menuMusic);
    s_menuMusic = qSndPlay(music, 1.0f);
  }
  CQFmvScript().Play("fmv.qrd", "STANDBY");
  qImgAddTexturePath("..\\data\\common\\images\\dialog\\shared");
  if (!m_title) m_title = qImgGet("vexlan2");
  if (const CfgViewRect* r = CfgGetRender()) {
    const RenderRect rect{r->x, r->y, r->right, r->bottom};
    if (CfgGetReplicate())
      qRndrSetTarget(qVidRenderPixels(), &rect, CfgGetDisplayDepth(), qVidRenderPitch());
    else
      qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  }
  qSndLoadSet("DIALOG");
  m_reserved = 0;
  return 1;
}

// Requests run in the next pass, so this pushes exactly once each time the
// state is the top again.
int CMainMenuState::Update() {
  PushMainMenu(0);
  return 0;
}

void CMainMenuState::Exit() { platCursorShow(false); }

int CFastStartState::Enter() {
  qRndrSetEffectTarget(qVidBackPixels(), qVidBackWidth(), qVidBackHeight(), qVidBackPitch());
  if (const CfgViewRect* r = CfgGetDisplay()) {
    const RenderRect rect{r->x, r->y, r->right, r->bottom};
    qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  }
  return 1;
}

int CFastStartState::Update() {
  Vexlan2App& app = Vexlan2App::Get();
  app.RequestSwitch(&app.m_core, 0);
  return 0;
}

int CEnterNameState::Enter() {
  platCursorShow(true);
  return 1;
}

// A result other than OK or Cancel shows the dialog again next frame; a
// dialog that could not be created at all counts as Cancel, so the state
// never waits on a dialog that will not appear.
int CEnterNameState::Update() {
  Vexlan2App& app = Vexlan2App::Get();
  const int result = RunNameDialog();
  if (result == PLAT_IDOK) app.RequestSwitch(&app.m_core, 0);
  else if (result == PLAT_IDCANCEL || result == -1) app.RequestSwitch(&app.m_mainMenu, 0);
  return 0;
}

void CEnterNameState::Exit() { platCursorShow(false); }

int CExitCoreState::Enter() {
  Vexlan2App& app = Vexlan2App::Get();
  if (!app.ExitFlag()) {
    FreeFrontEndScreens();
    app.ShutdownEngine();
    qSndClose();
  }
  if (m_newHWCardFlag != -1) CfgSetHWCardFlag(m_newHWCardFlag);
  if (m_newHWCardDev != -1) CfgSetHWCardDev(m_newHWCardDev);
  if (m_newVMode != -1) CfgSetVMode(m_newVMode);
  return 1;
}

// Leaving the program: the loop deactivates and quits on a nonzero update.
int CExitCoreState::Update() { return 1; }

// ---------------------------------------------------------------------------
// The multiplayer review.

namespace {
enum : unsigned { TEXT_CHAT_ALL = 2254, TEXT_CHAT_TEAM = 2255 };
enum { KEY_INSERT = 210, KEY_HOME = 199 };
}  // namespace

int CQMPAfterActionReviewState::Enter() {
  qVidSetBufferSwap(0);
  q2DSetPageFlipping(0);
  if (const CfgViewRect* w = CfgGetWindow()) {
    const RenderRect rect{w->x, w->y, w->right, w->bottom};
    if (qVidHardware())
      qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
    else
      qRndrSetTarget(qVidRenderPixels(), &rect, CfgGetDisplayDepth(), qVidRenderPitch());
  }
  qSndLoadSet("DIALOG");
  qInCmdMapPush(nullptr);
  qInCmdMapClear();
  qInCmdDefine(CMD_CHAT_ALL, qUtlLocMessage(TEXT_CHAT_ALL), KEY_INSERT, 0, 0, 0);
  qInCmdDefine(CMD_CHAT_TEAM, qUtlLocMessage(TEXT_CHAT_TEAM), KEY_HOME, 0, 0, 0);
  if (Vexlan2App::Get().m_lobby) NetGameStartFromLobby();
  m_screen = new CAfterActionScreen;
  return 1;
}

int CQMPAfterActionReviewState::Update() {
  qInPoll(1);
  if (!m_screen) return 0;
  m_screen->Frame(qUtlGameDelta());
  if (NetGameSettingsReceived()) NetGameStart();
  if (m_screen->m_elapsed > static_cast<float>(TIMEOUT_SECONDS)) {
    platCursorShow(true);
    (m_sleep ? m_sleep : platSleepMs)(5000);
    platCursorShow(false);
    Vexlan2App& app = Vexlan2App::Get();
    app.RequestSwitch(&app.m_exitCore, 0);
  }
  return 0;
}

void CQMPAfterActionReviewState::Exit() {
  delete m_screen;
  m_screen = nullptr;
  qInCmdMapPop();
  (m_sleep ? m_sleep : platSleepMs)(1000);
  qSndUnloadSet("DIALOG");
}

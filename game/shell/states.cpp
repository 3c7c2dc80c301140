// The top-level game states.
#include "states.h"

#include "Vexlan2App.h"
#include "config.h"
#include "plat_window.h"
#include "qSound.h"
#include "qUtil.h"

namespace {
qSndVoice* s_menuMusic = nullptr;
}

qSndVoice* MenuMusicVoice() { return s_menuMusic; }

// The title: the sound system with its script, the menu music and the
// dialog sounds.
int CMainMenuState::Enter() {
  qSndOpen(qUtlMainWindow(), "sounds.qrd");
  if (qSndEntry* music = qSndFind("fmv_snd_music")) {
    if (s_menuMusic) qSndStop(s_menuMusic);
    s_menuMusic = qSndPlay(music, 1.0f);
  }
  qSndLoadSet("DIALOG");
  m_reserved = 0;
  return 1;
}

void CMainMenuState::Exit() { platCursorShow(false); }

int CFastStartState::Update() {
  Vexlan2App& app = Vexlan2App::Get();
  app.RequestSwitch(&app.m_core, 0);
  return 0;
}

int CEnterNameState::Enter() {
  platCursorShow(true);
  return 1;
}

void CEnterNameState::Exit() { platCursorShow(false); }

int CExitCoreState::Enter() {
  Vexlan2App& app = Vexlan2App::Get();
  if (!app.ExitFlag()) {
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

// The main menu: MAINMENU0 between missions (new game, multiplayer, configure,
// credits, quit) and MAINMENU1 over a paused mission (resume, restart,
// configure, back to the main menu). Both dialogs are made on the first visit
// and kept until the front end is freed at shutdown.
#include <cstdio>

#include "Vexlan2App.h"
#include "config.h"
#include "fe_instant.h"
#include "fe_newgame.h"
#include "fe_options.h"
#include "fe_pilotlog.h"
#include "frontend.h"
#include "hud.h"
#include "mission.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

namespace {

CQMainMenuSubState s_mainMenu;
int s_variant = 0;
int s_skipNextPresent = 0;

enum : unsigned { TEXT_LEAVE_MISSION = 36989 };
enum { ANSWER_YES = 6, BUTTONS_YES_NO = 4 };

// The log's record of the in-flight menu, which the run's tests read.
void LogInFlightMenu(const char* what) {
  std::printf("in-flight menu%s\n", what);
  std::fflush(stdout);
}

}  // namespace

CMainMenuDialog::CMainMenuDialog(int variant) : m_variant(variant) {
  m_newGame.SetHandler(this, &CMainMenuDialog::OnNewGame);
  m_multi.SetHandler(this, &CMainMenuDialog::OnMulti);
  m_configure.SetHandler(this, &CMainMenuDialog::OnConfigure);
  m_quit.SetHandler(this, &CMainMenuDialog::OnQuit);
  m_credits.SetHandler(this, &CMainMenuDialog::OnCredits);
  m_resume.SetHandler(this, &CMainMenuDialog::OnResume);
  m_restart.SetHandler(this, &CMainMenuDialog::OnRestart);
  m_mainMenu.SetHandler(this, &CMainMenuDialog::OnMainMenu);
  qRdrNode* tree = LoadDefinition(kDialogFile, variant ? "MAINMENU1" : "MAINMENU0", 0);
  if (!tree) return;
  if (variant == 0) {
    BindControl(tree, &m_newGame, "NEWGAME_BTN");
    BindControl(tree, &m_multi, "MULTI_BTN");
    BindControl(tree, &m_quit, "QUIT_BTN");
    BindControl(tree, &m_credits, "CREDITS_BTN");
  } else {
    BindControl(tree, &m_resume, "RESUME_MISSION_BTN");
    BindControl(tree, &m_restart, "RESTART_MISSION_BTN");
    BindControl(tree, &m_mainMenu, "MAINMENU_BTN");
  }
  BindControl(tree, &m_configure, "CONFIGURE_BTN");
  EndDefinition(tree);
}

void CMainMenuDialog::OnNewGame() { PushNewGameScreen(); }
void CMainMenuDialog::OnMulti() { PushMultiplayerLobby(); }
void CMainMenuDialog::OnConfigure() {
  if (m_variant == 1) LogInFlightMenu(": CONFIGURE");
  PushOptionsScreen();
}
void CMainMenuDialog::OnCredits() { PushCreditsScreen(); }
void CMainMenuDialog::OnResume() {
  LogInFlightMenu(": RESUME");
  qGameApp()->RequestPop(0);
}

// Quitting pops the menu without a redraw below it and leaves through the
// exit state with the exit flag set, so the shutdown of the engine is skipped.
void CMainMenuDialog::OnQuit() {
  Vexlan2App& app = Vexlan2App::Get();
  app.RequestPop(1);
  app.SetExitFlag(1);
  app.RequestSwitch(&app.m_exitCore, 0);
}

// The paused mission again from its start on the world it keeps; the load
// draws on the unlocked back buffer.
void CMainMenuDialog::OnRestart() {
  LogInFlightMenu(": RESTART");
  const int video = qVidIsOpen();
  if (video) qVidUnlockBack();
  HudShutdown();
  Mission().Restart();
  if (video) qVidLockBack();
  MainMenuSkipNextPresent();
  Vexlan2App::Get().m_core.FreePausedSounds();
  qGameApp()->RequestPop(0);
}

void CMainMenuDialog::OnMainMenu() {
  LogInFlightMenu(": MAIN MENU");
  MainMenuOverFlight();
}

int MainMenuOverFlight() {
  if (GameMessageBox(qUtlLocMessage(TEXT_LEAVE_MISSION), "", BUTTONS_YES_NO) != ANSWER_YES) return 0;
  CfgSetHUDFlag(0);
  HudSelectView(0);
  HudShutdown();
  PushMainMenu(0);
  std::printf("main menu over the paused flight\n");
  std::fflush(stdout);
  return 1;
}

// ---------------------------------------------------------------------------

CQMainMenuSubState::~CQMainMenuSubState() {
  for (CMainMenuDialog*& d : m_dialogs) {
    if (d) d->SetActive(0);
    delete d;
    d = nullptr;
  }
}

void CQMainMenuSubState::HalveCdVolume() {
  qSndCdGetVolume(&m_cdVolume[0], &m_cdVolume[1]);
  qSndCdSetVolume(static_cast<uint16_t>(m_cdVolume[0] >> 1), static_cast<uint16_t>(m_cdVolume[1] >> 1));
}

// The variant's dialog shown with its own pointer, drawn once.
void CQMainMenuSubState::ShowVariant(int variant) {
  CMainMenuDialog* d = m_dialogs[variant];
  d->SetActive(1);
  d->SetCursor(&d->m_cursor);
  d->InvalidateAll();
  d->Update(0.0f);
}

int CQMainMenuSubState::Enter() {
  qSndLoadSet("DIALOG");
  m_savedBufferSwap = FrontEndTakeSwap();
  // On the card the flight's last picture is in the render buffer; it goes
  // on the back buffer under the page, as the software renderer leaves it.
  if (s_variant == 1 && qVidHardware() && g_videoDriver.blitRenderToBack)
    g_videoDriver.blitRenderToBack(nullptr, nullptr);
  for (int v = 0; v < 2; ++v) {
    if (m_dialogs[v]) continue;
    m_dialogs[v] = new CMainMenuDialog(v);
    m_dialogs[v]->SetAllFlags(2);
  }
  // The front end's menu stands on a cleared screen: at the larger modes the
  // title picture and the movies do not fill the screen around the page.
  if (s_variant == 0) {
    const int wasOn = qVidSetClearEnabled(1);
    qVidClearBack();
    qVidSetClearEnabled(wasOn);
  }
  qVidLockBack();
  m_dialogs[0]->SetActive(0);
  m_dialogs[1]->SetActive(0);
  if (s_variant == 1) HalveCdVolume();
  m_dialogs[s_variant]->SetActive(1);
  qVidUnlockBack();
  if (s_variant == 1) LogInFlightMenu(" opened");
  return 1;
}

int CQMainMenuSubState::Update() {
  qInPoll(0);
  if (qSndVoice* music = MenuMusicVoice()) {
    qSndStop(music);
    ForgetMenuMusic();
  }
  qVidLockBack();
  for (CMainMenuDialog* d : m_dialogs)
    if (d) d->Update(qUtlGameDelta());
  qVidUnlockBack();
  if (s_skipNextPresent) s_skipNextPresent = 0;
  else qVidPresent();
  return 0;
}

void CQMainMenuSubState::Exit() {
  qVidLockBack();
  for (CMainMenuDialog* d : m_dialogs)
    if (d) d->SetActive(0);
  qVidUnlockBack();
  if (s_variant == 0) qSndCdStop();
  else qSndCdSetVolume(m_cdVolume[0], m_cdVolume[1]);
  qInKbdFlush();
  q2DSetPageFlipping(m_savedBufferSwap);
  qVidSetBufferSwap(m_savedBufferSwap);
}

void CQMainMenuSubState::Pause(int) {
  m_reserved = 0;
  CMainMenuDialog* d = m_dialogs[s_variant];
  if (!d) return;
  qVidLockBack();
  if (s_variant == 1) {
    // The in-flight menu is drawn once without its pointer before it goes.
    d->SetActive(1);
    d->SetCursor(nullptr);
    d->InvalidateAll();
    d->Update(0.0f);
  }
  d->SetActive(0);
  d->DrawBackground();
  if (s_variant == 1) qSndCdSetVolume(m_cdVolume[0], m_cdVolume[1]);
  qVidUnlockBack();
}

void CQMainMenuSubState::Resume(int param) {
  m_reserved = 0;
  qInKbdFlush();
  if (param != 0 || !m_dialogs[s_variant]) return;
  qVidLockBack();
  m_dialogs[0]->SetActive(0);
  m_dialogs[1]->SetActive(0);
  ShowVariant(s_variant);
  if (s_variant == 1) HalveCdVolume();
  qVidUnlockBack();
}

CQMainMenuSubState& MainMenuSubState() { return s_mainMenu; }

void PushMainMenu(int variant) {
  s_variant = variant ? 1 : 0;
  qGameApp()->RequestPush(&s_mainMenu, 0);
}

int MainMenuVariant() { return s_variant; }
void MainMenuSkipNextPresent() { s_skipNextPresent = 1; }

void DestroyMainMenuDialogs() {
  for (CMainMenuDialog*& d : s_mainMenu.m_dialogs) {
    delete d;
    d = nullptr;
  }
}

void FreeFrontEndScreens() {
  DestroyMainMenuDialogs();
  DestroyNewGameDialog();
  DestroyIAFDialog();
  DestroyIAFSub1Dialog();
  DestroyIAFSub2Dialog();
  DestroyOptionsDialog();
  DestroyPilotLogDialog();
  DestroyMultiDialog();
}

// The multiplayer after-action review screen: a new session (for the host
// before the first mission of a lobby launch, else for the leading player)
// or leaving the network game.
#include <algorithm>

#include "fe_newsession.h"
#include "Vexlan2App.h"
#include "config.h"
#include "frontend.h"
#include "hud.h"
#include "netgame.h"
#include "netgame_play.h"
#include "states.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qVideo.h"

AfterActionRule AfterActionNewGameRule(int lobbyLaunch, int missionStarted, int isHost, int localLeads) {
  if (lobbyLaunch && !missionStarted) return {true, isHost != 0};
  return {false, localLeads != 0};
}

CAfterActionScreen::CAfterActionScreen() {
  m_newGame.SetHandler(this, &CAfterActionScreen::OnNewGame);
  m_exit.SetHandler(this, &CAfterActionScreen::OnExit);
  if (qRdrNode* tree = LoadDefinition(kDialogFile, "AFTERACTION", 0)) {
    BindControl(tree, &m_newGame, "AANEWGAME");
    BindControl(tree, &m_exit, "AAEXITBTN");
    BindPrimitive(tree, &m_logo, "VX2LOGO");
    EndDefinition(tree);
  }
  HudScoreListSetLayout(0.0f);
  SetAllFlags(0);
  qInMouseEnable();
  const Vexlan2App& app = Vexlan2App::Get();
  const AfterActionRule rule = AfterActionNewGameRule(app.m_lobby, app.m_missionStarted, qNetIsHost(), HudScoreListLocalLeads());
  m_logo.SetVisible(rule.showLogo ? 1 : 0);
  FrontEndEnable(m_newGame, rule.newGameEnabled ? 1 : 0);
  m_elapsed = 0.0f;
  SetActive(1);
}

CAfterActionScreen::~CAfterActionScreen() {
  SetActive(0);
  qInMouseDisable();
}

void CAfterActionScreen::Frame(float dt) {
  m_elapsed += dt;
  HudScoreListSetLayout(std::min(m_elapsed, 1.0f));  // the list slides in over a second
  NetGameChatFrame();
  qVidLockBack();
  Update(dt);
  // The chat goes on between games, in the message window and its line.
  ShellTextFrame(dt);
  NetGameDrawChat();
  HudScoreListUpdate(dt);
  qVidUnlockBack();
  if (const CfgViewRect* w = CfgGetWindow()) {
    const QVidRect r{w->x, w->y, w->right, w->bottom};
    qVidPresent(&r, &r, 1, 1);
  } else {
    qVidPresent();
  }
}

void CAfterActionScreen::OnNewGame() {
  const char* name = qNetGetSessionName(-1);
  PushNewSessionScreen(0, 0, name ? name : "");
}

void CAfterActionScreen::OnExit() { NetGameEnd(); }

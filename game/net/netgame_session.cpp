// The end of a network game, and its start for a program a lobby launched.
#include <cstdio>

#include "Vexlan2App.h"
#include "config.h"
#include "netgame.h"
#include "netgame_play.h"
#include "qNetwork.h"
#include "qWeapon.h"
#include "screens.h"

// No lobby program can launch this game on this host (the network layer's
// lobby connection always refuses), so there is no lobby session to enter:
// this is the entry point the review of a lobby launch calls.
void NetGameStartFromLobby() {}

void NetGameEnd() {
  if (CfgGetNetwork()) {
    NetGameFreePlayers();
    NetGameUnregisterLobbyHandlers();
    qWepSetPreFireHook(nullptr);
    qNetShutdown();
    CfgSetNetwork(0);
    std::printf("net: the network game ends\n");
    std::fflush(stdout);
  }
  qGameApp()->PopTo(nullptr, 1);
  Screens().pushMainMenu(0);
  Screens().pushMultiplayerLobby();
}

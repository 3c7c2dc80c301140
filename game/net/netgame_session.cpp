// The end of a network game: back to the lobby over the main menu.
#include <cstdio>

#include "Vexlan2App.h"
#include "config.h"
#include "frontend.h"
#include "netgame.h"
#include "netgame_play.h"
#include "qNetwork.h"
#include "qWeapon.h"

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
  PushMainMenu(0);
  PushMultiplayerLobby();
}

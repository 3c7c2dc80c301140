// The network game's steps in their table, through which the flight's
// states, the game interpreter and the mission load reach them.
#include "netgame.h"
#include "netgame_play.h"
#include "network_game.h"

void NetGameRegisterTable() {
  NetworkGameTable table{};
  table.frame = NetGameFrame;
  table.drawChat = NetGameDrawChat;
  table.takeAborted = NetGameTakeAborted;
  table.showAfterAction = NetGameShowAfterAction;
  table.startFromLobby = NetGameStartFromLobby;
  table.settingsReceived = NetGameSettingsReceived;
  table.start = NetGameStart;
  table.registerLobbyHandlers = NetGameRegisterLobbyHandlers;
  table.awaitSettings = NetGameAwaitSettings;
  table.applySettings = NetGameApplySettings;
  table.setupMission = NetGameSetupMission;
  table.freePlayers = NetGameFreePlayers;
  NetworkGameRegister(table);
}

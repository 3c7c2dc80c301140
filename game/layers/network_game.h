// The network game as the layers below it reach it: the flight's states, the
// game interpreter and the mission load ask for its steps through this table,
// which the network game fills when the program starts, so that none of them
// calls up into the network game's own code.
#pragma once

struct NetworkGameTable {
  // The flight of a network game: its step each frame, its chat over the
  // view, and once after the host has left, whether the message box shows.
  void (*frame)();
  void (*drawChat)();
  bool (*takeAborted)();
  // The review of the scores at the flight's end, the lobby's session that a
  // game a lobby launched joins or hosts, and the mission that starts once
  // valid settings have come.
  void (*showAfterAction)();
  void (*startFromLobby)();
  int (*settingsReceived)();
  void (*start)();
  // The mission load of a network game: the lobby handlers, the settings asked
  // of the host and put into the mission options, the players' slots, and the
  // players freed with the aircraft that show them.
  bool (*registerLobbyHandlers)();
  bool (*awaitSettings)();
  int (*applySettings)();
  bool (*setupMission)();
  void (*freePlayers)();
};

// Called once by the network game as the program starts.
void NetworkGameRegister(const NetworkGameTable& table);
const NetworkGameTable& NetworkGame();

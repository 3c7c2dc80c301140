// The network layer's module state, shared by its two source files.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "qNetwork.h"

struct qNetState {
  bool initialized = false;
  PlatNet* dp = nullptr;
  qNetGuid application{};

  std::vector<qNetConnection> connections;
  std::vector<qNetSession> sessions[2];
  int shown = 0;                       // the list on screen; the other is filled next

  bool inSession = false;
  qNetSession session;
  char sessionName[QNET_NAME_SIZE] = {};

  qNetPlayer* localPlayer = nullptr;
  std::vector<std::unique_ptr<qNetPlayer>> players;
  std::vector<std::unique_ptr<qNetGroup>> groups;
  size_t groupCursor = 0;
  std::vector<qNetGroupPlayer> groupPlayers;
  size_t groupPlayerCursor = 0;
  int playerCount = 0;

  uint8_t playerSlots[QNET_SLOTS] = {};  // 1: taken
  uint32_t teamSlots[QNET_SLOTS] = {};   // the group in each, 0: free

  std::vector<qNetHandler> handlers;
  qNetConnectionSettings* settings = nullptr;

  PlatNetLobby* lobby = nullptr;
  bool lobbyConnected = false;
  PlatNetLobbySettings lobbySettings{};

  std::vector<uint8_t> receiveBuffer;
  bool receiving = false;
};

extern qNetState g_qNet;

// Makes the endpoint anew (connections and enumerations start over).
void qNetRecreateInterface();
// Clears the session's records and slot tables.
void qNetForgetSession();
// One message the pump took from the service: from PLAT_NET_ID_SYSTEM a
// system message, else a player's message, checked and dispatched (the header's
// sender is set to the transport's).
void qNetHandleReceived(uint32_t from, uint8_t* message, uint32_t size);
// Registers the handlers of the slot messages 1 and 2.
void qNetRegisterSlotHandlers();
int qNetOnPlayerSlots(uint32_t sender, const uint8_t* message, uint32_t size);
int qNetOnTeamSlots(uint32_t sender, const uint8_t* message, uint32_t size);

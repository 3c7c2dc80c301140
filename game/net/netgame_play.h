// The multiplayer game in flight: the participants, the mission's set-up for
// a network game, the per-frame step (the player's state ten times a second,
// the host's clock every five seconds) and the handlers of the play set.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netgame_msg.h"

struct CVehicle;

// One player of the game; the local one is the first.
struct CNetPlayer {
  uint32_t id = 0;
  uint32_t group = 0;          // the team group
  NetPlayerState state;        // the last state received
  CVehicle* vehicle = nullptr;
  std::string name;
  int playerSlot = -1, teamSlot = -1;
  uint32_t score = 0;
  uint32_t colour = 0;         // 0x00BBGGRR

  void ApplyColor() const;
};

constexpr float NET_STATE_INTERVAL = 0.097f;
constexpr float NET_CLOCK_INTERVAL = 5.0f;
// The remaining time the clock message carries when the game has no limit.
constexpr float NET_NO_TIME_LIMIT = 3600.0f;

// The team colours by team slot (red in the low byte); a slot outside the
// table, or not known yet, takes the first.
uint32_t NetGameTeamColour(int teamSlot);

const std::vector<std::unique_ptr<CNetPlayer>>& NetGamePlayers();
CNetPlayer* NetGameFindPlayer(uint32_t id);
CNetPlayer* NetGameFindPlayerByVehicle(const CVehicle* v);
// The player's name, or text 37237 when unknown.
std::string NetGamePlayerName(uint32_t id);
void NetGameFreePlayers();

// Prepares a loaded mission for the network game: the computer's vehicles
// and turrets leave, the spawn points are read, the local player joins the
// list and the clock is set from the time limit. False (with a message, the
// network game ended) when the player has no slot or no team slot.
bool NetGameSetupMission();
// Puts the player's aircraft at its start: at the spawn point of its slot
// when alone, else on a circle round the others.
void NetGamePlaceAtSpawn();
// The per-frame step of a network game in flight.
void NetGameFrame();

// Once after the host has left the game: the flight shows the network
// message box.
bool NetGameTakeAborted();
// In flight, the layer's word that the session is gone (the host quit or
// the connection to it broke) aborts the game instead of being shown in the
// modal box: true when it took the text.
bool NetGameAbortOnLostSession(const char* text);

bool NetGameRegisterPlayHandlers();
void NetGameUnregisterPlayHandlers();

void NetGameSendPlayerState();
void NetGameSendKill(uint32_t killer);
void NetGameSendScores();
void NetGameSendClock();
// To every player, or to the local team's group only.
void NetGameSendChat(const std::string& text, bool toAll);
// The chat line: opened by the chat commands and closed after Enter (each
// frame), drawn over the view (on the locked buffer), and closed at the end.
void NetGameChatFrame();
void NetGameDrawChat();
void NetGameCloseChat();

int OnNetPlayerState(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetKill(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetScores(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetChat(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetClock(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetPlayerLeft(uint32_t sender, const uint8_t* message, uint32_t size);

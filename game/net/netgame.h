// The multiplayer game's lobby side: the session settings and join
// information, hosting, joining and starting a network game, the settings
// request and answer between the players, and the new session screen.
#pragma once
#include <cstdint>
#include <string>

#include "netgame_msg.h"

// The session settings: eleven values chosen on the new-session screen or
// received from the host, and the names and choices of the join.
struct NetSessionSettings {
  enum {
    MAP,          // campaign 1..3: the mission played is (map, 89)
    MAX_PLAYERS,
    TIME_LIMIT,   // minutes, negative for none
    ARMOR,        // 0..2
    CEILING,      // 0/1
    FUEL,         // 0/1
    ORDNANCE,     // 0..2
    RADAR_RANGE,  // 0/1
    SPEED,        // 0/1
    VISIBILITY,   // 0..2
    WEATHER,      // 0/1
    VALUE_COUNT
  };
  int32_t values[VALUE_COUNT] = {};
  std::string sessionName;
  std::string playerName;
  std::string teamName;
  uint32_t teamGroup = 0;    // the chosen team group, 0 for a new team
  int32_t sessionIndex = -1; // the listed session to join, -1 for none
};

constexpr int NET_FIRST_MAP = 1;
constexpr int NET_LAST_MAP = 3;

// The settings as they stand.
const NetSessionSettings& NetGameSettings();
// Copies the eleven values and the session name; the settings become valid.
void NetGameSetSessionSettings(const int32_t values[NetSessionSettings::VALUE_COUNT], const char* sessionName);
// Join information: the local player's and team's names, the chosen team
// group (0: a new team) and the index of the listed session (-1: none).
void NetGameSetJoinInfo(const char* playerName, const char* teamName, uint32_t teamGroup, int sessionIndex);
// Whether the settings are valid: set by the new-session screen and by the
// host's answer, cleared by a request.
int NetGameSettingsReceived();
// Puts the valid settings into the mission options (armour, ceiling, fuel,
// ordnance, radar range, speed, visibility, weather); 0 when there are none.
int NetGameApplySettings();
// The flight's end in a network game: the review of the scores, where a new
// game starts only with settings that come after it.
void NetGameShowAfterAction();

// Opens a new session with the settings' map and maximum players, creates the
// local player and its team and registers the lobby handlers; false when the
// session, the player or the team cannot be made (the layer tells why).
bool NetGameHost();
// Joins the listed session; false (with a message shown) when it cannot.
bool NetGameJoin();
// Starts the multiplayer mission of the session's map: every state is popped
// and the in-flight state switched in (popped back to when it waits below).
void NetGameStart();

// A game a lobby launched joins or hosts the lobby's session.
void NetGameStartFromLobby();
// Ends the network game (the players freed, the handlers removed, the
// network layer shut down) and returns to the lobby over the main menu.
void NetGameEnd();

// The lobby handlers (the settings request and answer); true when they were
// registered now, false when they already were.
bool NetGameRegisterLobbyHandlers();
void NetGameUnregisterLobbyHandlers();
// Asks the players for the settings: the settings are invalid until an answer.
void NetGameRequestSettings();
// Pump the network once a second until the host's settings, the local
// player slot or the local team slot are there; false when the seconds run
// out first.
bool NetGameWaitForSettings(int seconds);
// How long a client waits for the host's settings when it loads the mission.
constexpr int NET_SETTINGS_WAIT_SECONDS = 180;
// A client without the session's settings asks the host and waits for them,
// so that the mission is built with them; false when none came.
bool NetGameAwaitSettings();
bool NetGameWaitForPlayerSlot(int seconds);
bool NetGameWaitForTeamSlot(int seconds);

// Handlers of the network layer (sender, message, size): a settings request
// is answered by the host while its settings are valid (also called directly
// to send the settings to everybody); the host's answer is taken while a
// request is open; a text for the user is shown in the game's message box.
int OnNetSettingsRequest(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetSettings(uint32_t sender, const uint8_t* message, uint32_t size);
int OnNetText(uint32_t sender, const uint8_t* message, uint32_t size);

// The message box the lobby side tells the user with: GameMessageBox unless
// replaced (tests record the texts rather than wait for a click). Returns the
// previous one; null restores GameMessageBox.
using NetGameMessageBoxFn = int (*)(const char* text, const char* caption, int buttons);
NetGameMessageBoxFn NetGameSetMessageBox(NetGameMessageBoxFn box);

// Gives the network-game table the network game's steps; once, as
// the program starts.
void NetGameRegisterTable();
// Shows a text in that box (with the OK button).
void NetGameShowMessage(const char* text, const char* caption);

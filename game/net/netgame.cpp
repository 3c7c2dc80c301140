// The multiplayer game's lobby side: the session settings, hosting and
// joining a session, the settings request (16) and answer (17) between the
// players, texts of the network layer for the user, and the start of the
// multiplayer mission.
#include "netgame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Vexlan2App.h"
#include "config.h"
#include "mission.h"
#include "mission_options.h"
#include "netgame_play.h"
#include "qBytes.h"
#include "qNetwork.h"
#include "qTwoDScreen.h"
#include "plat_time.h"
#include "qUtil.h"
#include "screens.h"

namespace {

enum : unsigned {
  TEXT_NETWORK_MESSAGE = 37240,
  TEXT_PLAYER_NAME_TAKEN = 37244,
  TEXT_TEAM_NAME_TAKEN = 37245,
  TEXT_UNKNOWN_MAP = 37250,
};

// The name failures of a join are formatted into this many characters.
constexpr size_t kJoinTextSize = 181;

NetSessionSettings s_settings;
int s_settingsReceived = 0;
int s_lobbyHandlers = 0;
NetGameMessageBoxFn s_messageBox = GameMessageBox;

bool IsMap(int64_t map) { return map >= NET_FIRST_MAP && map <= NET_LAST_MAP; }

void ShowText(const char* text) { NetGameShowMessage(text, ""); }

void ShowJoinFailure(unsigned number, const std::string& name) {
  char text[kJoinTextSize];
  if (qUtlLocFormat(text, sizeof text, number, name.c_str()) == 0) text[0] = '\0';
  ShowText(text);
}

void CopyName(char (&out)[QNET_NAME_SIZE], const std::string& name) {
  const size_t n = name.size() < QNET_NAME_SIZE - 1 ? name.size() : QNET_NAME_SIZE - 1;
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// The team group id is every player's 4-byte player data.
void StoreTeamGroup(uint32_t group) {
  uint8_t data[4];
  qbytes::PutU32(data, group);
  qNetSetLocalPlayerData(sizeof data, data);
}

// Undoes a half-made entry into a session.
void LeaveSession(qNetPlayer* player) {
  if (player) qNetRemovePlayer(player->id);
  qNetCloseSession();
}

// The local player in a team: the chosen group, or a new one of the team name.
bool JoinTeam(qNetPlayer* player, uint32_t chosenGroup) {
  const uint32_t group = chosenGroup ? chosenGroup : qNetCreateGroup(s_settings.teamName.c_str());
  if (!group || qNetAddPlayerToGroup(group, player->id) != QNET_OK) return false;
  StoreTeamGroup(group);
  return true;
}

void SendSettings() {
  NetMsgBuffer message;
  NetEncodeSettings(&message, qNetGetLocalPlayerId(), s_settings.values);
  qNetSendMsgToAll(message.bytes);
}

// The lobby set: the settings request and answer.
constexpr uint16_t kLobbyTypes[] = {NET_MSG_SETTINGS_REQUEST, NET_MSG_SETTINGS};

}  // namespace

const NetSessionSettings& NetGameSettings() { return s_settings; }

void NetGameSetSessionSettings(const int32_t values[NetSessionSettings::VALUE_COUNT], const char* sessionName) {
  std::memcpy(s_settings.values, values, sizeof s_settings.values);
  s_settings.sessionName = sessionName ? sessionName : "";
  s_settingsReceived = 1;
}

void NetGameSetJoinInfo(const char* playerName, const char* teamName, uint32_t teamGroup, int sessionIndex) {
  s_settings.playerName = playerName ? playerName : "";
  s_settings.teamName = teamName ? teamName : "";
  s_settings.teamGroup = teamGroup;
  s_settings.sessionIndex = sessionIndex;
}

int NetGameSettingsReceived() { return s_settingsReceived; }

namespace {

bool In(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Guns and stores: the ammunition mode and its two switches for each choice.
void ApplyOrdnance(CMissionOptions& o, int32_t choice) {
  static constexpr uint8_t kModes[3][3] = {{1, 1, 0}, {0, 0, 0}, {0, 1, 1}};
  o.ammoMode = kModes[choice][0];
  o.ammo1 = kModes[choice][1];
  o.ammo2 = kModes[choice][2];
}

}  // namespace

void NetGameShowAfterAction() {
  s_settingsReceived = 0;
  std::string line = "net: the after-action review:";
  for (const auto& p : NetGamePlayers()) line += " " + p->name + " " + std::to_string(p->score);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  Vexlan2App& app = Vexlan2App::Get();
  app.RequestSwitch(&app.m_review, 0);
}

int NetGameApplySettings() {
  if (!s_settingsReceived) return 0;
  using S = NetSessionSettings;
  const int32_t* v = s_settings.values;
  CMissionOptions& o = MissionOptions();
  // A value a peer sent outside its range leaves that option as it was.
  if (In(v[S::ARMOR], 0, 2)) o.mpArmour = v[S::ARMOR] + 1;
  if (In(v[S::CEILING], 0, 1)) o.altitudeScale = v[S::CEILING] ? 52000.0f : 5000.0f;
  if (In(v[S::FUEL], 0, 1)) {
    o.fuel = v[S::FUEL] != 0;
    CfgSetMPFuel(v[S::FUEL]);
  }
  if (In(v[S::ORDNANCE], 0, 2)) ApplyOrdnance(o, v[S::ORDNANCE]);
  if (In(v[S::RADAR_RANGE], 0, 1)) o.mpRadarRange = v[S::RADAR_RANGE] ? 0 : 1;
  if (In(v[S::SPEED], 0, 1)) o.mpSpeed = static_cast<uint8_t>(v[S::SPEED]);
  if (In(v[S::VISIBILITY], 0, 2)) o.mpVisibility = v[S::VISIBILITY] + 1;
  if (In(v[S::WEATHER], 0, 1)) o.weather = static_cast<uint8_t>(v[S::WEATHER]);
  std::printf("net: the mission takes the session's settings\n");
  std::fflush(stdout);
  return 1;
}

NetGameMessageBoxFn NetGameSetMessageBox(NetGameMessageBoxFn box) {
  NetGameMessageBoxFn old = s_messageBox;
  s_messageBox = box ? box : GameMessageBox;
  return old;
}

// The box reads its own texts from the localisation library, whose shared
// buffer the text may be: it is copied first.
void NetGameShowMessage(const char* text, const char* caption) {
  const std::string t = text ? text : "", c = caption ? caption : "";
  s_messageBox(t.c_str(), c.c_str(), 0);
}

bool NetGameHost() {
  qNetSessionSettings session{};
  CopyName(session.name, s_settings.sessionName);
  session.maxPlayers = s_settings.values[NetSessionSettings::MAX_PLAYERS];
  session.user[0] = static_cast<uint32_t>(s_settings.values[NetSessionSettings::MAP]);
  if (!qNetHostSession(&session)) return false;
  qNetPlayer* player = qNetCreatePlayer(s_settings.playerName.c_str());
  if (!player || !JoinTeam(player, 0)) {
    LeaveSession(player);
    return false;
  }
  CfgSetNetwork(1);
  NetGameRegisterLobbyHandlers();
  return true;
}

bool NetGameJoin() {
  if (s_settings.sessionIndex < 0) return false;
  qNetSessionSettings session{};
  uint32_t result;
  do {
    result = qNetJoinSession(s_settings.sessionIndex, &session);
  } while (result == QNET_ERR_CONNECTING);
  if (result != QNET_OK) return false;

  // The map names the mission files to load: one this game does not have
  // refuses the session.
  if (!IsMap(session.user[0])) {
    ShowText(qUtlLocMessage(TEXT_UNKNOWN_MAP));
    LeaveSession(nullptr);
    return false;
  }
  qNetEnumPlayers();
  if (qNetIsPlayerNameTaken(s_settings.playerName.c_str())) {
    ShowJoinFailure(TEXT_PLAYER_NAME_TAKEN, s_settings.playerName);
    LeaveSession(nullptr);
    return false;
  }
  if (!s_settings.teamGroup) {
    qNetEnumGroups(-1);
    if (qNetGroupExists(s_settings.teamName.c_str())) {
      ShowJoinFailure(TEXT_TEAM_NAME_TAKEN, s_settings.teamName);
      LeaveSession(nullptr);
      return false;
    }
  }
  qNetPlayer* player = qNetCreatePlayer(s_settings.playerName.c_str());
  if (!player || !JoinTeam(player, s_settings.teamGroup)) {
    LeaveSession(player);
    return false;
  }
  s_settingsReceived = 0;
  CfgSetNetwork(1);
  s_settings.values[NetSessionSettings::MAP] = static_cast<int32_t>(session.user[0]);
  return true;
}

void NetGameStart() {
  Screens().setSessionDefaultsFlag(0);
  Vexlan2App& app = Vexlan2App::Get();
  CMission& mission = Mission();
  const int map = s_settings.values[NetSessionSettings::MAP];
  const int same = mission.IsLoaded() && mission.GetMissionNumber() == map * 100 + NET_MISSION;
  // Over a paused flight the map's mission is loaded here, on the world
  // already there when it is the same map.
  if (app.m_missionStarted) {
    if (same) {
      mission.Continue(0, NET_MISSION);
    } else {
      mission.Stop();
      mission.SelectMission(map, NET_MISSION);
      mission.Start(1);
    }
    app.PopTo(&app.m_core, 1);
    return;
  }
  if (!same) {
    mission.Stop();
    mission.SelectMission(map, NET_MISSION);
  }
  app.PopTo(nullptr, 0);
  app.RequestSwitch(&app.m_core, 0);
}

bool NetGameRegisterLobbyHandlers() {
  if (s_lobbyHandlers) return false;
  NetMsgSetHandler(NET_MSG_SETTINGS_REQUEST, OnNetSettingsRequest);
  NetMsgSetHandler(NET_MSG_SETTINGS, OnNetSettings);
  for (uint16_t type : kLobbyTypes) NetMsgRegister(type);
  s_lobbyHandlers = 1;
  return true;
}

void NetGameUnregisterLobbyHandlers() {
  for (uint16_t type : kLobbyTypes) NetMsgUnregister(type);
  s_lobbyHandlers = 0;
}

void NetGameRequestSettings() {
  s_settingsReceived = 0;
  NetMsgBuffer message;
  NetEncodeSettingsRequest(&message, qNetGetLocalPlayerId());
  qNetSendMsgToAll(message.bytes);
}

namespace {

bool PumpUntil(int seconds, bool (*arrived)()) {
  for (int tries = 0;; ++tries) {
    qNetReceive(-1);
    if (arrived()) return true;
    if (tries >= seconds) return false;
    platSleepMs(1000);
  }
}

}  // namespace

bool NetGameWaitForSettings(int seconds) {
  return PumpUntil(seconds, [] { return s_settingsReceived != 0; });
}

bool NetGameAwaitSettings() {
  if (s_settingsReceived || qNetIsHost()) return s_settingsReceived != 0;
  NetGameRequestSettings();
  return NetGameWaitForSettings(NET_SETTINGS_WAIT_SECONDS);
}
bool NetGameWaitForPlayerSlot(int seconds) {
  return PumpUntil(seconds, [] { return qNetGetLocalPlayerSlot() >= 0; });
}
bool NetGameWaitForTeamSlot(int seconds) {
  return PumpUntil(seconds, [] { return qNetGetLocalTeamSlot() >= 0; });
}

int OnNetSettingsRequest(uint32_t, const uint8_t*, uint32_t) {
  if (!s_settingsReceived || !qNetIsHost()) return 0;
  SendSettings();
  return 1;
}

// Taken once per request (the host's, checked on receipt), with a map this game has.
int OnNetSettings(uint32_t, const uint8_t* message, uint32_t) {
  if (s_settingsReceived) return 0;
  int32_t values[NetSessionSettings::VALUE_COUNT];
  NetDecodeSettings(message, values);
  if (!IsMap(values[NetSessionSettings::MAP])) {
    std::fprintf(stderr, "net: the host's settings name map %d, which this game does not have; refused\n",
                 values[NetSessionSettings::MAP]);
    return 0;
  }
  std::memcpy(s_settings.values, values, sizeof values);
  s_settingsReceived = 1;
  return 1;
}

// The layer's texts come from the local player only; one without its
// terminator is shown up to the end of the message.
int OnNetText(uint32_t sender, const uint8_t* message, uint32_t size) {
  if (!message || size <= QNET_HEADER_SIZE || sender != qNetGetLocalPlayerId()) return 0;
  const char* bytes = reinterpret_cast<const char*>(message + QNET_HEADER_SIZE);
  const std::string text(bytes, strnlen(bytes, size - QNET_HEADER_SIZE));
  if (NetGameAbortOnLostSession(text.c_str())) return 1;
  const std::string line = std::string(qUtlLocMessage(TEXT_NETWORK_MESSAGE)) + " " + text;
  ShowText(line.c_str());
  return 1;
}

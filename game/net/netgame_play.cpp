// The multiplayer game in flight: who plays, where each starts, what the
// local player sends every frame and what the others' messages do here.
#include "netgame_play.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Vexlan2App.h"
#include "hud.h"
#include "hud_objlist.h"
#include "mission.h"
#include "mission_clock.h"
#include "netgame.h"
#include "qBytes.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "turret.h"
#include "veh_start.h"
#include "veh_world.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

enum : unsigned {
  TEXT_SHOT_DOWN_BY = 37206,
  TEXT_PLAYER_LEFT = 37207,
  TEXT_UNKNOWN_PLAYER = 37237,
  TEXT_NO_AIRCRAFT = 37238,
  TEXT_PLAYER_JOINS = 37239,
  TEXT_NO_PLAYER_SLOT = 37241,
  TEXT_NO_HOST_ANSWER = 37242,
  TEXT_NO_TEAM_SLOT = 37243,
};

constexpr uint32_t kTeamColours[8] = {0x2D2D81, 0x812D2D, 0x2D812D, 0x2D8181, 0x642D81, 0x2D8166, 0x817C45, 0x812D66};
constexpr float kMessageSeconds = 5.0f;
constexpr float kKillMessageSeconds = 3.5f;
constexpr int kSlotWaitSeconds = 60;
// Where players start: the spawn height, the circle round the others, the
// start speed and throttle.
constexpr float kSpawnHeight = 365.7f;
constexpr float kSpawnRadius = 1853.1f;
constexpr float kSpawnAngleStep = 0.7854f;
constexpr float kSpawnSpeed = 25.7f;
constexpr float kSpawnThrottle = 0.85f;
constexpr float kReplayRounds = 2000.0f;
constexpr uint32_t kSlotLoaded = 0x4;
constexpr char kRemoteTemplate[] = "wingman_01";
constexpr char kRemoteType[] = "f18";
// What another player's aircraft plays when it is shot down.
constexpr char kRemoteAnim[] = "mpwingman";
// The seeker data of a guided shot the player launched, and the mark of a
// replayed remote launch on top of its sender's launch flags.
constexpr uint32_t kLocalLaunch = 0x1000000;
constexpr uint32_t kRemoteLaunch = 0x2000000;
// A remote launch at a point keeps the point here while the missile flies.
constexpr int kTargetRing = 200;

struct SpawnPoint {
  float x, y, z, yawDegrees;
};

// The play set; the players that leave are watched with it.
constexpr uint16_t kPlayTypes[] = {NET_MSG_PLAYER_STATE, NET_MSG_FIRE,  NET_MSG_COUNTERMEASURE, NET_MSG_KILL,
                                   NET_MSG_SCORES,       NET_MSG_CHAT,  NET_MSG_CLOCK,          QNET_EVENT_PLAYER_LEFT};

struct PlayState {
  std::vector<std::unique_ptr<CNetPlayer>> players;
  std::vector<SpawnPoint> spawns;
  int handlers = 0;
  float nextStateTime = 0.0f;
  float nextClockTime = 0.0f;
  // Latched between two state messages.
  uint16_t shotFlags = 0;
  qVec3 shotDirection{};
  int snap = 0;
  int spawnPending = 0;
  // The player's aircraft as the last frame saw it.
  int playerWasAlive = 0;
  int aborted = 0;
  int sessionGone = 0;
  float lastRounds[VEH_MAX_SLOTS] = {};
  // The remote launch being replayed, which the pre-fire hook lets through.
  const CVehicle* replayShooter = nullptr;
  uint32_t replayFlags = 0;
  qVec3 targetRing[kTargetRing] = {};
  int nextTarget = 0;
};
PlayState s_play;

void Log(const std::string& line) {
  std::printf("net: %s\n", line.c_str());
  std::fflush(stdout);
}

std::string Text(unsigned number) { return qUtlLocMessage(number); }

std::string Place(const qVec3& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", static_cast<double>(p.x), static_cast<double>(p.y),
                static_cast<double>(p.z));
  return text;
}

void ShowFailure(unsigned text) {
  NetGameShowMessage(Text(text).c_str(), "");
  NetGameEnd();
}

uint32_t GroupOf(uint32_t player) {
  uint8_t data[4] = {};
  uint32_t size = sizeof data;
  if (qNetGetPlayerData(player, data, &size) != QNET_OK || size != sizeof data) return 0;
  return qbytes::GetU32(data);
}

// Team slots come from the host: a peer's value is only ever an index
// checked against the table.
int TeamSlotOf(uint32_t group) {
  const int slot = group ? qNetGetGroupSlot(group) : -1;
  return slot >= 0 && slot < QNET_SLOTS ? slot : -1;
}

void SetSides(CNetPlayer* p);

// What the host had not handed out when the player appeared is taken as it comes.
void AttachSlots(CNetPlayer* p) {
  if (p->playerSlot < 0) p->playerSlot = qNetGetPlayerSlot(p->id);
  if (!p->group) p->group = GroupOf(p->id);
  if (p->teamSlot < 0 && p->group) {
    p->teamSlot = TeamSlotOf(p->group);
    p->colour = NetGameTeamColour(p->teamSlot);
    p->ApplyColor();
    SetSides(p);
  }
}

void LoadForReplay(CWeaponSlot& slot) {
  slot.ammunition = kReplayRounds;
  slot.flags |= kSlotLoaded;
  slot.nextFireTime = g_veh.time;
}

// Every player flies the same jet: a remote aircraft carries what the
// player's own carries, loaded for whatever its player fires.
void ArmLikePlayer(CVehicle* v) {
  const CVehicle* own = g_veh.player;
  if (!own) return;
  std::memcpy(v->slots, own->slots, sizeof v->slots);
  for (CWeaponSlot& slot : v->slots)
    if (slot.definition) LoadForReplay(slot);
}

// A remote player's aircraft: a copy of the template in the world, an f18
// that its messages drive, armed like the player's own, with its own loss.
CVehicle* MakeRemoteAircraft(uint32_t id, const NetPlayerState& s) {
  CVehicle* type = VehTypeFind(kRemoteType);
  char name[32];
  std::snprintf(name, sizeof name, "net%u", id);
  dwNode* node = type ? VehFindModelNode(kRemoteTemplate, name) : nullptr;
  if (!node) return nullptr;
  CVehicle* v = VehAddLive(type);
  v->ownsModelNode = 1;
  dwNodeSetActive(node, 1);
  VehBindToNode(v, node);
  v->state = VEH_STATE_NETWORK;
  v->position = v->netPosition = s.position;
  v->orientation = v->netOrientation = s.orientation;
  v->netSnap = 1;
  v->netDeathAnim = qEffAnimFind(kRemoteAnim);
  ArmLikePlayer(v);
  return v;
}

// The map's objectives stand for the enemy teams, in slot order: the
// objective of each takes the team's name, and its list entry the new label.
void NameObjectiveAfterTeam(int enemy, uint32_t group) {
  const qNetGroup* team = qNetFindGroupRecord(group);
  CObjectiveSet& objectives = Mission().Objectives();
  if (!team || enemy >= objectives.Count()) return;
  CObjective& objective = objectives.At(enemy);
  if (objective.texts[0] == team->name) return;
  objective.texts[0] = team->name;
  HudObjListRelabel(&objective);
  Log("objective " + std::to_string(enemy + 1) + " is team " + team->name);
}

void SetSides(CNetPlayer* p) {
  if (!p->vehicle) return;
  const int ownTeam = s_play.players.empty() ? -1 : s_play.players.front()->teamSlot;
  const bool enemy = p->teamSlot != ownTeam || p->teamSlot < 0;
  p->vehicle->team = enemy ? 2 : 1;
  if (!enemy) {
    p->vehicle->group = 0;
    return;
  }
  const int index = ownTeam >= 0 && p->teamSlot > ownTeam ? p->teamSlot - 1 : p->teamSlot;
  p->vehicle->group = 101 + (index > 0 ? index : 0);
  if (index >= 0) NameObjectiveAfterTeam(index, p->group);
}

// The death anim has played out: activated once, it puts the model back as
// it was before the loss, and the aircraft can be hit and shot down again.
void ReturnFromLoss(const CNetPlayer* p) {
  CVehicle* v = p->vehicle;
  v->netAnimDone = 0;
  VehUndoDeathAnim(v, v->netDeathRunning);
  v->netDeathRunning = nullptr;
  if (v->state == VEH_STATE_DEAD) v->state = VEH_STATE_NETWORK;
  v->destroyed = 0;
  Log(p->name + " flies again at " + Place(p->state.position));
}

void ApplyState(CNetPlayer* p, const NetPlayerState& s) {
  p->state = s;
  AttachSlots(p);
  CVehicle* v = p->vehicle;
  if (!v) return;
  // A wreck stays out of the game, off the radar and out of reach, while its
  // death anim plays; the states it gets meanwhile wait for its return, a
  // snap to its new start among them.
  if (v->netAnimDone) ReturnFromLoss(p);
  v->netPosition = s.position;
  qQuatNormalize(&s.orientation, &v->netOrientation);
  v->netFire = static_cast<uint16_t>(s.flags & (NET_STATE_SHOT_SLOT | NET_STATE_SHOT_PENDING));
  v->health = s.health;
  v->invulnerable = (s.flags & NET_STATE_INVULNERABLE) ? 1 : 0;
  if (s.flags & NET_STATE_SNAP) v->netSnap = 1;
}

CNetPlayer* AddPlayer(uint32_t id, const NetPlayerState& s) {
  CVehicle* v = MakeRemoteAircraft(id, s);
  if (!v) {
    HudMessage(Text(TEXT_NO_AIRCRAFT).c_str(), kMessageSeconds);
    return nullptr;
  }
  auto p = std::make_unique<CNetPlayer>();
  p->id = id;
  p->vehicle = v;
  p->name = NetGamePlayerName(id);
  HudMessage(Text(TEXT_PLAYER_JOINS).c_str(), kMessageSeconds);
  HudMessage(p->name.c_str(), kMessageSeconds);
  CNetPlayer* added = p.get();
  s_play.players.push_back(std::move(p));
  AttachSlots(added);
  if (added->teamSlot < 0) SetSides(added);
  HudScoreListAddPlayer(added->id, added->name.c_str(), added->colour);
  if (qNetIsHost()) NetGameSendClock();
  Log(added->name + " joins the game at " + Place(s.position));
  return added;
}

void SendToAll(const NetMsgBuffer& m, bool guaranteed) { qNetSend(PLAT_NET_ID_ALL, m.bytes, guaranteed); }

// A round the player's gun fired since the last frame goes with the next state.
void LatchGunShot(const CVehicle* v) {
  for (int slot = 0; slot <= NET_STATE_SHOT_SLOT; ++slot) {
    const float rounds = v->slots[slot].ammunition;
    if (v->slots[slot].definition && rounds < s_play.lastRounds[slot]) {
      s_play.shotFlags = static_cast<uint16_t>(slot | NET_STATE_SHOT_PENDING);
      s_play.shotDirection = v->forward;
    }
  }
  for (int slot = 0; slot < VEH_MAX_SLOTS; ++slot) s_play.lastRounds[slot] = v->slots[slot].ammunition;
}

// The player's aircraft was shot down this frame: by another player's
// aircraft, whose player gets the kill; a crash of its own sends nothing.
void WatchPlayerDeath(const CVehicle* v) {
  const int alive = v->state != VEH_STATE_DEAD;
  if (s_play.playerWasAlive && !alive) {
    const CNetPlayer* killer = NetGameFindPlayerByVehicle(VehFindByNode(qWepLastHitOwner()));
    if (killer && killer != s_play.players.front().get()) NetGameSendKill(killer->id);
  }
  if (!s_play.playerWasAlive && alive) NetGamePlaceAtSpawn();
  s_play.playerWasAlive = alive;
}

void ApplyScores(const NetScores& scores) {
  for (uint32_t i = 0; i < scores.count; ++i)
    if (CNetPlayer* p = NetGameFindPlayer(scores.entries[i].player)) {
      p->score = scores.entries[i].score;
      HudScoreListUpdatePlayer(p->id, p->score, p->colour);
      Log(p->name + " scores " + std::to_string(p->score));
    }
}

int WeaponIndex(const qWepDefinition* weapon) {
  for (int i = 0; i < qWepDefinitionCount(); ++i)
    if (qWepDefinitionAt(i) == weapon) return i;
  return -1;
}

// The vehicle whose shot the weapon module asks about: its seeker data is
// the shooter's id.
const CVehicle* Shooter(uint32_t id) {
  for (const CVehicle* v = VehFirst(); v; v = v->next)
    if (static_cast<uint32_t>(v->id) == id) return v;
  return nullptr;
}

// What the player's guided shot goes for, as the others can find it: one of
// their aircraft by its player, else a point.
void TargetOfPlayer(const CVehicle* v, NetFire* fire) {
  if (!v->targetPosition) return;
  for (const auto& p : s_play.players)
    if (p->vehicle && p->vehicle != v &&
        (v->targetPosition == &p->vehicle->aimPoint || v->targetPosition == &p->vehicle->position)) {
      fire->targetKind = NET_TARGET_PLAYER;
      fire->targetPlayer = p->id;
      return;
    }
  fire->targetKind = NET_TARGET_POSITION;
  fire->targetPosition = *v->targetPosition;
}

void SendFire(const qWepDefinition* weapon) {
  NetFire fire;
  fire.weapon = static_cast<uint32_t>(WeaponIndex(weapon));
  TargetOfPlayer(g_veh.player, &fire);
  NetMsgBuffer m;
  NetEncodeFire(&m, qNetGetLocalPlayerId(), fire);
  SendToAll(m, true);
  Log(std::string("launches ") + weapon->name);
}

// A remote launch goes for what its player's went for.
void AimReplay(CVehicle* v, const NetFire& fire) {
  static const qVec3 kStill{};
  v->targetPosition = v->targetVelocity = nullptr;
  if (fire.targetKind == NET_TARGET_POSITION) {
    qVec3& point = s_play.targetRing[s_play.nextTarget];
    s_play.nextTarget = (s_play.nextTarget + 1) % kTargetRing;
    point = fire.targetPosition;
    v->targetPosition = &point;
    v->targetVelocity = &kStill;
  } else if (fire.targetKind == NET_TARGET_PLAYER) {
    const CNetPlayer* target = NetGameFindPlayer(fire.targetPlayer);
    if (target && target->vehicle && target->vehicle != v) {
      v->targetPosition = &target->vehicle->aimPoint;
      v->targetVelocity = &target->vehicle->velocity;
    }
  }
}

bool TimeLimited() { return NetGameSettings().values[NetSessionSettings::TIME_LIMIT] > 0; }

}  // namespace

void CNetPlayer::ApplyColor() const {
  if (!vehicle) return;
  vehicle->markerColour = colour;
  vehicle->hasColourMarker = 1;
  VehUpdateColourMarker(vehicle);
}

uint32_t NetGameTeamColour(int teamSlot) {
  return teamSlot >= 0 && teamSlot < 8 ? kTeamColours[teamSlot] : kTeamColours[0];
}

const std::vector<std::unique_ptr<CNetPlayer>>& NetGamePlayers() { return s_play.players; }

CNetPlayer* NetGameFindPlayer(uint32_t id) {
  for (auto& p : s_play.players)
    if (p->id == id) return p.get();
  return nullptr;
}

CNetPlayer* NetGameFindPlayerByVehicle(const CVehicle* v) {
  if (!v) return nullptr;
  for (auto& p : s_play.players)
    if (p->vehicle == v) return p.get();
  return nullptr;
}

std::string NetGamePlayerName(uint32_t id) {
  char name[QNET_NAME_SIZE] = {};
  if (qNetGetPlayerName(id, name, sizeof name) > 0 && name[0]) return name;
  return Text(TEXT_UNKNOWN_PLAYER);
}

void NetGameFreePlayers() {
  NetGameCloseChat();
  HudScoreListClear();
  s_play.players.clear();
  NetGameUnregisterPlayHandlers();
}

namespace {

// "net.qrd": element 1 of the top list holds the points, each (x y z yaw).
void ReadSpawnPoints() {
  s_play.spawns.clear();
  qRdrNode* root = qRdrLoad("net.qrd");
  const qRdrNode* list = root ? qRdrListAt(root, 1) : nullptr;
  for (int i = 1; list && i <= qRdrListLen(list); ++i) {
    const qRdrNode* e = qRdrListAt(list, i);
    float v[4];
    int n = 0;
    while (n < 4 && qRdrValueFloat(qRdrListAt(e, n + 1), &v[n])) ++n;
    if (n == 4 && std::isfinite(v[0]) && std::isfinite(v[2]) && std::isfinite(v[3]))
      s_play.spawns.push_back(SpawnPoint{v[0], v[1], v[2], v[3]});
    else
      std::fprintf(stderr, "net: net.qrd: spawn point %d is not four numbers (x y z yaw); left out\n", i);
  }
  if (!root) std::fprintf(stderr, "net: net.qrd cannot be read; players start where the mission puts them\n");
  qRdrFree(root);
}

}  // namespace

// The participant flying an aircraft and the team, for the HUD's target boxes.
static bool ParticipantNames(const CVehicle* v, std::string* name, std::string* team) {
  const CNetPlayer* p = NetGameFindPlayerByVehicle(v);
  if (!p) return false;
  *name = p->name;
  const qNetGroup* group = qNetFindGroupRecord(p->group);
  *team = group ? group->name : "";
  return true;
}

bool NetGameSetupMission() {
  HudTargetsSetParticipantNames(ParticipantNames);
  for (CVehicle* v = VehFirst(); v; v = v->next)
    if (v != g_veh.player) {
      if (v->modelNode) dwNodeSetActive(v->modelNode, 0);
      v->state = VEH_STATE_DEAD;
    }
  TurretsDisable();
  ReadSpawnPoints();
  s_play.players.clear();
  s_play.aborted = s_play.sessionGone = 0;
  NetGameUnregisterPlayHandlers();
  const bool host = qNetIsHost() != 0;
  if (qNetGetLocalPlayerSlot() < 0 && (host || !NetGameWaitForPlayerSlot(kSlotWaitSeconds))) {
    ShowFailure(host ? TEXT_NO_PLAYER_SLOT : TEXT_NO_HOST_ANSWER);
    return false;
  }
  if (qNetGetLocalTeamSlot() < 0 && (host || !NetGameWaitForTeamSlot(kSlotWaitSeconds))) {
    ShowFailure(host ? TEXT_NO_TEAM_SLOT : TEXT_NO_HOST_ANSWER);
    return false;
  }
  auto local = std::make_unique<CNetPlayer>();
  local->id = qNetGetLocalPlayerId();
  local->vehicle = g_veh.player;
  local->name = NetGamePlayerName(local->id);
  local->playerSlot = qNetGetLocalPlayerSlot();
  local->teamSlot = qNetGetLocalTeamSlot();
  local->group = GroupOf(local->id);
  local->colour = NetGameTeamColour(local->teamSlot);
  local->ApplyColor();
  HudScoreListAddPlayer(local->id, local->name.c_str(), local->colour);
  s_play.players.push_back(std::move(local));

  NetGameRegisterPlayHandlers();
  // The mission's load waited for them.
  if (!host && !NetGameSettingsReceived()) {
    NetGameShowMessage("Game Info. Timeout (game exiting)", "Vexlan Network Error");
    Vexlan2App& app = Vexlan2App::Get();
    app.RequestSwitch(&app.m_exitCore, 0);
    return false;
  }
  const int minutes = NetGameSettings().values[NetSessionSettings::TIME_LIMIT];
  MissionClock().SetRemaining(minutes > 0 ? static_cast<float>(minutes) * 60.0f : 0.0f);
  MissionClock().SetRunning(minutes > 0);
  s_play.nextStateTime = s_play.nextClockTime = qUtlGameTime();
  s_play.shotFlags = 0;
  s_play.snap = 1;
  s_play.spawnPending = 1;
  s_play.playerWasAlive = 1;
  if (g_veh.player)
    for (int slot = 0; slot < VEH_MAX_SLOTS; ++slot) s_play.lastRounds[slot] = g_veh.player->slots[slot].ammunition;
  Log("playing as " + s_play.players.front()->name + " in player slot " +
      std::to_string(s_play.players.front()->playerSlot) + ", team slot " +
      std::to_string(s_play.players.front()->teamSlot));
  return true;
}

void NetGamePlaceAtSpawn() {
  CVehicle* player = g_veh.player;
  if (!player || s_play.players.empty()) return;
  const CNetPlayer& self = *s_play.players.front();
  VehStartRecord start{};
  float sx = 0.0f, sz = 0.0f;
  int others = 0;
  for (const auto& p : s_play.players)
    if (p.get() != &self && p->vehicle) {
      sx += p->vehicle->position.x;
      sz += p->vehicle->position.z;
      ++others;
    }
  if (others > 0) {
    const float angle = static_cast<float>(self.playerSlot) * kSpawnAngleStep;
    start.position = qVec3{sx / static_cast<float>(others) + kSpawnRadius * std::cos(angle), kSpawnHeight,
                           sz / static_cast<float>(others) + kSpawnRadius * std::sin(angle)};
    start.yaw = 1.5708f - angle;
  } else if (!s_play.spawns.empty()) {
    // A slot past the last spawn point starts at the point it wraps round to.
    const SpawnPoint& sp = s_play.spawns[static_cast<size_t>(self.playerSlot) % s_play.spawns.size()];
    start.position = qVec3{sp.x, kSpawnHeight, sp.z};
    start.yaw = sp.yawDegrees * 0.0174532925f;
  } else {
    start.position = qVec3{player->position.x, kSpawnHeight, player->position.z};
  }
  start.throttle = kSpawnThrottle;
  start.speed = kSpawnSpeed;
  start.fuelFraction = 1.0f;
  VehStartPlayer(&start, nullptr, 0, 0);
  s_play.spawnPending = 0;
  s_play.snap = 1;
  Log("starts at " + Place(player->position));
}

void NetGameFrame() {
  if (s_play.players.empty() || s_play.sessionGone) return;
  CVehicle* player = g_veh.player;
  if (!player) return;
  // Nobody sees the aircraft before it stands at its start.
  if (s_play.spawnPending) {
    if (g_veh.freeze) return;
    NetGamePlaceAtSpawn();
  }
  NetGameChatFrame();
  LatchGunShot(player);
  WatchPlayerDeath(player);
  const float now = qUtlGameTime();
  if (now >= s_play.nextStateTime) {
    s_play.nextStateTime = now + NET_STATE_INTERVAL;
    NetGameSendPlayerState();
  }
  if (qNetIsHost() && now >= s_play.nextClockTime) NetGameSendClock();
}

bool NetGameTakeAborted() {
  const bool aborted = s_play.aborted != 0;
  s_play.aborted = 0;
  return aborted;
}

bool NetGameAbortOnLostSession(const char* text) {
  if (!s_play.handlers || !text || std::strcmp(text, qNetErrorText(QNET_ERR_SESSIONLOST)) != 0) return false;
  Log(std::string("the session is gone: ") + text);
  s_play.aborted = 1;
  s_play.sessionGone = 1;
  return true;
}

bool NetGameRegisterPlayHandlers() {
  if (s_play.handlers) return false;
  NetMsgSetHandler(NET_MSG_PLAYER_STATE, OnNetPlayerState);
  NetMsgSetHandler(NET_MSG_FIRE, OnNetFire);
  NetMsgSetHandler(NET_MSG_COUNTERMEASURE, OnNetCountermeasure);
  NetMsgSetHandler(NET_MSG_KILL, OnNetKill);
  NetMsgSetHandler(NET_MSG_SCORES, OnNetScores);
  NetMsgSetHandler(NET_MSG_CHAT, OnNetChat);
  NetMsgSetHandler(NET_MSG_CLOCK, OnNetClock);
  NetMsgSetHandler(QNET_EVENT_PLAYER_LEFT, OnNetPlayerLeft);
  for (uint16_t type : kPlayTypes) NetMsgRegister(type);
  qWepSetPreFireHook(OnWeaponLaunched);
  VehSetPlayerDecoyHook(NetGameSendCountermeasure);
  s_play.handlers = 1;
  return true;
}

void NetGameUnregisterPlayHandlers() {
  for (uint16_t type : kPlayTypes) NetMsgUnregister(type);
  if (s_play.handlers) {
    qWepSetPreFireHook(nullptr);
    VehSetPlayerDecoyHook(nullptr);
  }
  s_play.handlers = 0;
}

void NetGameSendPlayerState() {
  const CVehicle* v = g_veh.player;
  if (!v) return;
  NetPlayerState s;
  s.position = v->position;
  s.orientation = v->orientation;
  s.health = v->health;
  s.flags = static_cast<uint16_t>(s_play.shotFlags | (v->invulnerable ? NET_STATE_INVULNERABLE : 0) |
                                  (s_play.snap ? NET_STATE_SNAP : 0));
  s.gunDirection = s_play.shotDirection;
  NetMsgBuffer m;
  NetEncodePlayerState(&m, qNetGetLocalPlayerId(), s);
  SendToAll(m, false);
  s_play.shotFlags = 0;
  s_play.snap = 0;
}

void NetGameSendKill(uint32_t killer) {
  NetMsgBuffer m;
  const uint32_t me = qNetGetLocalPlayerId();
  const uint32_t size = NetEncodeKill(&m, me, killer);
  SendToAll(m, true);
  OnNetKill(me, m.bytes, size);
}

void NetGameSendCountermeasure(int kind) {
  NetMsgBuffer m;
  NetEncodeCountermeasure(&m, qNetGetLocalPlayerId(), static_cast<uint32_t>(kind));
  SendToAll(m, true);
}

void NetGameSendScores() {
  NetScores scores;
  for (const auto& p : s_play.players) {
    if (scores.count == static_cast<uint32_t>(NET_MAX_SCORES)) break;
    scores.entries[scores.count++] = NetScore{p->id, static_cast<uint16_t>(p->score > 0xFFFF ? 0xFFFF : p->score)};
  }
  NetMsgBuffer m;
  NetEncodeScores(&m, qNetGetLocalPlayerId(), scores);
  SendToAll(m, true);
  ApplyScores(scores);
}

void NetGameSendClock() {
  const float remaining = TimeLimited() ? MissionClock().GetRemaining() : NET_NO_TIME_LIMIT;
  NetMsgBuffer m;
  NetEncodeClock(&m, qNetGetLocalPlayerId(), remaining > 0.0f ? remaining : 0.0f);
  SendToAll(m, true);
  char line[64];
  std::snprintf(line, sizeof line, "the clock sent: %.0f s left", static_cast<double>(NetDecodeClock(m.bytes)));
  Log(line);
  s_play.nextClockTime = qUtlGameTime() + NET_CLOCK_INTERVAL;
}

void NetGameSendChat(const std::string& text, bool toAll) {
  NetMsgBuffer m;
  NetEncodeChat(&m, qNetGetLocalPlayerId(), text);
  const uint32_t group = s_play.players.empty() ? 0 : s_play.players.front()->group;
  qNetSend(toAll || !group ? PLAT_NET_ID_ALL : group, m.bytes, true);
}

int OnNetPlayerState(uint32_t sender, const uint8_t* message, uint32_t) {
  const NetPlayerState s = NetDecodePlayerState(message);
  CNetPlayer* p = NetGameFindPlayer(sender);
  if (!p) p = AddPlayer(sender, s);
  if (!p) return 0;
  ApplyState(p, s);
  return 1;
}

int OnWeaponLaunched(const qWepDefinition* weapon, uint32_t* seekerData) {
  const CWeaponInfo* info = WpnInfo(weapon);
  if (info && (info->classFlags & WpnClass::cannon)) return 1;
  const CVehicle* shooter = Shooter(*seekerData);
  if (shooter && shooter == g_veh.player) {
    SendFire(weapon);
    *seekerData = kLocalLaunch;
    return 1;
  }
  if (shooter && shooter == s_play.replayShooter) {
    *seekerData = s_play.replayFlags;
    return 1;
  }
  return 0;
}

int OnNetFire(uint32_t sender, const uint8_t* message, uint32_t) {
  CNetPlayer* p = NetGameFindPlayer(sender);
  CVehicle* v = p ? p->vehicle : nullptr;
  if (!v || v == g_veh.player) return 0;
  const NetFire fire = NetDecodeFire(message);
  const qWepDefinition* weapon =
      fire.weapon < static_cast<uint32_t>(qWepDefinitionCount()) ? qWepDefinitionAt(static_cast<int>(fire.weapon)) : nullptr;
  ArmLikePlayer(v);
  int slot = 0;
  while (slot < VEH_MAX_SLOTS && (!weapon || v->slots[slot].definition != weapon)) ++slot;
  if (slot == VEH_MAX_SLOTS) {
    Log(p->name + " launched weapon " + std::to_string(fire.weapon) + ", which this aircraft does not carry; dropped");
    return 0;
  }
  v->currentSlot = slot;
  LoadForReplay(v->slots[slot]);
  AimReplay(v, fire);
  s_play.replayShooter = v;
  s_play.replayFlags = fire.launchFlags | kRemoteLaunch;
  v->trigger = 1;
  VehUpdateWeapons(v);
  v->trigger = 0;
  s_play.replayShooter = nullptr;
  v->targetPosition = v->targetVelocity = nullptr;
  Log(p->name + " launches " + weapon->name);
  return 1;
}

int OnNetCountermeasure(uint32_t sender, const uint8_t* message, uint32_t) {
  const CNetPlayer* p = NetGameFindPlayer(sender);
  CVehicle* v = p ? p->vehicle : nullptr;
  if (!v || v == g_veh.player) return 0;
  VehReleaseCountermeasure(v, NetDecodeCountermeasure(message) == NET_DECOY_FLARE ? DECOY_FLARE : DECOY_CHAFF);
  return 1;
}

int OnNetKill(uint32_t sender, const uint8_t* message, uint32_t) {
  CNetPlayer* victim = NetGameFindPlayer(sender);
  CNetPlayer* killer = NetGameFindPlayer(NetDecodeKiller(message));
  if (!victim || !killer || victim == killer) return 0;
  const std::string line = victim->name + " " + Text(TEXT_SHOT_DOWN_BY) + " " + killer->name;
  HudMessage(line.c_str(), kKillMessageSeconds);
  Log(line);
  // Shot down at once: a state of its player that came with this message
  // would otherwise refill the health before the next frame could see it.
  if (victim->vehicle && victim->vehicle != g_veh.player) {
    victim->vehicle->health = 0.0f;
    VehCheckDead(victim->vehicle);
  }
  if (qNetIsHost()) {
    ++killer->score;
    NetGameSendScores();
  }
  return 1;
}

int OnNetScores(uint32_t, const uint8_t* message, uint32_t) {
  ApplyScores(NetDecodeScores(message));
  return 1;
}

int OnNetChat(uint32_t sender, const uint8_t* message, uint32_t) {
  NetGamePrintChat(NetGamePlayerName(sender) + ": " + NetDecodeChat(message));
  return 1;
}

int OnNetClock(uint32_t, const uint8_t* message, uint32_t) {
  if (!TimeLimited()) return 0;
  const float remaining = NetDecodeClock(message);
  MissionClock().SetRemaining(remaining);
  char line[64];
  std::snprintf(line, sizeof line, "the host's clock: %.0f s left", static_cast<double>(remaining));
  Log(line);
  return 1;
}

int OnNetPlayerLeft(uint32_t sender, const uint8_t*, uint32_t) {
  auto& list = s_play.players;
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i]->id != sender) continue;
    if (const qNetPlayer* record = qNetFindPlayer(sender); record && (record->caps.flags & PLAT_NET_CAPS_ISHOST))
      s_play.aborted = 1;
    if (list[i]->vehicle) VehKill(list[i]->vehicle);
    const std::string line = list[i]->name + " " + Text(TEXT_PLAYER_LEFT);
    HudMessage(line.c_str(), kMessageSeconds);
    Log(line);
    HudScoreListRemovePlayer(sender);
    list.erase(list.begin() + static_cast<long>(i));
    return 1;
  }
  return 0;
}

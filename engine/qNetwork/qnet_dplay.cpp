// Network layer: the endpoint, connections, sessions, players, groups, slots
// and the receive pump with its translation of the service's system messages.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qBytes.h"
#include "qUtil.h"
#include "qnet_internal.h"

// Holds one network endpoint and mirrors in g_qNet what the platNet service reports: connections,
// listed sessions, and the players, groups and slots of the current session. qNetInit makes the
// endpoint, hosting or joining opens a session and clears the old records, and qNetReceive then
// pumps messages. Service messages add and free records, while player messages are checked,
// stamped with their sender and dispatched to handlers. The host hands out slots and sends whole
// tables, which the other machines adopt through the two slot handlers. Player and group pointers
// stay good until the record is freed or the session forgotten.
qNetState g_qNet;

const qNetGuid g_qNetAppGuid = {0xF0A53721, 0x3DB5, 0x11D2, {0x8F, 0x9C, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x77}};

namespace {

constexpr uint32_t kDescFlags = PLAT_NET_SESSION_MIGRATEHOST | PLAT_NET_SESSION_KEEPALIVE;  // 0x44
// The larger of the two sizes, so that a service message fits even if it is bigger than a player
// message may be. qNetReceive does not grow its buffer past this.
constexpr uint32_t kReceiveLimit = PLAT_NET_MAX_MESSAGE > sizeof(PlatNetSystemMessage)
                                       ? PLAT_NET_MAX_MESSAGE
                                       : static_cast<uint32_t>(sizeof(PlatNetSystemMessage));

// dest must have room for QNET_NAME_SIZE bytes. A longer name is cut to leave room for the
// terminator, and a null src gives an empty name.
void CopyName(char* dest, const char* src) {
  size_t n = src ? strnlen(src, QNET_NAME_SIZE - 1) : 0;
  if (n) std::memcpy(dest, src, n);
  dest[n] = '\0';
}

// The pointer leads into the list now shown, so it must not be kept across later enumerations,
// which refill the lists.
const qNetSession* ListedSession(int index) {
  const std::vector<qNetSession>& list = g_qNet.sessions[g_qNet.shown];
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return &list[static_cast<size_t>(index)];
}

// The session an index names: -1 or the joined one is the current session.
bool IsCurrentSession(int index) {
  if (index < 0) return true;
  const qNetSession* s = ListedSession(index);
  // The joined session can stand anywhere in the list, so it is recognised by its instance id and
  // not by its index.
  return s && g_qNet.inSession && platNetGuidEqual(s->desc.instance, g_qNet.session.desc.instance);
}

qNetPlayer* AddPlayerRecord(uint32_t id, const char* shortName, const char* longName) {
  // The same player can turn up through enumeration, its own creation and a service message. The
  // first record wins and is returned unchanged, so there are no duplicates.
  if (qNetPlayer* known = qNetFindPlayer(id)) return known;
  auto p = std::make_unique<qNetPlayer>();
  p->id = id;
  p->caps = PlatNetCaps{};
  platNetGetPlayerCaps(g_qNet.dp, id, &p->caps);
  CopyName(p->shortName, shortName);
  CopyName(p->longName, longName);
  p->team = nullptr;
  // -1 means no slot yet; the host assigns one through EnsurePlayerSlot, and other machines learn
  // it from the slot message.
  p->slot = -1;
  g_qNet.players.push_back(std::move(p));
  return g_qNet.players.back().get();
}

qNetGroup* AddGroupRecord(uint32_t id, const char* name) {
  if (qNetGroup* known = qNetFindGroupRecord(id)) {
    // The mark keeps a known group from being swept away at the end of qNetEnumGroups.
    known->seen = 1;
    return known;
  }
  auto g = std::make_unique<qNetGroup>();
  CopyName(g->name, name);
  g->id = id;
  g->slot = -1;
  g->seen = 1;
  g_qNet.groups.push_back(std::move(g));
  return g_qNet.groups.back().get();
}

void FreePlayerRecord(uint32_t id) {
  auto& list = g_qNet.players;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->id == id; });
  if (it == list.end()) return;
  int slot = (*it)->slot;
  // The slot flag and the localPlayer pointer have to be cleared before the erase, which destroys
  // the record they are read from.
  if (slot >= 0 && slot < QNET_SLOTS) g_qNet.playerSlots[slot] = 0;
  if (g_qNet.localPlayer == it->get()) g_qNet.localPlayer = nullptr;
  list.erase(it);
}

void FreeGroupRecord(uint32_t id) {
  auto& list = g_qNet.groups;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& g) { return g->id == id; });
  if (it == list.end()) return;
  int slot = (*it)->slot;
  // The entry is cleared only if it still names this group, since the host may already have given
  // the slot to another one.
  if (slot >= 0 && slot < QNET_SLOTS && g_qNet.teamSlots[slot] == id) g_qNet.teamSlots[slot] = 0;
  // Players point straight at their group's record, so these pointers must go before the erase
  // frees it.
  for (auto& p : g_qNet.players)
    if (p->team == it->get()) p->team = nullptr;
  list.erase(it);
}

// Sends a bare header through the same dispatch as network messages. The sender field is 0; the
// player or group concerned travels as the separate first argument.
void DispatchEvent(uint16_t type, uint32_t concerned) {
  uint8_t message[QNET_HEADER_SIZE];
  qNetWriteHeader(message, NetMsgHeader{type, QNET_HEADER_SIZE, 0});
  qNetDispatch(concerned, message, sizeof message);
}

uint32_t LocalId() { return g_qNet.localPlayer ? g_qNet.localPlayer->id : 0; }

// ---------------------------------------------------------------------------
// System messages of the service.

void HandleSystemMessage(const uint8_t* data, uint32_t size) {
  // The bytes are copied over a whole struct below, so nothing but the exact size will do.
  if (size != sizeof(PlatNetSystemMessage)) {
    std::fprintf(stderr, "net: system message of %u bytes ignored\n", size);
    return;
  }
  PlatNetSystemMessage m;
  // A byte buffer need not be aligned for the struct, hence the copy. It also lets the names be
  // terminated before they are used as strings.
  std::memcpy(&m, data, sizeof m);
  m.shortName[QNET_NAME_SIZE - 1] = '\0';
  m.longName[QNET_NAME_SIZE - 1] = '\0';
  switch (m.type) {
    case PLAT_NET_SYS_CREATE:
      if (m.kind == PLAT_NET_KIND_PLAYER) {
        // The player is already known from enumeration or from qNetCreatePlayer, so it is neither
        // counted nor announced again.
        if (qNetFindPlayer(m.id)) return;
        qNetPlayer* p = AddPlayerRecord(m.id, m.shortName, m.longName);
        ++g_qNet.playerCount;
        // The record exists before the event goes out, so a handler can look the newcomer up. The
        // host assigns the slot only afterwards, so during the event a new record still has slot
        // -1.
        DispatchEvent(QNET_EVENT_PLAYER_JOINED, m.id);
        if (qNetIsHost()) qNetSendPlayerSlots(p);
      } else if (m.kind == PLAT_NET_KIND_GROUP && !qNetFindGroupRecord(m.id)) {
        qNetGroup* g = AddGroupRecord(m.id, m.shortName);
        if (qNetIsHost()) qNetSendGroupSlots(g);
      }
      return;
    case PLAT_NET_SYS_DESTROY:
      if (m.kind == PLAT_NET_KIND_PLAYER) {
        // The event comes before the record is freed, so that handlers can still ask for the name
        // and slot of the player who left.
        DispatchEvent(QNET_EVENT_PLAYER_LEFT, m.id);
        if (qNetFindPlayer(m.id)) {
          // Only a player with a record lowers the count, so a repeated message does not count
          // twice.
          FreePlayerRecord(m.id);
          if (g_qNet.playerCount > 0) --g_qNet.playerCount;
        }
        // The player who left may have been the last member of a group.
        qNetDestroyEmptyGroups();
      } else if (m.kind == PLAT_NET_KIND_GROUP) {
        // As with players, handlers hear of it while the group record can still be found.
        DispatchEvent(QNET_EVENT_GROUP_DESTROYED, m.id);
        FreeGroupRecord(m.id);
      }
      return;
    case PLAT_NET_SYS_ADDTOGROUP:
      // An unknown group gives null, which EnsureGroupSlot passes over; the table is sent all the
      // same.
      if (qNetIsHost()) qNetSendGroupSlots(qNetFindGroupRecord(m.group));
      return;
    case PLAT_NET_SYS_SESSIONLOST:
      // This only tells the user; the records stay until qNetForgetSession runs.
      qNetPostText(qNetErrorText(PLAT_NET_ERR_SESSIONLOST));
      return;
    case PLAT_NET_SYS_SETDATA:
      DispatchEvent(QNET_EVENT_DATA_CHANGED, m.id);
      return;
    default:
      return;
  }
}

// A player's message: well formed, and of a type that player may send.
void HandlePlayerMessage(uint32_t from, uint8_t* data, uint32_t size) {
  // The header may be read only after this check, as qNetReadHeader takes eight bytes without
  // knowing the length.
  if (size < QNET_HEADER_SIZE) {
    std::fprintf(stderr, "net: message of %u bytes from player %u is shorter than a header, dropped\n", size, from);
    return;
  }
  NetMsgHeader h = qNetReadHeader(data);
  // Handlers may go by either the size in the header or the size passed to them, so the two must
  // agree.
  if (h.size != size) {
    std::fprintf(stderr, "net: message type %u from player %u says %u bytes but has %u, dropped\n", h.type, from,
                 h.size, size);
    return;
  }
  // Types in this range are raised on this machine, as DispatchEvent does. One arriving from a
  // player would pass for a real join or leave.
  if (h.type >= QNET_EVENT_PLAYER_JOINED && h.type <= QNET_MSG_TEXT) {
    std::fprintf(stderr, "net: local message type %u from player %u, dropped\n", h.type, from);
    return;
  }
  if (h.type == QNET_MSG_PLAYER_SLOTS || h.type == QNET_MSG_TEAM_SLOTS) {
    PlatNetCaps caps{};
    // Only the host assigns slots. The service is asked at this moment, because the flags in the
    // sender's record date from when it was made and the session allows the host to change.
    if (platNetGetPlayerCaps(g_qNet.dp, from, &caps) != PLAT_NET_OK || !(caps.flags & PLAT_NET_CAPS_ISHOST)) {
      std::fprintf(stderr, "net: slot message from player %u, who is not the host, dropped\n", from);
      return;
    }
  }
  // The sender field is overwritten with the id the service reported, so a message cannot name
  // somebody else as its sender.
  h.sender = from;
  qNetWriteHeader(data, h);
  qNetDispatch(from, data, size);
}

// The slot message of a table of {id, slot} pairs.
void SendSlots(uint16_t type, const std::vector<std::pair<uint32_t, int>>& pairs) {
  // Eight bytes of header, four of count and eight for each pair: three pairs make 12 + 24 = 36
  // bytes.
  uint32_t size = 12 + 8 * static_cast<uint32_t>(pairs.size());
  if (size > PLAT_NET_MAX_MESSAGE) return;
  std::vector<uint8_t> message(size);
  qNetWriteHeader(message.data(), NetMsgHeader{type, static_cast<uint16_t>(size), LocalId()});
  qbytes::PutU32(&message[8], static_cast<uint32_t>(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    qbytes::PutU32(&message[12 + 8 * i], pairs[i].first);
    // Written as signed, so that -1 for a record without a slot survives the trip.
    qbytes::PutI32(&message[16 + 8 * i], pairs[i].second);
  }
  qNetSendToAll(message.data(), size);
}

// Reads a slot message's pairs; false when its count does not fit its size.
bool ReadSlots(const uint8_t* message, uint32_t size, std::vector<std::pair<uint32_t, int>>* pairs) {
  if (size < 12) return false;
  uint32_t n = qbytes::GetU32(message + 8);
  // The count is bounded before it is multiplied. A count of 0x20000000 times 8 would wrap to 0 in
  // 32 bits, and a message of 12 bytes would then seem to fit.
  if (n > PLAT_NET_MAX_PLAYERS || size != 12 + 8 * n) return false;
  for (uint32_t i = 0; i < n; ++i)
    pairs->emplace_back(qbytes::GetU32(message + 12 + 8 * i), qbytes::GetI32(message + 16 + 8 * i));
  return true;
}

bool InTable(int slot) { return slot >= 0 && slot < QNET_SLOTS; }

// The player table holds only in-use flags and not who holds a slot, so the records have to be
// searched.
bool PlayerSlotHeld(int slot) {
  return std::any_of(g_qNet.players.begin(), g_qNet.players.end(), [&](const auto& p) { return p->slot == slot; });
}

// A record the host moves to another slot gives up the slot it held, so that
// the tables name each group once and a freed slot can be handed out again.
void MovePlayerSlot(qNetPlayer* p, int slot) {
  int old = p->slot;
  // The new slot is stored first, so that PlayerSlotHeld(old) does not find p itself.
  p->slot = slot;
  // The old slot stays taken if another player has it by now. When A goes from 0 to 1 and B from 1
  // to 0, A's move frees 0 and takes 1; B's move leaves 1 alone, as A holds it, and takes 0.
  if (InTable(old) && old != slot && !PlayerSlotHeld(old)) g_qNet.playerSlots[old] = 0;
  if (InTable(slot)) g_qNet.playerSlots[slot] = 1;
}

void MoveGroupSlot(qNetGroup* g, int slot) {
  int old = g->slot;
  g->slot = slot;
  // The team table stores ids, so one comparison shows whether the old entry is still this
  // group's. In a swap, the second group finds the first one's id in its old place and leaves it
  // there.
  if (InTable(old) && old != slot && g_qNet.teamSlots[old] == g->id) g_qNet.teamSlots[old] = 0;
  if (InTable(slot)) g_qNet.teamSlots[slot] = g->id;
}

// A record without a slot takes the first free one.
void EnsurePlayerSlot(qNetPlayer* p) {
  if (p && p->slot < 0) MovePlayerSlot(p, qNetAllocPlayerSlot());
}

void EnsureGroupSlot(qNetGroup* g) {
  if (g && g->slot < 0) MoveGroupSlot(g, qNetAllocGroupSlot());
}

// The predicate is a plain function pointer, which lets the player and the team table share the
// search through lambdas without captures.
int FirstFreeSlot(bool (*taken)(int)) {
  if (!g_qNet.inSession) return 0;
  // The session may allow fewer players than the table has slots: with a maximum of 4, only slots
  // 0 to 3 are tried.
  int limit = std::min<int>(QNET_SLOTS, static_cast<int>(g_qNet.session.desc.maxPlayers));
  for (int i = 0; i < limit; ++i)
    if (!taken(i)) return i;
  return 0;
}

}  // namespace

void qNetHandleReceived(uint32_t from, uint8_t* message, uint32_t size) {
  if (from == PLAT_NET_ID_SYSTEM) HandleSystemMessage(message, size);
  else HandlePlayerMessage(from, message, size);
}

// Bytes 0 and 1 hold the type, 2 and 3 the size of the whole message, 4 to 7 the sender. The
// caller must know that eight bytes are there.
NetMsgHeader qNetReadHeader(const uint8_t* message) {
  return NetMsgHeader{qbytes::GetU16(message), qbytes::GetU16(message + 2), qbytes::GetU32(message + 4)};
}

void qNetWriteHeader(uint8_t* message, const NetMsgHeader& header) {
  qbytes::PutU16(message, header.type);
  qbytes::PutU16(message + 2, header.size);
  qbytes::PutU32(message + 4, header.sender);
}

// ---------------------------------------------------------------------------
// Start and state.

void qNetRecreateInterface() {
  if (g_qNet.dp) platNetRelease(g_qNet.dp);
  g_qNet.dp = platNetCreate(0);
  // The records describe the session of the endpoint just released, so they go with it. Connection
  // settings and the session lists are kept.
  qNetForgetSession();
}

// Leaves sessionName and the listed sessions alone; qNetHostSession fills sessionName before it
// calls this and needs it afterwards.
void qNetForgetSession() {
  g_qNet.inSession = false;
  g_qNet.session = qNetSession{};
  // localPlayer points into players, so it is dropped before the records are destroyed.
  g_qNet.localPlayer = nullptr;
  g_qNet.players.clear();
  g_qNet.groups.clear();
  g_qNet.groupPlayers.clear();
  g_qNet.playerCount = 0;
  std::memset(g_qNet.playerSlots, 0, sizeof g_qNet.playerSlots);
  std::memset(g_qNet.teamSlots, 0, sizeof g_qNet.teamSlots);
}

// Whoever clears the handlers has to call this again, or the slot tables sent by the host go
// unheeded.
void qNetRegisterSlotHandlers() {
  qNetAddHandler(QNET_MSG_PLAYER_SLOTS, qNetOnPlayerSlots, 2);
  qNetAddHandler(QNET_MSG_TEAM_SLOTS, qNetOnTeamSlots, 2);
}

int qNetInit(const qNetGuid* application) {
  // An endpoint left from an earlier call is kept. The handlers, by contrast, start afresh on
  // every successful call, with just the two for slots.
  if (!g_qNet.dp) g_qNet.dp = platNetCreate(0);
  if (!g_qNet.dp) return 0;
  g_qNet.initialized = true;
  g_qNet.application = application ? *application : qNetGuid{};
  qNetClearHandlers();
  qNetRegisterSlotHandlers();
  return 0;
}

void qNetShutdown() {
  qNetClearHandlers();
  // Closing the session takes the local player out of it: the host tells the others.
  if (g_qNet.dp) {
    platNetClose(g_qNet.dp);
    platNetRelease(g_qNet.dp);
  }
  g_qNet.dp = nullptr;
  // The settings object is not freed here; it is marked as disconnected and let go.
  if (g_qNet.settings) g_qNet.settings->m_connected = 0;
  g_qNet.settings = nullptr;
  if (g_qNet.lobby) platNetLobbyRelease(g_qNet.lobby);
  g_qNet.lobby = nullptr;
  g_qNet.lobbyConnected = false;
  g_qNet.connections.clear();
  g_qNet.sessions[0].clear();
  g_qNet.sessions[1].clear();
  qNetForgetSession();
  g_qNet.initialized = false;
}

// Besides a started endpoint it takes one of three things: connection settings, a lobby connection
// or an open session. qNetReceive does nothing until this holds.
int qNetIsActive() {
  return g_qNet.initialized && g_qNet.dp && (g_qNet.settings || g_qNet.lobbyConnected || g_qNet.inSession) ? 1 : 0;
}

int qNetIsHost() {
  // Once there is a local player, its flags decide. Before that, only the lobby's settings can say
  // whether this machine is to host.
  if (g_qNet.localPlayer) return (g_qNet.localPlayer->caps.flags & PLAT_NET_CAPS_ISHOST) ? 1 : 0;
  return g_qNet.lobbyConnected && (g_qNet.lobbySettings.flags & PLAT_NET_LOBBY_HOST) ? 1 : 0;
}

uint32_t qNetGetLocalPlayerId() { return LocalId(); }
PlatNet* qNetGetInterface() { return g_qNet.dp; }
qNetConnectionSettings* qNetGetConnectionSettings() { return g_qNet.settings; }

// ---------------------------------------------------------------------------
// Connections.

int qNetEnumConnections() {
  g_qNet.connections.clear();
  if (!g_qNet.dp) return 0;
  auto add = [](const PlatNetProvider* p, void*) {
    struct Known { const PlatNetGuid* guid; int kind; const char* key; };
    static const Known known[] = {
        {&PLAT_NET_SP_MODEM, QNET_MODEM, "MSG_QNET_MODEMCONNECTION"},
        {&PLAT_NET_SP_IPX, QNET_IPX, "MSG_QNET_IPXCONNECTION"},
        {&PLAT_NET_SP_TCPIP, QNET_TCPIP, "MSG_QNET_TCPIPCONNECTION"},
    };
    for (const Known& k : known) {
      // A provider that matches none of the three known kinds adds no entry.
      if (!platNetGuidEqual(p->guid, *k.guid)) continue;
      qNetConnection c;
      c.spGuid = p->guid;
      c.kind = k.kind;
      c.displayName = qUtlLocGetID(k.key) ? qUtlLocText(k.key) : "Unknown Connection";
      c.providerName = p->name ? p->name : "";
      // Copied by its size and not as a C string, so a zero byte in the data does not end it.
      c.connection.assign(static_cast<const char*>(p->connection), p->connectionSize);
      c.available = p->available;
      g_qNet.connections.push_back(std::move(c));
    }
    return true;
  };
  uint32_t result = platNetEnumConnections(&g_qNet.application, add, nullptr);
  if (result != PLAT_NET_OK) {
    qNetReportError(result, __LINE__);
    return 0;
  }
  return static_cast<int>(g_qNet.connections.size());
}

// The array belongs to g_qNet and is replaced by the next qNetEnumConnections.
qNetConnection* qNetGetConnections(int* count) {
  if (count) *count = static_cast<int>(g_qNet.connections.size());
  return g_qNet.connections.empty() ? nullptr : g_qNet.connections.data();
}

// ---------------------------------------------------------------------------
// Sessions.

int qNetEnumSessions(int* count, uint32_t* result) {
  uint32_t r = PLAT_NET_ERR_NOCONNECTION;
  qNetConnectionSettings* settings = g_qNet.settings;
  if (g_qNet.dp && settings && settings->m_connected) {
    // The new list is built in the spare vector while the other stays in view. With shown = 0 the
    // service fills sessions[1], and shown becomes 1 only on success, so a failed try leaves the
    // old list and its indices usable.
    std::vector<qNetSession>& spare = g_qNet.sessions[1 - g_qNet.shown];
    spare.clear();
    auto add = [](const PlatNetSessionDesc* d, void* context) {
      qNetSession s;
      s.desc = *d;
      // The name comes from the service, so it is terminated before it is read as a string.
      s.desc.name[QNET_NAME_SIZE - 1] = '\0';
      s.name = s.desc.name;
      static_cast<std::vector<qNetSession>*>(context)->push_back(std::move(s));
      return true;
    };
    r = platNetEnumSessions(g_qNet.dp, &g_qNet.application, 0, add, &spare,
                            static_cast<uint32_t>(settings->m_enumFlags));
    if (r == PLAT_NET_OK) {
      g_qNet.shown = 1 - g_qNet.shown;
      // spare is a reference fixed before the switch, so it still means the list just filled.
      if (count) *count = static_cast<int>(spare.size());
      if (result) *result = PLAT_NET_OK;
      return 0;
    }
    spare.clear();
    // Still connecting is no failure to show the user. The caller gets -1 and the code in result,
    // and can ask again.
    if (r != PLAT_NET_ERR_CONNECTING) qNetPostText(qNetErrorText(r));
  }
  if (count) *count = 0;
  if (result) *result = r;
  return -1;
}

const char* qNetGetSessionName(int index) {
  // A negative index means the current session, whose name is also given while only the lobby is
  // connected.
  if (index < 0) return g_qNet.inSession || g_qNet.lobbyConnected ? g_qNet.sessionName : nullptr;
  const qNetSession* s = ListedSession(index);
  return s ? s->name.c_str() : nullptr;
}

// Returns 0 and leaves both outputs untouched when there is no such session. The numbers come from
// a stored description, so they are as old as the last time it was fetched.
int qNetGetSessionPlayers(int index, int* current, int* maximum) {
  const PlatNetSessionDesc* d = nullptr;
  if (index < 0) d = g_qNet.inSession || g_qNet.lobbyConnected ? &g_qNet.session.desc : nullptr;
  else if (const qNetSession* s = ListedSession(index)) d = &s->desc;
  if (!d) return 0;
  if (current) *current = static_cast<int>(d->currentPlayers);
  if (maximum) *maximum = static_cast<int>(d->maxPlayers);
  return 1;
}

int qNetGetMaxPlayers(int index) {
  int maximum = 0;
  return qNetGetSessionPlayers(index, nullptr, &maximum) ? maximum : 0;
}

qNetSession* qNetHostSession(const qNetSessionSettings* settings) {
  if (!g_qNet.dp || !settings) return nullptr;
  // The name is cut to size once, so the session description and the local copy carry the same
  // text.
  CopyName(g_qNet.sessionName, settings->name);
  PlatNetSessionDesc d{};
  d.flags = kDescFlags;
  d.application = g_qNet.application;
  d.maxPlayers = settings->maxPlayers > 0 ? static_cast<uint32_t>(settings->maxPlayers) : 0;
  std::memcpy(d.user, settings->user, sizeof d.user);
  CopyName(d.name, g_qNet.sessionName);
  uint32_t r;
  // Opening is tried again for as long as the service says it is still connecting, so the call
  // does not return until that is settled.
  do r = platNetOpen(g_qNet.dp, &d, PLAT_NET_OPEN_CREATE | PLAT_NET_OPEN_RETURNSTATUS);
  while (r == PLAT_NET_ERR_CONNECTING);
  if (!qNetReportError(r, __LINE__)) return nullptr;
  // The old records go only after the open has succeeded, so a failure leaves them in place. It
  // must also come before the description is fetched, because it resets g_qNet.session.
  qNetForgetSession();
  // Read back from the service and not copied from d, where the instance id that IsCurrentSession
  // compares was never filled in.
  platNetGetSessionDesc(g_qNet.dp, &g_qNet.session.desc);
  g_qNet.session.name = g_qNet.sessionName;
  g_qNet.inSession = true;
  return &g_qNet.session;
}

uint32_t qNetJoinSession(int index, qNetSessionSettings* settings) {
  const qNetSession* listed = ListedSession(index);
  if (!g_qNet.dp || !listed) {
    qNetPostText(qNetErrorText(PLAT_NET_ERR_NOSESSIONS));
    return PLAT_NET_ERR_NOSESSIONS;
  }
  // A copy, because platNetOpen takes a pointer it may write through, and the listed entry is
  // const.
  PlatNetSessionDesc d = listed->desc;
  uint32_t r;
  do r = platNetOpen(g_qNet.dp, &d, PLAT_NET_OPEN_JOIN | PLAT_NET_OPEN_RETURNSTATUS);
  while (r == PLAT_NET_ERR_CONNECTING);
  if (r != PLAT_NET_OK) {
    qNetPostText(qNetErrorText(r));
    return r;
  }
  qNetForgetSession();
  platNetGetSessionDesc(g_qNet.dp, &g_qNet.session.desc);
  CopyName(g_qNet.sessionName, g_qNet.session.desc.name);
  g_qNet.session.name = g_qNet.sessionName;
  g_qNet.inSession = true;
  // The groups already in the session are recorded at once. Its players follow in
  // qNetCreatePlayer.
  qNetEnumGroups(-1);
  // Here settings is an output: it receives the values of the session joined, where
  // qNetHostSession reads them.
  if (settings) {
    CopyName(settings->name, g_qNet.sessionName);
    settings->maxPlayers = static_cast<int>(g_qNet.session.desc.maxPlayers);
    std::memcpy(settings->user, g_qNet.session.desc.user, sizeof settings->user);
  }
  return PLAT_NET_OK;
}

uint32_t qNetCloseSession() {
  if (!g_qNet.initialized || !g_qNet.dp || !g_qNet.inSession) return PLAT_NET_ERR_NOSESSIONS;
  uint32_t r = platNetClose(g_qNet.dp);
  // The records are dropped even if closing reports an error; the caller still gets the code.
  qNetForgetSession();
  return r;
}

// ---------------------------------------------------------------------------
// Players and groups.

qNetPlayer* qNetCreatePlayer(const char* name) {
  if (!g_qNet.dp) return nullptr;
  const char* shortName = name && *name ? name : "noname";
  // Those already in the session are recorded first. AddPlayerRecord raises neither the count nor
  // an event, so they do not appear as newly joined.
  qNetEnumPlayers();
  qNetEnumGroups(-1);
  uint32_t id = 0;
  uint32_t r = platNetCreatePlayer(g_qNet.dp, &id, shortName, shortName);
  if (r != PLAT_NET_OK) {
    qNetPostText(qNetErrorText(r));
    return nullptr;
  }
  // Recorded before any message is pumped, so a service message about this player's creation finds
  // it known and raises no join event.
  qNetPlayer* p = AddPlayerRecord(id, shortName, shortName);
  // Must be set before the pump below: qNetIsHost looks at it, and joins handled there make the
  // host send slots.
  g_qNet.localPlayer = p;
  // Takes in whatever is already waiting, without a limit on the number of messages.
  qNetReceive(-1);
  PlatNetSessionDesc d{};
  // The service's total replaces the running count, which has missed the enumerated players and
  // this one.
  if (platNetGetSessionDesc(g_qNet.dp, &d) == PLAT_NET_OK) g_qNet.playerCount = static_cast<int>(d.currentPlayers);
  if (qNetIsHost()) EnsurePlayerSlot(p);
  return p;
}

// Returns the new id, with 0 standing for failure.
uint32_t qNetCreateGroup(const char* name) {
  if (!g_qNet.dp) return 0;
  const char* groupName = name ? name : "";
  uint32_t id = 0;
  uint32_t r = platNetCreateGroup(g_qNet.dp, &id, groupName, groupName);
  if (r != PLAT_NET_OK) {
    qNetPostText(qNetErrorText(r));
    return 0;
  }
  AddGroupRecord(id, groupName);
  return id;
}

uint32_t qNetAddPlayerToGroup(uint32_t group, uint32_t player) {
  if (!g_qNet.dp) return PLAT_NET_ERR_INVALIDOBJECT;
  uint32_t r = platNetAddPlayerToGroup(g_qNet.dp, group, player);
  if (r != PLAT_NET_OK) {
    qNetPostText(qNetErrorText(r));
    return r;
  }
  qNetPlayer* p = qNetFindPlayer(player);
  qNetGroup* g = qNetFindGroupRecord(group);
  if (p && g) {
    p->team = g;
    return PLAT_NET_OK;
  }
  // Without both local records the membership could not be mirrored, so it is taken back at the
  // service and the two sides agree again.
  platNetDeletePlayerFromGroup(g_qNet.dp, group, player);
  return PLAT_NET_ERR_INVALIDPLAYER;
}

int qNetEnumGroups(int sessionIndex) {
  if (!g_qNet.dp) return 0;
  bool current = IsCurrentSession(sessionIndex);
  const qNetSession* listed = current ? nullptr : ListedSession(sessionIndex);
  if (!current && !listed) return 0;
  // Mark and sweep: the marks are cleared, the enumeration sets them again through AddGroupRecord,
  // and groups left unmarked are freed. Groups still listed keep their record, and with it their
  // slot and the team pointers to it.
  for (auto& g : g_qNet.groups) g->seen = 0;
  int count = 0;
  auto mark = [](const PlatNetEntity* e, void* context) {
    AddGroupRecord(e->id, e->shortName);
    ++*static_cast<int*>(context);
    return true;
  };
  // The current session needs no instance id. Another one is named by its listed instance together
  // with the flag that says so.
  uint32_t r = current ? platNetEnumGroups(g_qNet.dp, nullptr, mark, &count, 0)
                       : platNetEnumGroups(g_qNet.dp, &listed->desc.instance, mark, &count, PLAT_NET_ENUM_SESSION);
  if (r != PLAT_NET_OK && r != PLAT_NET_ERR_NOSESSIONS) qNetPostText(qNetErrorText(r));
  // The ids are gathered first, because FreeGroupRecord erases from the vector being walked.
  std::vector<uint32_t> gone;
  for (auto& g : g_qNet.groups)
    if (!g->seen) gone.push_back(g->id);
  for (uint32_t id : gone) FreeGroupRecord(id);
  // Freeing groups shifts positions, so a walk with qNetNextGroup starts over.
  g_qNet.groupCursor = 0;
  return count;
}

bool qNetFirstGroup(const char** name, uint32_t* id) {
  g_qNet.groupCursor = 0;
  return qNetNextGroup(name, id);
}

// Steps through the records as qNetEnumGroups left them, without asking the service. The name
// points into the group's record and lasts as long as that does.
bool qNetNextGroup(const char** name, uint32_t* id) {
  if (g_qNet.groupCursor >= g_qNet.groups.size()) return false;
  const qNetGroup& g = *g_qNet.groups[g_qNet.groupCursor++];
  if (name) *name = g.name;
  if (id) *id = g.id;
  return true;
}

int qNetEnumGroupPlayers(int sessionIndex, uint32_t group) {
  // Cleared before the checks, so a call that fails leaves an empty list and not the members of an
  // earlier group.
  g_qNet.groupPlayers.clear();
  g_qNet.groupPlayerCursor = 0;
  if (!g_qNet.dp) return 0;
  bool current = IsCurrentSession(sessionIndex);
  const qNetSession* listed = current ? nullptr : ListedSession(sessionIndex);
  if (!current && !listed) return 0;
  auto add = [](const PlatNetEntity* e, void*) {
    qNetGroupPlayer entry{};
    CopyName(entry.name, e->shortName);
    entry.id = e->id;
    // Members go into a list of their own and not into the player records, since the group may
    // belong to a session this machine has not joined.
    g_qNet.groupPlayers.push_back(entry);
    return true;
  };
  uint32_t r = current ? platNetEnumGroupPlayers(g_qNet.dp, group, nullptr, add, nullptr, 0)
                       : platNetEnumGroupPlayers(g_qNet.dp, group, &listed->desc.instance, add, nullptr,
                                                 PLAT_NET_ENUM_SESSION);
  if (r != PLAT_NET_OK && r != PLAT_NET_ERR_NOSESSIONS) qNetPostText(qNetErrorText(r));
  return static_cast<int>(g_qNet.groupPlayers.size());
}

bool qNetFirstGroupPlayer(const char** name, uint32_t* id) {
  g_qNet.groupPlayerCursor = 0;
  return qNetNextGroupPlayer(name, id);
}

bool qNetNextGroupPlayer(const char** name, uint32_t* id) {
  if (g_qNet.groupPlayerCursor >= g_qNet.groupPlayers.size()) return false;
  const qNetGroupPlayer& p = g_qNet.groupPlayers[g_qNet.groupPlayerCursor++];
  if (name) *name = p.name;
  if (id) *id = p.id;
  return true;
}

// Only adds records; a player the service no longer lists is not removed here. The result counts
// the players listed, including those known before.
int qNetEnumPlayers() {
  if (!g_qNet.dp) return 0;
  int count = 0;
  auto add = [](const PlatNetEntity* e, void* context) {
    AddPlayerRecord(e->id, e->shortName, e->longName);
    ++*static_cast<int*>(context);
    return true;
  };
  uint32_t r = platNetEnumPlayers(g_qNet.dp, add, &count);
  if (!qNetReportError(r, __LINE__)) return 0;
  return count;
}

qNetPlayer* qNetFindPlayer(uint32_t id) {
  for (auto& p : g_qNet.players)
    if (p->id == id) return p.get();
  return nullptr;
}

qNetGroup* qNetFindGroup(const char* name) {
  if (!name) return nullptr;
  // The match is exact, case included, and the first group of that name wins.
  for (auto& g : g_qNet.groups)
    if (std::strcmp(g->name, name) == 0) return g.get();
  return nullptr;
}

qNetGroup* qNetFindGroupRecord(uint32_t id) {
  for (auto& g : g_qNet.groups)
    if (g->id == id) return g.get();
  return nullptr;
}

int qNetGetPlayerName(uint32_t player, char* buffer, int length) {
  const qNetPlayer* p = qNetFindPlayer(player);
  if (!p || !buffer || length <= 0) return 0;
  // Cuts a long name to the buffer and terminates it; length counts the terminator.
  std::snprintf(buffer, static_cast<size_t>(length), "%s", p->shortName);
  return 1;
}

// The two counts can differ. After joining, this one starts at 0 and is corrected from the service
// in qNetCreatePlayer, while the other tells how many records exist here.
int qNetGetPlayerCount() { return g_qNet.playerCount; }
int qNetGetPlayerRecordCount() { return static_cast<int>(g_qNet.players.size()); }

bool qNetIsPlayerNameTaken(const char* name) {
  if (!name) return false;
  for (auto& p : g_qNet.players)
    if (std::strcmp(p->shortName, name) == 0) return true;
  return false;
}

bool qNetGroupExists(const char* name) { return qNetFindGroup(name) != nullptr; }

uint32_t qNetSetLocalPlayerData(uint32_t size, const void* data) {
  if (!g_qNet.dp || !g_qNet.localPlayer) return PLAT_NET_ERR_INVALIDPLAYER;
  uint32_t r = platNetSetPlayerData(g_qNet.dp, g_qNet.localPlayer->id, data, size);
  qNetReportError(r, __LINE__);
  return r;
}

// size goes both ways: the room in buffer on entry, the length of the data on return.
uint32_t qNetGetPlayerData(uint32_t player, void* buffer, uint32_t* size) {
  if (!g_qNet.dp) return PLAT_NET_ERR_INVALIDOBJECT;
  return platNetGetPlayerData(g_qNet.dp, player, buffer, size);
}

uint32_t qNetRemovePlayer(uint32_t id) {
  if (!g_qNet.dp) return PLAT_NET_ERR_INVALIDOBJECT;
  uint32_t r = platNetDestroyPlayer(g_qNet.dp, id);
  if (r == PLAT_NET_OK) FreePlayerRecord(id);
  return r;
}

uint32_t qNetRemoveGroup(uint32_t id) {
  if (!g_qNet.dp) return PLAT_NET_ERR_INVALIDOBJECT;
  uint32_t r = platNetDestroyGroup(g_qNet.dp, id);
  // An invalid group is one the service no longer has, so the local record is stale and goes as
  // well.
  if (r == PLAT_NET_OK || r == PLAT_NET_ERR_INVALIDGROUP) FreeGroupRecord(id);
  return r;
}

// A group is in use while a player's data names it or the service lists a member.
void qNetDestroyGroupIfEmpty(uint32_t group) {
  if (!g_qNet.dp || !qNetFindGroupRecord(group)) return;
  for (auto& p : g_qNet.players) {
    uint8_t data[4];
    // Reset for every player, because the call overwrites it with the length found. Only data of
    // exactly four bytes is read as a group id.
    uint32_t size = sizeof data;
    if (platNetGetPlayerData(g_qNet.dp, p->id, data, &size) == PLAT_NET_OK && size == 4 &&
        qbytes::GetU32(data) == group)
      return;
  }
  bool member = false;
  auto any = [](const PlatNetEntity*, void* context) {
    *static_cast<bool*>(context) = true;
    // One member settles the question, so the enumeration stops there.
    return false;
  };
  platNetEnumGroupPlayers(g_qNet.dp, group, nullptr, any, &member, 0);
  if (!member) qNetRemoveGroup(group);
}

void qNetDestroyEmptyGroups() {
  // Destroying a group erases it from the list, so the walk runs over a copy of the ids.
  std::vector<uint32_t> ids;
  for (auto& g : g_qNet.groups) ids.push_back(g->id);
  for (uint32_t id : ids) qNetDestroyGroupIfEmpty(id);
}

// ---------------------------------------------------------------------------
// Slots.

int qNetAllocPlayerSlot() {
  return FirstFreeSlot([](int i) { return g_qNet.playerSlots[i] != 0; });
}

int qNetAllocGroupSlot() {
  return FirstFreeSlot([](int i) { return g_qNet.teamSlots[i] != 0; });
}

int qNetGetLocalPlayerSlot() { return g_qNet.localPlayer ? g_qNet.localPlayer->slot : -1; }

// -1 covers both an unknown player and one who has no slot yet.
int qNetGetPlayerSlot(uint32_t player) {
  const qNetPlayer* p = qNetFindPlayer(player);
  return p ? p->slot : -1;
}

int qNetGetGroupSlot(uint32_t group) {
  const qNetGroup* g = qNetFindGroupRecord(group);
  return g ? g->slot : -1;
}

qNetGroup* qNetGetGroupBySlot(int slot) {
  // Group id 0 marks a free entry in the team table.
  if (slot < 0 || slot >= QNET_SLOTS || !g_qNet.teamSlots[slot]) return nullptr;
  return qNetFindGroupRecord(g_qNet.teamSlots[slot]);
}

int qNetGetLocalTeamSlot() {
  return g_qNet.localPlayer && g_qNet.localPlayer->team ? g_qNet.localPlayer->team->slot : -1;
}

// The whole table goes out each time, not just the new entry, so a player who joins late learns
// the slots of those who came before. The given player gets a slot first if it has none; null
// merely sends the table again.
void qNetSendPlayerSlots(qNetPlayer* player) {
  if (!qNetIsHost()) return;
  EnsurePlayerSlot(player);
  std::vector<std::pair<uint32_t, int>> pairs;
  for (auto& p : g_qNet.players) pairs.emplace_back(p->id, p->slot);
  SendSlots(QNET_MSG_PLAYER_SLOTS, pairs);
}

// The group counterpart of qNetSendPlayerSlots, with the same host check and the same full table.
void qNetSendGroupSlots(qNetGroup* group) {
  if (!qNetIsHost()) return;
  EnsureGroupSlot(group);
  std::vector<std::pair<uint32_t, int>> pairs;
  for (auto& g : g_qNet.groups) pairs.emplace_back(g->id, g->slot);
  SendSlots(QNET_MSG_TEAM_SLOTS, pairs);
}

int qNetOnPlayerSlots(uint32_t, const uint8_t* message, uint32_t size) {
  std::vector<std::pair<uint32_t, int>> pairs;
  // The message is read in full before a slot is touched, so one that does not fit its count
  // changes nothing.
  if (!ReadSlots(message, size, &pairs)) {
    std::fprintf(stderr, "net: player slot message of %u bytes does not match its count, dropped\n", size);
    return 0;
  }
  // An id without a record here is passed over. The order of the pairs does not matter, as
  // MovePlayerSlot copes with two players changing places.
  for (auto [id, slot] : pairs)
    if (qNetPlayer* p = qNetFindPlayer(id)) MovePlayerSlot(p, slot);
  return 1;
}

int qNetOnTeamSlots(uint32_t, const uint8_t* message, uint32_t size) {
  std::vector<std::pair<uint32_t, int>> pairs;
  if (!ReadSlots(message, size, &pairs)) {
    std::fprintf(stderr, "net: team slot message of %u bytes does not match its count, dropped\n", size);
    return 0;
  }
  // Groups not known here are skipped, as with players; MoveGroupSlot keeps the team table and the
  // records in agreement.
  for (auto [id, slot] : pairs)
    if (qNetGroup* g = qNetFindGroupRecord(id)) MoveGroupSlot(g, slot);
  return 1;
}

// ---------------------------------------------------------------------------
// Messages.

uint32_t qNetSend(uint32_t to, const void* message, bool guaranteed) {
  if (!g_qNet.dp || !message) return PLAT_NET_ERR_INVALIDPARAMS;
  // The length is taken from the message's own header, so the caller must have written that before
  // sending.
  uint32_t size = qNetReadHeader(static_cast<const uint8_t*>(message)).size;
  uint32_t flags = 0;
  if (guaranteed) flags = PLAT_NET_SEND_GUARANTEED;
  uint32_t r = size < QNET_HEADER_SIZE ? uint32_t{PLAT_NET_ERR_INVALIDPARAMS}
                                       : platNetSend(g_qNet.dp, LocalId(), to, flags, message, size);
  qNetReportError(r, __LINE__);
  return r;
}

uint32_t qNetSendToAll(const void* message, uint32_t size) {
  if (!g_qNet.dp || !message || size < QNET_HEADER_SIZE) return PLAT_NET_ERR_INVALIDPARAMS;
  // Messages to everyone are sent guaranteed; the slot tables rely on it, as they are sent only
  // when something changes.
  uint32_t r = platNetSend(g_qNet.dp, LocalId(), PLAT_NET_ID_ALL, PLAT_NET_SEND_GUARANTEED, message, size);
  qNetReportError(r, __LINE__);
  return r;
}

uint32_t qNetSendMsgToAll(const void* message) {
  if (!message) return PLAT_NET_ERR_INVALIDPARAMS;
  return qNetSendToAll(message, qNetReadHeader(static_cast<const uint8_t*>(message)).size);
}

int qNetReceive(int max) {
  // A handler run from the loop below may call this again. The inner call must do nothing, because
  // it would overwrite the buffer the handler is still reading.
  if (!qNetIsActive() || g_qNet.receiving) return 0;
  g_qNet.receiving = true;
  std::vector<uint8_t>& buffer = g_qNet.receiveBuffer;
  if (buffer.empty()) buffer.resize(1024);
  int count = 0;
  // The endpoint is checked on each round, since a handler may have shut the network down. A
  // negative max means until nothing is left.
  while (g_qNet.dp && (max < 0 || count < max)) {
    uint32_t from = 0, to = 0;
    uint32_t size = static_cast<uint32_t>(buffer.size());
    uint32_t r = platNetReceive(g_qNet.dp, &from, &to, buffer.data(), &size);
    // The service puts the length it needs into size. With 1024 bytes of room and a message of
    // 3000, the buffer grows to 3000 and the receive is tried again; a length above the limit
    // falls through and ends the loop. The larger buffer is kept for later calls.
    if (r == PLAT_NET_ERR_BUFFERTOOSMALL && size <= kReceiveLimit && size > buffer.size()) {
      buffer.resize(size);
      continue;
    }
    if (r != PLAT_NET_OK) break;
    // Too short to hold even a type and size, so it is skipped and does not count toward max.
    if (size < 4) continue;
    ++count;
    qNetHandleReceived(from, buffer.data(), size);
  }
  g_qNet.receiving = false;
  return count;
}

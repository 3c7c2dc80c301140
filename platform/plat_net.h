// The session network service: service providers (connections), sessions with
// players and groups, and guaranteed and plain messages between players, over
// real sockets. One endpoint (PlatNet) is one member of at most one session.
//
// Only the TCP/IP provider works here. The modem and IPX providers are listed,
// and initialising a connection with them reports PLAT_NET_ERR_UNAVAILABLE.
//
// Transport. A host owns the session: its name, player limit, players, groups,
// memberships and player data. It answers session queries on a UDP port and
// takes joins on the TCP port of the same number; every change and every
// message of a client goes through the host, which stamps the sender from the
// connection it came on, applies the change and relays it. Messages travel as
// length-checked frames on the TCP stream; plain messages take the same path
// and are dropped when the receiver is far behind, guaranteed ones never are.
// Everything received is checked (frame length, kinds, counts, strings, ids); a
// peer that sends a bad frame is disconnected with a line on standard error.
//
// The port is VXA_NET_PORT when that is set (1024..65535), else 28310; an
// endpoint may be given its own. With an empty host address a query goes to
// the LAN broadcast address and to the loopback address.
//
// The service keeps no threads. Every call serves the endpoint's sockets
// (accepts, handshakes, relaying, heartbeats); an endpoint that hosts a session
// must be served regularly (platNetPoll or any other call, in practice the
// receive loop). Each endpoint is used from one thread at a time; separate
// endpoints are independent.
//
// Results use the numbering of the session interface the engine was written
// against (0 success, failures with the high bit set).
#pragma once
#include <cstdint>

struct PlatNetGuid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
bool platNetGuidEqual(const PlatNetGuid& a, const PlatNetGuid& b);
bool platNetGuidIsNull(const PlatNetGuid& g);

// Results.
enum : uint32_t {
  PLAT_NET_OK = 0,
  PLAT_NET_ERR_UNSUPPORTED = 0x80004001,
  PLAT_NET_ERR_GENERIC = 0x80004005,
  PLAT_NET_ERR_OUTOFMEMORY = 0x8007000E,
  PLAT_NET_ERR_INVALIDPARAMS = 0x80070057,
  PLAT_NET_ERR_ALREADYINITIALIZED = 0x88770005,
  PLAT_NET_ERR_BUFFERTOOSMALL = 0x8877001E,
  PLAT_NET_ERR_CANTADDPLAYER = 0x88770028,
  PLAT_NET_ERR_CANTCREATEGROUP = 0x88770032,
  PLAT_NET_ERR_CANTCREATEPLAYER = 0x8877003C,
  PLAT_NET_ERR_CANTCREATESESSION = 0x88770046,
  PLAT_NET_ERR_INVALIDFLAGS = 0x88770078,
  PLAT_NET_ERR_INVALIDOBJECT = 0x88770082,
  PLAT_NET_ERR_INVALIDPLAYER = 0x88770096,
  PLAT_NET_ERR_INVALIDGROUP = 0x8877009B,
  PLAT_NET_ERR_NOCONNECTION = 0x887700AA,
  PLAT_NET_ERR_NOMESSAGES = 0x887700BE,
  PLAT_NET_ERR_NOSESSIONS = 0x887700DC,
  PLAT_NET_ERR_SENDTOOBIG = 0x887700E6,
  PLAT_NET_ERR_TIMEOUT = 0x887700F0,
  PLAT_NET_ERR_UNAVAILABLE = 0x887700FA,
  PLAT_NET_ERR_CANNOTCREATESERVER = 0x88770122,
  PLAT_NET_ERR_SESSIONLOST = 0x88770136,
  PLAT_NET_ERR_UNINITIALIZED = 0x88770140,
  PLAT_NET_ERR_NONEWPLAYERS = 0x8877014A,
  PLAT_NET_ERR_CONNECTING = 0x8877015E,
  PLAT_NET_ERR_CONNECTIONLOST = 0x88770168,
  PLAT_NET_ERR_NOTLOBBIED = 0x8877042E,
};

// Limits of what an endpoint sends and accepts.
constexpr uint32_t PLAT_NET_MAX_MESSAGE = 65535;   // bytes of one player message
constexpr uint32_t PLAT_NET_MAX_DATA = 256;        // bytes of one player's data
constexpr uint32_t PLAT_NET_NAME_SIZE = 80;        // names: at most 79 characters
constexpr uint32_t PLAT_NET_MAX_PLAYERS = 64;      // per session
constexpr uint32_t PLAT_NET_MAX_GROUPS = 64;       // per session
constexpr uint16_t PLAT_NET_DEFAULT_PORT = 28310;

// Ids: players and groups share one space, handed out by the host, never 0 and
// never reused within a session. Sender 0 is the service itself (system
// messages); receiver 0 is every player of the session.
enum : uint32_t { PLAT_NET_ID_SYSTEM = 0, PLAT_NET_ID_ALL = 0 };

// ---------------------------------------------------------------------------
// Service providers and addresses.

extern const PlatNetGuid PLAT_NET_SP_TCPIP;  // {36E95EE0-8577-11CF-960C-0080C7534E82}
extern const PlatNetGuid PLAT_NET_SP_IPX;    // {685BC400-9D2C-11CF-A9CD-00AA006886E3}
extern const PlatNetGuid PLAT_NET_SP_MODEM;  // {44EAA760-CB68-11CF-9C4E-00A0C905425E}

// Data types of address elements.
extern const PlatNetGuid PLAT_NET_ADDR_SP;     // the provider GUID (16 bytes)
extern const PlatNetGuid PLAT_NET_ADDR_INET;   // host name or address, zero-terminated
extern const PlatNetGuid PLAT_NET_ADDR_MODEM;  // modem name, zero-terminated
extern const PlatNetGuid PLAT_NET_ADDR_PHONE;  // phone number, zero-terminated

struct PlatNetProvider {
  PlatNetGuid guid;
  const char* name;            // the provider's own name
  const void* connection;      // its connection data (an address with the SP element)
  uint32_t connectionSize;
  bool available;              // whether it can be used on this host
};
// Calls fn for each provider; fn returns false to stop. The application GUID
// is accepted for the interface's sake: every provider serves every application.
using PlatNetProviderFn = bool (*)(const PlatNetProvider* provider, void* context);
uint32_t platNetEnumConnections(const PlatNetGuid* application, PlatNetProviderFn fn, void* context);

struct PlatNetAddressElement {
  PlatNetGuid type;
  uint32_t size;
  const void* data;
};
// Builds an address from its elements. With buffer null or *size too small:
// PLAT_NET_ERR_BUFFERTOOSMALL and *size = the size needed.
uint32_t platNetCreateCompoundAddress(const PlatNetAddressElement* elements, int count, void* buffer,
                                      uint32_t* size);

// ---------------------------------------------------------------------------
// Endpoints.

struct PlatNet;

// A new endpoint on the given port (0: VXA_NET_PORT or the default).
PlatNet* platNetCreate(uint16_t port);
// Leaves the session (as platNetClose) and frees the endpoint.
void platNetRelease(PlatNet* net);
uint16_t platNetPort(const PlatNet* net);

// Chooses the provider and address: an address made by
// platNetCreateCompoundAddress or a provider's own connection data. For TCP/IP
// an INet element names the host to query (resolved here: an unknown name
// gives PLAT_NET_ERR_INVALIDPARAMS); without one, queries go to the LAN.
uint32_t platNetInitializeConnection(PlatNet* net, const void* connection, uint32_t size);

// Serves the sockets, waiting up to waitMs for something to arrive.
void platNetPoll(PlatNet* net, int waitMs);

// ---------------------------------------------------------------------------
// Sessions.

enum : uint32_t {
  PLAT_NET_SESSION_MIGRATEHOST = 0x04,  // asked for; a host that leaves ends the session
  PLAT_NET_SESSION_KEEPALIVE = 0x40,    // peers that fall silent are dropped
};

struct PlatNetSessionDesc {
  uint32_t flags;
  PlatNetGuid instance;     // set by the host when the session is created
  PlatNetGuid application;
  uint32_t maxPlayers;      // 0: PLAT_NET_MAX_PLAYERS
  uint32_t currentPlayers;
  char name[PLAT_NET_NAME_SIZE];
  uint32_t user[4];
};

enum : uint32_t {
  PLAT_NET_ENUM_ALL = 0x02,
  PLAT_NET_ENUM_ASYNC = 0x10,          // answer from the sessions found so far
  PLAT_NET_ENUM_STOPASYNC = 0x20,      // forget the query in progress
  PLAT_NET_ENUM_RETURNSTATUS = 0x80,   // PLAT_NET_ERR_CONNECTING while a query is out
};
// Finds the sessions of the application (a null application GUID: all). A
// query waits up to timeoutMs (0: 500) for answers; asynchronous with status,
// each call returns PLAT_NET_ERR_CONNECTING until the query's time is up and
// then calls fn for every session that answered; the next call starts a new
// query. Without an initialised connection: PLAT_NET_ERR_NOCONNECTION.
using PlatNetSessionFn = bool (*)(const PlatNetSessionDesc* session, void* context);
uint32_t platNetEnumSessions(PlatNet* net, const PlatNetGuid* application, uint32_t timeoutMs,
                             PlatNetSessionFn fn, void* context, uint32_t flags);

enum : uint32_t {
  PLAT_NET_OPEN_JOIN = 0x01,
  PLAT_NET_OPEN_CREATE = 0x02,
  PLAT_NET_OPEN_RETURNSTATUS = 0x80,
};
// Create: this endpoint hosts a new session described by desc (flags, name,
// application, maximum players, user values); PLAT_NET_ERR_CANNOTCREATESERVER
// when the ports are taken. Join: the session with desc->instance among those
// last enumerated. A join answers PLAT_NET_ERR_CONNECTING while it is under
// way (call again), at most for a bounded time, then its result:
// PLAT_NET_ERR_NOSESSIONS (not found or gone), PLAT_NET_ERR_NONEWPLAYERS
// (full), PLAT_NET_ERR_TIMEOUT (no answer).
uint32_t platNetOpen(PlatNet* net, const PlatNetSessionDesc* desc, uint32_t flags);
// Leaves the session: a host ends it for everybody, a client's players leave.
uint32_t platNetClose(PlatNet* net);
uint32_t platNetGetSessionDesc(PlatNet* net, PlatNetSessionDesc* desc);
bool platNetIsHost(const PlatNet* net);

// ---------------------------------------------------------------------------
// Players and groups of the current session (or, for enumeration with
// PLAT_NET_ENUM_SESSION, of an enumerated session that was not joined).

struct PlatNetEntity {
  uint32_t id;
  const char* shortName;
  const char* longName;
};
using PlatNetEntityFn = bool (*)(const PlatNetEntity* entity, void* context);

enum : uint32_t { PLAT_NET_ENUM_SESSION = 0x80 };

struct PlatNetCaps {  // a player's capabilities
  uint32_t size;
  uint32_t flags;           // PLAT_NET_CAPS_*
  uint32_t maxBufferSize;
  uint32_t maxQueueSize;
  uint32_t maxPlayers;
  uint32_t hundredBaud;
  uint32_t latency;
  uint32_t maxLocalPlayers;
  uint32_t headerLength;
  uint32_t timeout;
};
static_assert(sizeof(PlatNetCaps) == 40);
enum : uint32_t {
  PLAT_NET_CAPS_ISHOST = 0x02,
  PLAT_NET_CAPS_GUARANTEED = 0x04,
  PLAT_NET_CAPS_LOCAL = 0x10,
};

// Player and group changes. A client's request is answered by the host (the
// call waits for it, a bounded time). An endpoint has at most one local player.
// A client may change only its own player (destroy, group membership, data);
// a group may be destroyed by the host, by its maker, or by anyone once empty.
uint32_t platNetCreatePlayer(PlatNet* net, uint32_t* id, const char* shortName, const char* longName);
uint32_t platNetDestroyPlayer(PlatNet* net, uint32_t id);
uint32_t platNetCreateGroup(PlatNet* net, uint32_t* id, const char* shortName, const char* longName);
uint32_t platNetDestroyGroup(PlatNet* net, uint32_t id);
uint32_t platNetAddPlayerToGroup(PlatNet* net, uint32_t group, uint32_t player);
uint32_t platNetDeletePlayerFromGroup(PlatNet* net, uint32_t group, uint32_t player);
// Replaced for every member of the session; at most PLAT_NET_MAX_DATA bytes.
uint32_t platNetSetPlayerData(PlatNet* net, uint32_t id, const void* data, uint32_t size);
// With data null or *size too small: PLAT_NET_ERR_BUFFERTOOSMALL and the size.
uint32_t platNetGetPlayerData(PlatNet* net, uint32_t id, void* data, uint32_t* size);
uint32_t platNetGetPlayerCaps(PlatNet* net, uint32_t id, PlatNetCaps* caps);

// session: the instance GUID of an enumerated session with PLAT_NET_ENUM_SESSION.
uint32_t platNetEnumPlayers(PlatNet* net, PlatNetEntityFn fn, void* context);
uint32_t platNetEnumGroups(PlatNet* net, const PlatNetGuid* session, PlatNetEntityFn fn, void* context,
                           uint32_t flags);
uint32_t platNetEnumGroupPlayers(PlatNet* net, uint32_t group, const PlatNetGuid* session, PlatNetEntityFn fn,
                                 void* context, uint32_t flags);

// ---------------------------------------------------------------------------
// Messages.

enum : uint32_t { PLAT_NET_SEND_GUARANTEED = 0x01 };
// From a local player to a player, a group or PLAT_NET_ID_ALL; groups and "all"
// leave the sender out; a local receiver gets it at once.
uint32_t platNetSend(PlatNet* net, uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);

// The next message: *from is the sending player, or PLAT_NET_ID_SYSTEM with a
// PlatNetSystemMessage in the buffer. *size gives the buffer's capacity; when it
// is too small the message stays queued, the result is
// PLAT_NET_ERR_BUFFERTOOSMALL and *size holds the size needed. No message:
// PLAT_NET_ERR_NOMESSAGES.
uint32_t platNetReceive(PlatNet* net, uint32_t* from, uint32_t* to, void* buffer, uint32_t* size);

enum : uint32_t {
  PLAT_NET_SYS_CREATE = 0x0003,            // a player or group was created (not sent to its creator)
  PLAT_NET_SYS_DESTROY = 0x0005,           // a player or group was destroyed or left
  PLAT_NET_SYS_ADDTOGROUP = 0x0007,        // to every endpoint
  PLAT_NET_SYS_DELETEFROMGROUP = 0x0021,   // to every endpoint
  PLAT_NET_SYS_SESSIONLOST = 0x0031,       // the host went away or dropped us
  PLAT_NET_SYS_SETDATA = 0x0102,           // a player's data was replaced (not sent to its changer)
};
enum : uint32_t { PLAT_NET_KIND_PLAYER = 1, PLAT_NET_KIND_GROUP = 2 };

struct PlatNetSystemMessage {
  uint32_t type;    // PLAT_NET_SYS_*
  uint32_t kind;    // PLAT_NET_KIND_* for create, destroy and set data
  uint32_t id;      // the player or group; the player for group changes
  uint32_t group;   // the group of add and delete
  char shortName[PLAT_NET_NAME_SIZE];
  char longName[PLAT_NET_NAME_SIZE];
  uint32_t dataSize;
  uint8_t data[PLAT_NET_MAX_DATA];
};

// ---------------------------------------------------------------------------
// Lobby. No lobby program can start the game on this host: the connection
// settings of a lobby launch are never there (PLAT_NET_ERR_NOTLOBBIED), and so
// a lobby connection never comes about.

struct PlatNetLobby;

struct PlatNetLobbySettings {
  uint32_t flags;  // PLAT_NET_LOBBY_HOST: create the session rather than join it
  PlatNetSessionDesc session;
  char playerName[PLAT_NET_NAME_SIZE];
};
enum : uint32_t { PLAT_NET_LOBBY_HOST = 0x02 };

PlatNetLobby* platNetLobbyCreate();
void platNetLobbyRelease(PlatNetLobby* lobby);
// The settings of the launch; PLAT_NET_ERR_NOTLOBBIED without a lobby.
uint32_t platNetLobbyGetConnectionSettings(PlatNetLobby* lobby, PlatNetLobbySettings* settings);
uint32_t platNetLobbySetConnectionSettings(PlatNetLobby* lobby, const PlatNetLobbySettings* settings);
// Opens the lobby's session with a new endpoint.
uint32_t platNetLobbyConnect(PlatNetLobby* lobby, PlatNet** net);
// A standard message to the lobby (for example a property).
uint32_t platNetLobbySendMessage(PlatNetLobby* lobby, const void* data, uint32_t size);

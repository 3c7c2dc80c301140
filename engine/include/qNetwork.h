// The network layer: the one session endpoint of the process and the lists the
// lobby screen and the multiplayer game read (connections, enumerated sessions,
// the current session, the local player, players, team groups, player and team
// slots), the receive pump that runs once per main-loop pass and per loading
// step, and the handlers the game registers by message type.
//
// Every message begins with an 8-byte header: u16 type, u16 total size in bytes
// (header included), u32 sender player id, little-endian. Handlers receive the
// sender as the service stamped it (the header's own sender field is replaced
// by it) and a message whose size field equals the received size.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "plat_net.h"

class CWinApp;

using qNetGuid = PlatNetGuid;

// The application GUID of the game: {F0A53721-3DB5-11D2-8F9C-00A0C905F377}.
extern const qNetGuid g_qNetAppGuid;

struct NetMsgHeader {
  uint16_t type;
  uint16_t size;
  uint32_t sender;
};
constexpr uint32_t QNET_HEADER_SIZE = 8;
NetMsgHeader qNetReadHeader(const uint8_t* message);
void qNetWriteHeader(uint8_t* message, const NetMsgHeader& header);

// The layer's own messages and local events.
enum : uint16_t {
  QNET_MSG_PLAYER_SLOTS = 1,   // host to all: u32 n, n x {u32 player id, i32 slot}
  QNET_MSG_TEAM_SLOTS = 2,     // host to all: u32 n, n x {u32 group id, i32 slot}
  QNET_EVENT_PLAYER_JOINED = 3,
  QNET_EVENT_PLAYER_LEFT = 4,
  QNET_EVENT_GROUP_DESTROYED = 5,
  QNET_EVENT_DATA_CHANGED = 6,
  QNET_EVENT_NAME_CHANGED = 7,
  QNET_MSG_TEXT = 8,           // local only: zero-terminated text, size = length + 9
};

// Results the callers branch on (the rest: plat_net.h).
enum : uint32_t {
  QNET_OK = PLAT_NET_OK,
  QNET_ERR_CONNECTING = PLAT_NET_ERR_CONNECTING,
  QNET_ERR_NOCONNECTION = PLAT_NET_ERR_NOCONNECTION,
  QNET_ERR_NOSESSIONS = PLAT_NET_ERR_NOSESSIONS,
  QNET_ERR_SESSIONLOST = PLAT_NET_ERR_SESSIONLOST,
};

constexpr int QNET_SLOTS = 32;
constexpr int QNET_NAME_SIZE = 80;

// Connection kinds.
enum { QNET_MODEM = 0, QNET_IPX = 1, QNET_TCPIP = 2, QNET_PLAIN = 3 };

// One usable service provider.
struct qNetConnection {
  qNetGuid spGuid;
  int kind;                  // QNET_MODEM, QNET_IPX or QNET_TCPIP
  std::string displayName;   // localised, "Unknown Connection" without a text
  std::string providerName;
  std::string connection;    // a copy of the provider's connection data
  bool available = false;    // the provider can be used on this host
};

struct qNetSession {
  PlatNetSessionDesc desc;
  std::string name;
};

// What a session is hosted with and what a join hands back.
struct qNetSessionSettings {
  char name[QNET_NAME_SIZE];
  int maxPlayers;
  uint32_t user[4];          // user value 0: the map
};

struct qNetGroup;

struct qNetPlayer {
  uint32_t id;
  PlatNetCaps caps;          // caps.flags carries PLAT_NET_CAPS_ISHOST
  char shortName[QNET_NAME_SIZE];
  char longName[QNET_NAME_SIZE];
  qNetGroup* team;           // or null
  int slot;                  // -1 until assigned
};

struct qNetGroup {
  char name[QNET_NAME_SIZE];
  uint32_t id;
  int slot;                  // -1 until assigned
  uint8_t seen;              // used while re-enumerating
};

struct qNetGroupPlayer {
  char name[QNET_NAME_SIZE];
  uint32_t id;
};

// A handler returns 1 when it used the message, 0 otherwise.
using qNetHandlerFn = int (*)(uint32_t sender, const uint8_t* message, uint32_t size);
struct qNetHandler {
  uint16_t type;
  qNetHandlerFn callback;
  int flags;
};

// ---------------------------------------------------------------------------
// Connection settings: how the endpoint reaches a provider. Owned by their
// creator; deleting the current settings disconnects, except that an open
// session stays open (until qNetCloseSession or qNetShutdown).

class qNetConnectionSettings {
 public:
  explicit qNetConnectionSettings(qNetConnection* entry);
  virtual ~qNetConnectionSettings();
  // True when connected (already connected: true). Unless useEntryData, the
  // address is built first and must succeed; the endpoint is made anew and
  // initialised with the entry's data or the address; on success these
  // settings become current and connected.
  virtual bool Connect(bool useEntryData);
  virtual void Disconnect();
  virtual void SetHost(const char* host);
  virtual void SetModemName(const char* name);
  virtual void SetPhoneNumber(const char* number);
  virtual const PlatNetAddressElement* GetAddressElements();
  virtual int GetElementCount();
  virtual bool BuildAddress();
  bool StopEnumSessions();

  int m_enumFlags = 0;
  std::string m_address;       // the built address
  qNetConnection* m_entry;
  uint8_t m_connected = 0;

 protected:
  bool ConnectWith(const void* connection, uint32_t size);
};

class qNetTcpIpSettings : public qNetConnectionSettings {
 public:
  explicit qNetTcpIpSettings(qNetConnection* entry);
  void SetHost(const char* host) override;
  const PlatNetAddressElement* GetAddressElements() override;
  int GetElementCount() override;
  bool BuildAddress() override;

  std::string m_host;
  bool m_hasHost = false;

 private:
  PlatNetAddressElement m_elements[2];
};

class qNetIpxSettings : public qNetConnectionSettings {
 public:
  explicit qNetIpxSettings(qNetConnection* entry);
  bool Connect(bool useEntryData) override;
};

class qNetPlainSettings : public qNetConnectionSettings {
 public:
  explicit qNetPlainSettings(qNetConnection* entry);
};

class qNetModemSettings : public qNetConnectionSettings {
 public:
  explicit qNetModemSettings(qNetConnection* entry);
  bool Connect(bool useEntryData) override;
  void SetModemName(const char* name) override;
  void SetPhoneNumber(const char* number) override;
  const PlatNetAddressElement* GetAddressElements() override;
  int GetElementCount() override;
  bool BuildAddress() override;
  bool ListModems();

  std::string m_modemName;
  bool m_hasModem = false;
  std::string m_phoneNumber;

 private:
  PlatNetAddressElement m_elements[3];
};

// ---------------------------------------------------------------------------
// Start and state.

int qNetInit(const qNetGuid* application);
void qNetShutdown();
int qNetIsActive();
int qNetIsHost();
uint32_t qNetGetLocalPlayerId();
PlatNet* qNetGetInterface();
qNetConnectionSettings* qNetGetConnectionSettings();

// Connections.
int qNetEnumConnections();
qNetConnection* qNetGetConnections(int* count);
qNetConnectionSettings* qNetCreateConnectionSettings(qNetConnection* entry);

// Sessions. qNetEnumSessions returns 0 with *count, or -1 with *result (for
// example QNET_ERR_CONNECTING: ask again; QNET_ERR_NOCONNECTION: no connection).
int qNetEnumSessions(int* count, uint32_t* result);
const char* qNetGetSessionName(int index);            // -1: the current session
int qNetGetSessionPlayers(int index, int* current, int* maximum);
int qNetGetMaxPlayers(int index);                     // -1: the current session
qNetSession* qNetHostSession(const qNetSessionSettings* settings);
uint32_t qNetJoinSession(int index, qNetSessionSettings* settings);
uint32_t qNetCloseSession();

// Players and groups.
qNetPlayer* qNetCreatePlayer(const char* name);
uint32_t qNetCreateGroup(const char* name);
uint32_t qNetAddPlayerToGroup(uint32_t group, uint32_t player);
int qNetEnumGroups(int sessionIndex);                 // -1: the current session
bool qNetFirstGroup(const char** name, uint32_t* id);
bool qNetNextGroup(const char** name, uint32_t* id);
int qNetEnumGroupPlayers(int sessionIndex, uint32_t group);
bool qNetFirstGroupPlayer(const char** name, uint32_t* id);
bool qNetNextGroupPlayer(const char** name, uint32_t* id);
int qNetEnumPlayers();
qNetPlayer* qNetFindPlayer(uint32_t id);
qNetGroup* qNetFindGroup(const char* name);
qNetGroup* qNetFindGroupRecord(uint32_t id);
int qNetGetPlayerName(uint32_t player, char* buffer, int length);
int qNetGetPlayerCount();
int qNetGetPlayerRecordCount();
bool qNetIsPlayerNameTaken(const char* name);
bool qNetGroupExists(const char* name);
uint32_t qNetSetLocalPlayerData(uint32_t size, const void* data);
uint32_t qNetGetPlayerData(uint32_t player, void* buffer, uint32_t* size);
uint32_t qNetRemovePlayer(uint32_t id);
uint32_t qNetRemoveGroup(uint32_t id);
void qNetDestroyGroupIfEmpty(uint32_t group);
void qNetDestroyEmptyGroups();

// Slots.
int qNetAllocPlayerSlot();
int qNetAllocGroupSlot();
int qNetGetLocalPlayerSlot();
int qNetGetPlayerSlot(uint32_t player);
int qNetGetGroupSlot(uint32_t group);
qNetGroup* qNetGetGroupBySlot(int slot);
int qNetGetLocalTeamSlot();
void qNetSendPlayerSlots(qNetPlayer* player);
void qNetSendGroupSlots(qNetGroup* group);

// Messages. The size of a message is its header's size field.
uint32_t qNetSend(uint32_t to, const void* message, bool guaranteed);
uint32_t qNetSendToAll(const void* message, uint32_t size);
uint32_t qNetSendMsgToAll(const void* message);
int qNetReceive(int max);                             // -1: all waiting
void qNetAddHandler(uint16_t type, qNetHandlerFn callback, int flags);
void qNetRemoveHandler(uint16_t type, qNetHandlerFn callback);
void qNetDispatch(uint32_t sender, const uint8_t* message, uint32_t size);
void qNetClearHandlers();
void qNetPostText(const char* text);

// Lobby. No lobby program can start the game here, so qNetLobbyCreate answers
// false and qNetLobbyConnect fails with its message box.
bool qNetLobbyCreate(CWinApp* app = nullptr);
bool qNetLobbyConnect(const qNetGuid* application);
bool qNetLobbyConnect(CWinApp* app);
bool qNetLobbySetProperty(uint32_t value);
const char* qNetLobbyGetPlayerName();

// Errors.
int qNetReportError(uint32_t result, int line);
const char* qNetErrorText(uint32_t result);

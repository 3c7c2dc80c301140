// Network layer: the handler list, the connection-settings classes, the lobby
// and the error texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plat_msgbox.h"
#include "qBytes.h"
#include "qError.h"
#include "qUtil.h"
#include "qnet_internal.h"

namespace {

// Lays a GUID out as 16 bytes at p: data1 at 0, data2 at 4, data3 at 6 and the eight bytes of
// data4 at 8. The caller provides the room. The integers go through qbytes field by field, so
// struct padding never reaches the buffer.
void PutGuid(uint8_t* p, const qNetGuid& g) {
  qbytes::PutU32(p, g.data1);
  qbytes::PutU16(p + 4, g.data2);
  qbytes::PutU16(p + 6, g.data3);
  std::memcpy(p + 8, g.data4, 8);
}

struct ErrorKey {
  uint32_t result;
  const char* key;
};

// Searched from the top by qNetErrorText, where the first match wins, so a result code should
// appear once. The strings are lookup keys for qUtlLocText, not finished text: 0x887700F0 gives
// the key MSG_DPERR_TIMEOUT. Codes without a row fall back to MSG_DPERR_UNKNOWN.
const ErrorKey kErrorKeys[] = {
    {0x8000000A, "DPERR_PENDING"},
    {0x80004001, "MSG_DPERR_UNSUPPORTED"},
    {0x80004002, "MSG_DPERR_NOINTERFACE"},
    {0x80004005, "MSG_DPERR_GENERIC"},
    {0x8007000E, "MSG_DPERR_OUTOFMEMORY"},
    {0x80070057, "MSG_DPERR_INVALIDPARAMS"},
    {0x88770005, "DPERR_ALREADYINITIALIZED"},
    {0x8877000A, "Access to Group Players Denied"},
    {0x88770014, "DPERR_ACTIVEPLAYERS"},
    {0x8877001E, "DPERR_BUFFERTOOSMALL"},
    {0x88770028, "MSG_DPERR_CANTADDPLAYER"},
    {0x88770032, "MSG_DPERR_CANTCREATEGROUP"},
    {0x8877003C, "MSG_DPERR_CANTCREATEPLAYER"},
    {0x88770046, "MSG_DPERR_CANTCREATESESSION"},
    {0x88770050, "DPERR_CAPSNOTAVAILABLEYET"},
    {0x8877005A, "DPERR_EXCEPTION"},
    {0x88770078, "DPERR_INVALIDFLAGS"},
    {0x88770082, "DPERR_INVALIDOBJECT"},
    {0x88770096, "MSG_DPERR_INVALIDPLAYER"},
    {0x8877009B, "MSG_DPERR_INVALIDGROUP"},
    {0x887700A0, "DPERR_NOCAPS"},
    {0x887700AA, "MSG_DPERR_NOCONNECTION"},
    {0x887700BE, "MSG_DPERR_NOMESSAGES"},
    {0x887700C8, "DPERR_NONAMESERVERFOUND"},
    {0x887700D2, "MSG_DPERR_NOPLAYERS"},
    {0x887700DC, "MSG_DPERR_NOSESSIONS"},
    {0x887700E6, "DPERR_SENDTOOBIG"},
    {0x887700F0, "MSG_DPERR_TIMEOUT"},
    {0x887700FA, "MSG_DPERR_UNAVAILABLE"},
    {0x8877010E, "MSG_DPERR_BUSY"},
    {0x88770118, "DPERR_USERCANCEL"},
    {0x88770122, "DPERR_CANNOTCREATESERVER"},
    {0x8877012C, "MSG_DPERR_PLAYERLOST"},
    {0x88770136, "MSG_DPERR_SESSIONLOST"},
    {0x88770140, "MSG_DPERR_UNINITIALIZED"},
    {0x8877014A, "MSG_DPERR_NONEWPLAYERS"},
    {0x88770154, "MSG_DPERR_INVALIDPASSWORD"},
    {0x8877015E, "DPERR_CONNECTING"},
    {0x88770168, "MSG_DPERR_CONNECTIONLOST"},
    {0x88770172, "DPERR_UNKNOWNMESSAGE"},
    {0x8877017C, "DPERR_CANCELFAILED"},
    {0x88770186, "DPERR_INVALIDPRIORITY"},
    {0x88770190, "DPERR_NOTHANDLED"},
    {0x8877019A, "DPERR_CANCELLED"},
    {0x887701A4, "DPERR_ABORTED"},
    {0x887703E8, "DPERR_BUFFERTOOLARGE"},
    {0x887703F2, "DPERR_CANTCREATEPROCESS"},
    {0x887703FC, "DPERR_APPNOTSTARTED"},
    {0x88770406, "DPERR_INVALIDINTERFACE"},
    {0x88770410, "DPERR_NOSERVICEPROVIDER"},
    {0x8877041A, "DPERR_UNKNOWNAPPLICATION"},
    {0x8877042E, "DPERR_NOTLOBBIED"},
    {0x88770438, "DPERR_SERVICEPROVIDERLOADED"},
    {0x88770442, "DPERR_ALREADYREGISTERED"},
    {0x8877044C, "DPERR_NOTREGISTERED"},
    {0x887707D0, "DPERR_AUTHENTICATIONFAILED"},
    {0x887707DA, "DPERR_CANTLOADSSPI"},
    {0x887707E4, "DPERR_ENCRYPTIONFAILED"},
    {0x887707EE, "DPERR_SIGNFAILED"},
    {0x887707F8, "DPERR_CANTLOADSECURITYPACKAGE"},
    {0x88770802, "DPERR_ENCRYPTIONNOTSUPPORTED"},
    {0x8877080C, "DPERR_CANTLOADCAPI"},
    {0x88770816, "DPERR_NOTLOGGEDIN"},
    {0x88770820, "DPERR_LOGONDENIED"},
};

}  // namespace

// ---------------------------------------------------------------------------
// Handlers.

void qNetAddHandler(uint16_t type, qNetHandlerFn callback, int flags) {
  // A null callback is dropped here, which lets qNetDispatch call each entry unchecked. Duplicates
  // are kept: the same pair added twice is called twice per message, in the order of adding.
  if (callback) g_qNet.handlers.push_back(qNetHandler{type, callback, flags});
}

void qNetRemoveHandler(uint16_t type, qNetHandlerFn callback) {
  // Type and callback must both match; flags are not compared. Duplicates of the pair all go in
  // one call.
  std::erase_if(g_qNet.handlers, [&](const qNetHandler& h) { return h.type == type && h.callback == callback; });
}

void qNetDispatch(uint32_t sender, const uint8_t* message, uint32_t size) {
  // The header can only be read once the size is known to cover it. Handlers receive the whole
  // message, header included, with the size the caller gave.
  if (!message || size < QNET_HEADER_SIZE) return;
  uint16_t type = qNetReadHeader(message).type;
  // A handler may add or remove handlers; this message goes to the list as it was.
  std::vector<qNetHandler> handlers = g_qNet.handlers;
  // Because the copy is walked, a handler removed by an earlier one still gets this message, and
  // one added now first sees the next. Whatever a callback relies on must stay valid until the
  // loop ends.
  for (const qNetHandler& h : handlers)
    if (h.type == type) h.callback(sender, message, size);
}

void qNetClearHandlers() { g_qNet.handlers.clear(); }

// Shows text by handing a QNET_MSG_TEXT message straight to the local handlers, with the local
// player as sender; nothing goes to the service. Null text is sent as an empty string.
void qNetPostText(const char* text) {
  const char* t = text ? text : "";
  // Longer text is cut so that header, text and the closing zero fit in PLAT_NET_MAX_MESSAGE. "Hi"
  // gives length 2 and a message of QNET_HEADER_SIZE + 3 bytes.
  size_t length = std::min<size_t>(std::strlen(t), PLAT_NET_MAX_MESSAGE - QNET_HEADER_SIZE - 1);
  uint32_t size = static_cast<uint32_t>(length + QNET_HEADER_SIZE + 1);
  std::vector<uint8_t> message(size);
  uint32_t local = qNetGetLocalPlayerId();
  qNetWriteHeader(message.data(), NetMsgHeader{QNET_MSG_TEXT, static_cast<uint16_t>(size), local});
  std::memcpy(&message[QNET_HEADER_SIZE], t, length);
  message[size - 1] = 0;
  qNetDispatch(local, message.data(), size);
}

// ---------------------------------------------------------------------------
// Connection settings.

qNetConnectionSettings::qNetConnectionSettings(qNetConnection* entry) : m_entry(entry) {}

// Disconnect also clears g_qNet.settings if it points here, so no pointer to a deleted object
// stays behind.
qNetConnectionSettings::~qNetConnectionSettings() { Disconnect(); }

// Opens the connection on a fresh endpoint, so whatever the old one had open is gone even when
// this attempt fails. Only success makes this object the current settings and marks it connected;
// a failure is logged and also posted to the text handlers.
bool qNetConnectionSettings::ConnectWith(const void* connection, uint32_t size) {
  qNetRecreateInterface();
  uint32_t r = platNetInitializeConnection(g_qNet.dp, connection, size);
  if (r != PLAT_NET_OK) {
    qNetReportError(r, __LINE__);
    qNetPostText(qNetErrorText(r));
    return false;
  }
  g_qNet.settings = this;
  m_connected = 1;
  return true;
}

// Connecting twice is harmless: the second call returns true and ignores its argument. Otherwise
// the data comes either from the entry as stored or from an address built out of the values set on
// this object.
bool qNetConnectionSettings::Connect(bool useEntryData) {
  if (m_connected) return true;
  if (!g_qNet.initialized || !m_entry) return false;
  if (useEntryData)
    return ConnectWith(m_entry->connection.data(), static_cast<uint32_t>(m_entry->connection.size()));
  if (!BuildAddress()) return false;
  return ConnectWith(m_address.data(), static_cast<uint32_t>(m_address.size()));
}

// A session that is open stays open: the lobby screen deletes its settings when
// it is left for the game it has just hosted or joined.
void qNetConnectionSettings::Disconnect() {
  // Must come first: it does nothing once m_connected is 0 or g_qNet.settings no longer points
  // here, and both are reset below.
  StopEnumSessions();
  bool current = g_qNet.settings == this;
  if (current) g_qNet.settings = nullptr;
  m_connected = 0;
  m_address.clear();
  // Settings that are not the current ones leave the endpoint alone, since it may carry another
  // object's connection.
  if (current && g_qNet.initialized && !g_qNet.inSession) qNetRecreateInterface();
}

// The setters do nothing in the base, so a caller may set a host or phone number without knowing
// which kind of connection it holds.
void qNetConnectionSettings::SetHost(const char*) {}
void qNetConnectionSettings::SetModemName(const char*) {}
void qNetConnectionSettings::SetPhoneNumber(const char*) {}
const PlatNetAddressElement* qNetConnectionSettings::GetAddressElements() { return nullptr; }
int qNetConnectionSettings::GetElementCount() { return 0; }

// Asks twice: the first call has no buffer and must answer "too small" while filling in the size,
// and the second writes the address. Any other first answer counts as failure. m_address is
// replaced only at the end, so a failed build keeps the old one. The result is binary and is
// passed on with its size, not as a C string.
bool qNetConnectionSettings::BuildAddress() {
  const PlatNetAddressElement* elements = GetAddressElements();
  int count = GetElementCount();
  if (!elements || count <= 0) return false;
  uint32_t size = 0;
  if (platNetCreateCompoundAddress(elements, count, nullptr, &size) != PLAT_NET_ERR_BUFFERTOOSMALL) return false;
  std::string address(size, '\0');
  if (platNetCreateCompoundAddress(elements, count, address.data(), &size) != PLAT_NET_OK) return false;
  m_address = std::move(address);
  return true;
}

// Only an asynchronous enumeration has to be stopped, and only by the settings that own the
// current connection. False can therefore mean that there was nothing to stop.
bool qNetConnectionSettings::StopEnumSessions() {
  if (!m_connected || !(m_enumFlags & PLAT_NET_ENUM_ASYNC) || g_qNet.settings != this || !g_qNet.dp) return false;
  return platNetEnumSessions(g_qNet.dp, nullptr, 0, nullptr, nullptr, PLAT_NET_ENUM_STOPASYNC) == PLAT_NET_OK;
}

// Address elements hold pointers, not data, so the provider GUIDs need storage that outlives the
// call. Each constructor writes the same bytes, which lets all objects of a type share one buffer.
static uint8_t s_spTcpIp[16];
static uint8_t s_spModem[16];

qNetTcpIpSettings::qNetTcpIpSettings(qNetConnection* entry) : qNetConnectionSettings(entry) {
  // The ASYNC flag is what lets StopEnumSessions act for this type.
  m_enumFlags |= PLAT_NET_ENUM_ASYNC | PLAT_NET_ENUM_RETURNSTATUS;
  PutGuid(s_spTcpIp, PLAT_NET_SP_TCPIP);
}

void qNetTcpIpSettings::SetHost(const char* host) {
  // Null and empty differ: null means no host was set and makes BuildAddress fail, while an empty
  // string counts as a host.
  m_hasHost = host != nullptr;
  m_host = host ? host : "";
}

const PlatNetAddressElement* qNetTcpIpSettings::GetAddressElements() {
  m_elements[0] = PlatNetAddressElement{PLAT_NET_ADDR_SP, sizeof s_spTcpIp, s_spTcpIp};
  // The size includes the closing zero, so a host of 4 characters gives 5. The element borrows
  // m_host's text and is valid only until the next SetHost.
  m_elements[1] = PlatNetAddressElement{PLAT_NET_ADDR_INET, static_cast<uint32_t>(m_host.size() + 1), m_host.c_str()};
  return m_elements;
}

int qNetTcpIpSettings::GetElementCount() { return 2; }

bool qNetTcpIpSettings::BuildAddress() { return m_hasHost && qNetConnectionSettings::BuildAddress(); }

qNetIpxSettings::qNetIpxSettings(qNetConnection* entry) : qNetConnectionSettings(entry) {
  m_enumFlags |= PLAT_NET_ENUM_RETURNSTATUS;
}

// Ignores the argument and uses the entry's stored data, so no address is built.
bool qNetIpxSettings::Connect(bool) { return qNetConnectionSettings::Connect(true); }

qNetPlainSettings::qNetPlainSettings(qNetConnection* entry) : qNetConnectionSettings(entry) {}

qNetModemSettings::qNetModemSettings(qNetConnection* entry) : qNetConnectionSettings(entry) {
  m_enumFlags |= PLAT_NET_ENUM_RETURNSTATUS | PLAT_NET_ENUM_ALL;
  PutGuid(s_spModem, PLAT_NET_SP_MODEM);
}

// The test for an existing connection comes first to avoid opening a scratch endpoint for nothing.
// ListModems also requires a modem name, so SetModemName must be called before Connect even when
// the entry's data is used.
bool qNetModemSettings::Connect(bool useEntryData) {
  if (m_connected) return true;
  if (!ListModems()) return false;
  return qNetConnectionSettings::Connect(useEntryData);
}

void qNetModemSettings::SetModemName(const char* name) {
  m_hasModem = name != nullptr;
  m_modemName = name ? name : "";
}

void qNetModemSettings::SetPhoneNumber(const char* number) { m_phoneNumber = number ? number : ""; }

const PlatNetAddressElement* qNetModemSettings::GetAddressElements() {
  m_elements[0] = PlatNetAddressElement{PLAT_NET_ADDR_SP, sizeof s_spModem, s_spModem};
  m_elements[1] = PlatNetAddressElement{PLAT_NET_ADDR_MODEM, static_cast<uint32_t>(m_modemName.size() + 1),
                                        m_modemName.c_str()};
  m_elements[2] = PlatNetAddressElement{PLAT_NET_ADDR_PHONE, static_cast<uint32_t>(m_phoneNumber.size() + 1),
                                        m_phoneNumber.c_str()};
  return m_elements;
}

// Must match the number of elements GetAddressElements fills in.
int qNetModemSettings::GetElementCount() { return 3; }

bool qNetModemSettings::BuildAddress() { return m_hasModem && qNetConnectionSettings::BuildAddress(); }

// The modems come from a scratch endpoint opened on the modem provider; where
// the provider cannot be opened there are none, and the user is told why.
bool qNetModemSettings::ListModems() {
  if (!m_entry) return false;
  PlatNet* probe = platNetCreate(0);
  uint32_t r = platNetInitializeConnection(probe, m_entry->connection.data(),
                                           static_cast<uint32_t>(m_entry->connection.size()));
  // Released before the result is looked at, so both outcomes free it. g_qNet.dp is not touched by
  // the probe.
  platNetRelease(probe);
  if (r != PLAT_NET_OK) {
    qNetReportError(r, __LINE__);
    qNetPostText(qNetErrorText(r));
    return false;
  }
  return m_hasModem;
}

// The caller owns the result and deletes it. The entry is only borrowed and is read again when
// connecting, so it must outlive the settings. A null entry or an unlisted kind gives null.
qNetConnectionSettings* qNetCreateConnectionSettings(qNetConnection* entry) {
  if (!entry) return nullptr;
  switch (entry->kind) {
    case QNET_MODEM: return new qNetModemSettings(entry);
    case QNET_IPX: return new qNetIpxSettings(entry);
    case QNET_TCPIP: return new qNetTcpIpSettings(entry);
    case QNET_PLAIN: return new qNetPlainSettings(entry);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Lobby.

bool qNetLobbyCreate(CWinApp*) {
  PlatNetLobby* lobby = platNetLobbyCreate();
  if (!lobby) return false;
  PlatNetLobbySettings settings{};
  // Only "not lobbied" is taken as a no; the settings themselves are dropped, as qNetLobbyConnect
  // reads them again.
  if (platNetLobbyGetConnectionSettings(lobby, &settings) == PLAT_NET_ERR_NOTLOBBIED) {
    platNetLobbyRelease(lobby);
    return false;
  }
  // The old lobby is let go only after the new one has passed, so a failed probe leaves
  // g_qNet.lobby as it was.
  if (g_qNet.lobby) platNetLobbyRelease(g_qNet.lobby);
  g_qNet.lobby = lobby;
  return true;
}

static bool LobbyFailed() {
  platMessageBox(nullptr, "Failed to connect to the lobby.", "Network Error", PLAT_MB_OK | PLAT_MB_ICONERROR);
  return false;
}

bool qNetLobbyConnect(const qNetGuid* application) {
  g_qNet.initialized = true;
  if (!g_qNet.lobby) g_qNet.lobby = platNetLobbyCreate();
  PlatNetLobbySettings& settings = g_qNet.lobbySettings;
  if (!g_qNet.lobby || platNetLobbyGetConnectionSettings(g_qNet.lobby, &settings) != PLAT_NET_OK) return LobbyFailed();
  // The names arrive in fixed arrays, so they are terminated before being read as strings here and
  // in qNetLobbyGetPlayerName.
  settings.session.name[QNET_NAME_SIZE - 1] = '\0';
  settings.playerName[QNET_NAME_SIZE - 1] = '\0';
  g_qNet.application = application ? *application : settings.session.application;
  g_qNet.session.desc = settings.session;
  g_qNet.session.name = settings.session.name;
  std::snprintf(g_qNet.sessionName, sizeof g_qNet.sessionName, "%s", settings.session.name);
  // Only the host sets session flags. They replace the old ones and must be written back before
  // platNetLobbyConnect to have effect.
  if (settings.flags & PLAT_NET_LOBBY_HOST) {
    settings.session.flags = PLAT_NET_SESSION_MIGRATEHOST | PLAT_NET_SESSION_KEEPALIVE;
    platNetLobbySetConnectionSettings(g_qNet.lobby, &settings);
  }
  PlatNet* dp = nullptr;
  if (platNetLobbyConnect(g_qNet.lobby, &dp) != PLAT_NET_OK || !dp) return LobbyFailed();
  // The former endpoint is released only once the new one is in hand, so a failed connect leaves
  // it in place.
  if (g_qNet.dp) platNetRelease(g_qNet.dp);
  g_qNet.dp = dp;
  g_qNet.inSession = true;
  g_qNet.lobbyConnected = true;
  // Drops all earlier handlers, then restores those for the slot messages, which the clear removed
  // too. Callers add their own handlers after this function, not before.
  qNetClearHandlers();
  qNetRegisterSlotHandlers();
  return true;
}

// The cast selects the GUID overload; a bare nullptr would fit both. Null means the application
// GUID is taken from the lobby's session.
bool qNetLobbyConnect(CWinApp*) { return qNetLobbyConnect(static_cast<const qNetGuid*>(nullptr)); }

bool qNetLobbySetProperty(uint32_t value) {
  static const qNetGuid kProperty = {0xBDD4B95F, 0xD35C, 0x11D0, {0xB6, 0x25, 0x00, 0xC0, 0x4F, 0xC3, 0x3E, 0xA1}};
  if (!g_qNet.lobby) return false;
  // Fills 48 bytes: two integers at 0 and 4, the player GUID at 8, the property GUID at 24, the
  // value's length at 40 and the value at 44. The zeroed array supplies the player GUID.
  uint8_t message[48] = {};
  qbytes::PutU32(message, 5);        // set property
  qbytes::PutU32(message + 4, 0);    // request id
  PutGuid(message + 24, kProperty);  // after the zero player GUID
  qbytes::PutU32(message + 40, 4);
  qbytes::PutU32(message + 44, value);
  return platNetLobbySendMessage(g_qNet.lobby, message, sizeof message) == PLAT_NET_OK;
}

// Null until qNetLobbyConnect has succeeded. The text belongs to the module state, so the caller
// must not free it.
const char* qNetLobbyGetPlayerName() { return g_qNet.lobbyConnected ? g_qNet.lobbySettings.playerName : nullptr; }

// ---------------------------------------------------------------------------
// Errors.

int qNetReportError(uint32_t result, int line) {
  if (result == PLAT_NET_OK) return 1;
  std::fprintf(stderr, "net: DirectPlay Error (0x%08x)[%s]\n", result, qNetErrorText(result));
  qTraceSink(0x400, __FILE__, line, "DirectPlay Error (0x%08x)[%s]", result, qNetErrorText(result));
  return 0;
}

const char* qNetErrorText(uint32_t result) {
  // Success has no row in the table and is answered first, without localization.
  if (result == PLAT_NET_OK) return "DP_OK";
  for (const ErrorKey& e : kErrorKeys)
    if (e.result == result) return qUtlLocText(e.key);
  return qUtlLocText("MSG_DPERR_UNKNOWN");
}

// libFuzzer target: the network layer's receive side on arbitrary messages.
// The layer hosts a session on loopback with its player "host"; each input is
// a run of messages, each {u8 sender, u16 size, bytes}: sender % 4 is 0 for
// the service (a system message, padded or cut to its size unless the top bit
// asks for the bytes as they are), 1 for the host's own player, else another
// player. They go through the layer's check and dispatch as the pump hands
// them over, to handlers of every message type and the layer's slot handlers.
// Afterwards the slot tables may hold only ids the layer knows, and the
// records are put back as they were.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "free_port.h"
#include "qNetwork.h"
#include "qnet_internal.h"

namespace {

// A broken expectation is a finding: it names its line and stops the run.
#define Check(condition) CheckAt((condition), __LINE__)
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: expectation broken\n", __FILE__, line);
  std::abort();
}

using nettest::FreePort;

// A handler as the game's would be: it reads the whole message it is given.
int Read(uint32_t, const uint8_t* message, uint32_t size) {
  Check(size >= QNET_HEADER_SIZE);
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + message[i]);
  return 1;
}

qNetPlayer g_hostRecord;

void HostSession() {
  setenv("VXA_NET_PORT", std::to_string(FreePort()).c_str(), 1);
  qNetInit(&g_qNetAppGuid);
  for (uint16_t type = 0; type < 64; ++type) qNetAddHandler(type, Read, 0);
  Check(qNetEnumConnections() == 3);
  int count = 0;
  qNetConnection* list = qNetGetConnections(&count);
  qNetConnection* tcpip = nullptr;
  for (int i = 0; i < count; ++i)
    if (list[i].kind == QNET_TCPIP) tcpip = &list[i];
  Check(tcpip != nullptr);
  qNetConnectionSettings* settings = qNetCreateConnectionSettings(tcpip);
  Check(settings->Connect(true));
  qNetSessionSettings session{};
  std::snprintf(session.name, sizeof session.name, "Fuzz");
  session.maxPlayers = 8;
  Check(qNetHostSession(&session) != nullptr);
  qNetPlayer* host = qNetCreatePlayer("host");
  Check(host != nullptr && qNetIsHost());
  g_hostRecord = *host;
}

// The records as HostSession left them: the host's player alone, no groups.
void Restore() {
  g_qNet.players.clear();
  g_qNet.players.push_back(std::make_unique<qNetPlayer>(g_hostRecord));
  g_qNet.localPlayer = g_qNet.players.back().get();
  g_qNet.groups.clear();
  g_qNet.playerCount = 1;
  std::memset(g_qNet.playerSlots, 0, sizeof g_qNet.playerSlots);
  std::memset(g_qNet.teamSlots, 0, sizeof g_qNet.teamSlots);
  g_qNet.playerSlots[g_hostRecord.slot] = 1;
}

void CheckSlots() {
  for (uint32_t group : g_qNet.teamSlots)
    Check(group == 0 || qNetFindGroupRecord(group) != nullptr);
  for (const auto& p : g_qNet.players) Check(!p->team || qNetFindGroupRecord(p->team->id) == p->team);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (HostSession(), true);
  (void)started;
  size_t pos = 0;
  std::vector<uint8_t> message;
  while (size - pos >= 3) {
    uint8_t who = data[pos];
    size_t length = std::min<size_t>(data[pos + 1] | (data[pos + 2] << 8), size - pos - 3);
    pos += 3;
    message.assign(data + pos, data + pos + length);
    pos += length;
    uint32_t from = 0;
    switch (who % 4) {
      case 0: from = PLAT_NET_ID_SYSTEM; break;
      case 1: from = g_hostRecord.id; break;
      default: from = 0x20000u + (who >> 2); break;
    }
    if (from == PLAT_NET_ID_SYSTEM && !(who & 0x80)) message.resize(sizeof(PlatNetSystemMessage));
    if (message.empty()) continue;
    qNetHandleReceived(from, message.data(), static_cast<uint32_t>(message.size()));
    CheckSlots();
  }
  Restore();
  return 0;
}

// libFuzzer target: a hosting endpoint of the session service, over loopback,
// fed arbitrary bytes by hand-made clients. Every input gets a new session
// (host player "leader" 0x10001 in group "Red" 0x10002, so the ids a client
// makes are known) and up to two raw connections. The first byte's bits:
//   0  the first client sends a valid handshake before the input;
//   1  a second client joins first with a valid handshake, makes its player
//      "wing" (0x10003) and then only listens, so that messages and changes
//      are relayed to another connection;
//   2  the input goes out a few bytes at a time;
//   3  the input is also sent to the query port as a datagram.
// The host must carry on: the session and its host player stay as they were.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "free_port.h"
#include "plat_net.h"
#include "plat_net_wire.h"

using namespace netwire;

namespace {

const PlatNetGuid kApp = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// A broken expectation is a finding: it names its line and stops the run.
#define Check(condition) CheckAt((condition), __LINE__)
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: expectation broken\n", __FILE__, line);
  std::abort();
}

using nettest::FreePort;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A connection to the host. A loopback connect can fail for a moment while
// earlier connections linger; it is tried again, and a host that still takes
// none has stopped listening.
int Connect(uint16_t port) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    std::fprintf(stderr, "fuzz_net_host: connect failed (%s), trying again\n", std::strerror(errno));
    close(fd);
    usleep(10000);
  }
  return -1;
}

void SendAll(int fd, const std::string& bytes, size_t step) {
  for (size_t pos = 0; pos < bytes.size(); pos += step) {
    size_t n = std::min(step, bytes.size() - pos);
    if (send(fd, bytes.data() + pos, n, MSG_NOSIGNAL) < 0) return;  // the host may hang up early
  }
}

// Reads what the host sent; true once it has closed the connection.
bool Drained(int fd) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    ssize_t k = recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return true;
  }
}

PlatNet* OpenHost(uint16_t port) {
  PlatNet* n = platNetCreate(port);
  uint8_t sp[16];
  Writer g;
  g.Guid(PLAT_NET_SP_TCPIP);
  std::copy(g.b.begin(), g.b.end(), sp);
  PlatNetAddressElement element{PLAT_NET_ADDR_SP, sizeof sp, sp};
  char address[64];
  uint32_t size = sizeof address;
  Check(platNetCreateCompoundAddress(&element, 1, address, &size) == PLAT_NET_OK);
  Check(platNetInitializeConnection(n, address, size) == PLAT_NET_OK);
  PlatNetSessionDesc d{};
  d.flags = PLAT_NET_SESSION_KEEPALIVE;
  d.application = kApp;
  d.maxPlayers = 8;
  Check(platNetOpen(n, &d, PLAT_NET_OPEN_CREATE) == PLAT_NET_OK);
  uint32_t player = 0, group = 0;
  Check(platNetCreatePlayer(n, &player, "leader", "leader") == PLAT_NET_OK && player == 0x10001);
  Check(platNetCreateGroup(n, &group, "Red", "Red") == PLAT_NET_OK && group == 0x10002);
  Check(platNetAddPlayerToGroup(n, group, player) == PLAT_NET_OK);
  return n;
}

std::string ValidHello(PlatNet* host) {
  PlatNetSessionDesc d{};
  platNetGetSessionDesc(host, &d);
  return FrameBytes(F_HELLO, HelloBody(Hello{kVersion, kApp, d.instance}));
}

// The program's side of the host: takes what the service queued.
void Receive(PlatNet* host) {
  static std::vector<uint8_t> buffer(PLAT_NET_MAX_MESSAGE + 1024);
  for (int i = 0; i < 10000; ++i) {
    uint32_t from = 0, to = 0, size = static_cast<uint32_t>(buffer.size());
    if (platNetReceive(host, &from, &to, buffer.data(), &size) != PLAT_NET_OK) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t port = FreePort();
  if (port == 0) std::abort();
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  PlatNet* host = OpenHost(port);
  std::string hello = ValidHello(host);
  int listener = -1;
  if (flags & 2) {
    listener = Connect(port);
    Check(listener >= 0);
    Op wing;
    wing.kind = OP_CREATE_PLAYER;
    wing.shortName = wing.longName = "wing";
    std::string join = hello + FrameBytes(F_REQUEST, RequestBody(1, wing));
    SendAll(listener, join, join.size());
    for (int i = 0; i < 200 && !Drained(listener); ++i) {
      platNetPoll(host, 1);
      PlatNetCaps caps{};
      if (platNetGetPlayerCaps(host, 0x10003, &caps) == PLAT_NET_OK) break;
    }
  }
  int client = Connect(port);
  Check(client >= 0);
  SendAll(client, (flags & 1) ? hello + input : input, (flags & 4) ? 3 : 65536);
  shutdown(client, SHUT_WR);
  if (flags & 8) {
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback(port);
    sendto(udp, input.data(), input.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(udp);
  }

  bool closed = false;
  for (int i = 0; i < 2000 && !closed; ++i) {
    platNetPoll(host, 1);
    Receive(host);
    if (listener >= 0) Drained(listener);
    closed = Drained(client);
  }
  close(client);
  for (int i = 0; i < 5; ++i) {
    platNetPoll(host, 0);
    Receive(host);
  }

  // The host's own player and group survive whatever the clients sent.
  PlatNetCaps caps{};
  Check(platNetIsHost(host));
  Check(platNetGetPlayerCaps(host, 0x10001, &caps) == PLAT_NET_OK && (caps.flags & PLAT_NET_CAPS_ISHOST));
  uint32_t dataSize = 0;
  Check(platNetGetPlayerData(host, 0x10001, nullptr, &dataSize) == PLAT_NET_ERR_BUFFERTOOSMALL && dataSize == 0);

  if (listener >= 0) close(listener);
  platNetRelease(host);
  return 0;
}

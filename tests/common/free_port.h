// A loopback port for a test's sessions: free for both TCP and UDP at the
// time of the call. It is drawn at random below the system's ephemeral range,
// so that the ports the system hands out to other sockets of test programs
// running side by side (for their outgoing connections and datagrams) never
// take it before the test binds it.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>

namespace nettest {

// True when both a TCP and a UDP socket can be bound to the port now.
inline bool PortBindsBoth(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  bool ok = true;
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    const int fd = socket(AF_INET, type, 0);
    ok = ok && fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
  }
  return ok;
}

// 0 when none of the ports tried is free.
inline uint16_t FreePort() {
  static std::mt19937 rng(static_cast<unsigned>(getpid()) * 2654435761u ^
                          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = static_cast<uint16_t>(20000 + rng() % 12700);
    if (PortBindsBoth(port)) return port;
  }
  return 0;
}

}  // namespace nettest

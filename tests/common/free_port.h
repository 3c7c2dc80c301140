// A loopback port for a test's sessions: one the system hands out as free for
// both TCP and UDP at the time of the call, so that test programs running side
// by side never share one.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace nettest {

// 0 when the system hands out none.
inline uint16_t FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close(tcp);
      continue;
    }
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    bool ok = bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ntohs(a.sin_port) >= 1024;
    close(udp);
    close(tcp);
    if (ok) return ntohs(a.sin_port);
  }
  return 0;
}

}  // namespace nettest

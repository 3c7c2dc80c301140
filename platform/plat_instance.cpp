// Single instance through a lock file and a local socket per window class.
#include "plat_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "plat_window.h"

namespace {

struct Claim {
  int lockFd = -1;
  int listenFd = -1;
  std::string socketPath;
};
std::map<std::string, Claim> s_claims;

std::string RuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = (xdg && *xdg) ? xdg : "/tmp/draxil-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

std::string SafeName(const char* className) {
  std::string n;
  for (const char* p = className; p && *p; ++p)
    n += (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-') ? *p : '_';
  return n.empty() ? "window" : n;
}

std::string LockPath(const char* cls) { return RuntimeDir() + "/" + SafeName(cls) + ".lock"; }
std::string SocketPath(const char* cls) { return RuntimeDir() + "/" + SafeName(cls) + ".sock"; }

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

// Sends one request line and waits briefly for the answer.
bool Request(const char* cls, const char* what) {
  sockaddr_un addr;
  if (!FillAddress(SocketPath(cls), &addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string line = std::string(what) + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      pollfd p{fd, POLLIN, 0};
      char reply[8] = {};
      ok = ::poll(&p, 1, 2000) == 1 && ::recv(fd, reply, sizeof reply - 1, 0) > 0 &&
           std::strncmp(reply, "ok", 2) == 0;
    }
  }
  ::close(fd);
  return ok;
}

void Serve(int client) {
  pollfd p{client, POLLIN, 0};
  char buf[64] = {};
  ssize_t n = ::poll(&p, 1, 200) == 1 ? ::recv(client, buf, sizeof buf - 1, 0) : -1;
  if (n > 0) {
    PlatWindow* w = platWindowMain();
    bool known = true;
    if (std::strncmp(buf, "activate", 8) == 0) {
      std::fprintf(stderr, "instance: another start brought the window forward\n");
      if (w) platWindowRaise(w);
    } else if (std::strncmp(buf, "close", 5) == 0) {
      std::fprintf(stderr, "instance: another start asked the window to close\n");
      if (w) platMsgPost(w, PLAT_MSG_CLOSE, 0, 0);
    } else {
      known = false;
    }
    std::fflush(stderr);
    const char* reply = known ? "ok\n" : "no\n";
    ::send(client, reply, std::strlen(reply), MSG_NOSIGNAL);
  }
  ::close(client);
}

}  // namespace

bool platInstanceClaim(const char* className) {
  if (!className) return false;
  if (s_claims.count(className)) return true;
  Claim c;
  c.lockFd = ::open(LockPath(className).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (c.lockFd < 0) return false;
  if (::flock(c.lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(c.lockFd);
    return false;
  }
  c.socketPath = SocketPath(className);
  sockaddr_un addr;
  if (FillAddress(c.socketPath, &addr)) {
    ::unlink(c.socketPath.c_str());
    c.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.listenFd >= 0 && (::bind(c.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                            ::listen(c.listenFd, 4) != 0)) {
      ::close(c.listenFd);
      c.listenFd = -1;
    }
  }
  s_claims[className] = c;
  return true;
}

void platInstanceRelease(const char* className) {
  if (!className) return;
  auto it = s_claims.find(className);
  if (it == s_claims.end()) return;
  if (it->second.listenFd >= 0) {
    ::close(it->second.listenFd);
    ::unlink(it->second.socketPath.c_str());
  }
  ::close(it->second.lockFd);
  s_claims.erase(it);
}

int platInstanceFind(const char* className) {
  if (!className) return 0;
  if (s_claims.count(className)) return 0;  // our own claim is not another instance
  int fd = ::open(LockPath(className).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  int held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

bool platInstanceActivate(const char* className) { return Request(className, "activate"); }
bool platInstanceClose(const char* className) { return Request(className, "close"); }

void platInstancePoll() {
  for (auto& [name, c] : s_claims) {
    if (c.listenFd < 0) continue;
    for (;;) {
      int client = ::accept4(c.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) break;
      Serve(client);
    }
  }
}

// Single instance through a lock file and a local socket per window class. A
// watcher thread per claim sleeps in poll() on the socket and wakes the main
// thread's message wait when another start knocks, so the queue only accepts
// when there is a connection to take.
#include "plat_instance.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plat_window.h"

namespace {

// What the watcher and the main thread share: the watcher raises `knocked`
// and waits until the main thread has taken the connections.
struct Watch {
  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  std::atomic<bool> knocked{false};
  std::mutex mutex;
  std::condition_variable served;
  bool stopping = false;
  std::atomic<bool> exited{false};  // the watcher has ended (stopped, or the socket failed)
};

struct Claim {
  int lockFd = -1;
  int listenFd = -1;
  std::string socketPath;
  std::shared_ptr<Watch> watch;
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
      // The running instance answers between its frames; a movie playing at
      // its start can keep it from that for several seconds.
      ok = ::poll(&p, 1, 10000) == 1 && ::recv(fd, reply, sizeof reply - 1, 0) > 0 &&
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

void WakeMainThread() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

void Watching(Watch* w) {
  for (;;) {
    pollfd p[2] = {{w->listenFd, POLLIN, 0}, {w->stopPipe[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // the queue's accept serves the socket from now on
    }
    if (p[1].revents || (p[0].revents & (POLLERR | POLLNVAL))) return;
    if (!(p[0].revents & POLLIN)) continue;
    w->knocked = true;
    WakeMainThread();
    std::unique_lock<std::mutex> lock(w->mutex);
    w->served.wait(lock, [w] { return !w->knocked || w->stopping; });
    if (w->stopping) return;
  }
}

// The thread holds its own reference, so a process ending with the claim
// still held leaves the thread nothing freed to touch.
void WatchSocket(std::shared_ptr<Watch> w) {
  Watching(w.get());
  std::lock_guard<std::mutex> lock(w->mutex);
  w->exited = true;
  w->served.notify_all();
}

std::shared_ptr<Watch> StartWatch(int listenFd) {
  auto w = std::make_shared<Watch>();
  w->listenFd = listenFd;
  if (::pipe2(w->stopPipe, O_CLOEXEC) != 0) return nullptr;
  try {
    std::thread(WatchSocket, w).detach();
  } catch (...) {
    ::close(w->stopPipe[0]);
    ::close(w->stopPipe[1]);
    return nullptr;
  }
  return w;
}

void StopWatch(Watch& w) {
  const char byte = 0;
  std::unique_lock<std::mutex> lock(w.mutex);
  w.stopping = true;
  w.served.notify_all();
  if (::write(w.stopPipe[1], &byte, 1) == 1) w.served.wait(lock, [&w] { return w.exited.load(); });
  lock.unlock();
  ::close(w.stopPipe[0]);
  ::close(w.stopPipe[1]);
}

void Accept(int listenFd) {
  for (;;) {
    int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    Serve(client);
  }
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
  // Without a watcher (or once it has ended) the socket is still served, by an
  // accept on every look at the queue.
  if (c.listenFd >= 0) c.watch = StartWatch(c.listenFd);
  s_claims[className] = c;
  return true;
}

void platInstanceRelease(const char* className) {
  if (!className) return;
  auto it = s_claims.find(className);
  if (it == s_claims.end()) return;
  if (it->second.watch) StopWatch(*it->second.watch);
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
    Watch* w = c.watch.get();
    if (!w || w->exited) {
      Accept(c.listenFd);
      continue;
    }
    if (!w->knocked) continue;
    Accept(c.listenFd);
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      w->knocked = false;
    }
    w->served.notify_all();
  }
}

// A virtual X display (Xvfb) of the test's own, on the first free display
// number, for tests of what the program does on a real display server.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace displaytest {

class VirtualDisplay {
public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: a server whose last client leaves starts over, and a program that
    // connects meanwhile (after its start-up device check, or this object's own
    // probe, closed a connection) is turned away.
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char number[16] = {};
    if (m_pid > 0 && ::poll(&p, 1, kStartMs) == 1 && ::read(fds[0], number, sizeof number - 1) > 0)
      m_name = ":" + std::to_string(std::atoi(number));
    ::close(fds[0]);
    if (!m_name.empty() && !Accepts(std::atoi(number))) m_name.clear();
  }
  ~VirtualDisplay() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  const std::string& Name() const { return m_name; }

private:
  // A loaded machine can take many seconds to start a server (it compiles its
  // keymap in a child process); a test waits for it rather than run without one.
  static constexpr int kStartMs = 60000;

  // Waits until the server takes connections on its local socket.
  static bool Accepts(int display) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
    for (int tries = 0; tries < kStartMs / 50; ++tries) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (fd >= 0) ::close(fd);
      if (ok) return true;
      ::usleep(50000);
    }
    return false;
  }

  pid_t m_pid = -1;
  std::string m_name;
};

}  // namespace displaytest

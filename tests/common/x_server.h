// A private X server (Xvfb) for tests that need a real display, on the first
// free display number from one derived from the process id; stopped with the object.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace testx {

class XServer {
 public:
  // screen: the server's screen as Xvfb takes it, width x height x depth.
  explicit XServer(const std::string& screen = "800x600x24") {
    for (int n = 90 + getpid() % 300, tries = 0; tries < 20 && m_pid < 0; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      std::string display = ":" + std::to_string(n);
      // -noreset: a server whose last client leaves starts over, and a program that
      // connects meanwhile (after its start-up device check closed its own
      // connection) is turned away.
      const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset", nullptr};
      pid_t pid = -1;
      if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
      bool exited = false;
      // A loaded machine can take many seconds to start a server.
      for (int i = 0; i < 6000 && !std::filesystem::exists(socket); ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
          exited = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Another test's server may have taken the number meanwhile: its socket is
      // there, but the lock names that server, and ours gives up.
      if (exited || !std::filesystem::exists(socket) || LockOwner(n) != pid) {
        if (!exited) {
          kill(pid, SIGTERM);
          waitpid(pid, nullptr, 0);
        }
        continue;
      }
      m_pid = pid;
      m_display = display;
    }
  }
  ~XServer() {
    if (m_pid < 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  const std::string& Display() const { return m_display; }

 private:
  // The process that holds the display's lock file, which Xvfb writes before its socket.
  static pid_t LockOwner(int n) {
    std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
    long owner = -1;
    lock >> owner;
    return static_cast<pid_t>(owner);
  }

  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace testx

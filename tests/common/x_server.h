// A private X server (Xvfb) for tests that need a real display, on the first
// free display number from one derived from the process id; stopped with the object.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace testx {

class XServer {
 public:
  XServer() {
    for (int n = 90 + getpid() % 300, tries = 0; tries < 20 && m_pid < 0; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      std::string display = ":" + std::to_string(n);
      const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr};
      pid_t pid = -1;
      if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
      for (int i = 0; i < 500 && !std::filesystem::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!std::filesystem::exists(socket)) {  // taken meanwhile, or the server did not start
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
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
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace testx

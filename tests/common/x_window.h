// What a real X display shows of the program: a window manager on the test's
// own display, and the picture of a process's window read back from the X
// server (what the player sees, not what the program dumped).
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "plat_bitmap.h"

extern char** environ;

namespace xwindow {

// A window manager (openbox) managing the display until the object ends;
// Running() is false when it could not start.
class WindowManager {
public:
  explicit WindowManager(const std::string& display) {
    // A server that has just started may still refuse a client now and then;
    // the manager is started again when it gave up for that reason.
    for (int tries = 0; tries < 5 && m_pid < 0; ++tries) {
      if (!WaitForServer(display)) continue;
      Spawn(display);
      if (m_pid > 0 && !WaitUntilManaged(display)) Stop();
    }
  }
  ~WindowManager() { Stop(); }
  bool Running() const { return m_pid > 0; }

private:
  static bool WaitForServer(const std::string& display) {
    for (int i = 0; i < 200; ++i) {
      if (Display* x = XOpenDisplay(display.c_str())) {
        XCloseDisplay(x);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Spawn(const std::string& display) {
    const std::string env = "DISPLAY=" + display;
    std::vector<std::string> envStore = {env, "HOME=/tmp"};
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, "openbox", &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A manager that follows the usual hints names its check window on the root.
  bool WaitUntilManaged(const std::string& display) {
    Display* x = nullptr;
    for (int i = 0; i < 200 && !x; ++i) {
      if (!(x = XOpenDisplay(display.c_str()))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!x) return false;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    for (int i = 0; i < 1000 && !managed && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                             &data) == Success) {
        managed = count == 1;
        if (data) XFree(data);
      }
      if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(x);
    return managed;
  }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  pid_t m_pid = -1;
};

// The picture of the top-level window that the process pid has mapped (found
// by its _NET_WM_PID), read back from the server; false while it has none.
inline bool GrabProcessWindow(const std::string& display, pid_t pid, PlatBitmap* out) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  auto ownedBy = [&](Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool owned = false;
    if (XGetWindowProperty(x, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      owned = count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
    }
    return owned;
  };
  // Depth first through the tree: a managed window sits inside its frame.
  Window found = 0;
  std::vector<Window> pending = {DefaultRootWindow(x)};
  while (!pending.empty() && !found) {
    Window w = pending.back();
    pending.pop_back();
    XWindowAttributes a;
    if (w != DefaultRootWindow(x) && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable && ownedBy(w)) {
      found = w;
      break;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, w, &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n; ++i) pending.push_back(children[i]);
      if (children) XFree(children);
    }
  }
  bool ok = false;
  XWindowAttributes a;
  if (found && XGetWindowAttributes(x, found, &a)) {
    if (XImage* image = XGetImage(x, found, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      out->width = a.width;
      out->height = a.height;
      out->pixels.resize(static_cast<size_t>(a.width) * a.height);
      for (int py = 0; py < a.height; ++py)
        for (int px = 0; px < a.width; ++px)
          out->pixels[static_cast<size_t>(py) * a.width + px] = XGetPixel(image, px, py) & 0xFFFFFFu;
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(x);
  return ok;
}

}  // namespace xwindow

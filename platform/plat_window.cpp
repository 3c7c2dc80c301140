// The main window and the message queue over SDL. Without a display the
// window is a record only and the queue still carries every message.
#include "plat_window.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "plat_cdaudio.h"
#include "plat_display.h"
#include "plat_inputscript.h"
#include "plat_instance.h"
#include "plat_time.h"

// Turns SDL events, quit signals and posted requests into messages on one queue, which the
// application's loop drains. Peeking, waiting and the quit check first run Gather, which polls the
// sources and has Translate map each SDL event. platMsgDispatch then calls the target window's
// procedure, while platMsgSend calls it directly, past the queue. Windows are heap records listed
// from creation to destruction; when SDL gives no window, sdl stays null and the calls work on the
// record alone. The queue and the lists have no lock, so they belong to one thread.
struct PlatWindow {
  SDL_Window* sdl = nullptr;
  std::string className;
  std::string title;
  int width = 0, height = 0;
  bool visible = false;
  PlatWndProc proc = nullptr;
  void* user = nullptr;
};

namespace {

std::deque<PlatMsg> s_queue;
std::vector<PlatWindow*> s_windows;
std::vector<std::string> s_classes;
int s_quitCode = 0;
bool s_sdlVideo = false;
bool s_sdlTried = false;
// The handler only sets this flag, since a signal may arrive in the middle of a change to the
// queue; Gather turns it into a message later.
volatile std::sig_atomic_t s_signalled = 0;
bool s_signalsInstalled = false;

volatile std::sig_atomic_t s_inHostModal = 0;

// A box of the host's own (shown before any window exists) runs its own loop,
// which never sees the queue: there the quit request ends the program at once.
void OnSignal(int sig) {
  if (s_inHostModal) {
    // The signal is blocked while its own handler runs, so the raised one waits until this
    // function returns and then meets the default action.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  s_signalled = 1;
}

void InstallSignals() {
  if (s_signalsInstalled) return;
  s_signalsInstalled = true;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool StartVideo() {
  // The result of the first try stands for the run: after a failure later windows are records too,
  // and SDL is not asked again.
  if (s_sdlTried) return s_sdlVideo;
  s_sdlTried = true;
  platDisplaySetVideoHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
    s_sdlVideo = true;
    // SDL's end-of-poll marker would end every wait for events at once.
    SDL_EventState(SDL_POLLSENTINEL, SDL_IGNORE);
  } else {
    std::fprintf(stderr, "display: no video device (%s); running without a window\n", SDL_GetError());
    std::fflush(stderr);
  }
  return s_sdlVideo;
}

// Null when the id belongs to no listed window, as with events that arrive after it was destroyed.
// Window events are then dropped, and keys and text go to the main window.
PlatWindow* FromSdl(uint32_t id) {
  for (PlatWindow* w : s_windows)
    if (w->sdl && SDL_GetWindowID(w->sdl) == id) return w;
  return nullptr;
}

void Push(PlatWindow* w, uint32_t type, uint64_t wparam, int64_t lparam) {
  s_queue.push_back(PlatMsg{w, type, wparam, lparam, platTimeMs()});
}

// Keeps the low 16 bits of each value: (-1, 5) packs to 0x0005FFFF. A reader must sign-extend each
// half to get a negative coordinate back.
int64_t PackXY(int x, int y) { return static_cast<int64_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      Push(nullptr, PLAT_MSG_QUIT, 0, 0);
      break;
    case SDL_WINDOWEVENT: {
      PlatWindow* w = FromSdl(e.window.windowID);
      if (!w) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Push(w, PLAT_MSG_ACTIVATE, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Push(w, PLAT_MSG_ACTIVATE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: Push(w, PLAT_MSG_PAINT, 0, 0); break;
        // Minimising and restoring go straight to the display service; no message is queued for
        // them.
        case SDL_WINDOWEVENT_MINIMIZED: platDisplayWindowMinimized(w, true); break;
        case SDL_WINDOWEVENT_RESTORED: platDisplayWindowMinimized(w, false); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Recorded at once, so platWindowClientSize gives the new size even before the procedure
          // handles PLAT_MSG_SIZE.
          w->width = e.window.data1;
          w->height = e.window.data2;
          Push(w, PLAT_MSG_SIZE, 0, PackXY(e.window.data1, e.window.data2));
          break;
        case SDL_WINDOWEVENT_MOVED: Push(w, PLAT_MSG_MOVE, 0, PackXY(e.window.data1, e.window.data2)); break;
        case SDL_WINDOWEVENT_CLOSE: Push(w, PLAT_MSG_CLOSE, 0, 0); break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      PlatWindow* w = FromSdl(e.key.windowID);
      // With Alt held, F4 arrives as PLAT_MSG_SYSKEYDOWN and not as PLAT_MSG_KEYDOWN.
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      uint32_t type = e.type == SDL_KEYDOWN ? (alt ? PLAT_MSG_SYSKEYDOWN : PLAT_MSG_KEYDOWN)
                                            : (alt ? PLAT_MSG_SYSKEYUP : PLAT_MSG_KEYUP);
      Push(w ? w : platWindowMain(), type, static_cast<uint64_t>(e.key.keysym.scancode), e.key.keysym.sym);
      break;
    }
    case SDL_TEXTINPUT: {
      PlatWindow* w = FromSdl(e.text.windowID);
      // SDL's text is UTF-8 and goes out byte by byte: an e with an acute accent makes two
      // messages, 0xC3 and 0xA9. The unsigned cast keeps such bytes from being sign-extended into
      // huge values.
      for (const char* p = e.text.text; *p; ++p)
        Push(w ? w : platWindowMain(), PLAT_MSG_CHAR, static_cast<unsigned char>(*p), 0);
      break;
    }
    case SDL_MOUSEMOTION:
      Push(FromSdl(e.motion.windowID), PLAT_MSG_MOUSEMOVE, e.motion.state, PackXY(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      Push(FromSdl(e.button.windowID), e.type == SDL_MOUSEBUTTONDOWN ? PLAT_MSG_BUTTONDOWN : PLAT_MSG_BUTTONUP,
           e.button.button, PackXY(e.button.x, e.button.y));
      break;
    case SDL_MOUSEWHEEL:
      // A scroll of -1 wraps to the largest 64-bit value, so the reader must cast wparam back to a
      // signed type.
      Push(FromSdl(e.wheel.windowID), PLAT_MSG_MOUSEWHEEL, static_cast<uint64_t>(e.wheel.y), 0);
      break;
    default:
      break;
  }
}

// Collects everything that has arrived: the quit signal, other instances'
// requests and the host's events.
void Gather() {
  InstallSignals();
  if (s_signalled) {
    // Several signals between two gathers make one quit message.
    s_signalled = 0;
    Push(nullptr, PLAT_MSG_QUIT, 0, 0);
  }
  platInstancePoll();
  platCdAudioPoll();
  platInputScriptPoll();
  if (s_sdlVideo) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }
}

}  // namespace

bool platClassRegister(const char* className) {
  if (!className || !*className) return false;
  if (platClassIsRegistered(className)) return false;
  // The claim comes before the entry, so a name in s_classes is one this process holds;
  // unregistering gives up both.
  if (!platInstanceClaim(className)) return false;  // another process owns the class
  s_classes.emplace_back(className);
  return true;
}

bool platClassUnregister(const char* className) {
  if (!className) return false;
  for (auto it = s_classes.begin(); it != s_classes.end(); ++it) {
    if (*it == className) {
      s_classes.erase(it);
      platInstanceRelease(className);
      return true;
    }
  }
  return false;
}

bool platClassIsRegistered(const char* className) {
  for (const std::string& c : s_classes)
    if (className && c == className) return true;
  return false;
}

PlatWindow* platWindowCreate(const char* className, const char* title, int clientW, int clientH,
                             PlatWndProc proc, void* user) {
  InstallSignals();
  auto* w = new PlatWindow;
  w->className = className ? className : "";
  w->title = title ? title : "";
  w->width = clientW;
  w->height = clientH;
  w->proc = proc;
  w->user = user;
  if (StartVideo()) {
    w->sdl = SDL_CreateWindow(w->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientW, clientH,
                              SDL_WINDOW_HIDDEN);
    // Not fatal: the window goes on as a record with a null sdl.
    if (!w->sdl) {
      std::fprintf(stderr, "display: window not created (%s)\n", SDL_GetError());
      std::fflush(stderr);
    }
  }
  s_windows.push_back(w);
  // The window is already listed, so the procedure can find it through platWindowMain, but the
  // caller does not have the pointer yet.
  platMsgSend(w, PLAT_MSG_CREATE, 0, 0);
  return w;
}

void platWindowDestroy(PlatWindow* w) {
  if (!w) return;
  bool known = false;
  // Compares addresses only; w is not read through until it is found in the list.
  for (PlatWindow* x : s_windows) known = known || x == w;
  if (!known) return;
  // Sent while the window is still listed and whole, so the procedure can use it one last time.
  platMsgSend(w, PLAT_MSG_DESTROY, 0, 0);
  for (auto it = s_windows.begin(); it != s_windows.end(); ++it) {
    if (*it == w) {
      s_windows.erase(it);
      break;
    }
  }
  // Messages still queued for the window would keep a dangling pointer. They are blanked in place,
  // and platMsgPeek discards them when they reach the front.
  for (PlatMsg& m : s_queue)
    if (m.window == w) m.window = nullptr, m.type = PLAT_MSG_NULL;
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  delete w;
}

void platWindowShow(PlatWindow* w, bool show) {
  if (!w) return;
  w->visible = show;
  if (w->sdl) {
    if (show) SDL_ShowWindow(w->sdl);
    else SDL_HideWindow(w->sdl);
  }
}

bool platWindowIsVisible(PlatWindow* w) { return w && w->visible; }

void platWindowSetTitle(PlatWindow* w, const char* title) {
  if (!w) return;
  w->title = title ? title : "";
  if (w->sdl) SDL_SetWindowTitle(w->sdl, w->title.c_str());
}

const char* platWindowTitle(PlatWindow* w) { return w ? w->title.c_str() : ""; }

void platWindowClientSize(PlatWindow* w, int* width, int* height) {
  if (width) *width = w ? w->width : 0;
  if (height) *height = w ? w->height : 0;
}

void platWindowSetClientSize(PlatWindow* w, int width, int height) {
  if (!w) return;
  // With a host window, a real change comes back from SDL as a size event and queues
  // PLAT_MSG_SIZE; a record alone gets no such message.
  w->width = width;
  w->height = height;
  if (w->sdl) SDL_SetWindowSize(w->sdl, width, height);
}

void platWindowCenter(PlatWindow* w) {
  if (w && w->sdl) SDL_SetWindowPosition(w->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void platWindowRaise(PlatWindow* w) {
  if (!w) return;
  if (w->sdl) {
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->sdl);
    SDL_RaiseWindow(w->sdl);
  }
}

bool platWindowIsMinimized(PlatWindow* w) {
  return w && w->sdl && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void platWindowInvalidate(PlatWindow* w) {
  // Paint requests are not merged: three calls queue three messages.
  if (w) Push(w, PLAT_MSG_PAINT, 0, 0);
}

void* platWindowHostHandle(PlatWindow* w) { return w ? w->sdl : nullptr; }

PlatWindow* platWindowMain() { return s_windows.empty() ? nullptr : s_windows.front(); }

// Blanked messages at the front are dropped even when `remove` is false. Without removal the next
// call sees the same message again.
bool platMsgPeek(PlatMsg* out, bool remove) {
  Gather();
  while (!s_queue.empty() && s_queue.front().type == PLAT_MSG_NULL) s_queue.pop_front();
  if (s_queue.empty()) return false;
  if (out) *out = s_queue.front();
  if (remove) s_queue.pop_front();
  return true;
}

bool platMsgQuitPending() {
  Gather();
  // Looks through the whole queue, as the request may stand behind input that a modal loop never
  // takes out.
  for (const PlatMsg& m : s_queue)
    if (m.type == PLAT_MSG_QUIT || m.type == PLAT_MSG_CLOSE) return true;
  return false;
}

bool platMsgGet(PlatMsg* out) {
  // The wait runs in slices of 10 ms because a signal or a polled source does not wake SDL's wait;
  // each slice gathers them anew. A quit message is still copied to `out` before false is
  // returned.
  PlatMsg m{};
  while (!platMsgPeek(&m, true)) platMsgWaitInput(10);
  if (out) *out = m;
  return m.type != PLAT_MSG_QUIT;
}

int64_t platMsgDispatch(const PlatMsg& msg) {
  // Messages without a window, such as quit, have no procedure to go to and give 0.
  if (!msg.window || !msg.window->proc) return 0;
  return msg.window->proc(msg.window->user, msg);
}

int64_t platMsgSend(PlatWindow* w, uint32_t type, uint64_t wparam, int64_t lparam) {
  if (!w) return 0;
  return platMsgDispatch(PlatMsg{w, type, wparam, lparam, platTimeMs()});
}

void platMsgPost(PlatWindow* w, uint32_t type, uint64_t wparam, int64_t lparam) { Push(w, type, wparam, lparam); }

void platMsgHostModal(bool running) {
  InstallSignals();
  s_inHostModal = running ? 1 : 0;
}

void platMsgPostQuit(int exitCode) {
  s_quitCode = exitCode;
  // Queued behind what is already pending, so earlier messages are still handled first.
  Push(nullptr, PLAT_MSG_QUIT, static_cast<uint64_t>(exitCode), 0);
}

// Only platMsgPostQuit changes the code; a quit from SDL or a signal leaves it as it was, 0 at the
// start.
int platMsgQuitCode() { return s_quitCode; }

bool platMsgWaitInput(uint32_t timeoutMs) {
  Gather();
  if (!s_queue.empty()) return true;
  if (s_sdlVideo) {
    SDL_Event e;
    // The wait takes the event out of SDL's queue, so it must be translated here or it would be
    // lost. One that makes no message can end the wait early with false.
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeoutMs)) == 1) Translate(e);
  } else {
    platSleepMs(timeoutMs);
  }
  Gather();
  return !s_queue.empty();
}

// Pending quit and close requests go too; the quit code stays.
void platMsgFlushAll() { s_queue.clear(); }

uint32_t platDisplayServicesVersion() { return 0x0600; }

int platCursorShow(bool show) {
  static int s_cursorCount = 0;
  // Calls must balance: hide, hide, show gives -1, -2, -1, and the cursor is still hidden until
  // one more show.
  s_cursorCount += show ? 1 : -1;
  if (s_sdlVideo) SDL_ShowCursor(s_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s_cursorCount;
}

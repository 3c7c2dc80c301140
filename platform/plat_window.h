// Main window and message queue: the host's window, its events turned into
// messages, and the pump/peek/wait calls that the application's loop is built on.
#pragma once
#include <cstdint>

// Message types. Parameters follow the host conventions the game was written
// against: ACTIVATE wparam 0 inactive / 1 active; KEY* wparam scan code;
// CHAR wparam character; MOUSE* lparam x | y << 16, wparam button bits;
// MCINOTIFY wparam notify code, lparam device id; COMMAND wparam command id.
enum PlatMsgType : uint32_t {
  PLAT_MSG_NULL = 0,
  PLAT_MSG_CREATE,
  PLAT_MSG_DESTROY,
  PLAT_MSG_CLOSE,
  PLAT_MSG_QUIT,
  PLAT_MSG_ACTIVATE,
  PLAT_MSG_PAINT,
  PLAT_MSG_SIZE,
  PLAT_MSG_MOVE,
  PLAT_MSG_KEYDOWN,
  PLAT_MSG_KEYUP,
  PLAT_MSG_SYSKEYDOWN,
  PLAT_MSG_SYSKEYUP,
  PLAT_MSG_CHAR,
  PLAT_MSG_MOUSEMOVE,
  PLAT_MSG_BUTTONDOWN,
  PLAT_MSG_BUTTONUP,
  PLAT_MSG_MOUSEWHEEL,
  PLAT_MSG_MCINOTIFY,
  PLAT_MSG_COMMAND,
  PLAT_MSG_USER = 0x400,
};

// MCI notification codes carried in wparam of PLAT_MSG_MCINOTIFY.
enum : uint32_t { PLAT_MCI_SUCCESSFUL = 1, PLAT_MCI_SUPERSEDED = 2, PLAT_MCI_ABORTED = 4, PLAT_MCI_FAILURE = 8 };

struct PlatWindow;

struct PlatMsg {
  PlatWindow* window;   // target window; null for thread messages (quit)
  uint32_t type;
  uint64_t wparam;
  int64_t lparam;
  uint32_t time;        // milliseconds of the message clock (platTimeMs)
};

// Window procedure: the frame window's handler for one message.
using PlatWndProc = int64_t (*)(void* user, const PlatMsg& msg);

// Window classes: a name that identifies the program's main window to other
// processes of the same user (see plat_instance.h).
bool platClassRegister(const char* className);
bool platClassUnregister(const char* className);
bool platClassIsRegistered(const char* className);

// Creates the main window hidden, with the given client size. The host window
// appears when the window is shown; without a display (SDL's dummy driver) the
// window exists only as a record and every call on it still works.
PlatWindow* platWindowCreate(const char* className, const char* title, int clientW, int clientH,
                             PlatWndProc proc, void* user);
void platWindowDestroy(PlatWindow* w);           // sends PLAT_MSG_DESTROY to the procedure first
void platWindowShow(PlatWindow* w, bool show);
bool platWindowIsVisible(PlatWindow* w);
void platWindowSetTitle(PlatWindow* w, const char* title);
const char* platWindowTitle(PlatWindow* w);
void platWindowClientSize(PlatWindow* w, int* width, int* height);
void platWindowSetClientSize(PlatWindow* w, int width, int height);
void platWindowCenter(PlatWindow* w);
void platWindowRaise(PlatWindow* w);             // restore when minimised, bring to the front
bool platWindowIsMinimized(PlatWindow* w);
void platWindowInvalidate(PlatWindow* w);        // queues a PLAT_MSG_PAINT
void* platWindowHostHandle(PlatWindow* w);       // the SDL_Window, for the display service; may be null
PlatWindow* platWindowMain();                    // the first window created and not destroyed, or null

// Message queue. Host events, requests of other instances and the quit signal
// (SIGINT, SIGTERM) are gathered into the queue whenever it is looked at.
bool platMsgPeek(PlatMsg* out, bool remove);     // false when nothing is pending
bool platMsgGet(PlatMsg* out);                   // waits; false when the message is PLAT_MSG_QUIT
// True when a quit or close request waits in the queue (left there): modal
// loops that do not pump messages end on it.
bool platMsgQuitPending();
int64_t platMsgDispatch(const PlatMsg& msg);     // calls the target window's procedure
int64_t platMsgSend(PlatWindow* w, uint32_t type, uint64_t wparam, int64_t lparam); // direct call
void platMsgPost(PlatWindow* w, uint32_t type, uint64_t wparam, int64_t lparam);
void platMsgPostQuit(int exitCode);
// Around a modal box run by the host itself, outside the queue: a quit signal
// meanwhile ends the program as the signal's default does.
void platMsgHostModal(bool running);
int platMsgQuitCode();                           // the code of the last PLAT_MSG_QUIT posted
bool platMsgWaitInput(uint32_t timeoutMs);       // true when a message arrived within the time
void platMsgFlushAll();                          // drops everything pending (tests)

// Version of the display and sound services the host layer offers, in the
// numbering the game checks (major << 8 | minor).
uint32_t platDisplayServicesVersion();

// The mouse cursor's display counter: shown while the counter is 0 or more.
// Returns the new counter, as the host's own call does.
int platCursorShow(bool show);

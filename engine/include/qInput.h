// Input devices and the command key map.
//
// Keys and buttons are read as edge codes: 0 up, 1 new press (went down since
// the state was last read), 2 held, 3 pressed again before the earlier press
// was read (keys only), plus Q_IN_RELEASED when it went up; a read that sees
// Q_IN_RELEASED clears the state to 0.
//
// Key codes are keyboard scan codes (0 to 255) plus Q_IN_ALT, Q_IN_CTRL and
// Q_IN_SHIFT; the key table holds codes 0 to Q_IN_KEY_CODES - 1, and any other
// code is ignored.
#pragma once
#include <cstdint>

#include "plat_input.h"

struct PlatWindow;

enum : int { Q_IN_ALT = 0x100, Q_IN_CTRL = 0x200, Q_IN_SHIFT = 0x400 };
enum : int { Q_IN_UP = 0, Q_IN_PRESSED = 1, Q_IN_HELD = 2, Q_IN_PRESSED_AGAIN = 3, Q_IN_RELEASED = 4 };
constexpr int Q_IN_KEY_CODES = 2014;
constexpr int Q_IN_KBD_EVENTS = 128;

// Scan codes the engine itself names.
enum : int {
  Q_KEY_ESCAPE = 0x01, Q_KEY_LCONTROL = 0x1D, Q_KEY_LSHIFT = 0x2A, Q_KEY_RSHIFT = 0x36, Q_KEY_LMENU = 0x38,
  Q_KEY_RCONTROL = 0x9D, Q_KEY_RMENU = 0xB8, Q_KEY_LEFT = 0xCB, Q_KEY_RIGHT = 0xCD, Q_KEY_DELETE = 0xD3,
};

// ---------------------------------------------------------------------------
// Module.

// 0 on success, 1 when already initialised, -1 when the input service cannot start.
int qInInit(PlatWindow* window, void* instance);
void qInTerm();
int qInIsReady();
// Window deactivated / activated: suspended devices are not polled; resuming
// flushes them, so keys held across the switch read as up.
void qInSuspend();
void qInResume();
void qInKbdSuspend();
void qInKbdResume();
void qInMouseSuspend();
void qInMouseResume();
void qInJoySuspend();
void qInJoyResume();
int qInKbdActive();
int qInMouseActive();
int qInJoyActive();
// Reads the mouse, then the keyboard (each when present, not suspended and
// enabled); with dispatch the command handlers of the current map run.
void qInPoll(int dispatch);
void qInFlush();
// Reports a device error with its name to the trace sink; 1 for code 0, else 0.
int qInError(int32_t code, const char* file, int line);

// ---------------------------------------------------------------------------
// Keyboard.

using qInKeyHandler = void (*)(int keyCode);
using qInCharCallback = void (*)(int character, void* user);

int qInKbdInit();                 // 0 on success, 1 on failure
void qInKbdTerm();
int qInKbdEnable();               // returns the enable count
void qInKbdPausePoll();           // the poll stops reading the keyboard
void qInKbdResumePoll();          // it reads again, discarding the keys buffered meanwhile
int qInKbdRead(int dispatch);     // once per frame; 0 or the device error that ended the read
int qInKbdReadDispatch();
void qInKbdFlush();
int qInKeyGet(int keyCode);       // the edge code; a new press becomes held, a release up
// The next buffered key press with its modifier bits, consumed like a read;
// 0 for a release, a modifier key or an empty buffer. With wait, waits for a press.
int qInKbdGetKey(int wait);
int qInKeyToChar(int keyCode);    // left arrow 2, right arrow 6, Delete 127; 0 for no character
void qInSetCharCallback(qInCharCallback callback, void* user);
int qInKeySetCallback(int keyCode, qInKeyHandler handler);  // -1 when the key already has one
void qInKeyClearCallbacks();

// ---------------------------------------------------------------------------
// Mouse.

struct qInMouseState {
  int32_t x, y;        // cursor in client pixels, within 0..width-1 and 0..height-1
  float fx, fy;        // relative to the client centre: (x - width/2) / (width/2)
  int32_t dx, dy;      // motion of the last read in pixels
  float fdx, fdy;      // dx / (width/2), dy / (height/2)
  int32_t button[3];   // edge codes of the left, right and middle buttons
};
static_assert(sizeof(qInMouseState) == 44, "the mouse record is 44 bytes");

int qInMouseInit();                        // 1 when the mouse was set up, else 0
void qInMouseTerm();                       // releases the mouse; safe before qInInit
int qInMouseSetCoopLevel(int level);       // for the next qInMouseInit; returns the previous one
void qInMouseSetSize(int width, int height);
inline void qInSetMouseRange(int width, int height) { qInMouseSetSize(width, height); }
void qInMouseFitWindow();
int qInMouseEnable();
int qInMouseDisable();
int qInMouseRead(int dispatch);            // 0 or the device error
int qInMousePoll(int dispatch);
int qInMouseGetState(qInMouseState* out);  // out may be null; returns the last read's result
int qInMouseReadState(qInMouseState* out);
qInMouseState* qInMouseRecord();
int qInMouseButtonState(int button);       // 1 to 3
void qInMouseFlush();
void qInMouseCenter();
void qInMouseWarp();
int qInMouseWaitButton(int wait);          // first held button 1 to 3, or 0

// ---------------------------------------------------------------------------
// Joystick.

struct qInJoyAxis {
  int32_t min, max;
  float scale;      // 2 / (max - min)
  float centre;     // (min + max) / 2
  int32_t deadZone; // 1/10000 of the range
};
enum : int { Q_IN_JOY_X, Q_IN_JOY_Y, Q_IN_JOY_Z, Q_IN_JOY_RZ, Q_IN_JOY_CONFIG_AXES };
struct qInJoyConfig {
  qInJoyAxis axis[Q_IN_JOY_CONFIG_AXES];   // X, Y, Z, Rz
};

int qInJoyInit(PlatWindow* window);        // 1 when a joystick was set up, else 0
int qInJoyConfigure(const qInJoyConfig* config);   // 1 when every dead zone was accepted
const qInJoyConfig* qInJoyAxisConfig();
void qInJoyTerm();
int qInJoyPresent();
int qInJoyNumAxes();
int qInJoyCaps();                          // the force-feedback flags
const PlatJoyState* qInJoyState();
const PlatJoyState* qInJoyRead(int dispatch);   // null when nothing was read
int qInJoyButtonState(int button);         // 1 to 10
int qInJoyPOV(int hat);                    // hundredths of a degree, 0xffff centred
void qInJoyFlush();
int qInJoyWaitButton(int wait);            // first newly pressed button 1 to 10, or 0

// ---------------------------------------------------------------------------
// Command key map: per command a first key, a second key, a joystick button and
// a mouse button packed in one word, a handler and a name. Command 0 is none.

using qInCmdHandler = void (*)(int command);

constexpr uint32_t Q_IN_BIND_KEY_MASK = 0x7FF;
constexpr int Q_IN_BIND_KEY2_SHIFT = 11, Q_IN_BIND_JOY_SHIFT = 22, Q_IN_BIND_MOUSE_SHIFT = 26;
constexpr int Q_IN_CMD_NAME = 80;

uint32_t qInPackBinding(int key, int key2, int joyButton, int mouseButton);

class CQCmdMap {
public:
  explicit CQCmdMap(const CQCmdMap* copy = nullptr);
  ~CQCmdMap();
  CQCmdMap(const CQCmdMap&) = delete;
  CQCmdMap& operator=(const CQCmdMap&) = delete;

  // Binds the words to the "CmdMap" setting; 1 when they are stored with the
  // settings, 0 when the setting was refused and they live in memory only.
  int Init(int commands);
  void Clear();
  void Rebuild();
  void Term();

  int Define(int command, const char* name, int key, int key2, int joyButton, int mouseButton);
  void SetKey(int key, int command);
  void SetKey2(int key, int command);
  void SetJoyButton(int button, int command);
  void SetMouseButton(int button, int command);
  int GetKey(int command) const;
  int GetKey2(int command) const;
  int GetJoyButton(int command) const;
  int GetMouseButton(int command) const;
  int CommandForKey(int key) const;
  int CommandForKey2(int key) const;
  int CommandForJoyButton(int button) const;
  int CommandForMouseButton(int button) const;
  int CommandBoundToKey(int key) const;
  int SetHandler(int command, qInCmdHandler handler);   // 0 for a command with neither key
  int GetState(int command);
  void GetName(int command, char* dest, int length) const;
  const char* KeyName(int key, char* dest, int length) const;
  const char* JoyButtonName(int button, char* dest, int length) const;
  const char* MouseButtonName(int button, char* dest, int length) const;

  static void KeyCallback(int keyCode);
  void DispatchJoystick();
  void DispatchMouse();

  int Count() const { return m_count; }
  bool Owned() const { return m_owned != 0; }
  void SetOwned(bool owned) { m_owned = owned ? 1 : 0; }

private:
  bool Valid(int command) const { return command > 0 && command < m_count; }
  int Field(int command, int shift, uint32_t mask) const;
  void SetBinding(int value, int command, int shift, uint32_t mask, int32_t* table, int tableSize);

  uint8_t m_owned = 0;
  int m_count = 0;
  uint32_t* m_words = nullptr;
  bool m_wordsOnHeap = false;
  qInCmdHandler* m_handlers = nullptr;
  char* m_names = nullptr;            // m_count names of Q_IN_CMD_NAME bytes
  int32_t m_byKey[Q_IN_KEY_CODES] = {};
  int32_t m_byKey2[Q_IN_KEY_CODES] = {};
  int32_t m_byJoy[16] = {};
  int32_t m_byMouse[4] = {};
};

// The current map and its stack. qInCmdMapInit creates the game's map, makes
// it current and builds the key, joystick and mouse button name tables.
int qInCmdMapInit(int commands);           // 0, or -1 when refused
void qInCmdMapTerm();
CQCmdMap* qInCmdMapCurrent();
void qInCmdMapRebuild();
void qInCmdMapClear();
int qInCmdMapPush(CQCmdMap* map);          // null pushes an owned copy of the current map; 0 when refused
int qInCmdMapPop();                        // 0 when the stack is empty
int qInCmdDefine(int command, const char* name, int key, int key2, int joyButton, int mouseButton);
int qInCmdSetHandler(int command, qInCmdHandler handler);
int qInCmdState(int command);
int qInCmdGetKey(int command);
int qInCmdGetKey2(int command);
int qInCmdGetJoyButton(int command);
int qInCmdGetMouseButton(int command);
int qInCmdForKey(int key);
int qInCmdForKey2(int key);
int qInCmdForJoyButton(int button);
int qInCmdForMouseButton(int button);
void qInCmdSetKey(int key, int command);
void qInCmdSetKey2(int key, int command);
void qInCmdSetJoyButton(int button, int command);
void qInCmdSetMouseButton(int button, int command);
void qInCmdGetName(int command, char* dest, int length);
const char* qInCmdKeyName(int key, char* dest, int length);
const char* qInCmdJoyButtonName(int button, char* dest, int length);
const char* qInCmdMouseButtonName(int button, char* dest, int length);
// A heap copy (free) of the localised text of that name, or of the fallback.
char* qInLocName(const char* textName, const char* fallback);

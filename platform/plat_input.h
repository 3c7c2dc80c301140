// Input devices: the keyboard's buffered key events, the mouse's relative
// motion and buttons, and the first joystick's axes, hats and buttons. Values
// come in the numbering of the device interface the engine was written
// against: PC keyboard scan codes (set 1, 0x80 added for the extended keys),
// a down bit 0x80 in key data and button bytes, hats in hundredths of a degree,
// axes scaled to a configured range with dead zones in 1/10000 of the range,
// and results numbered as that interface's error codes.
//
// The host's events reach the devices as they are queued (keyboard, mouse,
// joystick and focus events), so whoever pumps the host's event queue (the
// window's message queue, or platInputPump) feeds them.
#pragma once
#include <cstdint>

struct PlatWindow;

// Results.
enum : int32_t {
  PLAT_IN_OK = 0,
  PLAT_IN_ERR_UNSUPPORTED = static_cast<int32_t>(0x80004001),
  PLAT_IN_ERR_NOINTERFACE = static_cast<int32_t>(0x80004002),
  PLAT_IN_ERR_GENERIC = static_cast<int32_t>(0x80004005),
  PLAT_IN_ERR_NOAGGREGATION = static_cast<int32_t>(0x80040110),
  PLAT_IN_ERR_DEVICENOTREG = static_cast<int32_t>(0x80040154),
  PLAT_IN_ERR_OBJECTNOTFOUND = static_cast<int32_t>(0x80070002),
  PLAT_IN_ERR_READONLY = static_cast<int32_t>(0x80070005),   // also: another application has priority
  PLAT_IN_ERR_NOTACQUIRED = static_cast<int32_t>(0x8007000C),
  PLAT_IN_ERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000E),
  PLAT_IN_ERR_NOTINITIALIZED = static_cast<int32_t>(0x80070015),
  PLAT_IN_ERR_INPUTLOST = static_cast<int32_t>(0x8007001E),
  PLAT_IN_ERR_INVALIDPARAM = static_cast<int32_t>(0x80070057),
  PLAT_IN_ERR_BADDRIVERVER = static_cast<int32_t>(0x80070077),
  PLAT_IN_ERR_ACQUIRED = static_cast<int32_t>(0x800700AA),
  PLAT_IN_ERR_OLDVERSION = static_cast<int32_t>(0x8007047E),
  PLAT_IN_ERR_BETAVERSION = static_cast<int32_t>(0x80070481),
  PLAT_IN_ERR_ALREADYINITIALIZED = static_cast<int32_t>(0x800704DF),
};
constexpr int32_t PLAT_IN_ERR_OTHERAPPHASPRIO = PLAT_IN_ERR_READONLY;

// Cooperative levels (flags).
enum : int { PLAT_IN_EXCLUSIVE = 1, PLAT_IN_NONEXCLUSIVE = 2, PLAT_IN_FOREGROUND = 4, PLAT_IN_BACKGROUND = 8 };

// Starts the host's event and joystick services and binds the devices to the
// window (focus, cursor warping). The calling thread becomes the one that may
// pump the host's events.
int32_t platInputOpen(PlatWindow* window);
void platInputClose();
// Gathers the host's pending events into the devices. Does nothing on any
// thread other than the one that opened the service.
void platInputPump();

// Keyboard: buffered events, oldest first. Auto-repeat is not an event.
struct PlatKeyEvent {
  uint32_t scanCode;
  uint32_t data;       // bit 7: the key went down
  uint32_t time;       // milliseconds
  uint32_t sequence;   // increases by one per key event
};
static_assert(sizeof(PlatKeyEvent) == 16, "one buffered key event is 16 bytes");

// A full buffer drops its oldest event for the newest, so a release is never lost.
int32_t platKbdOpen(int bufferSize);
void platKbdClose();
// Moves up to `capacity` events out of the buffer; *count receives how many.
int32_t platKbdRead(PlatKeyEvent* out, int capacity, int* count);
void platKbdFlush();
// The scan code of a host key (an SDL scancode), 0 for a key the keyboard
// numbering has no code for.
int platKbdScanCode(int hostKey);
// The character a key types under the given shift and control state and the
// host's caps lock and num lock; 0 when it types none.
int platKbdChar(int scanCode, bool shift, bool control);

// Mouse: relative motion since the last read and four button bytes.
struct PlatMouseState {
  int32_t x, y, z;     // motion counts; z is the wheel, 120 per notch, positive away from the user
  uint8_t buttons[4];  // left, right, middle, fourth; 0x80 when down
};
static_assert(sizeof(PlatMouseState) == 16, "mouse state is 16 bytes");

// Exclusive: the cursor is hidden and held in the window while acquired.
// Foreground: the device can be acquired only while the window has the focus,
// and losing the focus loses the device.
int32_t platMouseOpen(int cooperativeLevel);
void platMouseClose();
int32_t platMouseAcquire();
void platMouseUnacquire();
// A button that went down and up since the last read reads as down once.
int32_t platMouseRead(PlatMouseState* out);
void platMouseFlush();                 // forgets motion and clicks not yet read
void platMouseWarp(int x, int y);      // places the host cursor at a client point; no motion results

// Joystick: the first attached one.
enum PlatJoyAxis { PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_Z, PLAT_JOY_RX, PLAT_JOY_RY, PLAT_JOY_RZ,
                   PLAT_JOY_SLIDER0, PLAT_JOY_SLIDER1, PLAT_JOY_AXES };
constexpr uint32_t PLAT_JOY_POV_CENTRED = 0xFFFFFFFFu;

// The extended joystick state: positions, then velocities, accelerations and
// forces (which this host does not report: they stay 0).
struct PlatJoyState {
  int32_t x, y, z, rx, ry, rz;
  int32_t slider[2];
  uint32_t pov[4];          // hundredths of a degree clockwise from forward, PLAT_JOY_POV_CENTRED
  uint8_t buttons[128];     // 0x80 when down
  int32_t vx, vy, vz, vrx, vry, vrz, vslider[2];
  int32_t ax, ay, az, arx, ary, arz, aslider[2];
  int32_t fx, fy, fz, frx, fry, frz, fslider[2];
};
static_assert(sizeof(PlatJoyState) == 272, "extended joystick state is 272 bytes");

// Capability flags.
enum : uint32_t { PLAT_JOY_FORCEFEEDBACK = 0x100, PLAT_JOY_FFATTACK = 0x200, PLAT_JOY_FFFADE = 0x400 };
struct PlatJoyCaps {
  int axes, buttons, povs;
  uint32_t flags;
};

// Axes are named by role: a stick's twist is Rz and its throttle Z whatever
// their order on the device (see plat_input_axes.h).
int32_t platJoyOpenFirst();
void platJoyClose();
bool platJoyIsOpen();
int32_t platJoyCaps(PlatJoyCaps* out);
// Range of an axis's values; the default is 0 to 65535. Refused for an axis
// the device lacks and for min >= max.
int32_t platJoySetRange(int axis, int32_t min, int32_t max);
int32_t platJoyGetRange(int axis, int32_t* min, int32_t* max);
// Dead zone round the centre, 0 to 10000; positions inside read as the centre
// and the rest of the travel is spread over the whole range.
int32_t platJoySetDeadZone(int axis, int32_t deadZone);
// Acquiring a joystick that was unplugged opens the first attached one again.
int32_t platJoyAcquire();
void platJoyUnacquire();
int32_t platJoyPoll();
// A button that went down and up since the last read reads as down once.
int32_t platJoyRead(PlatJoyState* out);
void platJoyFlush();

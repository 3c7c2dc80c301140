// Input devices over SDL: an event watch feeds the keyboard buffer, the
// mouse's motion and clicks and the joystick's button clicks as the host's
// events are queued; the joystick's positions are read from SDL's raw
// joystick API (not the game-controller mapping, which leaves flight sticks out).
//
// Lock order: SDL's own locks are taken before s_lock (the watch runs inside
// SDL's event push), so no SDL call is ever made while s_lock is held.
#include "plat_input.h"
#include "plat_input_axes.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "plat_window.h"

namespace {

// ---------------------------------------------------------------------------
// Scan codes.

struct KeyPair {
  SDL_Scancode host;
  uint8_t scan;
};

// Host keys and the PC keyboard's scan codes. Stored key bindings hold these
// codes, so an entry never changes once released.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
};

// Both directions of kKeys as direct lookups, filled in one pass. The zero initialisation carries
// meaning: 0 in fromHost is a key with no scan code, and SDL_SCANCODE_UNKNOWN in toHost is a code
// no host key produces.
struct ScanTables {
  uint8_t fromHost[SDL_NUM_SCANCODES] = {};
  SDL_Scancode toHost[256] = {};
  ScanTables() {
    for (const KeyPair& k : kKeys) {
      fromHost[k.host] = k.scan;
      // Table order matters here: the backslash and the non-US hash key both carry 0x2B, and the
      // backslash is listed first, so toHost[0x2B] is the backslash. Swapping the two entries
      // would change the character platKbdChar gives for that code.
      if (toHost[k.scan] == SDL_SCANCODE_UNKNOWN) toHost[k.scan] = k.host;  // the first host key names a shared code
    }
  }
};
// Built on the first call; C++ makes that initialisation thread-safe, which counts because both
// the event watch and the keyboard functions come through here.
const ScanTables& Scans() {
  static const ScanTables tables;
  return tables;
}

// Shifted characters of the symbol keys on the common layout, by the character
// the key types unshifted.
struct ShiftPair {
  char base, shifted;
};
constexpr ShiftPair kShifted[] = {
    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'},
    {'\\', '|'}, {';', ':'}, {'\'', '"'}, {'`', '~'}, {',', '<'}, {'.', '>'}, {'/', '?'},
};

// A character without an entry comes back unchanged, so the caller needs no separate test: '1'
// gives '!', while a symbol missing from the table stays itself.
int ShiftedSymbol(int base) {
  for (const ShiftPair& p : kShifted)
    if (p.base == base) return static_cast<unsigned char>(p.shifted);
  return base;
}

// ---------------------------------------------------------------------------
// Device state shared with the event watch (guarded by s_lock).

struct KbdDevice {
  bool open = false;
  // Most events kept unread; OnKey drops the oldest one beyond this.
  size_t capacity = 0;
  std::deque<PlatKeyEvent> events;
};

// Opening and closing assign a fresh MouseDevice, so these defaults are also the closed state.
struct MouseDevice {
  bool open = false;
  int coop = 0;
  bool acquired = false;
  bool lost = false;          // focus went while acquired; reported by the next read
  int32_t dx = 0, dy = 0, dz = 0;
  // Followed even while the mouse is not acquired, so a button already held when platMouseAcquire
  // runs reads as pressed.
  bool down[4] = {};
  bool clicked[4] = {};       // went down since the last read
};

// The part of the joystick that the watch needs, kept apart from s_joy because s_joy is used
// without s_lock. An id of -1 matches no SDL instance, so button events are ignored while no stick
// is open.
struct JoyDevice {
  SDL_JoystickID id = -1;
  bool clicked[128] = {};
};

std::mutex s_lock;
bool s_open = false;
bool s_haptic = false;       // this service started the haptic subsystem
PlatWindow* s_window = nullptr;
// 0 means the host window is unknown; focus events of any window then count.
uint32_t s_windowId = 0;
bool s_focused = true;        // until the host says otherwise
// Numbers the stored key events in arrival order. It runs on across flushes and reopens, and
// repeats or unmapped keys use up no number.
uint32_t s_sequence = 0;
std::thread::id s_pumpThread;
// Atomic because platMouseWarp sets it without s_lock: the watch may run inside the SDL call and
// takes that lock itself.
std::atomic<bool> s_warping{false};
KbdDevice s_kbd;
MouseDevice s_mouse;
JoyDevice s_joyEvents;

// SDL numbers the middle button before the right one, so the index cannot be had by subtracting
// one. Buttons beyond these four give -1 and are dropped by the watch.
int MouseIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

// Runs with s_lock held by Watch. Auto-repeats are dropped, so the buffer holds real presses and
// releases only.
void OnKey(const SDL_KeyboardEvent& e) {
  if (e.repeat || !s_kbd.open) return;
  uint8_t scan = e.keysym.scancode < SDL_NUM_SCANCODES ? Scans().fromHost[e.keysym.scancode] : 0;
  if (scan == 0) return;
  // A full buffer loses its oldest event: with capacity 2 and events A, B waiting, C leaves B, C.
  // platKbdOpen refuses sizes below 1, so there is always something to pop here.
  if (s_kbd.events.size() >= s_kbd.capacity) s_kbd.events.pop_front();
  s_kbd.events.push_back(PlatKeyEvent{scan, e.type == SDL_KEYDOWN ? 0x80u : 0u, e.timestamp, s_sequence++});
}

// Only a foreground-level mouse is lost with the focus; a background one goes on counting.
// Relative mode cannot be switched off here because s_lock is held, so the lost flag leaves that
// to the next platMouseRead or platMouseUnacquire.
void OnFocus(bool focused) {
  s_focused = focused;
  if (!focused && s_mouse.acquired && (s_mouse.coop & PLAT_IN_FOREGROUND)) {
    s_mouse.acquired = false;
    s_mouse.lost = true;
  }
}

int SDLCALL Watch(void*, SDL_Event* e) {
  std::lock_guard<std::mutex> hold(s_lock);
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      OnKey(e->key);
      break;
    case SDL_MOUSEMOTION:
      // SDL also synthesises mouse events from touches; those are left out here and in the wheel
      // and button cases.
      if (s_mouse.acquired && !s_warping && e->motion.which != SDL_TOUCH_MOUSEID) {
        s_mouse.dx += e->motion.xrel;
        s_mouse.dy += e->motion.yrel;
      }
      break;
    case SDL_MOUSEWHEEL:
      if (s_mouse.acquired && e->wheel.which != SDL_TOUCH_MOUSEID) {
        // With flipped (natural) scrolling SDL reports the opposite sign, so it is turned back
        // before scaling. Each notch adds 120: two notches in one event add 240 to dz.
        int notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        s_mouse.dz += notches * 120;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int i = MouseIndex(e->button.button);
      if (i < 0 || e->button.which == SDL_TOUCH_MOUSEID) break;
      bool down = e->type == SDL_MOUSEBUTTONDOWN;
      s_mouse.down[i] = down;
      // The press is latched as well as followed, so one that is released before the next read is
      // still reported once.
      if (down && s_mouse.acquired) s_mouse.clicked[i] = true;
      break;
    }
    case SDL_JOYBUTTONDOWN:
      // The bound protects the 128-entry array; higher button numbers are ignored.
      if (e->jbutton.which == s_joyEvents.id && e->jbutton.button < 128) s_joyEvents.clicked[e->jbutton.button] = true;
      break;
    case SDL_WINDOWEVENT:
      if (s_windowId != 0 && e->window.windowID != s_windowId) break;
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) OnFocus(true);
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) OnFocus(false);
      break;
    default:
      break;
  }
  // SDL ignores the result of an event watch; the event stays in the queue either way.
  return 0;
}

// ---------------------------------------------------------------------------
// Joystick (main-thread state: the SDL handle and the axis set-up).

struct AxisSetup {
  // The range an axis reports until platJoySetRange changes it. The dead zone is in
  // ten-thousandths of the travel from the centre to one end.
  int32_t min = 0, max = 65535, deadZone = 0;
};

// opened and handle differ on purpose: after an unplug and a failed platJoyAcquire, handle is null
// but opened stays true, so a later platJoyAcquire can try again and axes still holds the caller's
// ranges and dead zones.
struct Joystick {
  bool opened = false;        // set up by platJoyOpenFirst; the handle goes while the stick is unplugged
  SDL_Joystick* handle = nullptr;
  bool acquired = false;
  // Indexed by SDL axis number, holding a PLAT_JOY_* role, or -1 for an axis that is not reported.
  std::vector<int> roles;     // per host axis
  AxisSetup axes[PLAT_JOY_AXES];
  uint32_t flags = 0;
};
Joystick s_joy;

#if defined(__linux__)
// platJoyRolesFromCodes takes these codes as plain numbers so that it builds on every platform;
// this ties them to the kernel header.
static_assert(ABS_X == 0 && ABS_RZ == 5 && ABS_THROTTLE == 6 && ABS_RUDDER == 7, "absolute axis codes");

// The device's absolute-axis codes in the order the host numbers its axes:
// every code present, skipping the hat pairs the host reads as hats.
bool HostAxisCodes(SDL_Joystick* j, std::vector<int>* out) {
  const char* path = SDL_JoystickPath(j);
  // The ioctl below answers on an event node only. For any other path the caller falls back to
  // roles by index.
  if (!path || std::strncmp(path, "/dev/input/event", 16) != 0) return false;
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr size_t kBits = 8 * sizeof(unsigned long);
  // Rounded up to whole words so that bit ABS_MAX itself fits: with 64-bit longs and ABS_MAX 63,
  // (63 + 64) / 64 is one word.
  unsigned long bits[(ABS_MAX + kBits) / kBits] = {};
  bool ok = ::ioctl(fd, EVIOCGBIT(EV_ABS, sizeof bits), bits) >= 0;
  ::close(fd);
  if (!ok) return false;
  std::vector<int> all, withoutHats;
  for (int c = 0; c < ABS_MAX; ++c) {
    if (!((bits[c / kBits] >> (c % kBits)) & 1)) continue;
    all.push_back(c);
    if (c < ABS_HAT0X || c > ABS_HAT3Y) withoutHats.push_back(c);
  }
  // SDL's axis count decides which list describes its numbering. A stick with four axes and one
  // hat pair gives 4 codes without hats and 6 in all: a count of 4 picks the first list, 6 the
  // second. With any other count the order is unknown, and no codes are better than wrong ones.
  size_t n = static_cast<size_t>(SDL_JoystickNumAxes(j));
  if (withoutHats.size() == n) *out = withoutHats;
  else if (all.size() == n) *out = all;
  else return false;
  return true;
}
#else
// Without axis codes, OpenFirstJoystick assigns the roles by index.
bool HostAxisCodes(SDL_Joystick*, std::vector<int>*) { return false; }
#endif

uint32_t ForceFeedbackFlags(SDL_Joystick* j) {
  // SDL_JoystickIsHaptic answers -1 on error, so it is compared with 1 and not taken as a truth
  // value.
  if (!s_haptic || SDL_JoystickIsHaptic(j) != 1) return 0;
  uint32_t flags = PLAT_JOY_FORCEFEEDBACK;
  // Opened just for the query and closed again. If it fails to open, the plain force-feedback flag
  // still stands. The effects listed are the ones whose SDL structures have attack and fade
  // fields, so supporting any one of them sets both flags.
  if (SDL_Haptic* h = SDL_HapticOpenFromJoystick(j)) {
    constexpr unsigned kEnveloped = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_TRIANGLE |
                                    SDL_HAPTIC_SAWTOOTHUP | SDL_HAPTIC_SAWTOOTHDOWN | SDL_HAPTIC_RAMP;
    if (SDL_HapticQuery(h) & kEnveloped) flags |= PLAT_JOY_FFATTACK | PLAT_JOY_FFFADE;
    SDL_HapticClose(h);
  }
  return flags;
}

// Takes the first stick that opens, passing over those that fail. It leaves s_joy.axes alone, so
// that platJoyAcquire can reopen a stick without losing its ranges.
bool OpenFirstJoystick() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (!j) continue;
    std::vector<int> codes;
    s_joy.handle = j;
    s_joy.roles = HostAxisCodes(j, &codes) ? platJoyRolesFromCodes(codes)
                                           : platJoyRolesByIndex(SDL_JoystickNumAxes(j));
    s_joy.flags = ForceFeedbackFlags(j);
    // Fetched before s_lock is taken, to keep the lock order.
    SDL_JoystickID id = SDL_JoystickInstanceID(j);
    std::lock_guard<std::mutex> hold(s_lock);
    s_joyEvents.id = id;
    // Clicks left from an earlier stick must not show up as presses on this one.
    std::memset(s_joyEvents.clicked, 0, sizeof s_joyEvents.clicked);
    return true;
  }
  return false;
}

// Leaves opened, flags and the axis set-up as they are: platJoyAcquire closes through here before
// it looks for a stick again, while platJoyClose clears opened and flags itself.
void CloseJoystickHandle() {
  if (s_joy.handle) SDL_JoystickClose(s_joy.handle);
  s_joy.handle = nullptr;
  s_joy.acquired = false;
  s_joy.roles.clear();
  std::lock_guard<std::mutex> hold(s_lock);
  s_joyEvents.id = -1;
}

bool HasRole(int axis) {
  return std::find(s_joy.roles.begin(), s_joy.roles.end(), axis) != s_joy.roles.end();
}

// A null handle counts as detached.
bool Attached() { return s_joy.handle && SDL_JoystickGetAttached(s_joy.handle); }

// Maps a raw axis value to the caller's range, with the dead zone resting at the centre and the
// travel outside it stretched to the full range. With range -100 to 100, dead zone 1000 and raw
// 16384: n is 0.5, dz 0.1, t is 0.4 / 0.9 = 0.444, and the result is 44.
int32_t ScaleAxis(int16_t raw, const AxisSetup& a) {
  // The raw range is lopsided, so each side has its own divisor; -32768 and 32767 then reach
  // exactly -1 and 1.
  double n = raw >= 0 ? raw / 32767.0 : raw / 32768.0;
  double dz = a.deadZone / 10000.0;
  // A dead zone of 10000 makes dz 1, which is caught before the division by 1 - dz; the axis then
  // stays at its centre.
  double t = std::fabs(n) <= dz || dz >= 1.0 ? 0.0 : std::min(1.0, (std::fabs(n) - dz) / (1.0 - dz));
  // Worked in double because the sum or difference of two int32_t limits can overflow.
  double centre = (static_cast<double>(a.max) + a.min) / 2.0;
  double half = (static_cast<double>(a.max) - a.min) / 2.0;
  return static_cast<int32_t>(std::lround(centre + std::copysign(t, n) * half));
}

// Hundredths of a degree, clockwise from up. The centre position and any combination not listed
// read as centred.
uint32_t HatAngle(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return PLAT_JOY_POV_CENTRED;
  }
}

// Null for -1, which is how platJoyRead passes over axes without a role.
int32_t* AxisField(PlatJoyState* s, int role) {
  switch (role) {
    case PLAT_JOY_X: return &s->x;
    case PLAT_JOY_Y: return &s->y;
    case PLAT_JOY_Z: return &s->z;
    case PLAT_JOY_RX: return &s->rx;
    case PLAT_JOY_RY: return &s->ry;
    case PLAT_JOY_RZ: return &s->rz;
    case PLAT_JOY_SLIDER0: return &s->slider[0];
    case PLAT_JOY_SLIDER1: return &s->slider[1];
    default: return nullptr;
  }
}

bool OnPumpThread() { return s_open && std::this_thread::get_id() == s_pumpThread; }

}  // namespace

// ---------------------------------------------------------------------------
// Axis roles.

std::vector<int> platJoyRolesFromCodes(const std::vector<int>& codes) {
  constexpr int kThrottle = 6, kRudder = 7;
  // Roles are given in three passes, best claim first, and no role goes to two leftover axes. Axes
  // X, Y, RZ and throttle become X, Y, RZ and Z; with X, Y, Z and throttle, Z is taken and the
  // throttle becomes the first slider.
  std::vector<int> roles(codes.size(), -1);
  bool taken[PLAT_JOY_AXES] = {};
  auto give = [&](size_t i, int role) {
    roles[i] = role;
    taken[role] = true;
  };
  // This pass has to finish before the next: a throttle listed ahead of a real Z axis would
  // otherwise claim Z.
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] >= PLAT_JOY_X && codes[i] <= PLAT_JOY_RZ) give(i, codes[i]);
  for (size_t i = 0; i < codes.size(); ++i) {
    if (roles[i] >= 0) continue;
    if (codes[i] == kThrottle && !taken[PLAT_JOY_Z]) give(i, PLAT_JOY_Z);
    else if (codes[i] == kRudder && !taken[PLAT_JOY_RZ]) give(i, PLAT_JOY_RZ);
  }
  // What is left fills the two sliders in axis order; a third leftover keeps -1 and is not
  // reported.
  for (size_t i = 0; i < codes.size(); ++i) {
    if (roles[i] >= 0) continue;
    if (!taken[PLAT_JOY_SLIDER0]) give(i, PLAT_JOY_SLIDER0);
    else if (!taken[PLAT_JOY_SLIDER1]) give(i, PLAT_JOY_SLIDER1);
  }
  return roles;
}

// The fallback when the axis codes are unknown: four axes become X, Y, Z and RZ, and axes past the
// eighth keep -1.
std::vector<int> platJoyRolesByIndex(int axisCount) {
  constexpr int kOrder[] = {PLAT_JOY_X,  PLAT_JOY_Y,  PLAT_JOY_Z,       PLAT_JOY_RZ,
                            PLAT_JOY_RX, PLAT_JOY_RY, PLAT_JOY_SLIDER0, PLAT_JOY_SLIDER1};
  // SDL reports an error as a negative count, which gives an empty list here.
  std::vector<int> roles(static_cast<size_t>(std::max(axisCount, 0)), -1);
  for (size_t i = 0; i < roles.size() && i < std::size(kOrder); ++i) roles[i] = kOrder[i];
  return roles;
}

// ---------------------------------------------------------------------------
// Service.

int32_t platInputOpen(PlatWindow* window) {
  // Refusing a second open also keeps the watch from being added twice.
  if (s_open) return PLAT_IN_ERR_ALREADYINITIALIZED;
  // Read by SDL as it initialises, so it must come first; SIGINT and SIGTERM then keep the
  // process's own handling.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The joystick is read while the window is in the background too.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return PLAT_IN_ERR_GENERIC;
  s_haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;  // optional: only the force-feedback flags need it
  SDL_Window* host = static_cast<SDL_Window*>(platWindowHostHandle(window));
  uint32_t windowId = host ? SDL_GetWindowID(host) : 0;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    s_window = window;
    s_windowId = windowId;
    s_focused = true;
    s_open = true;
    // The opening thread becomes the one on which platInputPump works.
    s_pumpThread = std::this_thread::get_id();
  }
  // Added last, when the state it reads is in place, and outside s_lock because SDL takes a lock
  // of its own here.
  SDL_AddEventWatch(Watch, nullptr);
  return PLAT_IN_OK;
}

void platInputClose() {
  if (!s_open) return;
  // The devices close while SDL is still up, since closing them releases the joystick handle and
  // the relative mouse mode.
  platJoyClose();
  platMouseClose();
  platKbdClose();
  SDL_DelEventWatch(Watch, nullptr);
  // SDL counts subsystem starts, so haptics is stopped only if platInputOpen started it.
  if (s_haptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  s_haptic = false;
  SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
  std::lock_guard<std::mutex> hold(s_lock);
  s_open = false;
  s_window = nullptr;
  s_windowId = 0;
}

void platInputPump() {
  // SDL wants events pumped on the thread that set up its video; a call from another thread does
  // nothing.
  if (OnPumpThread()) SDL_PumpEvents();
}

// ---------------------------------------------------------------------------
// Keyboard.

int32_t platKbdOpen(int bufferSize) {
  if (!s_open) return PLAT_IN_ERR_NOTINITIALIZED;
  if (bufferSize <= 0) return PLAT_IN_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(s_lock);
  // Opening again throws away unread events and takes the new size.
  s_kbd.events.clear();
  s_kbd.capacity = static_cast<size_t>(bufferSize);
  s_kbd.open = true;
  return PLAT_IN_OK;
}

void platKbdClose() {
  std::lock_guard<std::mutex> hold(s_lock);
  s_kbd.open = false;
  s_kbd.events.clear();
}

int32_t platKbdRead(PlatKeyEvent* out, int capacity, int* count) {
  // Zeroed before any check, so a failed call also reports no events.
  if (count) *count = 0;
  std::lock_guard<std::mutex> hold(s_lock);
  if (!s_kbd.open) return PLAT_IN_ERR_NOTINITIALIZED;
  if (!out || capacity < 0) return PLAT_IN_ERR_INVALIDPARAM;
  int n = 0;
  // Events that do not fit stay queued for the next call; a capacity of 0 succeeds and removes
  // nothing.
  while (n < capacity && !s_kbd.events.empty()) {
    out[n++] = s_kbd.events.front();
    s_kbd.events.pop_front();
  }
  if (count) *count = n;
  return PLAT_IN_OK;
}

void platKbdFlush() {
  std::lock_guard<std::mutex> hold(s_lock);
  s_kbd.events.clear();
}

// 0 means an unmapped or out-of-range host key.
int platKbdScanCode(int hostKey) {
  return hostKey > 0 && hostKey < SDL_NUM_SCANCODES ? Scans().fromHost[hostKey] : 0;
}

// Gives the character a scan code types, or 0 for none. Shift and control come from the caller,
// but caps lock and num lock are read from SDL at the time of the call, not of the key event.
int platKbdChar(int scanCode, bool shift, bool control) {
  if (scanCode <= 0 || scanCode > 255) return 0;
  SDL_Scancode sc = Scans().toHost[scanCode];
  if (sc == SDL_SCANCODE_UNKNOWN) return 0;
  SDL_Keymod mods = SDL_GetModState();
  bool caps = (mods & KMOD_CAPS) != 0;
  bool numLock = (mods & KMOD_NUM) != 0;
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return control ? 10 : 13;
    case SDL_SCANCODE_BACKSPACE: return control ? 127 : 8;
    case SDL_SCANCODE_TAB: return control ? 0 : 9;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return ' ';
    case SDL_SCANCODE_KP_DIVIDE: return '/';
    case SDL_SCANCODE_KP_MULTIPLY: return '*';
    case SDL_SCANCODE_KP_MINUS: return '-';
    case SDL_SCANCODE_KP_PLUS: return '+';
    default: break;
  }
  // SDL numbers the keypad keys 1 to 9, then 0, then the period, so 0 needs its own case. For
  // keypad 5 the last line gives '1' + 4 = '5'.
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
    if (!numLock || shift || control) return 0;  // the keypad moves the caret then
    if (sc == SDL_SCANCODE_KP_0) return '0';
    if (sc == SDL_SCANCODE_KP_PERIOD) return '.';
    return '1' + (sc - SDL_SCANCODE_KP_1);
  }
  // From here on the character follows the host's current keyboard layout, not the key's position.
  SDL_Keycode k = SDL_GetKeyFromScancode(sc);
  if (k >= 'a' && k <= 'z') {
    // Control with a letter gives codes 1 to 26: C gives 3.
    if (control) return k - 'a' + 1;
    // Shift and caps lock cancel each other out, so both together give the small letter.
    return shift != caps ? k - 'a' + 'A' : k;
  }
  if (control) {
    if (k == '[') return 27;
    if (k == '\\') return 28;
    if (k == ']') return 29;
    return 0;
  }
  if (k > 0x20 && k < 0x7F) return shift ? ShiftedSymbol(k) : k;
  if (k >= 0xC0 && k <= 0xFF) {  // Latin-1 letters of other layouts
    // In Latin-1 a capital lies 0x20 below its small letter: 0xE9 becomes 0xC9. 0xF7 is the
    // division sign and the capital of 0xFF is outside Latin-1, so both are left alone.
    bool lower = k >= 0xE0 && k != 0xF7 && k != 0xFF;
    return lower && shift != caps ? k - 0x20 : k;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Mouse.

int32_t platMouseOpen(int cooperativeLevel) {
  if (!s_open) return PLAT_IN_ERR_NOTINITIALIZED;
  bool exclusive = cooperativeLevel & PLAT_IN_EXCLUSIVE, shared = cooperativeLevel & PLAT_IN_NONEXCLUSIVE;
  bool fore = cooperativeLevel & PLAT_IN_FOREGROUND, back = cooperativeLevel & PLAT_IN_BACKGROUND;
  // Exactly one flag of each pair is required; equal values mean both or neither were given.
  if (exclusive == shared || fore == back) return PLAT_IN_ERR_INVALIDPARAM;
  std::lock_guard<std::mutex> hold(s_lock);
  s_mouse = MouseDevice{};
  s_mouse.open = true;
  s_mouse.coop = cooperativeLevel;
  return PLAT_IN_OK;
}

void platMouseClose() {
  // Comes before the reset because it reads the cooperative level to decide whether to release the
  // pointer, and before the lock because it takes s_lock itself.
  platMouseUnacquire();
  std::lock_guard<std::mutex> hold(s_lock);
  s_mouse = MouseDevice{};
}

int32_t platMouseAcquire() {
  bool exclusive;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_mouse.open) return PLAT_IN_ERR_NOTINITIALIZED;
    if ((s_mouse.coop & PLAT_IN_FOREGROUND) && !s_focused) return PLAT_IN_ERR_OTHERAPPHASPRIO;
    // Acquiring twice succeeds and keeps the motion gathered so far.
    if (s_mouse.acquired) return PLAT_IN_OK;
    s_mouse.acquired = true;
    s_mouse.lost = false;
    // Each acquisition starts from zero motion and no old clicks; the held buttons are kept.
    s_mouse.dx = s_mouse.dy = s_mouse.dz = 0;
    std::memset(s_mouse.clicked, 0, sizeof s_mouse.clicked);
    exclusive = s_mouse.coop & PLAT_IN_EXCLUSIVE;
  }
  // Done after s_lock is released, as the lock order demands, hence the copy in exclusive.
  if (exclusive) SDL_SetRelativeMouseMode(SDL_TRUE);  // refused by drivers without a pointer; the device works on
  return PLAT_IN_OK;
}

void platMouseUnacquire() {
  bool release;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    // A lost mouse counts too: OnFocus has already cleared acquired, but relative mode is still on
    // and has to be undone.
    release = (s_mouse.acquired || s_mouse.lost) && (s_mouse.coop & PLAT_IN_EXCLUSIVE);
    s_mouse.acquired = false;
    s_mouse.lost = false;
  }
  if (release) SDL_SetRelativeMouseMode(SDL_FALSE);
}

int32_t platMouseRead(PlatMouseState* out) {
  bool release = false;
  int32_t result = PLAT_IN_OK;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_mouse.open) return PLAT_IN_ERR_NOTINITIALIZED;
    if (!out) return PLAT_IN_ERR_INVALIDPARAM;
    // The loss is reported once, without touching *out. Later reads answer not acquired until
    // platMouseAcquire succeeds.
    if (s_mouse.lost) {
      s_mouse.lost = false;
      release = s_mouse.coop & PLAT_IN_EXCLUSIVE;
      result = PLAT_IN_ERR_INPUTLOST;
    } else if (!s_mouse.acquired) {
      return PLAT_IN_ERR_NOTACQUIRED;
    } else {
      *out = PlatMouseState{s_mouse.dx, s_mouse.dy, s_mouse.dz, {}};
      // A button reads 0x80 if it is held now or went down since the last read, so a quick click
      // between two reads is not missed.
      for (int i = 0; i < 4; ++i) out->buttons[i] = (s_mouse.down[i] || s_mouse.clicked[i]) ? 0x80 : 0;
      // Motion is relative to the previous read, so a read uses it up.
      s_mouse.dx = s_mouse.dy = s_mouse.dz = 0;
      std::memset(s_mouse.clicked, 0, sizeof s_mouse.clicked);
    }
  }
  if (release) SDL_SetRelativeMouseMode(SDL_FALSE);
  return result;
}

// Drops gathered motion and clicks; buttons still held go on reading as pressed.
void platMouseFlush() {
  std::lock_guard<std::mutex> hold(s_lock);
  s_mouse.dx = s_mouse.dy = s_mouse.dz = 0;
  std::memset(s_mouse.clicked, 0, sizeof s_mouse.clicked);
}

void platMouseWarp(int x, int y) {
  SDL_Window* host = static_cast<SDL_Window*>(platWindowHostHandle(s_window));
  if (!host) return;
  // The host reports a warp as motion; the device's counts are the hand's only.
  s_warping = true;
  SDL_WarpMouseInWindow(host, x, y);
  s_warping = false;
}

// ---------------------------------------------------------------------------
// Joystick.

int32_t platJoyOpenFirst() {
  if (!s_open) return PLAT_IN_ERR_NOTINITIALIZED;
  platJoyClose();
  // An explicit open starts from default ranges and dead zones, unlike the reopening in
  // platJoyAcquire.
  for (AxisSetup& a : s_joy.axes) a = AxisSetup{};
  s_joy.opened = OpenFirstJoystick();
  return s_joy.opened ? PLAT_IN_OK : PLAT_IN_ERR_DEVICENOTREG;
}

void platJoyClose() {
  CloseJoystickHandle();
  s_joy.flags = 0;
  s_joy.opened = false;
}

bool platJoyIsOpen() { return s_joy.opened; }

int32_t platJoyCaps(PlatJoyCaps* out) {
  if (!s_joy.handle) return PLAT_IN_ERR_NOTINITIALIZED;
  if (!out) return PLAT_IN_ERR_INVALIDPARAM;
  out->axes = SDL_JoystickNumAxes(s_joy.handle);
  // Buttons and hats are cut to the 128 and 4 that platJoyRead reports.
  out->buttons = std::min(SDL_JoystickNumButtons(s_joy.handle), 128);
  out->povs = std::min(SDL_JoystickNumHats(s_joy.handle), 4);
  out->flags = s_joy.flags;
  return PLAT_IN_OK;
}

int32_t platJoySetRange(int axis, int32_t min, int32_t max) {
  if (!s_joy.handle) return PLAT_IN_ERR_NOTINITIALIZED;
  // The bounds check guards the axes array; HasRole then refuses axes this stick does not have.
  if (axis < 0 || axis >= PLAT_JOY_AXES || !HasRole(axis)) return PLAT_IN_ERR_OBJECTNOTFOUND;
  // Keeps the range from being empty or reversed, so ScaleAxis has a positive half-width.
  if (min >= max) return PLAT_IN_ERR_INVALIDPARAM;
  s_joy.axes[axis].min = min;
  s_joy.axes[axis].max = max;
  return PLAT_IN_OK;
}

int32_t platJoyGetRange(int axis, int32_t* min, int32_t* max) {
  if (!s_joy.handle) return PLAT_IN_ERR_NOTINITIALIZED;
  if (axis < 0 || axis >= PLAT_JOY_AXES || !HasRole(axis)) return PLAT_IN_ERR_OBJECTNOTFOUND;
  if (min) *min = s_joy.axes[axis].min;
  if (max) *max = s_joy.axes[axis].max;
  return PLAT_IN_OK;
}

int32_t platJoySetDeadZone(int axis, int32_t deadZone) {
  if (!s_joy.handle) return PLAT_IN_ERR_NOTINITIALIZED;
  if (axis < 0 || axis >= PLAT_JOY_AXES || !HasRole(axis)) return PLAT_IN_ERR_OBJECTNOTFOUND;
  if (deadZone < 0 || deadZone > 10000) return PLAT_IN_ERR_INVALIDPARAM;
  s_joy.axes[axis].deadZone = deadZone;
  return PLAT_IN_OK;
}

int32_t platJoyAcquire() {
  if (!s_joy.opened) return PLAT_IN_ERR_NOTINITIALIZED;
  // An unplugged stick is replaced by the first one that opens now, which need not be the same
  // one; the caller's axis set-up carries over to it.
  if (!Attached()) {
    CloseJoystickHandle();
    SDL_JoystickUpdate();  // notices a stick plugged in again
    if (!OpenFirstJoystick()) return PLAT_IN_ERR_INPUTLOST;
  }
  s_joy.acquired = true;
  return PLAT_IN_OK;
}

void platJoyUnacquire() { s_joy.acquired = false; }

int32_t platJoyPoll() {
  if (!s_joy.opened) return PLAT_IN_ERR_NOTINITIALIZED;
  // Refreshes SDL's view first, so that Attached sees a stick that has just been pulled out.
  SDL_JoystickUpdate();
  if (!Attached()) {
    // The dead handle is kept; platJoyAcquire closes it when it looks for a stick again.
    s_joy.acquired = false;
    return PLAT_IN_ERR_INPUTLOST;
  }
  return s_joy.acquired ? PLAT_IN_OK : PLAT_IN_ERR_NOTACQUIRED;
}

int32_t platJoyRead(PlatJoyState* out) {
  if (!s_joy.opened) return PLAT_IN_ERR_NOTINITIALIZED;
  if (!out) return PLAT_IN_ERR_INVALIDPARAM;
  if (!Attached()) {
    s_joy.acquired = false;
    return PLAT_IN_ERR_INPUTLOST;
  }
  if (!s_joy.acquired) return PLAT_IN_ERR_NOTACQUIRED;
  SDL_Joystick* j = s_joy.handle;
  // Built in a local copy, so *out is written on success only. Axes the stick lacks stay 0. The
  // values are those of SDL's last update, as nothing here refreshes them.
  PlatJoyState s{};
  for (size_t i = 0; i < s_joy.roles.size(); ++i)
    if (int32_t* field = AxisField(&s, s_joy.roles[i]))
      *field = ScaleAxis(SDL_JoystickGetAxis(j, static_cast<int>(i)), s_joy.axes[s_joy.roles[i]]);
  int hats = SDL_JoystickNumHats(j);
  for (int h = 0; h < 4; ++h) s.pov[h] = h < hats ? HatAngle(SDL_JoystickGetHat(j, h)) : PLAT_JOY_POV_CENTRED;
  int buttons = std::min(SDL_JoystickNumButtons(j), 128);
  for (int b = 0; b < buttons; ++b) s.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    // A press released since the last read still shows as down once, and clearing the array
    // afterwards makes it show only once.
    for (int b = 0; b < buttons; ++b)
      if (s_joyEvents.clicked[b]) s.buttons[b] = 0x80;
    std::memset(s_joyEvents.clicked, 0, sizeof s_joyEvents.clicked);
  }
  *out = s;
  return PLAT_IN_OK;
}

void platJoyFlush() {
  std::lock_guard<std::mutex> hold(s_lock);
  std::memset(s_joyEvents.clicked, 0, sizeof s_joyEvents.clicked);
}

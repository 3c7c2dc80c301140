// The joystick: the first attached stick, its X, Y, Z and Rz axes scaled to a
// configured range with dead zones, its buttons as edge codes and its hats.
#include "plat_input.h"
#include "qInput.h"
#include "qin_local.h"

namespace {

// Keeps the last two readings of one stick and derives button edges by comparing them. qInJoyRead
// shifts the readings and can then dispatch bound commands through the current map. Suspending
// only sets a flag, and resuming flushes first so that old input causes no edges.
constexpr int kButtons = 10;   // buttons with edge codes and command bindings
constexpr int kCentred = 0xffff;

// X and Y get a small dead zone, the throttle (Z) none, the twist rudder (Rz) a wide one.
constexpr qInJoyConfig kDefaultConfig = {{
    {-1000, 1000, 0.0f, 0.0f, 1000},
    {-1000, 1000, 0.0f, 0.0f, 1000},
    {-1000, 1000, 0.0f, 0.0f, 0},
    {-1000, 1000, 0.0f, 0.0f, 2500},
}};
// Runs parallel to the axes of the configuration: entry i there sets this axis.
constexpr int kAxisOf[Q_IN_JOY_CONFIG_AXES] = {PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_Z, PLAT_JOY_RZ};

PlatJoyState CentredState() {
  PlatJoyState s{};
  for (uint32_t& p : s.pov) p = PLAT_JOY_POV_CENTRED;
  return s;
}

struct Joystick {
  bool present = false;
  bool suspended = false;
  int axes = 0;
  int caps = 0;
  PlatJoyState current = CentredState();
  PlatJoyState previous = CentredState();
  qInJoyConfig config = kDefaultConfig;
};
Joystick s_joy;

void ReadCaps() {
  PlatJoyCaps caps{};
  // On failure the earlier values stay.
  if (platJoyCaps(&caps) != PLAT_IN_OK) return;
  s_joy.axes = caps.axes;
  s_joy.caps = static_cast<int>(caps.flags & (PLAT_JOY_FORCEFEEDBACK | PLAT_JOY_FFATTACK | PLAT_JOY_FFFADE));
}

}  // namespace

int qInJoyInit(PlatWindow* /*window: the stick is read in the background*/) {
  if (platJoyOpenFirst() != PLAT_IN_OK) return 0;
  ReadCaps();
  qInJoyConfigure(&kDefaultConfig);
  platJoyAcquire();
  s_joy.present = true;
  s_joy.suspended = false;
  // Two neutral readings, so a button already down at the first read counts as pressed.
  s_joy.current = s_joy.previous = CentredState();
  return 1;
}

int qInJoyConfigure(const qInJoyConfig* config) {
  if (!config) return 0;
  qInJoyConfig c = *config;
  bool allDeadZones = true;
  for (int i = 0; i < Q_IN_JOY_CONFIG_AXES; ++i) {
    qInJoyAxis& a = c.axis[i];
    // If the stick refuses the range, its actual one is used, so centre and scale match what it
    // delivers.
    if (platJoySetRange(kAxisOf[i], a.min, a.max) != PLAT_IN_OK) platJoyGetRange(kAxisOf[i], &a.min, &a.max);
    a.centre = (static_cast<float>(a.min) + static_cast<float>(a.max)) / 2.0f;
    // Maps the range to a width of 2: -1000 to 1000 gives centre 0 and scale 0.001. An empty range
    // gets 0 instead of a division by zero.
    a.scale = a.max != a.min ? 2.0f / (static_cast<float>(a.max) - static_cast<float>(a.min)) : 0.0f;
    if (platJoySetDeadZone(kAxisOf[i], a.deadZone) != PLAT_IN_OK) allDeadZones = false;
  }
  s_joy.config = c;
  // A refused dead zone only changes the result; the configuration is stored either way.
  return allDeadZones ? 1 : 0;
}

const qInJoyConfig* qInJoyAxisConfig() { return &s_joy.config; }

void qInJoyTerm() {
  if (!s_joy.present) return;
  platJoyClose();
  // Also puts the default configuration back.
  s_joy = Joystick{};
}

int qInJoyPresent() { return s_joy.present ? 1 : 0; }
int qInJoyNumAxes() { return s_joy.present ? s_joy.axes : 0; }
int qInJoyCaps() { return s_joy.caps; }
const PlatJoyState* qInJoyState() { return &s_joy.current; }

void qInJoySuspend() {
  if (s_joy.present) s_joy.suspended = true;
}

void qInJoyResume() {
  if (!s_joy.suspended) return;
  qInJoyFlush();
  s_joy.suspended = false;
}

int qInJoyActive() { return s_joy.present && !s_joy.suspended; }

const PlatJoyState* qInJoyRead(int dispatch) {
  if (!s_joy.present) return nullptr;
  PlatJoyState s{};
  int32_t r = platJoyPoll();
  if (r == PLAT_IN_OK) r = platJoyRead(&s);
  if (r == PLAT_IN_ERR_INPUTLOST || r == PLAT_IN_ERR_NOTACQUIRED) {
    // The reading is given up for this call even if the stick comes back; the stored state stays
    // as it was.
    if (platJoyAcquire() == PLAT_IN_OK) ReadCaps();  // perhaps another stick now
    return nullptr;
  }
  if (r != PLAT_IN_OK) {
    qInError(r, __FILE__, __LINE__);
    return nullptr;
  }
  // The order matters: the old reading must be kept before it is overwritten, and both must be in
  // place before dispatch, which asks for edges.
  s_joy.previous = s_joy.current;
  s_joy.current = s;
  if (dispatch)
    if (CQCmdMap* map = qInCmdMapCurrent()) map->DispatchJoystick();
  return &s_joy.current;
}

int qInJoyButtonState(int button) {
  if (button < 1 || button > kButtons) return Q_IN_UP;
  // The top bit marks a button as down. Down now but not before is pressed, down in both is held,
  // down only before is released.
  bool now = s_joy.current.buttons[button - 1] & 0x80;
  bool before = s_joy.previous.buttons[button - 1] & 0x80;
  if (now) return before ? Q_IN_HELD : Q_IN_PRESSED;
  return before ? Q_IN_RELEASED : Q_IN_UP;
}

int qInJoyPOV(int hat) {
  if (s_joy.suspended || hat < 0 || hat > 3) return kCentred;
  uint32_t v = s_joy.current.pov[hat];
  // Only the low 16 bits decide, so 0xFFFF and 0xFFFFFFFF both count as centred.
  return (v & 0xffff) == 0xffff ? kCentred : static_cast<int>(v);
}

void qInJoyFlush() {
  // Both readings are cleared; clearing only the current one would make a held button look
  // released.
  for (int b = 0; b < kButtons; ++b) s_joy.current.buttons[b] = s_joy.previous.buttons[b] = 0;
  for (int h = 0; h < 4; ++h) s_joy.current.pov[h] = s_joy.previous.pov[h] = PLAT_JOY_POV_CENTRED;
  if (s_joy.present) platJoyFlush();
}

int qInJoyWaitButton(int wait) {
  while (s_joy.present) {
    // Read without dispatch, so the awaited button doesn't also fire its command.
    qInJoyRead(0);
    for (int b = 1; b <= kButtons; ++b) {
      if (qInJoyButtonState(b) == Q_IN_PRESSED) {
        // Clears the press so that it isn't reported again.
        qInJoyFlush();
        return b;
      }
    }
    if (!wait) return 0;
    qInWaitStep();
  }
  return 0;
}

// The mouse: the device's relative motion moves a cursor kept inside the
// client area, and its buttons are read as edge codes into the record that the
// 2-D toolkit and the game copy.
#include <algorithm>

#include "plat_input.h"
#include "plat_window.h"
#include "qInput.h"
#include "qin_local.h"

namespace {

// Device counts to pixels.
constexpr double kMotionScale = 1.3;

// Static storage zeroes it before use, so the device starts absent, disabled and without a size;
// coopLevel alone has another default. enable is a nesting count, so calls to enable and disable
// must pair up.
struct Mouse {
  bool present;
  bool suspended;
  int16_t enable;
  bool acquired;
  int width, height;
  float halfWidth, halfHeight, invHalfWidth, invHalfHeight;
  // Raw snapshots of the device; comparing them button by button gives the edge codes.
  PlatMouseState current, previous;
  int32_t lastResult;
  int coopLevel = PLAT_IN_EXCLUSIVE | PLAT_IN_FOREGROUND;
  qInMouseState record;
};
Mouse s_mouse;

// Maps pixels to about -1 to 1 around the centre: at width 640, x = 0 gives (0 - 320) / 320 = -1
// and x = 639 gives 0.997. Must run after any change to position, motion or size.
void Derive() {
  qInMouseState& r = s_mouse.record;
  r.fx = (r.x - s_mouse.halfWidth) * s_mouse.invHalfWidth;
  r.fy = (r.y - s_mouse.halfHeight) * s_mouse.invHalfHeight;
  r.fdx = r.dx * s_mouse.invHalfWidth;
  r.fdy = r.dy * s_mouse.invHalfHeight;
}

void Clamp() {
  qInMouseState& r = s_mouse.record;
  // The inner min comes first so that a zero width ends at 0: min(x, -1) is at most -1, then max
  // lifts it to 0.
  r.x = std::max(0, std::min(r.x, s_mouse.width - 1));
  r.y = std::max(0, std::min(r.y, s_mouse.height - 1));
}

void ClearButtons() {
  for (int32_t& b : s_mouse.record.button) b = Q_IN_UP;
}

bool Acquire() {
  s_mouse.acquired = platMouseAcquire() == PLAT_IN_OK;
  return s_mouse.acquired;
}

}  // namespace

int qInMouseInit() {
  int32_t r = platMouseOpen(s_mouse.coopLevel);
  if (r != PLAT_IN_OK) {
    qInError(r, __FILE__, __LINE__);
    return 0;
  }
  s_mouse.present = true;
  s_mouse.suspended = false;
  s_mouse.current = s_mouse.previous = PlatMouseState{};
  ClearButtons();
  // A failed acquire does not fail the init, because qInMouseRead tries again.
  Acquire();
  if (s_mouse.width <= 0 || s_mouse.height <= 0) qInMouseFitWindow();
  qInMouseCenter();
  return 1;
}

void qInMouseTerm() {
  if (!s_mouse.present) return;
  platMouseUnacquire();
  platMouseClose();
  s_mouse.present = false;
  s_mouse.suspended = false;
  s_mouse.acquired = false;
  s_mouse.enable = 0;
}

int qInMouseSetCoopLevel(int level) {
  int old = s_mouse.coopLevel;
  // Takes effect at the next qInMouseInit, which hands the level to platMouseOpen.
  s_mouse.coopLevel = level;
  return old;
}

void qInMouseSetSize(int width, int height) {
  s_mouse.width = std::max(width, 0);
  s_mouse.height = std::max(height, 0);
  s_mouse.halfWidth = s_mouse.width / 2.0f;
  s_mouse.halfHeight = s_mouse.height / 2.0f;
  s_mouse.invHalfWidth = s_mouse.halfWidth > 0 ? 1.0f / s_mouse.halfWidth : 0.0f;
  s_mouse.invHalfHeight = s_mouse.halfHeight > 0 ? 1.0f / s_mouse.halfHeight : 0.0f;
  Clamp();
  Derive();
}

void qInMouseFitWindow() {
  int width = 0, height = 0;
  platWindowClientSize(qInBoundWindow(), &width, &height);
  qInMouseSetSize(width, height);
}

int qInMouseEnable() {
  if (s_mouse.enable == 0) qInMouseFlush();
  return ++s_mouse.enable;
}

int qInMouseDisable() {
  if (s_mouse.enable > 0) --s_mouse.enable;
  return s_mouse.enable;
}

void qInMouseSuspend() {
  if (s_mouse.present) s_mouse.suspended = true;
}

void qInMouseResume() {
  if (!s_mouse.suspended) return;
  qInMouseFlush();
  s_mouse.suspended = false;
}

int qInMouseActive() { return s_mouse.present && !s_mouse.suspended; }

void qInMouseFramePoll(int dispatch) {
  if (s_mouse.present && !s_mouse.suspended && s_mouse.enable > 0) qInMousePoll(dispatch);
}

int qInMouseRead(int dispatch) {
  if (!s_mouse.present) return 0;
  qInMouseState& r = s_mouse.record;
  // Cleared before the device is touched, so a failed read reports no motion instead of repeating
  // the last.
  r.dx = r.dy = 0;
  Derive();
  if (!s_mouse.acquired && !Acquire()) return PLAT_IN_ERR_INPUTLOST;
  PlatMouseState s{};
  int32_t result = platMouseRead(&s);
  if (result == PLAT_IN_ERR_INPUTLOST || result == PLAT_IN_ERR_NOTACQUIRED) {
    // Tries to regain the device for the next call; this one still returns the loss and leaves the
    // snapshots as they were.
    Acquire();
    return result;
  }
  if (result != PLAT_IN_OK) return result;
  s_mouse.previous = s_mouse.current;
  s_mouse.current = s;
  // The cast drops the fraction and nothing carries over: 3 counts give 3.9, so 3 pixels. dx and
  // dy keep this full motion even when Clamp stops the cursor at an edge.
  r.dx = static_cast<int32_t>(s.x * kMotionScale);
  r.dy = static_cast<int32_t>(s.y * kMotionScale);
  r.x += r.dx;
  r.y += r.dy;
  Clamp();
  Derive();
  for (int b = 0; b < 3; ++b) r.button[b] = qInMouseButtonState(b + 1);
  if (dispatch)
    if (CQCmdMap* map = qInCmdMapCurrent()) map->DispatchMouse();
  return 0;
}

int qInMousePoll(int dispatch) {
  s_mouse.lastResult = qInMouseRead(dispatch);
  return s_mouse.lastResult;
}

int qInMouseGetState(qInMouseState* out) {
  if (out) *out = s_mouse.record;
  return s_mouse.lastResult;
}

int qInMouseReadState(qInMouseState* out) {
  qInMousePoll(1);
  return qInMouseGetState(out);
}

qInMouseState* qInMouseRecord() { return &s_mouse.record; }

int qInMouseButtonState(int button) {
  if (button < 1 || button > 3) return Q_IN_UP;
  // Bit 0x80 marks a button as down. Down now but not before is pressed, down in both is held, and
  // up after down is released.
  bool now = s_mouse.current.buttons[button - 1] & 0x80;
  bool before = s_mouse.previous.buttons[button - 1] & 0x80;
  if (now) return before ? Q_IN_HELD : Q_IN_PRESSED;
  return before ? Q_IN_RELEASED : Q_IN_UP;
}

void qInMouseFlush() {
  if (!s_mouse.present) return;
  platMouseFlush();
  // Equal snapshots mean that a button still down reads as held next time, not as newly pressed.
  s_mouse.previous = s_mouse.current;
  s_mouse.record.dx = s_mouse.record.dy = 0;
  ClearButtons();
  Derive();
}

void qInMouseCenter() {
  qInMouseState& r = s_mouse.record;
  r.x = s_mouse.width / 2;
  r.y = s_mouse.height / 2;
  r.dx = r.dy = 0;
  Derive();
  qInMouseWarp();
}

void qInMouseWarp() {
  if (s_mouse.present) platMouseWarp(s_mouse.record.x, s_mouse.record.y);
}

int qInMouseWaitButton(int wait) {
  while (s_mouse.present) {
    qInMouseRead(0);
    for (int b = 1; b <= 3; ++b) {
      // Held needs two successive snapshots with the button down, so a fresh press is not reported
      // until the following pass.
      if (s_mouse.record.button[b - 1] == Q_IN_HELD) {
        qInMouseFlush();
        return b;
      }
    }
    if (!wait) return 0;
    qInWaitStep();
  }
  return 0;
}

// The keyboard: buffered key events turned into the key table's edge codes,
// modified keys recorded by what the current command map binds, per-key
// handlers and the typed-character callback.
#include <cstring>
#include <iterator>

#include "plat_input.h"
#include "qInput.h"
#include "qin_local.h"

namespace {

struct KeyEntry {
  uint8_t state;
  qInKeyHandler handler;
};

// Modifier keys: each is tracked on its own, so letting go of one Shift while
// the other is held keeps SHIFT.
struct ModifierKey {
  int scan;
  int bit;
};
constexpr ModifierKey kModifierKeys[] = {
    {Q_KEY_LCONTROL, Q_IN_CTRL}, {Q_KEY_RCONTROL, Q_IN_CTRL}, {Q_KEY_LSHIFT, Q_IN_SHIFT},
    {Q_KEY_RSHIFT, Q_IN_SHIFT},  {Q_KEY_LMENU, Q_IN_ALT},     {Q_KEY_RMENU, Q_IN_ALT},
};
constexpr int kModifierKeyCount = static_cast<int>(std::size(kModifierKeys));

// What a modified event's data byte records for the dispatch pass.
constexpr uint32_t kRecAlt = 0x40, kRecCtrl = 0x20, kRecShift = 0x10;

struct Keyboard {
  bool present;
  bool suspended;
  int16_t enable;
  int modifiers;
  bool modifierDown[kModifierKeyCount];
  KeyEntry keys[Q_IN_KEY_CODES];
  qInCharCallback charCallback;
  void* charUser;
};
Keyboard s_kbd;

int ModifierIndex(int scan) {
  for (int i = 0; i < kModifierKeyCount; ++i)
    if (kModifierKeys[i].scan == scan) return i;
  return -1;
}

void SetModifier(int index, bool down) {
  s_kbd.modifierDown[index] = down;
  s_kbd.modifiers = 0;
  for (int i = 0; i < kModifierKeyCount; ++i)
    if (s_kbd.modifierDown[i]) s_kbd.modifiers |= kModifierKeys[i].bit;
}

uint32_t RecordBits(int modifiers) {
  return ((modifiers & Q_IN_ALT) ? kRecAlt : 0) | ((modifiers & Q_IN_CTRL) ? kRecCtrl : 0) |
         ((modifiers & Q_IN_SHIFT) ? kRecShift : 0);
}

int RecordedModifiers(uint32_t data) {
  return ((data & kRecAlt) ? Q_IN_ALT : 0) | ((data & kRecCtrl) ? Q_IN_CTRL : 0) |
         ((data & kRecShift) ? Q_IN_SHIFT : 0);
}

// A key bound plainly and in none of its modified forms keeps working while a
// modifier is held (Shift+F still fires F's command).
bool BoundPlainOnly(const CQCmdMap* map, int scan) {
  if (!map || !map->CommandBoundToKey(scan)) return false;
  for (int m = 1; m < 8; ++m)
    if (map->CommandBoundToKey(scan | (m << 8))) return false;
  return true;
}

void Release(int code) {
  if (code < Q_IN_KEY_CODES) s_kbd.keys[code].state |= Q_IN_RELEASED;
}

// A key going up releases every form of it still down: the modifiers may have
// changed since it went down.
void ReleaseAllForms(int code) {
  Release(code);
  int scan = code & 0xFF;
  for (int m = 0; m < 8; ++m) {
    int form = scan | (m << 8);
    if (form < Q_IN_KEY_CODES && s_kbd.keys[form].state != Q_IN_UP) Release(form);
  }
}

void Press(int code) {
  if (code >= Q_IN_KEY_CODES) return;
  uint8_t& state = s_kbd.keys[code].state;
  state = (state & Q_IN_PRESSED) ? Q_IN_PRESSED_AGAIN : Q_IN_PRESSED;
  if (s_kbd.charCallback)
    if (int c = qInKeyToChar(code)) s_kbd.charCallback(c, s_kbd.charUser);
}

// Updates the key table for one event and returns its key code; the event's
// data byte keeps the modifiers it was recorded with.
int Record(PlatKeyEvent* e, const CQCmdMap* map) {
  int scan = static_cast<int>(e->scanCode & 0xFF);
  bool down = (e->data & 0x80) != 0;
  int code = scan;
  int modifier = ModifierIndex(scan);
  if (modifier >= 0) {
    SetModifier(modifier, down);
  } else if (s_kbd.modifiers && !BoundPlainOnly(map, scan)) {
    if (s_kbd.keys[scan].state != Q_IN_UP) Release(scan);
    e->data |= RecordBits(s_kbd.modifiers);
    code = scan | s_kbd.modifiers;
  }
  if (down) Press(code);
  else ReleaseAllForms(code);
  return code;
}

void Dispatch(const PlatKeyEvent& e) {
  int code = static_cast<int>(e.scanCode & 0xFF) | RecordedModifiers(e.data);
  if (code >= Q_IN_KEY_CODES) return;
  KeyEntry& key = s_kbd.keys[code];
  if (!key.handler || !(key.state & Q_IN_PRESSED)) return;
  key.handler(code);
  key.state = Q_IN_UP;
}

void ClearStates() {
  for (KeyEntry& k : s_kbd.keys) k.state = Q_IN_UP;
  std::memset(s_kbd.modifierDown, 0, sizeof s_kbd.modifierDown);
  s_kbd.modifiers = 0;
}

}  // namespace

int qInKbdInit() {
  // Non-exclusive and in the background: the keyboard is shared with the host
  // and never lost, so a read needs no re-acquire.
  int32_t r = platKbdOpen(Q_IN_KBD_EVENTS);
  if (r != PLAT_IN_OK) {
    qInError(r, __FILE__, __LINE__);
    return 1;
  }
  s_kbd.present = true;
  s_kbd.suspended = false;
  s_kbd.enable = 0;
  qInKbdFlush();
  qInKeyClearCallbacks();
  return 0;
}

void qInKbdTerm() {
  if (!s_kbd.present) return;
  platKbdClose();
  s_kbd.present = false;
  s_kbd.suspended = false;
  s_kbd.enable = 0;
  ClearStates();
}

int qInKbdEnable() {
  if (!s_kbd.present) return s_kbd.enable;
  if (s_kbd.enable == 0) qInKbdFlush();
  return ++s_kbd.enable;
}

void qInKbdPausePoll() {
  if (s_kbd.enable > 0) --s_kbd.enable;
}

void qInKbdResumePoll() { qInKbdEnable(); }

void qInKbdSuspend() {
  if (s_kbd.present) s_kbd.suspended = true;
}

void qInKbdResume() {
  if (!s_kbd.suspended) return;
  qInKbdFlush();
  s_kbd.suspended = false;
}

int qInKbdActive() { return s_kbd.present && !s_kbd.suspended; }

void qInKbdFramePoll(int dispatch) {
  if (s_kbd.present && !s_kbd.suspended && s_kbd.enable > 0) qInKbdRead(dispatch);
}

int qInKbdRead(int dispatch) {
  if (!s_kbd.present) return 0;
  // A local copy: a handler may read or flush the keyboard itself.
  PlatKeyEvent events[Q_IN_KBD_EVENTS];
  int count = 0;
  int32_t r = platKbdRead(events, Q_IN_KBD_EVENTS, &count);
  if (r != PLAT_IN_OK) {
    qInError(r, __FILE__, __LINE__);
    return r;
  }
  const CQCmdMap* map = qInCmdMapCurrent();
  for (int i = 0; i < count; ++i) Record(&events[i], map);
  if (dispatch)
    for (int i = 0; i < count; ++i) Dispatch(events[i]);
  return 0;
}

int qInKbdReadDispatch() { return qInKbdRead(1); }

void qInKbdFlush() {
  if (s_kbd.present) platKbdFlush();
  ClearStates();
}

int qInKeyGet(int keyCode) {
  if (keyCode < 0 || keyCode >= Q_IN_KEY_CODES) return Q_IN_UP;
  uint8_t& state = s_kbd.keys[keyCode].state;
  int code = state;
  if (code & Q_IN_RELEASED) state = Q_IN_UP;
  else if (code == Q_IN_PRESSED) state = Q_IN_HELD;
  return code;
}

int qInKbdGetKey(int wait) {
  while (s_kbd.present) {
    PlatKeyEvent e{};
    int count = 0;
    if (platKbdRead(&e, 1, &count) != PLAT_IN_OK) return 0;
    if (count == 1) {
      int code = Record(&e, qInCmdMapCurrent());
      bool press = (e.data & 0x80) && ModifierIndex(static_cast<int>(e.scanCode & 0xFF)) < 0;
      if (press && code < Q_IN_KEY_CODES) return code;
    }
    if (!wait) return 0;
    if (count == 0) qInWaitStep();
  }
  return 0;
}

int qInKeyToChar(int keyCode) {
  if (keyCode < 0) return 0;
  int scan = keyCode & 0xFF;
  switch (scan) {
    case Q_KEY_LEFT: return 2;
    case Q_KEY_RIGHT: return 6;
    case Q_KEY_DELETE: return 127;
    default: break;
  }
  int held = s_kbd.modifiers | keyCode;
  return platKbdChar(scan, (held & Q_IN_SHIFT) != 0, (held & Q_IN_CTRL) != 0);
}

void qInSetCharCallback(qInCharCallback callback, void* user) {
  s_kbd.charCallback = callback;
  s_kbd.charUser = callback ? user : nullptr;
}

int qInKeySetCallback(int keyCode, qInKeyHandler handler) {
  if (keyCode < 0 || keyCode >= Q_IN_KEY_CODES || s_kbd.keys[keyCode].handler) return -1;
  s_kbd.keys[keyCode].handler = handler;
  return 0;
}

void qInKeyClearCallbacks() {
  for (KeyEntry& k : s_kbd.keys) k.handler = nullptr;
}

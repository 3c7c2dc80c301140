// The command key map: numbered commands bound to keys, a joystick button and
// a mouse button, stored with the settings, dispatched by the device reads;
// the stack of current maps and the localised key and button names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qCfg.h"
#include "qError.h"
#include "qInput.h"
#include "qUtil.h"

namespace {

// Each command owns one 32-bit word that packs two key codes, a joystick button and a mouse
// button, and reverse tables lead from a key or button back to its command. SetBinding keeps both
// sides in step, and Rebuild derives the tables again from the words. Presses arrive through
// KeyCallback, DispatchJoystick and DispatchMouse, which look up the command and call its handler.
// The module functions act on the map in s_current, which a push or pop replaces, so qInCmdMapInit
// must come first: without a current map they do nothing or return a neutral value.
constexpr uint32_t kJoyMask = 0xF, kMouseMask = 0x3;
constexpr uint32_t kBindingBits = 0x0FFFFFFF;   // bits 28-31 are always zero
// The limit keeps the byte count that Init computes in int small: 65536 commands at 4 bytes each
// are 262144 bytes.
constexpr int kMaxCommands = 1 << 16;
// Fewer joystick buttons have names than are dispatched: 9 and 10 can fire a command, but
// JoyButtonName gives "" for them.
constexpr int kJoyNames = 8, kMouseNames = 3;

// ---------------------------------------------------------------------------
// Name tables.

struct KeyNameDef {
  uint8_t scan;
  const char* name;       // "MSG_KEY_" + name is the text's name
  // Set where the text's name would read badly on screen: 0xC9 looks up MSG_KEY_PRIOR but falls
  // back to "PAGE UP".
  const char* fallback;   // null: the name itself
};

// The scan code is the index into NameTables::keys, so each may appear only once, or the earlier
// string would leak. A code that is not listed keeps a null name, and KeyName answers "" for it.
const KeyNameDef kKeyNames[] = {
    {0x01, "ESCAPE", nullptr}, {0x02, "1", nullptr}, {0x03, "2", nullptr}, {0x04, "3", nullptr},
    {0x05, "4", nullptr}, {0x06, "5", nullptr}, {0x07, "6", nullptr}, {0x08, "7", nullptr},
    {0x09, "8", nullptr}, {0x0A, "9", nullptr}, {0x0B, "0", nullptr}, {0x0C, "MINUS", nullptr},
    {0x0D, "EQUALS", nullptr}, {0x0E, "BACK", nullptr}, {0x0F, "TAB", nullptr}, {0x10, "Q", nullptr},
    {0x11, "W", nullptr}, {0x12, "E", nullptr}, {0x13, "R", nullptr}, {0x14, "T", nullptr},
    {0x15, "Y", nullptr}, {0x16, "U", nullptr}, {0x17, "I", nullptr}, {0x18, "O", nullptr},
    {0x19, "P", nullptr}, {0x1A, "LBRACKET", nullptr}, {0x1B, "RBRACKET", nullptr},
    {0x1C, "RETURN", nullptr}, {0x1D, "LCONTROL", nullptr}, {0x1E, "A", nullptr}, {0x1F, "S", nullptr},
    {0x20, "D", nullptr}, {0x21, "F", nullptr}, {0x22, "G", nullptr}, {0x23, "H", nullptr},
    {0x24, "J", nullptr}, {0x25, "K", nullptr}, {0x26, "L", nullptr}, {0x27, "SEMICOLON", nullptr},
    {0x28, "APOSTROPHE", nullptr}, {0x29, "GRAVE", nullptr}, {0x2A, "LSHIFT", nullptr},
    {0x2B, "BACKSLASH", nullptr}, {0x2C, "Z", nullptr}, {0x2D, "X", nullptr}, {0x2E, "C", nullptr},
    {0x2F, "V", nullptr}, {0x30, "B", nullptr}, {0x31, "N", nullptr}, {0x32, "M", nullptr},
    {0x33, "COMMA", nullptr}, {0x34, "PERIOD", nullptr}, {0x35, "SLASH", nullptr},
    {0x36, "RSHIFT", nullptr}, {0x37, "MULTIPLY", nullptr}, {0x38, "LMENU", nullptr},
    {0x39, "SPACE", nullptr}, {0x3A, "CAPITAL", nullptr}, {0x3B, "F1", nullptr}, {0x3C, "F2", nullptr},
    {0x3D, "F3", nullptr}, {0x3E, "F4", nullptr}, {0x3F, "F5", nullptr}, {0x40, "F6", nullptr},
    {0x41, "F7", nullptr}, {0x42, "F8", nullptr}, {0x43, "F9", nullptr}, {0x44, "F10", nullptr},
    {0x45, "NUMLOCK", nullptr}, {0x46, "SCROLL", nullptr}, {0x47, "NUMPAD7", nullptr},
    {0x48, "NUMPAD8", nullptr}, {0x49, "NUMPAD9", nullptr}, {0x4A, "SUBTRACT", nullptr},
    {0x4B, "NUMPAD4", nullptr}, {0x4C, "NUMPAD5", nullptr}, {0x4D, "NUMPAD6", nullptr},
    {0x4E, "ADD", nullptr}, {0x4F, "NUMPAD1", nullptr}, {0x50, "NUMPAD2", nullptr},
    {0x51, "NUMPAD3", nullptr}, {0x52, "NUMPAD0", nullptr}, {0x53, "DECIMAL", nullptr},
    {0x57, "F11", nullptr}, {0x58, "F12", nullptr}, {0x64, "F13", nullptr}, {0x65, "F14", nullptr},
    {0x66, "F15", nullptr}, {0x70, "KANA", nullptr}, {0x79, "CONVERT", nullptr},
    {0x7B, "NOCONVERT", nullptr}, {0x7D, "YEN", nullptr}, {0x8D, "NUMPADEQUALS", nullptr},
    {0x90, "CIRCUMFLEX", nullptr}, {0x91, "AT", nullptr}, {0x92, "COLON", nullptr},
    {0x93, "UNDERLINE", nullptr}, {0x94, "KANJI", nullptr}, {0x95, "STOP", nullptr},
    {0x96, "AX", nullptr}, {0x97, "UNLABELED", nullptr}, {0x9C, "NUMPADENTER", nullptr},
    {0x9D, "RCONTROL", nullptr}, {0xB3, "NUMPADCOMMA", nullptr}, {0xB5, "DIVIDE", nullptr},
    {0xB7, "SYSRQ", nullptr}, {0xB8, "RMENU", nullptr}, {0xC7, "HOME", nullptr}, {0xC8, "UP", nullptr},
    {0xC9, "PRIOR", "PAGE UP"}, {0xCB, "LEFT", nullptr}, {0xCD, "RIGHT", nullptr},
    {0xCF, "END", nullptr}, {0xD0, "DOWN", nullptr}, {0xD1, "NEXT", "PAGE DOWN"},
    {0xD2, "INSERT", nullptr}, {0xD3, "DELETE", nullptr}, {0xDB, "LWIN", nullptr},
    {0xDC, "RWIN", nullptr}, {0xDD, "APPS", nullptr},
};

// Every string here is a malloc'd copy from qInLocName and belongs to this table. Slot 0 of joy
// and mouse stays null, so button numbers counted from 1 index the arrays directly.
struct NameTables {
  char* keys[256];
  char* joy[kJoyNames + 1];
  char* mouse[kMouseNames + 1];
  char* ctrl;
  char* alt;
  char* shift;
  bool built;
};
NameTables s_names;

void BuildNameTables() {
  for (const KeyNameDef& k : kKeyNames) {
    char textName[32];
    // The buffer must hold the prefix and the longest name: 8 characters plus the 12 of
    // NUMPADEQUALS and the terminator make 21 of 32.
    std::snprintf(textName, sizeof textName, "MSG_KEY_%s", k.name);
    s_names.keys[k.scan] = qInLocName(textName, k.fallback ? k.fallback : k.name);
  }
  for (int b = 1; b <= kJoyNames; ++b) {
    char textName[16], fallback[16];
    std::snprintf(textName, sizeof textName, "MSG_JBTN_%d", b);
    std::snprintf(fallback, sizeof fallback, "Button %d", b);
    s_names.joy[b] = qInLocName(textName, fallback);
  }
  s_names.mouse[1] = qInLocName("MSG_MBTN_LEFT", "Left");
  s_names.mouse[2] = qInLocName("MSG_MBTN_RIGHT", "Right");
  s_names.mouse[3] = qInLocName("MSG_MBTN_MIDDLE", "Middle");
  s_names.ctrl = qInLocName("MSG_KEY_CTRL", "Ctrl-");
  s_names.alt = qInLocName("MSG_KEY_ALT", "Alt-");
  s_names.shift = qInLocName("MSG_KEY_SHIFT", "Shift-");
  // qInCmdMapTerm tests this flag to decide whether there are names to free.
  s_names.built = true;
}

void FreeNameTables() {
  // Slots that were never filled are null, which std::free accepts.
  for (char*& n : s_names.keys) std::free(n);
  for (char*& n : s_names.joy) std::free(n);
  for (char*& n : s_names.mouse) std::free(n);
  std::free(s_names.ctrl);
  std::free(s_names.alt);
  std::free(s_names.shift);
  // Clearing the pointers along with the flag makes later name lookups find null and return ""
  // rather than read freed text.
  s_names = NameTables{};
}

// Appends as much of the text as the destination of `length` bytes holds.
void Append(char* dest, int length, const char* text) {
  // The destination must already hold a terminated string shorter than `length`, and `length` must
  // be at least 1; otherwise the unsigned subtraction below wraps to a huge room.
  size_t used = std::strlen(dest);
  size_t room = static_cast<size_t>(length) - 1 - used;
  // With length 8 and "Ctrl-" already there, used is 5 and room is 2, so appending "F12" gives
  // "Ctrl-F1".
  size_t n = std::min(std::strlen(text), room);
  std::memcpy(dest + used, text, n);
  dest[used + n] = '\0';
}

const char* CopyName(const char* name, char* dest, int length) {
  // On this path the destination is left untouched, so callers should use the returned pointer
  // rather than the buffer.
  if (!name || !dest || length <= 0) return "";
  dest[0] = '\0';
  Append(dest, length, name);
  return dest;
}

// ---------------------------------------------------------------------------
// The current map and the stack of earlier ones.

struct StackNode {
  CQCmdMap* map;
  StackNode* next;
};
CQCmdMap* s_current = nullptr;
CQCmdMap* s_base = nullptr;     // the game's map, made by qInCmdMapInit
StackNode* s_stack = nullptr;
// Popped nodes wait here for reuse by the next push; qInCmdMapTerm deletes them.
StackNode* s_freeNodes = nullptr;

StackNode* NewNode() {
  // A recycled node still carries its old contents, so the caller must fill in both map and next.
  StackNode* n = s_freeNodes;
  if (n) s_freeNodes = n->next;
  else n = new StackNode;
  return n;
}

void FreeNode(StackNode* n) {
  n->next = s_freeNodes;
  s_freeNodes = n;
}

// The same map can be pushed more than once, so PopOne has to ask this before it destroys one.
bool OnStack(const CQCmdMap* map) {
  for (StackNode* n = s_stack; n; n = n->next)
    if (n->map == map) return true;
  return false;
}

// Makes the map below current; an owned map that is no longer in use is destroyed.
void PopOne() {
  // The stack must not be empty. No Rebuild happens here, because qInCmdMapTerm also pops, at a
  // time when the words may no longer be read; qInCmdMapPop rebuilds for itself.
  StackNode* top = s_stack;
  s_stack = top->next;
  CQCmdMap* old = s_current;
  s_current = top->map;
  // Both fields have to be read before this, as FreeNode overwrites next.
  FreeNode(top);
  // s_current is already the map below, so the test also spares a map that was pushed on top of
  // itself.
  if (old && old->Owned() && old != s_current && !OnStack(old)) delete old;
}

}  // namespace

// ---------------------------------------------------------------------------
// Map object.

uint32_t qInPackBinding(int key, int key2, int joyButton, int mouseButton) {
  // Each value is cut to its field so that it can't spill into a neighbour: joystick button 17
  // becomes 1, and mouse button 4 becomes 0, which means unbound.
  return (static_cast<uint32_t>(key) & Q_IN_BIND_KEY_MASK) |
         ((static_cast<uint32_t>(key2) & Q_IN_BIND_KEY_MASK) << Q_IN_BIND_KEY2_SHIFT) |
         ((static_cast<uint32_t>(joyButton) & kJoyMask) << Q_IN_BIND_JOY_SHIFT) |
         ((static_cast<uint32_t>(mouseButton) & kMouseMask) << Q_IN_BIND_MOUSE_SHIFT);
}

// Makes a deep copy of bindings, handlers and names. The copy's words are on the heap even when
// the source's live in the settings block, so rebinding in the copy never changes the stored
// settings.
CQCmdMap::CQCmdMap(const CQCmdMap* copy) {
  if (copy && copy->m_count > 0) {
    m_count = copy->m_count;
    size_t n = static_cast<size_t>(m_count);
    m_words = new uint32_t[n];
    std::memcpy(m_words, copy->m_words, n * sizeof(uint32_t));
    m_wordsOnHeap = true;
    m_handlers = new qInCmdHandler[n];
    std::memcpy(m_handlers, copy->m_handlers, n * sizeof(qInCmdHandler));
    m_names = new char[n * Q_IN_CMD_NAME];
    std::memcpy(m_names, copy->m_names, n * Q_IN_CMD_NAME);
  }
  // The reverse tables are derived rather than copied. The new map is not current yet, so the
  // keyboard's handlers stay as they are.
  Rebuild();
}

CQCmdMap::~CQCmdMap() { Term(); }

// Works once per map until Term sets the count back to 0. The result 1 means the bindings are
// stored with the settings; 0 means either that nothing was set up or that the map works from heap
// words that are not saved.
int CQCmdMap::Init(int commands) {
  if (m_count > 0 || commands <= 0 || commands > kMaxCommands) return 0;
  size_t n = static_cast<size_t>(commands);
  qCfgSetting* setting = qCfgRegister("CmdMap", Q_CFG_BLOCK_LAST, commands * 4, Q_CFG_USER);
  if (setting) {
    // The map writes straight into the setting's own block, so a rebinding needs no copying back.
    // The flag below keeps Term from deleting memory the map doesn't own.
    m_words = static_cast<uint32_t*>(setting->value.block);
    m_wordsOnHeap = false;
  } else {
    Q_TRACE("CmdMap: the setting was refused; key bindings will not be saved\n");
    m_words = new uint32_t[n]();
    m_wordsOnHeap = true;
  }
  m_count = commands;
  m_handlers = new qInCmdHandler[n]();
  // Zeroed, so each command starts with an empty name, which GetName treats as no name.
  m_names = new char[n * Q_IN_CMD_NAME]();
  // This wipes whatever the block held at registration. Bindings written straight into the block
  // later reach the reverse tables through Rebuild.
  Clear();
  return setting ? 1 : 0;
}

// Drops bindings and handlers but keeps the names, so a command can be bound again without
// repeating its name.
void CQCmdMap::Clear() {
  if (m_count > 0) {
    std::memset(m_words, 0, static_cast<size_t>(m_count) * sizeof(uint32_t));
    std::memset(m_handlers, 0, static_cast<size_t>(m_count) * sizeof(qInCmdHandler));
  }
  Rebuild();
}

// The reverse tables follow the words; the words come from the settings, so a
// key field outside the key table is taken as unbound and cleared, and a key
// or button that two commands claim stays with the later one.
void CQCmdMap::Rebuild() {
  // The tables must be empty before the words are replayed: SetBinding would take a stale entry
  // for a real holder and strip that command's binding.
  std::memset(m_byKey, 0, sizeof m_byKey);
  std::memset(m_byKey2, 0, sizeof m_byKey2);
  std::memset(m_byJoy, 0, sizeof m_byJoy);
  std::memset(m_byMouse, 0, sizeof m_byMouse);
  // Only the current map owns the keyboard's per-key handlers.
  bool current = qInCmdMapCurrent() == this;
  // Must come before the handlers are set again, because qInKeySetCallback refuses a key that
  // already has one.
  if (current) qInKeyClearCallbacks();
  if (m_count <= 0) return;
  // Command 0 stands for "no command" in the reverse tables, so it may not hold a binding.
  m_words[0] = 0;
  for (int c = 1; c < m_count; ++c) {
    m_words[c] &= kBindingBits;
    // Feeding a field back through SetBinding fills the table and settles conflicts. If commands 2
    // and 5 both hold key 0x21, 2 enters the table first; then 5 finds 2 as the holder, clears its
    // field and takes the entry.
    SetBinding(Field(c, 0, Q_IN_BIND_KEY_MASK), c, 0, Q_IN_BIND_KEY_MASK, m_byKey, Q_IN_KEY_CODES);
    SetBinding(Field(c, Q_IN_BIND_KEY2_SHIFT, Q_IN_BIND_KEY_MASK), c, Q_IN_BIND_KEY2_SHIFT, Q_IN_BIND_KEY_MASK,
               m_byKey2, Q_IN_KEY_CODES);
    SetBinding(Field(c, Q_IN_BIND_JOY_SHIFT, kJoyMask), c, Q_IN_BIND_JOY_SHIFT, kJoyMask, m_byJoy, 16);
    SetBinding(Field(c, Q_IN_BIND_MOUSE_SHIFT, kMouseMask), c, Q_IN_BIND_MOUSE_SHIFT, kMouseMask, m_byMouse, 4);
  }
  if (!current) return;
  // A second pass, because a later command may still take a key from an earlier one during the
  // first. A command left without keys gets no key callback, but its handler stays stored for
  // joystick and mouse dispatch.
  for (int c = 1; c < m_count; ++c)
    if (m_handlers[c]) SetHandler(c, m_handlers[c]);
}

// Only pointers are handled and the words are not read, so this also works once the settings block
// is gone. With the count at 0 the map can be initialised again.
void CQCmdMap::Term() {
  delete[] m_handlers;
  delete[] m_names;
  if (m_wordsOnHeap) delete[] m_words;
  m_handlers = nullptr;
  m_names = nullptr;
  m_words = nullptr;
  m_wordsOnHeap = false;
  m_count = 0;
}

int CQCmdMap::Field(int command, int shift, uint32_t mask) const {
  // An invalid command reads as 0, the same as an unbound field, so the getters need no check of
  // their own.
  if (!Valid(command)) return 0;
  return static_cast<int>((m_words[command] >> shift) & mask);
}

// Gives `value` (a key or button) to `command`: the command that had it loses
// it, and the command lets go of what it had. A value outside the table
// unbinds the command's field.
void CQCmdMap::SetBinding(int value, int command, int shift, uint32_t mask, int32_t* table, int tableSize) {
  // Command 0 is let through on purpose: it takes the key or button from its holder and leaves it
  // bound to nothing.
  if (command < 0 || command >= m_count) return;
  if (value < 0 || value >= tableSize) value = 0;
  const uint32_t field = mask << shift;
  if (value != 0) {
    // With command 3 on key 0x1E and 7 on 0x21, giving 0x21 to 3 clears the field of 7, sets
    // table[0x21] to 3, then empties table[0x1E] and writes 0x21 into the word of 3.
    int holder = table[value];
    if (holder > 0 && holder < m_count) m_words[holder] &= ~field;
    table[value] = command;
  }
  if (command != 0) {
    int old = Field(command, shift, mask);
    // The old value may come unchecked from the settings, so it is compared with the table size
    // before it is used as an index. The entry is emptied only if it still names this command, so
    // another command's claim survives.
    if (old != 0 && old != value && old < tableSize && table[old] == command) table[old] = 0;
    m_words[command] = (m_words[command] & ~field) | (static_cast<uint32_t>(value) << shift);
  }
}

// Replaces the whole binding, where 0 unbinds a field. A null or empty name keeps the earlier one.
// Returns the command, or 0 if it is invalid.
int CQCmdMap::Define(int command, const char* name, int key, int key2, int joyButton, int mouseButton) {
  if (!Valid(command)) return 0;
  if (name && *name) CopyName(name, m_names + static_cast<size_t>(command) * Q_IN_CMD_NAME, Q_IN_CMD_NAME);
  SetKey(key, command);
  SetKey2(key2, command);
  SetJoyButton(joyButton, command);
  SetMouseButton(mouseButton, command);
  return command;
}

void CQCmdMap::SetKey(int key, int command) {
  // A key outside the table is ignored and the old binding stays, whereas SetBinding would unbind
  // the field. Key 0 passes and does unbind. The keyboard's callbacks don't follow a change made
  // here until the next Rebuild or SetHandler.
  if (key < 0 || key >= Q_IN_KEY_CODES) return;
  SetBinding(key, command, 0, Q_IN_BIND_KEY_MASK, m_byKey, Q_IN_KEY_CODES);
}

void CQCmdMap::SetKey2(int key, int command) {
  if (key < 0 || key >= Q_IN_KEY_CODES) return;
  // The second keys have a table of their own, so one key can be the first key of one command and
  // the second key of another.
  SetBinding(key, command, Q_IN_BIND_KEY2_SHIFT, Q_IN_BIND_KEY_MASK, m_byKey2, Q_IN_KEY_CODES);
}

void CQCmdMap::SetJoyButton(int button, int command) {
  // The number wraps to its field instead of being refused: 16 becomes 0 and unbinds.
  SetBinding(button & static_cast<int>(kJoyMask), command, Q_IN_BIND_JOY_SHIFT, kJoyMask, m_byJoy, 16);
}

void CQCmdMap::SetMouseButton(int button, int command) {
  // Only 0 to 3 fit, so 5 is taken as button 1.
  SetBinding(button & static_cast<int>(kMouseMask), command, Q_IN_BIND_MOUSE_SHIFT, kMouseMask, m_byMouse, 4);
}

int CQCmdMap::GetKey(int command) const { return Field(command, 0, Q_IN_BIND_KEY_MASK); }
int CQCmdMap::GetKey2(int command) const { return Field(command, Q_IN_BIND_KEY2_SHIFT, Q_IN_BIND_KEY_MASK); }
int CQCmdMap::GetJoyButton(int command) const { return Field(command, Q_IN_BIND_JOY_SHIFT, kJoyMask); }
int CQCmdMap::GetMouseButton(int command) const { return Field(command, Q_IN_BIND_MOUSE_SHIFT, kMouseMask); }

// 0 is excluded because it means "unbound" in the words and is never a real key; the result 0
// means no command.
int CQCmdMap::CommandForKey(int key) const { return key > 0 && key < Q_IN_KEY_CODES ? m_byKey[key] : 0; }
int CQCmdMap::CommandForKey2(int key) const { return key > 0 && key < Q_IN_KEY_CODES ? m_byKey2[key] : 0; }
int CQCmdMap::CommandForJoyButton(int button) const { return button > 0 && button < 16 ? m_byJoy[button] : 0; }
int CQCmdMap::CommandForMouseButton(int button) const { return button > 0 && button < 4 ? m_byMouse[button] : 0; }

int CQCmdMap::CommandBoundToKey(int key) const {
  // A first-key binding wins over a second-key binding of the same key.
  int command = CommandForKey(key);
  return command ? command : CommandForKey2(key);
}

// Expects the command to have a key already, so Define or SetKey comes first. It also registers
// with the keyboard, which follows the current map only.
int CQCmdMap::SetHandler(int command, qInCmdHandler handler) {
  int key = GetKey(command), key2 = GetKey2(command);
  // Both getters give 0 for an invalid command, so this also guards the index into m_handlers.
  if (!key && !key2) return 0;
  m_handlers[command] = handler;
  // A key that already has a callback refuses this one, which does no harm when it is KeyCallback:
  // that looks the handler up at each press and so finds the new one.
  if (key) qInKeySetCallback(key, KeyCallback);
  if (key2) qInKeySetCallback(key2, KeyCallback);
  return 1;
}

int CQCmdMap::GetState(int command) {
  if (!Valid(command)) return Q_IN_UP;
  // The codes of all bound inputs are combined with OR, so the result can carry bits from several
  // of them at once; test bits rather than compare for equality.
  int state = 0;
  // Reading a key moves its state on: pressed becomes held and released becomes up. A second query
  // in the same frame may therefore miss the edge.
  if (int key = GetKey(command)) state |= qInKeyGet(key);
  if (int key2 = GetKey2(command)) state |= qInKeyGet(key2);
  int joy = GetJoyButton(command);
  // The field can hold up to 15, but only buttons 1 to 10 have a state.
  if (joy >= 1 && joy <= 10) state |= qInJoyButtonState(joy);
  if (int mouse = GetMouseButton(command)) state |= qInMouseRecord()->button[mouse - 1];
  return state;
}

void CQCmdMap::GetName(int command, char* dest, int length) const {
  // An invalid or unnamed command leaves the destination as it was, so the caller should fill it
  // beforehand.
  if (!Valid(command)) return;
  const char* name = m_names + static_cast<size_t>(command) * Q_IN_CMD_NAME;
  if (*name) CopyName(name, dest, length);
}

const char* CQCmdMap::KeyName(int key, char* dest, int length) const {
  // The code may carry modifier bits above the scan code, so the limit is the field mask and not
  // 0xFF.
  if (key < 0 || key > static_cast<int>(Q_IN_BIND_KEY_MASK) || !dest || length <= 0) return "";
  const char* name = s_names.keys[key & 0xFF];
  // Returned before the destination is touched. This covers key 0, unlisted scan codes and the
  // time when no name tables exist.
  if (!name) return "";
  dest[0] = '\0';
  // The prefixes always come in the order Ctrl, Alt, Shift. With the fallback names, scan code
  // 0x21 with Ctrl and Shift gives "Ctrl-Shift-F".
  if (key & Q_IN_CTRL) Append(dest, length, s_names.ctrl);
  if (key & Q_IN_ALT) Append(dest, length, s_names.alt);
  if (key & Q_IN_SHIFT) Append(dest, length, s_names.shift);
  Append(dest, length, name);
  return dest;
}

const char* CQCmdMap::JoyButtonName(int button, char* dest, int length) const {
  return CopyName(button >= 1 && button <= kJoyNames ? s_names.joy[button] : nullptr, dest, length);
}

const char* CQCmdMap::MouseButtonName(int button, char* dest, int length) const {
  return CopyName(button >= 1 && button <= kMouseNames ? s_names.mouse[button] : nullptr, dest, length);
}

void CQCmdMap::KeyCallback(int keyCode) {
  // One function serves every key, so the map is looked up at the moment of the press and not when
  // the callback was set.
  CQCmdMap* map = s_current;
  if (!map) return;
  int command = map->CommandBoundToKey(keyCode);
  // The handler may destroy the map, so nothing may use it after the call.
  if (command && map->m_handlers[command]) map->m_handlers[command](command);
}

// A handler may change the current map (and destroy this one): the loops stop
// as soon as this map is no longer current.
void CQCmdMap::DispatchJoystick() {
  for (int b = 1; b <= 10 && s_current == this; ++b) {
    // Only the first read of a press counts, so holding the button down does not fire the command
    // again.
    if (qInJoyButtonState(b) != Q_IN_PRESSED) continue;
    int command = m_byJoy[b];
    if (command && m_handlers[command]) m_handlers[command](command);
  }
}

void CQCmdMap::DispatchMouse() {
  for (int b = 1; b <= 3 && s_current == this; ++b) {
    // The mouse record counts buttons from 0, while bindings count from 1 because 0 means unbound.
    if (qInMouseRecord()->button[b - 1] != Q_IN_PRESSED) continue;
    int command = m_byMouse[b];
    if (command && m_handlers[command]) m_handlers[command](command);
  }
}

// ---------------------------------------------------------------------------
// Module functions.

char* qInLocName(const char* textName, const char* fallback) {
  const char* text = nullptr;
  // Number 0 is taken as "no such text". An empty message is also passed over, so a blank
  // translation still shows the fallback.
  if (unsigned number = textName ? qUtlLocGetID(textName) : 0) {
    const char* localised = qUtlLocMessage(number);
    if (localised && *localised) text = localised;
  }
  if (!text) text = fallback ? fallback : "";
  size_t n = std::strlen(text) + 1;
  // The caller owns the copy and must release it with std::free, not delete. The result is null if
  // memory runs out.
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int qInCmdMapInit(int commands) {
  // A second call counts as success and keeps the first map, whatever command count it asks for.
  if (s_base) return 0;
  if (commands <= 0 || commands > kMaxCommands) return -1;
  s_base = new CQCmdMap();
  // The result is ignored, since a refused setting only means that bindings aren't saved. The map
  // isn't current yet, so its Rebuild leaves the keyboard's callbacks alone.
  s_base->Init(commands);
  s_current = s_base;
  BuildNameTables();
  return 0;
}

// Runs at exit after the settings were freed: nothing here touches the words.
void qInCmdMapTerm() {
  if (s_names.built) FreeNameTables();
  while (s_stack) PopOne();
  // The base map goes last: until the stack is empty, popping still compares and restores maps.
  delete s_base;
  s_base = s_current = nullptr;
  // Comes after the pops, as each of them adds its node to this list.
  while (StackNode* n = s_freeNodes) {
    s_freeNodes = n->next;
    delete n;
  }
  // Takes KeyCallback off the keys so that the keyboard no longer calls into this module.
  qInKeyClearCallbacks();
}

CQCmdMap* qInCmdMapCurrent() { return s_current; }

// Needed after the words were changed from outside, as when settings are loaded into the block.
void qInCmdMapRebuild() {
  if (s_current) s_current->Rebuild();
}

void qInCmdMapClear() {
  if (s_current) s_current->Clear();
}

int qInCmdMapPush(CQCmdMap* map) {
  if (!s_current) return 0;
  if (!map) {
    // A null map means a private copy of the current one. Being marked as owned, it is destroyed
    // when its last use is popped; a map passed in without that mark remains the caller's.
    map = new CQCmdMap(s_current);
    map->SetOwned(true);
  }
  StackNode* node = NewNode();
  node->map = s_current;
  node->next = s_stack;
  s_stack = node;
  s_current = map;
  // Runs after s_current has changed, because only the current map installs its key callbacks.
  s_current->Rebuild();
  return 1;
}

int qInCmdMapPop() {
  // The base map is never on top of an empty stack to be popped, so a current map always remains.
  if (!s_stack) return 0;
  PopOne();
  // Hands the keyboard's callbacks back to the restored map.
  s_current->Rebuild();
  return 1;
}

int qInCmdDefine(int command, const char* name, int key, int key2, int joyButton, int mouseButton) {
  return s_current ? s_current->Define(command, name, key, key2, joyButton, mouseButton) : 0;
}

int qInCmdSetHandler(int command, qInCmdHandler handler) {
  return s_current ? s_current->SetHandler(command, handler) : 0;
}

// This shares GetState's side effect: a key's pressed or released edge is used up by the query.
int qInCmdState(int command) { return s_current ? s_current->GetState(command) : 0; }
int qInCmdGetKey(int command) { return s_current ? s_current->GetKey(command) : 0; }
int qInCmdGetKey2(int command) { return s_current ? s_current->GetKey2(command) : 0; }
int qInCmdGetJoyButton(int command) { return s_current ? s_current->GetJoyButton(command) : 0; }
int qInCmdGetMouseButton(int command) { return s_current ? s_current->GetMouseButton(command) : 0; }
int qInCmdForKey(int key) { return s_current ? s_current->CommandForKey(key) : 0; }
int qInCmdForKey2(int key) { return s_current ? s_current->CommandForKey2(key) : 0; }
int qInCmdForJoyButton(int button) { return s_current ? s_current->CommandForJoyButton(button) : 0; }
int qInCmdForMouseButton(int button) { return s_current ? s_current->CommandForMouseButton(button) : 0; }

// Command 0 unbinds the key from whichever command holds it.
void qInCmdSetKey(int key, int command) {
  if (s_current) s_current->SetKey(key, command);
}

void qInCmdSetKey2(int key, int command) {
  if (s_current) s_current->SetKey2(key, command);
}

void qInCmdSetJoyButton(int button, int command) {
  if (s_current) s_current->SetJoyButton(button, command);
}

void qInCmdSetMouseButton(int button, int command) {
  if (s_current) s_current->SetMouseButton(button, command);
}

void qInCmdGetName(int command, char* dest, int length) {
  // The destination stays unchanged when there is no map, just as for an unnamed command.
  if (s_current) s_current->GetName(command, dest, length);
}

const char* qInCmdKeyName(int key, char* dest, int length) {
  return s_current ? s_current->KeyName(key, dest, length) : "";
}

const char* qInCmdJoyButtonName(int button, char* dest, int length) {
  return s_current ? s_current->JoyButtonName(button, dest, length) : "";
}

const char* qInCmdMouseButtonName(int button, char* dest, int length) {
  return s_current ? s_current->MouseButtonName(button, dest, length) : "";
}

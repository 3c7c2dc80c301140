// Window menus. SDL has no native menus, so a window's menu bar is kept as data
// (items with command ids, check marks, enabled states and texts, loaded from a
// menu resource) and shown as an overlay on the window's frames. It opens the
// way a menu bar opens: F10, or Alt pressed and released alone; arrows, Enter,
// Escape, mnemonic letters and the mouse work it. Opening sends
// PLAT_MSG_INITMENU to the window first, so that it can bring the items up to
// date; a chosen item posts PLAT_MSG_COMMAND with its id.
#pragma once
#include <cstdint>
#include <string>

#include "plat_window.h"

struct PlatMenu;
struct PlatBitmap;

constexpr uint32_t PLAT_MSG_INITMENU = 0x116;  // wparam: the menu (PlatMenu*)

// Item state bits, as the menu functions take and return them.
enum : uint32_t {
  PLAT_MF_ENABLED = 0x0,
  PLAT_MF_GRAYED = 0x1,
  PLAT_MF_DISABLED = 0x2,
  PLAT_MF_UNCHECKED = 0x0,
  PLAT_MF_CHECKED = 0x8,
  PLAT_MF_POPUP = 0x10,
  PLAT_MF_SEPARATOR = 0x800,
};

// A menu resource in text form, one statement a line:
//   POPUP "text"            opens a sub-menu, closed by END
//   MENUITEM "text" id [GRAYED] [CHECKED]
//   MENUITEM SEPARATOR
// "&" marks the mnemonic letter, "&&" is a literal "&"; "#" starts a comment.
// Bad input gives null and a reason with the line number.
PlatMenu* platMenuParse(const std::string& text, std::string* error);
// The menu resource "<name>.menu" of the program; null when missing or bad
// (the reason goes to standard error).
PlatMenu* platMenuLoad(const char* name);
void platMenuDestroy(PlatMenu* menu);

// Items by command id, searched through every sub-menu. The setters return the
// item's previous state bits, or -1 when no item has the id.
int platMenuCheckItem(PlatMenu* menu, uint32_t id, uint32_t check);      // PLAT_MF_CHECKED or PLAT_MF_UNCHECKED
int platMenuEnableItem(PlatMenu* menu, uint32_t id, uint32_t enable);    // PLAT_MF_ENABLED, _GRAYED or _DISABLED
bool platMenuSetItemText(PlatMenu* menu, uint32_t id, const char* text); // keeps the id and the state
bool platMenuDeleteItem(PlatMenu* menu, uint32_t id);
int platMenuItemState(const PlatMenu* menu, uint32_t id);                // state bits, -1 when missing
std::string platMenuItemText(const PlatMenu* menu, uint32_t id);         // as given, with its "&"
int platMenuItemCount(const PlatMenu* menu, uint32_t id);                // items with the id

// The menu bar of a window; null removes it (and closes the overlay).
void platMenuAttach(PlatWindow* window, PlatMenu* menu);
PlatMenu* platMenuOf(PlatWindow* window);

// The overlay's share of the window's messages: true when it took the message.
bool platMenuHandleMessage(PlatWindow* window, const PlatMsg& msg);
bool platMenuIsOpen(PlatWindow* window);
void platMenuOpen(PlatWindow* window);
void platMenuClose(PlatWindow* window);
// Draws the open overlay (or the open-file prompt) over a frame of the window;
// shown tells whether there is anything to draw.
bool platMenuOverlayShown(PlatWindow* window);
void platMenuDrawOverlay(PlatWindow* window, PlatBitmap* frame);

// The open-file prompt: a path typed into a line of the overlay. The filter is
// "Description|pattern|...|"; a name without extension gets ".defExt"; the file
// must exist. False when cancelled, and at once when no display shows it.
bool platFileOpenDialog(PlatWindow* window, const char* filter, const char* defExt, std::string* path);
// Tests: the prompt's answer comes from this function instead (null removes it).
using PlatFileDialogHook = bool (*)(const char* filter, const char* defExt, std::string* path);
void platFileDialogSetHook(PlatFileDialogHook hook);

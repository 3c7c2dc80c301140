// Message boxes: always written to standard error, shown in a real dialog only
// where a display exists, and never blocking a headless run.
#pragma once
#include <cstdint>

struct PlatWindow;

enum : uint32_t {
  PLAT_MB_OK = 0x0,
  PLAT_MB_OKCANCEL = 0x1,
  PLAT_MB_YESNO = 0x4,
  PLAT_MB_ICONERROR = 0x10,
  PLAT_MB_ICONQUESTION = 0x20,
  PLAT_MB_ICONWARNING = 0x30,
  PLAT_MB_ICONINFORMATION = 0x40,
};
enum : int { PLAT_IDOK = 1, PLAT_IDCANCEL = 2, PLAT_IDYES = 6, PLAT_IDNO = 7 };

// Returns the button chosen; headless runs answer with the default button
// (OK, or YES for a yes/no box).
int platMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t flags);

// Whether boxes are shown on screen: no for SDL's dummy and offscreen drivers,
// and no when DRAXIL_NO_MSGBOX is set in the environment.
bool platMessageBoxShown();

// Test hook: every box is also handed to this function (null removes it).
using PlatMsgBoxHook = int (*)(const char* text, const char* caption, uint32_t flags);
void platMessageBoxSetHook(PlatMsgBoxHook hook);

// Message boxes: logged to standard error, shown with SDL where a display exists.
#include "plat_msgbox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_dialog.h"
#include "plat_window.h"

namespace {
// When set, it answers a box in place of a dialog, after the box has been logged; null restores
// the normal display.
PlatMsgBoxHook s_hook = nullptr;

int DefaultButton(uint32_t flags) { return (flags & 0xF) == PLAT_MB_YESNO ? PLAT_IDYES : PLAT_IDOK; }
}  // namespace

// An empty DRAXIL_NO_MSGBOX or the value "0" counts as not set. With neither DISPLAY nor
// WAYLAND_DISPLAY in the environment the answer is also no, whatever the driver.
bool platMessageBoxShown() {
  const char* off = std::getenv("DRAXIL_NO_MSGBOX");
  if (off && *off && std::strcmp(off, "0") != 0) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return false;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  return true;
}

void platMessageBoxSetHook(PlatMsgBoxHook hook) { s_hook = hook; }

// Goes from log to hook to drawn dialog to SDL box and stops at the first that gives an answer.
// The log line is flushed before a dialog can block.
int platMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t flags) {
  if (!text) text = "";
  if (!caption) caption = "";
  std::fprintf(stderr, "MessageBox [%s]: %s\n", caption, text);
  std::fflush(stderr);
  if (s_hook) return s_hook(text, caption, flags);
  if (!platMessageBoxShown()) return DefaultButton(flags);
  // A quit already asked for is not held up by a box nobody will answer.
  if (platMsgQuitPending()) return DefaultButton(flags);
  // A negative result is taken as no answer from this dialog, and the SDL box below is tried
  // instead. The icon bits are masked off here.
  const int drawn = platDialogMessageBox(owner, text, caption, flags & 0xF);
  if (drawn >= 0) return drawn;

  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  switch (flags & 0xF) {
    case PLAT_MB_YESNO:
      buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDYES, "Yes"};
      buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDNO, "No"};
      break;
    case PLAT_MB_OKCANCEL:
      buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PLAT_IDOK, "OK"};
      buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PLAT_IDCANCEL, "Cancel"};
      break;
    default:
      buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                          PLAT_IDOK, "OK"};
      break;
  }
  uint32_t kind = SDL_MESSAGEBOX_INFORMATION;
  if ((flags & 0xF0) == PLAT_MB_ICONERROR) kind = SDL_MESSAGEBOX_ERROR;
  else if ((flags & 0xF0) == PLAT_MB_ICONWARNING) kind = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData data{};
  data.flags = kind;
  data.window = owner ? static_cast<SDL_Window*>(platWindowHostHandle(owner)) : nullptr;
  data.title = caption;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  // SDL reports -1 when a box is closed without a button, which becomes the default below. For
  // flags 0x34, a yes/no box with a warning icon, that is PLAT_IDYES.
  int chosen = DefaultButton(flags);
  platMsgHostModal(true);
  const int shown = SDL_ShowMessageBox(&data, &chosen);
  platMsgHostModal(false);
  if (shown != 0) return DefaultButton(flags);
  return chosen < 0 ? DefaultButton(flags) : chosen;
}

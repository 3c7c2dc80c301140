// Modal dialogs. SDL has no native dialogs, so a dialog is built from a dialog
// template among the program's resources and drawn as an overlay, centred over
// its owner window's last presented frame, while its own loop pumps the message
// queue. Enter answers with the default button's id, a click on a button with
// its id, Escape or a close request of the owner with PLAT_IDCANCEL
// (plat_msgbox.h). Where no display shows it, it answers PLAT_IDOK at once.
#pragma once
#include <cstdint>
#include <string>

struct PlatWindow;
struct PlatBitmap;
struct PlatDialog;

// A dialog template in text form, one statement a line, sizes in pixels:
//   DIALOG w h "caption"          first, once
//   LTEXT "text" id x y w h       a static text
//   PUSHBUTTON "text" id x y w h  a button
//   DEFPUSHBUTTON "text" id ...   the default button (Enter)
//   AUTOCHECKBOX "text" id ...    a check box: a click checks or clears it and
//                                 tells the dialog's command handler; no answer
//   EDITTEXT id x y w h           a one-line edit field of up to 255 characters;
//                                 the first one has the keyboard at the start,
//                                 a click gives it to another
// Ids run to 65535, from 1 for buttons and from -1 (never addressed) for texts; positions are relative
// to the client area below the caption bar and must lie inside the dialog.
// "#" starts a comment. Bad input gives null and a reason with the line number.
PlatDialog* platDialogParse(const std::string& text, std::string* error);
// The dialog resource "<id>.dialog" of the program; null when missing or bad
// (the reason goes to standard error).
PlatDialog* platDialogLoad(int id);
void platDialogDestroy(PlatDialog* dialog);

// The text of a control by id; false when the dialog has no such control.
bool platDialogSetItemText(PlatDialog* dialog, int id, const char* text);
std::string platDialogItemText(const PlatDialog* dialog, int id);
std::string platDialogCaption(const PlatDialog* dialog);

// Check boxes: false (or -1) when the dialog has no such check box.
bool platDialogSetCheck(PlatDialog* dialog, int id, bool checked);
int platDialogChecked(const PlatDialog* dialog, int id);
// The edit field with the keyboard, or 0.
int platDialogFocus(const PlatDialog* dialog);
// Moves a control within the dialog; false when there is no such control or
// the place is not inside the dialog.
bool platDialogMoveItem(PlatDialog* dialog, int id, int x, int y, int w, int h);

// A dialog that draws itself (a skinned one) has no caption bar and no face:
// the painter draws all of it into the owner's frame with the dialog's top
// left at (x, y). It may be placed anywhere in the owner's client area
// (platDialogPlace, which also gives its size); otherwise it is centred.
using PlatDialogPainter = void (*)(void* context, const PlatDialog* dialog, PlatBitmap* frame, int x, int y);
void platDialogSetPainter(PlatDialog* dialog, PlatDialogPainter painter, void* context);
void platDialogPlace(PlatDialog* dialog, int x, int y, int w, int h);
// Told of every check box click, after the box changed.
using PlatDialogCommand = void (*)(void* context, PlatDialog* dialog, int id);
void platDialogSetCommand(PlatDialog* dialog, PlatDialogCommand command, void* context);

// Shows the dialog over the owner and runs it until it is answered; returns the
// answer. A quit message ends it with PLAT_IDCANCEL and is posted again.
int platDialogRun(PlatDialog* dialog, PlatWindow* owner);
// A message box run as a dialog over the owner, so that it pumps the queue
// like any other: the text's lines (split at line ends) above a row of
// buttons. buttons is PLAT_MB_OK, PLAT_MB_OKCANCEL or PLAT_MB_YESNO; a quit
// request or Escape answers Cancel (No for a yes/no box), and the quit is
// posted again. Returns -1 where no display shows it or nothing has been
// presented yet to draw it over.
int platDialogMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t buttons);
// Draws the dialog running over the window, if any, into a frame of it.
bool platDialogOverlayShown(PlatWindow* window);
void platDialogDrawOverlay(PlatWindow* window, PlatBitmap* frame);

// Tests: a running dialog, already drawn over its owner's frame, is answered
// by this function instead of the user (null removes it).
using PlatDialogHook = int (*)(const PlatDialog* dialog);
void platDialogSetHook(PlatDialogHook hook);

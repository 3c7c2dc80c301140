// Modal dialogs from dialog templates, drawn over the owner's frames.
#include "plat_dialog.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_linescan.h"
#include "plat_msgbox.h"
#include "plat_overlay.h"
#include "plat_resource.h"
#include "plat_window.h"

namespace {

// Turns a dialog template or a message text into a PlatDialog, then runs it over an owner window
// until an answer comes. RunOver enters the dialog in s_running and refreshes the owner; the
// display then calls platDialogDrawOverlay while it composes the frame, so drawing happens there
// and not in the loop. ModalLoop takes messages from the queue, and Answer turns them into an id
// or into changed control state followed by another refresh. Drawing and hit testing share
// DialogBox and ControlBox, which keeps clicks lined up with the picture.
enum class Kind { Text, Button, DefaultButton, CheckBox, Edit };

struct Control {
  Kind kind = Kind::Text;
  std::string text;
  int id = -1;
  PlatOverlayBox box{0, 0, 0, 0};   // within the client area
  bool checked = false;
};

}  // namespace

struct PlatDialog {
  int width = 0, height = 0;   // client area
  std::string caption;
  std::vector<Control> controls;
  // Holds a control id, not an index. 0 means that no edit field has the keyboard, which works
  // because the parser gives edit fields ids from 1.
  int focus = 0;               // the edit field with the keyboard
  PlatDialogPainter painter = nullptr;
  void* painterContext = nullptr;
  PlatDialogCommand command = nullptr;
  void* commandContext = nullptr;
  // Set by platDialogPlace and not cleared again, so a placed dialog is no longer centred.
  bool placed = false;
  int x = 0, y = 0;            // in the owner's client area, when placed
};

namespace {

const int kCaptionHeight = 20;
const int kMaxSide = 4096;
const size_t kMaxControls = 256;
// Counted in bytes. It limits parsed strings, typed text, platDialogSetItemText and each line of a
// message box.
const size_t kMaxText = 255;

// ---------------------------------------------------------------------------
// Parsing.

class Parser {
public:
  explicit Parser(const std::string& text) : m_text(text) {}

  // The caller owns the returned dialog; both failure paths delete the half-built one. The header
  // flag lives here because Statement is called once per statement and needs to know what came
  // before.
  PlatDialog* Run(std::string* error) {
    auto* dialog = new PlatDialog;
    bool header = false;
    if (!m_scan.EachStatement(m_text, "dialog", error,
                              [&](const std::string& word) { return Statement(word, dialog, &header); })) {
      delete dialog;
      return nullptr;
    }
    // A text without any statement gives no scan error, so the missing header has to be caught
    // separately.
    if (!header) {
      if (error) *error = "dialog: no DIALOG statement";
      delete dialog;
      return nullptr;
    }
    return dialog;
  }

private:
  bool Statement(const std::string& word, PlatDialog* dialog, bool* header) {
    if (word == "DIALOG") {
      // The && chain is the grammar: operands are read left to right and the first bad one stops
      // the statement. A second DIALOG fails before it can overwrite the size.
      const bool ok = !*header && Number(1, kMaxSide, &dialog->width) && Number(1, kMaxSide, &dialog->height) &&
                      Quoted(&dialog->caption) && AtEnd();
      *header = true;
      return ok;
    }
    if (word == "LTEXT" || word == "PUSHBUTTON" || word == "DEFPUSHBUTTON" || word == "AUTOCHECKBOX" ||
        word == "EDITTEXT") {
      Control c;
      c.kind = KindOf(word);
      // The header test comes first because Place checks against the dialog's size. Edit fields
      // carry no quoted text. Controls other than texts need an id of at least 1, since 0 means
      // "no answer" in Click and Answer.
      const bool ok = *header && dialog->controls.size() < kMaxControls && (c.kind == Kind::Edit || Quoted(&c.text)) &&
                      Number(c.kind == Kind::Text ? -1 : 1, 65535, &c.id) && Place(*dialog, &c.box) && AtEnd();
      // Only the first edit field finds focus still 0, so later ones leave it alone.
      if (ok && c.kind == Kind::Edit && !dialog->focus) dialog->focus = c.id;
      if (ok) dialog->controls.push_back(std::move(c));
      return ok;
    }
    return false;
  }

  static Kind KindOf(const std::string& word) {
    if (word == "PUSHBUTTON") return Kind::Button;
    if (word == "DEFPUSHBUTTON") return Kind::DefaultButton;
    if (word == "AUTOCHECKBOX") return Kind::CheckBox;
    if (word == "EDITTEXT") return Kind::Edit;
    return Kind::Text;
  }

  bool Place(const PlatDialog& d, PlatOverlayBox* box) {
    // Position is read before size because it limits the size: in a dialog 200 wide, x = 150
    // leaves a width of 1 to 50.
    return Number(0, d.width - 1, &box->x) && Number(0, d.height - 1, &box->y) &&
           Number(1, d.width - box->x, &box->w) && Number(1, d.height - box->y, &box->h);
  }

  bool Number(int low, int high, int* out) { return m_scan.Number(low, high, out); }
  bool Quoted(std::string* out) { return m_scan.Quoted(out, kMaxText); }
  bool AtEnd() { return m_scan.AtEnd(); }

  // A reference, so the parser must not outlive the caller's string; platDialogParse uses it
  // within one expression.
  const std::string& m_text;
  PlatLineScanner m_scan;
};

// Ids are not checked for duplicates; the first match in template order wins. Accepting null here
// lets the public functions pass their dialog on untested.
Control* FindControl(PlatDialog* d, int id) {
  if (!d) return nullptr;
  for (Control& c : d->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Running dialogs, the innermost one per owner window.

std::map<PlatWindow*, PlatDialog*> s_running;
// Consulted by AskDialog alone; message boxes go straight to the loop.
PlatDialogHook s_hook = nullptr;

// A dialog that draws itself has no caption bar.
int CaptionHeight(const PlatDialog& d) { return d.painter ? 0 : kCaptionHeight; }

// The dialog's box (caption bar included), where it was placed or centred on a client area.
PlatOverlayBox DialogBox(const PlatDialog& d, int clientW, int clientH) {
  int h = d.height + CaptionHeight(d);
  if (d.placed) return {d.x, d.y, d.width, h};
  // On a 640 by 480 client area, a 200 by 100 dialog with a caption is 120 high and lands at (220,
  // 180). With a painter it is 100 high and lands at (220, 190).
  return {(clientW - d.width) / 2, (clientH - h) / 2, d.width, h};
}

PlatOverlayBox ControlBox(const PlatDialog& d, const PlatOverlayBox& dialog, const Control& c) {
  // Control positions start below the caption: with the dialog at y = 180, a control at y = 10 is
  // drawn at 210, or at 190 when a painter removes the caption.
  return {dialog.x + c.box.x, dialog.y + CaptionHeight(d) + c.box.y, c.box.w, c.box.h};
}

void DrawControl(PlatBitmap* f, const PlatDialog& d, const PlatOverlayBox& dialog, const Control& c) {
  PlatOverlayBox b = ControlBox(d, dialog, c);
  if (c.kind == Kind::Text) {
    platOverlayText(f, b.x, b.y + 1, c.text, PLAT_OVERLAY_TEXT);
    return;
  }
  if (c.kind == Kind::Edit) {
    platOverlayFill(f, b, PLAT_OVERLAY_HIGHLIGHT_TEXT);
    platOverlayOutline(f, b, PLAT_OVERLAY_SHADOW);
    // The underscore is a cursor added while drawing; it never enters the stored text.
    platOverlayText(f, b.x + 3, b.y + (b.h - 14) / 2, c.text + (d.focus == c.id ? "_" : ""), PLAT_OVERLAY_TEXT);
    return;
  }
  if (c.kind == Kind::CheckBox) {
    const PlatOverlayBox square{b.x, b.y + (b.h - 12) / 2, 12, 12};
    platOverlayFill(f, square, PLAT_OVERLAY_HIGHLIGHT_TEXT);
    platOverlayOutline(f, square, PLAT_OVERLAY_SHADOW);
    // The 6-pixel mark leaves 3 pixels on each side of the 12-pixel square.
    if (c.checked) platOverlayFill(f, {square.x + 3, square.y + 3, 6, 6}, PLAT_OVERLAY_TEXT);
    platOverlayText(f, b.x + 18, b.y + (b.h - 14) / 2, c.text, PLAT_OVERLAY_TEXT);
    return;
  }
  platOverlayOutline(f, b, PLAT_OVERLAY_SHADOW);
  // The default button is told apart by a second outline one pixel inside the first.
  if (c.kind == Kind::DefaultButton) platOverlayOutline(f, {b.x + 1, b.y + 1, b.w - 2, b.h - 2}, PLAT_OVERLAY_SHADOW);
  int tx = b.x + (b.w - platOverlayTextWidth(c.text)) / 2;
  platOverlayText(f, tx, b.y + (b.h - 14) / 2, c.text, PLAT_OVERLAY_TEXT);
}

void Draw(const PlatDialog& d, PlatBitmap* f) {
  PlatOverlayBox box = DialogBox(d, f->width, f->height);
  if (d.painter) {
    // The painter replaces the controls' drawing too, so it has to show their state itself. Their
    // boxes still take clicks.
    d.painter(d.painterContext, &d, f, box.x, box.y);
    return;
  }
  platOverlayFill(f, box, PLAT_OVERLAY_FACE);
  platOverlayOutline(f, box, PLAT_OVERLAY_SHADOW);
  // Fills rows 1 to 19 of the box, inside the outline; the client area begins at row 20.
  platOverlayFill(f, {box.x + 1, box.y + 1, box.w - 2, kCaptionHeight - 1}, PLAT_OVERLAY_HIGHLIGHT);
  platOverlayText(f, box.x + 6, box.y + 3, d.caption, PLAT_OVERLAY_HIGHLIGHT_TEXT);
  for (const Control& c : d.controls) DrawControl(f, d, box, c);
}

int DefaultButton(const PlatDialog& d) {
  for (const Control& c : d.controls)
    if (c.kind == Kind::DefaultButton) return c.id;
  // Without a default button Enter still answers, with PLAT_IDOK.
  return PLAT_IDOK;
}

// The control under a click in client coordinates, or null; texts take no clicks.
Control* ControlAt(PlatDialog& d, PlatWindow* owner, int x, int y) {
  int w = 0, h = 0;
  platWindowClientSize(owner, &w, &h);
  PlatOverlayBox box = DialogBox(d, w, h);
  // Where boxes overlap, the earlier control in the list takes the click.
  for (Control& c : d.controls)
    if (c.kind != Kind::Text && ControlBox(d, box, c).Contains(x, y)) return &c;
  return nullptr;
}

bool IsKeyDown(uint32_t t) { return t == PLAT_MSG_KEYDOWN || t == PLAT_MSG_SYSKEYDOWN; }
// Decides what is withheld from the owner. Key releases, mouse moves and the wheel belong here
// although Answer ignores them, as they would otherwise be dispatched to the owner.
bool IsInput(uint32_t t) {
  return IsKeyDown(t) || t == PLAT_MSG_KEYUP || t == PLAT_MSG_SYSKEYUP || t == PLAT_MSG_CHAR ||
         t == PLAT_MSG_MOUSEMOVE || t == PLAT_MSG_BUTTONDOWN || t == PLAT_MSG_BUTTONUP || t == PLAT_MSG_MOUSEWHEEL;
}

// A click on a control: a button answers, a check box changes and tells the
// dialog, an edit field takes the keyboard.
int Click(PlatDialog& d, PlatWindow* owner, int x, int y) {
  Control* c = ControlAt(d, owner, x, y);
  if (!c) return 0;
  if (c->kind == Kind::Button || c->kind == Kind::DefaultButton) return c->id;
  if (c->kind == Kind::Edit) d.focus = c->id;
  if (c->kind == Kind::CheckBox) {
    c->checked = !c->checked;
    // The handler runs after the toggle and before the refresh, so texts or boxes it changes
    // appear in the same redraw.
    if (d.command) d.command(d.commandContext, &d, c->id);
  }
  platDisplayRefresh(owner);
  return 0;
}

// Characters typed and the backspace key go to the edit field with the keyboard.
void Type(PlatDialog& d, PlatWindow* owner, const PlatMsg& m) {
  Control* edit = FindControl(&d, d.focus);
  if (!edit) return;
  // Accepts 32 to 255 except 127. Control characters are dropped here; a backspace is handled
  // through its key message below, so its character 8 must not be stored.
  if (m.type == PLAT_MSG_CHAR && m.wparam >= 32 && m.wparam != 127 && m.wparam < 256 && edit->text.size() < kMaxText)
    edit->text.push_back(static_cast<char>(m.wparam));
  else if (IsKeyDown(m.type) && m.wparam == SDL_SCANCODE_BACKSPACE && !edit->text.empty())
    edit->text.pop_back();
  else
    return;
  platDisplayRefresh(owner);
}

// The answer an input message gives, or 0 when it gives none.
int Answer(PlatDialog& d, PlatWindow* owner, const PlatMsg& m) {
  if (IsKeyDown(m.type)) {
    // Enter and Escape are taken before Type, so they answer even while an edit field has the
    // keyboard.
    if (m.wparam == SDL_SCANCODE_RETURN || m.wparam == SDL_SCANCODE_KP_ENTER) return DefaultButton(d);
    if (m.wparam == SDL_SCANCODE_ESCAPE) return PLAT_IDCANCEL;
    Type(d, owner, m);
  } else if (m.type == PLAT_MSG_CHAR) {
    Type(d, owner, m);
  } else if (m.type == PLAT_MSG_BUTTONDOWN) {
    // x is in the low 16 bits and y in the high 16. The signed casts keep points left of or above
    // the client area negative: 0xFFFF becomes -1, not 65535.
    return Click(d, owner, static_cast<int16_t>(m.lparam & 0xFFFF), static_cast<int16_t>((m.lparam >> 16) & 0xFFFF));
  }
  return 0;
}

// Input to the owner goes to the dialog alone, as the owner is disabled while
// it runs; everything else is handled as usual.
int AnswerLoop(PlatDialog& d, PlatWindow* owner) {
  for (;;) {
    PlatMsg m{};
    if (!platMsgPeek(&m, true)) {
      platMsgWaitInput(20);
      continue;
    }
    if (m.type == PLAT_MSG_QUIT) {
      // The quit was taken off the queue here, so it is posted again for the loop outside; nested
      // dialogs thus end one after another.
      platMsgPostQuit(static_cast<int>(m.wparam));
      return PLAT_IDCANCEL;
    }
    // Tested before dispatching, so the request cancels the dialog and does not reach the owner's
    // own handling.
    if (m.window == owner && m.type == PLAT_MSG_CLOSE) return PLAT_IDCANCEL;
    if (m.window != owner || !IsInput(m.type)) {
      // Dispatched handlers may start another dialog on the same owner; RunOver allows for that
      // nesting.
      platMsgDispatch(m);
      continue;
    }
    if (int answer = Answer(d, owner, m)) return answer;
  }
}

int ModalLoop(PlatDialog& d, PlatWindow* owner) {
  // An edit field reads the characters the host composes from the keys.
  const bool hadText = SDL_IsTextInputActive() == SDL_TRUE;
  // Text input is started only if it was off and stopped under the same condition, so an inner
  // dialog does not switch it off for an outer one. Both tests of focus agree, because a dialog
  // with edit fields starts with one focused.
  if (d.focus && !hadText) SDL_StartTextInput();
  const int answer = AnswerLoop(d, owner);
  if (d.focus && !hadText) SDL_StopTextInput();
  return answer;
}

}  // namespace

PlatDialog* platDialogParse(const std::string& text, std::string* error) { return Parser(text).Run(error); }

PlatDialog* platDialogLoad(int id) {
  std::string text;
  // Id 101 reads "101.dialog".
  std::string file = std::to_string(id) + ".dialog";
  if (!platResourceReadText(file.c_str(), &text)) {
    std::fprintf(stderr, "dialog %d: resource not found\n", id);
    std::fflush(stderr);
    return nullptr;
  }
  std::string error;
  PlatDialog* dialog = platDialogParse(text, &error);
  if (!dialog) {
    std::fprintf(stderr, "dialog %d: %s\n", id, error.c_str());
    std::fflush(stderr);
  }
  return dialog;
}

void platDialogDestroy(PlatDialog* dialog) {
  // Entries pointing at the dialog go before it is deleted, or the next overlay drawing would
  // follow a dangling pointer.
  for (auto it = s_running.begin(); it != s_running.end();)
    it = it->second == dialog ? s_running.erase(it) : std::next(it);
  delete dialog;
}

bool platDialogSetItemText(PlatDialog* dialog, int id, const char* text) {
  Control* c = FindControl(dialog, id);
  if (!c || !text) return false;
  // Works on controls of every kind. Like the other setters it does not refresh the window; the
  // change shows at the next redraw.
  c->text = std::string(text).substr(0, kMaxText);
  return true;
}

std::string platDialogItemText(const PlatDialog* dialog, int id) {
  // The cast only lets the shared lookup be used; nothing is written. An empty result can mean an
  // empty text or no such control.
  Control* c = FindControl(const_cast<PlatDialog*>(dialog), id);
  return c ? c->text : std::string();
}

std::string platDialogCaption(const PlatDialog* dialog) { return dialog ? dialog->caption : std::string(); }

bool platDialogSetCheck(PlatDialog* dialog, int id, bool checked) {
  Control* c = FindControl(dialog, id);
  if (!c || c->kind != Kind::CheckBox) return false;
  c->checked = checked;
  return true;
}

int platDialogChecked(const PlatDialog* dialog, int id) {
  const Control* c = FindControl(const_cast<PlatDialog*>(dialog), id);
  if (!c || c->kind != Kind::CheckBox) return -1;
  return c->checked ? 1 : 0;
}

int platDialogFocus(const PlatDialog* dialog) { return dialog ? dialog->focus : 0; }

bool platDialogMoveItem(PlatDialog* dialog, int id, int x, int y, int w, int h) {
  Control* c = FindControl(dialog, id);
  // A null dialog gives a null control, so the first test also guards the later reads of the
  // dialog. With a width of 200, x = 150 and w = 50 pass, while w = 51 is refused.
  if (!c || x < 0 || y < 0 || w < 1 || h < 1 || x + w > dialog->width || y + h > dialog->height) return false;
  c->box = {x, y, w, h};
  return true;
}

void platDialogSetPainter(PlatDialog* dialog, PlatDialogPainter painter, void* context) {
  if (!dialog) return;
  // Also changes the layout, since CaptionHeight depends on the painter. The context is kept as a
  // plain pointer and must stay valid as long as the painter may be called.
  dialog->painter = painter;
  dialog->painterContext = context;
}

void platDialogPlace(PlatDialog* dialog, int x, int y, int w, int h) {
  // A bad size leaves the dialog wholly unchanged.
  if (!dialog || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return;
  dialog->placed = true;
  dialog->x = x;
  dialog->y = y;
  dialog->width = w;
  dialog->height = h;
  // Shrinks controls to keep them inside the new size, at least one pixel each. For a new width of
  // 100, x = 60 and w = 60 become w = 40; x = 150 becomes x = 99 with w = 1. Growing the dialog
  // later does not bring the old boxes back.
  for (Control& c : dialog->controls) {
    c.box.w = std::max(1, std::min(c.box.w, w - std::min(c.box.x, w - 1)));
    c.box.h = std::max(1, std::min(c.box.h, h - std::min(c.box.y, h - 1)));
    c.box.x = std::min(c.box.x, w - 1);
    c.box.y = std::min(c.box.y, h - 1);
  }
}

void platDialogSetCommand(PlatDialog* dialog, PlatDialogCommand command, void* context) {
  if (!dialog) return;
  dialog->command = command;
  dialog->commandContext = context;
}

namespace {

// Shows the dialog over the owner while the answer is asked for.
int RunOver(PlatDialog* dialog, PlatWindow* owner, int (*ask)(PlatDialog*, PlatWindow*)) {
  // Remembers the dialog already running over this owner, so the inner one can hide it and put it
  // back afterwards.
  PlatDialog* outer = nullptr;
  if (owner) {
    auto it = s_running.find(owner);
    if (it != s_running.end()) outer = it->second;
    s_running[owner] = dialog;
    // Draws the dialog before the question is asked, so a hook finds it on the frame.
    platDisplayRefresh(owner);
  }
  int answer = ask(dialog, owner);
  if (owner) {
    if (outer) s_running[owner] = outer;
    else s_running.erase(owner);
    // Redraws with the outer dialog, or with the bare frame when none is left.
    platDisplayRefresh(owner);
  }
  return answer;
}

int AskDialog(PlatDialog* dialog, PlatWindow* owner) {
  // The hook comes first, so it also answers where no display shows the dialog. Without hook,
  // owner or display the answer is PLAT_IDOK, because waiting for a user would never end.
  if (s_hook) return s_hook(dialog);
  if (owner && platMessageBoxShown()) return ModalLoop(*dialog, owner);
  return PLAT_IDOK;
}

// May dereference freely: platDialogMessageBox has already turned away a missing owner.
int AskMessageBox(PlatDialog* dialog, PlatWindow* owner) { return ModalLoop(*dialog, owner); }

const int kLineHeight = 16;
const int kMargin = 12;
const int kButtonW = 70, kButtonH = 22, kButtonGap = 10;

PlatDialog* MessageBoxDialog(const char* text, const char* caption, uint32_t buttons) {
  auto* d = new PlatDialog;
  d->caption = caption;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Accepts both "\n" and "\r\n" line ends. Empty lines are kept and become blank rows.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, kMaxText));
  }
  std::vector<std::pair<const char*, int>> keys;
  if (buttons == PLAT_MB_YESNO) keys = {{"Yes", PLAT_IDYES}, {"No", PLAT_IDNO}};
  else if (buttons == PLAT_MB_OKCANCEL) keys = {{"OK", PLAT_IDOK}, {"Cancel", PLAT_IDCANCEL}};
  else keys = {{"OK", PLAT_IDOK}};
  // Two buttons take 2 * 80 - 10 = 150 pixels, as the last one has no gap after it; one takes 70.
  const int row = static_cast<int>(keys.size()) * (kButtonW + kButtonGap) - kButtonGap;
  int width = std::max(row, platOverlayTextWidth(caption) + kMargin);
  for (const std::string& l : lines) width = std::max(width, platOverlayTextWidth(l));
  d->width = std::min(width + 2 * kMargin, kMaxSide);
  const int textH = static_cast<int>(lines.size()) * kLineHeight;
  // Two lines of text give 12 + 32 + 12 + 22 + 12 = 90.
  d->height = std::min(kMargin + textH + kMargin + kButtonH + kMargin, kMaxSide);
  int y = kMargin;
  for (const std::string& l : lines) {
    d->controls.push_back({Kind::Text, l, -1, {kMargin, y, d->width - 2 * kMargin, kLineHeight}});
    y += kLineHeight;
  }
  int x = (d->width - row) / 2;
  // The first key becomes the default button, so Enter answers Yes or OK.
  for (size_t i = 0; i < keys.size(); ++i, x += kButtonW + kButtonGap)
    d->controls.push_back({i == 0 ? Kind::DefaultButton : Kind::Button, keys[i].first, keys[i].second,
                           {x, d->height - kMargin - kButtonH, kButtonW, kButtonH}});
  return d;
}

}  // namespace

int platDialogRun(PlatDialog* dialog, PlatWindow* owner) {
  if (!dialog) return -1;
  return RunOver(dialog, owner ? owner : platWindowMain(), AskDialog);
}

int platDialogMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t buttons) {
  if (!owner) owner = platWindowMain();
  // Drawn over the owner's last frame: before any frame there is nothing to draw on.
  if (!owner || !platMessageBoxShown() || platDisplayFrameCount() == 0) return -1;
  // Only the low four bits choose the buttons; a value not recognised there gives a single OK.
  PlatDialog* d = MessageBoxDialog(text ? text : "", caption ? caption : "", buttons & 0xF);
  int answer = RunOver(d, owner, AskMessageBox);
  platDialogDestroy(d);
  // Escape, a close request and a quit all come back as Cancel, which these two kinds of box do
  // not offer, so it is mapped to a button they have.
  if (answer == PLAT_IDCANCEL && (buttons & 0xF) == PLAT_MB_YESNO) answer = PLAT_IDNO;
  if (answer == PLAT_IDCANCEL && (buttons & 0xF) == PLAT_MB_OK) answer = PLAT_IDOK;
  return answer;
}

// The display asks this to decide whether a frame needs a true-colour copy to draw over.
bool platDialogOverlayShown(PlatWindow* window) { return s_running.count(window) != 0; }

void platDialogDrawOverlay(PlatWindow* window, PlatBitmap* frame) {
  auto it = s_running.find(window);
  if (it == s_running.end() || !frame || frame->width <= 0 || frame->height <= 0) return;
  Draw(*it->second, frame);
}

void platDialogSetHook(PlatDialogHook hook) { s_hook = hook; }

// The 2-D text console.
#include <cstdio>
#include <cstring>

#include "qInput.h"
#include "qSound.h"
#include "qTwoDConsole.h"

namespace {

// KeyHandler receives just a command number, so it finds its console here. The newest console
// takes the place, and a destructor clears it only while it still points at that console.
CQ2DConsole* s_current = nullptr;

// The modifiers are added to the key number. The plain numbers in the table stay below 512, so a
// sum cannot be mistaken for another key: Shift with A is 30 + 1024 = 1054.
constexpr int kShift = 1024, kCtrl = 512;
constexpr int kEnter = 28, kEscape = 1, kUp = 200;

// The key of each console command, 1 to 100.
constexpr int kKeys[CQ2DConsole::KEY_COMMANDS] = {
    // A to Z
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
    // Shift with A to Z
    30 + kShift, 48 + kShift, 46 + kShift, 32 + kShift, 18 + kShift, 33 + kShift, 34 + kShift, 35 + kShift,
    23 + kShift, 36 + kShift, 37 + kShift, 38 + kShift, 50 + kShift, 49 + kShift, 24 + kShift, 25 + kShift,
    16 + kShift, 19 + kShift, 31 + kShift, 20 + kShift, 22 + kShift, 47 + kShift, 17 + kShift, 45 + kShift,
    21 + kShift, 44 + kShift,
    // 0 to 9, then with Shift
    11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 + kShift, 2 + kShift, 3 + kShift, 4 + kShift, 5 + kShift, 6 + kShift,
    7 + kShift, 8 + kShift, 9 + kShift, 10 + kShift,
    // Enter, Escape, Backspace, Delete, Left, Right, Space
    kEnter, kEscape, 14, 211, 203, 205, 57,
    // - = _ + / ? .
    12, 13, 12 + kShift, 13 + kShift, 53, 53 + kShift, 52,
    // Up, |, backslash, _ again, Ctrl-minus
    kUp, 43 + kShift, 43, 12 + kShift, 12 + kCtrl,
    // ; ' ` [ { ] } , <
    39, 40, 41, 26, 26 + kShift, 27, 27 + kShift, 51, 51 + kShift,
};

void KeyHandler(int command) {
  if (s_current) s_current->OnKey(command);
}

}  // namespace

CQ2DConsole* q2DCurrentConsole() { return s_current; }

// Commands count from 1 and the table from 0, so command 1 gives kKeys[0], which is 30. A number
// outside the range gives 0.
int CQ2DConsole::KeyOf(int command) { return command >= 1 && command <= KEY_COMMANDS ? kKeys[command - 1] : 0; }

void CQ2DConsoleEditor::Enter() { m_console->Submit(); }
void CQ2DConsoleEditor::Escape() { m_console->Prompt(); }

void CQ2DConsoleEditor::Backspace() {
  // The first two characters are the "> " prompt. With "> ab" and the cursor at 4, two backspaces
  // take effect and a third does nothing; Left stops at the same place.
  if (GetCursor() > 2) CQ2DLineEditor::Backspace();
}

void CQ2DConsoleEditor::Left() {
  if (GetCursor() > 2) CQ2DLineEditor::Left();
}

CQ2DConsole::CQ2DConsole() : CQ2DTextBox(LINES), m_editor(this) {
  s_current = this;
  m_click = qSndFind("snd_ricochet1");
  // The keys are defined only in a map this console pushed, so the map used before stays as it
  // was, and the destructor pops only what was pushed here.
  m_pushedMap = qInCmdMapPush(nullptr) != 0;
  if (m_pushedMap) {
    for (int c = 1; c <= KEY_COMMANDS; ++c) {
      qInCmdDefine(c, "interp", kKeys[c - 1], 0, 0, 0);
      qInCmdSetHandler(c, KeyHandler);
    }
  }
  SetFont("Arial", 10, 400, 5, 0, PLAT_ANSI_CHARSET, PLAT_PITCH_VARIABLE);
  SetColors(q2DRGB(0, 255, 0), q2DRGB(0, 255, 0));
  for (CQ2DFlashText* line : m_lines) line->SetColors(q2DRGB(0, 255, 0), q2DRGB(0, 255, 0));
  SetPosition(160, 100);
  Prompt();
}

CQ2DConsole::~CQ2DConsole() {
  if (m_pushedMap) qInCmdMapPop();
  if (s_current == this) s_current = nullptr;
}

void CQ2DConsole::SetPosition(int x, int y) {
  CQ2DTextBox::SetPosition(x, y);
  Layout();
}

void CQ2DConsole::SetFont(const char* face, int height, int weight, int width, int italic, int charSet,
                          int pitchAndFamily) {
  CQ2DTextBox::SetFont(face, height, weight, width, italic, charSet, pitchAndFamily);
  Layout();
}

// The rectangle depends on both the position and the line height, so SetPosition and SetFont each
// call this after their change.
void CQ2DConsole::Layout() { m_rect = RenderRect{m_x, m_y, m_x + WIDTH, m_y + GetLineHeight() * LINES}; }

// The owner draws the console; an update alone does nothing.
int CQ2DConsole::Update(float) { return 0; }

void CQ2DConsole::Draw() {
  qRndrDarken(&m_rect);
  for (CQ2DFlashText* line : m_lines) line->Update(0.0f);
}

void CQ2DConsole::OnKey(int command) {
  if (command <= 0) return;
  const int key = qInCmdGetKey(command);
  // Up goes straight to Recall, without the click sound and without reaching the editor.
  if (key == kUp) {
    Recall();
    return;
  }
  if (m_click) qSndPlay(m_click, 0.2f);
  m_editor.HandleChar(qInKeyToChar(key));
  // Enter and Escape lead to Submit and Prompt, which set the line themselves; after other keys
  // the edited text is copied into it.
  if (key != kEscape && key != kEnter) SetCurrentText(m_editor.GetText());
}

void CQ2DConsole::Submit() {
  // Saved before NewLine starts a fresh prompt. The copy includes the "> ", so Recall can put it
  // back unchanged, and it is cut to the size of the buffer.
  std::snprintf(m_lastCommand, sizeof m_lastCommand, "%s", GetCurrentText());
  NewLine();
}

void CQ2DConsole::NewLine() {
  CQ2DTextBox::NewLine();
  Prompt();
}

// The visible line and the editor hold separate copies of the text, so both are set together. The
// cursor goes to 2, just behind the prompt.
void CQ2DConsole::Prompt() {
  SetCurrentText("> ");
  m_editor.SetText("> ");
  m_editor.SetCursor(2);
}

void CQ2DConsole::Recall() {
  SetCurrentText(m_lastCommand);
  m_editor.SetText(m_lastCommand);
  m_editor.SetCursor(m_editor.Length());
}

// The 2-D text console: 25 lines over a darkened rectangle, the last one an
// input line that starts with the prompt "> ", a one-entry history, and a
// command map of its own pushed while it exists so that typing reaches the
// console instead of the game's controls. It only echoes and remembers lines;
// derived consoles override Submit to act on them.
#pragma once
#include "qRender.h"
#include "qTwoDControls.h"
#include "qTwoDText.h"

struct qSndEntry;
class CQ2DConsole;

// Backspace and Left stop at the prompt; Enter submits, Escape re-prompts.
class CQ2DConsoleEditor : public CQ2DLineEditor {
 public:
  explicit CQ2DConsoleEditor(CQ2DConsole* console) : CQ2DLineEditor(256), m_console(console) {}
  void Enter() override;
  void Escape() override;
  void Backspace() override;
  void Left() override;

 private:
  CQ2DConsole* m_console;
};

class CQ2DConsole : public CQ2DTextBox {
 public:
  enum { LINES = 25, KEY_COMMANDS = 100, WIDTH = 320, LAST_SIZE = 512 };

  CQ2DConsole();
  ~CQ2DConsole() override;

  void Draw() override;
  void SetPosition(int x, int y) override;
  int Update(float dt) override;
  void SetFont(const char* face, int height, int weight = 400, int width = 0, int italic = 0,
               int charSet = PLAT_ANSI_CHARSET, int pitchAndFamily = PLAT_PITCH_VARIABLE) override;
  void NewLine() override;
  virtual void OnKey(int command);
  virtual void Layout();
  virtual void Submit();
  virtual void Prompt();
  virtual void Recall();

  const char* LastCommand() const { return m_lastCommand; }
  CQ2DConsoleEditor& Editor() { return m_editor; }
  const RenderRect& Rect() const { return m_rect; }
  // The key code that a console command is bound to (0 outside 1 to 100).
  static int KeyOf(int command);

  char m_lastCommand[LAST_SIZE] = "> ";

 private:
  CQ2DConsoleEditor m_editor;
  qSndEntry* m_click = nullptr;
  bool m_pushedMap = false;
  RenderRect m_rect{};
};

// The console that the key handler forwards to: the last one constructed, or
// null once it is destroyed.
CQ2DConsole* q2DCurrentConsole();

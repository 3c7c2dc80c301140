// The game's command-script interpreter and its console commands, the
// interpreter console window and the scene dump.
#pragma once
#include "qGame.h"
#include "qInterp.h"

struct dwNode;

// The game's hook sees every line first: "PrintTree", "exit", and while the
// console is open the console commands of GameCommand.
class CGameInterp : public CQInterp {
public:
  CGameInterp() : CQInterp("interp.qbd", ".;qbd") {}
  int OnCommand(const char* command) override;
  int OnError(const char* command) override;
};

CGameInterp& GameInterp();

// 0 when the line was a console command, 1 for any other line.
int GameCommand(CQInterp& interp);

// The interpreter console window: opened on the game's interpreter, or
// closed. A close asked for by a line typed into the console takes effect
// once that line is done.
void ToggleInterpConsole();
bool InterpConsoleOpen();
// Draws the open console into the back buffer and carries out a pending close.
void InterpConsoleFrame();

// Hosts the interpreter console until the in-flight frame draws it: pushed
// over the current state by the console key, popped when the console closes.
class CInterpConsoleState : public CQGameState {
public:
  CInterpConsoleState() : CQGameState("CInterpConsoleState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;
};
CInterpConsoleState& InterpConsoleState();
// The key that opens the console: the scan code of Scroll Lock, which no game
// command has by default (the grave key is THROTTLE 0's, the function keys
// pick weapons and views).
enum { INTERP_CONSOLE_KEY = 0x46 };

// Prints the node and its subtree to standard output, four blanks per level.
void NodeDump(dwNode* node, int depth);

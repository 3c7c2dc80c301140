// The key-binding screen: the game commands group by group with their first
// and second keys, joystick button and mouse button; a click on a binding
// column waits for the input to bind, a right click clears it.
#pragma once
#include <string>
#include <vector>

#include "frontend.h"

// What the screen shows and does, apart from its controls.
class CCommandBindings {
 public:
  enum Column { COMMAND = 0, KEY_A = 1, KEY_B = 2, JOY = 3, MOUSE = 4, COLUMNS = 5 };
  enum { NAME_SIZE = 40, MOUSE_COOL_DOWN = 10 };

  struct Row {
    int command;
    std::string text[COLUMNS];
  };

  // Rows of the group's commands that have a name in the command map.
  void Fill(int group);
  void Select(int row);
  // A left click on a binding column arms it (the mouse column not while cooling down).
  void StartCapture(int column);
  // A right click: clears that binding of the selected command.
  void Clear(int column);
  // Binds an input in a column to the selected command (0 clears; Escape binds
  // no key); the lists are filled again and the row kept.
  void Bind(int column, int input);
  // One dialog update: reads the armed column's input.
  void Poll();
  void NextGroup(int step);   // wraps
  void NextCommand(int step); // stops at the ends
  void ResetDefaults();

  int Group() const { return m_group; }
  int Selected() const { return m_selected; }
  int Capture() const { return m_capture; }
  int CoolDown() const { return m_coolDown; }
  const std::vector<Row>& Rows() const { return m_rows; }
  int SelectedCommand() const;

 private:
  std::vector<Row> m_rows;
  int m_group = 0;
  int m_selected = 0;
  int m_capture = 0;
  int m_coolDown = 0;
};

class CCommandsDialog;

// A spin list of one column: a click arms its column, a right click clears it.
class CBindingList : public CQ2DSpinList {
 public:
  void OnClick() override;
  void OnRightClick() override;
  CCommandsDialog* m_owner = nullptr;
  int m_column = 0;
};

class CCommandsDialog : public CFullScreenDialog {
 public:
  CCommandsDialog();
  ~CCommandsDialog() override;
  int Update(float dt) override;

  // The lists and texts from the bindings' rows and selection.
  void Show();
  void OnColumnClick(int column);
  void OnColumnRightClick(int column);
  void OnSetClick();
  void OnNextSet();
  void OnPrevSet();
  void OnNextCommand();
  void OnPrevCommand();
  void OnReset();

  CCommandBindings m_bindings;
  CBindingList m_lists[CCommandBindings::COLUMNS];
  CQ2DHandlerButton<CCommandsDialog, CQ2DCycleButton> m_set;
  CQ2DHandlerButton<CCommandsDialog> m_nextSet, m_prevSet, m_nextCmd, m_prevCmd, m_reset;
  CBackButton m_resume;
  CQ2DText m_pressAKey;
  CQ2DText m_description;
};

class CQCommandsSubState : public CQGameState {
 public:
  CQCommandsSubState() : CQGameState("CQCommandsSubState") {}
  ~CQCommandsSubState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;

  CCommandsDialog* m_dialog = nullptr;   // owned from Enter to Exit
};

void PushCommandsScreen();

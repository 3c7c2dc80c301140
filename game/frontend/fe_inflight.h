// The screens over the flight: the in-flight menu that Escape opens, and the
// debriefing that ends a mission.
#pragma once
#include "qGame.h"

class CQ2DTextBox;

// Escape in flight: RESUME, RESTART, MAIN MENU, CONFIGURE; Up and Down choose,
// Return takes the choice, Escape resumes.
class CInFlightMenuState : public CQGameState {
public:
  enum Item { RESUME = 0, RESTART = 1, MAIN_MENU = 2, CONFIGURE = 3, ITEMS = 4 };
  CInFlightMenuState() : CQGameState("CInFlightMenuState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;
  // Carries out an item; the item's line is printed for the log.
  void Choose(int item);

  int m_selected = RESUME;

private:
  CQ2DTextBox* m_box = nullptr;
};

// The debriefing: the outcome, the objectives and the statistics; Return or
// Escape goes back to the menu.
class CDebriefState : public CQGameState {
public:
  CDebriefState() : CQGameState("CDebriefState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;

private:
  CQ2DTextBox* m_box = nullptr;
};

CInFlightMenuState& InFlightMenuState();
CDebriefState& DebriefState();

void PushInFlightMenu();
void PushDebriefing();
// The configure screen of the main menu (its owner's entry point).
void PushConfigureScreen();

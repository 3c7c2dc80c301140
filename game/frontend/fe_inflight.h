// The screens over the flight: the in-flight menu that Escape opens, and the
// debriefing that ends a mission.
#pragma once
#include "frontend.h"

class CInFlightMenuState;

// The page of the in-flight menu: section MAINMENU1, each button taking its item.
class CInFlightMenuDialog : public CFullScreenDialog {
public:
  explicit CInFlightMenuDialog(CInFlightMenuState* menu);
  void OnResume();
  void OnRestart();
  void OnMainMenu();
  void OnConfigure();
  // Shows the item's button in its pointed-at look, the others in their own.
  void Highlight(int item);

  CInFlightMenuState* m_menu;
  CQ2DHandlerButton<CInFlightMenuDialog> m_buttons[4];   // in item order
  int m_highlighted = -1;
};

// Escape in flight: RESUME, RESTART, MAIN MENU, CONFIGURE; a click or Up and
// Down with Return take an item, Escape resumes.
class CInFlightMenuState : public CQGameState {
public:
  enum Item { RESUME = 0, RESTART = 1, MAIN_MENU = 2, CONFIGURE = 3, ITEMS = 4 };
  CInFlightMenuState() : CQGameState("CInFlightMenuState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;
  // Carries out an item; the item's line is printed for the log.
  void Choose(int item);

  int m_selected = RESUME;

  CInFlightMenuDialog* m_dialog = nullptr;   // made on entry, deleted on exit
  int m_savedBufferSwap = 0;
  uint16_t m_cdVolume[2] = {0, 0};           // left, right: halved while the menu shows

private:
  void HalveCdVolume();
};

CInFlightMenuState& InFlightMenuState();

void PushInFlightMenu();
// The debriefing of a campaign mission (fe_debrief.h).
void PushDebriefing();
// The configure screen of the main menu (its owner's entry point).
void PushConfigureScreen();

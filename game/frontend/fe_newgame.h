// The new-game screen: the pilots with a pilot file, the campaign missions of
// the chosen pilot (those won and the next one), starting the chosen mission,
// deleting a pilot.
#pragma once
#include <string>
#include <vector>

#include "frontend.h"
#include "pilotfile.h"

enum { NEWGAME_NAME_SIZE = 13, NEWGAME_PILOT_ROWS = 7, NEWGAME_MISSION_ROWS = 12 };

// Where the mission list stands for a pilot: rows offered (the missions won
// up to the last one won, plus the next), rows shown, the first row shown
// and the row selected (the mission after the last one won).
struct NewGameMissionRange {
  int count, visible, first, selected;
};
NewGameMissionRange NewGameMissionsFor(const PilotStatus& status);

// The pilot names of the files "SavedGames\<name>.000", in the order the
// folder gives them; names that cannot be a pilot's are passed over.
std::vector<std::string> NewGamePilotNames();

// The question DELETE asks.
std::string NewGameDeleteQuestion();

class CNewGameDialog;

class CNewGameListBox : public CQ2DListBox {
 public:
  using Handler = void (CNewGameDialog::*)(int);
  void OnSelect(int index) override;
  CNewGameDialog* m_owner = nullptr;
  Handler m_handler = nullptr;
};

class CNewGameScrollBar : public CQ2DScrollBar {
 public:
  void OnScroll() override;
};

class CNewGameEdit : public CQ2DEditBox {
 public:
  void OnClick() override;
  void OnEnterKey() override;
  CNewGameDialog* m_owner = nullptr;
};

class CNewGameDialog : public CFullScreenDialog {
 public:
  CNewGameDialog();
  ~CNewGameDialog() override;

  void FillPilots();
  void FillMissions(const char* name);
  // Fills the mission list again when the typed name is not the current pilot.
  void CheckTypedName();

  void OnStartGame();
  void OnMainMenu();
  void OnInstantAction();
  void OnDelete();
  void OnNameEntered();
  void OnSelectPilot(int index);
  void OnSelectMission(int index);

  CNewGameEdit m_name;
  CQ2DHandlerButton<CNewGameDialog> m_start, m_mainMenu, m_instantAction, m_delete;
  CNewGameScrollBar m_pilotBar, m_missionBar;
  CNewGameListBox m_pilots, m_missions;
};

class CQNewGameSubState : public CQGameState {
 public:
  CQNewGameSubState() : CQGameState("CQNewGameSubState") {}
  ~CQNewGameSubState() override;

  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  int m_created = 0;
  CNewGameDialog* m_dialog = nullptr;  // kept between visits
  int m_savedBufferSwap = 0;
};

// What START does while a mission waits paused below the menus: the loaded
// mission again, another mission of its campaign, or another campaign.
enum NewGameStart { NEWGAME_RESTART = 0, NEWGAME_CONTINUE = 1, NEWGAME_RELOAD = 2 };
NewGameStart NewGameStartChoice(int loaded, int loadedCampaign, int loadedMission, int campaign, int mission);
// START over a paused mission; the in-flight state is popped back to.
void NewGameStartOverFlight(int campaign, int mission);

CQNewGameSubState& NewGameSubState();
// Creates the kept dialog once, inactive.
void CreateNewGameDialog();
void DestroyNewGameDialog();

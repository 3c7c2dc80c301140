// The mission debriefing: pushed over the in-flight state when a campaign
// mission ends. It shows the outcome, the losses on both sides with the
// player's share, the player's weapons and the objectives, records the result
// in the pilot file and leads on to the next mission, a restart, the pilot
// log, the main menu or, after the last campaign mission, the finale.
#pragma once
#include <map>
#include <string>

#include "frontend.h"
#include "qTwoDPrim.h"
#include "qTwoDText.h"

// What the page is filled from.
struct DebriefFacts {
  int campaign = 1, mission = 1, missionNumber = 101;
  int won = 0, alive = 1, campaignComplete = 0;
  int primaryDone = 0, secondaryDone = 0;
  int objectiveDone[4] = {0, 0, 0, 0};   // the first four objectives
  float seconds = 0.0f;
  // aircraft, ships, ground vehicles, sites: lost in all and by the player's hand
  int enemyLost[4] = {}, enemyByPlayer[4] = {}, alliedLost[4] = {}, alliedByPlayer[4] = {};
  int fired[3] = {}, hit[3] = {}, rate[3] = {};   // shells, missiles, bombs
  std::string pilotStatus;
};

// The texts by control name, and which of the buttons are offered.
struct DebriefFill {
  std::map<std::string, std::string> texts;
  bool next = false, finale = false;
  bool hideNext = false;   // a mission rule takes the next mission away again
  int failed = 1;
};

// NEXT_MISSION_BTN only after a win with the pilot alive in a campaign that
// goes on; FINALE_BTN instead once the campaign is complete.
void DebriefButtonRule(int won, int alive, int campaignComplete, bool* next, bool* finale);
DebriefFill DebriefFillTexts(const DebriefFacts& facts);
// The facts of the mission just flown.
DebriefFacts DebriefCurrentFacts();

class CDebriefDialog : public CFullScreenDialog {
public:
  enum { VALUE_TEXTS = 32, LABELS = 9 };
  explicit CDebriefDialog(const DebriefFill& fill);
  ~CDebriefDialog() override;

  void OnMainMenu();
  void OnRestart();
  void OnNext();
  void OnFinale();
  void OnFlightLog();

  CQ2DHandlerButton<CDebriefDialog> m_mainMenu, m_restart, m_next, m_finale, m_flightLog;
  CQ2DText m_values[VALUE_TEXTS];
  CQ2DText m_labels[LABELS];
  CQ2DLine m_underlines[LABELS];
  int m_failed = 1;
  bool m_nextBound = false, m_finaleBound = false;
};

class CQDebriefSubState : public CQGameState {
public:
  CQDebriefSubState() : CQGameState("CQDebriefSubState") {}
  ~CQDebriefSubState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  CDebriefDialog* m_dialog = nullptr;   // made on entry, deleted on exit
  int m_savedBufferSwap = 0;
};

CQDebriefSubState& DebriefSubState();
// Stops every playing sound and pushes the debriefing.
void PushDebriefScreen();
// The names of the value texts, in the dialog's order.
extern const char* const kDebriefValueNames[CDebriefDialog::VALUE_TEXTS];

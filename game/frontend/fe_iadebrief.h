// The instant-action debriefing: the losses and weapons of the sortie, over
// the flight it ended. After an aborted sortie the player may resume it.
#pragma once
#include <map>
#include <string>

#include "fe_debrief.h"
#include "screens.h"

// The texts of the page by control name, from the mission debriefing's.
std::map<std::string, std::string> IaDebriefTexts(const DebriefFacts& facts);

class CIADebriefDialog : public CFullScreenDialog {
public:
  enum { VALUE_TEXTS = 28, UNDERLINES = 9 };
  CIADebriefDialog(int mode, const std::map<std::string, std::string>& texts);
  ~CIADebriefDialog() override;

  void OnMainMenu();
  void OnRestart();
  void OnResume();

  CQ2DHandlerButton<CIADebriefDialog> m_mainMenu, m_restart, m_resume;
  CQ2DText m_values[VALUE_TEXTS];
  CQ2DLine m_underlines[UNDERLINES];
  bool m_resumeBound = false;
};

class CQIADebriefSubState : public CQGameState {
public:
  CQIADebriefSubState() : CQGameState("CQIADebriefSubState") {}
  ~CQIADebriefSubState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  CIADebriefDialog* m_dialog = nullptr;  // made on entry, deleted on exit
  int m_savedBufferSwap = 0;
  uint16_t m_cdVolume[2] = {0, 0};       // left, right, before the page halved them
};

CQIADebriefSubState& IADebriefSubState();
// Stores the entry mode and pushes the page.
void PushIADebriefScreen(int mode);
int IADebriefMode();
// The names of the value texts, in the dialog's order.
extern const char* const kIaDebriefValueNames[CIADebriefDialog::VALUE_TEXTS];

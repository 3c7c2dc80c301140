// Three small screens whose content is wholly their dialog section: the
// pilot log (kept between visits), the high scores and the test screen.
#pragma once
#include "frontend.h"

class CPilotLogDialog : public CFullScreenDialog {
 public:
  CPilotLogDialog();
  void OnDone();
  CQ2DButton m_saveLog, m_printLog;
  CQ2DHandlerButton<CPilotLogDialog> m_done;
};

class CHighScoreDialog : public CFullScreenDialog {
 public:
  CHighScoreDialog();
  CBackButton m_main;
};

class CTestDialog : public CFullScreenDialog {
 public:
  CTestDialog();
  CQ2DButton m_test;
};

// The sub-state of one of these screens; `kept` keeps the dialog between
// visits, `sounds` loads the dialog sounds, `frozen` updates with no time
// passing (timed elements never expire), `ownMap` gives the screen a copy of
// the command map.
template <class Dialog>
class CQSimpleSubState : public CQGameState {
 public:
  CQSimpleSubState(const char* name, bool kept, bool sounds, bool frozen, bool ownMap)
      : CQGameState(name), m_kept(kept), m_sounds(sounds), m_frozen(frozen), m_ownMap(ownMap) {}
  ~CQSimpleSubState() override { FreeDialog(); }
  int Enter() override;
  int Update() override;
  void Exit() override;
  void FreeDialog() {
    delete m_dialog;
    m_dialog = nullptr;
  }

  Dialog* m_dialog = nullptr;
  int m_savedBufferSwap = 0;

 private:
  bool m_kept, m_sounds, m_frozen, m_ownMap;
};

CQSimpleSubState<CPilotLogDialog>& PilotLogSubState();
CQSimpleSubState<CHighScoreDialog>& HighScoreSubState();
CQSimpleSubState<CTestDialog>& TestSubState();
void PushPilotLogScreen();
void PushHighScoreScreen();
// Deletes the pilot log kept between visits.
void DestroyPilotLogDialog();

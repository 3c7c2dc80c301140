// The top-level game states: they sit at the bottom of the state stack and
// frame the whole run.
#pragma once
#include <cstdint>

#include "qGame.h"

struct qSndSnapshot;
struct qSndVoice;
struct ImageRecord;

class CAttractState : public CQGameState {
public:
  CAttractState() : CQGameState("CAttractState") {}
  int Enter() override;
  int Update() override;

  int m_reserved = 0;
  ImageRecord* m_title = nullptr;  // released again within Enter
};

class CMainMenuState : public CQGameState {
public:
  CMainMenuState() : CQGameState("CMainMenuState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;

  int m_reserved = 0;
  ImageRecord* m_title = nullptr;  // a cache reference kept for the run
};

class CFastStartState : public CQGameState {
public:
  CFastStartState() : CQGameState("CFastStartState") {}
  int Enter() override;
  int Update() override;
};

class CEnterNameState : public CQGameState {
public:
  CEnterNameState() : CQGameState("CEnterNameState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;
};

class CDCoreState : public CQGameState {
public:
  CDCoreState() : CQGameState("CDCoreState") {}

  qSndSnapshot* m_pausedSounds = nullptr;  // the voices stopped while a menu covers the flight
};

class CExitCoreState : public CQGameState {
public:
  CExitCoreState() : CQGameState("CExitCoreState") {}
  int Enter() override;
  int Update() override;

  // Filled by the configure screen before a restart; -1 leaves a value as it is.
  int m_newHWCardFlag = -1;
  int m_newHWCardDev = -1;
  int m_newVMode = -1;
};

class CAfterActionScreen;

class CQMPAfterActionReviewState : public CQGameState {
public:
  enum { TIMEOUT_SECONDS = 600, CMD_CHAT_ALL = 82, CMD_CHAT_TEAM = 83 };
  CQMPAfterActionReviewState() : CQGameState("CQMPAfterActionReviewState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;

  CAfterActionScreen* m_screen = nullptr;  // from Enter to Exit
  // The waits of the time-out and of leaving (tests replace them).
  void (*m_sleep)(uint32_t ms) = nullptr;
};

// The menu music voice started by the title state, kept across its entries
// until the first main-menu update stops it.
qSndVoice* MenuMusicVoice();
void ForgetMenuMusic();

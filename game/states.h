// The top-level game states.
#pragma once
#include "qGame.h"

// Gives each top-level state its own CQGameState subclass, which hands its class name to the base
// constructor; CExitCoreState alone overrides Enter and Update, to shut the engine down and end
// the main loop, while the rest keep the base class's behaviour.
class CAttractState : public CQGameState {
public:
  CAttractState() : CQGameState("CAttractState") {}
};

class CMainMenuState : public CQGameState {
public:
  CMainMenuState() : CQGameState("CMainMenuState") {}
};

class CFastStartState : public CQGameState {
public:
  CFastStartState() : CQGameState("CFastStartState") {}
};

class CEnterNameState : public CQGameState {
public:
  CEnterNameState() : CQGameState("CEnterNameState") {}
};

class CDCoreState : public CQGameState {
public:
  CDCoreState() : CQGameState("CDCoreState") {}
};

class CExitCoreState : public CQGameState {
public:
  CExitCoreState() : CQGameState("CExitCoreState") {}
  int Enter() override;
  int Update() override;

  int m_saved[3] = {-1, -1, -1};
};

class CQMPAfterActionReviewState : public CQGameState {
public:
  CQMPAfterActionReviewState() : CQGameState("CQMPAfterActionReviewState") {}
};

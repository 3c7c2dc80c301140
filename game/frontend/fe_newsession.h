// The new-session screen: the session's name, map, player count, time limit
// and game switches, handed to the multiplayer game when the session is
// created.
#pragma once
#include <cstdint>

#include "frontend.h"
#include "netgame.h"

// The new-session screen: the number used in the default session name, the
// host-new-session flag and the session name.
void PushNewSessionScreen(int number, int hostNewSession, const char* name);
// Sets the defaults flag of the new-session screen; returns the old flag.
int SetSessionDefaultsFlag(int flag);

class CNewSessionDialog : public CFullScreenDialog {
 public:
  enum { SESSIONNAME_SIZE = 12, FIRST_MAX_PLAYERS = 2, LAST_MAX_PLAYERS = 8, DEFAULT_NAME_SIZE = 255 };

  // What CREATE hands over: a leading 1, then the session's eleven values.
  struct Record {
    int32_t lead;
    int32_t values[NetSessionSettings::VALUE_COUNT];
  };

  CNewSessionDialog();
  ~CNewSessionDialog() override;

  // The choices of every Enter: the session name and player count by the
  // defaults flag and the lobby launch, then the switches' defaults.
  void ApplyDefaults(int defaultsFlag, int lobbyLaunched, int number);
  Record BuildRecord();
  // Time limit in minutes of a TIMELIMIT choice: 5, 10, or -1 for none.
  static int32_t TimeLimitMinutes(int choice);

  void OnCreate();

  CQ2DEditBox m_sessionName;
  CQ2DCycleButton m_location;
  CQ2DCycleButton m_maxPlayers;
  CQ2DCycleButton m_timeLimit;
  CQ2DCycleButton m_ordnance;
  CQ2DCycleButton m_speed;
  CQ2DCycleButton m_fuel;
  CQ2DCycleButton m_armor;
  CQ2DCycleButton m_ceiling;
  CQ2DCycleButton m_radarRange;
  CQ2DCycleButton m_visibility;
  CQ2DCycleButton m_weather;
  CBackButton m_back;
  CQ2DHandlerButton<CNewSessionDialog> m_create;
};

class CQNewSessionSubState : public CQGameState {
 public:
  CQNewSessionSubState() : CQGameState("CQNewSessionSubState") {}
  ~CQNewSessionSubState() override;

  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  int32_t m_created = 0;
  CNewSessionDialog* m_dialog = nullptr;  // kept from the first visit
  int32_t m_savedBufferSwap = 0;
  int32_t m_reserved = 0;                 // cleared by Pause
};

CQNewSessionSubState& NewSessionSubState();

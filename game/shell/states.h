// The top-level game states: they sit at the bottom of the state stack and
// frame the whole run.
#pragma once
#include <cstdint>

#include "qGame.h"

struct qSndSnapshot;
struct qSndVoice;
struct ImageRecord;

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

// The screen tint of a flight frame: sun glare (white), blackout (towards
// black) and redout (towards red) mixed into one colour and amount. False
// when nothing is tinted (video mode 3 never is).
struct FlightTint {
  int red, green, blue;
  float alpha;
};
bool MissionTint(float glare, float blackout, float redout, int vmode, FlightTint* out);

class CDCoreState : public CQGameState {
public:
  CDCoreState() : CQGameState("CDCoreState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;
  void OnAppActivate(int state) override;

  // The title picture under the text while a mission loads; the playing
  // voices and the CD stop.
  void ShowLoadingScreen(const char* text);
  // One frame of the flight: 0 to go on, 1 when the mission is over and left,
  // 3 when Escape asks for the in-flight menu (nothing presented then).
  int MissionFrame();
  void PauseSounds();
  void ResumeSounds();
  void FreePausedSounds();

  qSndSnapshot* m_pausedSounds = nullptr;  // the voices stopped while a menu covers the flight
  float m_missionTime = 0.0f;
  int m_frames = 0;
  int m_active = 0;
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

// The shell text box over the flight: five lines, each shown for 10 seconds.
// Tells the player, in a box, what kept the last mission load from flying; nothing when it flew.
void ShowMissionLoadFault();

void ShellPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ages the lines by dt and draws those left (on the locked back buffer).
void ShellTextFrame(float dt);
int ShellTextLineCount();
void ShellTextClear();

// The menu music voice started by the title state, kept across its entries.
qSndVoice* MenuMusicVoice();
void ForgetMenuMusic();

// The front-end screens as the layers below them reach them: the states, the
// flight, the mission load and the network game ask for a screen through this
// table, which the screens fill when the program starts, so that none of them
// calls up into the screens' own code.
#pragma once

class CQGameState;
class CAfterActionScreen;

// How the instant-action debriefing was reached: the sortie ended, or the
// player left it.
enum { IA_DEBRIEF_FINISHED = 0, IA_DEBRIEF_ABORTED = 1 };

struct ScreenTable {
  // The states the application and its frame start or queue.
  CQGameState& (*attractState)();
  CQGameState& (*multiSubState)();
  void (*startInMultiplayerLobby)();
  // The screens pushed over the title, the flight or a network game.
  void (*pushMainMenu)(int variant);
  void (*pushMultiplayerLobby)();
  void (*pushLoadout)();
  // The world stands still on the deck visit that follows a mission's start.
  void (*setLoadoutWorldPaused)(int paused);
  void (*pushDebrief)();
  void (*pushIADebrief)(int mode);
  // The name entry's modal dialog: its answer.
  int (*runNameDialog)();
  // The multiplayer review between network missions, owned by its state.
  CAfterActionScreen* (*newAfterActionScreen)();
  // One frame of the review; the seconds it has been shown.
  float (*afterActionFrame)(CAfterActionScreen* screen, float dt);
  void (*deleteAfterActionScreen)(CAfterActionScreen* screen);
  // The in-flight network message box, from the flight's start to its end.
  void (*createGameMessageBox)();
  void (*showGameMessageBox)();
  void (*updateGameMessageBox)(float dt);
  void (*destroyGameMessageBox)();
  // The dialogs kept between visits, deleted as the program or the flight ends.
  void (*freeScreens)();
  // The briefing shown while a mission loads; start gives 0 when it cannot
  // be shown, and the others then do nothing.
  int (*startBriefing)(int campaign, int mission, int network);
  void (*briefingContinue)();
  void (*briefingProgress)(float fraction);
  void (*briefingSetMessage)(const char* text);
  void (*endBriefing)();
  // The choices of the options and instant-action screens into the mission
  // options, before a mission loads.
  void (*applyGameOptions)();
  void (*applyInstantActionEnemies)();
  // The loadout forgets its pending changes: the vehicle is going away.
  void (*loadoutDropChanges)();
  // The new-session screen's defaults flag; the old flag.
  int (*setSessionDefaultsFlag)(int flag);
};

// Called once by the screens as the program starts.
void ScreensRegister(const ScreenTable& table);
const ScreenTable& Screens();

// The screens' entry points in the screen table, through which the
// states, the flight, the mission load and the network game reach them.
#include "fe_briefing.h"
#include "fe_debrief.h"
#include "fe_iadebrief.h"
#include "fe_inputname.h"
#include "fe_instant.h"
#include "fe_loadout.h"
#include "fe_newsession.h"
#include "fe_options.h"
#include "frontend.h"
#include "screens.h"

namespace {

// A pointer to a function returning CAttractState& does not convert to one returning CQGameState&,
// even though the reference itself does, so this wrapper and the next do the upcast in their
// return.
CQGameState& AttractEntry() { return AttractState(); }
CQGameState& MultiSubStateEntry() { return MultiSubState(); }

// The dialog is a local, so it is destroyed as soon as its modal run ends, and only the result
// code reaches the caller.
int RunNameDialog() {
  CInputNameDlg dialog;
  return dialog.DoModal();
}

// The caller owns the screen and gives it back through DeleteAfterActionScreen.
CAfterActionScreen* NewAfterActionScreen() { return new CAfterActionScreen; }

// The time is read after Frame has run, so the caller sees the value this frame left behind.
float AfterActionFrame(CAfterActionScreen* screen, float dt) {
  screen->Frame(dt);
  return screen->m_elapsed;
}

void DeleteAfterActionScreen(CAfterActionScreen* screen) { delete screen; }

}  // namespace

void FrontEndRegisterScreens() {
  // The empty braces keep an entry not assigned below from holding an indeterminate pointer.
  ScreenTable table{};
  table.attractState = AttractEntry;
  table.multiSubState = MultiSubStateEntry;
  table.startInMultiplayerLobby = StartInMultiplayerLobby;
  table.pushMainMenu = PushMainMenu;
  table.pushMultiplayerLobby = PushMultiplayerLobby;
  table.pushLoadout = PushLoadoutScreen;
  table.setLoadoutWorldPaused = SetLoadoutWorldPaused;
  table.pushDebrief = PushDebriefScreen;
  table.pushIADebrief = PushIADebriefScreen;
  table.runNameDialog = RunNameDialog;
  table.newAfterActionScreen = NewAfterActionScreen;
  table.afterActionFrame = AfterActionFrame;
  table.deleteAfterActionScreen = DeleteAfterActionScreen;
  table.createGameMessageBox = CreateGameMessageBox;
  table.showGameMessageBox = ShowGameMessageBox;
  table.updateGameMessageBox = UpdateGameMessageBox;
  table.destroyGameMessageBox = DestroyGameMessageBox;
  table.freeScreens = FreeFrontEndScreens;
  table.startBriefing = StartBriefing;
  table.briefingContinue = BriefingContinue;
  table.briefingProgress = BriefingProgress;
  table.briefingSetMessage = BriefingSetMessage;
  table.endBriefing = EndBriefing;
  table.applyGameOptions = ApplyGameOptions;
  table.applyInstantActionEnemies = ApplyInstantActionEnemies;
  table.loadoutDropChanges = LoadoutDropChanges;
  table.setSessionDefaultsFlag = SetSessionDefaultsFlag;
  // Comes last, so the table is handed over with the entries above filled in.
  ScreensRegister(table);
}

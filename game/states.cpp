// The top-level game states.
#include "states.h"

#include "Vexlan2App.h"

int CExitCoreState::Enter() {
  Vexlan2App& app = Vexlan2App::Get();
  if (!app.ExitFlag()) app.ShutdownEngine();
  return 1;
}

// Leaving the program: the loop deactivates and quits on a nonzero update.
int CExitCoreState::Update() { return 1; }

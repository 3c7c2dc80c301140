// The new-game screen. Its sub-state is not part of this build yet: the
// main menu's NEWGAME_BTN calls this entry point and the menu stays.
#include "frontend.h"

void PushNewGameScreen() {}

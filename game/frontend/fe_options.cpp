// The options screen. Its sub-state is not part of this build yet: the main
// menu's CONFIGURE_BTN calls this entry point and the menu stays.
#include "frontend.h"

void PushOptionsScreen() {}

// The animated parts of the demo world (built by its world script: a radar
// dish on a mast, a hangar door, a beacon on the tower) driven by the anims
// of the animation file that the script names.
#pragma once
#include "qClass.h"

// Loads the anims that move the parts into the world. False when a part is
// missing; a missing animation file leaves them still.
bool demoAnimsBuild(dwNode* world);

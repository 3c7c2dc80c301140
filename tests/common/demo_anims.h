// The animated parts of the demo world: a radar dish on a mast, a hangar
// door, a beacon on the tower (a sequence of two lamps and a light source)
// and an engine hum, driven by the anims of the animation file.
#pragma once
#include "qClass.h"

// The animation file of the demo world, relative to the program's folder.
constexpr const char* kDemoAnimFile = "../data/anims/anim.qrd";

// Adds the nodes to the world and loads the anims that move them. False when
// a node could not be made; a missing animation file leaves them still.
bool demoAnimsBuild(dwNode* world);

// Air-combat AI: the per-frame thinking of computer-controlled vehicles.
#include "veh_hooks.h"
#include "veh_world.h"

void AiAvoidTerrain(CVehicle*) {}
void AiThink(CVehicle*) {}

bool AiNetHasRoute(int, const qVec3&) { return false; }

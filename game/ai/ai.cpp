// Air-combat AI: the per-frame thinking of computer-controlled vehicles.
#include "veh_hooks.h"

void AiAvoidTerrain(CVehicle*) {}
void AiThink(CVehicle*) {}

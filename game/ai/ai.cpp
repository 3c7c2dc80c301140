// Air-combat AI: the per-frame thinking of computer-controlled vehicles.
#include "ai.h"

void AiAvoidTerrain(CVehicle*) {}
void AiThink(CVehicle*) {}

bool AiNetExists(int) { return false; }
bool AiNetHasRoute(int, const qVec3&) { return false; }
void AiFreezeAll() {}
void AiWakeAll() {}
void AiRouteRejoin(CVehicle*) {}

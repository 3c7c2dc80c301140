// The air-combat AI of computer-controlled vehicles and the AI nets they follow.
#pragma once

#include "qMath.h"

struct CVehicle;

void AiAvoidTerrain(CVehicle* v);
void AiThink(CVehicle* v);

// Whether a net of that id exists, and whether it has a route vertex near the
// point with an edge to follow.
bool AiNetExists(int netId);
bool AiNetHasRoute(int netId, const qVec3& point);
// A ground vehicle that landed hard takes the route vertex nearest it again.
void AiRouteRejoin(CVehicle* v);

// Computer-controlled vehicles stay frozen until the mission's start event.
void AiFreezeAll();
void AiWakeAll();

// Ground turrets: the TURRET blocks of the mission, and a missile turret as a target.
#pragma once

#include "qMath.h"

struct dwNode;

int TurretsResetCount();
int TurretsLoad(const char* file);
int TurretsFree();
void TurretsDisable();
void TurretsEnable();

const qVec3* TurretTargetPosition(void* turret);
dwNode* TurretTargetNode(void* turret);
int TurretTargetTeam(void* turret);

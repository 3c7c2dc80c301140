// Mission statistics and the mission clock as the vehicles report to them.
#include "veh_hooks.h"

void MissionStopClock() {}
void StatsCountKill(int, int, int) {}
void StatsSetPilotStatus(int) {}
int MissionTargetEntry(dwNode*, int*, qVec3*) { return 0; }
int TargetsGetTeam(dwNode*) { return 0; }
int DamageAnimCounts(dwNode*, float*, float*) { return 0; }

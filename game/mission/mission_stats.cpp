// Mission statistics and the mission clock as the vehicles report to them.
#include "veh_hooks.h"

void MissionStopClock() {}
void StatsCountKill(int, int, int) {}
void StatsSetPilotStatus(int) {}
int MissionTargetEntry(dwNode*, int*, qVec3*) { return 0; }
int TargetsGetTeam(dwNode*) { return 0; }
int DamageAnimCounts(dwNode*, float*, float*) { return 0; }
void MissionPlayerLost() {}
void GeneratorsEnable(int) {}
int MissionPlayerStartMode() { return 0; }
int MissionWanderingWarning(qVec3*, float*) { return 0; }
int MissionStationWeapons(int*, int*) { return 0; }
const VehLaunchEntry* MissionLaunchList() { return nullptr; }

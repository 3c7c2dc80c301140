// Mission statistics and the mission clock as the vehicles report to them.
#include "veh_hooks.h"

void MissionStopClock() {}
void StatsCountKill(int, int, int) {}
void StatsSetPilotStatus(int) {}

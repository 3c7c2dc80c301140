// The HUD object's entry points that the simulation feeds.
#include "veh_hooks.h"

void HudSetGForce(float) {}
void HudSetStallLight(int) {}
void HudSetBrakeLight(int) {}
void HudMessage(int, float) {}
void HudObjListUpdate(int) {}
float HudObjListNearestLandingRange(const CVehicle*) { return 0.0f; }
void HudSetHealth(float) {}
void HudSetSpeedThrottle(int, int, float) {}
void HudSetFuel(float, int, int) {}
void HudRadarSetJamming(float) {}
dwNode* IlsCurrentLaunchNode() { return nullptr; }

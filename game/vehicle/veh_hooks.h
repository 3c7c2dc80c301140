// What the vehicle code calls in the HUD, camera, AI, weapons, mission and
// front-end code. Each lives in its owner's folder.
#pragma once
#include <cstdint>

#include "qMath.h"

struct CVehicle;
struct qRdrNode;

// Weapons (game/weapon/).
void VehReadWeapons(CVehicle* type, const qRdrNode* block);
void VehAimGun(CVehicle* v, int mount);
void VehUpdateWeapons(CVehicle* v);
void VehFireSelected(CVehicle* v, int unguided);
// Loads the seven stations of the mission's loadout and picks the first weapons.
void VehApplyLoadout(CVehicle* v);

// AI (game/ai/).
void AiAvoidTerrain(CVehicle* v);
void AiThink(CVehicle* v);

// HUD and camera (game/hud/).
void HudSetGForce(float load);
void HudSetStallLight(int state);
void HudSetBrakeLight(int state);
void HudMessage(int text, float seconds);
void HudObjListUpdate(int index);
// Distance to the nearest landing range of the objective list (units).
float HudObjListNearestLandingRange(const CVehicle* v);
void HudSetHealth(float ratio);
void HudSetSpeedThrottle(int kmh, int throttlePercent, float mach);
void HudSetFuel(float ratio, int low, int bingo);
void HudRadarSetJamming(float factor);
// The launch node of the current landing site, or none.
struct dwNode* IlsCurrentLaunchNode();
void CamUpdate(CVehicle* viewed);
void CamSetViewType(int type);
// value = target + e^(-rate dt) (value - target), dt the frame's step.
void CamApproach(float* value, float target, float rate);

// Turrets (game/ai/): a missile turret as a target.
const qVec3* TurretTargetPosition(void* turret);
struct dwNode* TurretTargetNode(void* turret);
int TurretTargetTeam(void* turret);

// Mission (game/mission/).
// The node's entry of the mission target list: 1 with its alive flag and position, 0 without one.
int MissionTargetEntry(struct dwNode* node, int* alive, qVec3* position);
// The node's team in this mission (2-bit code).
int TargetsGetTeam(struct dwNode* node);
// The remaining and starting trigger counts of the damage animation owning the
// node's hit record; 0 without one.
int DamageAnimCounts(struct dwNode* node, float* remaining, float* starting);
void MissionStopClock();
void StatsCountKill(int vehicleClass, int enemy, int byPlayer);
void StatsSetPilotStatus(int status);

// Front end (game/frontend/).
void PushLoadoutScreen();

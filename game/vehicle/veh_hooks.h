// What the vehicle code calls in the HUD, camera, AI, weapons, mission and
// front-end code. Each lives in its owner's folder.
#pragma once
#include <cstdint>

#include "mission_stats.h"
#include "qMath.h"

struct CVehicle;
struct qRdrNode;

// Weapons (game/weapon/).
void VehReadWeapons(CVehicle* type, const qRdrNode* block);
void VehAimGun(CVehicle* v, int mount);
void VehUpdateWeapons(CVehicle* v);
void VehFireSelected(CVehicle* v, int unguided);
// Releases chaff and flares against the missiles closing on the vehicle.
void VehAutoCountermeasures(CVehicle* v);
// Loads a station with a weapon and its two sides' counts (null: the
// station's own counts), and picks the first weapons of the loadout.
void VehLoadStation(CVehicle* v, int station, int weapon, const int* counts);
void VehPickFirstWeapons(CVehicle* v);
// The mission's launch list (null-path terminated), or none.
const struct VehLaunchEntry* MissionLaunchList();
// The mission's seven station weapons and counts; 0 for the built-in table.
int MissionStationWeapons(int weapons[7], int counts[7]);

// AI (game/ai/).
void AiAvoidTerrain(CVehicle* v);
void AiThink(CVehicle* v);

// AI nets (game/ai/): whether a net of that id exists, and whether it has a
// route vertex near the point with an edge to follow.
bool AiNetExists(int netId);
bool AiNetHasRoute(int netId, const qVec3& point);
// A ground vehicle that landed hard takes the route vertex nearest it again.
void AiRouteRejoin(CVehicle* v);

// HUD and camera (game/hud/).
void HudSetGForce(float load);
void HudSetStallLight(int state);
void HudSetBrakeLight(int state);
void HudMessage(int text, float seconds);
void HudObjListUpdate(int index);
// Range (nm) of the objective list's nearest landing zone; FLT_MAX without one.
float HudObjListNearestLandingRange();
void HudSetHealth(float ratio);
void HudSetSpeedThrottle(int kmh, int throttlePercent, float mach);
void HudSetFuel(float ratio, int low, int bingo);
void HudRadarSetJamming(float factor);
// The launch node of the current landing site, or none.
struct dwNode* IlsCurrentLaunchNode();
void CamUpdate(CVehicle* viewed);
void CamSetViewType(int type);
int CamGetViewType();
void CamGetHeadLook(float* yaw, float* pitch);
void HudSetHeadUpLayers(int on);
void HudShowPitchLadder(int show);
int HudGetViewId();
int HudSelectView(int view);
// The locked vehicle the target boxes publish as the designated object, or none.
CVehicle* HudDesignatedObject();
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

// The mission's player start mode (PLAYER_INIT; 0 once the player has started).
int MissionPlayerStartMode();
// The centre and squared radius of the mission's area; 0 without one.
int MissionWanderingWarning(qVec3* centre, float* radiusSq);
// The mission's loss: the loss animation or the debriefing (game/mission/).
void MissionPlayerLost();
// Removes every projectile in flight (game/weapon/).
void WpnClearAll();
// The AI and the turrets (game/ai/), the enemy generators (game/mission/).
void AiFreezeAll();
void AiWakeAll();
void TurretsDisable();
void TurretsEnable();
void GeneratorsEnable(int on);

// Front end (game/frontend/).
// The main menu: variant 1 is the in-flight menu over the paused flight.
void PushMainMenu(int variant);
void PushLoadoutScreen();

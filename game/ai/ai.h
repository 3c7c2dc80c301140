// The air-combat AI of computer-controlled vehicles and the AI nets they follow.
#pragma once

#include "qMath.h"

struct CTargetRef;
struct CVehicle;
struct dwNode;

void AiAvoidTerrain(CVehicle* v);
void AiThink(CVehicle* v);

// Whether a net of that id exists, and whether it has a route vertex near the
// point with an edge to follow.
bool AiNetExists(int netId);
bool AiNetHasRoute(int netId, const qVec3& point);
// A ground vehicle that landed hard takes the route vertex nearest it again,
// and an edge leaving it; a new vehicle joins its net the same way.
void AiRouteRejoin(CVehicle* v);
// A vehicle bound to a net takes its default AI state from the route's style,
// and its attack and return ranges from the route where it gives them.
void AiRouteApplyStyle(CVehicle* v);
// Drives a vehicle in the patrol or route state along its current edge, and
// on to the next edge at the far vertex.
void AiFollowRoute(CVehicle* v);
void AiNextRouteEdge(CVehicle* v);
// A helicopter's turn, speed and climb demands toward a point, kept under its
// flight ceiling; in an attack it holds or backs off inside its pursuit radii.
void AiSteerToPoint(CVehicle* v, qVec3 point);

// The eight values that shape how a jet flies at a point: the throttle's range
// (the top also scales `fd_speed` to the fastest wanted speed), the roll dead
// zone, the wings-level band, the stick gain, the wanted speed per unit of
// distance along and across the target's motion, and the pitch below which the
// aircraft rolls toward the point rather than pulling.
struct AiTuning {
  float minThrottle, maxThrottle, rollDeadZone, levelBand, gain, along, across, toward;
};
extern const AiTuning kAiCruise, kAiCombat, kAiWingman;

// A jet's throttle, roll and pitch demands toward a point that moves with a
// velocity, kept between the AI floor and the flight ceiling; the climb flag
// climbs away at a fixed speed.
void AiSteerAvoiding(CVehicle* v, qVec3 point, qVec3 velocity, const AiTuning& t, bool climb);
// The unit directions in which a body of that speed leaving `from` meets a
// point leaving `to` with the velocity: 0 none, 1 one (first), 3 two.
int AiSolveIntercept(const qVec3& from, const qVec3& to, float speed, const qVec3& velocity, qVec3* first,
                     qVec3* second);
// True when the vehicle's next three quarters of a second of motion meet
// another vehicle, a wall or a ceiling.
bool AiPathBlocked(CVehicle* v);

// The AI's target search: the live, active enemy vehicle or mission target
// nearest the point (distance plus bias), none when there is none.
void FindNearestEnemy(const qVec3& point, int team, CTargetRef* target, bool onlyAtOrAbove, bool horizontal,
                      float structureBias);
// Links the vehicles on each AI net into one ring per net.
void AiLinkGroups();
// 0 fired (trigger set), 1 no usable weapon, 2 not ready.
int FireBestWeapon(CVehicle* v, bool checkAim, float d2, float aspect, bool allowMissiles);
// Turns the gun mounts toward the current target; true when they have a solution.
bool AimGunsAtTarget(CVehicle* v);

// The behaviours of the decision step.
void AiPickTarget(CVehicle* v, const qVec3& point);
// Starts an attack on the current target: at once on the primary target,
// otherwise once the dwell is over, and on the player only once he can see it.
bool AiStartAttack(CVehicle* v);
void AiCombat(CVehicle* v);
void AiAlert(CVehicle* v);
void AiTurnAndShoot(CVehicle* v);
void AiFormUpWhenDry(CVehicle* v);
// Turns away from the nearest missile aimed at the aircraft and, by skill,
// drops a flare or chaff as it closes.
void AiEvadeMissiles(CVehicle* v);
// The way out from a missile at that point: a break across its line when it
// comes from ahead or from behind faster than the aircraft, else away from it.
qVec3 AiMissileEscape(const CVehicle* v, const qVec3& missile, float missileSpeed);
void AiWingman(CVehicle* v);
// The player's orders to his wingman, by game command: 39 follow or free, 40
// attack the player's target, 41 and 42 to a station ahead on one side.
void AiWingmanCommand(int command);

// A uniform draw in [0, 1] of the run-time generator.
float AiRandom();
// The vehicle's name in the log: its model node's.
const char* AiName(const CVehicle* v);
// Jets, helicopters and wingmen.
bool AiIsAircraft(const CVehicle* v);
// A ground vehicle's or helicopter's turn and speed demands, shaped.
void AiSetTurnAndSpeed(CVehicle* v, float turn, float speed);

// Computer-controlled vehicles stay frozen until the mission's start event.
void AiFreezeAll();
void AiWakeAll();

struct dwNode;
// True when nothing stands between the player's aim point and the point, the
// player's model and the node left out (also when the cast cannot be made).
bool PlayerHasLineOfSight(dwNode* node, const qVec3& point);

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

// The AI's target search: the live, active enemy vehicle or mission target
// nearest the point (distance plus bias), none when there is none.
void FindNearestEnemy(const qVec3& point, int team, CTargetRef* target, bool onlyAtOrAbove, bool horizontal,
                      float structureBias);
// Computer-controlled vehicles stay frozen until the mission's start event.
void AiFreezeAll();
void AiWakeAll();

struct dwNode;
// True when nothing stands between the player's aim point and the point, the
// player's model and the node left out (also when the cast cannot be made).
bool PlayerHasLineOfSight(dwNode* node, const qVec3& point);

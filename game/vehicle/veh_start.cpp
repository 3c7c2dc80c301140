// The player's start: from the mission's start record in the air, from a
// launch point on the ground or the deck, or again after a loss.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "qClass.h"
#include "veh_hooks.h"
#include "veh_start.h"
#include "vehicle.h"

namespace {

bool Active(const dwNode* n) { return n && (n->flags & dwFlag::active); }

// Moves and turns the model node to the vehicle's position and angles.
void PlaceModel(CVehicle* v) {
  qQuatFromEuler(&v->orientation, v->angles.yaw, v->angles.pitch, v->angles.roll);
  v->BuildMatrix();
  v->UpdateHeading();
  if (v->modelNode) dwObject3DSetMatrix(v->modelNode, &v->matrix);
}

void ResetSweep(CVehicle* v) {
  // The first sweep starts where the points are (not at the centre, which may
  // lie on the ground the points stand over).
  for (int i = 0; i < VEH_MAX_COLLISION; ++i) {
    const qVec3& l = v->collisionPointsLocal[i];
    const qMtx3x4& m = v->matrix;
    v->prevCollisionPoints[i] = {m.r0.x * l.x + m.r1.x * l.y + m.r2.x * l.z + m.t.x,
                                 m.r0.y * l.x + m.r1.y * l.y + m.r2.y * l.z + m.t.y,
                                 m.r0.z * l.x + m.r1.z * l.y + m.r2.z * l.z + m.t.z};
  }
}

void ClearControls(CVehicle* v) {
  for (float* f : {&v->elevatorDeflection[0], &v->elevatorDeflection[1], &v->rudderDeflection[0],
                   &v->rudderDeflection[1], &v->aileronDeflection[0], &v->aileronDeflection[1]})
    *f = 0.0f;
  v->afterburner = 0;
  v->speedBrake = 0;
  g_veh.brakeLight = 0;
  HudSetBrakeLight(0);
  v->flapsIntact = 1.0f;
  v->gearWarned = 0;
  g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
}

void AlongNose(CVehicle* v, float speed) {
  v->velocity = {-v->matrix.r2.x * speed, -v->matrix.r2.y * speed, -v->matrix.r2.z * speed};
}

}  // namespace

dwNode* VehFindNodePath(const char* const* names) {
  dwNode* found = nullptr;
  for (; names && *names; ++names) {
    found = found ? dwNodeFindInTree(found, *names) : dwListFindNode(DW_LIST_ALL, *names);
    if (!found) return nullptr;
  }
  return found;
}

bool VehNodePathActive(const char* const* names) {
  dwNode* found = nullptr;
  for (; names && *names; ++names) {
    found = found ? dwNodeFindInTree(found, *names) : dwListFindNode(DW_LIST_ALL, *names);
    if (found && !Active(found)) return false;
    if (!found) return true;
  }
  return true;
}

void CVehicle::PlaceOnGround() {
  float lowest;
  if (groundLevelNode) {
    qVec3 p;
    dwNodeGetWorldPosition(groundLevelNode, &p);
    lowest = p.y;
  } else if (modelNode) {
    qVec3 corners[8];
    dwNodeUpdateQueued();
    dwNodeGetBBoxCornersWorld(modelNode, corners);
    lowest = corners[0].y;
    for (const qVec3& c : corners) lowest = std::min(lowest, c.y);
  } else {
    return;
  }
  if (lowest < position.y) {
    position.y += position.y - lowest;
    matrix.t = position;
    if (modelNode) dwObject3DSetMatrix(modelNode, &matrix);
  }
}

bool VehPlaceAtStartPoint(CVehicle* p, const VehLaunchEntry* list, int index) {
  if (!list) return false;
  for (int i = 0; i < index; ++i)
    if (!list[i].startPath) return false;
  for (const VehLaunchEntry* e = list + index; e->startPath; ++e) {
    if (e->conditionPath && !VehNodePathActive(e->conditionPath)) continue;
    dwNode* node = VehFindNodePath(e->startPath);
    if (!node) continue;
    dwNodeUpdateQueued();
    dwNodeGetWorldPosition(node, &p->position);
    dwNodeGetWorldRotation(node, &p->angles);
    PlaceModel(p);
    return true;
  }
  return false;
}

void VehPlaceAtLaunchPoint(CVehicle* v) {
  if (dwNode* launch = IlsCurrentLaunchNode()) {
    dwNodeUpdateQueued();
    dwNodeGetWorldPosition(launch, &v->position);
    dwNodeGetWorldRotation(launch, &v->angles);
  } else {
    // Without a landing site the aircraft stays where it stopped, levelled.
    v->angles = {0.0f, std::atan2(v->matrix.r2.x, v->matrix.r2.z), 0.0f};
  }
  PlaceModel(v);
  VehSetGearAndFlaps(v, 1);
  v->PlaceOnGround();
  ResetSweep(v);
  v->velocity = {0, 0, 0};
  v->angularMomentum = v->angularVelocity = {0, 0, 0};
  v->ProbeGround();
}

void VehStartPlayer(const VehStartRecord* record, const VehLaunchEntry* launches, int index, int loadoutFlag) {
  CVehicle* p = g_veh.player;
  if (!p) return;
  ClearControls(p);
  float fuelFraction = 1.0f;
  if (record) {
    p->position = record->position;
    p->angles = {record->pitch, record->yaw, record->roll};
    PlaceModel(p);
    p->throttleDemand = record->throttle;
    AlongNose(p, record->speed);
    VehSetGearAndFlaps(p, 0);
    fuelFraction = record->fuelFraction;
  } else if (p->state == VEH_STATE_DEAD) {
    p->position.y += 100.0f;
    PlaceModel(p);
    p->throttleDemand = 0.4f;
    AlongNose(p, 20.0f);
    VehSetGearAndFlaps(p, 0);
  } else {
    p->throttleDemand = 0.0f;
    p->velocity = {0, 0, 0};
    VehPlaceAtStartPoint(p, launches, index);
    PlaceModel(p);
    VehSetGearAndFlaps(p, 1);
    p->PlaceOnGround();
  }
  ResetSweep(p);
  p->state = VEH_STATE_PLAYER;
  p->flightPhase = PHASE_UNKNOWN;
  p->onCatapult = p->landed = 0;
  p->throttle = p->throttleDemand;
  p->angularMomentum = p->angularVelocity = {0, 0, 0};
  p->chaffCount = p->chaffCapacity;
  p->flareCount = p->flareCapacity;
  VehApplyLoadout(p);
  p->fuel = p->internalFuel * fuelFraction + p->externalFuel;
  p->health = p->maxHealth;
  HudSetHealth(p->maxHealth != 0.0f ? 1.0f : 0.0f);
  const int phase = p->ProbeGround();
  if (phase == PHASE_RUNWAY) {
    p->speedBrake = 1;
    g_veh.brakeLight = 2;
    HudSetBrakeLight(2);
  } else if (phase == PHASE_CARRIER) {
    p->throttleDemand = p->throttle = 1.0f;
  } else {
    if (p == g_veh.viewed) CamSetViewType(6);
    return;
  }
  if (loadoutFlag) PushLoadoutScreen();
  else if (p == g_veh.viewed) CamSetViewType(6);
}

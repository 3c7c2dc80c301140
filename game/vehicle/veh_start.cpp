// The player's start: from the mission's start record in the air, from a
// launch point on the ground or the deck, or again after a loss.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "config.h"
#include "hud.h"
#include "mission.h"
#include "mission_options.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "qUtil.h"
#include "screens.h"
#include "veh_start.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// Puts the player's aircraft into a flyable state and place. VehStartPlayer is the centre: it
// clears the controls, then takes one of three branches (mission record, in the air after a loss,
// launch list), and ends in shared steps that reset motion, load weapons, fill fuel and health,
// and probe the ground to pick brakes, throttle and first screen. The placement helpers write
// position and angles first and then call PlaceModel, which derives orientation and matrix from
// them. VehRespawnPlayer undoes the loss before it re-enters VehStartPlayer, and keeps the spare
// lives in a file-level counter.
bool Active(const dwNode* n) { return n && (n->flags & dwFlag::active); }

// Moves and turns the model node to the vehicle's position and angles.
void PlaceModel(CVehicle* v) {
  // The angles are the source here: the orientation is rebuilt from them, so a turn held only in
  // the quaternion or matrix is lost. Callers must set position and angles before the call.
  qQuatFromEuler(&v->orientation, v->angles.yaw, v->angles.pitch, v->angles.roll);
  v->BuildMatrix();
  v->UpdateHeading();
  if (v->modelNode) dwObject3DSetMatrix(v->modelNode, &v->matrix);
}

void ClearControls(CVehicle* v) {
  for (float* f : {&v->elevatorDeflection[0], &v->elevatorDeflection[1], &v->rudderDeflection[0],
                   &v->rudderDeflection[1], &v->aileronDeflection[0], &v->aileronDeflection[1]})
    *f = 0.0f;
  v->afterburner = 0;
  v->speedBrake = 0;
  // The brake light level is held in g_veh and on the HUD, so both are written together, here and
  // in VehStartPlayer.
  g_veh.brakeLight = 0;
  HudSetBrakeLight(0);
  v->flapsIntact = 1.0f;
  v->gearWarned = 0;
  g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
}

// The nose is the negated third row of the matrix, so PlaceModel must run first; otherwise the
// speed goes along the old heading.
void AlongNose(CVehicle* v, float speed) {
  v->velocity = {-v->matrix.r2.x * speed, -v->matrix.r2.y * speed, -v->matrix.r2.z * speed};
}

}  // namespace

// An odd count puts the extra one on side 0: station 3 with 5 gives 3 and 2, while station 6 with
// 5 gives 5 and 0.
void VehStationSplit(int station, int count, int sides[2]) {
  if (station <= 1 || station == 6) {
    sides[0] = count;
    sides[1] = 0;
  } else {
    sides[0] = count - count / 2;
    sides[1] = count / 2;
  }
}

void VehApplyLoadout(CVehicle* v) {
  // These are the defaults handed to MissionStationWeapons. A count still at -1 afterwards means
  // no count was given, and VehLoadStation then gets a null instead of a split.
  int weapons[7] = {0, 2, 4, 7, 8, 5, 6};
  int counts[7] = {-1, -1, -1, -1, -1, -1, -1};
  MissionStationWeapons(weapons, counts);
  for (int station = 0; station < 7; ++station) {
    int sides[2];
    VehStationSplit(station, counts[station], sides);
    VehLoadStation(v, station, weapons[station], counts[station] == -1 ? nullptr : sides);
  }
  VehPickFirstWeapons(v);
}

// The first name is looked up among all nodes, each later one only in the tree of the node before
// it. A null or empty path gives null, as does a name that is not found.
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
    // A node that is off ends the walk, so the names below it are not looked up. Only the nodes
    // named in the path are tested, not the parents above them.
    if (found && !Active(found)) return false;
    if (!found) return true;
  }
  return true;
}

// Takes position.y as the ground height and lifts the aircraft by as much as its lowest point lies
// below it. With position.y 10 and a lowest point at 8, the new height is 12 and the lowest point
// rests at 10. It never lowers the aircraft.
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
  // Walks up to the index first, so that an index past the end of a short list fails here instead
  // of reading beyond the terminator. The index must not be negative.
  for (int i = 0; i < index; ++i)
    if (!list[i].startPath) return false;
  for (const VehLaunchEntry* e = list + index; e->startPath; ++e) {
    // An entry that is switched off or whose start node is missing passes the turn to the next
    // one. If none is usable, the aircraft is left untouched.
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
    std::printf("landing: at the launch point of %s\n", IlsCurrentSiteName());
    dwNodeUpdateQueued();
    dwNodeGetWorldPosition(launch, &v->position);
    dwNodeGetWorldRotation(launch, &v->angles);
  } else {
    // Without a landing site the aircraft stays where it stopped, levelled.
    v->angles = {0.0f, std::atan2(v->matrix.r2.x, v->matrix.r2.z), 0.0f};
  }
  PlaceModel(v);
  // Gear and flaps are set before PlaceOnGround, which measures the lowest point; ProbeGround
  // comes last, when place and motion are final.
  VehSetGearAndFlaps(v, 1);
  v->PlaceOnGround();
  VehResetSweep(v);
  v->velocity = {0, 0, 0};
  v->angularMomentum = v->angularVelocity = {0, 0, 0};
  v->ProbeGround();
}

// The speed only sets how far ahead the path is tested; the velocity is left to the caller.
// Without a world nothing is changed.
void VehPlaceRandomly(CVehicle* p, float height, float speed) {
  if (!g_veh.world) return;
  const auto* w = static_cast<const dwWorld*>(g_veh.world->classData);
  const qVec3 centre{w->originX + w->extentX * 0.5f, 0.0f, w->originZ + w->extentZ * 0.5f};
  // An eighth of the world's diagonal: extents of 8000 by 6000 give 10000 / 8 = 1250.
  const float radius = std::sqrt(w->extentX * w->extentX + w->extentZ * w->extentZ) / 8.0f;
  float a = 0.0f;
  qVec3 candidate{};
  bool found = false;
  for (int i = 0; i < 10 && !found; ++i) {
    a = static_cast<float>(qUtlRand()) / static_cast<float>(Q_RAND_MAX + 1) * 6.28318531f;
    candidate = {centre.x - radius * std::sin(a), height, centre.z - radius * std::cos(a)};
    dClsDIResult r;
    const qVec3 top{candidate.x, 700.0f, candidate.z};
    dClsDIAltitude(g_veh.world, &r, &top);
    bool refused = false;
    // Ground must lie at least 50 below the start height: for height 300, a hit above 250 refuses
    // the place.
    for (int k = 0; k < r.count; ++k) refused = refused || r.hits[k].point.y > height - 50.0f;
    // The point reached after six seconds of straight flight towards the centre; a query result of
    // 0 on the way there refuses the place.
    const qVec3 ahead{candidate.x + std::sin(a) * 6.0f * speed, height, candidate.z + std::cos(a) * 6.0f * speed};
    if (!refused) refused = VehSegmentQuery(p, candidate, ahead, &r) == 0;
    found = !refused;
  }
  if (!found) candidate.y = 700.0f;
  p->position = candidate;
  // The place lies at angle a from the centre and the nose is the negated matrix row, so half a
  // turn more makes the aircraft face the centre. The wrap keeps yaw below pi: a = 4 gives 7.14,
  // then 0.86.
  float yaw = a + 3.14159265f;
  if (yaw >= 3.14159265f) yaw -= 6.28318531f;
  p->angles = {0.0f, yaw, 0.0f};
  PlaceModel(p);
}

namespace {
int s_lives = 0;   // the player's spare lives

// The wreck is the aircraft again, through the instance of its death anim
// that ran on its model.
void RestoreFromLoss(CVehicle* p) {
  // Several instances can share the name, so the list is walked to the one whose root is this
  // model. VehUndoDeathAnim gets null when there is none.
  qEffAnim* death = p->nodeName && p->modelNode ? qEffAnimFind(p->nodeName) : nullptr;
  while (death && qEffAnimGetRoot(death) != p->modelNode) death = death->next;
  VehUndoDeathAnim(p, death);
}
}  // namespace

void VehRespawnPlayer() {
  CVehicle* p = g_veh.player;
  if (!p) return;
  if (p->state == VEH_STATE_DEAD) {
    // The state must leave DEAD before VehStartPlayer runs, or that would take its in-air branch
    // instead of the launch list.
    p->state = VEH_STATE_PLAYER;
    RestoreFromLoss(p);
    MissionPlayerBack();
    // With no spare life left the player still comes back; the counter just stays at 0.
    if (s_lives > 0) HudSetIconCount(--s_lives);
    VehStartPlayer(nullptr, MissionLaunchList(), 0, 0);
    if (p == g_veh.viewed && (CamGetViewType() == 5 || CamGetViewType() == 7)) CamSetViewType(6);
    std::printf("vehicles: the player flies again, %d spare li%s\n", s_lives, s_lives == 1 ? "fe" : "ves");
    std::fflush(stdout);
  }
  HudMessage(4096, 1.0f);
  // Reached for a living player too, for whom this refill and the message are the whole effect.
  p->health = p->maxHealth;
  p->flapsIntact = 1.0f;
  HudSetHealth(1.0f);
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
    // After a loss the flight resumes 100 units above the last position with the last angles.
    // PlaceModel has to come before AlongNose, which reads the new matrix.
    p->position.y += 100.0f;
    PlaceModel(p);
    p->throttleDemand = 0.4f;
    AlongNose(p, 20.0f);
    VehSetGearAndFlaps(p, 0);
  } else {
    p->throttleDemand = 0.0f;
    p->velocity = {0, 0, 0};
    // The result is not needed: with no usable entry the aircraft keeps its old position and
    // angles, and PlaceModel below applies those.
    VehPlaceAtStartPoint(p, launches, index);
    PlaceModel(p);
    VehSetGearAndFlaps(p, 1);
    p->PlaceOnGround();
  }
  VehResetSweep(p);
  p->state = VEH_STATE_PLAYER;
  p->destroyed = 0;
  p->flightPhase = PHASE_UNKNOWN;
  p->onCatapult = p->landed = 0;
  p->throttle = p->throttleDemand;
  p->angularMomentum = p->angularVelocity = {0, 0, 0};
  p->chaffCount = p->chaffCapacity;
  p->flareCount = p->flareCapacity;
  VehApplyLoadout(p);
  // The fraction scales the internal fuel only: 4000 internal at 0.5 with 1000 external gives
  // 3000.
  p->fuel = p->internalFuel * fuelFraction + p->externalFuel;
  p->health = p->maxHealth;
  HudSetHealth(p->maxHealth != 0.0f ? 1.0f : 0.0f);
  // The probe decides what follows, so it runs after the placement. A runway start holds the speed
  // brake, a carrier start goes to full throttle, and any other phase returns early, without the
  // loadout screen even when loadoutFlag is set.
  const int phase = p->ProbeGround();
  if (phase == PHASE_RUNWAY) {
    p->speedBrake = 1;
    g_veh.brakeLight = 2;
    HudSetBrakeLight(2);
  } else if (phase == PHASE_CARRIER) {
    p->throttleDemand = p->throttle = 1.0f;
  } else {
    if (p == g_veh.viewed) CamSetViewType(VehStartViewType());
    return;
  }
  if (loadoutFlag) Screens().pushLoadout();
  else if (p == g_veh.viewed) CamSetViewType(VehStartViewType());
}

// The options' start view: the cockpit, or the outside view behind the jet.
int VehStartViewType() { return MissionOptions().defaultView ? 6 : 0; }

void VehShowFlightDisplay() {
  if (HudGetViewId()) return;
  CfgSetHUDFlag(1);
  HudSelectView(MissionOptions().defaultView ? 2 : 1);
  HudShowPitchLadder(1);
}

// Sets counter and icon row together; VehRespawnPlayer does the same when it takes a life, which
// keeps them equal.
void VehSetLives(int count) {
  s_lives = count;
  HudSetIconCount(count);
}

int VehGetLives() { return s_lives; }

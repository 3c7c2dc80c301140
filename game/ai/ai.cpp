// Air-combat AI: the per-frame decision of computer-controlled vehicles, the
// terrain guard of aircraft, and freezing and waking them all.
#include "ai.h"

#include "ai_net.h"
#include "qClass.h"
#include "qUtil.h"
#include "vehicle.h"

namespace {

// Squared like the ranges it replaces, so this reaches 1000 units.
constexpr float kUnlimitedAttackRangeSq = 1000000.0f;
constexpr float kProbeAhead = 8.0f;   // seconds of flight the terrain probe looks ahead

// A wingman of another aircraft than the player looks for targets round its
// leader, as far as it likes.
const qVec3& SearchPoint(CVehicle* v) {
  if (v->mode != VEH_WINGMAN || v->primaryTarget.kind != TARGET_VEHICLE || !v->primaryTarget.object ||
      v->primaryTarget.Is(g_veh.player))
    return v->aimPoint;
  // Stored before AiPickTarget runs, since the search point is evaluated as its argument, so the
  // wide range already holds for this frame's pick.
  v->attackRange.radiusSq = kUnlimitedAttackRangeSq;
  return static_cast<CVehicle*>(v->primaryTarget.object)->aimPoint;
}

void TakePrimaryTarget(CVehicle* v) {
  if (v->currentTarget.IsSet()) return;
  if (v->mode != VEH_WINGMAN && v->primaryTarget.IsSet() && !v->primaryTarget.IsDead())
    v->currentTarget = v->primaryTarget;
  // AiCombat returns at once without a target and so could not end the attack itself; the fall
  // back to the default state happens here.
  if (!v->currentTarget.IsSet() && v->aiState == 1) {
    v->aiState = v->defaultAiState;
    // Until this time passes, AiStartAttack refuses any target but the primary one.
    v->stateTimer = g_veh.time + v->notPursuitDwell;
  }
}

// Jets break away now and then to come round again: the extend phase.
void ToggleExtend(CVehicle* v) {
  // An extend lasts 50 to 70 seconds, and the next can begin 150 to 210 seconds after it ends. If
  // the timer runs out during another evasion, that evasion is left alone and only the timer is
  // set again.
  if (v->mode != VEH_JET || v->noManoeuvre || g_veh.time < v->extendToggleTime) return;
  if (v->evasionState == 0) {
    v->evasionState = 3;
    v->extendToggleTime = g_veh.time + 50.0f + 20.0f * AiRandom();
    return;
  }
  if (v->evasionState == 3) v->evasionState = 0;
  v->extendToggleTime = g_veh.time + 150.0f + 60.0f * AiRandom();
}

// On a patrol or route: follow it, and with a target in reach shoot from it
// or turn to attack.
void PatrolOrRoute(CVehicle* v) {
  AiFollowRoute(v);
  if (!v->currentTarget.IsSet()) {
    AimGunsAtTarget(v);
    return;
  }
  if (v->mode == VEH_JET || v->mode == VEH_TANK) {
    AiStartAttack(v);
    return;
  }
  if (!AimGunsAtTarget(v)) return;
  const qVec3* t = v->currentTarget.Position();
  // The aspect of 0 fails the fixed-gun gate in FireBestWeapon, so a vehicle with fixed guns does
  // not shoot from its route.
  FireBestWeapon(v, true, t ? qVecDistSq(&v->position, t) : 0.0f, 0.0f, true);
}

}  // namespace

float AiRandom() { return static_cast<float>(qUtlRand()) / static_cast<float>(Q_RAND_MAX); }

const char* AiName(const CVehicle* v) { return v->modelNode ? v->modelNode->desc : v->typeName; }

bool AiIsAircraft(const CVehicle* v) { return v->mode == VEH_JET || v->mode == VEH_HELI || v->mode == VEH_WINGMAN; }

// Below the floor the climb state is forced, above the probe ceiling it is cleared, and in between
// a segment along the velocity decides. Between probes the last verdict stands.
void AiAvoidTerrain(CVehicle* v) {
  const float y = v->position.y;
  if (y < g_veh.aiFloor) {
    v->evasionState = 2;
    return;
  }
  if (y > g_veh.aiProbeCeiling) {
    if (v->evasionState == 2) v->evasionState = 0;
    return;
  }
  if (g_veh.time < v->nextTerrainProbe) return;
  // The next probe comes 0.8 to 1.6 seconds later.
  v->nextTerrainProbe = g_veh.time + 0.8f * (1.0f + AiRandom());
  dClsDIResult hits;
  dClsDISetFirstHitOnly(1);
  VehSegmentQuery(v, v->position, qVecAdd(v->position, qVecScale(v->velocity, kProbeAhead)), &hits);
  // The first-hit setting outlasts the query, so it is switched back for later ones.
  dClsDISetFirstHitOnly(0);
  if (hits.count > 0) v->evasionState = 2;
  else if (v->evasionState == 2) v->evasionState = 0;
}

void AiThink(CVehicle* v) {
  if (v->onPath) return;
  AiPickTarget(v, SearchPoint(v));
  TakePrimaryTarget(v);
  // A terrain climb outranks missile evasion.
  if (AiIsAircraft(v) && v->evasionState != 2) AiEvadeMissiles(v);
  if (v->mode == VEH_JET || v->mode == VEH_HELI) AiFormUpWhenDry(v);
  ToggleExtend(v);
  if (v->mode == VEH_WINGMAN) {
    AiWingman(v);
    return;
  }
  switch (v->aiState) {
    case 1: AiCombat(v); break;
    case 2:
      if (v->currentTarget.IsSet()) AiAlert(v);
      break;
    case 3:
      if (v->currentTarget.IsSet()) AiTurnAndShoot(v);
      break;
    case 0:
    case 4: PatrolOrRoute(v); break;
    default: break;
  }
}

void AiFreezeAll() {
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v->state != VEH_STATE_AI) continue;
    if (v->aiState == 1) v->aiState = v->defaultAiState;
    v->holdFlag = 1;
    // Far beyond any mission time, so the timer cannot run out before AiWakeAll replaces it.
    v->stateTimer = g_veh.time + 3.0e10f;
  }
}

void AiWakeAll() {
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v->state != VEH_STATE_AI) continue;
    v->holdFlag = 0;
    // A random wait of up to 10 seconds keeps the vehicles from all acting at once.
    v->stateTimer = g_veh.time + 10.0f * AiRandom();
  }
}

bool PlayerHasLineOfSight(dwNode* node, const qVec3& point) {
  const CVehicle* p = g_veh.player;
  if (!p || !g_veh.world) return true;
  dwNode* hidden[2] = {p->modelNode, node};
  bool was[2] = {false, false};
  // Only nodes that had the flag are switched off and remembered, so the loop after the cast
  // leaves a node that was already excluded as it was.
  for (int i = 0; i < 2; ++i)
    if (hidden[i] && (hidden[i]->flags & dwFlag::intersection)) was[i] = true, dwNodeSetIntersectSurface(hidden[i], 0);
  dClsDISetFirstHitOnly(1);
  dClsDIResult r;
  const int missed = dClsDIIntersectSegment(g_veh.world, &r, &p->aimPoint, &point);
  dClsDISetFirstHitOnly(0);
  for (int i = 0; i < 2; ++i)
    if (was[i]) dwNodeSetIntersectSurface(hidden[i], 1);
  return missed != 0;
}

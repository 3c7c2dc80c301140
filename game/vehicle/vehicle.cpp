// Live vehicles: the live list and its walk, the per-frame update of every
// vehicle, binding to scene nodes, and the wingman sound hooks.
#include "vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ai.h"
#include "hud.h"
#include "hud_objlist.h"
#include "mission.h"
#include "mission_options.h"
#include "qClass.h"
#include "qInput.h"
#include "qModel.h"
#include "qWeapon.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "veh_world.h"
#include "weapon.h"

// The simulation state shared by the vehicle code. VehSimReset replaces it as a whole, so anything
// that must outlast a mission's set-up has to live elsewhere.
VehSim g_veh;
CJetTuning g_jetTuning;

namespace {
// This is kept outside g_veh and so survives VehSimReset. VehFreeAll sets it back to 0.
int s_playerRogueState = 0;
// A shot's seeker data names its vehicle by this id; a shot that no vehicle
// fires (a turret's, a bomblet's) carries 0, which names none.
int s_nextId = 1;

CVehicle* s_head = nullptr;
CVehicle* s_tail = nullptr;
int s_count = 0;
CVehicle* s_cursor = nullptr;   // the next vehicle of the walk in progress
bool s_walking = false;
std::vector<CVehicle*> s_pendingRemoval;   // removed during the walk: unlinked after it

}  // namespace

// ---------------------------------------------------------------------------
// Mission options as the vehicles read them.

float VehAltitudeScale() {
  // A scale that is not finite, zero or negative falls back to 52000, so callers can divide by the
  // result.
  const float s = MissionOptions().altitudeScale;
  return std::isfinite(s) && s > 0.0f ? s : 52000.0f;
}
int VehEnemySkill() { return MissionOptions().enemySkill; }
int VehUnlimitedFuel() { return MissionOptions().fuel != 0; }
int VehBlackoutOption() { return MissionOptions().brs != 0; }
int VehAutoGear() { return MissionOptions().autoGear != 0; }

// ---------------------------------------------------------------------------
// The record.

bool CVehicle::IsPlayer() const { return this == g_veh.player && state == VEH_STATE_PLAYER; }

// At 60 frames a second the limit is 0.01 * 0.5 = 0.005 units/s.
void VehZeroSmallSpeed(float* speed, float dt) {
  // 0.01 units/s at 30 frames a second and below; at higher rates the cut
  // shrinks with the step, or no speed could grow from rest (a steady 1 unit/s^2
  // gives 0.001 units/s a frame at 1000 frames a second).
  if (std::fabs(*speed) < 0.01f * std::min(1.0f, dt * 30.0f)) *speed = 0.0f;
}

void VehZeroSmallVelocity(qVec3* v, float dt) {
  for (float* c : {&v->x, &v->y, &v->z}) VehZeroSmallSpeed(c, dt);
}

// The matrix is derived from orientation and position and must be rebuilt after either changes.
// The translation is written after the quaternion has filled the rotation.
void CVehicle::BuildMatrix() {
  qQuatToMatrix(&orientation, &matrix);
  matrix.t = position;
}

void CVehicle::DeriveForwardVector() {
  if (up.y == 0.0f) return;
  qVec3 f = levelForward;
  // The height is solved so that forward is at right angles to up. With up (0, 0.8, 0.6) and level
  // forward (0, 0, -1) it is 0.6 / 0.8 = 0.75, and normalising gives (0, 0.6, -0.8).
  f.y = -(f.x * up.x + f.z * up.z) / up.y;
  if (f.Normalize() > 0.0f) forward = f;
}

void CVehicle::UpdateHeading() {
  forward = {-matrix.r2.x, -matrix.r2.y, -matrix.r2.z};
  qVec3 level{forward.x, 0.0f, forward.z};
  // With the nose straight up or down there is no level part, and the last level heading is kept.
  if (level.Normalize() > 0.0f) levelForward = level;
  up = matrix.r1;
}

namespace {

float Random01() { return static_cast<float>(qUtlRand()) / static_cast<float>(Q_RAND_MAX); }

// Wingmen fly at once; others only on a net with a route to follow.
void BindRunState(CVehicle* v) {
  // Dead is the starting point, and a vehicle without a usable route stays so. The player's
  // aircraft gets its state afterwards from SetUpPlayer.
  v->state = VEH_STATE_DEAD;
  if (v->mode == VEH_WINGMAN) {
    v->state = VEH_STATE_AI;
  } else if (v->netId >= 0) {
    // An id that names no net is dropped to -1. A net without a route from here keeps its id, but
    // the vehicle does not run.
    if (!AiNetExists(v->netId)) v->netId = -1;
    else if (AiNetHasRoute(v->netId, v->position)) {
      AiRouteRejoin(v);
      AiRouteApplyStyle(v);
      v->state = VEH_STATE_AI;
    }
  }
  if (v->state != VEH_STATE_AI) return;
  v->defaultAiState = v->aiState;
  if (v->healthyNode && v->mode != VEH_SHIP) dwNodeSetAltitudeSurface(v->healthyNode, 0);
  // The random part of up to ten seconds keeps vehicles bound at the same moment from timing out
  // together.
  v->stateTimer = g_veh.time + Random01() * 10.0f;
}

void BindTargetOffset(CVehicle* v) {
  if (!v->modelNode) return;
  if (dwNode* target = dwNodeFindInTree(v->modelNode, "target")) {
    // A node named "target" gives the offset by its own translation. It is a marker, so it is
    // switched off afterwards.
    dwObject3DGetTranslate(target, &v->targetOffset.x, &v->targetOffset.y, &v->targetOffset.z);
    dwNodeSetActive(target, 0);
  } else if (v->healthyNode) {
    qVec3 h;
    dwNodeGetWorldPosition(v->healthyNode, &h);
    const qVec3 d = qVecSub(h, v->position);
    // Without a marker the aim height is the healthy part's distance along the vehicle's up axis:
    // for an upright vehicle an offset of (3, 4, 0) becomes (0, 4, 0).
    v->targetOffset = {0.0f, d.x * v->matrix.r1.x + d.y * v->matrix.r1.y + d.z * v->matrix.r1.z, 0.0f};
  }
  v->aimPoint = {v->position.x + v->targetOffset.x, v->position.y + v->targetOffset.y,
                 v->position.z + v->targetOffset.z};
}

void BindManoeuvres(CVehicle* v) {
  // A smart vehicle does without manoeuvres, and so does a random share of the others set by
  // smartFraction.
  v->noManoeuvre = v->smart || Random01() < g_playerConsts.smartFraction;
  if (v->noManoeuvre) {
    v->attackApproachAngle = 0.0f;
    return;
  }
  v->attackApproachAngle = Random01() * 6.28318531f;
  const float r1 = Random01(), r2 = Random01();
  // Two draws of 0.5 give 0.5 * (24 + 7.5) = 15.75; the largest possible value is 39.
  v->approachRepick = r2 * (24.0f + 15.0f * r1);
}

}  // namespace

// The steps build on one another. The pose is read from the node, the matrix and heading follow
// from it, and then come the run state, aim offset, weapons and parts, which use the position,
// matrix and healthy part found before. Team, group and net must already be set.
void VehBindToNode(CVehicle* v, dwNode* node) {
  v->modelNode = node;
  v->id = s_nextId++;
  if (node) {
    dwNodeUpdateQueued();
    qEuler e{0, 0, 0};
    dwObject3DGetRotate(node, &e.pitch, &e.yaw, &e.roll);
    dwObject3DGetTranslate(node, &v->position.x, &v->position.y, &v->position.z);
    v->prevAngles = e;
    qQuatFromEuler(&v->orientation, e.yaw, e.pitch, e.roll);
    v->healthyNode = dwNodeFindInTree(node, "healthy");
    v->firepointNode = dwNodeFindInTree(node, "firepoint");
    v->groundLevelNode = dwNodeFindInTree(node, "ground_level");
    v->shadowNode = dwNodeFindInTree(node, v->mode == VEH_JET ? "f18shadow" : "shadow");
    v->contrailCount = 0;
    // Names run from lcontrail0 to lcontrail9, then the same with r. Six places are filled in that
    // order, so the left side comes first.
    for (char side : {'l', 'r'})
      for (char digit = '0'; digit <= '9' && v->contrailCount < 6; ++digit) {
        const char name[] = {side, 'c', 'o', 'n', 't', 'r', 'a', 'i', 'l', digit, 0};
        if (dwNode* n = dwNodeFindInTree(node, name)) v->contrailNodes[v->contrailCount++] = n;
      }
  } else {
    v->orientation = {1, 0, 0, 0};
  }
  v->BuildMatrix();
  v->UpdateHeading();
  v->prevLevelForward = v->levelForward;
  if (node) {
    // The node's old matrix is saved before the next line overwrites it with the vehicle's.
    if (const qMtx3x4* m = dwObject3DGetMatrix(node)) v->prevNodeMatrix = *m;
    dwObject3DSetMatrix(node, &v->matrix);
  }
  VehResetSweep(v);
  // The vehicle starts as a ring of one, linked to itself, until groups are linked.
  v->groupRing = v;
  if (v->mode == VEH_JET || v->mode == VEH_WINGMAN) v->engineSoundValues[1] = 0.9f;
  VehSetSound(v, 0, v->engineSoundName);
  VehSetSound(v, 1, v->windSoundName);
  v->flapsIntact = 1.0f;
  v->angles = v->prevAngles;
  BindRunState(v);
  BindTargetOffset(v);
  BindManoeuvres(v);
  VehBindGunMounts(v);
  VehFindPylons(v);
  VehBindDestroyableParts(v);
  VehAttachHitHandler(v);
  VehShowCockpit(v, 0);
  // This needs the state that BindRunState chose. Wingmen are left out and keep their type's
  // values.
  if (v->state == VEH_STATE_AI && (v->mode == VEH_JET || v->mode == VEH_HELI)) VehVaryPerformance(v);
}

void VehVaryPerformance(CVehicle* v) {
  // A draw of 0 gives 1 - k, 0.5 leaves the value and 1 gives 1 + k, so 100 health with k = 0.15
  // ends between 85 and 115.
  auto vary = [](float* value, float k) { *value *= 1.0f + k * (2.0f * Random01() - 1.0f); };
  vary(&v->maxHealth, 0.15f);
  v->health = v->maxHealth;
  for (float* f : {&v->jet.fd_speed, &v->jet.thrust_factor, &v->jet.top_mach}) vary(f, 0.05f);
  for (float* f : {&v->jet.pitch_torque, &v->jet.roll_torque, &v->rates[0], &v->rates[1], &v->turns[0], &v->turns[1]})
    vary(f, 0.1f);
}

void VehResetSweep(CVehicle* v) {
  // The sweep of the first step starts where the points are, not at the
  // centre, which may lie on the ground the points stand over.
  for (int i = 0; i < VEH_MAX_COLLISION; ++i) {
    const qVec3& l = v->collisionPointsLocal[i];
    v->prevCollisionPoints[i] = qVecTransform(v->matrix, l);
  }
}

CVehicle* VehFindByNode(const dwNode* node) {
  // The search climbs from the node through first parents, so a part deep in a model still leads
  // to its vehicle. Null means that no node on the way up is a vehicle's model.
  for (; node; node = node->parentCount > 0 ? node->parents[0] : nullptr)
    for (CVehicle* v = s_head; v; v = v->next)
      if (v->modelNode == node) return v;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The live list.

CVehicle* VehFirst() { return s_head; }
int VehCount() { return s_count; }

// Vehicles are appended, which keeps the first one placed at the head. One added during the walk
// is stepped in the same frame, unless the walk was already at the last vehicle.
CVehicle* VehAddLive(const CVehicle* type) {
  CVehicle* v = new CVehicle();
  if (type) {
    VehTypeCopy(v, type);
    std::snprintf(v->typeName, sizeof v->typeName, "%s", type->typeName);
  }
  if (s_tail) s_tail->next = v;
  else s_head = v;
  s_tail = v;
  ++s_count;
  return v;
}

void VehRemove(CVehicle* v) {
  if (!v) return;
  if (s_walking) {
    // Unlinking now could pull the walk's next vehicle from under it.
    for (CVehicle* p : s_pendingRemoval)
      if (p == v) return;
    // The vehicle stays allocated and linked until VehUpdateAll has finished its walk, so pointers
    // to it hold for the rest of the walk. The flag keeps it from being stepped.
    v->state = VEH_STATE_DEAD;
    v->removePending = 1;
    s_pendingRemoval.push_back(v);
    return;
  }
  CVehicle* prev = nullptr;
  for (CVehicle* p = s_head; p && p != v; p = p->next) prev = p;
  // A vehicle that is not on the list is left alone and not deleted. The test compares pointers
  // without reading the vehicle.
  if (!v || (prev ? prev->next != v : s_head != v)) return;
  if (s_cursor == v) s_cursor = v->next;
  if (prev) prev->next = v->next;
  else s_head = v->next;
  if (s_tail == v) s_tail = prev;
  --s_count;
  // These references would otherwise outlive the vehicle. When the aircraft is exchanged,
  // SetUpPlayer fills controlled, viewed and player again.
  for (CVehicle** ref : {&g_veh.controlled, &g_veh.viewed, &g_veh.player, &g_veh.wingman})
    if (*ref == v) *ref = nullptr;
  WpnForgetCandidate(v);
  for (CVehicle* p = s_head; p; p = p->next) {
    // The position and velocity pointers are dropped along with the target they belong to.
    if (p->currentTarget.Is(v)) p->currentTarget.Clear(), p->targetPosition = p->targetVelocity = nullptr;
    if (p->primaryTarget.Is(v)) p->primaryTarget.Clear();
  }
  if (v->gearVoice && qSndIsPlaying(v->gearVoice)) qSndStop(v->gearVoice);
  for (qSndVoice*& voice : v->voices) {
    if (voice) qSndStop(voice);
    voice = nullptr;
  }
  VehFreeDestroyableParts(v);
  // The scene may have gone before its vehicles. A negative pool index then skips the work on the
  // node.
  if (v->modelNode && dwNodePoolIndex(v->modelNode) >= 0) {
    VehDetachHitHandler(v);
    VehDetachWeaponModels(v);
    dwNodeSetActive(v->modelNode, 0);
    // A node of the scene stays in the world, switched off, so that CreateOnModel can find it by
    // name and switch it on again.
    if (v->ownsModelNode) dwNodeDetach(v->modelNode);
  }
  delete v;
}

// This must not be called during the walk: VehRemove would then merely queue the head, and the
// loop that empties the list would not end.
void VehFreeLive() {
  // Where the flight left them, for the log (their nodes may be gone with the scene).
  int index = 0;
  for (CVehicle* v = s_head; v; v = v->next)
    std::printf("vehicle %d (%s): state %d at %.1f %.1f %.1f after %.1f s, flight phase %d\n", index++, v->typeName,
                v->state, v->position.x, v->position.y, v->position.z, g_veh.time, v->flightPhase);
  if (s_head) std::fflush(stdout);
  while (s_head) VehRemove(s_head);
  s_cursor = nullptr;
}

void VehFreeAll() {
  VehFreeLive();
  VehWorldForget();
  VehFreeTypes();
  s_playerRogueState = 0;
}

// ---------------------------------------------------------------------------
// The world.

void VehFindSoils() {
  g_veh.soilAirstrip = dModSoilFind("airstrip");
  g_veh.soilCarrier = dModSoilFind("carrier");
  g_veh.soilArrester = dModSoilFind("arrester");
  g_veh.soilFuryAirstrip = dModSoilFind("fury_airstrip");
  g_veh.soilBridge = dModSoilFind("bridge");
  g_veh.soilOpenSesame = dModSoilFind("opensesame");
  g_veh.soilDeath = dModSoilFind("death");
}

void VehSimReset(dwNode* world) {
  // The live list is not part of g_veh, so it should be emptied first. What follows, from the
  // world to the soils, is filled in anew after this.
  g_veh = VehSim{};
  WpnTargetsReset();
  g_veh.world = world;
  g_veh.bamHealthy = world ? dwListFindNode(DW_LIST_ALL, "bam_healthy") : nullptr;
  g_veh.nextWanderWarning = 0.0f;
  VehFindSoils();
  g_veh.carrierLandingVector = {0, 0, -1};
  const int campaign = Mission().GetMissionNumber() / 100;
  g_veh.aiFloor = campaign == 1 ? 97.536f : 48.768f;
  g_veh.aiProbeCeiling = campaign == 3 ? 800.0f : 350.0f;
}

// ---------------------------------------------------------------------------
// The frame.

namespace {

bool Dead(const CVehicle* v) { return !v || v->state == VEH_STATE_DEAD; }

bool DecideActive(CVehicle* v) {
  // The hold flag outweighs every other reason. A path, default state 4 or a living primary target
  // keeps the vehicle active at any distance; otherwise the player must be within its activation
  // range.
  if (v->holdFlag) return false;
  if (v->onPath || v->defaultAiState == 4) return true;
  if (v->primaryTarget.IsSet() && !v->primaryTarget.IsDead()) return true;
  if (!g_veh.player) return false;
  return v->activationRange.Contains(qVecSub(g_veh.player->position, v->position));
}

// A computer aircraft that wakes up is brought within reach of the player's height.
void ClampHeightOnActivation(CVehicle* v) {
  const CVehicle* p = g_veh.player;
  if (!p || v->onPath || !(v->mode == VEH_JET || v->mode == VEH_HELI || v->mode == VEH_WINGMAN)) return;
  float lo = p->position.y - 152.4f;
  const float hi = p->position.y + 304.8f;
  // The vehicle's ceiling may pull the lower limit down. With the player at 1000 the band is 847.6
  // to 1304.8; a ceiling of 600 makes the lower limit 600, and a vehicle at 200 rises to that.
  if (lo > v->flightCeiling) lo = v->flightCeiling;
  if (v->position.y < lo) {
    v->position.y = lo;
  } else if (v->position.y > hi) {
    v->position.y = hi;
    if (g_veh.world) {
      // The vehicle's own model is taken out of the altitude test, or it could be measured as
      // ground, and it gets its setting back afterwards.
      const bool was = v->modelNode && (v->modelNode->flags & dwFlag::altitude_surface);
      if (was) dwNodeSetAltitudeSurface(v->modelNode, 0);
      dClsDIResult r;
      const qVec3 probe{v->position.x, hi + 1000.0f, v->position.z};
      dClsDIAltitude(g_veh.world, &r, &probe);
      if (was) dwNodeSetAltitudeSurface(v->modelNode, 1);
      // Coming down may end inside high ground, so the vehicle is lifted to at least 100 units
      // above the highest surface found.
      for (int i = 0; i < r.count; ++i)
        if (v->position.y < r.hits[i].point.y + 100.0f) v->position.y = r.hits[i].point.y + 100.0f;
    }
  }
  // Just the position changed, so the rotation in the matrix still holds.
  v->matrix.t = v->position;
}

void OnActivityChange(CVehicle* v, bool was, bool now) {
  if (was && !now) {
    // Voices 0 and 1 are muted, not stopped. An active vehicle has its engine sound updated in
    // StepVehicle.
    for (int i = 0; i < 2; ++i)
      if (v->voices[i]) qSndSetVolume(v->voices[i], 0.0f);
  } else if (!was && now) {
    v->stateTimer = g_veh.time + (qUtlRand() / static_cast<float>(Q_RAND_MAX)) * v->notPursuitDwell;
    ClampHeightOnActivation(v);
    // The points are set after the height clamp, so the next collision sweep does not run across
    // the jump from the old height.
    for (int i = 0; i < VEH_MAX_COLLISION; ++i) v->prevCollisionPoints[i] = v->position;
  }
}

void PairAttacker(CVehicle* v) {
  if (!(v->mode == VEH_JET || v->mode == VEH_HELI) || !g_veh.player || !v->currentTarget.Is(g_veh.player)) return;
  // The slots are emptied each frame and go to the first two jets or helicopters, in list order,
  // whose current target is the player.
  for (CVehicle*& slot : g_veh.attackPair)
    if (!slot) {
      slot = v;
      return;
    }
  if (v->noManoeuvre) v->attackApproachAngle = 0.0f;
}

void SplitAttackPair() {
  CVehicle* a = g_veh.attackPair[0];
  CVehicle* b = g_veh.attackPair[1];
  if (!a || !b) return;
  constexpr float kTwoPi = 6.28318531f, kHalfPi = 1.57079633f;
  float angle = std::fmod(a->attackApproachAngle, kTwoPi);
  // The remainder keeps the sign of the angle, so a negative one is moved up a full turn: -1
  // becomes about 5.28.
  if (angle < 0.0f) angle += kTwoPi;
  if (!(std::fabs(angle - kHalfPi) < 0.4f || std::fabs(angle - 3.0f * kHalfPi) < 0.4f)) a->attackApproachAngle = kHalfPi;
  b->attackApproachAngle = kTwoPi - angle;
  b->approachRepick = a->approachRepick;
}

// The player wandering away from the mission's area is told so, every three minutes.
void WanderWarning() {
  const CVehicle* p = g_veh.player;
  if (!p || Dead(p) || MissionPlayerStartMode() != 0 || s_playerRogueState >= 2) return;
  qVec3 centre;
  float radiusSq = 0.0f;
  // The mission is asked for its area once the waiting time is over. An area without a radius
  // gives no warning.
  if (g_veh.time <= g_veh.nextWanderWarning || !MissionWanderingWarning(&centre, &radiusSq) || radiusSq <= 0.0f)
    return;
  if (qVecDistSqXZ(&p->position, &centre) <= radiusSq) return;
  if (qSndEntry* s = qSndFind("sg_wandering")) qSndPlay(s, 1.0f);
  g_veh.nextWanderWarning = g_veh.time + 180.0f;
}

// The state decides whether the vehicle is active this frame. An active one then moves, aims its
// guns, handles the trigger and updates weapons and sound, in that order, so the weapons work from
// the new position.
void StepVehicle(CVehicle* v) {
  ++g_veh.visitedCount;
  const bool was = v->active != 0;
  bool now = false;
  switch (v->state) {
    case VEH_STATE_DEAD:
      break;
    case VEH_STATE_NETWORK:
      VehApplyNetworkState(v);
      // A network vehicle takes its state from outside and skips the rest, so it is not counted as
      // active.
      return;
    case VEH_STATE_AI:
      now = DecideActive(v);
      // For the first two seconds the vehicle moves without new decisions.
      if (now && g_veh.time > 2.0f) {
        if (v->mode == VEH_JET || v->mode == VEH_HELI || v->mode == VEH_WINGMAN) {
          // On waking the terrain probe is due at once, and does not wait for a time set before
          // the vehicle went inactive.
          if (!was) v->nextTerrainProbe = g_veh.time;
          AiAvoidTerrain(v);
        }
        AiThink(v);
      }
      break;
    default:
      now = true;
  }
  v->active = now;
  // This comes before Update, so that a vehicle that has just woken moves from its corrected
  // height.
  OnActivityChange(v, was, now);
  if (!now) return;
  ++g_veh.activeCount;
  PairAttacker(v);
  v->Update();
  for (int i = 0; i < v->gunMountCount; ++i) VehAimGun(v, i);
  // Update may have ended the vehicle's life, so the state is tested again before the trigger.
  if (v == g_veh.controlled && !Dead(v)) v->HandleTrigger();
  VehUpdateWeapons(v);
  if (!g_veh.loadoutOpen) VehUpdateEngineSound(v);
}

}  // namespace

void CVehicle::Update() {
  if (state == VEH_STATE_DEAD) return;
  // A path replaces the movement of every mode.
  if (onPath) {
    FollowPath();
    return;
  }
  switch (mode) {
    case VEH_JET:
    case VEH_WINGMAN: UpdateJet(); break;
    case VEH_HELI: UpdateHeli(); break;
    case VEH_TANK: UpdateTank(); break;
    case VEH_SHIP:
    case VEH_PLANE: UpdateShip(); break;
    default: break;
  }
  if (state == VEH_STATE_PLAYER && this == g_veh.player) std::memcpy(g_veh.currentZoneSet, zoneSet, 4);
}

qVec3 VehFirepoint(const CVehicle* v) {
  if (!v->firepointNode) return v->position;
  float x = 0, y = 0, z = 0;
  dwObject3DGetTranslate(v->firepointNode, &x, &y, &z);
  return qVecTransform(v->matrix, qVec3{x, y, z});
}

// The rounds leave along the nose at the weapon's speed on top of the
// vehicle's own: the ray follows that line from the firing point to the
// weapon's range. The HUD's views from the cockpit take its points.
void CVehicle::AimRay() {
  if (currentSlot < 0 || currentSlot >= VEH_MAX_SLOTS || !slots[currentSlot].definition) return;
  const qWepDefinition* weapon = slots[currentSlot].definition;
  const qVec3 nose{-matrix.r2.x, -matrix.r2.y, -matrix.r2.z};
  // The vehicle's velocity tilts the ray: 1000 units/s along the nose with 100 of sideways drift
  // aims about 5.7 degrees off it.
  qVec3 d = qVecAdd(velocity, qVecScale(nose, weapon->velocity));
  if (d.Normalize() == 0.0f) d = nose;
  const qVec3 origin = VehFirepoint(this);
  qVec3 farPoint = qVecAdd(origin, qVecScale(d, 10000.0f)), nearPoint = qVecAdd(origin, qVecScale(d, 5.0f));
  const qVec3 end = qVecAdd(origin, qVecScale(d, weapon->range));
  const bool surface = modelNode && (modelNode->flags & dwFlag::intersection);
  if (surface) dwNodeSetIntersectSurface(modelNode, 0);
  // This is a shared setting and must go back to 0 below, since VehSnapPointToGround, for one,
  // compares all the hits of its segment.
  dClsDISetFirstHitOnly(1);
  dClsDIResult r;
  g_veh.aimHit = g_veh.world && dClsDIIntersectSegment(g_veh.world, &r, &origin, &end) == DW_OK && r.count > 0;
  // Without a hit the aim point keeps its old value, so aimHit has to be read first.
  if (g_veh.aimHit) g_veh.aimPoint = r.hits[0].point;
  dClsDISetFirstHitOnly(0);
  if (surface) dwNodeSetIntersectSurface(modelNode, 1);
  const int view = CamGetViewType();
  if (view == CAM_OUTSIDE || view == CAM_COCKPIT || view == CAM_HEADUP) {
    const qMtx3x4 m = matrix;
    HudPitchLadderControl(2, g_veh.aimHit, &m, &farPoint, &nearPoint);
  }
}

void VehUpdateAll(dwNode*) {
  g_veh.step = qUtlGameDelta();
  g_veh.time += g_veh.step;
  qInKbdRead(1);
  // While frozen no vehicle is stepped, but the clock still runs, the keyboard is read, and the
  // camera and shadow are updated.
  if (g_veh.freeze) {
    if (g_veh.viewed) CamUpdate(g_veh.viewed);
    if (g_veh.player) VehUpdateShadow(g_veh.player);
    return;
  }
  g_veh.activeCount = g_veh.visitedCount = 0;
  g_veh.attackPair[0] = g_veh.attackPair[1] = nullptr;
  // The controls are read before the walk, so the controlled vehicle acts on this frame's input.
  if (g_veh.controlled) g_veh.controlled->ReadPlayerControls();
  for (CVehicle* v = s_head; v; v = v->next)
    if (v->state == VEH_STATE_AI && v->mode != VEH_SHIP && v->mode != VEH_PLANE && v->modelNode && g_veh.player)
      dwNodeSetIntersectBBox(v->modelNode, qVecDistSq(&v->position, &g_veh.player->position) < 4900.0f ? 0 : 1);
  s_walking = true;
  for (CVehicle* v = s_head; v; v = s_cursor) {
    // The next vehicle is noted before the step. Removals wait until the walk is over, so it is
    // still there when the step returns.
    s_cursor = v->next;
    if (v->removePending) continue;
    StepVehicle(v);
    if (g_veh.stepObserver) g_veh.stepObserver(v);
  }
  s_cursor = nullptr;
  // The flag must be cleared before the queue is worked off, or VehRemove would queue the vehicles
  // again instead of deleting them.
  s_walking = false;
  std::vector<CVehicle*> removed;
  removed.swap(s_pendingRemoval);
  for (CVehicle* v : removed) VehRemove(v);
  SplitAttackPair();
  HudObjListUpdate(-1);
  // The camera follows the walk and so sees this frame's position of the viewed vehicle.
  if (g_veh.viewed) CamUpdate(g_veh.viewed);
  if (g_veh.player) {
    VehUpdateShadow(g_veh.player);
    VehUpdateColourMarker(g_veh.player);
  }
  if (g_veh.viewed && !Dead(g_veh.viewed)) VehFeedHud(g_veh.viewed, g_veh.activeCount);
  WanderWarning();
}

// ---------------------------------------------------------------------------
// Wingman sound hooks.

int VehPlayerRogueState() { return s_playerRogueState; }
void VehSetPlayerRogueState(int state) { s_playerRogueState = state; }

// The two marks are separate bits: a script node with both NOROGUE and WINGMAN gives 3.
uint32_t VehReadWingmanFlags(const qRdrNode* scriptNode) {
  uint32_t flags = 0;
  if (qRdrFind(scriptNode, "NOROGUE")) flags |= 1u;
  if (qRdrFind(scriptNode, "WINGMAN")) flags |= 2u;
  return flags;
}

int VehCheckNoRogue(uint32_t gameValue, const qVec3*) {
  // The result is 0 when the NOROGUE bit is set and the rogue state is 2 or more. Without that bit
  // the state does not matter.
  return ((gameValue & 1u) && s_playerRogueState >= 2) ? 0 : 1;
}

// The air-combat AI's behaviours: the target search, starting and ending an
// attack, the pursuit of jets and helicopters and the engagement of ground
// vehicles, alert and turn-and-shoot posts, the choice of weapon, forming up
// when out of ammunition, and the wingman.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "ai.h"
#include "ai_net.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kAimDistance = 100.0f;        // gun mounts aim this far along their line
constexpr float kFixedGunAspect = 0.75f;      // fixed guns fire only at a target this far ahead of the tail
constexpr float kRefillDelay = 300.0f;        // seconds until an aircraft out of ammunition is rearmed
constexpr float kFormUpRangeSq = 2250000.0f;  // 1500 units: the team-mate to form up on
constexpr float kHeadOnSpeed = 25.72f;        // the lead of a head-on pass

const char* NameOf(const CTargetRef& t) {
  if (t.kind == TARGET_VEHICLE && t.object) return AiName(static_cast<const CVehicle*>(t.object));
  const char* label = t.Label();
  return label ? label : "?";
}

bool SameTarget(const CTargetRef& a, const CTargetRef& b) { return a.kind == b.kind && a.object == b.object; }

qVec3 PositionOf(const CTargetRef& t) {
  const qVec3* p = t.Position();
  return p ? *p : qVec3{0, 0, 0};
}

qVec3 VelocityOf(const CTargetRef& t) {
  const qVec3* p = t.Velocity();
  return p ? *p : qVec3{0, 0, 0};
}

// The target's back axis; straight south for a target without one.
qVec3 BackOf(const CTargetRef& t) {
  const qMtx3x4* m = t.Orientation();
  return m ? m->r2 : qVec3{0, 0, 1};
}

float TrailDistance(float speed) {
  if (speed <= 10.288f) return 45.72f;
  if (speed >= 20.576f) return 91.44f;
  return speed * 4.444012f;
}

// How far ahead of an aircraft the target lies along its nose axis: a
// length, not a cosine, so a fixed gun's gate lets a seeker go at a target
// well below the nose, where a gun that cannot dip would never bear.
float AheadAlongNose(const CVehicle* v, const qVec3& target) {
  return qVecDot(qVecSub(v->position, target), v->matrix.r2);
}

CVehicle* Leader(const CVehicle* v) {
  return v->primaryTarget.kind == TARGET_VEHICLE ? static_cast<CVehicle*>(v->primaryTarget.object) : nullptr;
}

// Where a gun mount fires from: its gun node, else the vehicle.
qVec3 GunMountPosition(const CVehicle* v, const CGunMount& m) {
  qVec3 p = v->position;
  if (dwNode* n = m.gun ? m.gun : m.turret) dwNodeGetWorldPosition(n, &p);
  return p;
}

const qWepDefinition* CurrentWeapon(const CVehicle* v) {
  if (v->currentSlot < 0 || v->currentSlot >= VEH_MAX_SLOTS) return nullptr;
  return v->slots[v->currentSlot].definition;
}

uint32_t ClassOf(const qWepDefinition* w) {
  const CWeaponInfo* info = w ? WpnInfo(w) : nullptr;
  return info ? info->classFlags : 0;
}

bool Loaded(const CWeaponSlot& s) { return (s.flags & 0x4) != 0 && s.definition; }

void EndAttack(CVehicle* v, const char* why) {
  std::printf("ai: %s breaks off its attack (%s)\n", AiName(v), why);
  std::fflush(stdout);
  v->aiState = v->defaultAiState;
  v->stateTimer = g_veh.time + v->notPursuitDwell;
}

// The point a jet pursues: the target's trail distance off its tail, turned
// round it by the approach angle, which jumps now and then so that attackers
// do not line up.
qVec3 ApproachPoint(CVehicle* v, const CTargetRef& target) {
  if (!v->noManoeuvre && g_veh.time >= v->approachRepick) {
    float a = std::remainder(v->attackApproachAngle, 2.0f * kPi);
    if (a < -kHalfPi || a > kHalfPi) a = (AiRandom() * 2.0f - 1.0f) * kHalfPi;
    else a += kPi;
    v->attackApproachAngle = a;
    v->approachRepick = g_veh.time + 24.0f + 15.0f * AiRandom();
  }
  const qVec3 back = BackOf(target);
  const float a = v->attackApproachAngle;
  const qVec3 side{back.z, 0.0f, -back.x};
  const qVec3 offset = qVecAdd(qVecScale(back, std::cos(a)), qVecScale(side, std::sin(a)));
  const float trail = TrailDistance(qVecLength(VelocityOf(target)));
  return qVecAdd(PositionOf(target), qVecScale(offset, trail));
}

void JetPursue(CVehicle* v, const CTargetRef& target) {
  qVec3 point = ApproachPoint(v, target);
  qVec3 lead = VelocityOf(target);
  qVec3 los = qVecSub(PositionOf(target), v->position);
  los.Normalize();
  const float own = qVecLength(v->velocity), theirs = qVecLength(lead);
  if (qVecDot(v->velocity, los) > 0.7f * own && qVecDot(lead, los) < -0.7f * theirs) {
    // Head on: fly a fixed lead and pass above or below by speed.
    lead = own > 0.0f ? qVecScale(v->velocity, kHeadOnSpeed / own) : qVecScale(los, kHeadOnSpeed);
    const float h = std::sqrt(los.x * los.x + los.z * los.z);
    float c = own * 0.029160187f - 0.75f;
    if (own < 15.432f) c = -0.3f;
    else if (own > 36.008f) c = 0.3f;
    point.y += h * c;
  }
  AiSteerAvoiding(v, point, lead, kAiCombat, false);
}

// Extending: out in front of the target, then rolling away once past it.
void JetExtend(CVehicle* v, const CTargetRef& target) {
  const qVec3 t = PositionOf(target), back = BackOf(target), tv = VelocityOf(target);
  qVec3 point = qVecSub(t, qVecScale(back, TrailDistance(qVecLength(tv))));
  if (point.y < 30.0f) point.y = 30.0f;
  AiSteerAvoiding(v, point, {tv.z, 0.0f, -tv.x}, kAiCombat, false);
  if (qVecDot(qVecSub(v->position, t), back) < -0.75f) {
    v->rollStick = 1.0f;
    v->rollInput = VehControlCurve(1.0f, 0.5f, 1.0f);
    v->pitchStick = v->pitchInput = 0.0f;
  }
}

void ClimbAway(CVehicle* v, const AiTuning& t) {
  AiSteerAvoiding(v, qVecAdd(v->position, {0.0f, 1000.0f, 0.0f}), {0, 0, 0}, t, true);
}

void JetCombat(CVehicle* v, const CTargetRef& target) {
  switch (v->evasionState) {
    case 0: JetPursue(v, target); break;
    case 2: ClimbAway(v, kAiCruise); break;
    case 3: JetExtend(v, target); break;
    default: AiSteerAvoiding(v, v->steerPoint, {0, 0, 0}, kAiCruise, false); break;
  }
}

void HeliCombat(CVehicle* v, const CTargetRef& target) {
  switch (v->evasionState) {
    case 0: AiSteerToPoint(v, qVecAdd(ApproachPoint(v, target), {0.0f, 9.144f, 0.0f})); break;
    case 1:
    case 4: AiSteerToPoint(v, v->steerPoint); break;
    case 2: AiSteerToPoint(v, qVecAdd(v->position, {0.0f, 1000.0f, 0.0f})); break;
    default: break;
  }
}

// The horizontal unit line to the target, its cosine with the level forward
// vector and the cross term whose sign says which way to turn.
struct Bearing {
  qVec3 d;
  float d2, c, t;
};

Bearing BearingTo(const CVehicle* v, const qVec3& target) {
  Bearing b;
  b.d = {target.x - v->position.x, 0.0f, target.z - v->position.z};
  b.d2 = b.d.x * b.d.x + b.d.z * b.d.z;
  b.d.Normalize();
  const qVec3& f = v->levelForward;
  b.c = qVecDot(b.d, f);
  b.t = b.d.x * f.z - f.x * b.d.z;
  return b;
}

// The turn toward the target: proportional ahead, full behind.
float TurnToward(const Bearing& b) {
  if (b.c > 0.0f) return b.t;
  return b.t >= 0.0f ? 1.0f : -1.0f;
}

void GroundCombat(CVehicle* v, const Bearing& b) {
  if (b.c > 0.0f) {
    float speed = 1.0f;
    if (b.d2 <= v->pursuitInnerSq) speed = -1.0f;
    else if (b.d2 <= v->pursuitOuterSq) speed = 0.0f;
    AiSetTurnAndSpeed(v, b.t, speed);
  } else {
    AiSetTurnAndSpeed(v, TurnToward(b), 0.0f);
  }
}

// Computer aircraft do not see an enemy that hides in the scene: the guns of
// a helicopter need it in a forward cone, a tank's gun a slow, low aircraft.
bool CannonRefused(const CVehicle* v) {
  if (v->mode == VEH_HELI && v->gunMountCount > 0) {
    qVec3 d = qVecSub(v->gunMounts[0].targetPoint, GunMountPosition(v, v->gunMounts[0]));
    d.Normalize();
    return d.y > 0.342f || qVecDot(d, v->matrix.r2) > -0.707f;
  }
  if (v->mode == VEH_TANK && v->currentTarget.kind == TARGET_VEHICLE) {
    const CVehicle* t = static_cast<const CVehicle*>(v->currentTarget.object);
    if (AiIsAircraft(t)) {
      const float dy = t->position.y - v->position.y;
      return std::fabs(dy) > 45.72f || qVecDot(t->velocity, t->velocity) > 288.157f;
    }
  }
  return false;
}

bool InRange(const CWeaponSlot& s, float d2) {
  const float lo = std::fmin(s.firstRange, s.secondRange), hi = std::fmax(s.firstRange, s.secondRange);
  return d2 >= lo && d2 <= hi;
}

// The slot to fire: a cannon that may fire at once, else the ready missile of
// the shortest range; -1 with none, *others set when non-cannon rounds remain.
int ChooseSlot(const CVehicle* v, bool checkAim, float d2, bool allowMissiles, bool* others) {
  int chosen = -1;
  float shortest = FLT_MAX;
  *others = false;
  for (int i = 0; i < VEH_MAX_SLOTS; ++i) {
    const CWeaponSlot& s = v->slots[i];
    if (!Loaded(s) || s.ammunition <= 0.0f) continue;
    const bool cannon = (ClassOf(s.definition) & WpnClass::cannon) != 0;
    if (!cannon) *others = true;
    if (!InRange(s, d2) || g_veh.time < s.nextFireTime) continue;
    if (cannon) {
      if (!checkAim || CannonRefused(v)) continue;
      return i;
    }
    if (allowMissiles && s.definition->range < shortest) {
      shortest = s.definition->range;
      chosen = i;
    }
  }
  return chosen;
}

void LogWingmanState(const CVehicle* v) {
  std::printf("ai: %s wingman state %d\n", AiName(v), v->wingmanState);
  std::fflush(stdout);
}

void PlaySound(const char* name) {
  if (qSndEntry* s = qSndFind(name)) qSndPlay(s, 1.0f);
}

void WingmanTransitions(CVehicle* v, CVehicle* leader, bool playerLeader) {
  const float d2 = qVecDistSq(&v->position, &leader->position);
  const int before = v->wingmanState;
  switch (v->wingmanState) {
    case 0:
      if (leader->state != VEH_STATE_DEAD && leader->flightPhase == PHASE_AIRBORNE && d2 < 490000.0f &&
          qVecDot(v->velocity, v->velocity) > 44.7186f) {
        if (playerLeader && !v->greetingPlayed) PlaySound("sg_wingman_greeting");
        v->greetingPlayed = 1;
        v->wingmanState = 1;
      }
      break;
    case 2:
      if (v->currentTarget.IsSet()) {
        const float dy = 3.0f * (v->position.y - leader->position.y);
        if (qVecDistSqXZ(&v->position, &leader->position) + dy * dy > (playerLeader ? 1440000.0f : 640000.0f))
          v->wingmanState = 1;
      } else {
        v->wingmanState = 1;
        if (playerLeader && leader->state != VEH_STATE_DEAD) {
          CTargetRef enemy;
          FindNearestEnemy(v->aimPoint, v->team, &enemy, false, true, v->structBias);
          const qVec3 where = PositionOf(enemy);
          if (!enemy.IsSet() || qVecDistSqXZ(&v->aimPoint, &where) > 3600.0f * 3600.0f)
            PlaySound("sg_wingman_clean_clear");
        }
      }
      break;
    case 3:
    case 4:
      if (v->currentTarget.IsSet()) v->wingmanState = 2;
      else if (qVecDistSq(&v->position, &v->wingmanSteer) < 2500.0f) v->wingmanState = v->wingmanState == 3 ? 4 : 1;
      break;
    default: break;
  }
  if (v->wingmanState != before) LogWingmanState(v);
}

qVec3 InFrontOf(const CTargetRef& t) {
  return qVecSub(PositionOf(t), qVecScale(BackOf(t), TrailDistance(qVecLength(VelocityOf(t)))));
}

// True while the leader stands in the wingman's line of fire.
bool LeaderInLineOfFire(const CVehicle* v, const CVehicle* leader) {
  const qWepDefinition* w = CurrentWeapon(v);
  if (!w) return false;
  qVec3 first, second;
  const qVec3 relative = qVecSub(leader->velocity, v->velocity);
  const int n = AiSolveIntercept(v->position, leader->position, w->velocity, relative, &first, &second);
  if (n == 0) return false;
  if (qVecDot(first, v->matrix.r2) < -0.9f) return true;
  return n == 3 && qVecDot(second, v->matrix.r2) < -0.9f;
}

}  // namespace

void AiSetTurnAndSpeed(CVehicle* v, float turn, float speed) {
  v->rollStick = turn;
  v->speedDemand = speed;
  v->rollInput = VehControlCurve(turn, 0.5f, 1.0f);
  v->shapedSpeed = VehControlCurve(speed, 0.5f, 1.0f);
}

void AiPickTarget(CVehicle* v, const qVec3& point) {
  FindNearestEnemy(point, v->team, &v->currentTarget, false, false, v->structBias);
  if (v->currentTarget.IsSet() && !v->attackRange.Contains(qVecSub(PositionOf(v->currentTarget), point)))
    v->currentTarget.Clear();
}

bool AiStartAttack(CVehicle* v) {
  if (!v->currentTarget.IsSet()) return false;
  if (!SameTarget(v->currentTarget, v->primaryTarget)) {
    if (g_veh.time < v->stateTimer) return false;
    if (g_veh.player && v->currentTarget.Is(g_veh.player) && !v->playerInSight) return false;
  }
  v->aiState = 1;
  // Home is the route vertex behind it, unless the attack begins already out
  // of return range of it (on a long edge, or after an earlier attack): then
  // the first frame would break it off, and an attacker whose primary target
  // it meets again at once would start and break off every few frames.
  const CAiRoute* route = AiRouteForNet(v->netId);
  v->homePoint = v->position;
  if (route && v->routeVertex >= 0 && v->routeVertex < static_cast<int>(route->vertices.size()) &&
      v->returnRange.Contains(qVecSub(v->position, route->vertices[v->routeVertex].position)))
    v->homePoint = route->vertices[v->routeVertex].position;
  v->stateTimer = g_veh.time + v->attackDuration;
  std::printf("ai: %s attacks %s\n", AiName(v), NameOf(v->currentTarget));
  std::fflush(stdout);
  return true;
}

void AiCombat(CVehicle* v) {
  const CTargetRef target = v->currentTarget;
  if (!target.IsSet()) return;
  const qVec3 tp = PositionOf(target);
  float d2, aspect;
  if (AiIsAircraft(v)) {
    if (v->mode == VEH_HELI) HeliCombat(v, target);
    else JetCombat(v, target);
    d2 = qVecDistSq(&v->position, &tp);
    aspect = AheadAlongNose(v, tp);
  } else {
    const Bearing b = BearingTo(v, tp);
    GroundCombat(v, b);
    d2 = b.d2;
    aspect = b.c;
  }
  AimGunsAtTarget(v);
  FireBestWeapon(v, true, d2, aspect, true);
  if (SameTarget(target, v->primaryTarget)) return;
  if (g_veh.time > v->stateTimer) EndAttack(v, "time");
  else if (target.IsDead()) EndAttack(v, "target destroyed");
  else if (!v->returnRange.Contains(qVecSub(v->position, v->homePoint))) EndAttack(v, "too far from home");
  else if (v->health < 0.5f * v->maxHealth) EndAttack(v, "damaged");
}

void AiAlert(CVehicle* v) {
  const Bearing b = BearingTo(v, PositionOf(v->currentTarget));
  AiSetTurnAndSpeed(v, TurnToward(b), 0.0f);
  AimGunsAtTarget(v);
  if (!AiStartAttack(v)) return;
  for (CVehicle* o = v->groupRing; o && o != v; o = o->groupRing) {
    if (o->aiState != 2) continue;
    o->aiState = 1;
    o->stateTimer = g_veh.time + o->attackDuration;
  }
}

void AiTurnAndShoot(CVehicle* v) {
  const Bearing b = BearingTo(v, PositionOf(v->currentTarget));
  v->rollStick = TurnToward(b);
  v->rollInput = VehControlCurve(v->rollStick, 0.5f, 1.0f);
  AimGunsAtTarget(v);
  FireBestWeapon(v, true, b.d2, b.c, true);
}

void AiFormUpWhenDry(CVehicle* v) {
  if (v->dry) {
    if (g_veh.time >= v->refillTime) {
      for (CWeaponSlot& s : v->slots)
        if (Loaded(s)) s.ammunition = 1.0f;
      v->dry = 0;
    }
  } else {
    bool any = false;
    for (const CWeaponSlot& s : v->slots) any = any || (Loaded(s) && s.ammunition > 0.0f);
    if (!any) {
      v->dry = 1;
      v->refillTime = g_veh.time + kRefillDelay;
    }
  }
  if (!v->dry) {
    if (v->evasionState == 4) v->evasionState = 0;
    return;
  }
  if (v->evasionState == 1 || v->evasionState == 2) return;
  v->evasionState = 0;
  const CAiRoute* route = AiRouteForNet(v->netId);
  if (route && route->style == 3) return;
  const CVehicle* mate = nullptr;
  float best = kFormUpRangeSq;
  for (const CVehicle* o = VehFirst(); o; o = o->next) {
    if (o == v || o->state == VEH_STATE_DEAD || !AiIsAircraft(o) || o->team != v->team || o->evasionState == 4) continue;
    const float d2 = qVecDistSq(&v->position, &o->position);
    if (d2 < best) best = d2, mate = o;
  }
  if (!mate) return;
  v->steerPoint = qVecSub(mate->position, qVecScale(mate->matrix.r2, TrailDistance(qVecLength(mate->velocity))));
  v->evasionState = 4;
}

bool AimGunsAtTarget(CVehicle* v) {
  if (v->fixedGuns) return true;
  const qWepDefinition* weapon = CurrentWeapon(v);
  if ((v->currentTarget.IsSet() && !weapon) || v->gunMountCount == 0) return false;
  const qVec3 forward = qVecScale(v->matrix.r2, -kAimDistance);
  bool solved = !v->currentTarget.IsSet();
  const qVec3 tp = PositionOf(v->currentTarget);
  const qVec3 relative = qVecSub(VelocityOf(v->currentTarget), v->velocity);
  for (int i = 0; i < v->gunMountCount && i < VEH_MAX_GUNS; ++i) {
    CGunMount& m = v->gunMounts[i];
    const qVec3 from = GunMountPosition(v, m);
    if (!v->currentTarget.IsSet()) {
      m.targetPoint = qVecAdd(from, forward);
      continue;
    }
    qVec3 dir;
    if (qVecInterceptDir(&from, &tp, weapon->velocity, &relative, &dir)) {
      m.targetPoint = qVecAdd(from, qVecScale(dir, kAimDistance));
      solved = true;
    }
  }
  return solved;
}

int FireBestWeapon(CVehicle* v, bool checkAim, float d2, float aspect, bool allowMissiles) {
  if (v->currentSlot < 0 || v->currentSlot >= VEH_MAX_SLOTS) return 1;
  if ((v->fixedGuns && !(aspect > kFixedGunAspect)) || v->currentTarget.IsDead()) return 2;
  bool others = false;
  const int chosen = ChooseSlot(v, checkAim, d2, allowMissiles, &others);
  if (chosen < 0) return others ? 2 : 1;
  v->currentSlot = chosen;
  if (ClassOf(v->slots[chosen].definition) & WpnClass::cannon) VehCueCannonSound(v);
  if (!(g_veh.time > v->slots[chosen].nextFireTime)) return 2;
  v->trigger = 1;
  return 0;
}

void AiWingman(CVehicle* v) {
  CVehicle* leader = Leader(v);
  if (!leader) return;
  const bool playerLeader = leader == g_veh.player;
  qVec3 offset{6.0f, 0.0f, 18.0f};
  if (!playerLeader) {
    offset = {8.0f, -2.0f, -8.0f};
    v->wingmanState = 2;
    v->leaderNotPlayer = 1;
  }
  if (v->evasionState == 1) {
    AiSteerAvoiding(v, v->steerPoint, {0, 0, 0}, kAiWingman, false);
    return;
  }
  if (v->evasionState == 2) {
    ClimbAway(v, kAiWingman);
    return;
  }
  WingmanTransitions(v, leader, playerLeader);
  const bool target = v->currentTarget.IsSet();
  qVec3 lead{0, 0, 0};
  switch (v->wingmanState) {
    case 0:
      if (target && qVecDistSq(&v->position, &leader->position) < 640000.0f) {
        v->wingmanSteer = InFrontOf(v->currentTarget);
        lead = VelocityOf(v->currentTarget);
      } else {
        v->wingmanSteer = qVecAdd(leader->position, {0.0f, 200.0f, 0.0f});
      }
      break;
    case 1:
    case 4:
      v->wingmanSteer = qVecTransform(leader->matrix, offset);
      lead = leader->velocity;
      break;
    case 2:
      if (target) {
        v->wingmanSteer = InFrontOf(v->currentTarget);
        lead = VelocityOf(v->currentTarget);
      }
      break;
    default: break;
  }
  const qVec3 away = qVecSub(v->position, leader->position);
  const float close = qVecDot(away, away);
  // Too near the leader: the point moves out along the line from it.
  if (close < 120.0f) v->wingmanSteer = qVecAdd(v->wingmanSteer, qVecScale(away, 120.0f / std::fmax(close, 10.0f)));
  AiSteerAvoiding(v, v->wingmanSteer, lead, kAiWingman, false);
  if (!target || LeaderInLineOfFire(v, leader)) return;
  AimGunsAtTarget(v);
  const qVec3 tp = PositionOf(v->currentTarget);
  const float d2 = qVecDistSq(&v->position, &tp);
  const float aspect = AheadAlongNose(v, tp);
  // One guided missile of the wingman's in the air at a time.
  FireBestWeapon(v, true, d2, aspect, MissileWingmanCount() == 0);
}

void AiLinkGroups() {
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v->netId < 0) continue;
    for (CVehicle* o = v->next; o; o = o->next) {
      if (o->netId != v->netId || o->state == VEH_STATE_DEAD || o->groupRing != o) continue;
      o->groupRing = v->groupRing;
      v->groupRing = o;
    }
  }
}

namespace {

constexpr float kFreeRangeSq = 1000000.0f;   // a free wingman engages within 1000 units
constexpr float kStationAhead = 400.0f, kStationAside = 300.0f;

// The wingman's radio answer; none while it flies for another leader.
void Reply(const CVehicle* w, const char* sound) {
  if (!w->leaderNotPlayer) PlaySound(sound);
}

void ToggleFollow(CVehicle* w) {
  if (w->wingmanMode == 1) {
    w->wingmanMode = 2;
    w->attackRange.radiusSq = kFreeRangeSq;
    Reply(w, "sg_wingman_response");
  } else {
    w->wingmanMode = 1;
    // Back on the leash: the type's own engagement range.
    if (const CVehicle* type = VehTypeFind(w->typeName)) w->attackRange.radiusSq = type->attackRange.radiusSq;
    Reply(w, "sg_wingman_disengage");
  }
  std::printf("ai: %s wingman mode %d\n", AiName(w), w->wingmanMode);
  std::fflush(stdout);
}

void Attack(CVehicle* w, const CVehicle* player) {
  if (!player->currentTarget.IsSet()) {
    Reply(w, "sg_wingman_unable");
    return;
  }
  w->currentTarget = player->currentTarget;
  w->wingmanState = 2;
  LogWingmanState(w);
  const qVec3 tp = PositionOf(w->currentTarget);
  const float d2 = qVecDistSq(&w->position, &tp);
  switch (FireBestWeapon(w, true, d2, AheadAlongNose(w, tp), true)) {
    case 0:
      Reply(w, w->currentSlot == 4 ? "sg_wingman_sidewinder"
                                   : (w->currentSlot == 14 ? "sg_wingman_aim120" : "sg_wingman_kilo_mike_alpha"));
      break;
    case 1: Reply(w, "sg_wingman_winchester"); break;
    default: Reply(w, "sg_wingman_response"); break;
  }
}

// A station 400 units ahead of the player and 300 to one side, at his height.
void Station(CVehicle* w, const CVehicle* player, float side) {
  if (player->matrix.r2.y > 0.866f) {
    Reply(w, "sg_wingman_unable");
    return;
  }
  qVec3 f{-player->matrix.r2.x, 0.0f, -player->matrix.r2.z};
  if (f.Normalize() == 0.0f) f = {0.0f, 0.0f, -1.0f};
  const qVec3 across{f.z, 0.0f, -f.x};
  w->wingmanSteer = qVecAdd(player->position, qVecAdd(qVecScale(f, kStationAhead), qVecScale(across, side * kStationAside)));
  w->wingmanMode = 3;
  w->wingmanState = 3;
  LogWingmanState(w);
  Reply(w, "sg_wingman_response");
}

}  // namespace

void AiWingmanCommand(int command) {
  CVehicle* w = g_veh.wingman;
  const CVehicle* player = g_veh.player;
  if (!w || !w->wingmanMode || w->state == VEH_STATE_DEAD || !player) return;
  switch (command) {
    case 39: ToggleFollow(w); break;
    case 40: Attack(w, player); break;
    case 41: Station(w, player, 1.0f); break;
    case 42: Station(w, player, -1.0f); break;
    default: break;
  }
}

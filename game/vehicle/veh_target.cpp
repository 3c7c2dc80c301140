// Target references.
#include "veh_target.h"

#include <cmath>
#include <cstdio>

#include "ai.h"
#include "hud.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "turret.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// Answers questions about a tagged target by switching on its kind, and runs the player's
// targeting on top of that. Each WpnUpdateTargets call rebuilds the candidate list, tests one line
// of sight, feeds the HUD and then keeps or replaces the current target, which FollowCurrent
// copies into the player's vehicle for guided shots. The guns choose separately, from the same
// list, at the moment of a shot. All of this shares s_targets; pointers handed out into its list
// hold only until the list is next changed.
const qVec3 kZero{0, 0, 0};

CVehicle* AsVehicle(const CTargetRef& t) { return static_cast<CVehicle*>(t.object); }
dwNode* AsNode(const CTargetRef& t) { return static_cast<dwNode*>(t.object); }
bool IsNodeKind(uint32_t kind) { return kind == TARGET_OBJECT || kind == TARGET_BAM || kind == TARGET_JAMMER; }

// Damage state is read from the "healthy" part when the node has one, else from the node itself.
dwNode* HealthyPart(dwNode* n) {
  dwNode* healthy = n ? dwNodeFindInTree(n, "healthy") : nullptr;
  return healthy ? healthy : n;
}

bool NodeDead(dwNode* n) {
  int alive = 0;
  qVec3 where;
  // The mission's own entry decides when there is one; the switched-on state of the node counts
  // only without it. The position is fetched because the call returns it, and is dropped.
  if (MissionTargetEntry(n, &alive, &where)) return !alive;
  return !IsNodeAliveChain(HealthyPart(n));
}

float NodeHealth(dwNode* n) {
  dwNode* part = HealthyPart(n);
  if (!IsNodeAliveChain(part)) return 0.0f;
  float health = 0.0f, maximum = 0.0f;
  // A part that is switched on but has no damage counts is reported as full health.
  if (!DamageAnimCounts(part, &health, &maximum)) return 1.0f;
  return TargetHealthRatio(health, maximum);
}

}  // namespace

// Climbs through the first parent only, so a node with several parents is judged along that one
// line. A null node is not alive.
bool IsNodeAliveChain(const dwNode* n) {
  if (!n) return false;
  for (; n; n = n->parentCount > 0 ? n->parents[0] : nullptr)
    if (!(n->flags & dwFlag::active)) return false;
  return true;
}

float TargetHealthRatio(float health, float maximum) {
  if (health < 0.0f) return 0.0f;
  // Only negative health gives 0. Exactly zero is raised to a small value, so 0 of 100 gives
  // 0.00001, and a zero maximum cannot divide by zero.
  if (health == 0.0f) health = 0.001f;
  if (maximum == 0.0f) maximum = 0.01f;
  return health / maximum;
}

const qVec3* CTargetRef::Position() const {
  if (!object) return nullptr;
  // Points into the vehicle itself, so the caller sees the aim point move with it.
  if (kind == TARGET_VEHICLE) return &AsVehicle(*this)->aimPoint;
  if (kind == TARGET_TURRET) return TurretTargetPosition(object);
  if (!IsNodeKind(kind)) return nullptr;
  // One buffer serves all node kinds: the next call for a node overwrites it. Copy the value
  // before asking for another target's position or keeping it.
  static qVec3 s_position;
  int alive = 0;
  if (!MissionTargetEntry(AsNode(*this), &alive, &s_position)) dwNodeGetWorldPosition(AsNode(*this), &s_position);
  return &s_position;
}

// World objects, turrets and jammers count as standing still and yield a zero vector rather than
// null.
const qVec3* CTargetRef::Velocity() const {
  if (!object || kind > TARGET_JAMMER) return nullptr;
  return kind == TARGET_VEHICLE ? &AsVehicle(*this)->velocity : &kZero;
}

const qMtx3x4* CTargetRef::Orientation() const {
  if (!object || kind > TARGET_JAMMER) return nullptr;
  if (kind == TARGET_VEHICLE) return &AsVehicle(*this)->matrix;
  dwNode* n = kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this);
  return n ? dwObject3DGetMatrix(n) : nullptr;
}

bool CTargetRef::IsDead() const {
  // An empty reference is not dead, so a false result does not prove that there is a target.
  if (!object || kind > TARGET_JAMMER) return false;
  if (kind == TARGET_VEHICLE) return AsVehicle(*this)->state == VEH_STATE_DEAD;
  return NodeDead(kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this));
}

dwNode* CTargetRef::GetNode() const {
  if (!object || kind > TARGET_JAMMER) return nullptr;
  if (kind == TARGET_VEHICLE) return AsVehicle(*this)->modelNode;
  return kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this);
}

int CTargetRef::Side() const {
  if (!object) return 0;
  switch (kind) {
    case TARGET_VEHICLE: return AsVehicle(*this)->team;
    case TARGET_OBJECT: return TargetsGetTeam(AsNode(*this));
    case TARGET_BAM:
    // These two kinds have a fixed side; the others ask their object, and 0 stands for no side
    // known.
    case TARGET_JAMMER: return 2;
    case TARGET_TURRET: return TurretTargetTeam(object);
    default: return 0;
  }
}

float CTargetRef::HealthRatio() const {
  if (!object || kind > TARGET_JAMMER) return 1.0f;
  if (kind == TARGET_VEHICLE) {
    const CVehicle* v = AsVehicle(*this);
    // A dead vehicle reports 0 whatever its health field still holds.
    return v->state == VEH_STATE_DEAD ? 0.0f : TargetHealthRatio(v->health, v->maxHealth);
  }
  return NodeHealth(kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this));
}

const char* CTargetRef::Label() const {
  if (!object) return nullptr;
  switch (kind) {
    case TARGET_VEHICLE: return AsVehicle(*this)->title;
    case TARGET_OBJECT: return AsNode(*this)->desc;
    case TARGET_BAM: return qUtlLocMessage(20581);
    case TARGET_JAMMER: return qUtlLocMessage(36987);
    case TARGET_TURRET: return qUtlLocMessage(36986);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// The player's targeting.

namespace {

constexpr float kCandidateRangeSq = 4000000.0f;   // 2000 units, horizontally
// A cosine: 0.7 allows about 45 degrees off the nose.
constexpr float kNoseCone = 0.7f;

// The current target is a copy, not an index, so it survives the rebuilding of the list and is
// found again by IndexOf.
struct Targeting {
  CTargetRef list[WPN_MAX_CANDIDATES];
  int count = 0;
  int visibility = 0;   // the candidate whose line of sight this frame tests
  CTargetRef current;
  qVec3 point{0, 0, 0};  // a world object's position, kept for the guided shots
  CTargetRef gunAim;     // what the last shot of the guns was aimed at
  bool gunAimed = false;
};
Targeting s_targets;

qVec3 Nose(const CVehicle* v) { return {-v->matrix.r2.x, -v->matrix.r2.y, -v->matrix.r2.z}; }

bool SameTarget(const CTargetRef& a, const CTargetRef& b) { return a.kind == b.kind && a.object == b.object; }

// Reads the player without a check; callers make sure there is one.
const qWepDefinition* SelectedWeapon() { return VehStationWeapon(g_veh.player, g_veh.player->stations.selected); }

uint32_t ClassOf(const qWepDefinition* w) {
  const CWeaponInfo* info = WpnInfo(w);
  return info ? info->classFlags : 0;
}

// Adds a target unless it is the player, dead, too far or beyond the list's limit. Vehicles must
// also be on another team, with neither side on team 0; the other kinds are taken without a team
// test.
void Collect(const CTargetRef& t) {
  const CVehicle* p = g_veh.player;
  if (t.Is(p) || t.IsDead() || s_targets.count >= WPN_MAX_CANDIDATES) return;
  if (t.kind == TARGET_VEHICLE) {
    const CVehicle* v = AsVehicle(t);
    if (v->untargetable || v->team == 0 || p->team == 0 || v->team == p->team) return;
  }
  const qVec3* at = t.Position();
  // Height is ignored here, unlike in WpnIsLockable, which measures the full distance.
  if (!at || qVecDistSqXZ(at, &p->position) > kCandidateRangeSq) return;
  s_targets.list[s_targets.count++] = t;
}

// Only vehicles need a line of sight; the other kinds always count as seen.
bool Visible(const CTargetRef& t) { return t.kind != TARGET_VEHICLE || AsVehicle(t)->playerInSight; }

void TestOneLineOfSight() {
  if (s_targets.count == 0) return;
  // One candidate is tested per call, in turn, which spreads the cost: with 10 candidates a
  // vehicle's flag can be ten updates old. The index outlives the rebuild, so the wrap also covers
  // a list that has shrunk.
  if (++s_targets.visibility >= s_targets.count) s_targets.visibility = 0;
  const CTargetRef& t = s_targets.list[s_targets.visibility];
  if (t.kind != TARGET_VEHICLE) return;
  CVehicle* v = AsVehicle(t);
  // The answer is kept in the vehicle, not in the list, and so lasts through rebuilds until its
  // next turn.
  v->playerInSight = v == g_veh.player || PlayerHasLineOfSight(v->modelNode, v->aimPoint);
}

// The player's guided shots follow the current target.
void FollowCurrent(CVehicle* p) {
  const bool had = p->currentTarget.IsSet();
  p->currentTarget = s_targets.current;
  // Cleared first, so that the early return below leaves no pointer to a former target.
  p->targetPosition = p->targetVelocity = nullptr;
  if (!s_targets.current.IsSet()) {
    // Only the change from a target to none clears the inset view, not each update without one.
    if (had) CamSetInsetTarget(nullptr, 0);
    return;
  }
  const qVec3* at = s_targets.current.Position();
  // For these kinds the position may lie in the shared buffer of Position(), which the next query
  // overwrites. The copy gives the guided shots a stable address; a vehicle's own aim point is
  // used directly.
  if (at && s_targets.current.kind != TARGET_VEHICLE) {
    s_targets.point = *at;
    at = &s_targets.point;
  }
  p->targetPosition = at;
  p->targetVelocity = s_targets.current.Velocity();
}

int IndexOf(const CTargetRef* t) {
  for (int i = 0; t && i < s_targets.count; ++i)
    if (SameTarget(s_targets.list[i], *t)) return i;
  return -1;
}

}  // namespace

void WpnTargetsReset() { s_targets = Targeting{}; }

void WpnForgetCandidate(const CVehicle* v) {
  // Closes the gaps in place and keeps the order of the rest.
  int kept = 0;
  for (int i = 0; i < s_targets.count; ++i)
    if (!s_targets.list[i].Is(v)) s_targets.list[kept++] = s_targets.list[i];
  s_targets.count = kept;
  if (s_targets.current.Is(v)) s_targets.current.Clear();
  // Makes the next gun report print again, even if a new vehicle should appear at the same
  // address.
  if (s_targets.gunAim.Is(v)) s_targets.gunAimed = false;
}
int WpnCandidateCount() { return s_targets.count; }
const CTargetRef* WpnCandidate(int i) { return i >= 0 && i < s_targets.count ? &s_targets.list[i] : nullptr; }
bool WpnCandidateVisible(int i) { return i >= 0 && i < s_targets.count && Visible(s_targets.list[i]); }
const CTargetRef* WpnCurrentTarget() { return s_targets.current.IsSet() ? &s_targets.current : nullptr; }

// Takes a copy, so the argument may point into the candidate list, and passes the change on to the
// player's vehicle at once.
void WpnSetCurrentTarget(const CTargetRef* t) {
  s_targets.current = t ? *t : CTargetRef{};
  if (CVehicle* p = g_veh.player) FollowCurrent(p);
}

void WpnUpdateTargets() {
  CVehicle* p = g_veh.player;
  // Emptied before the check, so a missing or dead player leaves no old candidates behind.
  s_targets.count = 0;
  if (!p || p->state == VEH_STATE_DEAD) return;
  // Vehicles come first and so take the limited places ahead of jammers, which are added only
  // while the selected weapon can lock them.
  for (CVehicle* v = VehFirst(); v; v = v->next) Collect(CTargetRef::Vehicle(v));
  if (ClassOf(SelectedWeapon()) & WpnClass::locks_jammer)
    for (int i = 0; i < g_veh.jammerCount; ++i) Collect(CTargetRef::Node(TARGET_JAMMER, g_veh.jammers[i]));
  if (g_veh.bamHealthy) Collect(CTargetRef::Node(TARGET_BAM, g_veh.bamHealthy));
  // Must run before the HUD boxes and the choice of target, since both go by the visibility it
  // updates.
  TestOneLineOfSight();
  // The candidates in sight are boxed on the HUD, and the current target locked there.
  for (int i = 0; i < s_targets.count; ++i)
    if (Visible(s_targets.list[i])) HudTargetsAdd(s_targets.list[i]);
  // Step 0 keeps the current target while it is still lockable, else takes the first candidate
  // that is, else none.
  const CTargetRef* next = WpnCycleTarget(WpnCurrentTarget(), 0);
  WpnSetCurrentTarget(next);
  HudTargetsSelect(next);
  HudTargetsUpdateSelected();
}

// Needs a weapon with info and a target with a position. Range, the weapon's class, the cone ahead
// and visibility must then all agree.
bool WpnIsLockable(const CTargetRef& t) {
  const CVehicle* p = g_veh.player;
  const qWepDefinition* w = p ? SelectedWeapon() : nullptr;
  const CWeaponInfo* info = WpnInfo(w);
  const qVec3* at = t.Position();
  if (!info || !at) return false;
  const float distSq = qVecDistSq(at, &p->position);
  if (distSq >= info->lockOnRangeSquared) return false;
  // Among vehicles, a weapon of this class locks only tanks and ships.
  if (t.kind == TARGET_VEHICLE && (info->classFlags & WpnClass::agm) && AsVehicle(t)->mode != VEH_TANK &&
      AsVehicle(t)->mode != VEH_SHIP)
    return false;
  if (t.kind == TARGET_TURRET && !(info->classFlags & WpnClass::locks_sam)) return false;
  if (t.kind == TARGET_JAMMER && !(info->classFlags & WpnClass::locks_jammer)) return false;
  qVec3 to = qVecSub(*at, p->position);
  // A zero length means the target sits at the player's own position and has no direction. A
  // target 1000 ahead and 1000 aside has a cosine of 0.707 and passes; at 1100 aside it is 0.673
  // and fails.
  if (to.Normalize() == 0.0f || qVecDot(to, Nose(p)) <= kNoseCone) return false;
  return Visible(t);
}

const CTargetRef* WpnCycleTarget(const CTargetRef* current, int step) {
  const CVehicle* p = g_veh.player;
  if (!p) return nullptr;
  const int station = p->stations.selected;
  const qWepDefinition* w = VehStationWeapon(p, station);
  // An empty station has no target and hides the bomb marker as well; the glide bomb case below
  // returns without touching the marker.
  if (!w || VehStationCount(p, station) <= 0) {
    HudHideBombMarker();
    return nullptr;
  }
  if (ClassOf(w) & WpnClass::glide_bomb) return nullptr;
  const int at = IndexOf(current);
  if (at >= 0) {
    // Step 0 tries the current target alone. Any other step starts at its neighbour and goes once
    // round, reaching the current one last, so a sole lockable target stays selected.
    for (int k = step == 0 ? 0 : 1; k <= s_targets.count; ++k) {
      // The second modulo keeps the index from going negative: with 5 candidates, one step back
      // from 0 gives -1, then 4.
      const int i = ((at + k * (step < 0 ? -1 : 1)) % s_targets.count + s_targets.count) % s_targets.count;
      if (WpnIsLockable(s_targets.list[i])) return &s_targets.list[i];
      if (step == 0) break;
    }
  }
  // Reached without a listed current target, or when the search above found nothing lockable.
  for (int i = 0; i < s_targets.count; ++i)
    if (WpnIsLockable(s_targets.list[i])) return &s_targets.list[i];
  return nullptr;
}

const CTargetRef* WpnPickNearestToCursor() {
  const CVehicle* p = g_veh.player;
  if (!p) return nullptr;
  // Without a hit under the aim, a point 1000 units along the nose stands for the cursor. If it
  // cannot be projected, nothing is picked.
  const qVec3 aim = g_veh.aimHit ? g_veh.aimPoint : qVecAdd(p->position, qVecScale(Nose(p), 1000.0f));
  int cx = 0, cy = 0;
  if (!CamProjectPoint(&aim, &cx, &cy)) return nullptr;
  const CTargetRef* best = nullptr;
  long bestD = 0;
  for (int i = 0; i < s_targets.count; ++i) {
    int x = 0, y = 0;
    const qVec3* at = s_targets.list[i].Position();
    if (!Visible(s_targets.list[i]) || !at || !CamProjectPoint(at, &x, &y)) continue;
    // Squared screen distance is enough for comparing; on a tie the earlier candidate stays. Range
    // and weapon are not tested, so the pick need not be lockable.
    const long d = static_cast<long>(x - cx) * (x - cx) + static_cast<long>(y - cy) * (y - cy);
    if (!best || d < bestD) best = &s_targets.list[i], bestD = d;
  }
  return best;
}

namespace {

// Said once each time the guns' choice changes, so that a scripted run can
// follow what its shots go for.
void ReportGunAim(const CTargetRef* t) {
  // Silent while the choice is unchanged, where no target matches a stored empty reference. The
  // flag makes the first choice print even if it is none.
  if (s_targets.gunAimed && (t ? SameTarget(*t, s_targets.gunAim) : !s_targets.gunAim.IsSet())) return;
  s_targets.gunAimed = true;
  s_targets.gunAim = t ? *t : CTargetRef{};
  if (!t) {
    std::printf("guns: fire along the nose\n");
  } else if (t->kind == TARGET_VEHICLE) {
    const CVehicle* v = AsVehicle(*t);
    std::printf("guns: aim at vehicle %s (%s)\n", v->modelNode ? v->modelNode->desc : "?", v->typeName);
  } else {
    const char* label = t->Label();
    std::printf("guns: aim at %s\n", label && *label ? label : "a target");
  }
}

}  // namespace

void WpnChooseLaunchTarget(CVehicle* v, const qVec3& from, int mount, const qWepDefinition* w, qVec3* dir) {
  *dir = Nose(v);
  if (v != g_veh.player) {
    // Other vehicles use their mount's aim unless their guns are fixed. A zero aim vector leaves
    // the nose direction set above.
    if (!v->fixedGuns && mount >= 0 && mount < v->gunMountCount) {
      qVec3 d = v->gunMounts[mount].aim;
      if (d.Normalize() > 0.0f) *dir = d;
    }
    return;
  }
  const CWeaponInfo* info = WpnInfo(w);
  if (!info || !w) return;
  const qVec3 nose = *dir;
  // The info holds the cosine negated: -0.98 becomes 0.98, about 11 degrees.
  const float spread = -info->cannonSpread;   // the cosine of the spread angle
  const CTargetRef* best = nullptr;
  // Below any cosine, so the first candidate in range is taken whatever its direction. Visibility
  // plays no part for the guns.
  float bestCos = -2.0f;
  for (int i = 0; i < s_targets.count; ++i) {
    const qVec3* at = s_targets.list[i].Position();
    if (!at || qVecDistSq(at, &from) > w->rangeSquared) continue;
    qVec3 to = qVecSub(*at, from);
    if (to.Normalize() == 0.0f) continue;
    const float c = qVecDot(to, nose);
    if (c > bestCos) best = &s_targets.list[i], bestCos = c;
  }
  const CTargetRef* aimed = nullptr;
  // The spread is tested twice: for the target itself and then for the lead direction. A fast
  // crossing target can pass the first and fail the second, and the shot then goes along the nose;
  // no second candidate is tried.
  if (best && bestCos >= spread) {
    const qVec3* vel = best->Velocity();
    // The target's motion as seen from the shooter; a target without a velocity counts as standing
    // still.
    const qVec3 relative = vel ? qVecSub(*vel, v->velocity) : qVecScale(v->velocity, -1.0f);
    qVec3 intercept;
    if (qVecInterceptDir(&from, best->Position(), w->velocity, &relative, &intercept) && intercept.Normalize() > 0.0f &&
        qVecDot(intercept, nose) >= spread)
      *dir = intercept, aimed = best;
  }
  ReportGunAim(aimed);
}

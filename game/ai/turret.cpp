// Ground turrets: each scene node that a TURRET pattern of ai.qrd matches
// looks for the nearest enemy, turns its base and barrel toward the lead point
// within its limits and fires its weapon while its aim holds and its healthy
// part stands.
#include "turret.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai.h"
#include "mission_options.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

constexpr float kDegree = 0.0174532925f;
constexpr float kAimedCosine = 0.965926f;   // 15 degrees
constexpr float kPi = 3.14159265f;

// The first s_count entries are in use. The array never moves, which lets s_launchers keep plain
// pointers into it.
CTurret s_turrets[TURRET_MAX];
int s_count = 0;
// One scene node carries the frame callback for all the turrets; null until the first load that
// gets as far as making it.
dwNode* s_frameNode = nullptr;
bool s_enabled = false;
std::vector<CTurret*> s_launchers;

// The first three rows are the axes, the last is the translation.
const qMtx3x4 kIdentity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

float Random01() { return static_cast<float>(qUtlRand()) / static_cast<float>(Q_RAND_MAX); }
bool IsOn(const dwNode* n) { return n && (n->flags & dwFlag::active); }
dwNode* Parent(const dwNode* n) { return n && n->parentCount > 0 ? n->parents[0] : nullptr; }

// a, then b.
qMtx3x4 Then(const qMtx3x4& a, const qMtx3x4& b) {
  // The axes of a are only rotated by b, while its origin is also moved by it. The order matters:
  // a part's own turn goes first, its rest transform second.
  return {qVecRotate(b, a.r0), qVecRotate(b, a.r1), qVecRotate(b, a.r2), qVecTransform(b, a.t)};
}

// From the node's frame to the ancestor's (the world's for none), through the
// 3-D objects between.
qMtx3x4 FrameToAncestor(dwNode* n, const dwNode* ancestor) {
  // Starts with the node's own matrix and stops before the ancestor's, so the ancestor's matrix is
  // not included. Nodes without a matrix are passed over.
  qMtx3x4 m = kIdentity;
  for (; n && n != ancestor && n->classType != DW_CLASS_WORLD; n = Parent(n))
    if (const qMtx3x4* local = dwObject3DGetMatrix(n)) m = Then(m, *local);
  return m;
}

qVec3 ToFrame(const qMtx3x4& frame, const qVec3& world) {
  // The dot products with the axes undo the frame's rotation, which holds as long as the axes are
  // perpendicular and equally long. The translation is left out because these are directions.
  qVec3 v{qVecDot(world, frame.r0), qVecDot(world, frame.r1), qVecDot(world, frame.r2)};
  v.Normalize();
  return v;
}

qVec3 FromFrame(const qMtx3x4& frame, const qVec3& local) {
  qVec3 v = qVecRotate(frame, local);
  v.Normalize();
  return v;
}

// Yaw 0 is -z and grows toward -x: the direction (-1, 0, 0) has yaw 90 degrees and pitch 0.
// DirectionOf is the way back.
void AnglesOf(const qVec3& d, float* yaw, float* pitch) {
  *yaw = std::atan2(-d.x, -d.z);
  *pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

qVec3 DirectionOf(float yaw, float pitch) {
  return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

float Clamp(float value, float lo, float hi) {
  // Equal bounds mean no limit, so a turret whose block gives no PITCH or YAW keeps 0 and 0 and
  // turns freely.
  if (lo == hi) return value;
  return value < lo ? lo : (value > hi ? hi : value);
}

qMtx3x4 Rotation(float pitch, float yaw) {
  qMtx3x4 m;
  qMtxFromEuler(&m, pitch, yaw, 0.0f);
  return m;
}

bool Number(const qRdrNode* v, float* out) { return v && qRdrValueFloat(v, out); }

// A (min max) pair of degrees as radians.
bool Limits(const qRdrNode* block, const char* key, float* lo, float* hi) {
  const qRdrNode* v = qRdrFind(block, key);
  // A missing key is no error: the caller's values stay as they are. Only a pair that is not two
  // numbers, or has its minimum above its maximum, is refused.
  if (!v) return true;
  float a = 0.0f, b = 0.0f;
  if (!Number(qRdrListAt(v, 1), &a) || !Number(qRdrListAt(v, 2), &b) || a > b) return false;
  *lo = a * kDegree;
  *hi = b * kDegree;
  return true;
}

const char* StringAt(const qRdrNode* list, int i) {
  const qRdrNode* v = qRdrListAt(list, i);
  return v && v->type == QRDR_STRING ? v->value.s : nullptr;
}

// A node path: a node of the scene, then names below it in turn; a lone name is a path of one.
dwNode* FindPath(const qRdrNode* path) {
  if (path && path->type == QRDR_STRING) return dwListFindNode(DW_LIST_ALL, path->value.s);
  dwNode* n = nullptr;
  for (int i = 1; i <= qRdrListLen(path); ++i) {
    const char* name = StringAt(path, i);
    if (!name) return nullptr;
    // The first name is looked up in the whole scene, each later one below the node just found.
    n = i == 1 ? dwListFindNode(DW_LIST_ALL, name) : dwNodeFindSubNode(n, name);
    if (!n) return nullptr;
  }
  return n;
}

bool IsGun(const qWepDefinition* w) {
  const CWeaponInfo* info = w ? WpnInfo(w) : nullptr;
  // A weapon without info does not count as a gun; it gets no lead in Aim, and TurretsLoad lists
  // its turret among the launchers.
  return info && (info->classFlags & WpnClass::cannon);
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading.

bool CTurret::PartsRead(const qRdrNode* parts, const char* file) {
  const int n = qRdrListLen(parts);
  if (n != 2 && n != 3) {
    Q_TRACE("turrets: %s: %s: PARTS names %d parts, not a base, a barrel and a muzzle", file, node->desc, n);
    return false;
  }
  dwNode* found[3] = {nullptr, nullptr, nullptr};
  for (int i = 1; i <= n; ++i) {
    const char* name = StringAt(parts, i);
    found[i - 1] = name ? dwNodeFindInTree(node, name) : nullptr;
    if (!found[i - 1]) {
      Q_TRACE("turrets: %s: %s: no part %s below it", file, node->desc, name ? name : "(not a name)");
      return false;
    }
  }
  base = n == 3 ? found[0] : nullptr;
  // With three parts the barrel is the second and the muzzle the third; with two they are the
  // first and second, and the barrel does the base's work as well.
  barrel = found[n - 2];
  dwNode* muzzleNode = found[n - 1];
  // Both matrices are dereferenced below. The muzzle may be any kind of node, since only its place
  // relative to the barrel is used.
  if (!dwObject3DGetMatrix(barrel) || (base && !dwObject3DGetMatrix(base))) {
    Q_TRACE("turrets: %s: %s: its base and barrel must be 3-D objects", file, node->desc);
    return false;
  }
  if (base) {
    baseRest = *dwObject3DGetMatrix(base);
    // Rest transform first, then everything above the base up to the world. Pose later puts the
    // base's turn in front of this.
    baseFrame = Then(baseRest, FrameToAncestor(Parent(base), nullptr));
  }
  barrelRest = *dwObject3DGetMatrix(barrel);
  // Measured only up to the base, so that Pose can insert the base's current turn between the two.
  // Without a base the ancestor is null and the frame reaches the world.
  barrelFrame = Then(barrelRest, FrameToAncestor(Parent(barrel), base));
  muzzleOffset = FrameToAncestor(muzzleNode, barrel).t;
  return true;
}

bool CTurret::Read(dwNode* turretNode, const qRdrNode* block, const char* file) {
  node = turretNode;
  // Set to 1 only at the very end, so each early return leaves the turret inactive.
  active = 0;
  healthy = dwNodeFindInTree(node, "healthy");
  if (!healthy) {
    Q_TRACE("turrets: %s: %s has no healthy part; it never works", file, node->desc);
    return false;
  }
  if (!PartsRead(qRdrFind(block, "PARTS"), file)) return false;
  // The key is optional, but a named node that cannot be found refuses the whole turret.
  if (const qRdrNode* path = qRdrFind(block, "DEACTIVATE")) {
    deactivate = FindPath(path);
    if (!deactivate) {
      Q_TRACE("turrets: %s: %s: its DEACTIVATE node is not in the scene", file, node->desc);
      return false;
    }
  }
  if (const qRdrNode* e = qRdrFind(block, "EFFECT")) {
    const char* name = StringAt(e, 1);
    effect = name ? dwNodeFindInTree(node, name) : nullptr;
    if (!effect || !Number(qRdrListAt(e, 2), &effectTime)) {
      Q_TRACE("turrets: %s: %s: no EFFECT node %s below it with a time", file, node->desc, name ? name : "");
      return false;
    }
    if (effect->model) dModModelSetScroll(effect->model, 1, 10.0f, 0.0f);
    // Hidden until Update shows it for effectTime seconds ahead of a shot.
    dwNodeSetActive(effect, 0);
  }
  // A turret without a WEAPON block is still accepted: it follows targets, and Fire returns at
  // once.
  if (const qRdrNode* w = qRdrFind(block, "WEAPON")) {
    const char* name = qRdrGetString(w, "NAME");
    weapon = name ? qWepFind(name) : nullptr;
    if (!weapon) {
      Q_TRACE("turrets: %s: %s: no weapon %s in the mission's weapons", file, node->desc, name ? name : "(none named)");
      return false;
    }
    qRdrGetFloat(w, "DETECTION_RANGE", &detectionRange);
    qRdrGetFloat(w, "FIRE_RATE", &fireInterval);
    if (const qRdrNode* limits = qRdrFind(w, "FIRE_LIMITS")) {
      if (!Number(qRdrListAt(limits, 1), &burstLength) || !Number(qRdrListAt(limits, 2), &burstPause)) {
        Q_TRACE("turrets: %s: %s: FIRE_LIMITS wants a burst and a pause in seconds", file, node->desc);
        return false;
      }
      // Starts with a full burst; otherwise the first shot would already use it up and begin the
      // pause.
      burstTimer = burstLength;
    }
  }
  qRdrGetInt(block, "TEAM", &team);
  int up = 0;
  qRdrGetInt(block, "SHOOT_UP_ONLY", &up);
  shootUpOnly = up != 0;
  if (!Limits(block, "PITCH", &pitchMin, &pitchMax) || !Limits(block, "YAW", &yawMin, &yawMax)) {
    Q_TRACE("turrets: %s: %s: PITCH and YAW want a minimum and a maximum in degrees", file, node->desc);
    return false;
  }
  // The position, the box centre and the part frames are taken once, here. Aiming relies on the
  // turret's node staying where it is.
  dwNodeGetWorldPosition(node, &origin);
  dwNodeGetWorldBBoxCentre(node, &boxCentre);
  dwNodeSetAltitudeSurface(healthy, 0);
  dwNodeSetIntersectBBox(healthy, 1);
  // The first line of sight check comes 1 to 2 seconds from now, at a random moment, which spreads
  // the checks of many turrets over different frames.
  nextThink = g_veh.time + 1.0f + Random01();
  // With a base the barrel's frame is relative to it and needs the base's frame to reach the
  // world; without one it is a world frame already.
  const qMtx3x4 rest = base ? Then(barrelFrame, baseFrame) : barrelFrame;
  aim = FromFrame(rest, {0.0f, 0.0f, -1.0f});
  // Besides setting the parts, this computes the muzzle position, which the first Aim reads before
  // it poses anything itself.
  Pose();
  active = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Aiming and firing.

// Turns the base to the heading and the barrel to the elevation of the
// current aim, each measured in its own rest frame; the limits hold the parts.
void CTurret::Pose() {
  float yaw = 0.0f, pitch = 0.0f;
  qMtx3x4 barrelWorld;
  if (base) {
    AnglesOf(ToFrame(baseFrame, aim), &yaw, &pitch);
    yaw = Clamp(yaw, yawMin, yawMax);
    const qMtx3x4 turn = Rotation(0.0f, yaw);
    // The turn goes before the rest transform, so the base rotates about its own rest axes and not
    // about its parent's.
    qMtx3x4 local = Then(turn, baseRest);
    dwObject3DSetMatrix(base, &local);
    // Where the barrel would be with the base turned and no elevation yet.
    const qMtx3x4 barrelAtRest = Then(barrelFrame, Then(turn, baseFrame));
    float barrelYaw = 0.0f;
    // The pitch is measured again in the barrel's own frame, replacing the one from the base's,
    // because the barrel may rest at an angle to the base. The heading left over is not used: this
    // part only elevates.
    AnglesOf(ToFrame(barrelAtRest, aim), &barrelYaw, &pitch);
    pitch = Clamp(pitch, pitchMin, pitchMax);
    const qMtx3x4 elevate = Rotation(pitch, 0.0f);
    local = Then(elevate, barrelRest);
    dwObject3DSetMatrix(barrel, &local);
    barrelWorld = Then(elevate, barrelAtRest);
  } else {
    AnglesOf(ToFrame(barrelFrame, aim), &yaw, &pitch);
    const qMtx3x4 both = Rotation(Clamp(pitch, pitchMin, pitchMax), Clamp(yaw, yawMin, yawMax));
    const qMtx3x4 local = Then(both, barrelRest);
    dwObject3DSetMatrix(barrel, &local);
    barrelWorld = Then(both, barrelFrame);
  }
  // Composed from the matrices above and not read back from the scene, so the muzzle matches the
  // new pose at once.
  muzzle = qVecTransform(barrelWorld, muzzleOffset);
}

void CTurret::Aim(float dt) {
  const bool gun = IsGun(weapon);
  // A gun aims at the intercept point when there is one. Other weapons, and guns without a
  // solution, aim straight at the target. If the target sits exactly at the starting point, the
  // present aim is kept, so the result is never a zero direction.
  auto toward = [&](const qVec3& from) {
    qVec3 d;
    if (!gun || !qVecInterceptDir(&from, &targetPosition, weapon->velocity, &targetVelocity, &d))
      d = qVecSub(targetPosition, from);
    if (d.Normalize() == 0.0f) d = aim;
    return d;
  };
  // Measured from the muzzle as the last Pose left it.
  const qVec3 desired = toward(muzzle);
  // Heading and elevation close in on the target's, each only as far as its
  // limits allow, so a target outside them is never counted as aimed at. The
  // heading turns the short way round unless limits bar it.
  const qMtx3x4& frame = base ? baseFrame : barrelFrame;
  float yaw, pitch, wantYaw, wantPitch;
  AnglesOf(ToFrame(frame, aim), &yaw, &pitch);
  AnglesOf(ToFrame(frame, desired), &wantYaw, &wantPitch);
  wantYaw = Clamp(wantYaw, yawMin, yawMax);
  wantPitch = Clamp(wantPitch, pitchMin, pitchMax);
  float turn = wantYaw - yaw;
  // From 170 to -170 degrees the plain difference is -340; the remainder makes it 20. With
  // narrower limits the long way is kept, because the short one would cross the barred sector. The
  // small slack allows for rounding in the conversion from degrees.
  if (yawMin == yawMax || yawMax - yawMin >= 2.0f * kPi - 1e-3f) turn = std::remainder(turn, 2.0f * kPi);
  // The share of the remaining angle covered in this step, so the turn slows down as it nears the
  // target.
  const float move = 1.0f - qMathExpNeg(3.0f * dt);
  aim = FromFrame(frame, DirectionOf(yaw + turn * move, pitch + (wantPitch - pitch) * move));
  // Compared with the direction before the limits were applied: a barrel held at its limit counts
  // as aimed only if the target lies within 15 degrees of where it points.
  aimed = qVecDot(aim, desired) > kAimedCosine;
  Pose();
  // Taken again because Pose has moved the muzzle. The shot follows this line and not the barrel's
  // axis, from which it may differ by a few degrees.
  fireDirection = toward(muzzle);
}

void CTurret::Fire() {
  if (!weapon) return;
  qVec3 dir = fireDirection;
  if (weapon->gravity != 0.0f) {
    // A result of -1 means no solution, and the direct line is kept. Otherwise the value is the
    // rise over a level length of 1: a lob of 1 gives a shot 45 degrees up. A line straight up has
    // no heading to lob along and also stays as it is.
    const float lob = qWepLobElevation(weapon, &muzzle, &targetPosition, nullptr);
    qVec3 level{dir.x, 0.0f, dir.z};
    if (lob != -1.0f && level.Normalize() > 0.0f) {
      dir = {level.x, lob, level.z};
      dir.Normalize();
    }
  }
  int count = 1;
  const qVec3* record[2] = {&targetPosition, &targetVelocity};
  // The context points at locals of this call, so it has to be cleared again before returning.
  qWepSetLockContext(&count, record);
  qWepSelectFireSound(weapon, -1);
  const bool fired = qWepFire(weapon, node, nullptr, &muzzle, &dir, nullptr, 0, nullptr) != nullptr;
  qWepSetLockContext(nullptr, nullptr);
  // The count grows only when a shot really left, and only the first one at each target is
  // reported.
  if (fired && shotsAtTarget++ == 0) {
    // Headings as the HUD gives them: 0 north (-z), 90 east (+x).
    const float heading = std::atan2(aim.x, -aim.z) / kDegree;
    std::printf("turret %s: fires %s at %s, aimed at heading %.0f elevation %.0f\n", node->desc, weapon->name,
                target.GetNode() ? target.GetNode()->desc : "?", heading < 0.0f ? heading + 360.0f : heading,
                std::asin(aim.y) / kDegree);
    std::fflush(stdout);
  }
}

void CTurret::Update(float dt) {
  if (!active) return;
  // There is no way back from here in Update: the turret stays off until Read sets it up again.
  if (!IsOn(healthy) || !IsOn(node) || (deactivate && !IsOn(deactivate))) {
    active = 0;
    if (effect) dwNodeSetActive(effect, 0);
    std::printf("turret %s: out of action\n", node->desc);
    std::fflush(stdout);
    return;
  }
  const CVehicle* player = g_veh.player;
  // Without a living player the turret rests completely, even if other enemies are near.
  if (!player || player->state == VEH_STATE_DEAD) {
    if (effect) dwNodeSetActive(effect, 0);
    return;
  }
  const float now = g_veh.time;
  // The effect is on and its shot is not yet due.
  if (IsOn(effect) && now < nextFire) dModScrollTextures(effect->model);
  if (now > nextThink) {
    nextThink = now + 1.0f + Random01();
    // The answer is kept until the next check, so a player who slips behind cover may be followed
    // for up to 2 seconds more.
    playerVisible = PlayerHasLineOfSight(node, {boxCentre.x, boxCentre.y + 0.2f, boxCentre.z});
  }
  CTargetRef found;
  FindNearestEnemy(origin, team, &found, shootUpOnly != 0, false, 0.0f);
  const qVec3* at = found.Position();
  // Only the nearest enemy is considered: if that is the player and he is hidden, a farther one is
  // not taken in his place.
  if (!at || qVecDistSq(&origin, at) > detectionRange * detectionRange || (found.Is(player) && !playerVisible)) {
    aimed = 0;
    target.Clear();
  } else {
    if (found.object != target.object) {
      std::printf("turret %s: aims at %s\n", node->desc, found.GetNode() ? found.GetNode()->desc : "?");
      std::fflush(stdout);
      // Lets Fire report the first shot at the new target.
      shotsAtTarget = 0;
    }
    target = found;
    // Copied, so the last known place and motion remain after the target reference is cleared.
    targetPosition = *at;
    const qVec3* v = found.Velocity();
    targetVelocity = v ? *v : qVec3{0, 0, 0};
    Aim(dt);
  }
  if (aimed && now >= nextFire) {
    // With an effect a shot takes two passes: the first shows it and puts the shot off by
    // effectTime, the second, if the aim still holds by then, hides it and fires.
    if (effect && !IsOn(effect)) {
      dwNodeSetActive(effect, 1);
      nextFire = now + effectTime;
    } else {
      if (effect) dwNodeSetActive(effect, 0);
      Fire();
      if (burstLength > 0.0f) {
        // Only frames that fire use up the burst. With no effect, a burst of 2 seconds at 0.02 per
        // frame makes 100 calls of Fire before the pause.
        burstTimer -= dt;
        if (burstTimer <= 0.0f) {
          burstTimer = burstLength;
          aimed = 0;
          nextFire = now + burstPause;
        }
      } else {
        // Counted from the shot. The effect starts only after the interval, so 1 second with an
        // effect of 0.5 gives about 1.5 seconds between shots.
        nextFire = now + fireInterval;
      }
    }
  }
  // Off target the burst refills as fast as it is spent: with 0.5 of 2 seconds left, one second
  // without aim brings it to 1.5.
  if (burstLength > 0.0f && !aimed) burstTimer = burstTimer + dt < burstLength ? burstTimer + dt : burstLength;
}

// ---------------------------------------------------------------------------
// The table.

namespace {

// Every node the pattern matches, before any is read: reading searches the lists too.
std::vector<dwNode*> Matches(const char* pattern) {
  std::vector<dwNode*> nodes;
  // This call only starts the search and its result is not used; the calls with a null pattern
  // then deliver the matches one by one.
  dwListFindByPattern(pattern, DW_LIST_ALL);
  while (dwNode* n = dwListFindByPattern(nullptr, DW_LIST_ALL)) nodes.push_back(n);
  return nodes;
}

void ReadEntry(const char* pattern, const qRdrNode* block, const char* file) {
  const std::vector<dwNode*> nodes = Matches(pattern);
  if (nodes.empty()) Q_TRACE("turrets: %s: no scene node matches %s", file, pattern);
  for (dwNode* n : nodes) {
    if (s_count >= TURRET_MAX) {
      Q_TRACE("turrets: %s: more than %d turrets; %s and the rest are left out", file, TURRET_MAX, n->desc);
      return;
    }
    CTurret& t = s_turrets[s_count];
    // Wipes whatever a refused block or an earlier mission left in this slot. The count grows only
    // on success, so a refused turret's slot goes to the next node.
    t = CTurret{};
    if (t.Read(n, block, file)) ++s_count;
  }
}

void EnsureFrameNode() {
  // A later load keeps the existing node, along with its enabled or disabled state.
  if (s_frameNode) return;
  s_frameNode = dwObject3DNew();
  dwNodeSetDescription(s_frameNode, "turret_update");
  dwNodeSetActionPriority(s_frameNode, 4);
  dwNodeSetActionCallback(s_frameNode, OnTurretsFrame);
  s_enabled = true;
}

}  // namespace

// Adds to the turrets already in the table; starting afresh takes TurretsFree or TurretsResetCount
// first.
int TurretsLoad(const char* file) {
  const CMissionOptions& o = MissionOptions();
  if (o.enemyLevel == 0 || o.iaEnemy2) return 0;
  qRdrNode* root = qRdrLoad(file);
  if (!root) {
    Q_TRACE("turrets: cannot read %s; the mission has no turrets", file);
    return -1;
  }
  const qRdrNode* list = qRdrFind(root, "TURRET");
  // Only a report: the loop below still reads the complete pairs. Of five elements it takes 1 with
  // 2 and 3 with 4, and leaves out the fifth.
  if (list && (list->type != QRDR_LIST || qRdrListLen(list) % 2 != 0))
    Q_TRACE("turrets: %s: TURRET wants pairs of a node pattern and its block", file);
  for (int i = 1; list && i + 1 <= qRdrListLen(list); i += 2) {
    const char* pattern = StringAt(list, i);
    const qRdrNode* block = qRdrListAt(list, i + 1);
    if (!pattern || block->type != QRDR_LIST) {
      Q_TRACE("turrets: %s: TURRET entry %d is not a node pattern and its block", file, (i + 1) / 2);
      continue;
    }
    ReadEntry(pattern, block, file);
  }
  // The turrets hold nodes, a weapon and numbers, but no strings of the tree, so it can go now.
  qRdrFree(root);
  EnsureFrameNode();
  // Rebuilt from the whole table, so turrets of an earlier load are neither lost nor listed twice.
  s_launchers.clear();
  for (int i = 0; i < s_count; ++i)
    if (s_turrets[i].weapon && !IsGun(s_turrets[i].weapon)) s_launchers.push_back(&s_turrets[i]);
  std::printf("turrets: %d from %s\n", s_count, file);
  std::fflush(stdout);
  return 0;
}

// Unlike TurretsFree, this leaves the parts in their present pose and keeps the launcher list and
// the frame node.
int TurretsResetCount() {
  s_count = 0;
  return 0;
}

int TurretsFree() {
  // The parts go back to rest: a restart reads its rest transforms from them again.
  for (int i = 0; i < s_count; ++i) {
    CTurret& t = s_turrets[i];
    if (t.base) dwObject3DSetMatrix(t.base, &t.baseRest);
    if (t.barrel) dwObject3DSetMatrix(t.barrel, &t.barrelRest);
  }
  s_count = 0;
  s_launchers.clear();
  // A node no longer in the pool is not touched. The pointer is cleared in either case, so the
  // next load makes a new one.
  if (s_frameNode && dwNodePoolIndex(s_frameNode) >= 0) {
    dwNodeSetActionCallback(s_frameNode, nullptr);
    dwNodeDelete(s_frameNode);
  }
  s_frameNode = nullptr;
  s_enabled = false;
  return 0;
}

// The turrets freeze in their present pose and keep their state. Their times are compared with the
// simulation clock, so a pause between shots may run out meanwhile.
void TurretsDisable() {
  if (!s_frameNode) return;
  dwNodeSetActionCallback(s_frameNode, nullptr);
  s_enabled = false;
}

void TurretsEnable() {
  // Before a load has made the frame node there is nothing to attach to, and the call does
  // nothing.
  if (!s_frameNode) return;
  dwNodeSetActionCallback(s_frameNode, OnTurretsFrame);
  s_enabled = true;
}

bool TurretsEnabled() { return s_enabled; }

void OnTurretsFrame(dwNode*) {
  // Read once, so all the turrets step by the same time.
  const float dt = qUtlGameDelta();
  for (int i = 0; i < s_count; ++i) s_turrets[i].Update(dt);
}

int TurretCount() { return s_count; }
CTurret* TurretAt(int index) { return index >= 0 && index < s_count ? &s_turrets[index] : nullptr; }
int TurretLauncherCount() { return static_cast<int>(s_launchers.size()); }
CTurret* TurretLauncherAt(int index) {
  return index >= 0 && index < TurretLauncherCount() ? s_launchers[static_cast<size_t>(index)] : nullptr;
}

// These three take the turret as an untyped pointer and cast it unchecked, so it must point to a
// CTurret or be null. The box centre is the point to aim at, not the node's origin.
const qVec3* TurretTargetPosition(void* turret) { return turret ? &static_cast<CTurret*>(turret)->boxCentre : nullptr; }
dwNode* TurretTargetNode(void* turret) { return turret ? static_cast<CTurret*>(turret)->node : nullptr; }
int TurretTargetTeam(void* turret) { return turret ? static_cast<CTurret*>(turret)->team : 0; }

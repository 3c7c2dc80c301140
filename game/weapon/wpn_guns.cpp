// Gun mounts: the turrets and barrels a vehicle aims at its target point,
// within their limits, and the muzzles its shots leave from.
#include <cmath>
#include <cstring>

#include "qClass.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// Compared with the dot product of two unit vectors, so no angle has to be worked out.
constexpr float kOnTargetCos = 0.984808f;   // 10 degrees
// Limits on the y of a unit vector, which is the sine of its elevation: about 15 degrees down to
// 30 degrees up.
constexpr float kTurretLow = -0.2588f, kTurretHigh = 0.5f;

// Multiplying by the rows undoes the matrix's rotation as long as they are unit length and at
// right angles. VehAimGun turns the result back with qVecRotate.
qVec3 ToLocal(const qMtx3x4& m, const qVec3& d) { return {qVecDot(d, m.r0), qVecDot(d, m.r1), qVecDot(d, m.r2)}; }

bool Movable(const CGunMount& g) { return g.turret && g.gun; }

// Replaces only the rotation: the node's old translation is carried over, so a part turns about
// its own place. A node without a matrix is left alone.
void SetRows(dwNode* node, const qVec3& right, const qVec3& up, const qVec3& back) {
  const qMtx3x4* old = dwObject3DGetMatrix(node);
  if (!old) return;
  const qMtx3x4 m{right, up, back, old->t};
  dwObject3DSetMatrix(node, &m);
}

void BindMount(CVehicle* v, CGunMount& g, dwNode* holder, float pitchMin, float pitchMax, float yawMin,
               float yawMax) {
  g.turret = holder ? dwNodeFindSubNodeEx(holder, "turret", 1, 0) : nullptr;
  g.gun = holder ? dwNodeFindSubNodeEx(holder, "gun", 1, 0) : nullptr;
  // Stays when the gun has no firepoint node, which puts the muzzle one unit out. VehAimGun uses
  // only the length of this offset.
  g.firepointOffset = {0.0f, 0.0f, -1.0f};
  if (dwNode* fp = g.gun ? dwNodeFindSubNodeEx(g.gun, "firepoint", 0, 0) : nullptr)
    dwObject3DGetTranslate(fp, &g.firepointOffset.x, &g.firepointOffset.y, &g.firepointOffset.z);
  g.pitchMin = pitchMin, g.pitchMax = pitchMax, g.yawMin = yawMin, g.yawMax = yawMax;
  g.localFrame = !(v->modelNode && std::strncmp(v->modelNode->desc, "mmcp", 4) == 0);
  // Until someone gives it a target, a gun looks ahead.
  g.targetPoint = qVecAdd(v->position, qVecScale(v->forward, 100.0f));
  g.aim = v->forward;
  g.muzzle = v->position;
}

}  // namespace

void VehBindGunMounts(CVehicle* v) {
  v->gunMountCount = 0;
  if (!v->modelNode) return;
  for (const CGunDef* d = v->guns; d && d->name && v->gunMountCount < VEH_MAX_GUNS; ++d)
    BindMount(v, v->gunMounts[v->gunMountCount++], dwNodeFindInTree(v->modelNode, d->name), d->pitchMin,
              d->pitchMax, d->yawMin, d->yawMax);
  // The named guns come first. If there is room, a last mount takes the whole model as its holder,
  // with the vehicle's own limits.
  if (v->gunMountCount < VEH_MAX_GUNS)
    BindMount(v, v->gunMounts[v->gunMountCount++], v->modelNode, v->gunPitchMin, v->gunPitchMax, v->gunYawMin,
              v->gunYawMax);
  // Aircraft without turrets launch their missiles from the wings, else from the firing point.
  v->missileNodes[0] = v->missileNodes[1] = nullptr;
  if (v->gunMountCount >= 2 || v->gunMounts[0].turret) return;
  v->missileNodes[0] = dwNodeFindInTree(v->modelNode, "lmissile");
  v->missileNodes[1] = dwNodeFindInTree(v->modelNode, "rmissile");
  // The order matters: the right side falls back on whatever the left one ended up with, be it its
  // own node or the firing point.
  if (!v->missileNodes[0]) v->missileNodes[0] = v->firepointNode;
  if (!v->missileNodes[1]) v->missileNodes[1] = v->missileNodes[0];
}

// Keeps the heading and rescales x and z so that the length is 1 again: for y = 0.5 the horizontal
// part becomes 0.866.
void VehUnitVectorWithY(qVec3* v, float y) {
  const float h = std::sqrt(v->x * v->x + v->z * v->z);
  const float scale = h > 0.0f ? std::sqrt(std::fmax(0.0f, 1.0f - y * y)) / h : 0.0f;
  v->x *= scale, v->z *= scale, v->y = y;
}

// Splits a direction in the vehicle's frame: the turret takes the heading alone and the gun the
// elevation alone. For d = (-1, 0, 0), s is 1 and c is 0, a quarter turn to the left. A vertical d
// has no heading, so the turret then faces ahead.
void WpnAimMount(const qVec3& d, dwNode* gun, dwNode* turret) {
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  if (turret) {
    const float s = h > 0.0f ? -d.x / h : 0.0f, c = h > 0.0f ? -d.z / h : 1.0f;
    // Forward (-sin a, 0, -cos a): back (sin a, 0, cos a), right (cos a, 0, -sin a).
    SetRows(turret, {c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c});
  }
  if (gun) {
    const float e = std::atan2(d.y, h);
    SetRows(gun, {1.0f, 0.0f, 0.0f}, {0.0f, std::cos(e), std::sin(e)}, {0.0f, -std::sin(e), std::cos(e)});
  }
}

// The turret's origin is preferred, then the gun's, then the vehicle's position. The index is not
// checked here; VehAimGun checks it before calling.
qVec3 VehGunMountPosition(const CVehicle* v, int mount) {
  const CGunMount& g = v->gunMounts[mount];
  dwNode* n = g.turret ? g.turret : g.gun;
  qVec3 p = v->position;
  if (n) dwNodeGetWorldPosition(n, &p);
  return p;
}

// Works in the vehicle's frame: truth is the direction to the target, want is truth brought within
// the limits, and current is where the gun points now, kept in g.work between calls.
void VehAimGun(CVehicle* v, int mount) {
  if (!v || mount < 0 || mount >= v->gunMountCount) return;
  CGunMount& g = v->gunMounts[mount];
  const qVec3 from = VehGunMountPosition(v, mount);
  qVec3 truth = ToLocal(v->matrix, qVecSub(g.targetPoint, from));
  // A target exactly at the mount gives no direction, so the gun looks ahead.
  if (truth.Normalize() == 0.0f) truth = {0.0f, 0.0f, -1.0f};
  qVec3 want = truth;
  // Equal limits mean that the axis is free, not locked: 0 and 0 put no bound on it.
  const bool limitedYaw = g.yawMin != g.yawMax, limitedPitch = g.pitchMin != g.pitchMax;
  if (limitedYaw || limitedPitch) {
    // Yaw is 0 along -z and grows towards -x. With yawMax 0.5, a target at (-1, 0, 0) has yaw
    // 1.57, which is cut to 0.5, and want becomes (-0.479, 0, -0.878).
    float yaw = std::atan2(-want.x, -want.z), pitch = std::atan2(want.y, std::sqrt(want.x * want.x + want.z * want.z));
    if (limitedYaw) yaw = std::fmin(std::fmax(yaw, g.yawMin), g.yawMax);
    if (limitedPitch) pitch = std::fmin(std::fmax(pitch, g.pitchMin), g.pitchMax);
    want = {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
  } else if (Movable(g) && (want.y < kTurretLow || want.y > kTurretHigh)) {
    VehUnitVectorWithY(&want, want.y < kTurretLow ? kTurretLow : kTurretHigh);
  }
  qVec3 current{g.work[0], g.work[1], g.work[2]};
  if (Movable(g)) {
    // The fraction of the remaining error kept this frame, taken from the frame's step so that the
    // turning speed does not hang on the frame rate.
    const float k = qMathExpNeg(4.0f * g_veh.step);
    current = qVecAdd(want, qVecScale(qVecSub(current, want), k));
    // Opposite directions can cancel out in the blend; the gun then jumps to the wanted one.
    if (current.Normalize() == 0.0f) current = want;
  } else {
    current = want;
  }
  g.work[0] = current.x, g.work[1] = current.y, g.work[2] = current.z;
  // Measured against truth, not want, so a gun held at its limit more than 10 degrees off the
  // target is not on target.
  g.onTarget = qVecDot(current, truth) >= kOnTargetCos;
  g.aim = qVecRotate(v->matrix, current);
  if (Movable(g)) WpnAimMount(current, g.gun, g.turret);
  qVec3 gunAt = from;
  if (g.gun) dwNodeGetWorldPosition(g.gun, &gunAt);
  g.muzzle = qVecAdd(gunAt, qVecScale(g.aim, qVecLength(g.firepointOffset)));
}

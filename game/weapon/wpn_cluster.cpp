// Cluster weapons: where a cluster bomb bursts, its bomblets fan out around
// its line of flight.
#include <cmath>
#include <cstdlib>

#include "qWeapon.h"
#include "weapon.h"

namespace {

// The unit vector across the direction in the x-y plane, turned about the
// direction by a random angle.
qVec3 RandomSide(const qVec3& d) {
  qVec3 p{-d.y, d.x, 0.0f};
  if (p.Normalize() == 0.0f) p = {1.0f, 0.0f, 0.0f};
  const float a = static_cast<float>(std::rand()) / 32767.0f * 6.2831853f;
  // Rodrigues' rotation of p about the unit direction d (p is perpendicular to d).
  const qVec3 cross = qVecCross(d, p);
  qVec3 out = qVecAdd(qVecScale(p, std::cos(a)), qVecScale(cross, std::sin(a)));
  out.Normalize();
  return out;
}

// Fires `count` bomblets of `name` from the parent's position; `spread` is the
// sideways push and `fromVelocity` starts them from the parent's velocity
// rather than from its direction and speed; guided bomblets share its target.
void Spawn(const char* name, int count, const qWepProjectile* parent, bool fromVelocity, float spread, bool guided) {
  qWepDefinition* bomblet = qWepFind(name);
  if (!bomblet || !parent) return;
  const qVec3* record[2] = {parent->targetPosition, parent->targetVelocity};
  for (int i = 0; i < count; ++i) {
    const qVec3 side = RandomSide(parent->direction);
    const qVec3 base = fromVelocity ? parent->velocity : qVecScale(parent->direction, parent->speed);
    qVec3 v = qVecAdd(base, qVecScale(side, spread));
    qVec3 dir = v;
    if (dir.Normalize() == 0.0f) dir = parent->direction;
    // Only a guided shot takes the context: any other would leave it
    // pointing at this frame's locals for the next guided shot.
    int lock = 1;
    if (guided && (bomblet->flags & qWepFlag::lock_on)) qWepSetLockContext(&lock, record);
    qWepSelectFireSound(bomblet, -1);
    qWepFire(bomblet, parent->owner, nullptr, &parent->position, &dir, &v, 0, nullptr);
  }
}

}  // namespace

int WpnSpawnWep26(qWepDefinition*, const dClsDIHit*, qWepProjectile* parent) {
  Spawn("wep_26", 8, parent, false, 5.0f, true);
  return 0;
}

int WpnSpawnWep28(qWepDefinition*, const dClsDIHit*, qWepProjectile* parent) {
  Spawn("wep_28", 10, parent, true, parent ? 2.0f * parent->speed : 0.0f, false);
  return 0;
}

void WpnInstallHooks() {
  qWepSetDamageHook(WpnOnObjectHit);
  qWepSetImpactHook(qWepFind("wep_25"), WpnSpawnWep26);
  qWepSetImpactHook(qWepFind("wep_27"), WpnSpawnWep28);
}

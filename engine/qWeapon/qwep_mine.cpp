// Mines: they bounce off what carries no hit record, losing speed at each
// bounce, settle where they come to rest, and wait there, turning, until
// something comes within their blast (or, in network games, until their
// time is up).
#include <cmath>

#include "qUtil.h"
#include "qwep_private.h"

namespace {

constexpr float kSpinRate = 3.4906585f;   // 200 degrees a second
constexpr float kSettleSpeed = 0.2f;
constexpr float kNetworkLifetime = 120.0f;
constexpr float kSettledScale = 5.0f;
// Bounces followed within one step; a mine wedged between surfaces settles.
constexpr int kMaxBounces = 8;

// What a mine's hit does: impact, or bounce with the length of the path to
// the hit (its direction reflected about the surface), or bounce straight on.
constexpr float kImpact = -1.0f, kBounceStraight = -2.0f;

float TestHit(const qWepDefinition* d, qWepProjectile* p, const qVec3& from, const dClsDIHit& hit) {
  const qVec3 path = qVecSub(hit.point, from);
  const float length = qVecLength(path);
  if (length == 0.0f) return kBounceStraight;
  const void* record = hit.node ? hit.node->hitRecord : nullptr;
  if (record && record != QWEP_PROJECTILE_RECORD && !(d->flags & qWepFlag::remote_detonate)) return kImpact;
  // A box face (no material) has no normal to reflect about.
  if (!(d->flags & qWepFlag::bounces) || !hit.material) return kBounceStraight;
  qVec3 n = hit.normal;
  if (n.Normalize() == 0.0f) return kBounceStraight;
  qVec3 reflected = qVecSub(path, qVecScale(n, 2.0f * qVecDot(path, n)));
  if (reflected.Normalize() > 0.0f) p->direction = reflected;
  return length;
}

// A mine at rest: no speed, its range used up so it never ends by flying,
// and in network games a time to blow up by itself.
void Settle(qWepProjectile* p, const qWepDefinition* d) {
  p->speed = 0.0f;
  p->velocity = {0, 0, 0};
  p->distance = d->range;
  if (qwepModule().network) p->expiry = g_qUtlClock.realTotal + kNetworkLifetime;
}

void BlowUp(qWepDefinition* d, qWepProjectile* p, const dClsDIResult* found) {
  qWepState& s = qwepModule();
  if (found) qwepAreaDamage(d, p, *found, nullptr);
  s.areaDamage = false;
  qwepCheckGround(d, p);
  s.areaDamage = true;
}

}  // namespace

bool qwepMineWait(qWepDefinition* d, qWepProjectile* p) {
  dClsDIResult r;
  if (qwepModule().network && g_qUtlClock.realTotal >= p->expiry) {
    BlowUp(d, p, qwepFindInRadius(d, p, 1, &r) ? &r : nullptr);
    return false;
  }
  if (!(d->flags & qWepFlag::remote_detonate) && qwepFindInRadius(d, p, 0, &r)) {
    BlowUp(d, p, &r);
    return false;
  }
  return true;
}

bool qwepMineHit(qWepDefinition* d, qWepProjectile* p, dClsDIHit hit, qVec3* next) {
  qVec3 from = p->position;
  for (int bounce = 0; bounce < kMaxBounces; ++bounce) {
    const float length = TestHit(d, p, from, hit);
    if (length == kImpact) {
      p->position = hit.point;
      qwepImpact(d, &hit, p);
      return false;
    }
    if (p->speed <= kSettleSpeed) break;
    const float old = p->speed;
    p->speed *= 0.25f;
    const float remaining = length > 0.0f ? length * 0.5f : 0.0f;
    p->velocity = qVecScale(p->direction, p->speed);
    *next = qVecAdd(hit.point, qVecScale(p->direction, remaining));
    const qWepEffectBlock& e = d->impact[qwepSoilOf(&hit)];
    qwepPlayOneOf(e.bounceSounds, e.bounceSoundCount, &hit.point, (old / p->maxSpeed + 1.0f) * 0.5f);
    dClsDIResult r;
    const dClsDIHit* further = qwepQuery(d, p, hit.point, *next, &r);
    if (!further) return true;
    from = p->position = hit.point;
    hit = *further;
  }
  Settle(p, d);
  *next = p->position;
  return true;
}

void qwepMinePose(qWepProjectile* p, float dt) {
  const bool settled = p->speed == 0.0f;
  if (settled || p->age > 0.0f) p->spin = std::fmod(p->spin + kSpinRate * dt, 6.2831853f);
  const float scale = settled ? kSettledScale : std::fmin(1.0f + 4.0f * p->age, kSettledScale);
  dwObject3DRotate(p->node, 0.0f, p->spin, 0.0f);
  dwObject3DScale(p->node, scale, scale, scale);
}

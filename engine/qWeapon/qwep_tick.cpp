// Projectiles in flight: firing, the per-frame tick that guides and moves
// them, their segment queries against the scene, impacts, blasts and the
// damage they deliver to the hit records of the nodes they meet.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qDEClient.h"
#include "qEffect.h"
#include "qModel.h"
#include "qModelDI.h"
#include "qUtil.h"
#include "qSound.h"
#include "qwep_private.h"

namespace {

// Carries each shot from firing to its end. qWepFire takes a projectile from the free list and
// links it to its weapon's live list; the tick delivers the damage queued before, advances each
// live projectile, releases those that ended, and poses the nodes of the rest. A hit goes through
// qwepImpact to the node's hit record, and a blast queues its damage for the next tick unless the
// weapon catches fire. The surface filter and the owner's intersection flag are changed for
// queries and put back afterwards.
constexpr float kHalfPi = 1.5707963f;
constexpr float kOwnerGrace = 0.5f;   // seconds before a HIT_OWNER shot can hit its owner

// Impact hook bits.
constexpr int kNoSound = 1, kNoMark = 2, kNoAnimation = 4;

// In [0, 1): the mask keeps 15 bits whatever RAND_MAX is, and the largest result is 32767 / 32768.
float Random01() { return static_cast<float>(std::rand() & 0x7FFF) / 32768.0f; }

// Expects a unit vector, since the pitch is the arcsine of y. Yaw 0 looks along -z, and (-1, 0, 0)
// gives a yaw of a quarter turn.
void Angles(const qVec3& d, float* pitch, float* yaw) {
  *pitch = qMathAsin(d.y);
  *yaw = std::atan2(-d.x, -d.z);
}

void StartAnimAt(qEffAnim* anim, const qVec3& at, float pitch, float yaw, float roll) {
  qWepState& s = qwepModule();
  if (!anim || !s.world) return;
  const float position[3] = {at.x, at.y, at.z};
  const float rotation[3] = {pitch, yaw, roll};
  qEffAnimStartAt(anim, s.world, position, rotation, nullptr);
}

void MoveNode(qWepProjectile* p) {
  dwObject3DTranslate(p->node, p->position.x, p->position.y, p->position.z);
}

void TurnNode(qWepProjectile* p, const qVec3& direction) {
  float pitch, yaw;
  Angles(direction, &pitch, &yaw);
  dwObject3DRotate(p->node, pitch, yaw, 0.0f);
}

void Unlink(qWepDefinition* d, qWepProjectile* p) {
  // Walks the links rather than the projectiles, so the head needs no special case. A projectile
  // that is not in the list changes nothing.
  for (qWepProjectile** link = &d->live; *link; link = &(*link)->next)
    if (*link == p) {
      *link = p->next;
      return;
    }
}

// Null when the pool is used up, and then the shot is not fired. Only the model, speed and seeker
// are set here; qWepFire fills in the flight data.
qWepProjectile* Alloc(qWepDefinition* d) {
  qWepState& s = qwepModule();
  qWepProjectile* p = s.freeList;
  if (!p) return nullptr;
  s.freeList = p->next;
  p->model = d->flyout.model;
  if (p->model) dwObject3DAddChild(p->node, p->model);
  p->speed = 0.0f;
  p->seeker = nullptr;
  return p;
}

}  // namespace

// A ray from a to b against the world: the nearest hit, or null.
const dClsDIHit* qwepNearest(const qVec3& a, const qVec3& b, dClsDIResult* r) {
  if (dClsDIIntersectSegmentNearest(qwepModule().world, &a, &b, r) != 0) return nullptr;
  // This query's count is used as the index of the nearest hit, not as a number of hits, hence the
  // range test. The pointer returned lies in *r and lasts only as long as that does.
  return r->count >= 0 && r->count < DW_DI_MAX_HITS ? &r->hits[r->count] : nullptr;
}

namespace {

void ComposeMark(const qWepDefinition* d, const dClsDIHit* hit) {
  if ((d->flags & qWepFlag::no_mark) || !hit->node || !hit->material) return;
  dModWriteTextureCompose(hit);
}

// A target without a getter or damage object counts as having full health, 1.
float Health(const qWepHitRecord* r, float amount) {
  return r->getter && r->damageObject ? r->getter(r->damageObject, amount) : 1.0f;
}

}  // namespace

// Returns the callback's result, which qwepImpact reads as "no impact animation" when it is not 0.
// Surface marks are made before the record is looked up, so plain scenery gets them too.
int qwepDeliver(const qWepDefinition* d, dwNode* owner, const qVec3& from, const dClsDIHit* hit, float damage) {
  qWepState& s = qwepModule();
  if (!hit || !hit->node) return 0;
  ComposeMark(d, hit);
  void* slot = hit->node->hitRecord;
  if (!slot) return 0;
  if (owner == nullptr) ++s.savedCounter;
  if (slot == QWEP_PROJECTILE_RECORD) {
    // A projectile that can be shot down only loses health here. It blows up in its own next
    // Advance, so no projectile is released in the middle of another one's hit.
    for (qWepProjectile& p : s.pool)
      if (p.node == hit->node) p.health -= damage;
    return 0;
  }
  qWepHitRecord* r = static_cast<qWepHitRecord*>(slot);
  if (!r->callback) return 0;
  // Skipped while Advance has already stored the flight segment; the owner is still recorded.
  if (s.recordLastHit) s.lastHit = {from, hit->point};
  s.lastHitOwner = owner;
  if (s.damageHook) s.damageHook(r, hit->node, damage, d);
  int result = r->callback(r->owner, d, hit, damage);
  // Read after the callback, so the ratio includes the damage just dealt.
  float ratio = Health(r, 0.0f);
  // The first threshold at or above the ratio wins, so they have to be in rising order: with 0.3
  // and 1, a ratio of 0.2 takes the first animation and 0.6 the second.
  for (uint32_t i = 0; i < d->damageAnimCount; ++i)
    if (d->damageAnimThreshold[i] >= ratio) {
      StartAnimAt(d->damageAnim[i], hit->point, 0.0f, 0.0f, 0.0f);
      break;
    }
  return result;
}

namespace {

// The radius of a crater or of quicksand.
float FeatureRadius(const qWepDefinition* d) {
  // A 15-bit random number times the span, shifted down by 15, gives 0 to span - 1: minimum 10 and
  // span 15 yield 10 to 24. Without a span, half the blast radius is used up to the module's
  // limit, so a blast of 80 with the limit at 30 gives 30.
  if (d->terrainFeatureSpan > 0)
    return static_cast<float>(d->terrainFeatureMin + (((std::rand() & 0x7FFF) * d->terrainFeatureSpan) >> 15));
  float half = d->blastRadius * 0.5f;
  return half < qwepModule().maxCraterRadius ? half : qwepModule().maxCraterRadius;
}

// 1 when a crater was cut.
int CutTerrain(const qWepDefinition* d, const dClsDIHit* hit, int soil) {
  if (!hit->node || !(hit->node->flags & QWEP_NODE_TERRAIN)) return 0;
  float radius = FeatureRadius(d);
  if (radius <= 0.0f) return 0;
  if (d->flags & qWepFlag::crater) {
    qDecCraterParams c;
    qDecGetCraterDefaults(&c);
    c.material = hit->material;
    c.position = hit->point;
    c.radius = radius;
    return qDecCreateCrater(&c) == 0 ? 1 : 0;
  }
  // Quicksand forms only on the default soil. It returns 0 even when made, so the impact animation
  // still plays, whereas a cut crater takes its place.
  if ((d->flags & qWepFlag::quicksand) && soil == 0) {
    qDecQuickSandParams q;
    qDecGetQuickSandDefaults(&q);
    q.position = hit->point;
    q.radius = radius;
    qDecCreateQuickSand(&q);
  }
  return 0;
}

void Queue(const qWepDefinition* d, dwNode* owner, const qVec3& at, const dClsDIHit& hit, float damage) {
  qWepState& s = qwepModule();
  if (s.queued == QWEP_DAMAGE_QUEUE) {
    // The queue is full: the damage goes out now rather than being lost.
    qwepDeliver(d, owner, at, &hit, damage);
    return;
  }
  // The hit is copied, since the result it came from is usually a local of the caller.
  s.queue[s.queued++] = {d, owner, at, hit, damage};
}

void Blast(const qWepDefinition* d, qWepProjectile* p, const void* excluded) {
  dClsDIResult r;
  // areaDamage is off while a mine blows up, because the mine has dealt its blast already and the
  // ground impact would deal it again.
  if (qwepModule().areaDamage && qwepFindInRadius(d, p, 1, &r)) qwepAreaDamage(d, p, r, excluded);
}

void Detonate(qWepDefinition* d, qWepProjectile* p) {
  // There is no surface in a mid-air explosion, so a hit is made up from the projectile's own
  // node. Having no material, it falls to the default soil and leaves no mark.
  dClsDIHit hit{};
  hit.point = p->position;
  hit.node = p->node;
  qwepImpact(d, &hit, p);
  Blast(d, p, nullptr);
}

void DeliverQueued() {
  qWepState& s = qwepModule();
  while (s.queued > 0) {
    // The entry is copied and taken off before delivery. A callback may set off more damage, which
    // then reuses the slot and is delivered in this same loop.
    qWepQueuedDamage q = s.queue[--s.queued];
    qwepDeliver(q.weapon, q.owner, q.position, &q.hit, q.damage);
  }
}

// The direction the guidance wants, with lead toward the intercept.
qVec3 Aim(const qWepDefinition* d, const qWepProjectile* p) {
  qVec3 aim = qVecSub(*p->targetPosition, p->position);
  aim.Normalize();
  // Before leadStart, or with no known target velocity, the shot aims at where the target is now.
  if (!(d->flags & qWepFlag::lock_on_lead) || p->age < d->leadStart || !p->targetVelocity) return aim;
  qVec3 intercept;
  // No intercept can be found for a target that is too fast, for instance; the plain aim is used
  // then.
  if (!qVecInterceptDir(&p->position, p->targetPosition, p->speed, p->targetVelocity, &intercept)) return aim;
  if (p->age >= d->leadEnd) return intercept;
  qVec3 blended;
  // The weight runs from 0 at leadStart to 1 at leadEnd: with 1 and 3, age 1.5 gives 0.25.
  qVecSlerp(&aim, &intercept, (p->age - d->leadStart) * d->leadScale, &blended);
  return blended;
}

float TurnAuthority(const qWepDefinition* d, const qWepProjectile* p) {
  // No turning until the suspend time is over. If a blend time is set as well, the authority then
  // grows instead of jumping to 1: suspend 1 and blend 4 give 0.5 at a guidance time of 3.
  if (p->guidanceTime < d->turnSuspendTime) return 0.0f;
  if (d->turnSuspendTime > 0.0f && d->lockOnBlendTime > 0.0f)
    return (p->guidanceTime - d->turnSuspendTime) / d->lockOnBlendTime;
  return 1.0f;
}

// Turns the direction by an angle toward the aim, in the plane of the two
// (any plane through the direction when the aim is straight behind).
void TurnToward(qVec3* direction, const qVec3& aim, float angle) {
  // What is left of the aim after removing its part along the direction is the axis to turn
  // toward; cosine and sine then mix the two. If nothing is left, a horizontal axis is taken, or x
  // when the direction is vertical.
  qVec3 side = qVecSub(aim, qVecScale(*direction, qVecDot(*direction, aim)));
  if (side.Normalize() < 1e-6f) {
    side = qVecCross(*direction, qVec3{0, 1, 0});
    if (side.Normalize() < 1e-6f) side = {1, 0, 0};
  }
  *direction = qVecAdd(qVecScale(*direction, std::cos(angle)), qVecScale(side, std::sin(angle)));
  // Keeps rounding errors from adding up over many ticks.
  direction->Normalize();
}

// false: the tethered shot lost the ground and ends.
bool Guide(qWepDefinition* d, qWepProjectile* p, float dt) {
  qWepState& s = qwepModule();
  qVec3 aim = Aim(d, p);
  float e = TurnAuthority(d, p);
  float step = d->turnRate * e * dt;
  if (d->flags & qWepFlag::tether_guided) {
    dClsDIResult r;
    if (dClsDIGroundHeight(s.world, &p->position, &r) != 0 || r.count != 1) {
      // The range is marked as used up, and the shot ends without detonating.
      p->distance = d->range;
      return false;
    }
    // Kept in the definition, not in the projectile; Step reads it later in the same Advance to
    // hold the shot below the ceiling.
    d->tetherHeight = p->position.y - r.hits[0].point.y;
    // Within 5 units of the ceiling the shot may no longer aim upward: with a ceiling of 30 that
    // is above 25.
    if (d->tetherHeight > s.tetherCeiling - 5.0f && aim.y > 0.0f) aim.y = 0.0f;
    qWepSteer(&p->direction, &aim, step, step, d->pitchRate * e * dt);
  } else {
    float c = qVecDot(p->direction, aim);
    // Rounding can push the product just over 1, where acos gives no number. An aim behind the
    // shot counts as a quarter turn away.
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    float a = std::acos(c);
    if (a > 0.0f) {
      float turned = step >= a ? a : step;
      // When the step covers the whole angle the aim is taken over as it is, so the shot does not
      // swing past it.
      if (step >= a) p->direction = aim;
      else TurnToward(&p->direction, aim, turned);
      // Turning costs speed: a turn of 60 degrees in one step leaves 0.9 of it, a tenth of a
      // radian about 0.999.
      p->speed *= 0.8f + 0.2f * std::cos(turned);
    }
  }
  float blend = d->lockOnBlendTime;
  // The shooter's motion fades out over the blend time: with a blend of 2, at 0.5 seconds 0.75 of
  // it is still added.
  if (blend > 0.0f && p->guidanceTime <= blend) {
    p->velocity = qVecAdd(qVecScale(p->direction, p->speed), qVecScale(p->launchVelocity, (blend - p->guidanceTime) / blend));
    p->guidanceTime += dt;
  } else {
    p->velocity = qVecScale(p->direction, p->speed);
    // Without a blend the clock only has to run until the turn suspension is over.
    if (blend <= 0.0f && p->guidanceTime <= d->turnSuspendTime) p->guidanceTime += dt;
  }
  return true;
}

qVec3 Step(qWepDefinition* d, qWepProjectile* p, bool guided, float dt) {
  // An instant shot covers its whole range in one step, whatever dt is.
  if (d->flags & qWepFlag::instant) return qVecScale(p->direction, d->range);
  if (!(d->flags & qWepFlag::mine)) {
    if (p->speed < p->maxSpeed) {
      p->speed += d->acceleration * dt;
      if (p->speed > p->maxSpeed) p->speed = p->maxSpeed;
    }
    bool tethered = d->flags & qWepFlag::tether_guided;
    // A shell that neither speeds up nor is steered keeps the velocity it was
    // fired with, the shooter's own motion in it, as the guns' aim reckons.
    const bool rebuilt = d->acceleration != 0.0f || (d->gravity == 0.0f && tethered);
    // Guide has already set the velocity of a guided shot without a tether, so it is not built
    // again here.
    if (!(guided && !tethered) && rebuilt) {
      qVec3 base = d->gravity != 0.0f ? p->velocity : p->launchVelocity;
      p->velocity = qVecAdd(base, qVecScale(p->direction, p->speed));
    }
  }
  // Gravity changes the velocity before the step is taken from it, so this tick's fall already
  // counts.
  p->velocity.y -= d->gravity * dt;
  qVec3 step = qVecScale(p->velocity, dt);
  if (d->flags & qWepFlag::tether_guided) {
    // At a height of 28 under a ceiling of 30 the step may climb 2 at most; above the ceiling the
    // room is negative and the shot is pushed down.
    float room = qwepModule().tetherCeiling - d->tetherHeight;
    if (step.y > room) step.y = room;
  }
  return step;
}

// The segment query of one step, with the owner and the projectile itself
// kept out of it as the weapon asks.
}  // namespace

const dClsDIHit* qwepQuery(const qWepDefinition* d, qWepProjectile* p, const qVec3& from, const qVec3& next,
                           dClsDIResult* r) {
  dModWriteTextureSetType(d->impactType);
  // A shot starts inside or next to its shooter, so the owner is left out. HIT_OWNER weapons see
  // him once the grace time is over.
  bool hideOwner = p->owner && !((d->flags & qWepFlag::hit_owner) && p->age > kOwnerGrace);
  bool hideSelf = d->flags & qWepFlag::flyout_health;
  // Saved before the switches below, so that an owner who could not be hit before the query is not
  // made hittable by it.
  uint32_t ownerFlags = p->owner ? p->owner->flags : 0, selfFlags = p->node->flags;
  if (hideOwner) dwNodeSetIntersectSurface(p->owner, 0);
  if (hideSelf) dwNodeSetIntersectSurface(p->node, 0);
  dClsDISetExcludeFlags(QWEP_NODE_NOT_HIT);
  const dClsDIHit* hit = qwepNearest(from, next, r);
  if (hideOwner) dwNodeSetIntersectSurface(p->owner, (ownerFlags & dwFlag::intersection) ? 1 : 0);
  if (hideSelf) dwNodeSetIntersectSurface(p->node, (selfFlags & dwFlag::intersection) ? 1 : 0);
  return hit;
}

namespace {

// Moves one projectile; false when it ended.
bool Advance(qWepDefinition* d, qWepProjectile* p, float dt) {
  qWepState& s = qwepModule();
  // Runs before guidance, so a target it sets is used in this same step.
  if (p->seeker) p->seeker(p);
  if ((d->flags & qWepFlag::flyout_health) && p->health <= 0.0f) {
    Detonate(d, p);
    return false;
  }
  const bool mine = d->flags & qWepFlag::mine;
  // Speed 0 marks a mine that has settled; it no longer moves and only waits for its trigger.
  if (mine && p->speed == 0.0f) return qwepMineWait(d, p);
  bool guided = p->speed != 0.0f && (d->flags & qWepFlag::lock_on) && p->targetPosition;
  if (guided && !Guide(d, p, dt)) return false;
  qVec3 step = Step(d, p, guided, dt);
  p->distance += qVecLength(step);
  // Halving the total each step stops a mine from wearing out its range: steps of 2 give 1, 1.5,
  // 1.75 and never reach more than 2.
  if (mine) p->distance *= 0.5f;
  // An instant shot's step is as long as its range, so without the exception it would end here
  // before its query.
  if (p->distance >= d->range && !(d->flags & qWepFlag::instant)) {
    // A lock-on shot that runs out of range explodes where it is, unless EXPIRES is set; other
    // shots just vanish.
    if ((d->flags & qWepFlag::lock_on) && !(d->flags & qWepFlag::expires)) Detonate(d, p);
    return false;
  }
  // The proximity fuse is tested from the position before this step's move.
  if (guided && d->detonationDistanceSquared > 0.0f &&
      qVecDistSq(&p->position, p->targetPosition) <= d->detonationDistanceSquared) {
    Detonate(d, p);
    return false;
  }
  qVec3 next = qVecAdd(p->position, step);
  dClsDIResult r;
  if (const dClsDIHit* hit = qwepQuery(d, p, p->position, next, &r)) {
    dClsDIHit h = *hit;
    if (mine) {
      if (!qwepMineHit(d, p, h, &next)) return false;
      p->age += dt;
      p->position = next;
      return true;
    }
    // Stored here with the start of the step, because the position is about to become the hit
    // point. The flag then keeps qwepDeliver from overwriting it with a segment of no length.
    if (s.recordLastHit) s.lastHit = {p->position, h.point};
    p->position = h.point;
    s.recordLastHit = false;
    qwepImpact(d, &h, p);
    s.recordLastHit = true;
    // What was hit directly has had its damage from the impact, so all nodes sharing its record
    // are left out of the blast. A hit without a record excludes nothing.
    Blast(d, p, h.node ? h.node->hitRecord : nullptr);
    return false;
  }
  // One query is all an instant shot gets, hit or miss.
  if (d->flags & qWepFlag::instant) return false;
  p->age += dt;
  p->position = next;
  return true;
}

// Turns and moves a survivor's node. The tick poses all nodes after all the
// queries: a node moved between two queries would make the next one refit
// the world's bounds.
void Pose(const qWepDefinition* d, qWepProjectile* p, float dt) {
  if (d->flags & qWepFlag::mine) {
    qwepMinePose(p, dt);
  } else if (p->speed != 0.0f && (d->flags & qWepFlag::lock_on) && p->targetPosition) {
    TurnNode(p, p->direction);
  } else if (d->gravity != 0.0f && !(d->flags & qWepFlag::fixed_rotate)) {
    // A falling shot keeps its firing direction in p->direction, so the node is turned along the
    // velocity instead. A zero velocity leaves the last pose.
    qVec3 along = p->velocity;
    if (along.Normalize() > 0.0f) TurnNode(p, along);
  }
  MoveNode(p);
}

void Release(qWepDefinition* d, qWepProjectile* p) {
  // Must come before qwepReleaseNode, which reuses next for the free list and would cut the live
  // list short.
  Unlink(d, p);
  p->speed = 0.0f;
  for (qEffAnim*& a : p->flyoutAnims)
    if (a) qEffAnimDeactivate(a), a = nullptr;
  qwepReleaseNode(p);
}

}  // namespace

void qwepPlayOneOf(qSndEntry* const* sounds, uint32_t count, const qVec3* at, float volume) {
  if (count == 0) return;
  // Scales 15 random bits to 0 .. count - 1: with 3 sounds, 16384 picks sound 1 and 32767 sound 2.
  uint32_t i = static_cast<uint32_t>((std::rand() & 0x7FFF) * count) >> 15;
  qSndPlayAt(sounds[i], at, volume, nullptr);
}

// The result is always a valid index into a weapon's impact blocks; a missing material or an
// unknown soil falls back to the default, 0.
int qwepSoilOf(const dClsDIHit* hit) {
  int soil = hit && hit->material ? hit->material->soil : 0;
  return soil >= 0 && soil < QWEP_SOILS ? soil : 0;
}

void qwepImpact(qWepDefinition* d, const dClsDIHit* hit, qWepProjectile* p) {
  int soil = qwepSoilOf(hit);
  // The hook runs before any damage is dealt, and its bits can switch off the sound, the
  // animation, or the crater and effect. They do not stop the damage.
  int bits = d->impactHook ? d->impactHook(d, hit, p) : 0;
  int result = qwepDeliver(d, p->owner, p->position, hit, d->damage * p->damageScale);
  bool suppressed = false;
  if (!(bits & kNoMark) && (d->flags & (qWepFlag::crater | qWepFlag::quicksand)))
    suppressed = CutTerrain(d, hit, soil) && !(d->flags & qWepFlag::animation_always);
  const qWepEffectBlock& e = d->impact[soil];
  if (!(bits & kNoSound)) qwepPlayOneOf(e.sounds, e.soundCount, &hit->point, 1.0f);
  // The animation gives way to a freshly cut crater, to the hook, and to a callback that returned
  // something other than 0.
  if (!suppressed && !(bits & kNoAnimation) && result == 0) StartAnimAt(e.animation, hit->point, 0.0f, 0.0f, 0.0f);
  if (!(bits & kNoMark) && e.effect >= 0) qEffSpawnEffect(e.effect, &hit->point);
}

// The objects within the blast radius; with flag 0 a find of the owner
// alone counts as nothing.
bool qwepFindInRadius(const qWepDefinition* d, qWepProjectile* p, int flag, dClsDIResult* r) {
  qWepState& s = qwepModule();
  if (!s.world || d->blastRadius <= 0.0f) return false;
  uint32_t saved = p->node ? p->node->flags & dwFlag::intersection : 0;
  // Hides the projectile from its own search; only this one bit is touched and later restored. The
  // null tests are for qWepDetonateAt, whose projectile has no node.
  if (p->node) p->node->flags &= ~dwFlag::intersection;
  int found = dClsDIProximity(s.world, &p->position, nullptr, d->blastRadius, 1, nullptr, r) == 0 && r->count > 0;
  if (p->node) p->node->flags |= saved;
  if (!found) return false;
  // Lets a waiting mine ignore its owner alone nearby. The comparison of records also covers a
  // part of the owner that shares his record.
  if (flag == 0 && r->count == 1 && p->owner && r->hits[0].node &&
      (r->hits[0].node == p->owner || r->hits[0].node->hitRecord == p->owner->hitRecord))
    return false;
  return true;
}

void qwepAreaDamage(const qWepDefinition* d, qWepProjectile* p, const dClsDIResult& r, const void* excluded) {
  for (int i = 0; i < r.count && i < DW_DI_MAX_HITS; ++i) {
    const dClsDIHit& h = r.hits[i];
    if (!h.node || (excluded && h.node->hitRecord == excluded)) continue;
    // Damage falls with the square of the distance: at 5 from a blast of radius 10 it is 1 - 25 /
    // 100 = 0.75, and at the edge 0, which is skipped. Mines deal full damage throughout.
    float falloff = (d->flags & qWepFlag::mine) ? 1.0f : 1.0f - h.distanceSquared / d->blastRadiusSquared;
    if (falloff <= 0.0f) continue;
    float damage = d->damage * falloff * p->damageScale;
    // Damage from a weapon that catches fire goes out at once; the rest waits for the next tick,
    // which spares long chains of explosions within one.
    if (d->flags & qWepFlag::catches_fire) qwepDeliver(d, p->owner, p->position, &h, damage);
    else Queue(d, p->owner, p->position, h, damage);
  }
}

// The ground under a point: an impact there, and the blast around it.
int qwepCheckGround(qWepDefinition* d, qWepProjectile* p) {
  qVec3 top = p->position, bottom = p->position;
  // Starting 1 above finds the ground even when the point lies on it or slightly below. Downward
  // the ray reaches a tenth of the blast radius: 2 for a radius of 20. If it meets nothing, there
  // is neither impact nor blast.
  top.y += 1.0f;
  bottom.y -= 0.1f * d->blastRadius;
  dClsDIResult r;
  const dClsDIHit* hit = qwepNearest(top, bottom, &r);
  if (!hit) return 0;
  qwepImpact(d, hit, p);
  // Lifts the blast off the ground; the projectile passed in stays raised by 1 afterwards.
  p->position.y += 1.0f;
  Blast(d, p, nullptr);
  return 1;
}

// Does not take the projectile out of a live list, so the caller has to do that first.
void qwepReleaseNode(qWepProjectile* p) {
  qWepState& s = qwepModule();
  if (p->model) dwNodeDeleteChild(p->node, p->model);
  p->model = nullptr;
  dwNodeDetach(p->node);
  dwNodeSetActive(p->node, 0);
  dwObject3DScale(p->node, 1.0f, 1.0f, 1.0f);
  dwObject3DRotate(p->node, 0.0f, 0.0f, 0.0f);
  dwObject3DTranslate(p->node, 0.0f, 0.0f, 0.0f);
  // Removes the marker a flyout_health shot had, or the next user of this node would still count
  // as one that can be shot down.
  p->node->hitRecord = nullptr;
  p->owner = nullptr;
  p->targetPosition = p->targetVelocity = nullptr;
  p->next = s.freeList;
  s.freeList = p;
}

void qwepTickCallback(dwNode*) { qWepTick(qUtlGameDelta()); }

void qWepTick(float dt) {
  qWepState& s = qwepModule();
  // Comes first, so a blast's damage lands one tick after the blast and before anything moves.
  DeliverQueued();
  // Each projectile's queries see the surfaces its shooter saw when it fired.
  uint8_t filter[4];
  // A copy is needed because the active filter is replaced for each projectile below.
  std::memcpy(filter, dModGetSurfaceFilter(), sizeof filter);
  for (qWepDefinition& d : s.definitions) {
    if (d.flags & qWepFlag::beam) {
      qwepBeamTick(&d, dt, filter);
      continue;
    }
    for (qWepProjectile *p = d.live, *next; p; p = next) {
      // Taken before Advance, since Release points p->next at the free list. A shot of this weapon
      // fired meanwhile goes in at the head and moves from the next tick on.
      next = p->next;
      dModSetSurfaceFilter(p->surfaceFilter[0] == QWEP_NO_FILTER ? filter : p->surfaceFilter);
      if (!Advance(&d, p, dt)) Release(&d, p);
    }
  }
  dModSetSurfaceFilter(filter);
  for (qWepDefinition& d : s.definitions)
    for (qWepProjectile* p = d.live; p; p = p->next) Pose(&d, p, dt);
}

qWepProjectile* qWepFire(qWepDefinition* d, dwNode* owner, const uint8_t* surfaceFilter, const qVec3* position,
                         const qVec3* direction, const qVec3* shooterVelocity, uint32_t seekerData,
                         qWepProjectile* reuse) {
  qWepState& s = qwepModule();
  if (!d || !position || !direction || (d->flags & qWepFlag::beam)) return nullptr;
  // In network games the hook can refuse the shot or change the seeker data; elsewhere it is not
  // asked.
  if (s.network && s.preFireHook && !s.preFireHook(d, &seekerData)) return nullptr;
  // A reused projectile must not be in a live list or the free list any more, as next is
  // overwritten below. It skips Alloc, so its model and seeker stay as they were.
  qWepProjectile* p = reuse ? reuse : Alloc(d);
  if (!p) return nullptr;
  p->weapon = d;
  p->next = d->live;
  d->live = p;
  if (s.world) dwWorldAddChild(s.world, p->node);
  dwNodeSetActive(p->node, 1);
  qVec3 dir = *direction;
  // A direction of no length becomes straight ahead, -z, since all later steps need a unit vector.
  if (dir.Normalize() == 0.0f) dir = {0.0f, 0.0f, -1.0f};
  qVec3 shooter = shooterVelocity ? *shooterVelocity : qVec3{0, 0, 0};
  p->start = p->position = *position;
  p->direction = dir;
  p->owner = owner;
  p->distance = p->age = p->guidanceTime = p->spin = p->expiry = 0.0f;
  p->seekerData = seekerData;
  if (surfaceFilter) std::memcpy(p->surfaceFilter, surfaceFilter, 4);
  else std::memset(p->surfaceFilter, 0, 4), p->surfaceFilter[0] = QWEP_NO_FILTER;
  p->damageScale = s.nextShotDamageScale;
  s.nextShotDamageScale = 1.0f;
  p->maxSpeed = d->velocity;
  if (d->acceleration == 0.0f && !(d->flags & qWepFlag::instant)) {
    p->speed = d->velocity;
    p->velocity = qVecAdd(shooter, qVecScale(dir, p->speed));
  } else {
    // A tiny speed and not 0, because Advance takes 0 for a mine at rest and does not guide such a
    // shot.
    p->speed = 0.0001f;
    p->velocity = shooter;
    if (d->flags & qWepFlag::relative_speed) {
      float sp = qVecLength(shooter);
      p->speed += sp;
      p->maxSpeed += sp;
      // The shooter's speed now counts in p->speed, so it is taken out along the firing direction;
      // otherwise it would count twice once direction times speed is added.
      p->velocity = qVecSub(shooter, qVecScale(dir, sp));
    }
  }
  float pitch, yaw;
  Angles(dir, &pitch, &yaw);
  const qWepEffectBlock& fire = d->fire;
  // A selection of -1 leaves the shot silent.
  if (fire.selectedSound >= 0 && static_cast<uint32_t>(fire.selectedSound) < fire.soundCount)
    qSndPlayAt(fire.sounds[fire.selectedSound], position, 1.0f, nullptr);
  // The fire effect takes the place of the fire animation. With RANDOM_ROTATE the animation is
  // rolled by up to a quarter turn either way.
  if (fire.effect >= 0) qEffSpawnEffect(fire.effect, position);
  else StartAnimAt(fire.animation, *position, pitch, yaw, (fire.flags & 1) ? (Random01() * 2.0f - 1.0f) * kHalfPi : 0.0f);
  if (!(d->flags & qWepFlag::mine) &&
      (((d->flags & qWepFlag::turn_model) && d->flyout.model) || (d->flyout.animation && !d->flyout.model)))
    dwObject3DRotate(p->node, pitch, yaw, 0.0f);
  MoveNode(p);
  if (d->flyout.animation && s.world) {
    const float zero[3] = {0, 0, 0};
    p->flyoutAnims[0] = qEffAnimStartAttached(d->flyout.animation, s.world, p->node, zero, nullptr);
  }
  p->launchVelocity = {0, 0, 0};
  p->targetPosition = p->targetVelocity = nullptr;
  // The lock context serves one lock-on shot and is then dropped; other weapons leave it in place.
  // The target's position and velocity are kept as pointers, so the shot follows the moving
  // target, and qWepForgetTarget must be called before they become invalid.
  if ((d->flags & qWepFlag::lock_on) && s.lockCount) {
    p->launchVelocity = shooter;
    if (*s.lockCount > 0 && s.lockRecord) {
      p->targetPosition = s.lockRecord[0];
      p->targetVelocity = s.lockRecord[1];
    }
    s.lockCount = nullptr;
  }
  if (d->flags & qWepFlag::flyout_health) {
    dwNodeSetIntersectSurface(p->node, 1);
    // The marker is how qwepDeliver knows that a node is a projectile and takes the damage from
    // its health.
    p->node->hitRecord = QWEP_PROJECTILE_RECORD;
    p->health = d->flyoutHealth;
  } else {
    dwNodeSetIntersectSurface(p->node, 0);
  }
  // Back to the first sound, so a selection holds for one shot.
  d->fire.selectedSound = 0;
  return p;
}

int qWepSelectFireSound(qWepDefinition* d, int index) {
  // Accepts -1 for silence up to the last loaded sound; returns 0 and keeps the old choice for
  // anything else.
  if (!d || index >= static_cast<int>(d->fire.soundCount) || index < -1) return 0;
  d->fire.selectedSound = index;
  return 1;
}

void qWepSetLockContext(int* count, const qVec3* const* targetRecord) {
  qwepModule().lockCount = count;
  qwepModule().lockRecord = targetRecord;
}

void qWepFreeProjectile(qWepDefinition* d, qWepProjectile* p) {
  if (d && p) Release(d, p);
}

void qWepFreeAllOf(qWepDefinition* d) {
  if (!d) return;
  while (d->live) Release(d, d->live);
  qwepBeamStopAll(d);
}

void qWepClearAll() {
  qWepState& s = qwepModule();
  for (qWepDefinition& d : s.definitions) qWepFreeAllOf(&d);
  // Queued damage holds pointers to weapons and nodes that may be about to go, so it is dropped
  // undelivered.
  s.queued = 0;
}

void qWepForgetTarget(const qVec3* position, const qVec3* velocity) {
  for (qWepDefinition& d : qwepModule().definitions)
    for (qWepProjectile* p = d.live; p; p = p->next) {
      // Without a position the shot is no longer guided and flies on; without a velocity it is
      // still guided, but without lead.
      if (position && p->targetPosition == position) p->targetPosition = nullptr;
      if (velocity && p->targetVelocity == velocity) p->targetVelocity = nullptr;
    }
}

int qWepDetonateAt(const qWepDefinition* weapon, const qVec3* point) {
  if (!weapon || !point || !qwepModule().world) return 0;
  // A stand-alone projectile that never enters the pool, with no node and no owner. Its damage
  // scale has to be set, as 0 would cancel all damage.
  qWepProjectile p{};
  p.position = *point;
  p.damageScale = 1.0f;
  return qwepCheckGround(const_cast<qWepDefinition*>(weapon), &p);
}

float qWepLobElevation(const qWepDefinition* d, const qVec3* origin, const qVec3* target, float* distance) {
  qVec3 delta = qVecSub(*target, *origin);
  float dist = qMathFastSqrt(qVecDot(delta, delta));
  // Written before the checks, so the caller gets the distance even when the result is -1 for "no
  // solution".
  if (distance) *distance = dist;
  if (!d || d->gravity == 0.0f || dist <= 0.0f) return -1.0f;
  // The sine of the slope to the target plus a lift that grows with distance: level ground at half
  // the range gives 0.12. Beyond the range only mines are still thrown, with the full 0.24.
  if (dist < d->range) return delta.y / dist + 0.24f * dist / d->range;
  return (d->flags & qWepFlag::mine) ? delta.y / dist + 0.24f : -1.0f;
}

void qWepPlayNoAmmo() {
  if (qSndEntry* e = qwepModule().noAmmoWarning) qSndPlay(e, 1.0f);
}

// Points into the module's state, so the next recorded hit overwrites what the caller reads.
const qWepLastHit* qWepLastHitInfo() { return &qwepModule().lastHit; }
dwNode* qWepLastHitOwner() { return qwepModule().lastHitOwner; }

// Each factor is the share of the way to the aim on its axis: 0 keeps the old value, 1 takes the
// aim's. The result is made a unit vector again.
void qWepSteer(qVec3* direction, const qVec3* aim, float x, float y, float z) {
  direction->x += (aim->x - direction->x) * x;
  direction->y += (aim->y - direction->y) * y;
  direction->z += (aim->z - direction->z) * z;
  direction->Normalize();
}

// Beams: weapons that reach from the shooter along a line of segments in the
// same tick, with no projectile of the pool. A plain beam grows toward its
// range and flickers; a multi-target beam chains through the points its
// shooter names; a designator lights what it holds until it strikes there.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qModelDI.h"
#include "qwep_private.h"

// Runs beam weapons from start to stop. qWepBeamStart links a beam into its weapon's list, and
// qwepBeamTick then rebuilds the segments of each beam every tick, ray-tests them, deals damage or
// feeds the designator, and poses the segment nodes. The start, direction, target and count
// pointers are kept and read again on each tick, so what they point at must outlive the beam.
// qWepBeamStop and qwepBeamStopAll unlink a beam before freeing it.
struct qWepBeam {
  // TARGETS caps how many of the shooter's points are read, CHAINED how many of them the chain
  // visits; SEGMENTS sizes the array and must cover the longest chain.
  enum { SEGMENTS = 8, CHAINED = 4, TARGETS = 8 };
  qWepBeam* next;
  qWepDefinition* weapon;
  dwNode* shooter;
  uint8_t surfaceFilter[4];
  const qVec3* start;
  const qVec3* direction;
  float length;
  float designation;   // seconds the designator has held its point
  float phase;         // flicker
  // Scales the damage of multi-target beams only.
  float damageValue;
  int shown;           // segments drawn this tick
  struct Segment {
    dwNode* node;
    qVec3 start, direction;
    float length;
  } segments[SEGMENTS];
  const qVec3* targets;
  const int* targetCount;
};

namespace {

constexpr float kPi = 3.14159265f;
// Radians per second, which makes 15.707963 / 2 pi = 2.5 flickers a second.
constexpr float kFlickerRate = 15.707963f;

// Uses 15 bits, so the result runs from 0 up to but not including 1.
float Random01() { return static_cast<float>(std::rand() & 0x7FFF) / 32768.0f; }

// Moves each axis on its own by up to reach either way, so the result lies in a box around the
// point.
qVec3 Jitter(const qVec3& at, float reach) {
  return {at.x + (Random01() * 2.0f - 1.0f) * reach, at.y + (Random01() * 2.0f - 1.0f) * reach,
          at.z + (Random01() * 2.0f - 1.0f) * reach};
}

void AddSegment(qWepBeam* b, const qVec3& from, const qVec3& to) {
  if (b->shown >= qWepBeam::SEGMENTS) return;
  qWepBeam::Segment& s = b->segments[b->shown];
  s.start = from;
  s.direction = qVecSub(to, from);
  s.length = s.direction.Normalize();
  // A segment of no length is not counted, and the next call reuses its slot.
  if (s.length > 0.0f) ++b->shown;
}

// The chain of a multi-target beam through at most four of its points,
// nearest along the beam first.
void ChainSegments(qWepBeam* b) {
  const qWepDefinition* d = b->weapon;
  // Missing pointers or a negative count mean no targets, and a count above 8 is cut to 8.
  const int count = b->targets && b->targetCount ? std::clamp(*b->targetCount, 0, int{qWepBeam::TARGETS}) : 0;
  const qVec3 start = *b->start, dir = *b->direction;
  if (count == 0) {
    // With nothing to chain through, the beam goes straight to full range at once, without the
    // growth of a plain beam.
    AddSegment(b, start, qVecAdd(start, qVecScale(dir, d->range)));
    return;
  }
  if (count == 1) {
    const qVec3 target = b->targets[0];
    // One target gets a bent beam: the midpoint moves by up to a tenth of half the distance. For a
    // target 10 away, half is 5 and the bend is at most 0.5 on each axis.
    const float half = 0.5f * qVecLength(qVecSub(target, start));
    const qVec3 mid = Jitter(qVecScale(qVecAdd(start, target), 0.5f), 0.1f * half);
    AddSegment(b, start, mid);
    AddSegment(b, mid, target);
    return;
  }
  qVec3 points[qWepBeam::TARGETS];
  float along[qWepBeam::TARGETS];
  for (int i = 0; i < count; ++i) {
    int at = i;
    const float a = qVecDot(qVecSub(b->targets[i], start), dir);
    // Insertion sort by distance along the beam. The strict comparison keeps equally distant
    // points in the shooter's order.
    for (; at > 0 && along[at - 1] > a; --at) points[at] = points[at - 1], along[at] = along[at - 1];
    points[at] = b->targets[i];
    along[at] = a;
  }
  qVec3 from = start;
  for (int i = 0; i < count && i < qWepBeam::CHAINED; ++i) {
    const qVec3 to = Jitter(points[i], 0.5f);
    AddSegment(b, from, to);
    from = to;
  }
}

// Ray-tests the segments in turn, with the shooter out of the test; the
// chain ends at the first hit, its segment cut there. The distance along the
// beam to the hit, or a negative value without one.
float TestSegments(qWepBeam* b, dClsDIHit* hit) {
  // Remembers whether the shooter could be hit, so that the restore after the loop does not switch
  // on a surface that was off before.
  const bool surface = b->shooter && (b->shooter->flags & dwFlag::intersection);
  if (surface) dwNodeSetIntersectSurface(b->shooter, 0);
  float along = 0.0f, found = -1.0f;
  for (int i = 0; i < b->shown; ++i) {
    qWepBeam::Segment& s = b->segments[i];
    dClsDIResult r;
    const dClsDIHit* h = qwepNearest(s.start, qVecAdd(s.start, qVecScale(s.direction, s.length)), &r);
    if (h) {
      *hit = *h;
      s.length = qVecLength(qVecSub(h->point, s.start));
      // Adds up the segments passed so far: a miss over 4 units and a hit 3 into the next segment
      // give 7, with shown cut to 2.
      found = along + s.length;
      b->shown = i + 1;
      break;
    }
    along += s.length;
  }
  if (surface) dwNodeSetIntersectSurface(b->shooter, 1);
  return found;
}

void PlayImpactSound(const qWepDefinition* d, const dClsDIHit& hit) {
  const qWepEffectBlock& e = d->impact[qwepSoilOf(&hit)];
  qwepPlayOneOf(e.sounds, e.soundCount, &hit.point, 1.0f);
}

// The designator strikes where it has held long enough.
void Designate(qWepBeam* b, float dt, const dClsDIHit* hit) {
  qWepDefinition* d = b->weapon;
  if (!hit) {
    // Losing contact runs the time down at the rate it built up, so a short gap does not start the
    // wait again.
    b->designation = std::max(0.0f, b->designation - dt);
    return;
  }
  b->designation += dt;
  // The field is compared with seconds here. Any hit counts toward the time, wherever along the
  // way it landed.
  if (b->designation < d->detonationDistanceSquared) return;
  b->designation = 0.0f;
  // A temporary projectile gives qwepImpact an owner, a position and a damage scale; it lives only
  // for this call.
  qWepProjectile strike{};
  strike.owner = b->shooter;
  strike.position = hit->point;
  strike.damageScale = 1.0f;
  qwepImpact(d, hit, &strike);
}

void PoseSegments(qWepBeam* b, float opacity) {
  qWepState& s = qwepModule();
  for (int i = 0; i < qWepBeam::SEGMENTS; ++i) {
    qWepBeam::Segment& seg = b->segments[i];
    if (!seg.node) continue;
    if (i >= b->shown) {
      // Slots not used this tick are switched off, or they would keep showing an earlier tick's
      // segment.
      dwNodeSetActive(seg.node, 0);
      continue;
    }
    dwObject3DTranslate(seg.node, seg.start.x, seg.start.y, seg.start.z);
    // A direction of (0, 0, -1) gives no rotation at all, so the model is expected to point along
    // -z, and scaling z by the length stretches it over the segment.
    dwObject3DRotate(seg.node, qMathAsin(seg.direction.y), std::atan2(-seg.direction.x, -seg.direction.z), 0.0f);
    dwObject3DScale(seg.node, b->weapon->beamWidth, b->weapon->beamWidth, seg.length);
    dwObject3DSetOpacity(seg.node, opacity);
    // Joins the world the first time it is shown; after that the node has a parent.
    if (s.world && seg.node->parentCount == 0) dwWorldAddChild(s.world, seg.node);
    dwNodeSetActive(seg.node, 1);
  }
}

void Tick(qWepBeam* b, float dt) {
  qWepDefinition* d = b->weapon;
  b->shown = 0;
  float opacity = 1.0f;
  if (d->flags & qWepFlag::multi_target) {
    ChainSegments(b);
  } else {
    // Closes a share of the remaining gap each tick, so growth slows near the range. With range
    // 100, velocity 2 and dt 0.1 the length goes 0, 20, 36, and it stops once within 0.1 of the
    // range.
    if (d->range - b->length > 0.1f) b->length += dt * (d->range - b->length) * d->velocity;
    b->phase += kFlickerRate * dt;
    // Swings between 0.25 and 0.75.
    opacity = 0.5f + 0.25f * std::sin(b->phase);
    AddSegment(b, *b->start, qVecAdd(*b->start, qVecScale(*b->direction, b->length)));
  }
  dClsDIHit hit{};
  const float distance = TestSegments(b, &hit);
  const bool met = distance >= 0.0f;
  if (d->flags & qWepFlag::designate) {
    Designate(b, dt, met ? &hit : nullptr);
  } else if (met && hit.node && hit.node->hitRecord) {
    // A cosine curve along the beam: 1 at the start, 0.5 at half range, 0 at full range. The
    // damage below also takes dt, so the weapon's figure is a rate per second.
    const float falloff = (std::cos(kPi * distance / d->range) + 1.0f) * 0.5f;
    const float damage = (d->flags & qWepFlag::multi_target) ? d->damage * b->damageValue * dt * std::min(falloff, 0.25f)
                                                             : d->damage * dt * std::max(falloff, 0.25f);
    qwepDeliver(d, b->shooter, *b->start, &hit, damage);
    if (d->flags & qWepFlag::multi_target) PlayImpactSound(d, hit);
  }
  // Comes after the ray test, which may have shortened the last segment and lowered shown.
  PoseSegments(b, opacity);
}

void FreeBeam(qWepBeam* b) {
  for (qWepBeam::Segment& s : b->segments) {
    // Beams whose weapon has no flyout model never get nodes.
    if (!s.node) continue;
    while (s.node->childCount > 0) dwNodeDeleteChild(s.node, s.node->children[0]);
    dwNodeDetach(s.node);
    dwNodeDelete(s.node);
  }
  delete b;
}

}  // namespace

qWepBeam* qWepBeamStart(qWepDefinition* d, dwNode* shooter, const uint8_t* surfaceFilter, const qVec3* start,
                        const qVec3* direction, float damageValue) {
  if (!d || !(d->flags & qWepFlag::beam) || !start || !direction) return nullptr;
  qWepBeam* b = new qWepBeam{};
  b->weapon = d;
  b->shooter = shooter;
  // Without a filter of its own the beam is marked QWEP_NO_FILTER, and qwepBeamTick uses the one
  // it is given.
  if (surfaceFilter) std::memcpy(b->surfaceFilter, surfaceFilter, 4);
  else b->surfaceFilter[0] = QWEP_NO_FILTER;
  b->start = start;
  b->direction = direction;
  b->damageValue = damageValue;
  if (d->flyout.model)
    for (qWepBeam::Segment& s : b->segments) {
      s.node = dwObject3DNew();
      dwNodeSetDescription(s.node, "Beam segment");
      // Segment nodes are kept out of intersection and altitude tests so that the drawn beam does
      // not get in their way.
      dwNodeSetIntersectSurface(s.node, 0);
      dwNodeSetAltitudeSurface(s.node, 0);
      dwObject3DAddChild(s.node, d->flyout.model);
      dwNodeSetActive(s.node, 0);
    }
  b->next = d->beams;
  d->beams = b;
  return b;
}

void qWepBeamSetTargets(qWepBeam* b, const qVec3* points, const int* count) {
  if (!b) return;
  b->targets = points;
  b->targetCount = count;
}

void qWepBeamStop(qWepBeam* b) {
  if (!b || !b->weapon) return;
  // Walks the links themselves, so removing the first beam needs no special case. A beam that is
  // not in its weapon's list is left alone.
  for (qWepBeam** link = &b->weapon->beams; *link; link = &(*link)->next)
    if (*link == b) {
      *link = b->next;
      FreeBeam(b);
      return;
    }
}

void qwepBeamStopAll(qWepDefinition* d) {
  while (d->beams) {
    qWepBeam* b = d->beams;
    // The head moves on before the beam is freed, because next lies inside it.
    d->beams = b->next;
    FreeBeam(b);
  }
}

void qwepBeamTick(qWepDefinition* d, float dt, const uint8_t filter[4]) {
  // next is read after Tick, so nothing called from a beam's tick may stop that beam.
  for (qWepBeam* b = d->beams; b; b = b->next) {
    dModSetSurfaceFilter(b->surfaceFilter[0] == QWEP_NO_FILTER ? filter : b->surfaceFilter);
    Tick(b, dt);
  }
}

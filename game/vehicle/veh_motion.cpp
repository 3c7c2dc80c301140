// Ground, helicopter, ship and path motion.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "ai.h"
#include "hud.h"
#include "qClass.h"
#include "qMath.h"
#include "qModel.h"
#include "vehicle.h"

namespace {

constexpr float kTwoPi = 6.28318531f;

inline bool SignBit(float x) { return std::signbit(x); }

// Brings the heading back by one turn only, so a step must never add more than a full turn. Values
// between minus and plus two pi stay as they are, and the same direction can therefore be held as
// two different numbers, such as 1 and 1 - 6.283.
void WrapHeading(float* h) {
  if (*h < -kTwoPi) *h += kTwoPi;
  else if (*h > kTwoPi) *h -= kTwoPi;
}

void RotationFromAngles(CVehicle* v) {
  // The translation is set aside because the whole matrix is handed over to be rebuilt; position
  // must survive a change of angles.
  const qVec3 t = v->matrix.t;
  qMtxFromEuler(&v->matrix, v->angles.pitch, v->angles.yaw, v->angles.roll);
  v->matrix.t = t;
}

// The yaw rate lives in steering.y and carries over between frames. Steering against the current
// turn first drops the rate to zero, so the vehicle answers at once instead of unwinding the old
// turn; with the stick centred the rate is only damped.
void UpdateTurnRate(CVehicle* v, float dt) {
  float& w = v->steering.y;
  if (v->rollStick != 0.0f) {
    if (SignBit(w) != SignBit(v->rollInput)) w = 0.0f;
    w = std::clamp(w + v->turns[0] * dt * v->rollInput, -v->turnLimit, v->turnLimit);
  } else {
    w *= qMathExpNeg(v->turnDamping * dt);
  }
}

// A ground vehicle or a ship turns at its steering's yaw rate, this frame's
// steering and angles kept as the last ones, and faces its new heading.
void TurnAtSteeringRate(CVehicle* v, float dt) {
  v->prevSteering = v->steering;
  v->angles.yaw += v->steering.y * dt;
  WrapHeading(&v->angles.yaw);
  v->prevAngles = v->angles;
  RotationFromAngles(v);
  v->UpdateHeading();
}

// Demand and speed have opposite signs: a positive shapedSpeed drives speed negative, which is
// forward. Once a skid has begun, VehSkidStep replaces this whole step until it clears the flag.
void UpdateSpeed(CVehicle* v, float dt) {
  if (v->skidding) {
    VehSkidStep(v, dt);
    return;
  }
  if (v->speedDemand != 0.0f) {
    // Equal signs mean the demand opposes the present motion, so damping is added to the drive to
    // brake harder.
    if (SignBit(v->speed) == SignBit(v->shapedSpeed)) v->speed *= qMathExpNeg(v->rateDamping[1] * dt);
    // The stick scales the limit too: with shapedSpeed 0.5 and speedLimit 10, speed is held within
    // -5 to 5.
    const float limit = std::fabs(v->shapedSpeed) * v->speedLimit;
    v->speed = std::clamp(v->speed - v->rates[0] * dt * v->shapedSpeed, -limit, limit);
  } else {
    v->speed *= qMathExpNeg(v->rateDamping[1] * dt);
  }
  // Only the vehicle VehFirst returns can start to slip here; for the others a leftover side speed
  // just decays. The call may set skidding, which takes effect in the next frame.
  const float a = v == VehFirst() ? VehLateralSlip(v, dt) : 0.0f;
  if (a != 0.0f) {
    const float n = v->sideSpeed + a * dt;
    // A side speed that would change sign stops at zero, since friction can end a slide but not
    // reverse it.
    v->sideSpeed = v->sideSpeed == 0.0f || SignBit(n) == SignBit(v->sideSpeed) ? n : 0.0f;
  } else if (v->sideSpeed != 0.0f) {
    v->sideSpeed *= qMathExpNeg(v->rateDamping[0] * dt);
  }
  VehZeroSmallSpeed(&v->sideSpeed, dt);
}

// Moves along the level forward vector by `speed` and sideways by `sideSpeed`.
void GroundVelocity(CVehicle* v, float dt) {
  const qVec3 lf = v->levelForward;
  // Forward motion is a negative speed: with levelForward (0, 0, -1) and speed -5, the velocity's
  // z is -5. The side axis is (-lf.z, lf.x), the one VehSkidStep projects onto when it reads the
  // speeds back. Height is not moved here.
  v->velocity = {-v->speed * lf.x - v->sideSpeed * lf.z, v->groundVerticalSpeed,
                 -v->speed * lf.z + v->sideSpeed * lf.x};
  v->position.x += v->velocity.x * dt;
  v->position.z += v->velocity.z * dt;
  v->groundVelocity = v->velocity;
}

void PlaceNode(CVehicle* v) {
  if (!v->modelNode) return;
  // The node's old matrix has to be read before it is overwritten, because VehRestoreHeight falls
  // back to its height.
  if (const qMtx3x4* m = dwObject3DGetMatrix(v->modelNode)) v->prevNodeMatrix = *m;
  dwObject3DSetMatrix(v->modelNode, &v->matrix);
  v->aimPoint = qVecTransform(v->matrix, v->targetOffset);
  // Saved last, so that next frame VehLateralSlip can measure how far the heading turned between
  // the two frames.
  v->prevLevelForward = v->levelForward;
}

}  // namespace

// ---------------------------------------------------------------------------
// Side slip.

namespace {
float SignOf(float x) { return x < 0.0f ? -1.0f : 1.0f; }
}  // namespace

// Sums the pull of a sideways tilt and the outward push of turning at speed, then takes friction
// off. At rest sideways, friction[0] is a threshold: a pull of 2 against 3 gives 0, while -5 gives
// -2 and starts a skid. Once sliding, friction[1] works against the direction of the slide.
float VehLateralSlip(CVehicle* v, float dt) {
  // The turn term divides by dt, so a paused frame must leave before it.
  if (dt < 1e-7f) return 0.0f;
  const qVec3& lf = v->levelForward;
  const qVec3& plf = v->prevLevelForward;
  const float a = -0.98f * v->matrix.r0.y - v->speed * (lf.x * plf.z - lf.z * plf.x) / dt;
  if (v->sideSpeed == 0.0f) {
    if (std::fabs(a) <= v->friction[0]) return 0.0f;
    v->skidding = 1;
    return a - SignOf(a) * v->friction[0];
  }
  return a - SignOf(v->sideSpeed) * v->friction[1];
}

void VehSkidStep(CVehicle* v, float dt) {
  const qVec3& lf = v->levelForward;
  const float vx = v->velocity.x, vz = v->velocity.z;
  // The world velocity left by the last frame is projected onto the new heading. The body can thus
  // turn while its momentum keeps its direction, and part of the forward speed becomes side speed.
  v->speed = -(lf.x * vx + lf.z * vz);
  v->sideSpeed = lf.x * vz - lf.z * vx;
  v->speed = std::clamp(v->speed - v->rates[0] * v->shapedSpeed * dt, -v->speedLimit, v->speedLimit);
  const float a = VehLateralSlip(v, dt);
  const float n = v->sideSpeed + a * dt;
  // The skid ends when the side speed would cross zero: 0.3 with a change of -0.5 gives -0.2, so
  // it is set to 0 and UpdateSpeed takes over again next frame.
  if (v->sideSpeed != 0.0f && SignBit(n) != SignBit(v->sideSpeed)) {
    v->sideSpeed = 0.0f;
    v->skidding = 0;
  } else {
    v->sideSpeed = n;
  }
}

// ---------------------------------------------------------------------------
// Collisions of ground vehicles.

namespace {

// The vehicle speeds (side, vertical, along) of a world velocity.
void SpeedsFromVelocity(CVehicle* v, const qVec3& w) {
  // Rotating by the negative yaw turns world axes into vehicle axes. At yaw 0, speed equals the
  // world z velocity, so driving towards -z reads as negative, matching GroundVelocity.
  const float t = -v->angles.yaw;
  v->sideSpeed = w.x * std::cos(t) + w.z * std::sin(t);
  v->groundVerticalSpeed = w.y;
  v->speed = w.z * std::cos(t) - w.x * std::sin(t);
}

// One obstacle met by a probe: end is where the probed segment would have finished beyond the hit.
// For world geometry, other is null.
struct Contact {
  qVec3 normal, hit, end;
  CVehicle* other;
};

}  // namespace

void VehSlideAlongWall(CVehicle* v, qVec3 n, qVec3 h, qVec3 e) {
  // A normal without a horizontal part gives no direction to slide in and could not be normalized.
  if (n.x == 0.0f && n.z == 0.0f) return;
  // Taken before the speeds are rewritten below; it scales the new velocity, the spin and the
  // sound.
  const float s = std::sqrt(v->sideSpeed * v->sideSpeed + v->groundVerticalSpeed * v->groundVerticalSpeed +
                            v->speed * v->speed);
  n.y = h.y = e.y = 0.0f;
  qVecNormalizeXZ(&n, &n);
  const qVec3 d{e.x - h.x, 0.0f, e.z - h.z};
  qVec3 r;
  qVecReflect(&n, &d, &r);
  // A point put back exactly onto the wall would start the next probe on its
  // plane and slip through; it is kept a hair in front of it.
  constexpr float kMargin = 0.02f;
  const qVec3 push{h.x + r.x - e.x + n.x * kMargin, 0.0f, h.z + r.z - e.z + n.z * kMargin};
  v->position.x += push.x;
  v->position.z += push.z;
  // SettleOnGround transforms its contact points by this matrix later in the frame, so the push
  // must reach it as well as the position.
  v->matrix.t.x = v->position.x;
  v->matrix.t.z = v->position.z;
  for (int i = 0; i < v->collisionPointCount; ++i) {
    v->collisionPoints[i].x += push.x;
    v->collisionPoints[i].z += push.z;
  }
  qVec3 u{r.x, 0.0f, r.z};
  qVecNormalizeXZ(&u, &u);
  const qVec3 t{u.x - n.x, 0.0f, u.z - n.z};
  const qVec3 su{s * u.x, 0.0f, s * u.z};
  const float along = su.x * t.x + su.z * t.z, across = su.x * n.x + su.z * n.z;
  const float y = v->velocity.y;
  v->velocity = {along * t.x + across * v->collisionDamping[0] * n.x, y,
                 along * t.z + across * v->collisionDamping[0] * n.z};
  // UpdateSpeed continues from these stored speeds next frame, so without this the vehicle would
  // drive on as if nothing had been hit.
  SpeedsFromVelocity(v, v->velocity);
  const float sign = su.x * d.z - su.z * d.x < 0.0f ? -1.0f : 1.0f;
  // The heading has already been turned for this frame, so the spin shows from the next one on.
  v->steering.y += sign * s * v->collisionDamping[1];
  if (v->state == VEH_STATE_PLAYER && v->rates[1] != 0.0f) VehPlaySound(v, 2, s / v->rates[1]);
}

// Upward speeds are turned downward, for the body and each contact point, so the vehicle does not
// rise into the ceiling again. Heights go back to those of the last placed frame, while horizontal
// motion is kept.
void VehRestoreHeight(CVehicle* v) {
  if (v->velocity.y > 0.0f) v->velocity.y = -v->velocity.y;
  for (float& vs : v->contactVerticalSpeeds)
    if (vs > 0.0f) vs = -vs;
  v->position.y = v->matrix.t.y = v->prevNodeMatrix.t.y;
  for (int i = 0; i < v->collisionPointCount; ++i) v->collisionPoints[i].y = v->prevCollisionPoints[i].y;
}

namespace {

// Files what a segment meets: other vehicles, ceilings and walls (floors are
// what a vehicle stands on); true when it met any.
bool ClassifySegment(const CVehicle* v, const qVec3& from, const qVec3& to, std::vector<Contact>* others,
                     std::vector<Contact>* ceilings, std::vector<Contact>* walls) {
  dClsDIResult r;
  VehSegmentQuery(v, from, to, &r);
  bool any = false;
  for (int k = 0; k < r.count; ++k) {
    const dClsDIHit& hit = r.hits[k];
    // The order of the tests matters. Vehicles come first so that their sides and roofs are not
    // filed as walls or ceilings, and v itself is skipped. Ceilings come before walls because
    // their normals pass the wall test too: y of -0.95 is a ceiling, 0.5 a wall, and 0.8, a slope
    // under about 45 degrees, a floor.
    Contact c{hit.normal, hit.point, to, VehFindByNode(hit.node)};
    if (c.other && c.other != v) others->push_back(c), any = true;
    else if (c.other) continue;
    else if (hit.normal.y < -0.9f) ceilings->push_back(c), any = true;
    else if (hit.normal.y < 0.71f) walls->push_back(c), any = true;
  }
  return any;
}

// Probes the flagged collision points' motion; false when nothing was met.
bool GatherContacts(CVehicle* v, std::vector<Contact>* others, std::vector<Contact>* ceilings,
                    std::vector<Contact>* walls) {
  bool flags[VEH_MAX_COLLISION] = {};
  const int count = std::min(v->collisionPointCount, 12);
  auto flag = [&](std::initializer_list<int> list) {
    for (int i : list)
      if (i < count) flags[i] = true;
  };
  // When turning outweighs driving, the ends of the body swing sideways, so points at both ends
  // are probed whatever the direction of travel.
  if (std::fabs(v->speed) < 3.3f * std::fabs(v->steering.y)) flag({0, 2, 3, 4, 5});
  if (v->sideSpeed * v->sideSpeed + v->groundVerticalSpeed * v->groundVerticalSpeed + v->speed * v->speed > 0.01f) {
    // Negative speed is forward, so points 0 to 2 lead when driving ahead and 3 and 5 when
    // reversing.
    if (v->speed < 0.0f) flag({0, 1, 2});
    else flag({3, 5});
    if (v->sideSpeed > 1.0f) flag({6, 7, 8});
    else if (v->sideSpeed < -1.0f) flag({9, 10, 11});
    flag({4});
  }
  bool any = false;
  for (int i = 0; i < count; ++i)
    if (flags[i] && ClassifySegment(v, v->prevCollisionPoints[i], v->collisionPoints[i], others, ceilings, walls))
      any = true;
  v->groundClear = !any;
  return any;
}

// The struck vehicle gains v's velocity scaled by the mass factor and turned into its own axes,
// and moves by it in its own update. This has to happen before the slide, which changes v's
// velocity.
void PushVehicle(CVehicle* v, const Contact& c) {
  CVehicle* o = c.other;
  const float k = o->recMass * v->mass;
  const qVec3 w{v->velocity.x * k, v->velocity.y * k, v->velocity.z * k};
  const float t = -o->angles.yaw;
  o->sideSpeed += w.x * std::cos(t) + w.z * std::sin(t);
  o->groundVerticalSpeed += w.y;
  o->speed += w.z * std::cos(t) - w.x * std::sin(t);
  VehSlideAlongWall(v, c.normal, c.hit, c.end);
}

void ResolveCollisions(CVehicle* v) {
  std::vector<Contact> others, ceilings, walls;
  if (!GatherContacts(v, &others, &ceilings, &walls)) return;
  // Only the first vehicle and the first wall filed are answered in a frame, however many points
  // touched something.
  if (!others.empty()) PushVehicle(v, others[0]);
  if (!ceilings.empty()) {
    VehRestoreHeight(v);
    if (v->state == VEH_STATE_PLAYER) VehPlaySound(v, 2, 1.0f);
  }
  if (!walls.empty()) VehSlideAlongWall(v, walls[0].normal, walls[0].hit, walls[0].end);
}

}  // namespace

// ---------------------------------------------------------------------------
// Falling and support of one contact point.

void VehFallToGround(float* y, float* v, float ground, int* falling, float gravity, float dt) {
  // A paused frame moves nothing; the landing speed below would divide by zero.
  if (dt < 1e-7f) return;
  *y += *v * dt;
  // Looks one gravity step ahead. With gravity 10, dt 0.1 and ground 0.5, a height of 1.0 leaves
  // 0.9 and keeps falling, while 0.55 leaves 0.45 and lands. On landing the speed becomes -1 if
  // the point was falling; otherwise it is the rate that follows the ground, here (0.5 - 0.55) /
  // 0.1 = -0.5.
  if (*y - gravity * dt * dt > ground) {
    *v -= gravity * dt;
    *falling = 1;
    return;
  }
  *v = *falling ? -gravity * dt : (ground - *y) / dt;
  *y = ground;
  *falling = 0;
}

// Returns the highest surface no more than step above y: for y 10 and step 4, hits at 3, 12 and 20
// give 12. No hits give 0, and hits that are all too high give -1000. The door, deadly and wet
// outputs are only ever set, never cleared, so the caller initialises them and may gather them
// over several calls.
float VehPickSupport(const dClsDIResult& hits, float y, float step, int* soil, float* water, dwNode** door,
                     int* deadly, int* wet) {
  *soil = 0;
  *water = -2000.0f;
  if (hits.count == 0) return 0.0f;
  float result = -1000.0f;
  for (int i = 0; i < hits.count; ++i) {
    const dClsDIHit& h = hits.hits[i];
    const int s = h.material ? h.material->soil : 0;
    float height = h.point.y;
    if (s == g_veh.soilOpenSesame && s >= 0) *door = h.node;
    // A surface acts on the vehicle only when the point is less than 0.5 above it. A negative soil
    // id matches nothing.
    if (s == g_veh.soilDeath && s >= 0 && height + 0.5f > y) *deadly = 1;
    if (s == 1 && height + 0.5f > y) *wet = 1;
    *soil = s;
    if (s == 1) {
      // Water carries a vehicle 0.3 below its surface, so a hit at 5 supports at 4.7.
      height -= 0.3f;
      *water = height;
    }
    if (height > result && height <= y + step) result = height;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Ground vehicles.

namespace {

void SettleOnGround(CVehicle* v, float dt) {
  const int n = std::min(v->contactPointCount, 4);
  if (n < 4 || !g_veh.world) {
    // Without its four contact points a ground vehicle keeps its height.
    v->airborne = 0;
    return;
  }
  float support[4];
  int bridge = 0, deadly = 0, wet = 0;
  dwNode* door = nullptr;
  dwNode* own = v->modelNode;
  const bool was = own && (own->flags & dwFlag::altitude_surface);
  // The vehicle's own model must not answer the probes, or it would stand on itself. The flag is
  // put back after the loop only if it was set before.
  if (was) dwNodeSetAltitudeSurface(own, 0);
  for (int i = 0; i < 4; ++i) {
    qVec3 w = qVecTransform(v->matrix, v->contactPoints[i]);
    w.y += v->velocity.y * dt;
    v->contactPointsWorld[i] = w;
    dClsDIResult r;
    const qVec3 probe{w.x, w.y + 0.5f, w.z};
    dClsDIAltitude(g_veh.world, &r, &probe);
    int soil;
    float water;
    support[i] = VehPickSupport(r, w.y, 4.0f, &soil, &water, &door, &deadly, &wet);
    if (soil == g_veh.soilBridge && soil >= 0) ++bridge;
  }
  if (was) dwNodeSetAltitudeSurface(own, 1);
  const bool onBridge = bridge > 1;
  // Two contact points on a bridge cut both limits to a fifth, so 10 becomes 2. Speed and turn
  // rate were already updated this frame, so the new limits apply from the next.
  v->speedLimit = onBridge ? 0.2f * v->rates[1] : v->rates[1];
  v->turnLimit = onBridge ? 0.2f * v->turns[1] : v->turns[1];
  if (deadly && v->state != VEH_STATE_DEAD) v->OnDestroyed();
  if (wet && v->state != VEH_STATE_DEAD) {
    // Half the full health goes per unit of time, so a vehicle at full health lasts two units in
    // water.
    v->health -= v->maxHealth * dt * 0.5f;
    if (v->health <= 0.0f) {
      v->health = 0.0f;
      v->OnDestroyed();
    }
  }
  // Three points define a plane, so the one with the lowest support is left hanging. Supports 1.0,
  // 1.2, 0.4 and 1.1 drop point 2 and rest on 0, 1 and 3.
  int lowest = 0;
  for (int i = 1; i < 4; ++i)
    if (support[i] < support[lowest]) lowest = i;
  int rest[3], k = 0;
  for (int i = 0; i < 4; ++i)
    if (i != lowest) rest[k++] = i;
  bool allFalling = true;
  for (int i : rest) {
    float y = v->contactPointsWorld[i].y, vs = v->contactVerticalSpeeds[i];
    VehFallToGround(&y, &vs, support[i], &v->contactFalling[i], v->gravity, dt);
    v->contactPointsWorld[i].y = y;
    CamApproach(&v->contactVerticalSpeeds[i], vs, 3.0f);
    allFalling = allFalling && v->contactFalling[i];
  }
  // Compares last frame's airborne flag with this frame's result, so it must run before the flag
  // is overwritten.
  if (v->airborne && !allFalling) {
    const float landing = v->contactVerticalSpeeds[rest[0]];
    if (v->state == VEH_STATE_PLAYER) VehPlaySound(v, 3, 0.1f * std::fabs(landing));
    else if (landing < -0.5f && v->netId != -1) AiRouteRejoin(v);
  }
  v->airborne = allFalling;
  // The resting point with the smallest vertical speed sets the body's, so one wheel dropping off
  // an edge does not pull the whole vehicle down.
  int anchor = rest[0];
  for (int i : rest)
    if (std::fabs(v->contactVerticalSpeeds[i]) < std::fabs(v->contactVerticalSpeeds[anchor])) anchor = i;
  v->velocity.y = v->contactVerticalSpeeds[anchor];
  float pitchTarget = 0.0f;
  if (v->airborne) pitchTarget = -0.7f;
  CamApproach(&v->steering.x, pitchTarget, v->aDamping);
  // The body rests on the plane of the three resting points.
  qVec3 normal;
  qVecTriangleNormal(&v->contactPointsWorld[rest[0]], &v->contactPointsWorld[rest[2]],
                     &v->contactPointsWorld[rest[1]], &normal);
  // Which point was dropped changes the winding of the triangle, so the normal is flipped to face
  // up.
  if (normal.y < 0.0f) normal = qVecScale(normal, -1.0f);
  const qVec3& p0 = v->contactPointsWorld[rest[0]];
  const qVec3 c0 = v->contactPoints[rest[0]];
  // On a nearly vertical plane a height is meaningless; position and up vector then stay as they
  // were.
  if (normal.y > 1e-4f) {
    qVec3 onPlane = v->position;
    VehHeightOnPlane(&onPlane, p0, normal);
    v->position.y = onPlane.y - c0.y;
    v->up = normal;
    v->DeriveForwardVector();
  }
  if (v->airborne) {
    v->angles.pitch += v->steering.x * dt;
  } else {
    const float h = v->angles.yaw;
    // The ground normal is turned into the vehicle's heading, so its z part gives the pitch and
    // its x part the roll: a local z of 0.5 pitches by about 0.524 radians. The clamps keep
    // rounding from pushing asin out of its domain.
    const qVec3 local{normal.x * std::cos(-h) + normal.z * std::sin(-h), normal.y,
                      normal.z * std::cos(-h) - normal.x * std::sin(-h)};
    v->angles.pitch = std::asin(std::clamp(local.z, -1.0f, 1.0f));
    v->angles.roll = std::asin(std::clamp(-local.x, -1.0f, 1.0f));
  }
  if (v->airborne) {
    // In the air tilt stops at 30 degrees, and the turning rate is cleared so it does not keep
    // pressing against the limit.
    if (std::fabs(v->angles.pitch) > 0.5236f) v->angles.pitch = std::clamp(v->angles.pitch, -0.5236f, 0.5236f), v->steering.x = 0;
    if (std::fabs(v->angles.roll) > 0.5236f) v->angles.roll = std::clamp(v->angles.roll, -0.5236f, 0.5236f), v->steering.z = 0;
  }
}

}  // namespace

// The order carries the frame: turn, set speeds, move, resolve hits, then settle on the ground.
// Until SettleOnGround runs, airborne still holds last frame's answer; while it is set, stick and
// throttle have no effect and the speeds only decay.
void CVehicle::UpdateTank() {
  const float dt = g_veh.step;
  if (airborne) steering.y *= qMathExpNeg(dt);
  else UpdateTurnRate(this, dt);
  TurnAtSteeringRate(this, dt);
  if (airborne) sideSpeed *= qMathExpNeg(0.5f * dt), speed *= qMathExpNeg(0.5f * dt);
  else UpdateSpeed(this, dt);
  GroundVelocity(this, dt);
  matrix.t = position;
  for (int i = 0; i < collisionPointCount; ++i) collisionPoints[i] = qVecTransform(matrix, collisionPointsLocal[i]);
  ResolveCollisions(this);
  SettleOnGround(this, dt);
  if (shadowNode) dwNodeSetActive(shadowNode, !airborne);
  // Settling changed height, pitch and roll, so the matrix is rebuilt before the collision points
  // are taken from it. They are also stored as the previous points, so the next probe starts from
  // the resolved pose.
  RotationFromAngles(this);
  matrix.t = position;
  for (int i = 0; i < collisionPointCount; ++i) prevCollisionPoints[i] = collisionPoints[i] = qVecTransform(matrix, collisionPointsLocal[i]);
  PlaceNode(this);
}

// ---------------------------------------------------------------------------
// Helicopters.

float VehHeliAuthority(float y, float ceiling) {
  // Authority falls evenly from 1 at height 0 to 0.15 at the ceiling and stays there above it:
  // halfway up it is 0.575. Without a positive ceiling there is no loss, and no division by zero.
  if (!(ceiling > 0.0f)) return 1.0f;
  if (y >= ceiling) return 0.15f;
  return y > 0.0f ? 1.0f - 0.85f * y / ceiling : 1.0f;
}

void CVehicle::UpdateHeli() {
  const float dt = g_veh.step;
  const float f = VehHeliAuthority(position.y, flightCeiling);
  float& w = prevSteering.y;
  if (rollStick != 0.0f) {
    // Unlike a ground vehicle, a helicopter steered the other way sheds its old turn gradually.
    if (SignBit(w) != SignBit(rollInput)) w *= qMathExpNeg(turnDamping * dt);
    w = std::clamp(w + turns[0] * f * rollInput * dt, -turns[1], turns[1]);
  } else {
    w *= qMathExpNeg(turnDamping * dt);
  }
  float& g = steering.x;
  g += 2.5f * f * dt * (shapedClimb - g);
  if (speedDemand != 0.0f) {
    if (SignBit(speed) == SignBit(shapedSpeed)) speed *= qMathExpNeg(rateDamping[1] * dt);
    const float limit = std::fabs(shapedSpeed) * speedLimit;
    speed = std::clamp(speed - rates[0] * f * shapedSpeed * dt, -limit, limit);
  } else {
    speed *= qMathExpNeg(rateDamping[1] * dt);
  }
  angles.yaw += w * dt;
  WrapHeading(&angles.yaw);
  // The body banks towards an angle set by speed times yaw rate: speed -10 and rate 0.5 aim for a
  // roll of 0.5.
  angles.roll += 2.5f * dt * (-0.1f * speed * w - angles.roll);
  const float h = angles.yaw;
  // steering.x serves as the climb angle. With forward speed -10 and an angle of 0.1, the vertical
  // speed is about +1.
  velocity = {std::sin(h) * std::cos(g) * speed, -speed * std::sin(g), std::cos(g) * std::cos(h) * speed};
  const float horizontal = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  // Pitch follows the velocity reached, not the stick. In level flight at full speed it is -atan(1
  // / 1.5), about -0.59 radians; flying backwards flips its sign.
  float pitch = -std::atan2(horizontal, velocity.y + 1.5f * rates[1]);
  if (speed > 0.0f) pitch = std::fabs(pitch);
  angles.pitch = pitch;
  RotationFromAngles(this);
  UpdateHeading();
  speedLimit = rates[1];
  turnLimit = turns[1];
  VehZeroSmallVelocity(&velocity, dt);
  qVec3 motion = qVecScale(velocity, dt);
  const bool hit = SweepCollision(&motion, nullptr);
  // The sweep receives the motion by address, so what it leaves there is what gets applied.
  position = qVecAdd(position, motion);
  matrix.t = position;
  PlaceNode(this);
  if (hit && !invulnerable) OnDestroyed();
}

// ---------------------------------------------------------------------------
// Ships and planes.

void CVehicle::UpdateShip() {
  const float dt = g_veh.step;
  UpdateTurnRate(this, dt);
  TurnAtSteeringRate(this, dt);
  speedLimit = rates[1];
  UpdateSpeed(this, dt);
  GroundVelocity(this, dt);
  matrix.t = position;
  for (int i = 0; i < collisionPointCount; ++i) collisionPoints[i] = qVecTransform(matrix, collisionPointsLocal[i]);
  // Ships probe nothing on the way, so the flag is simply set. GroundVelocity moves only x and z,
  // so the height stays as well.
  groundClear = 1;
  // Upright on the heading: ships keep level whatever the sea does.
  turnLimit = turns[1];
  angles.pitch = angles.roll = 0.0f;
  RotationFromAngles(this);
  matrix.t = position;
  PlaceNode(this);
}

// ---------------------------------------------------------------------------
// Paths.

void CVehicle::FollowPath() {
  const VehPath* path = VehPathOf(this);
  const float dt = g_veh.step;
  // pathIndex is the start of the current leg, so a following point must exist; this check keeps
  // the later reads inside the path.
  if (!path || path->count < 2 || pathIndex + 1 >= path->count) {
    onPath = 0;
    return;
  }
  const bool aircraft = mode == VEH_JET || mode == VEH_WINGMAN;
  const bool lastLeg = pathIndex + 2 == path->count;
  const qVec3 from = path->points[pathIndex];
  qVec3 aim = path->points[pathIndex + 1];
  if (aircraft && lastLeg) {
    qVec3 d{aim.x - from.x, 0, aim.z - from.z};
    d.Normalize();
    // On its last leg an aircraft aims 35 units from the leg's start, however near the final point
    // lies, and the leg counts as done at that distance.
    aim = {from.x + d.x * 35.0f, aim.y, from.z + d.z * 35.0f};
  }
  if (aircraft) {
    if (lastLeg) speed += 1.512042f * dt;
    else speed = 1.5432f;
  } else if (speed <= 0.0f) {
    speed = rates[1] * 0.5f;
  }
  const float want = std::atan2(-(aim.x - position.x), -(aim.z - position.z));
  // The error is wrapped to the shorter way round: wanting 3 at yaw -3 gives 6, which becomes
  // about -0.28.
  float e = want - angles.yaw;
  while (e > 3.14159265f) e -= kTwoPi;
  while (e < -3.14159265f) e += kTwoPi;
  // The turn saturates at an error of 60 degrees, and forward speed shrinks as the turn grows. At
  // 30 degrees off, k is 0.5 and half the speed remains; at 60 or more the vehicle turns on the
  // spot.
  const float k = std::clamp(e * 3.0f / 3.14159265f, -1.0f, 1.0f);
  angles.yaw += k * dt;
  const float forwardSpeed = speed * (1.0f - std::fabs(k));
  // A positive speed moves forward here, whereas GroundVelocity goes forward on a negative one.
  position.x += -std::sin(angles.yaw) * forwardSpeed * dt;
  position.z += -std::cos(angles.yaw) * forwardSpeed * dt;
  velocity = {-std::sin(angles.yaw) * forwardSpeed, 0.0f, -std::cos(angles.yaw) * forwardSpeed};
  RotationFromAngles(this);
  matrix.t = position;
  if (mode == VEH_JET || mode == VEH_WINGMAN || mode == VEH_HELI) {
    qQuatFromEuler(&orientation, angles.yaw, angles.pitch, angles.roll);
  }
  UpdateHeading();
  PlaceNode(this);
  const float dx = path->points[pathIndex + 1].x - position.x, dz = path->points[pathIndex + 1].z - position.z;
  const bool reached = aircraft && lastLeg ? qVecDistXZ(&position, &from) >= 35.0f : dx * dx + dz * dz < 4.0f;
  if (!reached) return;
  ++pathIndex;
  // Aircraft run through all the legs; other vehicles leave the path at the next point they reach,
  // with pathIndex already advanced.
  if (!aircraft || pathIndex + 1 >= path->count) {
    onPath = 0;
    if (aircraft || mode == VEH_HELI) velocity.y += 1.0f;
  }
}

// Runs the same test the collision step uses but discards the contacts, so floors and v itself do
// not count as obstacles.
bool VehSegmentMeetsObstacle(const CVehicle* v, const qVec3& from, const qVec3& to) {
  std::vector<Contact> others, ceilings, walls;
  return ClassifySegment(v, from, to, &others, &ceilings, &walls);
}

// The jet flight model: standard atmosphere, thrust, lift and drag, the flight
// step of jets and wingmen, the ground roll, the catapult and the touchdown.
#include <algorithm>
#include <cmath>

#include "frontend.h"
#include "hud.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "qClass.h"
#include "qMath.h"
#include "qModel.h"
#include "qSound.h"
#include "qUtil.h"
#include "vehicle.h"

CAtmosphere g_atmosphere = {1116.0f, 0.002377f, 1.0f};

namespace {

const CVehicle* s_aero = nullptr;   // the vehicle whose jet parameters the coefficients read

inline qVec3 Add(qVec3 a, qVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qVec3 Sub(qVec3 a, qVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qVec3 Mul(qVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(qVec3 a, qVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Len(qVec3 a) { return std::sqrt(Dot(a, a)); }
inline float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The rotation vector (axis times angle) of the shortest rotation from a to b (unit vectors).
qVec3 RotationBetween(qVec3 a, qVec3 b) {
  qQuat q;
  qQuatFromTwoVecs(&a, &b, &q);
  qVec3 half;
  qQuatToRotVec(&q, &half);
  return Mul(half, 2.0f);
}

qVec3 Nose(const CVehicle* v) { return Mul(v->matrix.r2, -1.0f); }

const CJetParams& Jet() { return s_aero ? s_aero->jet : kJetDefaults; }

}  // namespace

// ---------------------------------------------------------------------------
// Atmosphere and coefficients.

void CAtmosphere::Update(float h) {
  const float scale = VehAltitudeScale();
  h = h > 0.0f ? h * (h / scale + 1.0f) : 0.0f;
  float ratio;
  if (h > 36000.0f) {
    temperatureRatio = 0.7348f;
    h = std::min(h, 90000.0f);
    ratio = (94186.0f - h) / (6.746f * h - 48262.0f);
  } else {
    temperatureRatio = 1.0f - 7.237e-6f * h;
    const float t2 = temperatureRatio * temperatureRatio;
    ratio = t2 * t2;
  }
  density = 0.002377f * ratio;
  speedOfSound = 558.0f * (1.0f + temperatureRatio);
}

float CAtmosphere::ThrustCoefficient(float m) const {
  float c, p;
  if (m < 1.2f) {
    m = std::max(m, 0.1f);
    c = 0.12f - m * 0.0166667f;
    p = 1.41f * m;
  } else {
    c = 0.085f + 0.0125f * m;
    p = 1.41f;
  }
  const float effective = m >= 0.7f ? m : 0.112f + 0.84f * m;
  return c * DynamicPressure(speedOfSound * effective) / (m * std::pow(1.33f * temperatureRatio, p));
}

bool CAtmosphere::OverSpeedLimit(float m, float q) const {
  const CJetParams& j = Jet();
  if (m > j.top_mach) return true;
  if (q > j.max_pressure && density > 0.0f) {
    const float s = qMathFastSqrt(2.0f * j.max_pressure / density);
    return m > s / speedOfSound;
  }
  return false;
}

float AeroMaxLift(float m) {
  if (m < 1.2f) return 1.5f - 0.3f * m;
  if (m > 3.0f) return 0.19999999f;
  if (m > 2.0f) return 0.5f - 0.1f * m;
  return 2.1f - 0.9f * m;
}

float AeroLiftCoefficient(float m, float q, float n, float flaps) {
  const CJetParams& j = Jet();
  n = std::clamp(n, -5.0f, 9.0f);
  const float qs = q * j.ref_area;
  // No air (standing still) gives no lift rather than a division by zero.
  float cl = qs > 0.0f ? j.veh_weight * n / qs : 0.0f;
  cl = std::clamp(cl, -1.8f, 1.8f);
  return std::min(cl, (0.5f + 0.7f * flaps) * AeroMaxLift(m));
}

float AeroDragCoefficient(float m, float cl) {
  float cd0;
  if (m < 0.9f) cd0 = 0.021f;
  else if (m < 1.2f) cd0 = 0.08667f * m - 0.057f;
  else if (m < 3.0f) cd0 = 0.05715f - 0.008462f * m;
  else cd0 = 0.031764f;
  float k;
  if (m > 1.4f) k = 2.53f - 0.5f * m;
  else if (m > 0.6f) k = 4.7f - 2.06f * m;
  else k = 3.464f;
  // The supersonic fit reaches zero near Mach 5; keep the divisor positive.
  k = std::max(k, 0.1f);
  const float e = 0.390625f * cl * cl;
  const float r = 1.6f / k;
  return cd0 + e * (e + r * r);
}

float AeroScaleByRefArea(float value) { return value * Jet().ref_area; }

void VehSetCurrentAero(const CVehicle* v) { s_aero = v; }

void VehTurnFadeFactors(float v, float* pitchFade, float* yawFade, float* rollFade, float* rudder) {
  const CPlayerConsts& c = g_playerConsts;
  float f;
  if (v <= c.turnFadeIn) f = 0.0f;
  else if (v >= c.turnFadeOut) f = 1.0f;
  else f = (v - c.turnFadeIn) / (c.turnFadeOut - c.turnFadeIn);
  *pitchFade = *rollFade = f;
  float y;
  if (v <= c.yawFadeIn) y = c.yawLowSpeed;
  else if (v <= c.yawMax) y = c.yawLowSpeed + (1.0f - c.yawLowSpeed) * (v - c.yawFadeIn) / (c.yawMax - c.yawFadeIn);
  else if (v <= c.yawFadeOut) y = 1.0f + (c.yawHighSpeed - 1.0f) * (v - c.yawMax) / (c.yawFadeOut - c.yawMax);
  else y = c.yawHighSpeed;
  *yawFade = y;
  *rudder = v <= c.yawMax ? 1.0f : std::max(y, 0.2f);
}

// ---------------------------------------------------------------------------
// Forces.

float CVehicle::AeroForces(int lift, float n, float b, float c, qVec3* force, float* achievedLoad) {
  VehSetCurrentAero(this);
  const CPlayerConsts& pc = g_playerConsts;
  const float v2 = Dot(velocity, velocity);
  const float v = std::sqrt(v2);
  g_atmosphere.Update(position.y * VEH_FT_PER_UNIT);
  if (IsPlayer()) {
    if (flapsFraction > 0.0f && flapsIntact != 0.0f && !invulnerable &&
        v2 > pc.flapsBreakSpeed / g_atmosphere.density) {
      HudMessage(4108, 3.0f);
      flapsIntact = 0.0f;
    }
    if (gearDownCommanded && v2 > 423.3718f && !gearWarned) {
      HudMessage(4110, 3.0f);
      gearWarned = 1;
    } else if (v2 <= 238.14662f) {
      gearWarned = 0;
    }
  }
  const float q = g_atmosphere.DynamicPressure(v * VEH_FT_PER_UNIT);
  const float mach = v / (g_atmosphere.speedOfSound * 0.03048f);
  g_veh.q = q;
  g_veh.mach = mach;
  g_veh.qS = q * jet.ref_area;

  float thrust = g_atmosphere.ThrustCoefficient(mach) * jet.thrust_factor * throttle * (1.0f + 0.2f * matrix.r2.y);
  if (g_atmosphere.OverSpeedLimit(mach, q)) thrust *= 0.2f;
  thrust = AeroScaleByRefArea(thrust);

  const float flaps = flapsFraction * flapsIntact;
  const float cl = AeroLiftCoefficient(mach, q, n, flaps);
  if (achievedLoad) *achievedLoad = jet.ref_area * cl * c * q / jet.veh_weight;
  const float cd = AeroDragCoefficient(mach, cl);
  float m = 1.0f;
  if (v > 7.716f) {
    const float r = std::min((v - 7.716f) / 7.716f, 1.0f);
    m = 1.0f + r * (gearFraction * pc.gearDrag + flaps * pc.flapsDrag);
  }
  if (speedBrake) m += pc.speedBrakeDrag;
  float drag = cd * m * q * jet.ref_area;
  const float liftForce = cl * q * jet.ref_area;

  *force = {0, 0, 0};
  if (v > 0.1f) {
    if (pc.dragFadeSpeed > 0.0f && v < pc.dragFadeSpeed) {
      const float r = v / pc.dragFadeSpeed;
      drag *= throttleDemand != 0.0f ? r * r : r;
    }
    if (IsPlayer()) {
      if (v <= 30.864f) drag *= pc.dragFactor;
      else if (v < 46.296f) drag *= 1.0f + (46.296f - v) * (pc.dragFactor - 1.0f) / 15.432f;
    }
    *force = Mul(velocity, -drag / v);
  }
  *force = Add(*force, Mul(Nose(this), thrust));
  if (lift) {
    *force = Add(*force, Add(Mul(matrix.r0, liftForce * b), Mul(matrix.r1, liftForce * c)));
    force->y -= jet.veh_weight;
  }
  return liftForce;
}

float CVehicle::LiftLimit() {
  VehSetCurrentAero(this);
  return AeroLiftCoefficient(g_veh.mach, g_veh.q, 9.0f, flapsFraction) * g_veh.q * jet.ref_area;
}

// ---------------------------------------------------------------------------
// Ground.

int VehSegmentQuery(const CVehicle* v, const qVec3& from, const qVec3& to, dClsDIResult* out) {
  if (!g_veh.world) {
    out->count = 0;
    return 1;
  }
  dwNode* own = v ? v->modelNode : nullptr;
  const bool was = own && (own->flags & dwFlag::intersection);
  if (was) dwNodeSetIntersectSurface(own, 0);
  int r = dClsDIIntersectSegment(g_veh.world, out, &from, &to);
  if (was) dwNodeSetIntersectSurface(own, 1);
  return r;
}

namespace {
// The hit nearest the segment's start.
const dClsDIHit* Nearest(const dClsDIResult& r, const qVec3& from) {
  const dClsDIHit* best = nullptr;
  float bestD = 0;
  for (int i = 0; i < r.count; ++i) {
    float d = qVecDistSq(&r.hits[i].point, &from);
    if (!best || d < bestD) best = &r.hits[i], bestD = d;
  }
  return best;
}
int SoilOf(const dClsDIHit& h) { return h.material ? h.material->soil : -1; }
bool NodeOn(const dwNode* n) { return n && (n->flags & dwFlag::active); }
}  // namespace

int CVehicle::ProbeGround() {
  onArrester = onFuryStrip = onHostileGround = 0;
  dClsDIResult r;
  const qVec3 from{position.x, position.y + 0.2f, position.z}, to{position.x, position.y - 0.6f, position.z};
  VehSegmentQuery(this, from, to, &r);
  if (r.count == 0) {
    flightPhase = PHASE_AIRBORNE;
    return flightPhase;
  }
  flightPhase = PHASE_GROUND;
  for (int i = 0; i < r.count; ++i) {
    const int soil = SoilOf(r.hits[i]);
    if (soil < 0) continue;
    if (soil == g_veh.soilArrester && (!g_veh.carrierHealthy || NodeOn(g_veh.carrierHealthy))) {
      qVec3 nose = Nose(this);
      nose.y = 0;
      nose.Normalize();
      if (Dot(nose, g_veh.carrierLandingVector) > 0.93969f) onArrester = 1;
    }
    if (soil == g_veh.soilFuryAirstrip) onFuryStrip = 1, flightPhase = PHASE_RUNWAY;
    if (soil == g_veh.soilAirstrip) flightPhase = PHASE_RUNWAY;
    if (soil == g_veh.soilCarrier) flightPhase = PHASE_CARRIER;
  }
  return flightPhase;
}

void CVehicle::SnapToGround() {
  dwNodeUpdateQueued();
  qVec3 ref = position;
  if (groundLevelNode && modelNode) {
    qVec3 local{0, 0, 0};
    dwNodeGetWorldPosition(groundLevelNode, &local);
    qVec3 base{0, 0, 0};
    dwNodeGetWorldPosition(modelNode, &base);
    const qVec3 d = Sub(local, base);
    // The offset is in the node's old frame; turn it with the present matrix.
    qMtx3x4 inv;
    qMtxInvert(&prevNodeMatrix, &inv, 0);
    const qVec3 body{Dot(d, {inv.r0.x, inv.r1.x, inv.r2.x}), Dot(d, {inv.r0.y, inv.r1.y, inv.r2.y}),
                     Dot(d, {inv.r0.z, inv.r1.z, inv.r2.z})};
    ref = Add(position, Add(Add(Mul(matrix.r0, body.x), Mul(matrix.r1, body.y)), Mul(matrix.r2, body.z)));
  }
  dClsDIResult r;
  const qVec3 from{position.x, position.y + 0.2f, position.z}, to{position.x, position.y - 0.6f, position.z};
  VehSegmentQuery(this, from, to, &r);
  if (const dClsDIHit* h = Nearest(r, from)) position.y += 2.0f * (h->point.y - ref.y) * g_veh.step;
}

void CVehicle::GroundRoll(qVec3* accel, float* steer) {
  const CPlayerConsts& pc = g_playerConsts;
  const float dt = g_veh.step;
  const int before = flightPhase;
  if (ProbeGround() == PHASE_GROUND) {
    if (before == PHASE_RUNWAY) {
      offRunwayX = position.x;
      offRunwayZ = position.z;
      HudMessage(16407, 10.0f);
    } else {
      const float dx = position.x - offRunwayX, dz = position.z - offRunwayZ;
      if (dx * dx + dz * dz > 225.0f) flightPhase = PHASE_AIRBORNE;
    }
  }
  const float input = VehJoystickAxes() >= 4 ? yawInput : rollInput;
  *steer = input * jet.roll_torque * dt * 1.25f;

  qVec3 force;
  const float lift = AeroForces(0, 9.0f, 0.0f, 0.0f, &force, nullptr);
  *accel = {force.x * VEH_GRAVITY / jet.veh_weight, 0.0f, force.z * VEH_GRAVITY / jet.veh_weight};
  if (Dot(*accel, velocity) > 0.0f) *accel = Mul(*accel, pc.takeOffAccelScale);
  const float liftOff = 1.1f * jet.veh_weight;
  if (lift >= liftOff) {
    *steer = 0.0f;
    flightPhase = PHASE_AIRBORNE;
    gearRetractTime = g_veh.time + 10.0f;
  } else {
    SnapToGround();
    const float w = (liftOff - lift) / liftOff;
    *steer *= w * w;
    const float speedB = Len(velocity);
    if (speedB > 0.0f && dt > 0.0f) {
      qVec3 grip = Mul(Sub(Mul(Nose(this), speedB), velocity), 1.0f / dt);
      const float gl = Len(grip);
      if (gl > 0.8f * w) grip = Mul(grip, 0.8f * w / gl);
      accel->x += grip.x;
      accel->z += grip.z;
      if (speedB > 0.5144f && Dot(matrix.r2, velocity) > -0.95f * speedB) {
        OnDestroyed();
        return;
      }
    }
    if (speedB >= 0.10288f || (speedB > 0.0f && throttleDemand == 0.0f)) {
      const float k = throttleDemand != 0.0f ? -0.2f : -0.6f;
      *accel = Add(*accel, Mul(velocity, pc.takeOffAccelScale * w * w * k / speedB));
    }
    accel->y = 0.0f;
  }
  // Attitude on the wheels: the stick lifts the nose a little, the lift scales it in.
  float pitch = std::max(0.0f, (pitchStick * pc.liftOffControlPitch + 1.0f) * pc.liftOffPitch);
  float roll = rollStick * 0.125f;
  if (lift < liftOff) {
    const float s = lift / liftOff;
    pitch *= s;
    roll *= s;
  }
  qQuat target, d, step;
  qQuatFromEuler(&target, qAngYawOfMatrix(&matrix), pitch, roll);
  qQuatMultiplyConj(&target, &orientation, &d);
  qQuatPow(&d, &step, dt);
  qQuatMultiply(&step, &orientation, &orientation);
  qQuatNormalize(&orientation, &orientation);
  BuildMatrix();
  g_veh.hudLoad = 1.0f;
  HudSetGForce(1.0f);
}

void CVehicle::CatapultStep(qVec3* accel) {
  ProbeGround();
  qVec3 force;
  const float lift = AeroForces(0, 9.0f, 0.0f, 0.0f, &force, nullptr);
  force = Add(force, Mul(matrix.r2, -200000.0f));
  *accel = Mul(force, VEH_GRAVITY / jet.veh_weight);
  if (lift >= 1.1f * jet.veh_weight) flightPhase = PHASE_AIRBORNE;
  g_veh.hudLoad = 1.0f;
  HudSetGForce(1.0f);
}

bool CVehicle::CheckTouchdown(float liftMax) {
  if (gearFraction < 1.0f) return false;
  if (!(Dot(velocity, velocity) < 116.69185f) || !(velocity.y > -0.9f)) return false;
  qEuler e;
  qAngFromMatrix(&matrix, &e);
  constexpr float kLimit = 0.3490658503988f;
  if (std::fabs(e.pitch) > kLimit || std::fabs(e.roll) > kLimit) return false;
  ProbeGround();
  if (!(flightPhase == PHASE_CARRIER && onArrester) && liftMax >= jet.veh_weight) {
    flightPhase = PHASE_AIRBORNE;
    return false;
  }
  if (flightPhase == PHASE_GROUND) {
    OnDestroyed();
    return false;
  }
  if (flightPhase == PHASE_AIRBORNE) return false;
  qQuatFromEuler(&orientation, e.yaw, 0.0f, 0.0f);
  BuildMatrix();
  angularMomentum = {0, 0, 0};
  onCatapult = 0;
  landed = 1;
  if (qSndEntry* s = qSndFind("snd_landskid")) qSndPlay(s, 1.0f);
  speedBrake = 0;
  g_veh.brakeLight = 0;
  HudSetBrakeLight(0);
  if (onFuryStrip && !furyVariant) pendingFuryAnim = 1;
  if (onArrester) pendingCarrierAnim = 1;
  return true;
}

bool CVehicle::SweepCollision(qVec3* motion, dClsDIHit* hit) {
  if (IsPlayer() && flightPhase == PHASE_CARRIER) return false;
  bool found = false;
  for (int i = 0; i < collisionPointCount; ++i) {
    const qVec3& l = collisionPointsLocal[i];
    qVec3 p = Add(Add(Add(Mul(matrix.r0, l.x), Mul(matrix.r1, l.y)), Mul(matrix.r2, l.z)), position);
    collisionPoints[i] = Add(p, *motion);
  }
  for (int i = 0; i < collisionPointCount && !found; ++i) {
    dClsDIResult r;
    VehSegmentQuery(this, prevCollisionPoints[i], collisionPoints[i], &r);
    const dClsDIHit* h = Nearest(r, prevCollisionPoints[i]);
    if (!h) continue;
    if (!invulnerable) *motion = Add(*motion, Sub(h->point, collisionPoints[i]));
    if (hit) *hit = *h;
    found = true;
  }
  for (int i = 0; i < collisionPointCount; ++i) prevCollisionPoints[i] = collisionPoints[i];
  return found;
}

// ---------------------------------------------------------------------------
// The flight step.

void CVehicle::FlyJet(qVec3* accel, qVec3* change, uint8_t* stall, float* rudderFactor) {
  const CPlayerConsts& pc = g_playerConsts;
  const float dt = g_veh.step;
  const bool player = IsPlayer();
  *rudderFactor = 1.0f;
  *accel = {0, 0, 0};
  *change = {0, 0, 0};
  *stall = 0;
  const float v = Len(velocity);
  const qVec3 nose = Nose(this), right = matrix.r0, up = matrix.r1, back = matrix.r2;

  if (player && VehAutoGear()) {
    if (gearRetractTime > 0.0f && g_veh.time >= gearRetractTime) {
      gearRetractTime = 0.0f;
      if (gearFraction == 1.0f) VehToggleGear(this);
    } else if (gearFraction == 1.0f && v >= 20.576f && !VehGroundWithin(this, 3.048f)) {
      VehToggleGear(this);
    }
  }

  bool simple = fakeDynamics != 0;
  if (!player && g_veh.player && qVecDistSqXZ(&position, &g_veh.player->position) > 1000000.0f) simple = true;
  if (simple) {
    const float s = jet.fd_speed * throttle + (player ? 0.0f : 5.0f);
    *accel = Sub(Mul(nose, s), velocity);
  }

  float load = 0.0f, liftMax = 0.0f;
  if (!simple) {
    float n = 0.0f, b = 0.7f, c = 0.7f;
    if (v > 2.4384f) {
      qVec3 desired = Mul(nose, v);
      if (player) {
        const float cosA = Dot(nose, velocity) / v;
        if (cosA >= pc.liftAOAs[0]) {
          desired = velocity;
        } else if (cosA > pc.liftAOAs[1]) {
          const float p = (pc.liftAOAs[0] - cosA) / (pc.liftAOAs[0] - pc.liftAOAs[1]);
          desired = Add(Mul(nose, p * v), Mul(velocity, 1.0f - p));
        }
      }
      qVec3 a = Mul(Sub(desired, velocity), pc.liftAccelRate);
      a.y += VEH_GRAVITY;
      b = Dot(a, right);
      c = Dot(a, up);
      if (b == 0.0f && c == 0.0f) {
        b = c = 0.7f;
      } else {
        const float l = qMathFastSqrt(b * b + c * c);
        b /= l;
        c /= l;
        n = l * 1.01833f;
      }
    }
    qVec3 force;
    AeroForces(1, n, b, c, &force, &load);
    *accel = Mul(force, VEH_GRAVITY / jet.veh_weight);
    liftMax = LiftLimit();
    if (player && CheckTouchdown(liftMax)) {
      *accel = {0, 0, 0};
      return;
    }
  }

  if (player) {
    if (fakeDynamics) {
      g_veh.hudLoad = 0.0f;
      g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
    } else {
      g_veh.hudLoad = load;
      HudSetGForce(load);
      if (VehBlackoutOption()) {
        float& bl = g_veh.blackoutLevel;
        float& rl = g_veh.redoutLevel;
        if (load > pc.blackout[0]) bl = std::min(1.0f, bl + dt * pc.blackout[1]), rl = 0.0f;
        else bl = std::max(0.0f, bl - dt * pc.blackout[2]);
        if (load < pc.redout[0]) rl = std::min(1.0f, rl + dt * pc.redout[1]), bl = 0.0f;
        else rl = std::max(0.0f, rl - dt * pc.redout[2]);
      }
    }
  }

  float pitchFade = 1, yawFade = 1, rollFade = 1, auth = 1;
  qVec3 rot{0, 0, 0};
  const qVec3 unitV = v > 0.0f ? Mul(velocity, 1.0f / v) : qVec3{0, 0, 0};
  if (!simple) {
    VehTurnFadeFactors(v, &pitchFade, &yawFade, &rollFade, rudderFactor);
    auth = 0.0f;
    if (v != 0.0f) {
      rot = RotationBetween(nose, unitV);
      const float cosA = Dot(nose, unitV);
      if (cosA > pc.maxAOA) auth = (cosA - pc.maxAOA) / (1.0f - pc.maxAOA);
      float g = 2.0f;
      if (load > pc.highGs[0]) g = (pc.highGs[1] - load) / (pc.highGs[1] - pc.highGs[0]);
      else if (load < pc.lowGs[0] && pc.lowGs[1] != pc.lowGs[0])
        g = (pc.lowGs[1] - load) / (pc.lowGs[1] - pc.lowGs[0]);
      if (g < auth) auth = g;
    }
  }
  if (rollInput != 0.0f) {
    const float t = jet.roll_torque * rollFade * rollInput * dt;
    if (player && !fakeDynamics && v != 0.0f) *change = Add(*change, Mul(unitV, -t));
    else *change = Add(*change, Mul(back, t));
  }
  if (pitchInput != 0.0f) {
    float t = jet.pitch_torque * pitchFade * pitchInput * dt;
    if (Sign(t) != Sign(Dot(rot, right))) t *= auth;
    *change = Add(*change, Mul(right, t));
  }
  if (yawInput != 0.0f) {
    float t = jet.rudder_torque * yawFade * yawInput * dt;
    if (Sign(t) != Sign(Dot(rot, up))) t *= auth;
    *change = Add(*change, Mul(up, t));
  }
  if (!simple) {
    *change = Add(*change, Mul(up, 0.05f * right.y * dt));
    float u = std::fabs(right.y) * 0.125f * dt;
    if (up.y < 0.0f) u -= 0.05f * up.y * dt;
    *change = Add(*change, Mul(right, u));
  }
  if (gearFraction > 0.0f && !fakeDynamics && v > 12.86f) {
    const float k = v > 41.152f ? -0.133f : (v - 12.86f) * -0.0047009755f;
    *change = Add(*change, Mul(right, k * dt * gearFraction));
  }
  if (player && !fakeDynamics && v > 0.0f) *change = Add(*change, Mul(rot, jet.return_rate * dt));
  if (autoLevel && rollInput == 0.0f && pitchInput == 0.0f) {
    qVec3 level = Mul(RotationBetween(up, {0, 1, 0}), jet.level_off_rate * dt);
    if (Dot(level, rot) < 0.0f) level = Mul(level, auth);
    *change = Add(*change, level);
  }
  if (player && !fakeDynamics && !simple && liftMax <= jet.veh_weight) {
    VehStallWarning();
    *stall = 1;
    const qVec3 s = RotationBetween(nose, {0, -1, 0});
    const float ss = Dot(s, s);
    float k = 0.0f;
    const float cs = Dot(*change, s);
    if (cs < 0.0f && ss > 0.0f) k = -cs / ss;
    k += (1.0f - liftMax / jet.veh_weight) * pc.stallMag * dt;
    *change = Add(*change, Mul(s, k));
  }
}

void CVehicle::UpdateJet() {
  const float dt = g_veh.step;
  const bool player = IsPlayer();
  if (player && !fakeDynamics && !VehUnlimitedFuel()) {
    if (fuel <= 0.0f) {
      if (flightPhase == PHASE_CARRIER && !onCatapult) PushLoadoutScreen();
      throttleDemand = throttle = 0.0f;
    } else {
      fuel = std::max(0.0f, fuel - throttle * dt * 5.0f);
    }
  }
  if (throttle < throttleDemand) throttle = std::min(throttleDemand, throttle + 0.5f * dt);
  else if (throttle > throttleDemand) throttle = std::max(throttleDemand, throttle - 0.5f * dt);

  if (player && flightPhase == PHASE_UNKNOWN && ProbeGround() == PHASE_GROUND) flightPhase = PHASE_RUNWAY;
  if (player && !fakeDynamics && landed && !onHostileGround &&
      (flightPhase == PHASE_CARRIER || flightPhase == PHASE_RUNWAY) && Dot(velocity, velocity) < 0.0001f) {
    VehPlaceAtLaunchPoint(this);
    PushLoadoutScreen();
    landed = 0;
  }

  qVec3 accel{0, 0, 0};
  float rudderFactor = 1.0f;
  if (player && flightPhase == PHASE_CARRIER) {
    if (g_veh.carrierHealthy && !NodeOn(g_veh.carrierHealthy)) flightPhase = PHASE_AIRBORNE;
    else if (!onCatapult) {
      velocity = Mul(velocity, qMathExpNeg(1.5f * dt));
      SnapToGround();
    } else {
      CatapultStep(&accel);
    }
    angularVelocity = {0, 0, 0};
  }
  if (player && flightPhase <= PHASE_GROUND) {
    float steer = 0.0f;
    GroundRoll(&accel, &steer);
    if (state == VEH_STATE_DEAD) return;
    steering.y = (steering.y + steer) * qMathExpNeg(jet.ang_momentum_damp * dt);
    angularVelocity = {0, Len(velocity) * steering.y * 0.1f, 0};
  } else if (!player || flightPhase == PHASE_AIRBORNE) {
    qVec3 change;
    uint8_t stall = 0;
    FlyJet(&accel, &change, &stall, &rudderFactor);
    if (state == VEH_STATE_DEAD) return;
    angularMomentum = Mul(Add(angularMomentum, change), qMathExpNeg(jet.ang_momentum_damp * dt));
    const qVec3 l = angularMomentum;
    angularVelocity = {Dot(l, matrix.r0) * jet.rec_moments_inertia[0], Dot(l, matrix.r1) * jet.rec_moments_inertia[1],
                       Dot(l, matrix.r2) * jet.rec_moments_inertia[2]};
    if (player) {
      g_veh.stallLight = stall ? 2 : 0;
      HudSetStallLight(g_veh.stallLight);
      stalled = stall;
    }
  }

  // Body rates to world axes, then one rotation step.
  const qVec3 w = Add(Add(Mul(matrix.r0, angularVelocity.x), Mul(matrix.r1, angularVelocity.y)),
                      Mul(matrix.r2, angularVelocity.z));
  angularVelocity = w;
  const qVec3 half = Mul(w, 0.5f * dt);
  qQuat step;
  qQuatFromRotVec(&half, &step);
  qQuatMultiply(&step, &orientation, &orientation);
  qQuatNormalize(&orientation, &orientation);
  BuildMatrix();
  UpdateHeading();
  speedLimit = rates[1];

  velocity = Add(velocity, Mul(accel, dt));
  if (player && !fakeDynamics && flightPhase != PHASE_AIRBORNE) velocity.y = 0.0f;
  VehZeroSmallVelocity(&velocity, dt);

  qVec3 motion = Mul(velocity, dt);
  dClsDIHit hit{};
  const bool struck = SweepCollision(&motion, &hit);
  position = Add(position, motion);
  matrix.t = position;
  if (modelNode) {
    if (const qMtx3x4* m = dwObject3DGetMatrix(modelNode)) prevNodeMatrix = *m;
  }

  if (player) {
    auto surface = [](float* value, float target) { CamApproach(value, std::clamp(target, -0.5f, 0.5f), 2.0f); };
    surface(&elevatorDeflection[0], -0.5f * pitchStick - 0.15f * rollStick);
    surface(&elevatorDeflection[1], -0.5f * pitchStick + 0.15f * rollStick);
    surface(&aileronDeflection[0], -0.3f * rollStick);
    surface(&aileronDeflection[1], 0.3f * rollStick);
    const float rudder = rudderStick * rudderFactor * -0.5235988f;
    CamApproach(&rudderDeflection[0], rudder, 2.0f);
    CamApproach(&rudderDeflection[1], rudder, 2.0f);
  }
  VehUpdateAircraftParts(this);
  if (modelNode) dwObject3DSetMatrix(modelNode, &matrix);
  aimPoint = Add(Add(Add(Mul(matrix.r0, targetOffset.x), Mul(matrix.r1, targetOffset.y)),
                     Mul(matrix.r2, targetOffset.z)),
                 position);
  prevLevelForward = levelForward;

  if (!(struck && !invulnerable)) {
    if (pendingFuryAnim) VehStartAnim("takefury");
    if (pendingCarrierAnim) VehStartAnim("carrier_land");
  }
  pendingFuryAnim = pendingCarrierAnim = 0;
  if (struck && !invulnerable) OnDestroyed();
}

void CVehicle::OnDestroyed() {
  if (state == VEH_STATE_DEAD) return;
  if (IsPlayer()) {
    g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
    if (!g_veh.multiplayer) MissionStopClock();
    HudMessage(4099, 2.0f);
    StatsSetPilotStatus(0);
  }
  if (this == g_veh.wingman) g_veh.wingman = nullptr;
  if (this == g_veh.viewed) CamSetViewType(5);
  state = VEH_STATE_DEAD;
  if (modelNode) dwNodeSetIntersectBBox(modelNode, 0);
  for (int i = 0; i < 2; ++i)
    if (voices[i]) qSndSetVolume(voices[i], 0.0f);
  if (gearVoice && qSndIsPlaying(gearVoice)) qSndStop(gearVoice);
  gearVoice = nullptr;
  const int kind = mode == VEH_TANK ? 0 : (mode == VEH_SHIP ? 1 : 2);
  StatsCountKill(kind, !IsPlayer() && team > 1, IsPlayer());
}

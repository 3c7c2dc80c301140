// The jet flight model: standard atmosphere, thrust, lift and drag, the flight
// step of jets and wingmen, the ground roll, the catapult and the touchdown.
#include <algorithm>
#include <cmath>

#include "config.h"
#include "hud.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "qClass.h"
#include "qMath.h"
#include "qModel.h"
#include "qSound.h"
#include "qUtil.h"
#include "screens.h"
#include "vehicle.h"
#include "weapon.h"

namespace {
// The standard atmosphere, in feet and slugs.
constexpr float kSeaLevelDensity = 0.002377f;   // slug/ft3
constexpr float kSeaLevelSoundSpeed = 1116.0f;  // ft/s
constexpr float kTropopause = 36000.0f;         // ft: the temperature stays constant above
constexpr float kAtmosphereTop = 90000.0f;      // ft: the air gets no thinner above
}  // namespace

CAtmosphere g_atmosphere = {kSeaLevelSoundSpeed, kSeaLevelDensity, 1.0f};

namespace {

const CVehicle* s_aero = nullptr;   // the vehicle whose jet parameters the coefficients read

// Units: lengths in world units (10 m), speeds in units per second (VEH_KNOT
// per knot), forces in pounds, times in seconds. Some speeds keep the rounded
// values that the model was tuned with, a last bit off the exact conversion.
constexpr float kUnitsPerFoot = 0.03048f;

// Flight step.
constexpr float kGearUpSpeed = 400 * VEH_KNOT;        // automatic gear up at speed...
constexpr float kGearUpClearance = 3.048f;            // ...with no ground within 100 ft below
constexpr float kFullModelRangeSq = 1000.0f * 1000.0f;   // computer jets farther out fly the simple model
constexpr float kSimpleModelExtraSpeed = 5.0f;        // computer jets' speed over the throttle's
constexpr float kMinTurnSpeed = 80 * kUnitsPerFoot;   // 80 ft/s (47.4 kt): slower, no lift is demanded
constexpr float kNoTurnLiftShare = 0.7f;              // lift direction when no turn is demanded
constexpr float kPerGravity = 1.01833f;               // 1 / VEH_GRAVITY: accelerations to g
constexpr float kBankYawGain = 0.05f;                 // coordinated turn: yaw per bank, per second
constexpr float kBankPitchGain = 0.125f;              // coordinated turn: pitch per bank, per second
constexpr float kInvertedPitchGain = 0.05f;           // inverted: the nose falls per second
constexpr float kGearPitchStart = 12.86f;             // 250 kt: lowered gear starts to pitch the nose down
constexpr float kGearPitchFull = 800 * VEH_KNOT;      // 800 kt: the pitch-down is at its most
constexpr float kGearPitchMax = -0.133f;              // angular momentum per second
constexpr float kGearPitchSlope = -0.0047009755f;     // kGearPitchMax over the span between the two speeds
constexpr float kMinLoad = -5.0f, kMaxLoad = 9.0f;    // the load factors the wings are asked for

// Jet step.
constexpr float kFuelBurnRate = 5.0f;                 // fuel per second at full throttle
constexpr float kThrottleRate = 0.5f;                 // throttle travel per second
constexpr float kLandingSiteRangeSq = 250000.0f;    // a landed aircraft belongs to a site this near
constexpr float kAtRestSpeedSq = 0.0001f;             // below this squared speed a landed aircraft stands
constexpr float kDeckBrakeRate = 1.5f;                // per second: a parked aircraft's speed on the deck
constexpr float kSteerYawRate = 0.1f;                 // yaw rate per unit of speed and steering
constexpr float kSurfaceLimit = 0.5f;                 // elevator and aileron travel, radians
constexpr float kRudderLimit = 0.5235988f;            // rudder travel: 30 degrees
constexpr float kSurfaceRate = 2.0f;                  // control surfaces approach their target per second
constexpr float kElevatorPitch = 0.5f, kElevatorRoll = 0.15f, kAileronRoll = 0.3f;   // travel per unit of stick

// Forces.
constexpr float kGearWarnSpeed = 400 * VEH_KNOT;      // gear down above this: the warning
constexpr float kGearWarnResetSpeed = 300 * VEH_KNOT;   // and at or below this it may come again
constexpr float kThrustPitchFactor = 0.2f;            // more thrust nose down, less nose up
constexpr float kOverSpeedThrust = 0.2f;              // share of thrust left beyond the speed limits
constexpr float kDragStartSpeed = 150 * VEH_KNOT;     // gear and flaps drag from here...
constexpr float kDragRampSpeed = 150 * VEH_KNOT;      // ...in full this much faster
constexpr float kMinDragSpeed = 0.1f;                 // below it no drag at all
constexpr float kLowDragSpeed = 600 * VEH_KNOT;       // the player's drag factor in full up to here...
constexpr float kFullDragSpeed = 900 * VEH_KNOT;      // ...and gone from here
constexpr float kDragBlendSpan = 300 * VEH_KNOT;      // kFullDragSpeed - kLowDragSpeed

// Ground.
constexpr float kProbeAbove = 0.2f, kProbeBelow = 0.6f;   // the ground probe's segment around the position
constexpr float kArresterCos = 0.93969f;              // within 20 degrees of the landing direction
constexpr float kSnapRate = 2.0f;                     // height correction toward the ground per second
constexpr float kRunwayExitDistSq = 15.0f * 15.0f;    // off the runway this far: airborne again
constexpr float kSteerGain = 1.25f;                   // nose-wheel steering per unit of roll torque
constexpr float kLiftOffMargin = 1.1f;                // lift over weight that leaves the ground
constexpr float kGearRetractDelay = 10.0f;            // seconds after lift-off
constexpr float kMaxSideGrip = 0.8f;                  // the wheels' side acceleration at full load
constexpr float kSkidSpeed = 10 * VEH_KNOT;           // above it a sideways slide is a crash...
constexpr float kSkidCos = 0.95f;                     // ...past this angle off the nose
constexpr float kRollingSpeed = 2 * VEH_KNOT;         // rolling resistance from this speed
constexpr float kRollingResistance = -0.2f;           // with throttle
constexpr float kBrakingResistance = -0.6f;           // without
constexpr float kWheelRollShare = 0.125f;             // bank on the wheels per unit of stick
constexpr float kCatapultForce = 200000.0f;           // pounds along the nose
constexpr float kTouchdownSpeedSq = 116.69185f;       // (210 kt) squared: landings are slower
constexpr float kTouchdownSink = -0.9f;               // and sink slower than this
constexpr float kTouchdownAttitude = 0.3490658503988f;   // pitch and roll within 20 degrees

inline float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The rotation vector (axis times angle) of the shortest rotation from a to b (unit vectors).
qVec3 RotationBetween(qVec3 a, qVec3 b) {
  qQuat q;
  qQuatFromTwoVecs(&a, &b, &q);
  qVec3 half;
  qQuatToRotVec(&q, &half);
  return qVecScale(half, 2.0f);
}

qVec3 Nose(const CVehicle* v) { return qVecScale(v->matrix.r2, -1.0f); }

const CJetParams& Jet() { return s_aero ? s_aero->jet : kJetDefaults; }

}  // namespace

// ---------------------------------------------------------------------------
// Atmosphere and coefficients.

void CAtmosphere::Update(float h) {
  const float scale = VehAltitudeScale();
  h = h > 0.0f ? h * (h / scale + 1.0f) : 0.0f;
  float ratio;
  if (h > kTropopause) {
    temperatureRatio = 0.7348f;
    h = std::min(h, kAtmosphereTop);
    ratio = (94186.0f - h) / (6.746f * h - 48262.0f);
  } else {
    temperatureRatio = 1.0f - 7.237e-6f * h;
    const float t2 = temperatureRatio * temperatureRatio;
    ratio = t2 * t2;
  }
  density = kSeaLevelDensity * ratio;
  speedOfSound = kSeaLevelSoundSpeed / 2 * (1.0f + temperatureRatio);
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
  n = std::clamp(n, kMinLoad, kMaxLoad);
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

namespace {

// The gear left down too fast: a red line and the horn, once until the speed drops.
void WarnGearOverspeed() {
  constexpr uint32_t kWarningRed = 0x2020FF;
  HudMessageColored(qUtlLocMessage(4110), 3.0f, kWarningRed);
  if (qSndEntry* s = qSndFind("sg_gear_warning")) qSndPlay(s, 1.0f);
}

}  // namespace

float CVehicle::AeroForces(int lift, float n, float b, float c, qVec3* force, float* achievedLoad) {
  VehSetCurrentAero(this);
  const CPlayerConsts& pc = g_playerConsts;
  const float v2 = qVecDot(velocity, velocity);
  const float v = std::sqrt(v2);
  g_atmosphere.Update(position.y * VEH_FT_PER_UNIT);
  if (IsPlayer()) {
    if (flapsFraction > 0.0f && flapsIntact != 0.0f && !invulnerable &&
        v2 > pc.flapsBreakSpeed / g_atmosphere.density) {
      HudMessage(4108, 3.0f);
      flapsIntact = 0.0f;
    }
    if (gearDownCommanded && v2 > kGearWarnSpeed * kGearWarnSpeed && !gearWarned) {
      WarnGearOverspeed();
      gearWarned = 1;
    } else if (v2 <= kGearWarnResetSpeed * kGearWarnResetSpeed) {
      gearWarned = 0;
    }
  }
  const float q = g_atmosphere.DynamicPressure(v * VEH_FT_PER_UNIT);
  const float mach = v / (g_atmosphere.speedOfSound * kUnitsPerFoot);
  g_veh.q = q;
  g_veh.mach = mach;
  g_veh.qS = q * jet.ref_area;

  float thrust =
      g_atmosphere.ThrustCoefficient(mach) * jet.thrust_factor * throttle * (1.0f + kThrustPitchFactor * matrix.r2.y);
  if (g_atmosphere.OverSpeedLimit(mach, q)) thrust *= kOverSpeedThrust;
  thrust = AeroScaleByRefArea(thrust);

  const float flaps = flapsFraction * flapsIntact;
  const float cl = AeroLiftCoefficient(mach, q, n, flaps);
  if (achievedLoad) *achievedLoad = jet.ref_area * cl * c * q / jet.veh_weight;
  const float cd = AeroDragCoefficient(mach, cl);
  float m = 1.0f;
  if (v > kDragStartSpeed) {
    const float r = std::min((v - kDragStartSpeed) / kDragRampSpeed, 1.0f);
    m = 1.0f + r * (gearFraction * pc.gearDrag + flaps * pc.flapsDrag);
  }
  if (speedBrake) m += pc.speedBrakeDrag;
  float drag = cd * m * q * jet.ref_area;
  const float liftForce = cl * q * jet.ref_area;

  *force = {0, 0, 0};
  if (v > kMinDragSpeed) {
    if (pc.dragFadeSpeed > 0.0f && v < pc.dragFadeSpeed) {
      const float r = v / pc.dragFadeSpeed;
      drag *= throttleDemand != 0.0f ? r * r : r;
    }
    if (IsPlayer()) {
      if (v <= kLowDragSpeed) drag *= pc.dragFactor;
      else if (v < kFullDragSpeed) drag *= 1.0f + (kFullDragSpeed - v) * (pc.dragFactor - 1.0f) / kDragBlendSpan;
    }
    *force = qVecScale(velocity, -drag / v);
  }
  *force = qVecAdd(*force, qVecScale(Nose(this), thrust));
  if (lift) {
    *force = qVecAdd(*force, qVecAdd(qVecScale(matrix.r0, liftForce * b), qVecScale(matrix.r1, liftForce * c)));
    force->y -= jet.veh_weight;
  }
  return liftForce;
}

float CVehicle::LiftLimit() {
  VehSetCurrentAero(this);
  return AeroLiftCoefficient(g_veh.mach, g_veh.q, kMaxLoad, flapsFraction) * g_veh.q * jet.ref_area;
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
// The ground probe's segment, from just above the position to just below it.
void ProbeSegment(const qVec3& p, qVec3* from, qVec3* to) {
  *from = {p.x, p.y + kProbeAbove, p.z};
  *to = {p.x, p.y - kProbeBelow, p.z};
}
int SoilOf(const dClsDIHit& h) { return h.material ? h.material->soil : -1; }
bool NodeOn(const dwNode* n) { return n && (n->flags & dwFlag::active); }
}  // namespace

int CVehicle::ProbeGround() {
  onArrester = onFuryStrip = onHostileGround = 0;
  dClsDIResult r;
  qVec3 from, to;
  ProbeSegment(position, &from, &to);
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
      if (qVecDot(nose, g_veh.carrierLandingVector) > kArresterCos) onArrester = 1;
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
    const qVec3 d = qVecSub(local, base);
    // The offset is in the node's old frame; turn it with the present matrix.
    qMtx3x4 inv;
    qMtxInvert(&prevNodeMatrix, &inv, 0);
    const qVec3 body = qVecRotate(inv, d);
    ref = qVecAdd(qVecRotate(matrix, body), position);
  }
  dClsDIResult r;
  qVec3 from, to;
  ProbeSegment(position, &from, &to);
  VehSegmentQuery(this, from, to, &r);
  if (const dClsDIHit* h = Nearest(r, from)) position.y += kSnapRate * (h->point.y - ref.y) * g_veh.step;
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
      if (dx * dx + dz * dz > kRunwayExitDistSq) flightPhase = PHASE_AIRBORNE;
    }
  }
  const float input = VehJoystickAxes() >= 4 ? yawInput : rollInput;
  *steer = input * jet.roll_torque * dt * kSteerGain;

  qVec3 force;
  const float lift = AeroForces(0, kMaxLoad, 0.0f, 0.0f, &force, nullptr);
  *accel = {force.x * VEH_GRAVITY / jet.veh_weight, 0.0f, force.z * VEH_GRAVITY / jet.veh_weight};
  if (qVecDot(*accel, velocity) > 0.0f) *accel = qVecScale(*accel, pc.takeOffAccelScale);
  const float liftOff = kLiftOffMargin * jet.veh_weight;
  if (lift >= liftOff) {
    *steer = 0.0f;
    flightPhase = PHASE_AIRBORNE;
    gearRetractTime = g_veh.time + kGearRetractDelay;
  } else {
    SnapToGround();
    const float w = (liftOff - lift) / liftOff;
    *steer *= w * w;
    const float speedB = qVecLength(velocity);
    if (speedB > 0.0f && dt > 0.0f) {
      qVec3 grip = qVecScale(qVecSub(qVecScale(Nose(this), speedB), velocity), 1.0f / dt);
      const float gl = qVecLength(grip);
      if (gl > kMaxSideGrip * w) grip = qVecScale(grip, kMaxSideGrip * w / gl);
      accel->x += grip.x;
      accel->z += grip.z;
      if (speedB > kSkidSpeed && qVecDot(matrix.r2, velocity) > -kSkidCos * speedB) {
        OnDestroyed();
        return;
      }
    }
    if (speedB >= kRollingSpeed || (speedB > 0.0f && throttleDemand == 0.0f)) {
      const float k = throttleDemand != 0.0f ? kRollingResistance : kBrakingResistance;
      *accel = qVecAdd(*accel, qVecScale(velocity, pc.takeOffAccelScale * w * w * k / speedB));
    }
    accel->y = 0.0f;
  }
  // Attitude on the wheels: the stick lifts the nose a little, the lift scales it in.
  float pitch = std::max(0.0f, (pitchStick * pc.liftOffControlPitch + 1.0f) * pc.liftOffPitch);
  float roll = rollStick * kWheelRollShare;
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
  const float lift = AeroForces(0, kMaxLoad, 0.0f, 0.0f, &force, nullptr);
  force = qVecAdd(force, qVecScale(matrix.r2, -kCatapultForce));
  *accel = qVecScale(force, VEH_GRAVITY / jet.veh_weight);
  if (lift >= kLiftOffMargin * jet.veh_weight) flightPhase = PHASE_AIRBORNE;
  g_veh.hudLoad = 1.0f;
  HudSetGForce(1.0f);
}

bool CVehicle::CheckTouchdown(float liftMax) {
  if (gearFraction < 1.0f) return false;
  if (!(qVecDot(velocity, velocity) < kTouchdownSpeedSq) || !(velocity.y > kTouchdownSink)) return false;
  qEuler e;
  qAngFromMatrix(&matrix, &e);
  if (std::fabs(e.pitch) > kTouchdownAttitude || std::fabs(e.roll) > kTouchdownAttitude) return false;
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
    qVec3 p = qVecAdd(qVecRotate(matrix, l), position);
    collisionPoints[i] = qVecAdd(p, *motion);
  }
  for (int i = 0; i < collisionPointCount && !found; ++i) {
    dClsDIResult r;
    VehSegmentQuery(this, prevCollisionPoints[i], collisionPoints[i], &r);
    const dClsDIHit* h = Nearest(r, prevCollisionPoints[i]);
    if (!h) continue;
    if (!invulnerable) *motion = qVecAdd(*motion, qVecSub(h->point, collisionPoints[i]));
    if (hit) *hit = *h;
    found = true;
  }
  for (int i = 0; i < collisionPointCount; ++i) prevCollisionPoints[i] = collisionPoints[i];
  return found;
}

// ---------------------------------------------------------------------------
// The flight step.

namespace {

// The body axes of the step; the nose is minus the back axis.
struct BodyAxes {
  qVec3 nose, right, up, back;
};

// The pilot's authority over the turn: the fades by speed and the share of a
// command that works against the flight path.
struct Authority {
  float pitchFade = 1.0f, yawFade = 1.0f, rollFade = 1.0f, auth = 1.0f;
  qVec3 toVelocity{0, 0, 0};   // rotation vector from the nose to the flight path
};

// With the gear fully down: up ten seconds after lift-off, or at speed with
// no ground near below.
void AutoGear(CVehicle* v, float speed) {
  if (v->gearRetractTime > 0.0f && g_veh.time >= v->gearRetractTime) {
    v->gearRetractTime = 0.0f;
    if (v->gearFraction == 1.0f) VehToggleGear(v);
  } else if (v->gearFraction == 1.0f && speed >= kGearUpSpeed && !VehGroundWithin(v, kGearUpClearance)) {
    VehToggleGear(v);
  }
}

// Fake dynamics, and computer jets far from the player, fly without aerodynamics.
bool UsesSimpleModel(const CVehicle* v, bool player) {
  if (v->fakeDynamics) return true;
  return !player && g_veh.player && qVecDistSqXZ(&v->position, &g_veh.player->position) > kFullModelRangeSq;
}

// The load factor n and the lift direction (b along the right axis, c along
// the up axis) that turn the velocity toward the desired one.
void LiftDemand(const CVehicle* v, bool player, float speed, const BodyAxes& ax, float* n, float* b, float* c) {
  const CPlayerConsts& pc = g_playerConsts;
  *n = 0.0f;
  *b = *c = kNoTurnLiftShare;
  if (speed <= kMinTurnSpeed) return;
  qVec3 desired = qVecScale(ax.nose, speed);
  if (player) {
    // Within the first angle the flight path stays; beyond the second the nose leads; blended between.
    const float cosA = qVecDot(ax.nose, v->velocity) / speed;
    if (cosA >= pc.liftAOAs[0]) {
      desired = v->velocity;
    } else if (cosA > pc.liftAOAs[1]) {
      const float p = (pc.liftAOAs[0] - cosA) / (pc.liftAOAs[0] - pc.liftAOAs[1]);
      desired = qVecAdd(qVecScale(ax.nose, p * speed), qVecScale(v->velocity, 1.0f - p));
    }
  }
  qVec3 a = qVecScale(qVecSub(desired, v->velocity), pc.liftAccelRate);
  a.y += VEH_GRAVITY;
  *b = qVecDot(a, ax.right);
  *c = qVecDot(a, ax.up);
  if (*b == 0.0f && *c == 0.0f) {
    *b = *c = kNoTurnLiftShare;
    return;
  }
  const float l = qMathFastSqrt(*b * *b + *c * *c);
  *b /= l;
  *c /= l;
  *n = l * kPerGravity;
}

// The blackout level rises above the blackout load and the redout level below
// the redout load; each one clears the other.
void UpdateBlackout(float load, float dt) {
  const CPlayerConsts& pc = g_playerConsts;
  float& bl = g_veh.blackoutLevel;
  float& rl = g_veh.redoutLevel;
  if (load > pc.blackout[0]) bl = std::min(1.0f, bl + dt * pc.blackout[1]), rl = 0.0f;
  else bl = std::max(0.0f, bl - dt * pc.blackout[2]);
  if (load < pc.redout[0]) rl = std::min(1.0f, rl + dt * pc.redout[1]), bl = 0.0f;
  else rl = std::max(0.0f, rl - dt * pc.redout[2]);
}

// The HUD's g and the blackout of the player's aircraft.
void ShowLoad(const CVehicle* v, float load, float dt) {
  if (v->fakeDynamics) {
    g_veh.hudLoad = 0.0f;
    g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
    return;
  }
  g_veh.hudLoad = load;
  HudSetGForce(load);
  if (VehBlackoutOption()) UpdateBlackout(load, dt);
}

// Near the stall angle and at the g limits a command against the flight path
// loses its effect, and beyond the limits turns round.
Authority FullModelAuthority(float speed, float load, const qVec3& nose, const qVec3& unitV, float* rudderFactor) {
  const CPlayerConsts& pc = g_playerConsts;
  Authority a;
  VehTurnFadeFactors(speed, &a.pitchFade, &a.yawFade, &a.rollFade, rudderFactor);
  a.auth = 0.0f;
  if (speed == 0.0f) return a;
  a.toVelocity = RotationBetween(nose, unitV);
  const float cosA = qVecDot(nose, unitV);
  if (cosA > pc.maxAOA) a.auth = (cosA - pc.maxAOA) / (1.0f - pc.maxAOA);
  float g = 2.0f;   // above any share: no g limit
  if (load > pc.highGs[0]) g = (pc.highGs[1] - load) / (pc.highGs[1] - pc.highGs[0]);
  else if (load < pc.lowGs[0] && pc.lowGs[1] != pc.lowGs[0]) g = (pc.lowGs[1] - load) / (pc.lowGs[1] - pc.lowGs[0]);
  if (g < a.auth) a.auth = g;
  return a;
}

// The pilot's roll, pitch and yaw as a change of angular momentum.
qVec3 PilotTorques(const CVehicle* v, bool player, float speed, const BodyAxes& ax, const Authority& a,
                   const qVec3& unitV, float dt) {
  const CJetParams& jet = v->jet;
  qVec3 change{0, 0, 0};
  if (v->rollInput != 0.0f) {
    const float t = jet.roll_torque * a.rollFade * v->rollInput * dt;
    // The player's aircraft rolls about its flight path.
    if (player && !v->fakeDynamics && speed != 0.0f) change = qVecAdd(change, qVecScale(unitV, -t));
    else change = qVecAdd(change, qVecScale(ax.back, t));
  }
  if (v->pitchInput != 0.0f) {
    float t = jet.pitch_torque * a.pitchFade * v->pitchInput * dt;
    if (Sign(t) != Sign(qVecDot(a.toVelocity, ax.right))) t *= a.auth;
    change = qVecAdd(change, qVecScale(ax.right, t));
  }
  if (v->yawInput != 0.0f) {
    float t = jet.rudder_torque * a.yawFade * v->yawInput * dt;
    if (Sign(t) != Sign(qVecDot(a.toVelocity, ax.up))) t *= a.auth;
    change = qVecAdd(change, qVecScale(ax.up, t));
  }
  return change;
}

// A banked aircraft yaws and pitches into its turn; an inverted one pitches down.
qVec3 CoordinatedTurn(const qVec3& change, const BodyAxes& ax, float dt) {
  qVec3 c = qVecAdd(change, qVecScale(ax.up, kBankYawGain * ax.right.y * dt));
  float u = std::fabs(ax.right.y) * kBankPitchGain * dt;
  if (ax.up.y < 0.0f) u -= kInvertedPitchGain * ax.up.y * dt;
  return qVecAdd(c, qVecScale(ax.right, u));
}

// Lowered gear pitches the nose down, rising with speed up to its limit.
qVec3 GearPitchDown(const CVehicle* v, const qVec3& change, float speed, const BodyAxes& ax, float dt) {
  if (!(v->gearFraction > 0.0f) || v->fakeDynamics || !(speed > kGearPitchStart)) return change;
  const float k = speed > kGearPitchFull ? kGearPitchMax : (speed - kGearPitchStart) * kGearPitchSlope;
  return qVecAdd(change, qVecScale(ax.right, k * dt * v->gearFraction));
}

// With the controls centred the wings come level, no faster than the
// authority allows against the flight path.
qVec3 AutoLevel(const CVehicle* v, const qVec3& change, const BodyAxes& ax, const Authority& a, float dt) {
  qVec3 level = qVecScale(RotationBetween(ax.up, {0, 1, 0}), v->jet.level_off_rate * dt);
  if (qVecDot(level, a.toVelocity) < 0.0f) level = qVecScale(level, a.auth);
  return qVecAdd(change, level);
}

// Without lift to carry the weight the nose drops: the change loses what
// would hold the nose up, and gains a drop by the shortfall.
qVec3 StallDrop(const qVec3& change, float liftMax, float weight, const qVec3& nose, float dt) {
  const qVec3 s = RotationBetween(nose, {0, -1, 0});
  const float ss = qVecDot(s, s);
  float k = 0.0f;
  const float cs = qVecDot(change, s);
  if (cs < 0.0f && ss > 0.0f) k = -cs / ss;
  k += (1.0f - liftMax / weight) * g_playerConsts.stallMag * dt;
  return qVecAdd(change, qVecScale(s, k));
}

}  // namespace

void CVehicle::FlyJet(qVec3* accel, qVec3* change, uint8_t* stall, float* rudderFactor) {
  const float dt = g_veh.step;
  const bool player = IsPlayer();
  *rudderFactor = 1.0f;
  *accel = {0, 0, 0};
  *change = {0, 0, 0};
  *stall = 0;
  const float v = qVecLength(velocity);
  const BodyAxes ax{Nose(this), matrix.r0, matrix.r1, matrix.r2};

  if (player && VehAutoGear()) AutoGear(this, v);

  const bool simple = UsesSimpleModel(this, player);
  float load = 0.0f, liftMax = 0.0f;
  if (simple) {
    // The throttle sets the speed along the nose; the step closes the difference in a second.
    const float s = jet.fd_speed * throttle + (player ? 0.0f : kSimpleModelExtraSpeed);
    *accel = qVecSub(qVecScale(ax.nose, s), velocity);
  } else {
    float n, b, c;
    LiftDemand(this, player, v, ax, &n, &b, &c);
    qVec3 force;
    AeroForces(1, n, b, c, &force, &load);
    *accel = qVecScale(force, VEH_GRAVITY / jet.veh_weight);
    liftMax = LiftLimit();
    if (player && CheckTouchdown(liftMax)) {
      *accel = {0, 0, 0};
      return;
    }
  }
  if (player) ShowLoad(this, load, dt);

  const qVec3 unitV = v > 0.0f ? qVecScale(velocity, 1.0f / v) : qVec3{0, 0, 0};
  const Authority a = simple ? Authority{} : FullModelAuthority(v, load, ax.nose, unitV, rudderFactor);
  *change = PilotTorques(this, player, v, ax, a, unitV, dt);
  if (!simple) *change = CoordinatedTurn(*change, ax, dt);
  *change = GearPitchDown(this, *change, v, ax, dt);
  // The player's aircraft weathervanes into its flight path.
  if (player && !fakeDynamics && v > 0.0f) *change = qVecAdd(*change, qVecScale(a.toVelocity, jet.return_rate * dt));
  if (autoLevel && rollInput == 0.0f && pitchInput == 0.0f) *change = AutoLevel(this, *change, ax, a, dt);
  if (player && !fakeDynamics && !simple && liftMax <= jet.veh_weight) {
    VehStallWarning();
    *stall = 1;
    *change = StallDrop(*change, liftMax, jet.veh_weight, ax.nose, dt);
  }
}

namespace {

// Fuel burns with the throttle; with none left the engine stops, and an
// aircraft parked on the deck goes to the loadout.
void BurnFuel(CVehicle* v, float dt) {
  if (v->fuel <= 0.0f) {
    if (v->flightPhase == PHASE_CARRIER && !v->onCatapult) Screens().pushLoadout();
    v->throttleDemand = v->throttle = 0.0f;
  } else {
    v->fuel = std::max(0.0f, v->fuel - v->throttle * dt * kFuelBurnRate);
  }
}

// The engine follows the throttle lever at a fixed rate.
void LagThrottle(CVehicle* v, float dt) {
  if (v->throttle < v->throttleDemand) v->throttle = std::min(v->throttleDemand, v->throttle + kThrottleRate * dt);
  else if (v->throttle > v->throttleDemand) v->throttle = std::max(v->throttleDemand, v->throttle - kThrottleRate * dt);
}

// Each control surface moves toward the stick's deflection.
void PoseControlSurfaces(CVehicle* v, float rudderFactor) {
  auto surface = [](float* value, float target) {
    CamApproach(value, std::clamp(target, -kSurfaceLimit, kSurfaceLimit), kSurfaceRate);
  };
  surface(&v->elevatorDeflection[0], -kElevatorPitch * v->pitchStick - kElevatorRoll * v->rollStick);
  surface(&v->elevatorDeflection[1], -kElevatorPitch * v->pitchStick + kElevatorRoll * v->rollStick);
  surface(&v->aileronDeflection[0], -kAileronRoll * v->rollStick);
  surface(&v->aileronDeflection[1], kAileronRoll * v->rollStick);
  const float rudder = v->rudderStick * rudderFactor * -kRudderLimit;
  CamApproach(&v->rudderDeflection[0], rudder, kSurfaceRate);
  CamApproach(&v->rudderDeflection[1], rudder, kSurfaceRate);
}

// Mission 308 ends its fury carrier landings in a scripted sequence, so the
// deck's landing node goes dark there instead of the loadout opening.
void StandAfterLanding(CVehicle* v) {
  if (!CfgGetNetwork()) IlsSetSite(IlsNearestSite(v->position, kLandingSiteRangeSq));
  VehPlaceAtLaunchPoint(v);
  if (v->flightPhase == PHASE_CARRIER && v->furyVariant && Mission().GetMissionNumber() == 308) {
    if (dwNode* n = dwListFindNode(DW_LIST_ALL, "nimitz_landing")) dwNodeSetActive(n, 0);
  } else {
    Screens().pushLoadout();
  }
}

}  // namespace

void CVehicle::UpdateJet() {
  const float dt = g_veh.step;
  const bool player = IsPlayer();
  if (player && !fakeDynamics && !VehUnlimitedFuel()) BurnFuel(this, dt);
  LagThrottle(this, dt);

  if (player && flightPhase == PHASE_UNKNOWN && ProbeGround() == PHASE_GROUND) flightPhase = PHASE_RUNWAY;
  if (player && !fakeDynamics && landed && !onHostileGround &&
      (flightPhase == PHASE_CARRIER || flightPhase == PHASE_RUNWAY) && qVecDot(velocity, velocity) < kAtRestSpeedSq) {
    StandAfterLanding(this);
    landed = 0;
  }

  qVec3 accel{0, 0, 0};
  float rudderFactor = 1.0f;
  if (player && flightPhase == PHASE_CARRIER) {
    if (g_veh.carrierHealthy && !NodeOn(g_veh.carrierHealthy)) flightPhase = PHASE_AIRBORNE;
    else if (!onCatapult) {
      // Parked on the deck: the brakes hold it and it rides the deck's height.
      velocity = qVecScale(velocity, qMathExpNeg(kDeckBrakeRate * dt));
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
    angularVelocity = {0, qVecLength(velocity) * steering.y * kSteerYawRate, 0};
  } else if (!player || flightPhase == PHASE_AIRBORNE) {
    qVec3 change;
    uint8_t stall = 0;
    FlyJet(&accel, &change, &stall, &rudderFactor);
    if (state == VEH_STATE_DEAD) return;
    angularMomentum = qVecScale(qVecAdd(angularMomentum, change), qMathExpNeg(jet.ang_momentum_damp * dt));
    const qVec3 l = angularMomentum;
    angularVelocity = {qVecDot(l, matrix.r0) * jet.rec_moments_inertia[0],
                       qVecDot(l, matrix.r1) * jet.rec_moments_inertia[1],
                       qVecDot(l, matrix.r2) * jet.rec_moments_inertia[2]};
    if (player) {
      g_veh.stallLight = stall ? 2 : 0;
      HudSetStallLight(g_veh.stallLight);
      stalled = stall;
    }
  }

  // Body rates to world axes, then one rotation step.
  const qVec3 w = qVecRotate(matrix, angularVelocity);
  angularVelocity = w;
  const qVec3 half = qVecScale(w, 0.5f * dt);
  qQuat step;
  qQuatFromRotVec(&half, &step);
  qQuatMultiply(&step, &orientation, &orientation);
  qQuatNormalize(&orientation, &orientation);
  BuildMatrix();
  UpdateHeading();
  speedLimit = rates[1];

  velocity = qVecAdd(velocity, qVecScale(accel, dt));
  if (player && !fakeDynamics && flightPhase != PHASE_AIRBORNE) velocity.y = 0.0f;
  VehZeroSmallVelocity(&velocity, dt);

  qVec3 motion = qVecScale(velocity, dt);
  dClsDIHit hit{};
  const bool struck = SweepCollision(&motion, &hit);
  position = qVecAdd(position, motion);
  matrix.t = position;
  if (modelNode) {
    if (const qMtx3x4* m = dwObject3DGetMatrix(modelNode)) prevNodeMatrix = *m;
  }

  if (player) PoseControlSurfaces(this, rudderFactor);
  VehUpdateAircraftParts(this);
  if (modelNode) dwObject3DSetMatrix(modelNode, &matrix);
  aimPoint = qVecAdd(qVecRotate(matrix, targetOffset), position);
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
  if (mode == VEH_WINGMAN && g_veh.player && primaryTarget.Is(g_veh.player))
    HudMessageColored(qUtlLocMessage(41026), 2.5f, HudObject().norm);
  const bool player = IsPlayer();
  if (player) {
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
  VehStartDeathAnim(this);
  const int kind = mode == VEH_TANK ? 0 : (mode == VEH_SHIP ? 1 : 2);
  StatsCountKill(kind, !player && team > 1, player);
  // Said in the log, as a kill is, so that a scripted run can wait for the loss.
  std::printf("vehicle %s (%s): crashed\n", modelNode ? modelNode->desc : "?", typeName);
  std::fflush(stdout);
}

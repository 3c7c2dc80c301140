// The steering under the air-combat AI: turns the point a jet flies at, and the
// motion of whatever is there, into throttle, roll and pitch demands that the
// flight model flies; the interception of a moving point; and the path test
// of ground vehicles.
#include <algorithm>
#include <cmath>

#include "ai.h"
#include "hud.h"
#include "qUtil.h"
#include "vehicle.h"

//                            Tmin   Tmax  Troll Tlevel Tgain Talong Tacross Ttoward
const AiTuning kAiCruise{-0.1f, 1.3f, 0.1f, 0.1f, 3.0f, 0.13f, 0.01f, 0.2f};
const AiTuning kAiCombat{-0.1f, 1.2f, 0.3f, 0.1f, 1.0f, 0.13f, 0.01f, 0.2f};
const AiTuning kAiWingman{-0.3f, 2.0f, 0.1f, 0.1f, 3.0f, 0.13f, 0.01f, 0.2f};

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMinSpeed = 10.288f;         // 200 knots: no AI jet is asked to fly slower
constexpr float kClimbPitchRate = 4.0f;      // height gained per second per unit of nose-down attitude
constexpr float kSimpleModelRangeSq = 1000000.0f;
constexpr float kThrottleStep = 0.3f;        // throttle travel per second on the full model
constexpr float kNearVertical = 0.99f;       // the roll of a nose this steep means nothing
constexpr float kStallPitch = -0.707f;       // nose more than 45 degrees up...
constexpr float kStallSpeed = 7.716f;        // ...and slower than 150 knots: push over

float Wrap(float a) {
  if (a < -kPi) a += 2.0f * kPi;
  else if (a > kPi) a -= 2.0f * kPi;
  return a;
}

bool FliesSimpleModel(const CVehicle* v) {
  if (v->fakeDynamics) return true;
  return g_veh.player && qVecDistSqXZ(&v->position, &g_veh.player->position) > kSimpleModelRangeSq;
}

// The speed wanted at the point: more for a far point, about the speed of
// what moves there when near it.
float WantedSpeed(CVehicle* v, const qVec3& d, float d2, const qVec3& velocity, const AiTuning& t, bool climb) {
  const qVec3& back = v->matrix.r2;
  if (climb) {
    if (back.y < 0.0f) return kMinSpeed * (1.0f - back.y);
    const float sink = -kMinSpeed * back.y;
    if (v->velocity.y < sink) CamApproach(&v->velocity.y, sink, 0.5f);
    v->position.y += kClimbPitchRate * back.y * g_veh.step;
    return kMinSpeed;
  }
  const float vl = qVecLength(velocity);
  float along = qMathFastSqrt(d2), across = 0.0f;
  if (vl > 0.0f) {
    along = qVecDot(d, velocity) / vl;
    const float rest = d2 - along * along;
    across = rest > 0.0f ? std::sqrt(rest) : 0.0f;
  }
  float s = t.along * along + t.across * across + vl;
  if (vl > 0.0f) s = std::clamp(s, vl - kMinSpeed, vl + kMinSpeed);
  const float top = v->jet.fd_speed * t.maxThrottle;
  if (s > top) return top;
  return std::max(s, kMinSpeed);
}

// The direction to fly, in body axes (right, up, back): the intercept nearer
// the nose, else straight at the point.
qVec3 BodyDirection(const CVehicle* v, const qVec3& point, const qVec3& d, float s, const qVec3& velocity) {
  qVec3 first, second, w;
  const int n = AiSolveIntercept(v->position, point, s, velocity, &first, &second);
  if (n == 3) w = qVecDot(first, v->matrix.r2) <= qVecDot(second, v->matrix.r2) ? first : second;
  else if (n == 1) w = first;
  else {
    w = d;
    w.Normalize();
  }
  return {qVecDot(w, v->matrix.r0), qVecDot(w, v->matrix.r1), qVecDot(w, v->matrix.r2)};
}

// A climb holds its speed by itself; the flight model only turns.
void HoldClimbSpeed(CVehicle* v, float s) {
  float speed = qVecLength(v->velocity);
  const float before = speed;
  CamApproach(&speed, s, 2.0f);
  if (before == 0.0f) v->velocity = qVecScale(v->matrix.r2, -speed);
  else v->velocity = qVecScale(v->velocity, speed / before);
}

void SetThrottle(CVehicle* v, float s, const qVec3& w, const AiTuning& t, bool climb) {
  float demand = v->throttleDemand;
  if (FliesSimpleModel(v)) {
    // A point behind is flown at slower, so that the turn is tighter.
    if (!climb) s *= (4.0f - w.z) * 0.2f;
    demand = v->jet.fd_speed > 0.0f ? s / v->jet.fd_speed : t.maxThrottle;
  } else {
    const float step = kThrottleStep * g_veh.step;
    demand += qVecLength(v->velocity) < s ? step : -step;
  }
  v->throttleDemand = std::clamp(demand, t.minThrottle, t.maxThrottle);
}

// The roll value: toward the point, or a break turn to a random bank when
// the point is behind, picked once for each time it gets there.
float RollValue(CVehicle* v, const qVec3& w, const AiTuning& t, bool climb) {
  float x = w.x;
  if (!climb && w.z > 0.0f) {
    if (!v->breakLatch) {
      v->breakLatch = 1;
      v->breakDone = 0;
      v->breakRoll = 2.0f * kPi * AiRandom();
    }
    if (!v->breakDone) {
      qEuler e;
      qAngFromMatrix(&v->matrix, &e);
      x = std::fabs(v->matrix.r2.y) >= kNearVertical ? 0.0f : Wrap(v->breakRoll - e.roll) * (-1.0f / kPi);
      if (std::fabs(x) < t.rollDeadZone) v->breakDone = 1;
    }
    if (v->breakDone) x = 0.0f;
    return x;
  }
  v->breakLatch = 0;
  if (!climb && w.y < -t.toward) x = w.x < 0.0f ? -1.0f : 1.0f;
  return x;
}

void SetRollAndPitch(CVehicle* v, const qVec3& w, float x, const AiTuning& t, bool climb) {
  const qVec3& right = v->matrix.r0;
  const qVec3& back = v->matrix.r2;
  const bool upright = v->matrix.r1.y >= 0.0f;
  v->rollStick = -x;
  if (std::fabs(x) >= t.rollDeadZone) {
    v->pitchStick = 0.0f;
  } else {
    float p = w.y;
    if (w.z > 0.0f) p = !climb ? 1.0f : (w.y < 0.0f ? -1.0f : 1.0f);
    v->pitchStick = p;
    if (std::fabs(p) < t.levelBand && std::fabs(back.y) < kNearVertical)
      v->rollStick = upright ? -right.y : (right.y < 0.0f ? 1.0f : -1.0f);
  }
  if (v->position.y < g_veh.aiFloor) v->pitchStick = upright ? 1.0f : -1.0f;
  if (back.y < kStallPitch && -qVecDot(v->velocity, back) < kStallSpeed) {
    v->pitchStick = upright ? -1.0f : 1.0f;
    v->throttleDemand = t.maxThrottle;
  }
  v->rollStick = std::clamp(v->rollStick * t.gain, -1.0f, 1.0f);
  v->pitchStick = std::clamp(v->pitchStick * t.gain, -1.0f, 1.0f);
  v->rollInput = VehControlCurve(v->rollStick, 0.5f, 1.0f);
  v->pitchInput = VehControlCurve(v->pitchStick, 0.5f, 1.0f);
}

}  // namespace

void AiSteerAvoiding(CVehicle* v, qVec3 point, qVec3 velocity, const AiTuning& t, bool climb) {
  if (point.y > v->flightCeiling) {
    point.y = v->flightCeiling;
    if (velocity.y > 0.0f) velocity.y = 0.0f;
  }
  if (point.y < g_veh.aiFloor) {
    point.y = g_veh.aiFloor;
    if (velocity.y < 0.0f) velocity.y = 0.0f;
  }
  const qVec3 d = qVecSub(point, v->position);
  const float d2 = qVecDot(d, d);
  if (d2 == 0.0f) return;
  const float s = WantedSpeed(v, d, d2, velocity, t, climb);
  const qVec3 w = BodyDirection(v, point, d, s, velocity);
  if (climb) HoldClimbSpeed(v, s);
  SetThrottle(v, s, w, t, climb);
  SetRollAndPitch(v, w, RollValue(v, w, t, climb), t, climb);
}

int AiSolveIntercept(const qVec3& from, const qVec3& to, float speed, const qVec3& velocity, qVec3* first,
                     qVec3* second) {
  const qVec3 e = qVecSub(from, to);
  const float e2 = qVecDot(e, e);
  if (e2 == 0.0f) return 0;
  float g = qVecDot(velocity, velocity) - speed * speed;
  float h = qVecDot(e, velocity);
  float k1 = 0.0f, k2 = 0.0f;
  int result = 0;
  if (g != 0.0f) {
    const float disc = h * h - e2 * g;
    if (disc < 0.0f) return 0;
    const float r = qMathFastSqrt(disc);
    if (g < 0.0f) h = -h, g = -g;
    if (h > r) {
      k1 = g / (h - r);
      k2 = g / (h + r);
      result = 3;
    } else if (h + r > 0.0f) {
      k1 = g / (h + r);
      result = 1;
    }
  } else if (h > 0.0f) {
    k1 = 2.0f * h / e2;
    result = 1;
  }
  if (result == 0) return 0;
  *first = qVecSub(velocity, qVecScale(e, k1));
  first->Normalize();
  if (result == 3) {
    *second = qVecSub(velocity, qVecScale(e, k2));
    second->Normalize();
  }
  return result;
}

bool AiPathBlocked(CVehicle* v) {
  return VehSegmentMeetsObstacle(v, v->position, qVecAdd(v->position, qVecScale(v->velocity, 0.75f)));
}

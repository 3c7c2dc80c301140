// Missile evasion of computer aircraft: the turn away from a missile aimed at
// them, and the chaff or flare they drop by skill as it closes.
#include <cmath>

#include "ai.h"
#include "qUtil.h"
#include "vehicle.h"
#include "weapon.h"
#include "wpn_decoys.h"

namespace {

constexpr float kNoticeRangeSq = 90000.0f;   // 300 units
constexpr float kEscapeDistance = 1000.0f;

const CTrackedMissile* MissileAt(const CVehicle* v) {
  for (int i = 0; i < MissileTrackedCount(); ++i) {
    const CTrackedMissile* m = MissileTracked(i);
    if (m && (m->target == &v->position || m->target == &v->aimPoint) &&
        qVecDistSq(&m->position, &v->position) < kNoticeRangeSq)
      return m;
  }
  return nullptr;
}

// A level break to the side the missile is not on; straight across when the
// nose points straight up or down.
qVec3 BreakAcross(const qVec3& m, const qVec3& back, float y) {
  const float g = m.x * back.z - m.z * back.x >= 0.0f ? 1.0f : -1.0f;
  qVec3 dir{g * back.z, y, -g * back.x};
  if (dir.x == 0.0f && dir.z == 0.0f) dir.x = 1.0f;
  return dir;
}

}  // namespace

qVec3 AiMissileEscape(const CVehicle* v, const qVec3& missile, float missileSpeed) {
  const qVec3 m = qVecSub(missile, v->position);
  const qVec3& back = v->matrix.r2;
  const float d = qVecDot(m, back);
  if (d < -0.7f) return BreakAcross(m, back, v->position.y >= 50.0f && m.y >= 0.0f ? -0.5f : 0.0f);
  if (d > 0.7f) {
    qVec3 dir = missileSpeed <= qVecLength(v->velocity) ? qVecScale(m, -1.0f) : BreakAcross(m, back, 0.2f);
    dir.y = m.y < 0.0f && m.y >= -100.0f ? dir.y * (1.0f + 0.01f * m.y) : 0.0f;
    return dir;
  }
  return {-m.x, m.y < 0.0f ? m.y : 0.0f, -m.z};
}

void AiEvadeMissiles(CVehicle* v) {
  const CTrackedMissile* m = MissileAt(v);
  if (!m) {
    if (v->evasionState == 1) v->evasionState = 0;
    return;
  }
  qVec3 dir = AiMissileEscape(v, m->position, m->speed);
  dir.Normalize();
  v->steerPoint = qVecAdd(v->position, qVecScale(dir, kEscapeDistance));
  v->evasionState = 1;
  const float closing = m->speed - qVecLength(v->velocity);
  if (g_veh.time < v->nextDecoyTime || !(closing > 0.0f)) return;
  float row[5];
  for (int i = 0; i < 5; ++i) row[i] = g_playerConsts.cmUsage[i];
  if (v->mode == VEH_WINGMAN) {
    row[0] *= 1.5f, row[1] *= 0.6f, row[2] = 0.8f, row[3] *= 1.1f, row[4] *= 1.2f;
  }
  const float toImpact = qMathFastSqrt(qVecDistSq(&m->position, &v->position)) / closing;
  if (!(toImpact < row[0])) return;
  v->nextDecoyTime = g_veh.time + row[1];
  if (AiRandom() < row[2]) VehReleaseDecoy(v, m->kind == DECOY_FLARE ? DECOY_FLARE : DECOY_CHAFF, row[3], row[4]);
}

// Targets for the computer's gunners: the nearest enemy of a point.
#include <cfloat>

#include "ai.h"
#include "mission_targets.h"
#include "qClass.h"
#include "vehicle.h"

namespace {

float Distance(const qVec3& a, const qVec3& b, bool horizontal) {
  return horizontal ? qVecDistXZ(&a, &b) : qVecDist(&a, &b);
}

// Team 0 is on no side: it has no enemies and is nobody's enemy.
bool Enemies(int team, int other) { return team != 0 && other != 0 && team != other; }

}  // namespace

// Vehicles and mission targets compete in one search, since `best` carries over from the first
// loop to the second. A bias is added to the distance, so a vehicle at 100 with bias 0 beats a
// structure at 80 with bias 30, which scores 110. On equal scores the earlier candidate stays;
// with no enemy `out` stays cleared.
void FindNearestEnemy(const qVec3& point, int team, CTargetRef* out, bool atOrAbove, bool horizontal,
                      float structureBias) {
  float best = FLT_MAX;
  out->Clear();
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v->state == VEH_STATE_DEAD || !v->active || !Enemies(team, v->team)) continue;
    if (atOrAbove && v->position.y < point.y) continue;
    const float score = Distance(point, v->position, horizontal) + v->targetBias;
    if (score < best) {
      best = score;
      *out = CTargetRef::Vehicle(v);
    }
  }
  for (const MissionTarget& t : Targets()) {
    if (!t.alive || !t.node || !Enemies(team, t.side)) continue;
    qVec3 centre;
    dwNodeGetWorldBBoxCentre(t.node, &centre);
    if (atOrAbove && centre.y < point.y) continue;
    const float score = Distance(point, centre, horizontal) + structureBias;
    if (score < best) {
      best = score;
      *out = CTargetRef::Node(TARGET_OBJECT, t.node);
    }
  }
}

// Targets for the computer's gunners: the nearest enemy of a point, and
// whether the player can see a point.
#include <cfloat>

#include "ai.h"
#include "mission_targets.h"
#include "qClass.h"
#include "vehicle.h"

namespace {

float Distance(const qVec3& a, const qVec3& b, bool horizontal) {
  return horizontal ? qVecDistXZ(&a, &b) : qVecDist(&a, &b);
}

bool Enemies(int team, int other) { return team != 0 && other != 0 && team != other; }

}  // namespace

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

bool PlayerHasLineOfSight(dwNode* node, const qVec3& point) {
  const CVehicle* p = g_veh.player;
  if (!p || !g_veh.world) return false;
  // Both are switched off for the cast only, so their own faces never block it.
  dwNode* hidden[2] = {p->modelNode, node};
  bool was[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    was[i] = hidden[i] && (hidden[i]->flags & dwFlag::active);
    if (was[i]) dwNodeSetActive(hidden[i], 0);
  }
  dClsDIResult r;
  r.count = 0;
  dClsDISetFirstHitOnly(1);
  const int missed = dClsDIIntersectSegment(g_veh.world, &r, &p->aimPoint, &point);
  dClsDISetFirstHitOnly(0);
  for (int i = 0; i < 2; ++i)
    if (was[i]) dwNodeSetActive(hidden[i], 1);
  return missed != 0 || r.count == 0;
}

// Air-combat AI: the per-frame thinking of computer-controlled vehicles.
#include "ai.h"

#include "ai_net.h"
#include "qClass.h"
#include "qUtil.h"
#include "vehicle.h"

void AiAvoidTerrain(CVehicle*) {}
void AiThink(CVehicle* v) {
  if (v->aiState == 0 || v->aiState == 4) AiFollowRoute(v);
}

void AiFreezeAll() {
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v->state != VEH_STATE_AI) continue;
    if (v->aiState == 1) v->aiState = v->defaultAiState;
    v->holdFlag = 1;
    v->stateTimer = g_veh.time + 3.0e10f;
  }
}

void AiWakeAll() {
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v->state != VEH_STATE_AI) continue;
    v->holdFlag = 0;
    v->stateTimer = g_veh.time + 10.0f * static_cast<float>(qUtlRand()) / static_cast<float>(Q_RAND_MAX);
  }
}


bool PlayerHasLineOfSight(dwNode* node, const qVec3& point) {
  const CVehicle* p = g_veh.player;
  if (!p || !g_veh.world) return true;
  dwNode* hidden[2] = {p->modelNode, node};
  bool was[2] = {false, false};
  for (int i = 0; i < 2; ++i)
    if (hidden[i] && (hidden[i]->flags & dwFlag::intersection)) was[i] = true, dwNodeSetIntersectSurface(hidden[i], 0);
  dClsDISetFirstHitOnly(1);
  dClsDIResult r;
  const int missed = dClsDIIntersectSegment(g_veh.world, &r, &p->aimPoint, &point);
  dClsDISetFirstHitOnly(0);
  for (int i = 0; i < 2; ++i)
    if (was[i]) dwNodeSetIntersectSurface(hidden[i], 1);
  return missed != 0;
}

// Air-combat AI: the per-frame thinking of computer-controlled vehicles.
#include "ai.h"

#include "ai_net.h"
#include "qUtil.h"
#include "vehicle.h"

void AiAvoidTerrain(CVehicle*) {}
void AiThink(CVehicle*) {}

bool AiNetExists(int netId) { return g_ceNets.Find(netId) >= 0; }

bool AiNetHasRoute(int netId, const qVec3& point) {
  const CAiRoute* route = AiRouteForNet(netId);
  if (!route) return false;
  const int v = route->NearestVertex(point);
  return v >= 0 && route->vertices[v].edgeCount > 0;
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

void AiRouteRejoin(CVehicle*) {}

// Air-combat AI: the per-frame thinking of computer-controlled vehicles.
#include "ai.h"

#include "ai_net.h"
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


// The game camera's services that the simulation uses.
#include "qMath.h"
#include "qUtil.h"
#include "veh_hooks.h"

void CamApproach(float* value, float target, float rate) {
  *value = target + qMathExpNeg(rate * qUtlGameDelta()) * (*value - target);
}

void CamUpdate(CVehicle*) {}
void CamSetViewType(int) {}

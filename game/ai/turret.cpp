// Ground turrets.
#include "turret.h"

namespace {
int s_turretCount = 0;
}

int TurretsResetCount() {
  s_turretCount = 0;
  return 0;
}

int TurretsLoad(const char*) {
  s_turretCount = 0;
  return 0;
}

int TurretsFree() {
  s_turretCount = 0;
  return 0;
}

const qVec3* TurretTargetPosition(void*) { return nullptr; }
dwNode* TurretTargetNode(void*) { return nullptr; }
int TurretTargetTeam(void*) { return 0; }
void TurretsDisable() {}
void TurretsEnable() {}

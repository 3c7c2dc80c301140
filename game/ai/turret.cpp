// Ground turrets.
#include "gameshell.h"

namespace {
int s_turretCount = 0;
}

int TurretsResetCount() {
  s_turretCount = 0;
  return 0;
}

int TurretsFree() {
  s_turretCount = 0;
  return 0;
}

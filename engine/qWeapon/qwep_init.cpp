// Projectile module start and stop.
#include "qWeapon.h"

namespace {
void* s_saveContext = nullptr;
}

int qWepSetSaveContext(void* saveRegistry) {
  s_saveContext = saveRegistry;
  return 0;
}

int qWepInit() { return 0; }
int qWepShutdown() { return 0; }

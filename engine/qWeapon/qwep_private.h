// The projectile module's state, shared by its load and its tick.
#pragma once
#include <vector>

#include "qClass.h"
#include "qWeapon.h"

struct qWepQueuedDamage {
  const qWepDefinition* weapon;
  dwNode* owner;
  qVec3 position;
  dClsDIHit hit;
  float damage;
};

struct qWepState {
  dwNode* world = nullptr;
  std::vector<qWepDefinition> definitions;
  std::vector<qWepProjectile> pool;
  qWepProjectile* freeList = nullptr;
  dwNode* tickNode = nullptr;
  qRdrNode* tree = nullptr;
  qSndEntry* lockOnWarning = nullptr;
  qSndEntry* noAmmoWarning = nullptr;
  qSndEntry* triggerInactive = nullptr;
  qSndEntry* weaponInactive = nullptr;
  float maxCraterRadius = 30.0f;
  float tetherCeiling = 30.0f;
  int network = 0;
  float nextShotDamageScale = 1.0f;
  int* lockCount = nullptr;
  const qVec3* const* lockRecord = nullptr;
  qWepDamageHook damageHook = nullptr;
  qWepPreFireHook preFireHook = nullptr;
  qWepQueuedDamage queue[QWEP_DAMAGE_QUEUE];
  int queued = 0;
  qWepLastHit lastHit{};
  dwNode* lastHitOwner = nullptr;
  uint32_t savedCounter = 0;
  bool recordLastHit = true;
  bool areaDamage = true;
};

qWepState& qwepModule();
// Returns a projectile to the free list with its node reset.
void qwepReleaseNode(qWepProjectile* p);
void qwepTickCallback(dwNode* node);

// The projectile module.
#pragma once
#include <cstdint>

int qWepSetSaveContext(void* saveRegistry);
int qWepInit();
int qWepShutdown();

// Weapon definitions, detonations and the hit records of nodes, as the
// animation module needs them. The definitions are not loaded by this build
// yet: no weapon is found, nothing detonates and no hit reaches a record.
struct dwNode;
struct qVec3;
struct qWepDef;
using qWepHitCallback = void (*)(void* owner, const qWepDef* weapon, const void* hit, float damage);
using qWepDamageGetter = float (*)(void* damageObject, float amount);
const qWepDef* qWepFind(const char* name);
uint32_t qWepDefFlags(const qWepDef* weapon);
int qWepDetonateAt(const qWepDef* weapon, const qVec3* point);
int qWepAttachHitHandler(void* owner, dwNode* node, qWepHitCallback callback);
int qWepAttachDamageObject(void* damageObject, dwNode* node, qWepDamageGetter getter);
int qWepDetachHitHandler(dwNode* node);

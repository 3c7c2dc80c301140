// The projectile module.
#pragma once
#include <cstdint>

struct dwNode;

int qWepSetSaveContext(void* saveRegistry);
int qWepInit();
int qWepShutdown();
// A mission's weapons: their file for the world, the projectiles in flight
// removed, the shot counter cleared, and all of it freed at the mission's end.
int qWepLoad(dwNode* world, const char* file, int network);
void qWepClearAll();
void qWepResetShotCount();
void qWepUnload();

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

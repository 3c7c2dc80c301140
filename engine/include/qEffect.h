// Scripted animations and effects.
#pragma once
#include <cstdint>

#include "qWeapon.h"

int qEffInit();
int qEffShutdown();
void qEffEnableAnimSave(int on);
int qEffSetRecordActivations(int on);   // the previous value
int qEffSetForwardActivations(int on);
void qEffSetEffectsLevel(int level);

// Scripted animations: the anims of the mission's animation file, bound to
// the scene's nodes, found by name and run by their anim nodes' action
// callbacks. The record and its tables are in qEffAnim.h.
struct qEffAnim;
struct dwNode;
using qEffDoneCallback = void (*)(qEffAnim* anim, void* user, uint32_t value);

int qEffGetEffectsLevel();
void qEffSetCopyAnimTrees(int on);
void qEffSetWorld(dwNode* world);
// -1 (with a trace) for a name of more than 128 characters.
int qEffSetAnimQbdFile(const char* fileName);
void qEffSetAnimFileEnabled(int on);
void qEffSetAnimSoundEnabled(int on);
// 0 when the anims are loaded, or no animation file is asked for; -1 when the
// file asked for cannot be read whole (named in the error log).
int qEffAnimLoadAll(const char* ignored);
void qEffAnimFreeAll();
void qEffAnimShutdown();
// The projectile module sits above the anims and registers these at its init:
// anims started by a hit or by damage hang their hit records on their targets
// through them, and the detonate event fires a weapon by name. The hooks stay
// set, so that anims freed after the weapons still take their records off.
// Until they are set no weapon reaches an anim and a detonation finds no weapon.
struct qEffWeaponHooks {
  int (*attachHitHandler)(void* owner, dwNode* node, qWepHitCallback callback);
  int (*attachDamageObject)(void* damageObject, dwNode* node, qWepDamageGetter getter);
  int (*detachHitHandler)(dwNode* node);
  void (*detonate)(const char* weapon, const qVec3* point);
};
void qEffSetWeaponHooks(const qEffWeaponHooks& hooks);
int qEffAnimCount();   // record 0 included; 0 when nothing is loaded
qEffAnim* qEffAnimAt(int index);
qEffAnim* qEffAnimFind(const char* name);
qEffAnim* qEffAnimFindForNode(const char* prefix, int length, dwNode* node);
qEffAnim* qEffAnimFindNextMarked(qEffAnim* previous);
dwNode* qEffAnimGetRoot(qEffAnim* anim);
qEffAnim* qEffAnimStartAt(qEffAnim* anim, dwNode* root, const float position[3], const float rotation[3],
                          const float velocity[3]);
qEffAnim* qEffAnimStart(qEffAnim* anim, dwNode* root, const float velocity[3]);
qEffAnim* qEffAnimStartAttached(qEffAnim* anim, dwNode* root, dwNode* attach, const float offset[3],
                                const float velocity[3]);
qEffAnim* qEffAnimStartAttached2(qEffAnim* anim, dwNode* root, dwNode* attach, const float offset[3],
                                 dwNode* second, const float secondOffset[3]);
int qEffAnimActivate(qEffAnim* anim, dwNode* node);
int qEffAnimDeactivate(qEffAnim* anim);
int qEffAnimStop(qEffAnim* anim);
void qEffAnimStopAll(int stopAllMode);
void qEffAnimResetAll(int restart);
int qEffAnimSetDoneCallback(qEffAnim* anim, qEffDoneCallback callback, void* user);
void qEffSetStopAllMode(int on);
int qEffGetStopAllMode();
void qEffSetViewerPosition(float x, float y, float z);
void qEffSetZoneSet(const uint8_t set[4]);
float qEffAnimGetTriggerLeft(const qEffAnim* anim);
float qEffAnimGetTriggerTotal(const qEffAnim* anim);
void qEffAnimSetDebugFrame();
// Seeds the random table from a value instead of the clock (tests).
void qEffAnimSeedRandom(unsigned seed);
// The activation records of the starts and activations since the last clear.
void qEffClearActivations();
int qEffGetActivationCount();
int qEffGetActivationKind(int index);   // 1 start at, 2 start, 3 attached, 4 attached to two, 5 activate

// Effects: billboards copied from the template nodes that effects.qrd names,
// spawned at world points, grown for 0.3 s and gone after 1 s.
struct Model3D;
struct qVec3;
// 0, or -1 when the file cannot be read; 0 and nothing done when loaded.
int qEffLoadEffects(dwNode* parent, dwNode* viewer, const char* fileName);
// Frees the effects and every instance, running or idle, then restarts the module.
void qEffFreeEffects();
int qEffFindEffect(const char* name);   // -1 when no effect has that name
void qEffSpawnEffect(int index, const qVec3* position);
void qeffEffectCallback(dwNode* node);
// Instances made, spawns placed and idle instances reused since the start.
void qEffEffectStats(int* made, int* spawns, int* reuses);
// The node's own model, else the first model of its children, depth first.
Model3D* dwNodeFindFirstModel(dwNode* node);

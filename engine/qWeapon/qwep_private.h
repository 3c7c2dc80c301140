// The projectile module's state, shared by its load and its tick.
#pragma once
#include <vector>

#include "qClass.h"
#include "qWeapon.h"

// The surface filter of a projectile or beam that leaves the tick's own active.
constexpr uint8_t QWEP_NO_FILTER = 4;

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
// The pieces of the tick that the mines and beams share.
// A ray from a to b against the world: the nearest hit, or null.
const dClsDIHit* qwepNearest(const qVec3& a, const qVec3& b, dClsDIResult* r);
// Damage to what a hit met, through its node's hit record; the hit callback's result.
int qwepDeliver(const qWepDefinition* d, dwNode* owner, const qVec3& from, const dClsDIHit* hit, float damage);
void qwepPlayOneOf(qSndEntry* const* sounds, uint32_t count, const qVec3* at, float volume);
int qwepSoilOf(const dClsDIHit* hit);
void qwepImpact(qWepDefinition* d, const dClsDIHit* hit, qWepProjectile* p);
// The objects within the blast radius; with flag 0 a find of the owner alone counts as nothing.
bool qwepFindInRadius(const qWepDefinition* d, qWepProjectile* p, int flag, dClsDIResult* r);
void qwepAreaDamage(const qWepDefinition* d, qWepProjectile* p, const dClsDIResult& r, const void* excluded);
// The ground under the projectile: an impact there, and the blast around it; 1 when it was found.
int qwepCheckGround(qWepDefinition* d, qWepProjectile* p);
// The segment query of a projectile's step, its owner and itself kept out as the weapon asks.
const dClsDIHit* qwepQuery(const qWepDefinition* d, qWepProjectile* p, const qVec3& from, const qVec3& next,
                           dClsDIResult* r);

// Mines: a settled mine's wait (false when it blew up), a flying mine's hit
// (false when it impacted; else *next is where this step leaves it), and the
// pose of its node.
bool qwepMineWait(qWepDefinition* d, qWepProjectile* p);
bool qwepMineHit(qWepDefinition* d, qWepProjectile* p, dClsDIHit hit, qVec3* next);
void qwepMinePose(qWepProjectile* p, float dt);

// Beams: a beam weapon's tick (the filter is the one active when the tick
// began), and the end of all its beams.
void qwepBeamTick(qWepDefinition* d, float dt, const uint8_t filter[4]);
void qwepBeamStopAll(qWepDefinition* d);
// Returns a projectile to the free list with its node reset.
void qwepReleaseNode(qWepProjectile* p);
void qwepTickCallback(dwNode* node);

// The projectile module: the weapon definitions of a mission, the pool of
// projectiles in flight with their per-frame tick, and the hit records through
// which scene nodes receive damage.
#pragma once
#include <cstdint>
#include <string>

#include "qMath.h"

struct dwNode;
struct qRdrNode;
struct qEffAnim;
struct qSndEntry;
struct dClsDIHit;

// Definition flags.
namespace qWepFlag {
constexpr uint32_t bounces = 0x1;
constexpr uint32_t beam = 0x2;
constexpr uint32_t flyout_health = 0x4;
constexpr uint32_t crater = 0x8;
constexpr uint32_t heat = 0x20;
constexpr uint32_t expires = 0x40;
constexpr uint32_t fixed_rotate = 0x80;
constexpr uint32_t turn_model = 0x100;
constexpr uint32_t freeze = 0x200;
constexpr uint32_t instant = 0x400;
constexpr uint32_t designate = 0x800;
constexpr uint32_t catches_fire = 0x1000;
constexpr uint32_t mine = 0x2000;
constexpr uint32_t lock_on = 0x4000;
constexpr uint32_t lock_on_lead = 0x8000;
constexpr uint32_t multi_target = 0x10000;
constexpr uint32_t quicksand = 0x20000;
constexpr uint32_t reload = 0x40000;
constexpr uint32_t remote_detonate = 0x80000;
constexpr uint32_t tether_guided = 0x100000;
constexpr uint32_t no_mark = 0x200000;
constexpr uint32_t animation_always = 0x400000;
constexpr uint32_t relative_speed = 0x800000;
constexpr uint32_t hit_owner = 0x2000000;
}  // namespace qWepFlag

enum { QWEP_SOILS = 6, QWEP_EFFECT_SOUNDS = 4, QWEP_DAMAGE_ANIMS = 4, QWEP_DAMAGE_QUEUE = 32 };
// The most projectiles a mission's pool holds, whatever its weapons ask for.
enum { QWEP_MAX_POOL = 1024 };
// Nodes with this flag are no target of a projectile's segment query.
constexpr uint32_t QWEP_NODE_NOT_HIT = 0x40000;
// A terrain node: only these take craters and quicksand.
constexpr uint32_t QWEP_NODE_TERRAIN = 0x10000;

struct qWepEffectBlock {
  uint32_t flags;              // bit 0: random roll of the fire animation
  qEffAnim* animation;
  qEffAnim* attachedAnimation;
  qEffAnim* modelAnimation;
  int effect;                  // effect index, -1 for none
  dwNode* model;
  uint32_t soundCount;
  qSndEntry* sounds[QWEP_EFFECT_SOUNDS];
  uint32_t bounceSoundCount;
  qSndEntry* bounceSounds[QWEP_EFFECT_SOUNDS];
  int selectedSound;           // fire block: the next shot's sound, -1 none
};

struct qWepProjectile;
struct qWepBeam;

using qWepImpactHook = int (*)(struct qWepDefinition* weapon, const dClsDIHit* hit, qWepProjectile* projectile);

struct qWepDefinition {
  char name[32];               // the BALLISTICS key, e.g. "wep_25"
  char displayName[32];
  std::string description;     // localised DESC, else the block name
  std::string militaryName;
  int index;
  float fireInterval;
  float ammoLimit;
  float range, rangeSquared;
  float velocity;
  float turnRate, pitchRate;
  float acceleration;
  float blastRadius, blastRadiusSquared;
  float detonationDistanceSquared;
  float damage;
  float gravity;
  float lockOnBlendTime;
  float turnSuspendTime;
  float beamWidth;
  uint32_t flags;
  float leadStart, leadEnd, leadScale;
  qWepProjectile* live;
  float flyoutHealth;
  qWepEffectBlock fire;
  qWepEffectBlock flyout;
  qWepEffectBlock* impact;     // QWEP_SOILS blocks, one per soil
  uint32_t damageAnimCount;
  float damageAnimThreshold[QWEP_DAMAGE_ANIMS];
  qEffAnim* damageAnim[QWEP_DAMAGE_ANIMS];
  qEffAnim* killAnimation;
  int impactType;
  int terrainFeatureMin, terrainFeatureSpan;
  float effectValues[6];
  float verticalReach;
  float tetherHeight;
  qWepImpactHook impactHook;
  void* gameData;              // the game's own record (malloc), freed with the definition
  qWepBeam* beams;             // a beam weapon's live beams
};

struct qWepProjectile {
  qWepProjectile* next;
  dwNode* owner;
  uint8_t surfaceFilter[4];
  dwNode* node;
  qEffAnim* flyoutAnims[3];
  dwNode* model;               // the flyout model hung under the node
  qVec3 start;
  qVec3 launchVelocity;
  qVec3 direction;
  qVec3 position;
  qVec3 velocity;
  const qVec3* targetPosition;
  const qVec3* targetVelocity;
  float guidanceTime;
  float speed;
  float maxSpeed;
  float distance;
  float age;
  float health;
  float damageScale;
  uint32_t seekerData;
  void (*seeker)(qWepProjectile* projectile);
  uint32_t decoy;              // the seekers' handle of the decoy that lured it, 0 for none
  qWepDefinition* weapon;
  float spin;                  // mines: the node's turn about its up axis
  float expiry;                // settled mines of network games: the real time they blow up
};

// The hit record of a node, shared by pointer with its descendants.
using qWepHitCallback = int (*)(void* owner, const qWepDefinition* weapon, const dClsDIHit* hit, float damage);
using qWepDamageGetter = float (*)(void* damageObject, float amount);
struct qWepHitRecord {
  void* owner;
  qWepHitCallback callback;
  void* damageObject;
  qWepDamageGetter getter;
};
// The hit-record slot value of a projectile node that can be shot down.
#define QWEP_PROJECTILE_RECORD (reinterpret_cast<void*>(static_cast<uintptr_t>(1)))

// Reads the game's own data of one definition from its block; called by the
// load for every definition.
using qWepDefinitionHook = void (*)(const qRdrNode* block, qWepDefinition* weapon);
using qWepDamageHook = void (*)(qWepHitRecord* record, dwNode* node, float damage, const qWepDefinition* weapon);
using qWepPreFireHook = int (*)(const qWepDefinition* weapon, uint32_t* seekerData);

int qWepSetSaveContext(void* saveRegistry);
int qWepInit();
int qWepShutdown();
// A mission's weapons: 0, or -1 (reported) when the file cannot be used.
// Definitions that break the file's rules are left out, each one reported.
int qWepLoad(dwNode* world, const char* file, int network, qWepDefinitionHook hook);
// The same from a tree already read (the module frees it); `file` names it in reports.
int qWepLoadTree(dwNode* world, qRdrNode* tree, const char* file, int network, qWepDefinitionHook hook);
void qWepClearAll();
void qWepResetShotCount();
void qWepUnload();

void qWepSetDamageHook(qWepDamageHook hook);
void qWepSetImpactHook(qWepDefinition* weapon, qWepImpactHook hook);
void qWepSetPreFireHook(qWepPreFireHook hook);
void qWepSetNextShotDamageScale(float scale);

int qWepDefinitionCount();
qWepDefinition* qWepDefinitionAt(int index);
qWepDefinition* qWepFind(const char* name);
inline uint32_t qWepDefFlags(const qWepDefinition* weapon) { return weapon ? weapon->flags : 0; }

struct qWepStats {
  uint32_t poolSize, free, live, unused;
};
void qWepGetStats(qWepStats* out);

// Fires one projectile; null when the pool is empty, the weapon is a beam or
// the network game refuses the shot.
qWepProjectile* qWepFire(qWepDefinition* weapon, dwNode* owner, const uint8_t* surfaceFilter, const qVec3* position,
                         const qVec3* direction, const qVec3* shooterVelocity, uint32_t seekerData,
                         qWepProjectile* reuse);
int qWepSelectFireSound(qWepDefinition* weapon, int index);
// The next guided shot takes its target from the record when *count > 0.
void qWepSetLockContext(int* count, const qVec3* const* targetRecord);
void qWepFreeProjectile(qWepDefinition* weapon, qWepProjectile* projectile);
void qWepFreeAllOf(qWepDefinition* weapon);
void qWepForgetTarget(const qVec3* position, const qVec3* velocity);
int qWepDetonateAt(const qWepDefinition* weapon, const qVec3* point);
float qWepLobElevation(const qWepDefinition* weapon, const qVec3* origin, const qVec3* target, float* distance);
void qWepPlayNoAmmo();
struct qWepLastHit {
  qVec3 start, point;
};
const qWepLastHit* qWepLastHitInfo();
dwNode* qWepLastHitOwner();
void qWepSteer(qVec3* direction, const qVec3* aim, float x, float y, float z);
// The per-frame tick (the action of the module's tick node).
void qWepTick(float dt);

// A beam weapon's beam, held by its shooter: each tick the module grows it,
// ray-tests its segments, draws them with the weapon's FLYOUT model (a unit
// length along minus z) and damages what they meet.
// From the shooter's start point along its direction, both read every tick;
// the damage value scales a multi-target beam's damage. Null for a weapon that
// is no beam.
qWepBeam* qWepBeamStart(qWepDefinition* weapon, dwNode* shooter, const uint8_t* surfaceFilter, const qVec3* start,
                        const qVec3* direction, float damageValue);
// The points a multi-target beam chains through: *count of them (at most 8
// used), read every tick.
void qWepBeamSetTargets(qWepBeam* beam, const qVec3* points, const int* count);
void qWepBeamStop(qWepBeam* beam);

int qWepAttachHitHandler(void* owner, dwNode* node, qWepHitCallback callback);
int qWepAttachDamageObject(void* damageObject, dwNode* node, qWepDamageGetter getter);
int qWepDetachHitHandler(dwNode* node);

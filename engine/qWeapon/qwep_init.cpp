// Projectile module start and stop, the weapon definitions of a mission read
// from their reader tree, the projectile pool, the hit records of nodes and
// the snapshot chunk "Weapons"/"WeaponData".
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qBytes.h"
#include "qEffect.h"
#include "qError.h"
#include "qReader.h"
#include "qSave.h"
#include "qSound.h"
#include "qwep_private.h"

namespace {

// Turns a mission's reader tree into ready weapons and owns what they need. qWepLoadTree first
// unloads the old state, then reads each BALLISTICS pair through ReadDefinition, and sizes the
// pool from the accepted definitions, so reading has to come before BuildPool. Everything lives in
// one static state, which the tick reaches through qwepModule. qWepUnload takes it down in order:
// live projectiles, definitions, pool nodes, tick node, tree. The hit records are separate from
// that state: they hang on scene nodes and stay until they are detached.
qWepState s_state;
// Used only as a yes or no: qWepInit registers the save handlers when it is set, so
// qWepSetSaveContext has to come before qWepInit.
void* s_saveContext = nullptr;

constexpr int kSaveOrder = 1000;
constexpr int kVersion = 2;
constexpr int kWeaponSlots = 30;
const char* const kSoilNames[QWEP_SOILS] = {"default", "water", "seafloor", "quicksand", "lava", "fire"};

void SaveWeapons(qSaveContext* context, void*) {
  uint8_t data[4];
  qbytes::PutU32(data, s_state.savedCounter);
  qSaveWriteChunk(context, "WeaponData", data, sizeof data);
}

// Called with a chunk name, so it skips names other than its own; a size other than the 4 bytes
// SaveWeapons writes is ignored too, and the counter keeps its value.
void LoadWeapons(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  if (std::strcmp(chunk, "WeaponData") != 0 || size != 4) return;
  s_state.savedCounter = qbytes::GetU32(static_cast<const uint8_t*>(data));
}

// A key among the block's own elements (never inside its sub-blocks): the
// element after it, or null.
const qRdrNode* Key(const qRdrNode* block, const char* key) {
  // List elements count from 1. The loop stops before the last element, since a key needs a value
  // after it, so i + 1 stays within the list. The first match wins when a key is repeated.
  int n = qRdrListLen(block);
  for (int i = 1; i < n; ++i) {
    const qRdrNode* e = qRdrListAt(block, i);
    if (e->type == QRDR_STRING && std::strcmp(e->value.s, key) == 0) return qRdrListAt(block, i + 1);
  }
  return nullptr;
}

// The first value of a key's list (or the value itself) as a number.
bool Number(const qRdrNode* v, float* out) { return qRdrValueFloat(v, out) && std::isfinite(*out); }

bool Float(const qRdrNode* block, const char* key, float* out) { return Number(Key(block, key), out); }

// A list element as a number, 0 when it is none.
float At(const qRdrNode* list, int i) {
  float f = 0.0f;
  return Number(qRdrListAt(list, i), &f) ? f : 0.0f;
}

// Accepts both a bare string and a list whose first element is one; anything else gives null,
// which callers take as "not given".
const char* Text(const qRdrNode* v) {
  if (v && v->type == QRDR_LIST) v = qRdrListAt(v, 1);
  return v && v->type == QRDR_STRING ? v->value.s : nullptr;
}

// A flag key: bit 0 of its integer value.
void Flag(const qRdrNode* block, const char* key, uint32_t bit, uint32_t* flags) {
  // The value is cut to an integer first, so 1 and 3 set the flag while 2 and 0.5 do not. A flag
  // is only ever set here, never cleared.
  float f;
  if (Float(block, key, &f) && (static_cast<int>(f) & 1)) *flags |= bit;
}

qEffAnim* Anim(const qRdrNode* block, const char* key) {
  const char* name = Text(Key(block, key));
  return name ? qEffAnimFind(name) : nullptr;
}

// Returns how many sounds were found, and only those first entries of out are usable. A name that
// is not found writes null but does not advance count, so the next name takes its place and the
// list has no gaps.
uint32_t Sounds(const qRdrNode* block, const char* key, qSndEntry** out) {
  const qRdrNode* v = Key(block, key);
  uint32_t count = 0;
  if (v && v->type == QRDR_STRING) {
    if ((out[0] = qSndFind(v->value.s))) count = 1;
    return count;
  }
  for (int i = 1; i <= qRdrListLen(v) && count < QWEP_EFFECT_SOUNDS; ++i)
    if (const char* name = Text(qRdrListAt(v, i)))
      if ((out[count] = qSndFind(name))) ++count;
  return count;
}

dwNode* FindModelNode(const char* name) {
  dwListFindByName(name, DW_LIST_ALL);
  return dwListFindByName(nullptr, DW_LIST_ALL);
}

// The block is emptied before anything is read, so a missing sub-block gives one without effect,
// model or sounds. MODEL is looked at only when EFFECT has no name.
void ReadEffectBlock(const qRdrNode* sub, qWepEffectBlock* b) {
  *b = qWepEffectBlock{};
  // 0 is a valid effect for the code that plays it, which tests for >= 0, so "none" has to be -1.
  b->effect = -1;
  if (!sub || sub->type != QRDR_LIST) return;
  if (const char* name = Text(Key(sub, "EFFECT"))) b->effect = qEffFindEffect(name);
  else if (const char* model = Text(Key(sub, "MODEL"))) b->model = FindModelNode(model);
  b->attachedAnimation = Anim(sub, "ANIMATION_ATTACHED");
  b->modelAnimation = Anim(sub, "MODEL_ANIMATION");
  b->animation = Anim(sub, "ANIMATION");
  Flag(sub, "RANDOM_ROTATE", 0x1, &b->flags);
  b->soundCount = Sounds(sub, "SOUND", b->sounds);
  b->bounceSoundCount = Sounds(sub, "BOUNCE_SOUND", b->bounceSounds);
}

// (on, minimum, maximum): the flag when on, and the terrain feature's size.
void TerrainFeature(const qRdrNode* block, const char* key, uint32_t bit, qWepDefinition* d) {
  const qRdrNode* v = Key(block, key);
  if (!v) return;
  float on = 0.0f;
  if (Number(v, &on) && on != 0.0f) d->flags |= bit;
  // The size is kept as a minimum and a span: (1, 10, 25) gives 10 and 15, from which
  // FeatureRadius draws whole numbers from 10 to 24. With fewer than three values the span is 0,
  // and the radius comes from the blast radius instead. Crater and quicksand share these two
  // fields, so the later key read wins.
  if (qRdrListLen(v) >= 3) {
    d->terrainFeatureMin = static_cast<int>(At(v, 2));
    d->terrainFeatureSpan = static_cast<int>(At(v, 3)) - d->terrainFeatureMin;
  } else {
    d->terrainFeatureSpan = 0;
  }
}

// Runs on a definition already filled with defaults. The order matters in places: BEAM is read
// before VELOCITY, and derived values such as the squares are worked out right after the value
// they come from.
void ReadKeys(const qRdrNode* b, qWepDefinition* d) {
  float f;
  if (const char* s = Text(Key(b, "NAME"))) std::snprintf(d->displayName, sizeof d->displayName, "%s", s);
  if (const char* s = Text(Key(b, "DESC"))) d->description = s;
  if (const char* s = Text(Key(b, "MILITARY_NAME"))) d->militaryName = s;
  Float(b, "ACCELERATION", &d->acceleration);
  Float(b, "AMMO_LIMIT", &d->ammoLimit);
  if (const qRdrNode* beam = Key(b, "BEAM")) {
    d->flags |= qWepFlag::beam;
    float first = At(beam, 1);
    // A beam's first value is turned over to give the velocity: 0.25 gives 4. Zero is kept as 0 to
    // avoid the division.
    d->velocity = first != 0.0f ? 1.0f / first : 0.0f;
    if (qRdrListLen(beam) >= 2) d->beamWidth = At(beam, 2);
    if (static_cast<int>(At(beam, 3)) & 1) d->flags |= qWepFlag::bounces;
  }
  Flag(b, "CATCHES_FIRE", qWepFlag::catches_fire, &d->flags);
  TerrainFeature(b, "CRATER", qWepFlag::crater, d);
  Float(b, "DAMAGE", &d->damage);
  // Stored squared because the flight compares it with a squared distance, which saves a root for
  // each guided shot in each tick.
  if (Float(b, "DETONATION_DISTANCE", &f)) d->detonationDistanceSquared = f * f;
  Flag(b, "EXPIRES", qWepFlag::expires, &d->flags);
  // Shots a second become seconds between shots: 4 gives 0.25. A rate of 0 or less is not taken
  // over, and Acceptable then judges the interval.
  if (Float(b, "FIRE_RATE", &f) && f > 0.0f) d->fireInterval = 1.0f / f;
  Flag(b, "FIXED_ROTATE", qWepFlag::fixed_rotate, &d->flags);
  Float(b, "GRAVITY", &d->gravity);
  Flag(b, "HIT_OWNER", qWepFlag::hit_owner, &d->flags);
  if (Float(b, "IMPACT_PROXIMITY", &d->blastRadius)) d->blastRadiusSquared = d->blastRadius * d->blastRadius;
  if (Float(b, "IMPACT_TYPE", &f)) d->impactType = static_cast<int>(f);
  Flag(b, "INSTANT", qWepFlag::instant, &d->flags);
  // The key's presence makes the weapon lock on, even with a blend time of 0, which means that the
  // shooter's motion is not blended out.
  if (Float(b, "LOCK_ON", &d->lockOnBlendTime)) d->flags |= qWepFlag::lock_on;
  if (const qRdrNode* lead = Key(b, "LOCK_ON_LEAD")) {
    d->flags |= qWepFlag::lock_on_lead;
    if (qRdrListLen(lead) >= 2) {
      d->leadStart = At(lead, 1);
      d->leadEnd = At(lead, 2);
    }
    // Keeps the start from lying after the end. When both are equal no scale is computed, and Aim
    // does not need one, as it jumps straight from the plain aim to the intercept. For (1, 3) the
    // scale is 0.5, so at age 2 the blend is halfway.
    if (d->leadStart > d->leadEnd) d->leadStart = d->leadEnd;
    if (d->leadEnd != d->leadStart) d->leadScale = 1.0f / (d->leadEnd - d->leadStart);
  }
  // The key alone makes the weapon bounce, even with the value 0; the mine flag itself still needs
  // bit 0 of the value.
  if (Key(b, "MINE")) {
    d->flags |= qWepFlag::bounces;
    Flag(b, "MINE", qWepFlag::mine, &d->flags);
  }
  Flag(b, "MULTI_TARGET", qWepFlag::multi_target, &d->flags);
  TerrainFeature(b, "QUICKSAND", qWepFlag::quicksand, d);
  Float(b, "RANGE", &d->range);
  // Computed whether or not RANGE was given, so that the default range has its square too.
  d->rangeSquared = d->range * d->range;
  Flag(b, "RELATIVE_SPEED", qWepFlag::relative_speed, &d->flags);
  Flag(b, "REMOTE_DETONATE", qWepFlag::remote_detonate, &d->flags);
  if (Key(b, "TETHER_GUIDED")) d->flags |= qWepFlag::tether_guided;
  Float(b, "TURN_RATE", &d->turnRate);
  Float(b, "TURN_SUSPEND_TIME", &d->turnSuspendTime);
  Float(b, "PITCH_RATE", &d->pitchRate);
  // A beam's velocity was already derived from its BEAM key, and a VELOCITY key must not replace
  // it.
  if (!(d->flags & qWepFlag::beam)) Float(b, "VELOCITY", &d->velocity);
  Flag(b, "RELOAD", qWepFlag::reload, &d->flags);
}

// Six values of an effect key, read only when the list holds them.
bool SixValues(const qRdrNode* b, const char* key, float out[6]) {
  const qRdrNode* v = Key(b, key);
  // Tested before anything is written, so a short list leaves out untouched; FREEZE and HEAT rely
  // on that because they fill the same array.
  if (qRdrListLen(v) < 6) return false;
  for (int i = 0; i < 6; ++i) out[i] = At(v, i + 1);
  return true;
}

void ReadImpact(const qRdrNode* b, qWepDefinition* d) {
  const qRdrNode* impact = Key(b, "IMPACT");
  // The default soil is read first, since every soil without a block of its own gets a copy of it.
  // The array index is the soil number that qwepSoilOf returns.
  ReadEffectBlock(impact ? Key(impact, kSoilNames[0]) : nullptr, &d->impact[0]);
  for (int soil = 1; soil < QWEP_SOILS; ++soil) {
    const qRdrNode* sub = impact ? Key(impact, kSoilNames[soil]) : nullptr;
    if (sub) ReadEffectBlock(sub, &d->impact[soil]);
    else d->impact[soil] = d->impact[0];
  }
  Flag(b, "ANIMATION_ALWAYS", qWepFlag::animation_always, &d->flags);
  if (SixValues(b, "FREEZE", d->effectValues)) d->flags |= qWepFlag::freeze | qWepFlag::no_mark;
  // Shares effectValues with FREEZE, so when a weapon has both keys, both flags are set but the
  // values are those of HEAT.
  if (SixValues(b, "HEAT", d->effectValues)) d->flags |= qWepFlag::heat | qWepFlag::no_mark;
  float v[6];
  if (SixValues(b, "DESIGNATE", v)) {
    // The six values do not go in one to one: (1, 2, 3, 4, 5, 6) is stored as 1, 2, 0, 3, 4, 5,
    // and the 6 becomes the detonation distance. That last value is taken as already squared,
    // unlike DETONATION_DISTANCE.
    d->effectValues[0] = v[0], d->effectValues[1] = v[1], d->effectValues[2] = 0.0f;
    d->effectValues[3] = v[2], d->effectValues[4] = v[3], d->effectValues[5] = v[4];
    d->detonationDistanceSquared = v[5];
    d->flags = (d->flags & ~(qWepFlag::heat | qWepFlag::no_mark)) | qWepFlag::designate;
  }
  d->killAnimation = Anim(b, "KILL_ANIMATION");
  if ((d->damageAnim[0] = Anim(b, "DAMAGE_ANIMATION"))) {
    // qwepDeliver plays the first animation whose threshold is at least the target's health ratio,
    // so 1 makes this one play at any ratio up to full health.
    d->damageAnimThreshold[0] = 1.0f;
    d->damageAnimCount = 1;
  }
}

// The rules a definition must keep for the pool and the flight to make sense;
// the file and the weapon are named in the report.
bool Acceptable(const char* file, const qRdrNode* block, const qWepDefinition* d) {
  const char* why = nullptr;
  float g = 0.0f;
  unsigned slot = 0;
  char tail = 0;
  // Only a name that is exactly "wep_" and a one or two digit number is held to the slot limit:
  // "wep_31" is refused, while "wep_07b" also fills tail, makes sscanf return 2 and passes. Beams
  // are checked for this as well, but skip the rules after it, since they take no share of the
  // pool.
  if (std::sscanf(d->name, "wep_%2u%c", &slot, &tail) == 1 && slot >= kWeaponSlots) why = "a slot beyond the 30 weapon slots";
  else if (d->flags & qWepFlag::beam) why = nullptr;
  else if (!Key(block, "FIRE_RATE") || d->fireInterval <= 0.0f) why = "no positive FIRE_RATE";
  else if (!(d->velocity > 0.0f)) why = "VELOCITY 0 or less";
  else if (Float(block, "GRAVITY", &g) && g < 0.0f) why = "a negative GRAVITY";
  else if (!(d->range > 0.0f)) why = "RANGE 0 or less";
  if (!why) return true;
  Q_DATA_FAULT("%s: weapon %s refused: %s", file, d->name, why);
  return false;
}

// Gravity weapons: the file's velocity gives the height they reach, and the
// speed becomes the one that carries them to their range.
void ApplyGravity(qWepDefinition* d) {
  if (d->gravity == 0.0f) return;
  // The height of a straight upward throw, v²/2g, must be taken before the velocity is replaced.
  // With velocity 20, gravity 10 and range 500 the reach is 20, and the speed becomes about 100.
  d->verticalReach = d->velocity * d->velocity / (2.0f * d->gravity);
  d->velocity = qMathFastSqrt(2.0f * d->gravity * d->range);
}

// Fills *d and returns true, or returns false for a refused weapon. The steps depend on each
// other: defaults, keys, the check, the hook, the effect blocks, then gravity. On success the
// caller holds what FreeDefinition later releases.
bool ReadDefinition(const char* file, const char* name, const qRdrNode* block, int index, qWepDefinitionHook hook,
                    qWepDefinition* d) {
  *d = qWepDefinition{};
  std::snprintf(d->name, sizeof d->name, "%s", name);
  std::snprintf(d->displayName, sizeof d->displayName, "%s", name);
  d->description = d->militaryName = name;
  d->ammoLimit = 50.0f, d->range = 500.0f, d->velocity = 120.0f, d->damage = 0.1f, d->beamWidth = 1.0f;
  d->turnRate = d->pitchRate = 0.16f;
  d->index = index;
  ReadKeys(block, d);
  // Refusal comes before impact is allocated, so a refused definition leaves nothing to free.
  if (!Acceptable(file, block, d)) return false;
  d->impact = new qWepEffectBlock[QWEP_SOILS];
  // The hook sees the velocity as the file gives it, not the one ApplyGravity derives. What it
  // writes into the fire, flyout or impact blocks is lost, because they are emptied and read after
  // it.
  if (hook) hook(block, d);
  ReadEffectBlock(Key(block, "FIRE"), &d->fire);
  ReadEffectBlock(Key(block, "FLYOUT"), &d->flyout);
  if (Float(block, "FLYOUT_HEALTH", &d->flyoutHealth)) {
    d->flags |= qWepFlag::flyout_health;
    if (d->flyout.model) dwNodeSetActive(d->flyout.model, 0);
  }
  ReadImpact(block, d);
  ApplyGravity(d);
  if (d->flyout.model) {
    dwNodeSetActive(d->flyout.model, 1);
    // With turn_model set, qWepFire turns the projectile's node to the firing direction.
    if (!dwNodeWalk(d->flyout.model, dwNodeHasFacadeModel)) d->flags |= qWepFlag::turn_model;
  }
  return true;
}

void FreeDefinition(qWepDefinition* d) {
  // gameData is released with free, so whoever sets it has to allocate it with malloc or its kin.
  std::free(d->gameData);
  delete[] d->impact;
  d->gameData = nullptr;
  d->impact = nullptr;
}

// The projectiles one weapon can have in flight at its fastest fire rate.
int PoolShare(const qWepDefinition& d) {
  if (d.flags & qWepFlag::beam) return 0;
  // Flight time over the firing interval, plus one for the shot just leaving: range 500 at speed
  // 120 and two shots a second gives 4.17 / 0.5 = 8.3, so 9. Acceptable keeps both divisors above
  // 0. The cap is applied while the value is still a double, because a huge one would not fit an
  // int.
  double share = std::floor(static_cast<double>(d.range) / d.velocity / d.fireInterval) + 1.0;
  return share > static_cast<double>(QWEP_MAX_POOL) ? static_cast<int>(QWEP_MAX_POOL) : static_cast<int>(share);
}

void BuildPool(qWepState& s, const char* file) {
  size_t size = 0;
  for (const qWepDefinition& d : s.definitions) size += PoolShare(d);
  // At most half the scene's free nodes, so that the world keeps room to grow.
  const int freeNodes = dwNodeArraySize() - dwNodesUsed();
  // With 1000 free nodes the pool gets at most 500 projectiles. When none are free the limit is 0,
  // the pool stays empty and no projectile can be taken from it.
  size_t limit = freeNodes > 0 ? static_cast<size_t>(freeNodes) / 2 : 0;
  if (limit > QWEP_MAX_POOL) limit = QWEP_MAX_POOL;
  if (size > limit) {
    Q_DATA_FAULT("%s: the weapons ask for %zu projectiles in flight; the pool holds %zu", file, size, limit);
    size = limit;
  }
  // The free list and the live lists point into this vector, so it must not grow or shrink until
  // the pool is deleted.
  s.pool.assign(size, qWepProjectile{});
  s.freeList = nullptr;
  // Goes backwards because each projectile is pushed on the front, which leaves the first one at
  // the head of the free list.
  for (size_t i = size; i-- > 0;) {
    qWepProjectile* p = &s.pool[i];
    p->node = dwObject3DNew();
    char name[DW_DESC_SIZE];
    std::snprintf(name, sizeof name, "Projectile_%zu", i);
    dwNodeSetDescription(p->node, name);
    dwNodeSetActive(p->node, 0);
    dwNodeSetAltitudeSurface(p->node, 0);
    dwNodeSetIntersectBBox(p->node, 1);
    p->next = s.freeList;
    s.freeList = p;
  }
}

void DeletePoolNodes(qWepState& s) {
  for (qWepProjectile& p : s.pool) {
    if (!p.node) continue;
    while (p.node->childCount > 0) dwNodeDeleteChild(p.node, p.node->children[0]);
    dwNodeDetach(p.node);
    dwNodeDelete(p.node);
  }
  s.pool.clear();
  s.freeList = nullptr;
}

// Gives the record to the node and to every descendant without one.
void Spread(dwNode* node, qWepHitRecord* record) {
  // A node that already has a record keeps it, but the walk still goes on below it. One record is
  // thus shared by many nodes.
  if (!node->hitRecord) node->hitRecord = record;
  for (int i = 0; i < node->childCount; ++i) Spread(node->children[i], record);
}

void Unspread(dwNode* node, void* record) {
  if (node->hitRecord == record) node->hitRecord = nullptr;
  for (int i = 0; i < node->childCount; ++i) Unspread(node->children[i], record);
}

// The node's own record, made when it has none (a projectile's slot marker
// is not a record).
qWepHitRecord* RecordOf(dwNode* node) {
  // A node that was given its ancestor's record by Spread returns that shared one. A part that
  // needs its own handler therefore has to be attached before its parent.
  if (node->hitRecord && node->hitRecord != QWEP_PROJECTILE_RECORD) return static_cast<qWepHitRecord*>(node->hitRecord);
  qWepHitRecord* r = new qWepHitRecord{};
  node->hitRecord = nullptr;
  Spread(node, r);
  return r;
}

// The anims' detonate event names its weapon.
void DetonateNamed(const char* name, const qVec3* point) {
  if (const qWepDefinition* weapon = qWepFind(name)) qWepDetonateAt(weapon, point);
}

}  // namespace

qWepState& qwepModule() { return s_state; }

int qWepSetSaveContext(void* saveRegistry) {
  s_saveContext = saveRegistry;
  return 0;
}

// Clears the damage and pre-fire hooks, which qWepUnload on its own preserves, so hooks have to be
// set after this call.
int qWepInit() {
  qWepUnload();
  qEffSetWeaponHooks({qWepAttachHitHandler, qWepAttachDamageObject, qWepDetachHitHandler, DetonateNamed});
  s_state.damageHook = nullptr;
  s_state.preFireHook = nullptr;
  if (s_saveContext) qSaveRegister("Weapons", SaveWeapons, LoadWeapons, kSaveOrder, nullptr);
  return 0;
}

int qWepShutdown() {
  qWepUnload();
  return 0;
}

int qWepLoad(dwNode* world, const char* file, int network, qWepDefinitionHook hook) {
  qRdrNode* tree = qRdrLoad(file);
  if (!tree) {
    qWepUnload();
    Q_DATA_FAULT("Failed to read %s", file);
    return -1;
  }
  return qWepLoadTree(world, tree, file, network, hook);
}

int qWepLoadTree(dwNode* world, qRdrNode* tree, const char* file, int network, qWepDefinitionHook hook) {
  // This frees the tree held so far, so the tree passed in must be a different one. From here on
  // the module owns it: it is stored before the version check, and a failed load leaves it to the
  // next unload.
  qWepUnload();
  qWepState& s = s_state;
  s.world = world;
  s.network = network;
  s.tree = tree;
  float version = 0.0f;
  if (!Float(s.tree, "VERSION", &version)) {
    Q_DATA_FAULT("%s: No QWEP version found", file);
    return -1;
  }
  if (static_cast<int>(version) != kVersion) {
    Q_DATA_FAULT("%s: Incorrect QWEP version (found %d, wanted %d)", file, static_cast<int>(version), kVersion);
    return -1;
  }
  const char* warnings[4] = {"LOCK_ON_WARNING", "NO_AMMO_WARNING", "TRIGGER_INACTIVE", "WEAPON_INACTIVE"};
  qSndEntry** slots[4] = {&s.lockOnWarning, &s.noAmmoWarning, &s.triggerInactive, &s.weaponInactive};
  // The two arrays run in parallel, name i filling slot i; a warning that is not given stays null.
  for (int i = 0; i < 4; ++i)
    if (const char* name = Text(Key(s.tree, warnings[i]))) *slots[i] = qSndFind(name);
  Float(s.tree, "MAX_CRATER_RADIUS", &s.maxCraterRadius);
  const qRdrNode* list = Key(s.tree, "BALLISTICS");
  int n = qRdrListLen(list);
  s.definitions.reserve(n / 2);
  // Names and blocks alternate, so i goes 1, 3, 5 and the report's entry number is (i + 1) / 2. A
  // bad pair is skipped without ending the load, and an odd last element is ignored.
  for (int i = 1; i + 1 <= n; i += 2) {
    const qRdrNode* name = qRdrListAt(list, i);
    const qRdrNode* block = qRdrListAt(list, i + 1);
    if (name->type != QRDR_STRING || block->type != QRDR_LIST) {
      Q_DATA_FAULT("%s: BALLISTICS entry %d is no name and block", file, (i + 1) / 2);
      continue;
    }
    // The index passed on is the current size, so refused weapons leave no gaps and a definition's
    // index is its place in the vector.
    qWepDefinition d;
    if (ReadDefinition(file, name->value.s, block, static_cast<int>(s.definitions.size()), hook, &d))
      s.definitions.push_back(d);
  }
  BuildPool(s, file);
  s.tickNode = dwObject3DNew();
  dwNodeSetDescription(s.tickNode, "weapon_tick");
  dwNodeSetActionPriority(s.tickNode, 3);
  if (dwNodeSetActionCallback(s.tickNode, qwepTickCallback) != DW_OK) Q_TRACE("Error allocating weapon_tick callback");
  return 0;
}

void qWepResetShotCount() { s_state.savedCounter = 0; }

void qWepUnload() {
  qWepState& s = s_state;
  // Has to be first: it walks the live lists of the definitions and puts their projectiles back
  // into the pool, both of which are gone a few lines later.
  qWepClearAll();
  for (qWepDefinition& d : s.definitions) FreeDefinition(&d);
  s.definitions.clear();
  DeletePoolNodes(s);
  if (s.tickNode) {
    dwNodeSetActionCallback(s.tickNode, nullptr);
    dwNodeDetach(s.tickNode);
    dwNodeDelete(s.tickNode);
  }
  qRdrFree(s.tree);
  // Both hooks are carried over the reset, since each load unloads first and would otherwise drop
  // what the game had set. Everything else returns to its initial value, the saved counter
  // included.
  qWepDamageHook damageHook = s.damageHook;
  qWepPreFireHook preFireHook = s.preFireHook;
  s = qWepState{};
  s.damageHook = damageHook;
  s.preFireHook = preFireHook;
}

void qWepSetDamageHook(qWepDamageHook hook) { s_state.damageHook = hook; }
void qWepSetImpactHook(qWepDefinition* weapon, qWepImpactHook hook) {
  if (weapon) weapon->impactHook = hook;
}
void qWepSetPreFireHook(qWepPreFireHook hook) { s_state.preFireHook = hook; }
// Good for one shot: qWepFire takes the scale and puts it back to 1.
void qWepSetNextShotDamageScale(float scale) { s_state.nextShotDamageScale = scale; }

int qWepDefinitionCount() { return static_cast<int>(s_state.definitions.size()); }
qWepDefinition* qWepDefinitionAt(int index) {
  return index >= 0 && index < qWepDefinitionCount() ? &s_state.definitions[index] : nullptr;
}

qWepDefinition* qWepFind(const char* name) {
  if (!name) return nullptr;
  for (qWepDefinition& d : s_state.definitions)
    if (std::strcmp(d.name, name) == 0) return &d;
  return nullptr;
}

void qWepGetStats(qWepStats* out) {
  uint32_t free = 0;
  for (qWepProjectile* p = s_state.freeList; p; p = p->next) ++free;
  uint32_t live = 0;
  for (const qWepDefinition& d : s_state.definitions)
    for (qWepProjectile* p = d.live; p; p = p->next) ++live;
  *out = {static_cast<uint32_t>(s_state.pool.size()), free, live, 0};
}

int qWepAttachHitHandler(void* owner, dwNode* node, qWepHitCallback callback) {
  if (!node) return 0;
  qWepHitRecord* r = RecordOf(node);
  // The first handler stays. A second attach to the same record changes nothing, and still returns
  // 0.
  if (r->callback) return 0;
  r->owner = owner;
  r->callback = callback;
  dwNodeSetProximity(node, 1);
  return 0;
}

int qWepAttachDamageObject(void* damageObject, dwNode* node, qWepDamageGetter getter) {
  if (!node) return 0;
  // Unlike the handler, a damage object replaces the one before it. It is consulted only for
  // health, and qwepDeliver stops earlier when the record has no callback.
  qWepHitRecord* r = RecordOf(node);
  r->damageObject = damageObject;
  r->getter = getter;
  return 0;
}

int qWepDetachHitHandler(dwNode* node) {
  if (!node || !node->hitRecord || node->hitRecord == QWEP_PROJECTILE_RECORD) return 0;
  qWepHitRecord* r = static_cast<qWepHitRecord*>(node->hitRecord);
  // Every pointer to the record has to be cleared before it is deleted. The walk goes downward
  // only, so this must be called with the node the record was made for. The damage object's link
  // goes with the record.
  Unspread(node, r);
  if (r->callback) dwNodeSetProximity(node, 0);
  delete r;
  return 0;
}

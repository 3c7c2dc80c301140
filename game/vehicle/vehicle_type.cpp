// Vehicle types: the growable type table, the vehicle.qrd and player.qrd readers.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qEffect.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "sound_cue.h"
#include "vehicle.h"
#include "weapon.h"

// Turns parsed settings trees into a table of vehicle types and a global set of flight constants.
// VehLoadTypes picks the file for the skill, parses it and hands names and blocks to
// VehCreateType, which fills general, gun and movement fields. The readers leave a destination as
// it was when a value is missing or mistyped, so defaults are stored first. A type takes its
// gravity and AI distance from g_playerConsts, so VehReadPlayerConsts must run earlier for
// player.qrd to affect the types. Types own their strings, and VehTypeCopy gives vehicles the same
// pointers.
const CJetParams kJetDefaults = {4.0f, 2.0f, 0.1f, 4.0f, 1.0f, 5.0f, {0.8f, 0.6f, 1.3f},
                                 50.0f, 0.963f, 42500.0f, 608.0f, 2200.0f, 1.8f};
// Values are kept converted: speeds from knots, angles as radians or cosines, jammer radii
// squared. Code that reads them must not convert again.
CPlayerConsts g_playerConsts;

namespace {

constexpr float kDegToRad = 0.0174532925199f;

// Holds pointers, so a type handed out by VehTypeGet keeps its address when the vector grows.
std::vector<CVehicle*> s_types;

// The values of a key: the elements of the list that follows it, or the single
// value itself.
struct Values {
  const qRdrNode* node = nullptr;
  int count = 0;
  // A missing key arrives as null and counts as zero values, so At gives null and the reads below
  // fail without a separate test.
  explicit Values(const qRdrNode* value)
      : node(value), count(!value ? 0 : value->type == QRDR_LIST ? qRdrListLen(value) : 1) {}
  // Indexes here start at 0 while qRdrListAt counts from 1, hence the added one. A lone value
  // answers to index 0 like a list of one.
  const qRdrNode* At(int i) const {
    if (i < 0 || i >= count) return nullptr;
    return node->type == QRDR_LIST ? qRdrListAt(node, i + 1) : node;
  }
  // Leaves *out untouched on failure, which lets callers store a default first and ignore the
  // result.
  bool Number(int i, float* out) const {
    const qRdrNode* n = At(i);
    if (!n) return false;
    if (n->type == QRDR_FLOAT) *out = n->value.f;
    else if (n->type == QRDR_INT) *out = static_cast<float>(n->value.i);
    else return false;
    return true;
  }
  // The pointer leads into the tree, which VehLoadTypes frees after loading, so text that must
  // last longer goes through Copy.
  const char* String(int i) const {
    const qRdrNode* n = At(i);
    return n && n->type == QRDR_STRING ? n->value.s : nullptr;
  }
};

Values Key(const qRdrNode* block, const char* key) { return Values(qRdrFind(block, key)); }

// Elements fall back one by one: with defaults {10, 30}, a list holding just 12 gives {12, 30}.
void ReadFloats(const qRdrNode* block, const char* key, float* out, int count) {
  Values v = Key(block, key);
  for (int i = 0; i < count; ++i) v.Number(i, &out[i]);
}

char* Copy(const char* s) { return s ? strdup(s) : nullptr; }

// The list is {radius, top, bottom} with the last two optional. A lone 400 gives radiusSq 160000,
// top 400 and bottom -400; {400, 100} lowers top to 100 and keeps bottom at -400. Without a
// numeric radius the range keeps its default.
void ReadRange(const qRdrNode* block, const char* key, CVehRange* r) {
  Values v = Key(block, key);
  float radius;
  if (!v.Number(0, &radius)) return;
  r->radiusSq = radius * radius;
  r->top = radius;
  r->bottom = -radius;
  v.Number(1, &r->top);
  v.Number(2, &r->bottom);
}

// Points of {x, y, z} lists, scaled from the file's tenths; at most `max`.
int ReadPoints(const qRdrNode* block, const char* key, qVec3* out, int max) {
  Values v = Key(block, key);
  int n = 0;
  for (int i = 0; i < v.count && n < max; ++i) {
    Values p(v.At(i));
    qVec3 q{};
    // A malformed point is skipped without leaving a gap, so the returned count covers the valid
    // points at the front of out. A file value of 15 is stored as 1.5.
    if (p.count < 3 || !p.Number(0, &q.x) || !p.Number(1, &q.y) || !p.Number(2, &q.z)) continue;
    out[n++] = {q.x * 0.1f, q.y * 0.1f, q.z * 0.1f};
  }
  return n;
}

// "wep_NN" with two decimal digits: the slot number, else -1.
int WeaponSlotOf(const char* s) {
  if (!s || strncasecmp(s, "wep_", 4) != 0) return -1;
  // Testing s[4] first stops at the terminator of a short name before s[5] is read. Text after the
  // two digits is not checked, so wep_07 and wep_07b both give slot 7.
  if (s[4] < '0' || s[4] > '9' || s[5] < '0' || s[5] > '9') return -1;
  int slot = (s[4] - '0') * 10 + (s[5] - '0');
  return slot < VEH_MAX_SLOTS ? slot : -1;
}

// A gun is a list with its name first, then weapon slot names and {"pitch", lo, hi} or {"yaw", lo,
// hi} lists in degrees. Slots point back to their gun through mount, so the caller must have set
// the mounts to -1 beforehand. A slot named by two guns goes to the later one.
void ReadGuns(CVehicle* t, const qRdrNode* block) {
  Values v = Key(block, "guns");
  if (!v.count) return;
  // The spare zeroed entry ends the array with a null name, which is how FreeTypeStrings finds the
  // end even with VEH_MAX_GUNS guns.
  t->guns = static_cast<CGunDef*>(std::calloc(VEH_MAX_GUNS + 1, sizeof(CGunDef)));
  int n = 0;
  for (int i = 0; i < v.count && n < VEH_MAX_GUNS; ++i) {
    Values g(v.At(i));
    if (!g.String(0)) continue;
    CGunDef& def = t->guns[n];
    def.name = Copy(g.String(0));
    for (int k = 1; k < g.count; ++k) {
      int slot = WeaponSlotOf(g.String(k));
      if (slot >= 0) {
        t->slots[slot].mount = n;
        continue;
      }
      Values sub(g.At(k));
      const char* name = sub.String(0);
      float lo = 0, hi = 0;
      if (!name || !sub.Number(1, &lo) || !sub.Number(2, &hi)) continue;
      if (strcasecmp(name, "pitch") == 0) def.pitchMin = lo * kDegToRad, def.pitchMax = hi * kDegToRad;
      if (strcasecmp(name, "yaw") == 0) def.yawMin = lo * kDegToRad, def.yawMax = hi * kDegToRad;
    }
    ++n;
  }
}

// Frees what the type owns but leaves the pointers and counts in place, so the type must be wiped
// or deleted straight after, as ClearTypePart and VehFreeTypes do.
void FreeTypeStrings(CVehicle* t) {
  std::free(t->nodeName);
  std::free(t->title);
  std::free(t->engineSoundName);
  std::free(t->windSoundName);
  std::free(t->primaryTargetName);
  std::free(t->startAnimNodeName);
  if (t->guns)
    for (CGunDef* g = t->guns; g->name; ++g) std::free(g->name);
  std::free(t->guns);
  for (int i = 0; i < t->destroyablePartCount; ++i) std::free(t->destroyableParts[i].name);
  std::free(t->destroyableParts);
}

// "destroyable_parts": lists {name, hit points, anim name}; other elements are skipped.
void ReadDestroyableParts(CVehicle* t, const qRdrNode* block) {
  const Values v = Key(block, "destroyable_parts");
  t->destroyablePartCount = 0;
  t->destroyableParts = nullptr;
  if (v.count == 0) return;
  // Sized for the whole list, while the count grows with accepted entries; skipped ones leave
  // unused zeroed room at the end.
  t->destroyableParts = static_cast<CDestroyablePart*>(std::calloc(static_cast<size_t>(v.count), sizeof(CDestroyablePart)));
  if (!t->destroyableParts) return;
  for (int i = 0; i < v.count; ++i) {
    const Values e(v.At(i));
    float hp = 0.0f;
    if (!e.String(0) || !e.Number(1, &hp) || !e.String(2)) continue;
    CDestroyablePart& p = t->destroyableParts[t->destroyablePartCount++];
    p.name = Copy(e.String(0));
    p.anim = qEffAnimFind(e.String(2));
    p.hitPoints = p.left = hp;
  }
}

// Frees first, because the memset would lose the pointers. An entry must therefore hold null or
// owned pointers when it comes here. Bytes past VEH_TYPE_PART_SIZE are kept.
void ClearTypePart(CVehicle* t) {
  FreeTypeStrings(t);
  std::memset(static_cast<void*>(t), 0, VEH_TYPE_PART_SIZE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void CVehicle::Construct() {
  // Zeroing the raw bytes gives null pointers and zero counts, but it would also break a member
  // with its own constructed state or a virtual function.
  std::memset(static_cast<void*>(this), 0, sizeof(CVehicle));
  ResetInstanceTail();
}

// Sets the start values that are not zero, so Construct has to call it after its memset.
void CVehicle::ResetInstanceTail() {
  for (int i = 0; i < VEH_VOICES; ++i) voices[i] = nullptr, soundSlots[i] = nullptr;
  engineSoundValues[0] = 0.35f;
  engineSoundValues[1] = 0.3f;
}

// ---------------------------------------------------------------------------
// The type table.

CVehicle* VehTypeGet(int index) {
  // An index past the end creates the missing entries up to it: index 3 in an empty table makes
  // four types.
  if (index < 0) return nullptr;
  while (static_cast<int>(s_types.size()) <= index) s_types.push_back(new CVehicle());
  return s_types[index];
}

// Case is ignored and the first match in table order wins, so a later type with the same name
// stays hidden.
CVehicle* VehTypeFind(const char* name) {
  if (!name) return nullptr;
  for (CVehicle* t : s_types)
    if (strcasecmp(t->typeName, name) == 0) return t;
  return nullptr;
}

int VehTypeCount() { return static_cast<int>(s_types.size()); }

// Vehicles filled by VehTypeCopy hold the same string and array pointers, so they must stop using
// them before this runs.
void VehFreeTypes() {
  for (CVehicle* t : s_types) {
    FreeTypeStrings(t);
    delete t;
  }
  s_types.clear();
}

// A shallow copy: strings, guns and parts stay owned by the type, and the rest of the instance is
// untouched. VehBindDestroyableParts later replaces the shared parts array, whose hit points are
// counted per vehicle.
void VehTypeCopy(CVehicle* instance, const CVehicle* type) {
  std::memcpy(static_cast<void*>(instance), static_cast<const void*>(type), VEH_TYPE_PART_SIZE);
}

// Skill 1 and values outside 0 to 2 share the plain file.
const char* VehTypeFileForSkill(int skill) {
  if (skill == 0) return "vehicle_easy.qrd";
  if (skill == 2) return "vehicle_hard.qrd";
  return "vehicle.qrd";
}

// The root list alternates names and blocks: the first pair sits at positions 1 and 2, the second
// at 3 and 4, and an unpaired last element is ignored. Returns the number of types loaded, 0 for
// an empty list and -1 when the root is not a list.
int VehLoadTypesFromTree(const qRdrNode* root) {
  if (!root || root->type != QRDR_LIST) return -1;
  const int pairs = qRdrListLen(root) / 2;
  int loaded = 0;
  for (int i = 0; i < pairs; ++i) {
    const qRdrNode& name = *qRdrListAt(root, 1 + 2 * i);
    const qRdrNode& block = *qRdrListAt(root, 2 + 2 * i);
    if (name.type != QRDR_STRING || block.type != QRDR_LIST) {
      Q_TRACE("vehicle types: entry %d is not a name and a block", i + 1);
      continue;
    }
    // Refused because VehCreateType would cut the name to fit, and a search for the full name
    // would then fail.
    if (std::strlen(name.value.s) >= VEH_TYPE_NAME) {
      Q_TRACE("vehicle types: the name %.24s... is longer than %d characters", name.value.s,
              VEH_TYPE_NAME - 1);
      continue;
    }
    // The index advances for accepted pairs alone, so a rejected one leaves no hole. An entry may
    // still hold a type from an earlier load, hence the clearing.
    CVehicle* t = VehTypeGet(loaded++);
    ClearTypePart(t);
    VehCreateType(&block, t, name.value.s);
  }
  return loaded;
}

int VehLoadTypes(int skill) {
  const char* file = VehTypeFileForSkill(skill);
  qRdrNode* root = qRdrLoad(file);
  if (!root) {
    Q_TRACE("vehicle types: cannot read %s", file);
    return -1;
  }
  int n = VehLoadTypesFromTree(root);
  if (n < 0) Q_TRACE("vehicle types: %s holds no list of types", file);
  qRdrFree(root);
  return n;
}

// The name is stored first because VehReadType uses it as the node name when the block gives none.
// The type part must be cleared already, as fields such as targetBias get no default and stay zero
// without their key.
void VehCreateType(const qRdrNode* block, CVehicle* type, const char* name) {
  std::snprintf(type->typeName, sizeof type->typeName, "%s", name ? name : "");
  VehReadType(type, block);
  VehReadMovement(type, block);
}

// ---------------------------------------------------------------------------
// General keys.

void VehReadType(CVehicle* t, const qRdrNode* b) {
  const char* nodeName = Key(b, "nodename").String(0);
  t->nodeName = Copy(nodeName ? nodeName : t->typeName);
  const char* titleName = Key(b, "title").String(0);
  const char* title = titleName ? qUtlLocText(titleName) : nullptr;
  // An empty text is stored as null, so the kill message falls back to typeName instead of showing
  // a blank.
  t->title = Copy(title && *title ? title : nullptr);
  float smart;
  if (Key(b, "smart").Number(0, &smart)) t->smart = smart != 0.0f;

  ReadDestroyableParts(t, b);
  float pitch[2] = {0, 0}, yaw[2] = {0, 0};
  ReadFloats(b, "gun_pitch", pitch, 2);
  ReadFloats(b, "gun_yaw", yaw, 2);
  t->gunPitchMin = pitch[0] * kDegToRad, t->gunPitchMax = pitch[1] * kDegToRad;
  t->gunYawMin = yaw[0] * kDegToRad, t->gunYawMax = yaw[1] * kDegToRad;
  // Marks the slots as unmounted before ReadGuns; 0 would not do, since it is the index of the
  // first gun.
  for (CWeaponSlot& s : t->slots) s.mount = -1;
  ReadGuns(t, b);
  t->steering = {0, 0, 0};

  t->flightCeiling = 1000.0f;
  Key(b, "flight_ceiling").Number(0, &t->flightCeiling);
  // The order is squared radius, top, bottom, as ReadRange writes it. These defaults stand for
  // radii of 1000, 400 and 700.
  t->activationRange = {1000000.0f, 1000.0f, -1000.0f};
  t->attackRange = {160000.0f, 400.0f, -400.0f};
  t->returnRange = {490000.0f, 700.0f, -700.0f};
  ReadRange(b, "activation", &t->activationRange);
  ReadRange(b, "attack", &t->attackRange);
  ReadRange(b, "return_range", &t->returnRange);
  // Applied after the file's own range has been read. The constant is used once here, so a later
  // change of it does not reach types already loaded.
  t->activationRange.Grow(g_playerConsts.minAiActiveDist);
  t->attackDuration = 60.0f;
  float pursuit[2];
  Values pr = Key(b, "pursuit_range");
  // Both numbers are needed, or both defaults are used. Sorting the squares accepts either order:
  // {6, 5} gives inner 25 and outer 36.
  if (pr.Number(0, &pursuit[0]) && pr.Number(1, &pursuit[1])) {
    float a = pursuit[0] * pursuit[0], c = pursuit[1] * pursuit[1];
    t->pursuitInnerSq = a < c ? a : c;
    t->pursuitOuterSq = a < c ? c : a;
  } else {
    t->pursuitInnerSq = 25.0f;
    t->pursuitOuterSq = 36.0f;
  }
  t->notPursuitDwell = 3.0f;
  Key(b, "not_pursuit_dwell").Number(0, &t->notPursuitDwell);
  Key(b, "target_bias").Number(0, &t->targetBias);
  Key(b, "struct_bias").Number(0, &t->structBias);
  t->startAnimCount = Key(b, "start_anims").count;
  if (t->startAnimCount > VEH_MAX_START_ANIMS) t->startAnimCount = VEH_MAX_START_ANIMS;
  t->startAnimNodeName = Copy(Key(b, "startanim_nodename").String(0));
  const Values injure = Key(b, "injure_anims");
  t->injureAnimCount = 0;
  for (int i = 0; i < injure.count && t->injureAnimCount < VEH_MAX_INJURE_ANIMS; ++i) {
    const Values entry(injure.At(i));
    float threshold = 0.0f;
    const char* anim = entry.String(1);
    // Entries are {threshold, anim name}, the threshold being a share of maximum health such as
    // 0.5. An incomplete entry is skipped without a gap, which keeps the two arrays in step.
    if (!entry.Number(0, &threshold) || !anim) continue;
    t->injureThresholds[t->injureAnimCount] = threshold;
    t->injureAnims[t->injureAnimCount++] = qEffAnimFind(anim);
  }

  // A missing key means the default sound, while a key without a string leaves the name null, so a
  // block can opt out of the default.
  const qRdrNode* engine = qRdrFind(b, "engine_sound");
  if (!engine) t->engineSoundName = Copy("snd_aav1");
  else t->engineSoundName = Copy(Values(engine).String(0));
  t->windSoundName = Copy(Key(b, "wind_sound").String(0));
  const char* cannon = Key(b, "cannon_sound").String(0);
  t->cannonSound = cannon ? qSndFind(cannon) : nullptr;
  t->cannonCue = SndCueNewId();
  for (CGunMount& m : t->gunMounts) m.work[0] = 0, m.work[1] = 0, m.work[2] = -1.0f;
  t->weaponWork = 1.0f;

  t->maxHealth = 100.0f;
  Key(b, "health").Number(0, &t->maxHealth);
  t->health = t->maxHealth;
  Key(b, "fuel").Number(0, &t->internalFuel);
  t->fuelCapacity = t->fuel = t->internalFuel + t->externalFuel;
  float count;
  if (Key(b, "chaff").Number(0, &count)) t->chaffCapacity = static_cast<int32_t>(count);
  if (Key(b, "flares").Number(0, &count)) t->flareCapacity = static_cast<int32_t>(count);
  t->chaffCount = t->chaffCapacity;
  t->flareCount = t->flareCapacity;
  VehReadWeapons(t, b);
  t->invulnerable = 0;
  t->playerInSight = 0;
  t->gravity = g_playerConsts.nomGravity;
  Key(b, "gravity").Number(0, &t->gravity);
  t->netId = -1;
  t->routeVertex = t->routeEdgeSlot = -1;
}

// ---------------------------------------------------------------------------
// Movement keys.

void VehReadJetParams(CVehicle* t, const qRdrNode* list) {
  // Defaults go in first, so the null that VehReadMovement passes when jet_params is not a list
  // still yields a complete set.
  t->jet = kJetDefaults;
  if (!list) return;
  struct Field {
    const char* key;
    float* out;
    int count;
  };
  CJetParams& j = t->jet;
  const Field fields[] = {
      {"roll_torque", &j.roll_torque, 1},       {"pitch_torque", &j.pitch_torque, 1},
      {"rudder_torque", &j.rudder_torque, 1},   {"level_off_rate", &j.level_off_rate, 1},
      {"return_rate", &j.return_rate, 1},       {"ang_momentum_damp", &j.ang_momentum_damp, 1},
      {"rec_moments_inertia", j.rec_moments_inertia, 3},
      {"fd_speed", &j.fd_speed, 1},             {"thrust_factor", &j.thrust_factor, 1},
      {"veh_weight", &j.veh_weight, 1},         {"ref_area", &j.ref_area, 1},
      {"max_pressure", &j.max_pressure, 1},     {"top_mach", &j.top_mach, 1},
  };
  for (const Field& f : fields) ReadFloats(list, f.key, f.out, f.count);
  // A weight or an area of zero would divide the lift coefficient by zero.
  if (!(j.veh_weight > 0.0f)) j.veh_weight = kJetDefaults.veh_weight;
  // The negated comparison also catches a NaN, which would slip past a test for <= 0.
  if (!(j.ref_area > 0.0f)) j.ref_area = kJetDefaults.ref_area;
}

void VehReadMovement(CVehicle* t, const qRdrNode* b) {
  t->contactPointCount = ReadPoints(b, "platform", t->contactPoints, VEH_MAX_PLATFORM);
  for (float& s : t->contactVerticalSpeeds) s = 0.0f;
  t->collisionPointCount = ReadPoints(b, "collision", t->collisionPointsLocal, VEH_MAX_COLLISION);
  const qRdrNode* jet = qRdrFind(b, "jet_params");
  VehReadJetParams(t, jet && jet->type == QRDR_LIST ? jet : nullptr);
  t->rates[0] = 10.0f, t->rates[1] = 30.0f;
  ReadFloats(b, "rates", t->rates, 2);
  // Taken after the read so that the file's value counts; turnLimit follows turns[1] in the same
  // way.
  t->speedLimit = t->rates[1];
  t->friction[0] = 10000.0f, t->friction[1] = 10.0f, t->friction[2] = 0.0f;
  ReadFloats(b, "friction", t->friction, 3);
  // Keeps the second value below the first: {5, 10} becomes {5, 4.5}.
  if (t->friction[1] > t->friction[0]) t->friction[1] = 0.9f * t->friction[0];
  t->turns[0] = 0.6f, t->turns[1] = 2.0f;
  ReadFloats(b, "turns", t->turns, 2);
  t->turnLimit = t->turns[1];
  t->turnDamping = 30.0f;
  ReadFloats(b, "turn_damping", &t->turnDamping, 1);
  t->rateDamping[0] = t->rateDamping[1] = 30.0f;
  ReadFloats(b, "rate_damping", t->rateDamping, 2);
  t->aDamping = 8.0f;
  ReadFloats(b, "a_damping", &t->aDamping, 1);
  t->mass = 1.0f;
  ReadFloats(b, "mass", &t->mass, 1);
  // A mass of 4 gives 0.25, and KnockBack scales by it, so heavier vehicles move less. A mass of 0
  // gives 1 instead of a division by zero.
  t->recMass = t->mass != 0.0f ? 1.0f / t->mass : 1.0f;
  // The position in this list is the mode value, so the order must match the VEH_ mode constants.
  // A new mode also needs an entry in kSurface and kFixedGuns and a higher loop bound. An unknown
  // word leaves the type a tank.
  static const char* const kModes[] = {"jet", "heli", "tank", "ship", "wingman", "plane"};
  t->mode = VEH_TANK;
  if (const char* m = Key(b, "mode").String(0))
    for (int i = 0; i < 6; ++i)
      if (strcasecmp(m, kModes[i]) == 0) t->mode = i;
  static const int kSurface[] = {0, 0, 1, 2, 0, 0};
  static const int kFixedGuns[] = {1, 0, 0, 0, 1, 1};
  t->surfaceClass = kSurface[t->mode];
  t->fixedGuns = static_cast<uint8_t>(kFixedGuns[t->mode]);
  t->modeAlt = 2.0f;
  ReadFloats(b, "mode_alt", &t->modeAlt, 1);
  t->collisionDamping[0] = 0.5f, t->collisionDamping[1] = 0.15f;
  ReadFloats(b, "collision_d", t->collisionDamping, 2);
}

// ---------------------------------------------------------------------------
// player.qrd.

namespace {
// The flap limit is kept as the dynamic pressure of its speed at sea level, which
// the flight compares with the squared speed times the density of the moment.
float FlapsBreakValue(float knots) {
  const float v = knots * VEH_KNOT;
  return v * v * 0.002377f;   // slug/ft3 at sea level
}
}  // namespace

void VehResetPlayerConsts() {
  const float lowGs2 = g_playerConsts.lowGs[1];
  CPlayerConsts& c = g_playerConsts;
  c = CPlayerConsts{};
  c.rogueDamage[0] = 60.0f, c.rogueDamage[1] = 90.0f;
  c.nomGravity = 0.98f;
  c.turnFadeIn = 100 * VEH_KNOT, c.turnFadeOut = 400 * VEH_KNOT;
  c.yawLowSpeed = 0.05f, c.yawHighSpeed = 0.1f;
  c.yawFadeIn = 100 * VEH_KNOT, c.yawMax = 225 * VEH_KNOT, c.yawFadeOut = 450 * VEH_KNOT;
  c.stallMag = 0.45f;
  c.liftOffPitch = 0.0698132f, c.liftOffControlPitch = 0.3f;
  c.takeOffAccelScale = 0.8f;
  // Elements 1 and 2 are stored as reciprocals, so 0.5 becomes 2; ReadLoadRates relies on this
  // form.
  c.blackout[0] = 7.5f, c.blackout[1] = 1.0f / 0.5f, c.blackout[2] = 1.0f / 0.66f;
  c.redout[0] = -3.0f, c.redout[1] = 1.0f / 0.5f, c.redout[2] = 1.0f / 0.66f;
  c.maxAOA = 0.85f, c.liftAOAs[0] = 0.98f, c.liftAOAs[1] = 0.96f;
  c.highGs[0] = 5.0f, c.highGs[1] = 9.0f;
  c.lowGs[0] = -5.0f;
  c.lowGs[1] = lowGs2;   // no built-in second value: an earlier file's stays
  c.liftAccelRate = 1.2f;
  c.flapsBreakSpeed = FlapsBreakValue(200.0f);
  c.speedBrakeDrag = 1.5f, c.gearDrag = 0.25f, c.flapsDrag = 1.5f, c.dragFactor = 3.0f;
  c.dragFadeSpeed = 350 * VEH_KNOT;
  c.fractionSmart[0] = 0.1f, c.fractionSmart[1] = 0.25f, c.fractionSmart[2] = 0.4f;
  // One row per skill. The fifth column is a square, matching what VehReadPlayerConsts makes of
  // the file's number.
  const float cm[3][5] = {{1.0f, 2.0f, 0.0f, 2.5f, 350.0f * 350.0f},
                          {1.5f, 1.5f, 0.5f, 3.0f, 400.0f * 400.0f},
                          {2.0f, 1.0f, 0.75f, 3.5f, 450.0f * 450.0f}};
  std::memcpy(c.enemyCmUsage, cm, sizeof cm);
  c.jammerRadiusSq[0] = 3000.0f * 3000.0f, c.jammerRadiusSq[1] = 4000.0f * 4000.0f,
  c.jammerRadiusSq[2] = 5000.0f * 5000.0f;
  // Selects the row of skill 1, so the constants are usable before a file is read.
  c.smartFraction = c.fractionSmart[1];
  std::memcpy(c.cmUsage, c.enemyCmUsage[1], sizeof c.cmUsage);
  c.jammerSq = c.jammerRadiusSq[1];
}

namespace {

void ReadKnots(const qRdrNode* r, const char* key, float* out) {
  float kt;
  if (Key(r, key).Number(0, &kt)) *out = kt * VEH_KNOT;
}
// The file gives degrees and the cosine is stored: 60 becomes 0.5, and a wider angle gives a
// smaller number.
void ReadCosine(const qRdrNode* r, const char* key, float* out, int count) {
  Values v = Key(r, key);
  float deg;
  for (int i = 0; i < count; ++i)
    if (v.Number(i, &deg)) out[i] = std::cos(deg * kDegToRad);
}
// A list that must hold exactly `count` numbers; any other count keeps the defaults.
bool ReadExactly(const qRdrNode* r, const char* key, float* out, int count) {
  Values v = Key(r, key);
  if (v.count != count) return false;
  // Collected aside so that a wrong element part way leaves out unchanged. The size of this array
  // limits count to 5.
  float tmp[5];
  for (int i = 0; i < count; ++i)
    if (!v.Number(i, &tmp[i])) return false;
  std::memcpy(out, tmp, sizeof(float) * count);
  return true;
}
void ReadLoadRates(const qRdrNode* r, const char* key, float out[3]) {
  // Turns the stored reciprocals back into file units, so elements missing from the file keep
  // their value. A list of {7, 0.25, 0.5} ends as {7, 4, 2}.
  float v[3] = {out[0], 1.0f / out[1], 1.0f / out[2]};
  ReadFloats(r, key, v, 3);
  // A zero or negative divisor rejects the whole triple, the first value included.
  if (v[1] > 0.0f && v[2] > 0.0f) out[0] = v[0], out[1] = 1.0f / v[1], out[2] = 1.0f / v[2];
}

}  // namespace

void VehReadPlayerConsts(const qRdrNode* r, int skill) {
  // Starting from the built-in values keeps settings of an earlier file from lingering when this
  // one lacks the key, apart from lowGs[1].
  VehResetPlayerConsts();
  CPlayerConsts& c = g_playerConsts;
  ReadExactly(r, "rogue_damage", c.rogueDamage, 2);
  ReadFloats(r, "nom_gravity", &c.nomGravity, 1);
  ReadFloats(r, "min_ai_active_dist", &c.minAiActiveDist, 1);
  ReadKnots(r, "turn_fade_in", &c.turnFadeIn);
  ReadKnots(r, "turn_fade_out", &c.turnFadeOut);
  ReadFloats(r, "yaw_low_speed", &c.yawLowSpeed, 1);
  ReadFloats(r, "yaw_high_speed", &c.yawHighSpeed, 1);
  ReadKnots(r, "yaw_fade_in", &c.yawFadeIn);
  ReadKnots(r, "yaw_max", &c.yawMax);
  ReadKnots(r, "yaw_fade_out", &c.yawFadeOut);
  ReadFloats(r, "stall_mag", &c.stallMag, 1);
  float deg;
  if (Key(r, "lift_off_pitch").Number(0, &deg)) c.liftOffPitch = deg * kDegToRad;
  if (Key(r, "lift_off_control_pitch").Number(0, &deg)) c.liftOffControlPitch = deg * kDegToRad;
  ReadFloats(r, "take_off_accel_scale", &c.takeOffAccelScale, 1);
  ReadLoadRates(r, "blackout", c.blackout);
  ReadLoadRates(r, "redout", c.redout);
  ReadCosine(r, "maxAOA", &c.maxAOA, 1);
  ReadCosine(r, "liftAOAs", c.liftAOAs, 2);
  ReadFloats(r, "highGs", c.highGs, 2);
  ReadFloats(r, "lowGs", c.lowGs, 2);
  ReadFloats(r, "lift_accel_rate", &c.liftAccelRate, 1);
  float kt;
  if (Key(r, "flaps_break_speed").Number(0, &kt)) c.flapsBreakSpeed = FlapsBreakValue(kt);
  ReadFloats(r, "speed_brake_drag", &c.speedBrakeDrag, 1);
  ReadFloats(r, "gear_drag", &c.gearDrag, 1);
  ReadFloats(r, "flaps_drag", &c.flapsDrag, 1);
  ReadFloats(r, "drag_factor", &c.dragFactor, 1);
  ReadKnots(r, "drag_fade_speed", &c.dragFadeSpeed);
  ReadExactly(r, "fraction_smart", c.fractionSmart, 3);
  Values cm = Key(r, "enemy_cm_usage");
  // Needs three rows of five numbers. A bad row keeps its default while the others are still
  // taken.
  if (cm.count == 3) {
    for (int s = 0; s < 3; ++s) {
      float row[5];
      Values one(cm.At(s));
      bool ok = one.count == 5;
      for (int i = 0; ok && i < 5; ++i) ok = one.Number(i, &row[i]);
      if (!ok) continue;
      // A file value of 400 becomes 160000, the squared form the defaults use.
      row[4] *= row[4];
      std::memcpy(c.enemyCmUsage[s], row, sizeof row);
    }
  }
  float jam[3];
  if (ReadExactly(r, "jammer_radius", jam, 3))
    for (int s = 0; s < 3; ++s) c.jammerRadiusSq[s] = jam[s] * jam[s];
  // Done last, so the chosen row includes what the file changed. A skill outside 0 to 2 keeps the
  // built-in row picked by the reset.
  if (skill >= 0 && skill <= 2) {
    c.smartFraction = c.fractionSmart[skill];
    std::memcpy(c.cmUsage, c.enemyCmUsage[skill], sizeof c.cmUsage);
    c.jammerSq = c.jammerRadiusSq[skill];
  }
}

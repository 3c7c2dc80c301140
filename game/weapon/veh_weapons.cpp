// Vehicle weapons: the weapons block of a type, gun aiming and firing.
#include "weapon.h"

#include <cstring>

#include "mission_options.h"
#include "mission_stats.h"
#include "qClass.h"
#include "qReader.h"
#include "qSound.h"
#include "qWeapon.h"
#include "vehicle.h"

namespace {

constexpr uint32_t kSlotSeventh = 0x1, kSlotMode2 = 0x2, kSlotLoaded = 0x4;
const char* const kShellSounds[4] = {"snd_rabbit_shell", "snd_bronco_shell", "snd_bull_shell", "snd_exp_shell"};

// "wep_" and two digits: the slot number, or -1.
int SlotOf(const char* name) {
  if (!name || std::strncmp(name, "wep_", 4) != 0) return -1;
  if (name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9' || name[6]) return -1;
  const int slot = (name[4] - '0') * 10 + (name[5] - '0');
  return slot < VEH_MAX_SLOTS ? slot : -1;
}

float NumberAt(const qRdrNode* list, int i) {
  const qRdrNode* v = qRdrListAt(list, i);
  if (!v) return 0.0f;
  return v->type == QRDR_FLOAT ? v->value.f : (v->type == QRDR_INT ? static_cast<float>(v->value.i) : 0.0f);
}

bool IsAircraft(const CVehicle* v) { return v->mode == VEH_JET || v->mode == VEH_HELI || v->mode == VEH_WINGMAN; }

uint32_t ClassOf(const qWepDefinition* w) {
  const CWeaponInfo* info = WpnInfo(w);
  return info ? info->classFlags : 0;
}

// Where a cannon's shell starts: the firing point of the model, else the vehicle.
qVec3 CannonStart(CVehicle* v) {
  if (v->firepointNode) {
    float x = 0, y = 0, z = 0;
    dwObject3DGetTranslate(v->firepointNode, &x, &y, &z);
    return qVecTransform(v->matrix, qVec3{x, y, z});
  }
  return v->position;
}

// Along the nose: minus the back row of the vehicle's matrix.
qVec3 Forward(const CVehicle* v) { return {-v->matrix.r2.x, -v->matrix.r2.y, -v->matrix.r2.z}; }

}  // namespace

void VehReadWeapons(CVehicle* type, const qRdrNode* block) {
  for (int i = 0; i < VEH_MAX_SLOTS; ++i) {
    CWeaponSlot& s = type->slots[i];
    const int mount = s.mount;
    s = CWeaponSlot{};
    s.slot = i;
    s.mount = mount;
  }
  type->currentSlot = -1;
  const qRdrNode* weapons = qRdrFind(block, "weapons");
  const bool gunsOnly = MissionOptions().ammoMode != 0;
  for (int i = 1; i <= qRdrListLen(weapons); ++i) {
    const qRdrNode* e = qRdrListAt(weapons, i);
    const qRdrNode* name = qRdrListAt(e, 1);
    const int slot = SlotOf(name && name->type == QRDR_STRING ? name->value.s : nullptr);
    if (slot < 0) continue;
    qWepDefinition* def = qWepFind(name->value.s);
    if (gunsOnly && IsAircraft(type) && !(ClassOf(def) & (WpnClass::cannon | WpnClass::adds_fuel))) continue;
    CWeaponSlot& s = type->slots[slot];
    s.definition = def;
    const int mode = static_cast<int>(NumberAt(e, 2));
    if (mode != 0) {
      if (def) s.flags |= kSlotLoaded;
      if (mode == 2) s.flags |= kSlotMode2;
    }
    s.ammunition = (s.flags & kSlotLoaded) ? NumberAt(e, 3) : 0.0f;
    s.fireInterval = NumberAt(e, 4);
    const float r1 = NumberAt(e, 5), r2 = NumberAt(e, 6);
    s.firstRange = r1 * r1 * 0.01f;
    s.secondRange = r2 * r2 * 0.01f;
    if (static_cast<int>(NumberAt(e, 7)) & 1) s.flags |= kSlotSeventh;
    if (type->currentSlot < 0) type->currentSlot = slot;
    if (slot < 4) s.shellSound = qSndFind(kShellSounds[slot]);
  }
  if (type->currentSlot < 0) type->currentSlot = 0;
}

void VehAimGun(CVehicle*, int) {}

void VehUpdateWeapons(CVehicle* v) {
  if (!v || v->currentSlot < 0 || v->currentSlot >= VEH_MAX_SLOTS) return;
  CWeaponSlot& s = v->slots[v->currentSlot];
  qWepDefinition* def = s.definition;
  if (!def || !v->trigger) return;
  v->trigger = 0;
  if (g_veh.time < s.nextFireTime) return;
  s.nextFireTime = g_veh.time + (s.fireInterval > 0.0f ? s.fireInterval : def->fireInterval);
  if (s.ammunition <= 0.0f) {
    if (v->IsPlayer()) qWepPlayNoAmmo();
    return;
  }
  const bool player = v->IsPlayer();
  const bool cannon = ClassOf(def) & WpnClass::cannon;
  if (!player || (cannon && !MissionOptions().ammo1)) s.ammunition -= 1.0f;
  // Stores leave from the stations; every other gun fires from the firing point.
  if (def->flags & qWepFlag::reload) return;
  const qVec3 start = CannonStart(v);
  const qVec3 dir = Forward(v);
  qWepSelectFireSound(def, player ? 0 : -1);
  qWepProjectile* shot = qWepFire(def, v->modelNode, v->zoneSet, &start, &dir, &v->velocity, static_cast<uint32_t>(v->id), nullptr);
  if (!shot) return;
  MissileSetSeeker(MissileSeekerType(v), def, shot);
  if (player) StatsCountShotFired(cannon ? 0 : 1);
}

void VehFireSelected(CVehicle*, int) {}
void VehLoadStation(CVehicle*, int, int, const int*) {}
void VehPickFirstWeapons(CVehicle*) {}
void WpnClearAll() { qWepClearAll(); }

// Vehicle weapons: the weapons block of a type, gun aiming and firing.
#include "weapon.h"

#include <cstring>

#include "hud.h"
#include "qClass.h"
#include "qReader.h"
#include "qSound.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "wpn_mission_calls.h"

namespace {

// Loads a vehicle type's weapon slots from its reader block and turns a pulled trigger into
// projectiles. VehReadWeapons fills the slots. VehFireSelected makes the selected station's slot
// current, sets the trigger and calls VehUpdateWeapons, which checks the gun's aim, the firing
// interval and the ammunition, then picks a path: cannon, the player's hung store, a computer
// vehicle's missile, or another mounted weapon. These paths meet in Fire, which hands over the
// lock from LockFor before the shot and gives the new projectile its seeker after it. Slots,
// trigger and mounts are shared through the CVehicle.
constexpr uint32_t kSlotSeventh = 0x1, kSlotMode2 = 0x2, kSlotLoaded = 0x4;
const char* const kShellSounds[4] = {"snd_rabbit_shell", "snd_bronco_shell", "snd_bull_shell", "snd_exp_shell"};

// "wep_" and two digits: the slot number, or -1.
int SlotOf(const char* name) {
  if (!name || std::strncmp(name, "wep_", 4) != 0) return -1;
  // The tests stop at the first failure, so a short name is refused at its terminator and nothing
  // behind it is read. "wep_07" gives 7; "wep_7" and "wep_070" give -1.
  if (name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9' || name[6]) return -1;
  const int slot = (name[4] - '0') * 10 + (name[5] - '0');
  return slot < VEH_MAX_SLOTS ? slot : -1;
}

// A missing or non-numeric entry reads as 0, so a weapon's line may leave out its trailing fields.
float NumberAt(const qRdrNode* list, int i) {
  const qRdrNode* v = qRdrListAt(list, i);
  if (!v) return 0.0f;
  return v->type == QRDR_FLOAT ? v->value.f : (v->type == QRDR_INT ? static_cast<float>(v->value.i) : 0.0f);
}

bool IsAircraft(const CVehicle* v) { return v->mode == VEH_JET || v->mode == VEH_HELI || v->mode == VEH_WINGMAN; }

// A definition without game data counts as 0, so it fails each class test.
uint32_t ClassOf(const qWepDefinition* w) {
  const CWeaponInfo* info = WpnInfo(w);
  return info ? info->classFlags : 0;
}

// The world position of a node of the vehicle's model, through its matrix.
qVec3 NodePoint(const CVehicle* v, dwNode* n) {
  float x = 0, y = 0, z = 0;
  dwObject3DGetTranslate(n, &x, &y, &z);
  return qVecTransform(v->matrix, qVec3{x, y, z});
}

bool MountByNodes(const CVehicle* v, int mount) {
  return mount >= 0 && mount < v->gunMountCount && v->gunMounts[mount].gun;
}

// Where a cannon's shell starts: the firing point of the model, else the
// muzzle of its mount, else the vehicle.
qVec3 CannonStart(CVehicle* v, int mount) {
  if (v->firepointNode) return NodePoint(v, v->firepointNode);
  if (MountByNodes(v, mount)) return v->gunMounts[mount].muzzle;
  return v->position;
}

// Along the nose: minus the back row of the vehicle's matrix.
qVec3 Forward(const CVehicle* v) { return {-v->matrix.r2.x, -v->matrix.r2.y, -v->matrix.r2.z}; }

// The stored aim need not be of unit length: a copy is normalized, and a zero aim falls back to
// the nose.
qVec3 MountAim(const CVehicle* v, int mount) {
  if (mount < 0 || mount >= v->gunMountCount) return Forward(v);
  qVec3 d = v->gunMounts[mount].aim;
  return d.Normalize() > 0.0f ? d : Forward(v);
}

// The lock context of a shot: the vehicle's target, unless a jammer blinds
// a radar seeker; the pointers stay valid while the target lives.
struct LockContext {
  int count = 0;
  const qVec3* record[2] = {nullptr, nullptr};
};

LockContext LockFor(CVehicle* v, const qWepDefinition* def, const qVec3& from) {
  LockContext c;
  const uint32_t cls = ClassOf(def);
  // A jammed radar seeker gets an empty context, not an old target; cant_jam weapons skip the
  // test.
  if ((cls & WpnClass::radar_seeking) && !(cls & WpnClass::cant_jam) && VehJammingFactor(from) != 0.0f) return c;
  c.record[0] = v->targetPosition;
  c.record[1] = v->targetVelocity;
  // Only computer vehicles fall back to currentTarget. A player without a target keeps an empty
  // lock, which lets ReleaseStore aim at the ground point.
  if (!c.record[0] && !v->IsPlayer()) {
    c.record[0] = v->currentTarget.Position();
    c.record[1] = v->currentTarget.Velocity();
  }
  c.count = c.record[0] ? 1 : 0;
  return c;
}

qWepProjectile* Fire(CVehicle* v, qWepDefinition* def, LockContext* lock, const qVec3& start, const qVec3& dir,
                     const qVec3& velocity, int sound) {
  if (lock->count) qWepSetLockContext(&lock->count, lock->record);
  qWepSelectFireSound(def, sound);
  qWepProjectile* p = qWepFire(def, v->modelNode, v->zoneSet, &start, &dir, &velocity, static_cast<uint32_t>(v->id), nullptr);
  if (p) MissileSetSeeker(MissileSeekerType(v), def, p);
  return p;
}

// A guided store without a target goes for the ground point of the aim ray,
// kept in a ring so that stores still in flight keep theirs.
const qVec3* AimRayTarget() {
  // The lock record holds the address of a point, not a copy. With 20 entries, the 21st point
  // overwrites the first.
  static qVec3 s_ring[20];
  static int s_next = 0;
  if (!g_veh.aimHit) return nullptr;
  qVec3* p = &s_ring[s_next];
  s_next = (s_next + 1) % 20;
  *p = g_veh.aimPoint;
  return p;
}

// A store of the player's selected station: from its pylon along the nose.
void ReleaseStore(CVehicle* v, CWeaponSlot& s, LockContext* lock) {
  qWepDefinition* def = s.definition;
  const uint32_t cls = ClassOf(def);
  qVec3 start;
  CPylonSide* side = VehStorePylon(v, &start);
  if (!side) return;
  const qVec3 fwd = Forward(v);
  // The store is pushed off at 0.6 against the r1 row. A glide bomb then keeps 95% of the
  // vehicle's velocity; other stores keep all of it and gain 10 along the nose.
  qVec3 velocity = qVecScale(v->matrix.r1, -0.6f);
  velocity = (cls & WpnClass::glide_bomb) ? qVecAdd(velocity, qVecScale(v->velocity, 0.95f))
                                          : qVecAdd(qVecAdd(velocity, v->velocity), qVecScale(fwd, 10.0f));
  // Static because the lock record keeps its address beyond this call.
  static const qVec3 kStill{0, 0, 0};
  if ((def->flags & qWepFlag::lock_on) && !lock->count)
    if (const qVec3* ground = AimRayTarget()) {
      lock->record[0] = ground;
      lock->record[1] = &kStill;
      lock->count = 1;
    }
  qWepProjectile* p = Fire(v, def, lock, start, fwd, velocity, 0);
  // Without a projectile the store stays on its pylon and no shot is counted.
  if (!p) return;
  WpnMission().countShotFired(WpnShotKind(def));
  float d = 0.0f;
  qVec3 impact;
  // The predicted distance sets the bomb's starting distance: 40 gives 1480, 550 gives 1000, and
  // above 1550 it is left alone.
  if (s.slot == 27 && WpnPredictBombImpact(v, def, &impact, &d)) {
    if (d <= 50.0f) p->distance = 1500.0f - 0.5f * d;
    else if (d <= 1550.0f) p->distance = 1550.0f - d;
  }
  // Slot 11 sends four more projectiles, 5, 10, 15 and 20 units higher in world y. The salvo still
  // counts as one shot and uses up one store.
  for (int i = 1; s.slot == 11 && i <= 4; ++i) {
    const qVec3 higher{start.x, start.y + 5.0f * static_cast<float>(i), start.z};
    Fire(v, def, lock, higher, fwd, velocity, -1);
  }
  VehStoreReleased(v, side);
}

// A computer vehicle's missile: from its wings in turn, along its mount's aim.
// A ship whose line of fire is blocked lobs it straight up.
void LaunchMissile(CVehicle* v, qWepDefinition* def, int mount, LockContext* lock) {
  dwNode* node = v->missileNodes[v->nextMissileSide];
  // The side changes before the shot, so the wings alternate even when no projectile results.
  v->nextMissileSide = !v->nextMissileSide;
  const qVec3 start = node ? NodePoint(v, node) : CannonStart(v, mount);
  qVec3 dir = g_veh.multiplayer ? Forward(v) : MountAim(v, mount);
  qVec3 velocity = v->velocity;
  const qVec3* target = lock->record[0];
  // The line is tested to 25 units short of the target, so that the target itself does not block
  // it: at 100 units the test ends 75 units out. Nearer than 25 the end point would fall behind
  // the ship, so the test is skipped.
  if (v->mode == VEH_SHIP && target && qVecDistSq(target, &v->position) > 25.0f * 25.0f) {
    qVec3 toward = qVecSub(*target, v->position);
    const float d = toward.Normalize();
    const qVec3 shortOf = qVecAdd(v->position, qVecScale(toward, d - 25.0f));
    dClsDIResult r;
    dClsDISetFirstHitOnly(1);
    const bool blocked = VehSegmentQuery(v, start, shortOf, &r) == 0;
    // The first-hit setting outlives the query, so it is put back for later collision queries.
    dClsDISetFirstHitOnly(0);
    if (blocked) {
      dir = {0.0f, 1.0f, 0.0f};
      velocity.y += 60.0f;
    }
  }
  Fire(v, def, lock, start, dir, velocity, -1);
}

}  // namespace

void VehReadWeapons(CVehicle* type, const qRdrNode* block) {
  for (int i = 0; i < VEH_MAX_SLOTS; ++i) {
    CWeaponSlot& s = type->slots[i];
    // The mount is the one field that survives the reset, as the weapons block does not supply it.
    const int mount = s.mount;
    s = CWeaponSlot{};
    s.slot = i;
    s.mount = mount;
  }
  type->currentSlot = -1;
  const qRdrNode* weapons = qRdrFind(block, "weapons");
  const bool gunsOnly = WpnMission().gunsOnly() != 0;
  for (int i = 1; i <= qRdrListLen(weapons); ++i) {
    const qRdrNode* e = qRdrListAt(weapons, i);
    const qRdrNode* name = qRdrListAt(e, 1);
    const int slot = SlotOf(name && name->type == QRDR_STRING ? name->value.s : nullptr);
    if (slot < 0) continue;
    qWepDefinition* def = qWepFind(name->value.s);
    // In a guns-only mission aircraft keep just cannons and fuel tanks; the other entries leave
    // their slots empty.
    if (gunsOnly && IsAircraft(type) && !(ClassOf(def) & (WpnClass::cannon | WpnClass::adds_fuel))) continue;
    CWeaponSlot& s = type->slots[slot];
    s.definition = def;
    const int mode = static_cast<int>(NumberAt(e, 2));
    if (mode != 0) {
      if (def) s.flags |= kSlotLoaded;
      if (mode == 2) s.flags |= kSlotMode2;
    }
    // A slot is loaded only with a nonzero mode and a known definition; otherwise it gets no
    // ammunition, whatever the entry says.
    s.ammunition = (s.flags & kSlotLoaded) ? NumberAt(e, 3) : 0.0f;
    s.fireInterval = NumberAt(e, 4);
    const float r1 = NumberAt(e, 5), r2 = NumberAt(e, 6);
    // Ranges are kept as the square of a tenth of the number read, for comparing with squared
    // distances: 300 becomes 900, which is 30 squared.
    s.firstRange = r1 * r1 * 0.01f;
    s.secondRange = r2 * r2 * 0.01f;
    if (static_cast<int>(NumberAt(e, 7)) & 1) s.flags |= kSlotSeventh;
    // The first accepted entry in the block's order becomes current, not the lowest slot.
    if (type->currentSlot < 0) type->currentSlot = slot;
    if (slot < 4) s.shellSound = qSndFind(kShellSounds[slot]);
  }
  if (type->currentSlot < 0) type->currentSlot = 0;
}


void VehUpdateWeapons(CVehicle* v) {
  if (!v || v->currentSlot < 0 || v->currentSlot >= VEH_MAX_SLOTS) return;
  CWeaponSlot& s = v->slots[v->currentSlot];
  qWepDefinition* def = s.definition;
  if (!def || !v->trigger) return;
  const uint32_t cls = ClassOf(def);
  const bool cannon = cls & WpnClass::cannon;
  const int mount = s.mount;
  // A mounted cannon holds fire until its mount is on target. Network vehicles skip this test, and
  // so does a cannon without a valid mount.
  if (v->state != VEH_STATE_NETWORK && cannon && mount >= 0 && mount < v->gunMountCount &&
      !v->gunMounts[mount].onTarget)
    v->trigger = 0;
  if (!v->trigger) return;
  // The trigger is used up even when the interval then refuses the shot, so each shot needs it set
  // again.
  v->trigger = 0;
  if (g_veh.time < s.nextFireTime) return;
  // The next time is set before the ammunition check, so an empty gun's sound also keeps to the
  // interval. A slot interval of 0 takes the definition's.
  s.nextFireTime = g_veh.time + (s.fireInterval > 0.0f ? s.fireInterval : def->fireInterval);
  const bool player = v->IsPlayer();
  if (s.ammunition <= 0.0f) {
    if (player) qWepPlayNoAmmo();
    return;
  }
  // The player's stores are not counted down here, since ReleaseStore reports them through
  // VehStoreReleased. Unlimited rounds spare only the player's cannon.
  if (!player || (cannon && !WpnMission().unlimitedRounds())) s.ammunition -= 1.0f;
  if (player && cannon) HudStoresSetCount(v->stations.gunLine, static_cast<int>(s.ammunition));
  LockContext lock = LockFor(v, def, v->position);
  if (cannon) {
    const qVec3 start = CannonStart(v, mount);
    qVec3 dir;
    WpnChooseLaunchTarget(v, start, mount, def, &dir);
    if (Fire(v, def, &lock, start, dir, v->velocity, player ? 0 : -1) && player) WpnMission().countShotFired(0);
  } else if ((def->flags & qWepFlag::reload) && player) {
    ReleaseStore(v, s, &lock);
  } else if (def->flags & qWepFlag::reload) {
    LaunchMissile(v, def, mount, &lock);
  } else {
    // Unlike a cannon, this weapon prefers the mount's muzzle to the model's firing point.
    const bool byNodes = MountByNodes(v, mount);
    const qVec3 start = byNodes ? v->gunMounts[mount].muzzle : CannonStart(v, mount);
    Fire(v, def, &lock, start, MountAim(v, mount), v->velocity, player ? 0 : -1);
  }
  if (player) VehAutoSwitchStation(v);
}

void VehFireSelected(CVehicle* v, int unguided) {
  if (!v) return;
  const int station = v->stations.selected;
  const int slot = station >= 0 ? v->stations.table[station + 2] : -1;
  if (slot < 0 || !VehStationWeapon(v, station)) return;
  if (v->currentSlot != slot && !VehSelectStation(v, station, 1)) return;
  CWeaponSlot& s = v->slots[slot];
  // A glide bomb is not released while the aircraft is on its side or inverted, when r1 no longer
  // points upward.
  if ((ClassOf(s.definition) & WpnClass::glide_bomb) && v->matrix.r1.y <= 0.0f) return;
  // The target is cleared before the interval check, so it is lost even if no shot follows.
  if (unguided) v->targetPosition = v->targetVelocity = nullptr;
  if (g_veh.time >= s.nextFireTime) {
    v->trigger = 1;
    VehUpdateWeapons(v);
  }
}
void WpnClearAll() { qWepClearAll(); }

// Vehicle weapons: the weapons block of a type, stations, gun aiming and
// firing, countermeasures and the projectiles in flight.
#pragma once
#include <cstdint>

#include "qMath.h"

struct CVehicle;
struct qRdrNode;
struct qWepDefinition;

// The game's class of a weapon definition, read from the same block.
namespace WpnClass {
constexpr uint32_t aam = 0x1;
constexpr uint32_t agm = 0x2;
constexpr uint32_t heat_seeking = 0x4;
constexpr uint32_t radar_seeking = 0x8;
constexpr uint32_t adds_fuel = 0x10;
constexpr uint32_t glide_bomb = 0x20;
constexpr uint32_t cannon = 0x40;
constexpr uint32_t cant_jam = 0x80;
constexpr uint32_t locks_sam = 0x100;
constexpr uint32_t locks_jammer = 0x200;
}  // namespace WpnClass

struct CWeaponInfo {
  uint32_t classFlags;
  int priority;
  float lockOnRange, lockOnRangeSquared;
  float cannonSpread;   // minus the cosine of the spread angle
  float pipperSpread;
  char militaryName[20];
};

// The definition hook of the weapon load: builds the definition's CWeaponInfo.
void WpnReadWeaponInfo(const qRdrNode* block, qWepDefinition* weapon);
// The weapon's game data, null for a definition without it.
const CWeaponInfo* WpnInfo(const qWepDefinition* weapon);
// The statistics kind of a shot: 0 shells, 2 glide bombs, 1 the rest.
int WpnShotKind(const qWepDefinition* weapon);

void VehReadWeapons(CVehicle* type, const qRdrNode* block);
// Gun mounts: bound with the model, aimed at their target points every frame.
struct dwNode;
void VehBindGunMounts(CVehicle* v);
void VehAimGun(CVehicle* v, int mount);
qVec3 VehGunMountPosition(const CVehicle* v, int mount);
// Poses a turret (heading) and its gun (elevation) for a direction in the vehicle's frame.
void WpnAimMount(const qVec3& direction, dwNode* gun, dwNode* turret);
// Sets a unit vector's y and rescales x and z so that its length stays 1.
void VehUnitVectorWithY(qVec3* v, float y);
void VehUpdateWeapons(CVehicle* v);
void VehFireSelected(CVehicle* v, int unguided);
// Stations and pylons. A loadout line is 0 or 1 for the guns, 2 to 6 for
// stations 0 to 4; slot -1 empties it.
struct CPylonSide;
void VehFindPylons(CVehicle* v);
// Fills a line with a slot's weapon and its counts ({left, right}; a gun
// line reads the first), or the line's default counts for that weapon (null).
void VehLoadStation(CVehicle* v, int line, int slot, const int* counts);
// The player's last loadout again, then the first weapons.
void VehReloadStations(CVehicle* v);
// The first air-to-air and air-to-ground stations, the mode, and the gun current.
void VehPickFirstWeapons(CVehicle* v);
void VehDetachWeaponModels(CVehicle* v);
// The weapon and the stores left on both sides of a station.
qWepDefinition* VehStationWeapon(const CVehicle* v, int station);
int VehStationCount(const CVehicle* v, int station);
// A loaded slot with a definition and ammunition becomes current (null: the player).
bool VehSelectSlot(CVehicle* v, int slot);
// A station with stores makes its slot current; without force a fuel tank is refused.
bool VehSelectStation(CVehicle* v, int station, int force);
// The station keys: selects the station and its mode, with the selection sounds.
bool VehSelectStationByKey(CVehicle* v, int station);
// The next station with stores of the same class (air-to-air, air-to-ground).
void VehNextWeapon(CVehicle* v);
// Leaves an empty gun line or station for the other gun or the best station left.
void VehAutoSwitchStation(CVehicle* v);
// The side of the selected station whose store goes next (the fuller one,
// the left on a tie), and the world position it leaves from.
CPylonSide* VehStorePylon(CVehicle* v, qVec3* start);
// One store gone from that side: its count, its hung model, a fuel tank's fuel.
void VehStoreReleased(CVehicle* v, CPylonSide* side);
// Where a store dropped from the selected station would land; false when
// it would fly past the weapon's range first.
bool WpnPredictBombImpact(CVehicle* v, const qWepDefinition* weapon, qVec3* point, float* distance);
// Removes every projectile in flight.
void WpnClearAll();

// Countermeasures and missile seekers. Heat seekers are lured by flares,
// radar seekers by chaff; a decoy lures only missiles whose target lies near it.
enum DecoyKind { DECOY_CHAFF = 0, DECOY_FLARE = 1 };
struct qWepProjectile;
// Sets the system up for a mission / frees every decoy and its per-frame node.
void DecoySystemInit();
void DecoySystemFree();
// Removes the decoys whose lifetime is over (once per in-flight frame).
void DecoyExpireAll();
// One chaff or flare from the vehicle, with the lifetime and lure radius of
// the enemy skill; the player's count goes down.
void VehReleaseCountermeasure(CVehicle* v, int kind);
void VehReleaseDecoy(CVehicle* v, int kind, float lifetime, float lureRadiusSquared);
// Told of each decoy the player releases (a network game tells the others);
// null for none.
void VehSetPlayerDecoyHook(void (*hook)(int kind));
// The player's automatic release against the missiles closing on him.
void VehAutoCountermeasures(CVehicle* v);
// Gives a projectile just fired the seeker of its weapon's class: type 2 for
// the player's shots, 1 for computer vehicles of a team below 2, 0 the others.
void MissileSetSeeker(int type, const qWepDefinition* weapon, qWepProjectile* projectile);
// The seeker type of the shots of a vehicle.
int MissileSeekerType(const CVehicle* shooter);
// The wingman's missiles in flight this frame.
int MissileWingmanCount();

// Damage and kills.
struct dClsDIHit;
struct qEffAnim;
struct qWepHitRecord;
// Gives the vehicle's model its hit handler: the player's or a computer vehicle's.
void VehAttachHitHandler(CVehicle* v);
void VehDetachHitHandler(CVehicle* v);
// The vehicle type's death animation (the anim named like its model) on its
// model; the running instance, or null when none could start.
qEffAnim* VehStartDeathAnim(CVehicle* v);
// A lost vehicle back in the game: its death anim (the instance that ran on its
// model, null for none) activated again puts back what it switched off, and
// its model is shown and can be hit again.
void VehUndoDeathAnim(CVehicle* v, qEffAnim* death);
int VehOnHit(void* owner, const qWepDefinition* weapon, const dClsDIHit* hit, float damage);
// The player's hit handler: 1 when the hit killed him.
int VehOnPlayerHit(void* owner, const qWepDefinition* weapon, const dClsDIHit* hit, float damage);
int VehOnHitIgnored(void* owner, const qWepDefinition* weapon, const dClsDIHit* hit, float damage);
// The weapon module's damage hook: hits and kills of world objects.
void WpnOnObjectHit(qWepHitRecord* record, dwNode* node, float damage, const qWepDefinition* weapon);
void WpnFriendlyFire(int killed, float damage);
float WpnFriendlyFireTotal();
// Brings the assassins on a player who turns rogue (the AI's, set by the
// mission loader); null for none.
void WpnSetRogueHook(int (*spawnAssassins)(int count));
// Hands the HUD its table of the weapons, as the program starts.
void WpnRegisterHudCalls();
void VehSetHealth(CVehicle* v, int add, float value);
// A repaired vehicle's injuries heal: each running injure anim whose share of
// the maximum the health has reached again is activated and forgotten.
void VehHealInjuries(CVehicle* v);
// An instance's own destroyable parts, found in its model; freed at its removal.
void VehBindDestroyableParts(CVehicle* v);
void VehFreeDestroyableParts(CVehicle* v);
// Rocks a ground vehicle: tilt and push along a world direction.
void VehApplyImpulse(CVehicle* v, const qVec3& direction, float tilt, float push);
// Destroys the vehicle: its sounds stop, it is dead and its death animation starts.
void VehKill(CVehicle* v);
void VehKillAndScore(CVehicle* v);
void VehCheckDead(CVehicle* v);
int VehGetScore();
int VehGetKillCount();
void VehDamageReset();

// Cluster weapons: the pre-impact hooks of "wep_25" and "wep_27", which burst
// into 8 bomblets of "wep_26" and 10 of "wep_28".
struct qWepProjectile;
int WpnSpawnWep26(qWepDefinition* weapon, const dClsDIHit* hit, qWepProjectile* parent);
int WpnSpawnWep28(qWepDefinition* weapon, const dClsDIHit* hit, qWepProjectile* parent);
// The hooks the mission loader installs after the weapons are loaded.
void WpnInstallHooks();

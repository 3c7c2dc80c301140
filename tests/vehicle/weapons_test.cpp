// Vehicle weapons and damage: the weapons block fills the slots by their
// numbers, the player's cannon fires along the nose at its rate, and its
// shells wear a tank down to its death, counted in the statistics.
#include <gtest/gtest.h>

#include <string>

#include "mission_options.h"
#include "mission_stats.h"
#include "qWeapon.h"
#include "qrdtext.h"
#include "weapon.h"
#include "armed_fixture.h"

namespace {
using namespace vehtest;

// Its tests work the guns by hand: g_veh.time and a vehicle's trigger are set, VehUpdateWeapons
// fires, and the outcome is read from the slots, the live projectile lists and the statistics.
// Shots move only when a test calls qWepTick, so without it they stay where they were launched.
class VehWeapons : public VehArmed {
protected:
  // The parsed tree is freed before the test looks at the slots, so nothing VehReadWeapons stores
  // may point into it. A failed ASSERT here leaves only this helper, and the test goes on.
  static void ReadWeapons(CVehicle* v, const std::string& text) {
    std::string error;
    qRdrNode* block = qrdtParse(text, "weapons", &error);
    ASSERT_NE(block, nullptr) << error;
    VehReadWeapons(v, block);
    qRdrFree(block);
  }
  static uint32_t Live() {
    qWepStats s;
    qWepGetStats(&s);
    return s.live;
  }
};

TEST_F(VehWeapons, TheWeaponsBlockFillsSlotsByTheirNumbers) {
  CVehicle* jet = Flying("f18", {1000, 50, -600}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // The number in the name picks the slot, and the next two fields are the mode and the rounds.
  // The fourth is the seconds between shots, as the firing test below shows for 0.05.
  ReadWeapons(jet, "(weapons ((wep_07 0 4 1.0 10 20 1) (wep_00 1 570 0.05 1200 600 0) (wep_31 1 9 1 1 1 0)"
                   " (wep_19 1 3 1 1 1 0)))");
  EXPECT_EQ(jet->currentSlot, 7) << "the first entry read";
  const CWeaponSlot& bomb = jet->slots[7];
  EXPECT_EQ(bomb.definition, qWepFind("wep_07"));
  EXPECT_EQ(bomb.flags & 0x4, 0u) << "mode 0: not loaded";
  // The entry gives 4 rounds, but mode 0 leaves the slot empty.
  EXPECT_EQ(bomb.ammunition, 0.0f);
  EXPECT_EQ(bomb.flags & 0x1, 0x1u);
  // Ranges are kept as the square of a tenth of the figure in the block: 20 gives 2 * 2 = 4 here,
  // and the gun's 1200 gives 120 * 120 = 14400.
  EXPECT_FLOAT_EQ(bomb.secondRange, 4.0f);
  const CWeaponSlot& gun = jet->slots[0];
  EXPECT_EQ(gun.flags & 0x4, 0x4u);
  EXPECT_FLOAT_EQ(gun.ammunition, 570.0f);
  EXPECT_FLOAT_EQ(gun.firstRange, 14400.0f);
  EXPECT_EQ(jet->slots[19].definition, nullptr) << "a weapon the file lacks";
  EXPECT_EQ(jet->slots[19].flags & 0x4, 0u);
  // Slots know their own number whether or not an entry filled them.
  for (int i = 0; i < VEH_MAX_SLOTS; ++i) EXPECT_EQ(jet->slots[i].slot, i);
}

TEST_F(VehWeapons, ThePlayersCannonFiresAtItsRateAndCountsItsRounds) {
  CVehicle* jet = Flying("f18", {1000, 50, -600}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  ReadWeapons(jet, "(weapons ((wep_00 1 3 0.05 1200 600 0)))");
  // Three rounds at 0.05 s apart: the pull at 0.02 comes too early and costs nothing, and the one
  // at 0.15 finds the slot empty.
  const struct {
    float time;
    int fired;
    float left;
  } steps[] = {{0.0f, 1, 2.0f}, {0.02f, 1, 2.0f}, {0.05f, 2, 1.0f}, {0.1f, 3, 0.0f}, {0.15f, 3, 0.0f}};
  for (const auto& s : steps) {
    g_veh.time = s.time;
    // The trigger has to be pulled again for every pass, since VehUpdateWeapons clears it even
    // when no shot leaves.
    jet->trigger = 1;
    VehUpdateWeapons(jet);
    EXPECT_EQ(jet->trigger, 0);
    EXPECT_EQ(Stats().fired[0], s.fired) << s.time;
    EXPECT_FLOAT_EQ(jet->slots[0].ammunition, s.left) << s.time;
  }
  EXPECT_EQ(Live(), 3u);
  qWepDefinition* gun = qWepFind("wep_00");
  ASSERT_NE(gun->live, nullptr);
  EXPECT_NEAR(gun->live->direction.z, -1.0f, 1e-4f) << "along the nose";
}

// The mission's ammunition options reach the weapons: endless rounds keep the
// player's cannon full, and a guns-only sortie loads an aircraft's guns alone.
TEST_F(VehWeapons, TheMissionsAmmunitionOptionsKeepTheRoundsAndLeaveOnlyTheGuns) {
  // One shot is fired from 3 rounds: 2 are left normally and 3 with ammo1 set. With ammoMode set
  // the gun still uses its round, but the bomb's slot gets no definition.
  const struct {
    uint8_t ammoMode, ammo1;
    float roundsLeft;
    bool bombLoaded;
  } cases[] = {{0, 0, 2.0f, true}, {0, 1, 3.0f, true}, {1, 0, 2.0f, false}};
  for (const auto& c : cases) {
    // Both options are set before the block is read, because ammoMode decides what goes into the
    // slots.
    MissionOptions().ammoMode = c.ammoMode;
    MissionOptions().ammo1 = c.ammo1;
    CVehicle* jet = Flying("f18", {1000, 50, -600}, 0.0f, 20.0f, VEH_STATE_PLAYER);
    ReadWeapons(jet, "(weapons ((wep_00 1 3 0.05 1200 600 0) (wep_07 1 4 1.0 10 20 1)))");
    g_veh.time += 1.0f;
    jet->currentSlot = 0;
    jet->trigger = 1;
    VehUpdateWeapons(jet);
    EXPECT_FLOAT_EQ(jet->slots[0].ammunition, c.roundsLeft) << int{c.ammoMode} << int{c.ammo1};
    EXPECT_EQ(jet->slots[7].definition != nullptr, c.bombLoaded) << int{c.ammoMode} << int{c.ammo1};
  }
  MissionOptions().ammoMode = MissionOptions().ammo1 = 0;
}

TEST_F(VehWeapons, ShellsWearATankDownToItsDeathAndTheKillIsCounted) {
  // At height 0.2 the level shells pass through the tank's box, which spans 0.05 to 0.4, 100 units
  // ahead along -z.
  CVehicle* jet = Flying("f18", {1000, 0.2f, -600}, 0.0f, 0.0f, VEH_STATE_PLAYER);
  CVehicle* tank = Place("tank", {1000, 0.0f, -700}, 0.0f, VEH_STATE_AI);
  tank->team = 2;
  tank->position.y = 0.0f;
  // Place builds the model from two vertices without polygons, so a shell can only meet its
  // bounding box.
  dwNodeSetIntersectBBox(tank->modelNode, 1);
  dwNodeUpdateQueued();
  ReadWeapons(jet, "(weapons ((wep_00 1 500 0.05 1200 600 0)))");
  const float damage = qWepFind("wep_00")->damage;
  // Rounds up to whole shells: a ratio of 3.3 becomes 4.299 and gives 4, while an exact 5 stays 5.
  const int needed = static_cast<int>(tank->maxHealth / damage + 0.999f);
  ::testing::internal::CaptureStdout();
  // Five shots to spare keep the loop finite if the tank does not die.
  for (int i = 0; i < needed + 5 && tank->state != VEH_STATE_DEAD; ++i) {
    g_veh.time = i * 0.05f;
    jet->trigger = 1;
    VehUpdateWeapons(jet);
    // The shell gets 0.15 s of flight before the next shot, so hits are settled one at a time and
    // the count can match exactly.
    for (int k = 0; k < 3; ++k) qWepTick(0.05f);
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(tank->state, VEH_STATE_DEAD);
  EXPECT_NE(log.find("(tank): destroyed\n"), std::string::npos) << "the kill is logged: " << log;
  EXPECT_EQ(Stats().hit[0], needed) << "every shell that hit, once";
  EXPECT_EQ(StatsGetKills(STATS_GROUND, 1, 1), 1) << "a ground vehicle of the enemy, by the player";
  EXPECT_EQ(StatsGetKills(STATS_AIRCRAFT, 1, 1), 0);
  EXPECT_EQ(VehGetKillCount(), 1);
  EXPECT_EQ(VehGetScore(), static_cast<int>(tank->maxHealth * 1000.0f));
  // A dead tank takes no more: another shell changes nothing.
  const int hits = Stats().hit[0];
  // A second's pause lets the gun fire again, so an unchanged hit count is not due to its rate.
  g_veh.time += 1.0f;
  jet->trigger = 1;
  VehUpdateWeapons(jet);
  for (int k = 0; k < 3; ++k) qWepTick(0.05f);
  EXPECT_EQ(Stats().hit[0], hits);
}

TEST_F(VehWeapons, ClusterBombsBurstIntoTheirBomblets) {
  WpnInstallHooks();
  EXPECT_EQ(qWepFind("wep_25")->impactHook, WpnSpawnWep26);
  EXPECT_EQ(qWepFind("wep_27")->impactHook, WpnSpawnWep28);
  const struct {
    const char* bomblet;
    int (*hook)(qWepDefinition*, const dClsDIHit*, qWepProjectile*);
    int count;
  } cases[] = {{"wep_26", WpnSpawnWep26, 8}, {"wep_28", WpnSpawnWep28, 10}};
  for (const auto& c : cases) {
    qWepClearAll();
    qWepProjectile parent{};
    parent.position = {1000, 5, -800};
    // The direction has unit length, and times the speed of 50 it gives the velocity below: 0.6 *
    // 50 = 30 and 0.8 * 50 = 40.
    parent.direction = {0, -0.6f, -0.8f};
    parent.speed = 50.0f;
    parent.velocity = {0, -30, -40};
    EXPECT_EQ(c.hook(nullptr, nullptr, &parent), 0) << "the bomb's own impact goes on";
    int bomblets = 0;
    for (const qWepProjectile* p = qWepFind(c.bomblet)->live; p; p = p->next) {
      ++bomblets;
      EXPECT_FLOAT_EQ(p->position.z, -800.0f) << "from where the bomb burst";
      // Between unit vectors the dot product is the cosine of the angle, so the two checks ask for
      // more than about 0.8 degrees and less than 90.
      EXPECT_LT(qVecDot(p->direction, parent.direction), 1.0f - 1e-4f) << "fanned out";
      EXPECT_GT(qVecDot(p->direction, parent.direction), 0.0f) << "still along its flight";
    }
    EXPECT_EQ(bomblets, c.count) << c.bomblet;
  }
}

TEST_F(VehWeapons, ThePlayerHitLosesHealthAndDiesAtZero) {
  CVehicle* jet = Flying("f18", {1000, 50, -600}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  VehAttachHitHandler(jet);
  const float full = jet->maxHealth;
  // The handler is called directly, without a shell; it returns 0 while the player lives and 1 on
  // the hit that kills.
  EXPECT_EQ(VehOnPlayerHit(jet, nullptr, nullptr, full * 0.25f), 0);
  EXPECT_FLOAT_EQ(jet->health, full * 0.75f);
  jet->invulnerable = 1;
  EXPECT_EQ(VehOnPlayerHit(jet, nullptr, nullptr, full), 0);
  EXPECT_FLOAT_EQ(jet->health, full * 0.75f) << "an invulnerable player takes nothing";
  jet->invulnerable = 0;
  // Full damage against the three quarters left stops at zero and does not go negative.
  EXPECT_EQ(VehOnPlayerHit(jet, nullptr, nullptr, full), 1);
  EXPECT_EQ(jet->health, 0.0f);
  EXPECT_EQ(jet->state, VEH_STATE_DEAD);
  EXPECT_EQ(StatsGetKills(STATS_AIRCRAFT, 0, 0), 1) << "an allied aircraft, not by the player";
  EXPECT_EQ(VehOnHitIgnored(jet, nullptr, nullptr, 5.0f), 1);
}

TEST_F(VehWeapons, AComputerFighterLaunchesItsMissilesFromEachWingInTurn) {
  CVehicle* fighter = Flying("fencer", {1000, 50, -600}, 0.0f, 20.0f, VEH_STATE_AI);
  const float sides[2] = {-0.4f, 0.4f};
  const char* names[2] = {"lmissile", "rmissile"};
  for (int i = 0; i < 2; ++i) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, names[i]);
    dwObject3DTranslate(n, sides[i], 0.0f, 0.0f);
    dwObject3DAddChild(fighter->modelNode, n);
  }
  // The mounts must hang on the model before this call, which ties the launch points to them.
  VehBindGunMounts(fighter);
  fighter->currentSlot = 10;
  fighter->slots[10].ammunition = 3.0f;
  float xs[3];
  for (int shot = 0; shot < 3; ++shot) {
    g_veh.time = 10.0f * shot;
    fighter->trigger = 1;
    VehUpdateWeapons(fighter);
    // The newest shot heads the live list, and with no tick run it still stands at its launch
    // point.
    const qWepProjectile* p = qWepFind("wep_10")->live;
    ASSERT_NE(p, nullptr);
    xs[shot] = p->position.x;
  }
  EXPECT_NEAR(xs[0], 1000.0f - 0.4f, 1e-3f) << "the left wing first";
  EXPECT_NEAR(xs[1], 1000.0f + 0.4f, 1e-3f);
  EXPECT_NEAR(xs[2], xs[0], 1e-3f);
  EXPECT_FLOAT_EQ(fighter->slots[10].ammunition, 0.0f);
}

TEST_F(VehWeapons, AShipLobsItsMissileOverWhatBlocksItsLineOfFire) {
  CVehicle* ship = Place("frigate", {3000, 0, -2000}, 0.0f, VEH_STATE_AI);
  const qVec3 target{3000, 60, -2400};
  // The ship holds a pointer to the target, so the variable must outlive both shots.
  ship->targetPosition = &target;
  ship->currentSlot = 11;
  ship->trigger = 1;
  VehUpdateWeapons(ship);
  const qWepProjectile* open = qWepFind("wep_11")->live;
  ASSERT_NE(open, nullptr);
  EXPECT_LT(open->direction.y, 0.99f) << "a clear line: not lobbed";
  // The line from the ship to the target climbs 60 over 400 units, reaching 25 about 167 units
  // out, at z -2167: inside the slab, which lies between -2150 and -2200.
  Slab("ridge", 2990, 25, -2150, 3010, -2200, 0);
  g_veh.time = 10.0f;
  ship->trigger = 1;
  VehUpdateWeapons(ship);
  const qWepProjectile* lobbed = qWepFind("wep_11")->live;
  // The first missile is still live, so this makes sure the head of the list is the second one.
  ASSERT_NE(lobbed, open);
  EXPECT_FLOAT_EQ(lobbed->direction.y, 1.0f) << "straight up over the ridge";
}

}  // namespace

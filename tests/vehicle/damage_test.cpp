// Damage to vehicles: a vehicle asleep until its net wakes it is hit and
// destroyed all the same, a badly hurt one is weakened once, an injure anim
// starts where its share of the health is crossed, and the player's fire on
// his own side warns him, then makes him a rogue once and brings the
// assassins on him.
#include <gtest/gtest.h>

#include "armed_fixture.h"

namespace {
using namespace vehtest;

int s_assassinsAsked = 0;
int AskAssassins(int count) {
  s_assassinsAsked += count;
  return count;
}

class Damage : public VehArmed {
protected:
  void SetUp() override {
    VehArmed::SetUp();
    jet = Flying("f18", {1000, 40, -600}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    jet->team = 1;
    shell = qWepFind("wep_00");
  }
  CVehicle* jet = nullptr;
  const qWepDefinition* shell = nullptr;
};

TEST_F(Damage, AVehicleAsleepIsHitAndDestroyed) {
  CVehicle* tank = Place("tank", {1000, 0, -700}, 0.0f, VEH_STATE_DEAD);
  tank->team = 2;
  VehOnHit(tank, shell, nullptr, 10.0f);
  EXPECT_FLOAT_EQ(tank->health, tank->maxHealth - 10.0f) << "asleep, not dead";
  VehOnHit(tank, shell, nullptr, tank->health);
  EXPECT_EQ(tank->destroyed, 1);
  EXPECT_EQ(VehGetKillCount(), 1);
  const float left = tank->health;
  VehOnHit(tank, shell, nullptr, 10.0f);
  EXPECT_FLOAT_EQ(tank->health, left) << "a destroyed vehicle takes no more";
  EXPECT_EQ(VehGetKillCount(), 1);
}

TEST_F(Damage, BelowATenthOfItsHealthAVehicleIsWeakenedOnce) {
  CVehicle* fighter = Place("fencer", {1000, 40, -900}, 0.0f, VEH_STATE_AI);
  fighter->team = 2;
  fighter->maxHealth = fighter->health = 100.0f;
  const float torque = fighter->jet.roll_torque, limit = fighter->speedLimit;
  VehOnHit(fighter, shell, nullptr, 85.0f);
  EXPECT_EQ(fighter->damaged, 0);
  EXPECT_FLOAT_EQ(fighter->jet.roll_torque, torque);
  VehOnHit(fighter, shell, nullptr, 6.0f);   // 9 left
  EXPECT_EQ(fighter->damaged, 1);
  EXPECT_FLOAT_EQ(fighter->jet.roll_torque, 0.75f * torque);
  EXPECT_FLOAT_EQ(fighter->speedLimit, 0.75f * limit);
  VehOnHit(fighter, shell, nullptr, 1.0f);
  EXPECT_FLOAT_EQ(fighter->jet.roll_torque, 0.75f * torque) << "not a second time";
}

using DamageAnims = VehWorld;

TEST_F(DamageAnims, AnInjureAnimStartsWhereItsShareOfTheHealthIsCrossed) {
  const qWepDefinition* shell = nullptr;   // the weapon only matters to the player's statistics
  LoadMissionAnims();
  ASSERT_GT(VehLoadTypes(1), 0) << "again, with the mission's anims loaded";
  CVehicle* tank = Place("tank", {1000, 0, -700}, 0.0f, VEH_STATE_AI);
  tank->team = 2;
  ASSERT_EQ(tank->injureAnimCount, 1);
  ASSERT_NE(tank->injureAnims[0], nullptr);
  VehOnHit(tank, shell, nullptr, 0.4f * tank->maxHealth);
  EXPECT_FALSE(AnimRunning("tank_hurt")) << "above half its health";
  VehOnHit(tank, shell, nullptr, 0.2f * tank->maxHealth);
  EXPECT_TRUE(AnimRunning("tank_hurt")) << "below half";
  VehKill(tank);
  EXPECT_FALSE(AnimRunning("tank_hurt")) << "a destroyed vehicle's injure anims end";
}

TEST_F(Damage, AHitOnADestroyablePartUsesUpItsHitPoints) {
  CVehicle* tank = Place("tank", {1000, 0, -700}, 0.0f, VEH_STATE_AI);
  tank->team = 2;
  // The type's part: the turret, 15 hit points, an anim the world lacks.
  dwNode* turret = dwObject3DNew();
  dwNodeSetDescription(turret, "turret_1");
  dwObject3DAddChild(tank->modelNode, turret);
  dwNode* barrel = dwObject3DNew();
  dwObject3DAddChild(turret, barrel);
  static char name[] = "turret";
  CDestroyablePart part{name, nullptr, 15.0f, nullptr, 15.0f};
  tank->destroyableParts = &part;
  tank->destroyablePartCount = 1;
  VehBindDestroyableParts(tank);
  ASSERT_NE(tank->destroyableParts, &part) << "the instance has its own";
  EXPECT_EQ(tank->destroyableParts[0].node, turret) << "found by the name's prefix";
  dClsDIHit hit{};
  hit.node = barrel;
  VehOnHit(tank, shell, &hit, 10.0f);
  EXPECT_FLOAT_EQ(tank->destroyableParts[0].left, 5.0f) << "a hit below the part counts for it";
  hit.node = tank->modelNode;
  VehOnHit(tank, shell, &hit, 10.0f);
  EXPECT_FLOAT_EQ(tank->destroyableParts[0].left, 5.0f) << "a hit on the hull does not";
  EXPECT_FLOAT_EQ(part.left, 15.0f) << "the type's part is untouched";
}

TEST_F(Damage, FriendlyFireWarnsThenMakesThePlayerARogueOnce) {
  s_assassinsAsked = 0;
  WpnSetRogueHook(AskAssassins);
  WpnFriendlyFire(1, 5.0f);
  EXPECT_EQ(VehPlayerRogueState(), 1) << "a friendly killed warns at once";
  WpnFriendlyFire(0, 80.0f);
  EXPECT_EQ(VehPlayerRogueState(), 1);
  WpnFriendlyFire(0, 10.0f);   // 95: past the limit of 90
  EXPECT_EQ(VehPlayerRogueState(), 2);
  EXPECT_EQ(jet->team, 3);
  EXPECT_EQ(s_assassinsAsked, 3);
  jet->team = 1;
  WpnFriendlyFire(0, 50.0f);
  EXPECT_EQ(jet->team, 1) << "once a rogue, later fire changes nothing";
  EXPECT_EQ(s_assassinsAsked, 3);
  EXPECT_FLOAT_EQ(WpnFriendlyFireTotal(), 145.0f);
  WpnSetRogueHook(nullptr);
}

}  // namespace

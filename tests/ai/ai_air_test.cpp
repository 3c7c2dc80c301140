// The air-combat decisions: when a computer jet starts an attack, when it
// breaks one off, and when it forms up for want of ammunition.
#include <gtest/gtest.h>

#include "ai.h"
#include "world_fixture.h"

namespace {

using vehtest::VehWorld;

class AirCombat : public VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    g_veh.aiFloor = 48.768f;
    player = Flying("f18", {1000, 300, -2000}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    player->team = 1;
    player->active = 1;
    fighter = Flying("fencer", {1000, 350, -1700}, 0.0f, 15.0f, VEH_STATE_AI);
    fighter->team = 2;
    g_veh.time = 100.0f;
    fighter->stateTimer = 0.0f;
  }
  CVehicle* player = nullptr;
  CVehicle* fighter = nullptr;
};

TEST_F(AirCombat, AJetAttacksThePlayerOnlyOnceHeCanSeeItUnlessHeIsItsPrimaryTarget) {
  AiPickTarget(fighter, fighter->aimPoint);
  ASSERT_TRUE(fighter->currentTarget.Is(player)) << "the nearest enemy within the attack range";
  EXPECT_FALSE(AiStartAttack(fighter));
  fighter->playerInSight = 1;
  EXPECT_TRUE(AiStartAttack(fighter));
  EXPECT_EQ(fighter->aiState, 1);
  EXPECT_FLOAT_EQ(fighter->stateTimer, g_veh.time + fighter->attackDuration);
  // Against the primary target neither the sight nor the dwell counts.
  fighter->aiState = 0;
  fighter->playerInSight = 0;
  fighter->stateTimer = g_veh.time + 50.0f;
  fighter->primaryTarget = CTargetRef::Vehicle(player);
  EXPECT_TRUE(AiStartAttack(fighter));
}

TEST_F(AirCombat, AnAttackerBreaksOffOutsideItsReturnRangeAndDwellsBeforeTheNext) {
  fighter->playerInSight = 1;
  AiPickTarget(fighter, fighter->aimPoint);
  ASSERT_TRUE(AiStartAttack(fighter));
  AiCombat(fighter);
  EXPECT_EQ(fighter->aiState, 1) << "within the return range of its home point";
  fighter->homePoint = {fighter->position.x + 2000.0f, fighter->position.y, fighter->position.z};
  AiCombat(fighter);
  EXPECT_EQ(fighter->aiState, fighter->defaultAiState);
  EXPECT_FLOAT_EQ(fighter->stateTimer, g_veh.time + fighter->notPursuitDwell);
  EXPECT_FALSE(AiStartAttack(fighter)) << "not again before the dwell is over";
}

TEST_F(AirCombat, AnAircraftWithoutAmmunitionFormsUpOnATeamMateWithinReach) {
  // No weapon file here: the fighter holds no rounds.
  CVehicle* mate = Flying("fencer", {1600, 350, -1700}, 0.0f, 15.0f, VEH_STATE_AI);
  mate->team = 2;
  AiFormUpWhenDry(fighter);
  EXPECT_TRUE(fighter->dry);
  EXPECT_EQ(fighter->evasionState, 4);
  // The point the mate's trail distance (at 15 units/s) along its nose.
  EXPECT_NEAR(fighter->steerPoint.x, mate->position.x, 1e-3f);
  EXPECT_NEAR(fighter->steerPoint.z, mate->position.z - 15.0f * 4.444012f, 1e-2f);
  mate->position.x = 5000.0f;
  fighter->evasionState = 0;
  AiFormUpWhenDry(fighter);
  EXPECT_EQ(fighter->evasionState, 0) << "no team-mate within 1500";
}

}  // namespace

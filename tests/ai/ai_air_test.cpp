// The air-combat decisions: when a computer jet starts an attack, when it
// breaks one off, and when it forms up for want of ammunition.
#include <gtest/gtest.h>

#include <cmath>

#include "ai.h"
#include "ai_net.h"
#include "qWeapon.h"
#include "weapon.h"
#include "world_fixture.h"
#include "wpn_decoys.h"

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

// A reinforcement sent after the player meets him and his wingman side by
// side: the nearer of the two is its target from one frame to the next. An
// attack that begins far along a route edge must not break off as soon as
// the wingman is the nearer, only to start again on the player the frame after.
TEST_F(AirCombat, AnAttackBegunFarFromItsRouteVertexHoldsWhileTheTargetSwitches) {
  CVehicle* wingman = Flying("wingman", {1006, 300, -1982}, 0.0f, 15.0f, VEH_STATE_AI);
  wingman->team = 1;
  wingman->active = 1;
  fighter->primaryTarget = CTargetRef::Vehicle(player);
  fighter->netId = 7;
  fighter->routeVertex = 0;
  g_ceNets.entries.push_back({7, "north", CCENet{}});
  CAiRoute route;
  route.vertices.resize(1);
  g_aiRoutes.routes.push_back(route);
  struct Case {
    float vertexZ;  // the route vertex behind the fighter, which flies at z -1700
    bool homeAtVertex;
  };
  for (const Case c : {Case{-700.0f, false}, Case{-1200.0f, true}}) {
    g_aiRoutes.routes[0].vertices[0].position = {1000.0f, 350.0f, c.vertexZ};
    fighter->aiState = fighter->defaultAiState;
    fighter->currentTarget = fighter->primaryTarget;
    ASSERT_TRUE(AiStartAttack(fighter)) << c.vertexZ;
    EXPECT_FLOAT_EQ(fighter->homePoint.z, c.homeAtVertex ? c.vertexZ : fighter->position.z) << c.vertexZ;
    fighter->currentTarget = CTargetRef::Vehicle(wingman);
    AiCombat(fighter);
    EXPECT_EQ(fighter->aiState, 1) << c.vertexZ;
  }
  g_aiRoutes.Free();
  g_ceNets.entries.clear();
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

namespace {

class Wingman : public VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    g_veh.aiFloor = 48.768f;
    // The player flies north at a steady 15 units/s, level.
    player = Flying("f18", {1000, 300, -1000}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    player->fakeDynamics = 1;
    player->throttle = player->throttleDemand = 15.0f / player->jet.fd_speed;
    player->team = 1;
    g_veh.controlled = nullptr;
    wingman = Flying("wingman", {1100, 320, -700}, 0.0f, 15.0f, VEH_STATE_AI);
    wingman->team = 1;
    wingman->primaryTarget = CTargetRef::Vehicle(player);
    wingman->wingmanMode = 1;
    g_veh.wingman = wingman;
  }
  CVehicle* player = nullptr;
  CVehicle* wingman = nullptr;
};

TEST_F(Wingman, TheWingmanJoinsThePlayerAndHoldsItsPlaceOffHisWing) {
  float worst = 0.0f;
  for (int i = 0; i < 150 * 30; ++i) {
    Run(vehtest::kFrameStep);
    ASSERT_NE(wingman->state, VEH_STATE_DEAD);
    // The place: 6 units to the right and 18 behind.
    const qVec3 place = qVecTransform(player->matrix, {6.0f, 0.0f, 18.0f});
    if (i >= 120 * 30) worst = std::fmax(worst, std::sqrt(qVecDistSq(&wingman->position, &place)));
  }
  EXPECT_EQ(wingman->wingmanState, 1);
  EXPECT_LT(worst, 25.0f) << "over the last half minute";
}

TEST_F(Wingman, OrdersToggleFollowAndFreeAndSendItToAStationAhead) {
  const float own = wingman->attackRange.radiusSq;
  AiWingmanCommand(39);
  EXPECT_EQ(wingman->wingmanMode, 2);
  EXPECT_EQ(wingman->attackRange.radiusSq, 1000000.0f);
  AiWingmanCommand(39);
  EXPECT_EQ(wingman->wingmanMode, 1);
  EXPECT_EQ(wingman->attackRange.radiusSq, own);
  struct Case {
    int command;
    float x;   // the station: 400 ahead (north) of the player, 300 to one side
  };
  for (const Case c : {Case{41, 1000.0f - 300.0f}, Case{42, 1000.0f + 300.0f}}) {
    AiWingmanCommand(c.command);
    EXPECT_EQ(wingman->wingmanMode, 3) << c.command;
    EXPECT_EQ(wingman->wingmanState, 3) << c.command;
    EXPECT_NEAR(wingman->wingmanSteer.x, c.x, 1e-3f) << c.command;
    EXPECT_NEAR(wingman->wingmanSteer.y, player->position.y, 1e-3f) << c.command;
    EXPECT_NEAR(wingman->wingmanSteer.z, player->position.z - 400.0f, 1e-3f) << c.command;
  }
  // Over the station it rejoins, and is back in formation once there.
  int seen = 3;
  for (int i = 0; i < 300 * 30 && wingman->wingmanState != 1; ++i) {
    Run(vehtest::kFrameStep);
    if (wingman->wingmanState == 4) seen = 4;
  }
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(wingman->wingmanState, 1);
  // Refused while the player's nose points steeply down.
  AiWingmanCommand(39);
  player->matrix.r2 = {0.0f, 0.9f, 0.43589f};
  AiWingmanCommand(41);
  EXPECT_EQ(wingman->wingmanMode, 1);
}

TEST_F(Wingman, TheAttackOrderTakesThePlayersTargetOnlyWhenHeHasOne) {
  wingman->wingmanState = 1;
  AiWingmanCommand(40);
  EXPECT_EQ(wingman->wingmanState, 1);
  EXPECT_FALSE(wingman->currentTarget.IsSet());
  CVehicle* enemy = Flying("fencer", {1000, 320, -1500}, 0.0f, 15.0f, VEH_STATE_AI);
  enemy->team = 2;
  player->currentTarget = CTargetRef::Vehicle(enemy);
  AiWingmanCommand(40);
  EXPECT_EQ(wingman->wingmanState, 2);
  EXPECT_TRUE(wingman->currentTarget.Is(enemy));
}

}  // namespace

namespace {

// Weapons made here: a cannon reaching 50..100 units and two missiles.
class WeaponChoice : public AirCombat {
protected:
  void SetUp() override {
    AirCombat::SetUp();
    cannonInfo.classFlags = WpnClass::cannon;
    missileInfo.classFlags = WpnClass::aam;
    cannon.gameData = &cannonInfo;
    cannon.range = 1000.0f;
    longMissile.gameData = shortMissile.gameData = &missileInfo;
    longMissile.range = 2500.0f;
    shortMissile.range = 1600.0f;
    Load(1, &cannon, 2500.0f, 10000.0f);
    Load(10, &longMissile, 2500.0f, 40000.0f);
    Load(12, &shortMissile, 40000.0f, 2500.0f);
    fighter->currentSlot = 1;
    fighter->currentTarget = CTargetRef::Vehicle(player);
  }
  void Load(int slot, qWepDefinition* w, float first, float second) {
    CWeaponSlot& s = fighter->slots[slot];
    s.definition = w;
    s.flags = 0x4;
    s.ammunition = 10.0f;
    s.firstRange = first;
    s.secondRange = second;
    s.nextFireTime = 0.0f;
  }
  CWeaponInfo cannonInfo{}, missileInfo{};
  qWepDefinition cannon{}, longMissile{}, shortMissile{};
};

TEST_F(WeaponChoice, TheCannonInReachFiresFirstElseTheShortestRangedMissile) {
  struct Case {
    const char* name;
    float d2, aspect;
    bool missiles;
    int result, slot;
  };
  const Case cases[] = {
      {"the cannon within its ranges", 5000.0f, 1.0f, true, 0, 1},
      {"past the cannon: the missile of shorter range", 20000.0f, 1.0f, true, 0, 12},
      {"missiles not allowed: rounds remain, not ready", 20000.0f, 1.0f, false, 2, 1},
      {"fixed guns off the nose", 5000.0f, 0.5f, true, 2, 1},
      {"beyond every range", 90000.0f, 1.0f, true, 2, 1},
  };
  for (const Case& c : cases) {
    fighter->currentSlot = 1;
    fighter->trigger = 0;
    EXPECT_EQ(FireBestWeapon(fighter, true, c.d2, c.aspect, c.missiles), c.result) << c.name;
    EXPECT_EQ(fighter->currentSlot, c.slot) << c.name;
    EXPECT_EQ(fighter->trigger, c.result == 0 ? 1 : 0) << c.name;
  }
  // Out of missiles and out of the cannon's reach: nothing usable.
  fighter->slots[10].ammunition = fighter->slots[12].ammunition = 0.0f;
  EXPECT_EQ(FireBestWeapon(fighter, true, 20000.0f, 1.0f, true), 1);
  // A slot that is not ready yet is passed over.
  fighter->slots[1].nextFireTime = g_veh.time + 1.0f;
  EXPECT_EQ(FireBestWeapon(fighter, true, 5000.0f, 1.0f, true), 1);
}

// The fixed-gun gate of an attacking jet measures how far ahead of it the
// target lies, not at what angle: a target 45 degrees under the nose, below
// the height computer aircraft keep to, still gets a missile; one behind
// gets nothing.
TEST_F(WeaponChoice, AnAttackingJetLaunchesAtATargetFarBelowItsNoseButNotBehindIt) {
  struct Case {
    const char* name;
    float ahead;
    int trigger;
  };
  for (const Case c : {Case{"45 degrees under the nose", 100.0f, 1}, Case{"as far behind", -100.0f, 0}}) {
    fighter->position = {player->position.x, player->position.y + 100.0f, player->position.z + c.ahead};
    fighter->currentSlot = 1;
    fighter->trigger = 0;
    AiCombat(fighter);
    EXPECT_EQ(fighter->trigger, c.trigger) << c.name;
    EXPECT_EQ(fighter->currentSlot, c.trigger ? 12 : 1) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(Wingman, TheWingmanHoldsFireWhileThePlayerIsInItsLineOfFire) {
  CWeaponInfo info{};
  info.classFlags = WpnClass::cannon;
  qWepDefinition gun{};
  gun.gameData = &info;
  gun.velocity = 600.0f;
  CWeaponSlot& s = wingman->slots[0];
  s.definition = &gun;
  s.flags = 0x4;
  s.ammunition = 100.0f;
  s.firstRange = 0.0f;
  s.secondRange = 1000000.0f;
  wingman->currentSlot = 0;
  // North in a line: the wingman, the player 60 ahead, the enemy 60 beyond.
  wingman->position = wingman->matrix.t = {1000, 300, -940};
  CVehicle* enemy = Flying("fencer", {1000, 300, -1060}, 0.0f, 15.0f, VEH_STATE_AI);
  enemy->team = 2;
  for (const float aside : {0.0f, 150.0f}) {
    player->position = player->matrix.t = {1000.0f + aside, 300.0f, -1000.0f};
    wingman->currentTarget = CTargetRef::Vehicle(enemy);
    wingman->wingmanState = 2;
    wingman->trigger = 0;
    g_veh.time += 1.0f;
    AiWingman(wingman);
    EXPECT_EQ(wingman->trigger, aside > 0.0f ? 1 : 0) << "player " << aside << " aside";
  }
}

}  // namespace

namespace {

TEST_F(AirCombat, VehiclesOnOneNetShareOneGroupRing) {
  CVehicle* a = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_AI);
  CVehicle* b = Place("tank", {520, 0, -500}, 0.0f, VEH_STATE_AI);
  CVehicle* c = Place("tank", {540, 0, -500}, 0.0f, VEH_STATE_AI);
  a->netId = c->netId = 7;
  b->netId = 8;
  AiLinkGroups();
  EXPECT_EQ(a->groupRing, c);
  EXPECT_EQ(c->groupRing, a);
  EXPECT_EQ(b->groupRing, b) << "alone on its net";
  EXPECT_EQ(fighter->groupRing, fighter) << "on no net";
}

}  // namespace

namespace {

TEST_F(AirCombat, AMissileAheadBehindOrAbeamIsEscapedItsOwnWay) {
  struct Case {
    const char* name;
    qVec3 offset;   // from the fighter flying north at 15 units/s
    float speed;
    qVec3 escape;
  };
  const Case cases[] = {
      {"ahead: a break across, down a little", {0, 0, -100}, 40.0f, {1, -0.5f, 0}},
      {"behind and no faster: straight away from it", {0, 0, 100}, 10.0f, {0, 0, -100}},
      {"behind and faster, 50 below: across and up by half", {0, -50, 100}, 40.0f, {1, 0.1f, 0}},
      {"abeam: directly away, down toward it", {100, -20, 0}, 40.0f, {-100, -20, 0}},
  };
  for (const Case& c : cases) {
    const qVec3 e = AiMissileEscape(fighter, qVecAdd(fighter->position, c.offset), c.speed);
    EXPECT_NEAR(e.x, c.escape.x, 1e-4f) << c.name;
    EXPECT_NEAR(e.y, c.escape.y, 1e-4f) << c.name;
    EXPECT_NEAR(e.z, c.escape.z, 1e-4f) << c.name;
  }
}

}  // namespace

namespace {

// A heat missile 40 units behind the fighter, closing at 45 units/s: under a
// second from impact.
class MissileBehind : public AirCombat {
protected:
  void SetUp() override {
    AirCombat::SetUp();
    DecoySystemInit();
    missile.position = qVecAdd(fighter->position, {0.0f, 0.0f, 40.0f});
    missile.direction = {0.0f, 0.0f, -1.0f};
    missile.speed = 60.0f;
    missile.targetPosition = &fighter->position;
  }
  void TearDown() override {
    MissileTrackReset(nullptr);
    DecoySystemFree();
    AirCombat::TearDown();
  }
  // One frame of the missile's seeker and the fighter's evasion.
  void Frame() {
    MissileTrackReset(nullptr);
    MissileTrack(&missile, DECOY_FLARE, 0, 0);
    AiEvadeMissiles(fighter);
  }
  qWepProjectile missile{};
};

TEST_F(MissileBehind, TheFighterTurnsAwayAndDropsFlaresOnlyAsOftenAsItsSkillSays) {
  g_playerConsts.cmUsage[2] = 0.0f;   // the easy skill's release chance
  Frame();
  EXPECT_EQ(fighter->evasionState, 1);
  const qVec3 away = qVecSub(fighter->steerPoint, fighter->position);
  EXPECT_NEAR(std::sqrt(qVecDot(away, away)), 1000.0f, 0.5f);
  EXPECT_EQ(DecoyCount(), 0) << "the easy enemy never drops one";
  EXPECT_FLOAT_EQ(fighter->nextDecoyTime, g_veh.time + g_playerConsts.cmUsage[1]);
  g_playerConsts.cmUsage[2] = 1.0f;
  Frame();
  EXPECT_EQ(DecoyCount(), 0) << "not before the next roll";
  g_veh.time = fighter->nextDecoyTime;
  Frame();
  EXPECT_EQ(DecoyCount(), 1);
  // The missile gone, the evasion ends.
  MissileTrackReset(nullptr);
  AiEvadeMissiles(fighter);
  EXPECT_EQ(fighter->evasionState, 0);
}

TEST_F(MissileBehind, AMissileStillFarFromImpactOrAimedElsewhereIsLeftAlone) {
  g_playerConsts.cmUsage[2] = 1.0f;
  missile.position = qVecAdd(fighter->position, {0.0f, 0.0f, 250.0f});   // 5.6 s out
  Frame();
  EXPECT_EQ(fighter->evasionState, 1) << "within 300: it turns away";
  EXPECT_EQ(DecoyCount(), 0) << "but drops nothing yet";
  missile.targetPosition = &player->position;
  fighter->evasionState = 0;
  Frame();
  EXPECT_EQ(fighter->evasionState, 0);
}

}  // namespace

// The per-frame update: activation, the height clamp, attack pairing, removal
// during the walk, the placement of a mission's vehicles and the options record.
#include <cmath>
#include <cstring>

#include "fe_options.h"
#include "hud_objlist.h"
#include "qSave.h"
#include "world_fixture.h"
#include "veh_world.h"
#include "temp_folder.h"

namespace {
using namespace vehtest;

// Adds nothing to the world fixture but a name for the group. The tests place vehicles by hand or
// from mission records, run single frames or call one step directly, and read the result from the
// vehicle or from g_veh. The mission options, the clock and the objective list are shared by the
// whole program, so a test that changes them has to mind what it leaves behind.
class Update : public VehWorld {};

TEST_F(Update, ActivationByRangeHoldPathAndTarget) {
  CVehicle* player = Flying("f18", {1000, 100, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // The offset is from the player. With a radius of 3000 and a top of 1500, 3500 across and 1600
  // up both lie outside. The last three rows stand out of range on purpose, so only their flag can
  // have woken the vehicle, and the held row stands in range, so only the hold can have kept it
  // asleep.
  struct Case {
    const char* what;
    qVec3 offset;
    int hold, onPath, defaultState4, targetAlive;
    bool active;
  } cases[] = {
      {"inside the cylinder", {500, 0, 0}, 0, 0, 0, 0, true},
      {"beyond its radius", {3500, 0, 0}, 0, 0, 0, 0, false},
      {"above its top", {0, 1600, 0}, 0, 0, 0, 0, false},
      {"held back", {500, 0, 0}, 1, 0, 0, 0, false},
      {"on a path", {3500, 0, 0}, 0, 1, 0, 0, true},
      {"default state 4", {3500, 0, 0}, 0, 0, 1, 0, true},
      {"a live primary target", {3500, 0, 0}, 0, 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    // Worked out afresh for each case, because the player flies on with every frame that is run.
    const qVec3 p{player->position.x + c.offset.x, player->position.y + c.offset.y, player->position.z + c.offset.z};
    CVehicle* v = Place("fencer", p, 0.0f, VEH_STATE_AI);   // activation (3000 1500 -1500)
    v->holdFlag = c.hold;
    v->defaultAiState = c.defaultState4 ? 4 : 0;
    v->primaryTarget = c.targetAlive ? CTargetRef::Vehicle(player) : CTargetRef{};
    // Static, so that it outlives the vehicle that points to it. It has no points, since being on
    // a path is enough to wake a vehicle.
    static const VehPath kPath = {nullptr, 0};
    if (c.onPath) v->onPath = 1, v->path = &kPath;
    Run(kFrameStep);
    EXPECT_EQ(v->active != 0, c.active) << c.what;
    // Removed so that the next case is alone with the player.
    VehRemove(v);
  }
}

TEST_F(Update, AnAircraftWakingUpIsBroughtNearThePlayersHeight) {
  CVehicle* player = Flying("f18", {1000, 100, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  (void)player;
  struct Case {
    float y, expected;
  } cases[] = {
      {-100.0f, 100.0f - 152.4f},   // raised to 152.4 below the player
      {90.0f, 90.0f},               // within the band: kept
      {900.0f, 100.0f + 304.8f},    // lowered to 304.8 above
  };
  for (const Case& c : cases) {
    CVehicle* v = Place("fencer", {1200, c.y, -2000}, 0.0f, VEH_STATE_AI);
    // The height is corrected only on waking, so the first frame runs with the hold set, which
    // keeps the vehicle asleep, and the second wakes it.
    v->holdFlag = 1;
    Run(kFrameStep);
    v->holdFlag = 0;
    // Speed and throttle are cleared as well, to leave nothing else that could change the height.
    v->velocity = {0, 0, 0};
    v->fakeDynamics = 1;
    v->throttle = v->throttleDemand = 0.0f;
    g_qUtlClock.gameDelta = 0.0f;   // a zero step: only the activation moves it
    Run(kFrameStep);
    // The clock is shared, and the next case needs a real step again.
    g_qUtlClock.gameDelta = kFrameStep;
    // With the player at 100 the band runs from -52.4 to 404.8, so -100 is raised to -52.4 and 900
    // is lowered to 404.8.
    EXPECT_NEAR(v->position.y, c.expected, 1e-3f) << c.y;
    VehRemove(v);
  }
  // A low ceiling lowers the floor of the band.
  CVehicle* low = Place("gunship", {1200, -100.0f, -2000}, 0.0f, VEH_STATE_AI);
  // The ceiling of -80 is below the usual floor of -52.4, so the vehicle is raised from -100 only
  // as far as -80.
  low->flightCeiling = -80.0f;
  g_qUtlClock.gameDelta = 0.0f;
  Run(kFrameStep);
  g_qUtlClock.gameDelta = kFrameStep;
  EXPECT_NEAR(low->position.y, -80.0f, 1e-3f) << "the floor is the ceiling when that is lower";
}

TEST_F(Update, TwoAttackersOfThePlayerSplitTheirApproach) {
  CVehicle* player = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CVehicle* a = Flying("fencer", {1100, 300, -2200}, 0.0f, 20.0f, VEH_STATE_AI);
  CVehicle* b = Flying("fencer", {900, 300, -2200}, 0.0f, 20.0f, VEH_STATE_AI);
  CVehicle* c = Flying("fencer", {1000, 300, -2400}, 0.0f, 20.0f, VEH_STATE_AI);
  // All three share one target, which makes a and b a pair and leaves c over as the third.
  for (CVehicle* v : {a, b, c}) v->currentTarget = CTargetRef::Vehicle(player);
  // One full turn too many: it has to come back to 1.0 before it is used.
  a->attackApproachAngle = 1.0f + 6.28318531f;   // brought into [0, 2 pi)
  a->approachRepick = 42.0f;
  // The angle of 2.0 set next would stay visible if the third attacker were not reset to 0.
  c->noManoeuvre = 1;
  c->attackApproachAngle = 2.0f;
  Run(kFrameStep);
  EXPECT_NEAR(a->attackApproachAngle, 1.57079633f, 1e-5f) << "not near a quarter turn: set to one";
  // The partner mirrors the angle a had before it was set to a quarter turn: 6.283 - 1.0 is 5.283,
  // where mirroring the new angle would give 4.712. The order of the two steps matters.
  EXPECT_NEAR(b->attackApproachAngle, 6.28318531f - 1.0f, 1e-4f);
  EXPECT_EQ(b->approachRepick, 42.0f);
  EXPECT_EQ(c->attackApproachAngle, 0.0f) << "a third attacker without manoeuvres comes straight";

  // Three quarters of a turn is 4.712, only 0.212 away, so this angle stays and b gets 6.283 -
  // 4.5, or 1.783.
  a->attackApproachAngle = 4.5f;   // within 0.4 of three quarters: kept
  Run(kFrameStep);
  EXPECT_NEAR(a->attackApproachAngle, 4.5f, 1e-5f);
  EXPECT_NEAR(b->attackApproachAngle, 6.28318531f - 4.5f, 1e-4f);
}

// The observer removes vehicles while the list is being walked. They must stay linked until the
// walk ends, or its next step would follow a pointer to a vehicle already gone, yet they must not
// be stepped any more.
TEST_F(Update, VehiclesRemovedDuringTheWalkGoAfterIt) {
  Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CVehicle* second = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_PLAYER + 5);
  CVehicle* third = Place("tank", {520, 0, -500}, 0.0f, VEH_STATE_PLAYER + 5);
  // Static, because the observer is a lambda without captures and can still reach these. They keep
  // their contents between runs, hence the clear below.
  static CVehicle* s_victim;
  static std::vector<CVehicle*> s_seen;
  s_victim = third;
  s_seen.clear();
  g_veh.stepObserver = [](CVehicle* v) {
    s_seen.push_back(v);
    // The player is stepped first, so at this point neither of the others has been visited.
    if (v == g_veh.player) VehRemove(s_victim);   // the next but one
    if (v == g_veh.player) VehRemove(v->next);    // the very next vehicle
  };
  ASSERT_EQ(VehCount(), 3);
  Run(kFrameStep);
  // The one entry is the player itself.
  EXPECT_EQ(s_seen.size(), 1u) << "removed vehicles are not stepped again";
  EXPECT_EQ(VehCount(), 1);
  EXPECT_EQ(VehFirst(), g_veh.player);
  EXPECT_EQ(VehFirst()->next, nullptr);
  // The hook is global and would otherwise go on being called in later walks.
  g_veh.stepObserver = nullptr;
  (void)second;
}

TEST_F(Update, PlacementFollowsTheNamesAndTheOptions) {
  // A record is placed only if the world has a node of its name. The record blimp_01 has none, and
  // nounderscore has a node but no underscore to end its type name, so 6 of the 8 records can be
  // placed.
  for (const char* name : {"f18_00", "wingman_01", "tank_07", "frigate_02", "fencer_03", "acarrier_01", "nounderscore"}) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwWorldAddChild(world, n);
  }
  auto Record = [](const char* name) {
    CCEVeh r{};
    // The copy is cut to the size of the field and always ends in a zero.
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.active = 1;
    r.health = -1;
    return r;
  };
  const CCEVeh records[] = {Record("f18_00"),      Record("wingman_01"),  Record("tank_07"),  Record("frigate_02"),
                            Record("fencer_03"),   Record("acarrier_01"), Record("nounderscore"), Record("blimp_01")};
  // The counts start from the 6 known vehicles. Dropping the tank, the frigate and the carrier
  // leaves 3, and dropping the wingman leaves 5.
  struct Case {
    const char* what;
    int enemyLevel, groundTargets, instantAction;
    int placed;
  } cases[] = {
      {"everything known", 1, 0, 0, 6},
      {"enemy quantity 0 keeps the three fixed names", 0, 0, 0, 3},
      {"ground targets drop tanks and ships", 1, 1, 0, 3},
      {"instant action drops wingmen", 1, 0, 1, 5},
  };
  for (const Case& c : cases) {
    // Each case places the same records anew, so the vehicles of the last one must go first.
    VehFreeLive();
    MissionOptions().enemyLevel = c.enemyLevel;
    MissionOptions().iaEnemy1 = static_cast<uint8_t>(c.groundTargets);
    MissionOptions().instantAction = static_cast<uint8_t>(c.instantAction);
    EXPECT_EQ(VehPlaceAll(records, 8), c.placed) << c.what;
  }
  // Back to the defaults, or the instant action of the last case would still drop the wingman
  // below.
  MissionOptions().Reset();
  VehFreeLive();
  // Only the first two records are offered. Vehicles join the list in the order of the records, so
  // the player's jet comes first and the wingman next.
  ASSERT_EQ(VehPlaceAll(records, 2), 2);
  EXPECT_STREQ(VehFirst()->typeName, "f18");
  EXPECT_EQ(VehFirst()->next->state, VEH_STATE_AI) << "a wingman needs no net";
}

TEST_F(Update, AMissionWithoutVehiclesIsRefused) {
  // With no records there is nothing to place: the setup returns 0 and leaves no player behind.
  EXPECT_EQ(VehWorldSetup(world, nullptr, nullptr, 0), 0);
  EXPECT_EQ(g_veh.player, nullptr);
  // The node must be in the world before the second setup, which matches the record to it by name.
  dwNode* n = dwObject3DNew();
  dwNodeSetDescription(n, "f18_00");
  dwWorldAddChild(world, n);
  CCEVeh r{};
  std::snprintf(r.name, sizeof r.name, "f18_00");
  r.active = 1;
  r.health = -1;
  r.position = {1000, 0, -600};
  ASSERT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
  ASSERT_NE(g_veh.player, nullptr);
  EXPECT_EQ(g_veh.player->state, VEH_STATE_PLAYER);
  // The player is also the vehicle under control from the start.
  EXPECT_EQ(g_veh.controlled, g_veh.player);
  EXPECT_NEAR(g_veh.player->position.x, 1000.0f, 1e-4f);
  // The setup itself runs no frame, so the clock still stands at 0.
  EXPECT_EQ(g_veh.time, 0.0f);
  // Nothing here calls the update directly. The setup has hooked it to the world's callbacks, so
  // running them once moves the time on by one step.
  dwNodeRunActionCallbacks();
  EXPECT_FLOAT_EQ(g_veh.time, kFrameStep) << "the frame's action callbacks run the vehicles";
  EXPECT_EQ(g_veh.visitedCount, 1);
}

TEST_F(Update, TheArmourLevelAndSpeedSwitchScaleThePlayersTypeOnly) {
  // Both options are set before the setup, which is where the types are scaled.
  MissionOptions().mpArmour = 2;
  MissionOptions().mpSpeed = 1;
  dwNode* n = dwObject3DNew();
  dwNodeSetDescription(n, "f18_00");
  dwWorldAddChild(world, n);
  CCEVeh r{};
  std::snprintf(r.name, sizeof r.name, "f18_00");
  r.active = 1;
  r.health = -1;
  ASSERT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
  // Armour level 2 leaves 31.82 of the type's 100 health.
  EXPECT_NEAR(VehTypeFind("f18")->maxHealth, 100.0f * 0.3182f, 1e-3f);
  EXPECT_NEAR(VehTypeFind("f18")->jet.thrust_factor, 0.963f * 1.5f, 1e-5f);
  // The fencer is not the player's type, so its thrust stays at 0.9.
  EXPECT_NEAR(VehTypeFind("fencer")->jet.thrust_factor, 0.9f, 1e-5f);
  // Were the types not read again, the factor would apply twice and leave about 10.1 health.
  ASSERT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
  EXPECT_NEAR(VehTypeFind("f18")->maxHealth, 100.0f * 0.3182f, 1e-3f) << "types are read afresh each time";
}

TEST_F(Update, TheHudFeedOfTheViewedVehicle) {
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 10.0f, VEH_STATE_PLAYER);
  v->fuel = 362.88f;
  v->throttle = 0.0f;
  v->health = 25.0f;
  VehFeedHud(v, 1);
  // A speed of 10 units a second shows as 360 km/h, so one unit is ten metres. The Mach number
  // uses the same scale: 328.084 ft/s over 1116 gives about 0.294.
  EXPECT_EQ(g_veh.hud.speedKmh, 360);
  EXPECT_NEAR(g_veh.hud.mach, 10.0f * 32.8084f / 1116.0f, 1e-4f) << "Mach 1 at 1116 ft/s";
  EXPECT_EQ(g_veh.hud.throttlePercent, 0);
  // The feed gives health as a fraction: 25 of the jet's 100.
  EXPECT_FLOAT_EQ(g_veh.hud.health, 0.25f);
  EXPECT_EQ(g_veh.hud.lowFuel, 0) << "exactly 362.88 is not low";
  // The warning needs the fuel to be below the limit, not at it.
  v->fuel = 362.0f;
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.lowFuel, 1);
  // The bingo test runs only once in 32 frames, so 40 frames are sure to include it wherever the
  // counter stands.
  for (int i = 0; i < 40; ++i) VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "throttle closed: the fuel lasts";
  v->throttle = 1.0f;
  v->fuel = 100.0f;   // 20 s at full throttle, 60 s of margin wanted
  for (int i = 0; i < 40; ++i) VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "no landing zone: nowhere to turn back to";
  // The last condition that was lacking. Fuel and throttle stay as they were, so the landing zone
  // alone makes the difference.
  HudObjListAdd(OBJE_LANDING, nullptr, 0, "Deck");
  // Counting from 0 makes the frame of the test known: 31 calls pass without it and the next one
  // runs it.
  g_veh.hud.frameCounter = 0;
  for (int i = 0; i < 31; ++i) VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "the test has not run yet";
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 1) << "the 32nd frame runs it";
  MissionOptions().fuel = 1;
  // One call is enough here: unlimited fuel clears both warnings at once and does not wait for the
  // next 32nd frame.
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "unlimited fuel warns of nothing";
  EXPECT_EQ(g_veh.hud.lowFuel, 0);
  // The objective list is shared, and a landing zone left in it would change other tests.
  HudObjListClear();
}

TEST_F(Update, TargetReferencesAnswerForVehiclesAndObjects) {
  CVehicle* v = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_AI);
  const CTargetRef t = CTargetRef::Vehicle(v);
  // Health is 0 but the state does not say dead. The ratio then uses a health of 0.001, so that a
  // ratio of 0 stands for dead alone.
  v->health = 0.0f;
  EXPECT_FLOAT_EQ(t.HealthRatio(), 0.001f / v->maxHealth) << "not dead yet: never 0";
  // A maximum of 0 must not be divided by. A health of 5 gives 500, as if the maximum were 0.01.
  v->maxHealth = 0.0f;
  v->health = 5.0f;
  EXPECT_FLOAT_EQ(t.HealthRatio(), 500.0f);
  EXPECT_FALSE(t.IsDead());
  // The state decides, not the health: it is still 5, and yet the ratio drops to 0.
  v->state = VEH_STATE_DEAD;
  EXPECT_TRUE(t.IsDead());
  EXPECT_EQ(t.HealthRatio(), 0.0f);
  // The reference hands out the address of the vehicle's own aim point, so whoever holds it sees
  // the point move.
  EXPECT_EQ(t.Position(), &v->aimPoint);
  EXPECT_EQ(t.GetNode(), v->modelNode);

  // An object has no health of its own. Its child named healthy stands for it, and the object
  // counts as whole while that child is active.
  dwNode* bunker = dwObject3DNew();
  dwNodeSetDescription(bunker, "bunker");
  dwNode* healthy = dwObject3DNew();
  dwNodeSetDescription(healthy, "healthy");
  dwObject3DAddChild(bunker, healthy);
  dwObject3DTranslate(bunker, 700, 0, -700);
  // The translation has to reach the world matrix before the position can be read as 700.
  dwNodeUpdateQueued();
  dwWorldAddChild(world, bunker);
  const CTargetRef object = CTargetRef::Node(TARGET_OBJECT, bunker);
  EXPECT_FALSE(object.IsDead());
  EXPECT_EQ(object.HealthRatio(), 1.0f);
  EXPECT_NEAR(object.Position()->x, 700.0f, 1e-3f);
  EXPECT_STREQ(object.Label(), "bunker");
  dwNodeSetActive(healthy, 0);
  EXPECT_TRUE(object.IsDead()) << "its healthy part is switched off";
  EXPECT_EQ(object.HealthRatio(), 0.0f);
  // These two kinds are on side 2 whatever node they refer to.
  EXPECT_EQ(CTargetRef::Node(TARGET_BAM, bunker).Side(), 2);
  EXPECT_EQ(CTargetRef::Node(TARGET_JAMMER, bunker).Side(), 2);
  // A kind that the reference does not know gets harmless answers: no position, not dead, full
  // health and side 0.
  const CTargetRef odd{7, bunker};
  EXPECT_EQ(odd.Position(), nullptr);
  EXPECT_FALSE(odd.IsDead());
  EXPECT_EQ(odd.HealthRatio(), 1.0f);
  EXPECT_EQ(odd.Side(), 0);
}

TEST_F(Update, APrimaryTargetNameFindsAVehicleBeforeANode) {
  for (const char* name : {"f18_00", "tank_01", "tank_02"}) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwWorldAddChild(world, n);
  }
  // This node gets no record, so the name can only be resolved to the node itself.
  dwNode* other = dwObject3DNew();
  dwNodeSetDescription(other, "depot");
  dwWorldAddChild(world, other);
  auto Record = [](const char* name, const char* target) {
    CCEVeh r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.target, sizeof r.target, "%s", target);
    r.active = 1;
    r.health = -1;
    return r;
  };
  // The target of tank_01 comes after it in the records, so names can be resolved only once all
  // the vehicles are placed. The name tank_02 fits both a vehicle and a world node, and the
  // vehicle wins.
  const CCEVeh records[] = {Record("f18_00", ""), Record("tank_01", "tank_02"), Record("tank_02", "depot")};
  ASSERT_EQ(VehPlaceAll(records, 3), 3);
  const CVehicle* t1 = VehFirst()->next;
  const CVehicle* t2 = t1->next;
  EXPECT_EQ(t1->primaryTarget.kind, TARGET_VEHICLE);
  EXPECT_EQ(t1->primaryTarget.object, t2);
  // No vehicle is called depot, so the search falls back to the world's nodes.
  EXPECT_EQ(t2->primaryTarget.kind, TARGET_OBJECT);
  EXPECT_EQ(t2->primaryTarget.object, other);
  EXPECT_EQ(t1->primaryTargetName, nullptr) << "the name is freed once resolved";
}

TEST_F(Update, BindingGivesTheRunStateTheTargetPointAndTheManoeuvres) {
  // Each model is three levels deep, with the healthy part raised by 0.3 and a turret below it, so
  // that the target offset and the search from a grandchild have something to work on.
  for (const char* name : {"wingman_01", "fencer_01", "fencer_02", "tank_01"}) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwNode* healthy = dwObject3DNew();
    dwNodeSetDescription(healthy, "healthy");
    dwObject3DTranslate(healthy, 0, 0.3f, 0);
    dwObject3DAddChild(n, healthy);
    dwNode* part = dwObject3DNew();
    dwNodeSetDescription(part, "turret");
    dwObject3DAddChild(healthy, part);
    dwWorldAddChild(world, n);
  }
  auto Record = [](const char* name, int nets) {
    CCEVeh r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.active = 1;
    r.health = -1;
    // The count decides, not the list: the id 7 is filled in even for the records that have 0
    // nets.
    r.netCount = nets;
    r.netIds[0] = 7;
    r.position = {500, 40, -500};
    return r;
  };
  const CCEVeh records[] = {Record("wingman_01", 0), Record("fencer_01", 1), Record("fencer_02", 0),
                            Record("tank_01", 0)};
  VehTypeFind("tank")->modeAlt = 2.0f;   // the demo's tanks stand on the ground itself
  ASSERT_EQ(VehPlaceAll(records, 4), 4);
  CVehicle* wingman = VehFirst();
  CVehicle* netted = wingman->next;
  CVehicle* loose = netted->next;
  CVehicle* tank = loose->next;
  EXPECT_EQ(wingman->state, VEH_STATE_AI) << "a wingman flies without a net";
  EXPECT_EQ(g_veh.wingman, wingman) << "it follows the player by default";
  // A net that cannot be found leaves the vehicle dead, with its net id set to -1.
  EXPECT_EQ(netted->state, VEH_STATE_DEAD) << "an unknown net";
  EXPECT_EQ(netted->netId, -1);
  // Without a net only the wingman stays alive; a fencer does not.
  EXPECT_EQ(loose->state, VEH_STATE_DEAD);
  EXPECT_NEAR(wingman->targetOffset.y, 0.3f, 1e-4f) << "from the healthy part without a target node";
  // The record asks for a height of 40, but the tank ends at the ground's 0 plus its mode altitude
  // of 2.
  EXPECT_NEAR(tank->position.y, 2.0f, 1e-3f) << "a tank is put on the ground, raised by its mode alt";
  // The search climbs from the turret through the healthy part to the model's node. The world
  // belongs to no vehicle and gives null.
  EXPECT_EQ(VehFindByNode(dwNodeFindInTree(tank->modelNode, "turret")), tank) << "found from a grandchild";
  EXPECT_EQ(VehFindByNode(world), nullptr);
}

TEST_F(Update, ComputerPilotsVaryWithinTheirBounds) {
  CVehicle* t = VehTypeFind("fencer");
  // Forty seeds, so that a variation applied by mistake would hardly go unseen. The comparison is
  // exact for the same reason.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    qUtlSRand(seed);
    CVehicle* v = Place("fencer", {500, 300, -500}, 0.0f, VEH_STATE_AI);
    EXPECT_EQ(v->jet.thrust_factor, t->jet.thrust_factor) << "no variation without a route";
    VehRemove(v);
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    CVehicle* v = Place("fencer", {500, 300, -500}, 0.0f, VEH_STATE_AI);
    VehVaryPerformance(v);
    // The bounds are relative to the type: 15 percent for health, 5 for thrust and top speed, 10
    // for the turn value. The small extra allows for rounding.
    EXPECT_LE(std::fabs(v->maxHealth / t->maxHealth - 1.0f), 0.15f + 1e-5f);
    // Health follows the new maximum, so a varied vehicle still starts undamaged.
    EXPECT_EQ(v->health, v->maxHealth);
    EXPECT_LE(std::fabs(v->jet.thrust_factor / t->jet.thrust_factor - 1.0f), 0.05f + 1e-5f);
    EXPECT_LE(std::fabs(v->jet.top_mach / t->jet.top_mach - 1.0f), 0.05f + 1e-5f);
    EXPECT_LE(std::fabs(v->turns[1] / t->turns[1] - 1.0f), 0.1f + 1e-5f);
    EXPECT_NE(v->jet.fd_speed, t->jet.fd_speed);
    VehRemove(v);
  }
  // A smart type never manoeuvres.
  t->smart = 1;
  CVehicle* smart = Place("fencer", {500, 300, -500}, 0.0f, VEH_STATE_AI);
  EXPECT_EQ(smart->noManoeuvre, 1);
  EXPECT_EQ(smart->attackApproachAngle, 0.0f);
  t->smart = 0;
  int manoeuvring = 0;
  // A fixed seed makes the count the same on each run.
  qUtlSRand(20261219);
  for (int i = 0; i < 40; ++i) {
    CVehicle* v = Place("fencer", {500, 300, -500}, 0.0f, VEH_STATE_AI);
    if (!v->noManoeuvre) {
      ++manoeuvring;
      EXPECT_GE(v->attackApproachAngle, 0.0f);
      EXPECT_LT(v->attackApproachAngle, 6.2832f);
      EXPECT_LE(v->approachRepick, 39.0f);
    }
    VehRemove(v);
  }
  // With a quarter smart, about 30 of the 40 should manoeuvre. The limits of 20 and 40 are wide,
  // but they still catch all or none.
  EXPECT_GT(manoeuvring, 20) << "a quarter are smart at the middle skill";
  EXPECT_LT(manoeuvring, 40);
}

// The function works from its arguments alone, so this test needs no world. With visibility 0 the
// campaign decides, and campaigns 1 and 2 set nothing. A visibility above 0 sets ranges for them
// too, but not for campaign 4. In the rows with visibility above 0 and hardware 1 the ranges are
// scaled down: 3640 * 0.55 gives a far fog of 2002.
TEST(ViewRanges, ByCampaignVisibilityAndPath) {
  struct Case {
    int campaign, visibility, mode, hardware;
    int set;
    float fogFar, fogNear, clip;
  } cases[] = {
      {3, 0, 1, 1, 1, 3640, 500, 4000},   {3, 0, 1, 0, 1, 1640, 1000, 2000}, {3, 0, 0, 1, 1, 12000, 4000, 12000},
      {3, 0, 0, 0, 1, 6000, 5000, 6000},  {1, 0, 1, 1, 0, 0, 0, 0},          {2, 0, 0, 0, 0, 0, 0, 0},
      {3, 1, 1, 1, 1, 3640 * 0.55f, 1000 * 0.48f, 4000 * 0.56f},           {1, 3, 1, 0, 1, 7640, 4000, 8000},
      {2, 2, 0, 1, 1, 5640 * 0.78f, 2000 * 0.74f, 6000 * 0.78f},           {4, 2, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float v[3] = {0, 0, 0};
    EXPECT_EQ(VehViewRangeValues(c.campaign, c.visibility, c.mode, c.hardware, v), c.set) << c.campaign << c.visibility;
    // Where nothing is set there are no values to compare.
    if (!c.set) continue;
    EXPECT_FLOAT_EQ(v[0], c.fogFar);
    EXPECT_FLOAT_EQ(v[1], c.fogNear);
    EXPECT_FLOAT_EQ(v[2], c.clip);
  }
}

TEST_F(Update, JammersWeakenTheRadarByDistance) {
  dwNode* jammer = dwObject3DNew();
  dwObject3DTranslate(jammer, 1000, 0, -1000);
  dwWorldAddChild(world, jammer);
  dwNodeUpdateQueued();
  // The table and its count are set together, since the count tells how many entries are in use.
  g_veh.jammers[0] = jammer;
  g_veh.jammerCount = 1;
  const float r2 = g_playerConsts.jammerSq;   // 400 squared at the middle skill
  EXPECT_FLOAT_EQ(r2, 400.0f * 400.0f);
  EXPECT_NEAR(VehJammingFactor({1000, 500, -1000}), 1.0f, 1e-6f) << "on top of it, whatever the height";
  // 200 units across give 1 - 40000 / 160000, or 0.75.
  EXPECT_NEAR(VehJammingFactor({1200, 0, -1000}), 1.0f - 4e4f / r2, 1e-6f);
  // At 500 units the same formula would give about -0.56, so the result is held at 0.
  EXPECT_EQ(VehJammingFactor({1500, 0, -1000}), 0.0f) << "beyond the radius";
  // A switched-off jammer stays in the table and is passed over, even by a point right on top of
  // it.
  dwNodeSetActive(jammer, 0);
  EXPECT_EQ(VehJammingFactor({1000, 0, -1000}), 0.0f) << "a jammer switched off";
}

TEST_F(Update, TheShadowLiesOnTheGroundBelowAHundredUnits) {
  CVehicle* v = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_AI);
  ASSERT_NE(v->shadowNode, nullptr);
  struct Case {
    float height;
    bool shown;
    float opacity;
  } cases[] = {{5.0f, true, 1.0f}, {60.0f, true, 0.5f}, {101.0f, false, 0.0f}};
  // Only the height changes, and the shadow is updated directly, so no frame can move the tank in
  // between.
  for (const Case& c : cases) {
    v->position.y = c.height;
    VehUpdateShadow(v);
    EXPECT_EQ((v->shadowNode->flags & dwFlag::active) != 0, c.shown) << c.height;
    // A hidden shadow's opacity has no meaning and is not checked.
    if (!c.shown) continue;
    float opacity = 0.0f;
    dwObject3DGetOpacity(v->shadowNode, &opacity);
    EXPECT_NEAR(opacity, c.opacity, 1e-5f) << c.height;
  }
}

TEST_F(Update, TheShadowLiesFlatUnderAPitchedAndBankedVehicleAlongItsHeading) {
  CVehicle* v = Place("tank", {500, 30, -500}, 0.0f, VEH_STATE_AI);
  ASSERT_NE(v->shadowNode, nullptr);
  v->angles = {0.3f, 0.7f, -0.2f};
  // The angles are stored as pitch, yaw and roll, but this call takes the yaw first.
  qQuatFromEuler(&v->orientation, v->angles.yaw, v->angles.pitch, v->angles.roll);
  // No frame runs here, so the matrix, the heading and the model's node must be brought into line
  // with the new orientation by hand, before the shadow is placed from them.
  v->BuildMatrix();
  v->UpdateHeading();
  dwObject3DSetMatrix(v->modelNode, &v->matrix);
  VehUpdateShadow(v);
  qVec3 at{};
  qEuler turn;
  dwNodeGetWorldPointAndAngles(v->shadowNode, &at, &turn);
  EXPECT_NEAR(at.x, 500.0f, 1e-3f);
  EXPECT_NEAR(at.y, 0.01f, 1e-3f) << "just above the ground";
  EXPECT_NEAR(at.z, -500.0f, 1e-3f);
  EXPECT_NEAR(turn.pitch, 0.0f, 1e-4f) << "flat on level ground";
  EXPECT_NEAR(turn.roll, 0.0f, 1e-4f);
  // Pitch and bank are dropped and the yaw of 0.7 alone is kept.
  EXPECT_NEAR(turn.yaw, 0.7f, 1e-4f) << "along the heading";
}

TEST(MissionOptionsChunk, SixtyBytesFieldByField) {
  CMissionOptions& o = MissionOptions();
  o.Reset();
  uint8_t chunk[MISSION_OPTIONS_SIZE];
  o.Encode(chunk);
  // The whole chunk is written out byte by byte, so a field that moves or changes its size fails
  // here, even if Encode and Decode still agree with each other.
  const uint8_t defaults[MISSION_OPTIONS_SIZE] = {
      0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,           // types, enemy level, skill
      1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, // switches
      0x00, 0x00, 0x96, 0x43,                         // 300.0
      0, 0, 0, 0, 0, 0, 0, 0,                         // instant action, armour
      0x00, 0x20, 0x4B, 0x47,                         // 52000.0
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(chunk, defaults, sizeof chunk), 0);
  o.enemySkill = 2;
  o.altitudeScale = 5000.0f;
  o.weather = 1;
  o.fuel = 1;
  o.AddType("tank");
  o.Encode(chunk);
  // Cleared in between, so the values checked below can only have come from the chunk.
  o.Reset();
  ASSERT_EQ(o.Decode(chunk, sizeof chunk), 1);
  EXPECT_EQ(o.enemySkill, 2);
  EXPECT_EQ(o.altitudeScale, 5000.0f);
  EXPECT_EQ(o.weather, 1);
  EXPECT_EQ(o.fuel, 1);
  // The list of types is not carried by the chunk: the tank added above is gone after the round
  // trip.
  EXPECT_EQ(o.Types(), nullptr);
  EXPECT_EQ(o.Decode(chunk, 59), 0) << "a short chunk is refused";
  // The refused chunk has left the options as they were.
  EXPECT_EQ(o.enemySkill, 2);
  o.Reset();
}

TEST(MissionOptionsChunk, ASnapshotCarriesTheOptions) {
  // This call reports success with 0, while the save calls below report it with 1.
  ASSERT_EQ(qSaveInit(), 0);
  // The options must be registered before the game is saved, or the snapshot would have no part
  // for them.
  ASSERT_EQ(MissionOptionsRegisterSave(), 1);
  CMissionOptions& o = MissionOptions();
  o.Reset();
  // Not the default skill, which is 1, so a load that did nothing would be noticed.
  o.enemySkill = 0;
  o.autoGear = 1;
  o.timeLimit = 600.0f;
  o.mpVisibility = 3;
  const TempFolder temp("options-snapshot");
  const std::string file = temp / "options_snapshot.qbd";
  ASSERT_EQ(qSaveGame(file.c_str(), 7), 1);
  // The reset makes sure that the values come from the file and not from memory.
  o.Reset();
  ASSERT_EQ(qSaveLoad(file.c_str(), 7), 1);
  EXPECT_EQ(o.enemySkill, 0);
  EXPECT_EQ(o.autoGear, 1);
  EXPECT_EQ(o.timeLimit, 600.0f);
  EXPECT_EQ(o.mpVisibility, 3);
  o.Reset();
  qSaveTerm();
}

}  // namespace

namespace {
using namespace vehtest;

class ColourMarker : public VehWorld {
protected:
  // The tint is kept in the object data behind the model's node, so that node must be an object
  // node for the cast to hold.
  static const dwObject3D* Obj(const CVehicle* v) { return static_cast<const dwObject3D*>(v->modelNode->classData); }
};

TEST_F(ColourMarker, ThePlayersColourTintsHisAircraftAndPulsesWhileHeCannotBeHurt) {
  CVehicle* jet = Place("f18", {0, 50, 0}, 0.0f, VEH_STATE_AI);
  VehUpdateColourMarker(jet);
  EXPECT_FALSE(Obj(jet)->flags & dwObjFlag::tint_on) << "outside network games the aircraft keeps its own colours";
  jet->hasColourMarker = 1;
  // Read from the low byte up, this gives red 0xFF, green 0x81 and blue 0x2D, which the last three
  // checks expect as fractions of 255.
  jet->markerColour = 0x2D81FF;   // red in the low byte
  // A player who can be hurt keeps a steady 0.3. Otherwise the level swings between 0.3 and 1.0
  // and back every 2 seconds, passing 0.65 halfway, so 3.0 gives the same as 1.0.
  struct Case {
    int invulnerable;
    float time, level;
  } cases[] = {{0, 0.0f, 0.3f},  {0, 1.0f, 0.3f},  {1, 0.0f, 0.3f},  {1, 0.5f, 0.65f},
               {1, 1.0f, 1.0f},  {1, 1.5f, 0.65f}, {1, 2.0f, 0.3f},  {1, 3.0f, 1.0f}};
  for (const Case& c : cases) {
    jet->invulnerable = c.invulnerable;
    g_veh.time = c.time;
    VehUpdateColourMarker(jet);
    EXPECT_TRUE(Obj(jet)->flags & dwObjFlag::tint_on);
    EXPECT_NEAR(Obj(jet)->tintLevel, c.level, 1e-5f) << c.invulnerable << " at " << c.time;
  }
  EXPECT_NEAR(Obj(jet)->tint[0], 1.0f, 1e-6f);
  EXPECT_NEAR(Obj(jet)->tint[1], 0x81 / 255.0f, 1e-6f);
  EXPECT_NEAR(Obj(jet)->tint[2], 0x2D / 255.0f, 1e-6f);
}

TEST_F(ColourMarker, TheFrameKeepsThePlayersMarkerPulsing) {
  CVehicle* jet = PlayerJet({0, 0.5f, 0}, 0.0f, 0);
  jet->hasColourMarker = 1;
  jet->markerColour = 0x0000FF;
  jet->invulnerable = 1;
  // Set one step short, so that the frame brings the clock to about 0.5, where the pulse stands
  // near 0.65 and cannot be mistaken for the steady 0.3.
  g_veh.time = 0.5f - qUtlGameDelta();
  VehUpdateAll(nullptr);
  EXPECT_NEAR(Obj(jet)->tintLevel, VehColourMarkerLevel(1, g_veh.time), 1e-5f);
  EXPECT_GT(Obj(jet)->tintLevel, 0.3f);
}

}  // namespace

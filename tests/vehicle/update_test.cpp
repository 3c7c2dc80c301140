// The per-frame update: activation, the height clamp, attack pairing, removal
// during the walk, the placement of a mission's vehicles and the options record.
#include <cmath>
#include <cstring>

#include "qSave.h"
#include "world_fixture.h"
#include "veh_world.h"

namespace {
using namespace vehtest;

class Update : public VehWorld {};

TEST_F(Update, ActivationByRangeHoldPathAndTarget) {
  CVehicle* player = Flying("f18", {1000, 100, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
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
    const qVec3 p{player->position.x + c.offset.x, player->position.y + c.offset.y, player->position.z + c.offset.z};
    CVehicle* v = Place("fencer", p, 0.0f, VEH_STATE_AI);   // activation (3000 1500 -1500)
    v->holdFlag = c.hold;
    v->defaultAiState = c.defaultState4 ? 4 : 0;
    v->primaryTarget = c.targetAlive ? CTargetRef::Vehicle(player) : CTargetRef{};
    static const VehPath kPath = {nullptr, 0};
    if (c.onPath) v->onPath = 1, v->path = &kPath;
    Run(kFrameStep);
    EXPECT_EQ(v->active != 0, c.active) << c.what;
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
    v->holdFlag = 1;
    Run(kFrameStep);
    v->holdFlag = 0;
    v->velocity = {0, 0, 0};
    v->fakeDynamics = 1;
    v->throttle = v->throttleDemand = 0.0f;
    g_qUtlClock.gameDelta = 0.0f;   // a zero step: only the activation moves it
    Run(kFrameStep);
    g_qUtlClock.gameDelta = kFrameStep;
    EXPECT_NEAR(v->position.y, c.expected, 1e-3f) << c.y;
    VehRemove(v);
  }
  // A low ceiling lowers the floor of the band.
  CVehicle* low = Place("gunship", {1200, -100.0f, -2000}, 0.0f, VEH_STATE_AI);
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
  for (CVehicle* v : {a, b, c}) v->currentTarget = CTargetRef::Vehicle(player);
  a->attackApproachAngle = 1.0f + 6.28318531f;   // brought into [0, 2 pi)
  a->approachRepick = 42.0f;
  c->noManoeuvre = 1;
  c->attackApproachAngle = 2.0f;
  Run(kFrameStep);
  EXPECT_NEAR(a->attackApproachAngle, 1.57079633f, 1e-5f) << "not near a quarter turn: set to one";
  EXPECT_NEAR(b->attackApproachAngle, 6.28318531f - 1.0f, 1e-4f);
  EXPECT_EQ(b->approachRepick, 42.0f);
  EXPECT_EQ(c->attackApproachAngle, 0.0f) << "a third attacker without manoeuvres comes straight";

  a->attackApproachAngle = 4.5f;   // within 0.4 of three quarters: kept
  Run(kFrameStep);
  EXPECT_NEAR(a->attackApproachAngle, 4.5f, 1e-5f);
  EXPECT_NEAR(b->attackApproachAngle, 6.28318531f - 4.5f, 1e-4f);
}

TEST_F(Update, VehiclesRemovedDuringTheWalkGoAfterIt) {
  Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CVehicle* second = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_PLAYER + 5);
  CVehicle* third = Place("tank", {520, 0, -500}, 0.0f, VEH_STATE_PLAYER + 5);
  static CVehicle* s_victim;
  static std::vector<CVehicle*> s_seen;
  s_victim = third;
  s_seen.clear();
  g_veh.stepObserver = [](CVehicle* v) {
    s_seen.push_back(v);
    if (v == g_veh.player) VehRemove(s_victim);   // the next but one
    if (v == g_veh.player) VehRemove(v->next);    // the very next vehicle
  };
  ASSERT_EQ(VehCount(), 3);
  Run(kFrameStep);
  EXPECT_EQ(s_seen.size(), 1u) << "removed vehicles are not stepped again";
  EXPECT_EQ(VehCount(), 1);
  EXPECT_EQ(VehFirst(), g_veh.player);
  EXPECT_EQ(VehFirst()->next, nullptr);
  g_veh.stepObserver = nullptr;
  (void)second;
}

TEST_F(Update, PlacementFollowsTheNamesAndTheOptions) {
  for (const char* name : {"f18_00", "wingman_01", "tank_07", "frigate_02", "fencer_03", "acarrier_01", "nounderscore"}) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwWorldAddChild(world, n);
  }
  auto Record = [](const char* name) {
    CCEVeh r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.active = 1;
    r.health = -1;
    return r;
  };
  const CCEVeh records[] = {Record("f18_00"),      Record("wingman_01"),  Record("tank_07"),  Record("frigate_02"),
                            Record("fencer_03"),   Record("acarrier_01"), Record("nounderscore"), Record("blimp_01")};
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
    VehFreeLive();
    MissionOptions().enemyLevel = c.enemyLevel;
    MissionOptions().iaEnemy1 = static_cast<uint8_t>(c.groundTargets);
    MissionOptions().instantAction = static_cast<uint8_t>(c.instantAction);
    EXPECT_EQ(VehPlaceAll(records, 8), c.placed) << c.what;
  }
  MissionOptions().Reset();
  VehFreeLive();
  ASSERT_EQ(VehPlaceAll(records, 2), 2);
  EXPECT_STREQ(VehFirst()->typeName, "f18");
  EXPECT_EQ(VehFirst()->next->state, VEH_STATE_AI) << "a wingman needs no net";
}

TEST_F(Update, AMissionWithoutVehiclesIsRefused) {
  EXPECT_EQ(VehWorldSetup(world, nullptr, nullptr, 0), 0);
  EXPECT_EQ(g_veh.player, nullptr);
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
  EXPECT_EQ(g_veh.controlled, g_veh.player);
  EXPECT_NEAR(g_veh.player->position.x, 1000.0f, 1e-4f);
}

TEST_F(Update, TheArmourLevelAndSpeedSwitchScaleThePlayersTypeOnly) {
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
  EXPECT_NEAR(VehTypeFind("f18")->maxHealth, 100.0f * 0.3182f, 1e-3f);
  EXPECT_NEAR(VehTypeFind("f18")->jet.thrust_factor, 0.963f * 1.5f, 1e-5f);
  EXPECT_NEAR(VehTypeFind("fencer")->jet.thrust_factor, 0.9f, 1e-5f);
  ASSERT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
  EXPECT_NEAR(VehTypeFind("f18")->maxHealth, 100.0f * 0.3182f, 1e-3f) << "types are read afresh each time";
}

TEST_F(Update, TheHudFeedOfTheViewedVehicle) {
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 10.0f, VEH_STATE_PLAYER);
  v->fuel = 362.88f;
  v->throttle = 0.0f;
  v->health = 25.0f;
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.speedKmh, 360);
  EXPECT_EQ(g_veh.hud.throttlePercent, 0);
  EXPECT_FLOAT_EQ(g_veh.hud.health, 0.25f);
  EXPECT_EQ(g_veh.hud.lowFuel, 0) << "exactly 362.88 is not low";
  v->fuel = 362.0f;
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.lowFuel, 1);
  for (int i = 0; i < 40; ++i) VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "throttle closed: the fuel lasts";
  v->throttle = 1.0f;
  v->fuel = 100.0f;   // 20 s at full throttle, 60 s of margin wanted
  g_veh.hud.frameCounter = 0;
  for (int i = 0; i < 31; ++i) VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "the test has not run yet";
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 1) << "the 32nd frame runs it";
  MissionOptions().fuel = 1;
  VehFeedHud(v, 1);
  EXPECT_EQ(g_veh.hud.bingo, 0) << "unlimited fuel warns of nothing";
  EXPECT_EQ(g_veh.hud.lowFuel, 0);
}

TEST_F(Update, TargetReferencesAnswerForVehiclesAndObjects) {
  CVehicle* v = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_AI);
  const CTargetRef t = CTargetRef::Vehicle(v);
  v->health = 0.0f;
  EXPECT_FLOAT_EQ(t.HealthRatio(), 0.001f / v->maxHealth) << "not dead yet: never 0";
  v->maxHealth = 0.0f;
  v->health = 5.0f;
  EXPECT_FLOAT_EQ(t.HealthRatio(), 500.0f);
  EXPECT_FALSE(t.IsDead());
  v->state = VEH_STATE_DEAD;
  EXPECT_TRUE(t.IsDead());
  EXPECT_EQ(t.HealthRatio(), 0.0f);
  EXPECT_EQ(t.Position(), &v->aimPoint);
  EXPECT_EQ(t.GetNode(), v->modelNode);

  dwNode* bunker = dwObject3DNew();
  dwNodeSetDescription(bunker, "bunker");
  dwNode* healthy = dwObject3DNew();
  dwNodeSetDescription(healthy, "healthy");
  dwObject3DAddChild(bunker, healthy);
  dwObject3DTranslate(bunker, 700, 0, -700);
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
  EXPECT_EQ(CTargetRef::Node(TARGET_BAM, bunker).Side(), 2);
  EXPECT_EQ(CTargetRef::Node(TARGET_JAMMER, bunker).Side(), 2);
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
  const CCEVeh records[] = {Record("f18_00", ""), Record("tank_01", "tank_02"), Record("tank_02", "depot")};
  ASSERT_EQ(VehPlaceAll(records, 3), 3);
  const CVehicle* t1 = VehFirst()->next;
  const CVehicle* t2 = t1->next;
  EXPECT_EQ(t1->primaryTarget.kind, TARGET_VEHICLE);
  EXPECT_EQ(t1->primaryTarget.object, t2);
  EXPECT_EQ(t2->primaryTarget.kind, TARGET_OBJECT);
  EXPECT_EQ(t2->primaryTarget.object, other);
  EXPECT_EQ(t1->primaryTargetName, nullptr) << "the name is freed once resolved";
}

TEST(MissionOptionsChunk, SixtyBytesFieldByField) {
  CMissionOptions& o = MissionOptions();
  o.Reset();
  uint8_t chunk[MISSION_OPTIONS_SIZE];
  o.Encode(chunk);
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
  o.Reset();
  ASSERT_EQ(o.Decode(chunk, sizeof chunk), 1);
  EXPECT_EQ(o.enemySkill, 2);
  EXPECT_EQ(o.altitudeScale, 5000.0f);
  EXPECT_EQ(o.weather, 1);
  EXPECT_EQ(o.fuel, 1);
  EXPECT_EQ(o.reinforcementTypes, nullptr);
  EXPECT_EQ(o.Decode(chunk, 59), 0) << "a short chunk is refused";
  EXPECT_EQ(o.enemySkill, 2);
  o.Reset();
}

}  // namespace

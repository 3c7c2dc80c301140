// The player's start: launch points, the flying start, the restart after a loss.
#include <cmath>

#include "config.h"
#include "fe_options.h"
#include "hud.h"
#include "hud_map.h"
#include "mission.h"
#include "qCfg.h"
#include "qrdtext.h"
#include "veh_events.h"
#include "veh_world.h"
#include "veh_start.h"
#include "world_fixture.h"
#include "temp_folder.h"

namespace {
using namespace vehtest;

// Puts a player's aircraft into a small world, starts, restarts or replaces it, or sends it script
// events, and checks the state it is left in. The vehicles, the camera, the map, the options and
// the mission's objectives are globals shared by these calls, so tests that change options or
// objectives put them back. A start takes its place from a start record, from a launch list, or
// from where the lost aircraft is. Marker supplies the named nodes that launch lists and sequences
// refer to. The tests at the end check small calculations that need no world.
class Start : public VehWorld {
 protected:
  // With a parent the node is hung under it and p is not used; without one it stands in the world
  // at p.
  dwNode* Marker(const char* name, qVec3 p, dwNode* parent = nullptr) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    if (parent) {
      dwObject3DAddChild(parent, n);
    } else {
      dwObject3DTranslate(n, p.x, p.y, p.z);
      dwWorldAddChild(world, n);
    }
    // Position updates are queued, so they are carried out here before a test reads where the node
    // stands.
    dwNodeUpdateQueued();
    return n;
  }
};

TEST_F(Start, TheFirstUsableLaunchEntryPlacesThePlayer) {
  CVehicle* p = PlayerJet({100, 0, -100}, 0.0f, 0);
  Marker("runway_start", {kRunwayX, 0.001f, kRunwayZ0 - 10});
  Marker("deck_start", {kDeckX, kDeckY, kDeckZ0 - 5});
  dwNode* closed = Marker("runway_open", {0, 0, 0});
  dwNodeSetActive(closed, 0);
  static const char* const kClosed[] = {"runway_open", nullptr};
  static const char* const kMissing[] = {"no_such_node", nullptr};
  static const char* const kRunway[] = {"runway_start", nullptr};
  static const char* const kDeck[] = {"deck_start", nullptr};
  static const char* const kNowhere[] = {"nowhere", nullptr};
  // In each entry the first list names condition nodes and the second the places to start from; a
  // pair of nulls ends the list. From index 0 the walk passes the closed runway and the place that
  // does not exist, and takes the deck at index 2.
  const VehLaunchEntry list[] = {{kClosed, kRunway}, {nullptr, kNowhere}, {kMissing, kDeck}, {nullptr, nullptr}};
  ASSERT_TRUE(VehPlaceAtStartPoint(p, list, 0));
  EXPECT_NEAR(p->position.x, kDeckX, 1e-3f) << "switched off, no node: on to an entry whose condition is missing";
  const VehLaunchEntry none[] = {{nullptr, nullptr}};
  const qVec3 before = p->position;
  EXPECT_FALSE(VehPlaceAtStartPoint(p, none, 0));
  EXPECT_EQ(p->position.x, before.x) << "an empty list leaves the position";
  EXPECT_FALSE(VehPlaceAtStartPoint(p, list, 7)) << "an index past the end";

  // With its condition node switched on, entry 0 is usable and the same list now gives the runway.
  dwNodeSetActive(closed, 1);
  VehStartPlayer(nullptr, list, 0, 0);
  EXPECT_EQ(p->flightPhase, PHASE_RUNWAY);
  EXPECT_EQ(p->speedBrake, 1) << "parked with the brake on";
  EXPECT_EQ(p->gearFraction, 1.0f);
  EXPECT_FLOAT_EQ(p->fuel, p->internalFuel);
  // Starting the walk at index 2 skips the usable runway entry and gives the deck, where the
  // engine is at full throttle.
  VehStartPlayer(nullptr, list, 2, 0);
  EXPECT_EQ(p->flightPhase, PHASE_CARRIER);
  EXPECT_EQ(p->throttle, 1.0f);
}

TEST_F(Start, AFlyingStartAndARestartInTheAir) {
  CVehicle* p = PlayerJet({kRunwayX, 0.001f, kRunwayZ0 - 10}, 0.0f, 0);
  // After the position and the angles come throttle 0.9, speed 18 and half the internal fuel. The
  // yaw of 1.5708 is a quarter turn from north to west, so all the speed lies along negative x.
  const VehStartRecord record{{1500, 200, -2500}, 0.0f, 1.5708f, 0.0f, 0.9f, 18.0f, 0.5f};
  VehStartPlayer(&record, nullptr, 0, 0);
  EXPECT_EQ(p->flightPhase, PHASE_AIRBORNE);
  EXPECT_NEAR(p->velocity.x, -18.0f, 1e-3f) << "heading west along the nose";
  EXPECT_EQ(p->gearFraction, 0.0f);
  EXPECT_FLOAT_EQ(p->throttle, 0.9f);
  EXPECT_FLOAT_EQ(p->fuel, p->internalFuel * 0.5f);
  Run(2.0f);
  EXPECT_NE(p->state, VEH_STATE_DEAD);
  // A loss in the air, set by hand. With neither record nor list the restart uses the present
  // place, lifts it by 100 and sets a fixed speed and throttle, so the height is noted first.
  p->state = VEH_STATE_DEAD;
  p->health = 0.0f;
  const float y = p->position.y;
  VehStartPlayer(nullptr, nullptr, 0, 0);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER);
  EXPECT_NEAR(p->position.y, y + 100.0f, 1e-3f);
  EXPECT_NEAR(Speed(p), 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p->throttle, 0.4f);
  EXPECT_EQ(p->health, p->maxHealth);
}

// The options' start view: COCKPIT starts the flight in the cockpit view,
// OUTSIDE behind the jet, in the air and on the runway alike.
TEST_F(Start, TheStartViewChoosesTheCockpitOrTheOutside) {
  // The outside view's head-up layout sizes itself from the settings' window.
  const TempFolder registry("start-registry");
  // The variable must be set before the settings are opened, so that they use the temporary
  // folder.
  setenv("VXA_REGISTRY_DIR", registry.Path().c_str(), 1);
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  ASSERT_EQ(CfgInit(), 1);
  CVehicle* p = PlayerJet({kRunwayX, 0.001f, kRunwayZ0 - 10}, 0.0f, 0);
  Marker("runway_start", {kRunwayX, 0.001f, kRunwayZ0 - 10});
  static const char* const kRunway[] = {"runway_start", nullptr};
  const VehLaunchEntry list[] = {{nullptr, kRunway}, {nullptr, nullptr}};
  const VehStartRecord record{{1500, 200, -2500}, 0.0f, 0.0f, 0.0f, 0.9f, 18.0f, 1.0f};
  // The options outlive the test, so the old start view is kept and put back at the end.
  const uint8_t keep = MissionOptions().defaultView;
  for (uint8_t cockpit : {1, 0}) {
    MissionOptions().defaultView = cockpit;
    const int view = cockpit ? 6 : 0;
    // View 8 is neither expected result, so the check passes only if the start itself sets the
    // view. It is set again before the runway start for the same reason.
    CamSetViewType(8);
    VehStartPlayer(&record, nullptr, 0, 0);
    EXPECT_EQ(CamGetViewType(), view) << "flying start, cockpit " << int(cockpit);
    p->state = VEH_STATE_PLAYER;
    CamSetViewType(8);
    VehStartPlayer(nullptr, list, 0, 0);
    ASSERT_EQ(p->flightPhase, PHASE_RUNWAY);
    EXPECT_EQ(CamGetViewType(), view) << "runway start, cockpit " << int(cockpit);
  }
  MissionOptions().defaultView = keep;
  CfgTerm();
}

TEST_F(Start, TheInstantActionStartAvoidsHighGroundAndFacesTheCentre) {
  CVehicle* p = PlayerJet({100, 0, -100}, 0.0f, 0);
  // A fixed seed makes the random place the same in each run.
  qUtlSRand(99);
  VehPlaceRandomly(p, 300.0f, 20.0f);
  EXPECT_EQ(p->position.y, 300.0f) << "flat ground: the first place is good";
  const float dx = 2000.0f - p->position.x, dz = -2000.0f - p->position.z;
  // The circle lies around (2000, -2000) with a radius of about 707, which is 1.4142 * 4000 / 8.
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), std::sqrt(2.0f) * 4000.0f / 8.0f, 0.5f) << "on the circle";
  // The third matrix row points out of the tail, so the nose is its negative. A cosine above 0.999
  // allows less than three degrees off the centre.
  const qVec3 nose{-p->matrix.r2.x, 0, -p->matrix.r2.z};
  EXPECT_GT((nose.x * dx + nose.z * dz) / std::sqrt(dx * dx + dz * dz), 0.999f) << "facing the centre";
  // Everything higher than the start height: all ten are refused.
  Slab("plateau", 0, 400.0f, 0, 4000, -4000, 0);
  VehPlaceRandomly(p, 300.0f, 20.0f);
  // When no try is good the start height is counted from the ground instead: 400 + 300 = 700.
  EXPECT_EQ(p->position.y, 700.0f);
}

TEST_F(Start, ARespawnBringsTheLostPlayerBackWithALifeLess) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // Two lives, so the count shows which of the two calls below costs one: a living player is only
  // repaired, a dead one is started again for a life.
  VehSetLives(2);
  p->health = 10.0f;
  VehRespawnPlayer();
  EXPECT_EQ(VehGetLives(), 2) << "alive: only the health comes back";
  EXPECT_EQ(p->health, p->maxHealth);
  p->state = VEH_STATE_DEAD;
  VehRespawnPlayer();
  EXPECT_EQ(VehGetLives(), 1);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER);
  EXPECT_EQ(Speed(p), 0.0f) << "started again as on the ground (this mission has no launch list)";
  EXPECT_EQ(p->gearFraction, 1.0f);
}

TEST_F(Start, TheFuryVariantReplacesThePlayerAndTheHuntersFollow) {
  // The placement below finds its model by this name.
  dwNode* node = dwObject3DNew();
  dwNodeSetDescription(node, "f18_00");
  dwWorldAddChild(world, node);
  CCEVeh r{};
  std::snprintf(r.name, sizeof r.name, "f18_00");
  r.active = 1;
  r.health = -1;
  r.team = 1;
  ASSERT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
  CVehicle* old = g_veh.player;
  CVehicle* hunter = Place("fencer", {1500, 300, -1500}, 0.0f, VEH_STATE_AI);
  // The hunter holds a reference to the old aircraft, which the replacement has to redirect before
  // that aircraft goes.
  hunter->primaryTarget = CTargetRef::Vehicle(old);
  EXPECT_TRUE(VehCreatePlayer(0)) << "already the plain variant: nothing to do";
  EXPECT_EQ(g_veh.player, old);
  ASSERT_TRUE(VehCreatePlayer(1)) << "the demo data's fury";
  CVehicle* fury = g_veh.player;
  ASSERT_NE(fury, nullptr);
  EXPECT_STREQ(fury->typeName, "fury");
  EXPECT_EQ(fury->furyVariant, 1);
  EXPECT_EQ(fury->team, 1);
  EXPECT_EQ(fury->state, VEH_STATE_PLAYER);
  EXPECT_EQ(g_veh.controlled, fury);
  EXPECT_TRUE(hunter->primaryTarget.Is(fury)) << "the hunter follows the new aircraft";
  // The new aircraft and the hunter: the old one was removed, not kept beside its successor.
  EXPECT_EQ(VehCount(), 2);
}

TEST(StationSplit, CountsOnTheTwoSides) {
  // Each row is station, count, first side, second side. Stations 2 and 3 are shared out, the odd
  // one going to the first side: 5 becomes 3 and 2. Stations 0 and 6 put the whole count on the
  // first side.
  const int cases[][4] = {{3, 5, 3, 2}, {6, 5, 5, 0}, {0, 1800, 1800, 0}, {2, 4, 2, 2}, {5, 1, 1, 0}};
  for (const auto& c : cases) {
    int sides[2];
    VehStationSplit(c[0], c[1], sides);
    EXPECT_EQ(sides[0], c[2]) << "station " << c[0] << " count " << c[1];
    EXPECT_EQ(sides[1], c[3]) << "station " << c[0] << " count " << c[1];
  }
}

TEST_F(Start, SceneEventsFreezeStopAndLand) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CVehicle* tank = Place("tank", {500, 0, -500}, 0.0f, VEH_STATE_AI);
  // Only the addresses matter: they tell one animation from another.
  int animA = 0, animB = 0;
  // Code 20 freezes the world and ties the freeze to this animation; code 0 reports an animation's
  // end, and only the end of the same one lifts it.
  VehOnScriptEvent(&animA, nullptr, 20);
  EXPECT_EQ(g_veh.freeze, 1);
  const qVec3 frozen = p->position;
  Run(0.5f);
  EXPECT_EQ(p->position.z, frozen.z) << "frozen: nothing moves";
  VehOnScriptEvent(&animB, nullptr, 0);
  EXPECT_EQ(g_veh.freeze, 1) << "another anim's end does not unfreeze";
  VehOnScriptEvent(&animA, nullptr, 0);
  EXPECT_EQ(g_veh.freeze, 0);
  VehOnScriptEvent(&animA, nullptr, 12);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER) << "the loss code while alive does nothing";

  dwNode* turret = dwObject3DNew();
  // The event names a part, not the vehicle, so the owner has to be found by going up from the
  // turret to the tank's model.
  dwObject3DAddChild(tank->modelNode, turret);
  VehOnScriptEvent(&animA, turret, 961);
  EXPECT_EQ(tank->speedLimit, 0.0f) << "the anim's node belongs to the tank";
  EXPECT_EQ(tank->turnLimit, 0.0f);
  // Code 962 undoes 961 by setting the limits again, and 964 undoes 963 in the same way.
  VehOnScriptEvent(&animA, turret, 962);
  EXPECT_EQ(tank->speedLimit, 9.0f);
  EXPECT_EQ(tank->turnLimit, 5.0f);
  VehOnScriptEvent(&animA, turret, 963);
  EXPECT_EQ(tank->untargetable, 1);
  VehOnScriptEvent(&animA, turret, 964);
  EXPECT_EQ(tank->untargetable, 0);

  VehOnScriptEvent(&animA, nullptr, 912);
  EXPECT_EQ(p->gearFraction, 1.0f);
  // Code 11 takes the player out by marking it dead, though it was not lost; 999 brings it back,
  // at rest and with the throttle closed.
  VehOnScriptEvent(&animA, nullptr, 11);
  EXPECT_EQ(p->state, VEH_STATE_DEAD) << "out of the simulation for a sequence";
  VehOnScriptEvent(nullptr, nullptr, 999);   // the end reads the anim's name: no stand-in here
  EXPECT_EQ(p->state, VEH_STATE_PLAYER) << "the landing sequence's end brings it back";
  EXPECT_EQ(Speed(p), 0.0f);
  EXPECT_EQ(p->throttle, 0.0f);
}

TEST_F(Start, ASequenceReleasesThePlayerWhereItLeftTheModel) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // The sequence carried the model on a cradle turned half right.
  dwNode* cradle = Marker("cradle", {200, 50, -300});
  dwObject3DRotate(cradle, 0.0f, -0.5f, 0.0f);
  dwNode* model = p->modelNode;
  // The model leaves the world before it is hung on the cradle, so it has one parent at a time.
  dwNodeDetach(model);
  dwObject3DTranslate(model, 0.0f, 2.0f, 0.0f);
  dwObject3DRotate(model, 0.0f, 0.0f, 0.0f);
  dwObject3DAddChild(cradle, model);
  // The release reads the model's world position, which is current only after this: the cradle's
  // 50 and the model's own 2 give a height of 52.
  dwNodeUpdateQueued();
  p->state = VEH_STATE_DEAD;
  p->speedBrake = 1;
  // Cleared here, so the 1 found later was set by the event.
  g_veh.presentSkip = 0;
  VehOnScriptEvent(nullptr, nullptr, 951);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER);
  EXPECT_NEAR(p->position.x, 200.0f, 1e-3f);
  EXPECT_NEAR(p->position.y, 52.0f, 1e-3f);
  EXPECT_NEAR(p->position.z, -300.0f, 1e-3f);
  EXPECT_NEAR(p->angles.yaw, -0.5f, 1e-4f);
  ASSERT_EQ(model->parentCount, 1);
  EXPECT_EQ(model->parents[0], world) << "the model stands in the world, off the cradle";
  EXPECT_NEAR(Speed(p), 125 * VEH_KNOT, 1e-3f);
  const qVec3 nose{-p->matrix.r2.x, -p->matrix.r2.y, -p->matrix.r2.z};
  // The part of the velocity along the nose equals the whole speed only if the two have the same
  // direction.
  EXPECT_NEAR(qVecDot(p->velocity, nose), Speed(p), 1e-3f) << "along the nose";
  EXPECT_EQ(p->speedBrake, 0);
  EXPECT_EQ(g_veh.presentSkip, 1);
  Run(kFrameStep);
  EXPECT_NE(p->state, VEH_STATE_DEAD);
  EXPECT_NEAR(p->position.x, 200.0f, 1.0f) << "flies on from there";
}

TEST_F(Start, TheCameraLeavesThePlayerForASequenceAndComesBack) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CVehicle* other = Flying("fencer", {1100, 300, -2000}, 0.0f, 20.0f, VEH_STATE_AI);
  int anim = 0;
  // Code 2 lets go of the followed vehicle, and a simulated frame must not pick one up again.
  VehOnScriptEvent(&anim, nullptr, 2);
  EXPECT_EQ(g_veh.viewed, nullptr) << "no vehicle is followed";
  Run(kFrameStep);
  EXPECT_EQ(g_veh.viewed, nullptr);
  VehOnScriptEvent(&anim, nullptr, 1);
  EXPECT_EQ(g_veh.viewed, nullptr) << "only the running end animation hands the camera back";

  VehSetCurrent(other);
  EXPECT_EQ(g_veh.viewed, other);
  EXPECT_EQ(HudMap().m_tracked, other) << "the map follows the watched aircraft";
  EXPECT_EQ(g_veh.controlled, p) << "another aircraft is only watched";
  EXPECT_EQ(other->state, VEH_STATE_AI);
  // Marked dead as a sequence would leave it, to show that following the player also returns the
  // aircraft to his control.
  p->state = VEH_STATE_DEAD;
  CamFollowPlayer();
  EXPECT_EQ(g_veh.viewed, p);
  EXPECT_EQ(g_veh.controlled, p);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER) << "the player's aircraft is flown again";
  EXPECT_EQ(HudMap().m_tracked, p);
}

TEST_F(Start, TheRearmEventGivesAQuarterTankAndKeepsTheMissionsLoadout) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CObjectiveSet& o = Mission().Objectives();
  // All seven values differ, so a station that is not restored or is swapped with another shows
  // up.
  const int weapons[7] = {0, 2, 4, 7, 8, 5, 6};
  std::copy(std::begin(weapons), std::end(weapons), o.stationWeapons);
  o.loadout = 1;
  VehOnScriptEvent(nullptr, nullptr, 966);
  // The quarter is taken of internal and external fuel together.
  EXPECT_NEAR(p->fuel, 0.25f * (p->internalFuel + p->externalFuel), 1e-3f);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER);
  EXPECT_TRUE(std::equal(std::begin(weapons), std::end(weapons), o.stationWeapons)) << "restored";
  EXPECT_EQ(o.loadout, 1);
  EXPECT_EQ(g_veh.presentSkip, 1);
  // The objectives belong to the global mission and are emptied for the tests that follow.
  o = CObjectiveSet{};
}

TEST(HeightOnPlane, ThePointTakesThePlanesHeightUnderIt) {
  struct Case {
    const char* what;
    qVec3 planePoint, normal, point;
    float height;
  } cases[] = {
      {"level", {0, 5, 0}, {0, 1, 0}, {30, -2, 40}, 5.0f},
      {"rising 1 in 2 towards +x", {10, 0, 0}, {-1, 2, 0}, {14, 9, 3}, 2.0f},
      {"vertical: the plane point's height", {0, 7, 0}, {1, 0, 0}, {3, 1, 3}, 7.0f},
  };
  // The height is the plane point's, less the horizontal offset times the normal's slope. In the
  // rising case x is 4 further on and the normal is (-1, 2, 0), so the height is 0 + 4 * 1 / 2 =
  // 2. A vertical plane has no slope to divide by and gives the plane point's own height.
  for (const Case& c : cases) {
    // The point is changed in place, so a copy is passed and the case keeps the x and z to compare
    // with.
    qVec3 q = c.point;
    VehHeightOnPlane(&q, c.planePoint, c.normal);
    EXPECT_NEAR(q.y, c.height, 1e-5f) << c.what;
    EXPECT_EQ(q.x, c.point.x) << c.what;
    EXPECT_EQ(q.z, c.point.z) << c.what;
  }
}

// On a slope the nose follows the ground: the level heading tilted into the
// plane across the up vector, unit length; a flat-lying up changes nothing.
TEST(DeriveForwardVector, TheLevelHeadingTiltsOntoTheGroundPlane) {
  const float r = 1.0f / std::sqrt(2.0f);
  // On the 45-degree slope the heading (0, 0, -1) must rise 1 for each 1 forward to stay at right
  // angles to the up vector; (0, 1, -1) scaled to unit length is (0, r, -r). Across the slope the
  // heading is already at right angles to it and stays level.
  struct Case {
    const char* what;
    qVec3 levelForward, up, forward;
  } cases[] = {
      {"level ground", {0, 0, -1}, {0, 1, 0}, {0, 0, -1}},
      {"nose up a 45-degree slope", {0, 0, -1}, {0, r, r}, {0, r, -r}},
      {"across the slope: still level", {1, 0, 0}, {0, r, r}, {1, 0, 0}},
      {"up lying flat: forward kept", {0, 0, -1}, {1, 0, 0}, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    CVehicle v;
    v.levelForward = c.levelForward;
    v.up = c.up;
    // A value no result can have: the last case expects it back, which proves that forward was not
    // written.
    v.forward = {9, 9, 9};
    v.DeriveForwardVector();
    EXPECT_NEAR(v.forward.x, c.forward.x, 1e-5f) << c.what;
    EXPECT_NEAR(v.forward.y, c.forward.y, 1e-5f) << c.what;
    EXPECT_NEAR(v.forward.z, c.forward.z, 1e-5f) << c.what;
  }
}

}  // namespace

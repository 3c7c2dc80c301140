// Landing guidance: the approach geometry, the flight limits, the landing
// sites of the launch list, and the landing on a site that brings the jet
// back to that site's launch point.
#include <cmath>
#include <string>

#include "hud.h"
#include "mission.h"
#include "objectives.h"
#include "qrdtext.h"
#include "veh_start.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

// Radians in a degree; the tables are in degrees and the guidance takes radians.
constexpr float kRad = 0.0174532925f;

struct GeometryCase {
  const char* what;
  float flightYawDeg;     // off the approach direction
  float positionOffDeg;   // the aircraft's bearing off the approach line, seen from its end
  int expected;
};

// The approach runs north (-z) to its end at the origin.
TEST(IlsGeometry, TheFlightAndThePositionMustBothLineUp) {
  // Each refusal breaks one condition and keeps the other good, so neither check can stand in for
  // the other. The cases bracket the limits: between 14 and 16 degrees for the flight, between 10
  // and 20 for the position.
  const GeometryCase cases[] = {
      {"straight in", 0.0f, 0.0f, 1},
      {"14 degrees off the flight line", 14.0f, 0.0f, 1},
      {"16 degrees off the flight line", 16.0f, 0.0f, 0},
      {"the reciprocal heading", 180.0f, 0.0f, 0},
      {"lined up but 20 degrees off the approach line", 0.0f, 20.0f, 0},
      {"10 degrees off the approach line", 0.0f, 10.0f, 1},
  };
  const qVec3 start{0, 0, 100}, end{0, 0, 0};
  const IlsLimits limits;
  for (const GeometryCase& c : cases) {
    const float f = c.flightYawDeg * kRad, p = c.positionOffDeg * kRad;
    const qVec3 flight{std::sin(f), 0, -std::cos(f)};
    // The aircraft stands 200 units from the approach's end, swung round it by the offset: 20
    // degrees gives x = 68.4 and z = 187.9. That is beyond the start at 100, so it need not be
    // between the two points.
    const qVec3 at{200.0f * std::sin(p), 0, 200.0f * std::cos(p)};
    EXPECT_EQ(IlsApproachMatches(start, end, at, flight, limits), c.expected) << c.what;
  }
  // A dot product pushed past 1 by rounding is no angle at all, not a failure.
  const qVec3 far{0, 0, 1e7f}, farEnd{0, 0, 1e7f - 1.0f};
  EXPECT_EQ(IlsApproachMatches(far, farEnd, qVec3{0, 0, 2e7f}, qVec3{0, 0, -3.0f}, limits), 1);
}

// The mission and the landing guidance outlive a single test, so the launch list and the guidance
// state are reset on both sides of each one.
class Ils : public VehWorld {
 protected:
  void SetUp() override {
    VehWorld::SetUp();
    IlsReadConfig();
    Mission().Objectives().launches.clear();
  }
  // The base class goes last, because the guidance may still hold a node of the world that it
  // takes down.
  void TearDown() override {
    Mission().Objectives().launches.clear();
    IlsReadConfig();   // forgets the launch node before its world goes
    VehWorld::TearDown();
  }

  // The offset is relative to the parent, so a site's nodes follow wherever the parent stands.
  static dwNode* Child(dwNode* parent, const char* name, qVec3 local) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwObject3DTranslate(n, local.x, local.y, local.z);
    dwObject3DAddChild(parent, n);
    return n;
  }

  // The runway's approach from the south, ending at its threshold, and its launch point.
  void RunwaySite() {
    dwNode* runway = dwListFindNode(DW_LIST_ALL, "runway");
    ASSERT_NE(runway, nullptr);
    // The first node is the start of the approach and the one ending in b its end, 300 units
    // further north at the threshold. The launch point lies 20 units beyond that, on the runway.
    Child(runway, "landing_vector1", {20, 0, 300});
    Child(runway, "landing_vector1b", {20, 0, 0});
    dwNode* start = Child(runway, "runway_launch", {20, 0, -20});
    dwObject3DRotate(start, 0.0f, 0.0f, 0.0f);
    // Runs the queued updates, so the new nodes have their world places before IlsLoadSites reads
    // them.
    dwNodeUpdateQueued();
    // In order: the name, the path of the health condition, the path of the launch point and the
    // landing site. IlsLoadSites reads this list, so a test must call it after this helper.
    Mission().Objectives().launches.push_back({"", {}, {"runway_launch"}, "runway"});
  }

  // The jet on the runway's approach: gear and flaps down, wings level, slow.
  CVehicle* OnApproach(float distance, float height) {
    // The distance is counted south from the threshold. A speed of 15 units/s is about 292 knots,
    // below the limit of 350.
    CVehicle* p = Flying("f18", {kRunwayX, height, kRunwayZ0 + distance}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    VehSetGearAndFlaps(p, 1);
    p->aimPoint = p->position;
    return p;
  }
};

TEST_F(Ils, TheLimitsComeFromTheFile) {
  const IlsLimits& l = IlsGetLimits();
  // Ranges are held squared: 6 nautical miles gives 36 and 0.3 gives 0.09. Speed is in world
  // units, with 0.05144 units/s to the knot.
  EXPECT_NEAR(l.maxRangeSq, 36.0f, 1e-4f);
  EXPECT_NEAR(l.minRangeSq, 0.09f, 1e-6f);
  EXPECT_NEAR(l.maxRoll, 15.0f * kRad, 1e-6f);
  EXPECT_NEAR(l.maxSpeed, 350.0f * 0.05144f, 1e-4f);
}

struct FlightCase {
  const char* what;
  float rollDeg;
  // Passed to the check as it is, so the jet's real height in the world plays no part in these
  // cases.
  float radarFeet;
  int gear;
  float speed;
  int expected;
};

TEST_F(Ils, TheFlightLimitsGuardTheLight) {
  // Every refusal differs from the good approach in one value. The last speed, 18.1 units/s, is
  // about 352 knots, just above the limit.
  const FlightCase cases[] = {
      {"on a good approach", 0.0f, 800.0f, 1, 15.0f, 1},
      {"at 180 ft", 0.0f, 180.0f, 1, 15.0f, 0},
      {"rolled 16 degrees", 16.0f, 800.0f, 1, 15.0f, 0},
      {"rolled 14 degrees", 14.0f, 800.0f, 1, 15.0f, 1},
      {"gear up", 0.0f, 800.0f, 0, 15.0f, 0},
      {"above 350 knots", 0.0f, 800.0f, 1, 18.1f, 0},
  };
  for (const FlightCase& c : cases) {
    CVehicle* p = OnApproach(400.0f, 30.0f);
    VehSetGearAndFlaps(p, c.gear);
    p->velocity = {0, 0, -c.speed};
    // The matrix is rebuilt from the orientation at once, as no frame runs here to bring the two
    // into line.
    qQuatFromEuler(&p->orientation, 0.0f, 0.0f, c.rollDeg * kRad);
    p->BuildMatrix();
    EXPECT_EQ(IlsFlightAllowsApproach(*p, c.radarFeet), c.expected) << c.what;
    // The types are loaded again after everything is freed, so the next case can place its jet.
    VehFreeAll();
    ASSERT_GT(VehLoadTypes(1), 0);
  }
}

TEST_F(Ils, TheLaunchListNamesTheSitesAndAMissingNodeEndsTheTable) {
  RunwaySite();
  Mission().Objectives().launches.push_back({"", {}, {"runway_launch"}, "no_such_site"});
  // A valid entry after the missing one: it must stay unreachable, which shows that the table
  // stops at the gap and does not skip it.
  Mission().Objectives().launches.push_back({"", {}, {"runway_launch"}, "runway"});
  IlsLoadSites();
  const IlsSite* s = IlsSiteAt(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "runway");
  EXPECT_NEAR(s->centre.x, kRunwayX, 1e-3f);
  EXPECT_NEAR(s->centre.z, (kRunwayZ0 + kRunwayZ1) / 2, 1e-3f);
  EXPECT_NEAR(s->end1.z, kRunwayZ0, 1e-3f);
  // Only the first pair of approach nodes was made, so the second approach stays at zero.
  EXPECT_EQ(s->start2.x, 0.0f) << "no second approach";
  EXPECT_EQ(IlsSiteAt(1), nullptr);
  EXPECT_EQ(IlsSiteAt(2), nullptr) << "the empty site ends the table";
  EXPECT_EQ(IlsFindSite("runway"), s);
  EXPECT_EQ(IlsFindSite("Runway"), nullptr) << "names compare case-sensitively";
  EXPECT_EQ(IlsNearestSite({kRunwayX, 0, -1000}, 1.0f), s);
  // One unit to the side puts the point exactly at the limit from the runway's centre, and a
  // distance equal to the limit is refused.
  EXPECT_EQ(IlsNearestSite({kRunwayX + 1.0f, 0, -1000}, 1.0f), nullptr) << "the limit is strict";
}

TEST_F(Ils, AnApproachLightsOnlyWithinRangeAndLinedUp) {
  RunwaySite();
  IlsLoadSites();
  CVehicle* p = OnApproach(300.0f, 30.0f);
  // Settles that the flight limits are met, so the results below depend on range and direction.
  ASSERT_TRUE(IlsFlightAllowsApproach(*p, 800.0f));
  EXPECT_EQ(IlsTestSite(0), 1);
  EXPECT_EQ(IlsHasApproach(), 1);
  // Only the velocity turns round, the nose still points north: the guidance judges where the jet
  // is going, not where it faces. The failed test also takes back the approach found before.
  p->velocity = {0, 0, 15.0f};
  EXPECT_EQ(IlsTestSite(0), 0) << "flying away on the reciprocal heading";
  EXPECT_EQ(IlsHasApproach(), 0);
  p->velocity = {0, 0, -15.0f};
  // A nautical mile is about 185 units (0.05144 * 3600), so 4.3 of them are some 796. The range
  // therefore counts to the runway's centre, about 500 units past the threshold, and not to the
  // threshold 300 units away.
  IlsUpdate();
  EXPECT_EQ(IlsHasApproach(), 1) << "4.3 nm out, within the file's 6 nm";
  p->position.z = kRunwayZ0 + 1200.0f;
  p->aimPoint = p->position;
  IlsUpdate();
  EXPECT_EQ(IlsHasApproach(), 0) << "9.2 nm out";
  p->position.z = -1000.0f;
  p->aimPoint = p->position;
  IlsUpdate();
  EXPECT_EQ(IlsHasApproach(), 0) << "over the runway, past its threshold";
}

TEST_F(Ils, TheIlsCommandWithoutAnApproachStartsNothing) {
  RunwaySite();
  IlsLoadSites();
  // Flying east, 90 degrees off the approach, so no site can match.
  OnApproach(300.0f, 30.0f)->velocity = {15.0f, 0, 0};
  IlsUpdate();
  ASSERT_EQ(IlsHasApproach(), 0);
  IlsStartApproach();
  EXPECT_EQ(IlsCurrentLaunchNode(), nullptr) << "no site was taken";
}

// Rolled to a stop on the runway, the jet belongs to the nearest site and is
// put back on that site's launch point.
TEST_F(Ils, ALandingOnTheRunwayTakesItsLaunchPoint) {
  RunwaySite();
  IlsLoadSites();
  CVehicle* p = PlayerJet({kRunwayX, 0.001f, -900.0f}, 0.0f, 1);
  // Together with the zero velocity this is the state after a finished roll-out, so one frame is
  // enough for the site to be taken.
  p->landed = 1;
  p->flightPhase = PHASE_RUNWAY;
  p->velocity = {0, 0, 0};
  Run(kFrameStep);
  EXPECT_STREQ(IlsCurrentSiteName(), "runway");
  ASSERT_NE(IlsCurrentLaunchNode(), nullptr);
  EXPECT_NEAR(p->position.z, kRunwayZ0 - 20.0f, 1e-2f) << "on the launch point";
  // Back on the launch point the jet no longer counts as landed, so the next frame does not handle
  // the same landing again.
  EXPECT_EQ(p->landed, 0);
}

struct DeckStopCase {
  int mission;
  int fury;
  int landingNodeOn;
};

// In mission 308 the fury's stop on the deck hands over to the mission's own
// landing sequence: the deck's landing node goes dark.
TEST_F(Ils, TheFuryStoppingOnTheDeckOfMission308SwitchesTheLandingNodeOff) {
  // The first case meets both conditions; the others each drop one, the mission or the fury, and
  // the node must stay lit.
  const DeckStopCase cases[] = {{308, 1, 0}, {307, 1, 1}, {308, 0, 1}};
  for (const DeckStopCase& c : cases) {
    dwNode* landing = Child(dwListFindNode(DW_LIST_ALL, "deck"), "nimitz_landing", {0, 0, 0});
    dwNodeUpdateQueued();
    // The number splits into campaign and mission: 308 becomes 3 and 8.
    Mission().SelectMission(c.mission / 100, c.mission % 100);
    CVehicle* p = PlayerJet({kDeckX, kDeckY + 0.001f, kDeckZ0 - 10.0f}, 0.0f, 1);
    p->furyVariant = static_cast<uint8_t>(c.fury);
    p->landed = 1;
    p->flightPhase = PHASE_CARRIER;
    Run(kFrameStep);
    ASSERT_EQ(p->flightPhase, PHASE_CARRIER) << c.mission;
    EXPECT_EQ((landing->flags & dwFlag::active) != 0, c.landingNodeOn != 0) << "mission " << c.mission << " fury " << c.fury;
    // The node stays in the world, so it is renamed; otherwise a search by name in the next case
    // could find this one instead of the new one.
    dwNodeSetDescription(landing, "used");
    VehFreeAll();
    ASSERT_GT(VehLoadTypes(1), 0);
  }
}

TEST(IlsMissionFile, LaunchEntriesKeepTheirPathsAndLandingSite) {
  std::string error;
  qRdrNode* root = qrdtParse(
      "(PLAYER_LAUNCH ((NAME \"Deck\" HEALTHY (acarrier_01 healthy) START (acarrier_01 deck_start) LZ acarrier_01)"
      " (NAME \"Nowhere\" LZ runway)"
      " (START runway_launch LZ runway)))",
      "objectives.qrd", &error);
  ASSERT_NE(root, nullptr) << error;
  CObjectiveSet set;
  set.Load(root);
  // The tree can go as soon as it is loaded: the set keeps its own strings, which the checks below
  // read.
  qRdrFree(root);
  ASSERT_EQ(set.launches.size(), 3u);
  EXPECT_EQ(set.launches[0].name, "Deck");
  EXPECT_EQ(set.launches[0].healthy, (std::vector<std::string>{"acarrier_01", "healthy"}));
  EXPECT_EQ(set.launches[0].start, (std::vector<std::string>{"acarrier_01", "deck_start"}));
  EXPECT_EQ(set.launches[0].lz, "acarrier_01");
  EXPECT_TRUE(set.launches[1].start.empty());
  // A bare word after START becomes a path of one element, where a bracketed list keeps each of
  // its words.
  EXPECT_EQ(set.launches[2].start, (std::vector<std::string>{"runway_launch"}));
  EXPECT_TRUE(set.launches[2].healthy.empty());
  EXPECT_TRUE(set.launches[2].name.empty());

  // Only entries with a START are launch points.
  Mission().Objectives().launches = set.launches;
  const VehLaunchEntry* list = MissionLaunchList();
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list[0].lzName, "acarrier_01");
  EXPECT_STREQ(list[0].conditionPath[1], "healthy");
  // The entry without a START is left out, so the third entry of the file moves up to index 1. A
  // null start path marks the end of the list.
  EXPECT_STREQ(list[1].startPath[0], "runway_launch");
  EXPECT_EQ(list[2].startPath, nullptr);
  Mission().Objectives().launches.clear();
}

}  // namespace

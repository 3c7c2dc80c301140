// The steering of computer aircraft: the interception geometry, the demands
// toward a point, and jets that reach their point through the flight model.
#include <gtest/gtest.h>

#include <cmath>

#include "ai.h"
#include "ai_net.h"
#include "world_fixture.h"

namespace {

using vehtest::VehWorld;

float Length(const qVec3& v) { return std::sqrt(qVecDot(v, v)); }

struct InterceptCase {
  const char* name;
  qVec3 from, to;
  float speed;
  qVec3 velocity;
  int result;
};

// Where the directions found lead: the body leaving `from` at `speed` along
// the direction and the point leaving `to` meet at one time.
float MissAlong(const InterceptCase& c, const qVec3& dir) {
  // The time of closest approach of the two straight paths.
  const qVec3 rel = qVecSub(qVecScale(dir, c.speed), c.velocity);
  const qVec3 gap = qVecSub(c.from, c.to);
  const float rr = qVecDot(rel, rel);
  const float t = rr > 0.0f ? -qVecDot(gap, rel) / rr : 0.0f;
  return Length(qVecAdd(gap, qVecScale(rel, t)));
}

TEST(AiIntercept, DirectionsMeetTheMovingPointOrThereIsNone) {
  const InterceptCase cases[] = {
      {"a still point lies straight ahead", {0, 0, 0}, {0, 0, -100}, 20.0f, {0, 0, 0}, 1},
      {"a slower crossing point is led", {0, 0, 0}, {0, 0, -100}, 20.0f, {10, 0, 0}, 1},
      {"a faster point coming closer gives two", {0, 0, 0}, {0, 0, -100}, 10.0f, {3, 0, 20}, 3},
      {"a faster point running away gives none", {0, 0, 0}, {0, 0, -100}, 10.0f, {0, 0, -20}, 0},
      {"as fast and running away gives none", {0, 0, 0}, {0, 0, -100}, 20.0f, {0, 0, -20}, 0},
      {"as fast and coming closer gives one", {0, 0, 0}, {0, 0, -100}, 20.0f, {12, 0, 16}, 1},
      {"from the point itself there is none", {5, 5, 5}, {5, 5, 5}, 20.0f, {1, 0, 0}, 0},
  };
  for (const InterceptCase& c : cases) {
    qVec3 first{9, 9, 9}, second{9, 9, 9};
    ASSERT_EQ(AiSolveIntercept(c.from, c.to, c.speed, c.velocity, &first, &second), c.result) << c.name;
    if (c.result == 0) continue;
    EXPECT_NEAR(Length(first), 1.0f, 1e-4f) << c.name;
    // The approximate root leaves a few percent of the distance.
    EXPECT_LT(MissAlong(c, first), 6.0f) << c.name;
    if (c.result == 3) {
      EXPECT_NEAR(Length(second), 1.0f, 1e-4f) << c.name;
      EXPECT_LT(MissAlong(c, second), 6.0f) << c.name;
    }
  }
}

class AiSteer : public VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    g_veh.aiFloor = 48.768f;
    // The player hangs still where the fighters stay active, near or far.
    player = Flying("f18", {100, 300, -3900}, 0.0f, 0.0f, VEH_STATE_PLAYER);
    player->fakeDynamics = 1;
    player->throttle = player->throttleDemand = 0.0f;
    player->team = 1;
  }
  // A computer fighter at 500 units, flying north at speed s.
  CVehicle* Fighter(qVec3 p, float s) {
    // Unarmed here (no weapon file): an enemy without a team-mate to form up on.
    CVehicle* v = Flying("fencer", p, 0.0f, s, VEH_STATE_AI);
    v->team = 2;
    v->throttle = v->throttleDemand = 0.5f;
    return v;
  }
  CVehicle* player = nullptr;
};

TEST_F(AiSteer, APointOnTheJetItselfChangesNoDemand) {
  CVehicle* v = Fighter({1000, 500, -2000}, 15.0f);
  v->rollStick = 0.25f, v->pitchStick = -0.5f, v->throttleDemand = 0.75f;
  AiSteerAvoiding(v, v->position, {0, 0, 0}, kAiCombat, false);
  EXPECT_EQ(v->rollStick, 0.25f);
  EXPECT_EQ(v->pitchStick, -0.5f);
  EXPECT_EQ(v->throttleDemand, 0.75f);
}

// The simple model (far from the player) sets the throttle straight from the
// wanted speed, which shows the speed the steering chose.
TEST_F(AiSteer, TheWantedSpeedFollowsTheDistanceWithinTheJetsLimits) {
  struct Case {
    const char* name;
    qVec3 offset;
    const AiTuning* tuning;
    float throttle;   // the wanted speed over fd_speed, clamped
  };
  CVehicle* v = Fighter({1000, 500, -2000}, 15.0f);
  const float fd = v->jet.fd_speed;
  const Case cases[] = {
      {"a still point 1000 ahead: 0.13 of the distance, at most 1.2 fd_speed", {0, 0, -1000}, &kAiCombat,
       std::fmin(0.13f * 1000.28125f, 1.2f * fd) / fd},
      {"a point 20 ahead: the least speed", {0, 0, -20}, &kAiCombat, 10.288f / fd},
      {"a point 20 behind: six tenths of the least speed", {0, 0, 20}, &kAiCombat, 0.6f * 10.288f / fd},
      {"the cruise set allows more", {0, 0, -1000}, &kAiCruise, std::fmin(0.13f * 1000.28125f, 1.3f * fd) / fd},
  };
  for (const Case& c : cases) {
    v->breakLatch = 0;
    AiSteerAvoiding(v, qVecAdd(v->position, c.offset), {0, 0, 0}, *c.tuning, false);
    EXPECT_NEAR(v->throttleDemand, c.throttle, 1e-3f) << c.name;
  }
}

TEST_F(AiSteer, APointAboveTheCeilingOrBelowTheFloorIsFlownAtTheLimit) {
  CVehicle* v = Fighter({1000, 500, -2000}, 15.0f);
  // Straight ahead at the limit's height: no pitch; beyond it the point would pull.
  AiSteerAvoiding(v, {1000, v->flightCeiling + 5000.0f, -3000}, {0, 0, 0}, kAiCombat, false);
  const float up = v->pitchStick;
  EXPECT_GT(up, 0.0f);
  v->position.y = v->flightCeiling;
  AiSteerAvoiding(v, {1000, v->flightCeiling + 5000.0f, -3000}, {0, 0, 0}, kAiCombat, false);
  EXPECT_NEAR(v->pitchStick, 0.0f, 1e-3f);
  v->position.y = g_veh.aiFloor;
  AiSteerAvoiding(v, {1000, -5000.0f, -3000}, {0, 0, 0}, kAiCombat, false);
  EXPECT_NEAR(v->pitchStick, 0.0f, 1e-3f);
}

TEST_F(AiSteer, APointBehindStartsOneBreakTurnAndPullsOnceRolled) {
  CVehicle* v = Fighter({1000, 500, -2000}, 15.0f);
  const qVec3 behind = qVecAdd(v->position, {0, 0, 500});
  AiSteerAvoiding(v, behind, {0, 0, 0}, kAiCombat, false);
  ASSERT_TRUE(v->breakLatch);
  const float roll = v->breakRoll;
  for (int i = 0; i < 150 && !v->breakDone; ++i) {
    Run(vehtest::kFrameStep);
    AiSteerAvoiding(v, behind, {0, 0, 0}, kAiCombat, false);
  }
  ASSERT_TRUE(v->breakDone) << "rolled to the picked bank within five seconds";
  EXPECT_EQ(v->breakRoll, roll) << "one angle for the whole turn";
  EXPECT_EQ(v->pitchStick, 1.0f);
  // Once the point is ahead again the latch clears, for a new angle next time.
  AiSteerAvoiding(v, qVecAdd(v->position, qVecScale(v->matrix.r2, -500.0f)), {0, 0, 0}, kAiCombat, false);
  EXPECT_FALSE(v->breakLatch);
}

// Closed loop: the jet flies at a point off to one side and passes near it,
// on the full model near the player and on the simple one far from him.
TEST_F(AiSteer, AJetReachesAPointOffItsNoseThroughTheFlightModel) {
  for (const float far : {0.0f, 1.0f}) {
    const qVec3 start{far > 0.0f ? 1800.0f : 400.0f, 400, -3600};
    CVehicle* v = Fighter(start, 15.0f);
    const qVec3 point{start.x + 600.0f, 350.0f, start.z + 700.0f};   // behind and to the right
    float nearest = 1e9f;
    for (int i = 0; i < 100 * 30; ++i) {
      AiSteerAvoiding(v, point, {0, 0, 0}, kAiCombat, false);
      Run(vehtest::kFrameStep);
      ASSERT_NE(v->state, VEH_STATE_DEAD) << far;
      nearest = std::fmin(nearest, std::sqrt(qVecDistSq(&v->position, &point)));
    }
    EXPECT_LT(nearest, 40.0f) << (far > 0.0f ? "simple model" : "full model");
    VehRemove(v);
  }
}

}  // namespace

namespace {

class PathTest : public VehWorld {
protected:
  // A wall across x at z, 10 high, facing south.
  void Wall(float z) {
    Material tmpl;
    dModMaterialDefaults(&tmpl);
    tmpl.red = 200.0f;
    Model3D* model = dModModelNew();
    const qVec3 quad[4] = {{0, 0, 0}, {0, 10, 0}, {200, 10, 0}, {200, 0, 0}};
    dModPolygonAdd(model, 4, quad, nullptr, 0, nullptr, nullptr, dModMaterialFindOrAdd(&tmpl), 0, 1, nullptr);
    dwNode* n = dwObject3DNew();
    dwNodeSetModel(n, model);
    dwObject3DTranslate(n, 400.0f, 0.0f, z);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
  }
};

TEST_F(PathTest, AGroundVehicleIsBlockedByAWallAheadButNotByTheGroundItDrivesOn) {
  Wall(-1010.0f);
  CVehicle* tank = Place("tank", {500, 0.5f, -1000}, 0.0f, VEH_STATE_AI);
  tank->velocity = {0.0f, -1.0f, -20.0f};   // north at 20 units/s and down onto the ground
  EXPECT_TRUE(AiPathBlocked(tank)) << "the wall lies 10 ahead, within 0.75 s";
  tank->velocity = {0.0f, -1.0f, 20.0f};
  EXPECT_FALSE(AiPathBlocked(tank)) << "south: only the ground it drives on";
  tank->velocity = {0.0f, 0.0f, -10.0f};
  EXPECT_FALSE(AiPathBlocked(tank)) << "slower, the wall is beyond 0.75 s";
}

}  // namespace

namespace {

class JetOnNet : public VehWorld {
protected:
  void TearDown() override {
    g_aiRoutes.Free();
    g_ceNets.entries.clear();
    VehWorld::TearDown();
  }
  // A square patrol of 1500 units a side at 300 units up, as net 9.
  void SquareNet() {
    CCEIndexEntry<CCENet> e;
    e.id = 9;
    e.record.pathWidth = 40.0f;
    e.record.vertices = {{1000, 300, -1000}, {2500, 300, -1000}, {2500, 300, -2500}, {1000, 300, -2500}};
    e.record.edges = {{0, 1, ""}, {1, 2, ""}, {2, 3, ""}, {0, 3, ""}};
    g_ceNets.entries.push_back(e);
    g_aiRoutes.Build(g_ceNets);
  }
};

TEST_F(JetOnNet, AFighterFliesItsPatrolFromVertexToVertex) {
  SquareNet();
  g_veh.aiFloor = 48.768f;
  // The player hanging still in the middle keeps the fighter awake, beyond
  // its attack range from every leg; the fighter (unarmed here: no weapon
  // file) has no team-mate to form up on.
  CVehicle* player = Flying("f18", {1750, 300, -1750}, 0.0f, 0.0f, VEH_STATE_PLAYER);
  player->fakeDynamics = 1;
  player->throttle = player->throttleDemand = 0.0f;
  player->team = 1;
  g_veh.controlled = nullptr;
  CVehicle* v = Flying("fencer", {1000, 300, -1000}, -1.5707963f, 20.0f, VEH_STATE_AI);   // heading east
  v->team = 2;
  v->netId = 9;
  AiRouteRejoin(v);
  AiRouteApplyStyle(v);
  ASSERT_EQ(v->routeVertex, 0);
  int vertices = 0, last = v->routeVertex;
  float lowest = v->position.y;
  for (int i = 0; i < 240 * 30; ++i) {
    Run(vehtest::kFrameStep);
    ASSERT_NE(v->state, VEH_STATE_DEAD);
    if (v->routeVertex != last) ++vertices, last = v->routeVertex;
    lowest = std::fmin(lowest, v->position.y);
  }
  EXPECT_GE(vertices, 3) << "four minutes at patrol speed on 1500-unit legs";
  EXPECT_GT(lowest, g_veh.aiFloor) << "never below the floor";
}

}  // namespace

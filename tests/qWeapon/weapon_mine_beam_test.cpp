// Mines that bounce, settle and wait for a target (or, in network games, for
// their time), and beams that grow, chain through their targets and strike
// where a designator holds.
#include <algorithm>
#include <cmath>

#include "weapon_fixture.h"

namespace {
using namespace weptest;

// A level square of polygon ground, side 400, centred on (x, z) at y 0, with
// no hit record: mines bounce off it.
dwNode* Ground(dwNode* world, float x, float z) {
  Material tmpl;
  dModMaterialDefaults(&tmpl);
  Model3D* model = dModModelNew();
  const qVec3 face[4] = {{-200, 0, 200}, {200, 0, 200}, {200, 0, -200}, {-200, 0, -200}};
  dModPolygonAdd(model, 4, face, nullptr, 0, nullptr, nullptr, dModMaterialFindOrAdd(&tmpl), 0, 0, nullptr);
  dwNode* n = dwObject3DNew();
  dwNodeSetDescription(n, "ground");
  dwNodeSetModel(n, model);
  dwObject3DTranslate(n, x, 0, z);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, n);
  dwNodeUpdateQueued();
  return n;
}

class Mines : public Weapons {
protected:
  static constexpr const char* kMine = "wep_15 (FIRE_RATE 1 VELOCITY 20 GRAVITY 10 RANGE 200 DAMAGE 30 IMPACT_PROXIMITY 15 MINE 1)";

  qWepProjectile* Throw(qVec3 at = {500, 5, -500}, qVec3 dir = {0, -0.5f, -1}) {
    return qWepFire(qWepFind("wep_15"), nullptr, nullptr, &at, &dir, nullptr, 0, nullptr);
  }
  // Ticks until the mine lies still; false when it never does.
  static bool Settles(qWepProjectile* p) {
    for (int i = 0; i < 400; ++i) {
      qWepTick(0.05f);
      if (p->speed == 0.0f && p->weapon) return true;
    }
    return false;
  }
};

TEST_F(Mines, AMineBouncesOffTheGroundSettlesAndBlowsUpWhenATargetComesNear) {
  ASSERT_EQ(Load(kMine), 0);
  Ground(world, 500, -500);
  qWepProjectile* p = Throw();
  ASSERT_NE(p, nullptr);
  const uint32_t pool = Free();
  ASSERT_TRUE(Settles(p));
  EXPECT_NEAR(p->position.y, 0.0f, 0.5f) << "at rest on the ground";
  EXPECT_LT(p->position.z, -500.0f) << "it went on after its first bounce";
  Tick(40);
  EXPECT_EQ(Free(), pool) << "with nothing near it waits";
  // A target walks into the blast: the whole DAMAGE, not a share by distance.
  dwNode* truck = Target("truck", {p->position.x + 10, 2, p->position.z});
  Tick(3);
  EXPECT_EQ(Hits()[truck].hits, 1);
  EXPECT_FLOAT_EQ(Hits()[truck].damage, 30.0f);
  EXPECT_EQ(Free(), pool + 1) << "the mine is gone";
}

TEST_F(Mines, AMineThatMeetsAHitRecordImpactsAtOnce) {
  ASSERT_EQ(Load(kMine), 0);
  dwNode* tank = Target("tank", {500, 2, -520});
  ASSERT_NE(Throw({500, 3, -500}, {0, 0, -1}), nullptr);
  Tick(10);
  EXPECT_EQ(Hits()[tank].hits, 1);
}

TEST_F(Mines, OnlyANetworkGameMineBlowsUpWhenItsTimeIsUp) {
  for (int network : {0, 1}) {
    ASSERT_EQ(Load(kMine, "VERSION 2", network), 0);
    Ground(world, 500, -500);
    g_qUtlClock.realTotal = 1000.0f;
    qWepProjectile* p = Throw();
    ASSERT_TRUE(Settles(p)) << network;
    const uint32_t pool = Free();
    g_qUtlClock.realTotal += 119.0f;
    Tick(2);
    EXPECT_EQ(Free(), pool) << network;
    g_qUtlClock.realTotal += 2.0f;
    Tick(2);
    EXPECT_EQ(Free(), pool + network) << "network " << network;
    qWepUnload();
  }
  g_qUtlClock.realTotal = 0.0f;
}

TEST_F(Mines, ARemoteDetonationMineNeverGoesOffByItself) {
  ASSERT_EQ(Load("wep_16 (FIRE_RATE 1 VELOCITY 20 GRAVITY 10 RANGE 200 DAMAGE 30 IMPACT_PROXIMITY 15 MINE 1 "
                 "REMOTE_DETONATE 1)"),
            0);
  Ground(world, 500, -500);
  const qVec3 at{500, 5, -500}, dir{0, -0.5f, -1};
  qWepProjectile* p = qWepFire(qWepFind("wep_16"), nullptr, nullptr, &at, &dir, nullptr, 0, nullptr);
  ASSERT_TRUE(Settles(p));
  dwNode* truck = Target("truck", {p->position.x + 5, 2, p->position.z});
  Tick(20);
  EXPECT_EQ(Hits()[truck].hits, 0);
  EXPECT_EQ(p->speed, 0.0f);
}

class Beams : public Weapons {};

TEST_F(Beams, ABeamGrowsTowardItsRangeAndBurnsWhatItMeets) {
  // BEAM's first value: a tenth of a second to close most of the gap.
  ASSERT_EQ(Load("wep_17 (BEAM (0.1 2 0) RANGE 300 DAMAGE 10)"), 0);
  qWepDefinition* d = qWepFind("wep_17");
  EXPECT_EQ(qWepFire(d, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), nullptr) << "no pool shots";
  dwNode* wall = Target("wall", {500, 10, -780});
  const qVec3 start{500, 10, -500}, dir{0, 0, -1};
  qWepBeam* beam = qWepBeamStart(d, nullptr, nullptr, &start, &dir, 1.0f);
  ASSERT_NE(beam, nullptr);
  qWepTick(0.05f);
  EXPECT_EQ(Hits()[wall].hits, 0) << "the first tick's beam reaches half way";
  Tick(40);
  EXPECT_GT(Hits()[wall].hits, 30) << "held on the wall it burns every tick";
  // At 278 units out the falloff by distance is below its floor of a quarter.
  const float falloff = std::max((std::cos(3.14159265f * 278.0f / 300.0f) + 1.0f) * 0.5f, 0.25f);
  const Received before = Hits()[wall];
  qWepTick(0.05f);
  EXPECT_NEAR(Hits()[wall].damage - before.damage, 10.0f * 0.05f * falloff, 1e-3f);
  qWepBeamStop(beam);
  Tick(5);
  EXPECT_EQ(Hits()[wall].hits, before.hits + 1);
}

TEST_F(Beams, AMultiTargetBeamChainsThroughItsTargetsAndStopsAtTheFirstHit) {
  ASSERT_EQ(Load("wep_18 (BEAM (0.1 1 0) MULTI_TARGET 1 RANGE 400 DAMAGE 100)"), 0);
  dwNode* first = Target("first", {560, 10, -560});
  dwNode* second = Target("second", {620, 10, -620});
  const qVec3 start{500, 10, -500}, dir{0.7071f, 0, -0.7071f};
  // Named farthest first: the chain still meets the nearer one first.
  const qVec3 points[2] = {{620, 10, -620}, {560, 10, -560}};
  const int count = 2;
  qWepBeam* beam = qWepBeamStart(qWepFind("wep_18"), nullptr, nullptr, &start, &dir, 2.0f);
  ASSERT_NE(beam, nullptr);
  qWepBeamSetTargets(beam, points, &count);
  Tick(10);
  EXPECT_EQ(Hits()[first].hits, 10);
  EXPECT_EQ(Hits()[second].hits, 0);
  EXPECT_GT(Hits()[first].damage, 0.0f);
  EXPECT_LE(Hits()[first].damage, 10 * 100.0f * 2.0f * 0.05f * 0.25f + 1e-3f) << "at most a quarter of the full dose";
}

TEST_F(Beams, ADesignatorStrikesWhereItHasHeldLongEnough) {
  // DESIGNATE's sixth value: the seconds it must hold.
  ASSERT_EQ(Load("wep_19 (BEAM (0.05 1 0) RANGE 300 DAMAGE 40 DESIGNATE (1 1 1 1 1 0.5))"), 0);
  dwNode* bunker = Target("bunker", {500, 10, -600});
  const qVec3 start{500, 10, -500}, dir{0, 0, -1};
  ASSERT_NE(qWepBeamStart(qWepFind("wep_19"), nullptr, nullptr, &start, &dir, 1.0f), nullptr);
  Tick(8);
  EXPECT_EQ(Hits()[bunker].hits, 0) << "held for 0.4 s";
  Tick(4);
  EXPECT_EQ(Hits()[bunker].hits, 1) << "the strike, once";
  EXPECT_FLOAT_EQ(Hits()[bunker].damage, 40.0f);
}

}  // namespace

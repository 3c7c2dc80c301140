// Projectiles in flight: shells that hit what is in their path and not their
// shooter, blasts whose damage arrives at the next tick, guided shots that
// turn at their rate, and pool entries that always come back.
#include <cmath>

#include "weapon_fixture.h"

namespace {
using namespace weptest;

// Unit length, so a shot's VELOCITY is its speed along -z and distances can be read straight off
// z.
const qVec3 kNorth{0, 0, -1};

class Flight : public Weapons {
protected:
  // Fires with no shooter velocity. Returns null when the shot is refused, for example because the
  // pool is empty.
  qWepProjectile* Fire(const char* weapon, qVec3 at, qVec3 dir = kNorth, dwNode* owner = nullptr) {
    return qWepFire(qWepFind(weapon), owner, nullptr, &at, &dir, nullptr, 0, nullptr);
  }
};

TEST_F(Flight, AShellHitsTheFirstTargetInItsPathAndNotItsShooter) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10 VELOCITY 200 RANGE 600 DAMAGE 2)"), 0);
  // The shell starts inside this box, so it would meet its shooter first if owners were not left
  // out.
  dwNode* shooter = Target("shooter", {500, 10, -500});
  dwNode* near = Target("near", {500, 10, -700});
  dwNode* far = Target("far", {500, 10, -800});
  uint32_t pool = Free();
  // Set before firing, as it applies to the next shot: 2 x 1.5 gives the 3.0 expected below.
  qWepSetNextShotDamageScale(1.5f);
  ASSERT_NE(Fire("wep_00", {500, 10, -500}, kNorth, shooter), nullptr);
  EXPECT_EQ(Free(), pool - 1);
  // Twenty ticks of 0.05 s carry the shell 200 units, just enough for the 198 to the near target's
  // face.
  Tick(20);
  EXPECT_EQ(Hits()[shooter].hits, 0) << "a shot never hits its owner";
  EXPECT_EQ(Hits()[near].hits, 1);
  EXPECT_FLOAT_EQ(Hits()[near].damage, 3.0f) << "DAMAGE x the next-shot scale";
  EXPECT_EQ(Hits()[far].hits, 0);
  EXPECT_EQ(qWepLastHitOwner(), shooter);
  // The target is centred on z -700 and reaches 2 units each way, so its near face is at -698.
  EXPECT_NEAR(qWepLastHitInfo()->point.z, -698.0f, 1e-3f) << "the face the shell met";
  EXPECT_EQ(Free(), pool) << "the shell's entry is back in the pool";

  // The scale applied once: the next shot does plain damage.
  ASSERT_NE(Fire("wep_00", {500, 10, -500}, kNorth, shooter), nullptr);
  Tick(20);
  // The total adds up over both shots: 3.0 scaled plus 2.0 plain.
  EXPECT_FLOAT_EQ(Hits()[near].damage, 5.0f);
}

// The jet's first burst on the runway's centre line runs along the edge
// between two ground tiles: the rounds still land on them.
TEST_F(Flight, AShellFlownAlongTheEdgeOfTwoGroundTilesLandsOnThem) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10 VELOCITY 200 RANGE 600)"), 0);
  dwNode* west = Target("west", {450, 0, -650});
  dwNode* east = Target("east", {550, 0, -650});
  // The small target boxes become flat tiles 100 units wide: west covers x 400 to 500, east 500 to
  // 600, and both z -700 to -600. The hit records from Target stay on the nodes.
  for (dwNode* tile : {west, east}) dwNodeSetModel(tile, BoxModel({-50, 0, -50}, {50, 0, 50}));
  dwNodeUpdateQueued();
  // Falling 1 unit for every 10 forward from y 10, the shell reaches y 0 at z -600, with x 500
  // exactly on the border of both tiles.
  ASSERT_NE(Fire("wep_00", {500, 10, -500}, {0, -0.1f, -1}), nullptr);
  Tick(20);
  // Either tile may take the round, so the sum is checked: 0 would be a shell lost in the gap and
  // 2 a double hit.
  EXPECT_EQ(Hits()[west].hits + Hits()[east].hits, 1);
}

// A shell keeps the motion of the aircraft that fired it all the way: the
// guns' aim reckons with it.
TEST_F(Flight, AShellKeepsItsShootersMotion) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10 VELOCITY 200 RANGE 600)"), 0);
  dwNode* ahead = Target("ahead", {500, 10, -700});
  dwNode* drifted = Target("drifted", {520, 10, -700});
  const qVec3 at{500, 10, -500}, shooter{20, 0, 0};
  // The shooter's velocity is passed apart from the direction. After 198 units at 200 a second the
  // shell has drifted 0.99 x 20 = 19.8 sideways, to x 519.8: inside the box around 520 and clear
  // of the one around 500.
  qWepProjectile* p = qWepFire(qWepFind("wep_00"), nullptr, nullptr, &at, &kNorth, &shooter, 0, nullptr);
  ASSERT_NE(p, nullptr);
  // The velocity is read after two ticks, while the shell is still in the air and its entry is
  // still its own.
  Tick(2);
  EXPECT_FLOAT_EQ(p->velocity.x, 20.0f);
  Tick(20);
  EXPECT_EQ(Hits()[ahead].hits, 0);
  EXPECT_EQ(Hits()[drifted].hits, 1) << "a second out, 20 units to the side";
}

TEST_F(Flight, AShotThatUsesUpItsRangeEndsWithoutAHit) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10 VELOCITY 100 RANGE 150)"), 0);
  dwNode* beyond = Target("beyond", {500, 10, -700});
  ASSERT_NE(Fire("wep_00", {500, 10, -500}), nullptr);
  // Two ticks of 1 s at 100 would cover 200 units and reach the target's face 198 away; the range
  // of 150 is what stops the shot.
  Tick(2, 1.0f);
  EXPECT_EQ(Hits()[beyond].hits, 0);
  qWepStats s;
  qWepGetStats(&s);
  EXPECT_EQ(s.live, 0u);
  // Live and free are both checked, so an entry that left flight without returning to the pool
  // would show.
  EXPECT_EQ(s.free, s.poolSize);
}

TEST_F(Flight, GuidedShotsAtTheEndOfTheirRangeExplodeUnlessTheyExpire) {
  const struct {
    const char* weapon;
    int hits;
  } cases[] = {{"wep_10", 1}, {"wep_11", 0}};
  // The two weapons differ only in EXPIRES. With a TURN_RATE of 0 they fly straight on and end
  // near (500, 10, -600), 20 units from the target aside and inside the blast's 30.
  ASSERT_EQ(Load("wep_10 (FIRE_RATE 1 VELOCITY 100 RANGE 100 LOCK_ON 0 TURN_RATE 0 IMPACT_PROXIMITY 30 DAMAGE 4)"
                 " wep_11 (FIRE_RATE 1 VELOCITY 100 RANGE 100 LOCK_ON 0 TURN_RATE 0 IMPACT_PROXIMITY 30 DAMAGE 4"
                 " EXPIRES 1)"),
            0);
  dwNode* aside = Target("aside", {520, 10, -600});
  const qVec3 target{600, 10, -600};
  // The record is a pair of pointers, to the position and to the velocity; null stands for no
  // velocity.
  const qVec3* record[2] = {&target, nullptr};
  for (const auto& c : cases) {
    // Both cases share one target, so the first blast must not count for the second.
    Hits().clear();
    int count = 1;
    qWepSetLockContext(&count, record);
    qWepProjectile* p = Fire(c.weapon, {500, 10, -500});
    ASSERT_NE(p, nullptr);
    // The shot holds the caller's own pointer, so the position must stay alive as long as the shot
    // can read it.
    EXPECT_EQ(p->targetPosition, &target);
    // At 100 a second the range is used up after about 1 s. Six ticks make 1.8 s, which leaves
    // time for the tick that delivers the damage.
    Tick(6, 0.3f);
    EXPECT_EQ(Hits()[aside].hits, c.hits) << c.weapon << ": the blast arrives a tick after the detonation";
  }
}

TEST_F(Flight, AGuidedMissileTurnsAtItsRateEvenWithTheTargetBehindIt) {
  ASSERT_EQ(Load("wep_12 (FIRE_RATE 1 VELOCITY 100 RANGE 5000 LOCK_ON 0 TURN_RATE 1.0)"), 0);
  const qVec3 target{500, 10, 0};   // straight behind the shot
  const qVec3* record[2] = {&target, nullptr};
  int count = 1;
  qWepSetLockContext(&count, record);
  qWepProjectile* p = Fire("wep_12", {500, 10, -500});
  ASSERT_NE(p, nullptr);
  qWepTick(0.1f);
  // Blend time 0: full authority at once and no division by it.
  float turned = std::acos(-p->direction.z);
  // The shot began along -z, so the arc cosine of -z is the angle turned: 1.0 a second x 0.1 s =
  // 0.1.
  EXPECT_NEAR(turned, 0.1f, 1e-4f) << "one turn step, as if the target were 90 degrees off";
  // Turning costs speed: 100 x (0.8 + 0.2 x 0.995) is about 99.9.
  EXPECT_NEAR(p->speed, 100.0f * (0.8f + 0.2f * std::cos(0.1f)), 1e-3f);
  EXPECT_TRUE(std::isfinite(p->velocity.x) && std::isfinite(p->velocity.z));
  // Clears the pointer in the shot still in flight, which would otherwise outlive the local it
  // points at.
  qWepForgetTarget(&target, nullptr);
  EXPECT_EQ(p->targetPosition, nullptr);
}

TEST_F(Flight, ATetheredShotThatLosesTheGroundGivesItsEntryBack) {
  ASSERT_EQ(Load("wep_13 (FIRE_RATE 1 VELOCITY 50 RANGE 2000 LOCK_ON 0.5 TETHER_GUIDED 1)"), 0);
  const qVec3 target{500, 0, -900};
  const qVec3* record[2] = {&target, nullptr};
  int count = 1;
  qWepSetLockContext(&count, record);
  uint32_t pool = Free();
  // Nothing was added to the world, so the tether finds no ground below the shot.
  ASSERT_NE(Fire("wep_13", {500, 10, -500}), nullptr);
  qWepTick(0.05f);
  EXPECT_EQ(Free(), pool) << "no ground under the world: the shot ends and its entry returns";
}

TEST_F(Flight, BlastDamageWaitsForTheNextTickAndNoneIsLost) {
  // Two blasts in one tick over 20 targets each: more than the 32 the queue holds.
  ASSERT_EQ(Load("wep_20 (FIRE_RATE 10 VELOCITY 100 RANGE 500 IMPACT_PROXIMITY 40 DAMAGE 1)"), 0);
  // Hides the fixture's member of the same name. Target still fills that one, so TearDown detaches
  // these nodes too.
  std::vector<dwNode*> targets;
  for (int i = 0; i < 20; ++i) {
    std::string name = "t" + std::to_string(i);
    // Four rows of five behind the wall, x 490 to 510 and z -570 to -585. The farthest centre is
    // about 29 units from the wall's face, inside the blast radius of 40.
    targets.push_back(Target(name.c_str(), {490.0f + (i % 5) * 5.0f, 10, -570.0f - (i / 5) * 5.0f}));
  }
  dwNode* wall = Target("wall", {500, 10, -560});
  ASSERT_NE(Fire("wep_20", {500, 10, -500}), nullptr);
  ASSERT_NE(Fire("wep_20", {500, 10, -500}), nullptr);
  // One long tick takes both shots to the wall, 58 units away, so both blasts meet the same queue.
  qWepTick(1.0f);
  EXPECT_EQ(Hits()[wall].hits, 2) << "the direct hits land at once";
  // Counted before the next tick, so these are the hits that did not wait: 40 in all less the 32
  // queued leaves 8.
  int early = 0;
  for (dwNode* t : targets) early += Hits()[t].hits;
  qWepTick(0.05f);
  int total = 0;
  for (dwNode* t : targets) {
    EXPECT_EQ(Hits()[t].hits, 2) << t->desc;
    total += Hits()[t].hits;
  }
  EXPECT_EQ(total, 40);
  EXPECT_EQ(early, 40 - QWEP_DAMAGE_QUEUE) << "what the queue cannot hold goes out at once";
  EXPECT_EQ(Hits()[wall].hits, 2) << "the blast leaves out the node it hit directly";
}

TEST_F(Flight, ADetonationAtAPointHitsTheGroundAndTheObjectsAround) {
  ASSERT_EQ(Load("wep_21 (FIRE_RATE 1 IMPACT_PROXIMITY 30 DAMAGE 10)"), 0);
  // Built without a hit record, so the ground can stop the blast but adds nothing to the hits.
  dwNode* ground = BoxedObject("ground", {-400, -1, -400}, {400, 0, 400});
  dwObject3DTranslate(ground, 500, 0, -500);
  dwNodeSetIntersectBBox(ground, 1);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, ground);
  dwNodeUpdateQueued();
  dwNode* hut = Target("hut", {510, 2, -500});
  const qVec3 air{500, 50, -500}, low{500, 0.5f, -500};
  EXPECT_EQ(qWepDetonateAt(qWepFind("wep_21"), &air), 0) << "too high above the ground";
  EXPECT_EQ(qWepDetonateAt(qWepFind("wep_21"), &low), 1);
  EXPECT_EQ(qWepDetonateAt(nullptr, &low), 0);
  // The damage arrives here. One hit in all shows that the refused detonations at the high point
  // and with no weapon queued nothing.
  qWepTick(0.05f);
  EXPECT_EQ(Hits()[hut].hits, 1);
  EXPECT_GT(Hits()[hut].damage, 0.0f);
  // DAMAGE is the most a blast gives; the hut stands off its centre and may get less.
  EXPECT_LE(Hits()[hut].damage, 10.0f);
}

TEST_F(Flight, ClearingEveryProjectileReturnsThePool) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 20 VELOCITY 100 RANGE 1000)"), 0);
  uint32_t pool = Free();
  // No tick runs while firing, so no shot can end and give its entry back, and the count must
  // match the free entries exactly.
  int fired = 0;
  while (Fire("wep_00", {500, 10, -500})) ++fired;
  EXPECT_EQ(static_cast<uint32_t>(fired), pool) << "an empty pool refuses the shot";
  qWepClearAll();
  EXPECT_EQ(Free(), pool);
}

}  // namespace

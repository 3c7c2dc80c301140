// The weapon definitions of a mission: what the file gives, the defaults,
// the definitions refused with a report naming the file and the weapon, and
// the projectile pool sized from what can be in flight.
#include "weapon_fixture.h"

namespace {
using namespace weptest;
using scene_test::Traced;

// The first header misspells the key, so no version is found at all; the second has the key with
// the wrong number. Either way Load gives -1 and leaves no definitions and no pool.
TEST_F(Weapons, BadFilesAreRefusedWithTheirReason) {
  const struct {
    const char* header;
    const char* report;
  } cases[] = {
      {"VERSIONS 2", "weapons.qrd: No QWEP version found"},
      {"VERSION 3", "weapons.qrd: Incorrect QWEP version (found 3, wanted 2)"},
  };
  for (const auto& c : cases) {
    // Traces pile up, so without this an earlier case's report could satisfy a later check.
    scene_test::Traces().clear();
    EXPECT_EQ(Load("wep_00 (FIRE_RATE 10)", c.header), -1) << c.header;
    EXPECT_TRUE(Traced(c.report)) << c.header;
    EXPECT_EQ(qWepDefinitionCount(), 0);
    EXPECT_EQ(Free(), 0u);
  }
  // With the archives gone the file cannot be found. The call goes straight to qWepLoad because
  // the Load helper would write and add a new archive.
  qRdrDropArchives(1);
  EXPECT_EQ(qWepLoad(world, "weapons.qrd", 0, nullptr), -1);
  EXPECT_TRUE(Traced("Failed to read weapons.qrd"));
}

TEST_F(Weapons, DefinitionsThatBreakTheRulesAreLeftOutAndNamed) {
  // Load still returns 0: a bad definition is skipped without failing the file. Each of the first
  // five blocks breaks one rule, and the last is sound.
  ASSERT_EQ(Load("wep_01 (VELOCITY 100)"
                 " wep_02 (FIRE_RATE 2 VELOCITY 0)"
                 " wep_03 (FIRE_RATE 2 GRAVITY -9.8)"
                 " wep_31 (FIRE_RATE 2)"
                 " wep_04 (FIRE_RATE 0)"
                 " wep_05 (FIRE_RATE 2)"),
            0);
  const struct {
    const char* weapon;
    const char* why;
  } refused[] = {{"wep_01", "no positive FIRE_RATE"},
                 {"wep_02", "VELOCITY 0 or less"},
                 {"wep_03", "a negative GRAVITY"},
                 {"wep_31", "a slot beyond the 30 weapon slots"},
                 {"wep_04", "no positive FIRE_RATE"}};
  for (const auto& r : refused) {
    // The report must name the file, the weapon and the reason, so the whole sentence is matched.
    EXPECT_TRUE(Traced(std::string("weapons.qrd: weapon ") + r.weapon + " refused: " + r.why)) << r.weapon;
    EXPECT_EQ(qWepFind(r.weapon), nullptr) << r.weapon;
  }
  ASSERT_EQ(qWepDefinitionCount(), 1);
  // Indices go to accepted definitions only, so the last of the six blocks becomes number 0 with
  // no gaps.
  EXPECT_EQ(qWepFind("wep_05")->index, 0);
}

TEST_F(Weapons, DefaultsFlagsAndTheGravitySpeed) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10)"
                 " wep_25 (NAME \"Cluster\" FIRE_RATE 1 GRAVITY 10 RANGE 500 IMPACT_PROXIMITY 20 CRATER (1 4 9))"
                 " wep_06 (FIRE_RATE 1 LOCK_ON 0.5 LOCK_ON_LEAD 0.4 EXPIRES 1 TETHER_GUIDED 0)"
                 " wep_07 (FIRE_RATE 1 LOCK_ON_LEAD (2 1) HEAT (1 2 3 4 5 6) DESIGNATE (1 2 3 4 5 36))"),
            0);
  qWepDefinition* cannon = qWepFind("wep_00");
  ASSERT_NE(cannon, nullptr);
  // Only FIRE_RATE was given, so these values are the defaults. The interval is its inverse: 1 /
  // 10 = 0.1.
  EXPECT_FLOAT_EQ(cannon->range, 500.0f);
  EXPECT_FLOAT_EQ(cannon->velocity, 120.0f);
  EXPECT_FLOAT_EQ(cannon->damage, 0.1f);
  EXPECT_FLOAT_EQ(cannon->ammoLimit, 50.0f);
  EXPECT_FLOAT_EQ(cannon->fireInterval, 0.1f);

  qWepDefinition* bomb = qWepFind("wep_25");
  ASSERT_NE(bomb, nullptr);
  EXPECT_STREQ(bomb->displayName, "Cluster");
  EXPECT_NEAR(bomb->velocity, 100.0f, 4.0f) << "the fast root of 2 x 10 x 500";
  // The exact root is 100, and the fast one may come out above it but not below.
  EXPECT_GE(bomb->velocity, 100.0f);
  // Uses the default velocity of 120, not the 100 worked out from the gravity: 14400 / 20 = 720.
  EXPECT_FLOAT_EQ(bomb->verticalReach, 120.0f * 120.0f / 20.0f);
  EXPECT_TRUE(bomb->flags & qWepFlag::crater);
  EXPECT_EQ(bomb->terrainFeatureMin, 4);
  // The span is the difference of CRATER's last two values, 9 - 4.
  EXPECT_EQ(bomb->terrainFeatureSpan, 5);
  EXPECT_FLOAT_EQ(bomb->blastRadiusSquared, 400.0f);
  EXPECT_EQ(qWepFind("WEP_25"), nullptr) << "names are case-sensitive";

  qWepDefinition* guided = qWepFind("wep_06");
  // TETHER_GUIDED 0 still sets its flag: the key being there is what counts, not its value.
  EXPECT_EQ(guided->flags & (qWepFlag::lock_on | qWepFlag::lock_on_lead | qWepFlag::expires | qWepFlag::tether_guided),
            qWepFlag::lock_on | qWepFlag::lock_on_lead | qWepFlag::expires | qWepFlag::tether_guided);
  EXPECT_EQ(guided->leadStart, 0.0f) << "a single LOCK_ON_LEAD value sets the flag only";
  EXPECT_EQ(guided->leadEnd, 0.0f);

  qWepDefinition* designator = qWepFind("wep_07");
  // LOCK_ON_LEAD (2 1) starts after it ends, so the start is brought down from 2 to 1.
  EXPECT_FLOAT_EQ(designator->leadStart, 1.0f) << "the start is limited to the end";
  // The block has both HEAT and DESIGNATE, and only the designate flag is left set.
  EXPECT_EQ(designator->flags & (qWepFlag::heat | qWepFlag::no_mark | qWepFlag::designate), qWepFlag::designate);
  // DESIGNATE's sixth value squared would give 1296 here.
  EXPECT_FLOAT_EQ(designator->detonationDistanceSquared, 36.0f);
  // The third value of the list sits at index 3, so index 0 is not the first value.
  EXPECT_FLOAT_EQ(designator->effectValues[3], 3.0f);
}

// The file's tree is freed once it is read: the texts must be the definition's own.
TEST_F(Weapons, TheTextsOutliveTheWeaponsFile) {
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10 DESC \"Six-barrel cannon\" MILITARY_NAME \"GUN\")"
                 " wep_01 (FIRE_RATE 1)"),
            0);
  const qWepDefinition* cannon = qWepFind("wep_00");
  ASSERT_NE(cannon, nullptr);
  EXPECT_EQ(cannon->description, "Six-barrel cannon");
  EXPECT_EQ(cannon->militaryName, "GUN");
  const qWepDefinition* plain = qWepFind("wep_01");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->description, "wep_01") << "without texts, the block name";
  EXPECT_EQ(plain->militaryName, "wep_01");
}

TEST_F(Weapons, ThePoolHoldsWhatCanBeInFlight) {
  // 500 / 120 / 0.1 = 41.6 -> 42; 1000 / 100 / 0.5 = 20 -> 21; a beam adds none.
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 10) wep_01 (FIRE_RATE 2 RANGE 1000 VELOCITY 100) wep_02 (BEAM (0.01 2 1))"), 0);
  qWepStats s;
  qWepGetStats(&s);
  EXPECT_EQ(s.poolSize, 63u);
  EXPECT_EQ(s.free, 63u);
  EXPECT_EQ(s.live, 0u);
  // The names count from 0, so 63 entries end at Projectile_62.
  EXPECT_NE(dwListFindNode(DW_LIST_ALL, "Projectile_62"), nullptr);
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "Projectile_63"), nullptr);
  qWepDefinition* beam = qWepFind("wep_02");
  // BEAM's values in order: 0.01 gives a velocity of 1 / 0.01 = 100 in place of the default 120, 2
  // is the width and 1 turns bouncing on.
  EXPECT_FLOAT_EQ(beam->velocity, 100.0f);
  EXPECT_FLOAT_EQ(beam->beamWidth, 2.0f);
  EXPECT_TRUE(beam->flags & qWepFlag::bounces);
  qVec3 at{0, 0, 0}, dir{0, 0, -1};
  // Refused although all 63 entries are free: beams are started through qWepBeamStart.
  EXPECT_EQ(qWepFire(beam, nullptr, nullptr, &at, &dir, nullptr, 0, nullptr), nullptr);
  int before = dwNodesUsed();
  // TearDown unloads again, so a second unload must do no harm.
  qWepUnload();
  // Strictly less than before - 63 means at least 64 nodes went: the 63 projectiles and one more.
  EXPECT_LT(dwNodesUsed(), before - 63) << "the pool's nodes and the tick node go with the unload";
}

TEST_F(Weapons, AFileThatAsksForMoreProjectilesThanThePoolHoldsIsCut) {
  // Each weapon's share is cut to the pool's most; the pool to half the free
  // nodes of this small scene, which has fewer than 2048.
  const uint32_t room = static_cast<uint32_t>(dwNodeArraySize() - dwNodesUsed() - 1) / 2;
  // Each weapon alone would want 100000 / 1 / 0.001, a hundred million shots in flight.
  ASSERT_EQ(Load("wep_00 (FIRE_RATE 1000 VELOCITY 1 RANGE 100000) wep_01 (FIRE_RATE 1000 VELOCITY 1 RANGE 100000)"), 0);
  qWepStats s;
  qWepGetStats(&s);
  EXPECT_EQ(s.poolSize, room);
  // The number reported is the demand after the first cut, not the hundreds of millions in the
  // file.
  EXPECT_TRUE(Traced("weapons.qrd: the weapons ask for 2048 projectiles in flight; the pool holds " +
                     std::to_string(room)));
  qVec3 at{500, 10, -500}, dir{0, 0, -1};
  // A pool that was cut still serves shots.
  EXPECT_NE(qWepFire(qWepFind("wep_00"), nullptr, nullptr, &at, &dir, nullptr, 0, nullptr), nullptr);
}

TEST_F(Weapons, HitRecordsSpreadToDescendantsWithoutOne) {
  dwNode* parent = BoxedObject("parent", {-1, -1, -1}, {1, 1, 1});
  dwNode* child = BoxedObject("child", {-1, -1, -1}, {1, 1, 1});
  dwNode* marked = BoxedObject("marked", {-1, -1, -1}, {1, 1, 1});
  dwObject3DAddChild(parent, child);
  dwObject3DAddChild(parent, marked);
  // The owners here are plain ints used for their addresses, to tell one record from another.
  int other = 0;
  // Attached before the parent's handler, so that one finds a record already in place here and has
  // to leave it alone.
  qWepAttachHitHandler(&other, marked, RecordHit);
  void* markedRecord = marked->hitRecord;
  int owner = 0;
  qWepAttachHitHandler(&owner, parent, RecordHit);
  ASSERT_NE(parent->hitRecord, nullptr);
  EXPECT_EQ(child->hitRecord, parent->hitRecord);
  EXPECT_EQ(marked->hitRecord, markedRecord) << "a node with its own record keeps it";
  EXPECT_TRUE(parent->flags & dwFlag::proximity);
  int second = 0;
  // Attaching again to a node that has a record leaves the first owner in place.
  qWepAttachHitHandler(&second, parent, RecordHit);
  EXPECT_EQ(static_cast<qWepHitRecord*>(parent->hitRecord)->owner, &owner) << "the first callback stays";

  float health = 0.5f;
  // Attached through the parent but read through the child below: both point at one record, so the
  // change shows in each.
  qWepAttachDamageObject(&health, parent, [](void* object, float) { return *static_cast<float*>(object); });
  EXPECT_EQ(static_cast<qWepHitRecord*>(child->hitRecord)->damageObject, &health);

  // Takes the shared record off the child as well, while the record of the marked node stays.
  EXPECT_EQ(qWepDetachHitHandler(parent), 0);
  EXPECT_EQ(parent->hitRecord, nullptr);
  EXPECT_EQ(child->hitRecord, nullptr);
  EXPECT_EQ(marked->hitRecord, markedRecord);
  EXPECT_FALSE(parent->flags & dwFlag::proximity);
  EXPECT_EQ(qWepDetachHitHandler(child), 0) << "a node without a record";
  // This node was not made by Target, so TearDown does not know it and its record has to be given
  // back here.
  qWepDetachHitHandler(marked);
}

}  // namespace

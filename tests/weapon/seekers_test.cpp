// Missile seekers: the seeker each shot gets, the geometry of a decoy's lure,
// a missile that guides to its target and kills it, a flare released in time
// that makes a missile miss, the reuse of a freed decoy record, and the
// player's launch warning.
#include <gtest/gtest.h>

#include <string>

#include "seeker_fixture.h"

namespace {
using seektest::Seekers;

TEST_F(Seekers, EachShotGetsTheSeekerOfItsWeaponAndShooter) {
  const struct {
    const char* weapon;
    int type;
    void (*seeker)(qWepProjectile*);
  } cases[] = {
      {"wep_04", 0, MissileHeatSeeker0},  {"wep_04", 1, MissileHeatSeeker1},  {"wep_10", 2, MissileHeatSeeker2},
      {"wep_05", 0, MissileRadarSeeker0}, {"wep_11", 1, MissileRadarSeeker1}, {"wep_05", 2, MissileRadarSeeker2},
      {"wep_04", 3, nullptr},             {"wep_05", 3, nullptr},             {"wep_00", 2, nullptr},
      {"wep_06", 2, nullptr},
  };
  for (const auto& c : cases) {
    qWepProjectile p{};
    p.seeker = MissileHeatSeeker0;
    p.decoy = 0x1234;
    MissileSetSeeker(c.type, qWepFind(c.weapon), &p);
    EXPECT_EQ(p.seeker, c.seeker) << c.weapon << " type " << c.type;
    EXPECT_EQ(p.decoy, 0u) << "a new shot starts unlured: " << c.weapon;
  }
  CVehicle* player = Aircraft("f18", {1000, 100, -600}, 0.0f, VEH_STATE_PLAYER, 1);
  CVehicle* ally = Aircraft("wingman", {1100, 100, -600}, 0.0f, VEH_STATE_AI, 1);
  CVehicle* enemy = Aircraft("fencer", {1200, 100, -600}, 0.0f, VEH_STATE_AI, 2);
  EXPECT_EQ(MissileSeekerType(player), 2);
  EXPECT_EQ(MissileSeekerType(ally), 1);
  EXPECT_EQ(MissileSeekerType(enemy), 0);
}

TEST_F(Seekers, ADecoyLuresOnlyAMissileOfItsKindWhoseTargetItLiesNear) {
  dwNode* shooter = dwObject3DNew();
  dwNode* other = dwObject3DNew();
  const qVec3 target{0, 100, -1000};
  const struct {
    const char* what;
    int kind;
    dwNode* owner;
    qVec3 at;
    float lureRadiusSquared;
    bool lured;
  } cases[] = {
      {"a flare beside the target", DECOY_FLARE, other, {0, 100, -990}, 16900.0f, true},
      {"chaff against a heat seeker", DECOY_CHAFF, other, {0, 100, -990}, 16900.0f, false},
      {"the shooter's own flare", DECOY_FLARE, shooter, {0, 100, -990}, 16900.0f, false},
      {"a flare beyond the lure radius", DECOY_FLARE, other, {0, 100, -860}, 16900.0f, false},
      {"the same flare on the easy skill", DECOY_FLARE, other, {0, 100, -860}, 250000.0f, true},
      {"a flare behind the target", DECOY_FLARE, other, {0, 100, -1050}, 16900.0f, false},
  };
  for (const auto& c : cases) {
    DecoySystemFree();
    DecoySystemInit();
    qWepProjectile p{};
    p.owner = shooter;
    p.position = {0, 100, 0};
    p.targetPosition = &target;
    const uint32_t handle = DecoyAdd(c.owner, c.kind, c.at, 4.0f, c.lureRadiusSquared);
    ASSERT_NE(handle, 0u);
    MissileSeekDecoy(&p, DECOY_FLARE);
    const CDecoy* d = DecoyFind(handle);
    if (c.lured) {
      EXPECT_EQ(p.targetPosition, &d->position) << c.what;
      ASSERT_NE(p.targetVelocity, nullptr) << c.what;
      EXPECT_EQ(qVecLength(*p.targetVelocity), 0.0f) << c.what;
      EXPECT_EQ(p.decoy, handle) << c.what;
    } else {
      EXPECT_EQ(p.targetPosition, &target) << c.what;
      EXPECT_EQ(p.decoy, 0u) << c.what;
    }
  }
  dwNodeDelete(shooter);
  dwNodeDelete(other);
}

TEST_F(Seekers, ARadarMissileGuidesToItsLockedTargetAndKillsIt) {
  CVehicle* player = Aircraft("f18", {1000, 200, -600}, 20.0f, VEH_STATE_PLAYER, 1);
  // Ahead and well off the nose, crossing: the missile has to turn and lead.
  CVehicle* enemy = Aircraft("fencer", {1400, 220, -1400}, 25.0f, VEH_STATE_AI, 2);
  enemy->velocity = {-25, 0, 0};
  qWepProjectile* missile = FireAt("wep_05", player, enemy);
  ASSERT_NE(missile, nullptr);
  missile->direction = {0, 0, -1};   // launched along the nose
  bool tracked = false;
  for (int i = 0; i < 300 && enemy->state != VEH_STATE_DEAD; ++i) {
    Frame({player, enemy});
    if (MissileTrackedCount() == 1) {
      const CTrackedMissile& t = *MissileTracked(0);
      tracked = tracked || (t.radar == 1 && t.kind == DECOY_CHAFF && t.seekerType == 2 && t.target == &enemy->position);
    }
  }
  EXPECT_TRUE(tracked) << "the seeker saw its missile every frame";
  EXPECT_EQ(enemy->state, VEH_STATE_DEAD);
  EXPECT_FALSE(InFlight(missile));
  EXPECT_FLOAT_EQ(player->health, player->maxHealth);
}

// An enemy's heat seeker fired from behind at the player: without a flare it
// hits him, with a flare released as it closes it goes for the flare and
// bursts behind him, out of reach.
TEST_F(Seekers, AFlareReleasedInTimeMakesAHeatSeekerMiss) {
  for (const bool flare : {false, true}) {
    CVehicle* player = Aircraft("f18", {1000, 300, -1000}, 25.0f, VEH_STATE_PLAYER, 1);
    CVehicle* enemy = Aircraft("fencer", {1000, 300, -400}, 25.0f, VEH_STATE_AI, 2);
    const int flares = player->flareCount;
    qWepProjectile* missile = FireAt("wep_10", enemy, player);
    ASSERT_NE(missile, nullptr);
    bool released = false;
    for (int i = 0; i < 150 && InFlight(missile); ++i) {
      if (flare && !released && qVecDistSq(&missile->position, &player->position) < 250.0f * 250.0f) {
        VehReleaseCountermeasure(player, DECOY_FLARE);
        released = true;
      }
      Frame({player, enemy});
    }
    EXPECT_FALSE(InFlight(missile)) << "flare " << flare;
    Frame({player, enemy});   // the blast's damage reaches what it found
    if (flare) {
      EXPECT_TRUE(released);
      EXPECT_EQ(player->flareCount, flares - 1);
      EXPECT_FLOAT_EQ(player->health, player->maxHealth) << "the missile burst at the flare";
    } else {
      EXPECT_LT(player->health, player->maxHealth) << "the missile reached the player";
    }
    qWepClearAll();
    VehFreeLive();
  }
}

TEST_F(Seekers, AMissileLuredByABurntOutFlareFliesOnWithoutReacquiring) {
  CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  CVehicle* enemy = Aircraft("fencer", {1000, 300, -400}, 25.0f, VEH_STATE_AI, 2);
  // Far enough for the flare to burn out first: 1600 units at 420 a second.
  VehReleaseDecoy(player, DECOY_FLARE, 0.5f, 250000.0f);
  qWepProjectile* missile = FireAt("wep_10", enemy, player);
  ASSERT_NE(missile, nullptr);
  // The player flies on from the flare: it is nearer to the missile than he is.
  Frame({player, enemy});
  Frame({player, enemy});
  EXPECT_NE(missile->decoy, 0u);
  for (int i = 0; i < 60 && InFlight(missile); ++i) Frame({player, enemy});
  ASSERT_TRUE(InFlight(missile));
  EXPECT_EQ(DecoyCount(), 0);
  EXPECT_EQ(missile->targetPosition, nullptr);
  EXPECT_EQ(missile->decoy, 0u);
  const qVec3 heading = missile->direction;
  for (int i = 0; i < 10 && InFlight(missile); ++i) Frame({player, enemy});
  EXPECT_EQ(missile->targetPosition, nullptr) << "the player is not taken again";
  EXPECT_GT(qVecDot(heading, missile->direction), 0.9999f) << "straight on";
}

// The freed record of a decoy is taken by the next one: the missile that
// followed the old decoy must not follow the new one, although its target
// pointer now points at the new decoy's position.
TEST_F(Seekers, AFreedDecoyRecordTakenByANewDecoyIsNotTheOldDecoy) {
  dwNode* owner = dwObject3DNew();
  const qVec3 target{0, 100, -1000};
  qWepProjectile p{};
  p.position = {0, 100, 0};
  p.targetPosition = &target;
  const uint32_t first = DecoyAdd(owner, DECOY_FLARE, {0, 100, -995}, 1.0f, 16900.0f);
  MissileSeekDecoy(&p, DECOY_FLARE);
  ASSERT_EQ(p.decoy, first);
  const qVec3* followed = p.targetPosition;
  g_qUtlClock.gameTotal = 1.0f;
  DecoyExpireAll();
  EXPECT_EQ(DecoyFind(first), nullptr);
  const uint32_t second = DecoyAdd(owner, DECOY_FLARE, {0, 100, -10}, 4.0f, 16900.0f);
  ASSERT_NE(second, first);
  ASSERT_EQ(&DecoyFind(second)->position, followed) << "the same record, taken again";
  MissileSeekDecoy(&p, DECOY_FLARE);
  EXPECT_EQ(p.targetPosition, nullptr);
  EXPECT_EQ(p.targetVelocity, nullptr);
  EXPECT_EQ(p.decoy, 0u);
  dwNodeDelete(owner);
}

TEST_F(Seekers, MissilesAimedAtThePlayerGiveOneWarningAFrame) {
  CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  CVehicle* ally = Aircraft("wingman", {1200, 300, -2000}, 25.0f, VEH_STATE_AI, 1);
  CVehicle* enemy = Aircraft("fencer", {1000, 300, -400}, 25.0f, VEH_STATE_AI, 2);
  qWepProjectile* atAlly = FireAt("wep_10", enemy, ally);
  Frame({player, ally, enemy});
  EXPECT_EQ(MissileTrackedCount(), 1);
  EXPECT_EQ(MissileWarningGiven(), 0) << "a missile at another aircraft";
  ASSERT_NE(atAlly, nullptr);
  // One at the player's position, one at his aim point.
  qWepProjectile* first = FireAt("wep_10", enemy, player);
  qWepProjectile* second = FireAt("wep_11", enemy, player);
  ASSERT_NE(second, nullptr);
  second->targetPosition = &player->aimPoint;
  testing::internal::CaptureStdout();
  Frame({player, ally, enemy});
  Frame({player, ally, enemy});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(MissileTrackedCount(), 3);
  EXPECT_EQ(MissileWarningGiven(), 1);
  EXPECT_EQ(out.find("missile warning"), out.rfind("missile warning")) << "one warning for both, over two frames\n" << out;
  EXPECT_NE(out.find("missile warning"), std::string::npos) << out;
  player->state = VEH_STATE_DEAD;
  Frame({ally, enemy});
  EXPECT_EQ(MissileWarningGiven(), 0) << "no warning for a dead player";
  EXPECT_TRUE(InFlight(first));
}

TEST_F(Seekers, TheWingmansMissilesInFlightAreCountedEachFrame) {
  Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  CVehicle* wingman = Aircraft("wingman", {1200, 300, -2000}, 25.0f, VEH_STATE_AI, 1);
  CVehicle* enemy = Aircraft("fencer", {1000, 300, -400}, 25.0f, VEH_STATE_AI, 2);
  g_veh.wingman = wingman;
  FireAt("wep_04", wingman, enemy);
  FireAt("wep_05", wingman, enemy);
  FireAt("wep_10", enemy, wingman);
  for (int frame = 0; frame < 3; ++frame) {
    Frame({wingman, enemy});
    EXPECT_EQ(MissileWingmanCount(), 2) << "frame " << frame;
  }
  g_veh.wingman = nullptr;
}

// The scene's action lists run the frame: the decoy system's node forgets
// the last frame's missiles before the projectile tick sees them again.
TEST_F(Seekers, TheTrackedMissilesAreThoseOfTheFrameThatRan) {
  CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  CVehicle* enemy = Aircraft("fencer", {1000, 300, -400}, 25.0f, VEH_STATE_AI, 2);
  player->state = VEH_STATE_DEAD;   // out of the vehicle step: only the lists under test run
  enemy->state = VEH_STATE_DEAD;
  FireAt("wep_10", enemy, player);
  FireAt("wep_11", enemy, player);
  for (int frame = 0; frame < 3; ++frame) {
    dwNodeRunActionCallbacks();
    EXPECT_EQ(MissileTrackedCount(), 2) << "frame " << frame;
  }
  DecoySystemFree();
  EXPECT_EQ(MissileTrackedCount(), 0);
  dwNodeRunActionCallbacks();
  dwNodeRunActionCallbacks();
  EXPECT_EQ(MissileTrackedCount(), 4) << "without its node nothing forgets them";
  MissileTrackReset(nullptr);
}

}  // namespace

// The player's targets and the gun mounts: which vehicles are candidates,
// which of them the selected weapon can lock, how the current target is kept
// and cycled, and how a turret turns to its target point within its limits.
#include <gtest/gtest.h>

#include <cmath>

#include "armed_fixture.h"

namespace {
using namespace vehtest;

class Targets : public VehArmed {
protected:
  void SetUp() override {
    VehArmed::SetUp();
    jet = Flying("f18", {1000, 40, -600}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    jet->team = 1;
    VehLoadStation(jet, 2, 4, nullptr);   // heat seekers: air-to-air, lock range 1500
    VehLoadStation(jet, 3, 7, nullptr);   // bombs: air-to-ground, no lock range
    VehPickFirstWeapons(jet);
  }
  CVehicle* Hostile(const char* type, qVec3 p, int team = 2) {
    CVehicle* v = Place(type, p, 0.0f, VEH_STATE_AI);
    v->team = team;
    v->playerInSight = 1;
    return v;
  }
  static bool Listed(const CVehicle* v) {
    for (int i = 0; i < WpnCandidateCount(); ++i)
      if (WpnCandidate(i)->Is(v)) return true;
    return false;
  }
  CVehicle* jet = nullptr;
};

TEST_F(Targets, CandidatesAreHostileVehiclesWithin2000UnitsAcross) {
  CVehicle* nearHigh = Hostile("fencer", {1000 + 1999, 900, -600});
  CVehicle* far = Hostile("fencer", {1000 - 2001, 40, -600});
  CVehicle* friendly = Hostile("fencer", {1000, 40, -900}, 1);
  CVehicle* sideless = Hostile("fencer", {1000, 40, -950}, 0);
  CVehicle* hidden = Hostile("fencer", {1000, 40, -1000});
  hidden->untargetable = 1;
  CVehicle* dead = Hostile("fencer", {1000, 40, -1050});
  dead->state = VEH_STATE_DEAD;
  WpnUpdateTargets();
  EXPECT_TRUE(Listed(nearHigh)) << "high above, but within 2000 units across";
  EXPECT_FALSE(Listed(far));
  EXPECT_FALSE(Listed(friendly));
  EXPECT_FALSE(Listed(sideless));
  EXPECT_FALSE(Listed(hidden));
  EXPECT_FALSE(Listed(dead));
  EXPECT_FALSE(Listed(jet));
  EXPECT_EQ(WpnCandidateCount(), 1);
}

TEST_F(Targets, NoMoreThanSixtyCandidatesAreListed) {
  for (int i = 0; i < 61; ++i) Hostile("tank", {900.0f + 3.0f * i, 0.0f, -900});
  WpnUpdateTargets();
  EXPECT_EQ(WpnCandidateCount(), WPN_MAX_CANDIDATES);
}

TEST_F(Targets, TheSelectedWeaponLocksOnlyWhatItCan) {
  CVehicle* ahead = Hostile("fencer", {1000, 40, -1500});
  CVehicle* beyond = Hostile("fencer", {1000, 40, -2200});
  CVehicle* behind = Hostile("fencer", {1000, 40, -200});
  CVehicle* unseen = Hostile("fencer", {1010, 40, -1400});
  CVehicle* tank = Hostile("tank", {1000, 0, -1000});
  WpnUpdateTargets();
  unseen->playerInSight = 0;
  EXPECT_TRUE(WpnIsLockable(CTargetRef::Vehicle(ahead)));
  EXPECT_FALSE(WpnIsLockable(CTargetRef::Vehicle(beyond))) << "past the lock range";
  EXPECT_FALSE(WpnIsLockable(CTargetRef::Vehicle(behind))) << "outside the nose's cone";
  EXPECT_FALSE(WpnIsLockable(CTargetRef::Vehicle(unseen)));
  // An air-to-ground weapon without a lock range locks nothing.
  ASSERT_TRUE(VehSelectStation(jet, 1, 0));
  EXPECT_FALSE(WpnIsLockable(CTargetRef::Vehicle(tank)));
}

TEST_F(Targets, TheCurrentTargetStaysWhileLockableAndCyclingWraps) {
  CVehicle* a = Hostile("fencer", {1000, 40, -1500});
  CVehicle* b = Hostile("fencer", {1000, 40, -1000});
  WpnUpdateTargets();
  ASSERT_NE(WpnCurrentTarget(), nullptr);
  EXPECT_TRUE(WpnCurrentTarget()->Is(a)) << "the first lockable candidate";
  EXPECT_EQ(jet->targetPosition, &a->aimPoint) << "guided shots follow it";
  WpnUpdateTargets();
  EXPECT_TRUE(WpnCurrentTarget()->Is(a)) << "kept although the other is nearer";
  WpnSetCurrentTarget(WpnCycleTarget(WpnCurrentTarget(), 1));
  EXPECT_TRUE(WpnCurrentTarget()->Is(b));
  WpnSetCurrentTarget(WpnCycleTarget(WpnCurrentTarget(), 1));
  EXPECT_TRUE(WpnCurrentTarget()->Is(a)) << "wrapped round";
  WpnSetCurrentTarget(WpnCycleTarget(WpnCurrentTarget(), -1));
  EXPECT_TRUE(WpnCurrentTarget()->Is(b));
  VehRemove(b);
  EXPECT_EQ(WpnCurrentTarget(), nullptr) << "a removed vehicle is no target";
  // Without stores on the selected station nothing is targeted.
  for (CPylonSide& side : jet->stations.sides[0]) side.count = 0;
  WpnUpdateTargets();
  EXPECT_EQ(WpnCurrentTarget(), nullptr);
  EXPECT_EQ(jet->targetPosition, nullptr);
}

// The guns aim only at hostile candidates: the one nearest the nose within
// the cannon's range, when it lies within the spread; else they fire along
// the nose. Each change of what they aim at is said once in the log.
TEST_F(Targets, TheGunsAimAtTheHostileNearestTheNoseWithinTheirSpread) {
  const qWepDefinition* gun = qWepFind("wep_00");
  ASSERT_NE(gun, nullptr);
  Hostile("fencer", {1000, 40, -900}, 1);                     // a friend dead ahead
  Hostile("gunship", {1000, 40, -1900});                      // dead ahead, past the cannon's 1200 units
  Hostile("tank", {1000 + 60, 40, -1000});                    // some 8.5 degrees off the nose
  CVehicle* off = Hostile("fencer", {1000 + 20, 40, -1000});  // under 3 degrees off
  WpnUpdateTargets();
  const qVec3 from = jet->position;
  qVec3 dir;
  testing::internal::CaptureStdout();
  WpnChooseLaunchTarget(jet, from, 0, gun, &dir);
  WpnChooseLaunchTarget(jet, from, 0, gun, &dir);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "guns: aim at vehicle fencer (fencer)\n") << "said once";
  EXPECT_NEAR(dir.x / -dir.z, 20.0f / 400.0f, 0.01f) << "toward the hostile within the spread";
  off->state = VEH_STATE_DEAD;
  WpnUpdateTargets();
  testing::internal::CaptureStdout();
  WpnChooseLaunchTarget(jet, from, 0, gun, &dir);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "guns: fire along the nose\n");
  EXPECT_FLOAT_EQ(dir.x, 0.0f) << "the nearest left is outside the spread";
  EXPECT_FLOAT_EQ(dir.z, -1.0f);
}

TEST_F(Targets, ATurretTurnsToItsTargetWithinItsLimits) {
  CVehicle* tank = Hostile("tank", {1000, 0, -900});
  // The tank model's parts: its turret on the hull, the barrel on the turret.
  dwNode* turret = dwObject3DNew();
  dwNodeSetDescription(turret, "turret");
  dwObject3DAddChild(dwNodeFindInTree(tank->modelNode, "healthy"), turret);
  dwNode* gun = dwObject3DNew();
  dwNodeSetDescription(gun, "gun");
  dwObject3DTranslate(gun, 0.0f, 0.1f, 0.0f);
  dwObject3DAddChild(turret, gun);
  dwNodeUpdateQueued();
  VehBindGunMounts(tank);
  ASSERT_GE(tank->gunMountCount, 1);
  CGunMount& g = tank->gunMounts[0];
  ASSERT_NE(g.turret, nullptr);
  ASSERT_NE(g.gun, nullptr);
  // Straight to the right: the turret swings round over some frames.
  g.targetPoint = {1100, 1, -900};
  g_veh.step = 1.0f / 30.0f;
  VehAimGun(tank, 0);
  EXPECT_FALSE(g.onTarget) << "a turret turns, it does not jump";
  for (int i = 0; i < 90; ++i) VehAimGun(tank, 0);
  EXPECT_TRUE(g.onTarget);
  EXPECT_GT(g.aim.x, 0.98f);
  // High overhead is beyond its elevation limit: held there, not on target.
  g.targetPoint = {1000, 500, -901};
  for (int i = 0; i < 90; ++i) VehAimGun(tank, 0);
  EXPECT_FALSE(g.onTarget);
  EXPECT_NEAR(std::asin(g.aim.y), 30.0f * 3.14159265f / 180.0f, 0.02f) << "at its highest";
}

TEST_F(Targets, AUnitVectorKeepsItsLengthWithANewHeight) {
  qVec3 v{0.6f, 0.0f, -0.8f};
  VehUnitVectorWithY(&v, 0.5f);
  EXPECT_FLOAT_EQ(v.y, 0.5f);
  EXPECT_NEAR(qVecLength(v), 1.0f, 1e-5f);
  EXPECT_NEAR(v.x / v.z, -0.75f, 1e-5f) << "the heading kept";
}

}  // namespace

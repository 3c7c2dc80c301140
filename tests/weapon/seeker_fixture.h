// The demo weapons in the vehicle tests' small world, with the decoy system
// set up as a mission has it, and helpers that fire a guided missile at a
// target and fly the vehicles straight on.
#pragma once
#include <gtest/gtest.h>

#include "qClass.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "weapon.h"
#include "world_fixture.h"
#include "wpn_decoys.h"

namespace seektest {

constexpr float kTick = 1.0f / 30.0f;

class Seekers : public vehtest::VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    qWepInit();
    ASSERT_EQ(qWepLoad(world, "weapons.qrd", 0, WpnReadWeaponInfo), 0);
    VehDamageReset();
    g_veh.time = 0.0f;
    g_qUtlClock.gameTotal = 0.0f;
    DecoySystemInit();
  }
  void TearDown() override {
    DecoySystemFree();
    qWepUnload();
    VehWorld::TearDown();
    g_qUtlClock.gameTotal = 0.0f;
  }

  // A vehicle that the missiles can hit: its model answers segment and blast queries.
  CVehicle* Aircraft(const char* type, qVec3 at, float speed, int state, int team) {
    CVehicle* v = Flying(type, at, 0.0f, speed, state);
    v->team = team;
    dwNodeSetIntersectBBox(v->modelNode, 1);
    VehAttachHitHandler(v);
    dwNodeUpdateQueued();
    return v;
  }

  // Fires a guided weapon from the shooter at the target's position, with the
  // seeker of the shooter's kind.
  static qWepProjectile* FireAt(const char* weapon, CVehicle* shooter, CVehicle* target) {
    qWepDefinition* def = qWepFind(weapon);
    EXPECT_NE(def, nullptr) << weapon;
    int count = 1;
    const qVec3* record[2] = {&target->position, &target->velocity};
    qWepSetLockContext(&count, record);
    qVec3 dir = qVecSub(target->position, shooter->position);
    dir.Normalize();
    qWepProjectile* p = qWepFire(def, shooter->modelNode, nullptr, &shooter->position, &dir, &shooter->velocity,
                                 0, nullptr);
    qWepSetLockContext(nullptr, nullptr);
    EXPECT_NE(p, nullptr) << weapon;
    if (p) MissileSetSeeker(MissileSeekerType(shooter), def, p);
    return p;
  }

  // One frame of the flight: the tracked missiles are forgotten, the
  // projectiles move, the vehicles fly straight on and old decoys go.
  static void Frame(std::initializer_list<CVehicle*> flying) {
    MissileTrackReset(nullptr);
    qWepTick(kTick);
    for (CVehicle* v : flying) {
      if (v->state == VEH_STATE_DEAD) continue;
      v->position = qVecAdd(v->position, qVecScale(v->velocity, kTick));
      v->aimPoint = v->position;
      dwObject3DTranslate(v->modelNode, v->position.x, v->position.y, v->position.z);
    }
    dwNodeUpdateQueued();
    g_qUtlClock.gameTotal += kTick;
    g_veh.time += kTick;
    DecoyExpireAll();
  }

  static bool InFlight(const qWepProjectile* p) {
    for (const qWepProjectile* q = p->weapon->live; q; q = q->next)
      if (q == p) return true;
    return false;
  }
};

}  // namespace seektest

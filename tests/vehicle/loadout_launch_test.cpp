// TAKEOFF's launch from the loadout: from the deck the jet stays where it
// stands; in a mission whose start in the air is still to come (and no midair
// sequence in the world) the jet goes to that start, which is then used up.
#include "fe_loadout.h"
#include "mission.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

class LoadoutLaunch : public VehWorld {
 protected:
  void TearDown() override {
    Mission().Objectives().startMode = 0;
    VehWorld::TearDown();
  }
};

TEST_F(LoadoutLaunch, AStartStillToComePutsTheJetAtTheMissionsStartInTheAir) {
  CVehicle* p = PlayerJet({kDeckX, kDeckY, kDeckZ0 - 5}, 0.0f, 0);
  CObjectiveSet& o = Mission().Objectives();
  o.hasPlayerInit = true;
  o.playerInit = VehStartRecord{{1500, 200, -2500}, 0.0f, 1.5708f, 0.0f, 0.9f, 18.0f, 0.5f};
  o.startMode = 1;
  ::LoadoutLaunch(p);
  EXPECT_EQ(o.startMode, 0) << "the start is used up";
  EXPECT_EQ(p->flightPhase, PHASE_AIRBORNE);
  EXPECT_NEAR(p->position.y, 200.0f, 1e-3f);
  EXPECT_NEAR(p->velocity.x, -18.0f, 1e-3f) << "flying west along the nose";

  // With the start used up, the next take-off leaves the jet where it stands.
  const qVec3 at = p->position;
  ::LoadoutLaunch(p);
  EXPECT_EQ(p->position.x, at.x);
  EXPECT_EQ(p->position.y, at.y);
}

}  // namespace

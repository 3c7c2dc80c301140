// Repairs on deck heal the jet's injuries: each injure anim that a hit
// started ends once the health is back at its share of the maximum, and
// only once.
#include "fe_loadout.h"
#include "weapon.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

class LoadoutRepair : public VehWorld {
 protected:
  void TearDown() override {
    qEffSetRecordActivations(0);
    VehWorld::TearDown();
  }
};

TEST_F(LoadoutRepair, EachInjuryHealsOnceWhenTheHealthIsBackAtItsShare) {
  LoadMissionAnims();
  CVehicle* jet = PlayerJet({kDeckX, kDeckY, kDeckZ0 - 5}, 0.0f, 0);
  jet->maxHealth = jet->health = 100.0f;
  // Two injuries: smoke below half the health, worse below a fifth.
  jet->injureAnimCount = 2;
  jet->injureThresholds[0] = 0.5f;
  jet->injureAnims[0] = qEffAnimFind("tank_hurt");
  jet->injureThresholds[1] = 0.2f;
  jet->injureAnims[1] = qEffAnimFind("fencer");
  ASSERT_NE(jet->injureAnims[0], nullptr);
  ASSERT_NE(jet->injureAnims[1], nullptr);
  VehOnPlayerHit(jet, nullptr, nullptr, 90.0f);
  ASSERT_FLOAT_EQ(jet->health, 10.0f);
  qEffAnim* smoke = jet->runningInjure[0];
  qEffAnim* worse = jet->runningInjure[1];
  ASSERT_NE(smoke, nullptr);
  ASSERT_NE(worse, nullptr);
  ASSERT_EQ(smoke->state, Q_ANIM_RUNNING);

  qEffSetRecordActivations(1);
  qEffClearActivations();
  DeckVisit visit;
  // 2.5 % of the maximum a second: 17.5 % after 3 s, 20.5 % after 4.2 s.
  LoadoutDeckStep(jet, &visit, 3.0f);
  EXPECT_EQ(qEffGetActivationCount(), 0) << "below both shares";
  LoadoutDeckStep(jet, &visit, 1.2f);
  ASSERT_NEAR(jet->health, 20.5f, 1e-3f);
  ASSERT_EQ(qEffGetActivationCount(), 1) << "the share of a fifth reached";
  EXPECT_EQ(qEffGetActivationKind(0), 5);
  EXPECT_EQ(jet->runningInjure[1], nullptr);
  EXPECT_NE(worse->state, Q_ANIM_RUNNING);
  EXPECT_EQ(jet->runningInjure[0], smoke) << "still below half";
  EXPECT_EQ(smoke->state, Q_ANIM_RUNNING);
  LoadoutDeckStep(jet, &visit, 11.0f);
  EXPECT_EQ(qEffGetActivationCount(), 1) << "48 %";
  LoadoutDeckStep(jet, &visit, 1.0f);
  ASSERT_NEAR(jet->health, 50.5f, 1e-3f);
  EXPECT_EQ(qEffGetActivationCount(), 2) << "half the health back";
  EXPECT_EQ(jet->runningInjure[0], nullptr);
  EXPECT_NE(smoke->state, Q_ANIM_RUNNING);
  LoadoutDeckStep(jet, &visit, 30.0f);
  EXPECT_FLOAT_EQ(jet->health, 100.0f);
  EXPECT_EQ(qEffGetActivationCount(), 2) << "each injury heals once";
}

}  // namespace

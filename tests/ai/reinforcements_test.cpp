// Reinforcements and assassins: by the enemy level, a fixed number of
// aircraft of the options' types kept 2000 units ahead of the player and set
// on him, the far ones replaced; assassins of his own side after a rogue.
#include <cmath>

#include "ai_net.h"
#include "ground_fixture.h"
#include "mission_options.h"
#include "reinforcements.h"

namespace {
using namespace groundtest;

// The tests advance the clock and Reinforcements().Update() but not the vehicles, so aircraft stay
// exactly where they were placed and distances can be checked long afterwards.
class Reinforce : public GroundWorld {
protected:
  void SetUp() override {
    GroundWorld::SetUp();
    // The first net is not the reinforcements' own, which comes second.
    AddNet(2, 300.0f);
    // The order matters: net 0 must be last for the test that pops it, and net 2 first for the
    // assassins, who take the first net.
    AddNet(0, 400.0f);
    for (const char* model : {"fencer", "wingman"}) boxtest::BoxedObject(model, {-1, 0, -1}, {1, 0.5f, 1});
  }
  static void AddNet(int id, float height) {
    CCEIndexEntry<CCENet> e;
    e.id = id;
    e.name = "air";
    e.record.vertices = {{500, height, -500}, {1500, height, -500}, {1500, height, -2500}};
    e.record.edges = {{0, 1, ""}, {1, 2, ""}, {0, 2, ""}};
    e.record.pathWidth = 40.0f;
    g_ceNets.entries.push_back(e);
    // Routes are rebuilt from the whole list after each addition, so the second call covers both
    // nets.
    g_aiRoutes.Build(g_ceNets);
  }
  void TearDown() override {
    Reinforcements().Free();
    // The options are global; a level or type list left here would change the next test.
    MissionOptions().Reset();
    CCEFreeAll(true);
    GroundWorld::TearDown();
  }
  static void Frame() { Reinforcements().Update(); }
  static int Filled() {
    int n = 0;
    for (int i = 0; i < Reinforcements().SlotCount(); ++i) n += Reinforcements().Slot(i) != nullptr;
    return n;
  }
};

TEST_F(Reinforce, TheEnemyLevelSetsTheSlotsAndTheInterval) {
  struct Case {
    int level;
    int slots;
    float interval;
  } cases[] = {{0, 0, 0.0f}, {1, 4, 5.0f}, {2, 5, 2.5f}};
  for (const Case& c : cases) {
    // Free and Reset come before each case, so the slots of one level and a second "fencer" in the
    // type list cannot carry over.
    Reinforcements().Free();
    MissionOptions().Reset();
    MissionOptions().AddType("fencer");
    MissionOptions().enemyLevel = c.level;
    Reinforcements().Setup();
    EXPECT_EQ(Reinforcements().SlotCount(), c.slots) << c.level;
    if (c.slots) {
      EXPECT_FLOAT_EQ(Reinforcements().Interval(), c.interval) << c.level;
    }
  }
}

TEST_F(Reinforce, FiveAreKeptAheadOfThePlayerOneEveryIntervalAtLeastThirtyUp) {
  CVehicle* p = Player({1000, 5, -3000});
  MissionOptions().AddType("fencer");
  MissionOptions().enemyLevel = 2;
  Reinforcements().Setup();
  Reinforcements().SetEnabled(1);
  // At level 2 the interval is 2.5 s, so the checks at 2.4 and 2.6 s fall on either side of the
  // first arrival.
  Step(2.4f, Frame);
  EXPECT_EQ(Filled(), 0) << "the first after the interval";
  Step(0.2f, Frame);
  EXPECT_EQ(Filled(), 1);
  // Five arrivals at 2.5 s apart fill the slots by 12.5 s; the rest of the 22.6 s shows that the
  // number stays there.
  Step(20.0f, Frame);
  EXPECT_EQ(Filled(), 5) << "no more than the slots";
  for (int i = 0; i < 5; ++i) {
    const CVehicle* v = Reinforcements().Slot(i);
    EXPECT_NEAR(qVecDistXZ(&v->position, &p->position), 2000.0f, 0.5f);
    EXPECT_LT(v->position.z, p->position.z) << "ahead of him: he heads north";
    EXPECT_GE(v->position.y, 30.0f) << "raised from near the ground";
    EXPECT_TRUE(v->primaryTarget.Is(p));
    EXPECT_EQ(v->team, 2);
    EXPECT_EQ(v->netId, 0) << "on their own net";
    EXPECT_EQ(v->state, VEH_STATE_AI);
    EXPECT_EQ(std::string(v->modelNode->desc).rfind("fencer_re", 0), 0u);
  }
  // One far away is removed, and its slot filled again at once: the
  // interval since the last one has long passed.
  CVehicle* far = Reinforcements().Slot(0);
  // The name is copied because the vehicle is about to be removed. Names are compared rather than
  // pointers, since a new vehicle could get the old address.
  const std::string farName = far->modelNode->desc;
  far->position = {p->position.x + 3100.0f, p->position.y, p->position.z};
  // A single frame must both remove the far one and refill its slot; about ten seconds have passed
  // since the last arrival, against an interval of 2.5 s.
  Step(vehtest::kFrameStep, Frame);
  for (const CVehicle* v = VehFirst(); v; v = v->next) EXPECT_NE(farName, v->modelNode->desc);
  EXPECT_EQ(Filled(), 5);
  EXPECT_NEAR(qVecDistXZ(&Reinforcements().Slot(0)->position, &p->position), 2000.0f, 0.5f);
}

TEST_F(Reinforce, WithoutATypeListNoneAppear) {
  Player({1000, 50, -3000});
  MissionOptions().enemyLevel = 2;
  Reinforcements().Setup();
  Reinforcements().SetEnabled(1);
  Step(10.0f, Frame);
  EXPECT_EQ(Filled(), 0);
  EXPECT_EQ(VehCount(), 1);
}

TEST_F(Reinforce, AWorldWithoutTheirNetIsReportedAtLoadAndSendsNone) {
  Player({1000, 50, -3000});
  // This drops net 0, added last, and the routes must be rebuilt to match. Net 2 remains, so the
  // refusal is about the missing id, not an empty list.
  g_ceNets.entries.pop_back();
  g_aiRoutes.Build(g_ceNets);
  MissionOptions().AddType("fencer");
  MissionOptions().enemyLevel = 2;
  for (int load = 0; load < 2; ++load) {
    Reinforcements().Setup();
    Reinforcements().SetEnabled(1);
    // Ten seconds span four intervals and many frames, so a report made on each update would push
    // the trace count far above two.
    Step(10.0f, Frame);
  }
  EXPECT_EQ(VehCount(), 1);
  EXPECT_EQ(testtrace::Traces().size(), 2u) << "once a load, not once a frame";
  EXPECT_TRUE(testtrace::Reported("the AI nets have no net 0, the reinforcements' route; no reinforcements come"));
}

TEST_F(Reinforce, AssassinsOfHisOwnSideComeForARogue) {
  CVehicle* p = Player({1000, 100, -3000});
  p->team = 3;
  EXPECT_EQ(SpawnAssassins(0), 0);
  EXPECT_EQ(SpawnAssassins(3), 3);
  int assassins = 0;
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (v == p) continue;
    ++assassins;
    EXPECT_EQ(std::string(v->modelNode->desc).rfind("assassin_ga", 0), 0u);
    // His team was changed to 3 above, yet they come from team 1, the one Player() first gave him.
    EXPECT_EQ(v->team, 1);
    EXPECT_EQ(v->netId, 2) << "on the first net, not the reinforcements'";
    EXPECT_TRUE(v->primaryTarget.Is(p));
    EXPECT_NEAR(qVecDistXZ(&v->position, &p->position), 2000.0f, 0.5f);
    // At a full quarter turn an assassin is level with him in z, so the extra unit allows for
    // rounding.
    EXPECT_LT(v->position.z, p->position.z + 1.0f) << "within a quarter turn of his heading";
  }
  EXPECT_EQ(assassins, 3);
  // With the nets gone, the same call that sent three above must send none.
  CCEFreeAll(true);
  EXPECT_EQ(SpawnAssassins(3), 0) << "no net to put them on";
}

}  // namespace

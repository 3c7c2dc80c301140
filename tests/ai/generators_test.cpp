// Enemy generators: the entries of egen.qrd become generators on their world
// objects; each releases its vehicles along its path in groups, never more
// than its number alive, opens its doors before a release, stops for good
// when its healthy part falls; unfit entries are refused and named.
#include "ai_net.h"
#include "generators.h"
#include "ground_fixture.h"
#include "mission_options.h"
#include "objectives.h"

namespace {
using namespace groundtest;

// Most tests hang a generator on a hangar, enable it and advance g_veh.time by hand while
// GeneratorsUpdate runs. Clock, nets, routes and generators are globals, so whatever one test
// leaves behind would reach the next.
class Generators : public GroundWorld {
protected:
  void SetUp() override {
    GroundWorld::SetUp();
    // One patrol loop on the flat ground, id 5, as the mission's nets would give it.
    CCEIndexEntry<CCENet> e;
    e.id = 5;
    e.name = "patrol";
    e.record.vertices = {{500, 0, -700}, {600, 0, -700}, {600, 0, -800}, {500, 0, -800}};
    // The closing side is written 0 to 3, not 3 to 0, because an edge's start must not exceed its
    // end, as the fuzz target checks on accepted nets.
    e.record.edges = {{0, 1, ""}, {1, 2, ""}, {2, 3, ""}, {0, 3, ""}};
    e.record.pathWidth = 6.0f;
    g_ceNets.entries.push_back(e);
    // Build works from g_ceNets as it stands, so it must follow the push or the routes would lack
    // net 5.
    g_aiRoutes.Build(g_ceNets);
    // The tank type's model, which every released tank is a copy of.
    dwNode* tank = boxtest::BoxedObject("tank", {-0.5f, 0.0f, -0.8f}, {0.5f, 0.5f, 0.8f});
    dwNode* healthy = dwObject3DNew();
    dwNodeSetDescription(healthy, "healthy");
    dwObject3DAddChild(tank, healthy);
  }
  void TearDown() override {
    // Vehicles go first, since a released one still points to its generator through v->generator.
    VehFreeLive();
    GeneratorsFree();
    CCEFreeAll(true);
    GroundWorld::TearDown();
  }
  // The hangar "hgen01" at (550, 0, -600) with its healthy part and its way
  // out "hgn01_aipath": from inside, north through the door, on north.
  dwNode* Hangar(const char* name = "hgen01") {
    dwNode* h = Part(name, nullptr, {550, 0, -600});
    Part("healthy", h, {0, 0, 0});
    char path[16];
    // For "hgen01" this joins "hg" and the last three characters, "n01", into "hgn01_aipath",
    // which keeps two hangars' paths apart. The name needs at least three characters, or the
    // pointer would start before it.
    std::snprintf(path, sizeof path, "%.2s%.3s_aipath", name, name + std::strlen(name) - 3);
    dwNode* p = Part(path, h, {0, 0, 0});
    // These are in the hangar's frame. With the hangar at z -600 they lie at world z -599, -608
    // and -640, 60 units short of the patrol loop's near side at -700.
    const qVec3 points[] = {{0, 0, 1}, {0, 0, -8}, {0, 0, -40}};
    for (int i = 0; i < 3; ++i) {
      char point[24];
      // Nine characters of "hgn01_aipath" leave "hgn01_aip", so the points become hgn01_aip0 to
      // hgn01_aip2 in the order they are driven.
      std::snprintf(point, sizeof point, "%.9s%d", path, i);
      Part(point, p, points[i]);
    }
    return h;
  }
  // The parameter group is the size of one group and goes to groupSize. The field e.group is
  // something else, fixed at 3 and later expected on the vehicle.
  static GeneratorEntry Entry(int total, int alive, int group, float pause, float interval) {
    GeneratorEntry e;
    e.object = "hgen01";
    e.type = "tank";
    e.team = 2;
    e.group = 3;
    e.total = total;
    e.maxAlive = alive;
    e.groupSize = group;
    e.groupPause = pause;
    e.interval = interval;
    e.nets = {"patrol"};
    return e;
  }
  static void Frame() { GeneratorsUpdate(); }
  // Steps until the generator has released `count` vehicles in all or the
  // time is up; the vehicle clock at each release.
  static std::vector<float> Releases(CEnemyGenerator* g, float seconds) {
    // The loop runs the whole span even after the last release, so the result also shows that no
    // more came. Times are absolute clock values, not counted from the call, and the vehicles
    // themselves are not stepped.
    std::vector<float> at;
    int before = g->total - g->remaining;
    for (int i = 0; i < static_cast<int>(seconds / vehtest::kFrameStep + 0.5f); ++i) {
      g_veh.time += vehtest::kFrameStep;
      GeneratorsUpdate();
      const int now = g->total - g->remaining;
      // One time is stored per frame in which the count changed, so two releases in the same frame
      // would show as one.
      if (now != before) at.push_back(g_veh.time);
      before = now;
    }
    return at;
  }
  // The dead are marked, not freed, so it takes a later GeneratorsUpdate to make room for more.
  // Testing v->generator spares the player.
  static void KillReleased() {
    for (CVehicle* v = VehFirst(); v; v = v->next)
      if (v->generator) v->state = VEH_STATE_DEAD;
  }
};

TEST_F(Generators, GroupsComeOutAtTheirIntervalAndWaitForRoom) {
  Hangar();
  // Six in all, three alive at most, in groups of three: the first is due at 10 + 2 = 12 s, the
  // others 2 s apart.
  CEnemyGenerator* g = GeneratorCreate(Entry(6, 3, 3, 10.0f, 2.0f), "test");
  ASSERT_NE(g, nullptr);
  GeneratorsEnable(1);
  std::vector<float> at = Releases(g, 30.0f);
  ASSERT_EQ(at.size(), 3u) << "one group, then no room while its three live";
  EXPECT_NEAR(at[0], 12.0f, 0.1f) << "interval and pause after the start";
  EXPECT_NEAR(at[1], 14.0f, 0.1f);
  EXPECT_NEAR(at[2], 16.0f, 0.15f);
  EXPECT_EQ(g->alive, 3);
  KillReleased();
  at = Releases(g, 30.0f);
  ASSERT_EQ(at.size(), 3u) << "the second group once all three are dead";
  // The last release was at 16 s, so the next was due at 28 s. This call starts at 30 s and
  // releases in its first frame.
  EXPECT_NEAR(at[0], 30.0f, 0.1f) << "at once: 12 s have long passed";
  EXPECT_EQ(g->remaining, 0);
}

TEST_F(Generators, AGroupStartsOnlyWhenTheRemainderCoversIt) {
  Hangar();
  CEnemyGenerator* g = GeneratorCreate(Entry(5, 3, 3, 1.0f, 1.0f), "test");
  ASSERT_NE(g, nullptr);
  GeneratorsEnable(1);
  // Due at 2, 3 and 4 s, which leaves 5 - 3 = 2.
  EXPECT_EQ(Releases(g, 10.0f).size(), 3u);
  KillReleased();
  EXPECT_EQ(Releases(g, 20.0f).size(), 0u) << "two left, a group is three";
  EXPECT_EQ(g->remaining, 2);
}

TEST_F(Generators, TheDoorsOpenFourSecondsBeforeAReleaseAndCloseAfterIt) {
  Hangar();
  CEnemyGenerator* g = GeneratorCreate(Entry(2, 2, 1, 20.0f, 5.0f), "test");
  ASSERT_NE(g, nullptr);
  GeneratorsEnable(1);
  // The release is due at 20 + 5 = 25 s, so the doors should open at 21 s. The steps look at 20.9,
  // 21.1, 25.1 and 30.2 s, just to either side of each change.
  Step(20.9f, Frame);
  EXPECT_EQ(g->doors, DOORS_CLOSED) << "more than 4 s before the release at 25 s";
  Step(0.2f, Frame);
  EXPECT_EQ(g->doors, DOORS_OPEN);
  Step(4.0f, Frame);
  EXPECT_EQ(g->total - g->remaining, 1);
  EXPECT_EQ(g->doors, DOORS_OPEN) << "the next release 25 s away, but only just released";
  Step(5.1f, Frame);
  EXPECT_EQ(g->doors, DOORS_CLOSED) << "5 s after the release";
}

TEST_F(Generators, AReleasedVehicleRollsOutAlongThePathOntoItsNet) {
  Hangar();
  GeneratorEntry e = Entry(1, 1, 1, 0.0f, 1.0f);
  e.target = "f18_00";
  CVehicle* player = Player({550, 50, -300});
  dwNodeSetDescription(player->modelNode, "f18_00");
  CEnemyGenerator* g = GeneratorCreate(e, "test");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->points.size(), 3u);
  GeneratorsEnable(1);
  ASSERT_EQ(Releases(g, 2.0f).size(), 1u);
  // The player was made first and heads the list, so the tank comes right after him.
  CVehicle* v = VehFirst()->next;
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v->modelNode->desc).rfind("tank_eg", 0), 0u) << "type and release number";
  EXPECT_EQ(v->generator, g);
  EXPECT_TRUE(v->onPath);
  EXPECT_EQ(v->netId, 5);
  EXPECT_EQ(v->team, 2);
  EXPECT_EQ(v->group, 3);
  EXPECT_NEAR(v->position.x, 550.0f, 0.01f);
  // The hangar's z of -600 plus the first point's 1; Releases has not moved the tank since.
  EXPECT_NEAR(v->position.z, -599.0f, 0.01f) << "at the path's first point";
  EXPECT_NEAR(v->angles.yaw, 0.0f, 1e-4f) << "heading along it, north";
  EXPECT_TRUE(v->primaryTarget.Is(player));
  v->holdFlag = 0;
  Run(10.0f);
  EXPECT_LT(v->position.z, -605.0f) << "rolled out through the door";
}

TEST_F(Generators, AFallenHealthyPartStopsTheGeneratorForGood) {
  dwNode* h = Hangar();
  CEnemyGenerator* g = GeneratorCreate(Entry(4, 4, 1, 0.0f, 1.0f), "test");
  ASSERT_NE(g, nullptr);
  GeneratorsEnable(1);
  EXPECT_EQ(Releases(g, 1.5f).size(), 1u);
  // The search stays inside the hangar's tree because the tank model has a "healthy" part too.
  dwNodeSetActive(dwNodeFindInTree(h, "healthy"), 0);
  // An update has to run while the part is down, or the generator would never notice the fall
  // before the part is restored.
  Step(0.1f, Frame);
  dwNodeSetActive(dwNodeFindInTree(h, "healthy"), 1);
  GeneratorsEnable(1);
  EXPECT_EQ(Releases(g, 10.0f).size(), 0u);
  EXPECT_FALSE(g->enabled);
}

TEST_F(Generators, TheResetAndTheEnemyLevelRuleTheCounts) {
  Hangar();
  CEnemyGenerator* g = GeneratorCreate(Entry(4, 4, 1, 0.0f, 1.0f), "test");
  ASSERT_NE(g, nullptr);
  GeneratorsEnable(1);
  Releases(g, 2.5f);
  ASSERT_EQ(g->remaining, 2);
  GeneratorsReset();
  EXPECT_EQ(g->remaining, 4);
  // Pause 0 plus interval 1, the same first wait as after creation.
  EXPECT_FLOAT_EQ(g->nextRelease, 1.0f);
  EXPECT_FLOAT_EQ(g->timer, 0.0f);
  GeneratorsFree();
  MissionOptions().enemyLevel = 0;
  g = GeneratorCreate(Entry(4, 4, 1, 0.0f, 1.0f), "test");
  ASSERT_NE(g, nullptr);
  GeneratorsEnable(1);
  EXPECT_EQ(Releases(g, 5.0f).size(), 0u) << "enemy level 0 releases nothing";
}

TEST_F(Generators, TheFileIsReadAndUnfitEntriesAreRefusedNamingFileAndEntry) {
  Hangar();
  // The second hangar exists so that its entries fail for their type, net or malformed number, not
  // for a missing object.
  Hangar("hgen02");
  Part("tiny", nullptr, {0, 0, 0});
  MissionFile("test_egen.qrd",
              "( ( ( \"hgen01\" \"tank\" 2 3 4 2 2 20.0 4.0 \"cyclic\" ( \"patrol\" ) )"
              "    ( \"hgen02\" \"hovercraft\" 2 3 4 2 2 20.0 4.0 \"cyclic\" ( \"patrol\" ) )"
              "    ( \"hgen02\" \"tank\" 2 3 4 2 2 20.0 4.0 \"cyclic\" ( \"nowhere\" ) )"
              "    ( \"nothing_here\" \"tank\" 2 3 4 2 2 20.0 4.0 \"R\" ( \"patrol\" ) )"
              "    ( \"tiny\" \"tank\" 2 3 4 2 2 20.0 4.0 \"R\" ( \"patrol\" ) )"
              "    ( \"hgen02\" \"tank\" \"two\" 3 4 2 2 20.0 4.0 \"R\" ( \"patrol\" ) ) ) )");
  EXPECT_EQ(GeneratorsLoad("test_egen.qrd"), 1);
  ASSERT_EQ(GeneratorCount(), 1);
  EXPECT_EQ(GeneratorFind("hgen01"), GeneratorAt(0));
  EXPECT_EQ(GeneratorFind("hgen02"), nullptr);
  // The path point is two levels below the hangar, so the lookup has to climb from a nested node
  // to its generator.
  EXPECT_EQ(GeneratorFindForNode(dwListFindNode(DW_LIST_ALL, "hgn01_aip1")), GeneratorAt(0));
  for (const char* report : {"test_egen.qrd: generator hgen02 refused: no vehicle type hovercraft",
                             "test_egen.qrd: generator hgen02 refused: none of its AI nets exists",
                             "test_egen.qrd: generator nothing_here refused: no single scene object",
                             "test_egen.qrd: generator tiny refused: its name is too short",
                             "test_egen.qrd: entry 6 is not"})
    EXPECT_TRUE(testtrace::Reported(report)) << report;
  EXPECT_EQ(GeneratorsLoad("no_egen.qrd"), 0) << "a mission without generators";
}

TEST_F(Generators, AnObjectiveThatWakesGivesItsGeneratorOneMore) {
  Hangar();
  CEnemyGenerator* g = GeneratorCreate(Entry(2, 2, 1, 0.0f, 1.0f), "test");
  ASSERT_NE(g, nullptr);
  qRdrNode* root = testdata::Parse(
      "( OBJECTIVE1 ( \"a\" \"b\" \"c\" \"d\" BEGIN_DORMANT ( 5.0 ) WAKEUP_GENERATOR \"hgen01\" )"
      "  OBJECTIVE2 ( \"a\" \"b\" \"c\" \"d\" BEGIN_DORMANT ( 5.0 ) WAKEUP_GENERATOR \"nowhere\" ) )");
  CObjectiveSet set;
  ASSERT_EQ(set.Load(root), 2);
  // The tree is gone before the wakes, so a set that kept pointers into it would read freed memory
  // below.
  qRdrFree(root);
  set.Wake(0);
  set.Wake(0);
  // Two at the start and one more for each of the two wakes.
  EXPECT_EQ(g->remaining, 4);
  set.Wake(1);
  set.Wake(1);
  EXPECT_TRUE(testtrace::Reported("Cannot find generator nowhere"));
  EXPECT_EQ(testtrace::Traces().size(), 1u) << "reported once, then dropped";
}

}  // namespace

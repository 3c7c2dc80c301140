// Effects: spawned from their templates, grown and shrunk, and reused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../qClass/scene_fixture.h"
#include "qArchive.h"
#include "qEffect.h"
#include "qImage.h"
#include "qUtil.h"
#include "qrdtext.h"
#include "reader_archive.h"
#include "temp_folder.h"

namespace {

// These tests run the effects module on a small world built in a scratch folder, with a definition
// file that holds one effect whose template node exists and one whose node does not. The fixture
// makes the template first and loads the definitions second, because loading looks the nodes up by
// name. Tests then spawn effect 0, find the new instance among the world's children and drive it
// by setting the shared game clock and calling its action callback by hand.
const char kEffects[] = R"((
  EFFECTS (
    ("fx_boom" NAME "explosion" MAPS ("boom1" "boom2") SPEED 8.0 LOOPING "OFF")
    ("fx_missing" NAME "ghost" MAPS ("boom1"))
  )
))";

class Effects : public scene_test::Scene {
 protected:
  dwNode* world = nullptr;
  dwNode* viewer = nullptr;
  dwNode* boom = nullptr;
  TempFolder temp{"qeff-test"};
  // Must stay below temp: members are initialised in declaration order, and this one reads temp's
  // path.
  const std::filesystem::path dir = temp.Path();
  std::filesystem::path old;

  int PoolSize() const override { return 128; }

  void SetUp() override {
    Scene::SetUp();
    // The archive is written and opened by a relative name, so the working folder moves to the
    // scratch one and is put back in TearDown.
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    qImgTextureDirReset(0);
    world = dwWorldNew();
    dwWorldSetExtents(world, 1000.0f, -1000.0f);
    dwWorldSetPartition(world, 500.0f, -500.0f);
    viewer = dwCameraNew();
    boom = BoxedObject("fx_boom", {-1, -1, -1}, {1, 1, 1});
    ASSERT_TRUE(testdata::WriteReaderArchive("qrdr.qbd", "effects.qrd", kEffects));
    qRdrInit(nullptr);
    ASSERT_TRUE(qRdrAddArchive("qrdr.qbd", 0));
    testing::internal::CaptureStderr();
    ASSERT_EQ(qEffLoadEffects(world, viewer, "effects.qrd"), 0);
    missingReport = testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    qEffFreeEffects();
    // The clock is global, so a step left in it would carry over into the next test.
    g_qUtlClock.gameDelta = 0.0f;
    qRdrDropArchives(1);
    qRdrTerm();
    Scene::TearDown();
    qImgTerm();
    std::filesystem::current_path(old);
  }

  std::string missingReport;

  // The spawned instance: the last child of the world that is not the template.
  dwNode* Spawned() {
    for (int i = world->childCount - 1; i >= 0; --i)
      if (world->children[i] != boom) return world->children[i];
    return nullptr;
  }
  static float Scale(dwNode* n) {
    float x, y, z;
    dwObject3DGetScale(n, &x, &y, &z);
    return x;
  }
  static void Step(dwNode* n, float dt) {
    g_qUtlClock.gameDelta = dt;
    // An instance without a callback is left alone, so stepping on past an effect's end does no
    // harm.
    if (n->actionCallback) n->actionCallback(n);
  }
};

TEST_F(Effects, TemplatesAreBoundByNameAndSwitchedOff) {
  EXPECT_EQ(qEffFindEffect("explosion"), 0);
  EXPECT_EQ(qEffFindEffect("ghost"), -1) << "its template node does not exist";
  EXPECT_NE(missingReport.find("Failed to find node (fx_missing) for (ghost)"), std::string::npos);
  EXPECT_FALSE(boom->flags & dwFlag::active);
  EXPECT_EQ(boom->model->renderType, M3D_TYPE_FACADE);
}

TEST_F(Effects, AnEffectAtOneHundredUnitsGrowsThenShrinksAndEnds) {
  qVec3 p{100, 0, 0};
  qEffSpawnEffect(0, &p);
  dwNode* n = Spawned();
  ASSERT_NE(n, nullptr);
  // The starting scale follows the distance: 5.0 at 100 units, 1.25 at 20.
  EXPECT_FLOAT_EQ(Scale(n), 5.0f);
  Step(n, 0.15f);
  Step(n, 0.14f);   // 0.29 s: still growing at 6 a second
  // 5 + 6 * 0.29 = 6.74; the next step takes off 3.75 * 0.5 = 1.875, which leaves 4.865.
  EXPECT_NEAR(Scale(n), 6.74f, 1e-4);
  Step(n, 0.5f);    // shrinking at 3.75 a second
  EXPECT_NEAR(Scale(n), 4.865f, 1e-4);
  Step(n, 0.2f);    // 0.99 s
  EXPECT_NEAR(Scale(n), 4.115f, 1e-4);
  EXPECT_EQ(n->parentCount, 1);
  Step(n, 0.02f);   // past its second: gone
  // An ended effect is unhooked from the world, but its node remains readable and can be used
  // again.
  EXPECT_EQ(n->parentCount, 0);
  EXPECT_FALSE(n->flags & dwFlag::active);
}

TEST_F(Effects, NearbyEffectsStartSmallerAndVeryNearOnesShowNothing) {
  qVec3 p{20, 0, 0};
  qEffSpawnEffect(0, &p);
  dwNode* n = Spawned();
  ASSERT_NE(n, nullptr);
  EXPECT_FLOAT_EQ(Scale(n), 1.25f);
  Step(n, 0.1f);
  // Growth shrinks with the starting scale: a quarter of 5.0 grows at a quarter of 6, so 1.5 * 0.1
  // = 0.15.
  EXPECT_NEAR(Scale(n), 1.25f + 0.15f, 1e-5);
  int before = world->childCount;
  qVec3 close{5, 0, 0};
  qEffSpawnEffect(0, &close);
  EXPECT_EQ(world->childCount, before) << "an effect 5 units away is not placed";
}

TEST_F(Effects, ASecondSpawnReusesTheFirstInstance) {
  qVec3 p{100, 0, 0};
  qEffSpawnEffect(0, &p);
  dwNode* first = Spawned();
  // Eleven steps make 1.1 s, past the one-second life whatever the rounding of the sum.
  for (int i = 0; i < 11; ++i) Step(first, 0.1f);
  int nodes = dwNodesUsed();
  qEffSpawnEffect(0, &p);
  EXPECT_EQ(Spawned(), first);
  EXPECT_EQ(dwNodesUsed(), nodes);
  int made = 0, spawns = 0, reuses = 0;
  qEffEffectStats(&made, &spawns, &reuses);
  EXPECT_EQ(made, 1);
  // A reuse counts as a spawn too, so two spawns give one instance made and one reused.
  EXPECT_EQ(spawns, 2);
  EXPECT_EQ(reuses, 1);
}

TEST_F(Effects, FreeingTakesRunningInstancesToo) {
  // Counted after loading, so the baseline already includes the template and only instances can
  // raise it.
  int nodes = dwNodesUsed();
  qVec3 p{100, 0, 0};
  qEffSpawnEffect(0, &p);
  qEffSpawnEffect(0, &p);
  EXPECT_GT(dwNodesUsed(), nodes);
  qEffFreeEffects();
  EXPECT_EQ(dwNodesUsed(), nodes);
  qEffSpawnEffect(0, &p);   // nothing is loaded any more
  EXPECT_EQ(dwNodesUsed(), nodes);
}

TEST_F(Effects, AMissingFileIsReported) {
  // TearDown frees once more after this, so freeing with nothing loaded has to be harmless.
  qEffFreeEffects();
  testing::internal::CaptureStderr();
  EXPECT_EQ(qEffLoadEffects(world, viewer, "nothere.qrd"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to read nothere.qrd"), std::string::npos);
}

}  // namespace

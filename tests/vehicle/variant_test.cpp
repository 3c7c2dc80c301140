// The aircraft variant: the parts of "superostrel" (the fury's) or "ostrel"
// (the plain jet's) go onto the player's model by name, and the mission's
// fury flag has the world set-up fly the fury.
#include <gtest/gtest.h>

#include <cstdio>

#include "mission.h"
#include "veh_start.h"
#include "veh_world.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

class Variant : public VehWorld {
protected:
  // A node under the parent (or loose) with a model of its own, or none.
  static dwNode* Part(const char* name, dwNode* parent, Model3D* model) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    if (model) dwNodeSetModel(n, model);
    if (parent) dwObject3DAddChild(parent, n);
    return n;
  }
  static Model3D* ModelOf(dwNode* n) {
    Model3D* m = nullptr;
    dwNodeGetModel(n, &m);
    return m;
  }
  // A parts set: root, "healthy" without a model, "fuselage" below it with one.
  static Model3D* PartsSet(const char* root) {
    Model3D* paint = dModModelNew();
    dwNode* set = Part(root, nullptr, nullptr);
    Part("fuselage", Part("healthy", set, nullptr), paint);
    Part("flames", set, dModModelNew());   // the jet has no part of that name
    return paint;
  }
  // The player's placement on a model with a healthy fuselage and tails.
  CVehicle* SetUpWorld(int fury) {
    dwNode* jet = Part("f18_00", nullptr, nullptr);
    dwNode* healthy = Part("healthy", jet, nullptr);
    fuselage = Part("fuselage", healthy, dModModelNew());
    tails = Part("tails", healthy, tailModel = dModModelNew());
    dwWorldAddChild(world, jet);
    dwNodeUpdateQueued();
    Mission().Objectives().useFury = fury;
    CCEVeh r{};
    std::snprintf(r.name, sizeof r.name, "f18_00");
    r.active = 1;
    r.health = -1;
    r.team = 1;
    EXPECT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
    Mission().Objectives().useFury = 0;
    return g_veh.player;
  }
  dwNode *fuselage = nullptr, *tails = nullptr;
  Model3D* tailModel = nullptr;
};

TEST_F(Variant, TheMissionsFuryFlagFliesTheFuryInItsParts) {
  Model3D* fury = PartsSet("superostrel");
  Model3D* plain = PartsSet("ostrel");
  CVehicle* p = SetUpWorld(1);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->typeName, "fury");
  EXPECT_EQ(p->furyVariant, 1);
  EXPECT_EQ(ModelOf(fuselage), fury) << "the fury's fuselage, found by name below healthy";
  EXPECT_EQ(ModelOf(tails), tailModel) << "a part the set does not name keeps its model";
  EXPECT_EQ(ModelOf(p->modelNode), nullptr) << "a set's part without a model takes none away";
  EXPECT_EQ(VehCount(), 1) << "the plain jet made way for the fury";

  // The next mission without the flag puts the plain jet's parts back on
  // the same model, which the world kept.
  VehFreeLive();
  CCEVeh r{};
  std::snprintf(r.name, sizeof r.name, "f18_00");
  r.active = 1;
  r.health = -1;
  ASSERT_EQ(VehWorldSetup(world, nullptr, &r, 1), 1);
  EXPECT_STREQ(g_veh.player->typeName, "f18");
  EXPECT_EQ(ModelOf(fuselage), plain);
}

TEST_F(Variant, WithoutPartsSetsTheModelStaysAsItIs) {
  CVehicle* p = SetUpWorld(0);
  ASSERT_NE(p, nullptr);
  Model3D* own = ModelOf(fuselage);
  VehApplyAircraftVariant(1);
  VehApplyAircraftVariant(0);
  EXPECT_EQ(ModelOf(fuselage), own);
  VehCopyNodeAttrs(nullptr, p->modelNode);
  VehCopyNodeAttrs(p->modelNode, nullptr);
  EXPECT_EQ(ModelOf(fuselage), own);
}

}  // namespace

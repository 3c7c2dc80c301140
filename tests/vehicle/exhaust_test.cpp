// The player's exhaust nozzles: the afterburner opens them through the
// mission's "open_f18exhaust" anim, its end closes them through
// "close_f18exhaust", and each anim's end tells the jet where they are.
#include <cstdio>

#include "qEffAnim.h"
#include "veh_world.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

class Exhaust : public VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    LoadMissionAnims();
    // The player's model, found by its placement's name, with the two nozzles.
    dwNode* jet = dwObject3DNew();
    dwNodeSetDescription(jet, "f18_00");
    for (dwNode** nozzle : {&left, &right}) {
      *nozzle = dwObject3DNew();
      dwNodeSetDescription(*nozzle, nozzle == &left ? "lnozzle" : "rnozzle");
      dwObject3DAddChild(jet, *nozzle);
    }
    dwWorldAddChild(world, jet);
    dwNodeUpdateQueued();
    CCEVeh record{};
    std::snprintf(record.name, sizeof record.name, "f18_00");
    record.position = {kRunwayX, 300.0f, kRunwayZ0};
    record.active = 1;
    record.health = -1.0f;
    ASSERT_EQ(VehWorldSetup(world, nullptr, &record, 1), 1);
    // Only the anims run from here; the jet's own update is driven by hand.
    VehWorldForget();
    jet_ = g_veh.player;
    ASSERT_NE(jet_, nullptr);
  }

  // The afterburner's update at a throttle, then the anims for a while.
  void Burn(float throttle, float seconds) {
    jet_->throttle = throttle;
    VehUpdatePlayerBurner(jet_, kFrameStep);
    for (int i = 0; i < static_cast<int>(seconds / kFrameStep + 0.5f); ++i) dwNodeRunActionCallbacks();
  }

  float Across(dwNode* nozzle) const {
    float x = 0, y = 0, z = 0;
    dwObject3DGetScale(nozzle, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, y);
    EXPECT_FLOAT_EQ(z, 1.0f);
    return x;
  }

  CVehicle* jet_ = nullptr;
  dwNode* left = nullptr;
  dwNode* right = nullptr;
};

TEST_F(Exhaust, TheNozzlesOpenWithTheAfterburnerAndCloseWithoutIt) {
  ASSERT_EQ(jet_->exhaustState, EXHAUST_CLOSED);
  Burn(1.0f, 0.5f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_CLOSED) << "full throttle is no afterburner";
  EXPECT_FALSE(AnimRunning("open_f18exhaust"));

  Burn(1.5f, 0.2f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_OPENING);
  EXPECT_TRUE(AnimRunning("open_f18exhaust"));
  EXPECT_GT(Across(left), 1.05f);
  EXPECT_LT(Across(left), 1.25f);
  Burn(1.5f, 0.5f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_OPEN) << "the opening anim's end";
  EXPECT_NEAR(Across(left), 1.3f, 1e-4f);
  EXPECT_NEAR(Across(right), 1.3f, 1e-4f);
  Burn(1.75f, 0.5f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_OPEN) << "an open exhaust stays open while the afterburner burns";

  Burn(0.9f, 0.2f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_CLOSING);
  EXPECT_TRUE(AnimRunning("close_f18exhaust"));
  // Lit again while closing: the nozzles close first, then open again.
  Burn(1.5f, 0.5f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_CLOSED) << "the closing anim's end";
  EXPECT_NEAR(Across(right), 1.0f, 1e-4f);
  Burn(1.5f, 0.7f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_OPEN);
}

// A jet whose model has no nozzles has nothing to move: its exhaust is where
// the anim would have taken it at once, so that it can still close again.
TEST_F(Exhaust, AModelWithoutNozzlesSwitchesAtOnce) {
  for (dwNode* nozzle : {left, right}) {
    dwNodeDetach(nozzle);
    dwNodeDeleteTree(nozzle);
  }
  dwNode* bare = dwObject3DNew();
  dwNodeSetDescription(bare, "f18_bare");
  dwWorldAddChild(world, bare);
  VehBindToNode(jet_, bare);
  Burn(1.5f, 0.0f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_OPEN);
  Burn(0.5f, 0.0f);
  EXPECT_EQ(jet_->exhaustState, EXHAUST_CLOSED);
}

}  // namespace

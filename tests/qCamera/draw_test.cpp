// Drawing nodes by class: LOD bands, ramps and fades, opacity and tint of a
// subtree, landmarks, switch selections, the clip planes handed down and the
// spheres of children below a moved parent.
#include "camera_fixture.h"

namespace {
using namespace camtest;

// A world without partition cells: everything is a direct child, drawn under
// all six planes with two siblings. The camera looks along -z from (0, 0, d).
class DrawTest : public CameraTest {
protected:
  // The base set-up has to run first, since it rebuilds the node pool that the world and camera
  // come from. At 90 degrees both ways the view reaches as far to each side as it is deep, so at
  // distance 50 its edges are at -50 and 50. The object test that the base switches on is turned
  // off again here.
  void SetUp() override {
    CameraTest::SetUp();
    world = dwWorldNew();
    camera = Camera(world, 0, 0, 100, 0, 1000, kPi / 2, kPi / 2);
    dwCameraSetObjectHSETest(0);
  }
  // Runs the pending updates before linking the node, the same order FillCells keeps. Callers
  // attach children and set positions first.
  void Add(dwNode* n) {
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
  }
  // Clears the record first, so that DrawnNames holds one render only. Boxes at the origin are
  // exactly the given distance away.
  void RenderFrom(float distance) {
    DrawnNodes().clear();
    dwCameraSetTranslate(camera, 0, 0, distance);
    dwCameraRenderSoftware(camera, 0);
  }
  static dwLOD* LOD(dwNode* n) { return static_cast<dwLOD*>(n->classData); }
  // Writes the record's fields directly, so each distance and its square must be set together
  // here; the bands are compared in squares.
  static dwNode* Band(const char* name, float nearDistance, float farDistance) {
    dwNode* lod = dwLODNew();
    dwNodeSetDescription(lod, name);
    dwLOD* l = LOD(lod);
    l->nearSquared = nearDistance * nearDistance;
    l->farDistance = farDistance;
    l->farSquared = farDistance * farDistance;
    return lod;
  }
  dwNode* world = nullptr;
  dwNode* camera = nullptr;
};

TEST_F(DrawTest, LODPairsShowOneChildPerDistanceBand) {
  dwNode* nearLOD = Band("lodA", 0, 100);
  dwLODAddChild(nearLOD, Boxed("high", {-1, -1, -1}, {1, 1, 1}));
  dwNode* farLOD = Band("lodB", 100, 400);
  dwLODAddChild(farLOD, Boxed("low", {-1, -1, -1}, {1, 1, 1}));
  Add(nearLOD);
  Add(farLOD);
  // The near end belongs to the band and the far end does not: at 100 only "low" is drawn, never
  // both or neither, and at 400 nothing is left.
  struct Case {
    float distance;
    std::vector<std::string> drawn;
  } cases[] = {
      {50, {"high"}}, {99, {"high"}}, {100, {"low"}}, {150, {"low"}}, {399, {"low"}}, {400, {}},
  };
  for (const Case& c : cases) {
    RenderFrom(c.distance);
    EXPECT_EQ(DrawnNames(), c.drawn) << "at " << c.distance;
  }
  // The band follows the camera's level of detail: half the multiplier, twice the distance.
  dwCameraSetLODMultiplier(camera, 2.0f);
  // With a multiplier of 2 the distance of 150 counts as 75, which is back inside the first band.
  // In squares: 22500 / 4 = 5625, below 10000.
  RenderFrom(150);
  EXPECT_EQ(DrawnNames(), std::vector<std::string>{"high"});
}

TEST_F(DrawTest, AnInnerLODUsesItsParentsDistanceWithAnExclusiveFarBound) {
  dwNode* outer = Band("outer", 0, 1000);
  dwNode* inner = Band("inner", 0, 10);
  // Without its own distance the inner node judges its band by the distance found for the outer
  // one. At 9 the square is 81 and the child shows; at 10 it is 100, the excluded end. The outer
  // band of 1000 never decides here.
  dwLODSetOwnDistance(inner, 0);
  dwLODAddChild(inner, Boxed("detail", {-1, -1, -1}, {1, 1, 1}));
  dwLODAddChild(outer, inner);
  Add(outer);
  RenderFrom(9);
  EXPECT_EQ(DrawnNames(), std::vector<std::string>{"detail"});
  RenderFrom(10);
  EXPECT_TRUE(DrawnNodes().empty()) << "squared distance 100 is outside [0, 100)";
}

TEST_F(DrawTest, RampsScaleAndFadeTheChildrenNearTheFarEnd) {
  // Squared distance 4096: the approximate root is exact there (64).
  struct Case {
    const char* what;
    float scaleOn, fadeOutOn, fadeInOn, nearDistance;
    float scale, opacity;
  } cases[] = {
      {"scale ramp", 1, 0, 0, 0, 2.0f, 1.0f},
      {"fade-out ramp", 0, 1, 0, 0, 1.0f, 0.5f},
      {"fade-in ramp", 0, 0, 1, 32, 1.0f, 0.5f},
      {"ramps switched off", 0.005f, 0.005f, 0, 0, 1.0f, 1.0f},
  };
  // At distance 64 the far end at 80 is 16 away, half of the ramp length of 32. The scale is
  // therefore halfway from 1 to 3, which is 2, and the fade-out leaves 0.5. The fade-in counts
  // from the near end: (64 - 32) / 64 = 0.5. Switch values of 0.005 count as off.
  for (const Case& c : cases) {
    dwNode* lod = Band("ramped", c.nearDistance, 80);
    dwLOD* l = LOD(lod);
    l->scaleRampOn[0] = c.scaleOn;
    l->scaleRampLength[0] = 32;
    l->scaleAtFar[0] = 3;
    l->fadeOutOn = c.fadeOutOn;
    l->fadeOutLength = 32;
    l->fadeInOn = c.fadeInOn;
    l->fadeInLength = 64;
    dwLODAddChild(lod, Boxed("child", {-1, -1, -1}, {1, 1, 1}));
    Add(lod);
    // Added after the LOD and so drawn after it, this box would show any scale or opacity left
    // behind by the ramps.
    dwNode* sibling = Boxed("sibling", {-1, -1, -1}, {1, 1, 1});
    Add(sibling);
    RenderFrom(64);
    const Drawn* child = Find("child");
    ASSERT_NE(child, nullptr) << c.what;
    EXPECT_FLOAT_EQ(child->top.r0.x, c.scale) << c.what;
    EXPECT_FLOAT_EQ(child->top.r2.z, c.scale) << c.what << ": uniform";
    EXPECT_FLOAT_EQ(child->opacity, c.opacity) << c.what;
    ASSERT_NE(Find("sibling"), nullptr);
    EXPECT_FLOAT_EQ(Find("sibling")->opacity, 1.0f) << c.what << ": restored after the LOD";
    EXPECT_FLOAT_EQ(Find("sibling")->top.r0.x, 1.0f) << c.what;
    // Find returns the first node of a name, so the nodes of one case must be gone before the next
    // one adds its own "child" and "sibling".
    dwWorldDeleteChild(world, lod);
    dwWorldDeleteChild(world, sibling);
  }
}

TEST_F(DrawTest, OpacityAndTintHoldForTheirSubtreeOnly) {
  dwNode* outer = Boxed("outer", {-1, -1, -1}, {1, 1, 1});
  dwObject3DSetOpacity(outer, 0.8f);
  dwObject3DSetOpacityIsSet(outer, 1);
  dwNode* inner = Boxed("inner", {-1, -1, -1}, {1, 1, 1});
  // A node's own opacity replaces the inherited one instead of multiplying it: the inner box is
  // drawn at 0.5, not at 0.8 * 0.5 = 0.4.
  dwObject3DSetOpacity(inner, 0.5f);
  dwObject3DSetOpacityIsSet(inner, 1);
  const float red[3] = {1, 0, 0};
  dwObject3DSetTint(inner, red, 0.5f);
  dwObject3DSetTintIsSet(inner, 1);
  dwObject3DAddChild(outer, inner);
  // This box sets nothing itself. Drawn after "inner", it must get the outer 0.8 back and lose the
  // tint.
  dwObject3DAddChild(outer, Boxed("after", {-1, -1, -1}, {1, 1, 1}));
  Add(outer);
  Add(Boxed("next", {-1, -1, -1}, {1, 1, 1}));
  RenderFrom(50);
  // The extra parentheses keep the macro from splitting the list at its commas; lists with a
  // single name do without them.
  ASSERT_EQ(DrawnNames(), (std::vector<std::string>{"outer", "inner", "after", "next"}));
  EXPECT_FLOAT_EQ(Find("outer")->opacity, 0.8f);
  EXPECT_FLOAT_EQ(Find("inner")->opacity, 0.5f);
  EXPECT_FLOAT_EQ(Find("after")->opacity, 0.8f);
  EXPECT_FLOAT_EQ(Find("next")->opacity, 1.0f);
  EXPECT_FLOAT_EQ(Find("inner")->tintAmount, 0.5f);
  EXPECT_FLOAT_EQ(Find("after")->tintAmount, 0.0f);
}

TEST_F(DrawTest, OnlyLandmarksAreDrawnBeyondTheFarPlane) {
  dwNode* tower = Boxed("tower", {-5, 0, -5}, {5, 50, 5});
  // From a camera at 0 this is 500 past the far clip of 1000. The hill differs only in standing 20
  // to the side and not being a landmark, so the flag must be what saves the tower.
  dwObject3DTranslate(tower, 0, 0, -1500);
  dwNodeSetLandmark(tower, 1);
  dwNode* hill = Boxed("hill", {-5, 0, -5}, {5, 50, 5});
  dwObject3DTranslate(hill, 20, 0, -1500);
  Add(tower);
  Add(hill);
  RenderFrom(0);
  EXPECT_EQ(DrawnNames(), std::vector<std::string>{"tower"});
  EXPECT_EQ(Find("tower")->mask & CLIP_FAR, 0u) << "and never clipped at the far plane";
}

TEST_F(DrawTest, ASwitchShowsTheChildrenOfItsSelection) {
  dwNode* sw = dclsNodeNewClass(DW_CLASS_SWITCH, sizeof(dwSwitch));
  auto* s = static_cast<dwSwitch*>(sw->classData);
  s->selection = 1;
  // The selection picks the mask and the mask's bits pick the children: 0x5 has bits 0 and 2 set,
  // so s0 and s2 are drawn. The order in which the children are added gives their bit numbers.
  s->childMasks[1] = 0x5;
  for (const char* name : {"s0", "s1", "s2", "s3"}) dwSwitchAddChild(sw, Boxed(name, {-1, -1, -1}, {1, 1, 1}));
  Add(sw);
  RenderFrom(50);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"s0", "s2"}));
}

TEST_F(DrawTest, ThePlanesASphereStraddlesGoToTheModel) {
  dwNode* inside = Boxed("inside", {-1, -1, -1}, {1, 1, 1});
  dwNode* edge = Boxed("edge", {-1, -1, -1}, {1, 1, 1});
  // At distance 50 the left plane passes through x = -50, right through the middle of this box.
  // Only that plane's bit is handed down; a box wholly inside gets 0 and needs no clipping.
  dwObject3DTranslate(edge, -50, 0, 0);
  Add(inside);
  Add(edge);
  RenderFrom(50);
  ASSERT_NE(Find("inside"), nullptr);
  ASSERT_NE(Find("edge"), nullptr);
  EXPECT_EQ(Find("inside")->mask, 0u);
  EXPECT_EQ(Find("edge")->mask, static_cast<uint32_t>(CLIP_LEFT)) << "on the left edge of a 90 degree view";
}

TEST_F(DrawTest, ChildrenFollowTheirMovedParentOutOfView) {
  dwNode* parent = Boxed("parent", {-60, -1, -1}, {60, 1, 1});
  dwNode* a = Boxed("a", {-1, -1, -1}, {1, 1, 1});
  dwNode* b = Boxed("b", {-1, -1, -1}, {1, 1, 1});
  dwObject3DTranslate(b, 40, 0, 0);
  dwObject3DAddChild(parent, a);
  dwObject3DAddChild(parent, b);
  Add(parent);
  RenderFrom(50);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"parent", "a", "b"}));
  // The parent now reaches from -113 to 7 and stays in view. Child a sits at -53, too far past the
  // edge at -50 for its small sphere to touch the plane, while b is at 40 - 53 = -13.
  dwObject3DTranslate(parent, -53, 0, 0);
  RenderFrom(50);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"parent", "b"})) << "a left the view with its parent";
  EXPECT_NEAR(Find("b")->top.t.x, -13.0f, 1e-4f);
}

TEST_F(DrawTest, RenderNodeDrawsASubtreeThroughItsParentsMatrix) {
  dwNode* cockpit = Boxed("cockpit", {-1, -1, -1}, {1, 1, 1});
  dwObject3DTranslate(cockpit, 0, -0.5f, -1.5f);
  dwCameraAddChild(camera, cockpit);
  dwCameraSetTranslate(camera, 10, 20, 30);
  // The subtree is drawn directly, without a render of the world before it, so the pending updates
  // are run by hand. The cockpit hangs below the camera and not below the world.
  dwNodeUpdateQueued();
  EXPECT_EQ(dwCameraRenderNode(camera, cockpit, 0), DW_OK);
  ASSERT_EQ(DrawnNames(), std::vector<std::string>{"cockpit"});
  // The camera's position plus the cockpit's offset, with no turn: (10, 20 - 0.5, 30 - 1.5).
  EXPECT_NEAR(Find("cockpit")->top.t.x, 10.0f, 1e-4f);
  EXPECT_NEAR(Find("cockpit")->top.t.y, 19.5f, 1e-4f);
  EXPECT_NEAR(Find("cockpit")->top.t.z, 28.5f, 1e-4f);
}

// A cockpit as the foreground: left out of the world's pass, drawn once ahead
// of it (the span buffer then keeps the world off the pixels it covers) and
// lifted nearer than anything past the near clip (1 here); shown only while
// active, and back in the world's order once no longer the foreground.
TEST_F(DrawTest, TheForegroundIsDrawnOnceAheadOfTheWorldInFrontOfIt) {
  dwNode* jet = Boxed("jet", {-1, -1, -1}, {1, 1, 1});
  dwNode* panel = Boxed("panel", {-1, -1, -1}, {1, 1, 1});
  dwObject3DAddChild(jet, panel);
  Add(jet);
  Add(Boxed("deck", {-1, -1, -1}, {1, 1, 1}));
  // The call names no camera, so the setting is shared and is taken back with a null node further
  // down.
  dwCameraSetForeground(panel);
  RenderFrom(50);
  // The panel comes first although it is a child of the jet, and it must not turn up a second time
  // when the jet's children are drawn.
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"panel", "jet", "deck"}));
  ASSERT_NE(Find("panel"), nullptr);
  EXPECT_FLOAT_EQ(Find("panel")->depthLift, 2.0f);
  EXPECT_FLOAT_EQ(Find("deck")->depthLift, 0.0f);
  EXPECT_FLOAT_EQ(g_dMod.depthLift, 0.0f) << "the lift outlived the foreground";
  // Leaving the panel out of the world's pass must not cost it its active flag, or it would be
  // missing from the next frame.
  EXPECT_TRUE(panel->flags & dwFlag::active);
  dwNodeSetActive(panel, 0);
  RenderFrom(50);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"jet", "deck"}));
  dwNodeSetActive(panel, 1);
  dwCameraSetForeground(nullptr);
  RenderFrom(50);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"jet", "panel", "deck"}));
}

TEST_F(DrawTest, ALightCarriesItsChildrenInItsOwnFrame) {
  dwNode* lamp = dclsNodeNewClass(DW_CLASS_LIGHT, sizeof(dwLight));
  auto* l = static_cast<dwLight*>(lamp->classData);
  // The bulb's offset of (0, 0, -4) is turned by the light before the light's position is added. A
  // quarter turn carries -z to -x, so the bulb ends at 5 - 4 = 1 on x and 0 on z.
  l->translate = {5, 0, 0};
  l->orientation = {0, kPi / 2, 0};
  dwNode* bulb = Boxed("bulb", {-1, -1, -1}, {1, 1, 1});
  dwObject3DTranslate(bulb, 0, 0, -4);
  dclsNodeLinkChild(lamp, bulb);
  dwNodeUpdateQueued();
  // No camera is involved, so the test prepares what the node renderer reads: a clip mask with no
  // planes to check and an identity matrix on top of the stack. The push and the pop must stay
  // paired.
  dclsClipMaskSetTop(0);
  qMtx3x4 base;
  qMtxPush(&base);
  qMtxIdentity();
  dclsRenderNode(lamp, 1);
  qMtxPop();
  ASSERT_EQ(DrawnNames(), std::vector<std::string>{"bulb"});
  EXPECT_NEAR(Find("bulb")->top.t.x, 1.0f, 1e-5f) << "four ahead of a light turned a quarter to the left";
  EXPECT_NEAR(Find("bulb")->top.t.z, 0.0f, 1e-5f);
}

TEST_F(DrawTest, WorldWindowAndDisplayNodesAreNotDrawn) {
  ::testing::internal::CaptureStderr();
  dwNode* display = dwDisplayNew();
  // The message quotes this description, which is how the text below can be matched to the node.
  dwNodeSetDescription(display, "panel");
  dclsRenderNode(display, 2);
  // Fetching the text also ends the capture, so it has to happen before the checks in order for
  // their own output to appear.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unrecognized node rendering type: panel\n"), std::string::npos) << err;
  EXPECT_TRUE(DrawnNodes().empty());
}

}  // namespace

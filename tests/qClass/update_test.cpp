// Node update, bounds and transforms: boxes, local and cached world matrices
// and the world queries after moves, rotations, scales and re-parenting.
#include <cmath>
#include <functional>

#include "scene_fixture.h"

namespace {
using namespace scene_test;

// Angles are in radians; this is a quarter turn, half of pi.
constexpr float kQuarter = 1.57079633f;

class SceneUpdate : public Scene {};

// The tolerance absorbs the rounding of the float sines and cosines, which are not exactly 0 and 1
// at a quarter turn.
void ExpectNear(const qVec3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// Checks the return code itself, so callers only compare the position. p starts at zero and is
// returned even when the query fails.
qVec3 WorldPosition(dwNode* n) {
  qVec3 p{};
  EXPECT_EQ(dwNodeGetWorldPosition(n, &p), 0);
  return p;
}

// The identity and explicit-matrix rules of the object3d setters.
struct IdentityCase {
  const char* name;
  // Run on a newly made object3d, so each case starts from the same state.
  std::function<void(dwNode*)> steps;
  // The flags expected straight after the steps, before any update has run.
  bool identity;
  bool explicitMatrix;
};

TEST_F(SceneUpdate, IdentityAndExplicitMatrixRules) {
  // Three rotation rows followed by the translation (5, 6, 7). The rows send x to -z and z to x.
  const qMtx3x4 turned{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 6, 7}};
  const IdentityCase cases[] = {
      {"new node", [](dwNode*) {}, true, false},
      {"scale by one", [](dwNode* n) { dwObject3DScale(n, 1, 1, 1); }, true, false},
      {"scale by two in y", [](dwNode* n) { dwObject3DScale(n, 1, 2, 1); }, false, false},
      {"rotate by zero", [](dwNode* n) { dwObject3DRotate(n, 0, 0, 0); }, true, false},
      {"rotate to zero after a turn",
       [](dwNode* n) {
         // The first turn clears the identity flag and the turn back to zero does not restore it,
         // unlike a rotation by zero on a new node.
         dwObject3DRotate(n, 0, 1, 0);
         dwObject3DRotate(n, 0, 0, 0);
       },
       false, false},
      {"translate by zero", [](dwNode* n) { dwObject3DTranslate(n, 0, 0, 0); }, true, false},
      {"translate", [](dwNode* n) { dwObject3DTranslate(n, 0, 1, 0); }, false, false},
      {"explicit matrix", [&](dwNode* n) { dwObject3DSetMatrix(n, &turned); }, false, true},
      {"translate keeps the explicit matrix",
       [&](dwNode* n) {
         dwObject3DSetMatrix(n, &turned);
         dwObject3DTranslate(n, 1, 2, 3);
       },
       false, true},
      {"rotate leaves the explicit matrix",
       [&](dwNode* n) {
         // Any rotate call, even by zero, gives up the explicit matrix. The identity flag stays
         // clear as well.
         dwObject3DSetMatrix(n, &turned);
         dwObject3DRotate(n, 0, 0, 0);
       },
       false, false},
      {"reset after changes",
       [&](dwNode* n) {
         // The reset has to undo both an explicit matrix and a later scale to bring the identity
         // flag back.
         dwObject3DSetMatrix(n, &turned);
         dwObject3DScale(n, 3, 3, 3);
         dwObject3DResetTransform(n);
       },
       true, false},
  };
  for (const IdentityCase& c : cases) {
    dwNode* n = dwObject3DNew();
    c.steps(n);
    EXPECT_EQ((Obj(n)->flags & dwObjFlag::identity) != 0, c.identity) << c.name;
    EXPECT_EQ((Obj(n)->flags & dwObjFlag::explicit_matrix) != 0, c.explicitMatrix) << c.name;
    // Queued is expected in every case, including the new node and the steps that change nothing.
    EXPECT_TRUE(n->flags & dwFlag::queued) << c.name;
  }
}

TEST_F(SceneUpdate, ExplicitMatrixIsKeptByTheUpdateAndMovedByTranslate) {
  dwNode* n = dwObject3DNew();
  const qMtx3x4 turned{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 6, 7}};
  dwObject3DSetMatrix(n, &turned);
  // Replaces the translation instead of adding to it: the result is (1, 2, 3), not (6, 8, 10).
  dwObject3DTranslate(n, 1, 2, 3);
  dwNodeUpdateQueued();
  const qMtx3x4* m = dwObject3DGetMatrix(n);
  ExpectNear(m->r0, 0, 0, -1, "rotation kept");
  ExpectNear(m->t, 1, 2, 3, "translation moved");
}

TEST_F(SceneUpdate, ModelBoxBecomesTheBoxAndGoesWithTheModel) {
  dwNode* n = BoxedObject("n", {-1, 0, -2}, {1, 3, 2});
  dwNodeUpdateQueued();
  ASSERT_TRUE(n->flags & dwFlag::box_valid);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(n->box[i], n->modelBox[i]);
  EXPECT_TRUE(n->updateFlags & dwUpdate::box_changed);
  // Taking the model away must also take the box at the next update, as no child is there to
  // supply one. The box query then answers 1.
  dwNodeSetModel(n, nullptr);
  dwNodeUpdateQueued();
  EXPECT_FALSE(n->flags & dwFlag::box_valid);
  float box[6];
  EXPECT_EQ(dwNodeGetBBox(n, box), 1);
}

TEST_F(SceneUpdate, ChildrenWithoutBoxesGiveNoChildrenBox) {
  // A child without a box must be skipped. Counting it as a point at the origin would give the
  // parent a box where nothing is.
  dwNode* parent = dwObject3DNew();
  dwObject3DAddChild(parent, dwObject3DNew());
  dwObject3DAddChild(parent, dwObject3DNew());
  dwNodeUpdateQueued();
  EXPECT_FALSE(parent->flags & dwFlag::children_box_valid);
  EXPECT_FALSE(parent->flags & dwFlag::box_valid);
}

TEST_F(SceneUpdate, ParentBoxFollowsMovedRotatedAndScaledChildren) {
  dwNode* parent = BoxedObject("parent", {0, 0, 0}, {1, 1, 1});
  dwNode* child = BoxedObject("child", {-1, 0, -1}, {1, 2, 1});
  dwObject3DAddChild(parent, child);
  dwObject3DTranslate(child, 10, 0, 0);
  dwNodeUpdateQueued();
  // Boxes hold the minimum in 0 to 2 and the maximum in 3 to 5. The child's x range -1..1 moved by
  // 10 is 9..11; joined with the parent's own 0..1 it gives 0..11.
  EXPECT_FLOAT_EQ(parent->box[3], 11.0f);
  EXPECT_FLOAT_EQ(parent->box[0], 0.0f);

  // The scale works before the translation: -3..3 moved by 10 gives 7..13. Were the offset scaled
  // too, the range would lie around 30.
  dwObject3DScale(child, 3, 1, 1);
  dwNodeUpdateQueued();
  EXPECT_NEAR(parent->box[3], 13.0f, 1e-4f);
  EXPECT_NEAR(parent->childrenBox[0], 7.0f, 1e-4f);

  // Back to one, so that the next numbers come from the rotation alone.
  dwObject3DScale(child, 1, 1, 1);
  dwObject3DRotate(child, 0, 0, kQuarter);   // roll: the child's y axis now lies along -x
  dwNodeUpdateQueued();
  // The child's y range 0..2 turns into x 0..-2, which moved by 10 is 8..10. Its x range -1..1
  // becomes the y range, hence the upper y of 1.
  EXPECT_NEAR(parent->childrenBox[0], 8.0f, 1e-4f);
  EXPECT_NEAR(parent->childrenBox[3], 10.0f, 1e-4f);
  EXPECT_NEAR(parent->childrenBox[4], 1.0f, 1e-4f);
}

TEST_F(SceneUpdate, WorldPositionComposesTheChainAndAWorldAddsNothing) {
  dwNode* world = GridWorld();
  dwNode* parent = dwObject3DNew();
  dwNode* child = dwObject3DNew();
  dwObject3DAddChild(parent, child);
  dwWorldAddChild(world, parent);
  dwObject3DTranslate(parent, 10, 0, 0);
  dwObject3DRotate(parent, 0, kQuarter, 0);
  dwObject3DTranslate(child, 0, 0, -5);
  // The quarter yaw turns the child's (0, 0, -5) into (-5, 0, 0), and the parent's 10 brings it to
  // 5. Doubling the scale makes it -10 + 10 = 0.
  ExpectNear(WorldPosition(child), 5, 0, 0, "rotated parent");
  dwObject3DScale(parent, 2, 2, 2);
  ExpectNear(WorldPosition(child), 0, 0, 0, "scaled parent");
  dwObject3DTranslate(parent, 30, 1, 0);
  // The earlier queries have left answers that may be cached, so this one fails if moving the
  // parent does not reach the child: 30 - 10 = 20.
  ExpectNear(WorldPosition(child), 20, 1, 0, "moved parent after a cached answer");
  EXPECT_FALSE(child->flags & dwFlag::queued) << "the query brought the chain up to date";
}

TEST_F(SceneUpdate, WorldBoxCentreGoesThroughTheChain) {
  dwNode* parent = dwObject3DNew();
  dwNode* n = BoxedObject("n", {0, 0, 0}, {2, 2, 2});
  dwObject3DAddChild(parent, n);
  dwObject3DTranslate(parent, 10, 0, 0);
  dwObject3DRotate(parent, 0, kQuarter, 0);
  qVec3 c{};
  EXPECT_EQ(dwNodeGetWorldBBoxCentre(n, &c), 0);
  // The turn takes (1, 1, 1) to (1, 1, -1) before the parent's offset of 10 is added to x.
  ExpectNear(c, 11, 1, -1, "centre (1, 1, 1) turned a quarter and moved");
}

TEST_F(SceneUpdate, ReparentingMovesTheCachedWorldPosition) {
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  dwNode* child = dwObject3DNew();
  dwObject3DTranslate(a, 10, 0, 0);
  dwObject3DTranslate(b, -20, 0, 0);
  dwObject3DTranslate(child, 1, 0, 0);
  dwObject3DAddChild(a, child);
  ExpectNear(WorldPosition(child), 11, 0, 0, "under a");
  // Without a filled cache the rest of the test would prove nothing about dropping it.
  ASSERT_FALSE(Obj(child)->flags & dwObjFlag::world_cache_stale) << "the answer filled the cache";
  // Unlinked first, so that the child has one parent at a time; a node with several parents has no
  // single chain to follow. The answer then changes from 10 + 1 to -20 + 1.
  dwObject3DDeleteChild(a, child);
  dwObject3DAddChild(b, child);
  ExpectNear(WorldPosition(child), -19, 0, 0, "under b");
}

TEST_F(SceneUpdate, ChainRefusesSeveralParentsAndClassesWithoutATransform) {
  dwNode* top1 = dwObject3DNew();
  dwNode* top2 = dwObject3DNew();
  dwNode* grand = dwObject3DNew();
  dwNode* parent = dwObject3DNew();
  dwNode* node = dwObject3DNew();
  // The double parent sits two levels above the queried node, so looking at the node's own parents
  // is not enough to find it.
  dwObject3DAddChild(top1, grand);
  dwObject3DAddChild(top2, grand);
  dwObject3DAddChild(grand, parent);
  dwObject3DAddChild(parent, node);
  qMtx3x4 m;
  // The build call takes no matrix, so it gets a stack level of its own that starts as the
  // identity. The pop restores the stack for what follows.
  qMtxPush(&m);
  qMtxIdentity();
  EXPECT_EQ(dwNodeBuildNodeToAncestorMatrix(node, 1), 1);
  EXPECT_TRUE(Traced("node has multiple parents"));
  qMtxPop();
  qVec3 p{};
  EXPECT_EQ(dwNodeGetWorldPosition(node, &p), 1) << "a refused chain is not reported as success";

  dwNode* sw = dclsNodeNewClass(DW_CLASS_SWITCH, sizeof(dwSwitch));
  dwNode* inner = dwObject3DNew();
  dwSwitchAddChild(sw, inner);
  dwNode* seq = dwSequenceNew();
  dwNode* underSeq = dwObject3DNew();
  dclsNodeLinkChild(seq, underSeq);
  qMtxPush(&m);
  qMtxIdentity();
  // 3 stands for a parent class without a transform, apart from the 1 given for several parents.
  EXPECT_EQ(dwNodeBuildNodeToAncestorMatrix(inner, 1), 3);
  EXPECT_EQ(dwNodeBuildNodeToAncestorMatrix(underSeq, 1), 3);
  qMtxPop();
}

TEST_F(SceneUpdate, PointAndAnglesOfATurnedNode) {
  dwNode* n = dwObject3DNew();
  dwObject3DTranslate(n, 3, 4, 5);
  // The point goes in with the node's own coordinates and comes back in world coordinates through
  // the same variable.
  qVec3 origin{0, 0, 0};
  qEuler before{};
  EXPECT_EQ(dwNodeGetWorldPointAndAngles(n, &origin, &before), 0);
  ExpectNear(origin, 3, 4, 5, "zero point is the origin");
  dwObject3DRotate(n, 0, kQuarter, 0);
  // A new variable is needed, because origin now holds the world position (3, 4, 5).
  qVec3 point{0, 0, 0};
  qEuler after{};
  dwNodeGetWorldPointAndAngles(n, &point, &after);
  // Only the size of the change is compared, so the test does not depend on the sign or the zero
  // direction of these angles. The rotation query below does check the sign.
  EXPECT_NEAR(std::fabs(after.yaw - before.yaw), kQuarter, 1e-4f);
  EXPECT_NEAR(after.roll, 0.0f, 1e-4f);
  // A quarter turn to the left sends (0, 0, -1) to (-1, 0, 0); added to (3, 4, 5) this gives (2,
  // 4, 5).
  qVec3 ahead{0, 0, -1};
  dwNodeLocalToWorld(n, &ahead);
  ExpectNear(ahead, 2, 4, 5, "forward of a node turned a quarter left");
  qEuler rot{};
  dwNodeGetWorldRotation(n, &rot);
  EXPECT_NEAR(rot.yaw, kQuarter, 1e-4f);
}

TEST_F(SceneUpdate, SpheresUseTheApproximateSquareRoot) {
  const float box4[6] = {-2, 0, 0, 2, 0, 0};   // squared half extents sum to 4
  const float box2[6] = {-1, -1, 0, 1, 1, 0};  // ... to 2
  qVec3 centre;
  float radius;
  dwBoxToSphere(box4, &centre, &radius);
  EXPECT_EQ(radius, 2.0f);
  dwBoxToSphere(box2, &centre, &radius);
  // The exact root of 2 is about 1.414. Callers get 1.5, and the exact comparison fails if a
  // precise square root is put in its place.
  EXPECT_EQ(radius, 1.5f);
  qVec3 corners[8];
  dwBoxCorners(box2, corners);
  // Both z limits are 0 here, so corners 0 and 6 only tell about x and y. The corners that are
  // lowest and highest on all three axes are 3 and 5, as the world corner test shows.
  ExpectNear(corners[0], -1, -1, 0, "corner 0");
  ExpectNear(corners[6], 1, 1, 0, "corner 6");
  dwCornersToSphere(corners, &centre, &radius);
  EXPECT_EQ(radius, 1.5f);
}

TEST_F(SceneUpdate, CameraParentMovesItsChildren) {
  dwNode* world = GridWorld();
  dwNode* cam = dwCameraNew();
  dwWorldAddChild(world, cam);
  dwNode* cockpit = BoxedObject("cockpit", {-1, -1, -1}, {1, 1, 1});
  dwCameraAddChild(cam, cockpit);
  dwObject3DTranslate(cockpit, 0, 0, -2);
  ExpectNear(WorldPosition(cockpit), 0, 0, -2, "camera at the origin");
  dwCameraSetTranslate(cam, 100, 50, -100);
  dwCameraSetRotate(cam, 0, kQuarter, 0);
  // The position query above filled the cache, so the stale mark must come from moving the camera,
  // without waiting for an update.
  EXPECT_TRUE(Obj(cockpit)->flags & dwObjFlag::world_cache_stale);
  // The yaw turns (0, 0, -2) into (-2, 0, 0), and 100 - 2 = 98.
  ExpectNear(WorldPosition(cockpit), 98, 50, -100, "turned and moved camera");
  dwNodeUpdateQueued();
  qVec3 corners[8];
  dwNodeGetBBoxCorners(cockpit, corners);
  EXPECT_TRUE(cam->flags & dwFlag::box_valid);
  // The camera's box is in its own space: the cockpit's lower z of -1 moved by -2 gives -3,
  // whatever the camera's position and turn.
  EXPECT_NEAR(cam->box[2], -3.0f, 1e-4f);
}

TEST_F(SceneUpdate, ChildrenOfAParentlessCameraFollowIt) {
  dwNode* cam = dwCameraNew();
  dwNode* cockpit = BoxedObject("cockpit", {-1, -1, -1}, {1, 1, 1});
  dwCameraAddChild(cam, cockpit);
  ExpectNear(WorldPosition(cockpit), 0, 0, 0, "camera at the origin");
  dwCameraSetTranslate(cam, 5, 6, 7);
  // Moving a camera without a parent does not queue it, so its children must learn of the move in
  // another way than through the queue.
  EXPECT_FALSE(cam->flags & dwFlag::queued);
  ExpectNear(WorldPosition(cockpit), 5, 6, 7, "moved camera");
  // Hung under an object, the camera's box lands where the camera is.
  dwNode* carrier = dwObject3DNew();
  // Drains the queue before the link is made, so that linking alone has to bring the carrier's box
  // up to date.
  dwNodeUpdateQueued();
  dwObject3DAddChild(carrier, cam);
  dwNodeUpdateQueued();
  ASSERT_TRUE(carrier->flags & dwFlag::box_valid);
  // The cockpit's -1..1 around the camera's (5, 6, 7) starts at x = 4 and ends at z = 8.
  EXPECT_NEAR(carrier->box[0], 4.0f, 1e-4f);
  EXPECT_NEAR(carrier->box[5], 8.0f, 1e-4f);
}

TEST_F(SceneUpdate, WorldCornersGoThroughTheTopOfTheStack) {
  dwNode* n = BoxedObject("n", {0, 0, 0}, {1, 1, 1});
  dwObject3DTranslate(n, 5, 0, 0);
  dwNodeUpdateQueued();
  qMtx3x4 m;
  qMtxPush(&m);
  qMtxIdentity();
  // The caller's matrix on top of the stack is applied after the node's own offset, so the results
  // are raised by 10 in y.
  qMtxTranslate(0, 10, 0);
  qVec3 corners[8];
  EXPECT_EQ(dwNodeGetBBoxCornersWorld(n, corners), 0);
  qMtxPop();
  ExpectNear(corners[3], 5, 10, 0, "min corner");
  ExpectNear(corners[5], 6, 11, 1, "max corner");
  dwNode* win = dwWindowNew();
  // A window is refused with 3 instead of getting corners.
  EXPECT_EQ(dwNodeGetBBoxCornersWorld(win, corners), 3);
}

}  // namespace

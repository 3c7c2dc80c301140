// Whole subtrees: copies keep structure and names with fresh links (shared
// nodes linked, not copied), failed copies give their nodes back, deleting a
// tree keeps what another root still holds, searches follow their order.
#include "scene_fixture.h"

namespace {
using namespace scene_test;

class Tree : public Scene {
 protected:
  int PoolSize() const override { return 96; }

  // Hands the node back, so that a node can be made, named and passed on in one expression.
  static dwNode* Named(dwNode* n, const char* name) {
    dwNodeSetDescription(n, name);
    return n;
  }
  // jet -> (healthy -> (cockpit1, gear), flames)
  dwNode* Jet() {
    // The order of the children matters: the tests reach healthy as children[0] and gear as
    // children[0]->children[1]. The returned root has no parent, which dwNodeDeleteTree asks for.
    dwNode* jet = BoxedObject("jet", {-1, 0, -2}, {1, 1, 2});
    dwNode* healthy = Named(dwObject3DNew(), "healthy");
    dwNode* cockpit = BoxedObject("cockpit1", {0, 1, -1}, {0.2f, 1.2f, -0.5f});
    dwNode* gear = BoxedObject("gear", {0, -0.5f, 0}, {0.1f, 0, 0.1f});
    dwNode* flames = BoxedObject("flames", {0, 0, 2}, {0.2f, 0.2f, 2.5f});
    dwObject3DAddChild(jet, healthy);
    dwObject3DAddChild(healthy, cockpit);
    dwObject3DAddChild(healthy, gear);
    dwObject3DAddChild(jet, flames);
    // The offset, the zone and the proximity flag are read back by the copy test, one on each of
    // three nodes, so a setting lost at any level shows up.
    dwObject3DTranslate(cockpit, 0, 0.1f, 0);
    dwNodeSetZone(gear, 7);
    dwNodeSetProximity(jet, 1);
    return jet;
  }
};

TEST_F(Tree, CopyKeepsStructureNamesAndSettingsWithFreshLinks) {
  dwNode* jet = Jet();
  dwNode* shared = BoxedObject("pylon", {0, 0, 0}, {1, 1, 1});
  shared->flags |= dwFlag::shared;
  dwObject3DAddChild(jet, shared);
  // Counted once the pylon exists, so the difference below comes from the copy alone: jet,
  // healthy, cockpit1, gear and flames.
  const int used = dwNodesUsed();
  dwNode* copy = dwNodeCopyTree(jet, 0, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, jet);
  EXPECT_EQ(dwNodesUsed(), used + 5) << "five copied, the shared pylon linked";
  EXPECT_STREQ(copy->desc, "jet");
  EXPECT_EQ(copy->parentCount, 0);
  ASSERT_EQ(copy->childCount, 3);
  dwNode* healthy = copy->children[0];
  EXPECT_STREQ(healthy->desc, "healthy");
  EXPECT_NE(healthy, jet->children[0]);
  EXPECT_EQ(healthy->parents[0], copy);
  ASSERT_EQ(healthy->childCount, 2);
  EXPECT_STREQ(healthy->children[0]->desc, "cockpit1");
  EXPECT_STREQ(healthy->children[1]->desc, "gear");
  EXPECT_EQ(healthy->children[1]->zone, 7);
  EXPECT_TRUE(copy->flags & dwFlag::proximity);
  float x, y, z;
  dwObject3DGetTranslate(healthy->children[0], &x, &y, &z);
  EXPECT_FLOAT_EQ(y, 0.1f);
  EXPECT_EQ(copy->model, jet->model) << "models are shared without clone mode";
  // One reference comes from jet and one from its copy.
  EXPECT_EQ(jet->model->refCount, 2);
  EXPECT_EQ(copy->children[2], shared) << "a shared node is linked, not copied";
  EXPECT_EQ(shared->parentCount, 2);

  // A second argument of 1 asks for clone mode: the root gets a model of its own with the same
  // number of vertices.
  dwNode* clone = dwNodeCopyTree(jet, 1, 0);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->model, jet->model);
  EXPECT_EQ(clone->model->vertexCount, jet->model->vertexCount);
}

TEST_F(Tree, ACopyThatCannotBeMadeGivesItsNodesBack) {
  dwNode* jet = Jet();
  dwNode* light = dclsNodeNewClass(DW_CLASS_LIGHT, sizeof(dwLight));
  dwNodeAddChild(jet->children[0], light);
  dwNode* copy = dwNodeCopyTree(jet, 0, 0);
  ASSERT_NE(copy, nullptr) << "a light under an object3d is left out";
  // healthy has three children by now: cockpit1, gear and the light. Only the first two may turn
  // up in the copy.
  EXPECT_EQ(copy->children[0]->childCount, 2);
  EXPECT_TRUE(Traced("Can't copy light node; Function not yet implemented"));

  dwNode* lod = Named(dwLODNew(), "lod");
  dwNode* lodLight = dclsNodeNewClass(DW_CLASS_LIGHT, sizeof(dwLight));
  dwLODAddChild(lod, BoxedObject("near", {0, 0, 0}, {1, 1, 1}));
  dwLODAddChild(lod, lodLight);
  // Counted after the LOD and its children are made. The light is the second child, so a copy that
  // takes the children in order has already used nodes for the first when it fails, and those must
  // come back.
  const int used = dwNodesUsed();
  EXPECT_EQ(dwNodeCopyTree(lod, 0, 0), nullptr) << "under an LOD the copy fails";
  EXPECT_EQ(dwNodesUsed(), used) << "and its nodes go back to the pool";
  dwNode* world = GridWorld();
  // Cleared so that the message checked next can only come from copying the world.
  Traces().clear();
  EXPECT_EQ(dwNodeCopyTree(world, 0, 0), nullptr);
  EXPECT_TRUE(Traced("ERROR cannot copy world class nodes."));
  EXPECT_EQ(dwNodeCopyTree(nullptr, 0, 0), nullptr);
}

TEST_F(Tree, ACameraCopyTakesTheZoomedFieldOfViewAsItsBase) {
  dwNode* camera = dwCameraNew();
  dwCameraSetFOV(camera, 1.0f, 0.75f);
  dwCameraSetZoom(camera, 2.0f, 2.0f);
  dwCameraSetNearFarClip(camera, 2.0f, 900.0f);
  dwNode* copy = dwNodeCopyTree(camera, 0, 0);
  ASSERT_NE(copy, nullptr);
  float h, v, zx, zy, n, f;
  dwCameraGetFOV(copy, &h, &v);
  dwCameraGetZoom(copy, &zx, &zy);
  dwCameraGetNearFarClip(copy, &n, &f);
  // The zoom of 2 is folded into the angle, 1.0 / 2 = 0.5, and the copy's own zoom starts again at
  // 1, so the zoom is not applied twice.
  EXPECT_FLOAT_EQ(h, 0.5f);
  EXPECT_FLOAT_EQ(zx, 1.0f);
  EXPECT_FLOAT_EQ(f, 900.0f);
}

TEST_F(Tree, DeletingATreeKeepsWhatAnotherRootHolds) {
  dwNode* jet = Jet();
  dwNode* gear = jet->children[0]->children[1];
  dwNode* other = Named(dwObject3DNew(), "hangar");
  dwObject3DAddChild(other, gear);
  // Kept because jet is gone after the deletion, while its model slot is still looked at below.
  Model3D* model = jet->model;
  const int used = dwNodesUsed();
  // healthy still hangs under jet. The refusal must leave the tree whole, or the count of four
  // below would not come out.
  EXPECT_EQ(dwNodeDeleteTree(jet->children[0]), DW_REFUSED) << "a node with a parent is not a tree root";
  EXPECT_EQ(dwNodeDeleteTree(jet), DW_OK);
  EXPECT_EQ(dwNodesUsed(), used - 4) << "jet, healthy, cockpit1 and flames";
  EXPECT_EQ(gear->parentCount, 1);
  EXPECT_EQ(gear->parents[0], other);
  EXPECT_NE(gear->model, nullptr);
  EXPECT_EQ(dModModelIndex(model) >= 0 && model->refCount == 0 && dModModelIsEmpty(model), true)
      << "the unreferenced model was freed";
}

TEST_F(Tree, SearchesFollowTheirOrderPrefixAndUniqueness) {
  dwNode* jet = Jet();
  dwNode* second = BoxedObject("cockpit2", {0, 0, 0}, {1, 1, 1});
  // cockpit2 becomes the last child of jet, while cockpit1 sits one level deeper under the first
  // child. A prefix search for "cockpit" therefore shows which end it starts from.
  dwObject3DAddChild(jet, second);
  EXPECT_EQ(dwNodeFindSubNode(jet, "jet"), jet) << "the node itself first";
  EXPECT_EQ(dwNodeFindSubNodeEx(jet, "jet", 0, 0), nullptr) << "the Ex form never returns the root";
  EXPECT_STREQ(dwNodeFindSubNode(jet, "gear")->desc, "gear");
  EXPECT_EQ(dwNodeFindSubNodeEx(jet, "cockpit", 1, 0), second) << "children from the last to the first";
  EXPECT_EQ(dwNodeFindSubNodeEx(jet, "cockpit", 1, 1), nullptr) << "two alike names are not unique";
  EXPECT_STREQ(dwNodeFindSubNodeEx(jet, "cockpit1", 0, 1)->desc, "cockpit1");
  EXPECT_EQ(dwNodeFindSubNode(jet, "cockpit"), nullptr) << "whole names without prefix mode";

  EXPECT_EQ(dwNodeWalk(jet, dwNodeHasFacadeModel), 0);
  dModModelSetType(second->model, M3D_TYPE_FACADE);
  EXPECT_EQ(dwNodeWalk(jet, dwNodeHasFacadeModel), 1);
  // Set on the root only; the checks then look at the root's model and at gear, two levels down.
  dwNodeSetLighting(jet, 0);
  EXPECT_EQ(jet->model->flags & M3D_LIT, 0u);
  EXPECT_EQ(jet->children[0]->children[1]->model->flags & M3D_LIT, 0u);
}

}  // namespace

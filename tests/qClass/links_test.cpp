// Parent/child links and the single_path flag that lets world matrices be cached.
#include "scene_fixture.h"

namespace {
using namespace scene_test;

class SceneLinks : public Scene {
protected:
  // a -> b -> c -> d, and a second root r.
  void SetUp() override {
    // The base fixture sets up the scene first, since the nodes are created in it.
    Scene::SetUp();
    for (dwNode*& n : nodes) n = dwObject3DNew();
    dwObject3DAddChild(A(), B());
    dwObject3DAddChild(B(), C());
    dwObject3DAddChild(C(), D());
  }
  dwNode* A() { return nodes[0]; }
  dwNode* B() { return nodes[1]; }
  dwNode* C() { return nodes[2]; }
  dwNode* D() { return nodes[3]; }
  dwNode* R() { return nodes[4]; }
  // True while the node can be reached from above in one way only, so that it has a single world
  // matrix.
  static bool Single(const dwNode* n) { return (n->flags & dwFlag::single_path) != 0; }
  dwNode* nodes[5] = {};
};

// The second parent reaches c, so c and everything below it lose the flag. b lies above the new
// link and keeps it.
TEST_F(SceneLinks, SecondParentClearsSinglePathOnTheWholeSubtree) {
  EXPECT_TRUE(Single(B()) && Single(C()) && Single(D()));
  dwObject3DAddChild(R(), C());
  EXPECT_TRUE(Single(B()));
  EXPECT_FALSE(Single(C()));
  EXPECT_FALSE(Single(D()));
}

// Which links are removed, and what single_path is afterwards on c and d.
struct UnlinkCase {
  const char* name;
  bool removeFromR;    // else the link from b
  // When false, r is given two parents of its own before it is linked to c.
  bool rHasSinglePath;
  bool expectSingle;
};

// One remaining parent is not enough to restore the flag: that parent has to be on a single path
// itself. In the last case c is left with r alone, but r has two parents, so c and d can still be
// reached in two ways.
TEST_F(SceneLinks, RemovingTheSecondLinkRestoresSinglePathOnlyAlongASinglePath) {
  const UnlinkCase cases[] = {
      {"remove the second link", true, true, true},
      {"remove the first link, the other parent is single", false, true, true},
      {"remove the first link, the other parent has two parents", false, false, false},
  };
  for (const UnlinkCase& c : cases) {
    // Every case starts from an empty scene. This also deletes the nodes made by SetUp, so all
    // five pointers are replaced at once.
    dwNodeDeleteAll();
    for (dwNode*& n : nodes) n = dwObject3DNew();
    dwObject3DAddChild(A(), B());
    dwObject3DAddChild(B(), C());
    dwObject3DAddChild(C(), D());
    if (!c.rHasSinglePath) {
      dwObject3DAddChild(dwObject3DNew(), R());
      dwObject3DAddChild(dwObject3DNew(), R());
    }
    dwObject3DAddChild(R(), C());
    // Makes sure the flag was really cleared, or a case that expects it restored would prove
    // nothing.
    ASSERT_FALSE(Single(C())) << c.name;
    if (c.removeFromR)
      dwObject3DDeleteChild(R(), C());
    else
      dwObject3DDeleteChild(B(), C());
    EXPECT_EQ(Single(C()), c.expectSingle) << c.name;
    EXPECT_EQ(Single(D()), c.expectSingle) << c.name;
  }
}

TEST_F(SceneLinks, RestoringStopsAtANodeThatStillHasTwoParents) {
  dwNode* other = dwObject3DNew();
  dwObject3DAddChild(other, D());     // d has two parents: c and other
  dwObject3DAddChild(R(), C());       // c has two parents
  // Restoring walks down from c and must look at each node's own parents: c is left with b alone,
  // while d still hangs below both c and other.
  dwObject3DDeleteChild(R(), C());
  EXPECT_TRUE(Single(C()));
  EXPECT_FALSE(Single(D()));
}

// Here the link comes after c has lost the flag, so the new child has to take its state from the
// parent, although it has only one parent itself.
TEST_F(SceneLinks, ANodeUnderAMultiParentNodeIsNotOnASinglePath) {
  dwNode* child = dwObject3DNew();
  dwObject3DAddChild(R(), C());
  dwObject3DAddChild(C(), child);
  EXPECT_FALSE(Single(child));
}

TEST_F(SceneLinks, LinkingQueuesTheParentWithItsAncestorsButNotAWorld) {
  dwNodeUpdateQueued();
  dwNode* world = GridWorld();
  dwWorldAddChild(world, A());
  dwNodeUpdateQueued();
  // The update list has to be empty first, so that the flags below can only come from the new
  // link.
  ASSERT_EQ(dwListCount(DW_LIST_UPDATE), 0);
  // The link is made at the bottom of the chain, so the queueing has to climb from d through c and
  // b to a, and stop below the world.
  dwObject3DAddChild(D(), dwObject3DNew());
  EXPECT_TRUE(D()->flags & dwFlag::queued);
  EXPECT_TRUE(C()->flags & dwFlag::queued);
  EXPECT_TRUE(B()->flags & dwFlag::queued);
  EXPECT_TRUE(A()->flags & dwFlag::queued);
  EXPECT_FALSE(world->flags & dwFlag::queued);
  // Only the direct parent d is checked for the dirty marks: its children's box and its transform
  // need rebuilding.
  EXPECT_TRUE(D()->updateFlags & dwUpdate::children_box_dirty);
  EXPECT_TRUE(D()->flags & dwFlag::transform_dirty);
}

TEST_F(SceneLinks, DetachRemovesEveryParent) {
  dwObject3DAddChild(R(), C());
  EXPECT_EQ(dwNodeDetach(C()), 0);
  EXPECT_EQ(C()->parentCount, 0);
  EXPECT_FALSE(IsChild(B(), C()));
  EXPECT_FALSE(IsChild(R(), C()));
  // A node without any parent counts as being on a single path again.
  EXPECT_TRUE(Single(C()));
}

}  // namespace

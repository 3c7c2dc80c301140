// The node pool and the node API: results, the free list, attributes and
// action-callback binding.
#include <cstring>
#include <functional>

#include "scene_fixture.h"

namespace {
using namespace scene_test;

// Uses Scene unchanged, with its pool of 64 nodes, which is small enough for a test to fill
// completely.
class ScenePool : public Scene {};

TEST_F(ScenePool, NewNodeHasItsStartValues) {
  dwNode* n = dwNodeNew();
  ASSERT_NE(n, nullptr);
  // Compares the whole flag word, so a change to any default flag is noticed, not just to the ones
  // other tests name.
  EXPECT_EQ(n->flags, 0x108001Cu);
  EXPECT_EQ(n->actionPriority, 1);
  // Columns and rows count from 0, so -1 cannot be mistaken for a real cell of a world.
  EXPECT_EQ(n->cellColumn, -1);
  EXPECT_EQ(n->cellRow, -1);
  EXPECT_EQ(n->zone, 255);
  EXPECT_STREQ(n->desc, "Default_node_name");
  EXPECT_EQ(n->hitRecord, nullptr);
  EXPECT_EQ(dwNodesUsed(), 1);
  // A node can be found by its default name straight away, which shows that creation alone puts it
  // into the list of all nodes.
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "Default_node_name"), n);
}

TEST_F(ScenePool, ReleasedNodeIsTheNextOneTakenAndKeepsItsUpperPoolByte) {
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  // Sets a bit in the top byte of the pool word. Releasing and taking the slot again may change
  // the lower bytes, but must carry this one over.
  b->poolWord |= 0x01000000u;
  ASSERT_EQ(dwNodeDelete(b), 0);
  EXPECT_EQ(dwNodesUsed(), 1);
  dwNode* again = dwNodeNew();
  EXPECT_EQ(again, b);
  EXPECT_EQ(again->poolWord & 0xFF000000u, 0x01000000u);
  // a is still in use, so the pool must give out some other slot.
  EXPECT_NE(dwNodeNew(), a);
}

// The fixture's abort hook throws, so the fatal stop leaves dwNodeNew as an exception and the test
// can go on to check the text and the message box.
TEST_F(ScenePool, ExhaustionIsTheFatalStopWithTheNodeResourceText) {
  for (int i = 0; i < dwNodeArraySize(); ++i) dwNodeNew();
  EXPECT_EQ(dwNodesUsed(), dwNodeArraySize());
  try {
    dwNodeNew();
    FAIL() << "the pool gave a node beyond its size";
  } catch (const FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "Draxil node resource failure: restarting your game usually solves this.");
  }
  // Exactly one box must appear, recorded by the hook as caption, bar and text.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "This program must Abort.|Draxil node resource failure: restarting your game usually solves this.");
}

// The fixture has already set 64, so this request is refused with a trace and changes nothing.
// Freeing the pool is what makes the size settable again.
TEST_F(ScenePool, ArraySizeIsSetOnce) {
  EXPECT_EQ(dwSetNodeArraySize(100), 1);
  EXPECT_TRUE(Traced("size already set to 64"));
  EXPECT_EQ(dwNodeArraySize(), 64);
}

// Shutdown must also clear the size and the list cells, and a second call must do no harm: the
// fixture's TearDown frees the pool and the model table once more after this test.
TEST_F(ScenePool, ShutdownFreesEverythingAndMayBeRepeated) {
  dwNode* w = GridWorld();
  dwWorldAddChild(w, BoxedObject("a", {10, 0, -90}, {20, 5, -80}));
  dwNodeUpdateQueued();
  EXPECT_EQ(dClsShutdown(), 0);
  EXPECT_EQ(dwNodePoolIsReady(), 0);
  EXPECT_EQ(dwNodeArraySize(), 0);
  EXPECT_EQ(dwNodesUsed(), 0);
  // Starts at -1, so that the 0 checked below must have been written by the call.
  int inUse = -1;
  dwListCellStats(&inUse, nullptr);
  EXPECT_EQ(inUse, 0);
  EXPECT_EQ(dClsShutdown(), 0);
  EXPECT_EQ(dModModelsUsed(), 0);
}

// The node API's results for a null node, a node of the wrong class and a
// refused request.
struct ResultCase {
  const char* name;
  // Receives an object and a window made just for this case, and uses whichever it needs; further
  // nodes are created inside the call.
  std::function<int(dwNode* object, dwNode* window)> call;
  // In this table 0 stands for success, 1 for a refused request, 3 for a node of the wrong class
  // and 5 for a null node.
  int expected;
};

TEST_F(ScenePool, ResultsOfTheNodeApi) {
  const ResultCase cases[] = {
      {"delete null", [](dwNode*, dwNode*) { return dwNodeDelete(nullptr); }, 5},
      {"describe null", [](dwNode*, dwNode*) { return dwNodeSetDescription(nullptr, "x"); }, 5},
      {"add child to null", [](dwNode* o, dwNode*) { return dwNodeAddChild(nullptr, o); }, 5},
      {"object setter on null", [](dwNode*, dwNode*) { return dwObject3DRotate(nullptr, 0, 0, 0); }, 5},
      {"object setter on a window", [](dwNode*, dwNode* w) { return dwObject3DTranslate(w, 1, 2, 3); }, 3},
      {"window setter on an object", [](dwNode* o, dwNode*) { return dwWindowSetResolution(o, 4, 4); }, 3},
      {"activate a window", [](dwNode*, dwNode* w) { return dwNodeSetActive(w, 1); }, 3},
      {"activate an object with 2", [](dwNode* o, dwNode*) { return dwNodeSetActive(o, 2); }, 0},
      {"delete a node with a parent",
       [](dwNode* o, dwNode*) {
         dwNode* child = dwObject3DNew();
         dwObject3DAddChild(o, child);
         return dwNodeDelete(child);
       },
       1},
      {"delete a node with a child",
       [](dwNode* o, dwNode*) {
         dwObject3DAddChild(o, dwObject3DNew());
         return dwNodeDelete(o);
       },
       1},
      {"delete a node with a model",
       [](dwNode* o, dwNode*) {
         dwNodeSetModel(o, BoxModel({0, 0, 0}, {1, 1, 1}));
         return dwNodeDelete(o);
       },
       1},
      {"delete twice",
       [](dwNode* o, dwNode*) {
         // The slot remains part of the pool after the first delete, so the second call meets a
         // released node and not a null one; hence 1 and not 5.
         dwNodeDelete(o);
         return dwNodeDelete(o);
       },
       1},
      {"callback on priority 6",
       [](dwNode* o, dwNode*) {
         // The number under test is the one returned by binding the callback, which is refused for
         // this priority.
         dwNodeSetActionPriority(o, 6);
         return dwNodeSetActionCallback(o, [](dwNode*) {});
       },
       1},
      {"unlink a node that is no child",
       [](dwNode* o, dwNode*) { return dwObject3DDeleteChild(o, dwObject3DNew()); }, 1},
      {"sequence parent", [](dwNode* o, dwNode*) {
         dwNode* seq = dwSequenceNew();
         return dwNodeAddChild(seq, o);
       }, 1},
  };
  for (const ResultCase& c : cases) {
    dwNode* object = dwObject3DNew();
    dwNode* window = dwWindowNew();
    int used = dwNodesUsed();
    EXPECT_EQ(c.call(object, window), c.expected) << c.name;
    // The first eight letters pick out the three cases that delete a node with a parent, a child
    // or a model. Deleting twice also yields 1 but does release a node, so it must stay out.
    if (c.expected == 1 && std::strncmp(c.name, "delete a", 8) == 0) {
      // At least, not equal, because some of these calls create a child of their own before the
      // refused delete.
      EXPECT_GE(dwNodesUsed(), used) << c.name << ": a refused delete released a node";
    }
    // Clears the nodes of this case, so that the cases stay independent and do not add up towards
    // the pool's limit.
    dwNodeDeleteAll();
  }
}

TEST_F(ScenePool, RefusedDeleteLeavesTheNodeIntactAndDetachMakesItDeletable) {
  dwNode* parent = dwObject3DNew();
  dwNode* child = dwObject3DNew();
  dwNodeSetDescription(child, "child");
  dwObject3DAddChild(parent, child);
  // A refusal must have no partial effect: the child can still be found by name and keeps its one
  // parent until it is detached.
  EXPECT_EQ(dwNodeDelete(child), 1);
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "child"), child);
  EXPECT_EQ(child->parentCount, 1);
  EXPECT_EQ(dwNodeDetach(child), 0);
  EXPECT_EQ(dwNodeDelete(child), 0);
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "child"), nullptr);
  EXPECT_EQ(parent->childCount, 0);
}

TEST_F(ScenePool, DescriptionKeepsAtMost35Characters) {
  dwNode* n = dwNodeNew();
  const std::string exact(35, 'a');
  dwNodeSetDescription(n, exact.c_str());
  EXPECT_EQ(std::string(n->desc), exact);
  // 39 characters are cut to the first 35, so just the b's remain and the tail is lost without an
  // error.
  dwNodeSetDescription(n, (std::string(35, 'b') + "cdef").c_str());
  EXPECT_EQ(std::string(n->desc), std::string(35, 'b'));
}

TEST_F(ScenePool, FlagSettersAndZoneAndLightMode) {
  dwNode* n = dwObject3DNew();
  dwNodeSetLandmark(n, 1);
  dwNodeSetAltitudeSurface(n, 0);
  EXPECT_TRUE(n->flags & dwFlag::landmark);
  EXPECT_FALSE(n->flags & dwFlag::altitude_surface);
  // Despite its name, the call sets the flag for 1 and clears it for 0.
  dwNodeClearDIZoneCheck(n, 1);
  EXPECT_TRUE(n->flags & dwFlag::di_zone_check);
  dwNodeClearDIZoneCheck(n, 0);
  EXPECT_FALSE(n->flags & dwFlag::di_zone_check);
  dwNodeSetZone(n, 7);
  uint8_t zone = 0;
  dwNodeGetZone(n, &zone);
  EXPECT_EQ(zone, 7);
  dwNodeSetLightMode(n, 6);
  // Only the low two bits are kept: 6 is binary 110, which leaves 10, or 2. They are stored from
  // bit 3 upwards, so 2 appears as 0x10 under the mask 0x18.
  EXPECT_EQ(dwNodeGetLightMode(n), 2);
  EXPECT_EQ(n->updateFlags & 0x18u, 0x10u);
  dwNodeSetActive(n, 0);
  EXPECT_FALSE(n->flags & dwFlag::active);
  // A value other than 0 or 1 leaves the flag as it was, here off, although the call itself
  // reports success.
  dwNodeSetActive(n, 2);
  EXPECT_FALSE(n->flags & dwFlag::active);
}

TEST_F(ScenePool, ModelReferenceFollowsTheNode) {
  Model3D* m = BoxModel({-1, 0, -2}, {1, 3, 2});
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  dwNodeSetModel(a, m);
  dwNodeSetModel(b, m);
  // The model counts the nodes that show it. Taking it from one node lowers the count and clears
  // that node's box flag, while the other node keeps the model alive.
  EXPECT_EQ(m->refCount, 2);
  EXPECT_TRUE(a->flags & dwFlag::model_box_valid);
  EXPECT_FLOAT_EQ(a->modelBox[4], 3.0f);
  dwNodeSetModel(a, nullptr);
  EXPECT_EQ(m->refCount, 1);
  EXPECT_FALSE(a->flags & dwFlag::model_box_valid);
  // Deleting every node frees the model that nothing shows any more.
  dwNodeDeleteAll();
  EXPECT_EQ(dModModelsUsed(), 0);
}

// The action-callback states: first binding, replacement in place, removal,
// a rebinding after removal, and a change of priority.
TEST_F(ScenePool, ActionCallbackBinding) {
  // Static, so that the recording lambda needs no capture; it is cleared before each pass, so
  // every expectation covers one pass alone.
  static std::vector<std::string> calls;
  calls.clear();
  auto record = [](dwNode* n) { calls.push_back(n->desc); };
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  dwNode* c = dwObject3DNew();
  dwNodeSetDescription(a, "a");
  dwNodeSetDescription(b, "b");
  dwNodeSetDescription(c, "c");
  dwNodeSetActionCallback(a, record);
  dwNodeSetActionCallback(b, record);       // front: b before a
  dwNodeSetActionCallbackLast(c, record);   // end
  dwNodeSetActionCallback(a, record);       // replaced in place
  dwNodeRunActionCallbacks();
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "c"}));

  calls.clear();
  dwNodeSetActionCallback(b, nullptr);
  dwNodeSetActionCallback(b, record);       // rebound: at the front again, once
  dwNodeRunActionCallbacks();
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "c"}));

  calls.clear();
  // The callback is already bound, so a new priority must also move it to the other list.
  dwNodeSetActionPriority(c, 0);            // list 0 runs before list 1
  dwNodeSetActive(a, 0);                    // inactive nodes are skipped
  dwNodeRunActionCallbacks();
  EXPECT_EQ(calls, (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(dwListCount(0), 1);
  // The count still includes the inactive node a: being skipped in a walk does not take it out of
  // the list.
  EXPECT_EQ(dwListCount(1), 2);
}

TEST_F(ScenePool, RootAndSearchInTree) {
  dwNode* root = dwObject3DNew();
  dwNode* mid = dwObject3DNew();
  dwNode* leaf = dwObject3DNew();
  dwNodeSetDescription(leaf, "leaf");
  dwObject3DAddChild(root, mid);
  dwObject3DAddChild(mid, leaf);
  EXPECT_EQ(dwNodeGetRoot(leaf), root);
  EXPECT_EQ(dwNodeFindInTree(root, "leaf"), leaf);
  EXPECT_EQ(dwNodeFindInTree(mid, "nothing"), nullptr);
  // Gives mid a second parent. The climb from the leaf then has no single way up, so the root is
  // reported as null with a trace instead of one parent being chosen.
  dwObject3DAddChild(dwObject3DNew(), mid);
  EXPECT_EQ(dwNodeGetRoot(leaf), nullptr);
  EXPECT_TRUE(Traced("Multiple parents found"));
}

TEST_F(ScenePool, LinkThatWouldMakeACycleIsRefused) {
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  dwNode* c = dwObject3DNew();
  dwObject3DAddChild(a, b);
  dwObject3DAddChild(b, c);
  // a is already above c through b, so this link would close a loop, and climbing or descending
  // the tree would never end. A node as its own child is the shortest such loop.
  EXPECT_EQ(dwObject3DAddChild(c, a), 1);
  EXPECT_EQ(dwObject3DAddChild(b, b), 1);
  // Neither end of a refused link may be changed.
  EXPECT_EQ(a->parentCount, 0);
  EXPECT_EQ(c->childCount, 0);
}

}  // namespace

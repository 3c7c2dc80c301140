// Node lists: lazy removal during walks, the update queue, the per-frame pass,
// name lookups and list deletion.
#include <string>
#include <vector>

#include "scene_fixture.h"

namespace {
using namespace scene_test;

// Adds nothing to Scene; the name only groups the tests, and each one starts with a freshly built
// pool. Callbacks here are lambdas without captures, so what they see during a walk travels out
// through g_calls or function-local statics, which the test body checks afterwards.
class SceneLists : public Scene {};

// Lives at namespace scope and so outlasts a single test; the tests that read it clear it first.
std::vector<std::string> g_calls;

// Shows that deletion inside a walk has two stages: the node leaves the lists at once, while its
// pool slot is released only after the walk has ended.
TEST_F(SceneLists, CallbackDeletingItsOwnNodeIsReleasedAfterTheWalk) {
  g_calls.clear();
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  dwNode* c = dwObject3DNew();
  dwNodeSetDescription(a, "a");
  dwNodeSetDescription(b, "b");
  dwNodeSetDescription(c, "c");
  static int usedDuringWalk = 0;
  // Binding with the Last variant appends, so the walk meets a, b, c in creation order, and the
  // deletion happens with one node behind it and one still ahead.
  for (dwNode* n : {a, b, c}) {
    dwNodeSetActionCallbackLast(n, [](dwNode* self) {
      g_calls.push_back(self->desc);
      if (std::string(self->desc) == "b") {
        EXPECT_EQ(dwNodeDelete(self), 0);
        // Gone from every list at once, but its slot is not yet free.
        EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "b"), nullptr);
        // A new node has action priority 1, so all three callbacks sit in list 1, and two are left
        // once b has gone.
        EXPECT_EQ(dwListCount(1), 2);
        // Taken after the delete but still inside the walk; it must equal the count from before
        // the walk, which proves that the slot is still held.
        usedDuringWalk = dwNodesUsed();
      }
    });
  }
  int before = dwNodesUsed();
  dwNodeRunActionCallbacks();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(usedDuringWalk, before);
  EXPECT_EQ(dwNodesUsed(), before - 1);
  // The slot released last is the first one handed out, so getting b's address back proves that it
  // reached the free list.
  EXPECT_EQ(dwNodeNew(), b);
}

// The node deleted here is the one the walk would visit next. Its callback must not run, although
// it was bound when the walk began.
TEST_F(SceneLists, CallbackDeletingTheNextNodeSkipsIt) {
  g_calls.clear();
  // Static, so that the lambda can name it without a capture.
  static dwNode* victim = nullptr;
  dwNode* a = dwObject3DNew();
  victim = dwObject3DNew();
  dwNodeSetDescription(a, "a");
  dwNodeSetDescription(victim, "victim");
  dwNodeSetActionCallbackLast(a, [](dwNode* self) {
    g_calls.push_back(self->desc);
    dwNodeDelete(victim);
  });
  dwNodeSetActionCallbackLast(victim, [](dwNode* self) { g_calls.push_back(self->desc); });
  dwNodeRunActionCallbacks();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
}

TEST_F(SceneLists, QueuingANodeThreeLevelsBelowAWorldQueuesItsAncestorsButNotTheWorld) {
  dwNode* world = GridWorld();
  dwNode* top = dwObject3DNew();
  dwNode* mid = dwObject3DNew();
  dwNode* leaf = dwObject3DNew();
  dwObject3DAddChild(top, mid);
  dwObject3DAddChild(mid, leaf);
  dwWorldAddChild(world, top);
  // Empties the queue of what building the tree put into it, so that the count of 3 below can only
  // come from moving the leaf.
  dwNodeUpdateQueued();
  ASSERT_EQ(dwListCount(DW_LIST_UPDATE), 0);
  dwObject3DTranslate(leaf, 1, 0, 0);
  // The three entries are leaf, mid and top. The climb stops below the world, whose queued flag
  // stays clear.
  EXPECT_EQ(dwListCount(DW_LIST_UPDATE), 3);
  EXPECT_TRUE(mid->flags & dwFlag::queued);
  EXPECT_TRUE(top->flags & dwFlag::queued);
  EXPECT_FALSE(world->flags & dwFlag::queued);
  dwObject3DTranslate(leaf, 2, 0, 0);
  EXPECT_EQ(dwListCount(DW_LIST_UPDATE), 3) << "queuing twice keeps one cell";
}

// A parent's box is built from its children's boxes, so the drain must handle the child first,
// whatever the order of queuing.
TEST_F(SceneLists, ChildrenAreUpdatedBeforeTheirParents) {
  dwNode* parent = BoxedObject("parent", {0, 0, 0}, {1, 1, 1});
  dwNode* child = BoxedObject("child", {0, 0, 0}, {1, 1, 1});
  dwObject3DAddChild(parent, child);
  dwNodeUpdateQueued();
  dwObject3DTranslate(child, 10, 0, 0);
  dwObject3DTranslate(parent, 0, 5, 0);
  // The parent was queued first, at the front; its update still sees the
  // child's new box.
  dwNodeUpdateQueued();
  // Boxes hold the three minima and then the three maxima, so index 3 is the largest x. The
  // child's box ends at 1 and moves by 10, which gives 11; the parent's own move is along y and
  // leaves x alone.
  EXPECT_FLOAT_EQ(parent->childrenBox[3], 11.0f);
  EXPECT_FLOAT_EQ(parent->box[3], 11.0f);
}

// Covers a node that changes between its update and the removal of its queue cell. If the purge
// dropped that cell regardless, the second move would never be applied.
TEST_F(SceneLists, ANodeDirtiedAgainBeforeThePurgeStaysQueuedAndIsUpdatedAgain) {
  dwNode* n = BoxedObject("n", {0, 0, 0}, {1, 1, 1});
  dwNodeUpdateQueued();
  dwObject3DTranslate(n, 1, 0, 0);
  // Inside a walk nothing is purged: the update marks the cell only.
  static dwNode* target = nullptr;
  target = n;
  dwNode* driver = dwObject3DNew();
  dwNodeSetActionCallback(driver, [](dwNode*) {
    dwNodeUpdateQueued();
    EXPECT_FALSE(target->flags & dwFlag::transform_dirty);
    // The update has cleared the dirty flag, but the queued flag remains because the cell is
    // merely marked while a walk is running.
    EXPECT_TRUE(target->flags & dwFlag::queued);
    dwObject3DTranslate(target, 7, 0, 0);   // dirtied again while its cell is marked
  });
  // Runs list 1 directly instead of through dwNodeRunActionCallbacks, so that no drain of the
  // queue comes between the callback and the checks below.
  dclsListRunCallbacks(dwListHead(1));
  dwNodeSetActionCallback(driver, nullptr);
  // A marked cell is not counted, although it still exists; the purge then finds the node dirty
  // and brings the cell back into the count.
  EXPECT_EQ(dwListCount(DW_LIST_UPDATE), 0);
  dwListPurge();
  EXPECT_EQ(dwListCount(DW_LIST_UPDATE), 1) << "the re-dirtied node keeps its cell";
  dwNodeUpdateQueued();
  // dwObject3DTranslate sets a position and does not add to it, so 7 replaces the earlier 1. The
  // box starts at 0, so its first corner lies at 7 too.
  EXPECT_FLOAT_EQ(Obj(n)->matrix.t.x, 7.0f);
  qVec3 corners[8];
  dwNodeGetBBoxCorners(n, corners);
  EXPECT_FLOAT_EQ(corners[0].x, 7.0f);
  EXPECT_FALSE(n->flags & dwFlag::queued);
}

// List 0 moves a child and list 4 reads the parent's box in the same pass. The value is right only
// if the queue is drained between the two lists.
TEST_F(SceneLists, EachBusyListIsFollowedByADrainOfTheUpdateQueue) {
  static dwNode* parent = nullptr;
  static dwNode* mover = nullptr;
  static float seen = -1.0f;
  parent = BoxedObject("parent", {0, 0, 0}, {1, 1, 1});
  mover = BoxedObject("mover", {0, 0, 0}, {1, 1, 1});
  dwObject3DAddChild(parent, mover);
  dwNodeUpdateQueued();
  dwNode* early = dwObject3DNew();
  dwNode* late = dwObject3DNew();
  dwNodeSetActionPriority(early, 0);
  dwNodeSetActionPriority(late, 4);
  dwNodeSetActionCallback(early, [](dwNode*) { dwObject3DTranslate(mover, 3, 0, 0); });
  dwNodeSetActionCallback(late, [](dwNode*) {
    // A parent that is still queued would have an old box, so -1 is reported in place of its
    // number. Otherwise the mover's upper x of 1 plus the move of 3 gives 4.
    seen = (parent->flags & dwFlag::queued) ? -1.0f : parent->childrenBox[3];
  });
  dwNodeRunActionCallbacks();
  EXPECT_FLOAT_EQ(seen, 4.0f) << "list 4 saw the parent's box from before the move of list 0";
  EXPECT_EQ(dwListCount(DW_LIST_UPDATE), 0);
}

TEST_F(SceneLists, IteratorsStartWithNullAndMatchByPrefixNameOrPattern) {
  for (const char* name : {"tank1", "tank7", "tank10", "tankA", "truck"}) dwNodeSetDescription(dwNodeNew(), name);
  // Works for all three iterators: a call with a key only sets up the search and returns null, and
  // calls with a null key then step through the matches until null comes back.
  auto collect = [](dwNode* (*fn)(const char*, int), const char* key) {
    std::vector<std::string> found;
    EXPECT_EQ(fn(key, DW_LIST_ALL), nullptr) << "the first call only starts the search";
    while (dwNode* n = fn(nullptr, DW_LIST_ALL)) found.push_back(n->desc);
    return found;
  };
  // New nodes go to the front of the list of all nodes.
  EXPECT_EQ(collect(dwListFindByPattern, "tank*"), (std::vector<std::string>{"tank7", "tank1"}));
  EXPECT_EQ(collect(dwListFindByPrefix, "tank"), (std::vector<std::string>{"tankA", "tank10", "tank7", "tank1"}));
  EXPECT_EQ(collect(dwListFindByName, "truck"), (std::vector<std::string>{"truck"}));
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "tank10")->desc, std::string("tank10"));
  // This lookup compares whole names, so a mere prefix finds nothing.
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "tank"), nullptr);
}

TEST_F(SceneLists, IteratorSurvivesTheDeletionOfTheNodeItStoppedAt) {
  // Created in reverse, because new nodes go to the front and the search should meet car1 first.
  for (const char* name : {"car3", "car2", "car1"}) dwNodeSetDescription(dwObject3DNew(), name);
  EXPECT_EQ(dwListFindByPrefix("car", DW_LIST_ALL), nullptr);
  dwNode* first = dwListFindByPrefix(nullptr, DW_LIST_ALL);
  ASSERT_STREQ(first->desc, "car1");
  // Removes the very node at which the iterator stands; the next call must still find its way to
  // car2.
  dwNodeDelete(first);
  dwNode* next = dwListFindByPrefix(nullptr, DW_LIST_ALL);
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->desc, "car2");
}

TEST_F(SceneLists, DeletingTheListOfAllNodesTakesAWorldAndEverythingInIt) {
  dwNode* world = GridWorld();
  dwNode* house = BoxedObject("house", {10, 0, -90}, {20, 5, -80});
  dwNode* door = BoxedObject("door", {12, 0, -90}, {14, 2, -89});
  dwObject3DAddChild(house, door);
  dwWorldAddChild(world, house);
  dwWorldAddChild(world, BoxedObject("hill", {-500, 0, 0}, {2000, 10, -2000}));
  dwNode* cam = dwCameraNew();
  dwCameraAddChild(cam, dwObject3DNew());
  dwNodeUpdateQueued();
  // dwNodeDelete refuses a node that has a parent or children, yet deleting the whole list
  // succeeds, since the linked nodes are all in it. The model count must also reach zero, because
  // the last node showing a model takes it along.
  EXPECT_EQ(dwListDeleteNodes(DW_LIST_ALL), 0);
  EXPECT_EQ(dwNodesUsed(), 0);
  EXPECT_EQ(dModModelsUsed(), 0);
  EXPECT_EQ(dwListCount(DW_LIST_WORLD), 0);
  EXPECT_EQ(dwListCount(DW_LIST_CAMERA), 0);
}

// The camera hangs under an object that is not in the camera list, so deleting that list cannot
// clear the link. The call reports 1, leaves a trace and keeps the camera.
TEST_F(SceneLists, DeletingAListWhoseNodesHangUnderOthersIsRefused) {
  dwNode* holder = dwObject3DNew();
  dwNode* cam = dwCameraNew();
  dwObject3DAddChild(holder, cam);
  EXPECT_EQ(dwListDeleteNodes(DW_LIST_CAMERA), 1);
  EXPECT_TRUE(Traced("ERROR deleting list nodes; Not all nodes were deleteable"));
  EXPECT_EQ(dwListCount(DW_LIST_CAMERA), 1);
}

TEST_F(SceneLists, CellsAreRecycled) {
  for (int i = 0; i < 10; ++i) dwObject3DNew();
  int inUse = 0, high = 0;
  dwListCellStats(&inUse, &high);
  dwNodeDeleteAll();
  int after = 0;
  dwListCellStats(&after, nullptr);
  EXPECT_EQ(after, 0);
  for (int i = 0; i < 10; ++i) dwObject3DNew();
  int high2 = 0;
  dwListCellStats(nullptr, &high2);
  // The high-water mark must not rise for the second batch of ten, which shows that it was served
  // from cells given back by the first.
  EXPECT_EQ(high2, high);
}

TEST_F(SceneLists, PrintListsOneLinePerNode) {
  dwNodeSetDescription(dwNodeNew(), "second");
  dwNodeSetDescription(dwNodeNew(), "first");
  testing::internal::CaptureStdout();
  dwListPrint(DW_LIST_ALL);
  // The newest node is printed first, and the number is the position in the list, not the order of
  // creation.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node 0 desc: first\nNode 1 desc: second\n");
}

}  // namespace

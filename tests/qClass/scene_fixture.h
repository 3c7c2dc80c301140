// A small node pool, the model table for boxed models, and the traces and
// fatal stops of the scene graph caught for inspection.
#pragma once
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "box_node.h"
#include "cls_private.h"
#include "plat_msgbox.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"

namespace scene_test {

// Thrown by the abort hook in place of ending the program, with the fatal text as its what(). A
// test that expects a fatal stop catches this type.
struct FatalStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A static inside an inline function gives all test files that include this header the same list,
// with no separate definition.
inline std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Looks for a part of the text in everything traced since SetUp, so a match does not say when the
// trace came.
inline bool Traced(const std::string& part) {
  for (const std::string& t : Traces())
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class Scene : public ::testing::Test {
protected:
  void SetUp() override {
    // Frees any pool still standing, because the array size is accepted only once per pool.
    dwNodePoolFree();
    Traces().clear();
    Boxes().clear();
    qTraceSetHook([](int, const char*, int, const char* text) { Traces().push_back(text); });
    // Answers every message box with OK, so that a test never waits for a user.
    platMessageBoxSetHook([](const char* text, const char* caption, uint32_t) -> int {
      Boxes().push_back(std::string(caption) + "|" + text);
      return PLAT_IDOK;
    });
    dModSetAbortHook([](const char* text) { throw FatalStop(text); });
    dModInit();
    dModArraysAlloc();
    // The size has to be set before the pool is created from it.
    dwSetNodeArraySize(PoolSize());
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  }

  void TearDown() override {
    // Nodes go before the model table, because they hold references to its models. The hooks come
    // off last, so that a trace or fatal stop during the clean-up is still caught.
    dwNodePoolFree();
    dModTerm();
    dModSetAbortHook(nullptr);
    platMessageBoxSetHook(nullptr);
    qTraceSetHook(nullptr);
  }

  // SetUp asks for the size, and not the constructor, so an override in a derived fixture takes
  // effect.
  virtual int PoolSize() const { return 64; }

  // A model whose bounds are the box from lo to hi.
  static Model3D* BoxModel(qVec3 lo, qVec3 hi) { return boxtest::BoxModel(lo, hi); }
  static dwNode* BoxedObject(const char* name, qVec3 lo, qVec3 hi) { return boxtest::BoxedObject(name, lo, hi); }

  // A plain cast without a check of the class: the caller must pass an object node here, and a
  // world node to the next one.
  static dwObject3D* Obj(dwNode* n) { return static_cast<dwObject3D*>(n->classData); }
  static dwWorld* World(dwNode* n) { return static_cast<dwWorld*>(n->classData); }
};

// A world of 10 x 10 cells of 100 x 100 from (0, 0) towards -z.
inline dwNode* GridWorld(const char* name = "world") {
  dwNode* w = dwWorldNew();
  dwNodeSetDescription(w, name);
  dwWorldSetOrigin(w, 0.0f, 0.0f);
  // The depth and the cell step are both negative, so rows count upwards as z falls: z -90 is in
  // row 0 and z -150 in row 1.
  dwWorldSetExtents(w, 1000.0f, -1000.0f);
  dwWorldSetPartition(w, 100.0f, -100.0f);
  return w;
}

inline bool InCell(dwNode* world, dwNode* node, int column, int row) {
  dwPartitionCell* cell = dwWorldGetCell(world, column, row);
  if (!cell) return false;
  // Both sides must agree: the cell lists the node, and the node records the same column and row.
  // One without the other counts as a failure.
  for (int i = 0; i < cell->nodeCount; ++i)
    if (cell->nodes[i] == node) return node->cellColumn == column && node->cellRow == row;
  return false;
}

// Looks at direct children only, not at deeper levels or at nodes held in cells.
inline bool IsChild(const dwNode* parent, const dwNode* child) {
  for (int i = 0; i < parent->childCount; ++i)
    if (parent->children[i] == child) return true;
  return false;
}

}  // namespace scene_test

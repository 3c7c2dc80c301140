// What the objective tests share: an objective set read from the file's text,
// and a fresh node pool for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "objectives.h"
#include "qClass.h"
#include "qReader.h"
#include "qrdtext.h"

inline CObjectiveSet LoadObjectives(const std::string& text) {
  std::string error;
  qRdrNode* root = qrdtParse("(" + text + ")", "objectives.qrd", &error);
  EXPECT_NE(root, nullptr) << error;
  CObjectiveSet set;
  set.Load(root);
  qRdrFree(root);
  return set;
}

class ObjectivesTest : public ::testing::Test {
protected:
  void SetUp() override {
    dwNodePoolFree();
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  }
  void TearDown() override { dwNodePoolFree(); }
};

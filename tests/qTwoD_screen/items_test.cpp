// Reading numbers of dialog definitions: a number no screen could use is
// refused like an item of the wrong type, so that no sum of definition
// values overflows.
#include <gtest/gtest.h>

#include <string>

#include "qReader.h"
#include "qTwoDScreen.h"
#include "qrdtext.h"

namespace {

struct Tree {
  explicit Tree(const std::string& text) {
    std::string error;
    root = qrdtParse(text, "items.qrd", &error);
    EXPECT_NE(root, nullptr) << error;
  }
  ~Tree() { qRdrFree(root); }
  qRdrNode* root;
};

TEST(DefinitionItems, NumbersBeyondTheLimitOrNotNumbersAreRefused) {
  struct Case {
    const char* value;
    bool isInt, isFloat;
    int asInt;
  };
  const Case cases[] = {
      {"12", true, true, 12},
      {"-12.75", true, true, -12},
      {"1048576", true, true, 1 << 20},
      {"-1048576.0", true, true, -(1 << 20)},
      {"1048577", false, false, 0},
      {"2147483647", false, false, 0},
      {"-2147483648", false, false, 0},
      {"1e30", false, false, 0},
      {"nan", false, false, 0},
      {"+inf", false, false, 0},
      {"-inf", false, false, 0},
      {"\"12\"", false, false, 0},
  };
  for (const Case& c : cases) {
    Tree tree(std::string("(V (") + c.value + ") K " + c.value + ")");
    const qRdrNode* value = qRdrFind(tree.root, "V");
    int i = -7;
    float f = -7.0f;
    EXPECT_EQ(q2DItemInt(value, 0, &i), c.isInt ? 1 : 0) << c.value;
    EXPECT_EQ(i, c.isInt ? c.asInt : -7) << c.value;
    EXPECT_EQ(q2DItemFloat(value, 0, &f), c.isFloat ? 1 : 0) << c.value;
    if (!c.isFloat) {
      EXPECT_EQ(f, -7.0f) << c.value;
    }
    int got = -7;
    bool intKey = std::string(c.value).find_first_of(".en\"") == std::string::npos;
    EXPECT_EQ(q2DGetInt(tree.root, "K", &got), c.isInt && intKey ? 1 : 0) << c.value;
    EXPECT_EQ(q2DGetFloat(tree.root, "K", &f), c.isFloat ? 1 : 0) << c.value;
  }
}

// A colour of numbers beyond the limit is no colour; one within is clamped.
TEST(DefinitionItems, ColourComponentsBeyondTheLimitAreNoColour) {
  Tree tree("(A (300 -5 128) B (1 2 3000000) C (1 nan 3))");
  uint32_t colour = 7;
  EXPECT_EQ(q2DColour(qRdrFind(tree.root, "A"), &colour), 1);
  EXPECT_EQ(colour, 0x8000FFu);
  colour = 7;
  EXPECT_EQ(q2DColour(qRdrFind(tree.root, "B"), &colour), 0);
  EXPECT_EQ(q2DColour(qRdrFind(tree.root, "C"), &colour), 0);
  EXPECT_EQ(colour, 7u);
}

}  // namespace

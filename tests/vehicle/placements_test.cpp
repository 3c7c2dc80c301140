// The meaning of a mission's vehicle placements: unfit placements, unknown
// types, missing models and more copies than the node pool holds are named
// in the error log with the placement file and left out; the rest is placed.
#include <string>
#include <vector>

#include "ai_net.h"
#include "qError.h"
#include "reader_archive.h"
#include "trace_capture.h"
#include "veh_world.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;
using testtrace::Reported;

// Feeds hand-written placement lists through the reader and then the placing, and checks which
// records survive and which messages were traced. Placement writes the text of one entry, Read
// puts the entries behind a header and turns them into records, and Template stands a model in the
// world for VehPlaceAll to copy. A bad value is caught at reading, an unknown type or a missing
// model only at placing. The collected traces are shared by all tests, so SetUp empties them.
class Placements : public VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    qErrDataFaultReset();
    // The hook goes in after the base set-up and the old traces are dropped last, so a test finds
    // only messages of its own steps.
    qTraceSetHook(testtrace::Collect);
    testtrace::Traces().clear();
  }
  void TearDown() override {
    qTraceSetHook(nullptr);
    VehWorld::TearDown();
  }

  static std::vector<CCEVeh> Read(const std::string& placements) {
    qRdrNode* root = testdata::Parse("( ( 0 1 \"f18_00\" ) " + placements + " )");
    // The tree is freed before the caller sees the records, so they must not point into it.
    std::vector<CCEVeh> records = CCEVehReadAll(root, "aiv2.qrd");
    qRdrFree(root);
    return records;
  }

  // The default rest is heading, team, group, active flag, target name and health; with the nets
  // and the position this makes the eight values an entry needs.
  static std::string Placement(const std::string& name, const std::string& at, const std::string& rest = "0.0 2 1 1 \"\" -1.0") {
    return "( \"" + name + "\" ( 1 ( " + at + " ) " + rest + " ) )";
  }

  // A template of the type's model in the world: a root with `parts` children.
  dwNode* Template(const char* name, int parts) {
    dwNode* root = dwObject3DNew();
    dwNodeSetDescription(root, name);
    // A copy costs one node more than parts: 99 parts make the 100 nodes named in the pool test's
    // message.
    for (int i = 0; i < parts; ++i) dwObject3DAddChild(root, dwObject3DNew());
    dwWorldAddChild(world, root);
    return root;
  }
};

TEST_F(Placements, UnfitPlacementsAreNamedWithTheFileAndLeftOut) {
  struct Case {
    std::string placement, why;
  };
  // Numbers in the messages leave out the header and count the good f18_00 as 1, so the first case
  // here is placement 2.
  const Case cases[] = {
      {Placement("tank_01", "nan 0.0 -100.0"), "placement 2 is left out: its position lies outside the world's reach"},
      {Placement("tank_02", "1.0e30 0.0 -100.0"), "placement 3 is left out: its position lies outside"},
      {Placement("tank_03", "10.0 0.0 -inf"), "placement 4 is left out: its position lies outside"},
      {Placement("tank_04", "10.0 0.0 -100.0", "nan 2 1 1 \"\" -1.0"), "placement 5 is left out: its heading"},
      {Placement("tank_05", "10.0 0.0 -100.0", "0.0 2 1 1 \"\" +inf"), "placement 6 is left out: its health"},
      {Placement("tank_06", "10.0 0.0 -100.0", "0.0 2"), "placement 7 is left out: it has fewer than eight values"},
      {"( 7 ( 1 ( 0 0 0 ) 0.0 2 1 1 \"\" -1.0 ) )", "placement 8 is left out: it has no name"},
  };
  std::string text = Placement("f18_00", "1000.0 1.0 -600.0");
  for (const Case& c : cases) text += c.placement;
  const std::vector<CCEVeh> records = Read(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].name, "f18_00");
  for (const Case& c : cases) EXPECT_TRUE(Reported("vehicle placements aiv2.qrd: " + c.why)) << c.why;
}

TEST_F(Placements, AHugeCountIsReadOnlyUpToTheMost) {
  std::string text;
  // With the limit at 256 this writes 306 entries, the two numbers of the expected message.
  for (int i = 0; i < CCE_MAX_PLACEMENTS + 50; ++i) text += Placement("tank_" + std::to_string(i), "10.0 0.0 -100.0");
  EXPECT_EQ(Read(text).size(), static_cast<size_t>(CCE_MAX_PLACEMENTS));
  EXPECT_TRUE(Reported("vehicle placements aiv2.qrd: 306 placements, of which the first 256 are read"));
}

TEST_F(Placements, UnknownTypesAndMissingModelsAreNamedAndTheRestIsPlaced) {
  Template("f18", 2);
  const std::vector<CCEVeh> records =
      Read(Placement("f18_00", "1000.0 1.0 -600.0") + Placement("zeppelin_01", "10.0 0.0 -100.0") +
           Placement("tank_01", "10.0 0.0 -100.0") + Placement("nounderscore", "10.0 0.0 -100.0"));
  // Reading does not judge types or models, so all four records come through and the placing has
  // to refuse three.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(VehPlaceAll(records.data(), static_cast<int>(records.size())), 1);
  ASSERT_EQ(VehCount(), 1);
  EXPECT_STREQ(VehFirst()->modelNode->desc, "f18_00");
  EXPECT_TRUE(Reported("vehicle placements aiv2.qrd: zeppelin_01 names no vehicle type; it is left out"));
  EXPECT_TRUE(Reported("vehicle placements aiv2.qrd: tank_01 has no model; it is left out"));
  EXPECT_TRUE(Reported("vehicle placements aiv2.qrd: nounderscore names no vehicle type"));
}

// More copies than the pool can hold stop while a quarter of it is still
// free for the flight, instead of exhausting it, which ends the program.
TEST_F(Placements, CopiesStopShortOfExhaustingTheNodePool) {
  Template("tank", 99);
  // At 100 nodes a copy this asks for more than the whole pool: 10000 nodes would give 102 copies,
  // needing 10200.
  const int count = dwNodeArraySize() / 100 + 2;
  std::string text;
  for (int i = 0; i < count; ++i) text += Placement("tank_" + std::to_string(i), "10.0 0.0 -100.0");
  const std::vector<CCEVeh> records = Read(text);
  const int placed = VehPlaceAll(records.data(), count);
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, count);
  EXPECT_EQ(VehCount(), placed);
  EXPECT_GE(dwNodeArraySize() - dwNodesUsed(), dwNodeArraySize() / 4);
  EXPECT_TRUE(Reported("vehicles: no room for a copy of the model tank (100 nodes"));
  // The last record is named too, so those after the pool's limit are not dropped silently.
  EXPECT_TRUE(Reported("vehicle placements aiv2.qrd: tank_" + std::to_string(count - 1) + " has no model"));
}

}  // namespace

// AI nets: reading net, net type and node records, and the routes built from
// them: shortest paths to destinations, the choice of the next edge, and edges
// blocked by destroyed scene objects.
#include <gtest/gtest.h>

#include <string>

#include "ai.h"
#include "ai_net.h"
#include "qClass.h"
#include "qError.h"
#include "reader_archive.h"
#include "temp_folder.h"
#include "trace_capture.h"
#include "veh_events.h"
#include "veh_world.h"

namespace {

// Each test turns literal record text into a reader tree, has a record's Read fill a struct from
// it, and then either checks the struct or builds a route and asks it which edge comes next. The
// loaded nets, the routes, their bindings to scene objects, the archives and the collected traces
// are global, so SetUp starts from a fresh node pool and an empty trace list, and TearDown empties
// the rest.
class AiNets : public ::testing::Test {
protected:
  static void SetUpTestSuite() { qRdrInit(""); }
  void SetUp() override {
    dwNodePoolFree();
    dwSetNodeArraySize(64);
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    qErrDataFaultReset();
    qTraceSetHook(testtrace::Collect);
    testtrace::Traces().clear();
  }
  void TearDown() override {
    // Some tests push entries into the global nets by hand; this frees them and the routes built
    // from them while the node pool that the bindings point into still exists.
    CCEFreeAll(true);
    qRdrDropArchives(1);
    qTraceSetHook(nullptr);
    dwNodePoolFree();
  }
  // Reads a net from the text of its record's list.
  bool ReadNet(const std::string& text, CCENet* net) {
    // The extra parentheses make the net the first item of an outer list, and list positions count
    // from 1. The tree is freed before the caller sees the net, so a net has to own its strings
    // and not point into the tree.
    qRdrNode* root = testdata::Parse("(" + text + ")");
    const bool ok = net->Read(qRdrListAt(root, 1), "ne000007.qrd");
    qRdrFree(root);
    return ok;
  }
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns a route. The net dies at the return, so the route must hold all it needs by itself.
  CAiRoute Route(const std::string& text) {
    CCENet net;
    EXPECT_TRUE(ReadNet(text, &net)) << text;
    CAiRoute r;
    r.BuildFromNet(net, 7);
    return r;
  }
};

// A square 0-1-2-3 with the diagonal 0-2 longer than the way round by 1.
const char* kSquare =
    "( 3 ( 2 ) 10.0 0 0 0 0 0 0 ( (0 0 0) (100 0 0) (100 0 100) (0 0 100) )"
    "  ( (0 1) (2 1) (2 3) (3 0 \"bridge\") ) )";

TEST_F(AiNets, ANetReadsItsElementsAndOrdersEdgeEnds) {
  CCENet net;
  // The eleven elements are the style, the destinations, the path width, two radii, four height
  // offsets, the vertices and the edges. The offsets run from attackUpper (5) to returnLower (-6).
  ASSERT_TRUE(ReadNet("( 0 ( 3 1 ) 12.5 100 200 5 -5 6 -6 ( (0 0 0) (1 0 0) (2 0 0) (3 0 0) (4 0 0) (5 0 0) )"
                      "  ( (0 1) (5 2) (3 1 \"bridge_01\") ) )",
                      &net));
  EXPECT_EQ(net.pathWidth, 12.5f);
  EXPECT_EQ(net.attackRadius, 100.0f);
  EXPECT_EQ(net.returnRadius, 200.0f);
  EXPECT_EQ(net.attackUpper, 5.0f);
  EXPECT_EQ(net.returnLower, -6.0f);
  ASSERT_EQ(net.vertices.size(), 6u);
  ASSERT_EQ(net.edges.size(), 3u);
  // The text gives this edge as (5 2); reading puts the smaller vertex first, so it becomes 2 to
  // 5.
  EXPECT_EQ(net.edges[1].start, 2);
  EXPECT_EQ(net.edges[1].end, 5);
  EXPECT_EQ(net.edges[2].start, 1);
  EXPECT_EQ(net.edges[2].name, "bridge_01");
  ASSERT_EQ(net.destinations.size(), 2u);
  EXPECT_EQ(net.destinations[0].vertex, 3);
  EXPECT_EQ(net.destinations[1].order, 1);
}

TEST_F(AiNets, ASingleDestinationIsNoneOnlyForMinusOne) {
  CCENet net;
  ASSERT_TRUE(ReadNet("( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 1) ) )", &net));
  EXPECT_TRUE(net.destinations.empty());
  // A bare number is shorthand for a list of one. With two vertices, 1 is the last valid
  // destination; the next test shows 2 and -2 refused.
  ASSERT_TRUE(ReadNet("( 0 1 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 1) ) )", &net));
  ASSERT_EQ(net.destinations.size(), 1u);
  EXPECT_EQ(net.destinations[0].vertex, 1);
}

// Each text has one fault, mostly just past a limit: with two vertices the valid numbers are 0 and
// 1, so an edge to 2 or a destination of 2 fails. One bad entry in a destination list, as in ( 0 5
// ), refuses the whole net.
TEST_F(AiNets, UnfitNetsAreRefusedNamingTheFile) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 2) ) )", "an edge ends outside the vertices"},
      {"( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (-1 1) ) )", "an edge ends outside the vertices"},
      {"( 0 2 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 1) ) )", "a destination lies beyond the vertices"},
      {"( 0 ( 0 5 ) 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 1) ) )", "a destination lies beyond the vertices"},
      {"( 0 -2 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 1) ) )", "a destination lies beyond the vertices"},
      {"( 0 -1 10.0 0 0 0 0 0 0 ( (0 0) ) ( ) )", "a vertex is not (x y z)"},
      {"( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) (1 0 0) ) ( (0 x) ) )", "an edge is not (start end)"},
      {"( 0 -1 10.0 0 0 0 0 0 0 ( ) )", "a net needs eleven elements"},
      {"( 0 -1 wide 0 0 0 0 0 0 ( ) ( ) )", "a width, radius or offset is not a number"},
      {"( 0 -1 10.0 0 0 0 0 0 0 7 ( ) )", "the vertices are not a list"},
  };
  for (const Case& c : cases) {
    testtrace::Traces().clear();
    qErrDataFaultReset();
    CCENet net;
    EXPECT_FALSE(ReadNet(c.text, &net)) << c.text;
    EXPECT_TRUE(testtrace::Reported(std::string("ne000007.qrd refused: ") + c.why)) << c.text;
    // A refusal must leave nothing half read. In the first case both vertices are good and only
    // the edge is bad, yet the vertices are gone too.
    EXPECT_TRUE(net.vertices.empty() && net.edges.empty() && net.destinations.empty()) << c.text;
  }
}

TEST_F(AiNets, AnIndexWithAnEntryThatNamesNoRecordIsRefused) {
  // An index holds a leading number and then pairs of id and name. The texts break this with a
  // negative id, an id of seven digits where the file names have room for six, a number in place
  // of a name, and a word in place of the leading number.
  for (const char* text : {"( ( 0 1 \"a\" -1 \"b\" ) )", "( ( 0 1000000 \"a\" ) )", "( ( 0 1 2 ) )", "( ( x ) )"}) {
    testtrace::Traces().clear();
    qErrDataFaultReset();
    qRdrNode* root = testdata::Parse(text);
    CCEIndex<CCENode> index;
    EXPECT_FALSE(CCEIndexRead(qRdrListAt(root, 1), "ndindex.qrd", &index)) << text;
    // In the first text the pair 1 "a" is good, but the bad pair after it drops the whole index.
    EXPECT_TRUE(index.entries.empty()) << text;
    EXPECT_TRUE(testtrace::Reported("ndindex.qrd refused")) << text;
    qRdrFree(root);
  }
}

TEST_F(AiNets, NetTypesAndNodesCheckTheirShapes) {
  qRdrNode* root = testdata::Parse("( ( ( (0 0 0) (4 0 0) ) ( (1 0) ) ) ( ( (0 0 0) ) ( (0 1) ) ) ( (1 2 3) ) ( (1 2) ) )");
  CCENetType t;
  ASSERT_TRUE(t.Read(qRdrListAt(root, 1), "nt000001.qrd"));
  // A net type orders its edge ends as a net does: (1 0) is stored as 0 to 1.
  EXPECT_EQ(t.edges[0].start, 0);
  EXPECT_EQ(t.edges[0].end, 1);
  EXPECT_FALSE(t.Read(qRdrListAt(root, 2), "nt000002.qrd"));
  EXPECT_TRUE(testtrace::Reported("nt000002.qrd refused: an edge ends outside the vertices"));
  CCENode n;
  ASSERT_TRUE(n.Read(qRdrListAt(root, 3), "nd000001.qrd"));
  EXPECT_EQ(n.position.z, 3.0f);
  EXPECT_FALSE(n.Read(qRdrListAt(root, 4), "nd000002.qrd"));
  EXPECT_TRUE(testtrace::Reported("nd000002.qrd refused"));
  qRdrFree(root);
}

TEST_F(AiNets, TheShortestUnblockedPathLeadsToTheDestination) {
  CAiRoute r = Route(kSquare);
  // Four edges, each listed at both of its ends, give eight entries.
  ASSERT_EQ(r.vertexEdges.size(), 8u);
  // Vertex 0 has edges 0 (to 1) and 3 (to 3): both ways to 2 are 200 long, the
  // first settled (1, found first) gives the slot.
  EXPECT_FLOAT_EQ(r.vertices[0].toward[0].distance, 200.0f);
  // At the destination itself there is no way on, which the slot -1 expresses.
  EXPECT_EQ(r.vertices[2].toward[0].edgeSlot, -1);
  // ChooseEdge returns a slot in the vertex's own edge list, and EdgeAt turns it into an index
  // into edges. The second argument of ChooseEdge is the index of the edge just travelled, or -1
  // if there is none.
  EXPECT_EQ(r.EdgeAt(3, r.ChooseEdge(3, -1)), 2);
  EXPECT_EQ(r.EdgeAt(1, r.ChooseEdge(1, 0)), 1);
  EXPECT_FLOAT_EQ(r.edges[3].length, 100.0f);
  EXPECT_FLOAT_EQ(r.edges[0].direction.x, 1.0f);
  EXPECT_FLOAT_EQ(r.edges[0].widthSquared, 100.0f);
}

TEST_F(AiNets, ACutOffDestinationGivesWayToTheNextOne) {
  // Destinations 3 then 1; the bridge (edge 3, 0-3) and edge 2 (2-3) cut 3 off.
  CAiRoute r = Route("( 3 ( 3 1 ) 10.0 0 0 0 0 0 0 ( (0 0 0) (100 0 0) (100 0 100) (0 0 100) )"
                     "  ( (0 1) (1 2) (2 3) (0 3) ) )");
  EXPECT_EQ(r.EdgeAt(0, r.ChooseEdge(0, -1)), 3);
  r.edges[2].blocked = r.edges[3].blocked = 1;
  // Setting the flags alone leaves the stored distances and slots as they were, so the paths must
  // be computed again before the next choice.
  r.ComputeShortestPaths();
  // Here -1 means unreachable, not arrived: with edges 2 and 3 blocked nothing leads to vertex 3.
  // ChooseEdge then takes the second destination, vertex 1, by edge 0 from vertex 0 and by edge 1
  // from vertex 2.
  EXPECT_EQ(r.vertices[0].toward[0].edgeSlot, -1);
  EXPECT_EQ(r.EdgeAt(0, r.ChooseEdge(0, -1)), 0);
  EXPECT_EQ(r.EdgeAt(2, r.ChooseEdge(2, 2)), 1);
}

TEST_F(AiNets, PatrolsTurnBackOnlyAtDeadEnds) {
  CAiRoute r = Route("( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) (10 0 0) (20 0 0) (10 0 10) (10 0 -10) )"
                     "  ( (0 1) (1 2) (1 3) (1 4) ) )");
  // Vertex 0 has a single edge, so a patrol that came by it has to go back along it.
  EXPECT_EQ(r.ChooseEdge(0, 0), 0);
  // Without destinations, any of the three edges not just travelled is a right answer at vertex 1,
  // so the choice is repeated to catch one that turns back now and then.
  for (int k = 0; k < 50; ++k) {
    const int slot = r.ChooseEdge(1, 0);
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, 4);
    EXPECT_NE(r.EdgeAt(1, slot), 0);
    EXPECT_LT(r.ChooseEdge(1, -1), 4);
  }
  CAiRoute lone = Route("( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) ) ( ) )");
  EXPECT_EQ(lone.ChooseEdge(0, -1), -1);
  // The route has one vertex, so 3 is out of range and must give -1 like a vertex without edges.
  EXPECT_EQ(lone.ChooseEdge(3, -1), -1);
  EXPECT_EQ(lone.NearestVertex({5, 5, 5}), 0);
  EXPECT_EQ(CAiRoute{}.NearestVertex({0, 0, 0}), -1);
}

TEST_F(AiNets, DestroyingTheBridgeReroutesEveryBoundRoute) {
  dwNode* bridge = dwObject3DNew();
  dwNode* longer = dwObject3DNew();
  ASSERT_TRUE(bridge && longer);
  // The descriptions are set before the routes are built, because Build binds named edges to the
  // scene objects that carry the same name.
  dwNodeSetDescription(bridge, "bridge");
  dwNodeSetDescription(longer, "bridgehead");
  CCENet net;
  ASSERT_TRUE(ReadNet("( 3 ( 3 ) 10.0 0 0 0 0 0 0 ( (0 0 0) (100 0 0) (100 0 100) (0 0 100) )"
                      "  ( (0 1) (1 2) (2 3) (0 3 \"bridge\") ) )",
                      &net));
  g_ceNets.entries.push_back({4, "west", net});
  g_ceNets.entries.push_back({9, "east", net});
  g_aiRoutes.Build(g_ceNets);
  // The same net is entered under two ids, and each has one edge named "bridge", hence two
  // bindings. The object "bridgehead" gets none, as the whole name must match.
  ASSERT_EQ(g_routeBindings.size(), 2u);
  EXPECT_EQ(g_routeBindings[0].node, bridge);
  EXPECT_EQ(AiRouteForNet(9)->EdgeAt(0, AiRouteForNet(9)->ChooseEdge(0, -1)), 3);
  RouteBlockNode(longer);
  EXPECT_EQ(AiRouteForNet(4)->EdgeAt(0, AiRouteForNet(4)->ChooseEdge(0, -1)), 3);
  // The scene event of a destroyed object blocks its edges.
  VehOnScriptEvent(nullptr, bridge, 950);
  for (int id : {4, 9}) {
    CAiRoute* r = AiRouteForNet(id);
    EXPECT_TRUE(r->edges[3].blocked);
    // The event also renews the paths, unlike a flag set by hand: from vertex 0 the way to 3 is
    // now 0-1-2-3, 300 long instead of 100.
    EXPECT_EQ(r->EdgeAt(0, r->ChooseEdge(0, -1)), 0) << id;
  }
  EXPECT_EQ(AiRouteForNet(5), nullptr);
}

TEST_F(AiNets, TheCampaignLoadsFromItsArchivesAndMissingFilesEmptyTheKind) {
  TempFolder dir;
  struct Entry {
    const char* name;
    const char* text;
  } entries[] = {
      {"neindex.qrd", "( ( 0 3 \"patrol\" 5 \"broken\" 8 \"absent\" ) )"},
      {"ne000003.qrd", "( ( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) (50 0 0) ) ( (0 1) ) ) )"},
      {"ne000005.qrd", "( ( 0 -1 10.0 0 0 0 0 0 0 ( (0 0 0) ) ( (0 1) ) ) )"},
      {"ndindex.qrd", "( ( 0 2 \"tower\" ) )"},
      {"nd000002.qrd", "( ( (7 8 9) ) )"},
  };
  for (const Entry& e : entries) {
    const std::string path = dir / e.name;
    ASSERT_TRUE(testdata::WriteReaderArchive(path.c_str(), e.name, e.text));
    ASSERT_TRUE(qRdrAddArchive(path.c_str(), 0));
  }
  CCELoadAll(true, 101);
  // The index names three nets, but 5 has an edge to a vertex it lacks and 8 has no file. Each is
  // reported and left out without costing the good net 3 its place.
  ASSERT_EQ(g_ceNets.entries.size(), 1u);
  EXPECT_EQ(g_ceNets.entries[0].id, 3);
  EXPECT_EQ(g_ceNets.entries[0].name, "patrol");
  EXPECT_TRUE(testtrace::Reported("..\\data\\c1\\qrdr\\nets\\ne000005.qrd refused: an edge ends outside the vertices"));
  EXPECT_TRUE(testtrace::Reported("..\\data\\c1\\qrdr\\nets\\ne000008.qrd is missing"));
  EXPECT_TRUE(testtrace::Reported("..\\data\\common\\qrdr\\nettypes\\ntindex.qrd is missing"));
  // Here the index itself is missing, so the whole kind stays empty while the nets and nodes still
  // load.
  EXPECT_TRUE(g_ceNetTypes.entries.empty());
  ASSERT_EQ(g_ceNodes.entries.size(), 1u);
  EXPECT_EQ(g_ceNodes.entries[0].record.position.y, 8.0f);
  ASSERT_EQ(g_aiRoutes.routes.size(), 1u);
  EXPECT_EQ(AiRouteForNet(3)->vertices[1].edgeCount, 1);
  CCEFreeAll(true);
  EXPECT_TRUE(g_ceNets.entries.empty());
  EXPECT_TRUE(g_aiRoutes.routes.empty());
}

TEST_F(AiNets, TheDemoCampaignPutsItsVehiclesOnNets) {
  const std::string run = DRAXIL_RUN_DIR;
  ASSERT_TRUE(qRdrAddArchive((run + "/qbd/qrdr.qbd").c_str(), 1));
  ASSERT_TRUE(qRdrAddArchive((run + "/qbd/c1/qrdr.qbd").c_str(), 0));
  CCELoadAll(true, 101);
  // The message after the check is evaluated only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(testtrace::Traces().empty()) << testtrace::Traces().front();
  EXPECT_EQ(g_ceNets.entries.size(), 5u);
  EXPECT_EQ(g_ceNodes.entries.size(), 2u);
  EXPECT_EQ(g_ceNetTypes.entries.size(), 1u);
  for (const char* mission : {"m01", "m02", "m89"}) {
    // The previous mission's archive makes way for the next, so that aiv2.qrd comes from the right
    // one. The nets loaded above live in the globals and outlast the change.
    qRdrDropArchives(0);
    ASSERT_TRUE(qRdrAddArchive((run + "/qbd/c1/" + mission + "/qrdr.qbd").c_str(), 0)) << mission;
    qRdrNode* aiv = qRdrLoad("aiv2.qrd");
    ASSERT_NE(aiv, nullptr) << mission;
    int onNets = 0;
    // The first element is not a vehicle record, so the loop starts at the second and includes the
    // last.
    for (int k = 2; k <= qRdrListLen(aiv); ++k) {
      CCEVeh r;
      ASSERT_TRUE(CCEVehRead(qRdrListAt(aiv, k), &r)) << mission << " " << k;
      const std::string name = r.name;
      // The player, the wingman and the carrier keep off the nets.
      const bool free = name == "f18_00" || name.rfind("wingman", 0) == 0 || name.rfind("acarrier", 0) == 0;
      EXPECT_EQ(r.netCount, free ? 0 : 1) << mission << " " << name;
      for (int n = 0; n < r.netCount; ++n, ++onNets) {
        EXPECT_TRUE(AiNetExists(r.netIds[n])) << mission << " " << name;
        EXPECT_TRUE(AiNetHasRoute(r.netIds[n], r.position)) << mission << " " << name;
      }
    }
    // Without this the net checks inside the loop could pass by never running.
    EXPECT_GE(onNets, 3) << mission;
    qRdrFree(aiv);
  }
  // The convoy's short road crosses the bridge while it stands.
  CAiRoute* convoy = AiRouteForNet(4);
  ASSERT_NE(convoy, nullptr);
  EXPECT_EQ(convoy->style, 3);
  EXPECT_EQ(convoy->edges[convoy->EdgeAt(1, convoy->ChooseEdge(1, 0))].name, "bridge_01");
}

}  // namespace

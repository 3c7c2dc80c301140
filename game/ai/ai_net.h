// AI nets: the graphs of vertices and edges computer-controlled vehicles drive
// and fly along, their templates, named points, and the routes built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qMath.h"

struct CCEVeh;
struct dwNode;
struct qRdrNode;

struct CCENetEdge {
  int start = 0, end = 0;   // start < end
  std::string name;         // the scene object on the edge; empty for none
};

struct CCENetDestination {
  int vertex = 0;
  int order = 0;            // bigger is later
};

// Each record's Read takes the list of its record file and names that file in
// the error it logs when the list is unfit; a refused record is left as Init made it.
struct CCENet {
  int style = 0;
  std::vector<CCENetDestination> destinations;
  float pathWidth = 10.0f;
  float attackRadius = 0.0f, attackUpper = 0.0f, attackLower = 0.0f;
  float returnRadius = 0.0f, returnUpper = 0.0f, returnLower = 0.0f;
  std::vector<qVec3> vertices;
  std::vector<CCENetEdge> edges;

  void Init() { *this = CCENet{}; }
  bool Read(const qRdrNode* list, const char* file);
  void SortDestinations();
};

struct CCENetType {
  std::vector<qVec3> vertices;
  std::vector<CCENetEdge> edges;   // names unused

  void Init() { *this = CCENetType{}; }
  bool Read(const qRdrNode* list, const char* file);
};

struct CCENode {
  qVec3 position{0.0f, 0.0f, 0.0f};

  void Init() { *this = CCENode{}; }
  bool Read(const qRdrNode* list, const char* file);
};

template <class R>
struct CCEIndexEntry {
  int id = 0;
  std::string name;
  R record;
};

template <class R>
struct CCEIndex {
  int firstValue = 0;
  std::vector<CCEIndexEntry<R>> entries;

  // The position of the entry of that id, -1 when none has it.
  int Find(int id) const {
    for (size_t k = 0; k < entries.size(); ++k)
      if (entries[k].id == id) return static_cast<int>(k);
    return -1;
  }
};

extern CCEIndex<CCENet> g_ceNets;
extern CCEIndex<CCENetType> g_ceNetTypes;
extern CCEIndex<CCENode> g_ceNodes;

// One placement of aiv2.qrd: ("name" (nets (x y z) yaw team group active "target" health));
// false for an unfit one: no name, a short list, or a position, heading or
// health that is no finite number within the world's reach.
bool CCEVehRead(const qRdrNode* placement, CCEVeh* record);
// The most placements a mission has: far more than any mission flies, and few
// enough that the placement of each stays cheap.
enum { CCE_MAX_PLACEMENTS = 256 };
// Every placement of a placements tree, whose first element is its index; an
// unfit placement, and any beyond the most, is named in the error log with
// the file and left out.
std::vector<CCEVeh> CCEVehReadAll(const qRdrNode* root, const char* file);

// A missing index is an empty kind; a record that is missing or unfit is left
// out. Each load frees what its kind held first.
void CCENetsLoad(int campaign);
void CCENetTypesLoad();
void CCENodesLoad(int campaign);
void CCENetsFree();
void CCENetTypesFree();
void CCENodesFree();

// Reads an index list {first value, id, name, id, name ...} into `index`, the
// records still empty; false, with the file named, when the list is unfit.
template <class R>
bool CCEIndexRead(const qRdrNode* list, const char* file, CCEIndex<R>* index);

// The reader paths of a kind: the index for id < 0, else the record of that id.
std::string CCENetPath(int campaign, int id);
std::string CCENetTypePath(int id);
std::string CCENodePath(int campaign, int id);

struct CAiRouteVertex {
  qVec3 position{0.0f, 0.0f, 0.0f};
  int edgeCount = 0;
  int firstEdge = 0;              // into the vertex-edge index
  struct Toward {
    float distance = 0.0f;
    int edgeSlot = -1;            // among this vertex's edges; -1 none
  };
  std::vector<Toward> toward;     // one per destination
  uint8_t queued = 0, settled = 0;
};

struct CAiRouteEdge {
  int start = 0, end = 0;
  std::string name;
  qVec3 direction{0.0f, 0.0f, 0.0f};   // unit, horizontal, start to end
  float length = 0.0f;
  float widthSquared = 0.0f;
  uint8_t blocked = 0;
};

struct CAiRoute {
  int style = 0;
  std::vector<int> destinations;       // vertex indices, in order
  float pathWidth = 0.0f;
  float attackRadius = 0.0f, attackUpper = 0.0f, attackLower = 0.0f;
  float returnRadius = 0.0f, returnUpper = 0.0f, returnLower = 0.0f;
  std::vector<CAiRouteVertex> vertices;
  std::vector<CAiRouteEdge> edges;
  std::vector<int> vertexEdges;        // two per edge, grouped by vertex

  // Binds the named edges to the scene's objects under the net's id.
  void BuildFromNet(const CCENet& net, int netId);
  void InitEdge(int edge);
  void ComputeShortestPaths();
  int NearestVertex(const qVec3& point) const;
  // The slot among the vertex's edges to take next; -1 when it has none.
  int ChooseEdge(int vertex, int arrivingEdge) const;
  // The edge index of slot `slot` at `vertex`.
  int EdgeAt(int vertex, int slot) const { return vertexEdges[vertices[vertex].firstEdge + slot]; }
};

// One route per loaded net, in the nets' index order.
struct CAiRouteTable {
  std::vector<CAiRoute> routes;

  void Build(const CCEIndex<CCENet>& nets);
  void Free();
};
extern CAiRouteTable g_aiRoutes;

// The route of the net of that id, null when no net has it.
CAiRoute* AiRouteForNet(int netId);

struct CRouteBinding {
  dwNode* node = nullptr;
  int netId = 0;
  int edge = 0;
};
extern std::vector<CRouteBinding> g_routeBindings;

void RouteBindEdgeNodes(const CAiRoute& route, int netId);
void RouteFreeBindings();
// A destroyed scene object blocks every route edge bound to it.
void RouteBlockNode(dwNode* node);

// mission number = campaign x 100 + mission. With all set: nodes, net types and
// nets of the campaign, then the routes.
void CCELoadAll(bool all, int missionNumber);
void CCEFreeAll(bool all);

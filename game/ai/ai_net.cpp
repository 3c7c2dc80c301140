// AI nets: reading the net, net type and node records of a campaign, and the
// routes built from the nets with their shortest paths and scene-object edges.
#include "ai_net.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qClass.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"
#include "veh_world.h"

// The three indexes hold the records of one load. Net and node indexes depend on the campaign,
// while net types come from a folder shared by all campaigns.
CCEIndex<CCENet> g_ceNets;
CCEIndex<CCENetType> g_ceNetTypes;
CCEIndex<CCENode> g_ceNodes;
// Routes stand in the same order as the entries of g_ceNets. AiRouteForNet relies on this, so one
// must not be reloaded or reordered without rebuilding the other.
CAiRouteTable g_aiRoutes;
// Ties a scene node to an edge by net id and edge index rather than by pointer, so growth of the
// route vectors does not leave a binding dangling.
std::vector<CRouteBinding> g_routeBindings;

namespace {

// Takes any non-list value the reader can turn into a float. A null node gives false, so callers
// can pass a lookup result straight in.
bool Number(const qRdrNode* n, float* out) { return n && n->type != QRDR_LIST && qRdrValueFloat(n, out); }

// Strict on type: a float such as 3.0 is turned down here, and WholeNumber is the lenient form. On
// failure the output keeps its old value.
bool Int(const qRdrNode* n, int* out) {
  if (!n || n->type != QRDR_INT) return false;
  *out = n->value.i;
  return true;
}

// A whole number written as an int or a float that fits one.
bool WholeNumber(const qRdrNode* n, int* out) {
  float f = 0.0f;
  if (Int(n, out)) return true;
  // The range test keeps the cast to int defined, and NaN fails it too. The cast drops the
  // fraction, so 2.9 becomes 2 and -2.9 becomes -2.
  if (!Number(n, &f) || !(f > -2.0e9f && f < 2.0e9f)) return false;
  *out = static_cast<int>(f);
  return true;
}

// List positions count from 1. Elements past the third are ignored, and a failure on y or z leaves
// the earlier coordinates already written.
bool Point(const qRdrNode* n, qVec3* out) {
  return qRdrListLen(n) >= 3 && Number(qRdrListAt(n, 1), &out->x) && Number(qRdrListAt(n, 2), &out->y) &&
         Number(qRdrListAt(n, 3), &out->z);
}

// Always returns false, so a reader can report the fault and fail in one return statement.
bool Refuse(const char* file, const char* what) {
  Q_DATA_FAULT("AI net data %s refused: %s", file, what);
  return false;
}

// An empty list is accepted and gives no vertices; one bad vertex refuses the whole list.
bool ReadVertices(const qRdrNode* list, const char* file, std::vector<qVec3>* out) {
  if (!list || list->type != QRDR_LIST) return Refuse(file, "the vertices are not a list");
  out->resize(static_cast<size_t>(qRdrListLen(list)));
  for (size_t k = 0; k < out->size(); ++k)
    if (!Point(qRdrListAt(list, static_cast<int>(k) + 1), &(*out)[k])) return Refuse(file, "a vertex is not (x y z)");
  return true;
}

// Edges are (start end) or, on nets, (start end name); both ends must be vertices.
bool ReadEdges(const qRdrNode* list, const char* file, int vertexCount, bool named, std::vector<CCENetEdge>* out) {
  if (!list || list->type != QRDR_LIST) return Refuse(file, "the edges are not a list");
  out->resize(static_cast<size_t>(qRdrListLen(list)));
  for (size_t k = 0; k < out->size(); ++k) {
    const qRdrNode* e = qRdrListAt(list, static_cast<int>(k) + 1);
    CCENetEdge& edge = (*out)[k];
    if (!Int(qRdrListAt(e, 1), &edge.start) || !Int(qRdrListAt(e, 2), &edge.end))
      return Refuse(file, "an edge is not (start end)");
    // Later code indexes the vertices with these ends without checking again, so the bounds have
    // to hold from here on.
    if (edge.start < 0 || edge.end < 0 || edge.start >= vertexCount || edge.end >= vertexCount)
      return Refuse(file, "an edge ends outside the vertices");
    // Stores the lower vertex first, so (5 2) is kept as 2 to 5. Edges therefore carry no
    // direction of travel.
    if (edge.start > edge.end) std::swap(edge.start, edge.end);
    const qRdrNode* name = qRdrListAt(e, 3);
    // The name is optional: a missing or non-string third element leaves the edge unnamed, and
    // RouteBindEdgeNodes skips it.
    if (named && name && name->type == QRDR_STRING) edge.name = name->value.s;
  }
  return true;
}

// Accepts a lone vertex index, -1 for no destination, or a list. In a list, -1 is refused like any
// other index outside the vertices.
bool ReadDestinations(const qRdrNode* n, const char* file, int vertexCount, std::vector<CCENetDestination>* out) {
  int single = 0;
  if (Int(n, &single)) {
    if (single == -1) return true;
    if (single < 0 || single >= vertexCount) return Refuse(file, "a destination lies beyond the vertices");
    out->push_back({single, 0});
    return true;
  }
  if (!n || n->type != QRDR_LIST) return Refuse(file, "the destinations are neither a vertex nor a list");
  for (int k = 1; k <= qRdrListLen(n); ++k) {
    int v = 0;
    if (!Int(qRdrListAt(n, k), &v)) return Refuse(file, "a destination is not a vertex index");
    if (v < 0 || v >= vertexCount) return Refuse(file, "a destination lies beyond the vertices");
    // The place in the list becomes the order, counted from 0, so (7 3) gives vertex 7 order 0 and
    // vertex 3 order 1.
    out->push_back({v, k - 1});
  }
  return true;
}

// Each record file holds one list, its record; the tree is freed at once.
template <class R>
bool LoadRecord(const std::string& path, R* record) {
  qRdrNode* root = qRdrLoad(path.c_str());
  if (!root) {
    Q_DATA_FAULT("AI net data %s is missing or unreadable; its record is left out", path.c_str());
    return false;
  }
  // The record is the first element of the root. It has to be read before the tree is freed, since
  // the nodes belong to that tree.
  const bool ok = record->Read(qRdrListAt(root, 1), path.c_str());
  qRdrFree(root);
  return ok;
}

// Loads an index and then the record file of each entry. An unreadable index leaves the kind
// empty, while a bad record drops just its own entry, so positions in the result can differ from
// those in the index file.
template <class R, class Path>
void LoadKind(const std::string& indexPath, Path recordPath, CCEIndex<R>* index) {
  *index = CCEIndex<R>{};
  qRdrNode* root = qRdrLoad(indexPath.c_str());
  if (!root) {
    Q_DATA_FAULT("AI net index %s is missing or unreadable; the kind is empty", indexPath.c_str());
    return;
  }
  CCEIndex<R> read;
  if (CCEIndexRead(qRdrListAt(root, 1), indexPath.c_str(), &read)) {
    for (CCEIndexEntry<R>& e : read.entries)
      if (LoadRecord(recordPath(e.id), &e.record)) index->entries.push_back(std::move(e));
    index->firstValue = read.firstValue;
  }
  qRdrFree(root);
}

// The path template of a kind: the campaign digit over the x of "cx", then the
// index or the six-digit record name over "xxxxxx.qrd" after the prefix.
std::string KindPath(const char* folder, const char* prefix, int campaign, int id) {
  // With folder qrdr\nets, prefix ne, campaign 3 and id 42 the path is
  // ..\data\c3\qrdr\nets\ne000042.qrd. A negative id names the index, neindex.qrd; a negative
  // campaign leaves out the campaign folder. Just the last digit of the campaign is used, so 12
  // gives c2.
  char text[96];
  char name[24];
  if (id < 0) std::snprintf(name, sizeof name, "index.qrd");
  else std::snprintf(name, sizeof name, "%06d.qrd", id);
  if (campaign < 0) std::snprintf(text, sizeof text, "..\\data\\%s\\%s%s", folder, prefix, name);
  else std::snprintf(text, sizeof text, "..\\data\\c%d\\%s\\%s%s", campaign % 10, folder, prefix, name);
  return text;
}

}  // namespace

template <class R>
bool CCEIndexRead(const qRdrNode* list, const char* file, CCEIndex<R>* index) {
  *index = CCEIndex<R>{};
  if (!list || list->type != QRDR_LIST || !Int(qRdrListAt(list, 1), &index->firstValue))
    return Refuse(file, "the index is not (first id name ...)");
  // After the first value come pairs of id and name: seven elements make three pairs, with pair k
  // at positions 2 + 2k and 3 + 2k. A leftover single element is ignored.
  const int count = (qRdrListLen(list) - 1) / 2;
  for (int k = 0; k < count; ++k) {
    CCEIndexEntry<R> e;
    const qRdrNode* name = qRdrListAt(list, 3 + 2 * k);
    // Record names hold six digits of the id.
    if (!Int(qRdrListAt(list, 2 + 2 * k), &e.id) || e.id < 0 || e.id > 999999 || !name || name->type != QRDR_STRING) {
      *index = CCEIndex<R>{};
      // One bad entry refuses the whole index, and entries already read are discarded with it.
      return Refuse(file, "an index entry is not a six-digit id and a name");
    }
    e.name = name->value.s;
    index->entries.push_back(std::move(e));
  }
  return true;
}
// The template's body lives in this source file, so other files can link against just the record
// types instantiated here. A new record kind needs its own line.
template bool CCEIndexRead(const qRdrNode*, const char*, CCEIndex<CCENet>*);
template bool CCEIndexRead(const qRdrNode*, const char*, CCEIndex<CCENetType>*);
template bool CCEIndexRead(const qRdrNode*, const char*, CCEIndex<CCENode>*);

std::string CCENetPath(int campaign, int id) { return KindPath("qrdr\\nets", "ne", campaign, id); }
std::string CCENetTypePath(int id) { return KindPath("common\\qrdr\\nettypes", "nt", -1, id); }
std::string CCENodePath(int campaign, int id) { return KindPath("qrdr\\nodes", "nd", campaign, id); }

// ---------------------------------------------------------------------------
// Records.

bool CCENet::Read(const qRdrNode* list, const char* file) {
  Init();
  // Fields are gathered in a local net and moved over at the end, so a refusal halfway leaves this
  // record as Init set it.
  CCENet n;
  if (qRdrListLen(list) < 11) return Refuse(file, "a net needs eleven elements");
  if (!Int(qRdrListAt(list, 1), &n.style)) return Refuse(file, "the style is not a number");
  float* values[] = {&n.pathWidth,   &n.attackRadius, &n.returnRadius, &n.attackUpper,
                     &n.attackLower, &n.returnUpper,  &n.returnLower};
  // Elements 3 to 9 fill the seven values in the order of the array above; reordering the array
  // changes what the data means.
  for (int k = 0; k < 7; ++k)
    if (!Number(qRdrListAt(list, 3 + k), values[k])) return Refuse(file, "a width, radius or offset is not a number");
  // Vertices are read first although they stand tenth, because the edges and the destinations are
  // checked against their count.
  if (!ReadVertices(qRdrListAt(list, 10), file, &n.vertices)) return false;
  const int vertexCount = static_cast<int>(n.vertices.size());
  if (!ReadEdges(qRdrListAt(list, 11), file, vertexCount, true, &n.edges)) return false;
  if (!ReadDestinations(qRdrListAt(list, 2), file, vertexCount, &n.destinations)) return false;
  *this = std::move(n);
  return true;
}

// An insertion sort. The strict comparison keeps destinations of equal order in their existing
// sequence.
void CCENet::SortDestinations() {
  for (size_t i = 1; i < destinations.size(); ++i)
    for (size_t j = i; j > 0 && destinations[j - 1].order > destinations[j].order; --j)
      std::swap(destinations[j - 1], destinations[j]);
}

bool CCENetType::Read(const qRdrNode* list, const char* file) {
  Init();
  CCENetType t;
  if (qRdrListLen(list) < 2) return Refuse(file, "a net type needs vertices and edges");
  if (!ReadVertices(qRdrListAt(list, 1), file, &t.vertices)) return false;
  if (!ReadEdges(qRdrListAt(list, 2), file, static_cast<int>(t.vertices.size()), false, &t.edges)) return false;
  *this = std::move(t);
  return true;
}

bool CCENode::Read(const qRdrNode* list, const char* file) {
  Init();
  if (!Point(qRdrListAt(list, 1), &position)) {
    // Point may have written some coordinates before it failed, so the record is reset a second
    // time.
    Init();
    return Refuse(file, "a node's position is not (x y z)");
  }
  return true;
}

namespace {

// A placement stands within this distance of the world's origin on each axis.
constexpr float kPlacementReach = 1.0e6f;

// The limit itself is allowed. NaN and infinities fail whatever the limit.
bool Finite(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

// Why the placement is unfit, or null when it was read into the record.
const char* ReadPlacement(const qRdrNode* p, CCEVeh* r) {
  *r = CCEVeh{};
  const qRdrNode* name = qRdrListAt(p, 1);
  const qRdrNode* body = qRdrListAt(p, 2);
  if (!name || name->type != QRDR_STRING) return "it has no name";
  // The name must leave room for its terminator; a name that does not fit is refused here rather
  // than cut short by the snprintf below.
  if (std::strlen(name->value.s) >= sizeof r->name) return "its name is too long";
  // The lines below use elements 1 to 8 of the body without null checks, which rests on this
  // count.
  if (qRdrListLen(body) < 8) return "it has fewer than eight values";
  std::snprintf(r->name, sizeof r->name, "%s", name->value.s);
  const qRdrNode* nets = qRdrListAt(body, 1);
  // The nets are given as one id or as a list. A negative single id means no net, and from a list
  // at most four integer ids are kept, with other element types skipped.
  if (nets->type == QRDR_INT && nets->value.i >= 0) r->netIds[r->netCount++] = nets->value.i;
  for (int k = 1; k <= qRdrListLen(nets) && r->netCount < 4; ++k)
    if (qRdrListAt(nets, k)->type == QRDR_INT) r->netIds[r->netCount++] = qRdrListAt(nets, k)->value.i;
  if (!Point(qRdrListAt(body, 2), &r->position)) return "its position is not (x y z)";
  if (!Finite(r->position.x, kPlacementReach) || !Finite(r->position.y, kPlacementReach) ||
      !Finite(r->position.z, kPlacementReach))
    return "its position lies outside the world's reach";
  // The results of these reads are ignored on purpose of leniency: a value of the wrong type
  // leaves the field at its reset value, or at the preset 1 for active and -1 for health.
  Number(qRdrListAt(body, 3), &r->yaw);
  WholeNumber(qRdrListAt(body, 4), &r->team);
  WholeNumber(qRdrListAt(body, 5), &r->group);
  r->active = 1;
  WholeNumber(qRdrListAt(body, 6), &r->active);
  if (qRdrListAt(body, 7)->type == QRDR_STRING) std::snprintf(r->target, sizeof r->target, "%s", qRdrListAt(body, 7)->value.s);
  r->health = -1.0f;
  Number(qRdrListAt(body, 8), &r->health);
  // Checked after reading because a float in the data can still be infinite or NaN.
  if (!Finite(r->yaw, kPlacementReach)) return "its heading is not a number of degrees";
  if (!Finite(r->health, FLT_MAX)) return "its health is not a number";
  return nullptr;
}

}  // namespace

bool CCEVehRead(const qRdrNode* p, CCEVeh* r) { return ReadPlacement(p, r) == nullptr; }

std::vector<CCEVeh> CCEVehReadAll(const qRdrNode* root, const char* file) {
  std::vector<CCEVeh> placements;
  // The first element of the root is not a placement, so placement k sits at k + 1. An empty root
  // gives -1, and the loop does not run.
  const int count = qRdrListLen(root) - 1;
  if (count > CCE_MAX_PLACEMENTS)
    Q_DATA_FAULT("vehicle placements %s: %d placements, of which the first %d are read", file, count,
                 CCE_MAX_PLACEMENTS);
  // A bad placement is reported by its number from 1 and left out, and reading goes on with the
  // next one.
  for (int k = 1; k <= std::min(count, static_cast<int>(CCE_MAX_PLACEMENTS)); ++k) {
    CCEVeh r;
    if (const char* why = ReadPlacement(qRdrListAt(root, k + 1), &r))
      Q_DATA_FAULT("vehicle placements %s: placement %d is left out: %s", file, k, why);
    else placements.push_back(r);
  }
  return placements;
}

void CCENetsLoad(int campaign) {
  LoadKind(CCENetPath(campaign, -1), [campaign](int id) { return CCENetPath(campaign, id); }, &g_ceNets);
}
// Net types take no campaign, so the path function itself serves as the callback.
void CCENetTypesLoad() { LoadKind(CCENetTypePath(-1), CCENetTypePath, &g_ceNetTypes); }
void CCENodesLoad(int campaign) {
  LoadKind(CCENodePath(campaign, -1), [campaign](int id) { return CCENodePath(campaign, id); }, &g_ceNodes);
}
void CCENetsFree() { g_ceNets = {}; }
void CCENetTypesFree() { g_ceNetTypes = {}; }
void CCENodesFree() { g_ceNodes = {}; }

// ---------------------------------------------------------------------------
// Routes.

void CAiRoute::BuildFromNet(const CCENet& net, int netId) {
  *this = CAiRoute{};
  // Sorting works on a copy since the net is const. Vertex and edge indexes stay as in the net, so
  // they remain valid in both.
  CCENet sorted = net;
  sorted.SortDestinations();
  style = net.style;
  for (const CCENetDestination& d : sorted.destinations) destinations.push_back(d.vertex);
  pathWidth = net.pathWidth;
  attackRadius = net.attackRadius, attackUpper = net.attackUpper, attackLower = net.attackLower;
  returnRadius = net.returnRadius, returnUpper = net.returnUpper, returnLower = net.returnLower;
  vertices.resize(net.vertices.size());
  for (size_t k = 0; k < vertices.size(); ++k) vertices[k].position = net.vertices[k];
  edges.resize(net.edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    edges[k].start = net.edges[k].start;
    edges[k].end = net.edges[k].end;
    edges[k].name = net.edges[k].name;
  }
  // Builds one flat list of edge indexes in which every vertex owns a run. Edges (0 1) and (1 2)
  // give 0, 0, 1, 1, and vertex 1 has firstEdge 1 and edgeCount 2. A position within a run is the
  // slot that ChooseEdge returns.
  for (size_t v = 0; v < vertices.size(); ++v) {
    vertices[v].firstEdge = static_cast<int>(vertexEdges.size());
    for (size_t e = 0; e < edges.size(); ++e) {
      if (edges[e].start != static_cast<int>(v) && edges[e].end != static_cast<int>(v)) continue;
      vertexEdges.push_back(static_cast<int>(e));
      ++vertices[v].edgeCount;
    }
  }
  // Lengths must be set before the path search, which adds them up, and the edge runs above must
  // be complete as well.
  for (size_t e = 0; e < edges.size(); ++e) InitEdge(static_cast<int>(e));
  ComputeShortestPaths();
  RouteBindEdgeNodes(*this, netId);
}

void CAiRoute::InitEdge(int edge) {
  CAiRouteEdge& e = edges[edge];
  const qVec3 a = vertices[e.start].position, b = vertices[e.end].position;
  qVec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
  // Normalize returns the old length and leaves a unit vector, so the next line multiplies the
  // length back in to get the horizontal part.
  e.length = d.Normalize();
  const float horizontal = e.length * std::sqrt(d.x * d.x + d.z * d.z);
  // A long edge is widened to a tenth of its horizontal length. One going 300 across and 400 up
  // has length 500 and horizontal 500 * 0.6 = 300; with a pathWidth of 20 the width is 30, stored
  // as 900.
  const float width = std::max(pathWidth, 0.1f * horizontal);
  e.widthSquared = width * width;
  e.direction = {d.x, 0.0f, d.z};
  e.direction.Normalize();
}

// Runs Dijkstra's search outward from each destination, so every vertex reached learns which of
// its own edges leads there. With edges 0-1 of length 10 and 1-2 of length 5 and destination 2,
// vertex 1 gets distance 5 by slot 1 and vertex 0 gets 15 by slot 0.
void CAiRoute::ComputeShortestPaths() {
  // Wipes the earlier results, so a rerun after an edge is blocked keeps no stale slots. Vertices
  // that can't be reached keep the default entry.
  for (CAiRouteVertex& v : vertices) v.toward.assign(destinations.size(), {});
  std::vector<int> open;
  for (size_t k = 0; k < destinations.size(); ++k) {
    const int target = destinations[k];
    if (target < 0 || target >= static_cast<int>(vertices.size())) continue;
    for (CAiRouteVertex& v : vertices) v.queued = v.settled = 0;
    open.assign(1, target);
    vertices[target].queued = 1;
    vertices[target].toward[k].distance = 0.0f;
    while (!open.empty()) {
      size_t best = 0;
      // A linear scan takes the place of a heap. Distances can then be lowered in place, and a
      // vertex enters the open list once per destination.
      for (size_t i = 1; i < open.size(); ++i)
        if (vertices[open[i]].toward[k].distance < vertices[open[best]].toward[k].distance) best = i;
      const int at = open[best];
      open[best] = open.back();
      open.pop_back();
      CAiRouteVertex& here = vertices[at];
      here.settled = 1;
      for (int s = 0; s < here.edgeCount; ++s) {
        const CAiRouteEdge& e = edges[EdgeAt(at, s)];
        const int other = e.start == at ? e.end : e.start;
        CAiRouteVertex& next = vertices[other];
        if (e.blocked || next.settled) continue;
        const float offer = here.toward[k].distance + e.length;
        // The stored distance means something just for a queued vertex, hence the first test. An
        // equal offer does not replace the path already found.
        if (next.queued && offer >= next.toward[k].distance) continue;
        next.toward[k].distance = offer;
        for (int t = 0; t < next.edgeCount; ++t)
          if (EdgeAt(other, t) == EdgeAt(at, s)) next.toward[k].edgeSlot = t;
        if (!next.queued) open.push_back(other);
        next.queued = 1;
      }
    }
  }
}

// Compares squared distances. A tie goes to the lower index, and a route without vertices gives
// -1.
int CAiRoute::NearestVertex(const qVec3& point) const {
  int best = -1;
  float bestSq = 0.0f;
  for (size_t k = 0; k < vertices.size(); ++k) {
    const qVec3& p = vertices[k].position;
    const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    if (best < 0 || sq < bestSq) best = static_cast<int>(k), bestSq = sq;
  }
  return best;
}

// Returns a slot in the vertex's own edge run, not an edge index, or -1 if there is no such vertex
// or it has no edges.
int CAiRoute::ChooseEdge(int vertex, int arrivingEdge) const {
  if (vertex < 0 || vertex >= static_cast<int>(vertices.size())) return -1;
  const CAiRouteVertex& v = vertices[vertex];
  // Style 3 follows the shortest paths: the first destination, in sorted order, with a usable slot
  // decides. Without one, the random choice below applies.
  if (style == 3)
    for (const CAiRouteVertex::Toward& t : v.toward)
      if (t.edgeSlot >= 0) return t.edgeSlot;
  if (v.edgeCount == 0) return -1;
  int arrivingSlot = -1;
  for (int s = 0; s < v.edgeCount; ++s)
    if (EdgeAt(vertex, s) == arrivingEdge) arrivingSlot = s;
  if (arrivingSlot < 0) return qUtlRand() % v.edgeCount;
  const int n = v.edgeCount - 1;
  // At a dead end the way back is the one choice left.
  if (n == 0) return 0;
  // Picks evenly by index among the other edges, with the last slot standing in for the arriving
  // one. With four edges and arriving slot 1, picks 0, 1 and 2 give slots 0, 3 and 2.
  const int pick = qUtlRand() % n;
  return pick == arrivingSlot ? n : pick;
}

void CAiRouteTable::Build(const CCEIndex<CCENet>& nets) {
  // Must come before the routes are built, since BuildFromNet appends to the global bindings and
  // old ones would otherwise pile up.
  Free();
  routes.resize(nets.entries.size());
  for (size_t k = 0; k < routes.size(); ++k) routes[k].BuildFromNet(nets.entries[k].record, nets.entries[k].id);
}

void CAiRouteTable::Free() {
  routes.clear();
  RouteFreeBindings();
}

CAiRoute* AiRouteForNet(int netId) {
  // The position of the net in its index doubles as the position of its route. The size check
  // covers nets that are loaded while the routes are not yet built or already freed.
  const int k = g_ceNets.Find(netId);
  return k >= 0 && k < static_cast<int>(g_aiRoutes.routes.size()) ? &g_aiRoutes.routes[k] : nullptr;
}

// ---------------------------------------------------------------------------
// Scene objects on route edges.

void RouteBindEdgeNodes(const CAiRoute& route, int netId) {
  for (size_t e = 0; e < route.edges.size(); ++e) {
    const std::string& name = route.edges[e].name;
    if (name.empty()) continue;
    dwNode* bound = nullptr;
    // Called with the name to begin a search and then with null to continue it. The length test
    // narrows prefix matches to full ones, and the last such node is bound.
    dwListFindByPrefix(name.c_str(), DW_LIST_ALL);
    while (dwNode* n = dwListFindByPrefix(nullptr, DW_LIST_ALL))
      if (std::strlen(n->desc) == name.size()) bound = n;
    if (bound) g_routeBindings.push_back({bound, netId, static_cast<int>(e)});
  }
}

void RouteFreeBindings() { g_routeBindings.clear(); }

// One node may be bound to edges of several nets, so the loop goes through all bindings and
// recomputes the paths of each route it touches.
void RouteBlockNode(dwNode* node) {
  for (const CRouteBinding& b : g_routeBindings) {
    if (b.node != node) continue;
    CAiRoute* route = AiRouteForNet(b.netId);
    if (!route || b.edge >= static_cast<int>(route->edges.size())) continue;
    route->edges[b.edge].blocked = 1;
    route->ComputeShortestPaths();
  }
}

// ---------------------------------------------------------------------------
// The mission's whole set.

void CCELoadAll(bool all, int missionNumber) {
  if (!all) return;
  // The hundreds of the mission number give the campaign: mission 312 belongs to campaign 3.
  const int campaign = missionNumber / 100;
  CCENodesLoad(campaign);
  CCENetTypesLoad();
  CCENetsLoad(campaign);
  // Has to follow CCENetsLoad, because the routes are copied from the loaded nets.
  g_aiRoutes.Build(g_ceNets);
}

void CCEFreeAll(bool all) {
  if (!all) return;
  // Routes and their bindings go first, while the nets they are looked up through still exist.
  g_aiRoutes.Free();
  CCENetsFree();
  CCENetTypesFree();
  CCENodesFree();
}

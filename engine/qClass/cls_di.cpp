// Scene classes: module start and stop, and the scene queries: what a vertical
// probe (altitude, ground height) or a segment meets in a world. The queries
// walk the partition cells, descend into the nodes by class with cheap box
// pre-tests and leave the polygon tests to the model system.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "cls_private.h"
#include "qBytes.h"
#include "qError.h"
#include "qModel.h"
#include "qModelDI.h"

// The node pool is allocated later in the start-up, once the video mode is
// open; there is nothing to prepare before it.
int dClsInit() { return 0; }

int dClsShutdown() { return dwNodePoolFree(); }

namespace {
const qVec3 kUnitScale{1.0f, 1.0f, 1.0f};
// A segment across a virtual-partition world may pass any number of repeated
// cells; the walk gives up after this many.
constexpr int kMaxWalkSteps = 1 << 16;
constexpr int kMaxMultiPoints = 24;
// Proximity visits at most this many cells per axis, whatever the radius.
constexpr int kMaxProximitySpan = 1024;

enum class Probe { segment, segments, altitude, heights };

struct QueryState {
  int firstHitOnly = 0;
  uint32_t exclude = 0;
  dClsDIResult* result = nullptr;   // the single result, or the first of the multi results
  Probe probe = Probe::segment;
  qVec3 start{}, end{};
  float lo[3]{}, hi[3]{};   // the segment's bounding box
  qVec3 point{};            // the altitude probe
  // Several segments (start, end pairs) or several points.
  qVec3 multi[kMaxMultiPoints]{};
  float multiLo[kMaxMultiPoints / 2][3]{}, multiHi[kMaxMultiPoints / 2][3]{};
  int multiCount = 0;       // segments or points
  uint8_t active[kMaxMultiPoints]{};
  float maxHeight = 0.0f;
};
QueryState s_q;

bool Has(const dwNode* n, uint32_t flag) { return (n->flags & flag) != 0; }
bool Multi() { return s_q.probe == Probe::segments || s_q.probe == Probe::heights; }
bool Segmental() { return s_q.probe == Probe::segment || s_q.probe == Probe::segments; }

int Floor(float v) {
  constexpr float kLimit = 1.0e9f;
  if (!(v > -kLimit)) return -static_cast<int>(kLimit);
  if (v > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(std::floor(v));
}

bool Finite(const qVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void BoxOf(const qVec3& a, const qVec3& b, float lo[3], float hi[3]) {
  const float s[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(s[i], e[i]);
    hi[i] = std::max(s[i], e[i]);
  }
}

void SegmentBox() { BoxOf(s_q.start, s_q.end, s_q.lo, s_q.hi); }

void Shift(float dx, float dz) {
  s_q.start.x += dx, s_q.start.z += dz;
  s_q.end.x += dx, s_q.end.z += dz;
  s_q.point.x += dx, s_q.point.z += dz;
  s_q.lo[0] += dx, s_q.hi[0] += dx;
  s_q.lo[2] += dz, s_q.hi[2] += dz;
  if (s_q.probe != Probe::segments) return;
  for (int i = 0; i < 2 * s_q.multiCount; ++i) s_q.multi[i].x += dx, s_q.multi[i].z += dz;
  for (int i = 0; i < s_q.multiCount; ++i) {
    s_q.multiLo[i][0] += dx, s_q.multiHi[i][0] += dx;
    s_q.multiLo[i][2] += dz, s_q.multiHi[i][2] += dz;
  }
}

void DrainUpdates() {
  if (dwListCount(DW_LIST_UPDATE) > 0) dwNodeUpdateQueued();
}

bool SurfaceFlag(const dwNode* n) { return Has(n, Segmental() ? dwFlag::intersection : dwFlag::altitude_surface); }

bool ZonePasses(const dwNode* n) {
  if (!Segmental() && !Has(n, dwFlag::di_zone_check)) return true;
  return dModSurfaceFilterTest(n->zone) != 0;
}

bool Done() { return s_q.firstHitOnly && Segmental() && s_q.result->count > 0; }

// A top-level node's world box as last computed, with what it was computed
// from: the node's own matrix (none for an identity) and its box.
struct KeptBox {
  bool valid = false;
  bool hasMatrix = false;
  qMtx3x4 matrix;
  float box[6];
  qVec3 corners[8];
  float lo[3], hi[3];
};
std::vector<KeptBox> s_kept;  // by pool index

// The node's own matrix when it has one that could move it.
const qMtx3x4* OwnMatrix(const dwNode* n) {
  if (n->classType != DW_CLASS_OBJECT3D) return nullptr;
  const auto* o = static_cast<const dwObject3D*>(n->classData);
  return (o->flags & dwObjFlag::identity) ? nullptr : &o->matrix;
}

// The kept box of a node straight under the world (identity on the stack),
// computed again only when the node's matrix or box changed since: every
// query of a frame tests the crowd of a cell against boxes that most of the
// crowd did not move. Null for the nodes whose box goes through a parent.
const KeptBox* KeptWorldBox(const dwNode* n) {
  if ((n->classType != DW_CLASS_OBJECT3D && n->classType != DW_CLASS_LOD) || !qMtxTopIsIdentity()) return nullptr;
  const int index = dwNodePoolIndex(n);
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) >= s_kept.size()) s_kept.resize(static_cast<size_t>(dwNodeArraySize()));
  if (static_cast<size_t>(index) >= s_kept.size()) return nullptr;
  KeptBox& k = s_kept[static_cast<size_t>(index)];
  const qMtx3x4* m = OwnMatrix(n);
  if (k.valid && k.hasMatrix == (m != nullptr) && (!m || std::memcmp(&k.matrix, m, sizeof k.matrix) == 0) &&
      std::memcmp(k.box, n->box, sizeof k.box) == 0)
    return &k;
  k.valid = true;
  k.hasMatrix = m != nullptr;
  if (m) k.matrix = *m;
  std::memcpy(k.box, n->box, sizeof k.box);
  dwNodeGetBBoxCornersWorld(n, k.corners);
  for (int c = 0; c < 3; ++c) k.lo[c] = k.hi[c] = (&k.corners[0].x)[c];
  for (int i = 1; i < 8; ++i)
    for (int c = 0; c < 3; ++c) {
      k.lo[c] = std::min(k.lo[c], (&k.corners[i].x)[c]);
      k.hi[c] = std::max(k.hi[c], (&k.corners[i].x)[c]);
    }
  return &k;
}

// The node's box through the stack as an axis-aligned world box, and its
// corners when asked for.
void WorldBox(const dwNode* n, qVec3* cornersOut, float lo[3], float hi[3]) {
  if (const KeptBox* k = KeptWorldBox(n)) {
    if (cornersOut) std::memcpy(cornersOut, k->corners, sizeof k->corners);
    std::memcpy(lo, k->lo, sizeof k->lo);
    std::memcpy(hi, k->hi, sizeof k->hi);
    return;
  }
  qVec3 own[8];
  qVec3* corners = cornersOut ? cornersOut : own;
  dwNodeGetBBoxCornersWorld(n, corners);
  lo[0] = hi[0] = corners[0].x;
  lo[1] = hi[1] = corners[0].y;
  lo[2] = hi[2] = corners[0].z;
  for (int i = 1; i < 8; ++i) {
    const float c[3] = {corners[i].x, corners[i].y, corners[i].z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
}

// Boxes that only touch do not overlap, except along an axis on which the
// first has no extent: a shot flown along the shared edge of two ground
// tiles must still reach their polygons.
bool Overlaps(const float alo[3], const float ahi[3], const float blo[3], const float bhi[3]) {
  for (int k = 0; k < 3; ++k) {
    const bool flat = alo[k] == ahi[k];
    if (flat ? !(alo[k] <= bhi[k] && ahi[k] >= blo[k]) : !(alo[k] < bhi[k] && ahi[k] > blo[k])) return false;
  }
  return true;
}

bool UnderBox(const qVec3& p, const float lo[3], const float hi[3]) {
  return p.x >= lo[0] && p.x <= hi[0] && p.z >= lo[2] && p.z <= hi[2];
}

// The box pre-test; the multi-point probes disable the segments or points
// that miss the box (for this node's subtree) and fail when none is left.
bool BoxPreTest(const dwNode* n, qVec3* corners = nullptr) {
  float lo[3], hi[3];
  WorldBox(n, corners, lo, hi);
  switch (s_q.probe) {
    case Probe::altitude: return UnderBox(s_q.point, lo, hi);
    case Probe::segment: return Overlaps(s_q.lo, s_q.hi, lo, hi);
    default: break;
  }
  bool any = false;
  for (int i = 0; i < s_q.multiCount; ++i) {
    if (!s_q.active[i]) continue;
    const bool keep = s_q.probe == Probe::segments ? Overlaps(s_q.multiLo[i], s_q.multiHi[i], lo, hi)
                                                   : UnderBox(s_q.multi[i], lo, hi);
    s_q.active[i] = keep ? 1 : 0;
    any = any || keep;
  }
  return any;
}

void Record(dwNode* n) {
  s_q.result->hits[s_q.result->count].node = n;
  ++s_q.result->count;
}

void ModelTest(dwNode* n) {
  if (!n->model) return;
  switch (s_q.probe) {
    case Probe::segments:
      dModDITestPoints(n, n->model, s_q.multi, s_q.active, s_q.multiCount, s_q.result);
      return;
    case Probe::heights:
      dModDIHeights(n, n->model, s_q.multi, s_q.active, s_q.multiCount, s_q.maxHeight, s_q.result);
      return;
    default: break;
  }
  if (s_q.result->count >= DW_DI_MAX_HITS) return;
  dClsDIHit* hit = &s_q.result->hits[s_q.result->count];
  const int found = s_q.probe == Probe::segment ? dModDILine(n->model, hit, &s_q.start, &s_q.end)
                                                : dModDIAltitude(n->model, hit, &s_q.point);
  if (found) Record(n);
}

// The box faces count as the node's hit; true when the node is done with.
bool BoxOnlyHit(dwNode* n, const qVec3 corners[8]) {
  if (s_q.probe == Probe::segment) {
    if (dModDISegmentBox(corners, &s_q.result->hits[s_q.result->count], &s_q.start, &s_q.end)) Record(n);
    return true;
  }
  if (s_q.probe == Probe::segments) {
    dModDITestPointsBox(n, s_q.result, s_q.multi, s_q.active, s_q.multiCount, corners);
    return true;
  }
  return false;
}

int Descend(dwNode* n, int siblings);

void Children(dwNode* n) {
  // A multi-segment query in first-hit-only mode does not enter the children
  // once its first result has a hit.
  if (s_q.probe == Probe::segments && Done()) return;
  for (int i = 0; i < n->childCount && !Done(); ++i) {
    dwNode* child = n->children[i];
    if (Has(child, dwFlag::active) && SurfaceFlag(child)) Descend(child, n->childCount);
  }
}

void DescendEuler(dwNode* n, const qEuler& rotate, const qVec3& translate) {
  qMtx3x4 m;
  qMtxPushCopy(&m);
  qMtxTransformEuler(&rotate, &translate, &kUnitScale);
  ModelTest(n);
  Children(n);
  qMtxPop();
}

void DescendCamera(dwNode* n) {
  const auto* c = static_cast<const dwCamera*>(n->classData);
  if (!(c->flags & dwCameraFlag::matrix_mode)) {
    DescendEuler(n, c->rotate, c->translate);
    return;
  }
  qMtx3x4 m;
  qMtxPushCopy(&m);
  qMtxMultiply(&c->localMatrix, Q_MTX_MULTIPLY_FULL);
  ModelTest(n);
  Children(n);
  qMtxPop();
}

void DescendLight(dwNode* n) {
  if (!BoxPreTest(n)) return;
  const auto* l = static_cast<const dwLight*>(n->classData);
  DescendEuler(n, l->orientation, l->translate);
}

// The object's world matrix on the stack: 1 when a level was pushed.
int PushObjectMatrix(dwNode* n, dwObject3D* o, qMtx3x4* scratch) {
  if (o->flags & dwObjFlag::identity) return 0;
  if (!Has(n, dwFlag::single_path)) {
    qMtxPushCopy(scratch);
    qMtxMultiply(&o->matrix, Q_MTX_MULTIPLY_FULL);
  } else if (o->flags & dwObjFlag::world_cache_stale) {
    qMtxPushCopy(&o->worldCache);
    qMtxMultiply(&o->matrix, Q_MTX_MULTIPLY_FULL);
    if (!(o->flags & dwObjFlag::changed)) o->flags &= ~dwObjFlag::world_cache_stale;
  } else {
    qMtxPush(&o->worldCache);
  }
  return 1;
}

void DescendObject(dwNode* n, int siblings) {
  auto* o = static_cast<dwObject3D*>(n->classData);
  const bool boxOnly = Has(n, dwFlag::intersect_bbox);
  if (siblings > 1 || boxOnly) {
    qVec3 corners[8];
    if (!BoxPreTest(n, boxOnly ? corners : nullptr)) return;
    if (boxOnly && BoxOnlyHit(n, corners)) return;
  }
  qMtx3x4 scratch;
  const int pushed = PushObjectMatrix(n, o, &scratch);
  ModelTest(n);
  Children(n);
  if (pushed) qMtxPop();
}

void DescendLOD(dwNode* n, int siblings) {
  const auto* l = static_cast<const dwLOD*>(n->classData);
  if (l->nearSquared > 5.0f) return;
  if ((siblings > 1 || Has(n, dwFlag::intersect_bbox)) && !BoxPreTest(n)) return;
  Children(n);
}

int DescendClass(dwNode* n, int siblings) {
  switch (n->classType) {
    case DW_CLASS_CAMERA: DescendCamera(n); return DW_OK;
    case DW_CLASS_OBJECT3D: DescendObject(n, siblings); return DW_OK;
    case DW_CLASS_LOD: DescendLOD(n, siblings); return DW_OK;
    case DW_CLASS_LIGHT: DescendLight(n); return DW_OK;
    case DW_CLASS_SOUND: return DW_OK;
    default:
      Q_TRACE("Unrecognized node class type:  node = %s class_type = %d", n->desc, n->classType);
      return DW_WRONG_CLASS;
  }
}

int Descend(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active) || !SurfaceFlag(n) || (n->flags & s_q.exclude) || !ZonePasses(n)) return DW_OK;
  if (Done()) return DW_OK;
  n->flags &= ~dwFlag::moved;
  if (!Multi() && s_q.result->count >= DW_DI_MAX_HITS) {
    Q_TRACE("Database intersections array is full");
    return DW_OK;
  }
  if (!n->classData) return DW_NULL;
  if (!Multi()) return DescendClass(n, siblings);
  // What the pre-tests disable holds for this subtree only.
  uint8_t saved[kMaxMultiPoints];
  std::copy(s_q.active, s_q.active + kMaxMultiPoints, saved);
  const int r = DescendClass(n, siblings);
  std::copy(saved, saved + kMaxMultiPoints, s_q.active);
  return r;
}

void TestNodes(dwNode* const* nodes, int count) {
  for (int i = 0; i < count && !Done(); ++i) {
    dwNode* n = nodes[i];
    if (Has(n, dwFlag::active) && SurfaceFlag(n)) Descend(n, count + 1);
  }
}

// A crowded cell is searched through an index of its nodes' boxes in x and z,
// each widened by a margin so that a node moving a little stays where the
// index has it: a query descends only into the nodes whose widened box meets
// the probe's reach, in the cell's order, and a frame of moves re-sorts only
// the nodes that left their widened box. A query thus costs the few nodes
// near its probe instead of the whole crowd.
constexpr int kIndexedCrowd = 16;

struct CellEntry {
  float lo[2], hi[2];  // x and z
  int order;           // the node's place in the cell
};

struct CellIndex {
  std::vector<dwNode*> nodes;                      // the cell's nodes when indexed
  std::unordered_map<const dwNode*, int> orderOf;
  std::vector<CellEntry> byX;                      // the narrow boxes, by lower x
  std::vector<int> place;                          // order -> place in byX, -1 for the others
  std::vector<int> others;                         // orders descended into whatever the probe
  float margin = 0.0f, narrow = 0.0f, widest = 0.0f;
};
std::unordered_map<const dwPartitionCell*, CellIndex> s_cells;

// The x and z the probe reaches (its live segments or points).
void ProbeReach(float lo[2], float hi[2]) {
  auto take = [&](bool first, float x0, float z0, float x1, float z1) {
    lo[0] = first ? x0 : std::min(lo[0], x0), hi[0] = first ? x1 : std::max(hi[0], x1);
    lo[1] = first ? z0 : std::min(lo[1], z0), hi[1] = first ? z1 : std::max(hi[1], z1);
  };
  lo[0] = lo[1] = 1.0f, hi[0] = hi[1] = -1.0f;  // reaches nothing
  switch (s_q.probe) {
    case Probe::altitude: return take(true, s_q.point.x, s_q.point.z, s_q.point.x, s_q.point.z);
    case Probe::segment: return take(true, s_q.lo[0], s_q.lo[2], s_q.hi[0], s_q.hi[2]);
    default: break;
  }
  bool first = true;
  for (int i = 0; i < s_q.multiCount; ++i) {
    if (!s_q.active[i]) continue;
    if (s_q.probe == Probe::segments)
      take(first, s_q.multiLo[i][0], s_q.multiLo[i][2], s_q.multiHi[i][0], s_q.multiHi[i][2]);
    else
      take(first, s_q.multi[i].x, s_q.multi[i].z, s_q.multi[i].x, s_q.multi[i].z);
    first = false;
  }
}

// The node's box in the world (it lies straight under the world) in x and z,
// widened by the margin.
CellEntry Widened(const dwNode* n, float margin, int order) {
  qVec3 c[8];
  dclsNodeCornersInParent(n, c);
  CellEntry e{{c[0].x, c[0].z}, {c[0].x, c[0].z}, order};
  for (const qVec3& p : c) {
    e.lo[0] = std::min(e.lo[0], p.x), e.hi[0] = std::max(e.hi[0], p.x);
    e.lo[1] = std::min(e.lo[1], p.z), e.hi[1] = std::max(e.hi[1], p.z);
  }
  e.lo[0] -= margin, e.lo[1] -= margin, e.hi[0] += margin, e.hi[1] += margin;
  return e;
}

// Only object3d and LOD nodes are skipped on a failed box pre-test; a box
// wider than a part of the cell (or not finite) would make every search wide.
bool Narrow(const CellIndex& x, const dwNode* n, const CellEntry& e) {
  return (n->classType == DW_CLASS_OBJECT3D || n->classType == DW_CLASS_LOD) && e.hi[0] - e.lo[0] <= x.narrow &&
         e.hi[1] - e.lo[1] >= 0.0f;
}

bool BuildIndex(CellIndex& x, const dwPartitionCell& cell, const dwWorld* w) {
  x.margin = std::max(std::fabs(w->cellSizeX), std::fabs(w->cellSizeZ)) / 64.0f;
  x.narrow = std::fabs(w->cellSizeX) / 8.0f;
  if (!(x.margin > 0.0f && x.narrow < HUGE_VALF)) return false;
  x.nodes.assign(cell.nodes, cell.nodes + cell.nodeCount);
  x.orderOf.clear();
  x.byX.clear();
  x.others.clear();
  x.widest = 0.0f;
  for (int i = 0; i < cell.nodeCount; ++i) {
    const dwNode* n = cell.nodes[i];
    x.orderOf[n] = i;
    const CellEntry e = Widened(n, x.margin, i);
    if (!Narrow(x, n, e)) {
      x.others.push_back(i);
      continue;
    }
    x.byX.push_back(e);
    x.widest = std::max(x.widest, e.hi[0] - e.lo[0]);
  }
  std::sort(x.byX.begin(), x.byX.end(), [](const CellEntry& a, const CellEntry& b) { return a.lo[0] < b.lo[0]; });
  x.place.assign(static_cast<size_t>(cell.nodeCount), -1);
  for (size_t i = 0; i < x.byX.size(); ++i) x.place[static_cast<size_t>(x.byX[i].order)] = static_cast<int>(i);
  return true;
}

void Swap(CellIndex& x, int a, int b) {
  std::swap(x.byX[static_cast<size_t>(a)], x.byX[static_cast<size_t>(b)]);
  x.place[static_cast<size_t>(x.byX[static_cast<size_t>(a)].order)] = a;
  x.place[static_cast<size_t>(x.byX[static_cast<size_t>(b)].order)] = b;
}

bool Within(const CellEntry& outer, const CellEntry& inner) {
  return inner.lo[0] >= outer.lo[0] && inner.hi[0] <= outer.hi[0] && inner.lo[1] >= outer.lo[1] &&
         inner.hi[1] <= outer.hi[1];
}

void TestIndexed(const dwPartitionCell& cell, const dwWorld* w) {
  CellIndex& x = s_cells[&cell];
  if (x.nodes.size() != static_cast<size_t>(cell.nodeCount) ||
      std::memcmp(x.nodes.data(), cell.nodes, x.nodes.size() * sizeof(dwNode*)) != 0) {
    if (!BuildIndex(x, cell, w)) {
      s_cells.erase(&cell);
      return TestNodes(cell.nodes, cell.nodeCount);
    }
  }
  float lo[2], hi[2];
  ProbeReach(lo, hi);
  std::vector<int> orders(x.others);
  const float from = lo[0] - x.widest;
  auto it = std::lower_bound(x.byX.begin(), x.byX.end(), from,
                             [](const CellEntry& e, float v) { return e.lo[0] < v; });
  for (; it != x.byX.end() && it->lo[0] <= hi[0]; ++it) {
    if (it->hi[0] >= lo[0] && it->lo[1] <= hi[1] && it->hi[1] >= lo[1]) orders.push_back(it->order);
  }
  std::sort(orders.begin(), orders.end());
  for (size_t i = 0; i < orders.size() && !Done(); ++i) {
    dwNode* n = cell.nodes[orders[i]];
    if (Has(n, dwFlag::active) && SurfaceFlag(n)) Descend(n, cell.nodeCount + 1);
  }
}

// The cell's nodes; a crowd through its index.
void TestCellNodes(const dwPartitionCell& cell, const dwWorld* w) {
  if (cell.nodeCount < kIndexedCrowd || !qMtxTopIsIdentity()) return TestNodes(cell.nodes, cell.nodeCount);
  TestIndexed(cell, w);
}

bool InGrid(const dwWorld* w, int column, int row) {
  return column >= 0 && row >= 0 && column < w->columns && row < w->rows;
}

void MoveHitsBack(dClsDIResult* r, int first, float dx, float dz) {
  for (int i = first; i < r->count; ++i) {
    r->hits[i].point.x -= dx;
    r->hits[i].point.z -= dz;
  }
}

// One cell of the walk; outside the grid a virtual-partition world tests the
// nearest edge cell with the probe moved onto it, and moves the hits back.
void TestCell(const dwWorld* w, int column, int row) {
  if (InGrid(w, column, row)) {
    TestCellNodes(w->rowArray[row][column], w);
    return;
  }
  if (!w->virtualPartition) return;
  const int c = std::clamp(column, 0, w->columns - 1), r = std::clamp(row, 0, w->rows - 1);
  const float dx = (c - column) * w->cellSizeX, dz = (r - row) * w->cellSizeZ;
  const int results = s_q.probe == Probe::segments ? s_q.multiCount : 1;
  int first[kMaxMultiPoints];
  for (int i = 0; i < results; ++i) first[i] = s_q.result[i].count;
  Shift(dx, dz);
  TestCellNodes(w->rowArray[r][c], w);
  Shift(-dx, -dz);
  for (int i = 0; i < results; ++i) MoveHitsBack(&s_q.result[i], first[i], dx, dz);
}

bool BoxMissesWorld(const dwWorld* w, const float lo[3], const float hi[3]) {
  return !w->virtualPartition &&
         (lo[0] >= w->maxX || hi[0] < w->originX || lo[2] > w->originZ || hi[2] <= w->maxZ);
}

void WalkCells(const dwWorld* w) {
  int column = Floor((s_q.start.x - w->originX) * w->inverseCellX);
  int row = Floor((s_q.start.z - w->originZ) * w->inverseCellZ);
  const float dx = s_q.end.x - s_q.start.x, dz = s_q.end.z - s_q.start.z;
  const int stepColumn = dx == 0.0f ? 0 : ((dx > 0.0f) == (w->inverseCellX > 0.0f) ? 1 : -1);
  const int stepRow = dz == 0.0f ? 0 : ((dz > 0.0f) == (w->inverseCellZ > 0.0f) ? 1 : -1);
  float tx = 2.0f, tz = 2.0f;
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    TestCell(w, column, row);
    if (Done()) return;
    if (stepColumn != 0)
      tx = ((stepColumn > 0 ? column + 1 : column) * w->cellSizeX + w->originX - s_q.start.x) / dx;
    if (stepRow != 0) tz = ((stepRow > 0 ? row + 1 : row) * w->cellSizeZ + w->originZ - s_q.start.z) / dz;
    if (tx > 1.0f && tz > 1.0f) return;
    if (tx <= tz) column += stepColumn;
    if (tz <= tx) row += stepRow;
  }
}

// The world's direct children that the probe accepts.
void TestChildren(dwNode* world) {
  for (int i = 0; i < world->childCount && !Done(); ++i) {
    dwNode* n = world->children[i];
    if (Has(n, dwFlag::active) && SurfaceFlag(n) && ZonePasses(n)) Descend(n, world->childCount + 1);
  }
}

const dwWorld* Grid(const dwWorld* w) { return w->rowArray && w->columns > 0 && w->rows > 0 ? w : nullptr; }

void BeginQuery(Probe probe, dClsDIResult* result) {
  DrainUpdates();
  s_q.result = result;
  s_q.probe = probe;
}

int ClampPointCount(int count) {
  if (count > kMaxMultiPoints) {
    Q_TRACE("More test pnts than space for: %d", count);
    return kMaxMultiPoints;
  }
  return count < 0 ? 0 : count;
}

// The cells spanned by the enabled segments' end points, rows outer.
void WalkSegmentRectangle(const dwWorld* w) {
  int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
  bool first = true;
  for (int i = 0; i < s_q.multiCount; ++i) {
    if (!s_q.active[i]) continue;
    for (int k = 0; k < 2; ++k) {
      const qVec3& p = s_q.multi[2 * i + k];
      const int c = Floor((p.x - w->originX) * w->inverseCellX), r = Floor((p.z - w->originZ) * w->inverseCellZ);
      if (first) c0 = c1 = c, r0 = r1 = r, first = false;
      c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
    }
  }
  if (first) return;
  // Outside a non-virtual grid nothing is tested; keep the walk on the grid.
  if (!w->virtualPartition) {
    c0 = std::max(c0, 0), r0 = std::max(r0, 0);
    c1 = std::min(c1, w->columns - 1), r1 = std::min(r1, w->rows - 1);
  }
  if (static_cast<int64_t>(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxWalkSteps) return;
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) TestCell(w, c, r);
  }
}

// Proximity: the query keeps its own state, because its sight-line test runs
// a segment query in the middle.
struct Proximity {
  qVec3 point;
  const char* prefix;
  size_t prefixLength;
  float radius;
  int distanceMode;
  dwNode* sightWorld;
  dClsDIResult* result;
};

bool NodeSphere(dwNode* n, qVec3* centre, float* radius) {
  qMtx3x4 m;
  qMtxPush(&m);
  qMtxIdentity();
  const int r = dwNodeBuildNodeToAncestorMatrix(n, 1);
  qVec3 corners[8];
  dwBoxCorners(n->box, corners);
  if (r == DW_OK && !qMtxTopIsIdentity()) qMtxTransformPoints(corners, 8);
  qMtxPop();
  if (r != DW_OK) return false;
  dwCornersToSphere(corners, centre, radius);
  return true;
}

bool InSight(Proximity& q, dwNode* n, const qVec3& centre) {
  if (!q.sightWorld || !Has(n, dwFlag::los_required)) return true;
  dClsDIResult sight;
  dClsDISetFirstHitOnly(1);
  dClsDISetExcludeFlags(dwFlag::los_transparent);
  n->flags &= ~dwFlag::intersection;
  const int r = dClsDIIntersectSegment(q.sightWorld, &sight, &q.point, &centre);
  n->flags |= dwFlag::intersection;
  dClsDISetFirstHitOnly(0);
  return r == 1;
}

void ProximityTest(Proximity& q, dwNode* n) {
  if (q.result->count >= DW_DI_MAX_HITS) {
    Q_TRACE("Database intersections array is full");
    return;
  }
  if (!Has(n, dwFlag::active) || !dModSurfaceFilterTest(n->zone)) return;
  if (q.prefix && std::strncmp(n->desc, q.prefix, q.prefixLength) != 0) return;
  if (!Has(n, dwFlag::proximity)) {
    for (int i = 0; i < n->childCount; ++i) ProximityTest(q, n->children[i]);
    return;
  }
  if (!Has(n, dwFlag::box_valid)) return;
  qVec3 centre;
  float radius;
  if (!NodeSphere(n, &centre, &radius)) return;
  float f = 0.0f;
  if (q.distanceMode) {
    const qVec3 d = qVecSub(q.point, centre);
    const float dist = qVecLength(d) - radius;
    f = dist >= 0.0f ? dist * dist : 0.0f;
    if (f > q.radius * q.radius) return;
  }
  if (!InSight(q, n, centre)) return;
  dClsDIHit& hit = q.result->hits[q.result->count++];
  hit = dClsDIHit{};
  hit.point = centre;
  hit.distanceSquared = f;
  hit.material = nullptr;
  hit.node = n;
}
}  // namespace

void dclsDINodeMoved(const dwPartitionCell* cell, const dwNode* node) {
  const auto it = s_cells.find(cell);
  if (it == s_cells.end()) return;
  CellIndex& x = it->second;
  const auto o = x.orderOf.find(node);
  if (o == x.orderOf.end()) return;
  int at = x.place[static_cast<size_t>(o->second)];
  if (at < 0 || Within(x.byX[static_cast<size_t>(at)], Widened(node, 0.0f, o->second))) return;
  const CellEntry e = Widened(node, x.margin, o->second);
  if (!Narrow(x, node, e)) {
    s_cells.erase(it);  // indexed again, with this node among the others
    return;
  }
  x.byX[static_cast<size_t>(at)] = e;
  x.widest = std::max(x.widest, e.hi[0] - e.lo[0]);
  for (; at > 0 && x.byX[static_cast<size_t>(at - 1)].lo[0] > e.lo[0]; --at) Swap(x, at - 1, at);
  for (; at + 1 < static_cast<int>(x.byX.size()) && x.byX[static_cast<size_t>(at + 1)].lo[0] < e.lo[0]; ++at)
    Swap(x, at, at + 1);
}

void dclsDIForgetCells() { s_cells.clear(); }

void dClsDISetFirstHitOnly(int on) { s_q.firstHitOnly = on; }
void dClsDISetExcludeFlags(uint32_t flags) { s_q.exclude = flags; }

int dClsDIIntersectSegment(dwNode* world, dClsDIResult* result, const qVec3* from, const qVec3* to) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  if (!result || !from || !to) return DW_NULL;
  BeginQuery(Probe::segment, result);
  result->count = 0;
  s_q.start = *from;
  s_q.end = *to;
  SegmentBox();
  qMtx3x4 base;
  qMtxPush(&base);
  qMtxIdentity();
  if (Grid(w) && Finite(*from) && Finite(*to) && !BoxMissesWorld(w, s_q.lo, s_q.hi)) WalkCells(w);
  if (!Done()) TestChildren(world);
  qMtxPop();
  s_q.exclude = 0;
  return result->count == 0 ? 1 : 0;
}

int dClsDIIntersectSegmentNearest(dwNode* world, const qVec3* from, const qVec3* to, dClsDIResult* result) {
  const int r = dClsDIIntersectSegment(world, result, from, to);
  if (r != DW_OK) return r == DW_NULL || r == DW_WRONG_CLASS ? r : 1;
  int nearest = 0;
  float best = 0.0f;
  for (int i = 0; i < result->count; ++i) {
    const qVec3& p = result->hits[i].point;
    const float dx = p.x - from->x, dy = p.y - from->y, dz = p.z - from->z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best) nearest = i, best = d;
  }
  result->count = nearest;
  return DW_OK;
}

void dClsDIIntersectSegments(dwNode* world, const qVec3* points, int count, dClsDIResult* results) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w || !points || !results) return;
  count = ClampPointCount(count);
  BeginQuery(Probe::segments, results);
  s_q.multiCount = count / 2;
  bool any = false;
  for (int i = 0; i < s_q.multiCount; ++i) {
    results[i].count = 0;
    s_q.multi[2 * i] = points[2 * i];
    s_q.multi[2 * i + 1] = points[2 * i + 1];
    BoxOf(points[2 * i], points[2 * i + 1], s_q.multiLo[i], s_q.multiHi[i]);
    const bool on = Finite(points[2 * i]) && Finite(points[2 * i + 1]) &&
                    !(Grid(w) && BoxMissesWorld(w, s_q.multiLo[i], s_q.multiHi[i]));
    s_q.active[i] = on ? 1 : 0;
    any = any || on;
  }
  qMtx3x4 base;
  qMtxPush(&base);
  qMtxIdentity();
  if (any && Grid(w)) WalkSegmentRectangle(w);
  if (!Done()) {
    for (int i = 0; i < s_q.multiCount; ++i) s_q.active[i] = Finite(points[2 * i]) && Finite(points[2 * i + 1]);
    TestChildren(world);
  }
  qMtxPop();
  s_q.exclude = 0;
}

int dClsDIAltitude(dwNode* world, dClsDIResult* result, const qVec3* point) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  if (!result || !point) return DW_NULL;
  BeginQuery(Probe::altitude, result);
  result->count = 0;
  s_q.point = *point;
  qMtx3x4 base;
  qMtxPush(&base);
  qMtxIdentity();
  if (Grid(w) && Finite(*point)) {
    TestCell(w, Floor((point->x - w->originX) * w->inverseCellX), Floor((point->z - w->originZ) * w->inverseCellZ));
  }
  TestChildren(world);
  qMtxPop();
  return result->count == 0 ? 1 : 0;
}

int dClsDIAltitudeMulti(dwNode* world, const qVec3* points, int count, float height, dClsDIResult* results) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  if (!points || !results) return DW_NULL;
  count = ClampPointCount(count);
  BeginQuery(Probe::heights, results);
  s_q.multiCount = count;
  s_q.maxHeight = height;
  const dwWorld* grid = Grid(w);
  int cellColumn[kMaxMultiPoints], cellRow[kMaxMultiPoints];
  float shiftX[kMaxMultiPoints], shiftZ[kMaxMultiPoints];
  uint8_t enabled[kMaxMultiPoints] = {};
  for (int i = 0; i < count; ++i) {
    results[i].count = 0;
    s_q.multi[i] = points[i];
    shiftX[i] = shiftZ[i] = 0.0f;
    if (!grid || !Finite(points[i])) continue;
    int c = Floor((points[i].x - w->originX) * w->inverseCellX), row = Floor((points[i].z - w->originZ) * w->inverseCellZ);
    if (!InGrid(w, c, row)) {
      if (!w->virtualPartition) continue;
      const int cc = std::clamp(c, 0, w->columns - 1), rr = std::clamp(row, 0, w->rows - 1);
      shiftX[i] = (cc - c) * w->cellSizeX, shiftZ[i] = (rr - row) * w->cellSizeZ;
      c = cc, row = rr;
    }
    cellColumn[i] = c, cellRow[i] = row, enabled[i] = 1;
  }
  qMtx3x4 base;
  qMtxPush(&base);
  qMtxIdentity();
  uint8_t done[kMaxMultiPoints] = {};
  for (int i = 0; i < count; ++i) {
    if (!enabled[i] || done[i]) continue;
    int first[kMaxMultiPoints];
    for (int k = 0; k < count; ++k) {
      const bool same = enabled[k] && !done[k] && cellColumn[k] == cellColumn[i] && cellRow[k] == cellRow[i];
      s_q.active[k] = same ? 1 : 0;
      done[k] = done[k] || same;
      s_q.multi[k] = qVec3{points[k].x + shiftX[k], points[k].y, points[k].z + shiftZ[k]};
      first[k] = results[k].count;
    }
    TestCellNodes(w->rowArray[cellRow[i]][cellColumn[i]], w);
    for (int k = 0; k < count; ++k) {
      if (s_q.active[k]) MoveHitsBack(&results[k], first[k], shiftX[k], shiftZ[k]);
    }
  }
  for (int k = 0; k < count; ++k) {
    s_q.multi[k] = points[k];
    s_q.active[k] = enabled[k];
  }
  TestChildren(world);
  qMtxPop();
  return DW_OK;
}

int dClsDIProximity(dwNode* world, const qVec3* point, const char* prefix, float radius, int distanceMode,
                    dwNode* sightWorld, dClsDIResult* result) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  if (!point || !result) return DW_NULL;
  DrainUpdates();
  result->count = 0;
  Proximity q{*point, prefix, prefix ? std::strlen(prefix) : 0, radius, distanceMode, sightWorld, result};
  int c0, r0, c1, r1;
  if (Grid(w) && std::isfinite(radius) &&
      dclsWorldCellClamped(world, point->x - radius, point->z + radius, &c0, &r0) == DW_OK &&
      dclsWorldCellClamped(world, point->x + radius, point->z - radius, &c1, &r1) == DW_OK) {
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    c1 = std::min(c1, c0 + kMaxProximitySpan), r1 = std::min(r1, r0 + kMaxProximitySpan);
    for (int row = r0; row <= r1; ++row) {
      for (int c = c0; c <= c1; ++c) {
        const dwPartitionCell& cell = w->rowArray[row][c];
        for (int i = 0; i < cell.nodeCount; ++i) ProximityTest(q, cell.nodes[i]);
      }
    }
  }
  for (int i = 0; i < world->childCount; ++i) ProximityTest(q, world->children[i]);
  return result->count == 0 ? 1 : 0;
}

int dClsDIGroundHeight(dwNode* world, const qVec3* point, dClsDIResult* result) {
  if (!result || !point) return DW_NULL;
  int r = dClsDIAltitude(world, result, point);
  if (r != DW_OK && r != 1) return r;
  if (result->count == 0) {
    uint8_t empty[4];
    dModSurfaceFilterReset(empty);
    result->hits[0].surface = qbytes::GetU32(empty);
    return DW_OK;
  }
  int chosen = 0;
  for (int i = 1; i < result->count; ++i) {
    const float h = result->hits[i].point.y, best = result->hits[chosen].point.y;
    if (h > point->y) continue;
    if (best > point->y || h > best || (h == best && (result->hits[chosen].surface & 0xFFu) == 0)) chosen = i;
  }
  result->hits[0] = result->hits[chosen];
  result->count = 1;
  return DW_OK;
}

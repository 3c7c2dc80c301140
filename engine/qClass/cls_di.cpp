// Scene classes: module start and stop, and the scene queries: what a vertical
// probe (altitude, ground height) or a segment meets in a world. The queries
// walk the partition cells, descend into the nodes by class with cheap box
// pre-tests and leave the polygon tests to the model system.
#include <algorithm>
#include <cmath>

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

enum class Probe { segment, altitude };

struct QueryState {
  int firstHitOnly = 0;
  uint32_t exclude = 0;
  dClsDIResult* result = nullptr;
  Probe probe = Probe::segment;
  qVec3 start{}, end{};
  float lo[3]{}, hi[3]{};   // the segment's bounding box
  qVec3 point{};            // the altitude probe
};
QueryState s_q;

bool Has(const dwNode* n, uint32_t flag) { return (n->flags & flag) != 0; }

int Floor(float v) {
  constexpr float kLimit = 1.0e9f;
  if (!(v > -kLimit)) return -static_cast<int>(kLimit);
  if (v > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(std::floor(v));
}

bool Finite(const qVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void SegmentBox() {
  const float s[3] = {s_q.start.x, s_q.start.y, s_q.start.z}, e[3] = {s_q.end.x, s_q.end.y, s_q.end.z};
  for (int i = 0; i < 3; ++i) {
    s_q.lo[i] = std::min(s[i], e[i]);
    s_q.hi[i] = std::max(s[i], e[i]);
  }
}

void Shift(float dx, float dz) {
  s_q.start.x += dx, s_q.start.z += dz;
  s_q.end.x += dx, s_q.end.z += dz;
  s_q.point.x += dx, s_q.point.z += dz;
  s_q.lo[0] += dx, s_q.hi[0] += dx;
  s_q.lo[2] += dz, s_q.hi[2] += dz;
}

void DrainUpdates() {
  if (dwListCount(DW_LIST_UPDATE) > 0) dwNodeUpdateQueued();
}

bool SurfaceFlag(const dwNode* n) {
  return Has(n, s_q.probe == Probe::segment ? dwFlag::intersection : dwFlag::altitude_surface);
}

bool ZonePasses(const dwNode* n) {
  if (s_q.probe == Probe::altitude && !Has(n, dwFlag::di_zone_check)) return true;
  return dModSurfaceFilterTest(n->zone) != 0;
}

bool Done() { return s_q.firstHitOnly && s_q.probe == Probe::segment && s_q.result->count > 0; }

// The node's box through the stack as an axis-aligned world box.
void WorldBox(const dwNode* n, qVec3 corners[8], float lo[3], float hi[3]) {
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

bool BoxPreTest(const dwNode* n, qVec3 corners[8]) {
  float lo[3], hi[3];
  WorldBox(n, corners, lo, hi);
  if (s_q.probe == Probe::altitude)
    return s_q.point.x >= lo[0] && s_q.point.x <= hi[0] && s_q.point.z >= lo[2] && s_q.point.z <= hi[2];
  for (int k = 0; k < 3; ++k) {
    if (!(s_q.lo[k] < hi[k] && s_q.hi[k] > lo[k])) return false;
  }
  return true;
}

void Record(dwNode* n) {
  s_q.result->hits[s_q.result->count].node = n;
  ++s_q.result->count;
}

void ModelTest(dwNode* n) {
  if (!n->model || s_q.result->count >= DW_DI_MAX_HITS) return;
  dClsDIHit* hit = &s_q.result->hits[s_q.result->count];
  const int found = s_q.probe == Probe::segment ? dModDILine(n->model, hit, &s_q.start, &s_q.end)
                                                : dModDIAltitude(n->model, hit, &s_q.point);
  if (found) Record(n);
}

int Descend(dwNode* n, int siblings);

void Children(dwNode* n) {
  for (int i = 0; i < n->childCount && !Done(); ++i) {
    dwNode* child = n->children[i];
    if (Has(child, dwFlag::active) && SurfaceFlag(child)) Descend(child, n->childCount);
  }
}

void DescendCamera(dwNode* n) {
  const auto* c = static_cast<const dwCamera*>(n->classData);
  qMtx3x4 m;
  qMtxPushCopy(&m);
  if (c->flags & dwCameraFlag::matrix_mode)
    qMtxMultiply(&c->localMatrix, Q_MTX_MULTIPLY_FULL);
  else
    qMtxTransformEuler(&c->rotate, &c->translate, &kUnitScale);
  ModelTest(n);
  Children(n);
  qMtxPop();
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
    if (!BoxPreTest(n, corners)) return;
    if (boxOnly) {
      if (s_q.probe == Probe::segment &&
          dModDISegmentBox(corners, &s_q.result->hits[s_q.result->count], &s_q.start, &s_q.end))
        Record(n);
      if (s_q.probe == Probe::segment) return;
    }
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
  if (siblings > 1 || Has(n, dwFlag::intersect_bbox)) {
    qVec3 corners[8];
    if (!BoxPreTest(n, corners)) return;
  }
  Children(n);
}

int Descend(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active) || !SurfaceFlag(n) || (n->flags & s_q.exclude) || !ZonePasses(n)) return DW_OK;
  if (Done()) return DW_OK;
  n->flags &= ~dwFlag::moved;
  if (s_q.result->count >= DW_DI_MAX_HITS) {
    Q_TRACE("Database intersections array is full");
    return DW_OK;
  }
  if (!n->classData) return DW_NULL;
  switch (n->classType) {
    case DW_CLASS_CAMERA:
      DescendCamera(n);
      return DW_OK;
    case DW_CLASS_OBJECT3D:
      DescendObject(n, siblings);
      return DW_OK;
    case DW_CLASS_LOD:
      DescendLOD(n, siblings);
      return DW_OK;
    default:
      Q_TRACE("Unrecognized node class type:  node = %s class_type = %d", n->desc, n->classType);
      return DW_WRONG_CLASS;
  }
}

void TestNodes(dwNode* const* nodes, int count) {
  for (int i = 0; i < count && !Done(); ++i) {
    dwNode* n = nodes[i];
    if (Has(n, dwFlag::active) && SurfaceFlag(n)) Descend(n, count + 1);
  }
}

// One cell of the walk; outside the grid a virtual-partition world tests the
// nearest edge cell with the probe moved onto it, and moves the hits back.
void TestCell(const dwWorld* w, int column, int row) {
  if (column >= 0 && row >= 0 && column < w->columns && row < w->rows) {
    const dwPartitionCell& cell = w->rowArray[row][column];
    TestNodes(cell.nodes, cell.nodeCount);
    return;
  }
  if (!w->virtualPartition) return;
  const int c = std::clamp(column, 0, w->columns - 1), r = std::clamp(row, 0, w->rows - 1);
  const float dx = (c - column) * w->cellSizeX, dz = (r - row) * w->cellSizeZ;
  const int first = s_q.result->count;
  Shift(dx, dz);
  const dwPartitionCell& cell = w->rowArray[r][c];
  TestNodes(cell.nodes, cell.nodeCount);
  Shift(-dx, -dz);
  for (int i = first; i < s_q.result->count; ++i) {
    s_q.result->hits[i].point.x -= dx;
    s_q.result->hits[i].point.z -= dz;
  }
}

bool MissesWorld(const dwWorld* w) {
  return !w->virtualPartition &&
         (s_q.lo[0] >= w->maxX || s_q.hi[0] < w->originX || s_q.lo[2] > w->originZ || s_q.hi[2] <= w->maxZ);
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
}  // namespace

void dClsDISetFirstHitOnly(int on) { s_q.firstHitOnly = on; }
void dClsDISetExcludeFlags(uint32_t flags) { s_q.exclude = flags; }

int dClsDIIntersectSegment(dwNode* world, dClsDIResult* result, const qVec3* from, const qVec3* to) {
  int r;
  auto* w = static_cast<dwWorld*>(_dwClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  if (!result || !from || !to) return DW_NULL;
  DrainUpdates();
  result->count = 0;
  s_q.result = result;
  s_q.probe = Probe::segment;
  s_q.start = *from;
  s_q.end = *to;
  SegmentBox();
  qMtx3x4 base;
  qMtxPush(&base);
  qMtxIdentity();
  if (Grid(w) && Finite(*from) && Finite(*to) && !MissesWorld(w)) WalkCells(w);
  if (!Done()) TestChildren(world);
  qMtxPop();
  s_q.exclude = 0;
  return result->count == 0 ? 1 : 0;
}

int dClsDIAltitude(dwNode* world, dClsDIResult* result, const qVec3* point) {
  int r;
  auto* w = static_cast<dwWorld*>(_dwClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  if (!result || !point) return DW_NULL;
  DrainUpdates();
  result->count = 0;
  s_q.result = result;
  s_q.probe = Probe::altitude;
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

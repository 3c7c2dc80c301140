// Collision side of the model system: the active surface filter, the 2-D
// outline test of the camera footprint, and the altitude, segment and box-face
// tests of one model for the scene queries.
#include <cmath>
#include <cstring>

#include "qBytes.h"
#include "qClass.h"
#include "qModel.h"
#include "qModelDI.h"

namespace {
// Answers point, segment and box queries against one model or box at a time, writing crossings
// into records the caller owns. A model query copies the vertices into a shared scratch array,
// gathers each polygon into a second one, and tests it there, so neither array outlives the next
// query. The outline test works in two steps: an initialising call stores the edges, and later
// calls measure points against them. The surface filter is separate state that the geometric tests
// here do not consult.
constexpr float kEdgeTolerance = -0.0001f;

int s_filterMode = 1;
// Byte 0 is the number of codes in use and the next three bytes hold them; a count of 0 lets every
// surface through.
uint8_t s_filter[4] = {0, DMOD_SURFACE_NONE, DMOD_SURFACE_NONE, DMOD_SURFACE_NONE};

// Edge i runs from points[i] to the next point, wrapping at the end, and has its unit normal in
// the XZ plane at the same index. The y coordinates take no part in the test.
struct Outline {
  int count = 0;
  qVec3 points[DMOD_OUTLINE_MAX];
  float normalX[DMOD_OUTLINE_MAX];
  float normalZ[DMOD_OUTLINE_MAX];
};
Outline s_outline;

qVec3 s_vertices[M3D_MAX_LIST];
qVec3 s_polygon[M3D_MAX_POLY_VERTS];

// Reads the sign bit itself, so -0.0 counts as negative and +0.0 as positive. A segment that
// starts at +0.0 from a plane and ends behind it therefore still counts as crossing.
bool SignBit(float f) { return std::signbit(f); }

// The model's vertices (morphed when its morph is on) through the matrix-stack
// top into the scratch array; the number taken, 0 for a model without any.
int QuerySpaceVertices(const Model3D* m, bool transform) {
  if (!m->vertices || m->vertexCount <= 0) return 0;
  // A longer list is cut to the scratch size. Polygons that name a vertex past the cut are then
  // refused by GatherPolygon, which checks against the number returned here.
  const int n = m->vertexCount < M3D_MAX_LIST ? m->vertexCount : M3D_MAX_LIST;
  if ((m->flags & M3D_MORPH) && m->morphWeight != 0.0f && m->morphOffsets)
    qVecArrayAddScaled(s_vertices, m->vertices, m->morphOffsets, n, m->morphWeight);
  else
    std::memcpy(s_vertices, m->vertices, sizeof(qVec3) * n);
  // dModDILine passes false and moves its segment into model space instead; the other queries need
  // the vertices where their points are.
  if (transform && !qMtxTopIsIdentity()) qMtxTransformPoints(s_vertices, n);
  return n;
}

// Gathers one polygon's vertices; 0 when it has fewer than three or names a
// vertex the model does not have.
int GatherPolygon(const Model3DPolygon& p, int vertexCount) {
  const int n = static_cast<int>(p.info & M3D_POLY_COUNT_MASK);
  if (n < 3 || n > M3D_MAX_POLY_VERTS || !p.vertices) return 0;
  for (int i = 0; i < n; ++i) {
    const int v = p.vertices[i];
    // An index past the loaded vertices would read what an earlier query left in the scratch
    // array, so the whole polygon is dropped.
    if (v < 0 || v >= vertexCount) return 0;
    s_polygon[i] = s_vertices[v];
  }
  return n;
}

// (x, z) inside the polygon wound the way upward-facing polygons are.
bool ContainsXZ(const qVec3* v, int n, float x, float z) {
  for (int i = 0; i < n; ++i) {
    const qVec3& a = v[i];
    const qVec3& b = v[(i + 1) % n];
    // The cross product of edge and offset is positive on the inner side. For a = (0, 0) and b =
    // (0, 1) in (x, z), a point at (1, 0) gives 1 and passes, while (-1, 0) gives -1 and fails.
    // The slightly negative bound keeps points on a shared edge from falling between two polygons,
    // and the negated comparison also rejects NaN. The test holds for convex polygons.
    if (!((b.z - a.z) * (x - a.x) - (b.x - a.x) * (z - a.z) > kEdgeTolerance)) return false;
  }
  return true;
}

// Solves the plane equation for y. With v0 at the origin and n = (0, 0.8, 0.6), moving 4 along z
// gives -0.75 * 4 = -3. A vertical plane has no single height, so v0's own is returned instead of
// dividing by zero.
float HeightOnPlane(const qVec3& v0, const qVec3& n, float x, float z) {
  if (n.y == 0.0f) return v0.y;
  return v0.y - (n.z / n.y) * (z - v0.z) - (n.x / n.y) * (x - v0.x);
}

// The two coordinates left when the normal's largest component is dropped, in
// cyclic order, and the sign that the inner side of every edge has there.
void Projection(const qVec3& n, int* a, int* b, float* side) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  float dropped;
  // Dropping the largest component keeps the projected polygon from collapsing into a line. A
  // normal of (0, -1, 0) keeps z and x, in that order, with side -1; swapping the two axes would
  // reverse the sign of every edge test.
  if (az > ax && az > ay) {
    *a = 0, *b = 1, dropped = n.z;
  } else if (ay > ax) {
    *a = 2, *b = 0, dropped = n.y;
  } else {
    *a = 1, *b = 2, dropped = n.x;
  }
  *side = dropped < 0.0f ? -1.0f : 1.0f;
}

float Coordinate(const qVec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

bool InsideProjected(const qVec3* v, int n, const qVec3& normal, const qVec3& x) {
  int a, b;
  float side;
  Projection(normal, &a, &b, &side);
  for (int i = 0; i < n; ++i) {
    const qVec3& p = v[i];
    const qVec3& q = v[(i + 1) % n];
    // This is the dropped-axis component of edge times offset, so multiplying by side makes it
    // positive inside whichever way the normal points. As in ContainsXZ, the polygon must be
    // convex.
    const float cross = (Coordinate(q, a) - Coordinate(p, a)) * (Coordinate(x, b) - Coordinate(p, b)) -
                        (Coordinate(q, b) - Coordinate(p, b)) * (Coordinate(x, a) - Coordinate(p, a));
    if (!(cross * side > kEdgeTolerance)) return false;
  }
  return true;
}

// The segment crossing of one polygon: true with the normal and the crossing
// point in the hit.
bool CrossesPolygon(const qVec3* v, int n, bool twoSided, const qVec3& s, const qVec3& e, dClsDIHit* hit) {
  qVec3 normal;
  qVecTriangleNormal(&v[0], &v[1], &v[2], &normal);
  const float dE = qVecDot(qVecSub(e, v[0]), normal);
  // A one-sided polygon is crossed only from front to back, so an end on or in front of its plane
  // settles the case before the start is measured.
  if (!twoSided && dE >= 0.0f) return false;
  const float dS = qVecDot(qVecSub(s, v[0]), normal);
  if (SignBit(dS) == SignBit(dE)) return false;
  // The signs differ here, so t lies between 0 and 1: dS = 3 and dE = -1 give 0.75.
  const float t = dS / (dS - dE);
  const qVec3 x{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
  // The hit is written before the containment test, so after a false return it may hold a point on
  // the plane outside the polygon.
  hit->normal = normal;
  hit->point = x;
  return InsideProjected(v, n, normal, x);
}

}  // namespace

// ---------------------------------------------------------------------------
// Surface filter.

void dModSurfaceFilterReset(uint8_t record[4]) {
  // Works on the caller's record; the active filter changes only through dModSetSurfaceFilter.
  record[0] = 0;
  record[1] = record[2] = record[3] = DMOD_SURFACE_NONE;
}

int dModSurfaceFilterTest(int code) {
  if (s_filterMode == 0 || code == DMOD_SURFACE_NONE || s_filter[0] == 0) return 1;
  // The record has three code slots, so a larger count must not read past them.
  const int count = s_filter[0] < 3 ? s_filter[0] : 3;
  for (int i = 0; i < count; ++i) {
    // A slot holding DMOD_SURFACE_NONE acts as a wildcard and passes any code.
    if (s_filter[1 + i] == DMOD_SURFACE_NONE || s_filter[1 + i] == code) return 1;
  }
  return 0;
}

void dModSetSurfaceFilter(const uint8_t set[4]) { std::memcpy(s_filter, set, sizeof s_filter); }
// Points at the live filter, so a later dModSetSurfaceFilter changes what the caller sees through
// it.
const uint8_t* dModGetSurfaceFilter() { return s_filter; }
void dModSetSurfaceFilterMode(int mode) { s_filterMode = mode; }
int dModGetSurfaceFilterMode() { return s_filterMode; }

// ---------------------------------------------------------------------------
// 2-D outline.

int dModDIPointInPolygonInit(const qVec3* points, int count) {
  if (!points || count < 3 || count > DMOD_OUTLINE_MAX) {
    s_outline.count = 0;
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const qVec3& p = points[i];
    const qVec3& q = points[(i + 1) % count];
    // For p = (0, 0) and q = (0, 2) in (x, z) this gives (2, 0), pointing to the same inner side
    // that ContainsXZ uses.
    qVec3 n{q.z - p.z, 0.0f, p.x - q.x};
    // Unit length turns the later dot product into a distance, so the margin is in the units of
    // the points.
    n.Normalize();
    s_outline.points[i] = p;
    s_outline.normalX[i] = n.x;
    s_outline.normalZ[i] = n.z;
  }
  s_outline.count = count;
  return 1;
}

int dModDIPointInPolygon(const qVec3* point, float margin) {
  for (int i = 0; i < s_outline.count; ++i) {
    const qVec3& p = s_outline.points[i];
    // A margin of 2 refuses a point 1.5 inside an edge, and a margin of -1 accepts one up to 1
    // outside it.
    if (!((point->x - p.x) * s_outline.normalX[i] + (point->z - p.z) * s_outline.normalZ[i] >= margin)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Model tests.

int dModDIAltitude(Model3D* m, dClsDIHit* hit, const qVec3* point) {
  if (!m || !m->polygons || m->polygonCount <= 0) return 0;
  const int vertexCount = QuerySpaceVertices(m, true);
  for (int i = 0; i < m->polygonCount; ++i) {
    const Model3DPolygon& p = m->polygons[i];
    const int n = GatherPolygon(p, vertexCount);
    if (n == 0 || !ContainsXZ(s_polygon, n, point->x, point->z)) continue;
    qVecTriangleNormal(&s_polygon[0], &s_polygon[1], &s_polygon[2], &hit->normal);
    const float h = HeightOnPlane(s_polygon[0], hit->normal, point->x, point->z);
    hit->point = qVec3{point->x, h, point->z};
    // Surfaces above the point are passed over, though the hit already holds their height and
    // normal. The first polygon in model order at or below the point wins, which need not be the
    // highest.
    if (h > point->y) continue;
    hit->surface = qbytes::GetU32(p.surface);
    hit->material = p.material;
    return 1;
  }
  return 0;
}

int dModDILine(Model3D* m, dClsDIHit* hit, const qVec3* start, const qVec3* end) {
  if (!m || !m->polygons || m->polygonCount <= 0) return 0;
  const bool identity = qMtxTopIsIdentity() != 0;
  const qMtx3x4 top = *qMtxTop();
  qVec3 s = *start, e = *end;
  // Moving two end points through the inverse costs less than transforming the whole model. A
  // matrix that cannot be inverted ends the query without a hit.
  if (!identity) {
    qMtx3x4 inverse;
    if (!qMtxInvert(&top, &inverse, 1)) return 0;
    s = qVecTransform(inverse, s);
    e = qVecTransform(inverse, e);
  }
  const int vertexCount = QuerySpaceVertices(m, false);
  for (int i = 0; i < m->polygonCount; ++i) {
    const Model3DPolygon& p = m->polygons[i];
    const int n = GatherPolygon(p, vertexCount);
    if (n == 0 || !CrossesPolygon(s_polygon, n, (p.info & M3D_POLY_BACK_FACE) != 0, s, e, hit)) continue;
    hit->material = p.material;
    if (!identity) {
      hit->point = qVecTransform(top, hit->point);
      // The normal takes the rotation part alone, since a direction must not be translated, and is
      // normalised again in case the matrix scales.
      hit->normal = qVecRotate(top, hit->normal);
      hit->normal.Normalize();
    }
    return 1;
  }
  return 0;
}

namespace {
// Each edge runs in opposite directions in its two faces, for example 0 to 4 in the first and 4 to
// 0 in the second. Reordering one face would flip its normal and the side from which the one-sided
// tests accept it.
const int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 3, 2, 1}, {4, 5, 6, 7}};

bool Active(const uint8_t* active, int i) { return !active || active[i] != 0; }

// One polygon against every active test segment; the number of hits kept.
int CrossTestSegments(const qVec3* v, int n, bool twoSided, Material* material, dwNode* node,
                      const qVec3* segments, const uint8_t* active, int count, dClsDIResult* results) {
  qVec3 normal;
  qVecTriangleNormal(&v[0], &v[1], &v[2], &normal);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // A full result list is skipped, which keeps the write below inside the hits array.
    if (!Active(active, i) || results[i].count >= DW_DI_MAX_HITS) continue;
    const qVec3& s = segments[2 * i];
    const qVec3& e = segments[2 * i + 1];
    const float dE = qVecDot(qVecSub(e, v[0]), normal);
    if (!twoSided && dE >= 0.0f) continue;
    const float dS = qVecDot(qVecSub(s, v[0]), normal);
    if (SignBit(dS) == SignBit(dE)) continue;
    const float t = dS / (dS - dE);
    // The next free slot serves as working space and becomes a hit only when the count is raised,
    // so a failed containment test leaves it to be reused.
    dClsDIHit& hit = results[i].hits[results[i].count];
    hit.point = qVec3{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
    if (!InsideProjected(v, n, normal, hit.point)) continue;
    hit.normal = normal;
    hit.node = node;
    hit.material = material;
    ++results[i].count;
    ++kept;
  }
  return kept;
}
}  // namespace

int dModModelSetDefaultSurface(Model3D* m, int code) {
  if (!m) return 1;
  for (int i = 0; i < m->polygonCount && m->polygons; ++i) {
    uint8_t* s = m->polygons[i].surface;
    // Polygons that already carry a surface keep it, so a second call with another code changes
    // nothing that the first one set.
    if (s[0] == 0) {
      s[0] = 1;
      s[1] = static_cast<uint8_t>(code);
    }
  }
  return 0;
}

void dModDIHeights(dwNode* node, Model3D* m, const qVec3* points, const uint8_t* active, int count,
                   float maxHeight, dClsDIResult* results) {
  if (!m || !m->polygons || m->polygonCount <= 0 || !points || !results) return;
  const int vertexCount = QuerySpaceVertices(m, true);
  for (int i = 0; i < m->polygonCount; ++i) {
    const Model3DPolygon& p = m->polygons[i];
    const int n = GatherPolygon(p, vertexCount);
    if (n == 0) continue;
    qVec3 normal;
    qVecTriangleNormal(&s_polygon[0], &s_polygon[1], &s_polygon[2], &normal);
    // Keeps upward-facing polygons only, which also keeps the two divisions below away from zero.
    if (!(normal.y > 0.0f)) continue;
    const float slopeZ = normal.z / normal.y, slopeX = normal.x / normal.y;
    for (int k = 0; k < count; ++k) {
      if (!Active(active, k) || results[k].count >= DW_DI_MAX_HITS) continue;
      const qVec3& q = points[k];
      if (!ContainsXZ(s_polygon, n, q.x, q.z)) continue;
      dClsDIHit& hit = results[k].hits[results[k].count];
      hit.normal = normal;
      const float h = s_polygon[0].y - slopeZ * (q.z - s_polygon[0].z) - slopeX * (q.x - s_polygon[0].x);
      hit.point = qVec3{q.x, h, q.z};
      // The limit is one height for all points, not each point's own y as in dModDIAltitude.
      // Accepted heights are stored in polygon order, unsorted.
      if (h > maxHeight) continue;
      hit.node = node;
      hit.surface = qbytes::GetU32(p.surface);
      hit.material = p.material;
      ++results[k].count;
    }
  }
}

void dModDITestPoints(dwNode* node, Model3D* m, const qVec3* segments, const uint8_t* active, int count,
                      dClsDIResult* results) {
  if (!m || !m->polygons || m->polygonCount <= 0 || !segments || !results) return;
  const int vertexCount = QuerySpaceVertices(m, true);
  for (int i = 0; i < m->polygonCount; ++i) {
    const Model3DPolygon& p = m->polygons[i];
    const int n = GatherPolygon(p, vertexCount);
    if (n == 0) continue;
    CrossTestSegments(s_polygon, n, (p.info & M3D_POLY_BACK_FACE) != 0, p.material, node, segments, active,
                      count, results);
  }
}

int dModDITestPointsBox(dwNode* node, dClsDIResult* results, const qVec3* segments, const uint8_t* active,
                        int count, const qVec3 c[8]) {
  if (!results || !segments || !c) return 0;
  int kept = 0;
  for (const auto& face : kFaces) {
    const qVec3 quad[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
    kept += CrossTestSegments(quad, 4, false, nullptr, node, segments, active, count, results);
  }
  return kept > 0 ? 1 : 0;
}

int dModDISegmentBox(const qVec3 c[8], dClsDIHit* hit, const qVec3* start, const qVec3* end) {
  hit->material = nullptr;
  for (const auto& face : kFaces) {
    qVec3 quad[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
    // The faces are one-sided and wound alike, so apart from shared edges a segment can cross just
    // one of them the accepted way, and the first found needs no comparison with the rest.
    if (CrossesPolygon(quad, 4, false, *start, *end, hit)) return 1;
  }
  return 0;
}

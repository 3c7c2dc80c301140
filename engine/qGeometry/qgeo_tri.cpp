// Convex pieces, the recursive diagonal triangulation of simple polygons and
// the triangles that fill the ring between a terrain polygon and an outline
// lying inside it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qGeometry.h"
#include "qModel.h"

namespace {

struct P2 {
  double x, y;
};

// (r - p) x (q - p) over the ground coordinates.
double Turn(const P2& p, const P2& q, const P2& r) {
  // This is the negative of Orient for the same three points, so a clockwise turn at q is
  // positive. With p (0,0), q (1,0), r (1,1) the turn is to the left and the result is -1.
  return (r.x - p.x) * (q.y - p.y) - (r.y - p.y) * (q.x - p.x);
}

// Twice the signed area of a, b, c: positive when they run counter-clockwise, zero when they lie
// on one line.
double Orient(const P2& a, const P2& b, const P2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool StrictlyInsideTriangle(const P2& a, const P2& b, const P2& c, const P2& p) {
  // Three equal signs mean p is on the same side of all three edges, so either winding works. A
  // point on an edge gives a zero and counts as outside, and nothing is ever inside a flat
  // triangle.
  double d1 = Orient(a, b, p), d2 = Orient(b, c, p), d3 = Orient(c, a, p);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Cuts the polygon (vertex numbers into pts) at a diagonal from its leftmost
// vertex and recurses into the two halves; every triangle keeps the polygon's
// turning sense.
bool Triangulate(const std::vector<P2>& pts, const std::vector<int>& poly, std::vector<int>& out) {
  size_t n = poly.size();
  if (n < 3) return false;
  if (n == 3) {
    out.insert(out.end(), poly.begin(), poly.end());
    return true;
  }
  // The leftmost vertex, the lowest one on a tie, is an extreme point of the polygon, so its
  // corner cannot be reflex. The cut below relies on that.
  size_t v = 0;
  for (size_t i = 1; i < n; ++i) {
    const P2& p = pts[size_t(poly[i])];
    const P2& best = pts[size_t(poly[v])];
    if (p.x < best.x || (p.x == best.x && p.y < best.y)) v = i;
  }
  size_t a = (v + n - 1) % n, b = (v + 1) % n;
  const P2& A = pts[size_t(poly[a])];
  const P2& V = pts[size_t(poly[v])];
  const P2& B = pts[size_t(poly[b])];
  // Of the vertices inside the corner triangle, the one farthest from the
  // line A-B: no edge can pass between it and V, so V to it is a diagonal.
  double abLength = std::hypot(B.x - A.x, B.y - A.y);
  size_t pick = n;
  // Starting below zero lets the first vertex found inside win whatever its distance; on equal
  // distances the earlier one stays.
  double pickDistance = -1.0;
  for (size_t i = 0; i < n; ++i) {
    if (i == v || i == a || i == b) continue;
    const P2& p = pts[size_t(poly[i])];
    if (!StrictlyInsideTriangle(A, V, B, p)) continue;
    double d = abLength > 0 ? std::fabs(Orient(A, B, p)) / abLength : 0.0;
    if (d > pickDistance) pickDistance = d, pick = i;
  }
  // With the corner triangle empty, the cut is A-B and takes off the single triangle A, V, B.
  // Otherwise the cut runs from V to the picked vertex.
  size_t from = pick == n ? a : v;
  size_t to = pick == n ? b : pick;
  std::vector<int> first, second;
  // Both walks include both ends of the diagonal and wrap past the last vertex, so the end test
  // has to follow the push. For n = 6, from = 0 and to = 3 the halves are 0,1,2,3 and 3,4,5,0.
  // Their sizes add up to n + 2 and each is below n, which ends the recursion.
  for (size_t i = from;; i = (i + 1) % n) {
    first.push_back(poly[i]);
    if (i == to) break;
  }
  for (size_t i = to;; i = (i + 1) % n) {
    second.push_back(poly[i]);
    if (i == from) break;
  }
  if (first.size() >= n || second.size() >= n) {
    std::fprintf(stderr, "Error in recursive triangulate 1\n");
    return false;
  }
  if (!Triangulate(pts, first, out)) {
    std::fprintf(stderr, "Error in recursive triangulate 2\n");
    return false;
  }
  if (!Triangulate(pts, second, out)) {
    std::fprintf(stderr, "Error in recursive triangulate 3\n");
    return false;
  }
  return true;
}

template <typename T>
T* MallocCopy(const std::vector<T>& v) {
  // The extra byte keeps the request above zero, so an empty vector still gives a non-null block
  // and null can only mean that the allocation failed.
  T* out = static_cast<T*>(std::malloc(v.size() * sizeof(T) + 1));
  if (out && !v.empty()) std::memcpy(out, v.data(), v.size() * sizeof(T));
  return out;
}

// Each piece owns a malloc'ed copy of its corners, independent of the caller's points;
// convexify_free releases it.
void AddPiece(std::vector<GeoPiece>& pieces, const float* points, const int* corners, int count) {
  GeoPiece piece{count, static_cast<float*>(std::malloc(sizeof(float) * 3 * size_t(count)))};
  if (!piece.points) return;
  for (int i = 0; i < count; ++i) std::memcpy(piece.points + 3 * i, points + 3 * corners[i], 12);
  pieces.push_back(piece);
}

}  // namespace

// Returns n - 2 triangles as a malloc'ed array of vertex numbers, or null on failure. The numbers
// are positions 0 to n - 1 in the polygon, even when an index list is given, and not values from
// that list.
int* TRIANGULATE(int n, const float* points, const int* indexList, int indexMode) {
  if (n < 3 || !points) {
    std::fprintf(stderr, "Error in TRIANGULATE: only %d verts received\n", n);
    return nullptr;
  }
  // Index entries are offsets of single floats, not of points. Mode 1 packs them as x, y pairs; in
  // the other modes a third entry follows and is skipped.
  int stride = indexMode == 1 ? 2 : 3;
  std::vector<P2> pts(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int ix = indexList ? indexList[stride * i] : 3 * i;
    int iy = indexList ? indexList[stride * i + 1] : 3 * i + 1;
    pts[size_t(i)] = {points[ix], points[iy]};
  }
  std::vector<int> poly(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) poly[size_t(i)] = i;
  std::vector<int> out;
  out.reserve(3 * size_t(n - 2));
  // A cut into halves of k + 1 and n - k + 1 vertices gives (k - 1) + (n - k - 1) = n - 2
  // triangles, so any other total is a failure. A failed recursion may leave some triangles in
  // out, which are dropped here.
  if (!Triangulate(pts, poly, out) || out.size() != 3 * size_t(n - 2)) {
    std::fprintf(stderr, "Error in recursive triangulate 4\n");
    return nullptr;
  }
  return MallocCopy(out);
}

void qGeoTrianglesFree(void* triangles) { std::free(triangles); }

GeoPieceList* convexify(const WeilerPolygonList* list, int totalPoints, const float* points) {
  if (!list || !points || totalPoints <= 0) {
    std::fprintf(stderr, "convexify(): One or more inputs are null\n");
    return nullptr;
  }
  std::vector<GeoPiece> pieces;
  pieces.reserve(size_t(totalPoints > 2 ? totalPoints - 2 : 1));
  for (int k = 0; k < list->num_polys; ++k) {
    int count = list->polys[k].vertexCount;
    int first = list->polys[k].firstCoord;
    // firstCoord counts floats, so it must be a multiple of 3. A first of 12 with 4 vertices
    // covers points 4 to 7 and needs totalPoints of at least 8. Polygons that fail are skipped and
    // the rest still go through.
    if (count < 3 || first < 0 || first % 3 != 0 || first / 3 + count > totalPoints) continue;
    const float* p = points + first;
    std::vector<int> corners(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) corners[size_t(i)] = i;
    if (count == 3) {
      AddPiece(pieces, p, corners.data(), 3);
    } else if (count == 4) {
      P2 q[4];
      for (int i = 0; i < 4; ++i) q[i] = {p[3 * i], p[3 * i + 1]};
      int split = -1;
      // In a counter-clockwise quad a positive Turn marks the reflex corner, and a simple quad has
      // at most one. The diagonal must start there: corners 1 and 3 take the cut 1-3, corners 0
      // and 2 the cut 0-2. A quad without one is kept whole.
      for (int corner : {1, 2, 3, 0}) {
        if (Turn(q[(corner + 3) % 4], q[corner], q[(corner + 1) % 4]) > 0) {
          split = corner;
          break;
        }
      }
      if (split < 0) {
        AddPiece(pieces, p, corners.data(), 4);
      } else if (split == 1 || split == 3) {
        const int t1[3] = {0, 1, 3}, t2[3] = {1, 2, 3};
        AddPiece(pieces, p, t1, 3);
        AddPiece(pieces, p, t2, 3);
      } else {
        const int t1[3] = {0, 1, 2}, t2[3] = {0, 2, 3};
        AddPiece(pieces, p, t1, 3);
        AddPiece(pieces, p, t2, 3);
      }
    } else {
      int* tris = TRIANGULATE(count, p, nullptr, 0);
      if (!tris) continue;
      for (int t = 0; t < count - 2; ++t) AddPiece(pieces, p, tris + 3 * t, 3);
      qGeoTrianglesFree(tris);
    }
  }
  auto* result = static_cast<GeoPieceList*>(std::malloc(sizeof(GeoPieceList)));
  // The pieces vector does not free the point buffers its elements hold, so they are released by
  // hand.
  if (!result) {
    for (GeoPiece& piece : pieces) std::free(piece.points);
    return nullptr;
  }
  result->count = int32_t(pieces.size());
  result->pieces = MallocCopy(pieces);
  return result;
}

void convexify_free(GeoPieceList* pieces) {
  if (!pieces) return;
  for (int i = 0; i < pieces->count; ++i) std::free(pieces->pieces[i].points);
  std::free(pieces->pieces);
  std::free(pieces);
}

namespace {

// uses is the number of faces that may still take this edge: one for an edge of either ring, which
// has the ring area on one side only, and two for a bridge between the rings.
struct RingEdge {
  int a, b;
  int uses;
};

// Solves for the position of the crossing along each segment. For (0,0)-(2,2) and (0,2)-(2,0) den
// is -8 and s and t are both 0.5. The strict bounds leave out segments that only touch at an end,
// and parallel ones never cross.
bool ProperCrossing(const P2& p1, const P2& p2, const P2& q1, const P2& q2) {
  double den = (p2.x - p1.x) * (q2.y - q1.y) - (p2.y - p1.y) * (q2.x - q1.x);
  if (den == 0.0) return false;
  double s = ((q1.x - p1.x) * (q2.y - q1.y) - (q1.y - p1.y) * (q2.x - q1.x)) / den;
  double t = ((q1.x - p1.x) * (p2.y - p1.y) - (q1.y - p1.y) * (p2.x - p1.x)) / den;
  return s > 0.0 && s < 1.0 && t > 0.0 && t < 1.0;
}

bool PointInRing(const std::vector<P2>& pts, int first, int count, const P2& p) {
  bool inside = false;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const P2& a = pts[size_t(first + j)];
    const P2& b = pts[size_t(first + i)];
    // Counting one end of the edge and not the other makes a ray through a shared vertex count
    // properly, and skips level edges before the division by b.y - a.y.
    if ((b.y > p.y) != (a.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

}  // namespace

// Returns the number of triangles, nine floats each in a malloc'ed block, or -1 on failure. The z
// values of inner are overwritten in place with heights on the outer polygon's plane.
int triangulate_ring(int outerCount, const float* outer, int innerCount, float* inner,
                     float** triangles) {
  if (triangles) *triangles = nullptr;
  if (outerCount < 3 || innerCount < 3 || !outer || !inner || !triangles) return -1;

  std::vector<qVec3> outer3(static_cast<size_t>(outerCount));
  for (int i = 0; i < outerCount; ++i) outer3[size_t(i)] = {outer[3 * i], outer[3 * i + 1], outer[3 * i + 2]};
  qVec3 normal;
  float d;
  dModPolygonPlane(outer3.data(), outerCount, &normal, &d);
  // Solves normal . p + d = 0 for z: normal (0,0,1) with d = -5 gives z = 5. For a nearly vertical
  // plane the division is unusable and inner keeps its own z.
  if (std::fabs(normal.z) > 1e-6f)
    for (int j = 0; j < innerCount; ++j)
      inner[3 * j + 2] = -(normal.x * inner[3 * j] + normal.y * inner[3 * j + 1] + d) / normal.z;

  // Vertices: the outer ring first, then the inner one.
  int total = outerCount + innerCount;
  std::vector<P2> pts(static_cast<size_t>(total));
  std::vector<const float*> src(static_cast<size_t>(total));
  for (int i = 0; i < outerCount; ++i) pts[size_t(i)] = {outer[3 * i], outer[3 * i + 1]}, src[size_t(i)] = outer + 3 * i;
  for (int j = 0; j < innerCount; ++j)
    pts[size_t(outerCount + j)] = {inner[3 * j], inner[3 * j + 1]}, src[size_t(outerCount + j)] = inner + 3 * j;

  std::vector<RingEdge> edges;
  for (int i = 0; i < outerCount; ++i) edges.push_back({i, (i + 1) % outerCount, 1});
  for (int j = 0; j < innerCount; ++j)
    edges.push_back({outerCount + j, outerCount + (j + 1) % innerCount, 1});
  // The pointer returned goes into the vector, so it must not be kept across a push_back. The
  // bridge loop only tests it, and the face loop adds no edges.
  auto findEdge = [&edges](int a, int b) -> RingEdge* {
    for (RingEdge& e : edges)
      if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) return &e;
    return nullptr;
  };
  // Bridges are accepted greedily. Each candidate is tested against both rings and the bridges
  // already taken, so the visiting order decides which of two crossing bridges survives.
  for (int i = 0; i < outerCount; ++i) {
    for (int j = outerCount; j < total; ++j) {
      if (findEdge(i, j)) continue;
      bool crosses = false;
      for (const RingEdge& e : edges) {
        if (e.a == i || e.b == i || e.a == j || e.b == j) continue;
        if (ProperCrossing(pts[size_t(i)], pts[size_t(j)], pts[size_t(e.a)], pts[size_t(e.b)])) {
          crosses = true;
          break;
        }
      }
      if (!crosses) edges.push_back({i, j, 2});
    }
  }

  // Faces: three vertices joined by edges with uses left, enclosing no other
  // vertex and lying in the ring (not over the inner polygon).
  std::vector<float> out;
  int count = 0;
  for (int v = 0; v < total; ++v) {
    for (size_t e1 = 0; e1 < edges.size(); ++e1) {
      for (size_t e2 = 0; e2 < edges.size(); ++e2) {
        if (e1 == e2) continue;
        RingEdge& x = edges[e1];
        RingEdge& y = edges[e2];
        // Checked again on each pass because a face emitted earlier in these loops may have used
        // up either edge.
        if (x.uses <= 0 || y.uses <= 0) continue;
        if ((x.a != v && x.b != v) || (y.a != v && y.b != v)) continue;
        int b = x.a == v ? x.b : x.a;
        int c = y.a == v ? y.b : y.a;
        if (b == c) continue;
        // Two of any three vertices belong to the same ring, so each face contains at least one
        // ring edge. Its single use stops the same face from being emitted again from another v,
        // and limits the total to outerCount + innerCount.
        RingEdge* z = findEdge(b, c);
        if (!z || z->uses <= 0) continue;
        const P2 &pb = pts[size_t(b)], &pc = pts[size_t(c)], &pv = pts[size_t(v)];
        if (std::fabs(Orient(pb, pc, pv)) < 1e-12) continue;
        bool empty = true;
        for (int k = 0; k < total && empty; ++k)
          if (k != b && k != c && k != v && StrictlyInsideTriangle(pb, pc, pv, pts[size_t(k)])) empty = false;
        // The centroid stands for the whole face in the ring test: it must be within the outer
        // polygon and not over the inner one.
        P2 centre{(pb.x + pc.x + pv.x) / 3, (pb.y + pc.y + pv.y) / 3};
        if (!empty || PointInRing(pts, outerCount, innerCount, centre) ||
            !PointInRing(pts, 0, outerCount, centre))
          continue;
        for (int corner : {b, c, v}) out.insert(out.end(), src[size_t(corner)], src[size_t(corner)] + 3);
        --x.uses, --y.uses, --z->uses;
        ++count;
      }
    }
  }
  *triangles = MallocCopy(out);
  // A count of 0 comes with a non-null block that still has to be freed.
  return *triangles ? count : -1;
}

// The region clipper: one simple polygon (the region, a crater or quicksand
// outline) cut against many subjects (terrain polygons) in the ground plane.
//
// The outcome of a clip is decided here from the two boundaries (boxes, point
// classification, boundary contact); where the boundaries really cross, the
// pieces inside and outside come from the polygon library's boolean operations
// on integer coordinates, so every piece is a closed ring of one winding and
// the pieces always add up to the polygons they came from. The third float of
// a point is carried from the vertex or edge it lies on and finally recomputed
// from the subject's plane.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <clipper.hpp>

#include "qGeometry.h"
#include "qError.h"

namespace {

const char kSource[] = "qGeometry\\qgeo_weiler";

constexpr float kWeedTolerance = 0.01f;
constexpr float kSameTolerance = 0.001f;
constexpr float kRecentreLimit = 65536.0f;
// Integer grid of the boolean operations: 1/65536 of a unit, far below every
// tolerance of the terrain code and far inside the library's coordinate range.
constexpr double kScale = 65536.0;
// Area below which a piece is taken for a touching point or a sliver.
constexpr double kAreaEpsilon = 1e-6;

struct Pt {
  float x, y, z;
};

}  // namespace

struct WeilerRegion {
  int coordMode = 0;
  std::vector<Pt> points;   // weeded, exchanged and re-centred
  float offsetX = 0.0f, offsetY = 0.0f;
  int recentred = 0;
};

namespace {

void ExchangePoint(float* p, int mode) {
  if (mode == 0) return;
  if (mode == 2)
    std::swap(p[1], p[2]);
  else
    std::swap(p[0], p[2]);
}

bool Near(const Pt& a, const Pt& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

struct Box {
  float minX, minY, maxX, maxY;
};

Box BoxOf(const std::vector<Pt>& ring) {
  Box b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const Pt& p : ring) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  }
  return b;
}

bool BoxContains(const Box& outer, const Box& inner) {
  return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
         outer.maxY >= inner.maxY;
}

double Cross(const Pt& a, const Pt& b, const Pt& p) {
  return (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
}

bool OnSegment(const Pt& a, const Pt& b, const Pt& p) {
  double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
  if (len == 0.0) return Near(a, p, 1e-5f);
  if (std::fabs(Cross(a, b, p)) / len > 1e-5) return false;
  return p.x >= std::min(a.x, b.x) - 1e-5f && p.x <= std::max(a.x, b.x) + 1e-5f &&
         p.y >= std::min(a.y, b.y) - 1e-5f && p.y <= std::max(a.y, b.y) + 1e-5f;
}

enum PointClass { kOutside, kInside, kBoundary };

// Even-odd ray test; a point on a vertex or an edge is on the boundary.
PointClass Classify(const std::vector<Pt>& ring, const Pt& p) {
  bool inside = false;
  size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Pt& a = ring[j];
    const Pt& b = ring[i];
    if (OnSegment(a, b, p)) return kBoundary;
    if ((b.y > p.y) != (a.y > p.y)) {
      double x = a.x + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside ? kInside : kOutside;
}

bool AllInsideOrOn(const std::vector<Pt>& ring, const std::vector<Pt>& points) {
  for (const Pt& p : points)
    if (Classify(ring, p) == kOutside) return false;
  return true;
}

bool SegmentsMeet(const Pt& a, const Pt& b, const Pt& c, const Pt& d) {
  double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  return OnSegment(c, d, a) || OnSegment(c, d, b) || OnSegment(a, b, c) || OnSegment(a, b, d);
}

bool BoundariesMeet(const std::vector<Pt>& s, const std::vector<Pt>& r) {
  for (size_t i = 0; i < s.size(); ++i) {
    const Pt& a = s[i];
    const Pt& b = s[(i + 1) % s.size()];
    for (size_t j = 0; j < r.size(); ++j)
      if (SegmentsMeet(a, b, r[j], r[(j + 1) % r.size()])) return true;
  }
  return false;
}

// The third float of a point of an output piece: from the vertex it is, else
// interpolated along the edge it lies on (subject first, then region).
float CarriedZ(const Pt& p, const std::vector<Pt>& s, const std::vector<Pt>& r) {
  for (const std::vector<Pt>* ring : {&s, &r})
    for (const Pt& v : *ring)
      if (Near(v, p, 1e-4f)) return v.z;
  for (const std::vector<Pt>* ring : {&s, &r}) {
    for (size_t i = 0; i < ring->size(); ++i) {
      const Pt& a = (*ring)[i];
      const Pt& b = (*ring)[(i + 1) % ring->size()];
      if (!OnSegment(a, b, p)) continue;
      double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
      double t = std::fabs(dx) >= std::fabs(dy) ? (p.x - a.x) / dx : (p.y - a.y) / dy;
      return float(a.z + t * (double(b.z) - a.z));
    }
  }
  return 0.0f;
}

ClipperLib::Path ToPath(const std::vector<Pt>& ring) {
  ClipperLib::Path path;
  path.reserve(ring.size());
  for (const Pt& p : ring)
    path.emplace_back(ClipperLib::cInt(std::llround(p.x * kScale)),
                      ClipperLib::cInt(std::llround(p.y * kScale)));
  return path;
}

// Pieces of a boolean operation back in float points, counter-clockwise, with
// points that fell on an input vertex snapped back onto it.
std::vector<std::vector<Pt>> Pieces(ClipperLib::ClipType op, const std::vector<Pt>& a,
                                    const std::vector<Pt>& b, const std::vector<Pt>& s,
                                    const std::vector<Pt>& r) {
  ClipperLib::Clipper clipper;
  clipper.StrictlySimple(true);
  clipper.AddPath(ToPath(a), ClipperLib::ptSubject, true);
  clipper.AddPath(ToPath(b), ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  clipper.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  std::vector<std::vector<Pt>> pieces;
  for (ClipperLib::Path& path : out) {
    if (path.size() < 3 || std::fabs(ClipperLib::Area(path)) / (kScale * kScale) < kAreaEpsilon)
      continue;
    if (!ClipperLib::Orientation(path)) std::reverse(path.begin(), path.end());
    std::vector<Pt> piece;
    for (const ClipperLib::IntPoint& ip : path) {
      Pt p{float(ip.X / kScale), float(ip.Y / kScale), 0.0f};
      for (const std::vector<Pt>* ring : {&s, &r})
        for (const Pt& v : *ring)
          if (Near(v, p, float(4.0 / kScale))) p.x = v.x, p.y = v.y;
      p.z = CarriedZ(p, s, r);
      piece.push_back(p);
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

static_assert(sizeof(Pt) == 3 * sizeof(float), "points are three packed floats");

double Area(const std::vector<Pt>& ring) {
  return ring.empty() ? 0.0 : qGeoRingArea(&ring[0].x, int(ring.size()));
}

double TotalArea(const std::vector<std::vector<Pt>>& pieces) {
  double total = 0.0;
  for (const std::vector<Pt>& p : pieces) total += std::fabs(Area(p));
  return total;
}

// The point of a ring with the largest x; within 0.00001 the larger y wins.
size_t RightmostPoint(const std::vector<Pt>& ring) {
  size_t best = 0;
  for (size_t i = 1; i < ring.size(); ++i) {
    if (ring[i].x > ring[best].x + 0.00001f ||
        (std::fabs(ring[i].x - ring[best].x) <= 0.00001f && ring[i].y > ring[best].y))
      best = i;
  }
  return best;
}

bool BridgeCrossesRegion(const Pt& from, const Pt& to, const std::vector<Pt>& r) {
  for (size_t j = 0; j < r.size(); ++j) {
    const Pt& c = r[j];
    const Pt& d = r[(j + 1) % r.size()];
    if (Near(c, to, 1e-6f) || Near(d, to, 1e-6f)) continue;
    if (SegmentsMeet(from, to, c, d)) return true;
  }
  return false;
}

// The subject with the region cut out as one polygon: subject points from its
// rightmost point round to it again, a bridge to the region, region points
// backwards round to the bridge again.
std::vector<Pt> Keyhole(const std::vector<Pt>& s, const std::vector<Pt>& r) {
  size_t si = RightmostPoint(s);
  size_t ri = RightmostPoint(r);
  for (size_t step = 0; step < r.size() && BridgeCrossesRegion(s[si], r[ri], r); ++step)
    ri = (ri + 1) % r.size();
  std::vector<Pt> out;
  out.reserve(s.size() + r.size() + 2);
  for (size_t k = 0; k <= s.size(); ++k) out.push_back(s[(si + k) % s.size()]);
  for (size_t k = 0; k <= r.size(); ++k) out.push_back(r[(ri + r.size() - k % r.size()) % r.size()]);
  return out;
}

struct Output {
  std::vector<WeilerPolygon> lists[3];
  std::vector<float> points;

  void Add(int list, const std::vector<Pt>& ring) {
    lists[list].push_back({int32_t(ring.size()), int32_t(points.size())});
    for (const Pt& p : ring) {
      points.push_back(p.x);
      points.push_back(p.y);
      points.push_back(p.z);
    }
  }
};

template <typename T>
T* CopyOut(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* out = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  if (out) std::memcpy(out, v.data(), v.size() * sizeof(T));
  return out;
}

void ClearResult(WeilerResult* result) { std::memset(result, 0, sizeof(*result)); }

// Moves the output into the caller's result: the re-centring offset added back
// and the third float taken from the subject's plane when it has one.
bool Deliver(const WeilerRegion* region, const std::vector<Pt>& s, Output& out,
             WeilerResult* result) {
  double ax = double(s[1].x) - s[0].x, ay = double(s[1].y) - s[0].y, az = double(s[1].z) - s[0].z;
  double bx = double(s[2].x) - s[0].x, by = double(s[2].y) - s[0].y, bz = double(s[2].z) - s[0].z;
  double det = ax * by - ay * bx;
  for (size_t i = 0; i < out.points.size(); i += 3) {
    if (std::fabs(det) > 1e-12) {
      double dx = out.points[i] - s[0].x, dy = out.points[i + 1] - s[0].y;
      double u = (dx * by - dy * bx) / det;
      double v = (ax * dy - ay * dx) / det;
      out.points[i + 2] = float(s[0].z + u * az + v * bz);
    }
    out.points[i] += region->offsetX;
    out.points[i + 1] += region->offsetY;
  }
  WeilerPolygonList* lists[3] = {&result->inside, &result->outside, &result->region_outside};
  for (int k = 0; k < 3; ++k) {
    lists[k]->num_polys = int32_t(out.lists[k].size());
    lists[k]->polys = CopyOut(out.lists[k]);
    if (!out.lists[k].empty() && !lists[k]->polys) return false;
  }
  result->num_points = int32_t(out.points.size() / 3);
  result->points = CopyOut(out.points);
  return out.points.empty() || result->points;
}

int BadParameters(int line) {
  std::fprintf(stderr, "%s %d: Bad parameter(s) passed to Weiler Clip.\n", kSource, line);
  return WEILER_CLIP_FAILED;
}

int Finish(const WeilerRegion* region, const std::vector<Pt>& s, Output& out, WeilerResult* result,
           int outcome) {
  if (!Deliver(region, s, out, result)) {
    weiler_result_free(result);
    return WEILER_CLIP_FAILED;
  }
  return outcome;
}

}  // namespace

WeilerRegion* weiler_init(const float* points, int count, int coordMode) {
  if (!points || count <= 0) {
    Q_TRACE("Bad clip region passed to Weiler Clip.");
    return nullptr;
  }
  std::vector<Pt> raw(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    ExchangePoint(p, coordMode);
    raw[size_t(i)] = {p[0], p[1], p[2]};
  }
  auto* region = new WeilerRegion;
  region->coordMode = coordMode;
  for (size_t i = 0; i < raw.size(); ++i)
    if (!Near(raw[i], raw[(i + 1) % raw.size()], kWeedTolerance)) region->points.push_back(raw[i]);
  if (region->points.size() < 3 || std::fabs(Area(region->points)) < kAreaEpsilon) {
    Q_TRACE("weiler_init call to weilerInit failed.");
    delete region;
    return nullptr;
  }
  const Pt& first = region->points[0];
  if (std::fabs(first.x) >= kRecentreLimit || std::fabs(first.y) >= kRecentreLimit) {
    region->offsetX = first.x;
    region->offsetY = first.y;
    region->recentred = 1;
    for (Pt& p : region->points) {
      p.x -= region->offsetX;
      p.y -= region->offsetY;
    }
  }
  return region;
}

int weiler_reinit(WeilerRegion** holder, const float* points, int count) {
  if (!holder || !points || count <= 0) return 0;
  int mode = *holder ? (*holder)->coordMode : 0;
  weiler_free(*holder);
  *holder = weiler_init(points, count, mode);
  return 1;
}

void weiler_free(WeilerRegion* region) { delete region; }

int weiler_region_points(const WeilerRegion* region, const float** points) {
  if (!region) {
    if (points) *points = nullptr;
    return 0;
  }
  if (points) *points = &region->points[0].x;
  return int(region->points.size());
}

void weiler_result_free(WeilerResult* result) {
  if (!result) return;
  std::free(result->inside.polys);
  std::free(result->outside.polys);
  std::free(result->region_outside.polys);
  std::free(result->points);
  ClearResult(result);
}

int weiler_clip(WeilerRegion* region, int outputMode, float* subject, int count,
                WeilerResult* result) {
  if (!region || region->points.empty() || !subject || count <= 0 || !result)
    return BadParameters(__LINE__);
  ClearResult(result);

  // The subject in the region's frame; the caller's points are never changed.
  std::vector<Pt> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float p[3] = {subject[3 * i], subject[3 * i + 1], subject[3 * i + 2]};
    ExchangePoint(p, region->coordMode);
    s[size_t(i)] = {p[0] - region->offsetX, p[1] - region->offsetY, p[2]};
  }
  const std::vector<Pt>& r = region->points;
  Box sb = BoxOf(s), rb = BoxOf(r);
  if (sb.minX >= rb.maxX || rb.minX >= sb.maxX || sb.minY >= rb.maxY || rb.minY >= sb.maxY)
    return WEILER_CLIP_NONE;
  if (count < 3) return WEILER_CLIP_NONE;

  Output out;
  bool regionInside = false, subjectInside = false;
  if (BoxContains(sb, rb)) {
    bool same = s.size() == r.size();
    for (size_t i = 0; same && i < s.size(); ++i)
      same = std::any_of(r.begin(), r.end(), [&](const Pt& q) { return Near(s[i], q, kSameTolerance); });
    if (same) {
      if (outputMode & WEILER_OUT_INSIDE) out.Add(0, s);
      return Finish(region, s, out, result, WEILER_SUBJ_IN_CLIP);
    }
    regionInside = AllInsideOrOn(s, r);
  } else if (BoxContains(rb, sb)) {
    subjectInside = AllInsideOrOn(r, s);
  }

  if (BoundariesMeet(s, r)) {
    std::vector<std::vector<Pt>> inside, outside, regionOutside;
    try {
      inside = Pieces(ClipperLib::ctIntersection, s, r, s, r);
      outside = Pieces(ClipperLib::ctDifference, s, r, s, r);
      if (outputMode & WEILER_OUT_REGION_OUTSIDE)
        regionOutside = Pieces(ClipperLib::ctDifference, r, s, s, r);
    } catch (const std::exception&) {
      std::fprintf(stderr, "%s %d: weiler_clip call to gatherContours failed.\n", kSource, __LINE__);
      return WEILER_CLIP_FAILED;
    }
    double areaInside = TotalArea(inside);
    bool crossed = regionInside || (areaInside > kAreaEpsilon && !outside.empty());
    if (crossed) {
      if (outputMode & WEILER_OUT_INSIDE)
        for (const auto& piece : inside) out.Add(0, piece);
      if (outputMode & WEILER_OUT_OUTSIDE)
        for (const auto& piece : outside) out.Add(1, piece);
      if (outputMode & WEILER_OUT_REGION_OUTSIDE)
        for (const auto& piece : regionOutside) out.Add(2, piece);
      return Finish(region, s, out, result, WEILER_CLIP_CROSSED);
    }
    // The boundaries only touch: the subject lies inside the region or apart from it.
    if (areaInside > kAreaEpsilon) subjectInside = true;
    else return WEILER_CLIP_NONE;
  }

  if (regionInside) {
    if (outputMode & WEILER_OUT_INSIDE) out.Add(0, r);
    if (outputMode & WEILER_OUT_OUTSIDE) out.Add(1, Keyhole(s, r));
    return Finish(region, s, out, result, WEILER_CLIP_IN_SUBJ);
  }
  if (subjectInside) {
    if (outputMode & WEILER_OUT_INSIDE) out.Add(0, s);
    return Finish(region, s, out, result, WEILER_SUBJ_IN_CLIP);
  }
  return WEILER_CLIP_NONE;
}

double qGeoRingArea(const float* points, int count) {
  if (!points || count < 3) return 0.0;
  double a = 0.0;
  for (int i = 0, j = count - 1; i < count; j = i++)
    a += double(points[3 * j]) * points[3 * i + 1] - double(points[3 * i]) * points[3 * j + 1];
  return a * 0.5;
}

// Terrain geometry: the region clipper that cuts one simple 2-D polygon out of
// another, convex splitting and triangulation, and the terrain patches that
// craters and quicksand cut into the ground.
//
// Points are three floats; the clipper works on the first two and carries the
// third, recomputing it from the subject's plane for everything it outputs.
// Everything here belongs to the main thread.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// Region clipper (qgeo_weiler).

enum : int {
  WEILER_CLIP_FAILED = 0,    // bad arguments or an internal failure; the result is freed
  WEILER_CLIP_NONE = 1,      // the subject does not overlap the region
  WEILER_CLIP_CROSSED = 2,   // the boundaries cross
  WEILER_SUBJ_IN_CLIP = 3,   // the subject lies inside the region (or is the region)
  WEILER_CLIP_IN_SUBJ = 4,   // the region lies inside the subject
};

// Output mode bits of weiler_clip.
enum : int {
  WEILER_OUT_INSIDE = 1,           // parts of the subject inside the region
  WEILER_OUT_OUTSIDE = 2,          // parts of the subject outside the region
  WEILER_OUT_REGION_OUTSIDE = 4,   // parts of the region outside the subject
};

struct WeilerPolygon {
  int32_t vertexCount;
  int32_t firstCoord;   // index of the first float in WeilerResult::points (point index x 3)
};

struct WeilerPolygonList {
  int32_t num_polys;
  WeilerPolygon* polys;
};

struct WeilerResult {
  WeilerPolygonList inside;
  WeilerPolygonList outside;
  WeilerPolygonList region_outside;
  int32_t num_points;
  float* points;        // three floats a point, shared by the three lists
};

struct WeilerRegion;

// Prepares a clip region from `count` points (three floats each). Coordinate
// mode 0 keeps the points, 2 exchanges each point's second and third floats,
// any other nonzero mode its first and third. None when the points are missing
// or fewer than three distinct points remain.
WeilerRegion* weiler_init(const float* points, int count, int coordMode);
// Replaces the holder's region by one made from the new points with the same
// coordinate mode: 1 done, 0 when the points or the count are missing.
int weiler_reinit(WeilerRegion** holder, const float* points, int count);
void weiler_free(WeilerRegion* region);
// Clips `subject` (count points, three floats each) against the region. The
// caller's points are left as they were. Returns one of WEILER_CLIP_*; the
// result is filled for the output mode bits asked for and is the caller's to
// free with weiler_result_free.
int weiler_clip(WeilerRegion* region, int outputMode, float* subject, int count,
                WeilerResult* result);
void weiler_result_free(WeilerResult* result);
// The region's points after weeding and re-centring, and their count.
int weiler_region_points(const WeilerRegion* region, const float** points);

// Signed area of a ring in its first two coordinates (positive counter-clockwise).
double qGeoRingArea(const float* points, int count);

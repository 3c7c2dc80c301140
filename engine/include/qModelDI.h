// The model system's collision side: the surface filter that decides which
// zone and surface codes a render or a scene query accepts, the 2-D outline
// test of the camera's ground footprint, and the polygon tests of one model
// that the scene queries hand their candidates to. Single precision with one
// edge tolerance of 0.0001; main thread only (shared scratch).
#pragma once
#include <cstdint>

#include "qMath.h"

struct Model3D;
struct dClsDIHit;
struct dClsDIResult;
struct dwNode;

// ---------------------------------------------------------------------------
// Surface filter: a count byte, then up to three codes, 0xFF where no code
// stands. One filter is active; the mode switches filtering (0 off, initially 1).

enum { DMOD_SURFACE_NONE = 0xFF };

// Empties a 4-byte surface record: count 0, codes 0xFF.
void dModSurfaceFilterReset(uint8_t record[4]);
// 1 when the code passes the active filter, 0 when refused.
int dModSurfaceFilterTest(int code);
void dModSetSurfaceFilter(const uint8_t set[4]);
const uint8_t* dModGetSurfaceFilter();
void dModSetSurfaceFilterMode(int mode);
int dModGetSurfaceFilterMode();

// ---------------------------------------------------------------------------
// 2-D outline in the x-z plane (the camera's ground footprint).

enum { DMOD_OUTLINE_MAX = 64 };

// 1 prepared; 0 for fewer than 3 or more than 64 points (then there is no
// outline).
int dModDIPointInPolygonInit(const qVec3* points, int count);
// 1 inside (or no outline), 0 outside. The margin moves every edge outward
// when negative.
int dModDIPointInPolygon(const qVec3* point, float margin);

// ---------------------------------------------------------------------------
// Polygon tests of one model, in the space of the matrix-stack top.

// 1 when a polygon lies under the point (x, maximum height y, z) at or below
// it: the first such polygon in polygon order fills the hit's normal, height,
// surface codes and material.
int dModDIAltitude(Model3D* model, dClsDIHit* hit, const qVec3* point);
// 1 at the first polygon that the segment from start to end crosses; the
// hit's point and normal are given in query space.
int dModDILine(Model3D* model, dClsDIHit* hit, const qVec3* start, const qVec3* end);
// 1 at the first of the six faces of the box (corners in the scene graph's
// corner order) that the segment crosses from outside.
int dModDISegmentBox(const qVec3 corners[8], dClsDIHit* hit, const qVec3* start, const qVec3* end);

// Every polygon without a surface code gets this one (count 1).
int dModModelSetDefaultSurface(Model3D* model, int code);

// Heights under several points (x, z of each; y unused): for every upward
// facing polygon over an active point, one hit in that point's result (up to
// 32) when the plane lies at or below maxHeight. active: one byte per point.
void dModDIHeights(dwNode* node, Model3D* model, const qVec3* points, const uint8_t* active, int count,
                   float maxHeight, dClsDIResult* results);
// Test segments (start, end pairs): every polygon an active segment crosses
// adds a hit to that segment's result; a hit does not end the segment.
void dModDITestPoints(dwNode* node, Model3D* model, const qVec3* segments, const uint8_t* active, int count,
                      dClsDIResult* results);
// The same against the six faces of a box (corners in the scene graph's order);
// 1 when any face was crossed.
int dModDITestPointsBox(dwNode* node, dClsDIResult* results, const qVec3* segments, const uint8_t* active,
                        int count, const qVec3 corners[8]);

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

// ---------------------------------------------------------------------------
// Convex pieces and triangulation (qgeo_tri). The ground plane is the first two
// coordinates of each point.

struct GeoPiece {
  int32_t count;
  float* points;   // three floats a point, owned by the piece list
};

struct GeoPieceList {
  int32_t count;
  GeoPiece* pieces;
};

// Splits each polygon of `list` (entries into `points`, `totalPoints` in all)
// into convex pieces: triangles stay, quadrilaterals split at their first
// reflex corner, larger polygons are triangulated. None (and a line on standard
// error) when the points are missing or the total is 0.
GeoPieceList* convexify(const WeilerPolygonList* list, int totalPoints, const float* points);
void convexify_free(GeoPieceList* pieces);

// Triangulates a simple polygon of n vertices. Without an index list vertex i
// is points[3i..3i+2]; with one, each vertex has three indices of its floats
// (two in index mode 1, x and y). Returns 3 (n - 2) vertex numbers (0..n-1) in
// the polygon's own turning sense, to be freed with qGeoTrianglesFree, or none
// for fewer than three vertices (reported on standard error).
int* TRIANGULATE(int n, const float* points, const int* indexList, int indexMode);
void qGeoTrianglesFree(void* triangles);

// Triangles that fill the ring between an outer polygon and an inner one lying
// inside it. The inner points' third floats are moved onto the outer polygon's
// plane (in the caller's array too). Returns the triangle count, and in
// `triangles` 9 floats a triangle (free with qGeoTrianglesFree),
// or -1 when the ring cannot be filled.
int triangulate_ring(int outerCount, const float* outer, int innerCount, float* inner,
                     float** triangles);

// ---------------------------------------------------------------------------
// Terrain patches (qgeo_patch): an outline cut out of the terrain of one world
// partition cell. Terrain nodes carry the can_modify flag and are placed by
// their position alone (turned or scaled ones are left uncut); nodes with
// clip_to veto any patch that touches them.

struct Material;
struct Model3D;
struct dwNode;
struct dwPartitionCell;

struct PatchPair {
  dwNode* node;
  Model3D* model;    // the node's clipped model, not yet set on it
};

struct PatchEntry {
  int32_t pairCount;
  PatchPair* pairs;
  dwPartitionCell* partition;
};

struct PatchRecord {
  int32_t outlineCount;
  float* outline;    // world points, three floats each
  int32_t entryCount;
  PatchEntry* entries;
};

PatchRecord* patch_new();
// Frees the record, its entries and its outline; not the models.
void patch_free(PatchRecord* record);
// Cuts the outline (world points) out of the partition's terrain. Returns the
// number of terrain nodes that received a new model (0: nothing cut or the
// patch was refused, and the record is as it was), -1 for a missing partition
// or outline. On success the record's outline is the final one, which runs
// through the terrain vertices it was snapped and joined to.
int ClipPatch(int count, const float* outline, dwPartitionCell* partition, PatchRecord* record);
// The world whose children are the features cut so far: their polygons veto a
// patch that would cut them again. The feature module sets it with its world.
void qGeoSetFeatureWorld(dwNode* world);
dwNode* qGeoFeatureWorld();
// Sets every pair's model on its node, frees the old models nothing else uses
// and counts one more feature in the entry's partition.
void patch_apply(PatchRecord* record);
// A new object3d node with a fresh model under `parent`, carrying clip_to so
// that later patches leave it alone; its zone is the first real zone of the
// entry's terrain nodes. None when no node can be made.
Model3D* patch_new_model_node(const PatchEntry* entry, dwNode* parent, dwNode** nodeOut);
// Adds a polygon of world points; a random-colour material when it has neither
// material nor texture coordinates. -1 for fewer than three points.
int generate_polygon(Model3D* model, int count, const float* points, Material* material,
                     const float* uvs);
Material* random_color_material();

// World drawing: the camera's frustum flattened to a footprint on the x-z
// plane, the partition cells under it sorted into diamond rings by their
// Manhattan distance from the camera's cell and drawn nearest first (which
// feeds the span buffer front to back), with per-cell light and fog switches;
// then the world's direct children.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cls_private.h"
#include "qError.h"
#include "qModel.h"
#include "qModelDI.h"

namespace {
constexpr float kFlatLimit = 0.174533f;   // 10 degrees of pitch or roll keep the 3-point footprint

// Emptying resets only the counts, so slots at or past count[ring] may hold entries of an earlier
// tiling and must not be read.
struct Rings {
  DiamondTilerEntry entries[DW_TILER_RINGS][DW_TILER_RING_CELLS];
  int count[DW_TILER_RINGS];
};
// One set of rings is shared by both tilers, the drawing loop and dclsTilerRing; each tiling
// overwrites the one before.
Rings s_rings;

void EmptyRings() { std::memset(s_rings.count, 0, sizeof s_rings.count); }

// An entry that does not fit is traced and dropped, so that cell is not drawn. Callers pass a sum
// of absolute values, so the ring is not tested for being negative.
void AddEntry(int ring, const DiamondTilerEntry& entry) {
  if (ring >= DW_TILER_RINGS) {
    Q_TRACE("Error: Need more diamond tiler rings.");
    return;
  }
  if (s_rings.count[ring] >= DW_TILER_RING_CELLS) {
    Q_TRACE("Error: Need more diamond tiler cells per ring.");
    return;
  }
  s_rings.entries[ring][s_rings.count[ring]++] = entry;
}

// The footprint points in world space; their number (0 when the hull failed).
int Footprint(const dwCamera* c, qVec3 points[DW_FOOTPRINT_POINTS + 1]) {
  // The pushed matrix holds the camera's position and yaw, plus pitch and roll for a tilted
  // camera. Points go in as camera-space values and come out in world space, and the pop leaves
  // the caller's matrix as it was.
  qMtx3x4 m;
  qMtxPush(&m);
  qMtxIdentity();
  qMtxTranslate(c->worldPosition.x, c->worldPosition.y, c->worldPosition.z);
  qMtxRotateY(c->worldAngles.yaw);
  int n = 3;
  points[0] = c->footprintOrigin;
  // Up to the limit the tilt is ignored altogether: a pitch of 0.1 gives the triangle of the
  // origin and the first two far corners, turned by yaw alone. A pitch of 0.2 takes all four
  // corners, tilted.
  if (std::fabs(c->worldAngles.pitch) > kFlatLimit || std::fabs(c->worldAngles.roll) > kFlatLimit) {
    qMtxRotateX(c->worldAngles.pitch);
    qMtxRotateZ(c->worldAngles.roll);
    n = 5;
  }
  for (int i = 1; i < n; ++i) points[i] = c->farCorners[i - 1];
  qMtxTransformPoints(points, n);
  qMtxPop();
  // Five tilted points can fall in any order on the x-z plane, or inside one another's outline, so
  // they are reduced to a hull. This needs the spare slot at points[n].
  if (n > 3) n = find_convex_hull_xz(points, n);
  return n;
}

// The outline is kept on the library's side: later dModDIPointInPolygon calls pass only a point
// and a tolerance, so this must run before them. A failure is traced and the tiling goes on.
void PrepareOutline(const qVec3* points, int n) {
  if (!dModDIPointInPolygonInit(points, n))
    Q_TRACE("%s: Line %d: ERROR from dModDIPointInPolygonInit() for camera frustrum footprint.\n", __FILE__,
            __LINE__);
}

// Reads points[0] unconditionally, so n must be at least 1; both tilers return on an empty
// footprint first.
void Bounds(const qVec3* points, int n, float* minX, float* maxX, float* minZ, float* maxZ) {
  *minX = *maxX = points[0].x;
  *minZ = *maxZ = points[0].z;
  for (int i = 1; i < n; ++i) {
    *minX = std::min(*minX, points[i].x);
    *maxX = std::max(*maxX, points[i].x);
    *minZ = std::min(*minZ, points[i].z);
    *maxZ = std::max(*maxZ, points[i].z);
  }
}

qVec3 CellCentre(const dwWorld* w, const dwPartitionCell& cell) {
  return qVec3{cell.cornerX + w->halfCellX, 0.0f, cell.cornerZ + w->halfCellZ};
}

// The cell's own sphere when valid, else one around its centre point.
uint32_t CellInFrustum(const dwWorld* w, const dwPartitionCell& cell, const qVec3& point, uint32_t* mask) {
  *mask = CLIP_ALL;
  // A nonzero result means the cell is outside, and callers skip it. The mask starts with all
  // planes set and is handed on to be the clip mask when the cell is drawn.
  if (cell.flags & dwCellFlag::sphere_valid) return dModSphereInFrustum(&cell.sphereCentre, mask, cell.sphereRadius);
  return dModSphereInFrustum(&point, mask, -w->negHalfDiagonal);
}

// Lights out of a cell's reach are switched off for it.
void EnableLights(const dwWorld* w, const dwPartitionCell& cell) {
  // Records and nodes are parallel arrays. A light without a record or an active node is passed
  // over with its switch untouched; one that is not a ranged point source counts as reaching every
  // cell.
  for (int i = 0; i < w->lightCount; ++i) {
    auto* light = static_cast<dwLight*>(w->lightRecords[i]);
    if (!light || !w->lightNodes[i] || !(w->lightNodes[i]->flags & dwFlag::active)) continue;
    if (!light->pointSource || !light->ranged) {
      light->enabled = 1;
      continue;
    }
    // Squares are compared to avoid a root. With ranges 10 and 15 and a cell radius of 5 the reach
    // is 20: a light 19 away is on (400 > 361), one exactly 20 away is off.
    const float reach = std::max(light->range1, light->range2) + cell.sphereRadius;
    light->enabled = reach * reach > qVecDistSq(&light->pointPosition, &cell.sphereCentre) ? 1 : 0;
  }
}

// Undoes the per-cell switching, so that what is drawn after the cells does not inherit the last
// cell's lights.
void RestoreLights(const dwWorld* w) {
  for (int i = 0; i < w->lightCount; ++i) {
    if (auto* light = static_cast<dwLight*>(w->lightRecords[i])) light->enabled = 1;
  }
}

void DrawCell(const dwPartitionCell& cell, bool repeated) {
  for (int i = 0; i < cell.nodeCount; ++i) {
    dwNode* node = cell.nodes[i];
    // A cell repeated beyond the world's edge shows only the nodes whose description contains this
    // text; the others appear just once, in the real cell.
    if (repeated && !std::strstr(node->desc, "VAP_statics")) continue;
    dclsRenderNode(node, cell.nodeCount);
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Diamond angles and the footprint hull.

void dclsDiamondAngle(const qVec3* a, const qVec3* b, float* angle, float* distance) {
  // Stands in for atan2 where only the order of angles matters. The result runs from 0 up to but
  // not including 4, one unit per quadrant: towards +x is 0, towards -z is 1, towards -x is 2 and
  // towards +z is 3.
  const float dx = b->x - a->x, dz = a->z - b->z;
  const float s = std::fabs(dx) + std::fabs(dz);
  // Coinciding points would divide by zero; they get angle 0 and distance 0, and the hull skips
  // them by that distance.
  const float t = s == 0.0f ? 0.0f : dz / s;
  *distance = s;
  if (dx >= 0.0f)
    *angle = dz >= 0.0f ? t : t + 4.0f;
  else
    *angle = 2.0f - t;
}

// Gift wrapping in place: hull corners are swapped to the front in order and their number is
// returned. The array needs n + 1 slots. The walk starts at the largest z, smallest x on a tie,
// which is sure to be a corner.
int find_convex_hull_xz(qVec3* points, int n) {
  if (!points || n < 1) return 0;
  int best = 0;
  for (int i = 1; i < n; ++i) {
    if (points[i].z > points[best].z || (points[i].z == points[best].z && points[i].x < points[best].x)) best = i;
  }
  // The copy of the start marks the end of the walk: choosing index n means the outline has
  // closed. For a unit square the edge angles are 0, 1, 2 and 3, and the copy is chosen at k = 3,
  // giving 4.
  points[n] = points[best];
  float previous = 0.0f;
  for (int k = 0; k < n; ++k) {
    std::swap(points[k], points[best]);
    int choice = -1;
    float chosenAngle = 0.0f, chosenDistance = 0.0f;
    for (int i = k + 1; i <= n; ++i) {
      float angle, distance;
      dclsDiamondAngle(&points[k], &points[i], &angle, &distance);
      // Round a convex outline the edge angle never falls, so smaller angles would turn back. Zero
      // distance rules out duplicates, and the start's own copy on the first step.
      if (angle < previous || !(distance > 0.0f)) continue;
      // On equal angles the farther point wins, which leaves out points in the middle of a
      // straight edge.
      if (choice < 0 || angle < chosenAngle || (angle == chosenAngle && distance > chosenDistance)) {
        choice = i;
        chosenAngle = angle;
        chosenDistance = distance;
      }
    }
    // Reached when no point is left to turn to, as when all points coincide or n is 1; the result
    // is then 0.
    if (choice < 0) break;
    if (choice == n) return k + 1;
    previous = chosenAngle;
    best = choice;
  }
  Q_TRACE("Returning from find_convex_hull_xz in unexpected line.");
  return 0;
}

// ---------------------------------------------------------------------------
// Tiling.

const DiamondTilerEntry* dclsTilerRing(int ring, int* count) {
  if (ring < 0 || ring >= DW_TILER_RINGS) {
    *count = 0;
    return nullptr;
  }
  *count = s_rings.count[ring];
  // Points into the shared rings, so the contents hold only until the next tiling.
  return s_rings.entries[ring];
}

int dclsTileFootprint(dwNode* world, const dwWorld* w, const dwCamera* c) {
  EmptyRings();
  int cameraColumn, cameraRow;
  if (int r = dclsWorldCellClamped(world, c->worldPosition.x, c->worldPosition.z, &cameraColumn, &cameraRow))
    return r;
  qVec3 points[DW_FOOTPRINT_POINTS + 1];
  const int n = Footprint(c, points);
  PrepareOutline(points, n);
  if (n == 0) return DW_OK;
  float minX, maxX, minZ, maxZ;
  Bounds(points, n, &minX, &maxX, &minZ, &maxZ);
  int c0, r0, c1, r1;
  dclsWorldCellClamped(world, minX, minZ, &c0, &r0);
  dclsWorldCellClamped(world, maxX, maxZ, &c1, &r1);
  // The cells found for the minimum and maximum corners may come back in either order, and the
  // loops below need ascending bounds.
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  // A cell is considered only if its mask shares at least one bit with that of the camera's cell.
  const uint32_t visible = w->rowArray[cameraRow][cameraColumn].visibilityMask;
  for (int column = c0; column <= c1; ++column) {
    for (int row = r0; row <= r1; ++row) {
      const dwPartitionCell& cell = w->rowArray[row][column];
      if (!(cell.visibilityMask & visible)) continue;
      const qVec3 point = CellCentre(w, cell);
      if (!dModDIPointInPolygon(&point, w->negHalfDiagonal)) continue;
      uint32_t mask;
      if (CellInFrustum(w, cell, point, &mask)) continue;
      // With the camera in column 5, row 5, a cell in column 7, row 4 goes to ring 2 + 1 = 3.
      AddEntry(std::abs(column - cameraColumn) + std::abs(row - cameraRow),
               DiamondTilerEntry{column, row, 0, 0.0f, 0.0f, static_cast<int32_t>(mask)});
    }
  }
  return DW_OK;
}

// Like dclsTileFootprint, but columns and rows may run past the grid. Places outside it are filled
// by repeating the nearest edge cell, shifted by whole cell sizes; the real column and row serve
// to index the array.
int dclsTileFootprintVirtual(dwNode* world, const dwWorld* w, const dwCamera* c) {
  EmptyRings();
  int cameraColumn, cameraRow, inside, realColumn, realRow;
  if (int r = dclsWorldCellVirtual(world, c->worldPosition.x, c->worldPosition.z, &cameraColumn, &cameraRow, &inside,
                                  &realColumn, &realRow))
    return r;
  qVec3 points[DW_FOOTPRINT_POINTS + 1];
  const int n = Footprint(c, points);
  PrepareOutline(points, n);
  if (n == 0) return DW_OK;
  float minX, maxX, minZ, maxZ;
  Bounds(points, n, &minX, &maxX, &minZ, &maxZ);
  int c0, r0, c1, r1, in, rc, rr;
  dclsWorldCellVirtual(world, minX, minZ, &c0, &r0, &in, &rc, &rr);
  dclsWorldCellVirtual(world, maxX, maxZ, &c1, &r1, &in, &rc, &rr);
  if (c0 > c1) std::swap(c0, c1);
  if (r0 > r1) std::swap(r0, r1);
  // Cells more rings away than the buckets hold are never drawn: the walk of
  // a far-reaching footprint stops at the last ring instead of running on.
  const int reach = DW_TILER_RINGS - 1;
  // This limits each axis alone, which bounds the loops. A cell far off on both axes can still add
  // up to a ring too many, and AddEntry drops it.
  if (c0 < cameraColumn - reach || c1 > cameraColumn + reach || r0 < cameraRow - reach || r1 > cameraRow + reach) {
    Q_TRACE("Error: Need more diamond tiler rings.");
    c0 = std::max(c0, cameraColumn - reach);
    c1 = std::min(c1, cameraColumn + reach);
    r0 = std::max(r0, cameraRow - reach);
    r1 = std::min(r1, cameraRow + reach);
  }
  const uint32_t visible = w->rowArray[realRow][realColumn].visibilityMask;
  for (int column = c0; column <= c1; ++column) {
    for (int row = r0; row <= r1; ++row) {
      // In a grid of 8 columns, column 10 takes its content from column 7 and is shifted by 3 *
      // cellSizeX.
      const int edgeColumn = std::clamp(column, 0, w->columns - 1), edgeRow = std::clamp(row, 0, w->rows - 1);
      const dwPartitionCell& cell = w->rowArray[edgeRow][edgeColumn];
      if (!(cell.visibilityMask & visible)) continue;
      const bool repeated = edgeColumn != column || edgeRow != row;
      const float ox = repeated ? (column - edgeColumn) * w->cellSizeX : 0.0f;
      const float oz = repeated ? (row - edgeRow) * w->cellSizeZ : 0.0f;
      qVec3 point = CellCentre(w, cell);
      point.x += ox;
      point.z += oz;
      if (!dModDIPointInPolygon(&point, w->negHalfDiagonal)) continue;
      uint32_t mask = CLIP_ALL;
      // A repeated cell's own sphere lies at its real place, so it would give the wrong answer
      // here. Such cells skip the frustum test and keep the full clip mask.
      if (!repeated && CellInFrustum(w, cell, point, &mask)) continue;
      // The ring comes from the unclamped place, while the entry stores the edge cell to draw and
      // its shift.
      AddEntry(std::abs(column - cameraColumn) + std::abs(row - cameraRow),
               DiamondTilerEntry{edgeColumn, edgeRow, repeated ? 1 : 0, ox, oz, static_cast<int32_t>(mask)});
    }
  }
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Drawing.

int dclsRenderWorldPartitions(dwNode* world, dwNode* cameraNode, dwCamera* c) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  r = w->virtualPartition ? dclsTileFootprintVirtual(world, w, c) : dclsTileFootprint(world, w, c);
  if (r != DW_OK) return r;
  const bool fog = dModFogEnabled() != 0;
  const float fogNear = fog ? dModGetFogNear() : 0.0f;
  bool offset = false;
  dclsRenderSetRing(0);
  for (int ring = 0; ring < DW_TILER_RINGS; ++ring) {
    for (int i = 0; i < s_rings.count[ring]; ++i) {
      const DiamondTilerEntry& e = s_rings.entries[ring][i];
      if (e.repeat) {
        // The cell's geometry stays put and the camera moves the opposite way, which looks the
        // same as moving the cell by its offset.
        const qVec3 shift{-e.offsetX, 0.0f, -e.offsetZ};
        dclsCameraFrame(cameraNode, c, &shift);
        offset = true;
      } else if (offset) {
        dclsCameraFrame(cameraNode, c, nullptr);
        offset = false;
      }
      const dwPartitionCell& cell = w->rowArray[e.row][e.column];
      // The ring read here was set after the last drawn cell, so nothing is tested for occlusion
      // until a cell beyond ring 0 has been drawn.
      if (dclsRenderOcclusion() && dclsRenderRing() > 0 && !dModSphereVisible(&cell.sphereCentre, cell.sphereRadius))
        continue;
      EnableLights(w, cell);
      // Fog is switched off for cells that end before it starts. With radius 10 at distance 50 the
      // far side counts as 61: fog from 100 leaves it off, fog from 60 turns it on.
      if (fog)
        dModSetFogEnabled(cell.sphereRadius * 1.1f + qVecDist(&c->worldPosition, &cell.sphereCentre) >= fogNear);
      dclsClipMaskSetTop(static_cast<uint32_t>(e.mask));
      DrawCell(cell, e.repeat != 0);
      dclsRenderSetRing(ring);
    }
  }
  // If the last entry was a repeated one, the camera is still shifted and must be put back before
  // anything else is drawn.
  if (offset) dclsCameraFrame(cameraNode, c, nullptr);
  RestoreLights(w);
  if (fog) dModSetFogEnabled(1);
  return DW_OK;
}

int dclsRenderWorldChildren(dwNode* world) {
  if (!world) return DW_NULL;
  // Drawing the cells leaves the last ring and clip mask behind; the children belong to no cell,
  // so they start from ring 0 with all planes on.
  dclsRenderSetRing(0);
  dclsClipMaskSetTop(CLIP_ALL);
  for (int i = 0; i < world->childCount; ++i) dclsRenderNode(world->children[i], 2);
  return DW_OK;
}

// The cells come first, and their result is dropped: the children are drawn even if the cells
// failed, and only the children's result is returned.
int dclsRenderWorld(dwNode* world, dwNode* cameraNode, dwCamera* camera) {
  dclsRenderWorldPartitions(world, cameraNode, camera);
  return dclsRenderWorldChildren(world);
}

int dclsWorldBuildLights(dwNode* world) {
  int r;
  auto* w = static_cast<dwWorld*>(dclsClassData(world, DW_CLASS_WORLD, &r));
  if (!w) return r;
  dModLightsBuild(w->lightNodes, reinterpret_cast<dwLight* const*>(w->lightRecords), w->lightCount);
  return DW_OK;
}

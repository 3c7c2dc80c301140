// World nodes: the root of a scene, its grid of partition cells that hold the
// nodes by their boxes, and the fog it hands to the model system.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "cls_private.h"
#include "qBytes.h"
#include "qError.h"
#include "qModel.h"
#include "qRender.h"
#include "qSave.h"

namespace {
// Keeps a world's area, cuts it into a grid of cells, files child nodes in those cells by their
// boxes and pushes fog settings to the model system. Origin and extents come first, then the
// partition, then the children; a child that fits no cell goes into the world's own child list.
// Fog setters and cell changes set dirty bits and queue the world, and dclsWorldApplyEnvironment
// later acts on them. Columns run towards larger x but rows towards smaller z, so the z extent and
// z cell size are normally negative.
constexpr float kClampMargin = 0.1f;

// A null return comes with a code in *result, which the public functions hand straight back to
// their caller.
dwWorld* Record(const dwNode* node, int* result) {
  return static_cast<dwWorld*>(dclsClassData(node, DW_CLASS_WORLD, result));
}

// Gives no error code: a null or wrong node, a missing grid and a grid without cells all come back
// as null, so a caller that gets a pointer may index rowArray within columns and rows.
const dwWorld* Grid(const dwNode* world) {
  if (!world || world->classType != DW_CLASS_WORLD || !world->classData) return nullptr;
  const auto* w = static_cast<const dwWorld*>(world->classData);
  return w->rowArray && w->columns > 0 && w->rows > 0 ? w : nullptr;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Truncation toward zero, saturating far outside any grid (the callers clamp
// the result to the grid).
int Trunc(float v) {
  // The limit lies inside the range of int, because converting a float that does not fit is
  // undefined. The negated test below also catches NaN, which fails the comparison and so becomes
  // the lower limit.
  constexpr float kLimit = 1.0e9f;
  if (!(v > -kLimit)) return -static_cast<int>(kLimit);
  if (v > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(v);
}

// Has to follow a change of origin or extent, since the lookups read maxX and maxZ. With originZ 0
// and extentZ -100, maxZ is -100: it is the far end of the rows and the smaller z.
void RecomputeMax(dwWorld* w) {
  w->maxX = w->originX + w->extentX;
  w->maxZ = w->originZ + w->extentZ;
}

// Marks one environment bit and queues the world, so that the change reaches
// the model system when the queue is next drained.
void EnvironmentChanged(dwNode* world, dwWorld* w, uint32_t bit) {
  w->environmentDirty |= bit;
  dclsNodeQueueLast(world);
}

// Does not touch the nodes that the cells list, so their cellColumn and cellRow would go stale;
// the partition functions therefore refuse while CellsHoldNodes is true. An external grid keeps
// its rows and row array, but the node array inside each cell is freed in both cases.
void FreeGrid(dwWorld* w) {
  dclsDIForgetCells();
  for (int r = 0; w->rowArray && r < w->rows; ++r) {
    if (!w->rowArray[r]) continue;
    for (int c = 0; c < w->columns; ++c) std::free(w->rowArray[r][c].nodes);
    if (!w->externalGrid) std::free(w->rowArray[r]);
  }
  if (!w->externalGrid) std::free(w->rowArray);
  w->rowArray = nullptr;
  w->columns = w->rows = 0;
  w->cellSizeX = w->cellSizeZ = 0.0f;
  // The queue holds pointers into the cells just given up, so it must be emptied with them.
  w->changedCellCount = 0;
}

bool CellsHoldNodes(const dwWorld* w) {
  for (int r = 0; w->rowArray && r < w->rows; ++r) {
    for (int c = 0; w->rowArray[r] && c < w->columns; ++c) {
      if (w->rowArray[r][c].nodeCount > 0) return true;
    }
  }
  return false;
}

// Columns or rows for an extent and a cell size, 0 when they give none or
// more than the grid allows.
int CellCount(float extent, float size, bool towardsNegative) {
  // Extent and size must share a sign, since a quotient that is zero or negative gives 0. The
  // division is cut down first and a part cell is then added: extent 100 with size 30 gives 3, and
  // as 90 is short of 100 the count becomes 4. For z, extent -100 with size -30 also gives 3, and
  // as -90 is still above -100 it becomes 4 too.
  if (!std::isfinite(extent) || !std::isfinite(size) || size == 0.0f) return 0;
  float q = extent / size;
  if (!(q > 0.0f) || q > static_cast<float>(DW_WORLD_MAX_CELLS_PER_AXIS)) return 0;
  int n = Trunc(q);
  if (towardsNegative ? n * size > extent : n * size < extent) ++n;
  return n <= DW_WORLD_MAX_CELLS_PER_AXIS ? n : 0;
}

// Needs the origin and cell sizes already stored in the world. The box holds the minimum in 0 to 2
// and the maximum in 3 to 5; as cellSizeZ is normally negative, the corner is the cell's largest z
// and goes into box[5].
void InitCell(dwPartitionCell* cell, const dwWorld* w, int column, int row) {
  cell->cornerX = column * w->cellSizeX + w->originX;
  cell->cornerZ = row * w->cellSizeZ + w->originZ;
  cell->box[0] = cell->cornerX;
  cell->box[3] = cell->cornerX + w->cellSizeX;
  cell->box[2] = cell->cornerZ + w->cellSizeZ;
  cell->box[5] = cell->cornerZ;
  // The cell starts flat; dclsWorldCellBounds sets the heights once nodes are filed in it.
  cell->box[1] = cell->box[4] = 0.0f;
  dwBoxToSphere(cell->box, &cell->sphereCentre, &cell->sphereRadius);
  cell->flags = dwCellFlag::sphere_valid;
  cell->visibilityMask = 0xFFFFFFFFu;
}

void CornersXZ(const qVec3 corners[8], float* minX, float* maxX, float* minZ, float* maxZ) {
  *minX = *maxX = corners[0].x;
  *minZ = *maxZ = corners[0].z;
  for (int i = 1; i < 8; ++i) {
    *minX = std::min(*minX, corners[i].x);
    *maxX = std::max(*maxX, corners[i].x);
    *minZ = std::min(*minZ, corners[i].z);
    *maxZ = std::max(*maxZ, corners[i].z);
  }
}

void SaveWorlds(qSaveContext* context, void*) {
  for (dwListCell* c = dwListHead(DW_LIST_WORLD); c; c = c->next) {
    if (c->deleted || !c->node->classData) continue;
    uint8_t chunk[DW_WORLD_SAVE_CHUNK_SIZE];
    // The chunk is stored under the node's description, which is what dclsWorldRestoreChunk
    // searches for, so a world must carry the same description when it is restored.
    dclsWorldEncodeChunk(static_cast<const dwWorld*>(c->node->classData), chunk);
    qSaveWriteChunk(context, c->node->desc, chunk, sizeof(chunk));
  }
}

void RestoreWorld(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  dclsWorldRestoreChunk(chunk, data, size);
}
}  // namespace

// ---------------------------------------------------------------------------
// Life.

dwNode* dwWorldNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_WORLD, sizeof(dwWorld));
  if (!node) return nullptr;
  auto* w = static_cast<dwWorld*>(node->classData);
  // Makes the first dclsWorldApplyEnvironment push the fog state even if no setter has been
  // called.
  w->environmentDirty = dwWorldDirty::fog_state;
  w->unused[0] = w->unused[1] = w->unused[2] = 1.0f;
  w->maxDecFeatures = 16;
  dclsListAddNode(DW_LIST_WORLD, node);
  return node;
}

void dclsWorldFreeStorage(dwWorld* w) {
  FreeGrid(w);
  std::free(w->changedCells);
  std::free(w->lightNodes);
  std::free(w->lightRecords);
  std::free(w->soundNodes);
  std::free(w->soundRecords);
  w->changedCells = nullptr;
  w->changedCellCapacity = 0;
  w->lightNodes = w->soundNodes = nullptr;
  w->lightRecords = w->soundRecords = nullptr;
  w->lightCount = w->soundCount = 0;
}

int dclsWorldFreePartition(dwNode* world) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  // Nodes in the cells would keep indices into a grid that is gone. dclsWorldEmptyCells takes them
  // out first.
  if (CellsHoldNodes(w)) return DW_REFUSED;
  FreeGrid(w);
  return DW_OK;
}

int dwWorldDelete(dwNode* world) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  // Refuses while something still links to the world or hangs below it; the links to lights and
  // sounds are undone here instead. They are taken from the end of the arrays, and each removal
  // lowers the count that ends the loop.
  if (world->parentCount > 0 || world->childCount > 0 || world->model || CellsHoldNodes(w))
    return DW_REFUSED;
  // Lights and sounds outlive the world: they must not keep it in their lists.
  while (w->lightCount > 0) dwWorldDeleteLight(world, w->lightNodes[w->lightCount - 1]);
  while (w->soundCount > 0) dwWorldDeleteSound(world, w->soundNodes[w->soundCount - 1]);
  dclsWorldFreeStorage(w);
  return dclsNodeFree(world);
}

// ---------------------------------------------------------------------------
// Area and grid.

int dwWorldSetOrigin(dwNode* world, float x, float z) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  // Does not rebuild the grid: the cell corners were worked out when the partition was made, while
  // the lookups read the origin directly. Set origin and extents before dwWorldSetPartition, and
  // partition again after changing them.
  w->originX = x;
  w->originZ = z;
  RecomputeMax(w);
  return DW_OK;
}

int dwWorldGetOrigin(const dwNode* world, float* x, float* z) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  // Out pointers may be null when the caller wants just one of the values.
  if (x) *x = w->originX;
  if (z) *z = w->originZ;
  return DW_OK;
}

int dwWorldSetExtents(dwNode* world, float ex, float ez) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->extentX = ex;
  w->extentZ = ez;
  RecomputeMax(w);
  return DW_OK;
}

int dwWorldGetExtents(const dwNode* world, float* ex, float* ez) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  if (ex) *ex = w->extentX;
  if (ez) *ez = w->extentZ;
  return DW_OK;
}

int dwWorldSetPartition(dwNode* world, float sx, float sz) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  int columns = CellCount(w->extentX, sx, false);
  int rows = CellCount(w->extentZ, sz, true);
  if (columns == 0 || rows == 0) {
    Q_TRACE("ERROR setting world partition %g x %g for extents %g x %g of world %s; no grid made", sx, sz,
            w->extentX, w->extentZ, world->desc);
    return DW_REFUSED;
  }
  if (CellsHoldNodes(w)) {
    Q_TRACE("ERROR setting world partition of world %s; its cells still hold nodes", world->desc);
    return DW_REFUSED;
  }
  // The new grid is allocated in full before the old one is freed, so running out of memory leaves
  // the world with the partition it had. The zeroed cells start with no node array and a count of
  // 0, as the append helper and FreeGrid expect.
  auto** rowArray = static_cast<dwPartitionCell**>(std::calloc(rows, sizeof(dwPartitionCell*)));
  for (int i = 0; rowArray && i < rows; ++i) {
    rowArray[i] = static_cast<dwPartitionCell*>(std::calloc(columns, sizeof(dwPartitionCell)));
    if (rowArray[i]) continue;
    // Rows before i were allocated and are given back; row i itself is null.
    for (int k = 0; k < i; ++k) std::free(rowArray[k]);
    std::free(rowArray);
    rowArray = nullptr;
  }
  if (!rowArray) {
    Q_TRACE("ERROR allocating a partition of %d x %d cells for world %s", columns, rows, world->desc);
    return DW_REFUSED;
  }
  // Must come before the fields below: it reads the old externalGrid flag and old dimensions to
  // decide what to free, and then clears the sizes that are about to be set.
  FreeGrid(w);
  w->externalGrid = 0;
  w->cellSizeX = sx;
  w->cellSizeZ = sz;
  // By default a box may stick out of its cell by an eighth of the cell. The z tolerance is
  // negated to come out positive for a negative size: sz -40 gives 5.
  w->toleranceX = sx / 8.0f;
  w->toleranceZ = -sz / 8.0f;
  w->halfCellX = sx * 0.5f;
  w->halfCellZ = sz * 0.5f;
  w->inverseCellX = 1.0f / sx;
  w->inverseCellZ = 1.0f / sz;
  // Half the cell's diagonal with a minus sign: cells of 30 by -40 have a diagonal of 50, so this
  // is about -25.
  w->negHalfDiagonal = -0.5f * qMathFastSqrt(sx * sx + sz * sz);
  w->columns = columns;
  w->rows = rows;
  w->rowArray = rowArray;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) InitCell(&rowArray[row][column], w, column, row);
  }
  return DW_OK;
}

int dwWorldSetPartitionInclusionTolerance(dwNode* world, float tx, float tz) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->toleranceX = tx;
  w->toleranceZ = tz;
  return DW_OK;
}

int dwWorldSetPartitionMaxDECFeatureCount(dwNode* world, int n) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  // The limit is stored in one byte, so 300 would wrap to 44 without this cut. The crater code
  // refuses a new feature once the cell's count reaches the limit.
  if (n > 255) {
    Q_TRACE("ERROR setting Partition Max DEC Feature count to %d:\noverflow limit at 255.\n", n);
    n = 255;
  }
  w->maxDecFeatures = static_cast<uint8_t>(n);
  return DW_OK;
}

int dwWorldSetVirtualPartition(dwNode* world, int on) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->virtualPartition = on;
  // Switching on regroups the contents of the edge cells at once, so the partition and its nodes
  // should be in place by then. Switching off clears the flag and leaves the gathering nodes where
  // they are.
  return on ? dclsWorldInitVirtualPartition(world) : DW_OK;
}

dwPartitionCell* dwWorldGetCell(const dwNode* world, int column, int row) {
  int r;
  const dwWorld* w = Record(world, &r);
  // Takes the -1 that the lookups give for "no cell" and answers null, which dclsWorldPlaceInCell
  // relies on.
  if (!w || !w->rowArray || column < 0 || row < 0 || column >= w->columns || row >= w->rows) return nullptr;
  return &w->rowArray[row][column];
}

// ---------------------------------------------------------------------------
// Fog.

int dwWorldSetFogState(dwNode* world, int state) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  // 0 means no fog, 1 linear fog, and other values fog that is on but not linear, as
  // dclsWorldApplyEnvironment reads them.
  w->fogState = state;
  EnvironmentChanged(world, w, dwWorldDirty::fog_state);
  return DW_OK;
}

int dwWorldSetFogColor(dwNode* world, float red, float green, float blue) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->fogColor[0] = red;
  w->fogColor[1] = green;
  w->fogColor[2] = blue;
  EnvironmentChanged(world, w, dwWorldDirty::fog_color);
  return DW_OK;
}

int dwWorldSetFogRange(dwNode* world, float fogNear, float fogFar) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->fogNear = fogNear;
  w->fogFar = fogFar;
  EnvironmentChanged(world, w, dwWorldDirty::fog_range);
  return DW_OK;
}

int dwWorldSetFogAltitude(dwNode* world, float upper, float lower) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->fogAltitudeUpper = upper;
  w->fogAltitudeLower = lower;
  EnvironmentChanged(world, w, dwWorldDirty::fog_altitude);
  return DW_OK;
}

int dwWorldSetFogDensity(dwNode* world, float density) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  w->fogDensity = density;
  EnvironmentChanged(world, w, dwWorldDirty::fog_density);
  return DW_OK;
}

int dwWorldGetFogState(const dwNode* world, int* state) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  if (state) *state = w->fogState;
  return DW_OK;
}

int dwWorldGetFogColor(const dwNode* world, float* red, float* green, float* blue) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  if (red) *red = w->fogColor[0];
  if (green) *green = w->fogColor[1];
  if (blue) *blue = w->fogColor[2];
  return DW_OK;
}

int dwWorldGetFogRange(const dwNode* world, float* fogNear, float* fogFar) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  if (fogNear) *fogNear = w->fogNear;
  if (fogFar) *fogFar = w->fogFar;
  return DW_OK;
}

int dwWorldGetFogAltitude(const dwNode* world, float* upper, float* lower) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  if (upper) *upper = w->fogAltitudeUpper;
  if (lower) *lower = w->fogAltitudeLower;
  return DW_OK;
}

int dwWorldGetFogDensity(const dwNode* world, float* density) {
  int r;
  const dwWorld* w = Record(world, &r);
  if (!w) return r;
  if (density) *density = w->fogDensity;
  return DW_OK;
}

int dclsWorldApplyEnvironment(dwNode* world) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  // With several worlds the model system holds whichever fog was pushed last,
  // so the world being updated installs all of its own.
  if (dwListCount(DW_LIST_WORLD) > 1) w->environmentDirty |= dwWorldDirty::all_fog;
  // With a single world just the settings changed since the last call are pushed. A cell change
  // sets its own bit in the same mask, so a world with untouched fog still gets past the test for
  // 0 and reaches the cell loop.
  uint32_t mask = w->environmentDirty;
  if (mask == 0) return DW_OK;
  if (mask & dwWorldDirty::fog_state) {
    dModSetFogEnabled(w->fogState != 0);
    dModSetFogLinear(w->fogState == 1);
    if (w->fogState == 0) dModSetFogDensity(0.0f);
  }
  if (mask & dwWorldDirty::fog_color) {
    float colour[3] = {w->fogColor[0], w->fogColor[1], w->fogColor[2]};
    qRndrSetFogColor(colour);
    dModSetFogColor(w->fogColor[0], w->fogColor[1], w->fogColor[2]);
  }
  if (mask & dwWorldDirty::fog_range) {
    dModSetFogNear(w->fogNear);
    dModSetFogFar(w->fogFar);
  }
  if (mask & dwWorldDirty::fog_altitude) {
    dModSetFogAltitudeLow(w->fogAltitudeLower);
    dModSetFogAltitudeHigh(w->fogAltitudeUpper);
  }
  if (mask & dwWorldDirty::fog_density) dModSetFogDensity(w->fogDensity);
  // Runs after the separate settings, so that it sees the new values of whichever ones changed.
  if (mask & dwWorldDirty::all_fog) dModApplyFogColor();
  // Bounds are worked out here and not at each add or delete, so ten nodes added to one cell cost
  // one pass. The queued flag has to be cleared, or dclsWorldQueueCell would ignore later changes
  // to the cell.
  for (int i = 0; i < w->changedCellCount; ++i) {
    dclsWorldCellBounds(w->changedCells[i]);
    w->changedCells[i]->flags &= ~dwCellFlag::queued;
  }
  w->changedCellCount = 0;
  w->environmentDirty = 0;
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Cell lookups.

int dclsWorldCellClamped(const dwNode* world, float x, float z, int* column, int* row) {
  *column = *row = -1;
  const dwWorld* w = Grid(world);
  if (!w || !std::isfinite(x) || !std::isfinite(z)) return DW_REFUSED;
  // Points outside the area are pulled just inside its edge, so the result is the nearest cell.
  // With origin 0, extent 100 and size 30, x 150 becomes 99.9 and gives column 3. The next line
  // mirrors this for z, which runs down from originZ to maxZ; dividing by the negative size makes
  // the row positive.
  float cx = x < w->originX + kClampMargin ? w->originX + kClampMargin : std::min(x, w->maxX - kClampMargin);
  float cz = z > w->originZ - kClampMargin ? w->originZ - kClampMargin : std::max(z, w->maxZ + kClampMargin);
  *column = Clamp(Trunc((cx - w->originX) / w->cellSizeX), 0, w->columns - 1);
  *row = Clamp(Trunc((cz - w->originZ) / w->cellSizeZ), 0, w->rows - 1);
  return DW_OK;
}

int dclsWorldCellVirtual(const dwNode* world, float x, float z, int* column, int* row, int* inside,
                        int* realColumn, int* realRow) {
  *column = *row = *realColumn = *realRow = -1;
  *inside = 0;
  const dwWorld* w = Grid(world);
  if (!w || !std::isfinite(x) || !std::isfinite(z)) return DW_REFUSED;
  float cx = x, cz = z;
  bool in = true;
  // The area is half open: x at originX is inside and x at maxX is outside, while z at originZ is
  // inside and z at maxZ is outside. The real indices come from the pulled-in point and so name
  // the nearest edge cell.
  if (x < w->originX) cx = w->originX + kClampMargin, in = false;
  else if (x >= w->maxX) cx = w->maxX - kClampMargin, in = false;
  if (z > w->originZ) cz = w->originZ - kClampMargin, in = false;
  else if (z <= w->maxZ) cz = w->maxZ + kClampMargin, in = false;
  *realColumn = Clamp(Trunc((cx - w->originX) / w->cellSizeX), 0, w->columns - 1);
  *realRow = Clamp(Trunc((cz - w->originZ) / w->cellSizeZ), 0, w->rows - 1);
  *inside = in ? 1 : 0;
  // Outside the area the virtual index counts on past the grid and can be negative. Floor is
  // needed because truncation would put x -5 with size 30 into column 0 instead of -1. Callers
  // must go by inside and not by the index: with extent 100 and size 30, x 105 is outside yet
  // gives column 3, which also exists in the grid.
  if (in) {
    *column = *realColumn;
    *row = *realRow;
  } else {
    *column = Trunc(std::floor((x - w->originX) / w->cellSizeX));
    *row = Trunc(std::floor((z - w->originZ) / w->cellSizeZ));
  }
  return DW_OK;
}

void dclsWorldCellForBox(const dwNode* world, float minX, float maxX, float minZ, float maxZ, int* column,
                        int* row) {
  *column = *row = -1;
  const dwWorld* w = Grid(world);
  if (!w || !std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minZ) || !std::isfinite(maxZ)) return;
  const float tx = w->toleranceX, tz = w->toleranceZ;
  // First the box must lie in the whole area widened by the tolerance. If a test here or below
  // fails, the outputs keep -1, meaning that the box belongs to no cell.
  if (minX < w->originX - tx || maxX >= w->maxX + tx || maxZ > w->originZ + tz || minZ <= w->maxZ - tz) return;
  float centreX = (minX + maxX) * 0.5f, centreZ = (minZ + maxZ) * 0.5f;
  int c = Clamp(Trunc((centreX - w->originX) / w->cellSizeX), 0, w->columns - 1);
  int r = Clamp(Trunc((centreZ - w->originZ) / w->cellSizeZ), 0, w->rows - 1);
  // The centre picks the one candidate cell, and the box must then fit that cell plus tolerance.
  // With cells 40 wide and a tolerance of 5, a box from 10 to 44 goes into column 0, but one from
  // 10 to 46 passes the limit of 45 and gets no cell.
  const dwPartitionCell& cell = w->rowArray[r][c];
  if (minX < cell.cornerX - tx || maxX > cell.cornerX + w->cellSizeX + tx) return;
  if (minZ < cell.cornerZ + w->cellSizeZ - tz || maxZ > cell.cornerZ + tz) return;
  *column = c;
  *row = r;
}

void dclsWorldCellForNode(const dwNode* world, const dwNode* node, int* column, int* row) {
  *column = *row = -1;
  // Landmarks are kept out of the grid whatever their size and so end up in the world's own child
  // list.
  if (node->flags & dwFlag::landmark) return;
  const dwWorld* w = Grid(world);
  if (!w) return;
  float minX, maxX, minZ, maxZ;
  if (node->flags & dwFlag::box_valid) {
    qVec3 corners[8];
    dclsNodeCornersInParent(node, corners);
    CornersXZ(corners, &minX, &maxX, &minZ, &maxZ);
  } else {
    // A node without a valid box is treated as large as the world. It thus fits a cell just when
    // one cell, with its tolerance, covers the whole area. Min and max are needed because maxZ
    // normally lies below originZ.
    minX = std::min(w->originX, w->maxX);
    maxX = std::max(w->originX, w->maxX);
    minZ = std::min(w->originZ, w->maxZ);
    maxZ = std::max(w->originZ, w->maxZ);
  }
  dclsWorldCellForBox(world, minX, maxX, minZ, maxZ, column, row);
}

// ---------------------------------------------------------------------------
// Children.

int dwWorldAddChild(dwNode* world, dwNode* node) {
  int r;
  if (!Record(world, &r)) return r;
  if (!node) return DW_NULL;
  // Adding an ancestor, or the world itself, would close a loop in the node graph.
  if (dclsNodeIsAncestorOrSelf(node, world)) {
    Q_TRACE("ERROR adding node %s to world %s; the node is an ancestor of the world", node->desc, world->desc);
    return DW_REFUSED;
  }
  int column, row;
  dclsWorldCellForNode(world, node, &column, &row);
  return dclsWorldPlaceInCell(world, node, column, row);
}

int dclsWorldPlaceInCell(dwNode* world, dwNode* node, int column, int row) {
  dwPartitionCell* cell = dwWorldGetCell(world, column, row);
  // A full cell is handled like no cell, so the node is still added, but to the world's own child
  // list.
  if (cell && cell->nodeCount >= DW_CELL_MAX_NODES) cell = nullptr;
  if (!cell) {
    if (dclsNodeArrayAppend(&world->children, &world->childCount, node) != 0) return DW_REFUSED;
    if (dclsNodeArrayAppend(&node->parents, &node->parentCount, world) != 0) {
      // The append has already raised the count, so lowering it takes the child out again and both
      // sides stay in step.
      --world->childCount;
      return DW_REFUSED;
    }
    // dwWorldDeleteChild reads -1 as "in the child list", so these indices must match where the
    // node was really put.
    node->cellColumn = node->cellRow = -1;
  } else {
    // The helper counts in 32 bits and the cell in 16, hence the copy. It is written back after
    // both appends succeed; if the second fails, the extra entry lies beyond the cell's count and
    // is not seen.
    int32_t count = cell->nodeCount;
    if (dclsNodeArrayAppend(&cell->nodes, &count, node) != 0) return DW_REFUSED;
    if (dclsNodeArrayAppend(&node->parents, &node->parentCount, world) != 0) return DW_REFUSED;
    cell->nodeCount = static_cast<int16_t>(count);
    node->cellColumn = column;
    node->cellRow = row;
    dclsWorldQueueCell(world, cell);
  }
  dclsNodeFixSinglePath(node);
  return DW_OK;
}

int dwWorldDeleteChild(dwNode* world, dwNode* node) {
  int r;
  if (!Record(world, &r)) return r;
  if (!node) return DW_NULL;
  // The indices stored at placing time choose the path. The box is not looked up again, since it
  // may have changed since then and would lead to another cell.
  if (node->cellColumn < 0) return dclsNodeUnlinkChild(world, node);
  dwPartitionCell* cell = dwWorldGetCell(world, node->cellColumn, node->cellRow);
  int32_t count = cell ? cell->nodeCount : 0;
  if (!cell || dclsNodeArrayRemove(cell->nodes, &count, node) != 0) {
    Q_TRACE("ERROR deleting child node %s from parent node %s", node->desc, world->desc);
    return DW_REFUSED;
  }
  cell->nodeCount = static_cast<int16_t>(count);
  node->cellColumn = node->cellRow = -1;
  dclsNodeArrayRemove(node->parents, &node->parentCount, world);
  dclsNodeFixSinglePath(node);
  dclsWorldQueueCell(world, cell);
  return DW_OK;
}

int dclsWorldEmptyCells(dwNode* world) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  for (int row = 0; w->rowArray && row < w->rows; ++row) {
    for (int column = 0; column < w->columns; ++column) {
      dwPartitionCell& cell = w->rowArray[row][column];
      // Each removal shortens the array, so the first entry is taken until none is left. A failure
      // has to end the function, because the count would not fall and the loop would not finish.
      while (cell.nodeCount > 0) {
        r = dwWorldDeleteChild(world, cell.nodes[0]);
        if (r != 0) return r;
      }
    }
  }
  return DW_OK;
}

// The world must be a world node, as its class data is cast without a check. The queued flag keeps
// a cell from being listed twice; the list grows from 8 to 16 to 32 and so on. If it cannot grow,
// the flag stays clear and the next change to the cell tries again.
void dclsWorldQueueCell(dwNode* world, dwPartitionCell* cell) {
  auto* w = static_cast<dwWorld*>(world->classData);
  if (!w || !cell || (cell->flags & dwCellFlag::queued)) return;
  if (w->changedCellCount == w->changedCellCapacity) {
    int capacity = std::max(8, w->changedCellCapacity * 2);
    auto* grown = static_cast<dwPartitionCell**>(std::realloc(w->changedCells, sizeof(dwPartitionCell*) * capacity));
    if (!grown) return;
    w->changedCells = grown;
    w->changedCellCapacity = capacity;
  }
  w->changedCells[w->changedCellCount++] = cell;
  cell->flags |= dwCellFlag::queued;
  w->environmentDirty |= dwWorldDirty::cells;
  dclsNodeQueueLast(world);
}

// Fits just the heights to the contents; x and z stay those of the cell, even for nodes that stick
// out within the tolerance. Nodes without a valid box are skipped. If none has one, the old
// heights remain but the sphere is marked invalid.
void dclsWorldCellBounds(dwPartitionCell* cell) {
  cell->flags &= ~dwCellFlag::sphere_valid;
  bool started = false;
  for (int i = 0; i < cell->nodeCount; ++i) {
    const dwNode* node = cell->nodes[i];
    if (!(node->flags & dwFlag::box_valid)) continue;
    qVec3 corners[8];
    dclsNodeCornersInParent(node, corners);
    for (const qVec3& p : corners) {
      if (!started) {
        // The first corner replaces the old heights, so the range can shrink as well as grow.
        cell->box[1] = cell->box[4] = p.y;
        started = true;
      }
      cell->box[1] = std::min(cell->box[1], p.y);
      cell->box[4] = std::max(cell->box[4], p.y);
    }
  }
  if (!started) return;
  cell->flags |= dwCellFlag::sphere_valid;
  dwBoxToSphere(cell->box, &cell->sphereCentre, &cell->sphereRadius);
}

// ---------------------------------------------------------------------------
// Virtual area partitions: the contents of the edge cells, which repeat
// outward, are gathered under one node per cell.

int dclsWorldInitVirtualPartition(dwNode* world) {
  const dwWorld* w = Grid(world);
  if (!w) {
    Q_TRACE("%s: Line %d: ERROR initializing virtual area partition; NULL area partitions encountered.\n",
            __FILE__, __LINE__);
    return DW_NULL;
  }
  dwNodeUpdateQueued();
  // The nodes each edge cell held at the start: a gathering node placed back
  // into the grid is never gathered again.
  std::vector<std::pair<dwPartitionCell*, std::vector<dwNode*>>> edges;
  // Edge cells are those in the first or last row or column; a grid of 4 by 4 has 12 of them. The
  // node lists are copied because the loop below removes nodes from the very arrays it would
  // otherwise be reading.
  for (int row = 0; row < w->rows; ++row) {
    bool edgeRow = row == 0 || row == w->rows - 1;
    for (int column = 0; column < w->columns; ++column) {
      if (!edgeRow && column != 0 && column != w->columns - 1) continue;
      dwPartitionCell* cell = &w->rowArray[row][column];
      if (cell->nodeCount > 0) edges.emplace_back(cell, std::vector<dwNode*>(cell->nodes, cell->nodes + cell->nodeCount));
    }
  }
  for (auto& [cell, nodes] : edges) {
    dwNode* statics = dwObject3DNew();
    if (!statics) return DW_REFUSED;
    dwNodeSetDescription(statics, "VAP_statics");
    for (dwNode* node : nodes) {
      // The node joins its new parent before it leaves the world, so it is not left without a
      // parent in between.
      dwObject3DAddChild(statics, node);
      dwWorldDeleteChild(world, node);
    }
    // dwWorldAddChild picks the cell from the box as it stands, so queued updates are run first.
    // If the gathered box fits no cell, the gathering node goes into the world's child list.
    dwNodeUpdateQueued();
    dwWorldAddChild(world, statics);
  }
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Save and restore of the fog settings.

int dclsWorldRegisterSave() { return qSaveRegister("DWWorld", SaveWorlds, RestoreWorld, 1000, nullptr); }

// Nine fields of four bytes, ending at byte 36. The lower altitude comes before the upper one, the
// reverse of the setter's argument order, so dclsWorldRestoreChunk has to swap them.
void dclsWorldEncodeChunk(const dwWorld* w, uint8_t out[DW_WORLD_SAVE_CHUNK_SIZE]) {
  using namespace qbytes;
  PutU32(out + 0, static_cast<uint32_t>(w->fogState));
  PutF32(out + 4, w->fogColor[0]);
  PutF32(out + 8, w->fogColor[1]);
  PutF32(out + 12, w->fogColor[2]);
  PutF32(out + 16, w->fogNear);
  PutF32(out + 20, w->fogFar);
  PutF32(out + 24, w->fogAltitudeLower);
  PutF32(out + 28, w->fogAltitudeUpper);
  PutF32(out + 32, w->fogDensity);
}

int dclsWorldRestoreChunk(const char* name, const void* data, uint32_t size) {
  using namespace qbytes;
  if (!name || !data || size != DW_WORLD_SAVE_CHUNK_SIZE) {
    Q_TRACE("DWWorld: chunk %s of %u bytes ignored; a world chunk is %d bytes", name ? name : "(null)", size,
            DW_WORLD_SAVE_CHUNK_SIZE);
    return DW_REFUSED;
  }
  dwNode* world = dwListFindNode(DW_LIST_WORLD, name);
  if (!world) return DW_REFUSED;
  // The values go through the setters and not straight into the record, so that each one also
  // marks its dirty bit and queues the world.
  const auto* p = static_cast<const uint8_t*>(data);
  float density = GetF32(p + 32);
  dwWorldSetFogDensity(world, density);
  dwWorldSetFogState(world, static_cast<int>(GetU32(p)));
  dwWorldSetFogColor(world, GetF32(p + 4), GetF32(p + 8), GetF32(p + 12));
  dwWorldSetFogRange(world, GetF32(p + 16), GetF32(p + 20));
  dwWorldSetFogAltitude(world, GetF32(p + 28), GetF32(p + 24));
  dwWorldSetFogDensity(world, density);
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Lights and sounds acting in the world.

namespace {
// The world's node and record arrays and the node's own list of worlds.
struct Attachments {
  // These point at the fields themselves, so Attach and Detach change both records in place. nodes
  // and records run in parallel and share one count.
  int32_t* count;
  dwNode*** nodes;
  void*** records;
  int32_t* worldCount;
  dwNode*** worlds;
  void* record;
};

// Leaves the count alone; Attach raises it by appending the node. If realloc fails, the old array
// is still valid and stays in use.
int AppendRecord(void*** array, int32_t count, void* record) {
  auto* grown = static_cast<void**>(std::realloc(*array, sizeof(void*) * (count + 1)));
  if (!grown) return DW_REFUSED;
  grown[count] = record;
  *array = grown;
  return DW_OK;
}

int Attach(dwNode* world, dwNode* node, const Attachments& a) {
  // The record goes first because it does not change the count: if the node append then fails, the
  // slot lies past the end and the next attach overwrites it. If the world append fails, lowering
  // the count drops node and record together.
  if (AppendRecord(a.records, *a.count, a.record) != DW_OK) return DW_REFUSED;
  if (dclsNodeArrayAppend(a.nodes, a.count, node) != DW_OK) return DW_REFUSED;
  if (dclsNodeArrayAppend(a.worlds, a.worldCount, world) != DW_OK) {
    --*a.count;
    return DW_REFUSED;
  }
  return DW_OK;
}

int Detach(dwNode* world, dwNode* node, const Attachments& a, const char* kind) {
  int index = -1;
  for (int i = 0; i < *a.count; ++i) {
    if ((*a.nodes)[i] == node) index = i;
  }
  if (index < 0) {
    Q_TRACE("%s: Line %d: ERROR deleting %s; not found in world list.\n        world_ptr = %x; %s_ptr = %x\n",
            __FILE__, __LINE__, kind, dwNodePoolIndex(world), kind, dwNodePoolIndex(node));
    return DW_NULL;
  }
  // Must run before the node is removed, as that lowers the count used for the length. With 5
  // entries and index 1, three pointers move down.
  std::memmove(&(*a.records)[index], &(*a.records)[index + 1], sizeof(void*) * (*a.count - index - 1));
  dclsNodeArrayRemove(*a.nodes, a.count, node);
  if (dclsNodeArrayRemove(*a.worlds, a.worldCount, world) != DW_OK) {
    Q_TRACE("%s: Line %d: ERROR deleting %s; world not found in %s's world list.\n        world_ptr = %x; %s_ptr = %x\n",
            __FILE__, __LINE__, kind, kind, dwNodePoolIndex(world), kind, dwNodePoolIndex(node));
    return DW_NULL;
  }
  return DW_OK;
}

// On false, *r holds the code of whichever lookup failed and *out is not filled in.
bool LightLinks(dwNode* world, dwNode* light, Attachments* out, int* r) {
  dwWorld* w = Record(world, r);
  auto* l = w ? static_cast<dwLight*>(dclsClassData(light, DW_CLASS_LIGHT, r)) : nullptr;
  if (!l) return false;
  *out = {&w->lightCount, &w->lightNodes, &w->lightRecords, &l->worldCount, &l->worlds, l};
  return true;
}

bool SoundLinks(dwNode* world, dwNode* sound, Attachments* out, int* r) {
  dwWorld* w = Record(world, r);
  auto* s = w ? static_cast<dwSound*>(dclsClassData(sound, DW_CLASS_SOUND, r)) : nullptr;
  if (!s) return false;
  *out = {&w->soundCount, &w->soundNodes, &w->soundRecords, &s->worldCount, &s->worlds, s};
  return true;
}
}  // namespace

int dwWorldAddLight(dwNode* world, dwNode* light) {
  Attachments a;
  int r;
  return LightLinks(world, light, &a, &r) ? Attach(world, light, a) : r;
}

int dwWorldDeleteLight(dwNode* world, dwNode* light) {
  Attachments a;
  int r;
  return LightLinks(world, light, &a, &r) ? Detach(world, light, a, "light") : r;
}

int dwWorldAddSound(dwNode* world, dwNode* sound) {
  Attachments a;
  int r;
  return SoundLinks(world, sound, &a, &r) ? Attach(world, sound, a) : r;
}

int dwWorldDeleteSound(dwNode* world, dwNode* sound) {
  Attachments a;
  int r;
  return SoundLinks(world, sound, &a, &r) ? Detach(world, sound, a, "sound") : r;
}

int dclsWorldUpdateLights(dwNode* world) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  for (int i = 0; i < w->lightCount; ++i) dclsLightUpdate(w->lightNodes[i]);
  return DW_OK;
}

int dclsWorldUpdateSounds(dwNode* world) {
  int r;
  dwWorld* w = Record(world, &r);
  if (!w) return r;
  for (int i = 0; i < w->soundCount; ++i) dclsSoundUpdate(w->soundNodes[i]);
  return DW_OK;
}

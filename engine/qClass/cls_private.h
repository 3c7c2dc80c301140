// The scene graph's internals shared between its source files (and its tests).
#pragma once
#include "qClass.h"

// ---------------------------------------------------------------------------
// Pool (Class).

// Where a node's live cells are, so that a removal never searches a list: at
// most one cell of a node per slot is unmarked at any time.
enum dwCellSlot : int { DW_SLOT_ALL, DW_SLOT_UPDATE, DW_SLOT_ACTION, DW_SLOT_CLASS, DW_SLOT_COUNT };
dwListCell** _dwNodeCellSlot(const dwNode* node, int list);

// A node of the given class with a zeroed class record of that size; null when
// the record cannot be allocated (the node goes back to the pool).
dwNode* _dwNodeNewClass(int classType, size_t recordSize);
int _dwNodeFree(dwNode* node);
// The scene file's view of the pool: slot i (null outside), whether it is in
// use, the free-list head, and a pool (already sized) taking the file's slots
// in use and free list; slots beyond `count` are appended to the free list.
dwNode* _dwNodeAt(int index);
bool _dwNodeIsInUse(int index);
int _dwNodePoolFreeHead();
void _dwNodePoolAdopt(int count, const uint8_t* inUse, int freeHead, const int32_t* nextFree);
int _dwNodeRelease(dwNode* node);
int _dwNodeLinkChild(dwNode* parent, dwNode* child);
int _dwNodeUnlinkChild(dwNode* parent, dwNode* child);
int _dwNodeSetSinglePath(dwNode* node, int on);
// True when `ancestor` is `node` itself or lies above it.
bool _dwNodeIsAncestorOrSelf(const dwNode* ancestor, dwNode* node);
// Makes single_path hold exactly when the node has at most one parent and that
// parent has it (its subtree follows), so that a cached world matrix always
// belongs to the only path there is.
void _dwNodeFixSinglePath(dwNode* node);
// Appends to / removes from a growable node array, keeping the order.
int _dwNodeArrayAppend(dwNode*** array, int32_t* count, dwNode* node);
int _dwNodeArrayRemove(dwNode** array, int32_t* count, const dwNode* node);
// The class record when the node is of that class; else the node API result
// (5 or 3) with its trace, and null.
void* _dwClassData(const dwNode* node, int classType, int* result);
// Scene queries keep an index of each crowded cell's nodes: a top-level node
// whose box or transform was just updated in its cell tells it, and a grid
// that is freed drops the indexes of all cells.
void _dwDINodeMoved(const dwPartitionCell* cell, const dwNode* node);
void _dwDIForgetCells();
// Marks a node and puts it at the front of the update queue once (transform_dirty).
void _dwNodeQueue(dwNode* node);
// The same at the end of the update queue.
void _dwNodeQueueLast(dwNode* node);

// ---------------------------------------------------------------------------
// Lists (List).

int _dwListAddNode(int list, dwNode* node);
int _dwListAppendNode(int list, dwNode* node);
int _dwListRemoveNode(int list, dwNode* node);
int _dwListRemoveNodeAll(dwNode* node);
int _dwListPurgeAfter(int list, dwListCell* cell);
int _dwNodeUpdateDown(dwNode* node);
int _dwNodeUpdateUp(dwNode* node);
int _dwListDeleteANode(dwNode* node);
// Defers the release of a node deleted during a walk.
void _dwListDefer(dwNode* node);
// Frees every cell and forgets every list (pool shutdown).
void _dwListFreeAll();

// ---------------------------------------------------------------------------
// Update (cls_util).

void _dwNodeMarkSubtreeDirty(dwNode* node);
// The box corners carried into the parent's frame (any node, with or without a class record).
void _dwNodeCornersInParent(const dwNode* node, qVec3 out[8]);
void _dwNodeUpdateBox(dwNode* node);
void _dwNodeChildrenBox(dwNode* node);
void _dwNodeModelBox(dwNode* node);

// ---------------------------------------------------------------------------
// Classes.

int _dwCameraUpdate(dwNode* node, dwCamera* camera, int* boxWork);
int _dwObject3DUpdate(dwNode* node, dwObject3D* object, int* boxWork);

int _dwWorldApplyEnvironment(dwNode* world);
// Cell lookups; 1 with (-1, -1) when the world has no grid.
int _dwWorldCellClamped(const dwNode* world, float x, float z, int* column, int* row);
int _dwWorldCellVirtual(const dwNode* world, float x, float z, int* column, int* row, int* inside,
                        int* realColumn, int* realRow);
void _dwWorldCellForBox(const dwNode* world, float minX, float maxX, float minZ, float maxZ,
                        int* column, int* row);
// The cell for a node's box (or the whole world when it has none), landmarks
// excepted: (-1, -1) for a direct child.
void _dwWorldCellForNode(const dwNode* world, const dwNode* node, int* column, int* row);
int _dwWorldPlaceInCell(dwNode* world, dwNode* node, int column, int row);
void _dwWorldQueueCell(dwNode* world, dwPartitionCell* cell);
void _dwWorldCellBounds(dwPartitionCell* cell);
int _dwWorldInitVirtualPartition(dwNode* world);
// Frees the grid; 1 (nothing freed) while a cell holds nodes.
int _dwWorldFreePartition(dwNode* world);
// Frees the grid (with the cells' node arrays) and the world's own arrays,
// whatever they still hold (pool shutdown and world deletion).
void _dwWorldFreeStorage(dwWorld* record);
// Empties every cell, unlinking its nodes from the world (list deletion).
int _dwWorldEmptyCells(dwNode* world);
// The DWWorld chunk of one world, and its restore through the setters.
void _dwWorldEncodeChunk(const dwWorld* record, uint8_t out[DW_WORLD_SAVE_CHUNK_SIZE]);
int _dwWorldRestoreChunk(const char* name, const void* data, uint32_t size);
// Registers the "DWWorld" save handler (pool start-up, when enabled).
int _dwWorldRegisterSave();

// ---------------------------------------------------------------------------
// Rendering (Camera, cls_draw, cls_tiler).

// The camera being rendered, set at the start of every render entry point.
dwNode* _dwRenderCameraNode();
dwCamera* _dwRenderCamera();
// The camera's frame (world matrix, listener, view axes and planes, far
// corners, near and far points) on the current top of the matrix stack, which
// it leaves at the identity. An offset moves the camera for the repeated cells
// of a virtual partition and leaves the sound listener alone.
void _dwCameraFrame(dwNode* node, dwCamera* camera, const qVec3* offset);

// Draws a node by class: 0 when drawn or skipped, else the flag of the frustum
// plane that rejected it. siblings is the child count of the node's parent.
int _dwRenderNode(dwNode* node, int siblings);
// Resets the traversal state at the start of a render (LOD level 0, empty
// opacity and tint stacks, ring 0, clip-mask stack of one entry). The
// occlusion test reads the software span buffer, so it runs only in software
// renders.
void _dwRenderBegin(int software);
void _dwClipMaskSetTop(uint32_t mask);
void _dwRenderSetRing(int ring);
int _dwRenderRing();
// The occlusion switch, and whether the render under way tests occlusion.
void _dwRenderSetOcclusion(int on);
int _dwRenderOcclusion();

enum { DW_TILER_RINGS = 50, DW_TILER_RING_CELLS = 30, DW_FOOTPRINT_POINTS = 5 };

// One cell of a diamond ring; a repeated cell is an edge cell drawn at a
// virtual place outside the grid, displaced by the offset.
struct DiamondTilerEntry {
  int32_t column, row;
  int32_t repeat;
  float offsetX, offsetZ;
  int32_t mask;   // the clip planes the cell's sphere straddles
};
static_assert(sizeof(DiamondTilerEntry) == 24, "tiler entry is 24 bytes");

void _dwDiamondAngle(const qVec3* a, const qVec3* b, float* angle, float* distance);
// Gift wrapping in the x-z plane; points needs room for count + 1 (the
// sentinel). The hull's point count, 0 when it does not close.
int find_convex_hull_xz(qVec3* points, int count);
int _dwTileFootprint(dwNode* world, const dwWorld* record, const dwCamera* camera);
int _dwTileFootprintVirtual(dwNode* world, const dwWorld* record, const dwCamera* camera);
// The entries of one ring of the last tiling, in drawing order.
const DiamondTilerEntry* _dwTilerRing(int ring, int* count);
int _dwRenderWorldPartitions(dwNode* world, dwNode* cameraNode, dwCamera* camera);
int _dwRenderWorldChildren(dwNode* world);
int _dwRenderWorld(dwNode* world, dwNode* cameraNode, dwCamera* camera);
// The box of a new light or sound node, with box_valid.
void _dwNodeSetMarkerBox(dwNode* node);
// The world's attached lights become the model system's active light list.
int _dwWorldBuildLights(dwNode* world);


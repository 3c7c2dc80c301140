// The scene graph's internals shared between its source files (and its tests).
#pragma once
#include "qClass.h"

// ---------------------------------------------------------------------------
// Pool (Class).

// Where a node's live cells are, so that a removal never searches a list: at
// most one cell of a node per slot is unmarked at any time.
enum dwCellSlot : int { DW_SLOT_ALL, DW_SLOT_UPDATE, DW_SLOT_ACTION, DW_SLOT_CLASS, DW_SLOT_COUNT };
dwListCell** dclsNodeCellSlot(const dwNode* node, int list);

// A node of the given class with a zeroed class record of that size; null when
// the record cannot be allocated (the node goes back to the pool).
dwNode* dclsNodeNewClass(int classType, size_t recordSize);
int dclsNodeFree(dwNode* node);
// The scene file's view of the pool: slot i (null outside), whether it is in
// use, the free-list head, and a pool (already sized) taking the file's slots
// in use and free list; slots beyond `count` are appended to the free list.
dwNode* dclsNodeAt(int index);
bool dclsNodeIsInUse(int index);
int dclsNodePoolFreeHead();
void dclsNodePoolAdopt(int count, const uint8_t* inUse, int freeHead, const int32_t* nextFree);
int dclsNodeRelease(dwNode* node);
int dclsNodeLinkChild(dwNode* parent, dwNode* child);
int dclsNodeUnlinkChild(dwNode* parent, dwNode* child);
int dclsNodeSetSinglePath(dwNode* node, int on);
// True when `ancestor` is `node` itself or lies above it.
bool dclsNodeIsAncestorOrSelf(const dwNode* ancestor, dwNode* node);
// Makes single_path hold exactly when the node has at most one parent and that
// parent has it (its subtree follows), so that a cached world matrix always
// belongs to the only path there is.
void dclsNodeFixSinglePath(dwNode* node);
// Appends to / removes from a growable node array, keeping the order.
int dclsNodeArrayAppend(dwNode*** array, int32_t* count, dwNode* node);
int dclsNodeArrayRemove(dwNode** array, int32_t* count, const dwNode* node);
// The class record when the node is of that class; else the node API result
// (5 or 3) with its trace, and null.
void* dclsClassData(const dwNode* node, int classType, int* result);
// Scene queries keep an index of each crowded cell's nodes: a top-level node
// whose box or transform was just updated in its cell tells it, and a grid
// that is freed drops the indexes of all cells.
void dclsDINodeMoved(const dwPartitionCell* cell, const dwNode* node);
void dclsDIForgetCells();
// Marks a node and puts it at the front of the update queue once (transform_dirty).
void dclsNodeQueue(dwNode* node);
// The same at the end of the update queue.
void dclsNodeQueueLast(dwNode* node);

// ---------------------------------------------------------------------------
// Lists (List).

int dclsListAddNode(int list, dwNode* node);
int dclsListAppendNode(int list, dwNode* node);
int dclsListRemoveNode(int list, dwNode* node);
int dclsListRemoveNodeAll(dwNode* node);
int dclsListPurgeAfter(int list, dwListCell* cell);
int dclsNodeUpdateDown(dwNode* node);
int dclsNodeUpdateUp(dwNode* node);
int dclsListDeleteANode(dwNode* node);
// Defers the release of a node deleted during a walk.
void dclsListDefer(dwNode* node);
// Frees every cell and forgets every list (pool shutdown).
void dclsListFreeAll();

// ---------------------------------------------------------------------------
// Update (cls_util).

void dclsNodeMarkSubtreeDirty(dwNode* node);
// The box corners carried into the parent's frame (any node, with or without a class record).
void dclsNodeCornersInParent(const dwNode* node, qVec3 out[8]);
void dclsNodeUpdateBox(dwNode* node);
void dclsNodeChildrenBox(dwNode* node);
void dclsNodeModelBox(dwNode* node);

// ---------------------------------------------------------------------------
// Classes.

int dclsCameraUpdate(dwNode* node, dwCamera* camera, int* boxWork);
int dclsObject3DUpdate(dwNode* node, dwObject3D* object, int* boxWork);

int dclsWorldApplyEnvironment(dwNode* world);
// Cell lookups; 1 with (-1, -1) when the world has no grid.
int dclsWorldCellClamped(const dwNode* world, float x, float z, int* column, int* row);
int dclsWorldCellVirtual(const dwNode* world, float x, float z, int* column, int* row, int* inside,
                        int* realColumn, int* realRow);
void dclsWorldCellForBox(const dwNode* world, float minX, float maxX, float minZ, float maxZ,
                        int* column, int* row);
// The cell for a node's box (or the whole world when it has none), landmarks
// excepted: (-1, -1) for a direct child.
void dclsWorldCellForNode(const dwNode* world, const dwNode* node, int* column, int* row);
int dclsWorldPlaceInCell(dwNode* world, dwNode* node, int column, int row);
void dclsWorldQueueCell(dwNode* world, dwPartitionCell* cell);
void dclsWorldCellBounds(dwPartitionCell* cell);
int dclsWorldInitVirtualPartition(dwNode* world);
// Frees the grid; 1 (nothing freed) while a cell holds nodes.
int dclsWorldFreePartition(dwNode* world);
// Frees the grid (with the cells' node arrays) and the world's own arrays,
// whatever they still hold (pool shutdown and world deletion).
void dclsWorldFreeStorage(dwWorld* record);
// Empties every cell, unlinking its nodes from the world (list deletion).
int dclsWorldEmptyCells(dwNode* world);
// The DWWorld chunk of one world, and its restore through the setters.
void dclsWorldEncodeChunk(const dwWorld* record, uint8_t out[DW_WORLD_SAVE_CHUNK_SIZE]);
int dclsWorldRestoreChunk(const char* name, const void* data, uint32_t size);
// Registers the "DWWorld" save handler (pool start-up, when enabled).
int dclsWorldRegisterSave();

// ---------------------------------------------------------------------------
// Rendering (Camera, cls_draw, cls_tiler).

// The camera being rendered, set at the start of every render entry point.
dwNode* dclsRenderCameraNode();
dwCamera* dclsRenderCamera();
// The camera's frame (world matrix, listener, view axes and planes, far
// corners, near and far points) on the current top of the matrix stack, which
// it leaves at the identity. An offset moves the camera for the repeated cells
// of a virtual partition and leaves the sound listener alone.
void dclsCameraFrame(dwNode* node, dwCamera* camera, const qVec3* offset);

// Draws a node by class: 0 when drawn or skipped, else the flag of the frustum
// plane that rejected it. siblings is the child count of the node's parent.
int dclsRenderNode(dwNode* node, int siblings);
// Resets the traversal state at the start of a render (LOD level 0, empty
// opacity and tint stacks, ring 0, clip-mask stack of one entry). The
// occlusion test reads the software span buffer, so it runs only in software
// renders.
void dclsRenderBegin(int software);
void dclsClipMaskSetTop(uint32_t mask);
void dclsRenderSetRing(int ring);
int dclsRenderRing();
// The occlusion switch, and whether the render under way tests occlusion.
void dclsRenderSetOcclusion(int on);
int dclsRenderOcclusion();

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

void dclsDiamondAngle(const qVec3* a, const qVec3* b, float* angle, float* distance);
// Gift wrapping in the x-z plane; points needs room for count + 1 (the
// sentinel). The hull's point count, 0 when it does not close.
int find_convex_hull_xz(qVec3* points, int count);
int dclsTileFootprint(dwNode* world, const dwWorld* record, const dwCamera* camera);
int dclsTileFootprintVirtual(dwNode* world, const dwWorld* record, const dwCamera* camera);
// The entries of one ring of the last tiling, in drawing order.
const DiamondTilerEntry* dclsTilerRing(int ring, int* count);
int dclsRenderWorldPartitions(dwNode* world, dwNode* cameraNode, dwCamera* camera);
int dclsRenderWorldChildren(dwNode* world);
int dclsRenderWorld(dwNode* world, dwNode* cameraNode, dwCamera* camera);
// The box of a new light or sound node, with box_valid.
void dclsNodeSetMarkerBox(dwNode* node);
// The world's attached lights become the model system's active light list.
int dclsWorldBuildLights(dwNode* world);


// The scene graph: a fixed pool of typed nodes, the node lists that carry the
// per-frame order of the scene, lazy node update (boxes, matrices, partition
// cells, fog), and the node classes camera, world, window, display, object3d,
// LOD and switch.
//
// Results of the node API: 0 success, 5 null node or null class record, 3 node
// of the wrong class, 1 refused (links present, not found, out of range).
// Everything here belongs to the main thread; there are no locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "qMath.h"

struct Model3D;
struct dwNode;

enum : int {
  DW_OK = 0,
  DW_REFUSED = 1,
  DW_WRONG_CLASS = 3,
  DW_NULL = 5,
};

enum { DW_NODE_POOL_DEFAULT = 8250 };
enum { DW_DESC_SIZE = 36 };

// dwClassType: the class of a node's class record.
enum dwClassType : int32_t {
  DW_CLASS_NONE = 0,
  DW_CLASS_CAMERA = 1,
  DW_CLASS_WORLD = 2,
  DW_CLASS_WINDOW = 3,
  DW_CLASS_DISPLAY = 4,
  DW_CLASS_OBJECT3D = 5,
  DW_CLASS_LOD = 6,
  DW_CLASS_SEQUENCE = 7,
  DW_CLASS_ANIMATE = 8,
  DW_CLASS_LIGHT = 9,
  DW_CLASS_SOUND = 10,
  DW_CLASS_SWITCH = 11,
};

// Node flags (dwNode::flags).
namespace dwFlag {
constexpr uint32_t queued = 0x1;
constexpr uint32_t transform_dirty = 0x2;
constexpr uint32_t active = 0x4;
constexpr uint32_t altitude_surface = 0x8;
constexpr uint32_t intersection = 0x10;
constexpr uint32_t intersect_bbox = 0x20;
constexpr uint32_t proximity = 0x40;
constexpr uint32_t landmark = 0x80;
constexpr uint32_t box_valid = 0x100;
constexpr uint32_t model_box_valid = 0x200;
constexpr uint32_t children_box_valid = 0x400;
constexpr uint32_t can_modify = 0x10000;
constexpr uint32_t clip_to = 0x20000;
constexpr uint32_t los_transparent = 0x40000;
constexpr uint32_t single_path = 0x80000;
constexpr uint32_t los_required = 0x400000;
constexpr uint32_t overwrite = 0x800000;
constexpr uint32_t di_zone_check = 0x1000000;
constexpr uint32_t moved = 0x2000000;
constexpr uint32_t shared = 0x4000000;
constexpr uint32_t carried = 0x70000000;   // kept unchanged by the copy operations
constexpr uint32_t drawn = 0x80000000;
constexpr uint32_t new_node = 0x108001C;   // active, altitude_surface, intersection, single_path, di_zone_check
}  // namespace dwFlag

// Update flags (dwNode::updateFlags); bits 3-4 hold the lighting mode.
namespace dwUpdate {
constexpr uint32_t box_changed = 0x1;
constexpr uint32_t children_box_dirty = 0x2;
constexpr uint32_t model_box_dirty = 0x4;
constexpr uint32_t light_mode_shift = 3;
constexpr uint32_t light_mode_mask = 0x18;
}  // namespace dwUpdate

using dwActionCallback = void (*)(dwNode* node);

// One node of the pool. The scene file stores the pool as an image of 196-byte
// records in which the pointer fields below become pool or table indexes (-1 for
// none); in memory they are native pointers.
struct dwNode {
  char desc[DW_DESC_SIZE];   // the node's name, always terminated inside the field
  uint32_t flags;
  uint32_t userWord;         // not interpreted by the scene graph
  uint32_t updateFlags;
  uint8_t zone;              // 255 = none
  uint8_t spare[3];
  int32_t classType;         // dwClassType
  void* classData;           // the class record, owned by the node
  Model3D* model;            // one reference held
  void* environment;         // owner record of the animation and effect modules
  int32_t actionPriority;    // action list 0-5
  dwActionCallback actionCallback;
  int32_t cellColumn;        // partition cell in the parent world, -1 = none
  int32_t cellRow;
  int32_t parentCount;
  dwNode** parents;
  int32_t childCount;
  dwNode** children;         // in insertion order
  qVec3 sphereCentre;        // world-space bounding sphere (kept by drawing)
  float sphereRadius;
  float box[6];              // own frame: min x, y, z, max x, y, z
  float modelBox[6];
  float childrenBox[6];      // union of the children's boxes in this node's frame
  void* hitRecord;           // projectile module's hit record
  uint32_t poolWord;         // bits 0-23: next free node while free; bits 24-31 not touched by the pool
};

// ---------------------------------------------------------------------------
// Module start and stop (cls_di).

int dClsInit();
int dClsShutdown();   // the same as dwNodePoolFree

// ---------------------------------------------------------------------------
// Node pool (Class).

// Presets the pool size before dwNodePoolInit; a second call keeps the first size (1).
int dwSetNodeArraySize(int n);
// Allocates the pool: the preset size, else `nodes` (8250 when not positive).
// A pool that is already allocated is kept. Returns 0.
int dwNodePoolInit(int nodes);
// A non-null value makes dwNodePoolInit register the "DWWorld" save handler.
void dwEnableWorldSave(void* enable);
int dwNodePoolIsReady();
int dwNodeArraySize();
int dwNodesUsed();
// The node's index in the pool, -1 for none or a node from elsewhere.
int dwNodePoolIndex(const dwNode* node);
int dwNodeDeleteAll();
// Deletes every node, frees the list cells and the pool; safe to call again.
int dwNodePoolFree();

// Takes a node from the pool. An exhausted pool is the fatal stop of the engine.
dwNode* dwNodeNew();
// 1 while the node has parents, children or a model; class delete otherwise.
int dwNodeDelete(dwNode* node);

// Attributes.
int dwNodeSetDescription(dwNode* node, const char* text);
int dwNodeSetActive(dwNode* node, int on);
int dwNodeSetAltitudeSurface(dwNode* node, int on);
int dwNodeSetIntersectSurface(dwNode* node, int on);
int dwNodeSetIntersectBBox(dwNode* node, int on);
int dwNodeSetProximity(dwNode* node, int on);
int dwNodeSetLandmark(dwNode* node, int on);
int dwNodeSetCanModify(dwNode* node, int on);
int dwNodeSetClipTo(dwNode* node, int on);
int dwNodeSetOverwrite(dwNode* node, int on);
int dwNodeClearDIZoneCheck(dwNode* node, int on);
int dwNodeSetZone(dwNode* node, int code);
int dwNodeGetZone(const dwNode* node, uint8_t* out);
int dwNodeSetLightMode(dwNode* node, int mode);
int dwNodeGetLightMode(const dwNode* node);
int dwNodeSetModel(dwNode* node, Model3D* model);
int dwNodeGetModel(const dwNode* node, Model3D** out);
int dwNodeSetActionCallback(dwNode* node, dwActionCallback fn);
int dwNodeSetActionCallbackLast(dwNode* node, dwActionCallback fn);
int dwNodeSetActionPriority(dwNode* node, int priority);

// Links.
int dwNodeAddChild(dwNode* parent, dwNode* child);
int dwNodeDeleteChild(dwNode* parent, dwNode* child);
int dwNodeDetach(dwNode* node);
dwNode* dwNodeGetRoot(dwNode* node);
dwNode* dwNodeFindInTree(dwNode* node, const char* name);

// ---------------------------------------------------------------------------
// Subtrees (cls_tree).

// Deletes a node without parents and every descendant left without parents;
// 1 for a null node or one with parents.
int dwNodeDeleteTree(dwNode* node);
// Copies camera, object3d and LOD trees; shared nodes are linked, not copied.
// Without cloneModels the copies share the models; a failed copy gives its
// nodes back and returns null.
dwNode* dwNodeCopyTree(dwNode* node, int cloneModels, int privateMaterials);
dwNode* dwNodeCopyTreeEx(dwNode* node, int cloneModels, int privateMaterials, int onlyAnimated);
dwNode* dclsNodeCopy(dwNode* node);
// Depth first, the node itself first, then its children from the last to the first.
dwNode* dwNodeFindSubNode(dwNode* node, const char* name);
// The descendants only; prefixMode compares the first strlen(name) characters;
// with unique a second match gives null.
dwNode* dwNodeFindSubNodeEx(dwNode* node, const char* name, int prefixMode, int unique);
// 1 when the predicate returned 1 for the node or a descendant (children last to first).
int dwNodeWalk(dwNode* node, int (*predicate)(dwNode*));
int dwNodeHasFacadeModel(dwNode* node);
int dwNodeLoadTextures(dwNode* node);
int dwNodeSetLighting(dwNode* node, int on);

// ---------------------------------------------------------------------------
// Scene file (cls_qbd): the texture directory, the materials, the models and
// the node pool with every node's class data, by convention "draxil.qbd".

// 0, or -1 (with its message) when the file cannot be written.
int dClsWriteQbdFile(const char* path);
// Replaces the scene by the file's: 0, or -1 with its message and the scene
// left as it was when the file is damaged, truncated or inconsistent.
int dClsReadQbdFile(const char* path);
// Reads the node's model (and with `recursive` its children's) again from the
// last scene file written or read: 0 done, 1 not possible.
int dClsReloadNodeModel(dwNode* node, int recursive);
void dClsClearQbdFileName();
const char* dClsQbdFileName();   // null when none is remembered
int dClsNodeToIndex(const dwNode* node);          // -1 for null
int dClsNodeToIndexChecked(const dwNode* node);   // -1 unless read from a scene file with data
dwNode* dClsIndexToNode(int index);               // null outside the pool
// One node's class record and links at the file position: 0 nothing written, 1 written, -1 error.
int dClsWriteNode(dwNode* node, FILE* file);
int dclsWriteNodes(FILE* file);

// ---------------------------------------------------------------------------
// Node lists (List).

enum : int {
  DW_LIST_ACTION_FIRST = 0,
  DW_LIST_ACTION_LAST = 5,
  DW_LIST_ALL = 6,
  DW_LIST_UPDATE = 7,
  DW_LIST_CAMERA = 8,
  DW_LIST_LIGHT = 9,
  DW_LIST_SOUND = 10,
  DW_LIST_SEQUENCE = 11,
  DW_LIST_ANIMATE = 12,
  DW_LIST_WORLD = 13,
  DW_LIST_WINDOW = 14,
  DW_LIST_DISPLAY = 15,
  DW_LIST_COUNT = 16,
};

struct dwListCell {
  dwNode* node;
  dwListCell* prev;
  dwListCell* next;
  int deleted;       // marked: skipped by walks, unlinked at the list's next purge
  int list;          // the list the cell belongs to
  int pendingSlot;   // position among the list's marked cells, -1 when not marked
};

int dwListPurge();
int dwListPurgeNonAction();
int dclsListRunCallbacks(dwListCell* cell);

// The per-frame pass of the in-flight frame: the six action lists in order,
// each non-empty one followed by a drain of the update queue, then one scene
// step (dwNodeUpdateAll).
int dwNodeRunActionCallbacks();
int dwNodeUpdateAll();
int dwNodeUpdateQueued();

int dwListCount(int list);
dwListCell* dwListHead(int list);
int dwListPrint(int list);
dwNode* dwListFindNode(int list, const char* name);
int dwListDeleteNodes(int list);

// Iterators over one list: a call with a key starts a search and returns null;
// each later call with a null key returns the next match, null at the end.
dwNode* dwListFindByPrefix(const char* prefix, int list);
dwNode* dwListFindByName(const char* name, int list);
dwNode* dwListFindByPattern(const char* pattern, int list);   // '*' matches one digit

void dwListCellStats(int* inUse, int* highWater);
int dwListWalkSafe();   // 0 while a list walk runs callbacks

// ---------------------------------------------------------------------------
// Node update, bounds and transforms (cls_util).

int dwNodeUpdate(dwNode* node);
int dwNodeGetBBox(const dwNode* node, float out[6]);
int dwNodeGetBBoxCorners(const dwNode* node, qVec3 out[8]);
int dwNodeGetBBoxCornersWorld(const dwNode* node, qVec3 out[8]);
int dwNodeBuildNodeToAncestorMatrix(dwNode* node, int mode);
int dwNodeGetWorldPosition(dwNode* node, qVec3* out);
int dwNodeGetWorldBBoxCentre(dwNode* node, qVec3* out);
int dwNodeGetWorldRotation(dwNode* node, qEuler* out);
int dwNodeLocalToWorld(dwNode* node, qVec3* point);
int dwNodeGetWorldPointAndAngles(dwNode* node, qVec3* point, qEuler* angles);

// The eight corners of a box in the scene graph's corner order: with (x0,y0,z0)
// the minimum and (x1,y1,z1) the maximum, (x0,y0,z1) (x1,y0,z1) (x1,y0,z0)
// (x0,y0,z0), then the same at y1.
void dwBoxCorners(const float box[6], qVec3 out[8]);
void dwBoxCentre(const float box[6], qVec3* out);
// Radius: the approximate square root of the squared half extents.
void dwBoxToSphere(const float box[6], qVec3* centre, float* radius);
void dwCornersToSphere(const qVec3 corners[8], qVec3* centre, float* radius);


// ---------------------------------------------------------------------------
// Camera (class 1): the record and the transform operations.

namespace dwCameraFlag {
constexpr uint32_t sound_listener = 0x1;
constexpr uint32_t matrix_mode = 0x2;   // the local matrix is set directly
constexpr uint32_t transform_dirty = 0x4;
}  // namespace dwCameraFlag

// The 488-byte camera record of the scene file, with native pointers in place
// of the four node indexes at its start.
struct dwCamera {
  dwNode* world;
  dwNode* window;
  dwNode* horizon;       // moved to the camera's position every frame
  dwNode* horizonXZ;     // moved to the camera's x and z every frame
  uint32_t flags;
  qVec3 translate;
  qEuler rotate;
  qVec3 worldPosition;
  qEuler worldAngles;
  qMtx3x4 worldMatrix;   // camera to world
  qVec3 viewVector;      // negated third row of the world matrix
  qMtx3x4 localMatrix;   // its translation is the position in matrix mode
  float nearClip, farClip;
  qVec3 nearPoint, farPoint;
  float lodMultiplier;
  float inverseLodSquare;
  float zoom[2];
  float baseFov[2];      // horizontal, vertical
  float fov[2];
  float halfFov[2];
  int32_t clipChanged;
  qVec3 footprintOrigin;
  qVec3 farCorners[4];   // camera space
  int32_t axesStale;
  qVec3 planeAxes[6];    // frustum plane normals, camera space: sides 1-4, near, far
  int32_t rotationChanged;
  qVec3 worldPlanes[6];  // the same in world space
  uint32_t reserved0;
  float inverseTangents[2];
  uint32_t reserved1;
  int32_t zoneSetOn;
  uint8_t zoneSet[4];    // SurfaceFilter form: count, then up to three zone codes
};

dwNode* dwCameraNew();
int dwCameraDelete(dwNode* camera);
int dwCameraAddChild(dwNode* camera, dwNode* child);
int dwCameraDeleteChild(dwNode* camera, dwNode* child);
int dwCameraSetActive(dwNode* camera, int on);
int dwCameraSetWorld(dwNode* camera, dwNode* world);
dwNode* dwCameraGetWorld(const dwNode* camera);
int dwCameraSetWindow(dwNode* camera, dwNode* window);
int dwCameraSetRotate(dwNode* camera, float pitch, float yaw, float roll);
int dwCameraRotateBy(dwNode* camera, float pitch, float yaw, float roll);
int dwCameraGetRotate(const dwNode* camera, float* pitch, float* yaw, float* roll);
int dwCameraSetTranslate(dwNode* camera, float x, float y, float z);
int dwCameraTranslateBy(dwNode* camera, float x, float y, float z);
int dwCameraGetTranslate(const dwNode* camera, float* x, float* y, float* z);
int dwCameraSetDirty(dwNode* camera);

// The view: clipping distances, zoom and field of view (radians), the level of
// detail, the horizon nodes that follow the camera, its zone set and its frame.
int dwCameraSetSoundListener(dwNode* camera, int on);
int dwCameraSetNearFarClip(dwNode* camera, float nearClip, float farClip);
int dwCameraGetNearFarClip(const dwNode* camera, float* nearClip, float* farClip);
// Field of view = base / zoom per axis, each at most DW_CAMERA_MAX_ZOOMED_FOV.
int dwCameraSetZoom(dwNode* camera, float zx, float zy);
int dwCameraGetZoom(const dwNode* camera, float* zx, float* zy);
// The base field of view; the zoomed one is base / zoom, not clamped here.
int dwCameraSetFOV(dwNode* camera, float horizontal, float vertical);
int dwCameraGetFOV(const dwNode* camera, float* horizontal, float* vertical);
int dwCameraSetLODMultiplier(dwNode* camera, float multiplier);
int dwCameraGetLODMultiplier(const dwNode* camera, float* multiplier);
int dwCameraSetHorizon(dwNode* camera, dwNode* node);
int dwCameraSetHorizonXZ(dwNode* camera, dwNode* node);
// A set with count 0, or with 255 among its counted codes, changes nothing.
int dwCameraSetZoneSet(dwNode* camera, const uint8_t set[4]);
// Rebuilds the camera's frame: world matrix, listener, view axes and planes,
// far corners, near and far points.
int dwCameraUpdate(dwNode* camera);

constexpr float DW_CAMERA_MAX_ZOOMED_FOV = 1.396f;

// Frame-rate-driven level of detail shared by all cameras: stepped by 0.05 a
// render toward the target frame time, kept within 0.6 .. 1.0.
void dwCameraSetDynamicLOD(int on, float framesPerSecond);
// The per-object occlusion test of the software path (on by default).
void dwCameraSetObjectHSETest(int on);
// The zone set of the last render (count byte, then up to three codes).
const uint8_t* dwGetRenderZoneSet();

// Renders one frame of the camera's world into its window. Software: span
// buffer, draw queues, flares and tint of the rasteriser; hardware: the same
// through the video driver table. 0, or 5 when the camera, its world or its
// window is missing (nothing is drawn then).
int dwCameraRenderSoftware(dwNode* camera, int withOverlay);
int dwCameraRenderHardware(dwNode* camera, int withOverlay);
// The overlay a render with withOverlay set updates between its transparent
// and its overwrite passes, with the frame time in seconds; the 2-D layer
// above registers its effects overlay here.
void dwCameraSetOverlayHook(int (*update)(float frameTime));
// The subtree that both renders draw on their own, so that nothing outside it
// can cover it (a cockpit seen from its seat): the card after the world, over
// the depths cleared in the camera's window; the software path before the
// world, with its depths lifted nearer than the near clip, so that the world
// never draws what it covers. Null for none. An inactive node is left out of
// the frame as usual.
void dwCameraSetForeground(dwNode* node);
// Draws one subtree through the camera on top of the frame already drawn: 0,
// 1 for a null camera or node, 5 when the camera lacks its world or window.
int dwCameraRenderNode(dwNode* camera, dwNode* node, int hardware);

// ---------------------------------------------------------------------------
// World (class 2): partition cells and fog.

namespace dwWorldDirty {
constexpr uint32_t fog_state = 0x1;
constexpr uint32_t fog_color = 0x2;
constexpr uint32_t fog_range = 0x4;
constexpr uint32_t fog_density = 0x8;
constexpr uint32_t cells = 0x10;
constexpr uint32_t fog_altitude = 0x20;
constexpr uint32_t all_fog = 0x2F;
}  // namespace dwWorldDirty

namespace dwCellFlag {
constexpr uint32_t queued = 0x1;
constexpr uint32_t sphere_valid = 0x100;
}  // namespace dwCellFlag

enum { DW_CELL_MAX_NODES = 32767 };
enum { DW_WORLD_MAX_CELLS_PER_AXIS = 1024 };

// The 64-byte partition cell of the scene file (native pointer for its nodes).
struct dwPartitionCell {
  uint32_t flags;
  uint32_t visibilityMask;
  float cornerX, cornerZ;
  float box[6];          // x and z span the cell, y spans its nodes
  qVec3 sphereCentre;
  float sphereRadius;
  uint8_t reserved;
  uint8_t decFeatureCount;
  int16_t nodeCount;
  dwNode** nodes;
};

// The 172-byte world record of the scene file (native pointers).
struct dwWorld {
  uint32_t environmentDirty;
  int32_t changedCellCount;
  int32_t changedCellCapacity;
  dwPartitionCell** changedCells;
  int32_t fogState;      // 0 off, 1 linear, other values exponential
  float fogColor[3];
  float fogNear, fogFar;
  float fogAltitudeLower, fogAltitudeUpper;
  float fogDensity;
  float originX, originZ;
  float extentX, extentZ;   // the z extent is negative: rows run towards smaller z
  float maxX, maxZ;
  uint8_t maxDecFeatures;
  uint8_t spare[3];
  int32_t virtualPartition;
  float cellSizeX, cellSizeZ;
  float halfCellX, halfCellZ;
  float inverseCellX, inverseCellZ;
  float negHalfDiagonal;
  float toleranceX, toleranceZ;
  int32_t columns, rows;
  dwPartitionCell** rowArray;
  float unused[3];
  int32_t lightCount;
  dwNode** lightNodes;
  void** lightRecords;
  int32_t soundCount;
  dwNode** soundNodes;
  void** soundRecords;
  int32_t externalGrid;    // the row storage is not freed with the grid
};

// The DWWorld save chunk: 36 bytes, little-endian.
enum { DW_WORLD_SAVE_CHUNK_SIZE = 36 };

dwNode* dwWorldNew();
int dwWorldDelete(dwNode* world);
int dwWorldSetOrigin(dwNode* world, float x, float z);
int dwWorldGetOrigin(const dwNode* world, float* x, float* z);
int dwWorldSetExtents(dwNode* world, float ex, float ez);
int dwWorldGetExtents(const dwNode* world, float* ex, float* ez);
// Builds the grid. Refused (1, nothing changed) for a zero or non-finite size,
// for sizes that give no cells or more than DW_WORLD_MAX_CELLS_PER_AXIS on an
// axis, and while the current grid holds nodes.
int dwWorldSetPartition(dwNode* world, float sx, float sz);
int dwWorldSetPartitionInclusionTolerance(dwNode* world, float tx, float tz);
int dwWorldSetPartitionMaxDECFeatureCount(dwNode* world, int n);
int dwWorldSetVirtualPartition(dwNode* world, int on);
int dwWorldSetFogState(dwNode* world, int state);
int dwWorldSetFogColor(dwNode* world, float r, float g, float b);
int dwWorldSetFogRange(dwNode* world, float fogNear, float fogFar);
int dwWorldSetFogAltitude(dwNode* world, float upper, float lower);
int dwWorldSetFogDensity(dwNode* world, float density);
int dwWorldGetFogState(const dwNode* world, int* state);
int dwWorldGetFogColor(const dwNode* world, float* r, float* g, float* b);
int dwWorldGetFogRange(const dwNode* world, float* fogNear, float* fogFar);
int dwWorldGetFogAltitude(const dwNode* world, float* upper, float* lower);
int dwWorldGetFogDensity(const dwNode* world, float* density);
dwPartitionCell* dwWorldGetCell(const dwNode* world, int column, int row);
int dwWorldAddChild(dwNode* world, dwNode* node);
int dwWorldDeleteChild(dwNode* world, dwNode* node);


// ---------------------------------------------------------------------------
// Window (class 3) and clear polygons.

enum { DW_CLEAR_POLYGONS = 4, DW_CLEAR_POLYGON_VERTICES = 4 };
constexpr uint32_t DW_CLEAR_POLYGON_ON = 0x80000000u;   // also "has a vertex" in a count word
constexpr float DW_CLEAR_POLYGON_DEPTH = 100.0f;

struct dwClearPolygon {
  qVec3 vertices[DW_CLEAR_POLYGON_VERTICES];
  uint32_t countWord;   // bits 0-30 vertex count, bit 31 once it has a vertex
};
static_assert(sizeof(dwClearPolygon) == 52, "clear polygon record is 52 bytes");

// The 248-byte window record (native pointer for the render buffer).
struct dwWindow {
  int32_t originX, originY;
  int32_t width, height;
  dwClearPolygon clearPolygons[DW_CLEAR_POLYGONS];
  uint32_t clearPolygonWord;   // bits 0-30 closed polygons, bit 31 clear polygons on
  int32_t bufferId;
  void* buffer;
  int32_t bufferWidth, bufferHeight, bufferBits;
};

dwNode* dwWindowNew();
int dwWindowDeleteChild(dwNode* window, dwNode* child);
int dwWindowSetResolution(dwNode* window, int width, int height);
int dwWindowGetResolution(const dwNode* window, int* width, int* height);
int dwWindowSetOrigin(dwNode* window, int x, int y);
int dwWindowGetOrigin(const dwNode* window, int* x, int* y);
int dwWindowSetBuffer(dwNode* window, int id);
int dwWindowSetClearPolygon(dwNode* window, int on);
int dwWindowAddClearPolygonVertex(dwNode* window, const qVec3* point);
// The index of the polygon closed, or 1 (with a message) when four are closed.
int dwWindowCloseClearPolygon(dwNode* window);

// ---------------------------------------------------------------------------
// Object3d (class 5).

namespace dwObjFlag {
constexpr uint32_t changed = 0x1;
constexpr uint32_t opacity_on = 0x2;
constexpr uint32_t tint_on = 0x4;
constexpr uint32_t identity = 0x8;
constexpr uint32_t explicit_matrix = 0x10;
constexpr uint32_t world_cache_stale = 0x20;
}  // namespace dwObjFlag

struct dwObject3D {
  uint32_t flags;
  float opacity;
  float tint[3];
  float tintLevel;
  qEuler rotate;
  qVec3 scale;
  qMtx3x4 matrix;        // local matrix; its translation is the node's position
  qMtx3x4 worldCache;    // cached world matrix of a single-path node
};
static_assert(sizeof(dwObject3D) == 144, "object3d record is 144 bytes");

dwNode* dwObject3DNew();
int dwObject3DResetTransform(dwNode* node);
int dwObject3DAddChild(dwNode* node, dwNode* child);
int dwObject3DDeleteChild(dwNode* node, dwNode* child);
int dwObject3DSetTintIsSet(dwNode* node, int on);
int dwObject3DSetTint(dwNode* node, const float* colour, float level);
int dwObject3DSetOpacity(dwNode* node, float opacity);
int dwObject3DGetOpacity(const dwNode* node, float* opacity);
int dwObject3DSetOpacityIsSet(dwNode* node, int on);
int dwObject3DScale(dwNode* node, float x, float y, float z);
int dwObject3DGetScale(const dwNode* node, float* x, float* y, float* z);
int dwObject3DRotate(dwNode* node, float pitch, float yaw, float roll);
int dwObject3DGetRotate(const dwNode* node, float* pitch, float* yaw, float* roll);
int dwObject3DRotateBy(dwNode* node, float pitch, float yaw, float roll);
int dwObject3DTranslate(dwNode* node, float x, float y, float z);
int dwObject3DGetTranslate(const dwNode* node, float* x, float* y, float* z);
int dwObject3DTranslateBy(dwNode* node, float x, float y, float z);
int dwObject3DSetMatrix(dwNode* node, const qMtx3x4* matrix);
qMtx3x4* dwObject3DGetMatrix(dwNode* node);

// ---------------------------------------------------------------------------
// Display (class 4).

struct dwDisplay {
  int32_t originX, originY;
  int32_t width, height;
  float clearColor[3];
};
static_assert(sizeof(dwDisplay) == 28, "display record is 28 bytes");

dwNode* dwDisplayNew();
int dwDisplayDeleteChild(dwNode* node, dwNode* child);
int dwDisplaySetResolution(dwNode* node, int width, int height);
int dwDisplaySetOrigin(dwNode* node, int x, int y);
int dwDisplaySetClearColor(dwNode* node, float r, float g, float b);

// ---------------------------------------------------------------------------
// Switch (class 11) and LOD (class 6).

enum { DW_SWITCH_SELECTIONS = 32 };

// The current selection and a child mask per selection: child i is shown when
// bit (i mod 32) of the current selection's mask is set.
struct dwSwitch {
  int32_t selection;
  uint32_t childMasks[DW_SWITCH_SELECTIONS];
};

int dwSwitchAddChild(dwNode* node, dwNode* child);
int dwSwitchDeleteChild(dwNode* node, dwNode* child);
// 1 when the switch shows child i: bit (i mod 32) of the current selection's
// mask; a selection outside the record shows nothing.
int dwSwitchShowsChild(const dwSwitch* record, int child);

struct dwLOD {
  int32_t ownDistance;         // 1: measures its own distance to the camera
  float nearSquared;
  float farDistance;
  float farSquared;
  float scaleRampLength[3];
  float scaleRampOn[3];        // above 0.01 is on
  float scaleAtFar[3];
  float fadeInLength;
  float fadeInOn;
  float fadeOutLength;
  float fadeOutOn;
  int32_t uniformScale;
  int32_t childrenFade;
  float childrenFadeSquared;
};
static_assert(sizeof(dwLOD) == 80, "LOD record is 80 bytes");

dwNode* dwLODNew();
int dwLODAddChild(dwNode* node, dwNode* child);
int dwLODDeleteChild(dwNode* node, dwNode* child);
int dwLODSetOwnDistance(dwNode* node, int on);
int dwLODSetFade(dwNode* node, int on, float distance);
// 1 when a squared camera distance lies in the band: near² <= d < far².
int dwLODInBand(const dwLOD* record, float distanceSquared);

// ---------------------------------------------------------------------------
// Light (class 9): the record that the model system's lighting reads. Colours
// are 0..1 per channel, as the render module's light colour table takes them.

// The 228-byte light record of the scene file (native pointer for its worlds).
struct dwLight {
  int32_t changed;
  int32_t enabled;             // 0 leaves the light out of node lighting
  qEuler orientation;
  qVec3 translate;
  qEuler worldOrientation;     // directional and directed lights
  qVec3 worldPosition;
  uint8_t unused0[48];
  qVec3 pointPosition;         // point sources: the world position
  uint8_t unused1[12];
  qVec3 viewPosition;          // point sources, in view space
  qVec3 worldDirection;
  qVec3 viewDirection;         // negated: towards the light, in view space
  float diffuse;
  float ambient;
  float color[3];
  int32_t directional;         // a spot: the cone term replaces the cosine
  int32_t directedSource;      // the sun kind
  int32_t pointSource;
  int32_t saturated;
  int32_t ranged;              // 0: full strength at any distance
  float range1, range2;        // range1 the smaller
  float range2Squared;
  float inverseRange;          // 1 / (range2 - range1)
  int32_t worldCount;
  dwNode** worlds;
};
static_assert(offsetof(dwLight, diffuse) == 164 && offsetof(dwLight, worldCount) == 220,
              "light record fields sit where the scene file has them");

dwNode* dwLightNew();
// 1 while attached to worlds; else frees the node.
int dwLightDelete(dwNode* light);
int dwLightDeleteChild(dwNode* light, dwNode* child);
int dwLightSetAmbient(dwNode* light, float value);
int dwLightSetDiffuse(dwNode* light, float value);
int dwLightSetDirectional(dwNode* light, int value);
int dwLightSetSaturated(dwNode* light, int value);
int dwLightSetDirectedSource(dwNode* light);
int dwLightSetPointSource(dwNode* light);
// The smaller value becomes range 1; equal values give range 2 = range 1 + 10.
int dwLightSetRanges(dwNode* light, float a, float b);
int dwLightGetRanges(const dwNode* light, float* range1, float* range2);
int dwLightSetTranslate(dwNode* light, float x, float y, float z);
int dwLightSetOrientation(dwNode* light, float pitch, float yaw, float roll);
int dwLightSetColor(dwNode* light, float r, float g, float b);
int dwLightGetColor(const dwNode* light, float* r, float* g, float* b);
// Per render of a camera: world placement, and the view-space position or direction.
int dclsLightUpdate(dwNode* light);

// ---------------------------------------------------------------------------
// Sound (class 10): a sample that plays from a place in the scene while the
// node is attached to a world.

struct qSndEntry;
struct qSndVoice;

namespace dwSoundFlag {
constexpr uint32_t changed = 0x1;
constexpr uint32_t position_set = 0x2;
constexpr uint32_t positional = 0x4;
constexpr uint32_t voice_reserved = 0x8;
}  // namespace dwSoundFlag

enum { DW_SOUND_NAME_SIZE = 36 };

struct dwSound {
  qSndEntry* sample;
  qSndVoice* voice;
  char sampleName[DW_SOUND_NAME_SIZE];
  uint32_t flags;
  qVec3 positionOffset;   // in the node's frame
  qVec3 worldPosition;
  int32_t rangeKind;      // a range block kept for the scene file
  float rangeValues[4];
  int32_t worldCount;
  dwNode** worlds;
};

dwNode* dwSoundNew();
// 1 while attached to worlds; else stops its voice and frees the node.
int dwSoundDelete(dwNode* sound);
int dwSoundDeleteChild(dwNode* sound, dwNode* child);
int dwSoundSetSample(dwNode* sound, const char* name);
// 0 stops a playing voice and switches the node off; 1 switches it on.
int dwSoundSetActive(dwNode* sound, int on);
int dwSoundSetPosition(dwNode* sound, float x, float y, float z);
int dwSoundGetPosition(const dwNode* sound, float* x, float* y, float* z);
// Per render of a camera of a world it is attached to: starts or moves its voice.
int dclsSoundUpdate(dwNode* sound);

// ---------------------------------------------------------------------------
// Sequence (class 7): shows one child at a time, stepping on a timetable.

struct dwSequenceStep {
  dwNode* child;
  float time;   // seconds shown
};

struct dwSequence {
  int32_t active;
  int32_t repeat;
  int32_t loop;
  int32_t pause;
  int32_t direction;   // +1 or -1
  int32_t current;
  float elapsed;
  int32_t childCount;
  dwSequenceStep* steps;
};

dwNode* dwSequenceNew();
// Links the child and inserts its step at index (0 .. child count).
int dwSequenceAddChild(dwNode* sequence, dwNode* child, int index, float time);
int dwSequenceDeleteChild(dwNode* sequence, dwNode* child);
int dwSequenceSetActive(dwNode* sequence, int on);
int dwSequenceSetRepeat(dwNode* sequence, int on);
int dwSequenceSetLoop(dwNode* sequence, int on);
int dwSequenceSetPause(dwNode* sequence, int on);
int dclsSequenceStep(dwNode* sequence);

// ---------------------------------------------------------------------------
// Animate (class 8): a node driven by a keyframe track.

namespace dwAnimateFlag {
constexpr uint32_t running = 0x4;
}

struct dwAnimateKey {
  qVec3 position;
  qVec3 rotation;
  qVec3 scale;
};

struct dwAnimate {
  int32_t changed;
  uint32_t flags;
  qMtx3x4 matrix;          // the transform of the current time
  dwAnimateKey* keys;      // owned
  qVec3 position, rotation, scale;
  qVec3 positionFactor, rotationFactor, scaleFactor;
  float duration;
  float time;
  float loopStart, loopEnd;
  int32_t state;           // 2 finished
  int32_t keyCount;
  int32_t loop;            // -1 no loop
};

// Nothing in the scene makes animate nodes but the callers that drive them:
// a node of class 8 with an empty track (multipliers 1, no loop).
dwNode* dwAnimateNew();
// Takes a copy of the keys; duration in seconds.
int dwAnimateSetTrack(dwNode* animate, const dwAnimateKey* keys, int count, float duration);
int dwAnimateDelete(dwNode* animate);
int dwAnimateAddChild(dwNode* animate, dwNode* child);
int dwAnimateDeleteChild(dwNode* animate, dwNode* child);
int dclsAnimateStep(dwNode* animate);

// ---------------------------------------------------------------------------
// Lights and sounds acting in a world: 0, or 5 with a trace when a link is missing.
int dwWorldAddLight(dwNode* world, dwNode* light);
int dwWorldDeleteLight(dwNode* world, dwNode* light);
int dwWorldAddSound(dwNode* world, dwNode* sound);
int dwWorldDeleteSound(dwNode* world, dwNode* sound);
int dclsWorldUpdateLights(dwNode* world);
int dclsWorldUpdateSounds(dwNode* world);

// ---------------------------------------------------------------------------
// Scene queries (cls_di): what a vertical probe or a segment meets in a world.

struct Material;

enum { DW_DI_MAX_HITS = 32 };

struct dClsDIHit {
  qVec3 normal;            // world surface normal
  qVec3 point;             // world hit point
  uint32_t surface;        // the polygon's surface record, count in the low byte
  float distanceSquared;   // proximity hits only
  Material* material;      // polygon hit, null for box faces
  dwNode* node;
};

struct dClsDIResult {
  int32_t count;
  dClsDIHit hits[DW_DI_MAX_HITS];
};

// Segment queries stop descending once the result has a hit.
void dClsDISetFirstHitOnly(int on);
// The next segment query skips nodes with any of these flags; cleared when it ends.
void dClsDISetExcludeFlags(uint32_t flags);
// 0 when something was hit, 1 when nothing, 5 for a null world or class record.
int dClsDIIntersectSegment(dwNode* world, dClsDIResult* result, const qVec3* from, const qVec3* to);
// 0 when a surface at or below the point was hit, 1 when nothing.
int dClsDIAltitude(dwNode* world, dClsDIResult* result, const qVec3* point);
// 0; count 0 (the first hit's surface an empty zone set) or 1 with the hit
// chosen as the ground under the point.
int dClsDIGroundHeight(dwNode* world, const qVec3* point, dClsDIResult* result);
// 1 when nothing was hit; else 0 with the hits kept and the count holding the
// index of the hit nearest to from (the earlier one on ties).
int dClsDIIntersectSegmentNearest(dwNode* world, const qVec3* from, const qVec3* to, dClsDIResult* result);
// Segment i runs from points[2i] to points[2i+1]; one result per segment; at
// most 24 points (12 segments).
void dClsDIIntersectSegments(dwNode* world, const qVec3* points, int count, dClsDIResult* results);
// The surfaces at or below height under each point (x, z); one result per
// point, up to 32 hits each; at most 24 points. Points outside the grid of a
// world without virtual partitions are tested nowhere. 0, or 5/3 for a bad world.
int dClsDIAltitudeMulti(dwNode* world, const qVec3* points, int count, float height, dClsDIResult* results);
// The proximity nodes near a point: in distance mode those whose bounding
// sphere lies within radius (squared distance in the hit), otherwise every
// proximity node of the cells the radius spans; a name prefix filters whole
// subtrees; with a sight-line world, los_required nodes must be in sight.
// 0 when something was found, 1 when nothing, 5 for a null world.
int dClsDIProximity(dwNode* world, const qVec3* point, const char* prefix, float radius, int distanceMode,
                    dwNode* sightWorld, dClsDIResult* result);

// Polygon models, materials, lights and the per-node pipeline.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "qMath.h"

struct Model3D;

int dModInit();
int dModTerm();
int dModArraysAlloc();

// ---------------------------------------------------------------------------
// Fog settings (dmod_init): the fog the pipeline applies, pushed by the scene
// graph's world environment. Start values are set by dModInit.

struct dModFogSettings {
  int enabled;
  int linear;             // 1 linear, 0 exponential
  float colour[3];        // 0..1
  float fogNear, fogFar;
  float inverseRange;     // 1 / (far - near)
  float altitudeHigh, altitudeLow;
  float inverseAltitude;  // 1 / (high - low)
  float density;
  float appliedColour[3]; // the colour last applied by dModApplyFogColor
};

void dModSetFogEnabled(int on);
int dModFogEnabled();
void dModSetFogLinear(int on);
void dModSetFogNear(float d);
float dModGetFogNear();
void dModSetFogFar(float d);
void dModSetFogAltitudeHigh(float h);
void dModSetFogAltitudeLow(float h);
void dModSetFogDensity(float d);
void dModSetFogColor(float r, float g, float b);
// Clamps the colour to 0..1 and makes it the applied colour when a component
// moved by 0.01 or more; 1 when it did.
int dModApplyFogColor();
const dModFogSettings* dModGetFogSettings();

// ---------------------------------------------------------------------------
// The one fatal stop of the fixed tables (models, materials, scene nodes):
// the box "This program must Abort." with the text, "ABORT.  Shutting down..."
// on standard output and standard error, video closed, process ended.
[[noreturn]] void dModFatalAbort(const char* text);

// Tests watch the fatal stop through a hook called with the text just before
// the process ends; a hook that throws keeps the process alive.
using dModAbortHook = void (*)(const char* text);
void dModSetAbortHook(dModAbortHook hook);

// ---------------------------------------------------------------------------
// Module settings read by the pipeline, the lights and the construction (the
// fog has its own record above). One instance, main thread only; set by
// dModInit and changed through the setters below.

struct dModSettings {
  float smallPolyLimit[2];      // 2 x and 20 x the reject area
  int vertexShading;
  int paletteShading;           // set by mode in dModArraysAlloc
  int lightsOn;
  int lightCount;
  int overwrite;
  float opacity;
  int tintOn;
  float tintColor[3];
  float tintAmount;
  float priorityFactor;
  float depthLift;              // added to the software path's inverse depths
  float bfeTolerance;
  double coplanarTolerance;
  double colinearTolerance;
  float vertexMergeDistance;
  float texturesPerMeter[2];
  float textureBase[2];
  const int32_t* gfxFlags;      // live GfxFlags_HW / GfxFlags_SW value; all bits when missing
};
extern dModSettings g_dMod;

void dModSetSmallPolygonReject(float area);
void dModSetBFETolerance(float t);
float dModGetBFETolerance();
void dModSetPaletteShading(int on);     // ignored in hardware mode
void dModSetVertexShading(int on);
void dModSetInverseZTolerance(float f);
void dModSetCoplanarTolerance(double t);
void dModSetColinearTolerance(double t);
float dModGetVertexMergeTolerance();
void dModSetVertexMergeTolerance(float d);
void dModSetTexturesPerMeter(float u, float v);
void dModSetTextureBase(float u, float v);
void dModSetTint(const float* rgb, float amount);   // rgb 0..1, or null to keep the colour
void dModSetOpacity(float o);
void dModSetOverwrite(int on);
// Software polygons drawn while it is set stand that much nearer in the span
// buffer than their place: a foreground over the world. 0 for none.
void dModSetDepthLift(float lift);

// ---------------------------------------------------------------------------
// Materials. The records are native; the scene file's fixed 44- and 28-byte
// layouts are written and read field by field, with the texture as an index.

struct TextureDirEntry;

enum : uint16_t {
  MATL_ALPHA_MASK = 0x00FF,   // 255 = opaque
  MATL_TEXTURED = 0x0100,
  MATL_WRITABLE = 0x0200,     // receives write textures
  MATL_CYCLED = 0x0400,       // a MaterialCycle is present
  MATL_PURGE_MARK = 0x0800,
  MATL_PURGE_BITS = 0xF800,   // cleared by every purge
};

enum {
  MATL_FILE_SIZE = 44,
  MATL_CYCLE_FILE_SIZE = 28,
  MATL_ARRAY_DEFAULT = 2500,
  MATL_ARRAY_MAX = 32767,     // the chain links are 16-bit
  SOIL_SLOTS = 100,
  SOIL_BUILTIN = 6,           // default, water, seafloor, quicksand, lava, fire
};

struct MaterialCycle {
  int32_t looping;            // nonzero wraps around; 0 stops on the last frame
  uint32_t stamp;             // frame counter at the last advance
  float position;             // in frames
  float speed;                // frames per second
  int32_t capacity;           // frame slots
  int32_t added;              // frames added so far
  TextureDirEntry** slots;    // capacity entries
};

struct Material {
  uint16_t flags;             // MATL_* bits, alpha in the low byte
  uint16_t screenColor;       // the RGB packed to a screen pixel
  float red, green, blue;     // 0..255
  TextureDirEntry* texture;
  int32_t content0;
  float content1, content2;
  int32_t soil;               // index into the soil table
  MaterialCycle* cycle;
  int16_t prev, next;         // links of the chain the record is on
};

// Table life.
int dModMaterialAlloc();
void dModMaterialTerm();
int dModSetMaterialArraySize(int n);   // 1 stored, 0 refused (reported)
int dModMaterialsUsed();
int dModMaterialArraySize();
int dModMaterialIndex(const Material* m);
Material* dModMaterialAt(int index);
Material* dModMaterialDefault();       // the static record outside the table

// Templates and sharing.
void dModMaterialDefaults(Material* m);
Material* dModMaterialFindOrAdd(Material* tmpl);
// 0 when equal. A soil of 0 on one side takes the other's soil (the compare writes it).
int dModMaterialEqual(Material* a, Material* b);
Material* dModMaterialNew(const Material* tmpl);
void dModMaterialFree(Material* m);
// A template outside the table frees its own texture cycle: the table's
// records take copies of it.
void dModMaterialFreeTemplateCycle(Material* tmpl);
void dModMaterialFreeAll();
int dModMaterialPurge();
Material* dModMaterialFindByTexture(const TextureDirEntry* entry);
int dModMaterialIsSpecial(const Material* m);
void dModMaterialReleaseTextures(Material* m);
void dModMaterialSetSoil(Material* m, int soil);

// Texture cycles.
int dModSetCycleFrames(Material* m, int n);
int dModCycleAddFrame(Material* m, TextureDirEntry* entry);
int SetCycleTextureLoop(Material* m, int flag);
int SetCycleTextureSpeed(Material* m, float framesPerSecond);
void dModCycleAdvance(Material* m);

// Soils.
int dModSoilFind(const char* name);
const char* dModSoilName(int index);   // null outside the table
int dModSoilCount();
int dModSoilsLoad(const char* fileName);  // names added, -1 when the file cannot be read
void dModSoilNamesReset();

// Scene-file section: the array size; 0 on a write failure, -1 on a read
// failure (the table is then unchanged).
int dModMaterialWrite(FILE* file);
int dModMaterialRead(FILE* file);
// Checks a material section against a texture directory of textureCount
// entries without changing the table: its array size or -1. kinds receives,
// per record, -1 free, 0 plain, 1 textured.
int dModMaterialCheck(FILE* file, int textureCount, std::vector<int8_t>* kinds);

// The file records; `texture` and `cyclePresent` stand for the pointer slots.
void dModMaterialEncode(const Material* m, int32_t texture, uint8_t out[MATL_FILE_SIZE]);
void dModMaterialDecode(const uint8_t in[MATL_FILE_SIZE], Material* m, int32_t* texture,
                        int32_t* cyclePresent);
void dModCycleEncode(const MaterialCycle* c, uint8_t out[MATL_CYCLE_FILE_SIZE]);
void dModCycleDecode(const uint8_t in[MATL_CYCLE_FILE_SIZE], MaterialCycle* c);

// ---------------------------------------------------------------------------
// Model3D records.

enum {
  M3D_TYPE_POLYGONS = 0,
  M3D_TYPE_FACADE = 1,
  M3D_TYPE_POINTS = 2,
};

enum : uint32_t {
  M3D_LIT = 0x01,
  M3D_FOG = 0x02,
  M3D_CHANGES = 0x04,
  M3D_MORPH = 0x08,
  M3D_FACADE_ALL_AXES = 0x10,
  M3D_SCROLL = 0x20,
  M3D_COPIED_FLAGS = 0x3F,
};

enum : uint32_t {
  M3D_POLY_COUNT_MASK = 0x00FF,
  M3D_POLY_BACK_FACE = 0x0100,
  M3D_POLY_HAS_NORMALS = 0x0200,
};

enum {
  M3D_ARRAY_DEFAULT = 1750,
  M3D_FILE_SIZE = 88,
  M3D_POLYGON_FILE_SIZE = 28,
  M3D_LIGHT_FILE_SIZE = 76,
  M3D_MAX_POLY_VERTS = 64,     // polygons of 58 or more vertices are refused
  M3D_SPLIT_VERTS = 48,        // larger ones are split into fans
  M3D_MAX_LIST = 1024,         // vertices and normals: more than 921 are refused
  M3D_ARRAY_MAX = 1 << 20,     // model records a scene file may hold
};

struct Model3DPolygon {
  uint32_t info;               // vertex count and M3D_POLY_* bits
  int32_t priority;
  int32_t* vertices;           // indices into the model's vertices
  int32_t* normals;            // with M3D_POLY_HAS_NORMALS
  float* uvs;                  // (u, v) per vertex, textured materials only
  Material* material;
  uint8_t surface[4];          // count, then up to three codes (0xFF none)
};

// The glow parameters of a point light, handed to the glow module.
struct Model3DGlow {
  float fadeDistance;
  float maxDistance;
  float fadeRate;
  int32_t lensFlare;
  int32_t reserved;
  float flareFullSize;
  float flareRange;
};

struct Model3DPointLight {
  int32_t kind;                // 0 two-colour blinker, 1 running light
  int32_t timed;
  float period;
  int32_t count;               // positions
  float timer;
  uint16_t current;
  uint16_t altColor;
  int16_t priority;
  float red, green, blue;      // 0..255
  uint16_t packedColor;
  qVec3* positions;
  Model3DGlow glow;
};

struct Model3D {
  int32_t renderType;
  uint32_t flags;
  int32_t refCount;
  int32_t polygonCount;
  int32_t vertexCount;
  int32_t normalCount;
  int32_t morphCount;
  int32_t lightCount;
  float morphWeight;
  float scrollU, scrollV;
  uint32_t scrollFrame;
  Model3DPolygon* polygons;
  qVec3* vertices;
  qVec3* normals;
  Model3DPointLight* lights;
  qVec3* morphOffsets;         // one per vertex when present
  qVec3 centre;
  float radius;
  int32_t link;                // free: next free record; in use: body offset in the scene file
};

// Table (allocated by dModArraysAlloc).
int dModSetModel3DArraySize(int n);  // 1 stored, 0 refused (reported)
int dModModel3DArraySize();
int dModModelsUsed();
int dModModelIndex(const Model3D* m);
Model3D* dModModelAt(int index);
int dModModelIsEmpty(const Model3D* m);

Model3D* dModModelNew();
int dModModelFree(Model3D* m);
int dModModelFreeBody(Model3D* m);
int dModModelFreeAll();
int dModModelPurge();
int dModPurge(int models, int materials);
int dModModelAddRef(Model3D* m);
int dModModelRelease(Model3D* m);
Model3D* dModModelClone(const Model3D* source, int privateMaterials, int onlyAnimated);
Model3D* dModModelCopy(const Model3D* source, int privateMaterials);
void dModModelSetType(Model3D* m, int type);
uint32_t dModModelSetFlag(Model3D* m, int on);
void dModModelSetFlagBit1(Model3D* m, int on);
int dModModelAnimated(const Model3D* m);
// Fills box (min x, y, z, max x, y, z), stores the bounding sphere and returns its radius.
float dModModelBounds(Model3D* m, float box[6]);

// Construction: 0 stored, 2 stored as several pieces, 1 refused.
int dModPolygonAdd(Model3D* m, int count, const qVec3* vertices, const float* uvs, int hasMorph,
                   const qVec3* morphVertices, const float* morphUvs, Material* material,
                   int priority, int showBackFace, const uint8_t* surface);
int dModPolygonInsert(Model3D* m, int count, const qVec3* vertices, const qVec3* normals,
                      const float* uvs, int hasMorph, const qVec3* morphVertices,
                      const float* morphUvs, Material* material, int priority, int showBackFace,
                      const uint8_t* surface);
int dModVertexAdd(Model3D* m, const qVec3* point);
int dModVertexMorphAdd(Model3D* m, const qVec3* point, const qVec3* morphTarget);
int dModNormalAdd(Model3D* m, const qVec3* normal);

// Geometry helpers of the construction.
void dModTriangleNormal(const qVec3* p0, const qVec3* p1, const qVec3* p2, qVec3* out);
void dModPolygonPlane(const qVec3* points, int count, qVec3* normal, float* d);
int dModPolygonIsPlanar(const qVec3* points, int count);

// Whole-model setters.
int dModModelSetPriority(Model3D* m, int priority);
int dModModelSetShowBackFace(Model3D* m, int on);
int dModModelSetOpacity(Model3D* m, int n);
int dModModelSetMorph(Model3D* m, float height, const int* listed, int count, int minUses);
int dModModelSetCycle(Model3D* m, int frames);
int dModModelAddCycleFrame(Model3D* m, TextureDirEntry* texture);
int dModModelSetCycleLoop(Model3D* m, int on);
int dModModelSetCycleSpeed(Model3D* m, float speed);
int dModModelSetCycleFrame(Model3D* m, int n);
int dModModelCycleRestart(Model3D* m);
int dModModelResetCycles(Model3D* m);

// Texture scroll: texture coordinates moving at constant rates (texture units
// a second), stepped once a presented frame and kept within the rasteriser's
// range by whole repeats. 1 for a null model (reported).
int dModModelSetScroll(Model3D* model, int always, float rateU, float rateV);
int dModScrollTextures(Model3D* model);   // -1 for a null model

// Write textures: three slots of small images that hits compose into the
// writable texture of the polygon they struck.
struct dClsDIHit;
void dModWriteTexturesReset();
void dModWriteTextureSetType(int slot);   // 0 to 2; other values keep the slot
void dModWriteTextureSetMap(TextureDirEntry* entry);
int dModWriteTextureEnabled();
void dModWriteTextureSetOffset(float u, float v);   // fractions of the target's size
int dModIsWriteTexture(const TextureDirEntry* entry);
void dModWriteTextureCompose(const dClsDIHit* hit);

// The model section of the scene file (dmod_qbd), at the file's position. The
// writer returns the array size (0 for an empty table or a failed write) and
// stores each body's file offset in its record's link; the readers check every
// count, index and offset before the table changes.
int dModModel3DWrite(FILE* file);
int dModModel3DRead(FILE* file);   // the array size, or -1
int dModModel3DReadHeader(FILE* file, int32_t* size, int32_t* used, int32_t* freeHead);
// One model (a new record of the table) from a section at the file's position; null when not possible.
Model3D* dModModel3DReadOne(FILE* file, int index);
int dModModel3DReadBody(FILE* file, Model3D* model);
// Reads and checks a section against the materials of a section checked
// before (dModMaterialCheck's kinds) without changing the table: its size or
// -1; inUse receives which records are in use.
int dModModel3DCheck(FILE* file, const std::vector<int8_t>& materialKinds, std::vector<uint8_t>* inUse);

// ---------------------------------------------------------------------------
// The per-node pipeline: the current camera with its viewport, frustum culling,
// the occlusion test and point projection (dmod_view); clipping of pipeline
// polygons (dmod_clip); lights and fog (dmod_light); the per-node drawing
// (dmod_draw). Module globals of the main thread; nothing here allocates.

struct dwNode;
struct dwCamera;
struct dwLight;
struct PaletteShade;

// Frustum planes and screen edges: the plane flags of dModSphereInFrustum and
// the clip flags of the clip window.
enum : uint32_t {
  CLIP_LEFT = 0x01,
  CLIP_RIGHT = 0x02,
  CLIP_TOP = 0x04,
  CLIP_BOTTOM = 0x08,
  CLIP_NEAR = 0x10,
  CLIP_FAR = 0x20,
  CLIP_SCREEN_EDGES = 0x0F,
  CLIP_DEPTH = 0x30,
  CLIP_ALL = 0x3F,
};

// The screen edges of the current viewport and the near and far distances of
// the current camera, filled by dModSetCamera. In software mode the edges lie
// half a pixel outside the viewport so that border pixels are drawn.
struct ClipWindow {
  uint32_t clipFlags;      // planes the node being drawn straddles (CLIP_*)
  float leftEdge;
  float topEdge;
  float nearZ;
  float rejectRight;
  float rejectBottom;
  float farZ;
  float rightEdge;
  float bottomEdge;
  float viewLeft, viewTop;      // the viewport rectangle for point tests
  float viewRight, viewBottom;  // right - 0.001, bottom - 0.001
  float smallPolygonLimit;      // doubled screen area below which software skips a polygon
  float secondLimit;            // twenty times the reject area; kept, not read
};
extern ClipWindow g_dModClipWindow;

// The polygon work buffers shared by the pipeline, the clippers and the
// lights. Every clipper bounds its output to these 64 vertices.
enum { POLYWORK_VERTICES = 64 };
struct PolyWork {
  qVec3 camera[POLYWORK_VERTICES];   // camera space: x right, y down, depth
  qVec3 screen[POLYWORK_VERTICES];   // x, y and w (reciprocal-depth term)
  float uv[POLYWORK_VERTICES][2];
  float shade[POLYWORK_VERTICES];    // software: vertex intensities 0..255
  float light[POLYWORK_VERTICES];    // hardware: shade values (sun darkness 0..1)
  float second[POLYWORK_VERTICES];   // hardware: coloured light 0..1
  float fog[POLYWORK_VERTICES];      // hardware: fog (or saturated light) 0..1
};
extern PolyWork g_dModPolyWork;

// Viewport and culling.
void dModSetCamera(dwCamera* camera);
dwCamera* dModCurrentCamera();
void dModCameraAxes(dwCamera* camera);
void dModCameraPlanes(dwCamera* camera);
// 0 when the sphere may be visible, else the flag of the plane that rejects it.
// Only the planes flagged on entry are tested; on return *flags holds the ones
// that the sphere straddles.
uint32_t dModSphereInFrustum(const qVec3* centre, uint32_t* flags, float radius);
// Software occlusion test on the span buffer: 1 when the world sphere may be
// visible (or is too near to judge), 0 when too small or hidden.
int dModSphereVisible(const qVec3* centre, float radius);
// World points to screen points: 0 inside the viewport, else an edge code
// (CLIP_*); the screen point is clamped into the viewport.
int dModProjectPoint(const qVec3* world, qVec3* screen);
int dModProjectPointFlags(const qVec3* world, qVec3* screen);
int dModProjectPoints(const qVec3* world, qVec3* screen, int count);  // OR of the codes, unclamped
// 1 when the screen point lies outside the viewport; else fills its depth from
// the span buffer, unprojects it into *world and returns 0.
int dModPointVisible(qVec3* screen, qVec3* world);
// Maps a 2-D point through the secondary window (zero unless filled); 1 unless
// the point lies beyond one of that window's flagged edges.
int dModMapToViewport(float* point);
void dModGetViewport(float* left, float* top, float* nearZ, float* rejectRight,
                     float* rejectBottom, float* farZ);

// Clippers: each works in place on the work buffers, carrying the attributes
// its name says, with *count in and out; nonzero when at least 3 vertices
// remain. Output beyond POLYWORK_VERTICES is dropped.
int dModClipNearFar(const ClipWindow* w, int* count);
int dModClipNearFarUV(const ClipWindow* w, int* count);
int dModClipNearFarUVShade(const ClipWindow* w, int* count);
int dModClipNearFarLit(const ClipWindow* w, int* count);
int dModClipNearFarUVLit(const ClipWindow* w, int* count);
int dModClipScreenSW(const ClipWindow* w, int* count);
int dModClipScreenShadeSW(const ClipWindow* w, int* count);
int dModClipScreenHW(const ClipWindow* w, int* count);
int dModClipScreenUVHW(const ClipWindow* w, int* count);
int dModClipScreenLitHW(const ClipWindow* w, int* count);
int dModClipScreenUVLitHW(const ClipWindow* w, int* count);
// 0 when every screen work vertex lies beyond one flagged edge, else 1.
int dModRejectOutside(const ClipWindow* w, int count);

// Lights and fog.
enum { MAX_LIGHTS = 64 };

// Shading flags of a hardware polygon. Bit numbers (0 to 3) and values are the
// same flags: 1 the fog array carries per-vertex amounts, 2 lights apply, 4 the
// second array carries coloured light, 8 saturated light rides on the fog array.
enum : int32_t {
  SHADE_FOG = 0x1,
  SHADE_LIT = 0x2,
  SHADE_SECOND = 0x4,
  SHADE_SATURATED = 0x8,
};
// The variation word: values that differ between the vertices of a polygon.
enum : int32_t {
  SHADE_VARY_LIGHT = 0x1,
  SHADE_VARY_FOG = 0x2,
};

struct dModLightEntry {
  dwLight* light;
  dwNode* node;
  int32_t full;        // reaches the whole node unattenuated
  int32_t affects;     // reaches some of the node
  int32_t spare;
};

// The world's switched-on lights become the active list (the first 64).
void dModLightsBuild(dwNode* const* nodes, dwLight* const* lights, int count);
int dModLightCount();
int dModSunIndex();                       // -1 without a directed source
const dModLightEntry* dModLightAt(int index);
// The node intensity that dModNodeLights stored for an entry.
float dModLightNodeIntensity(int index);
// The software sun records (0 A, 1 B) handed to palette shading.
const PaletteShade* dModSunRecord(int which);
// Lights reaching a sphere in camera space; fills the node intensities.
int dModNodeLights(const qVec3* centre, float radius);
float dModLightAttenuation(const dwLight* light, float distance);
// Software flat shading of the camera-space work polygon: blends *pixel toward
// the chosen colour table; 1 when lit.
int dModShadePolygon(const qVec3* normal, int count, uint32_t* pixel, float minimum);
// Vertex shading of the work polygon. Software: *flags is the pipeline's shade
// state, *variation is 1 when the caller allows values to vary (bit 0 set on
// return when they do), shadeTarget the image's palette. Hardware: SHADE_*
// flags and SHADE_VARY_* bits; no shade target. Nonzero when lighting applies.
int dModShadeVertices(const qVec3* normal, int count, int32_t* flags, int32_t* variation,
                      const uint16_t* shadeTarget);
// Fog factor 0..1 of a camera-space sphere from its horizontal distance and altitude.
float dModFogSphere(const qVec3* centre, float radius);
// Fog of the work polygon's first vertex: 1 when its factor exceeds 0.005.
int dModFogPoint(float* factor);
// Per-vertex fog into the software intensities (x 255); 1 when any vertex is fogged.
int dModFogVerticesSW(int count, int32_t* variation);
// Per-vertex fog into the hardware fog array; SHADE_VARY_FOG when it varies.
int dModFogVerticesHW(int count, int32_t* variation);

// The per-node draw callbacks: software rasteriser and video driver slots.
// clipFlags are the planes the node's sphere straddles. Both return 0.
using dModDrawNodeFn = int (*)(dwNode* node, uint32_t clipFlags);
int dModDrawNodeSW(dwNode* node, uint32_t clipFlags);
int dModDrawNodeHW(dwNode* node, uint32_t clipFlags);
// The callback the render traversal calls: software until the model system is
// allocated in hardware mode (dModSelectDrawCallback).
extern dModDrawNodeFn g_dModDrawNode;
void dModSelectDrawCallback();
// Node-level fog and light decision for a model under the current top matrix.
int dModNodeLightColor(const Model3D* m, int* fogFlag, int* lightFlag, int* colourSet);
// One glow point at a model-space position, with a point light's record or null.
void dModDrawPoint(const qVec3* position, uint32_t colour, Model3DPointLight* light);

// Glow points leave the pipeline here (software mode, and after the driver's
// point in hardware mode): the point with its depth, the screen colour and the
// owner's glow parameters (null for points models). They go to the glow
// module (qRndrGlowAdd) unless another receiver is set; null restores it.
using dModGlowSink = void (*)(qVec3* point, uint32_t colour, const Model3DGlow* glow);
void dModSetGlowSink(dModGlowSink sink);

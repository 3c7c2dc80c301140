// Terrain features: start and stop, the crater looks and quicksand materials
// of declient.qrd, the removal of every feature, and the save chunks.
#include <cstdio>
#include <cstring>

#include "plat_time.h"
#include "qBytes.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qGeometry.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qSave.h"
#include "qUtil.h"
#include "qdec_local.h"

namespace {

// Reads the crater and quicksand settings into one shared state, hands its save and restore
// functions to the save system, and takes features out of the world again. qDecInit must run
// first: it clears the old state, sets the defaults, then lets the settings file overwrite them
// and build the looks and materials. Saving walks the list of records and turns them into
// fixed-size chunks. Restoring takes such chunks one at a time and calls the create functions with
// the decoded parameters, after a marker chunk has emptied the world.
const char kFileName[] = "declient.qrd";
// Used purely as an on/off switch: a null pointer means off. It starts non-null, so saving is on
// unless qDecEnableSave is given null before qDecInit tests it.
void* s_saveEnabled = reinterpret_cast<void*>(1);

// The material that shows a texture: the one in use, or a new textured one.
Material* MaterialForTexture(const char* name, bool* added) {
  // A setting that is absent arrives here as null and simply yields no material.
  if (!name || !*name) return nullptr;
  TextureDirEntry* entry = qImgTextureFind(name);
  if (entry) {
    // A texture can be known without a material using it yet; control then drops to the new
    // material below, and added stays untouched because no texture was registered.
    if (Material* m = dModMaterialFindByTexture(entry)) return m;
  } else {
    entry = qImgTextureAdd(name);
    if (!entry) return nullptr;
    *added = true;
  }
  Material t{};
  dModMaterialDefaults(&t);
  t.flags |= MATL_TEXTURED;
  t.texture = entry;
  return dModMaterialFindOrAdd(&t);
}

// An outline needs three points; more than a few dozen only slows every cut.
int BoundedPoints(int points) { return points < 3 ? 3 : points > 48 ? 48 : points; }

// Element i of a list (from 1) when it is a string.
const char* ItemString(const qRdrNode* list, int i) {
  // Positions count from 1, as in the reader's lists; a missing element and one of another type
  // both come back as null.
  const qRdrNode* n = qRdrListAt(list, i);
  return n && n->type == QRDR_STRING ? n->value.s : nullptr;
}

// Runs with a null crater as well, so that entry 0 of the looks exists even when the file or its
// section is missing. Values the section does not name keep what qDecResetDefaults put there.
void ReadCraterSettings(const qRdrNode* crater, bool* added) {
  qDecState& s = qDecModule();
  qDecCraterParams& d = s.craterDefaults;
  const char* defaultTexture = nullptr;
  const char* defaultAnim = nullptr;
  if (crater) {
    qRdrGetInt(crater, "POINTS", &d.points);
    qRdrGetFloat(crater, "SLOPE", &d.slope);
    qRdrGetFloat(crater, "DEPTH", &d.depth);
    qRdrGetFloat(crater, "RADIUS", &d.radius);
    defaultTexture = qRdrGetString(crater, "DEFAULT_TEXTURE");
    defaultAnim = qRdrGetString(crater, "DEFAULT_ANIM");
  }
  d.points = BoundedPoints(d.points);
  // This must be the first push: entry 0 is the default look, and the loop below reads its anim
  // from there.
  s.looks.push_back({nullptr, MaterialForTexture(defaultTexture, added), qEffAnimFind(defaultAnim)});
  const qRdrNode* pairs = crater ? qRdrFind(crater, "TEXTURE_ANIM") : nullptr;
  int n = qRdrListLen(pairs);
  // The list alternates a terrain name and an inner list of crater texture and optional anim.
  // Stopping at i < n keeps i + 1 inside the list: with 5 elements the pairs are 1-2 and 3-4, and
  // the fifth is ignored.
  for (int i = 1; i < n; i += 2) {
    const char* terrain = ItemString(pairs, i);
    const qRdrNode* inner = qRdrListAt(pairs, i + 1);
    if (!terrain || qRdrListLen(inner) < 1 || !ItemString(inner, 1)) {
      Q_TRACE("%s: skipping a malformed TEXTURE_ANIM pair", kFileName);
      continue;
    }
    // An inner list with a texture alone borrows the default anim; a second element replaces it,
    // even if that lookup finds nothing.
    qEffAnim* anim = qRdrListLen(inner) > 1 ? qEffAnimFind(ItemString(inner, 2)) : s.looks[0].anim;
    s.looks.push_back({MaterialForTexture(terrain, added), MaterialForTexture(ItemString(inner, 1), added), anim});
  }
}

void ReadQuickSandSettings(const qRdrNode* sand, bool* added) {
  qDecState& s = qDecModule();
  qDecQuickSandParams& d = s.quickSandDefaults;
  const qRdrNode* textures = qRdrFind(sand, "DEFAULT_TEXTURE");
  // Element 1 of the list is the cycle speed and the names follow, hence the minus one. A list of
  // 4 elements holds 3 names; without any list the count is taken as 1, so the materials are still
  // made.
  int names = textures ? qRdrListLen(textures) - 1 : 1;
  qRdrGetInt(sand, "POINTS", &d.points);
  qRdrGetFloat(sand, "SLOPE", &d.slope);
  qRdrGetFloat(sand, "DEPTH", &d.depth);
  qRdrGetFloat(sand, "RADIUS", &d.radius);
  d.points = BoundedPoints(d.points);
  Material surface{};
  dModMaterialDefaults(&surface);
  surface.flags |= MATL_TEXTURED;
  const char* first = names >= 1 && textures ? ItemString(textures, 2) : nullptr;
  if (names >= 2) {
    float speed = 1.0f;
    const qRdrNode* speedNode = qRdrListAt(textures, 1);
    // The speed may be written as a whole number or with a fraction; an element of another type
    // leaves it at 1.0.
    if (speedNode->type == QRDR_FLOAT) speed = speedNode->value.f;
    if (speedNode->type == QRDR_INT) speed = float(speedNode->value.i);
    dModSetCycleFrames(&surface, names);
    SetCycleTextureSpeed(&surface, speed);
    SetCycleTextureLoop(&surface, 1);
    // Name i sits at element i + 1, behind the speed.
    for (int i = 1; i <= names; ++i) {
      const char* name = ItemString(textures, i + 1);
      TextureDirEntry* entry = name ? qImgTextureFind(name) : nullptr;
      if (name && !entry) {
        entry = qImgTextureAdd(name);
        *added = entry != nullptr;
      }
      if (entry) dModCycleAddFrame(&surface, entry);
    }
  } else if (names == 1 && first && !qImgTextureFind(first)) {
    *added = qImgTextureAdd(first) != nullptr;
  }
  if (names < 1) {
    Q_TRACE("Quick sand will NOT be textured");
  } else {
    s.quickSandSurface = dModMaterialFindOrAdd(&surface);
    dModMaterialSetSoil(s.quickSandSurface, 3);
    Material bowl{};
    dModMaterialDefaults(&bowl);
    bowl.flags |= MATL_TEXTURED;
    bowl.texture = first ? qImgTextureFind(first) : nullptr;
    s.quickSandBowl = dModMaterialNew(&bowl);
    dModMaterialSetSoil(s.quickSandBowl, 0);
  }
  // The frames were collected on the local template, so its cycle is released here after
  // dModMaterialFindOrAdd has had its use of it.
  dModMaterialFreeTemplateCycle(&surface);
  s.quickSandEnabled = 1;
}

void SaveFeatures(qSaveContext* context, void*) {
  uint8_t chunk[QDEC_RECORD_SIZE] = {};
  // The value 1 at offset 48 marks this chunk as the one that empties the world in
  // qDecRestoreChunk. It goes out first so that the features written after it are made in a
  // cleared world.
  qbytes::PutU32(chunk + 48, 1);
  qSaveWriteChunk(context, "Dummy", chunk, sizeof(chunk));
  int craters = 0, sands = 0;
  char name[32];
  // The two kinds are numbered apart but keep their order in the list: crater, sand, crater become
  // Crater0, QSand0, Crater1. The buffer can be reused because both encoders zero it first, which
  // also wipes the marker.
  for (const qDecRecord& r : qDecModule().records) {
    if (r.kind == QDEC_KIND_CRATER) {
      qDecEncodeCrater(&r.crater, chunk);
      std::snprintf(name, sizeof(name), "Crater%d", craters++);
    } else {
      qDecEncodeQuickSand(&r.quickSand, chunk);
      std::snprintf(name, sizeof(name), "QSand%d", sands++);
    }
    qSaveWriteChunk(context, name, chunk, sizeof(chunk));
  }
}

void RestoreFeatures(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  if (qDecRestoreChunk(static_cast<const uint8_t*>(data), size) != 0)
    Q_TRACE("qDEClient: refused the snapshot chunk %s", chunk ? chunk : "");
}

// Together with MaterialIndexOf this carries a missing material through a save: null is written as
// -1, and a negative index reads back as null.
Material* MaterialAt(int32_t index) { return index >= 0 ? dModMaterialAt(index) : nullptr; }
int32_t MaterialIndexOf(const Material* m) { return m ? dModMaterialIndex(m) : -1; }

void PutPosition(uint8_t* p, const qVec3& v) {
  qbytes::PutF32(p, v.x);
  qbytes::PutF32(p + 4, v.y);
  qbytes::PutF32(p + 8, v.z);
}
qVec3 GetPosition(const uint8_t* p) { return {qbytes::GetF32(p), qbytes::GetF32(p + 4), qbytes::GetF32(p + 8)}; }

}  // namespace

qDecState& qDecModule() {
  static qDecState state;
  return state;
}

void qDecResetDefaults() {
  qDecState& s = qDecModule();
  s.craterDefaults = qDecCraterParams{0x100c, 7, nullptr, 0.0f, 4.0f, 20.0f, {0, 0, 0}, 0};
  s.quickSandDefaults = qDecQuickSandParams{0x1008, 7, nullptr, nullptr, 40.0f, 4.0f, 20.0f, {0, 0, 0}, 0};
}

void qDecSetWorld(dwNode* world) { qGeoSetFeatureWorld(world); }
dwNode* qDecGetWorld() { return qGeoFeatureWorld(); }
// Takes effect at the next qDecInit, the place where the switch is tested.
void qDecEnableSave(void* enable) { s_saveEnabled = enable; }

int qDecInit(dwNode* world) {
  if (!world) {
    Q_TRACE("Failed to DEClient: world node is NULL.");
    return -1;
  }
  // State left from an earlier start goes first; otherwise the looks would be appended behind the
  // old ones and entry 0 would be the old default.
  qDecShutdown();
  qDecSetWorld(world);
  qUtlSRand(platTimeSeed());
  qDecResetDefaults();
  qRdrNode* tree = qRdrLoad(kFileName);
  if (!tree) Q_TRACE("Failed to read (%s), using defaults", kFileName);
  bool added = false;
  ReadCraterSettings(tree ? qRdrFind(tree, "CRATER") : nullptr, &added);
  if (const qRdrNode* sand = tree ? qRdrFind(tree, "QUICK_SAND") : nullptr) ReadQuickSandSettings(sand, &added);
  // Loading waits until both sections have registered their textures, so one pass serves them.
  if (added) qImgTextureLoadAll();
  // The strings used by the two readers live in this tree, so it may be freed only after both have
  // returned.
  qRdrFree(tree);
  if (s_saveEnabled) qSaveRegister("qDEClient", SaveFeatures, RestoreFeatures, 1000, nullptr);
  return 0;
}

void qDecRemoveAllFeatures() {
  qDecState& s = qDecModule();
  // Gives each cut terrain node the model it had before its first cut, and sets the feature count
  // of its world cell back to zero.
  for (const qDecCutNode& cut : s.cutNodes) {
    // The cut model has no other user once the node takes its own back.
    Model3D* cutModel = cut.node->model;
    // The node takes its own model back before the reference held by the cut list is dropped, so
    // the model is in use throughout.
    dwNodeSetModel(cut.node, cut.own);
    dModModelRelease(cut.own);
    if (cutModel && cutModel != cut.own && cutModel->refCount == 0) dModModelFree(cutModel);
    dwNode* parent = cut.node->parentCount > 0 ? cut.node->parents[0] : nullptr;
    if (parent && parent->classType == DW_CLASS_WORLD)
      if (dwPartitionCell* cell = dwWorldGetCell(parent, cut.node->cellColumn, cut.node->cellRow))
        cell->decFeatureCount = 0;
  }
  s.cutNodes.clear();
  for (qDecInstance* instance : s.instances)
    if (instance->cell) instance->cell->decFeatureCount = 0;
  // The search starts over after each deletion, because the node just found is gone from the list.
  // Detaching it from all its parents comes before the deletion.
  while (dwNode* node = dwListFindNode(DW_LIST_ALL, "QDEC_FEATURE")) {
    while (node->parentCount > 0) dwNodeDeleteChild(node->parents[0], node);
    Model3D* model = node->model;
    dwNodeSetModel(node, nullptr);
    if (model && model->refCount == 0) dModModelFree(model);
    // The field points at a qDecInstance that is deleted further down by this function, so the
    // node gives it up before it goes.
    node->environment = nullptr;
    dwNodeDelete(node);
  }
  for (qDecInstance* instance : s.instances) delete instance;
  s.instances.clear();
}

// Drops the lists and the held model references without touching the nodes in the world;
// qDecRemoveAllFeatures is the one that takes features out. The parameter defaults stay until
// qDecInit resets them.
int qDecShutdown() {
  // Everything goes, also without quicksand: features of one mission must not
  // be saved with, or made again in, the next.
  qDecState& s = qDecModule();
  for (const qDecCutNode& cut : s.cutNodes) dModModelRelease(cut.own);
  s.cutNodes.clear();
  for (qDecInstance* instance : s.instances) delete instance;
  s.instances.clear();
  s.records.clear();
  s.looks.clear();
  s.quickSandEnabled = 0;
  s.quickSandSurface = s.quickSandBowl = nullptr;
  return 0;
}

int qDecGetCraterDefaults(qDecCraterParams* block) {
  if (block) *block = qDecModule().craterDefaults;
  return 0;
}

int qDecGetQuickSandDefaults(qDecQuickSandParams* block) {
  if (block) *block = qDecModule().quickSandDefaults;
  return 0;
}

int qDecFeatureCount() { return int(qDecModule().records.size()); }

void qDecEncodeCrater(const qDecCraterParams* b, uint8_t out[QDEC_RECORD_SIZE]) {
  // Clearing the whole record keeps offset 48 at zero, since the position ends at byte 40. A 1
  // there would be read back as the marker that removes everything.
  std::memset(out, 0, QDEC_RECORD_SIZE);
  qbytes::PutU32(out, QDEC_KIND_CRATER);
  qbytes::PutU32(out + 4, b->flags);
  qbytes::PutI32(out + 8, b->points);
  qbytes::PutI32(out + 12, MaterialIndexOf(b->material));
  qbytes::PutF32(out + 16, b->slope);
  qbytes::PutF32(out + 20, b->depth);
  qbytes::PutF32(out + 24, b->radius);
  PutPosition(out + 28, b->position);
}

void qDecEncodeQuickSand(const qDecQuickSandParams* b, uint8_t out[QDEC_RECORD_SIZE]) {
  // Two materials push the position on to bytes 32 to 43, which still leaves the marker field at
  // 48 zero.
  std::memset(out, 0, QDEC_RECORD_SIZE);
  qbytes::PutU32(out, QDEC_KIND_QUICKSAND);
  qbytes::PutU32(out + 4, b->flags);
  qbytes::PutI32(out + 8, b->points);
  qbytes::PutI32(out + 12, MaterialIndexOf(b->surface));
  qbytes::PutI32(out + 16, MaterialIndexOf(b->bowl));
  qbytes::PutF32(out + 20, b->slope);
  qbytes::PutF32(out + 24, b->depth);
  qbytes::PutF32(out + 28, b->radius);
  PutPosition(out + 32, b->position);
}

int qDecRestoreChunk(const uint8_t* data, uint32_t size) {
  // The size must match exactly, as the fields are read at fixed offsets.
  if (!data || size != QDEC_RECORD_SIZE) return -1;
  qDecState& s = qDecModule();
  // The marker is tested before the kind, since the marker chunk has kind 0. Removing the features
  // does not empty the records, so that is done here too; otherwise the next save would write the
  // old ones again.
  if (qbytes::GetU32(data + 48) == 1) {
    qDecRemoveAllFeatures();
    s.records.clear();
    return 0;
  }
  uint32_t kind = qbytes::GetU32(data);
  // Stays -1 for an unknown kind, which RestoreFeatures reports as a refused chunk.
  int result = -1;
  if (kind == QDEC_KIND_CRATER) {
    qDecCraterParams b{qbytes::GetU32(data + 4), qbytes::GetI32(data + 8), MaterialAt(qbytes::GetI32(data + 12)),
                       qbytes::GetF32(data + 16), qbytes::GetF32(data + 20), qbytes::GetF32(data + 24),
                       GetPosition(data + 28), 0};
    result = qdecInstanceCrater(&b, 0);
  } else if (kind == QDEC_KIND_QUICKSAND) {
    qDecQuickSandParams b{qbytes::GetU32(data + 4), qbytes::GetI32(data + 8), MaterialAt(qbytes::GetI32(data + 12)),
                          MaterialAt(qbytes::GetI32(data + 16)), qbytes::GetF32(data + 20), qbytes::GetF32(data + 24),
                          qbytes::GetF32(data + 28), GetPosition(data + 32), 0};
    result = qDecCreateQuickSand(&b);
  }
  return result;
}

// Model3D records: the fixed model table, release, purge and deep copy, the
// polygon construction with its geometry checks and the whole-model setters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "dmod_internal.h"
#include "qError.h"
#include "qModel.h"

namespace {

const char kSourceName[] = "qModel\\dmod_const";
const char kExhausted[] = "Draxil model resource failure: restarting your game usually solves this.";
const int kListLimit = M3D_MAX_LIST * 9 / 10;  // 921: lists longer than this take no more entries

// The table is one contiguous block of records. Free records form a list through their link
// fields, starting at s_freeHead and ending at -1, and s_size is the number of slots open to
// lookup. dmodModelTableAlloc, dmodModelTableAdopt and dmodModelTableFree must keep all of these
// values in step.
Model3D* s_models = nullptr;
int s_size = 0;
int s_used = 0;
int s_freeHead = -1;
int s_capacity = 0;   // records allocated; a scene file may use fewer
// One byte per slot. It is needed because the link can't tell the two states apart: a record in
// use has link 0, and so has a free record whose successor is slot 0.
std::vector<uint8_t> s_inUse;

// Grows a malloc'd list by one element. On failure the old list is untouched and still owned by
// the caller, who must raise its own count after success. The elements are moved by realloc, so T
// has to be a plain type that survives a byte copy.
template <typename T>
bool Append(T** list, int count, const T& value) {
  auto* grown = static_cast<T*>(std::realloc(*list, sizeof(T) * (static_cast<size_t>(count) + 1)));
  if (!grown) return false;
  grown[count] = value;
  *list = grown;
  return true;
}

// Returns null both for an empty source and for a failed allocation, so callers derive the new
// count from the pointer they get back. The copy is shallow: pointers inside the elements still
// lead to the source's memory.
template <typename T>
T* CopyArray(const T* src, size_t count) {
  if (!src || count == 0) return nullptr;
  auto* dst = static_cast<T*>(std::malloc(sizeof(T) * count));
  if (dst) std::memcpy(static_cast<void*>(dst), src, sizeof(T) * count);
  return dst;
}

// Everything but the free link.
void ClearModel(Model3D* m) {
  int32_t link = m->link;
  *m = Model3D{};
  m->link = link;
}

// Frees the three lists a polygon owns but not its material, which other polygons may share. The
// pointers are left as they were, so the record must be dropped or overwritten afterwards.
void FreePolygon(Model3DPolygon* p) {
  std::free(p->vertices);
  std::free(p->normals);
  std::free(p->uvs);
}

bool IsTextured(const Material* m) { return m && (m->flags & MATL_TEXTURED); }

Material* FirstMaterial(const Model3D* m) {
  return m && m->polygonCount > 0 && m->polygons ? m->polygons[0].material : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Table.

void dmodModelTableAlloc() {
  if (s_models) return;
  // A size chosen through dModSetModel3DArraySize wins; otherwise the default applies and becomes
  // the fixed size from here on.
  if (s_size <= 0) s_size = M3D_ARRAY_DEFAULT;
  s_models = static_cast<Model3D*>(std::calloc(static_cast<size_t>(s_size), sizeof(Model3D)));
  if (!s_models) dModFatalAbort(kExhausted);
  s_capacity = s_size;
  // Chains every slot to the next one. With a size of 3 the links become 1, 2 and -1, so records
  // are first handed out in index order.
  for (int i = 0; i < s_size; ++i) s_models[i].link = i + 1 < s_size ? i + 1 : -1;
  s_inUse.assign(static_cast<size_t>(s_size), 0);
  s_freeHead = 0;
  s_used = 0;
}

void dmodModelTableFree() {
  if (s_models) {
    // dModModelFreeAll leaves models with a positive reference count alone, which is why the loop
    // after it frees the bodies that remain. Both steps need s_models and s_size, so they come
    // before the reset below.
    dModModelFreeAll();
    // Models still shown by nodes at shutdown lose their bodies with the table.
    for (int i = 0; i < s_size; ++i) dModModelFreeBody(&s_models[i]);
    std::free(s_models);
  }
  s_models = nullptr;
  s_capacity = 0;
  s_inUse.clear();
  // A size of zero lets dModSetModel3DArraySize accept a new value before the next allocation.
  s_size = 0;
  s_used = 0;
  s_freeHead = -1;
}

int dmodModelFreeHead() { return s_freeHead; }

bool dmodModelInUse(int index) { return index >= 0 && index < s_size && s_inUse[index]; }

// Replaces the whole table with the given records, or resets it to all free when records is null.
// The records are copied by value, so the lists they point to belong to the table afterwards and
// the caller must not free them. Every old body is freed whatever its reference count, and
// pointers to old models lose their meaning.
bool dmodModelTableAdopt(Model3D* records, const uint8_t* inUse, int size, int freeHead) {
  if (records && size > s_capacity) {
    // The larger block is allocated before anything old is released, so a failure here returns
    // with the current table intact.
    auto* grown = static_cast<Model3D*>(std::calloc(static_cast<size_t>(size), sizeof(Model3D)));
    if (!grown) return false;
    for (int i = 0; s_models && i < s_size; ++i) dModModelFreeBody(&s_models[i]);
    std::free(s_models);
    s_models = grown;
    s_capacity = size;
  } else {
    // The existing block is large enough or is only being reset, so just the bodies go. This has
    // to run while s_size still holds the old size, or some old bodies would be missed.
    for (int i = 0; s_models && i < s_size; ++i) dModModelFreeBody(&s_models[i]);
  }
  if (!s_models) return false;
  if (!records) {
    for (int i = 0; i < s_size; ++i) {
      s_models[i] = Model3D{};
      s_models[i].link = i + 1 < s_size ? i + 1 : -1;
    }
    s_inUse.assign(static_cast<size_t>(s_size), 0);
    s_freeHead = s_size > 0 ? 0 : -1;
    s_used = 0;
    return true;
  }
  s_size = size;
  s_used = 0;
  s_inUse.assign(static_cast<size_t>(size), 0);
  for (int i = 0; i < size; ++i) {
    s_models[i] = records[i];
    s_inUse[i] = inUse[i];
    // The used count is rebuilt from the flags, while the free head is taken as given. The caller
    // must therefore pass links, flags and head that describe the same free list.
    s_used += inUse[i] ? 1 : 0;
  }
  s_freeHead = freeHead;
  return true;
}

// Calls fn once per polygon and not once per material, so a material shared by ten polygons is
// passed ten times. The callback has to cope with repeats.
void dmodForEachPolygonMaterial(void (*fn)(Material*)) {
  for (int i = 0; s_models && i < s_size; ++i) {
    const Model3D& m = s_models[i];
    for (int p = 0; p < m.polygonCount && m.polygons; ++p)
      if (m.polygons[p].material) fn(m.polygons[p].material);
  }
}

// Works only while no size is set, so it has to come before dmodModelTableAlloc, which fixes the
// default if none was given. Returns 1 on success and 0 on refusal.
int dModSetModel3DArraySize(int n) {
  if (s_size != 0) {
    Q_TRACE("Error setting model3d array size; size already set to %d.", s_size);
    return 0;
  }
  if (n < 1) {
    Q_TRACE("Error setting model3d array size to %d.", n);
    return 0;
  }
  s_size = n;
  return 1;
}

int dModModel3DArraySize() { return s_size; }
int dModModelsUsed() { return s_used; }

int dModModelIndex(const Model3D* m) {
  if (!m || !s_models || m < s_models || m >= s_models + s_size) return -1;
  return static_cast<int>(m - s_models);
}

Model3D* dModModelAt(int index) {
  if (index < 0 || !s_models || index >= s_size) return nullptr;
  return &s_models[index];
}

int dModModelIsEmpty(const Model3D* m) {
  if (!m) return 1;
  // The link is zeroed in a copy because it belongs to the free list and says nothing about the
  // content. The rest is compared byte for byte with a fresh record.
  Model3D probe = *m;
  probe.link = 0;
  static const Model3D kZero{};
  return std::memcmp(static_cast<const void*>(&probe), &kZero, sizeof probe) == 0;
}

Model3D* dModModelNew() {
  // The lines below index the table with the head and make no further check, so they count on this
  // call not returning. dModModelClone tests the head beforehand and returns null instead of
  // getting here.
  if (s_freeHead < 0) dModFatalAbort(kExhausted);
  int index = s_freeHead;
  Model3D* m = &s_models[index];
  // The successor is read before the record is cleared and its link set to 0; after that the rest
  // of the free list could no longer be found.
  s_freeHead = m->link;
  s_inUse[index] = 1;
  ++s_used;
  ClearModel(m);
  m->link = 0;
  m->flags = M3D_LIT | M3D_FOG;
  return m;
}

// Releases the lists but keeps the record's slot, flags and reference count. Pointers and counts
// are reset, so a second call on the same record does nothing. Returns 5 for a null model.
int dModModelFreeBody(Model3D* m) {
  if (!m) return 5;
  for (int i = 0; i < m->polygonCount && m->polygons; ++i) FreePolygon(&m->polygons[i]);
  std::free(m->polygons);
  std::free(m->vertices);
  std::free(m->normals);
  std::free(m->morphOffsets);
  for (int i = 0; i < m->lightCount && m->lights; ++i) std::free(m->lights[i].positions);
  std::free(m->lights);
  m->polygons = nullptr;
  m->vertices = m->normals = m->morphOffsets = nullptr;
  m->lights = nullptr;
  // The counts go with the lists, so nothing reads a list that is gone.
  m->polygonCount = m->vertexCount = m->normalCount = m->morphCount = m->lightCount = 0;
  return 0;
}

int dModModelFree(Model3D* m) {
  if (!m) return 5;
  int index = dModModelIndex(m);
  // Refuses with 1 a pointer outside the table, a model that is still referenced and a slot that
  // is already free. Without the last test a double free would link the slot to itself and take
  // s_used down twice.
  if (index < 0 || m->refCount > 0 || !s_inUse[index]) return 1;
  dModModelFreeBody(m);
  ClearModel(m);
  // Puts the slot at the front of the free list, so the record freed last is the next one
  // dModModelNew hands out.
  m->link = s_freeHead;
  s_freeHead = index;
  s_inUse[index] = 0;
  --s_used;
  return 0;
}

int dModModelFreeAll() {
  for (int i = 0; s_models && i < s_size; ++i)
    if (s_inUse[i]) dModModelFree(&s_models[i]);
  return 0;
}

int dModModelPurge() {
  int freed = 0;
  for (int i = 0; s_models && i < s_size; ++i) {
    Model3D* m = &s_models[i];
    // Only unreferenced records with some content are freed. A record straight from dModModelNew
    // already has its lit and fog flags set, so it doesn't count as empty and is purged too if
    // nobody has added a reference.
    if (s_inUse[i] && m->refCount == 0 && !dModModelIsEmpty(m) && dModModelFree(m) == 0) ++freed;
  }
  return freed;
}

int dModPurge(int models, int materials) {
  if (models) dModModelPurge();
  if (materials) dModMaterialPurge();
  return 0;
}

int dModModelAddRef(Model3D* m) {
  if (!m) return 5;
  ++m->refCount;
  return 0;
}

int dModModelRelease(Model3D* m) {
  if (!m) return 5;
  // Dropping the last reference doesn't free the model; it only lets dModModelFree and
  // dModModelPurge take it. The count stops at zero, so an extra release can't make it negative.
  if (m->refCount > 0) --m->refCount;
  return 0;
}

void dModModelSetType(Model3D* m, int type) {
  if (m) m->renderType = type;
}

// Switches the lit bit alone but returns the complete previous flag word, or 0 for a null model.
uint32_t dModModelSetFlag(Model3D* m, int on) {
  if (!m) return 0;
  uint32_t old = m->flags;
  m->flags = on ? (m->flags | M3D_LIT) : (m->flags & ~M3D_LIT);
  return old;
}

void dModModelSetFlagBit1(Model3D* m, int on) {
  if (m) m->flags = on ? (m->flags | M3D_FOG) : (m->flags & ~M3D_FOG);
}

int dModModelAnimated(const Model3D* m) {
  if (!m) return 0;
  if (m->flags & (M3D_CHANGES | M3D_MORPH | M3D_SCROLL)) return 1;
  for (int i = 0; i < m->polygonCount && m->polygons; ++i)
    if (dModMaterialIsSpecial(m->polygons[i].material)) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Clone.

namespace {

using MaterialCopies = std::vector<std::pair<Material*, Material*>>;

Material* CloneMaterial(Material* src, int privateMaterials, int onlyAnimated, MaterialCopies* copies) {
  if (!src || !privateMaterials || (onlyAnimated && !dModMaterialIsSpecial(src))) return src;
  // Looks up earlier copies so that polygons sharing a material in the source also share one in
  // the clone. A model with 12 polygons over 2 materials gets 2 new materials, not 12.
  for (auto& c : *copies)
    if (c.first == src) return c.second;
  Material* copy = dModMaterialNew(src);
  copies->emplace_back(src, copy);
  return copy;
}

// Gives the clone its own index lists and texture coordinates. Normals are copied only when the
// info word announces them and coordinates only when the source material is textured, with two
// floats per vertex.
void ClonePolygon(const Model3DPolygon& src, Model3DPolygon* dst, Material* material) {
  const size_t n = src.info & M3D_POLY_COUNT_MASK;
  *dst = Model3DPolygon{};
  dst->info = src.info;
  dst->priority = src.priority;
  std::memcpy(dst->surface, src.surface, sizeof dst->surface);
  dst->material = material;
  dst->vertices = CopyArray(src.vertices, n);
  if (src.info & M3D_POLY_HAS_NORMALS) dst->normals = CopyArray(src.normals, n);
  if (IsTextured(src.material)) dst->uvs = CopyArray(src.uvs, 2 * n);
}

}  // namespace

Model3D* dModModelClone(const Model3D* source, int privateMaterials, int onlyAnimated) {
  if (!source || s_freeHead < 0) return nullptr;
  Model3D* m = dModModelNew();
  m->renderType = source->renderType;
  // Only the flags in M3D_COPIED_FLAGS carry over. The reference count, centre and radius are not
  // copied either, so the clone starts unreferenced and needs its own dModModelBounds call.
  m->flags = source->flags & M3D_COPIED_FLAGS;
  m->morphWeight = source->morphWeight;
  m->scrollU = source->scrollU;
  m->scrollV = source->scrollV;
  m->scrollFrame = source->scrollFrame;
  m->vertices = CopyArray(source->vertices, source->vertexCount);
  // The count follows the allocation: if the copy failed it is 0, so no later loop walks a missing
  // list. The other lists below work the same way.
  m->vertexCount = m->vertices ? source->vertexCount : 0;
  m->normals = CopyArray(source->normals, source->normalCount);
  m->normalCount = m->normals ? source->normalCount : 0;
  // Sized by the vertex count because the offsets run parallel to the vertices.
  m->morphOffsets = CopyArray(source->morphOffsets, m->vertexCount);
  m->morphCount = m->morphOffsets ? source->morphCount : 0;
  m->lights = CopyArray(source->lights, source->lightCount);
  for (int i = 0; m->lights && i < source->lightCount; ++i) {
    // The light records were copied bytewise and still point at the source's positions. Each
    // pointer is replaced before the light is counted; otherwise freeing both models would free
    // the same positions twice.
    m->lights[i].positions = CopyArray(source->lights[i].positions, source->lights[i].count);
    ++m->lightCount;
  }
  MaterialCopies copies;
  if (source->polygonCount > 0 && source->polygons)
    m->polygons = static_cast<Model3DPolygon*>(
        std::calloc(static_cast<size_t>(source->polygonCount), sizeof(Model3DPolygon)));
  for (int i = 0; m->polygons && i < source->polygonCount; ++i) {
    const Model3DPolygon& src = source->polygons[i];
    ClonePolygon(src, &m->polygons[i], CloneMaterial(src.material, privateMaterials, onlyAnimated, &copies));
    ++m->polygonCount;
  }
  return m;
}

Model3D* dModModelCopy(const Model3D* source, int privateMaterials) {
  return dModModelClone(source, privateMaterials, 0);
}

// ---------------------------------------------------------------------------
// Bounds.

namespace {

// The box holds the three minima in 0 to 2 and the three maxima in 3 to 5. The first point sets
// both ends, so the box needs no starting values.
void Extend(float box[6], const qVec3& p, bool* first) {
  const float v[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    if (*first || v[a] < box[a]) box[a] = v[a];
    if (*first || v[a] > box[a + 3]) box[a + 3] = v[a];
  }
  *first = false;
}

void PolygonBox(const Model3D* m, float box[6]) {
  bool first = true;
  for (int i = 0; m->vertices && i < m->vertexCount; ++i) Extend(box, m->vertices[i], &first);
  for (int l = 0; m->lights && l < m->lightCount; ++l)
    for (int i = 0; m->lights[l].positions && i < m->lights[l].count; ++i)
      Extend(box, m->lights[l].positions[i], &first);
  // Adds the fully displaced vertices to the resting ones, so the box holds both ends of the
  // morph. A vertex at y 2 with an offset of 3 stretches it up to 5.
  for (int i = 0; m->morphOffsets && m->vertices && i < m->vertexCount; ++i) {
    const qVec3& v = m->vertices[i];
    const qVec3& o = m->morphOffsets[i];
    Extend(box, qVec3{v.x + o.x, v.y + o.y, v.z + o.z}, &first);
  }
  // A model with no points at all has an empty box at its origin.
  if (first)
    for (int a = 0; a < 6; ++a) box[a] = 0.0f;
}

// Centres the box on the model's origin using the farthest reach on each axis. For x -1 to 3, y 0
// to 2 and z -4 to 1 the reaches are 3, 2 and 4. Normally x and z both take 4 and y keeps 2; with
// M3D_FACADE_ALL_AXES all three take 4.
void MakeSymmetric(uint32_t flags, float box[6]) {
  float h[3];
  for (int a = 0; a < 3; ++a) h[a] = std::fmax(std::fabs(box[a]), std::fabs(box[a + 3]));
  if (flags & M3D_FACADE_ALL_AXES) {
    h[0] = h[1] = h[2] = std::fmax(h[0], std::fmax(h[1], h[2]));
  } else {
    h[0] = h[2] = std::fmax(h[0], h[2]);
  }
  for (int a = 0; a < 3; ++a) {
    box[a] = -h[a];
    box[a + 3] = h[a];
  }
}

}  // namespace

float dModModelBounds(Model3D* m, float box[6]) {
  if (!m || !box) return 0.0f;
  // For polygon and facade types the box is an output. For other render types it is an input: the
  // caller's values are read as they are to set centre and radius, so they must be filled in
  // beforehand.
  if (m->renderType == M3D_TYPE_POLYGONS || m->renderType == M3D_TYPE_FACADE) PolygonBox(m, box);
  if (m->renderType == M3D_TYPE_FACADE) MakeSymmetric(m->flags, box);
  float half[3];
  for (int a = 0; a < 3; ++a) half[a] = 0.5f * (box[a + 3] - box[a]);
  // The sphere passes through the corners of the box. A box from the origin to (2, 4, 4) has its
  // centre at (1, 2, 2), and its half sizes of 1, 2 and 2 give a radius of the root of 9.
  m->centre = qVec3{0.5f * (box[0] + box[3]), 0.5f * (box[1] + box[4]), 0.5f * (box[2] + box[5])};
  m->radius = qMathFastSqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  return m->radius;
}

// ---------------------------------------------------------------------------
// Geometry helpers.

namespace {

struct DVec {
  double x, y, z;
};

DVec Sub(const qVec3& a, const qVec3& b) {
  // Widens to double before subtracting, so small differences between large coordinates aren't
  // rounded to float first.
  return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}

DVec Cross(const DVec& a, const DVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// (c - b) x (a - b), unnormalised.
DVec CornerCross(const qVec3& a, const qVec3& b, const qVec3& c) { return Cross(Sub(c, b), Sub(a, b)); }

}  // namespace

void dModTriangleNormal(const qVec3* p0, const qVec3* p1, const qVec3* p2, qVec3* out) {
  const double tol = g_dMod.colinearTolerance;
  DVec n = CornerCross(*p0, *p1, *p2);
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // The tolerance is held against the unnormalised cross product, whose length is twice the
  // triangle's area. It therefore depends on the size of the triangle as well as its shape. A
  // degenerate triangle gives a zero normal, which callers can test for.
  if ((std::fabs(n.x) <= tol && std::fabs(n.y) <= tol && std::fabs(n.z) <= tol) || len <= tol) {
    *out = qVec3{0.0f, 0.0f, 0.0f};
    return;
  }
  *out = qVec3{float(n.x / len), float(n.y / len), float(n.z / len)};
}

// Sums a term for every edge, so all vertices shape the normal and not just the first three. The
// square (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives (0, 0, 1). The distance d is chosen so that the
// plane passes through the average of the vertices; a polygon without area gets a zero normal and
// a d of 0.
void dModPolygonPlane(const qVec3* p, int count, qVec3* normal, float* d) {
  DVec n{0, 0, 0}, sum{0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const qVec3& a = p[i];
    const qVec3& b = p[(i + 1) % count];
    n.x += (double(a.y) - b.y) * (double(a.z) + b.z);
    n.y += (double(a.z) - b.z) * (double(a.x) + b.x);
    n.z += (double(a.x) - b.x) * (double(a.y) + b.y);
    sum.x += a.x;
    sum.y += a.y;
    sum.z += a.z;
  }
  double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (len > 0) n = {n.x / len, n.y / len, n.z / len};
  *normal = qVec3{float(n.x), float(n.y), float(n.z)};
  *d = len > 0 && count > 0 ? float(-(n.x * sum.x + n.y * sum.y + n.z * sum.z) / count) : 0.0f;
}

int dModPolygonIsPlanar(const qVec3* p, int count) {
  qVec3 n;
  float d;
  dModPolygonPlane(p, count, &n, &d);
  for (int i = 0; i < count; ++i) {
    // Signed distance from the averaged plane. One vertex beyond the tolerance on either side is
    // enough to call the polygon non-planar, and Insert then splits it into triangles.
    double dist = double(n.x) * p[i].x + double(n.y) * p[i].y + double(n.z) * p[i].z + d;
    if (std::fabs(dist) > g_dMod.coplanarTolerance) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Shared lists.

namespace {

void ReportListLimit(const char* what, int line, int count) {
  Q_TRACE("%s: Line %d: WARNING: Model %s count = %d\n         Approaching max allowable: %d\n",
          kSourceName, line, what, count, M3D_MAX_LIST);
}

// Once a model has morph offsets they stay parallel to its vertices.
bool AppendVertex(Model3D* m, const qVec3& point, const qVec3& offset) {
  // The offsets are grown before the vertex is added and the count rises last. If the vertex can't
  // be added, the spare offset lies beyond the count and is overwritten by the next attempt.
  if (m->morphOffsets || offset.x != 0 || offset.y != 0 || offset.z != 0) {
    auto* grown = static_cast<qVec3*>(
        std::realloc(m->morphOffsets, sizeof(qVec3) * (static_cast<size_t>(m->vertexCount) + 1)));
    if (!grown) return false;
    // The first vertex with a real offset creates the list, so the vertices already present are
    // given zero offsets to keep the two lists parallel.
    if (!m->morphOffsets)
      for (int i = 0; i < m->vertexCount; ++i) grown[i] = qVec3{0, 0, 0};
    grown[m->vertexCount] = offset;
    m->morphOffsets = grown;
  }
  if (!Append(&m->vertices, m->vertexCount, point)) return false;
  ++m->vertexCount;
  if (m->morphOffsets) m->morphCount = m->vertexCount;
  return true;
}

}  // namespace

// Returns the index of the first vertex within the merge distance on every axis, or appends the
// point. Only positions are compared, not morph offsets. The result is -1 on failure, which Store
// treats as a reason to drop the polygon.
int dModVertexAdd(Model3D* m, const qVec3* point) {
  if (!m || !point) return -1;
  const float tol = g_dMod.vertexMergeDistance;
  for (int i = 0; i < m->vertexCount; ++i) {
    const qVec3& v = m->vertices[i];
    if (std::fabs(v.x - point->x) <= tol && std::fabs(v.y - point->y) <= tol &&
        std::fabs(v.z - point->z) <= tol)
      return i;
  }
  // Checked after the search, so a list that is full still serves points it already holds. The
  // test lets a list of 921 grow to 922 and refuses from there on.
  if (m->vertexCount > kListLimit) {
    ReportListLimit("vertex", __LINE__, m->vertexCount);
    return -1;
  }
  return AppendVertex(m, *point, qVec3{0, 0, 0}) ? m->vertexCount - 1 : -1;
}

int dModVertexMorphAdd(Model3D* m, const qVec3* point, const qVec3* target) {
  if (!m || !point || !target) return -1;
  const qVec3 offset = qVecSub(*target, *point);
  for (int i = 0; i < m->vertexCount; ++i) {
    const qVec3& v = m->vertices[i];
    const qVec3 o = m->morphOffsets ? m->morphOffsets[i] : qVec3{0, 0, 0};
    // Both position and offset must match exactly here, with no merge distance, so vertices that
    // start together but move differently stay separate.
    if (v.x == point->x && v.y == point->y && v.z == point->z && o.x == offset.x &&
        o.y == offset.y && o.z == offset.z)
      return i;
  }
  if (m->vertexCount > kListLimit) {
    ReportListLimit("vertex", __LINE__, m->vertexCount);
    return -1;
  }
  if (!AppendVertex(m, *point, offset)) return -1;
  m->morphCount = m->vertexCount;
  return m->vertexCount - 1;
}

int dModNormalAdd(Model3D* m, const qVec3* normal) {
  if (!m || !normal) return -1;
  for (int i = 0; i < m->normalCount; ++i) {
    const qVec3& n = m->normals[i];
    if (std::fabs(n.x - normal->x) < 0.0001f && std::fabs(n.y - normal->y) < 0.0001f &&
        std::fabs(n.z - normal->z) < 0.0001f)
      return i;
  }
  if (m->normalCount > kListLimit) {
    ReportListLimit("normal", __LINE__, m->normalCount);
    return -1;
  }
  if (!Append(&m->normals, m->normalCount, *normal)) return -1;
  // Returns the index of the new normal, which is the count before the increment.
  return m->normalCount++;
}

// ---------------------------------------------------------------------------
// Polygon construction.

namespace {

// The caller's polygon, copied so that a dropped vertex leaves every parallel
// list (normals, texture and morph coordinates) at once.
struct PolyInput {
  // The texture lists hold two floats per vertex and the others one vector. Each flag says whether
  // its list is filled; Erase and Pick rely on them before indexing.
  std::vector<qVec3> v, n, mv;
  std::vector<float> uv, muv;
  bool normals = false, uvs = false, morph = false, morphUvs = false;

  int Count() const { return static_cast<int>(v.size()); }

  void Erase(int i) {
    v.erase(v.begin() + i);
    if (normals) n.erase(n.begin() + i);
    if (morph) mv.erase(mv.begin() + i);
    // Vertex i owns the floats at 2i and 2i + 1, so erasing vertex 2 removes elements 4 and 5.
    if (uvs) uv.erase(uv.begin() + 2 * i, uv.begin() + 2 * i + 2);
    if (morphUvs) muv.erase(muv.begin() + 2 * i, muv.begin() + 2 * i + 2);
  }

  // The polygon made of the listed vertices of this one.
  PolyInput Pick(const std::vector<int>& idx) const {
    PolyInput p;
    p.normals = normals;
    p.uvs = uvs;
    p.morph = morph;
    p.morphUvs = morphUvs;
    for (int i : idx) {
      p.v.push_back(v[i]);
      if (normals) p.n.push_back(n[i]);
      if (morph) p.mv.push_back(mv[i]);
      if (uvs) p.uv.insert(p.uv.end(), {uv[2 * i], uv[2 * i + 1]});
      if (morphUvs) p.muv.insert(p.muv.end(), {muv[2 * i], muv[2 * i + 1]});
    }
    return p;
  }
};

struct PolyAttrs {
  Material* material;
  int priority;
  int showBackFace;
  uint8_t surface[4];
};

bool CountAccepted(int n) {
  if (n < 3) {
    Q_TRACE("ERROR: You're trying to add a Polygon with only (%d) verts", n);
    return false;
  }
  if (n > 0.9 * static_cast<int>(M3D_MAX_POLY_VERTS)) {
    // The limit is nine tenths of M3D_MAX_POLY_VERTS, and a polygon above it is refused outright,
    // not just reported.
    Q_TRACE("Poly vertex count approaching limit (%d / %d)", n, M3D_MAX_POLY_VERTS);
    return false;
  }
  return true;
}

// Drops the middle vertex of colinear triples until a pass drops nothing;
// true when it dropped any.
bool CheckColinearity(PolyInput* p) {
  const double tol = g_dMod.colinearTolerance;
  bool removed = false, again = true;
  while (again && p->Count() >= 2) {
    again = false;
    const int count = p->Count();
    for (int i = 1; i < count; ++i) {
      // Each vertex is tested as the corner between its neighbours, with the last one wrapping
      // round to vertex 0; vertex 0 itself is never dropped. Repeated points also give a zero
      // product. Three points in a line shrink to two and then to one, since two points always
      // form a flat corner, and Insert then discards the polygon.
      DVec c = CornerCross(p->v[i - 1], p->v[i], p->v[(i + 1) % count]);
      if (std::fabs(c.x) <= tol && std::fabs(c.y) <= tol && std::fabs(c.z) <= tol) {
        p->Erase(i);
        removed = again = true;
        // The erase shifts the later vertices and changes who is next to whom, so the scan starts
        // over with the new count.
        break;
      }
    }
  }
  return removed;
}

// Solves for the two slopes of a value given at three points of a plane, by Cramer's rule on the
// differences from the first point. If the points are in line the determinant is 0 and both slopes
// become 0.
void Gradient2D(const double a[3], const double b[3], const double val[3], double* g1, double* g2) {
  const double da1 = a[1] - a[0], db1 = b[1] - b[0], da2 = a[2] - a[0], db2 = b[2] - b[0];
  const double det = da1 * db2 - da2 * db1;
  if (det == 0.0) {
    *g1 = *g2 = 0.0;
    return;
  }
  const double dv1 = val[1] - val[0], dv2 = val[2] - val[0];
  *g1 = (dv1 * db2 - dv2 * db1) / det;
  *g2 = (da1 * dv2 - da2 * dv1) / det;
}

// Makes the texture coordinates affine over the polygon's plane: every vertex
// from the fourth on takes the value of the plane through the first three.
void TextureGradients(const Model3D* m, const int32_t* idx, int n, float* uv) {
  const qVec3* v = m->vertices;
  const DVec normal = CornerCross(v[idx[0]], v[idx[1]], v[idx[2]]);
  const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  auto project = [&](const qVec3& p, double* a, double* b) {
    // Drops the axis along which the normal is largest. That projection keeps the most area, so
    // the determinant in Gradient2D stays as far from zero as it can.
    if (ax >= ay && ax >= az) {
      *a = p.y;
      *b = p.z;
    } else if (ay >= az) {
      *a = p.z;
      *b = p.x;
    } else {
      *a = p.x;
      *b = p.y;
    }
  };
  double a[3], b[3], us[3], vs[3];
  for (int i = 0; i < 3; ++i) {
    project(v[idx[i]], &a[i], &b[i]);
    us[i] = uv[2 * i];
    vs[i] = uv[2 * i + 1];
  }
  double gu1, gu2, gv1, gv2;
  Gradient2D(a, b, us, &gu1, &gu2);
  Gradient2D(a, b, vs, &gv1, &gv2);
  for (int i = 3; i < n; ++i) {
    double pa, pb;
    project(v[idx[i]], &pa, &pb);
    // For a unit square in x and y whose first three u values are 0, 1 and 1, the slopes are 1
    // along x and 0 along y. The fourth corner at x 0 therefore gets u 0, whatever the caller
    // supplied.
    uv[2 * i] = float(us[0] + gu1 * (pa - a[0]) + gu2 * (pb - b[0]));
    uv[2 * i + 1] = float(vs[0] + gv1 * (pa - a[0]) + gv2 * (pb - b[0]));
  }
}

void SubtractFloors(float* uv, int n) {
  float minU = uv[0], minV = uv[1];
  for (int i = 1; i < n; ++i) {
    minU = std::fmin(minU, uv[2 * i]);
    minV = std::fmin(minV, uv[2 * i + 1]);
  }
  // Shifts by whole units only, so a repeating texture looks the same. For u values 2.25 and 3.5
  // the floor is 2 and they become 0.25 and 1.5; differences between vertices are kept.
  const float fu = std::floor(minU), fv = std::floor(minV);
  for (int i = 0; i < n; ++i) {
    uv[2 * i] -= fu;
    uv[2 * i + 1] -= fv;
  }
}

void QuantiseUV(float* uv, int n) {
  // Adding half a step before truncating rounds non-negative values to the nearest 1/256. A value
  // of 0.999 becomes 256.24 steps, is cut to 256 and ends up as 1.0. Since rounding can reach a
  // whole number, the floors are taken out again afterwards.
  for (int i = 0; i < 2 * n; ++i) uv[i] = std::trunc((uv[i] + 1.0f / 512.0f) * 256.0f) / 256.0f;
  SubtractFloors(uv, n);
}

int Insert(Model3D* m, PolyInput p, const PolyAttrs& at);

int InsertPieces(Model3D* m, const PolyInput& p, const PolyAttrs& at,
                 const std::vector<std::vector<int>>& pieces) {
  // Every piece goes through Insert again and gets its own colinearity check. The results of the
  // pieces are not passed on: 2 only says that the polygon was split.
  for (const auto& piece : pieces) Insert(m, p.Pick(piece), at);
  return 2;
}

// Stores one polygon; nothing is counted unless every part of it was made.
int Store(Model3D* m, const PolyInput& p, const PolyAttrs& at) {
  const int n = p.Count();
  Model3DPolygon poly{};
  poly.info = static_cast<uint32_t>(n) | ((at.showBackFace & 1) ? M3D_POLY_BACK_FACE : 0u) |
              (p.normals ? M3D_POLY_HAS_NORMALS : 0u);
  poly.priority = at.priority;
  poly.vertices = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  if (p.normals) poly.normals = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  bool ok = poly.vertices && (!p.normals || poly.normals);
  for (int i = 0; ok && i < n; ++i) {
    // Shared vertices and normals are added as the loop goes and aren't taken back if a later step
    // fails. They stay in the model's lists, where later polygons can reuse them.
    poly.vertices[i] = p.morph ? dModVertexMorphAdd(m, &p.v[i], &p.mv[i]) : dModVertexAdd(m, &p.v[i]);
    ok = poly.vertices[i] >= 0;
    if (ok && p.normals) {
      poly.normals[i] = dModNormalAdd(m, &p.n[i]);
      ok = poly.normals[i] >= 0;
    }
  }
  if (ok && IsTextured(at.material)) {
    poly.uvs = static_cast<float*>(std::calloc(2 * static_cast<size_t>(n), sizeof(float)));
    ok = poly.uvs != nullptr;
    if (ok) {
      // Without caller coordinates the zeros from calloc stand. The order below matters: the
      // gradients read the stored vertices, and QuantiseUV comes last because the gradients can
      // move coordinates off the grid or below zero.
      if (p.uvs) std::memcpy(poly.uvs, p.uv.data(), sizeof(float) * 2 * n);
      SubtractFloors(poly.uvs, n);
      if (n > 3) TextureGradients(m, poly.vertices, n, poly.uvs);
      QuantiseUV(poly.uvs, n);
    }
  }
  poly.material = at.material;
  std::memcpy(poly.surface, at.surface, sizeof poly.surface);
  // On success the model takes over the polygon's lists through the byte copy in Append, so they
  // are freed here only on failure.
  if (!ok || !Append(&m->polygons, m->polygonCount, poly)) {
    FreePolygon(&poly);
    return 1;
  }
  ++m->polygonCount;
  return 0;
}

// Returns 0 when the polygon was stored, 1 when it was refused and 2 when it was split. The input
// is taken by value because the colinearity check removes vertices from it.
int Insert(Model3D* m, PolyInput p, const PolyAttrs& at) {
  const int given = p.Count();
  if (!CountAccepted(given)) return 1;
  if (CheckColinearity(&p) && p.Count() < 3) {
    Q_TRACE("Discarding Polygon: (%d of %d) verts after 'check_colinearity()'", p.Count(), given);
    return 1;
  }
  const int n = p.Count();
  // Triangles skip the planarity test, which also ends the recursion for the fan made below.
  if (n > 3 && !dModPolygonIsPlanar(p.v.data(), n)) {
    Q_TRACE("Attempting to add non-planar polygon (%d verts), triangulating...", n);
    std::vector<std::vector<int>> fan;
    // Makes n - 2 triangles around vertex 0. Five vertices give 0-1-2, 0-2-3 and 0-3-4.
    for (int i = 1; i + 1 < n; ++i) fan.push_back({0, i, i + 1});
    return InsertPieces(m, p, at, fan);
  }
  if (n > M3D_SPLIT_VERTS) {
    // Pieces of at most four vertices fanned from the first, each starting at
    // the last vertex of the one before.
    std::vector<std::vector<int>> pieces;
    // Six vertices give 0-1-2-3 and 0-3-4-5; a seventh adds the triangle 0-5-6. M3D_SPLIT_VERTS
    // must be at least 4, because a four-vertex piece would otherwise be split into itself without
    // end.
    for (int i = 1; i + 1 < n; i += 2) {
      std::vector<int> piece{0};
      for (int k = i; k < n && k <= i + 2; ++k) piece.push_back(k);
      pieces.push_back(piece);
    }
    return InsertPieces(m, p, at, pieces);
  }
  return Store(m, p, at);
}

}  // namespace

int dModPolygonInsert(Model3D* m, int count, const qVec3* vertices, const qVec3* normals,
                      const float* uvs, int hasMorph, const qVec3* morphVertices,
                      const float* morphUvs, Material* material, int priority, int showBackFace,
                      const uint8_t* surface) {
  // The count is checked before the lists are copied, so a zero or negative count never forms a
  // range. Each list passed in must hold count entries, or twice that many floats for texture
  // coordinates.
  if (!m || !vertices || !CountAccepted(count)) return 1;
  PolyInput p;
  p.v.assign(vertices, vertices + count);
  p.normals = normals != nullptr;
  if (p.normals) p.n.assign(normals, normals + count);
  p.morph = hasMorph && morphVertices;
  if (p.morph) p.mv.assign(morphVertices, morphVertices + count);
  p.uvs = uvs != nullptr;
  if (p.uvs) p.uv.assign(uvs, uvs + 2 * count);
  p.morphUvs = p.morph && morphUvs;
  if (p.morphUvs) p.muv.assign(morphUvs, morphUvs + 2 * count);
  // These surface bytes apply when the caller passes none; otherwise all four are replaced.
  PolyAttrs at{material, priority, showBackFace, {0, 0xFF, 0xFF, 0xFF}};
  if (surface) std::memcpy(at.surface, surface, sizeof at.surface);
  return Insert(m, std::move(p), at);
}

int dModPolygonAdd(Model3D* m, int count, const qVec3* vertices, const float* uvs, int hasMorph,
                   const qVec3* morphVertices, const float* morphUvs, Material* material,
                   int priority, int showBackFace, const uint8_t* surface) {
  return dModPolygonInsert(m, count, vertices, nullptr, uvs, hasMorph, morphVertices, morphUvs,
                           material, priority, showBackFace, surface);
}

// ---------------------------------------------------------------------------
// Whole-model setters.

int dModModelSetPriority(Model3D* m, int priority) {
  for (int i = 0; m && i < m->polygonCount; ++i) m->polygons[i].priority = priority;
  return 0;
}

int dModModelSetShowBackFace(Model3D* m, int on) {
  for (int i = 0; m && i < m->polygonCount; ++i) {
    uint32_t& info = m->polygons[i].info;
    info = on ? (info | M3D_POLY_BACK_FACE) : (info & ~M3D_POLY_BACK_FACE);
  }
  return 0;
}

int dModModelSetOpacity(Model3D* m, int n) {
  for (int i = 0; m && i < m->polygonCount; ++i) {
    Material* mat = m->polygons[i].material;
    // Textured materials are left alone. For the rest the change is made to the material itself,
    // so it also shows on other models that share it.
    if (!mat || IsTextured(mat)) continue;
    mat->red = static_cast<float>(n);
    mat->green = mat->blue = 0.0f;
    // Replaces the high byte with the low eight bits of n and keeps the low byte. With n at 128,
    // 0x1234 becomes 0x8034.
    mat->screenColor = static_cast<uint16_t>((mat->screenColor & 0x00FF) | ((n & 0xFF) << 8));
    mat->content1 = 1.0f;
  }
  return 0;
}

int dModModelSetMorph(Model3D* m, float height, const int* listed, int count, int minUses) {
  if (!m || m->vertexCount <= 0) return 0;
  std::vector<int> uses(static_cast<size_t>(m->vertexCount), 0);
  for (int p = 0; p < m->polygonCount; ++p) {
    const Model3DPolygon& poly = m->polygons[p];
    // Counts how many polygon corners refer to each vertex, which the minUses test below needs.
    for (uint32_t k = 0; k < (poly.info & M3D_POLY_COUNT_MASK); ++k)
      if (poly.vertices[k] >= 0 && poly.vertices[k] < m->vertexCount) ++uses[poly.vertices[k]];
  }
  std::vector<uint8_t> pinned(static_cast<size_t>(m->vertexCount), 0);
  for (int i = 0; listed && i < count; ++i)
    if (listed[i] >= 0 && listed[i] < m->vertexCount) pinned[listed[i]] = 1;
  auto* offsets = static_cast<qVec3*>(std::realloc(m->morphOffsets, sizeof(qVec3) * m->vertexCount));
  // If realloc fails the old offsets are still valid and nothing on the model has changed yet.
  if (!offsets) return 0;
  for (int i = 0; i < m->vertexCount; ++i) {
    // Pinned vertices get a zero offset and stay put; the rest move by height along y. With
    // minUses at 3, a vertex used by only two corners is pinned, which can hold the rim of a mesh
    // in place. A minUses of 0 turns this test off.
    const bool pin = pinned[i] || (minUses > 0 && uses[i] < minUses);
    offsets[i] = pin ? qVec3{0, 0, 0} : qVec3{0, height, 0};
  }
  m->morphOffsets = offsets;
  m->flags |= M3D_MORPH;
  m->morphWeight = 1.0f;
  m->morphCount = m->vertexCount;
  return 0;
}

int dModModelSetCycle(Model3D* m, int frames) {
  if (!m) {
    std::fprintf(stderr, "%s(%d): ERROR setting model cycle texture. Model 3D pointer is NULL.\n",
                 kSourceName, __LINE__);
    return -1;
  }
  Material* mat = FirstMaterial(m);
  // The cycle setters act on the material of the first polygon only. A model without polygons or
  // without a material there returns 0 and changes nothing.
  return mat ? dModSetCycleFrames(mat, frames) : 0;
}

int dModModelAddCycleFrame(Model3D* m, TextureDirEntry* texture) {
  Material* mat = FirstMaterial(m);
  return mat ? dModCycleAddFrame(mat, texture) : 0;
}

int dModModelSetCycleLoop(Model3D* m, int on) {
  Material* mat = FirstMaterial(m);
  return mat ? SetCycleTextureLoop(mat, on) : 0;
}

int dModModelSetCycleSpeed(Model3D* m, float speed) {
  Material* mat = FirstMaterial(m);
  return mat ? SetCycleTextureSpeed(mat, speed) : 0;
}

int dModModelSetCycleFrame(Model3D* m, int n) {
  Material* mat = FirstMaterial(m);
  if (!mat || !mat->cycle || mat->cycle->capacity < 1 || !mat->cycle->slots) return 0;
  MaterialCycle* c = mat->cycle;
  if (n < 0) n = 0;
  // Frames past the end wrap round: with a capacity of 4, frame 6 selects slot 2. Negative frames
  // were set to 0 above, so the remainder can't be negative.
  if (n >= c->capacity) n %= c->capacity;
  mat->texture = c->slots[n];
  // The position moves along with the texture, so the cycle's own state agrees with the slot being
  // shown.
  c->position = static_cast<float>(n);
  return 0;
}

int dModModelCycleRestart(Model3D* m) { return dModModelSetCycleFrame(m, 0); }

int dModModelResetCycles(Model3D* m) {
  for (int i = 0; m && i < m->polygonCount; ++i)
    if (IsTextured(m->polygons[i].material)) dModMaterialReleaseTextures(m->polygons[i].material);
  return 0;
}

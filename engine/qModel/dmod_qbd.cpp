// The model section of the scene file: the model table's three counters, its
// 88-byte records and every model's body. A section is outside input: every
// count, index and offset is checked against the file, the material table and
// the record it belongs to before anything of the table changes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dmod_internal.h"
#include "qBytes.h"
#include "qError.h"
#include "qModel.h"
#include "qVideo.h"

using qbytes::GetF32;
using qbytes::GetI32;
using qbytes::GetU16;
using qbytes::GetU32;
using qbytes::PutF32;
using qbytes::PutI32;
using qbytes::PutU16;
using qbytes::PutU32;

namespace {
const char kHeaderError[] = "Error reading Draxil Model3D buffer header data.";
const char kBufferError[] = "Error reading Draxil Model3D buffer data.";
const char kWriteError[] = "Error writing model3d buffer.";
// Upper bound CountsValid puts on a model's light count, applied before ReadBody allocates
// anything for the lights.
constexpr int kMaxLights = 4096;

// What a polygon's material index means: -1 no such material, 0 plain, 1 textured.
using MaterialKinds = std::vector<int8_t>;

// Field offsets here must stay in step with DecodeModel. The memset makes bytes 48 to 67, which no
// field uses, come out as zero instead of stack or heap leftovers.
void EncodeModel(const Model3D& m, uint8_t b[M3D_FILE_SIZE]) {
  std::memset(b, 0, M3D_FILE_SIZE);
  const int32_t words[8] = {m.renderType, static_cast<int32_t>(m.flags), m.refCount, m.polygonCount,
                            m.vertexCount, m.normalCount, m.morphCount, m.lightCount};
  // The order of words[] is the file layout: entry 3, polygonCount, lands at byte 12, where
  // DecodeModel looks for it.
  for (int i = 0; i < 8; ++i) PutI32(b + 4 * i, words[i]);
  PutF32(b + 32, m.morphWeight);
  PutF32(b + 36, m.scrollU);
  PutF32(b + 40, m.scrollV);
  PutU32(b + 44, m.scrollFrame);
  PutF32(b + 68, m.centre.x);
  PutF32(b + 72, m.centre.y);
  PutF32(b + 76, m.centre.z);
  PutF32(b + 80, m.radius);
  // The link has two meanings: in a free record it is the index of the next free one, in a record
  // with a body it is the file position of that body.
  PutI32(b + 84, m.link);
}

// Starts from a default record, so whatever the 88 bytes don't carry is reset. The counts come
// straight from the file and are unchecked at this point; callers run CountsValid before they read
// a body.
void DecodeModel(const uint8_t b[M3D_FILE_SIZE], Model3D* m) {
  *m = Model3D{};
  m->renderType = GetI32(b);
  m->flags = GetU32(b + 4);
  m->refCount = GetI32(b + 8);
  m->polygonCount = GetI32(b + 12);
  m->vertexCount = GetI32(b + 16);
  m->normalCount = GetI32(b + 20);
  m->morphCount = GetI32(b + 24);
  m->lightCount = GetI32(b + 28);
  m->morphWeight = GetF32(b + 32);
  m->scrollU = GetF32(b + 36);
  m->scrollV = GetF32(b + 40);
  m->scrollFrame = GetU32(b + 44);
  m->centre = qVec3{GetF32(b + 68), GetF32(b + 72), GetF32(b + 76)};
  m->radius = GetF32(b + 80);
  m->link = GetI32(b + 84);
}

void EncodeLight(const Model3DPointLight& l, uint8_t b[M3D_LIGHT_FILE_SIZE]) {
  std::memset(b, 0, M3D_LIGHT_FILE_SIZE);
  PutI32(b, l.kind);
  PutI32(b + 4, l.timed);
  PutF32(b + 8, l.period);
  PutI32(b + 12, l.count);
  PutF32(b + 16, l.timer);
  PutU16(b + 20, l.current);
  PutU16(b + 22, l.altColor);
  PutU16(b + 24, static_cast<uint16_t>(l.priority));
  PutF32(b + 28, l.red);
  PutF32(b + 32, l.green);
  PutF32(b + 36, l.blue);
  PutU16(b + 40, l.packedColor);
  // Slots 3 and 4 only hold the place of bytes 60 and 64. The two integers written after the loop
  // overwrite them, so those PutI32 calls must stay below it.
  const float glow[7] = {l.glow.fadeDistance, l.glow.maxDistance, l.glow.fadeRate, 0.0f, 0.0f,
                         l.glow.flareFullSize, l.glow.flareRange};
  for (int i = 0; i < 7; ++i) PutF32(b + 48 + 4 * i, glow[i]);
  PutI32(b + 60, l.glow.lensFlare);
  PutI32(b + 64, l.glow.reserved);
}

// The packed colour at byte 40 is not read back: ReadBody computes it again from red, green and
// blue for the present video format. The count is provisional too, until the positions have been
// read.
void DecodeLight(const uint8_t b[M3D_LIGHT_FILE_SIZE], Model3DPointLight* l) {
  *l = Model3DPointLight{};
  l->kind = GetI32(b);
  l->timed = GetI32(b + 4);
  l->period = GetF32(b + 8);
  l->count = GetI32(b + 12);
  l->timer = GetF32(b + 16);
  l->current = GetU16(b + 20);
  l->altColor = GetU16(b + 22);
  // The cast restores the sign lost by the 16-bit store: 0xFFFF comes back as -1, not 65535.
  l->priority = static_cast<int16_t>(GetU16(b + 24));
  l->red = GetF32(b + 28);
  l->green = GetF32(b + 32);
  l->blue = GetF32(b + 36);
  l->glow.fadeDistance = GetF32(b + 48);
  l->glow.maxDistance = GetF32(b + 52);
  l->glow.fadeRate = GetF32(b + 56);
  l->glow.lensFlare = GetI32(b + 60);
  l->glow.reserved = GetI32(b + 64);
  l->glow.flareFullSize = GetF32(b + 68);
  l->glow.flareRange = GetF32(b + 72);
}

// One positive count is enough. Writer and reader both use this test to decide whether a record is
// followed by data, so changing it changes which bodies are expected in the file.
bool HasBody(const Model3D& m) {
  return m.vertexCount > 0 || m.normalCount > 0 || m.morphCount > 0 || m.lightCount > 0 || m.polygonCount > 0;
}

// An empty write succeeds without touching the file, so the list writers need no special case for
// a count of zero.
bool Write(FILE* file, const void* data, size_t size) { return size == 0 || std::fwrite(data, 1, size, file) == size; }

// Packs 12 bytes per vector, field by field, so the file layout doesn't depend on how qVec3 is
// laid out in memory.
bool WriteVectors(FILE* file, const qVec3* v, int count) {
  std::vector<uint8_t> b(static_cast<size_t>(count) * 12);
  for (int i = 0; i < count; ++i) {
    PutF32(&b[12 * i], v[i].x);
    PutF32(&b[12 * i + 4], v[i].y);
    PutF32(&b[12 * i + 8], v[i].z);
  }
  return Write(file, b.data(), b.size());
}

bool WriteInts(FILE* file, const int32_t* v, int count) {
  std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) PutI32(&b[4 * i], v[i]);
  return Write(file, b.data(), b.size());
}

bool WriteFloats(FILE* file, const float* v, int count) {
  std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) PutF32(&b[4 * i], v[i]);
  return Write(file, b.data(), b.size());
}

// Decides whether texture coordinates follow a polygon's indices. The reader asks the same
// question through the material kind, and the two answers must agree or every later list is read
// from the wrong place.
bool IsTextured(const Material* m) { return m && (m->flags & MATL_TEXTURED); }

// Writes in the exact order ReadBody consumes: vertices, normals, morph offsets, all light
// records, all light positions, all polygon records, then the lists of each polygon. No lengths or
// markers separate the parts, so the counts in the records are the only guide.
bool WriteBody(FILE* file, const Model3D& m) {
  if (m.vertexCount > 0 && !WriteVectors(file, m.vertices, m.vertexCount)) return false;
  if (m.normalCount > 0 && !WriteVectors(file, m.normals, m.normalCount)) return false;
  if (m.morphCount > 0 && !WriteVectors(file, m.morphOffsets, m.morphCount)) return false;
  for (int i = 0; i < m.lightCount; ++i) {
    uint8_t b[M3D_LIGHT_FILE_SIZE];
    EncodeLight(m.lights[i], b);
    if (!Write(file, b, sizeof b)) return false;
  }
  for (int i = 0; i < m.lightCount; ++i) {
    if (m.lights[i].count > 0 && !WriteVectors(file, m.lights[i].positions, m.lights[i].count)) return false;
  }
  for (int i = 0; i < m.polygonCount; ++i) {
    const Model3DPolygon& p = m.polygons[i];
    uint8_t b[M3D_POLYGON_FILE_SIZE] = {};
    PutU32(b, p.info);
    PutI32(b + 4, p.priority);
    // A polygon without material is stored as -1, which the reader turns back into a null pointer.
    // Pointers are stored as table indices, so the material table has to be in place before the
    // models are loaded.
    PutI32(b + 20, p.material ? dModMaterialIndex(p.material) : -1);
    std::memcpy(b + 24, p.surface, 4);
    if (!Write(file, b, sizeof b)) return false;
  }
  for (int i = 0; i < m.polygonCount; ++i) {
    const Model3DPolygon& p = m.polygons[i];
    // The corner count sits in the low bits of info along with flags. A textured triangle with
    // normals writes 12 bytes of vertex indices, 12 of normal indices and 24 of texture
    // coordinates, 48 in all.
    const int n = static_cast<int>(p.info & M3D_POLY_COUNT_MASK);
    if (n == 0) continue;
    if (!WriteInts(file, p.vertices, n)) return false;
    if ((p.info & M3D_POLY_HAS_NORMALS) && !WriteInts(file, p.normals, n)) return false;
    if (IsTextured(p.material) && !WriteFloats(file, p.uvs, 2 * n)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading.

template <typename T>
T* Allocate(size_t count) {
  // calloc leaves entries not yet filled as zero, so a list abandoned halfway holds null pointers
  // that can be freed. Memory from here is released with std::free, not delete.
  return count == 0 ? nullptr : static_cast<T*>(std::calloc(count, sizeof(T)));
}

bool ReadVectors(qbytes::FileReader& r, int count, qVec3** out) {
  // A count of zero or less succeeds and leaves *out as the caller set it, so the caller must have
  // cleared it first.
  if (count <= 0) return true;
  // The room test comes before the buffer is sized, so an absurd count fails here instead of
  // asking for a huge allocation.
  if (!r.Room(count, 12)) return false;
  std::vector<uint8_t> b(static_cast<size_t>(count) * 12);
  if (!r.Read(b.data(), b.size())) return false;
  *out = Allocate<qVec3>(static_cast<size_t>(count));
  if (!*out) return false;
  for (int i = 0; i < count; ++i) (*out)[i] = qVec3{GetF32(&b[12 * i]), GetF32(&b[12 * i + 4]), GetF32(&b[12 * i + 8])};
  return true;
}

// Indices, each below `limit`.
bool ReadIndices(qbytes::FileReader& r, int count, int limit, int32_t** out) {
  if (!r.Room(count, 4)) return false;
  std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
  if (!r.Read(b.data(), b.size())) return false;
  *out = Allocate<int32_t>(static_cast<size_t>(count));
  if (!*out) return false;
  for (int i = 0; i < count; ++i) {
    (*out)[i] = GetI32(&b[4 * i]);
    // The list is already attached to *out when a bad index turns up, so the owner of the record
    // frees it with the rest.
    if ((*out)[i] < 0 || (*out)[i] >= limit) return false;
  }
  return true;
}

bool ReadFloats(qbytes::FileReader& r, int count, float** out) {
  if (!r.Room(count, 4)) return false;
  std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
  if (!r.Read(b.data(), b.size())) return false;
  *out = Allocate<float>(static_cast<size_t>(count));
  if (!*out) return false;
  for (int i = 0; i < count; ++i) (*out)[i] = GetF32(&b[4 * i]);
  return true;
}

// The morph count may not exceed the vertex count, because ReadBody copies that many offsets into
// a list sized by the vertices. The polygon count has no fixed ceiling here; ReadBody measures it
// against the file.
bool CountsValid(const Model3D& m) {
  return m.vertexCount >= 0 && m.vertexCount <= M3D_MAX_LIST && m.normalCount >= 0 &&
         m.normalCount <= M3D_MAX_LIST && m.morphCount >= 0 && m.morphCount <= m.vertexCount &&
         m.lightCount >= 0 && m.lightCount <= kMaxLights && m.polygonCount >= 0 && m.renderType >= 0 &&
         m.renderType <= M3D_TYPE_POINTS;
}

// Reads one body into a record whose counts are set; the lists read so far
// stay attached on failure. kinds: the materials the indices may name (null:
// the present material table).
int ReadBody(FILE* file, Model3D* m, const MaterialKinds* kinds) {
  qbytes::FileReader r{file};
  const int vertices = m->vertexCount, normals = m->normalCount, morphs = m->morphCount;
  const int lights = m->lightCount, polygons = m->polygonCount;
  // The counts move to locals and are set again only as each list arrives. Whatever step fails,
  // the record describes just what it holds, and dModModelFreeBody can take it apart.
  m->vertexCount = m->normalCount = m->morphCount = m->lightCount = m->polygonCount = 0;
  m->vertices = m->normals = m->morphOffsets = nullptr;
  m->lights = nullptr;
  m->polygons = nullptr;
  if (!ReadVectors(r, vertices, &m->vertices)) return Q_TRACE("Error reading Draxil Model3D vertex data."), -1;
  m->vertexCount = vertices;
  if (!ReadVectors(r, normals, &m->normals)) return Q_TRACE("Error reading Draxil Model3D vertex normal data."), -1;
  m->normalCount = normals;
  if (morphs > 0) {
    // Morph offsets are read one per vertex, so a short list is padded with zero.
    qVec3* offsets = nullptr;
    if (!ReadVectors(r, morphs, &offsets)) return Q_TRACE("Error reading Draxil Model3D morph vertex data."), -1;
    // Sized by vertices, not morphs: with 100 vertices and 60 offsets in the file, entries 60 to
    // 99 stay zero from calloc. morphCount remains 60, so writing the model again gives the same
    // 60.
    m->morphOffsets = Allocate<qVec3>(static_cast<size_t>(vertices));
    if (m->morphOffsets) std::memcpy(static_cast<void*>(m->morphOffsets), offsets, sizeof(qVec3) * morphs);
    std::free(offsets);
    if (!m->morphOffsets) return -1;
    m->morphCount = morphs;
  }
  if (lights > 0) {
    if (!r.Room(lights, M3D_LIGHT_FILE_SIZE) || !(m->lights = Allocate<Model3DPointLight>(lights)))
      return Q_TRACE("Error reading Draxil Model3D point light data."), -1;
    for (int i = 0; i < lights; ++i) {
      uint8_t b[M3D_LIGHT_FILE_SIZE];
      if (!r.Read(b, sizeof b)) return Q_TRACE("Error reading Draxil Model3D point light data."), -1;
      DecodeLight(b, &m->lights[i]);
      // Cleared before the light is counted, so that cleanup never meets an unset pointer.
      m->lights[i].positions = nullptr;
      ++m->lightCount;
    }
    for (int i = 0; i < lights; ++i) {
      Model3DPointLight& l = m->lights[i];
      const int count = l.count;
      // Zero until the positions are in; the file's count would otherwise claim vectors that a
      // failed read never delivered.
      l.count = 0;
      // Adding 0.5 and truncating rounds a non-negative channel to the nearest whole number: 127.6
      // becomes 128, 127.4 becomes 127.
      const float colour[3] = {std::trunc(l.red + 0.5f), std::trunc(l.green + 0.5f), std::trunc(l.blue + 0.5f)};
      l.packedColor = static_cast<uint16_t>(qVidPackColor(colour));
      if (count < 0 || !ReadVectors(r, count, &l.positions))
        return Q_TRACE("Error reading Draxil Model3D point light data."), -1;
      l.count = count;
    }
  }
  if (polygons <= 0) return 0;
  if (!r.Room(polygons, M3D_POLYGON_FILE_SIZE) || !(m->polygons = Allocate<Model3DPolygon>(polygons)))
    return Q_TRACE("Error reading Draxil Model3D polygon buffer."), -1;
  // Indices are kept beside the polygons because the second pass needs each material's kind again
  // to know whether texture coordinates follow.
  std::vector<int32_t> materials(static_cast<size_t>(polygons));
  for (int i = 0; i < polygons; ++i) {
    uint8_t b[M3D_POLYGON_FILE_SIZE];
    if (!r.Read(b, sizeof b)) return Q_TRACE("Error reading Draxil Model3D polygon buffer."), -1;
    Model3DPolygon& p = m->polygons[i];
    p.info = GetU32(b);
    p.priority = GetI32(b + 4);
    materials[i] = GetI32(b + 20);
    std::memcpy(p.surface, b + 24, 4);
    // A negative index counts as kind 0, an untextured polygon. With a kinds table, an index past
    // its end gives -1 and is refused; without one, the present material table answers.
    const int kind = materials[i] < 0 ? 0
                     : kinds ? (materials[i] < static_cast<int>(kinds->size()) ? (*kinds)[materials[i]] : -1)
                             : dmodMaterialKind(materials[i]);
    if (kind < 0 || (p.info & M3D_POLY_COUNT_MASK) > M3D_MAX_POLY_VERTS)
      return Q_TRACE("Error reading Draxil Model3D polygon buffer."), -1;
    p.material = materials[i] >= 0 ? dModMaterialAt(materials[i]) : nullptr;
    ++m->polygonCount;
  }
  // A second pass, since the index lists start only after the last polygon record. All of the
  // first pass's checks have succeeded by now, so (*kinds)[materials[i]] is within range.
  for (int i = 0; i < polygons; ++i) {
    Model3DPolygon& p = m->polygons[i];
    const int n = static_cast<int>(p.info & M3D_POLY_COUNT_MASK);
    if (n == 0) continue;
    // The limit is this model's own vertex count: with 8 vertices, index 7 passes and 8 fails.
    if (!ReadIndices(r, n, vertices, &p.vertices))
      return Q_TRACE("Error reading Draxil Model3D polygon vertex index."), -1;
    if ((p.info & M3D_POLY_HAS_NORMALS) && !ReadIndices(r, n, normals, &p.normals))
      return Q_TRACE("Error reading Draxil Model3D polygon vertex normal index."), -1;
    const int kind = materials[i] < 0 ? 0 : kinds ? (*kinds)[materials[i]] : dmodMaterialKind(materials[i]);
    if (kind == 1 && !ReadFloats(r, 2 * n, &p.uvs))
      return Q_TRACE("Error reading Draxil Model3D polygon texture vertex data."), -1;
  }
  return 0;
}

// The whole section into separate records; nothing of the table changes.
struct Section {
  int32_t size = 0, used = 0, freeHead = -1;
  std::vector<Model3D> records;
  std::vector<uint8_t> inUse;
  // Frees the bodies on every early return. Once the table has taken them over, records must be
  // emptied first or they would be freed twice.
  ~Section() {
    for (Model3D& m : records) dModModelFreeBody(&m);
  }
};

bool ReadSection(FILE* file, const MaterialKinds* kinds, Section* s) {
  if (dModModel3DReadHeader(file, &s->size, &s->used, &s->freeHead) != 0) {
    Q_TRACE("%s", kHeaderError);
    return false;
  }
  // An empty table is just the three counters; no records or bodies follow, and both vectors stay
  // empty.
  if (s->size == 0) return true;
  qbytes::FileReader r{file};
  if (s->size < 0 || s->size > M3D_ARRAY_MAX || !r.Room(s->size, M3D_FILE_SIZE) || s->freeHead < -1 ||
      s->freeHead >= s->size || s->used < 0 || s->used > s->size) {
    Q_TRACE("%s", kBufferError);
    return false;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(s->size) * M3D_FILE_SIZE);
  if (!r.Read(raw.data(), raw.size())) {
    Q_TRACE("%s", kBufferError);
    return false;
  }
  s->records.resize(static_cast<size_t>(s->size));
  for (int i = 0; i < s->size; ++i) DecodeModel(&raw[static_cast<size_t>(i) * M3D_FILE_SIZE], &s->records[i]);
  // The free list must end, visit each record once and leave `used` records.
  s->inUse.assign(static_cast<size_t>(s->size), 1);
  int freeCount = 0;
  for (int i = s->freeHead; i >= 0; i = s->records[i].link) {
    // A record already marked free means the list loops, so this test also guarantees the walk
    // ends. A free record with a body is refused too. Example: size 5, head 1, links 1 to 4 to -1
    // give two free records, and used must then be 3.
    if (i >= s->size || !s->inUse[i] || HasBody(s->records[i])) {
      Q_TRACE("%s", kBufferError);
      return false;
    }
    s->inUse[i] = 0;
    ++freeCount;
  }
  if (s->size - freeCount != s->used) {
    Q_TRACE("%s", kBufferError);
    return false;
  }
  for (int i = 0; i < s->size; ++i) {
    Model3D& m = s->records[i];
    if (!s->inUse[i] || !HasBody(m)) continue;
    // Bodies must follow one another in index order without gaps, each starting exactly where its
    // record's link says. The link is an absolute file position, so a section copied to another
    // offset in a file no longer loads.
    if (!CountsValid(m) || m.link != static_cast<int32_t>(std::ftell(file)) || ReadBody(file, &m, kinds) != 0) {
      Q_TRACE("%s", kBufferError);
      return false;
    }
  }
  return true;
}
}  // namespace

// Returns the number of records written, or 0 on failure; an empty table also gives 0. The records
// go out twice, because a body's position is known only once it is being written.
int dModModel3DWrite(FILE* file) {
  const int size = dModModel3DArraySize();
  bool failed = false;
  const int32_t header[3] = {size, dModModelsUsed(), dmodModelFreeHead()};
  for (int32_t word : header) {
    uint8_t b[4];
    PutI32(b, word);
    if (!file || !Write(file, b, 4)) {
      Q_TRACE("%s", kWriteError);
      failed = true;
    }
  }
  if (size == 0 || !file) return 0;
  const long records = std::ftell(file);
  auto writeRecords = [&]() {
    std::vector<uint8_t> raw(static_cast<size_t>(size) * M3D_FILE_SIZE);
    for (int i = 0; i < size; ++i) EncodeModel(*dModModelAt(i), &raw[static_cast<size_t>(i) * M3D_FILE_SIZE]);
    return Write(file, raw.data(), raw.size());
  };
  // This first copy reserves the space, size times 88 bytes, so the bodies land behind it. Its
  // links are stale until the second copy replaces them.
  if (!writeRecords()) {
    Q_TRACE("%s", kWriteError);
    failed = true;
  }
  for (int i = 0; i < size && !failed; ++i) {
    Model3D* m = dModModelAt(i);
    if (!dmodModelInUse(i) || !HasBody(*m)) continue;
    const long body = std::ftell(file);
    if (!WriteBody(file, *m)) {
      Q_TRACE("%s", kWriteError);
      failed = true;
    }
    // Changes the live record, not just the file: the second writeRecords call picks the position
    // up from here. Free records are skipped above, as their link is part of the free list.
    m->link = static_cast<int32_t>(body);
  }
  const long end = std::ftell(file);
  // Goes back over the reserved records with the final links, then returns to the end so the
  // caller can append the next section.
  if (std::fseek(file, records, SEEK_SET) != 0 || !writeRecords() || std::fseek(file, end, SEEK_SET) != 0) {
    Q_TRACE("%s", kWriteError);
    failed = true;
  }
  return failed ? 0 : size;
}

int dModModel3DReadHeader(FILE* file, int32_t* size, int32_t* used, int32_t* freeHead) {
  uint8_t b[12];
  if (!file || std::fread(b, 1, sizeof b, file) != sizeof b) {
    Q_TRACE("%s", kBufferError);
    return -1;
  }
  *size = GetI32(b);
  *used = GetI32(b + 4);
  *freeHead = GetI32(b + 8);
  return 0;
}

// A dry run: the same reading and checks as a real load, against material kinds given by the
// caller, with the bodies dropped when s goes out of scope. Returns the table size, or -1; *inUse
// is written only on success.
int dModModel3DCheck(FILE* file, const std::vector<int8_t>& materialKinds, std::vector<uint8_t>* inUse) {
  Section s;
  if (!ReadSection(file, &materialKinds, &s)) return -1;
  *inUse = s.inUse;
  return s.size;
}

int dModModel3DRead(FILE* file) {
  Section s;
  // The present table is still untouched here, so a bad section leaves the loaded models as they
  // were.
  if (!ReadSection(file, nullptr, &s)) return -1;
  if (s.size == 0) {
    // An empty section is a valid result and replaces the present table with an empty one.
    dmodModelTableAdopt(nullptr, nullptr, 0, -1);
    return 0;
  }
  if (!dmodModelTableAdopt(s.records.data(), s.inUse.data(), s.size, s.freeHead)) {
    Q_TRACE("%s", kBufferError);
    return -1;
  }
  // The table owns the bodies now.
  s.records.clear();
  return s.size;
}

// The caller fills in the counts and positions the file at the body. On failure the lists read so
// far stay in the model, and the caller has to free them.
int dModModel3DReadBody(FILE* file, Model3D* model) {
  if (!file || !model || !CountsValid(*model)) return -1;
  return ReadBody(file, model, nullptr);
}

Model3D* dModModel3DReadOne(FILE* file, int index) {
  int32_t size, used, freeHead;
  if (dModModel3DReadHeader(file, &size, &used, &freeHead) != 0) {
    Q_TRACE("%s", kHeaderError);
    return nullptr;
  }
  if (size <= 0 || index < 0 || index >= size) return nullptr;
  uint8_t b[M3D_FILE_SIZE];
  // The seek is relative to the end of the header just read: index 3 skips 264 bytes.
  if (std::fseek(file, static_cast<long>(index) * M3D_FILE_SIZE, SEEK_CUR) != 0 ||
      std::fread(b, 1, sizeof b, file) != sizeof b) {
    Q_TRACE("%s", kBufferError);
    return nullptr;
  }
  Model3D stored;
  DecodeModel(b, &stored);
  if (!CountsValid(stored)) {
    Q_TRACE("%s", kBufferError);
    return nullptr;
  }
  Model3D* m = dModModelNew();
  // The link of the fresh table record is saved across the copy, since the stored one is a file
  // position and means nothing in the table.
  const int32_t link = m->link;
  *m = stored;
  m->link = link;
  // The new record is nobody's yet: the caller's attach counts the reference.
  m->refCount = 0;
  // Seeks with stored.link, because m->link now holds the table's own value. A record without a
  // body is returned as it is, with no seek.
  if (HasBody(stored) && (std::fseek(file, stored.link, SEEK_SET) != 0 || ReadBody(file, m, nullptr) != 0)) {
    // The partly read body is freed before the record goes back to the table, so neither is
    // leaked.
    dModModelFreeBody(m);
    m->refCount = 0;
    dModModelFree(m);
    return nullptr;
  }
  return m;
}

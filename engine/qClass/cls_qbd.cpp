// The scene file: a binary image of a whole scene (texture directory, material
// table, model table, node pool with every node's class data) that a built
// scene is written to and loaded from. A scene file is outside input: the whole
// file is read and checked first (every count, index, size and class against
// the file and the pool it describes), and only a file that passes replaces the
// scene; a refused file leaves the scene as it was.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cls_private.h"
#include "plat_file.h"
#include "qBytes.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"

using qbytes::GetI32;
using qbytes::GetU32;
using qbytes::PutI32;
using qbytes::PutU32;

// Encode and Decode below copy runs of struct fields with memcpy, so the numbers in them take the
// machine's own byte order. A big-endian build would need the runs swapped field by field before
// this assertion could go.
static_assert(std::endian::native == std::endian::little, "class records are stored with their in-memory bytes");

namespace {
constexpr uint32_t kMagic = 0x02971222;
// ReadHeader accepts this exact number and no other. Any change to a record size, a run table or a
// node offset therefore needs a new number, or files of the former layout would be decoded at the
// wrong places.
constexpr uint32_t kVersion = 15;
constexpr int kHeaderSize = 36;
// The pool word is the last field, at offset 192, and 192 + 4 = 196.
constexpr int kNodeSize = 196;
// The low 24 bits of a pool word have two uses in the file: for a slot in use with data they hold
// the file offset of that data, for a free slot the index of the next free slot. All ones ends the
// free list.
constexpr uint32_t kOffsetMask = 0xFFFFFF;
// Bit 24, just above the offset mask. CommitNode sets it on nodes that had data in the file, and
// dClsNodeToIndexChecked gives an index for just those.
constexpr uint32_t kValidForIndex = 0x1000000;
// With at most 0xFFFFFE slots the highest index is 0xFFFFFD, so no real index can be mistaken for
// the end mark 0xFFFFFF.
constexpr int kMaxNodes = 0xFFFFFE;

// Sizes in the file, which stay fixed whatever the pointer size of the build. The records with
// pointer fields are larger or laid out differently in memory, so these must not be replaced by
// sizeof.
enum : int {
  CAMERA_SIZE = 488,
  WORLD_SIZE = 172,
  CELL_SIZE = 64,
  WINDOW_SIZE = 248,
  DISPLAY_SIZE = 28,
  OBJECT3D_SIZE = 144,
  LOD_SIZE = 80,
  LIGHT_SIZE = 228,
};

// The first 16 bytes of a camera in the file are four node indices in place of its four links. The
// remaining 488 - 16 = 472 bytes are copied in one piece from flags to the end of the struct, so a
// field added there breaks the format.
static_assert(sizeof(dwCamera) - offsetof(dwCamera, flags) == CAMERA_SIZE - 16, "camera tail");
// These three hold the same bytes in the file as in memory and are copied whole. A pointer added
// to one of them would need a run table with a gap, as the world has.
static_assert(sizeof(dwDisplay) == DISPLAY_SIZE && sizeof(dwObject3D) == OBJECT3D_SIZE && sizeof(dwLOD) == LOD_SIZE,
              "plain records");

// The remembered scene-file name, for single models read back later. Any
// length is kept: a name that could not be kept would leave an older file's
// name behind, and models would come back from the wrong scene.
std::string s_fileName;

// freeHead is -1 for an empty free list and is carried here as 0xFFFFFFFF; the reading side casts
// it back to a signed number. The offsets count from the start of the file.
struct Header {
  uint32_t magic, version, textureCount, textureOffset, materialOffset, modelOffset, nodeCount, freeHead, nodeOffset;
};

// The order of the words here is the file layout, and DecodeHeader must take them in the same
// order: nine words of four bytes make the 36 of kHeaderSize.
void EncodeHeader(const Header& h, uint8_t b[kHeaderSize]) {
  const uint32_t w[9] = {h.magic, h.version, h.textureCount, h.textureOffset, h.materialOffset, h.modelOffset,
                         h.nodeCount, h.freeHead, h.nodeOffset};
  for (int i = 0; i < 9; ++i) PutU32(b + 4 * i, w[i]);
}

Header DecodeHeader(const uint8_t b[kHeaderSize]) {
  uint32_t w[9];
  for (int i = 0; i < 9; ++i) w[i] = GetU32(b + 4 * i);
  return Header{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]};
}

// Reads and tests the header: 0, or -1 with its message.
int ReadHeader(FILE* f, Header* h) {
  // Leaves the stream just behind the header on success. The magic is tested before the version,
  // so a foreign file is reported as the wrong type and not as the wrong version.
  uint8_t b[kHeaderSize];
  if (std::fread(b, 1, sizeof b, f) != sizeof b) {
    Q_TRACE("Error reading Draxil header data.");
    return -1;
  }
  *h = DecodeHeader(b);
  if (h->magic != kMagic) {
    Q_TRACE("Error reading Draxil header data; incompatible file type");
    return -1;
  }
  if (h->version != kVersion) {
    Q_TRACE("Error reading Draxil header data; incompatible file version");
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Record codecs: runs of fields that lie alike in the file and in memory,
// with the pointer fields between them left as 0 in the file.

struct Run {
  // One copied stretch: its offset in the file record, its offset in the struct, and its length in
  // bytes, which is the same on both sides.
  size_t file, native, size;
};

// Together the runs cover bytes 0-12, 16-128, 132-148, 156-160 and 168-172 of the 172. The gaps
// stay zero in the file, and on loading the fields that no run covers keep the zeros of the
// freshly allocated record.
const Run kWorldRuns[] = {
    {0, offsetof(dwWorld, environmentDirty), 12},
    {16, offsetof(dwWorld, fogState), 112},
    {132, offsetof(dwWorld, unused), 16},
    {156, offsetof(dwWorld, soundCount), 4},
    {168, offsetof(dwWorld, externalGrid), 4},
};
// 60 of the 64 bytes; the last four stay zero. The cell's node list follows the record as indices,
// and CommitNode builds the array from them.
const Run kCellRuns[] = {{0, offsetof(dwPartitionCell, flags), 60}};
const Run kWindowRuns[] = {{0, offsetof(dwWindow, originX), 232}, {236, offsetof(dwWindow, bufferWidth), 12}};
const Run kLightRuns[] = {{0, offsetof(dwLight, changed), 224}};
// Starts at 16 because the four link indices before it are written and read separately.
const Run kCameraRuns[] = {{16, offsetof(dwCamera, flags), CAMERA_SIZE - 16}};
const Run kDisplayRuns[] = {{0, 0, DISPLAY_SIZE}};
const Run kObjectRuns[] = {{0, 0, OBJECT3D_SIZE}};
const Run kLODRuns[] = {{0, 0, LOD_SIZE}};

// Clears the file record first, so bytes that no run covers are zero and never leftovers of the
// caller's buffer. Anything placed in a gap, such as the camera links, must be written after this
// call.
template <size_t N>
void Encode(const Run (&runs)[N], const void* native, uint8_t* file, size_t fileSize) {
  std::memset(file, 0, fileSize);
  for (const Run& r : runs) std::memcpy(file + r.file, static_cast<const uint8_t*>(native) + r.native, r.size);
}

// Touches nothing outside the runs, so the caller must pass a zeroed record if its pointer fields
// are to be null afterwards.
template <size_t N>
void Decode(const Run (&runs)[N], const uint8_t* file, void* native) {
  for (const Run& r : runs) std::memcpy(static_cast<uint8_t*>(native) + r.native, file + r.file, r.size);
}

struct RecordKind {
  int size;        // bytes in the file
  size_t native;   // bytes in memory
};

// The record of each class that a scene file stores; size 0 for none.
RecordKind KindOf(int classType) {
  // A size of 0 doubles as the test for "no record": dClsWriteNode and ReadNodeData both ask for
  // size > 0. A class added here also needs a case in WriteRecord and in ReadRecord, whose default
  // refuses the file.
  switch (classType) {
    case DW_CLASS_CAMERA: return {CAMERA_SIZE, sizeof(dwCamera)};
    case DW_CLASS_WORLD: return {WORLD_SIZE, sizeof(dwWorld)};
    case DW_CLASS_WINDOW: return {WINDOW_SIZE, sizeof(dwWindow)};
    case DW_CLASS_DISPLAY: return {DISPLAY_SIZE, sizeof(dwDisplay)};
    case DW_CLASS_OBJECT3D: return {OBJECT3D_SIZE, sizeof(dwObject3D)};
    case DW_CLASS_LOD: return {LOD_SIZE, sizeof(dwLOD)};
    case DW_CLASS_LIGHT: return {LIGHT_SIZE, sizeof(dwLight)};
    default: return {0, 0};
  }
}

// Sequence, animate and switch nodes are not part of a scene file, nor are
// sound nodes (their samples cannot be stored): their slots are kept without
// data, and the links to them are left out on both sides so that every stored
// link has its counterpart.
bool Stored(const dwNode* n) {
  return n->classType != DW_CLASS_SEQUENCE && n->classType != DW_CLASS_ANIMATE && n->classType != DW_CLASS_SWITCH &&
         n->classType != DW_CLASS_SOUND;
}

// The link counts come from the caller, since links to nodes the file leaves out are not counted
// and the node's own counts may be higher. The model is a table index, -1 for none. Free slots
// pass through here too, for the sake of their pool word.
void EncodeNode(const dwNode& n, int32_t model, int32_t parents, int32_t children, uint8_t b[kNodeSize]) {
  // Words that no field below fills, such as those at 56, 64, 72 and 188, are thereby zero in the
  // file.
  std::memset(b, 0, kNodeSize);
  std::memcpy(b, n.desc, DW_DESC_SIZE);
  b[DW_DESC_SIZE - 1] = '\0';
  PutU32(b + 36, n.flags);
  PutU32(b + 40, n.userWord);
  PutU32(b + 44, n.updateFlags);
  b[48] = n.zone;
  // A left-out class is written as no class, so the reader expects neither a record nor links for
  // that slot. A sound class number in the table would make ReadNodeData refuse the whole file.
  PutI32(b + 52, Stored(&n) ? n.classType : DW_CLASS_NONE);
  PutI32(b + 60, model);
  PutI32(b + 68, n.actionPriority);
  // A node the file leaves out stands in no world cell of the file either.
  PutI32(b + 76, Stored(&n) ? n.cellColumn : -1);
  PutI32(b + 80, Stored(&n) ? n.cellRow : -1);
  PutI32(b + 84, parents);
  // This flag and the one at 96 are not read back by DecodeNode; the counts before them decide.
  PutI32(b + 88, parents > 0 ? 1 : 0);
  PutI32(b + 92, children);
  PutI32(b + 96, children > 0 ? 1 : 0);
  // Four floats are taken from here on, so sphereRadius must stay directly behind sphereCentre in
  // dwNode. DecodeNode reads the same four by name.
  const float* floats = &n.sphereCentre.x;
  for (int i = 0; i < 4; ++i) qbytes::PutF32(b + 100 + 4 * i, floats[i]);
  // Three boxes of six floats, 24 bytes each: 116 to 140, 140 to 164 and 164 to 188.
  for (int i = 0; i < 6; ++i) {
    qbytes::PutF32(b + 116 + 4 * i, n.box[i]);
    qbytes::PutF32(b + 140 + 4 * i, n.modelBox[i]);
    qbytes::PutF32(b + 164 + 4 * i, n.childrenBox[i]);
  }
  // Free slots need their word as it stands, because it carries the free list. For nodes with data
  // dclsWriteNodes puts the file offset into the low bits later.
  PutU32(b + 192, n.poolWord);
}

// Gives a node with its counts set but its arrays, class record and model still null; CommitNode
// supplies those. Nothing is checked here: ReadNodes tests the counts, the class and the model
// index before they are used.
void DecodeNode(const uint8_t b[kNodeSize], dwNode* n, int32_t* model) {
  *n = dwNode{};
  std::memcpy(n->desc, b, DW_DESC_SIZE);
  // The file's text need not end in a zero byte, and the description is later printed with %s.
  n->desc[DW_DESC_SIZE - 1] = '\0';
  n->flags = GetU32(b + 36);
  n->userWord = GetU32(b + 40);
  n->updateFlags = GetU32(b + 44);
  n->zone = b[48];
  n->classType = GetI32(b + 52);
  *model = GetI32(b + 60);
  n->actionPriority = GetI32(b + 68);
  n->cellColumn = GetI32(b + 76);
  n->cellRow = GetI32(b + 80);
  n->parentCount = GetI32(b + 84);
  n->childCount = GetI32(b + 92);
  n->sphereCentre = qVec3{qbytes::GetF32(b + 100), qbytes::GetF32(b + 104), qbytes::GetF32(b + 108)};
  n->sphereRadius = qbytes::GetF32(b + 112);
  for (int i = 0; i < 6; ++i) {
    n->box[i] = qbytes::GetF32(b + 116 + 4 * i);
    n->modelBox[i] = qbytes::GetF32(b + 140 + 4 * i);
    n->childrenBox[i] = qbytes::GetF32(b + 164 + 4 * i);
  }
  n->poolWord = GetU32(b + 192);
}

// ---------------------------------------------------------------------------
// Writing.

struct Writer {
  // ok is sticky: after the first short write the later ones are skipped. Callers can therefore
  // write several pieces in a row and test ok once at the end.
  FILE* file;
  bool ok = true;
  void Bytes(const void* data, size_t size) {
    if (ok && size > 0 && std::fwrite(data, 1, size, file) != size) ok = false;
  }
  // Writes the pool indices of the stored nodes, without a count of its own. The reader takes the
  // count from the record or node image, so this filter and StoredCount must agree exactly, or
  // everything behind the list is read out of place.
  void Indices(dwNode* const* nodes, int count) {
    std::vector<uint8_t> b;
    b.reserve(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
      if (!Stored(nodes[i])) continue;
      uint8_t w[4];
      PutI32(w, dClsNodeToIndex(nodes[i]));
      b.insert(b.end(), w, w + 4);
    }
    Bytes(b.data(), b.size());
  }
};

int StoredCount(dwNode* const* nodes, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += Stored(nodes[i]) ? 1 : 0;
  return n;
}

// Works on a shallow copy, so that counts can be adjusted for the file without touching the live
// world; the copy still shares the arrays. The order is the record, the light indices, then the
// cells row by row, each followed by its node indices, as ReadWorld expects them.
bool WriteWorld(Writer& w, const dwWorld* world) {
  dwWorld copy = *world;
  // The list of changed cells is not written, so a count left here would announce entries the file
  // does not have.
  copy.changedCellCount = copy.changedCellCapacity = 0;
  copy.lightCount = StoredCount(world->lightNodes, world->lightCount);
  // ReadWorld refuses a world whose sound count is not 0, because no sound node has a counterpart
  // in the file.
  copy.soundCount = 0;
  copy.externalGrid = 0;
  uint8_t b[WORLD_SIZE];
  Encode(kWorldRuns, &copy, b, sizeof b);
  w.Bytes(b, sizeof b);
  w.Indices(world->lightNodes, world->lightCount);
  if (!w.ok) return Q_TRACE("Error writing node world data."), false;
  for (int r = 0; world->rowArray && r < world->rows; ++r) {
    for (int c = 0; c < world->columns; ++c) {
      // A copy, so that just the file's cell gets the filtered count.
      dwPartitionCell cell = world->rowArray[r][c];
      cell.nodeCount = static_cast<int16_t>(StoredCount(cell.nodes, cell.nodeCount));
      uint8_t cb[CELL_SIZE];
      Encode(kCellRuns, &cell, cb, sizeof cb);
      w.Bytes(cb, sizeof cb);
      // Takes the full count, not the filtered one, because Indices filters by itself. For a cell
      // of three nodes whose first is a sound, the filtered count 2 would stop before the third
      // node and write one index too few.
      w.Indices(world->rowArray[r][c].nodes, world->rowArray[r][c].nodeCount);
    }
  }
  if (!w.ok) return Q_TRACE("Error writing world area partition data."), false;
  return true;
}

// The class record of one node; false on a write error.
bool WriteRecord(Writer& w, dwNode* node) {
  // The camera has the largest record that goes through this buffer (488 bytes against 248 for the
  // window); the world uses buffers of its own.
  uint8_t b[CAMERA_SIZE];
  switch (node->classType) {
    case DW_CLASS_CAMERA: {
      const auto* c = static_cast<const dwCamera*>(node->classData);
      Encode(kCameraRuns, c, b, CAMERA_SIZE);
      const dwNode* links[4] = {c->world, c->window, c->horizon, c->horizonXZ};
      // Fills the 16 bytes that Encode has just cleared, so it must come after it. A null link
      // becomes -1, which the reader turns back into null.
      for (int i = 0; i < 4; ++i) PutI32(b + 4 * i, dClsNodeToIndex(links[i]));
      w.Bytes(b, CAMERA_SIZE);
      return w.ok || (Q_TRACE("Error writing node camera data."), false);
    }
    case DW_CLASS_WORLD: return WriteWorld(w, static_cast<const dwWorld*>(node->classData));
    case DW_CLASS_WINDOW:
      Encode(kWindowRuns, node->classData, b, WINDOW_SIZE);
      w.Bytes(b, WINDOW_SIZE);
      return w.ok || (Q_TRACE("Error writing node window data."), false);
    case DW_CLASS_DISPLAY:
      Encode(kDisplayRuns, node->classData, b, DISPLAY_SIZE);
      w.Bytes(b, DISPLAY_SIZE);
      return w.ok || (Q_TRACE("Error writing node display data."), false);
    case DW_CLASS_OBJECT3D:
      Encode(kObjectRuns, node->classData, b, OBJECT3D_SIZE);
      w.Bytes(b, OBJECT3D_SIZE);
      return w.ok || (Q_TRACE("Error writing node object3d data."), false);
    case DW_CLASS_LOD:
      Encode(kLODRuns, node->classData, b, LOD_SIZE);
      w.Bytes(b, LOD_SIZE);
      return w.ok || (Q_TRACE("Error writing node lod data."), false);
    case DW_CLASS_LIGHT: {
      // The copy carries the filtered world count into the record, while the indices below are
      // taken from the live light with its full count.
      dwLight copy = *static_cast<const dwLight*>(node->classData);
      copy.worldCount = StoredCount(copy.worlds, copy.worldCount);
      Encode(kLightRuns, &copy, b, LIGHT_SIZE);
      w.Bytes(b, LIGHT_SIZE);
      const auto* l = static_cast<const dwLight*>(node->classData);
      w.Indices(l->worlds, l->worldCount);
      return w.ok || (Q_TRACE("Error writing node light data."), false);
    }
    default: return true;
  }
}

dwNode* PoolNode(int i) { return dClsIndexToNode(i); }
}  // namespace

int dClsNodeToIndex(const dwNode* node) { return node ? dwNodePoolIndex(node) : -1; }

// Gives -1 for a null node and for one whose pool word lacks the mark, for instance a loaded node
// that had neither a record nor links in the file.
int dClsNodeToIndexChecked(const dwNode* node) {
  return node && (node->poolWord & kValidForIndex) ? dwNodePoolIndex(node) : -1;
}

dwNode* dClsIndexToNode(int index) { return dclsNodeAt(index); }

void dClsClearQbdFileName() { s_fileName.clear(); }
const char* dClsQbdFileName() { return s_fileName.empty() ? nullptr : s_fileName.c_str(); }

// Returns 1 when data was written, 0 when the node has none to write, and -1 for a null argument
// or a failed write. The order is class record, parent indices, child indices; ReadNodeData reads
// them back in that order.
int dClsWriteNode(dwNode* node, FILE* file) {
  if (!node || !file) return -1;
  if (!Stored(node)) return 0;
  const bool hasRecord = node->classData && KindOf(node->classType).size > 0;
  if (node->classType != DW_CLASS_NONE && !hasRecord) {
    Q_TRACE("dClsWriteNode(): Unrecognized node class type:\n  node = %s class_type = %d", node->desc,
            node->classType);
  }
  const int parents = StoredCount(node->parents, node->parentCount);
  const int children = StoredCount(node->children, node->childCount);
  // The caller must learn that nothing was written, as it then records no offset. ReadNodeData
  // uses the same test, a record or at least one link, to decide whether data follows.
  if (!hasRecord && parents == 0 && children == 0) return 0;
  Writer w{file};
  if (hasRecord && !WriteRecord(w, node)) return -1;
  w.Indices(node->parents, node->parentCount);
  w.Indices(node->children, node->childCount);
  if (!w.ok) {
    Q_TRACE("Error writing node data.");
    return -1;
  }
  return 1;
}

// The node table stands before the data it points to, so it is written twice: first to reserve its
// place, then again with the offsets once every node's data has been written. Returns the number
// of slots, free ones included, because indices in the file are pool indices.
int dclsWriteNodes(FILE* file) {
  const int count = dwNodeArraySize();
  if (count <= 0) return 0;
  std::vector<uint8_t> image(static_cast<size_t>(count) * kNodeSize);
  auto encodeAll = [&]() {
    for (int i = 0; i < count; ++i) {
      const dwNode* n = PoolNode(i);
      const bool used = dclsNodeIsInUse(i);
      // Free slots get no links and no model, whatever their memory still holds.
      const int parents = used && Stored(n) ? StoredCount(n->parents, n->parentCount) : 0;
      const int children = used && Stored(n) ? StoredCount(n->children, n->childCount) : 0;
      EncodeNode(*n, used ? dModModelIndex(n->model) : -1, parents, children, &image[static_cast<size_t>(i) * kNodeSize]);
    }
  };
  encodeAll();
  const long start = std::ftell(file);
  if (std::fwrite(image.data(), 1, image.size(), file) != image.size()) {
    Q_TRACE("Error writing node data.");
    return 0;
  }
  std::vector<uint32_t> offsets(static_cast<size_t>(count), 0);
  std::vector<uint8_t> wrote(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    dwNode* n = PoolNode(i);
    if (!dclsNodeIsInUse(i)) continue;
    // The callback itself is not part of the node image, so it has to be set again after loading.
    if (n->actionCallback) Q_TRACE("Writing draxil.qbd; node %s has action callback defined.", n->desc);
    // Taken before the node's data, since this is the position ReadNodeData must find itself at.
    const long at = std::ftell(file);
    const int r = dClsWriteNode(n, file);
    if (r < 0) return count;
    offsets[i] = static_cast<uint32_t>(at);
    wrote[i] = r > 0;
  }
  for (int i = 0; i < count; ++i) {
    if (!wrote[i]) continue;
    uint8_t* b = &image[static_cast<size_t>(i) * kNodeSize];
    // Replaces the low 24 bits and keeps the high eight: 0x01000005 with its data at 0x1234
    // becomes 0x01001234. Offsets past 16 MiB lose their upper bits, which does no harm to the
    // comparison in ReadNodeData because it masks its own position the same way.
    PutU32(b + 192, (GetU32(b + 192) & ~kOffsetMask) | (offsets[i] & kOffsetMask));
  }
  const long end = std::ftell(file);
  // After the rewrite the position goes back to the end of the node data, as if the table had been
  // written once.
  if (std::fseek(file, start, SEEK_SET) != 0 || std::fwrite(image.data(), 1, image.size(), file) != image.size() ||
      std::fseek(file, end, SEEK_SET) != 0)
    Q_TRACE("Error writing node data.");
  return count;
}

// Writes a header of zeros to hold the place, then the textures, materials, models and nodes,
// noting where each section starts, and at last the real header. The order matters on reading too:
// materials are checked against the textures, models against the materials, nodes against the
// models. Returns 0, or -1 on failure.
int dClsWriteQbdFile(const char* path) {
  if (!path || !*path) return -1;
  // Remembered before the file is opened, so the name stays set even when writing fails.
  s_fileName = path;
  FILE* f = platFileOpen(path, "wb");
  if (!f) {
    Q_TRACE("Error opening %s for writing.", path);
    return -1;
  }
  Header h{kMagic, kVersion, 0, 0, 0, 0, 0, 0, 0};
  uint8_t b[kHeaderSize];
  EncodeHeader(h, b);
  bool ok = std::fwrite(b, 1, sizeof b, f) == sizeof b;
  h.textureOffset = static_cast<uint32_t>(std::ftell(f));
  h.textureCount = static_cast<uint32_t>(qImgTextureWriteDir(f));
  h.materialOffset = static_cast<uint32_t>(std::ftell(f));
  dModMaterialWrite(f);
  h.modelOffset = static_cast<uint32_t>(std::ftell(f));
  dModModel3DWrite(f);
  // The file holds the final pool: deferred releases done, derived state current.
  dwListPurge();
  if (dwListCount(DW_LIST_UPDATE) > 0) dwNodeUpdateQueued();
  // Read after the purge above, because a release puts slots back on the free list and the head
  // must match the table written next.
  h.freeHead = static_cast<uint32_t>(dclsNodePoolFreeHead());
  h.nodeOffset = static_cast<uint32_t>(std::ftell(f));
  h.nodeCount = static_cast<uint32_t>(dclsWriteNodes(f));
  EncodeHeader(h, b);
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(b, 1, sizeof b, f) != sizeof b) ok = false;
  // Any section that failed to write on the way (each reported its own
  // message) fails the whole file, so that a broken file is never taken for one.
  const bool sections = std::ferror(f) == 0;
  // Buffered bytes may reach the disk only now, so closing can fail although each write before it
  // succeeded.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) Q_TRACE("Error writing Draxil header data.");
  return ok && sections ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Reading: the node section is read and checked into a staging copy first.

namespace {
// One slot of the file's pool. Links are kept as indices here, because the slots they name are not
// set up until the whole file has passed and CommitNodes has taken over the pool.
struct Staged {
  dwNode image{};
  int32_t model = -1;
  bool used = false;
  // Whether the file holds data for this node, which later becomes the valid-for-index mark.
  bool data = false;
  void* record = nullptr;   // native class record, pointer fields still empty
  int32_t cameraLinks[4] = {-1, -1, -1, -1};
  std::vector<int32_t> parents, children, lights, worlds;
  std::vector<std::vector<int32_t>> cellNodes;   // worlds: per cell, row by row
};

// Owns the staged records, so that a refused file leaks none of them. CommitNode sets record to
// null when it hands one over. The destructor frees the record alone; the cell rows of a refused
// world are released by CheckFile before it runs.
struct Stage {
  std::vector<Staged> nodes;
  ~Stage() {
    for (Staged& s : nodes) std::free(s.record);
  }
};

using qbytes::FileReader;

// The count is tested against the file before it sizes a buffer, so a wild number cannot turn into
// a huge allocation. The indices themselves are not judged here; LinksValid does that once all
// nodes are known.
bool ReadIndices(FileReader& r, long count, std::vector<int32_t>* out) {
  if (!r.Room(count, 4)) return false;
  std::vector<uint8_t> b(static_cast<size_t>(count) * 4);
  if (!r.Read(b.data(), b.size())) return false;
  out->resize(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) (*out)[i] = GetI32(&b[static_cast<size_t>(i) * 4]);
  return true;
}

const char* kNodeListError = "Error reading Draxil Node list.";

bool ReadWorld(FileReader& r, Staged& s) {
  uint8_t b[WORLD_SIZE];
  if (!r.Read(b, sizeof b)) return Q_TRACE("Error reading node world data."), false;
  auto* w = static_cast<dwWorld*>(s.record);
  Decode(kWorldRuns, b, w);
  w->changedCellCount = w->changedCellCapacity = 0;
  w->externalGrid = 0;
  const bool grid = w->columns > 0 && w->rows > 0;
  // Both axes must be positive or both zero: 4 columns with 0 rows gives grid false while columns
  // > 0 is true, and is refused. Column size must be positive and row size negative, and the
  // negated form of that test also catches NaN. The axis limits come before the product of columns
  // and rows, which keeps it small.
  if (w->columns < 0 || w->rows < 0 || w->columns > DW_WORLD_MAX_CELLS_PER_AXIS ||
      w->rows > DW_WORLD_MAX_CELLS_PER_AXIS || (grid != (w->columns > 0)) || (grid != (w->rows > 0)) ||
      (grid && !(w->cellSizeX > 0.0f && w->cellSizeZ < 0.0f && std::isfinite(w->inverseCellX) &&
                 std::isfinite(w->inverseCellZ) && std::isfinite(w->originX) && std::isfinite(w->originZ))) ||
      w->soundCount != 0 || !r.Room(w->columns * static_cast<long>(w->rows), CELL_SIZE))
    return Q_TRACE("Error reading node world data."), false;
  if (!ReadIndices(r, w->lightCount, &s.lights)) return Q_TRACE("%s", kNodeListError), false;
  if (!grid) {
    w->columns = w->rows = 0;
    return true;
  }
  // Zeroed, so that rows not reached yet are null and FreeWorldRecord can clear a half-built grid
  // after a failure.
  w->rowArray = static_cast<dwPartitionCell**>(std::calloc(static_cast<size_t>(w->rows), sizeof(dwPartitionCell*)));
  if (!w->rowArray) return false;
  s.cellNodes.resize(static_cast<size_t>(w->rows) * w->columns);
  for (int row = 0; row < w->rows; ++row) {
    w->rowArray[row] = static_cast<dwPartitionCell*>(std::calloc(static_cast<size_t>(w->columns), sizeof(dwPartitionCell)));
    if (!w->rowArray[row]) return false;
    for (int c = 0; c < w->columns; ++c) {
      uint8_t cb[CELL_SIZE];
      dwPartitionCell& cell = w->rowArray[row][c];
      if (!r.Read(cb, sizeof cb)) return Q_TRACE("Error reading world area partition data."), false;
      Decode(kCellRuns, cb, &cell);
      // The list of changed cells starts empty, so a queued mark from the file would claim a place
      // in a list that does not hold the cell.
      cell.flags &= ~dwCellFlag::queued;
      // Slot row * columns + c; LinksValid and CommitNode rely on this numbering.
      if (cell.nodeCount < 0 || !ReadIndices(r, cell.nodeCount, &s.cellNodes[static_cast<size_t>(row) * w->columns + c]))
        return Q_TRACE("Error reading world area partition data."), false;
    }
  }
  return true;
}

// Frees the grid but not the record itself, which stays with the stage. Rows that were never
// allocated are null, which free accepts, and clearing rowArray makes a second call do nothing to
// the grid.
void FreeWorldRecord(void* record) {
  auto* w = static_cast<dwWorld*>(record);
  dclsDIForgetCells();
  for (int row = 0; w->rowArray && row < w->rows; ++row) std::free(w->rowArray[row]);
  std::free(w->rowArray);
  w->rowArray = nullptr;
}

bool ReadRecord(FileReader& r, Staged& s) {
  const RecordKind kind = KindOf(s.image.classType);
  // Zeroed because Decode leaves the pointer fields alone, and they must be null until CommitNode
  // sets them. From here the stage owns the record, so the error returns below need no cleanup.
  s.record = std::calloc(1, kind.native);
  if (!s.record) return false;
  uint8_t b[CAMERA_SIZE];
  switch (s.image.classType) {
    case DW_CLASS_WORLD: return ReadWorld(r, s);
    case DW_CLASS_CAMERA:
      if (!r.Read(b, CAMERA_SIZE)) return Q_TRACE("Error reading node camera data."), false;
      Decode(kCameraRuns, b, s.record);
      // Kept as plain numbers for now; LinksValid checks them and CommitNode turns them into
      // pointers.
      for (int i = 0; i < 4; ++i) s.cameraLinks[i] = GetI32(b + 4 * i);
      return true;
    case DW_CLASS_WINDOW:
      if (!r.Read(b, WINDOW_SIZE)) return Q_TRACE("Error reading node window data."), false;
      Decode(kWindowRuns, b, s.record);
      return true;
    case DW_CLASS_DISPLAY:
      if (!r.Read(b, DISPLAY_SIZE)) return Q_TRACE("Error reading node display data."), false;
      Decode(kDisplayRuns, b, s.record);
      return true;
    case DW_CLASS_OBJECT3D:
      if (!r.Read(b, OBJECT3D_SIZE)) return Q_TRACE("Error reading node object3d data."), false;
      Decode(kObjectRuns, b, s.record);
      return true;
    case DW_CLASS_LOD:
      if (!r.Read(b, LOD_SIZE)) return Q_TRACE("Error reading node lod data."), false;
      Decode(kLODRuns, b, s.record);
      return true;
    case DW_CLASS_LIGHT: {
      if (!r.Read(b, LIGHT_SIZE)) return Q_TRACE("Error reading node light data."), false;
      auto* l = static_cast<dwLight*>(s.record);
      Decode(kLightRuns, b, l);
      if (!ReadIndices(r, l->worldCount, &s.worlds)) return Q_TRACE("%s", kNodeListError), false;
      return true;
    }
    default: return false;
  }
}

// One node's data at the file position, as its image announces it.
bool ReadNodeData(FileReader& r, Staged& s) {
  const int cls = s.image.classType;
  // Files written here store sound nodes as no class, so this number in a table comes from
  // somewhere else.
  if (cls == DW_CLASS_SOUND) {
    Q_TRACE("Reading sound node data: Must complete software.");
    return false;
  }
  if (cls < DW_CLASS_NONE || cls > DW_CLASS_SWITCH) {
    Q_TRACE("dClsReadNode(): Unrecognized node class type:\n  node = %s class_type = %d\n", s.image.desc, cls);
    return false;
  }
  const bool record = KindOf(cls).size > 0;
  // The same rule as in dClsWriteNode. If the two differed, the reader would take the next node's
  // bytes for this one's, or skip some.
  s.data = record || s.image.parentCount > 0 || s.image.childCount > 0;
  if (!s.data) return true;
  // Sequence, animate and switch slots are tolerated as long as they announce no links; with links
  // the file is refused.
  if (!Stored(&s.image)) return false;
  // Data is read in sequence, not by seeking, so the stored offset serves as a check: a wrong
  // count in an earlier node shows up here as a position that does not match.
  if ((static_cast<uint32_t>(std::ftell(r.file)) & kOffsetMask) != (s.image.poolWord & kOffsetMask)) return false;
  if (record && !ReadRecord(r, s)) return false;
  if (!ReadIndices(r, s.image.parentCount, &s.parents) || !ReadIndices(r, s.image.childCount, &s.children)) {
    Q_TRACE("%s", kNodeListError);
    return false;
  }
  return true;
}

// The links a file may hold: to nodes in use of a stored class, each link
// with its counterpart (a cell or the child list of a world, the child list
// of any other parent), no node its own ancestor.
bool LinksValid(const std::vector<Staged>& nodes) {
  // Collects each parent-child pair twice, once from the parents' side and once from the
  // children's, and compares the two. Counts are kept, not just pairs, so a child listed twice by
  // a parent must also name that parent twice.
  const int n = static_cast<int>(nodes.size());
  // Rejects a negative or too large index, a free slot, and a node of a class the file does not
  // keep. Later steps index the vector with these numbers unchecked, so every link has to pass
  // here first.
  auto target = [&](int32_t i) { return i >= 0 && i < n && nodes[i].used && Stored(&nodes[i].image); };
  std::map<std::pair<int, int>, int> down, up;
  std::vector<int> cellSeen(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const Staged& s = nodes[i];
    if (!s.used) continue;
    for (int32_t c : s.children) {
      if (!target(c)) return false;
      ++down[{i, c}];
    }
    for (int32_t p : s.parents) {
      if (!target(p)) return false;
      ++up[{p, i}];
    }
    if (s.image.classType == DW_CLASS_WORLD) {
      const auto* w = static_cast<const dwWorld*>(s.record);
      for (int32_t l : s.lights)
        if (!target(l) || nodes[l].image.classType != DW_CLASS_LIGHT) return false;
      for (size_t k = 0; k < s.cellNodes.size(); ++k) {
        for (int32_t c : s.cellNodes[k]) {
          // The position in the list gives the cell: with 4 columns, k = 6 is column 2, row 1, and
          // the node's own cell must say the same. cellSeen counts up as it is tested, so the
          // first sight passes with 0 and a second one is refused.
          if (!target(c) || nodes[c].image.cellColumn != static_cast<int>(k % w->columns) ||
              nodes[c].image.cellRow != static_cast<int>(k / w->columns) || cellSeen[c]++)
            return false;
          ++down[{i, c}];
        }
      }
    }
    for (int32_t wl : s.worlds)
      if (!target(wl) || nodes[wl].image.classType != DW_CLASS_WORLD) return false;
    if (s.image.classType == DW_CLASS_CAMERA) {
      // 0 leaves the class open: the first link must be a world, the second a window, and the
      // other two may be any stored node.
      const int kinds[4] = {DW_CLASS_WORLD, DW_CLASS_WINDOW, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const int32_t l = s.cameraLinks[k];
        if (l == -1) continue;
        if (!target(l) || (kinds[k] && nodes[l].image.classType != kinds[k])) return false;
      }
    }
  }
  if (down != up) return false;
  // A node in a cell has exactly one world parent, the world of that cell.
  for (int i = 0; i < n; ++i) {
    const Staged& s = nodes[i];
    if (!s.used) continue;
    const bool inCell = s.image.cellColumn >= 0 || s.image.cellRow >= 0;
    // A node that names a cell must have been found in one, and a node that names none must not.
    // Column 2 with row -1 counts as naming a cell, but no cell list can match it, so it is
    // refused.
    if (inCell != (cellSeen[i] == 1)) return false;
    int worlds = 0;
    for (int32_t p : s.parents) worlds += nodes[p].image.classType == DW_CLASS_WORLD ? 1 : 0;
    if (inCell && worlds != 1) return false;
  }
  // No cycles: Kahn's walk must reach every node.
  std::vector<int> pending(static_cast<size_t>(n), 0), ready;
  for (int i = 0; i < n; ++i) {
    // The pairs matched above, so a node's parent count equals the number of times the walk will
    // visit it, and it becomes ready exactly once. Free slots have no parents and start out ready,
    // which is why the total can be compared with n. Two nodes that are each other's parent both
    // wait at 1 and are never reached.
    pending[i] = static_cast<int>(nodes[i].parents.size());
    if (pending[i] == 0) ready.push_back(i);
  }
  int reached = 0;
  while (!ready.empty()) {
    const int i = ready.back();
    ready.pop_back();
    ++reached;
    auto visit = [&](int32_t c) {
      if (--pending[c] == 0) ready.push_back(c);
    };
    for (int32_t c : nodes[i].children) visit(c);
    for (const auto& cell : nodes[i].cellNodes)
      for (int32_t c : cell) visit(c);
  }
  return reached == n;
}

// The node section into the stage: the image, the free list and every node's data.
bool ReadNodes(FileReader& r, const Header& h, const std::vector<uint8_t>& modelsInUse, Stage* stage) {
  // Decodes the table, walks the free list to tell free slots from used ones, then reads the data
  // of the used nodes in index order, the order they were written in. Links are judged last, as
  // they may point forward to nodes not yet read.
  const int count = static_cast<int>(h.nodeCount);
  if (h.nodeCount > static_cast<uint32_t>(kMaxNodes) || !r.Room(count, kNodeSize)) {
    Q_TRACE("Error reading Draxil Node buffer.");
    return false;
  }
  std::vector<uint8_t> image(static_cast<size_t>(count) * kNodeSize);
  if (!r.Read(image.data(), image.size())) {
    Q_TRACE("Error reading Draxil Node buffer.");
    return false;
  }
  stage->nodes.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Staged& s = stage->nodes[i];
    DecodeNode(&image[static_cast<size_t>(i) * kNodeSize], &s.image, &s.model);
    s.used = true;
  }
  // The free list decides which slots are free.
  const int32_t head = static_cast<int32_t>(h.freeHead);
  // -1 means that no slot is free.
  if (head < -1 || head >= count) return false;
  // With head 3, a link of 5 in slot 3 and the end mark in slot 5, slots 3 and 5 are free. Meeting
  // a slot already marked free means the list runs in a loop, and the file is refused.
  for (int i = head, steps = 0; i >= 0; ++steps) {
    Staged& s = stage->nodes[i];
    if (!s.used || steps > count) return false;
    s.used = false;
    const uint32_t next = s.image.poolWord & kOffsetMask;
    if (next == kOffsetMask) break;
    if (next >= static_cast<uint32_t>(count)) return false;
    i = static_cast<int>(next);
  }
  for (int i = 0; i < count; ++i) {
    Staged& s = stage->nodes[i];
    if (!s.used) continue;
    // A model index must name an entry that the model section marked as in use; -1 stands for no
    // model.
    const bool modelOk = s.model == -1 || (s.model >= 0 && s.model < static_cast<int>(modelsInUse.size()) &&
                                           modelsInUse[s.model]);
    // The negative counts are ruled out before ReadNodeData, which sizes its index lists by them.
    if (!modelOk || s.image.actionPriority < 0 || s.image.actionPriority > DW_LIST_ACTION_LAST ||
        s.image.parentCount < 0 || s.image.childCount < 0 || !ReadNodeData(r, s))
      return false;
  }
  return LinksValid(stage->nodes);
}

// Turns checked indices into a heap array of slot addresses, null for an empty list. The pool must
// have been adopted already, and it must not move afterwards. The former scene is gone by this
// time, so a failed allocation aborts.
dwNode** Array(const std::vector<int32_t>& indices) {
  if (indices.empty()) return nullptr;
  auto** a = static_cast<dwNode**>(std::malloc(sizeof(dwNode*) * indices.size()));
  if (!a) dModFatalAbort("Draxil node resource failure: restarting your game usually solves this.");
  for (size_t k = 0; k < indices.size(); ++k) a[k] = dClsIndexToNode(indices[k]);
  return a;
}

// -1 marks a class without a list of its own, such as object3d or LOD; those nodes stand in the
// common list alone.
int ListOf(int classType) {
  switch (classType) {
    case DW_CLASS_CAMERA: return DW_LIST_CAMERA;
    case DW_CLASS_WORLD: return DW_LIST_WORLD;
    case DW_CLASS_WINDOW: return DW_LIST_WINDOW;
    case DW_CLASS_DISPLAY: return DW_LIST_DISPLAY;
    case DW_CLASS_LIGHT: return DW_LIST_LIGHT;
    default: return -1;
  }
}

// Moves one staged node into its pool slot.
void CommitNode(Staged& s, dwNode* node) {
  // The assignment below overwrites the whole slot, so the low bits the pool has just set up are
  // saved first.
  const uint32_t keep = node->poolWord;
  *node = s.image;
  // The node is in no update queue of this run, so the file's marks would keep it from being
  // queued properly. CommitNodes looks at the staged flags, which still have them, and queues it
  // again.
  node->flags &= ~(dwFlag::queued | dwFlag::transform_dirty);
  // High bits from the file, low 24 from the pool, bit 24 from whether there was data. A file word
  // of 0x03001234, a pool word ending in 7 and data present give 0x03000007.
  node->poolWord = (s.image.poolWord & ~(kOffsetMask | kValidForIndex)) | (keep & kOffsetMask) |
                   (s.data ? kValidForIndex : 0);
  node->classData = Stored(&s.image) ? s.record : nullptr;
  if (!Stored(&s.image)) std::free(s.record);
  // The node owns the record now; without this the stage's destructor would free it a second time.
  s.record = nullptr;
  node->model = s.model >= 0 ? dModModelAt(s.model) : nullptr;
  // dClsReadQbdFile sets the counts to 0 before the commit, so they end up as the number of nodes
  // holding each model.
  if (node->model) ++node->model->refCount;
  node->parents = Array(s.parents);
  node->children = Array(s.children);
  if (!node->classData) return;
  switch (node->classType) {
    case DW_CLASS_CAMERA: {
      auto* c = static_cast<dwCamera*>(node->classData);
      dwNode** links[4] = {&c->world, &c->window, &c->horizon, &c->horizonXZ};
      for (int k = 0; k < 4; ++k) *links[k] = dClsIndexToNode(s.cameraLinks[k]);
      break;
    }
    case DW_CLASS_WORLD: {
      auto* w = static_cast<dwWorld*>(node->classData);
      w->lightNodes = Array(s.lights);
      // Left as nulls here, because a light in a later slot has no record yet; Rederive fills it
      // when all slots are done. The extra entry keeps the allocation from being empty for a world
      // without lights.
      w->lightRecords = static_cast<void**>(std::calloc(s.lights.size() + 1, sizeof(void*)));
      for (int row = 0; row < w->rows; ++row)
        for (int c = 0; c < w->columns; ++c)
          w->rowArray[row][c].nodes = Array(s.cellNodes[static_cast<size_t>(row) * w->columns + c]);
      break;
    }
    case DW_CLASS_LIGHT: static_cast<dwLight*>(node->classData)->worlds = Array(s.worlds); break;
    default: break;
  }
}

// The values that derive from a record are set again through their setters.
void Rederive(dwNode* node) {
  switch (node->classType) {
    case DW_CLASS_CAMERA: {
      // A copy, because the setters work on the same record: whatever the first one writes back
      // cannot change the zoom passed to the second.
      const dwCamera c = *static_cast<const dwCamera*>(node->classData);
      dwCameraSetNearFarClip(node, c.nearClip, c.farClip);
      dwCameraSetZoom(node, c.zoom[0], c.zoom[1]);
      break;
    }
    case DW_CLASS_WORLD: {
      auto* w = static_cast<dwWorld*>(node->classData);
      for (int i = 0; i < w->lightCount; ++i) w->lightRecords[i] = w->lightNodes[i]->classData;
      // Marks all fog values as changed, so that the call below takes them up from the loaded
      // record.
      w->environmentDirty |= dwWorldDirty::all_fog;
      dclsWorldApplyEnvironment(node);
      break;
    }
    case DW_CLASS_DISPLAY: {
      const auto* d = static_cast<const dwDisplay*>(node->classData);
      dwDisplaySetClearColor(node, d->clearColor[0], d->clearColor[1], d->clearColor[2]);
      break;
    }
    default: break;
  }
}

// Four steps that depend on each other: the pool takes over the slots, the nodes are filled in,
// they join their lists, and derived values are computed. The last needs every record in place,
// since a world reads the records of its lights.
void CommitNodes(Stage& stage, int freeHead) {
  const int count = static_cast<int>(stage.nodes.size());
  std::vector<uint8_t> used(static_cast<size_t>(count));
  std::vector<int32_t> next(static_cast<size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    used[i] = stage.nodes[i].used;
    const uint32_t link = stage.nodes[i].image.poolWord & kOffsetMask;
    // Meaningful for free slots; in a slot in use these bits are the offset of its data in the
    // file.
    next[i] = link == kOffsetMask ? -1 : static_cast<int32_t>(link);
  }
  dclsNodePoolAdopt(count, used.data(), freeHead, next.data());
  for (int i = 0; i < count; ++i) {
    if (stage.nodes[i].used) CommitNode(stage.nodes[i], dClsIndexToNode(i));
  }
  for (int i = 0; i < count; ++i) {
    dwNode* node = dClsIndexToNode(i);
    if (!stage.nodes[i].used || !Stored(node)) continue;
    dclsListAddNode(DW_LIST_ALL, node);
    if (node->classData && ListOf(node->classType) >= 0) dclsListAddNode(ListOf(node->classType), node);
  }
  for (int i = 0; i < count; ++i) {
    dwNode* node = dClsIndexToNode(i);
    if (stage.nodes[i].used && node->classData) Rederive(node);
    // A file written with pending updates gets them carried out again.
    if (stage.nodes[i].used && (stage.nodes[i].image.flags & dwFlag::transform_dirty)) dclsNodeQueueLast(node);
  }
}

// The sections in the file's order, each checked against the ones before it.
struct Checked {
  // The findings passed on from one check to the next: the materials go to the model check, and
  // the models in use to the node check.
  std::vector<int8_t> materials;
  std::vector<uint8_t> modelsInUse;
  Stage stage;
};

bool Seek(FILE* f, uint32_t offset, long size) {
  // An offset equal to the size passes, as an empty section may start at the very end; anything
  // beyond is refused before seeking.
  return static_cast<long>(offset) <= size && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

// Runs the section checks without changing the present textures, materials, models or nodes, and
// reports the first section that fails.
bool CheckFile(FILE* f, long size, const Header& h, Checked* c) {
  if (!Seek(f, h.textureOffset, size) || qImgTextureCheckDir(static_cast<int>(h.textureCount), f) < 0) {
    Q_TRACE("Error reading Draxil texture data.");
    return false;
  }
  if (!Seek(f, h.materialOffset, size) || dModMaterialCheck(f, static_cast<int>(h.textureCount), &c->materials) < 0) {
    Q_TRACE("Error reading Draxil material data.");
    return false;
  }
  if (!Seek(f, h.modelOffset, size) || dModModel3DCheck(f, c->materials, &c->modelsInUse) < 0) {
    Q_TRACE("Error reading Draxil model3d data.");
    return false;
  }
  FileReader r{f};
  if (h.nodeCount > 0 && (!Seek(f, h.nodeOffset, size) || !ReadNodes(r, h, c->modelsInUse, &c->stage))) {
    // The stage frees the records but not what hangs on them, so the grids of worlds read so far
    // are released first, half-built ones included.
    for (Staged& s : c->stage.nodes)
      if (s.record && s.image.classType == DW_CLASS_WORLD) FreeWorldRecord(s.record);
    Q_TRACE("Error reading Draxil node data.");
    return false;
  }
  return true;
}

bool Slurp(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = platFileOpen(path, "rb");
  if (!f) return false;
  uint8_t chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  std::fclose(f);
  return true;
}
}  // namespace

// Returns 0, or -1 on failure. Up to the emptying of the pool a failure keeps the present nodes;
// after it the same -1 is returned with the old pool already gone, which is why the sections are
// checked beforehand.
int dClsReadQbdFile(const char* path) {
  if (!path || !*path) return -1;
  s_fileName = path;
  std::vector<uint8_t> bytes;
  if (!Slurp(path, &bytes)) {
    Q_TRACE("Error opening %s for reading.", path);
    return -1;
  }
  // Tested on the byte count, so that the stream below is not opened on an empty buffer.
  if (bytes.size() < static_cast<size_t>(kHeaderSize)) {
    Q_TRACE("Error reading Draxil header data.");
    return -1;
  }
  const long size = static_cast<long>(bytes.size());
  // Checking and loading both read these bytes in memory, so a change of the file on disk in
  // between cannot matter. The stream uses the vector's storage, so bytes must outlive it and must
  // not grow; declared later, the stream is closed first.
  std::unique_ptr<FILE, int (*)(FILE*)> f(fmemopen(bytes.data(), bytes.size(), "rb"), std::fclose);
  Header h;
  if (!f || ReadHeader(f.get(), &h) != 0) return -1;
  Checked checked;
  if (!CheckFile(f.get(), size, h, &checked)) return -1;
  // The file passed: the scene it describes replaces the present one, in a
  // pool emptied first, so that no live node is overwritten or moved.
  const int poolSize = std::max(dwNodeArraySize(), static_cast<int>(h.nodeCount));
  dwNodePoolFree();
  // Sized to the larger of the old pool and the file's, so loading a small scene does not shrink
  // it; the default applies when both are empty.
  dwNodePoolInit(poolSize > 0 ? poolSize : DW_NODE_POOL_DEFAULT);
  if (!Seek(f.get(), h.textureOffset, size) || qImgTextureReadDir(static_cast<int>(h.textureCount), f.get()) < 0) {
    Q_TRACE("Error reading Draxil texture data.");
    return -1;
  }
  if (!Seek(f.get(), h.materialOffset, size) || dModMaterialRead(f.get()) < 0) {
    Q_TRACE("Error reading Draxil material data.");
    return -1;
  }
  if (!Seek(f.get(), h.modelOffset, size) || dModModel3DRead(f.get()) < 0) {
    Q_TRACE("Error reading Draxil model3d data.");
    return -1;
  }
  // References are counted again from the nodes that hold them.
  for (int i = 0; i < dModModel3DArraySize(); ++i) dModModelAt(i)->refCount = 0;
  // Comes after the models are loaded and their counts cleared, because CommitNode looks models up
  // by index and counts each use. An empty node section leaves the fresh pool as it is.
  if (h.nodeCount > 0) CommitNodes(checked.stage, static_cast<int32_t>(h.freeHead));
  return 0;
}

// Reads the model of one node again from the remembered scene file, found through the node's pool
// index, which loading keeps equal to its index in the file. Returns 0 on success and 1 otherwise.
int dClsReloadNodeModel(dwNode* node, int recursive) {
  if (!node || s_fileName.empty()) return 1;
  FILE* f = platFileOpen(s_fileName.c_str(), "rb");
  if (!f) return 1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  Header h;
  int result = 1;
  const int index = dClsNodeToIndex(node);
  uint8_t b[kNodeSize];
  if (ReadHeader(f, &h) == 0 && index >= 0 && static_cast<uint32_t>(index) < h.nodeCount &&
      Seek(f, h.nodeOffset + static_cast<uint32_t>(index) * kNodeSize, size) && std::fread(b, 1, sizeof b, f) == sizeof b &&
      Seek(f, h.modelOffset, size)) {
    // Offset 60 is where EncodeNode puts the model index.
    const int32_t modelIndex = GetI32(b + 60);
    Model3D* previous = node->model;
    // An extra reference held by this function, so that taking the model off the node does not
    // drop its last one. The old model must survive until it is known whether the new one can be
    // read.
    if (previous) ++previous->refCount;
    dwNodeSetModel(node, nullptr);
    Model3D* model = modelIndex >= 0 ? dModModel3DReadOne(f, modelIndex) : nullptr;
    // A node that had no model in the file goes back to having none.
    if (model || modelIndex < 0) {
      dwNodeSetModel(node, model);
      // Gives up the extra reference and frees the old model if no other node holds it.
      if (previous && --previous->refCount == 0) dModModelFree(previous);
      result = 0;
    } else {
      // Reading failed, so the node gets its old model back before the extra reference is dropped,
      // and the result stays 1.
      dwNodeSetModel(node, previous);
      if (previous) --previous->refCount;
    }
  }
  std::fclose(f);
  // Children are visited only after their parent succeeded. Each call opens the file anew, and the
  // children's results do not change the one returned here.
  if (result == 0 && recursive) {
    for (int i = 0; i < node->childCount; ++i) dClsReloadNodeModel(node->children[i], 1);
  }
  return result;
}

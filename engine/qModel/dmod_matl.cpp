// Materials: the fixed, shared material table with its free and in-use chains,
// texture cycles, the soil names and the material section of the scene file.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dmod_internal.h"
#include "qBytes.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"

using namespace qbytes;

namespace {

// One block of records addressed by index. Every record is on exactly one of two doubly linked
// chains, in use or free, joined through its prev and next indices with -1 as the end. Other code
// holds plain pointers into the block, so a record stays in place until dModMaterialRead replaces
// the contents or dModMaterialTerm frees the block.
Material* s_table = nullptr;
int s_allocated = 0;           // records in the allocation (never shrinks)
int s_size = 0;                // the table's size; 0 until set or allocated
int s_used = 0;
int s_freeHead = -1;
int s_useHead = -1;
std::vector<uint8_t> s_inUse;  // guards against freeing a record twice
// The record dModMaterialFindOrAdd created last, tried first on the next search. It points into
// the table, so it has to be cleared whenever that record is freed or the table is replaced.
Material* s_cache = nullptr;
// Lies outside the table, so dModMaterialIndex gives -1 for it and dModMaterialFree ignores it.
Material s_default;

const char* const kBuiltinSoils[SOIL_BUILTIN] = {"default", "water", "seafloor",
                                                 "quicksand", "lava", "fire"};
// The position in this array is the soil number stored in a material. The first SOIL_BUILTIN
// entries are literals, the later ones heap copies that dModSoilNamesReset frees.
const char* s_soils[SOIL_SLOTS] = {"default", "water", "seafloor", "quicksand", "lava", "fire"};
int s_soilCount = SOIL_BUILTIN;

const char kExhausted[] =
    "Draxil material resource failure: restarting your game usually solves this.";

// For a size of 3 the prev links become -1, 0, 1 and the next links 1, 2, -1, so the chain starts
// at record 0.
void LinkFreeChain(Material* table, int size) {
  for (int i = 0; i < size; ++i) {
    table[i].prev = static_cast<int16_t>(i - 1);
    table[i].next = static_cast<int16_t>(i + 1 < size ? i + 1 : -1);
  }
}

// Overwrites both links, so the record must already be off its old chain. Pushing 2 onto a chain
// headed by 5 gives 2.next = 5, 5.prev = 2 and the head 2.
void PushHead(int index, int* head) {
  Material& m = s_table[index];
  m.prev = -1;
  m.next = static_cast<int16_t>(*head);
  if (*head >= 0) s_table[*head].prev = static_cast<int16_t>(index);
  *head = index;
}

// The head passed must belong to the chain the record is on; otherwise a first record would stay
// the head of its own chain after it is removed.
void Unlink(int index, int* head) {
  Material& m = s_table[index];
  if (m.prev >= 0) s_table[m.prev].next = m.next;
  if (m.next >= 0) s_table[m.next].prev = m.prev;
  if (*head == index) *head = m.next;
  m.prev = m.next = -1;
}

// Frees the slot array and the cycle, but not the textures, which the slots only refer to.
void FreeCycle(MaterialCycle* c) {
  if (!c) return;
  std::free(c->slots);
  std::free(c);
}

// A copy of a cycle with its own slots (zero-filled, then the source's copied).
MaterialCycle* CopyCycle(const MaterialCycle* src) {
  auto* c = static_cast<MaterialCycle*>(std::calloc(1, sizeof(MaterialCycle)));
  if (!c) return nullptr;
  *c = *src;
  // The struct copy brought the source's slot pointer along; it is dropped so that two cycles
  // never own one array.
  c->slots = nullptr;
  if (src->capacity > 0) {
    c->slots = static_cast<TextureDirEntry**>(
        std::calloc(static_cast<size_t>(src->capacity), sizeof(TextureDirEntry*)));
    if (!c->slots) {
      std::free(c);
      return nullptr;
    }
    if (src->slots)
      std::memcpy(c->slots, src->slots, sizeof(TextureDirEntry*) * src->capacity);
  }
  return c;
}

// The content fields (everything before the soil), compared as bytes.
bool SameContent(const Material* a, const Material* b) {
  // Floats are compared by their bits, so 0.0 and -0.0 count as different. Texture, soil and cycle
  // are left to the caller.
  return a->flags == b->flags && a->screenColor == b->screenColor &&
         qMathFloatBits(a->red) == qMathFloatBits(b->red) && qMathFloatBits(a->green) == qMathFloatBits(b->green) &&
         qMathFloatBits(a->blue) == qMathFloatBits(b->blue) && a->content0 == b->content0 &&
         qMathFloatBits(a->content1) == qMathFloatBits(b->content1) &&
         qMathFloatBits(a->content2) == qMathFloatBits(b->content2);
}

// Leaves out the links, which belong to the destination's place in its chain, and the cycle, which
// needs a copy of its own.
void CopyContentAndSoil(Material* dst, const Material* src) {
  dst->flags = src->flags;
  dst->screenColor = src->screenColor;
  dst->red = src->red;
  dst->green = src->green;
  dst->blue = src->blue;
  dst->texture = src->texture;
  dst->content0 = src->content0;
  dst->content1 = src->content1;
  dst->content2 = src->content2;
  dst->soil = src->soil;
}

// The links survive because dModMaterialFree clears the record while it is still on the in-use
// chain, and Unlink needs them next.
void ClearRecord(Material* m) {
  int16_t prev = m->prev, next = m->next;
  *m = Material{};
  m->prev = prev;
  m->next = next;
}

}  // namespace

// ---------------------------------------------------------------------------
// Table life.

int dModMaterialAlloc() {
  // A second call keeps the existing table and its contents.
  if (s_table) return 0;
  // A size chosen earlier through dModSetMaterialArraySize wins over the default.
  if (s_size <= 0) s_size = MATL_ARRAY_DEFAULT;
  s_table = static_cast<Material*>(std::calloc(static_cast<size_t>(s_size), sizeof(Material)));
  if (!s_table) {
    dModFatalAbort(kExhausted);
  }
  s_allocated = s_size;
  s_inUse.assign(static_cast<size_t>(s_size), 0);
  LinkFreeChain(s_table, s_size);
  s_freeHead = 0;
  s_useHead = -1;
  s_used = 0;
  s_cache = nullptr;
  dModMaterialDefaults(&s_default);
  return 0;
}

// Works once, before the table is allocated, since allocation also fixes the size;
// dModMaterialTerm makes it possible again. The upper limit keeps every index within the int16_t
// links. Returns 1 when the size was taken.
int dModSetMaterialArraySize(int n) {
  if (s_size != 0) {
    Q_TRACE("Error setting material array size; size already set to %d.", s_size);
    return 0;
  }
  if (n > MATL_ARRAY_MAX || n < 1) {
    Q_TRACE("Error setting material array size to %d; limit is 32767.", n);
    return 0;
  }
  s_size = n;
  return 1;
}

int dModMaterialsUsed() { return s_used; }
int dModMaterialArraySize() { return s_size; }

void dModMaterialTerm() {
  // Freeing record by record also releases the cycles, which freeing the block alone would leave
  // behind. Each call moves s_useHead on until it is -1.
  if (s_table) {
    while (s_useHead >= 0) dModMaterialFree(&s_table[s_useHead]);
    std::free(s_table);
  }
  s_table = nullptr;
  s_allocated = 0;
  s_inUse.clear();
  s_size = 0;
  s_used = 0;
  s_freeHead = s_useHead = -1;
  dModSoilNamesReset();
  s_cache = nullptr;
}

// Gives -1 for null, for the default material and for any pointer outside the table, so it also
// serves as the test for table membership.
int dModMaterialIndex(const Material* m) {
  if (!m || !s_table || m < s_table || m >= s_table + s_size) return -1;
  return static_cast<int>(m - s_table);
}

// Checks the range only, so it returns records of the free chain as well.
Material* dModMaterialAt(int index) {
  if (index < 0 || !s_table || index >= s_size) return nullptr;
  return &s_table[index];
}

Material* dModMaterialDefault() { return &s_default; }

// ---------------------------------------------------------------------------
// Templates and sharing.

void dModMaterialDefaults(Material* m) {
  if (!m) return;
  // Reads the old flags, so they must be initialised: the top five bits stay, the low eleven are
  // replaced by 0x00FF. 0x0F00 becomes 0x08FF.
  m->flags = static_cast<uint16_t>((m->flags & ~0x07FF) | 0x00FF);
  m->screenColor = 0x7FFF;
  m->red = m->green = m->blue = 255.0f;
  m->texture = nullptr;
  m->content0 = 0;
  m->content1 = 0.5f;
  m->content2 = 0.5f;
  m->soil = 0;
  // The pointer is overwritten, not freed, so the material passed in must not be the owner of a
  // cycle.
  m->cycle = nullptr;
}

// Returns 0 for a match and 1 for a difference. Soil 0 matches any soil, and the side holding 0
// then takes over the other's number, so the comparison can write to either record: soils 0 and 3
// match and both become 3, while 2 and 3 differ. Cycles are not compared.
int dModMaterialEqual(Material* a, Material* b) {
  if (a->texture != b->texture || !SameContent(a, b)) return 1;
  if (a->soil == b->soil) return 0;
  if (a->soil == 0) {
    a->soil = b->soil;
    return 0;
  }
  if (b->soil == 0) {
    b->soil = a->soil;
    return 0;
  }
  return 1;
}

// Returns a shared record with no count of its users, so a change to it shows on everything that
// uses it. A match may also fill in the soil of the record or of the template, through
// dModMaterialEqual.
Material* dModMaterialFindOrAdd(Material* tmpl) {
  if (!tmpl) return nullptr;
  if (s_cache && dModMaterialEqual(s_cache, tmpl) == 0) return s_cache;
  for (int i = s_useHead; i >= 0; i = s_table[i].next)
    if (dModMaterialEqual(&s_table[i], tmpl) == 0) return &s_table[i];
  Material* m = dModMaterialNew(tmpl);
  s_cache = m;
  return m;
}

// Takes a fresh record even when an equal one exists; sharing is the work of
// dModMaterialFindOrAdd.
Material* dModMaterialNew(const Material* tmpl) {
  if (!tmpl) return nullptr;
  // The abort does not return, so the index below is valid.
  if (s_freeHead < 0) dModFatalAbort(kExhausted);
  int index = s_freeHead;
  Unlink(index, &s_freeHead);
  PushHead(index, &s_useHead);
  s_inUse[index] = 1;
  ++s_used;
  Material* m = &s_table[index];
  CopyContentAndSoil(m, tmpl);
  m->cycle = nullptr;
  // The record gets its own copy, because dModMaterialFree will free it. If that copy fails for
  // lack of memory, the cycle stays null although the flag is set.
  if ((tmpl->flags & MATL_CYCLED) && tmpl->cycle) m->cycle = CopyCycle(tmpl->cycle);
  return m;
}

void dModMaterialFree(Material* m) {
  int index = dModMaterialIndex(m);
  // Foreign pointers and records already free are ignored; a second free would otherwise put the
  // record on the free chain twice.
  if (index < 0 || !s_inUse[index]) return;
  // Has to come before ClearRecord, which wipes the cycle pointer.
  FreeCycle(m->cycle);
  ClearRecord(m);
  Unlink(index, &s_useHead);
  // Goes to the front of the free chain, so this record is the next one dModMaterialNew hands out.
  PushHead(index, &s_freeHead);
  s_inUse[index] = 0;
  --s_used;
  // A freed record must never be handed out as the cached match.
  if (s_cache == m) s_cache = nullptr;
}

void dModMaterialFreeAll() {
  while (s_useHead >= 0) dModMaterialFree(&s_table[s_useHead]);
  s_cache = nullptr;
}

// Marks the materials that model polygons refer to, then frees every unmarked record in use. A
// material held only elsewhere is therefore freed too. Returns the number freed.
int dModMaterialPurge() {
  if (!s_table) return 0;
  dmodForEachPolygonMaterial([](Material* m) {
    if (dModMaterialIndex(m) >= 0)
      m->flags = static_cast<uint16_t>((m->flags & ~MATL_PURGE_BITS) | MATL_PURGE_MARK);
  });
  int freed = 0;
  for (int i = s_useHead; i >= 0;) {
    Material* m = &s_table[i];
    // Read before the record may be freed, because freeing moves it to the free chain and its next
    // link would then lead there.
    int next = m->next;
    if (m->flags & MATL_PURGE_MARK) {
      m->flags = static_cast<uint16_t>(m->flags & ~MATL_PURGE_BITS);
    } else {
      dModMaterialFree(m);
      ++freed;
    }
    i = next;
  }
  return freed;
}

// Searches from the newest record on. A null entry finds the first record without a texture.
Material* dModMaterialFindByTexture(const TextureDirEntry* entry) {
  for (int i = s_useHead; i >= 0; i = s_table[i].next)
    if (s_table[i].texture == entry) return &s_table[i];
  return nullptr;
}

int dModMaterialIsSpecial(const Material* m) {
  if (!m) return 0;
  return (m->flags & (MATL_WRITABLE | MATL_CYCLED)) || m->cycle ? 1 : 0;
}

void dModMaterialReleaseTextures(Material* m) {
  // Both flags are needed; a material with only one of them keeps its textures.
  if (!m || (m->flags & (MATL_TEXTURED | MATL_WRITABLE)) != (MATL_TEXTURED | MATL_WRITABLE))
    return;
  qImgTextureRelease(m->texture);
  if (m->cycle && m->cycle->slots)
    for (int i = 0; i < m->cycle->capacity; ++i) qImgTextureRelease(m->cycle->slots[i]);
}

void dModMaterialSetSoil(Material* m, int soil) {
  if (m) m->soil = soil;
}

// ---------------------------------------------------------------------------
// Texture cycles.

int dModSetCycleFrames(Material* m, int n) {
  // The default material is refused because it is one shared record, and a cycle on it would reach
  // all its users.
  if (!m || m == &s_default || n < 1) return 0;
  m->flags |= MATL_TEXTURED | MATL_CYCLED;
  // Returns 0 although the material is usable: the cycle has room for n already and keeps its
  // frames. The flags above are set in any case.
  if (m->cycle && m->cycle->capacity >= n) return 0;
  auto* slots =
      static_cast<TextureDirEntry**>(std::calloc(static_cast<size_t>(n), sizeof(TextureDirEntry*)));
  // The new array is obtained before the old one is touched, so a failure leaves an existing cycle
  // intact.
  if (!slots) return 0;
  if (!m->cycle) m->cycle = static_cast<MaterialCycle*>(std::calloc(1, sizeof(MaterialCycle)));
  if (!m->cycle) {
    std::free(slots);
    return 0;
  }
  std::free(m->cycle->slots);
  // Slots that dModCycleAddFrame never fills show the default texture. Growing a cycle starts it
  // over, so frames added earlier have to be added again.
  TextureDirEntry* frame = qImgDefaultTextureEntry();
  for (int i = 0; i < n; ++i) slots[i] = frame;
  *m->cycle = MaterialCycle{0, 0, 0.0f, 15.0f, n, 0, slots};
  return 1;
}

int dModCycleAddFrame(Material* m, TextureDirEntry* entry) {
  if (!m || !(m->flags & MATL_CYCLED) || !m->cycle || !m->cycle->slots) return 0;
  MaterialCycle* c = m->cycle;
  // With a capacity of 4 the fifth frame is refused and 0 returned; the array does not grow.
  if (c->added >= c->capacity) return 0;
  c->slots[c->added++] = entry;
  return 1;
}

int SetCycleTextureLoop(Material* m, int flag) {
  if (!m) return 0;
  if (!m->cycle) {
    Q_TRACE("SetCycleTextureLoop:  Texture not cycled");
    return 0;
  }
  // With 0 the cycle stops on its last slot in dModCycleAdvance, otherwise it starts over.
  m->cycle->looping = flag;
  return 1;
}

int SetCycleTextureSpeed(Material* m, float framesPerSecond) {
  if (!m) return 0;
  if (!m->cycle) {
    Q_TRACE("SetCycleTextureSpeed:  Texture not cycled");
    return 0;
  }
  // A negative speed runs the cycle backwards.
  m->cycle->speed = framesPerSecond;
  return 1;
}

int dmodCycleSlot(const MaterialCycle* c, double position) {
  // Positions grow without bound in a looping cycle and may be negative for a
  // slow backwards one: the slot index always wraps into 0 .. capacity-1.
  double slot = std::fmod(std::trunc(position), static_cast<double>(c->capacity));
  // fmod keeps the sign of the position. With 4 slots, 9.7 gives slot 1, and -1.5 is cut to -1 and
  // becomes slot 3. The capacity must be above 0.
  if (slot < 0) slot += c->capacity;
  int index = static_cast<int>(slot);
  return index < c->capacity ? index : c->capacity - 1;
}

void dModCycleAdvance(Material* m) {
  if (!m) return;
  MaterialCycle* c = m->cycle;
  if (!c) {
    Q_TRACE("Material Cycle Pointer is NULL: flag is (%s)",
            (m->flags & MATL_CYCLED) ? "TRUE" : "FALSE");
    return;
  }
  uint32_t frame = dmodFrameCounter();
  // A material shared by many polygons may come here several times in a frame; the stamp lets it
  // step only once.
  if (c->stamp == frame) return;
  // The texture is chosen before the position moves, so a new cycle shows slot 0 first.
  if (c->capacity > 0 && c->slots) m->texture = c->slots[dmodCycleSlot(c, c->position)];
  c->position += c->speed * qUtlGameDelta();
  // Holds a finished cycle on its last slot: with 4 slots, a position of 4.2 goes back to 3.
  if (!c->looping && c->position >= c->capacity) c->position = static_cast<float>(c->capacity - 1);
  // Adds whole turns to bring a backward cycle above zero: at speed -2 with 4 slots, -0.5 becomes
  // 7.5, which is slot 3. Below a speed of 1 nothing is added, and dmodCycleSlot wraps the
  // negative position.
  if (c->position < 0) c->position += std::trunc(std::fabs(c->speed)) * c->capacity;
  c->stamp = frame;
}

// ---------------------------------------------------------------------------
// Soils.

int dModSoilFind(const char* name) {
  if (!name) return -1;
  size_t length = std::strlen(name);
  for (int i = 0; i < s_soilCount; ++i) {
    size_t l = std::strlen(s_soils[i]);
    // Keeps the read of name[l] within the string; at equal length it is the terminator.
    if (l > length) continue;
    unsigned char after = static_cast<unsigned char>(name[l]);
    if (after != 0 && !std::isspace(after)) continue;
    if (strncasecmp(name, s_soils[i], l) == 0) return i;
  }
  return -1;
}

const char* dModSoilName(int index) {
  return index >= 0 && index < s_soilCount ? s_soils[index] : nullptr;
}

int dModSoilCount() { return s_soilCount; }

// Returns the number of names added, or -1 when the file cannot be read. A file without a list, or
// with known names only, gives 0. Loading adds to the names already present.
int dModSoilsLoad(const char* fileName) {
  qRdrNode* root = qRdrLoad(fileName);
  if (!root) {
    Q_TRACE("LoadSoils: cannot read %s", fileName ? fileName : "(null)");
    return -1;
  }
  int added = 0;
  const qRdrNode* list = qRdrListAt(root, 1);
  if (!list || list->type != QRDR_LIST) {
    Q_TRACE("LoadSoils: %s holds no list of soil names", fileName);
  } else {
    int n = qRdrListLen(list);
    // List positions count from 1. Names beyond SOIL_SLOTS are dropped without a message.
    for (int i = 1; i <= n && s_soilCount < SOIL_SLOTS; ++i) {
      const qRdrNode& item = *qRdrListAt(list, i);
      // The type is tested first, because only a string item has a valid value.s. A name whose
      // first word is already a soil, such as "water deep", counts as known and is skipped.
      if (item.type != QRDR_STRING || !item.value.s[0] || dModSoilFind(item.value.s) >= 0)
        continue;
      // The node tree is freed below, so the name needs a copy that outlives it.
      char* copy = strdup(item.value.s);
      if (!copy) break;
      s_soils[s_soilCount++] = copy;
      ++added;
    }
  }
  qRdrFree(root);
  return added;
}

void dModSoilNamesReset() {
  // Starts after the built-in names, which are literals and must not be freed.
  for (int i = SOIL_BUILTIN; i < s_soilCount; ++i) std::free(const_cast<char*>(s_soils[i]));
  for (int i = 0; i < SOIL_BUILTIN; ++i) s_soils[i] = kBuiltinSoils[i];
  for (int i = SOIL_BUILTIN; i < SOIL_SLOTS; ++i) s_soils[i] = nullptr;
  s_soilCount = SOIL_BUILTIN;
}

// ---------------------------------------------------------------------------
// Record codecs.

void dModMaterialEncode(const Material* m, int32_t texture, uint8_t out[MATL_FILE_SIZE]) {
  PutU16(out + 0, m->flags);
  PutU16(out + 2, m->screenColor);
  PutF32(out + 4, m->red);
  PutF32(out + 8, m->green);
  PutF32(out + 12, m->blue);
  // The caller passes the texture as a directory index, since a pointer means nothing in a file.
  PutI32(out + 16, texture);
  PutI32(out + 20, m->content0);
  PutF32(out + 24, m->content1);
  PutF32(out + 28, m->content2);
  PutI32(out + 32, m->soil);
  // Only the presence of a cycle is noted here; its data follows after all the records.
  PutU32(out + 36, m->cycle ? 1u : 0u);
  // A link of -1 is stored as 0xFFFF, and the cast to int16_t in dModMaterialDecode turns it back
  // into -1.
  PutU16(out + 40, static_cast<uint16_t>(m->prev));
  PutU16(out + 42, static_cast<uint16_t>(m->next));
}

void dModMaterialDecode(const uint8_t in[MATL_FILE_SIZE], Material* m, int32_t* texture,
                        int32_t* cyclePresent) {
  m->flags = GetU16(in + 0);
  m->screenColor = GetU16(in + 2);
  m->red = GetF32(in + 4);
  m->green = GetF32(in + 8);
  m->blue = GetF32(in + 12);
  *texture = GetI32(in + 16);
  // Texture and cycle stay null; the caller resolves them from the index and the presence flag.
  m->texture = nullptr;
  m->content0 = GetI32(in + 20);
  m->content1 = GetF32(in + 24);
  m->content2 = GetF32(in + 28);
  m->soil = GetI32(in + 32);
  *cyclePresent = GetU32(in + 36) != 0;
  m->cycle = nullptr;
  m->prev = static_cast<int16_t>(GetU16(in + 40));
  m->next = static_cast<int16_t>(GetU16(in + 42));
}

void dModCycleEncode(const MaterialCycle* c, uint8_t out[MATL_CYCLE_FILE_SIZE]) {
  PutI32(out + 0, c->looping);
  PutU32(out + 4, c->stamp);
  PutF32(out + 8, c->position);
  PutF32(out + 12, c->speed);
  PutI32(out + 16, c->capacity);
  PutI32(out + 20, c->added);
  // Fills the last word with zero; WriteCycle puts the slots after this block as texture indices.
  PutU32(out + 24, 0);
}

void dModCycleDecode(const uint8_t in[MATL_CYCLE_FILE_SIZE], MaterialCycle* c) {
  c->looping = GetI32(in + 0);
  c->stamp = GetU32(in + 4);
  c->position = GetF32(in + 8);
  c->speed = GetF32(in + 12);
  c->capacity = GetI32(in + 16);
  c->added = GetI32(in + 20);
  c->slots = nullptr;
}

// ---------------------------------------------------------------------------
// Scene-file section.

namespace {

bool WriteI32(FILE* f, int32_t v) {
  uint8_t b[4];
  PutI32(b, v);
  return std::fwrite(b, 1, 4, f) == 4;
}

// Must select the same records as the flag and presence test in ReadSection, because the cycles in
// the file carry no material number.
bool IsCycledInUse(const Material& m) { return (m.flags & MATL_CYCLED) && m.cycle; }

bool WriteCycle(FILE* f, const MaterialCycle* c) {
  uint8_t b[MATL_CYCLE_FILE_SIZE];
  dModCycleEncode(c, b);
  if (std::fwrite(b, 1, sizeof b, f) != sizeof b) return false;
  // Writes one index per slot even when the array is missing, since ReadCycle expects exactly
  // capacity of them.
  for (int i = 0; i < c->capacity; ++i)
    if (!WriteI32(f, qImgTextureIndex(c->slots ? c->slots[i] : nullptr))) return false;
  return true;
}

}  // namespace

// Writes four header words, then every record of the table, then the cycles. Free records are
// included so that indices and both chains hold when the section is read back. Returns the table
// size, or 0 when a record or cycle cannot be written.
int dModMaterialWrite(FILE* file) {
  if (!file) return 0;
  const int32_t header[4] = {s_size, s_used, s_freeHead, s_useHead};
  for (int32_t word : header)
    if (!WriteI32(file, word)) Q_TRACE("Error writing material buffer.");
  if (!s_table) return s_size;
  for (int i = 0; i < s_size; ++i) {
    const Material& m = s_table[i];
    int32_t texture = (s_inUse[i] && (m.flags & MATL_TEXTURED)) ? qImgTextureIndex(m.texture) : -1;
    uint8_t b[MATL_FILE_SIZE];
    dModMaterialEncode(&m, texture, b);
    if (std::fwrite(b, 1, sizeof b, file) != sizeof b) {
      Q_TRACE("Error writing material buffer.");
      return 0;
    }
  }
  // Cycles go out in the order of the in-use chain, the same order in which ReadSection takes them
  // in.
  for (int i = s_useHead; i >= 0; i = s_table[i].next) {
    if (!IsCycledInUse(s_table[i])) continue;
    if (!WriteCycle(file, s_table[i].cycle)) {
      Q_TRACE("Error writing material buffer.");
      return 0;
    }
  }
  return s_size;
}

namespace {

const char kReadError[] = "Error reading Draxil Material buffer data.";
const char kCycleError[] = "Error reading Draxil Material cycle texture data.";

// A record as read, with its texture still an index, held apart from the table until the whole
// section has passed its checks.
struct ReadRecord {
  Material m;
  int32_t texture;
  int32_t cyclePresent;
};

// Walks one chain from its head: every index in range, seen once, with matching
// back links. Returns the number of records on it, -1 when it is broken.
int WalkChain(const std::vector<ReadRecord>& recs, int head, std::vector<uint8_t>* seen) {
  int count = 0, prev = -1;
  for (int i = head; i >= 0; i = recs[i].m.next) {
    // The range test comes first, as it guards both lookups after it. The seen test also ends a
    // chain that loops back on itself.
    if (i >= static_cast<int>(recs.size()) || (*seen)[i] || recs[i].m.prev != prev) return -1;
    (*seen)[i] = 1;
    prev = i;
    ++count;
  }
  return count;
}

// A check before the texture directory is read takes the count it will have.
int s_checkTextureCount = -1;

// With a count of 10, the indices -1 to 9 pass. Without a count, the loaded texture directory
// decides, so it must be in place before dModMaterialRead.
bool ValidTexture(int32_t index) {
  if (s_checkTextureCount >= 0) return index >= -1 && index < s_checkTextureCount;
  return index == -1 || qImgTextureAt(index) != nullptr;
}

// Until the records move into the table, this list owns the cycles, and both callers of
// ReadSection must release them when it fails partway.
void FreeReadCycles(std::vector<ReadRecord>* recs) {
  for (ReadRecord& r : *recs) {
    FreeCycle(r.m.cycle);
    r.m.cycle = nullptr;
  }
}

MaterialCycle* ReadCycle(FILE* file) {
  uint8_t b[MATL_CYCLE_FILE_SIZE];
  if (std::fread(b, 1, sizeof b, file) != sizeof b) return nullptr;
  MaterialCycle c;
  dModCycleDecode(b, &c);
  long left = FileBytesLeft(file);
  // Each slot takes 4 bytes, so 40 bytes left allow at most 10. Testing this before the allocation
  // keeps a damaged capacity from asking for a huge array.
  if (c.capacity < 1 || c.capacity > left / 4 || c.added < 0 || c.added > c.capacity)
    return nullptr;
  std::vector<uint8_t> raw(static_cast<size_t>(c.capacity) * 4);
  if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return nullptr;
  std::vector<TextureDirEntry*> slots(static_cast<size_t>(c.capacity));
  for (int i = 0; i < c.capacity; ++i) {
    int32_t index = GetI32(&raw[static_cast<size_t>(i) * 4]);
    if (!ValidTexture(index)) return nullptr;
    // During a check the directory may not be loaded yet, so the default texture stands in for
    // each index.
    slots[i] = s_checkTextureCount >= 0 || index < 0 ? qImgDefaultTextureEntry() : qImgTextureAt(index);
  }
  // Borrows the vector's memory only until CopyCycle has made a heap copy that FreeCycle can free.
  c.slots = slots.data();
  return CopyCycle(&c);
}

// Reads and checks the records and the cycles into recs; false on any fault.
bool ReadSection(FILE* file, const int32_t header[4], std::vector<ReadRecord>* recs,
                 const char** error) {
  const int size = header[0], used = header[1];
  *error = kReadError;
  // A negative size is not tested here; both callers rule it out first.
  if (size > MATL_ARRAY_MAX || used < 0 || used > size || header[2] < -1 ||
      header[2] >= size || header[3] < -1 || header[3] >= size)
    return false;
  if (static_cast<long>(size) * MATL_FILE_SIZE > FileBytesLeft(file)) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(size) * MATL_FILE_SIZE);
  if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return false;
  recs->resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    ReadRecord& r = (*recs)[i];
    dModMaterialDecode(&raw[static_cast<size_t>(i) * MATL_FILE_SIZE], &r.m, &r.texture,
                       &r.cyclePresent);
  }
  std::vector<uint8_t> seen(static_cast<size_t>(size), 0);
  // Both walks share one seen list, and their lengths must add up to the size, so each record is
  // on exactly one chain. A size of 5 with 2 used needs chains of 2 and 3.
  if (WalkChain(*recs, header[3], &seen) != used) return false;
  if (WalkChain(*recs, header[2], &seen) != size - used) return false;
  for (int i = header[3]; i >= 0; i = (*recs)[i].m.next) {
    ReadRecord& r = (*recs)[i];
    // Tested against the slots, not the names loaded so far, so a soil may pass for which
    // dModSoilName gives null.
    if (r.m.soil < 0 || r.m.soil >= SOIL_SLOTS) return false;
    if ((r.m.flags & MATL_TEXTURED) && !ValidTexture(r.texture)) return false;
  }
  *error = kCycleError;
  for (int i = header[3]; i >= 0; i = (*recs)[i].m.next) {
    ReadRecord& r = (*recs)[i];
    if (!(r.m.flags & MATL_CYCLED) || !r.cyclePresent) continue;
    r.m.cycle = ReadCycle(file);
    if (!r.m.cycle) return false;
  }
  return true;
}

}  // namespace

// Runs the checks of a real read without touching the table, and fills kinds with -1 for a free
// record, 0 for plain and 1 for textured. Returns the size, 0 for an empty section and -1 on a
// fault.
int dModMaterialCheck(FILE* file, int textureCount, std::vector<int8_t>* kinds) {
  uint8_t b[16];
  if (!file || std::fread(b, 1, sizeof b, file) != sizeof b) {
    Q_TRACE("%s", kReadError);
    return -1;
  }
  int32_t header[4];
  for (int i = 0; i < 4; ++i) header[i] = GetI32(b + 4 * i);
  kinds->clear();
  if (header[0] == 0) return 0;
  std::vector<ReadRecord> recs;
  const char* error = kReadError;
  // A negative count is raised to 0, because ValidTexture takes a negative value as the sign to
  // ask the loaded directory.
  s_checkTextureCount = textureCount < 0 ? 0 : textureCount;
  const bool ok = header[0] > 0 && ReadSection(file, header, &recs, &error);
  // Put back at once, so that a later dModMaterialRead checks against the real directory.
  s_checkTextureCount = -1;
  // Needed after success too, since a check keeps none of the cycles.
  FreeReadCycles(&recs);
  if (!ok) {
    Q_TRACE("%s", error);
    return -1;
  }
  kinds->assign(static_cast<size_t>(header[0]), -1);
  for (int i = header[3]; i >= 0; i = recs[i].m.next) (*kinds)[i] = (recs[i].m.flags & MATL_TEXTURED) ? 1 : 0;
  return header[0];
}

int dmodMaterialKind(int index) {
  if (index < 0 || index >= s_size || !s_inUse[index]) return -1;
  return (s_table[index].flags & MATL_TEXTURED) ? 1 : 0;
}

// Reads and checks everything into a separate list before changing the table, so on any fault the
// old materials stay as they were. Success replaces them all, and pointers to earlier records no
// longer mean the same material.
int dModMaterialRead(FILE* file) {
  uint8_t b[16];
  if (!file || std::fread(b, 1, sizeof b, file) != sizeof b) {
    Q_TRACE("%s", kReadError);
    return -1;
  }
  int32_t header[4];
  for (int i = 0; i < 4; ++i) header[i] = GetI32(b + 4 * i);
  // An empty section leaves the current table unchanged.
  if (header[0] == 0) return 0;
  std::vector<ReadRecord> recs;
  const char* error = kReadError;
  if (header[0] < 0 || !ReadSection(file, header, &recs, &error)) {
    FreeReadCycles(&recs);
    Q_TRACE("%s", error);
    return -1;
  }
  const int size = header[0];
  if (s_allocated < size) {
    // Allocated before the old table is given up, so a failure here still leaves that one usable.
    auto* grown = static_cast<Material*>(std::calloc(static_cast<size_t>(size), sizeof(Material)));
    if (!grown) {
      FreeReadCycles(&recs);
      Q_TRACE("%s", kReadError);
      return -1;
    }
    if (s_table) dModMaterialFreeAll();
    std::free(s_table);
    s_table = grown;
    s_allocated = size;
  } else {
    dModMaterialFreeAll();
    // The block is large enough and is used again; clearing all of it also wipes the records
    // beyond the new size.
    std::memset(static_cast<void*>(s_table), 0, sizeof(Material) * s_allocated);
  }
  s_inUse.assign(static_cast<size_t>(s_allocated), 0);
  s_size = size;
  s_used = header[1];
  s_freeHead = header[2];
  s_useHead = header[3];
  s_cache = nullptr;
  // The cycles pass to the table with this copy, so FreeReadCycles must not run after it.
  for (int i = 0; i < size; ++i) s_table[i] = recs[i].m;
  for (int i = s_useHead; i >= 0; i = s_table[i].next) {
    Material& m = s_table[i];
    s_inUse[i] = 1;
    if (m.flags & MATL_TEXTURED)
      m.texture = qImgTextureAt(recs[i].texture);
    else {
      const float colour[3] = {m.red, m.green, m.blue};
      // The packed colour from the file is replaced by one packed anew from the stored red, green
      // and blue.
      m.screenColor = static_cast<uint16_t>(qVidPackColor(colour));
    }
  }
  return size;
}

// ---------------------------------------------------------------------------
// What the module reads of the display layer and of files.

uint32_t dmodFrameCounter() { return g_videoDriver.frameCounter; }


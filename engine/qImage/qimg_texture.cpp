// The texture directory, the texture and image archive sets with their file
// name resolution and palettes, texture loading with mip chains, and the
// texture section of the scene file.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qBytes.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qimg_internal.h"

using namespace qbytes;

namespace {

// One registered archive. It passes through three stages: registered (pending), name resolved
// (file or missing set), then entry table read (loaded). The open handle is separate from loaded,
// so a file can be closed while its table stays usable.
struct TextureArchive {
  std::string base;       // "image" or "texture"
  std::string file;       // the resolved file name
  FILE* fp = nullptr;
  bool loaded = false;    // entry table and palettes read
  std::vector<TextureArchiveEntry> entries;
  // Entry palette numbers count from zero within their own file. If an earlier file appended 3
  // palettes, this is 3, and an entry's palette 1 means s_palettes[4].
  int firstPalette = 0;   // of this file's palettes in the palette list
  int level = 0;
  bool pending = true;
  bool rVariant = false;
  bool missing = false;
};

TextureDirEntry s_dir[Q_TEX_DIR_SIZE];
int s_count = 0;
TextureDirEntry s_defaultEntry;

std::vector<TextureArchive> s_textureSets;
std::vector<TextureArchive> s_imageSets;
// Every archive palette, in the order read. Never destroyed: the palettes live
// as long as the process, like the image cache whose images point at them.
std::vector<uint16_t*>& s_palettes = *new std::vector<uint16_t*>;
std::vector<ImageRecord*> s_sharedUsers;  // images pointing into s_palettes
qList* s_texturePath = nullptr;
int s_archivesEnabled = 1;

const VideoDriverTable& Driver() { return *qimgDisplay().driver; }

bool HardwareMode() { return qimgDisplay().hardware() != 0; }

void InitDefaultEntry() {
  // The handle is carried across the wipe so that HwCreateDefault can still free the previous
  // driver texture.
  HwTexture* handle = s_defaultEntry.hwTexture;
  s_defaultEntry = TextureDirEntry{};
  s_defaultEntry.hwTexture = handle;
  std::strcpy(s_defaultEntry.name, "DEFAULT_TEXTURE");
  s_defaultEntry.state = Q_TEX_LOADED;
  s_defaultEntry.image = qImgDefaultImage();
}

void CloseSet(TextureArchive* set) {
  if (set->fp) std::fclose(set->fp);
  set->fp = nullptr;
}

// Closing an image-set file also drops its table, so that its palettes are
// read again (the palette list they were appended to is freed with it).
void CloseAndForget(TextureArchive* set) {
  CloseSet(set);
  set->loaded = false;
  set->entries.clear();
}

// Base "texture" at level 4 gives "texture4.qbd", or "rtexture4.qbd" for the r variant. Level 0
// adds no number.
std::string FileName(const TextureArchive& set, int level) {
  std::string name = set.rVariant ? "r" + set.base : set.base;
  if (level > 0) name += std::to_string(level);
  return name + ".qbd";
}

bool FileExists(const std::string& name) {
  return qUtlPathResolve(s_texturePath, name.c_str()) != nullptr;
}

// Levels in the order they are tried: the starting level, then the numbered
// levels below it from at most 8 down to 1, then the name without a number.
// Level 0 first tries the plain name and then 8 down to 1.
std::vector<int> LevelOrder(int level) {
  // Level 3 gives 3, 2, 1, 0. Level 12 gives 12, then 8 down to 1, then 0, because the numbered
  // fallbacks are capped at 8.
  std::vector<int> order;
  if (level <= 0) {
    order.push_back(0);
    for (int l = 8; l >= 1; --l) order.push_back(l);
    return order;
  }
  order.push_back(level);
  for (int l = std::min(level - 1, 8); l >= 1; --l) order.push_back(l);
  order.push_back(0);
  return order;
}

void Resolve(TextureArchive* set) {
  // Cleared before the search and not set again, so each set searches the path once and reports a
  // missing file once. Directories added to the path later do not change the outcome for this set.
  set->pending = false;
  for (int level : LevelOrder(set->level)) {
    std::string name = FileName(*set, level);
    if (FileExists(name)) {
      set->file = name;
      return;
    }
  }
  set->missing = true;
  Q_DATA_FAULT("image archive %s is not there", FileName(*set, 0).c_str());
}

// Repoints every image that uses the given archive palette. The match is by address, so it needs
// the palette's old address even when the block has already moved.
void ForgetPaletteUsers(const uint16_t* palette, uint16_t* replacement) {
  for (ImageRecord* image : s_sharedUsers)
    if (image->palette == palette) image->palette = replacement;
}

bool ReadPalettes(TextureArchive* set, const std::vector<uint16_t>& raw) {
  const size_t count = raw.size() / Q_IMG_PALETTE_BLOCK;
  // Taken before anything is appended. If a read fails halfway, the palettes already added stay in
  // the list, and a later attempt simply starts from a higher base.
  set->firstPalette = static_cast<int>(s_palettes.size());
  for (size_t p = 0; p < count; ++p) {
    auto* palette = static_cast<uint16_t*>(std::malloc(2 * Q_IMG_PALETTE_BLOCK));
    if (!palette) return false;
    std::memcpy(palette, &raw[p * Q_IMG_PALETTE_BLOCK], 2 * Q_IMG_PALETTE_BLOCK);
    // The conversion comes before the shades are added, so the shades are built from colours
    // already in the screen's format.
    if (qimgScreen555()) qimgConvert565To555(palette, Q_IMG_PALETTE_BLOCK);
    // The result replaces the block passed in, so only the returned pointer is kept. On failure
    // the original block still belongs to this function and is freed here.
    uint16_t* shaded = qImgPaletteAddShades(palette, Q_IMG_PALETTE_BLOCK);
    if (!shaded) {
      std::free(palette);
      return false;
    }
    s_palettes.push_back(shaded);
  }
  return true;
}

// Brings a set to the state where its file is open and its table is in memory, doing only the
// steps still lacking. Switching archives off returns before the name is resolved, so a set is not
// marked missing while they are off.
bool OpenSet(TextureArchive* set) {
  if (!s_archivesEnabled) return false;
  if (set->pending) Resolve(set);
  if (!set->fp) {
    if (set->missing) return false;
    set->fp = qUtlPathOpen(s_texturePath, set->file.c_str(), "rb");
    if (!set->fp) return false;
  }
  // A file that was only closed with CloseSet is reopened without reading its table again, which
  // also avoids appending its palettes a second time.
  if (set->loaded) return true;
  std::vector<uint16_t> palettes;
  if (qImgArchiveReadDirectory(set->fp, set->file.c_str(), &set->entries, &palettes) != 0 ||
      !ReadPalettes(set, palettes)) {
    CloseAndForget(set);
    return false;
  }
  set->loaded = true;
  return true;
}

// Looks a name up without regard to case and loads the first match. An unreadable match ends the
// search in this set with null, though the caller may go on to the next set.
ImageRecord* FindInSet(TextureArchive* set, const char* name) {
  if (!OpenSet(set)) return nullptr;
  for (const TextureArchiveEntry& e : set->entries) {
    if (strcasecmp(e.name, name) != 0) continue;
    if (std::fseek(set->fp, static_cast<long>(e.offset), SEEK_SET) != 0) return nullptr;
    ImageRecord* image = qImgLoad(set->fp);
    if (!image) {
      Q_DATA_FAULT("%s: image %s cannot be read.", set->file.c_str(), e.name);
      return nullptr;
    }
    // The image's own flag and the entry's palette number must agree: shared needs a number of 0
    // or more, and not shared needs -1. Otherwise the image would be left without a palette or
    // given one it does not expect.
    const bool shared = image->flags & Q_IMG_SHARED_PALETTE;
    if (shared != (e.palette >= 0)) {
      Q_DATA_FAULT("%s: image %s and its palette reference disagree.", set->file.c_str(), e.name);
      qImgFree(image);
      return nullptr;
    }
    if (shared) {
      image->palette = s_palettes[static_cast<size_t>(set->firstPalette + e.palette)];
      // Registration lets the image be repointed when palettes move and given its own copy before
      // they are freed.
      s_sharedUsers.push_back(image);
    }
    return image;
  }
  return nullptr;
}

void DestroySets(std::vector<TextureArchive>* sets) {
  for (TextureArchive& set : *sets) CloseSet(&set);
  sets->clear();
}

// Images that outlive the palette list take a copy of their palette.
void DetachSharedUsers() {
  const size_t entries = static_cast<size_t>(qImgPaletteEntries());
  for (ImageRecord* image : s_sharedUsers) {
    auto* copy = static_cast<uint16_t*>(std::malloc(2 * entries));
    if (copy && image->palette) std::memcpy(copy, image->palette, 2 * entries);
    image->palette = copy;
    image->flags = static_cast<uint8_t>((image->flags & ~Q_IMG_SHARED_PALETTE) |
                                        (copy ? Q_IMG_OWNS_PALETTE : 0));
  }
  s_sharedUsers.clear();
}

void FreePalettes() {
  DetachSharedUsers();
  for (uint16_t* p : s_palettes) std::free(p);
  s_palettes.clear();
}

// Bounds a walk along next pointers by the directory size, so that even a chain that loops back on
// itself ends.
bool Walkable(const TextureDirEntry* e, int steps) { return e && steps < Q_TEX_DIR_SIZE; }

void SetBaseName(char* out, const char* name, size_t length) {
  std::memcpy(out, name, length);
  out[length] = '\0';
}

// The name without directory and extension; false when it does not fit.
bool BaseName(const char* name, char out[Q_TEX_NAME_SIZE]) {
  const char* start = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  // Only the last dot counts, and only after the last separator: "maps/wall.v2.bmp" becomes
  // "wall.v2". A name such as ".bmp" leaves nothing and is refused.
  const char* dot = std::strrchr(start, '.');
  size_t length = dot ? static_cast<size_t>(dot - start) : std::strlen(start);
  if (length == 0 || length >= Q_TEX_NAME_SIZE) return false;
  SetBaseName(out, start, length);
  return true;
}

// ---------------------------------------------------------------------------
// Hardware textures, through the video driver table.

void HwFree(TextureDirEntry* e) {
  if (e->hwTexture && Driver().freeTexture) Driver().freeTexture(e->hwTexture);
  e->hwTexture = nullptr;
}

// Made afresh at every directory reset; the one of the last reset goes first.
void HwCreateDefault() {
  HwFree(&s_defaultEntry);
  if (HardwareMode() && Driver().createTexture)
    s_defaultEntry.hwTexture =
        Driver().createTexture(s_defaultEntry.name, s_defaultEntry.image, 0, 0, 0);
}

// A released entry that kept its handle has the new image loaded into that handle; an entry
// without a handle gets a new texture. This depends on entry->state still holding its value from
// before the load.
void HwUpload(TextureDirEntry* e, int freeAfterUpload) {
  ImageRecord* image = e->image;
  if (e->state == Q_TEX_RELEASED && e->hwTexture) {
    if (Driver().reloadTexture) Driver().reloadTexture(e->hwTexture, image);
  } else if (!e->hwTexture && Driver().createTexture) {
    // The two lowest address bits are passed as separate arguments: addressFlags 2 passes 0 and
    // then 1.
    e->hwTexture = Driver().createTexture(e->name, image, (image->flags & Q_IMG_TRANSPARENT) != 0,
                                               image->addressFlags & 1, (image->addressFlags >> 1) & 1);
  }
  if (freeAfterUpload && qimgDisplay().hardware() != 2) qImgFreeData(image);
}

// Chooses the archive level to start from. If the driver can report texture memory, the level is
// that amount in whole mebibytes and the r variant is used; otherwise it comes from the user
// setting.
int DetailLevelFromSetting(int* rVariant) {
  uint32_t bytes = 0, unused = 0;
  *rVariant = 0;
  if (HardwareMode() && Driver().queryTextureMemory &&
      Driver().queryTextureMemory(-1, &bytes, &unused) != 0) {
    *rVariant = 1;
    // 16777216 bytes shifted right by 20 is 16, so "rtexture16.qbd" is tried first, followed by
    // levels 8 down to 1 and then the plain name.
    return static_cast<int>(bytes >> 20);
  }
  switch (qimgTextureMemorySetting()) {
    case 1: return 8;
    case 2: return 6;
    case 3: return 4;
    case 4: return 2;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shade growth (called by the shade sets of the image library).

void qimgGrowTexturePalettes(int set, int sets) {
  // The base colours plus one run of shades per set: with two sets a palette holds 1 + 2 *
  // Q_IMG_SHADE_LEVELS blocks.
  const size_t entries = static_cast<size_t>(Q_IMG_PALETTE_BLOCK) * (1 + Q_IMG_SHADE_LEVELS * sets);
  for (int i = 0; i < s_count; ++i) {
    ImageRecord* image = s_dir[i].image;
    // Images with a shared palette are skipped here, because the second loop grows each archive
    // palette once for all its users.
    if (!image || !image->palette || !(image->flags & Q_IMG_OWNS_PALETTE)) continue;
    auto* grown = static_cast<uint16_t*>(std::realloc(image->palette, 2 * entries));
    if (!grown) continue;
    image->palette = grown;
    qImgShadePalette(grown, image->paletteCount, set);
  }
  for (uint16_t*& palette : s_palettes) {
    auto* grown = static_cast<uint16_t*>(std::realloc(palette, 2 * entries));
    if (!grown) continue;
    // Growing may move the block, so the images are repointed while the list still holds the old
    // address to compare with.
    ForgetPaletteUsers(palette, grown);
    palette = grown;
    qImgShadePalette(grown, Q_IMG_PALETTE_BLOCK, set);
  }
}

// Needed before an image with a shared palette goes away, since palette growth and detaching write
// through every pointer in this list.
void qimgForgetSharedUser(ImageRecord* image) {
  s_sharedUsers.erase(std::remove(s_sharedUsers.begin(), s_sharedUsers.end(), image),
                      s_sharedUsers.end());
}

void qimgDestroyImageSets() { DestroySets(&s_imageSets); }

// ---------------------------------------------------------------------------
// Archive files.

int qImgArchiveReadDirectory(FILE* file, const char* name, std::vector<TextureArchiveEntry>* entries,
                             std::vector<uint16_t>* palettes) {
  const char* label = name ? name : "texture archive";
  entries->clear();
  palettes->clear();
  if (!file || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  const long size = FileBytesLeft(file);
  uint8_t h[Q_TAR_HEADER];
  if (size < Q_TAR_HEADER || std::fread(h, 1, sizeof h, file) != sizeof h) {
    Q_DATA_FAULT("%s: the archive header is cut short.", label);
    return -1;
  }
  const int32_t version = GetI32(h + 4), paletteCount = GetI32(h + 8), count = GetI32(h + 12);
  if (version != Q_TAR_VERSION) {
    Q_DATA_FAULT("%s: archive version %d is not %d.", label, version, Q_TAR_VERSION);
    return -1;
  }
  // Summed in 64 bits so that large counts cannot wrap around and appear to fit. The check below
  // comes before any memory is sized from these counts.
  const int64_t tables = int64_t(Q_TAR_HEADER) + int64_t(count) * Q_TAR_ENTRY_SIZE +
                         int64_t(paletteCount) * Q_TAR_PALETTE_BYTES;
  if (count < 0 || paletteCount < 0 || tables > size) {
    Q_DATA_FAULT("%s: %d entries and %d palettes do not fit the file.", label, count, paletteCount);
    return -1;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(count) * Q_TAR_ENTRY_SIZE);
  if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) {
    Q_DATA_FAULT("%s: the entry table cannot be read.", label);
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = &raw[static_cast<size_t>(i) * Q_TAR_ENTRY_SIZE];
    TextureArchiveEntry e{};
    std::memcpy(e.name, r, Q_TAR_NAME_SIZE);
    // The stored name may fill its whole field without a terminator, so the entry has one byte
    // more for it.
    e.name[Q_TAR_NAME_SIZE] = '\0';
    e.offset = GetU32(r + 32);
    e.palette = GetI32(r + 36);
    // Each entry must leave room for at least an image header after its offset. Palette -1 means
    // none; other values must name a palette in this file, which lets FindInSet index with them
    // directly.
    if (int64_t(e.offset) + Q_IMG_FILE_HEADER > size || e.palette < -1 || e.palette >= paletteCount) {
      Q_DATA_FAULT("%s: entry %d (%s) lies outside the file or names a missing palette.", label, i,
              e.name);
      entries->clear();
      return -1;
    }
    entries->push_back(e);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(paletteCount) * Q_TAR_PALETTE_BYTES);
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    Q_DATA_FAULT("%s: the palettes cannot be read.", label);
    entries->clear();
    return -1;
  }
  palettes->resize(bytes.size() / 2);
  for (size_t i = 0; i < palettes->size(); ++i) (*palettes)[i] = GetU16(&bytes[2 * i]);
  return 0;
}

// Builds the whole archive in memory and writes it in one call, so a bad item is refused before
// anything reaches the file.
int qImgArchiveWrite(FILE* file, const TextureArchiveItem* items, int count,
                     const uint16_t* palettes, int paletteCount) {
  if (!file || count < 0 || paletteCount < 0 || (count && !items)) return -1;
  // All images are encoded first because the entry table precedes them and needs their sizes to
  // work out the offsets.
  std::vector<std::vector<uint8_t>> images(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TextureArchiveItem& it = items[i];
    const bool shared = it.image && (it.image->flags & Q_IMG_SHARED_PALETTE);
    if (!it.name || std::strlen(it.name) >= Q_TAR_NAME_SIZE) {
      Q_TRACE("Archive entry name %s is longer than %d characters.", it.name ? it.name : "(null)",
              Q_TAR_NAME_SIZE - 1);
      return -1;
    }
    if (shared != (it.palette >= 0) || it.palette >= paletteCount) {
      Q_TRACE("Archive entry %s has a bad palette reference %d.", it.name, it.palette);
      return -1;
    }
    if (qImgEncode(it.image, &images[i]) != 0) {
      Q_TRACE("Archive entry %s is not a valid image.", it.name);
      return -1;
    }
  }
  std::vector<uint8_t> out(Q_TAR_HEADER, 0);
  PutI32(&out[4], Q_TAR_VERSION);
  PutI32(&out[8], paletteCount);
  PutI32(&out[12], count);
  // The first image starts right behind the tables. If it encodes to 100 bytes, the second entry's
  // offset is 100 higher.
  size_t offset = Q_TAR_HEADER + static_cast<size_t>(count) * Q_TAR_ENTRY_SIZE +
                  static_cast<size_t>(paletteCount) * Q_TAR_PALETTE_BYTES;
  for (int i = 0; i < count; ++i) {
    uint8_t r[Q_TAR_ENTRY_SIZE] = {};
    std::memcpy(r, items[i].name, std::strlen(items[i].name));
    PutU32(r + 32, static_cast<uint32_t>(offset));
    PutI32(r + 36, items[i].palette);
    out.insert(out.end(), r, r + sizeof r);
    offset += images[i].size();
  }
  for (size_t i = 0; i < static_cast<size_t>(paletteCount) * Q_IMG_PALETTE_BLOCK; ++i)
    out.insert(out.end(), {uint8_t(palettes[i]), uint8_t(palettes[i] >> 8)});
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  // By now offset equals the full file size. Entry offsets are stored in 32 bits, so a larger
  // archive is given up before writing.
  if (offset > UINT32_MAX) return -1;
  return std::fwrite(out.data(), 1, out.size(), file) == out.size() ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Archive sets.

namespace {

// Only records the set. The name is resolved at the first OpenSet, so the texture path can still
// be filled after registering.
void AddSet(std::vector<TextureArchive>* sets, const char* baseName, int level, int rVariant) {
  TextureArchive set;
  set.base = baseName ? baseName : "";
  set.level = level;
  set.rVariant = rVariant != 0;
  sets->push_back(std::move(set));
}

}  // namespace

void qImgTextureSetAdd(const char* baseName, int level, int rVariant) {
  AddSet(&s_textureSets, baseName, level, rVariant);
}

void qImgImageSetAdd(const char* baseName, int level, int rVariant) {
  AddSet(&s_imageSets, baseName, level, rVariant);
}

int qImgRegisterImageSet(int flag) {
  if (!flag) return 1;
  for (const TextureArchive& set : s_imageSets)
    if (set.base == "image") return 1;
  qImgImageSetAdd("image", 0, 1);
  return 1;
}

void qImgSetArchivesEnabled(int on) { s_archivesEnabled = on ? 1 : 0; }
int qImgArchivesEnabled() { return s_archivesEnabled; }

// The name is empty until the set has been resolved. The pointer belongs to the set and lasts only
// while the set list is unchanged.
const char* qImgTextureSetFile(int index) {
  return index >= 0 && index < static_cast<int>(s_textureSets.size()) ? s_textureSets[index].file.c_str() : nullptr;
}

const char* qImgImageSetFile(int index) {
  return index >= 0 && index < static_cast<int>(s_imageSets.size()) ? s_imageSets[index].file.c_str() : nullptr;
}

// Tests for a name without loading the image or reporting that it is absent, which suits probing
// for mip levels that may not exist. It may still open sets and read their tables.
int qImgArchiveHas(const char* name) {
  if (!name) return 0;
  for (std::vector<TextureArchive>* sets : {&s_textureSets, &s_imageSets})
    for (TextureArchive& set : *sets) {
      if (!OpenSet(&set)) continue;
      for (const TextureArchiveEntry& e : set.entries)
        if (strcasecmp(e.name, name) == 0) return 1;
    }
  return 0;
}

// Texture sets are searched before image sets, each in the order added, so the first set with a
// readable image of that name wins. The mask is applied after loading, and a miss is reported only
// while archives are enabled.
ImageRecord* qImgArchiveFind(const char* name) {
  if (!name) return nullptr;
  ImageRecord* image = nullptr;
  for (TextureArchive& set : s_textureSets)
    if ((image = FindInSet(&set, name))) break;
  for (size_t i = 0; !image && i < s_imageSets.size(); ++i) image = FindInSet(&s_imageSets[i], name);
  if (image) qImgApplyMask(image);
  else if (s_archivesEnabled) Q_DATA_FAULT("image %s is in no image archive", name);
  return image;
}

// ---------------------------------------------------------------------------
// Directory.

int qImgTextureDirReset(int registerTextureSet) {
  for (int i = 0; i < s_count; ++i) qImgTextureEntryFree(&s_dir[i]);
  for (TextureDirEntry& e : s_dir) e = TextureDirEntry{};
  s_count = 0;
  InitDefaultEntry();
  HwCreateDefault();
  if (registerTextureSet) {
    DestroySets(&s_textureSets);
    int rVariant = 0;
    int level = DetailLevelFromSetting(&rVariant);
    qImgTextureSetAdd("texture", level, rVariant);
  }
  return 1;
}

// Compares names exactly, including case, unlike the archive lookup. Free slots can lie below
// s_count and are passed over.
TextureDirEntry* qImgTextureFind(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < s_count; ++i)
    if (s_dir[i].state != Q_TEX_FREE && std::strcmp(s_dir[i].name, name) == 0) return &s_dir[i];
  return nullptr;
}

// Returns the existing entry when the stripped name is already there, so "a/wall.bmp" and
// "b/wall.tga" share one entry named "wall". New entries go at the end; freed slots in between are
// not reused, which keeps indices stable.
TextureDirEntry* qImgTextureAdd(const char* name) {
  char base[Q_TEX_NAME_SIZE];
  if (!name || !BaseName(name, base)) {
    Q_TRACE("Texture name %s does not fit the texture directory (at most %d characters).",
            name ? name : "(null)", Q_TEX_NAME_SIZE - 1);
    return nullptr;
  }
  if (TextureDirEntry* e = qImgTextureFind(base)) return e;
  if (s_count >= Q_TEX_DIR_SIZE) {
    Q_TRACE("Too many textures for texture array size.");
    return nullptr;
  }
  TextureDirEntry* e = &s_dir[s_count++];
  *e = TextureDirEntry{};
  std::strcpy(e->name, base);
  e->state = Q_TEX_NAMED;
  return e;
}

int qImgTextureIndex(const TextureDirEntry* entry) {
  // The default entry lies outside the array and so gives -1, the same as null.
  if (!entry || entry < s_dir || entry >= s_dir + Q_TEX_DIR_SIZE) return -1;
  return static_cast<int>(entry - s_dir);
}

TextureDirEntry* qImgTextureAt(int index) {
  return index >= 0 && index < s_count ? &s_dir[index] : nullptr;
}

int qImgTextureCount() { return s_count; }

TextureDirEntry* qImgDefaultTextureEntry() {
  if (!s_defaultEntry.image) InitDefaultEntry();
  return &s_defaultEntry;
}

// Writes a fixed-size record: name at byte 8, state at 28 and the chain link at 32. The link is
// stored as an index because addresses mean nothing in a file, with -1 for the end of a chain.
void qImgTextureEntryEncode(const TextureDirEntry* e, uint8_t out[Q_TEX_ENTRY_FILE_SIZE]) {
  std::memset(out, 0, Q_TEX_ENTRY_FILE_SIZE);
  std::memcpy(out + 8, e->name, Q_TEX_NAME_SIZE);
  out[8 + Q_TEX_NAME_SIZE - 1] = '\0';
  PutI32(out + 28, e->state);
  PutI32(out + 32, qImgTextureIndex(e->next));
}

// Returns the number of entries written. An empty directory and a failed write both give 0.
int qImgTextureWriteDir(FILE* file) {
  if (s_count == 0) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(s_count) * Q_TEX_ENTRY_FILE_SIZE);
  for (int i = 0; i < s_count; ++i)
    qImgTextureEntryEncode(&s_dir[i], &bytes[static_cast<size_t>(i) * Q_TEX_ENTRY_FILE_SIZE]);
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    Q_TRACE("Error writing texture directory.");
    return 0;
  }
  return s_count;
}

namespace {

struct ReadEntry {
  char name[Q_TEX_NAME_SIZE];
  int32_t state;
  int32_t next;
};

bool DecodeEntries(const std::vector<uint8_t>& bytes, int count, std::vector<ReadEntry>* out) {
  out->resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = &bytes[static_cast<size_t>(i) * Q_TEX_ENTRY_FILE_SIZE];
    ReadEntry& e = (*out)[i];
    std::memcpy(e.name, r + 8, Q_TEX_NAME_SIZE);
    e.state = GetI32(r + 28);
    e.next = GetI32(r + 32);
    // A name needs a terminator inside its field, and a link must be -1 or another entry of this
    // directory. All links are checked here before the second loop follows them.
    if (!std::memchr(e.name, 0, Q_TEX_NAME_SIZE) || e.state < Q_TEX_FREE ||
        e.state > Q_TEX_RELEASED || e.next < -1 || e.next >= count || e.next == i)
      return false;
  }
  // Mip chains must end: none may run longer than the directory.
  for (int i = 0; i < count; ++i) {
    // With two entries that point at each other, the third step exceeds the count of 2 and the
    // directory is refused. A chain that ends takes at most count - 1 steps.
    int steps = 0;
    for (int k = (*out)[i].next; k >= 0; k = (*out)[k].next)
      if (++steps > count) return false;
  }
  return true;
}

}  // namespace

// Reads and validates the records without touching the live directory, leaving the file position
// behind them. A count out of range leaves the buffer empty and fails with -1.
int qImgTextureCheckDir(int count, FILE* file) {
  if (count == 0) return 0;
  std::vector<uint8_t> bytes(count > 0 && count <= Q_TEX_DIR_SIZE ? static_cast<size_t>(count) * Q_TEX_ENTRY_FILE_SIZE : 0);
  std::vector<ReadEntry> entries;
  if (bytes.empty() || !file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      !DecodeEntries(bytes, count, &entries)) {
    Q_TRACE("Error reading Draxil Texture directory data.");
    return -1;
  }
  return count;
}

int qImgTextureReadDir(int count, FILE* file) {
  if (count == 0) return 0;
  if (count < 0 || count > Q_TEX_DIR_SIZE) {
    Q_TRACE("Too many textures for texture array size.");
    return -1;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * Q_TEX_ENTRY_FILE_SIZE);
  std::vector<ReadEntry> entries;
  if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      !DecodeEntries(bytes, count, &entries)) {
    Q_TRACE("Error reading Draxil Texture directory data.");
    return -1;
  }
  // The current textures are freed only once the whole new directory has been read and checked, so
  // a bad file leaves the old one intact.
  for (int i = 0; i < s_count; ++i) qImgTextureEntryFree(&s_dir[i]);
  for (int i = 0; i < count; ++i) {
    TextureDirEntry& e = s_dir[i];
    e = TextureDirEntry{};
    std::memcpy(e.name, entries[i].name, Q_TEX_NAME_SIZE);
    // The image and hardware fields of a file mean nothing: whatever was
    // loaded when the file was written is named again, to load afresh.
    e.state = entries[i].state == Q_TEX_FREE ? Q_TEX_FREE : Q_TEX_NAMED;
    // The link may point at a slot filled later in this loop; that works because the slots sit in
    // a fixed array and do not move.
    e.next = entries[i].next >= 0 ? &s_dir[entries[i].next] : nullptr;
  }
  s_count = count;
  return count;
}

// ---------------------------------------------------------------------------
// Loading.

namespace {

void (*s_prepareSoftware)(ImageRecord*) = nullptr;

void PrepareSoftware(ImageRecord* image) {
  if (s_prepareSoftware) s_prepareSoftware(image);
}

// Links the further levels of a texture whose name ends in "_1": "wall_1" is followed by "wall_2"
// up to "wall_9". The base image must already be set, as its width is the reference for the
// scales. Levels loaded earlier are linked without loading them again.
void LoadMipChain(TextureDirEntry* base) {
  const size_t length = std::strlen(base->name);
  if (length < 2 || std::strcmp(base->name + length - 2, "_1") != 0) return;
  const int baseWidth = base->image->width;
  TextureDirEntry* prev = base;
  char name[Q_TEX_NAME_SIZE];
  std::strcpy(name, base->name);
  for (char digit = '2'; digit <= '9'; ++digit) {
    name[length - 1] = digit;
    TextureDirEntry* e = qImgTextureFind(name);
    if (!(e && e->state == Q_TEX_LOADED)) {
      // The chain ends at the first level the archives lack.
      if (!qImgArchiveHas(name)) return;
      ImageRecord* image = qImgArchiveFind(name);
      if (!image) return;
      if (!e) e = qImgTextureAdd(name);
      if (!e) {
        qImgDiscard(image);
        return;
      }
      qImgDiscard(e->image);
      e->image = image;
      e->state = Q_TEX_LOADED;
      PrepareSoftware(image);
      // Whole-number division: a 256 wide base and a 64 wide level give 4.0, while 100 and 64 give
      // 1.0.
      image->mipScale = image->width > 0 ? static_cast<float>(baseWidth / image->width) : 1.0f;
    }
    prev->next = e;
    prev = e;
  }
}

}  // namespace

void qImgSetSoftwarePrepareHook(void (*prepare)(ImageRecord*)) { s_prepareSoftware = prepare; }

// Loads an entry that is named or released and ignores other states. A texture that cannot be
// found gets the default image and still counts as loaded; the return value is 0 in every case.
int qImgTextureLoad(TextureDirEntry* entry, int freeAfterUpload) {
  if (!entry || (entry->state != Q_TEX_NAMED && entry->state != Q_TEX_RELEASED)) return 0;
  ImageRecord* image = qImgArchiveFind(entry->name);
  if (!image) image = qImgDefaultImage();
  qImgDiscard(entry->image);
  entry->image = image;
  // Drops links from an earlier load or from a directory file, so the chain is rebuilt from what
  // the archives hold now.
  entry->next = nullptr;
  LoadMipChain(entry);
  if (!HardwareMode())
    PrepareSoftware(image);
  else
    HwUpload(entry, freeAfterUpload);
  // Set last, because HwUpload tells a reload from a first upload by the released state.
  entry->state = Q_TEX_LOADED;
  return 0;
}

int qImgTextureLoadAll() {
  for (TextureArchive& set : s_textureSets) OpenSet(&set);
  // Mip levels found on the way are appended to the directory, so s_count can grow during the
  // loop. They are already marked loaded, and qImgTextureLoad passes over them.
  for (int i = 0; i < s_count; ++i) qImgTextureLoad(&s_dir[i], 1);
  for (TextureArchive& set : s_textureSets) CloseSet(&set);
  return 0;
}

// Drops the images of an entry and its mip chain but keeps names, links and hardware handles, so a
// later load can refill the same driver texture.
void qImgTextureRelease(TextureDirEntry* entry) {
  int steps = 0;
  for (TextureDirEntry* e = entry; Walkable(e, steps); e = e->next, ++steps) {
    if (e->state != Q_TEX_LOADED || e == &s_defaultEntry) continue;
    qImgDiscard(e->image);
    e->image = nullptr;
    e->state = Q_TEX_RELEASED;
  }
}

// n counts links from the entry, so 0 is the entry itself. Past the end the last level is used: n
// = 5 on a chain of three gives the third. An entry without an image gives the default image.
ImageRecord* qImgTextureMip(TextureDirEntry* entry, int n) {
  if (!entry) return qImgDefaultImage();
  for (int steps = 0; steps < n && entry->next && steps < Q_TEX_DIR_SIZE; ++steps) entry = entry->next;
  return entry->image ? entry->image : qImgDefaultImage();
}

void qImgTextureEntryFree(TextureDirEntry* entry) {
  if (!entry || entry == &s_defaultEntry || entry->state == Q_TEX_FREE) return;
  qImgDiscard(entry->image);
  // The handle has to go back to the driver before the slot is cleared, since the slot holds the
  // only copy used here.
  HwFree(entry);
  *entry = TextureDirEntry{};
}

// Full shutdown of textures. Entries are freed one by one before the driver drops whatever it
// still holds, and images that survive get their own palettes before the shared ones are freed.
int qImgTextureFreeAll() {
  for (int i = 0; i < s_count; ++i) qImgTextureEntryFree(&s_dir[i]);
  s_count = 0;
  if (Driver().freeAllTextures) Driver().freeAllTextures();
  FreePalettes();
  qimgClearShades();
  DestroySets(&s_textureSets);
  // Image sets stay registered, but their tables must be forgotten: firstPalette would otherwise
  // index a palette list that is now empty. Their resolved names are kept, while the search path
  // has to be added again.
  for (TextureArchive& set : s_imageSets) CloseAndForget(&set);
  s_texturePath = qUtlPathFree(s_texturePath);
  return 0;
}

void qImgAddTexturePath(const char* directories) {
  if (!directories) return;
  if (s_texturePath)
    qUtlPathAdd(s_texturePath, directories);
  else
    s_texturePath = qUtlPathNew(directories);
}

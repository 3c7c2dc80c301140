// Image records, the image file format, the reference-counted image cache,
// palette shades and the module's start and stop.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qBytes.h"
#include "qCfg.h"
#include "qError.h"
#include "qImage.h"
#include "qimg_internal.h"
#include "qVideo.h"

using namespace qbytes;

namespace {

// Rows alternate red and green pairs, shifted by two pixels from row to row.
uint16_t s_defaultPixels[64] = {
    0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0,
    0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800,
    0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0,
    0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800,
    0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0,
    0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800,
    0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0,
    0x03E0, 0x03E0, 0xF800, 0xF800, 0x03E0, 0x03E0, 0xF800, 0xF800,
};

ImageRecord MakeDefaultImage() {
  ImageRecord r{};
  r.pixelCount = 64;
  r.width = r.height = 8;
  r.flags = 0x05;
  r.pixels = s_defaultPixels;
  r.mipScale = 1.0f;
  r.rowStride = 8;
  return r;
}

// This record and its pixels are static memory, so the freeing functions compare against its
// address and leave it alone.
ImageRecord s_defaultImage = MakeDefaultImage();

// The cache owns the image while the entry exists; refs counts the qImgGet calls not yet matched
// by qImgRelease.
struct CacheEntry {
  std::string name;
  ImageRecord* image;
  int refs;
};
// Set by qImgGet and cleared by qImgCacheClear. It stops a release that comes after the clear from
// freeing an image the clear has already discarded.
bool s_cacheExists = false;
// Never destroyed: elements of static screens release their images during
// static destruction, in no fixed order with this file's statics.
std::vector<CacheEntry>& s_cache = *new std::vector<CacheEntry>;

// A shade's index is its set number and fixes where its blocks lie in every grown palette, so
// entries are only appended, or all cleared at once.
std::vector<PaletteShade> s_shades;
const qCfgSetting* s_textureMemory = nullptr;

// These stand in until a display registers, so callers can use the driver, hardware and screenBits
// without a null test. The packColor pointer and the driver's own entries start as null and are
// tested before use.
int NoHardware() { return 0; }
void NoScreenBits(int* red, int* green, int* blue) { *red = *green = *blue = 0; }
const VideoDriverTable s_noDriver{};
// Set before any dynamic initialiser runs: static images are freed at exit too.
constinit QImgDisplay s_display{&s_noDriver, NoHardware, NoScreenBits, nullptr};

// The floats are compared exactly, so a colour that differs by rounding alone counts as another
// shade.
bool SameShade(const PaletteShade& a, const PaletteShade& b) {
  for (int i = 0; i < 3; ++i)
    if (a.colourA[i] != b.colourA[i] || a.colourB[i] != b.colourB[i]) return false;
  return a.weightA == b.weightA && a.weightB == b.weightB;
}

// The pointer is dropped whether or not it was owned, but the memory is freed only with the owner
// bit set. Clearing that bit makes a second call harmless.
void FreeOwned(void** pointer, uint8_t* flags, uint8_t ownerBit) {
  if (*flags & ownerBit) std::free(*pointer);
  *pointer = nullptr;
  *flags = static_cast<uint8_t>(*flags & ~ownerBit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Screen format.

void qImgSetDisplay(const QImgDisplay& display) { s_display = display; }

const QImgDisplay& qimgDisplay() { return s_display; }

bool qimgScreen555() {
  // With no display registered all three stay 0, so colours are kept as 565. Green alone tells the
  // formats apart, having six bits in 565 and five in 555.
  int red = 0, green = 0, blue = 0;
  s_display.screenBits(&red, &green, &blue);
  return green == 5;
}

void qimgConvert565To555(uint16_t* values, size_t count) {
  // Red and green move down one bit and the lowest green bit is lost: 0xF800 becomes 0x7C00,
  // 0x07E0 becomes 0x03E0 and 0xFFFF becomes 0x7FFF. The values carry no mark of their format, and
  // a second pass would turn 0x7C00 into 0x3E00.
  for (size_t i = 0; i < count; ++i)
    values[i] = static_cast<uint16_t>(((values[i] >> 1) & 0x7FE0) | (values[i] & 0x001F));
}

// ---------------------------------------------------------------------------
// Image records.

ImageRecord* qImgNew() {
  // Zeroed flags mean the record owns nothing yet, so plain free is enough until a buffer is
  // attached.
  return static_cast<ImageRecord*>(std::calloc(1, sizeof(ImageRecord)));
}

// The four fields must agree, as copying loops run to pixelCount and step rows by rowStride. Rows
// are taken as packed, without padding.
void qImgSetSize(ImageRecord* image, int width, int height) {
  if (!image) return;
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->rowStride = width;
  image->pixelCount = width * height;
}

void qImgSetFlags(ImageRecord* image, uint8_t flags) {
  if (image) image->flags = flags;
}

void qImgSetKey(ImageRecord* image, uint8_t key) {
  if (image) image->key = key;
}

// Buffers held before are not freed and no owner bit is set, so the caller keeps ownership unless
// it sets the bits itself. A null mask does not take the transparent flag away.
void qImgSetPixels(ImageRecord* image, void* pixels, uint8_t* mask) {
  if (!image) return;
  image->pixels = pixels;
  image->mask = mask;
  if (mask) image->flags |= Q_IMG_TRANSPARENT;
}

int qImgBytesPerPixel(const ImageRecord* image) {
  return image && (image->flags & Q_IMG_16BIT) ? 2 : 1;
}

int qImgPixelBytes(const ImageRecord* image) {
  if (!image) return 0;
  // A palette means one index byte per pixel, whatever the 16-bit flag says: 8 x 8 pixels take 64
  // bytes with a palette and 128 as plain 16-bit.
  return image->paletteCount ? image->pixelCount : image->pixelCount * qImgBytesPerPixel(image);
}

void qImgFreeData(ImageRecord* image) {
  if (!image || image == &s_defaultImage) return;
  // A shared palette belongs to its archive. Its user is struck off while the record still holds
  // the palette, and the owner bit is cleared so that the code below only drops the pointer.
  if (image->flags & Q_IMG_SHARED_PALETTE) {
    qimgForgetSharedUser(image);
    image->flags = static_cast<uint8_t>(image->flags & ~Q_IMG_OWNS_PALETTE);
  }
  FreeOwned(&image->pixels, &image->flags, Q_IMG_OWNS_PIXELS);
  void* mask = image->mask;
  FreeOwned(&mask, &image->flags, Q_IMG_OWNS_MASK);
  image->mask = nullptr;
  void* palette = image->palette;
  FreeOwned(&palette, &image->flags, Q_IMG_OWNS_PALETTE);
  image->palette = nullptr;
}

void qImgFree(ImageRecord* image) {
  if (!image || image == &s_defaultImage) return;
  // The driver gets the record before its buffers go, while the surface and pixels are still
  // attached.
  if (image->videoSurface && s_display.driver->releaseImageSurface) s_display.driver->releaseImageSurface(image);
  qImgFreeData(image);
  *image = ImageRecord{};
  std::free(image);
}

void qImgDiscard(ImageRecord* image) {
  if (image != &s_defaultImage) qImgFree(image);
}

ImageRecord* qImgDefaultImage() { return &s_defaultImage; }

// Scales to n x n by picking the nearest lower source pixel, without blending, and takes only
// 16-bit images without a palette. The limit of 32767 is the largest size the 16-bit width and
// height hold.
int qImgResample(ImageRecord* image, int n) {
  if (!image || n <= 0 || !(image->flags & Q_IMG_16BIT) || image->paletteCount || !image->pixels ||
      image->width <= 0 || image->height <= 0 || n > 32767)
    return -1;
  const size_t count = static_cast<size_t>(n) * n;
  auto* pixels = static_cast<uint16_t*>(std::malloc(count * 2));
  uint8_t* mask = image->mask ? static_cast<uint8_t*>(std::malloc(count)) : nullptr;
  // Both buffers are obtained before the old ones are touched, so a failure leaves the image as it
  // was.
  if (!pixels || (image->mask && !mask)) {
    std::free(pixels);
    std::free(mask);
    return -1;
  }
  const auto* src = static_cast<const uint16_t*>(image->pixels);
  for (int i = 0; i < n; ++i) {
    // From height 8 to n = 4, row 3 reads source row 6; to n = 16, row 5 reads row 2. As i stays
    // below n, the result stays below the height.
    int row = static_cast<int>(static_cast<int64_t>(i) * image->height / n);
    for (int j = 0; j < n; ++j) {
      int col = static_cast<int>(static_cast<int64_t>(j) * image->width / n);
      // The source is stepped by its stride, while the new rows are packed.
      size_t from = static_cast<size_t>(row) * image->rowStride + col;
      pixels[static_cast<size_t>(i) * n + j] = src[from];
      if (mask) mask[static_cast<size_t>(i) * n + j] = image->mask[from];
    }
  }
  // The old buffers and size are given up only after the copy, which reads them. The new size is
  // set last for the same reason.
  FreeOwned(&image->pixels, &image->flags, Q_IMG_OWNS_PIXELS);
  void* oldMask = image->mask;
  FreeOwned(&oldMask, &image->flags, Q_IMG_OWNS_MASK);
  image->pixels = pixels;
  image->mask = mask;
  image->flags |= Q_IMG_OWNS_PIXELS | (mask ? Q_IMG_OWNS_MASK : 0);
  qImgSetSize(image, n, n);
  return 0;
}

// Pixels with a mask value of 0 are overwritten with 0, in place and for good. Paletted images are
// left as they are.
void qImgApplyMask(ImageRecord* image) {
  if (!image || !(image->flags & Q_IMG_TRANSPARENT) || !image->mask || image->paletteCount ||
      !image->pixels)
    return;
  const int bpp = qImgBytesPerPixel(image);
  auto* bytes = static_cast<uint8_t*>(image->pixels);
  for (int i = 0; i < image->pixelCount; ++i)
    if (image->mask[i] == 0) std::memset(bytes + static_cast<size_t>(i) * bpp, 0, bpp);
}

// ---------------------------------------------------------------------------
// Image files.

int qImgReadHeader(FILE* file, ImageRecord* image) {
  // All checks run before the record is written, so a rejected header leaves it unchanged.
  if (!file || !image) return -1;
  uint8_t h[Q_IMG_FILE_HEADER];
  if (std::fread(h, 1, sizeof h, file) != sizeof h) {
    Q_TRACE("Image header is cut short.");
    return -1;
  }
  // The sizes are read as signed, so 0xFFFF becomes -1 and is turned down below. The largest image
  // passed, 32767 x 32767 at two bytes, is 2147352578 bytes and still fits a 32-bit int.
  int width = static_cast<int16_t>(GetU16(h + 4));
  int height = static_cast<int16_t>(GetU16(h + 6));
  int paletteCount = GetU16(h + 12);
  // Owner bits are not taken from the file: they may be set only where memory is really attached,
  // or the freeing code would free a pointer it does not own.
  uint8_t flags = h[0] & (Q_IMG_16BIT | Q_IMG_TRANSPARENT | Q_IMG_MASK_IN_FILE | Q_IMG_SHARED_PALETTE);
  if (width <= 0 || height <= 0) {
    Q_TRACE("Image size %d x %d is not valid.", width, height);
    return -1;
  }
  if (paletteCount > Q_IMG_MAX_PALETTE) {
    Q_TRACE("Image palette of %d colours is larger than %d.", paletteCount, Q_IMG_MAX_PALETTE);
    return -1;
  }
  // A palette count of 0 marks an unpaletted image everywhere else, so a shared palette without
  // entries would contradict itself.
  if ((flags & Q_IMG_SHARED_PALETTE) && paletteCount == 0) {
    Q_TRACE("Image marks a shared palette but has no palette entries.");
    return -1;
  }
  qImgSetSize(image, width, height);
  image->flags = flags;
  image->key = h[8];
  image->paletteCount = static_cast<int16_t>(paletteCount);
  image->addressFlags = GetU16(h + 14);
  return 0;
}

namespace {

bool ReadExact(FILE* file, void* buffer, size_t bytes) {
  return std::fread(buffer, 1, bytes, file) == bytes;
}

void ReadLE16(uint16_t* values, size_t count) {
  auto* bytes = reinterpret_cast<uint8_t*>(values);
  // Each value is built from its own two bytes before they are overwritten, so the conversion
  // works in place. The low byte comes first: 00 F8 reads as 0xF800.
  for (size_t i = 0; i < count; ++i) values[i] = GetU16(bytes + 2 * i);
}

// A palette of 16 colours allows indexes 0 to 15. Entries past the count are not colours from the
// file, so such an image is refused.
bool IndexesInPalette(const ImageRecord* image) {
  const auto* index = static_cast<const uint8_t*>(image->pixels);
  for (int i = 0; i < image->pixelCount; ++i)
    if (index[i] >= image->paletteCount) {
      Q_TRACE("Image pixel %d uses colour %d past its palette of %d.", i, index[i],
              image->paletteCount);
      return false;
    }
  return true;
}

}  // namespace

// The caller supplies a pixel buffer of qImgPixelBytes. The file holds pixels, then the mask, then
// an own palette. After a failure, what was already allocated stays attached with its owner bit,
// so the caller must still free the image.
int qImgReadData(FILE* file, ImageRecord* image) {
  if (!file || !image || !image->pixels) return -1;
  const size_t pixelBytes = static_cast<size_t>(qImgPixelBytes(image));
  const bool hasMask = image->flags & Q_IMG_MASK_IN_FILE;
  const bool ownPalette = image->paletteCount && !(image->flags & Q_IMG_SHARED_PALETTE);
  const size_t needed = pixelBytes + (hasMask ? image->pixelCount : 0) +
                        (ownPalette ? 2u * image->paletteCount : 0);
  long left = FileBytesLeft(file);
  // A negative count skips this test and leaves a short file to be caught by the reads themselves.
  if (left >= 0 && needed > static_cast<size_t>(left)) {
    Q_TRACE("Image data (%zu bytes) runs past the end of the file.", needed);
    return -1;
  }
  if (!ReadExact(file, image->pixels, pixelBytes)) return -1;
  if (hasMask) {
    image->mask = static_cast<uint8_t*>(std::malloc(image->pixelCount));
    if (!image->mask) return -1;
    image->flags |= Q_IMG_OWNS_MASK;
    if (!ReadExact(file, image->mask, image->pixelCount)) return -1;
  }
  if (image->paletteCount && !IndexesInPalette(image)) return -1;
  if (ownPalette) {
    // The base block always has 256 entries; the shaded blocks follow it.
    auto* palette = static_cast<uint16_t*>(std::calloc(Q_IMG_PALETTE_BLOCK, 2));
    if (!palette) return -1;
    image->palette = palette;
    // Owning its palette, a paletted image reads as 8-bit; only its mask
    // plane keeps its bits, so that it is used and freed.
    image->flags = static_cast<uint8_t>(
        Q_IMG_OWNS_PALETTE | (image->flags & Q_IMG_OWNS_PIXELS) |
        (hasMask ? image->flags & (Q_IMG_TRANSPARENT | Q_IMG_MASK_IN_FILE | Q_IMG_OWNS_MASK) : 0));
    if (!ReadExact(file, palette, 2u * image->paletteCount)) return -1;
    // Byte order and screen format are settled before the shades are made, because those are
    // computed from this base block.
    ReadLE16(palette, image->paletteCount);
    if (qimgScreen555()) qimgConvert565To555(palette, image->paletteCount);
    // If growing fails, the old block is still valid and attached to the image, so freeing the
    // image frees it. On success the block may have moved, and the pointer must be replaced.
    uint16_t* shaded = qImgPaletteAddShades(palette, image->paletteCount);
    if (!shaded) return -1;
    image->palette = shaded;
  } else if (!image->paletteCount && (image->flags & Q_IMG_16BIT)) {
    auto* pixels = static_cast<uint16_t*>(image->pixels);
    ReadLE16(pixels, image->pixelCount);
    if (qimgScreen555()) qimgConvert565To555(pixels, image->pixelCount);
  }
  return 0;
}

// Until the pixels are attached the record owns nothing and plain free will do; after that
// qImgFree must clean up.
ImageRecord* qImgLoad(FILE* file) {
  ImageRecord* image = qImgNew();
  if (!image) return nullptr;
  if (qImgReadHeader(file, image) != 0) {
    std::free(image);
    return nullptr;
  }
  const long left = FileBytesLeft(file);
  const size_t bytes = static_cast<size_t>(qImgPixelBytes(image));
  // Checked before allocating, so a header that promises more than the file holds does not cost a
  // large buffer.
  if (left >= 0 && bytes > static_cast<size_t>(left)) {
    Q_TRACE("Image pixels (%zu bytes) run past the end of the file.", bytes);
    std::free(image);
    return nullptr;
  }
  image->pixels = std::malloc(bytes);
  if (!image->pixels) {
    std::free(image);
    return nullptr;
  }
  // Set before reading, so that a failed read frees the pixels too.
  image->flags |= Q_IMG_OWNS_PIXELS;
  if (qImgReadData(file, image) != 0) {
    qImgFree(image);
    return nullptr;
  }
  image->mipScale = 1.0f;
  return image;
}

int qImgEncode(const ImageRecord* image, std::vector<uint8_t>* out) {
  if (!image || !out || image->width <= 0 || image->height <= 0 || !image->pixels ||
      image->paletteCount < 0 || image->paletteCount > Q_IMG_MAX_PALETTE)
    return -1;
  const bool shared = image->flags & Q_IMG_SHARED_PALETTE;
  const bool ownPalette = image->paletteCount && !shared;
  if (ownPalette && !image->palette) return -1;
  // An own palette is written with the 16-bit flag, which qImgReadData strips again on loading; a
  // shared palette goes out without it. For an image without a palette the flag is passed on.
  const bool wide = image->paletteCount ? ownPalette : (image->flags & Q_IMG_16BIT) != 0;
  uint8_t h[Q_IMG_FILE_HEADER] = {};
  h[0] = static_cast<uint8_t>((wide ? Q_IMG_16BIT : 0) | (image->flags & Q_IMG_TRANSPARENT) |
                              (image->mask ? Q_IMG_MASK_IN_FILE : 0) |
                              (shared ? Q_IMG_SHARED_PALETTE : 0));
  PutU16(h + 4, static_cast<uint16_t>(image->width));
  PutU16(h + 6, static_cast<uint16_t>(image->height));
  h[8] = image->key;
  PutU16(h + 12, static_cast<uint16_t>(image->paletteCount));
  PutU16(h + 14, image->addressFlags);
  // The bytes are appended to what the vector already holds. All checks lie above, so a refused
  // image adds nothing.
  out->insert(out->end(), h, h + sizeof h);
  const size_t count = static_cast<size_t>(image->width) * image->height;
  const auto* bytes = static_cast<const uint8_t*>(image->pixels);
  if (!image->paletteCount && (image->flags & Q_IMG_16BIT)) {
    const auto* px = static_cast<const uint16_t*>(image->pixels);
    for (size_t i = 0; i < count; ++i) out->insert(out->end(), {uint8_t(px[i]), uint8_t(px[i] >> 8)});
  } else {
    out->insert(out->end(), bytes, bytes + count);
  }
  if (image->mask) out->insert(out->end(), image->mask, image->mask + count);
  // Only the base colours are stored; the shaded blocks are computed anew on loading.
  for (int i = 0; ownPalette && i < image->paletteCount; ++i)
    out->insert(out->end(), {uint8_t(image->palette[i]), uint8_t(image->palette[i] >> 8)});
  return 0;
}

int qImgWrite(FILE* file, const ImageRecord* image) {
  std::vector<uint8_t> bytes;
  // The image is encoded in memory first, so one that cannot be encoded leaves the file untouched.
  if (!file || qImgEncode(image, &bytes) != 0) return -1;
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Image cache.

ImageRecord* qImgGet(const char* name) {
  // Every successful call takes one reference and needs one qImgRelease. A name that fails to load
  // gets no entry, so the next call tries again.
  if (!name) return nullptr;
  s_cacheExists = true;
  for (CacheEntry& e : s_cache)
    if (e.name == name) {
      ++e.refs;
      return e.image;
    }
  ImageRecord* image = qImgNameLoad(name);
  if (!image) return nullptr;
  s_cache.push_back(CacheEntry{name, image, 1});
  return image;
}

ImageRecord* qImgNameLoad(const char* name) { return name ? qImgArchiveFind(name) : nullptr; }

// This goes past the cache: no entry is made and no reference taken.
ImageRecord* qImgPeek(const char* name) { return qImgNameLoad(name); }

int qImgRelease(ImageRecord* image) {
  if (!s_cacheExists) {
    Q_TRACE("lazy programmer alert!");
    return 0;
  }
  if (!image) return 0;
  auto it = std::find_if(s_cache.begin(), s_cache.end(),
                         [image](const CacheEntry& e) { return e.image == image; });
  // An image the cache does not know has no count, so it is discarded at once.
  if (it == s_cache.end()) {
    qImgDiscard(image);
    return 0;
  }
  // With two references the first release only lowers the count and the second discards the image.
  // The entry is erased first, so the cache does not keep a pointer to freed memory.
  if (--it->refs <= 0) {
    s_cache.erase(it);
    qImgDiscard(image);
  }
  return 0;
}

void qImgCacheClear() {
  // Images go whatever their counts are, so pointers still held elsewhere become stale.
  for (CacheEntry& e : s_cache) qImgDiscard(e.image);
  s_cache.clear();
  s_cacheExists = false;
}

int qImgCacheCount() { return static_cast<int>(s_cache.size()); }

int qImgCacheRefs(const char* name) {
  for (const CacheEntry& e : s_cache)
    if (name && e.name == name) return e.refs;
  return 0;
}

// ---------------------------------------------------------------------------
// Palette shades.

int qImgShadeCount() { return static_cast<int>(s_shades.size()); }

const PaletteShade* qImgShadeAt(int index) {
  return index >= 0 && index < qImgShadeCount() ? &s_shades[index] : nullptr;
}

int qImgPaletteEntries() {
  // The base block comes first, then Q_IMG_SHADE_LEVELS blocks for each set. A level of a set
  // therefore begins 1 + set * Q_IMG_SHADE_LEVELS + level blocks into the palette.
  return Q_IMG_PALETTE_BLOCK * (1 + Q_IMG_SHADE_LEVELS * qImgShadeCount());
}

// The palette must already be large enough for this set. Only the set's own blocks are written,
// always from the base block, so sets can be filled in any order or again.
void qImgShadePalette(uint16_t* palette, int count, int set) {
  if (!palette || set < 0 || set >= qImgShadeCount()) return;
  count = std::min(count, static_cast<int>(Q_IMG_PALETTE_BLOCK));
  // Without a way to pack colours, each level becomes a plain copy of the base, so lookups still
  // find valid entries.
  if (!s_display.packColor) {
    for (int level = 0; level < Q_IMG_SHADE_LEVELS; ++level)
      std::copy(palette, palette + count, palette + Q_IMG_PALETTE_BLOCK * (1 + set * Q_IMG_SHADE_LEVELS + level));
    return;
  }
  const PaletteShade& s = s_shades[set];
  const bool is555 = qimgScreen555();
  // Dividing a masked channel by its own mask gives 0 to 1 without shifting: 0xF800 / 0xF800 is 1.
  const float redMask = is555 ? 0x7C00 : 0xF800, greenMask = is555 ? 0x03E0 : 0x07E0;
  for (int level = 0; level < Q_IMG_SHADE_LEVELS; ++level) {
    // The factor is 1/31, so level 0 gives t = 0, where only colour A pulls, and level 31 would
    // give about 1, where only colour B does.
    const float t = level * 0.032258064f;
    uint16_t* block = palette + Q_IMG_PALETTE_BLOCK * (1 + set * Q_IMG_SHADE_LEVELS + level);
    for (int i = 0; i < count; ++i) {
      const uint16_t v = palette[i];
      const float c[3] = {(v & static_cast<uint16_t>(redMask)) / redMask,
                          (v & static_cast<uint16_t>(greenMask)) / greenMask, (v & 0x1F) / 31.0f};
      float out[3];
      for (int k = 0; k < 3; ++k) {
        // A channel of 0.5 with colour A at 0 and weight 0.5 becomes 0.25 at level 0, or 63.75
        // after scaling. Weights can push the sum out of range, hence the clamp.
        float x = c[k] + (s.colourA[k] - c[k]) * (1.0f - t) * s.weightA +
                  (s.colourB[k] - c[k]) * t * s.weightB;
        out[k] = std::clamp(x, 0.0f, 1.0f) * 255.0f;
      }
      block[i] = static_cast<uint16_t>(s_display.packColor(out));
    }
  }
}

// The palette must come from malloc or its kin, since it is resized here. Use the returned pointer
// from then on; on null the old one is still valid and still the caller's.
uint16_t* qImgPaletteAddShades(uint16_t* palette, int count) {
  if (!palette) return nullptr;
  auto* grown = static_cast<uint16_t*>(
      std::realloc(palette, sizeof(uint16_t) * static_cast<size_t>(qImgPaletteEntries())));
  if (!grown) return nullptr;
  for (int set = 0; set < qImgShadeCount(); ++set) qImgShadePalette(grown, count, set);
  return grown;
}

int qImgShadeFindOrAdd(const PaletteShade* shade) {
  if (!shade) return -1;
  for (int i = 0; i < qImgShadeCount(); ++i)
    if (SameShade(s_shades[i], *shade)) return i;
  // The shade must be in the list before palettes grow, since qImgShadePalette refuses a set
  // number past the count. An equal shade returns its old number without growing anything.
  s_shades.push_back(*shade);
  const int set = qImgShadeCount() - 1;
  qimgGrowTexturePalettes(set, qImgShadeCount());
  return set;
}

int qImgShadeFind(const float* colour) {
  if (!colour) return -1;
  // Finds only shades that pull towards this one colour at full weight, with the other colour and
  // weight at 0. Nothing is added when none matches.
  PaletteShade probe{{0, 0, 0}, {colour[0], colour[1], colour[2]}, 0.0f, 1.0f};
  for (int i = 0; i < qImgShadeCount(); ++i)
    if (SameShade(s_shades[i], probe)) return i;
  return -1;
}

void qimgClearShades() { s_shades.clear(); }

// ---------------------------------------------------------------------------
// Module life.

int qimgTextureMemorySetting() { return s_textureMemory ? s_textureMemory->value.i : 0; }

int qImgInit(const char* fontsFile, int imageSet) {
  s_textureMemory = qCfgFind(s_display.hardware() != 0 ? "TextureMemory_HW" : "TextureMemory_SW");
  // The image set is registered before the fonts, whose images are looked up in the archives. A
  // fonts file that fails to load does not fail the start.
  qImgRegisterImageSet(imageSet);
  if (fontsFile) qImgFontsLoad(fontsFile);
  return 0;
}

int qImgTerm() {
  qImgTextureFreeAll();
  qimgDestroyImageSets();
  qImgFontsFree();
  qImgGdiFontsFree();
  // From here until the next qImgGet a late qImgRelease only leaves a trace, which lets static
  // screens let go of their images at exit.
  qImgCacheClear();
  s_textureMemory = nullptr;
  return 0;
}

// Images, the image cache, textures and fonts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "plat_gdi.h"

struct HwTexture;
struct qRdrNode;
struct VideoDriverTable;

// Image flag bits.
enum : uint8_t {
  Q_IMG_16BIT = 0x01,           // 16-bit pixels (else 8-bit)
  Q_IMG_TRANSPARENT = 0x02,     // keyed by pixel value 0, or by the mask plane when there is one
  Q_IMG_MASK_IN_FILE = 0x08,    // the image file holds a mask plane
  Q_IMG_SHARED_PALETTE = 0x10,  // the palette is owned elsewhere
  Q_IMG_OWNS_PIXELS = 0x20,
  Q_IMG_OWNS_MASK = 0x40,
  Q_IMG_OWNS_PALETTE = 0x80,
};

// An image: 56 bytes with 4-byte pointers; with native 8-byte pointers the same
// fields in the same order take 80 bytes. The layout is in memory only (files
// are read and written field by field).
struct ImageRecord {
  int32_t pixelCount;      // width x height
  int16_t width, height;
  uint8_t key;             // key byte of the image file
  uint8_t flags;           // Q_IMG_*
  uint8_t widthExp;        // log2 of width and height, set for software textures
  uint8_t heightExp;
  uint16_t addressFlags;   // bit 0 clamp u, bit 1 clamp v
  int16_t paletteCount;    // 0: no palette (true-colour image)
  void* pixels;            // 8-bit palette indices with a palette, else screen pixels
  uint8_t* mask;           // one coverage byte a pixel (0 transparent, 255 opaque), or null
  uint16_t* palette;       // 16-bit colours, followed by the shaded blocks of every shade set
  float mipScale;          // base image width / this image's width
  float texelScale;        // software texturing fields, set by qRndrPrepareTexture
  int32_t rowShift;
  uint32_t colMask;
  uint32_t rowMask;
  void* videoSurface;      // video-memory copy for fast 2-D blits, or null
  int32_t rowStride;       // pixels per row (= width)
};
static_assert(sizeof(ImageRecord) == (sizeof(void*) == 4 ? 56 : 80));

// Texture directory entry states.
enum : int32_t {
  Q_TEX_FREE = 0,
  Q_TEX_LOADED = 1,
  Q_TEX_NAMED = 2,      // waiting to load
  Q_TEX_RELEASED = 3,   // image dropped, hardware texture kept
};

// One entry of the texture directory: 36 bytes with 4-byte pointers, 48 with
// native pointers (the scene file stores it field by field, the next entry as
// an index).
struct TextureDirEntry {
  ImageRecord* image;      // none until loaded
  HwTexture* hwTexture;    // none when there is no hardware texture
  char name[20];           // base name, NUL-terminated
  int32_t state;           // Q_TEX_*
  TextureDirEntry* next;   // next image of the mip chain, none at the end
};
static_assert(sizeof(TextureDirEntry) == (sizeof(void*) == 4 ? 36 : 48));

// A palette shade set: every texture palette carries 32 copies shaded from
// colour A (level 0, by weight A) toward colour B (level 31, by weight B).
struct PaletteShade {
  float colourA[3];
  float colourB[3];
  float weightA;
  float weightB;
};
static_assert(sizeof(PaletteShade) == 32);

// ---------------------------------------------------------------------------
// The display layer sits above the image library and registers what the library
// asks of it whenever it installs its driver tables, changes its hardware mode or
// sets a screen format. Until then the library works as with no display open:
// software mode, 565 pixels, no hardware textures or image surfaces, and shaded
// palette levels that keep the base colours for want of a screen format.
struct QImgDisplay {
  const VideoDriverTable* driver;  // the texture and image-surface slots
  int (*hardware)();
  void (*screenBits)(int* red, int* green, int* blue);
  uint32_t (*packColor)(const float* color);
};
void qImgSetDisplay(const QImgDisplay& display);

// ---------------------------------------------------------------------------
// Module life. Both are safe to call twice.

// Binds the texture-memory setting (TextureMemory_HW or TextureMemory_SW),
// registers the "image" archive set when imageSet is nonzero and loads the
// fonts file when one is given. Returns 0.
int qImgInit(const char* fontsFile, int imageSet);
// Frees the textures, the archive sets, the fonts and the image cache.
int qImgTerm();

// ---------------------------------------------------------------------------
// Image records.

enum {
  Q_IMG_FILE_HEADER = 16,   // bytes before the pixels in an image file
  Q_IMG_MAX_PALETTE = 256,
  Q_IMG_SHADE_LEVELS = 32,
  Q_IMG_PALETTE_BLOCK = 256,  // entries of the base block and of every shaded block
};

ImageRecord* qImgNew();
void qImgSetSize(ImageRecord* image, int width, int height);
void qImgSetFlags(ImageRecord* image, uint8_t flags);
void qImgSetKey(ImageRecord* image, uint8_t key);
void qImgSetPixels(ImageRecord* image, void* pixels, uint8_t* mask);  // a mask sets Q_IMG_TRANSPARENT
int qImgBytesPerPixel(const ImageRecord* image);
int qImgPixelBytes(const ImageRecord* image);
void qImgFreeData(ImageRecord* image);
void qImgFree(ImageRecord* image);
void qImgDiscard(ImageRecord* image);   // any image but the default one
// The static 8 x 8 red and green check used wherever an image is missing.
ImageRecord* qImgDefaultImage();
// 16-bit images only: nearest-neighbour to n x n, the mask plane too. 0, or -1
// when the image is not 16-bit or n is not positive.
int qImgResample(ImageRecord* image, int n);
// A transparent image with a mask plane and no palette: pixels whose mask byte
// is 0 become 0.
void qImgApplyMask(ImageRecord* image);

// ---------------------------------------------------------------------------
// Image files (little-endian; 16-bit colours in files are 565).

// 0, or -1 for a null argument, a short read or a header the reader refuses
// (sizes not positive, a palette above 256 entries, a shared palette without
// entries); every refusal is reported.
int qImgReadHeader(FILE* file, ImageRecord* image);
// Reads pixels (into the image's buffer), mask plane and own palette; checks
// palette indexes; converts 565 to 555 on 555 screens; adds the shade blocks.
int qImgReadData(FILE* file, ImageRecord* image);
// A new image read from the file's position, or null (nothing is leaked).
ImageRecord* qImgLoad(FILE* file);
// The image in the file format: the record's 16-bit values are written as they
// are (565 for authored images). 0, or -1 on a write failure or a bad image.
int qImgWrite(FILE* file, const ImageRecord* image);
int qImgEncode(const ImageRecord* image, std::vector<uint8_t>* out);

// ---------------------------------------------------------------------------
// Image cache, by exact name.

ImageRecord* qImgGet(const char* name);     // one more reference; null when no archive has it
ImageRecord* qImgPeek(const char* name);    // a fresh copy outside the cache
ImageRecord* qImgNameLoad(const char* name);  // a new image from the archives, the caller's
int qImgRelease(ImageRecord* image);
void qImgCacheClear();
int qImgCacheCount();                       // entries, for tests and debug lines
int qImgCacheRefs(const char* name);        // references of an entry, 0 when none

// ---------------------------------------------------------------------------
// Palette shades.

int qImgShadeFindOrAdd(const PaletteShade* shade);
int qImgShadeFind(const float* colour);     // {black, colour, 0, 1} or -1
int qImgShadeCount();
const PaletteShade* qImgShadeAt(int index);
// Grows a palette of count colours (base block of 256 entries) to carry every
// shade set and fills their levels; returns the new buffer (null on failure,
// the old one then still valid).
uint16_t* qImgPaletteAddShades(uint16_t* palette, int count);
// Fills the 32 levels of one shade set from the base block.
void qImgShadePalette(uint16_t* palette, int count, int set);
// Entries of a palette that carries every shade set.
int qImgPaletteEntries();

// ---------------------------------------------------------------------------
// Texture directory.

enum {
  Q_TEX_DIR_SIZE = 4096,
  Q_TEX_NAME_SIZE = 20,        // 19 characters and the terminator
  Q_TEX_ENTRY_FILE_SIZE = 36,
};

int qImgTextureDirReset(int registerTextureSet);
// The entry of a name (its extension and directory dropped): the existing one,
// or a new named entry; null when the name does not fit or the directory is full.
TextureDirEntry* qImgTextureAdd(const char* name);
TextureDirEntry* qImgTextureFind(const char* name);
int qImgTextureIndex(const TextureDirEntry* entry);
TextureDirEntry* qImgTextureAt(int index);
int qImgTextureCount();
int qImgTextureWriteDir(FILE* file);
int qImgTextureReadDir(int count, FILE* file);
// The same checks as the reader, without changing the directory: count or -1.
int qImgTextureCheckDir(int count, FILE* file);
int qImgTextureLoadAll();
int qImgTextureLoad(TextureDirEntry* entry, int freeAfterUpload);
// How a texture loaded in software mode is made ready for the rasteriser,
// which sits above this module and registers it as the program starts.
void qImgSetSoftwarePrepareHook(void (*prepare)(ImageRecord* image));
void qImgTextureRelease(TextureDirEntry* entry);
ImageRecord* qImgTextureMip(TextureDirEntry* entry, int n);
TextureDirEntry* qImgDefaultTextureEntry();
void qImgTextureEntryFree(TextureDirEntry* entry);
int qImgTextureFreeAll();
void qImgAddTexturePath(const char* directories);

// The scene-file record of an entry, field by field.
void qImgTextureEntryEncode(const TextureDirEntry* entry, uint8_t out[Q_TEX_ENTRY_FILE_SIZE]);

// ---------------------------------------------------------------------------
// Texture archives: the "texture" and "image" sets.

enum {
  Q_TAR_VERSION = 1,
  Q_TAR_HEADER = 24,
  Q_TAR_ENTRY_SIZE = 40,
  Q_TAR_NAME_SIZE = 32,        // 31 characters and the terminator
  Q_TAR_PALETTE_BYTES = 512,
};

struct TextureArchiveEntry {
  char name[Q_TAR_NAME_SIZE + 1];
  uint32_t offset;
  int32_t palette;             // index within the file, -1 none
};

// The directory and the palettes (565, 256 entries each) of an archive file,
// checked against the file's size: entry offsets inside the file, palette
// indexes below the palette count. 0, or -1 with a report naming `name`.
int qImgArchiveReadDirectory(FILE* file, const char* name, std::vector<TextureArchiveEntry>* entries,
                             std::vector<uint16_t>* palettes);

// One image for the archive writer; palette is the shared palette's index or -1.
struct TextureArchiveItem {
  const char* name;
  const ImageRecord* image;
  int32_t palette;
};
// Writes a whole archive. 0, or -1 (reported) for a name too long, a bad
// palette reference or a failed write.
int qImgArchiveWrite(FILE* file, const TextureArchiveItem* items, int count,
                     const uint16_t* palettes, int paletteCount);

void qImgTextureSetAdd(const char* baseName, int level, int rVariant);
void qImgImageSetAdd(const char* baseName, int level, int rVariant);
int qImgRegisterImageSet(int flag);
void qImgSetArchivesEnabled(int on);
int qImgArchivesEnabled();
// Kept for the start-up and the command line: the same switch.
inline void qImgSetTextureArchives(int on) { qImgSetArchivesEnabled(on); }
inline int qImgTextureArchives() { return qImgArchivesEnabled(); }
// The file name a set resolved to ("" while unresolved or missing).
const char* qImgTextureSetFile(int index);
const char* qImgImageSetFile(int index);
// A new image (the caller's) from the texture sets, then the image sets.
ImageRecord* qImgArchiveFind(const char* name);
// Whether a texture or image set holds the name, without reading the image:
// for the lookups that probe numbered names until one is missing.
int qImgArchiveHas(const char* name);

// ---------------------------------------------------------------------------
// Fonts: bitmap fonts cut from font images (the list FONTS of the fonts file)
// and the GDI font records of its section WINDOWS.

enum {
  Q_IMG_FONT_SLOTS = 20,     // font ids 0 .. 19
  Q_IMG_FONT_GLYPHS = 95,    // glyph rectangles of a font; the first 94 are '!' .. '~'
  Q_IMG_FONT_CHARS = 94,
};

// A bitmap font: one image holding every glyph side by side (background pixel
// value 0), the width of a space and the glyph rectangles (left, top, right,
// bottom) in the image. 1528 bytes with 4-byte pointers.
struct BitmapFont {
  ImageRecord* image;
  int32_t spaceWidth;        // image width / 95 - 1
  int32_t glyphs[Q_IMG_FONT_GLYPHS][4];
};
static_assert(sizeof(BitmapFont) == (sizeof(void*) == 4 ? 1528 : 1536));

// A GDI font record: a font description, the font made from it while it is in
// use, its text colours (0x00RRGGBB) and alignment. 88 bytes with 4-byte pointers.
struct GdiFontDef {
  char* name;                // own copy
  PlatFontDesc logFont;
  int32_t useCount;
  PlatFont* font;            // none while unused
  uint32_t colour;           // 0x00RRGGBB
  uint32_t gradient;         // 0x00RRGGBB, the colour at the foot of each text line
  int32_t align;             // 0 left, 1 center, 2 right
  int32_t shadow;            // the record's last word: the text widget's shadow flag (key shadow)
};
static_assert(sizeof(GdiFontDef) == (sizeof(void*) == 4 ? 88 : 96));

// Loads the fonts file: its bitmap fonts into the font table (font id = position
// in FONTS; a missing image leaves its slot to the next font) and, on the first
// load only, its GDI font records. Every problem is reported; loading goes on.
int qImgFontsLoad(const char* fileName);
// The font of an id; none (reported) for an id outside 0..19, font 0 (reported)
// for an empty slot.
BitmapFont* qImgFontGet(int id);
// Empties the font table and frees the bitmap fonts (not their images).
void qImgFontsFree();
// Cuts the glyph rectangles of the font's image at its empty columns; returns
// 1 + the glyphs cut (95 for a complete font).
int qImgFontCutGlyphs(BitmapFont* font);
// Width of the widest line and height of all lines of a text in a bitmap font
// (' ' the space width, '\r' nothing, '\n' a new line, other characters outside
// '!'..'~' as '!'). A font id without a font leaves both outputs unchanged.
void qImgTextExtent(const char* text, int fontId, int* width, int* height);

// The GDI font records, built from a WINDOWS section (pairs of a name and a
// definition list) when there are none yet. Returns the records made.
int qImgGdiFontsLoad(const qRdrNode* section);
// Fills a record from one definition list (keys face, height, width, weight,
// italic, underline, strikeout, charset, precision, clip, quality, pitchfamily,
// escapement, orientation, color, gradient, align, shadow); missing keys keep
// their defaults.
void qImgGdiFontRead(const qRdrNode* definition, GdiFontDef* out);
// The record of a name (exact, case-sensitive), or none.
GdiFontDef* qImgGdiFontFind(const char* name);
int qImgGdiFontCount();
// One more use of a record; the font is made on the first. Returns the record.
GdiFontDef* qImgGdiFontAcquire(GdiFontDef* font);
// One use less; the font is deleted at the last. Returns none.
GdiFontDef* qImgGdiFontRelease(GdiFontDef* font);
// Frees every GDI font record and its font (module stop).
void qImgGdiFontsFree();

// libFuzzer target: image archives (the image and texture sets) and the image
// records inside them, on arbitrary bytes. An input whose first byte is odd is
// an archive: its directory is read and every entry it lists is loaded the way
// the sets load them. Any other input is one image record after that byte.
// An image that loads must encode into a record that loads again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qVideo.h"

namespace {

void Start() {
  qTraceSetHook([](int, const char*, int, const char*) {});
  qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
}

void CheckImage(ImageRecord* image) {
  if (image->width <= 0 || image->height <= 0 || image->pixelCount != image->width * image->height) std::abort();
  std::vector<uint8_t> bytes;
  if (qImgEncode(image, &bytes) != 0) std::abort();
  FILE* again = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!again) std::abort();
  ImageRecord* copy = qImgLoad(again);
  std::fclose(again);
  if (!copy || copy->width != image->width || copy->height != image->height) std::abort();
  qImgFree(copy);
  if (image->flags & Q_IMG_16BIT) qImgResample(image, 8);
}

void LoadArchive(FILE* file) {
  std::vector<TextureArchiveEntry> entries;
  std::vector<uint16_t> palettes;
  if (qImgArchiveReadDirectory(file, "fuzz.qbd", &entries, &palettes) != 0) return;
  if (palettes.size() % Q_IMG_PALETTE_BLOCK) std::abort();
  for (const TextureArchiveEntry& e : entries) {
    if (e.palette >= static_cast<int32_t>(palettes.size() / Q_IMG_PALETTE_BLOCK)) std::abort();
    if (std::fseek(file, static_cast<long>(e.offset), SEEK_SET) != 0) continue;
    ImageRecord* image = qImgLoad(file);
    if (!image) continue;
    // A shared-palette image borrows its archive's palette, as the sets lend it.
    const bool shared = image->flags & Q_IMG_SHARED_PALETTE;
    if (shared && e.palette >= 0) image->palette = &palettes[static_cast<size_t>(e.palette) * Q_IMG_PALETTE_BLOCK];
    CheckImage(image);
    if (shared) image->palette = nullptr;
    qImgFree(image);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) Start(), started = true;
  if (size < 2) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (!file) std::abort();
  if (data[0] & 1) {
    LoadArchive(file);
  } else if (ImageRecord* image = qImgLoad(file)) {
    CheckImage(image);
    qImgFree(image);
  }
  std::fclose(file);
  return 0;
}

// libFuzzer target: the BMP reader on arbitrary bytes. A refused file gives a
// reason; an accepted one has every pixel (and index) of its size, and is
// written and read back to the same picture.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plat_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string again = "/tmp/fuzz_bmp_" + std::to_string(getpid()) + ".bmp";
  PlatBitmap picture;
  std::string error;
  if (!platBitmapReadBmp(std::vector<uint8_t>(data, data + size), &picture, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const size_t area = static_cast<size_t>(picture.width) * picture.height;
  if (picture.width <= 0 || picture.height <= 0 || picture.width > PLAT_BITMAP_MAX_SIDE ||
      picture.height > PLAT_BITMAP_MAX_SIDE || picture.pixels.size() != area ||
      (!picture.palette.empty() && picture.indices.size() != area))
    std::abort();
  for (uint8_t index : picture.indices)
    if (index >= picture.palette.size()) std::abort();
  PlatBitmap copy;
  if (!platBitmapSaveBmp(again.c_str(), picture, &error) || !platBitmapLoadBmp(again.c_str(), &copy, &error) ||
      copy.pixels != picture.pixels)
    std::abort();
  unlink(again.c_str());
  return 0;
}

// Reading and writing 8-bit RGB PNG files for the reference images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rtest {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3
};

bool PngWrite(const std::string& path, const RgbImage& image);
bool PngRead(const std::string& path, RgbImage* image);

// 16-bit screen pixels to 8-bit channels and back, without loss: each field
// shifted to the top of its byte.
RgbImage FromPixels(const std::vector<uint16_t>& pixels, int width, int height, bool is565);
std::vector<uint16_t> ToPixels(const RgbImage& image, bool is565);

}  // namespace rtest

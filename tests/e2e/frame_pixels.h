// The frames the program dumped and their colours, for the end-to-end tests
// that tell a page by a few of its pixels: the frames are read back from PNG,
// 0x00RRGGBB.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat_bitmap.h"

namespace framepix {

// The PNG files of a dump folder, sorted by name.
inline std::vector<std::string> Frames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".png") names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The number of the latest frame dumped in the folder ("frame-N.png"), 0 for none.
inline uint64_t LastFrame(const std::string& dir) {
  const std::vector<std::string> names = Frames(dir);
  if (names.empty()) return 0;
  return std::strtoull(std::filesystem::path(names.back()).stem().string().substr(6).c_str(), nullptr, 10);
}

// The file of frame N in a dump folder.
inline std::string FrameFile(const std::string& dir, uint64_t n) {
  std::string number = std::to_string(n);
  return dir + "/frame-" + std::string(number.size() < 6 ? 6 - number.size() : 0, '0') + number + ".png";
}

struct Rgb {
  int r, g, b;
};

inline Rgb At(const PlatBitmap& b, int x, int y) {
  const uint32_t p = b.At(x, y);
  return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

// Every channel within `tolerance` of the other's.
inline bool Near(Rgb a, Rgb b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace framepix

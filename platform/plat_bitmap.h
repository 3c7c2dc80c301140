// Pictures of the host: the bitmap files the program ships as resources (BMP,
// read and written here) and the PNG images of presented frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A picture in memory: true-colour pixels 0x00RRGGBB, rows top-down. A
// palettised file keeps its palette and indices as well.
struct PlatBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;        // width x height, 0x00RRGGBB
  std::vector<uint32_t> palette;       // 0x00RRGGBB; empty for true-colour files
  std::vector<uint8_t> indices;        // width x height when the palette is set
  std::vector<uint8_t> alpha;          // width x height coverage (255 opaque); empty: all opaque
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Upper bounds on what the readers accept; larger files are refused.
enum : int { PLAT_BITMAP_MAX_SIDE = 8192 };

// BMP files: uncompressed 8-bit (palette) and 24-bit, bottom-up or top-down.
// Every size and offset is checked against the file; a bad file gives false
// and a reason in `error`.
bool platBitmapReadBmp(const std::vector<uint8_t>& bytes, PlatBitmap* out, std::string* error);
bool platBitmapLoadBmp(const char* path, PlatBitmap* out, std::string* error);
// Writes 24-bit, or 8-bit when the bitmap has a palette and indices.
bool platBitmapSaveBmp(const char* path, const PlatBitmap& bitmap, std::string* error);

// PNG files: written as 8-bit RGB, or RGBA when the bitmap has an alpha plane;
// read back as RGB whatever their colour type.
bool platBitmapSavePng(const char* path, const PlatBitmap& bitmap, std::string* error);
bool platBitmapLoadPng(const char* path, PlatBitmap* out, std::string* error);

// A bitmap resource of the program: "<name>.bmp" among its resources.
bool platBitmapLoadResource(const char* name, PlatBitmap* out, std::string* error);

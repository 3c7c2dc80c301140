// Reading and writing 8-bit RGB PNG files with libpng.
#include "png_file.h"

#include <png.h>

#include <cstdio>

namespace rtest {

// Writes the rows top to bottom and returns true only when libpng finished and the file closed
// without error. A libpng error jumps back to the setjmp below, which then returns non-zero, so
// the body is skipped and ok stays false while the clean-up still runs. image.rgb must hold width
// x height x 3 bytes.
bool PngWrite(const std::string& path, const RgbImage& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
      png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * image.width * 3);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a failing fclose fails the whole write. It
  // comes first in the expression so that the file is closed even when ok is false.
  return std::fclose(f) == 0 && ok;
}

bool PngRead(const std::string& path, RgbImage* image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    // Rows of this format take exactly width x 3 bytes, which the buffer below counts on; a PNG of
    // another format returns false and leaves image unchanged.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      image->width = static_cast<int>(png_get_image_width(png, info));
      image->height = static_cast<int>(png_get_image_height(png, info));
      image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
      for (int y = 0; y < image->height; ++y)
        png_read_row(png, image->rgb.data() + static_cast<size_t>(y) * image->width * 3, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

RgbImage FromPixels(const std::vector<uint16_t>& pixels, int width, int height, bool is565) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t p = pixels[i];
    // 0xFFFF in 5-6-5 becomes 248, 252, 248 rather than 255, because the low bits stay zero;
    // ToPixels shifts them off again and gets 31, 63, 31.
    out.rgb[i * 3] = static_cast<uint8_t>(is565 ? (p >> 11) << 3 : ((p >> 10) & 31) << 3);
    out.rgb[i * 3 + 1] = static_cast<uint8_t>(is565 ? ((p >> 5) & 63) << 2 : ((p >> 5) & 31) << 3);
    out.rgb[i * 3 + 2] = static_cast<uint8_t>((p & 31) << 3);
  }
  return out;
}

std::vector<uint16_t> ToPixels(const RgbImage& image, bool is565) {
  std::vector<uint16_t> out(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t r = image.rgb[i * 3] >> 3, b = image.rgb[i * 3 + 2] >> 3;
    const uint32_t g = is565 ? image.rgb[i * 3 + 1] >> 2 : image.rgb[i * 3 + 1] >> 3;
    out[i] = static_cast<uint16_t>(is565 ? (r << 11) | (g << 5) | b : (r << 10) | (g << 5) | b);
  }
  return out;
}

}  // namespace rtest

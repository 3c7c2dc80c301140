// BMP resources and PNG frame files: round trips and refusal of bad files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plat_bitmap.h"
#include "temp_folder.h"

namespace {

// Pictures whose colours depend on position are saved to a temporary folder and loaded again, so a
// swapped row, column or channel shows as a difference. The refusal tests save a good file, take
// its bytes with ReadAll, damage them in memory and hand them to platBitmapReadBmp directly.
PlatBitmap Pattern(int w, int h) {
  PlatBitmap b;
  b.width = w;
  b.height = h;
  // Red grows by 40 a column and green by 30 a row, so widths up to 7 and heights up to 9 keep
  // each channel within its byte; an eighth column would give red 280.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.pixels.push_back(static_cast<uint32_t>((x * 40) << 16 | (y * 30) << 8 | (x + y)));
  return b;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while (f && (c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  if (f) std::fclose(f);
  return bytes;
}

TEST(Bitmap, TrueColourAndPaletteBmpRoundTrip) {
  const TempFolder temp("bitmap-test");
  const std::string path = temp / "round.bmp";
  PlatBitmap b = Pattern(5, 3);  // odd width: rows are padded to four bytes
  std::string error;
  ASSERT_TRUE(platBitmapSaveBmp(path.c_str(), b, &error)) << error;
  PlatBitmap back;
  ASSERT_TRUE(platBitmapLoadBmp(path.c_str(), &back, &error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, b.pixels);

  PlatBitmap p;
  p.width = 3;
  p.height = 2;
  p.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  p.indices = {0, 1, 2, 3, 2, 1};
  // The pixels are looked up from the indices, as index 3 gives 0x0000FF, so both views of the
  // picture agree before it is saved.
  for (uint8_t i : p.indices) p.pixels.push_back(p.palette[i]);
  ASSERT_TRUE(platBitmapSaveBmp(path.c_str(), p, &error)) << error;
  // The target still holds the 5 by 3 picture, so this also shows that loading replaces old
  // contents.
  ASSERT_TRUE(platBitmapLoadBmp(path.c_str(), &back, &error)) << error;
  EXPECT_EQ(back.pixels, p.pixels);
  EXPECT_EQ(back.indices, p.indices);
  EXPECT_EQ(back.palette, p.palette);
}

TEST(Bitmap, DamagedBmpFilesAreRefused) {
  const TempFolder temp("bitmap-test");
  const std::string path = temp / "good.bmp";
  PlatBitmap b = Pattern(4, 4);
  ASSERT_TRUE(platBitmapSaveBmp(path.c_str(), b, nullptr));
  const std::vector<uint8_t> good = ReadAll(path);
  // Offsets follow the BMP header, little-endian: the bytes at 18 make the width 65535 in one case
  // and -4 in another, the latter the true width with its sign turned.
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;   // written at `at`; empty with at = size: truncate there
    size_t truncate;
  } cases[] = {
      {"magic", 0, {'X'}, 0},
      {"width", 18, {0xFF, 0xFF, 0x00, 0x00}, 0},
      {"negative width", 18, {0xFC, 0xFF, 0xFF, 0xFF}, 0},
      {"bits", 28, {32, 0}, 0},
      {"compression", 30, {1, 0, 0, 0}, 0},
      {"data offset", 10, {0xFF, 0xFF, 0xFF, 0x7F}, 0},
      {"short pixels", 0, {}, good.size() - 3},
      {"short header", 0, {}, 20},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    for (size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = c.bytes[i];
    // Zero means the length is kept, so a case either overwrites bytes or cuts the file.
    if (c.truncate) bytes.resize(c.truncate);
    PlatBitmap out;
    std::string error;
    EXPECT_FALSE(platBitmapReadBmp(bytes, &out, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Bitmap, PaletteIndexOutsideThePaletteIsRefused) {
  const TempFolder temp("bitmap-test");
  const std::string path = temp / "pal.bmp";
  PlatBitmap p;
  p.width = p.height = 2;
  p.palette = {0, 0xFFFFFF};
  p.indices = {0, 1, 1, 0};
  p.pixels = {0, 0xFFFFFF, 0xFFFFFF, 0};
  ASSERT_TRUE(platBitmapSaveBmp(path.c_str(), p, nullptr));
  std::vector<uint8_t> bytes = ReadAll(path);
  // Two indices are padded to a four-byte row, so the last stored row starts four bytes from the
  // end. Index 9 lies beyond the two palette entries.
  bytes[bytes.size() - 4] = 9;  // first pixel of the top row (stored last)
  PlatBitmap out;
  std::string error;
  EXPECT_FALSE(platBitmapReadBmp(bytes, &out, &error));
}

TEST(Bitmap, PngRoundTripKeepsEveryPixel) {
  const TempFolder temp("bitmap-test");
  const std::string path = temp / "frame.png";
  PlatBitmap b = Pattern(7, 5);
  std::string error;
  ASSERT_TRUE(platBitmapSavePng(path.c_str(), b, &error)) << error;
  PlatBitmap back;
  ASSERT_TRUE(platBitmapLoadPng(path.c_str(), &back, &error)) << error;
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.pixels, b.pixels);
  EXPECT_FALSE(platBitmapLoadPng((temp / "missing.png").c_str(), &back, &error));
}

}  // namespace

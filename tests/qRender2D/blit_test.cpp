// Image blits: clipping at the target's edges, source rectangles cut to the
// image, colour keys, mask-plane thresholds and blending per screen format,
// palette conversion, the size limit and the one-pass copy of whole rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "qImage.h"
#include "target_fixture.h"

namespace {

// A w x h image owning its pixels, 16-bit or paletted, optionally keyed or masked.
struct Image {
  ImageRecord record{};
  // These vectors own the memory that record points into. A copied Image would keep pointers to
  // the first one's buffers, so an Image has to stay where it was made.
  std::vector<uint16_t> pixels16;
  std::vector<uint8_t> pixels8, mask;
  std::vector<uint16_t> palette;

  // Pixel values count up from 0x100 in row order, so each one tells where it came from. The fill
  // 0x0842 would first turn up at pixel 1858, beyond the small images whose changed pixels are
  // counted.
  void Make16(int w, int h) {
    Base(w, h);
    pixels16.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels16.size(); ++i) pixels16[i] = static_cast<uint16_t>(0x100 + i);
    record.pixels = pixels16.data();
    record.flags = Q_IMG_16BIT;
  }
  // Indices cycle through 0 to 3 over the whole image, not per row, so an index equals its column
  // modulo 4 only when the width is a multiple of 4. Palette entry i is 0x4000 + i, which keeps
  // colours distinct from indices.
  void Make8(int w, int h) {
    Base(w, h);
    pixels8.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels8.size(); ++i) pixels8[i] = static_cast<uint8_t>(i % 4);
    palette.resize(256);
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint16_t>(0x4000 + i);
    record.pixels = pixels8.data();
    record.palette = palette.data();
    record.paletteCount = 256;
  }
  // Has to follow Make16 or Make8: it takes its size from the record, and Base would wipe the mask
  // and the flag again. The plane has one byte per visible pixel, with no row padding.
  void AddMask(uint8_t value) {
    mask.assign(static_cast<size_t>(record.width) * record.height, value);
    record.mask = mask.data();
    record.flags |= Q_IMG_TRANSPARENT;
  }
  // Steps by rowStride rather than width, so it stays right after a test narrows the record's
  // width.
  uint16_t Pixel16(int x, int y) const { return pixels16[static_cast<size_t>(y) * record.rowStride + x]; }

 private:
  // Starting from an empty record drops the flags, mask and palette pointers of an earlier Make
  // call.
  void Base(int w, int h) {
    record = ImageRecord{};
    record.width = static_cast<int16_t>(w);
    record.height = static_cast<int16_t>(h);
    record.pixelCount = w * h;
    record.rowStride = w;
  }
};

constexpr uint16_t kFill = 0x0842;

TEST(Blit, ClippedAtTheTopLeft) {
  r2d::Target t;
  t.Open(32, 32, true, kFill);
  Image im;
  im.Make16(10, 10);
  // Image pixel (5, 5) lands on (0, 0), leaving a 5 x 5 corner of the image visible.
  qRndrBlit(&im.record, -5, -5, 0, nullptr);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(t.At(x, y), x < 5 && y < 5 ? im.Pixel16(x + 5, y + 5) : kFill) << x << "," << y;
}

TEST(Blit, ClippedAtTheBottomRight) {
  Image im;
  im.Make16(10, 10);
  r2d::Target t;
  t.Open(32, 20, true, kFill);
  qRndrBlit(&im.record, 22, 10, 0, nullptr);  // last row on the target's last row
  EXPECT_EQ(t.CountNot(kFill), 100);
  EXPECT_EQ(t.At(31, 19), im.Pixel16(9, 9));
  t.Open(32, 20, true, kFill);
  qRndrBlit(&im.record, 23, 11, 0, nullptr);  // one further: the last row and column are lost
  EXPECT_EQ(t.CountNot(kFill), 81);
  EXPECT_EQ(t.At(31, 19), im.Pixel16(8, 8));
}

TEST(Blit, WhollyOutsideOrTooLargeDrawsNothing) {
  Image im;
  im.Make16(10, 10);
  r2d::Target t;
  t.Open(32, 20, true, kFill);
  // The extreme positions probe the clipping arithmetic: INT_MAX plus the width of 10 does not fit
  // in an int.
  for (auto [x, y] : {std::pair{-10, 0}, {32, 0}, {0, -10}, {0, 20}, {INT_MIN, INT_MIN}, {INT_MAX, 0}})
    qRndrBlit(&im.record, x, y, 0, nullptr);
  // The right edge 2 lies left of the left edge 5, giving a width of -3.
  const RenderRect negative = {5, 5, 2, 8};
  qRndrBlit(&im.record, 0, 0, 0, &negative);
  Image wide;
  // 2049 is one pixel past the widest accepted row. The 2048-wide image below does draw, and fills
  // the 32 columns of the target.
  wide.Make16(2049, 1);
  qRndrBlit(&wide.record, 0, 0, 0, nullptr);
  EXPECT_EQ(t.CountNot(kFill), 0);
  Image widest;
  widest.Make16(2048, 1);
  qRndrBlit(&widest.record, 0, 0, 0, nullptr);
  EXPECT_EQ(t.CountNot(kFill), 32);
}

TEST(Blit, SourceRectangleIsCutToTheImage) {
  Image im;
  im.Make16(10, 10);
  r2d::Target t;
  t.Open(32, 32, true, kFill);
  const RenderRect beyond = {5, 5, 20, 20};
  qRndrBlit(&im.record, 0, 0, 0, &beyond);
  EXPECT_EQ(t.CountNot(kFill), 25);
  EXPECT_EQ(t.At(4, 4), im.Pixel16(9, 9));
  t.Open(32, 32, true, kFill);
  // Right and bottom are exclusive, so image columns 0 to 3 and rows 0 to 3 remain, 16 pixels. The
  // 3 columns and 2 rows cut away still count for the position, which moves the first pixel to
  // (13, 12).
  const RenderRect before = {-3, -2, 4, 4};
  qRndrBlit(&im.record, 10, 10, 0, &before);  // image pixel (0, 0) keeps its place at (13, 12)
  EXPECT_EQ(t.CountNot(kFill), 16);
  EXPECT_EQ(t.At(13, 12), im.Pixel16(0, 0));
  EXPECT_EQ(t.At(16, 15), im.Pixel16(3, 3));
}

TEST(Blit, KeyedImagesSkipTheKey) {
  r2d::Target t;
  t.Open(8, 8, true, kFill);
  Image im;
  im.Make8(4, 4);  // indices 0, 1, 2, 3 in every row
  im.record.flags |= Q_IMG_TRANSPARENT;
  qRndrBlit(&im.record, 0, 0, 0, nullptr);
  // The key is compared with the palette index, not with the colour it yields: key 0 skips index
  // 0, whose colour is 0x4000.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(t.At(x, 2), x == 0 ? kFill : 0x4000 + x) << x;
  t.Open(8, 8, true, kFill);
  qRndrBlit(&im.record, 0, 0, 2, nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(t.At(x, 2), x == 2 ? kFill : 0x4000 + x) << x;

  Image im16;
  im16.Make16(4, 1);
  im16.record.flags |= Q_IMG_TRANSPARENT;
  t.Open(8, 8, true, kFill);
  // For 16-bit images the key is the pixel value itself, here 0x101.
  qRndrBlit(&im16.record, 0, 0, im16.Pixel16(1, 0), nullptr);
  EXPECT_EQ(t.At(0, 0), im16.Pixel16(0, 0));
  EXPECT_EQ(t.At(1, 0), kFill);
}

TEST(Blit, WithoutTheTransparentFlagTheKeyIsIgnored) {
  r2d::Target t;
  t.Open(8, 8, true, kFill);
  Image im;
  im.Make8(4, 4);
  qRndrBlit(&im.record, 0, 0, 0, nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(t.At(x, 1), 0x4000 + x);
}

TEST(Blit, MaskThresholdsPerScreenFormat) {
  // A mask of 3 is too weak for either format, while 5 changes a 565 target but not a 555 one. On
  // 565, 251 still blends and 252 already copies the source.
  struct Case {
    bool is565;
    uint8_t mask;
    bool changes;
  } cases[] = {
      {true, 3, false}, {false, 3, false}, {true, 5, true}, {false, 5, false},
      {false, 8, true}, {true, 251, true}, {true, 252, true}, {false, 255, true},
  };
  for (const Case& c : cases) {
    // Black over white: the arithmetic shift of the negative difference moves
    // every channel by at least one step even for a small weight.
    r2d::Target t;
    // White is 0x7FFF in 555, as that format uses only 15 bits.
    const uint16_t dest = c.is565 ? 0xFFFF : 0x7FFF, src = 0;
    t.Open(4, 4, c.is565, dest);
    Image im;
    im.Make16(2, 2);
    std::fill(im.pixels16.begin(), im.pixels16.end(), src);
    im.AddMask(c.mask);
    qRndrBlit(&im.record, 0, 0, 0, nullptr);
    const uint16_t got = t.At(1, 1);
    EXPECT_EQ(got != dest, c.changes) << c.is565 << " mask " << int(c.mask);
    if (c.mask >= 252) {
      EXPECT_EQ(got, src);
    } else if (c.changes) {
      EXPECT_NE(got, src);
    }
    // The image covers (0, 0) to (1, 1), so this is the first pixel diagonally past it.
    EXPECT_EQ(t.At(2, 2), dest);
  }
}

TEST(Blit, MaskBlendIsTheWeightedChannelMix) {
  r2d::Target t;
  t.Open(2, 1, true, 0x0000);
  Image im;
  im.Make16(1, 1);
  im.pixels16[0] = 0xFFFF;
  // The halves round down: 31 becomes 15 in red and blue, 63 becomes 31 in green.
  im.AddMask(128);
  qRndrBlit(&im.record, 0, 0, 0, nullptr);
  // Half of each 565 field: red 0xF800 -> 0x7800, green 0x07E0 -> 0x03E0, blue 0x1F -> 0x0F.
  EXPECT_EQ(t.At(0, 0), 0x7800 | 0x03E0 | 0x000F);
}

TEST(Blit, PalettedMaskedImagesBlendTheirPaletteColours) {
  r2d::Target t;
  t.Open(4, 1, true, kFill);
  Image im;
  im.Make8(4, 1);
  im.AddMask(255);
  im.mask[0] = 0;
  qRndrBlit(&im.record, 0, 0, 0, nullptr);
  EXPECT_EQ(t.At(0, 0), kFill);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(t.At(x, 0), 0x4000 + x);
}

TEST(Blit, WideRowsWithAMaskPlaneOfTheImageWidth) {
  // Pixels in rows of 8 (as in video memory), the mask plane in rows of 4.
  Image im;
  im.Make16(8, 3);
  im.record.width = 4;
  im.record.pixelCount = 12;
  im.mask.assign(12, 0);
  // Sets entries 0, 5 and 10, the diagonal in rows of 4. Stepping the mask by the pixel stride of
  // 8 would start row 2 at entry 16, past the end of its 12 entries.
  for (int y = 0; y < 3; ++y) im.mask[y * 4 + y] = 255;
  im.record.mask = im.mask.data();
  im.record.flags |= Q_IMG_TRANSPARENT;
  r2d::Target t;
  t.Open(8, 8, true, kFill);
  qRndrBlit(&im.record, 0, 0, 0, nullptr);
  EXPECT_EQ(t.CountNot(kFill), 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(t.At(y, y), im.Pixel16(y, y)) << y;
}

TEST(Blit, WholeRowsInOnePassEqualTheRowCopy) {
  Image im;
  im.Make16(16, 12);
  r2d::Target whole, padded;
  whole.Open(16, 8, true, kFill);
  // Each blit goes to the target opened last, so the order of Open and blit matters. The offset of
  // -2 starts the copy at image row 2, so even a copy in one block has to skip rows first.
  qRndrBlit(&im.record, 0, -2, 0, nullptr);
  // The fifth argument sets rows of 20 pixels for a width of 16, so the target rows are no longer
  // contiguous and one block copy would misplace them.
  padded.Open(16, 8, true, kFill, 20);
  qRndrBlit(&im.record, 0, -2, 0, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(whole.At(x, y), im.Pixel16(x, y + 2));
      ASSERT_EQ(padded.At(x, y), im.Pixel16(x, y + 2));
    }
  // At covers the target's columns, so the 4 padding pixels of each row are read from the buffer
  // directly.
  for (int y = 0; y < 8; ++y)
    for (int x = 16; x < 20; ++x) ASSERT_EQ(padded.pixels[y * 20 + x], kFill);
}

TEST(Blit, ClipWidthNarrowerThanThePitchIsKept) {
  Image im;
  im.Make16(20, 4);
  r2d::Target t;
  // The image is as wide as the pitch, so comparing those two alone would suggest a whole-row copy
  // and overwrite columns 12 to 19.
  t.Open(12, 4, true, kFill, 20);  // a clip width of 12 inside rows of 20
  qRndrBlit(&im.record, 0, 0, 0, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 12; x < 20; ++x) ASSERT_EQ(t.pixels[y * 20 + x], kFill);
  EXPECT_EQ(t.CountNot(kFill), 48);
}

TEST(Blit, ImagesInVideoMemoryUseTheSoftwareBlitOffTheBackBuffer) {
  r2d::Target t;
  t.Open(8, 8, true, kFill);
  Image im;
  im.Make16(2, 2);
  // The surface pointer leads to a plain int, so the expected pixel can come only from
  // record.pixels.
  int surface = 0;
  im.record.videoSurface = &surface;
  qRndrBlit(&im.record, 1, 1, 0, nullptr);
  EXPECT_EQ(t.At(1, 1), im.Pixel16(0, 0));
  qRndrBlit(nullptr, 0, 0, 0, nullptr);
}

}  // namespace

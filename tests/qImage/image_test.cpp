// Image records and the image file: the reader's conversions, the kept mask
// plane, refusals of bad files, resampling and masking.
#include <cstring>

#include "img_fixture.h"

using namespace imgtest;

namespace {

class ImageFileTest : public ImageTest {};

// Shifting right by one moves red and green down a place, and the mask drops green's lowest bit;
// blue stays where it is. 0xF81F gives 0x7C00 from the shifted part and 0x1F from blue, so 0x7C1F.
uint16_t To555(uint16_t v) { return static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)); }

TEST_F(ImageFileTest, TrueColourPixelsFollowTheScreenFormat) {
  struct Case {
    bool is555;
    uint16_t expected;
  } cases[] = {{false, 0xF81F}, {true, To555(0xF81F)}};
  for (const Case& c : cases) {
    // The format has to be set before the load, because the reader converts the pixels as it reads
    // them.
    c.is555 ? Screen555() : Screen565();
    TestImage t = TestImage::TrueColour(4, 2, 0xF81F);
    ImageRecord* image = LoadBytes(Encode(t));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<uint16_t*>(image->pixels)[0], c.expected);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->rowStride, 4);
    EXPECT_EQ(image->flags & (Q_IMG_16BIT | Q_IMG_OWNS_PIXELS), Q_IMG_16BIT | Q_IMG_OWNS_PIXELS);
    qImgFree(image);
  }
}

TEST_F(ImageFileTest, PaletteIsConvertedOn555AndIndexesAreNot) {
  Screen555();
  TestImage t = TestImage::Paletted(4, 4, 3);
  ImageRecord* image = LoadBytes(Encode(t));
  ASSERT_NE(image, nullptr);
  // The indexes are positions in the palette and not colours, so converting them as well would
  // point pixels at the wrong entries.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(image->pixels)[i], t.indexes[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(image->palette[i], To555(t.palette[i]));
  // Owning its palette, the image reads as 8-bit.
  EXPECT_EQ(image->flags, Q_IMG_OWNS_PALETTE | Q_IMG_OWNS_PIXELS);
  EXPECT_EQ(qImgBytesPerPixel(image), 1);
  qImgFree(image);
}

TEST_F(ImageFileTest, PalettedImageKeepsItsMaskPlane) {
  TestImage t = TestImage::Paletted(4, 2, 2);
  t.WithMask();
  ImageRecord* image = LoadBytes(Encode(t));
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->mask, nullptr);
  // The plane holds one byte a pixel, 4 * 2 = 8.
  EXPECT_EQ(std::memcmp(image->mask, t.mask.data(), 8), 0);
  const uint8_t kept = Q_IMG_TRANSPARENT | Q_IMG_MASK_IN_FILE | Q_IMG_OWNS_MASK | Q_IMG_OWNS_PALETTE;
  EXPECT_EQ(image->flags & kept, kept);
  // Freeing the data clears the mask pointer and its owner bit but keeps the record, so the
  // qImgFree that follows does not free the plane a second time.
  qImgFreeData(image);
  EXPECT_EQ(image->mask, nullptr);
  EXPECT_EQ(image->flags & Q_IMG_OWNS_MASK, 0);
  qImgFree(image);
}

TEST_F(ImageFileTest, BadFilesAreRefusedWithAReport) {
  struct Case {
    const char* what;
    std::vector<uint8_t> (*make)();
    const char* report;
  } cases[] = {
      {"palette above 256",
       [] {
         auto b = Encode(TestImage::Paletted(2, 2, 2));
         b[12] = 1, b[13] = 1;  // 257 colours
         return b;
       },
       "larger than 256"},
      {"index past the palette",
       [] {
         auto b = Encode(TestImage::Paletted(2, 2, 2));
         // The indexes start after the 16-byte header. This sets the last of the four to 2, one
         // past the end of a palette of 2 colours.
         b[16 + 3] = 2;
         return b;
       },
       "past its palette"},
      {"pixels past the end",
       [] {
         auto b = Encode(TestImage::TrueColour(8, 8));
         // Keeps the header and 20 bytes of pixels, where 8 * 8 pixels of 16 bits need 128.
         b.resize(16 + 20);
         return b;
       },
       "past the end"},
      {"palette past the end",
       [] {
         auto b = Encode(TestImage::Paletted(2, 2, 4));
         // The palette comes last in the file, so losing one byte cuts its last colour in half.
         b.pop_back();
         return b;
       },
       "past the end"},
      {"no width",
       [] {
         auto b = Encode(TestImage::TrueColour(2, 2));
         // The width is held in bytes 4 and 5; clearing both makes it zero.
         b[4] = b[5] = 0;
         return b;
       },
       "not valid"},
      {"header cut short", [] { return std::vector<uint8_t>(10, 0); }, "cut short"},
  };
  for (const Case& c : cases) {
    // Without this a report left by an earlier case could satisfy the next one, as two of them
    // expect the same words.
    Traces().clear();
    EXPECT_EQ(LoadBytes(c.make()), nullptr) << c.what;
    EXPECT_TRUE(Reported(c.report)) << c.what;
  }
}

TEST_F(ImageFileTest, WriterAndReaderAgreeOnEveryKind) {
  TestImage own = TestImage::Paletted(3, 2, 5);
  own.WithMask();
  TestImage colour = TestImage::TrueColour(3, 3);
  for (TestImage* t : {&own, &colour}) {
    ImageRecord* image = LoadBytes(Encode(*t));
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> again;
    // Reading changes the flags byte and owner bits only; the file comes out the same.
    ASSERT_EQ(qImgEncode(image, &again), 0);
    EXPECT_EQ(again, Encode(*t));
    qImgFree(image);
  }
}

TEST_F(ImageFileTest, ResampleTakesNearestRowsAndColumnsWithTheMask) {
  TestImage t = TestImage::TrueColour(64, 16, 0);
  t.WithMask();
  ImageRecord* image = qImgNew();
  *image = t.record;
  // The copied record points at pixels and a mask that belong to the test image. With the owner
  // bits cleared, neither the resampling nor the final free releases them.
  image->flags &= static_cast<uint8_t>(~(Q_IMG_OWNS_PIXELS | Q_IMG_OWNS_MASK));
  ASSERT_EQ(qImgResample(image, 32), 0);
  EXPECT_EQ(image->width, 32);
  EXPECT_EQ(image->height, 32);
  EXPECT_EQ(image->pixelCount, 1024);
  EXPECT_EQ(image->rowStride, 32);
  const auto* px = static_cast<uint16_t*>(image->pixels);
  for (int i : {0, 1, 2, 3, 31})
    for (int j : {0, 1, 17, 31}) {
      // Going from 64 by 16 to 32 by 32 takes each source row twice and every second column. Row
      // 3, column 17 comes from row 1, column 34, which is position 98.
      const int source = (i / 2) * 64 + 2 * j;
      EXPECT_EQ(px[i * 32 + j], t.pixels16[source]) << i << "," << j;
      EXPECT_EQ(image->mask[i * 32 + j], t.mask[source]);
    }
  qImgFree(image);
}

// A palette index cannot stand in for a colour here, so the call fails and leaves the size as it
// was.
TEST_F(ImageFileTest, ResampleRefusesImagesWithoutSixteenBitPixels) {
  TestImage t = TestImage::Paletted(4, 4, 2);
  EXPECT_EQ(qImgResample(&t.record, 8), -1);
  EXPECT_EQ(t.record.width, 4);
}

TEST_F(ImageFileTest, DefaultImageIsNeverFreed) {
  ImageRecord* d = qImgDefaultImage();
  // Both ways of freeing are tried, and the record and its pixels are then read to show that they
  // survived.
  qImgDiscard(d);
  qImgFree(d);
  EXPECT_EQ(d->width, 8);
  EXPECT_EQ(d->flags, 0x05);
  const auto* px = static_cast<uint16_t*>(d->pixels);
  EXPECT_EQ(px[0], 0xF800);
  EXPECT_EQ(px[2], 0x03E0);
  EXPECT_EQ(px[8], 0x03E0);
}

TEST_F(ImageFileTest, MaskedTrueColourImageFromAnArchiveIsKeyed) {
  ArchiveFolder folder;
  TestImage t = TestImage::TrueColour(4, 2, 0x1000);
  t.WithMask();
  folder.Write("rimage.qbd", {{"tree", &t}});
  qImgRegisterImageSet(1);
  ImageRecord* image = qImgArchiveFind("TREE");
  ASSERT_NE(image, nullptr);
  const auto* px = static_cast<uint16_t*>(image->pixels);
  // Where the mask is 0 the pixel itself becomes 0, so transparency can be read from the colour
  // alone; the other pixels keep their value. The lookup in capitals also shows that archive names
  // match in any case.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(px[i], t.mask[i] ? t.pixels16[i] : 0) << i;
  qImgFree(image);
}

}  // namespace

// Palette shade sets: every texture palette grows by 32 shaded blocks a set,
// filled by the shade formula, for own palettes and shared archive palettes.
#include <cmath>
#include <cstdlib>

#include "img_fixture.h"

using namespace imgtest;

namespace {

// The shade formula on a 565 colour, in double precision, packed 565.
uint16_t Shade565(uint16_t v, const PaletteShade& s, int level) {
  // The 32 levels run from t = 0, where colour B has no pull, to t = 1, where colour A has none.
  const double t = level / 31.0;
  const double c[3] = {((v >> 11) & 31) / 31.0, ((v >> 5) & 63) / 63.0, (v & 31) / 31.0};
  int out[3];
  for (int k = 0; k < 3; ++k) {
    // Each channel moves towards A and towards B by its share of the distance. With kTint at level
    // 0 a red channel of 0 becomes 0 + (1 - 0) * 1 * 0.5 = 0.5, which rounds to 128 of 255 and
    // packs as 16 of 31.
    double x = c[k] + (s.colourA[k] - c[k]) * (1 - t) * s.weightA + (s.colourB[k] - c[k]) * t * s.weightB;
    // Weights above 1 can overshoot the target colour, and a value outside 0 to 1 would spill into
    // the neighbouring channel when packed.
    x = std::fmin(1.0, std::fmax(0.0, x));
    out[k] = static_cast<int>(x * 255.0 + 0.5);
  }
  return static_cast<uint16_t>(((out[0] & 0xF8) << 8) | ((out[1] & 0xFC) << 3) | (out[2] >> 3));
}

// Channel by channel within one step (the engine works in single precision).
void ExpectNear565(uint16_t got, uint16_t want, const char* where) {
  // The channels are compared apart because one step of red changes the packed value by 2048, so a
  // tolerance on the whole number would mean nothing.
  const int shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
  for (int k = 0; k < 3; ++k)
    EXPECT_LE(std::abs(((got >> shifts[k]) & masks[k]) - ((want >> shifts[k]) & masks[k])), 1)
        << where << std::hex << " got " << got << " want " << want;
}

// One archive holds hangar with its own palette and grass on shared palette 0. Both are loaded
// before a shade set exists, so the tests can watch loaded palettes grow.
class ShadeTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // Made after the base SetUp, so that the folder enters the texture path after qImgTerm has
    // run.
    folder = std::make_unique<ArchiveFolder>();
    // The record points into the vectors of its TestImage. Moving the object keeps those buffers,
    // but a copy would still point at the buffers of its source.
    own = TestImage::Paletted(4, 4, 3);
    shared = TestImage::Paletted(4, 4, 4, true);
    sharedColours = {0x001F, 0x07E0, 0xF800, 0xFFFF};
    // The list {-1, 0} gives hangar no shared palette and grass palette 0; Write pads the four
    // colours to 256 with zeros.
    folder->Write("texture.qbd", {{"hangar", &own}, {"grass", &shared}}, 1, {-1, 0}, sharedColours);
    // The argument 1 registers the texture set, which finds texture.qbd; the reset comes before
    // the names are added because it empties the directory.
    qImgTextureDirReset(1);
    hangar = qImgTextureAdd("hangar");
    grass = qImgTextureAdd("grass");
    qImgTextureLoadAll();
  }
  std::unique_ptr<ArchiveFolder> folder;
  TestImage own, shared;
  std::vector<uint16_t> sharedColours;
  TextureDirEntry* hangar = nullptr;
  TextureDirEntry* grass = nullptr;
};

// With weight A at 0 the first level keeps the base colour, and the last level is pure white.
const PaletteShade kFog{{0, 0, 0}, {1, 1, 1}, 0.0f, 1.0f};
// This one starts half way to red and ends three quarters of the way to blue, so both ends differ
// from the base.
const PaletteShade kTint{{1, 0, 0}, {0, 0, 1}, 0.5f, 0.75f};

TEST_F(ShadeTest, SecondSetGrowsPalettesAndFillsItsBlocksByTheFormula) {
  ASSERT_NE(hangar->image, nullptr);
  ASSERT_NE(hangar->image->palette, nullptr);
  EXPECT_EQ(qImgShadeFindOrAdd(&kFog), 0);
  EXPECT_EQ(qImgShadeFindOrAdd(&kTint), 1);
  EXPECT_EQ(qImgPaletteEntries(), 256 + 2 * 32 * 256);  // 512 + 2 x 16384 bytes

  // Taken after the sets are added, since a pointer from before could refer to the palette as it
  // was before it grew.
  const uint16_t* palette = hangar->image->palette;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(palette[i], own.palette[i]);
    // Block 0 holds the base colours, and set s at level n lies in block 1 + 32 * s + n. Set 1 at
    // level 31 is therefore block 64.
    ExpectNear565(palette[1 * 256 + i], Shade565(own.palette[i], kFog, 0), "set 0 level 0");
    ExpectNear565(palette[32 * 256 + i], Shade565(own.palette[i], kFog, 31), "set 0 level 31");
    ExpectNear565(palette[33 * 256 + i], Shade565(own.palette[i], kTint, 0), "set 1 level 0");
    ExpectNear565(palette[64 * 256 + i], Shade565(own.palette[i], kTint, 31), "set 1 level 31");
  }
}

// Without a display there is no screen format to shade into.
TEST_F(ShadeTest, WithNoDisplayTheShadedLevelsKeepTheBaseColours) {
  // Static, so the table outlives this test body should the module keep its address.
  static const VideoDriverTable noDriver{};
  qImgSetDisplay({&noDriver, [] { return 0; }, [](int* r, int* g, int* b) { *r = *g = *b = 0; }, nullptr});
  EXPECT_EQ(qImgShadeFindOrAdd(&kTint), 0);
  const uint16_t* palette = hangar->image->palette;
  // Blocks 1 and 32 are the first and last levels of set 0, where kTint would change the colours
  // most plainly.
  for (int level : {1, 32})
    for (int i = 0; i < 3; ++i) EXPECT_EQ(palette[level * 256 + i], own.palette[i]) << "level " << level;
  Screen565();  // the display layer registers itself again
}

TEST_F(ShadeTest, SharedPaletteImagesFollowTheirGrownArchivePalette) {
  qImgShadeFindOrAdd(&kFog);
  qImgShadeFindOrAdd(&kTint);
  const uint16_t* palette = grass->image->palette;
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(grass->image->flags & Q_IMG_SHARED_PALETTE, Q_IMG_SHARED_PALETTE);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(palette[i], sharedColours[i]);
    ExpectNear565(palette[64 * 256 + i], Shade565(sharedColours[i], kTint, 31), "shared set 1");
  }
}

TEST_F(ShadeTest, ImagesLoadedLaterCarryEverySet) {
  qImgShadeFindOrAdd(&kFog);
  qImgShadeFindOrAdd(&kTint);
  // This record is read from the archive after the sets were made, apart from the one the
  // directory holds.
  ImageRecord* fresh = qImgArchiveFind("hangar");
  ASSERT_NE(fresh, nullptr);
  ExpectNear565(fresh->palette[64 * 256 + 2], Shade565(own.palette[2], kTint, 31), "fresh");
  qImgFree(fresh);
}

TEST_F(ShadeTest, EqualRecordsShareOneSet) {
  EXPECT_EQ(qImgShadeFindOrAdd(&kFog), 0);
  EXPECT_EQ(qImgShadeFindOrAdd(&kFog), 0);
  EXPECT_EQ(qImgShadeCount(), 1);
  // The lookup takes a colour alone: white matches kFog's second colour, and red belongs to no set
  // added here.
  const float white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
  EXPECT_EQ(qImgShadeFind(white), 0);
  EXPECT_EQ(qImgShadeFind(red), -1);
}

TEST_F(ShadeTest, FreeingTheTexturesForgetsTheSets) {
  qImgShadeFindOrAdd(&kFog);
  ImageRecord* picture = qImgArchiveFind("grass");  // shares archive palette 0
  qImgTextureFreeAll();
  EXPECT_EQ(qImgShadeCount(), 0);
  // The picture outlives the palette list with a copy of its palette.
  ASSERT_NE(picture->palette, nullptr);
  EXPECT_EQ(picture->palette[3], sharedColours[3]);
  // The shared flag gives way to the owning one, so qImgFree knows that the palette copy goes with
  // the picture.
  EXPECT_EQ(picture->flags & (Q_IMG_SHARED_PALETTE | Q_IMG_OWNS_PALETTE), Q_IMG_OWNS_PALETTE);
  qImgFree(picture);
}

}  // namespace

// Texture scroll and write textures.
#include <string>
#include <vector>

#include "model_fixture.h"
#include "qClass.h"
#include "qUtil.h"

namespace {

using modtest::ModelTest;

// Exercises two effects that change how a polygon's texture looks: scrolling, which moves the
// polygon's uvs, and write textures, which draw a source image into a material's texture. The
// scroll tests set a speed, advance the global frame counter and read the uvs back. The write
// tests fill the source slot, set an offset, compose onto a hit's material and then inspect the
// target pixels. Clock, driver table and slots are global, so what one test sets there can reach
// the next unless it is put back or start-up clears it.
class TextureScroll : public ModelTest {
 protected:
  Model3D* model = nullptr;
  Model3DPolygon* poly = nullptr;

  void SetUp() override {
    ModelTest::SetUp();
    model = dModModelNew();
    qVec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    float uv[6] = {2046.5f, 0.25f, 2047.5f, 0.5f, 2047.5f, 0.75f};
    ASSERT_EQ(dModPolygonAdd(model, 3, v, uv, 0, nullptr, nullptr, Textured("water"), 0, 0, nullptr), 0);
    poly = &model->polygons[0];
    // Construction keeps coordinates near the origin; scrolled ones are far out.
    for (int i = 0; i < 6; ++i) poly->uvs[i] = uv[i];
    // With a delta of 1 the speed passed to dModModelSetScroll is the distance moved in one step.
    g_qUtlClock.gameDelta = 1.0f;
  }
  void TearDown() override {
    g_qUtlClock.gameDelta = 0.0f;
    ModelTest::TearDown();
  }
};

TEST_F(TextureScroll, PassingTheLimitJumpsBackByWholeRepeatsAndLeavesAStillAxis) {
  ASSERT_EQ(dModModelSetScroll(model, 1, 1.0f, 0.0f), 0);
  EXPECT_TRUE(model->flags & M3D_SCROLL);
  ++g_videoDriver.frameCounter;
  ASSERT_EQ(dModScrollTextures(model), 0);
  // 2047.5 .. 2048.5 passed 2048: everything moved down by 4095.
  EXPECT_FLOAT_EQ(poly->uvs[0], 2047.5f - 4095.0f);
  // This vertex goes from 2047.5 to 2048.5 and back to -2046.5. Vertex 0 is still below 2048 at
  // 2047.5 but takes the same jump, to -2047.5; otherwise the texture would stretch across the
  // polygon. A whole number of repeats leaves the picture unchanged.
  EXPECT_FLOAT_EQ(poly->uvs[2], 2048.5f - 4095.0f);
  EXPECT_FLOAT_EQ(poly->uvs[1], 0.25f);
  EXPECT_FLOAT_EQ(poly->uvs[5], 0.75f);
}

TEST_F(TextureScroll, OneStepPerFrame) {
  dModModelSetScroll(model, 1, 0.0f, 0.5f);
  ++g_videoDriver.frameCounter;
  dModScrollTextures(model);
  // The frame counter has not moved since the last call, so this one adds nothing: v is 0.25 + 0.5
  // = 0.75, not 1.25.
  dModScrollTextures(model);
  EXPECT_FLOAT_EQ(poly->uvs[1], 0.75f);
  ++g_videoDriver.frameCounter;
  dModScrollTextures(model);
  EXPECT_FLOAT_EQ(poly->uvs[1], 1.25f);
}

TEST_F(TextureScroll, NullModelsAreRefused) {
  EXPECT_EQ(dModModelSetScroll(nullptr, 1, 1, 1), 1);
  EXPECT_TRUE(modtest::Reported("ERROR setting model texture scroll data; Null ptr."));
  EXPECT_EQ(dModScrollTextures(nullptr), -1);
}

// A writable 8 x 8 target texture and write-texture sources.
class WriteTexture : public ModelTest {
 protected:
  std::vector<uint16_t> targetPixels = std::vector<uint16_t>(64, 0x1111);
  ImageRecord target{};
  TextureDirEntry targetEntry{};
  Material material{};
  dClsDIHit hit{};
  std::vector<uint16_t> sourcePixels;
  std::vector<uint8_t> sourceMask;
  ImageRecord source{};
  TextureDirEntry sourceEntry{};

  void SetUp() override {
    ModelTest::SetUp();
    // The record points into targetPixels, so a test that refills the vector keeps it at 64
    // elements.
    target = Image(8, 8, targetPixels.data());
    targetEntry.image = &target;
    dModMaterialDefaults(&material);
    material.flags |= MATL_TEXTURED | MATL_WRITABLE;
    material.texture = &targetEntry;
    hit.material = &material;
  }
  static ImageRecord Image(int w, int h, uint16_t* pixels) {
    ImageRecord r{};
    r.width = int16_t(w);
    r.height = int16_t(h);
    r.pixelCount = w * h;
    r.pixels = pixels;
    // Counted in pixels, unlike the pitch a locked hardware texture reports, which is in bytes.
    r.rowStride = w;
    return r;
  }
  // A negative mask leaves the source without one; the record is built afresh each time, so a mask
  // from an earlier call does not linger. Otherwise every pixel gets the same mask value.
  void Source(int w, int h, uint16_t colour, int mask = -1) {
    sourcePixels.assign(size_t(w * h), colour);
    source = Image(w, h, sourcePixels.data());
    if (mask >= 0) {
      sourceMask.assign(size_t(w * h), uint8_t(mask));
      source.mask = sourceMask.data();
    }
    sourceEntry.image = &source;
    dModWriteTextureSetType(1);
    dModWriteTextureSetMap(&sourceEntry);
  }
  // Counts pixels that differ from the background, so a source colour must not equal it.
  int Written(uint16_t background = 0x1111) const {
    int n = 0;
    for (uint16_t p : targetPixels) n += p != background;
    return n;
  }
};

TEST_F(WriteTexture, SourceIsCentredAtTheOffset) {
  Source(2, 2, 0x7777);
  EXPECT_EQ(dModWriteTextureEnabled(), 1);
  EXPECT_EQ(dModIsWriteTexture(&sourceEntry), 1);
  // The centre falls at column 8 * 0.5 = 4 and row 8 * 0.25 = 2. Less half the source size, that
  // covers columns 3 to 4 and rows 1 to 2; the two pixels checked are opposite corners.
  dModWriteTextureSetOffset(0.5f, 0.25f);
  dModWriteTextureCompose(&hit);
  EXPECT_EQ(Written(), 4);
  EXPECT_EQ(targetPixels[1 * 8 + 3], 0x7777);
  EXPECT_EQ(targetPixels[2 * 8 + 4], 0x7777);
}

// With a card the composition goes into the locked hardware texture, which is
// then unlocked and reloaded; a texture that cannot be locked is left alone.
TEST_F(WriteTexture, AHardwareTargetIsWrittenLockedThenUnlockedAndReloaded) {
  // Static, because the driver hooks below are lambdas without captures and can reach only such
  // variables.
  static std::vector<uint16_t> texels;
  static std::vector<std::string> calls;
  static bool lockFails;
  const VideoDriverTable saved = g_videoDriver;
  g_videoDriver.lockTexture = [](HwTexture*, void** p, int* pitch) {
    calls.push_back("lock");
    // A failed lock leaves the pointer and pitch unset, so the composer must stop here, without
    // unlocking or reloading.
    if (lockFails) return 0;
    *p = texels.data();
    *pitch = 8 * 2;
    return 1;
  };
  g_videoDriver.unlockTexture = [](HwTexture*) {
    calls.push_back("unlock");
    return 1;
  };
  g_videoDriver.reloadTexture = [](HwTexture*, ImageRecord* image) {
    // Tells the two kinds of reload apart: the test expects a null image, since the new texels are
    // already in the hardware texture.
    calls.push_back(image ? "reload image" : "reload");
  };
  HwTexture hw{};
  targetEntry.hwTexture = &hw;
  Source(2, 2, 0x7777);
  dModWriteTextureSetOffset(0.5f, 0.25f);
  for (bool fails : {false, true}) {
    lockFails = fails;
    texels.assign(64, 0x1111);
    calls.clear();
    dModWriteTextureCompose(&hit);
    EXPECT_EQ(Written(), 0) << "the image's own pixels stay as they are";
    if (fails) {
      EXPECT_EQ(calls, std::vector<std::string>{"lock"});
      EXPECT_EQ(texels[1 * 8 + 3], 0x1111);
    } else {
      EXPECT_EQ(calls, (std::vector<std::string>{"lock", "unlock", "reload"}));
      EXPECT_EQ(texels[1 * 8 + 3], 0x7777);
      EXPECT_EQ(texels[2 * 8 + 4], 0x7777);
    }
  }
  // hw is a local, so the entry must let go of it before the test returns.
  targetEntry.hwTexture = nullptr;
  g_videoDriver = saved;
}

TEST_F(WriteTexture, OffsetsAreBroughtIntoTheUnitRange) {
  Source(2, 2, 0x7777);
  dModWriteTextureSetOffset(1.5f, -0.005f);   // 0.5 and, unchanged, -0.005: row 0
  dModWriteTextureCompose(&hit);
  // The centre is in row 0, so the source's rows fall on -1 and 0 and only the second lands, in
  // columns 3 and 4.
  EXPECT_EQ(Written(), 2) << "the top row of the source is clipped away";
  EXPECT_EQ(targetPixels[0 * 8 + 3], 0x7777);
  EXPECT_EQ(targetPixels[0 * 8 + 4], 0x7777);
}

TEST_F(WriteTexture, ALargerSourceIsCentredAndClippedOnBothSides) {
  Source(12, 12, 0x2222);
  dModWriteTextureSetOffset(0.5f, 0.5f);
  dModWriteTextureCompose(&hit);
  // The source starts at 4 - 6 = -2 and runs to 9 on both axes, so two rows or columns are cut
  // from each side and all 64 pixels are covered.
  EXPECT_EQ(Written(), 64);
}

// A mask value too small for the green field draws nothing. One step of a 6-bit field is 4 in
// 8-bit terms and one of a 5-bit field is 8, so 5 draws in the first format and not in the second,
// while 2 draws in neither.
TEST_F(WriteTexture, MaskThresholdsFollowTheScreenFormat) {
  struct Case {
    int greenBits;
    int mask;
    bool draws;
  } cases[] = {{6, 2, false}, {5, 2, false}, {6, 5, true}, {5, 5, false}, {6, 255, true}, {5, 255, true}};
  for (const Case& c : cases) {
    if (c.greenBits == 6) {
      qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    } else {
      qVidSetScreenFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    }
    // Black toward white: even a faint blend moves the finest field.
    targetPixels.assign(64, 0x0000);
    Source(2, 2, 0xFFFF, c.mask);
    dModWriteTextureSetOffset(0.5f, 0.5f);
    dModWriteTextureCompose(&hit);
    EXPECT_EQ(Written(0x0000) > 0, c.draws) << "green bits " << c.greenBits << ", mask " << c.mask;
    if (c.mask == 255) {
      // Bit 15 belongs to no field in the 5-5-5 format, so finding 0xFFFF there too shows that a
      // full mask stores the source pixel whole.
      EXPECT_EQ(targetPixels[3 * 8 + 3], 0xFFFF);
    }
  }
}

TEST_F(WriteTexture, UnwritableOrCycledMaterialsAreLeftAlone) {
  Source(2, 2, 0x7777);
  dModWriteTextureSetOffset(0.5f, 0.5f);
  material.flags |= MATL_CYCLED;
  dModWriteTextureCompose(&hit);
  // Both flags go, so this second call is stopped by the missing writable flag alone; the first
  // had it and was stopped by cycling.
  material.flags &= ~(MATL_CYCLED | MATL_WRITABLE);
  dModWriteTextureCompose(&hit);
  EXPECT_EQ(Written(), 0);
}

TEST_F(WriteTexture, StartUpClearsTheSlots) {
  Source(2, 2, 0x7777);
  dModInit();
  EXPECT_EQ(dModWriteTextureEnabled(), 0);
  EXPECT_EQ(dModIsWriteTexture(&sourceEntry), 0);
}

}  // namespace

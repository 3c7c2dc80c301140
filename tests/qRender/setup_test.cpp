// Render target, settings, routine selection per screen format and GfxFlags,
// texture preparation and the colour tables.
#include <gtest/gtest.h>

#include "qCfg.h"
#include "render_fixture.h"

namespace {

using rtest::SetScreenFormat;
using rtest::Target;

TEST(RenderSetup, PerspectiveRunLengthIsAPowerOfTwoOfAtLeastEight) {
  qRndrInit();
  struct Case {
    // Requests are rounded down to a power of two, then held between 8 and 1 << 20: 100 becomes
    // 64, while 5, 0 and -7 become 8. The request itself is kept unrounded beside the value in
    // use.
    int requested, used, log2;
  } cases[] = {{5, 8, 3}, {8, 8, 3}, {32, 32, 5}, {100, 64, 6}, {0, 8, 3}, {-7, 8, 3}, {1 << 30, 1 << 20, 20}};
  for (const Case& c : cases) {
    qRndrSetPerspectiveDeltaX(c.requested);
    EXPECT_EQ(g_qRndrPersp.runLength, c.used) << c.requested;
    EXPECT_EQ(g_qRndrPersp.runLengthLog2, c.log2);
    EXPECT_EQ(g_qRndrPersp.runLengthFloat, static_cast<float>(c.used));
    EXPECT_EQ(g_qRndrPersp.runLengthRequested, c.requested);
  }
}

TEST(RenderSetup, InitDefaultsAndSettings) {
  qRndrInit();
  EXPECT_EQ(g_qRndrTarget.bytesPerPixel, 1);
  EXPECT_EQ(g_qRndrPersp.runLength, 32);
  // Run length times bytes per pixel, which is still 1 because no target has been set since the
  // start.
  EXPECT_EQ(g_qRndrPersp.runLengthBytes, 32);
  EXPECT_EQ(g_qRndrPersp.adaptiveShortest, 0);
  EXPECT_FLOAT_EQ(g_qRndrPersp.farInverseDepth, 0.00333f);
  EXPECT_EQ(g_qRndrState.depthScale, 1.0f);
  EXPECT_EQ(g_qRndrState.vertexOrder, 1);
  // A distance of 0 has no inverse, so the earlier value stays. 250 then gives 1 / 250 = 0.004.
  qRndrSetPerspectiveFarZ(0.0f);
  EXPECT_FLOAT_EQ(g_qRndrPersp.farInverseDepth, 0.00333f);
  qRndrSetPerspectiveFarZ(250.0f);
  EXPECT_FLOAT_EQ(g_qRndrPersp.farInverseDepth, 0.004f);
  // The upper factor is 1 plus the tolerance and the lower one its reciprocal: 0.25 gives 1.25 and
  // 0.8. At -1 the sum is 0, and the lower factor is expected to be 0 instead of a division by
  // zero.
  qRndrSetPerspectiveInverseZTolerance(-1.0f);
  EXPECT_EQ(g_qRndrPersp.toleranceDown, 0.0f);
  qRndrSetPerspectiveInverseZTolerance(0.25f);
  EXPECT_FLOAT_EQ(g_qRndrPersp.toleranceUp, 1.25f);
  EXPECT_FLOAT_EQ(g_qRndrPersp.toleranceDown, 0.8f);
  float full = 0;
  qRndrFullIntensity(&full);
  EXPECT_EQ(full, 255.0f);
}

TEST(RenderSetup, SetTargetKeepsWhatItIsNotGiven) {
  qRndrInit();
  uint16_t pixels[16];
  RenderRect rect = {10, 20, 330, 260};
  // The size comes from the rectangle's edges, 330 - 10 by 260 - 20. It may exceed the 16-pixel
  // array because nothing is drawn here.
  EXPECT_EQ(qRndrSetTarget(pixels, &rect, 16, 640), 64);
  EXPECT_EQ(g_qRndrTarget.width, 320);
  EXPECT_EQ(g_qRndrTarget.height, 240);
  // A null rectangle keeps the size and a depth of 0 keeps the 16 bits, while the pointer and
  // pitch are replaced.
  EXPECT_EQ(qRndrSetTarget(pixels + 1, nullptr, 0, 1280), 64);
  EXPECT_EQ(g_qRndrTarget.width, 320);
  EXPECT_EQ(g_qRndrTarget.height, 240);
  EXPECT_EQ(g_qRndrTarget.bytesPerPixel, 2);
  EXPECT_EQ(g_qRndrTarget.pitch, 1280);
  int w, h, bits, pitch;
  EXPECT_EQ(qRndrGetTarget(&w, &h, &bits, &pitch), static_cast<void*>(pixels + 1));
  EXPECT_EQ(bits, 16);
  RenderRect clip = {0, 0, 100, 50};
  qRndrSetClip(&clip);
  // A null clip changes nothing, so the 100 x 50 of the call before remains. Clipping writes the
  // target's own width and height.
  qRndrSetClip(nullptr);
  EXPECT_EQ(g_qRndrTarget.width, 100);
  EXPECT_EQ(g_qRndrTarget.height, 50);
}

TEST(RenderSetup, PrepareTextureFields) {
  struct Case {
    int w, h;
    uint8_t n, m;
  } cases[] = {{1, 1, 0, 0}, {8, 256, 3, 8}, {1024, 2, 10, 1}, {64, 64, 6, 6}};
  // For 8 x 256 the shift is 17, the column mask 7 and the row mask 255 << 20. For 1 x 1 both
  // masks are 0, so all coordinates land on the single texel.
  for (const Case& c : cases) {
    ImageRecord im{};
    im.width = static_cast<int16_t>(c.w);
    im.height = static_cast<int16_t>(c.h);
    qRndrPrepareTexture(&im);
    EXPECT_EQ(im.widthExp, c.n) << c.w;
    EXPECT_EQ(im.heightExp, c.m) << c.h;
    EXPECT_EQ(im.rowShift, 20 - c.n);
    EXPECT_EQ(im.colMask, (1u << c.n) - 1);
    EXPECT_EQ(im.rowMask, ((1u << c.m) - 1) << 20);
    EXPECT_EQ(im.texelScale, 1.0f);
  }
}

// The slots for each format and GfxFlags value.
TEST(RenderSetup, RoutineSelectionByFormatAndFlags) {
  // Bit 2 turns on the masked and blending routines, bit 4 is the MMX bit that the mode set
  // clears, and bit 8 picks the shorter adaptive run lengths. -1 sets them all.
  struct Case {
    bool is565;
    int32_t flags;
  } cases[] = {{false, -1}, {true, -1}, {false, 0}, {true, 1 | 8}, {true, 2}, {false, 2 | 4}};
  qCfgSetting* setting = qCfgRegister("GfxFlags_SW", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
  ASSERT_NE(setting, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.is565 ? "565 " : "555 ") << c.flags);
    // The value has to be in place before Open, whose mode set reads it to fill the slots.
    setting->value.i = c.flags;
    Target target;
    qRndrInit();
    // The adaptive correction starts switched off, so the nonzero lengths checked at the end must
    // come from the mode set inside Open.
    qRndrSetPerspectiveAdaptive(0, 0, 0.0f);
    target.Open(8, 8, c.is565);
    const PixelRoutineTable& t = g_qRndrRoutines;
    const bool full = c.flags & 2;
    // The flat blend and the shade run follow the screen format alone, and the plain and keyed
    // runs are the same for both formats. None of them depends on the flags.
    EXPECT_EQ(t.blendRun, c.is565 ? qRndrBlendRun565 : qRndrBlendRun555);
    EXPECT_EQ(t.shadeRun, c.is565 ? qRndrShadeRun565 : qRndrShadeRun555);
    EXPECT_EQ(t.fillRun, qRndrFillRun);
    EXPECT_EQ(t.textureRun16, qRndrTextureRun16);
    EXPECT_EQ(t.textureRun8, qRndrTextureRun8);
    EXPECT_EQ(t.keyRun16, qRndrKeyRun16);
    EXPECT_EQ(t.keyRun8, qRndrKeyRun8);
    if (full) {
      EXPECT_EQ(t.maskRun16, c.is565 ? qRndrMaskRun16_565 : qRndrMaskRun16_555);
      EXPECT_EQ(t.maskRun8, c.is565 ? qRndrMaskRun8_565 : qRndrMaskRun8_555);
      EXPECT_EQ(t.alphaRun16, c.is565 ? qRndrAlphaRun16_565 : qRndrAlphaRun16_555);
      EXPECT_EQ(t.alphaRun8, c.is565 ? qRndrAlphaRun8_565 : qRndrAlphaRun8_555);
      EXPECT_EQ(t.maskAlphaRun16, c.is565 ? qRndrMaskAlphaRun16_565 : qRndrMaskAlphaRun16_555);
      EXPECT_EQ(t.maskAlphaRun8, c.is565 ? qRndrMaskAlphaRun8_565 : qRndrMaskAlphaRun8_555);
      EXPECT_EQ(t.keyAlphaRun16, c.is565 ? qRndrKeyAlphaRun16_565 : qRndrKeyAlphaRun16_555);
      EXPECT_EQ(t.keyAlphaRun8, c.is565 ? qRndrKeyAlphaRun8_565 : qRndrKeyAlphaRun8_555);
    } else {
      // Without bit 2, kinds with transparent texels fall back to the keyed run and still skip
      // texel 0, while constant alpha falls back to the opaque run. Mask and alpha weights are
      // then ignored.
      EXPECT_EQ(t.maskRun16, qRndrKeyRun16);
      EXPECT_EQ(t.maskAlphaRun16, qRndrKeyRun16);
      EXPECT_EQ(t.keyAlphaRun16, qRndrKeyRun16);
      EXPECT_EQ(t.maskRun8, qRndrKeyRun8);
      EXPECT_EQ(t.maskAlphaRun8, qRndrKeyRun8);
      EXPECT_EQ(t.keyAlphaRun8, qRndrKeyRun8);
      EXPECT_EQ(t.alphaRun16, qRndrTextureRun16);
      EXPECT_EQ(t.alphaRun8, qRndrTextureRun8);
    }
    // The mode set clears the MMX bit of the setting itself and switches the
    // adaptive correction back on.
    EXPECT_EQ(setting->value.i, c.flags & ~4);
    // Flags 1 | 8 give 16 and 64; flags 2 | 4 lack bit 8 and give 32 and 512.
    EXPECT_EQ(g_qRndrPersp.adaptiveShortest, (c.flags & 8) ? 16 : 32);
    EXPECT_EQ(g_qRndrPersp.adaptiveLongest, (c.flags & 8) ? 64 : 512);
  }
  qRndrTerm();  // lets go of the setting before the settings are freed
  qCfgTerm();
}

// This relies on no GfxFlags_SW being registered, which is why the test before it ends by freeing
// the settings. All bits set less the MMX bit leaves -5, so bits 2 and 8 still select the blending
// routines and the short adaptive length.
TEST(RenderSetup, WithoutTheSettingEveryFlagCountsAsSet) {
  Target target;
  target.Open(8, 8, true);
  EXPECT_EQ(*qRndrGfxFlags(), -1 & ~4);
  EXPECT_EQ(g_qRndrRoutines.maskRun16, qRndrMaskRun16_565);
  EXPECT_EQ(g_qRndrPersp.adaptiveShortest, 16);
}

TEST(RenderSetup, TargetThatIsNotSixteenBitLeavesTheSlots) {
  Target target;
  target.Open(8, 8, true);
  const PixelRoutineTable before = g_qRndrRoutines;
  uint8_t bytes[64];
  qRndrSetTarget(bytes, nullptr, 8, 8);
  // Changing the format makes the check meaningful: had the selection gone ahead, both slots would
  // now hold 555 routines.
  SetScreenFormat(false);
  qRndrSelectRoutines();
  EXPECT_EQ(g_qRndrRoutines.blendRun, before.blendRun);
  EXPECT_EQ(g_qRndrRoutines.maskRun16, before.maskRun16);
}

// ---------------------------------------------------------------------------
// Colour tables.

TEST(ColorTables, RebuildOnlyOnANoticeableChange) {
  Target target;
  target.Open(4, 4, true);
  // The start-up colour is 0.04 in each channel. A change of 0.005 in red is too small to rebuild
  // the table, so it still reads 0.04; the 0.02 of the next colour is enough.
  float c[3] = {0.045f, 0.04f, 0.04f};
  qRndrSetFogColor(c);
  qRndrUseFogColor();
  EXPECT_FLOAT_EQ(qRndrCurrentColorTable()->red, 0.04f);
  float d[3] = {0.06f, 0.04f, 0.04f};
  qRndrSetFogColor(d);
  qRndrUseFogColor();
  EXPECT_FLOAT_EQ(qRndrCurrentColorTable()->red, 0.06f);
  float bright[3] = {1.5f, -0.5f, 0.5f};
  qRndrSetLightColor(bright);
  // Out-of-range channels are clamped in the caller's own array, not just in the table.
  EXPECT_EQ(bright[0], 1.0f);
  EXPECT_EQ(bright[1], 0.0f);
  qRndrUseLightColor();
  const ColorTable* t = qRndrCurrentColorTable();
  // Red is full and green 0; blue is 0.5 + 127.5 = 128, and 128 >> 3 = 16, so the pixel is 0xF810.
  // The pair holds it in both halves, 0xF810F810.
  EXPECT_EQ(t->pixel, 0xF800u | (static_cast<uint32_t>(0.5f + 0.5f * 255) >> 3));
  EXPECT_EQ(t->pixelPair, t->pixel | t->pixel << 16);
}

TEST(ColorTables, WhiteRampOn565) {
  Target target;
  target.Open(4, 4, true);
  float white[3] = {1, 1, 1};
  qRndrSetNodeColor(white);
  qRndrUseNodeColor();
  const ColorTable* t = qRndrCurrentColorTable();
  EXPECT_EQ(t->pixel, 0xFFFFu);
  // White with its channels spread out: green in the low bits, red and blue moved up by 11. Each
  // field then has room to be multiplied by 31 without running into the next; green's 63 * 31 =
  // 1953 fits in the 11 bits below blue. Ramp entry i holds 31 - i times this value, falling to 0
  // at the last.
  const uint32_t v = ((0xF800u | 0x1Fu) << 11) | (0x07E0u >> 5);
  EXPECT_EQ(t->ramp[0], 31 * v);
  EXPECT_EQ(t->ramp[30], v);
  EXPECT_EQ(t->ramp[31], 0u);
}

TEST(ColorTables, StartUpTablesAreRebuiltForTheScreenFormat) {
  // Built at start before the screen format is known; every mode set packs
  // them again for the new format, though no colour changed.
  Target target;
  target.Open(4, 4, true);
  const uint32_t g = static_cast<uint32_t>(0.5f + 0.04f * 255);  // 10
  // A level of 10 packs to red 1, green 2, blue 1, or 0x0841. On 555 green loses a bit and the
  // pixel becomes 0x0421.
  EXPECT_EQ(qRndrCurrentColorTable()->pixel, ((g << 8) & 0xF800) | ((g << 3) & 0x07E0) | (g >> 3));
  EXPECT_NE(qRndrCurrentColorTable()->pixel, 0u);
  SetScreenFormat(false);
  qRndrSelectRoutines();
  EXPECT_EQ(qRndrCurrentColorTable()->pixel, ((g << 7) & 0x7C00) | ((g << 2) & 0x03E0) | (g >> 3));
}

// The weight runs to 256, not 255, so that the full weight gives exactly the current colour.
// Halves are truncated: at 128, 31 becomes 15 and green's 63 becomes 31.
TEST(ColorTables, BlendPixelMovesTowardTheCurrentColour) {
  Target target;
  target.Open(4, 4, true);
  float white[3] = {1, 1, 1};
  qRndrSetFogColor(white);
  qRndrUseFogColor();
  EXPECT_EQ(qRndrBlendPixel(0x0000, 256), 0xFFFFu);
  EXPECT_EQ(qRndrBlendPixel(0x0000, 0), 0x0000u);
  EXPECT_EQ(qRndrBlendPixel(0x0000, 128), static_cast<uint32_t>((15 << 11) | (31 << 5) | 15));
}

}  // namespace

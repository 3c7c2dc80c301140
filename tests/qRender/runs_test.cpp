// Run routines: every specialised routine against the plain per-pixel
// reference over random runs, in both formats, plus the threshold and wrap
// rules that the random runs reach only by chance.
#include <gtest/gtest.h>

#include <random>

#include "raster_reference.h"
#include "render_fixture.h"

namespace {

using rtest::Target;

// Pairs an engine routine with the reference kind it has to match. is565 picks the format of the
// random pixels and of the reference's blending.
struct RoutineCase {
  const char* name;
  qRndrTexRunFn engine;
  ref::Run kind;
  bool is565;
};

// Routines without a format in their name appear once, under 565, so their random pixels cover all
// 16 bits. The masked and blending ones need a row per format, as each format has its own routine.
const RoutineCase kRoutines[] = {
    {"Opaque16", qRndrTextureRun16, ref::Run::Opaque16, true},
    {"Opaque8", qRndrTextureRun8, ref::Run::Opaque8, true},
    {"Keyed16", qRndrKeyRun16, ref::Run::Keyed16, true},
    {"Keyed8", qRndrKeyRun8, ref::Run::Keyed8, true},
    {"PaletteShaded", qRndrPaletteShadeRun, ref::Run::PaletteShaded, true},
    {"Mask16_555", qRndrMaskRun16_555, ref::Run::Mask16, false},
    {"Mask16_565", qRndrMaskRun16_565, ref::Run::Mask16, true},
    {"Mask8_555", qRndrMaskRun8_555, ref::Run::Mask8, false},
    {"Mask8_565", qRndrMaskRun8_565, ref::Run::Mask8, true},
    {"Alpha16_555", qRndrAlphaRun16_555, ref::Run::Alpha16, false},
    {"Alpha16_565", qRndrAlphaRun16_565, ref::Run::Alpha16, true},
    {"Alpha8_555", qRndrAlphaRun8_555, ref::Run::Alpha8, false},
    {"Alpha8_565", qRndrAlphaRun8_565, ref::Run::Alpha8, true},
    {"MaskAlpha16_555", qRndrMaskAlphaRun16_555, ref::Run::MaskAlpha16, false},
    {"MaskAlpha16_565", qRndrMaskAlphaRun16_565, ref::Run::MaskAlpha16, true},
    {"MaskAlpha8_555", qRndrMaskAlphaRun8_555, ref::Run::MaskAlpha8, false},
    {"MaskAlpha8_565", qRndrMaskAlphaRun8_565, ref::Run::MaskAlpha8, true},
    {"KeyAlpha16_555", qRndrKeyAlphaRun16_555, ref::Run::KeyAlpha16, false},
    {"KeyAlpha16_565", qRndrKeyAlphaRun16_565, ref::Run::KeyAlpha16, true},
    {"KeyAlpha8_555", qRndrKeyAlphaRun8_555, ref::Run::KeyAlpha8, false},
    {"KeyAlpha8_565", qRndrKeyAlphaRun8_565, ref::Run::KeyAlpha8, true},
};

// Random texels, masks, palettes and runs, with the values around every
// threshold weighted up.
struct RunInputs {
  // The fixed seed makes a trial number from a failure message reproducible. Adding or removing a
  // draw shifts all the draws after it.
  std::mt19937 rng{12345};
  std::vector<uint16_t> texels16, palette;
  std::vector<uint8_t> texels8, mask;

  // Both ends are included, so Pick(0, 3) == 0 is true one time in four.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // Three draws in four come from the table and the rest are uniform over 0 to 255. The upper
  // index 13 has to follow the table's length of 14.
  uint32_t Weight() {
    static const int edges[] = {0, 3, 4, 5, 7, 8, 9, 247, 248, 249, 251, 252, 253, 255};
    return Pick(0, 3) == 0 ? static_cast<uint32_t>(Pick(0, 255))
                           : static_cast<uint32_t>(edges[Pick(0, 13)]);
  }
  // A 555 pixel has no use for bit 15, so it is cleared; a 565 pixel uses all 16 bits.
  uint16_t Pixel(bool is565) {
    uint16_t p = static_cast<uint16_t>(Pick(0, 0xFFFF));
    return is565 ? p : static_cast<uint16_t>(p & 0x7FFF);
  }

  // Random contents for the largest texture of the test (2^11 x 2^8 texels).
  void Fill(bool is565) {
    const size_t size = static_cast<size_t>(1) << 19;
    texels16.resize(size);
    texels8.resize(size);
    mask.resize(size);
    palette.resize(32 * 256);
    for (size_t i = 0; i < size; ++i) {
      // One texel in eight is forced to 0, the value the keyed routines skip. Uniform 16-bit
      // values alone would almost never produce it.
      texels16[i] = Pick(0, 7) == 0 ? 0 : Pixel(is565);
      texels8[i] = static_cast<uint8_t>(Pick(0, 7) == 0 ? 0 : Pick(0, 255));
      mask[i] = static_cast<uint8_t>(Weight());
    }
    for (uint16_t& c : palette) c = Pixel(is565);
  }
  // Sets the run state for a texture of 2^n x 2^m texels.
  void Texture(int n, int m) {
    // Coordinates carry 20 fraction bits. The row mask stays at bit 20 because the row shift of 20
    // - n then turns the masked v directly into row * 2^n: with n = 3, row 7 gives (7 << 20) >> 17
    // = 56, the start of the eighth row of 8 texels.
    RenderRunState& rs = g_qRndrRun;
    rs.colMask = (1u << n) - 1;
    rs.rowMask = ((1u << m) - 1) << 20;
    rs.mask = mask.data();
    rs.palette = palette.data();
  }
};

TEST(RunRoutines, MatchThePlainReferenceOnRandomRuns) {
  RunInputs in;
  for (const RoutineCase& r : kRoutines) {
    SCOPED_TRACE(r.name);
    in.Fill(r.is565);
    for (int trial = 0; trial < 2000; ++trial) {
      // Nine trials in ten keep to widths of 8 to 1024 texels, the ones the opaque and keyed
      // routines draw. The remaining tenth also reaches widths of 2, 4 and 2048, where those must
      // leave the target alone and the reference has to agree.
      int n = in.Pick(0, 9) == 0 ? in.Pick(1, 11) : in.Pick(3, 10);
      int m = in.Pick(0, 8);
      in.Texture(n, m);
      // Every 8-bit kind must be listed here, because the run state holds the texels as an untyped
      // pointer and nothing else tells bytes from 16-bit texels.
      const bool paletted = r.kind == ref::Run::Opaque8 || r.kind == ref::Run::Keyed8 ||
                            r.kind == ref::Run::PaletteShaded || r.kind == ref::Run::Mask8 ||
                            r.kind == ref::Run::Alpha8 || r.kind == ref::Run::MaskAlpha8 ||
                            r.kind == ref::Run::KeyAlpha8;
      RenderRunState& rs = g_qRndrRun;
      rs.texels = paletted ? static_cast<const void*>(in.texels8.data()) : in.texels16.data();
      // A quarter of the runs have 0 to 3 pixels, so empty runs and runs shorter than two pairs
      // come up often.
      const int count = in.Pick(0, 3) == 0 ? in.Pick(0, 3) : in.Pick(0, 150);
      rs.uStep = in.Pick(-(8 << 20), 8 << 20);
      rs.vStep = in.Pick(0, 3) == 0 ? 0 : in.Pick(-(4 << 20), 4 << 20);
      rs.alpha = in.Weight();
      rs.opacity = in.Pick(0, 4) == 0 ? 1.0f : static_cast<float>(in.Pick(0, 1000)) / 1000.0f;
      // The largest step that keeps the intensity within 0 to 255 << 16 over the whole run. For
      // 101 pixels it is 16711680 / 100 = 167116. Runs of 0 or 1 pixel get a span of 0, which also
      // avoids dividing by zero.
      const int32_t span = count > 1 ? (255 << 16) / (count - 1) : 0;
      rs.intensityStep = in.Pick(-span, span);
      // The start leaves room for the whole climb or drop. With 101 pixels and a step of 167116
      // the climb is 16711600, so the start lies in 0 to 80; a falling run starts at least as high
      // as it will drop.
      rs.intensity = rs.intensityStep >= 0 ? in.Pick(0, (255 << 16) - rs.intensityStep * (count > 0 ? count - 1 : 0))
                                           : in.Pick(-rs.intensityStep * (count > 0 ? count - 1 : 0), 255 << 16);
      // Full 32-bit values, so coordinates start far outside the texture and negative as well, and
      // the masks have to wrap them.
      const int32_t u = static_cast<int32_t>(in.rng()), v = static_cast<int32_t>(in.rng());
      // Guards on both sides catch writes outside the run.
      std::vector<uint16_t> engine(count + 16), expected;
      for (uint16_t& p : engine) p = in.Pixel(r.is565);
      // Both buffers start from the same random background, which the blending routines read and
      // the keyed ones leave showing.
      expected = engine;
      const int shift = 20 - n;
      // The run starts 8 pixels in, leaving 8 guard pixels at each end. Only dest is changed
      // between the two calls; the remaining inputs are set once for both.
      rs.dest = engine.data() + 8;
      r.engine(u, v, count, shift);
      rs.dest = expected.data() + 8;
      ref::TextureRun(r.kind, r.is565, u, v, count, shift);
      ASSERT_EQ(engine, expected) << "trial " << trial << " n " << n << " m " << m << " count " << count;
    }
  }
}

TEST(RunRoutines, FillBlendAndShadeMatchTheReference) {
  RunInputs in;
  for (bool is565 : {false, true}) {
    Target target;
    target.Open(8, 8, is565);
    float colour[3] = {0.9f, 0.3f, 0.6f};
    qRndrSetFogColor(colour);
    qRndrUseFogColor();
    // The reference gets the table as an argument, while the engine's shade run takes none and
    // works from the current table. Opening the target first matters, since the table is packed
    // for the screen format.
    const ColorTable table = *qRndrCurrentColorTable();
    for (int trial = 0; trial < 3000; ++trial) {
      const int count = in.Pick(0, 90);
      std::vector<uint16_t> engine(count + 16), expected;
      for (uint16_t& p : engine) p = in.Pixel(is565);
      expected = engine;
      const uint32_t c = in.Pixel(is565), alpha = in.Weight();
      const int kind = trial % 3;
      // Steps of up to 40 levels a pixel and starts from -20 to 300 carry many runs outside 0 to
      // 255, so the handling of out-of-range intensities is compared too.
      const int32_t step = in.Pick(-(40 << 16), 40 << 16);
      const int32_t intensity = in.Pick(-(20 << 16), 300 << 16);
      // Fill and blend runs find their destination in the run state, but shade runs take it as an
      // argument, so both are pointed at the same pixel.
      auto run = [&](std::vector<uint16_t>& buffer, bool plain) {
        g_qRndrRun.dest = buffer.data() + 8;
        if (kind == 0) plain ? ref::FillRun(c, count) : qRndrFillRun(c, count);
        else if (kind == 1) plain ? ref::BlendRun(is565, c, alpha, count)
                                  : (is565 ? qRndrBlendRun565 : qRndrBlendRun555)(c, alpha, count);
        else if (plain) ref::ShadeRun(is565, table, buffer.data() + 8, count, intensity, step);
        else (is565 ? qRndrShadeRun565 : qRndrShadeRun555)(buffer.data() + 8, count, intensity, step);
      };
      run(engine, false);
      run(expected, true);
      ASSERT_EQ(engine, expected) << "kind " << kind << " count " << count << " alpha " << alpha;
    }
  }
}

// The rules at their edges, one routine at a time.
class RunEdges : public ::testing::TestWithParam<bool> {
 protected:
  // Sets up an 8 x 8 texture walked one texel per pixel along a row, hence the row shift of 17 (20
  // - 3) in the calls below. The run state is global and outlives a test, so these fields are set
  // afresh each time; alpha is left to the tests that use it.
  void SetUp() override {
    is565 = GetParam();
    target.Open(16, 4, is565);
    texels.assign(8 * 8, 0);
    RenderRunState& rs = g_qRndrRun;
    // Tests may refill texels in place but must not resize it, as the run state keeps this
    // pointer.
    rs.texels = texels.data();
    rs.colMask = 7;
    rs.rowMask = 7u << 20;
    rs.uStep = 1 << 20;
    rs.vStep = 0;
    rs.mask = nullptr;
    rs.dest = target.pixels.data();
  }
  bool is565 = false;
  Target target;
  std::vector<uint16_t> texels;
  const uint16_t grey = 0x4210;  // mid grey on both formats
};

TEST_P(RunEdges, KeyedRunOverTexelZeroLeavesTheTarget) {
  std::fill(target.pixels.begin(), target.pixels.end(), grey);
  qRndrKeyRun16(0, 0, 16, 17);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(target.At(x, 0), grey);
}

TEST_P(RunEdges, ConstantAlphaThresholdsDependOnTheFormat) {
  std::fill(texels.begin(), texels.end(), 0x001F);
  struct Case {
    uint32_t alpha;
    bool changes555, changes565;
  } cases[] = {{3, false, false}, {5, false, true}, {7, false, true}, {8, true, true}, {255, true, true}};
  for (const Case& c : cases) {
    std::fill(target.pixels.begin(), target.pixels.end(), grey);
    g_qRndrRun.alpha = c.alpha;
    // The slot holds a blending routine only while bit 2 of the GfxFlags counts as set, as it does
    // when no setting is registered. Otherwise it is the plain texture run, which ignores alpha.
    g_qRndrRoutines.alphaRun16(0, 0, 4, 17);
    EXPECT_EQ(target.At(0, 0) != grey, is565 ? c.changes565 : c.changes555) << c.alpha;
    // Of the weights above only 255 gets here: the texel must arrive unchanged, with no rounding
    // loss from the blend.
    if (c.alpha >= 252) {
      EXPECT_EQ(target.At(0, 0), 0x001F);
    }
  }
}

// The coordinate still moves two texels per pair, so texel values 3 and 5 never show up. The sixth
// pixel lies past the run and keeps its 0.
TEST_P(RunEdges, OddMaskRunTakesTheFirstPixelAloneThenPairs) {
  std::vector<uint8_t> mask(64, 255);
  for (int x = 0; x < 8; ++x) texels[x] = static_cast<uint16_t>(x + 1);
  g_qRndrRun.mask = mask.data();
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  g_qRndrRoutines.maskRun16(0, 0, 5, 17);
  // Pixel 0 alone, then pairs repeating texels 1 and 3.
  const uint16_t expected[] = {1, 2, 2, 4, 4, 0};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(target.At(x, 0), expected[x]) << x;
}

TEST_P(RunEdges, TextureCoordinatesWrapAround) {
  for (int i = 0; i < 64; ++i) texels[i] = static_cast<uint16_t>(i + 1);
  // u = 9 texels and v = -1 row: column 1 of row 7.
  qRndrTextureRun16(9 << 20, -(1 << 20), 1, 17);
  // The texel index is 57 and its value 58. Storing index plus one keeps 0, the target's starting
  // value, out of the texture, so an undrawn pixel cannot pass.
  EXPECT_EQ(target.At(0, 0), 7 * 8 + 1 + 1);
}

TEST_P(RunEdges, ShadeRunAtIntensityZeroAndFull) {
  float white[3] = {1, 1, 1};
  qRndrSetFogColor(white);
  qRndrUseFogColor();
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  g_qRndrRoutines.shadeRun(target.pixels.data(), 4, 0, 0);
  EXPECT_EQ(target.At(0, 0), 0);
  g_qRndrRoutines.shadeRun(target.pixels.data(), 4, 255 << 16, 0);
  // 31/32 of white: 30 of 31 in the 5-bit channels.
  const uint16_t expected = is565 ? static_cast<uint16_t>((30 << 11) | (61 << 5) | 30)
                                  : static_cast<uint16_t>((30 << 10) | (30 << 5) | 30);
  // Green has 6 bits on 565, and 63 * 31 / 32 truncates to 61.
  EXPECT_EQ(target.At(3, 0), expected);
  // One level past 255 gives the table's colour in full instead of 31/32 of it.
  g_qRndrRoutines.shadeRun(target.pixels.data(), 1, 256 << 16, 0);
  EXPECT_EQ(target.At(0, 0), qRndrCurrentColorTable()->pixel);
}

TEST_P(RunEdges, OpaqueAndKeyedRunsDrawNothingOutsideTheirRowShifts) {
  std::fill(texels.begin(), texels.end(), 0x1234);
  std::fill(target.pixels.begin(), target.pixels.end(), grey);
  // A shift of 18 means n = 2 and a shift of 9 means n = 11, one step outside the range of 17 to
  // 10 on either side.
  qRndrTextureRun16(0, 0, 4, 18);  // a 4-texel-wide image
  qRndrKeyRun16(0, 0, 4, 9);       // a 2048-texel-wide image
  EXPECT_EQ(target.At(0, 0), grey);
  g_qRndrRun.alpha = 255;
  // The 565 routine serves both formats here: at alpha 255 the texel is copied whole, so the
  // channel layout has no effect.
  qRndrAlphaRun16_565(0, 0, 4, 18);  // the blending routines take any shift
  EXPECT_EQ(target.At(0, 0), 0x1234);
}

// The parameter is is565, and the lambda turns it into a readable suffix for the test names.
INSTANTIATE_TEST_SUITE_P(Formats, RunEdges, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "565" : "555"; });

}  // namespace

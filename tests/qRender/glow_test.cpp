// Glow points: the list's cap and depth, the cull against the span buffer and
// the flare sources it collects, the pixel's distance fade, bounds and tint;
// and lens flares: the four textures, the squares along the line through the
// view centre, their cut at the view's edges with matching texture
// coordinates, and a flare picture compared with its stored reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "png_file.h"
#include "qModel.h"
#include "render_fixture.h"

namespace {

constexpr int kW = 64, kH = 48;

void SetView(float left, float top, float right, float bottom) {
  qRndrSetFlareView(left, top, right - 0.001f, bottom - 0.001f);
}

class GlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target.Open(kW, kH, true);
    qRndrSpanBufferReset();
    SetView(0, 0, kW, kH);
  }
  void TearDown() override {
    qRndrGlowClear();
    qRndrTerm();
  }
  void Add(float x, float y, float depth, uint32_t colour, const Model3DGlow* owner) {
    qVec3 p{x, y, depth};
    qRndrGlowAdd(&p, colour, owner);
  }
  // An opaque wall over columns 0..31 at inverse depth 0.5.
  void Wall() {
    const float v[12] = {0, 0, 0.5f, 32, 0, 0.5f, 32, kH, 0.5f, 0, kH, 0.5f};
    qRndrFillFlat(v, v, 4, 0x1234);
  }
  rtest::Target target;
};

TEST_F(GlowTest, AddScalesTheDepthAndIgnoresPointsBeyondTheCap) {
  g_qRndrState.depthScale = 2.0f;
  g_qRndrState.depthOffset = 0.25f;
  qVec3 p{3, 4, 0.5f};
  qRndrGlowAdd(&p, 0xABCD, nullptr);
  EXPECT_FLOAT_EQ(p.z, 1.25f) << "the caller's point carries the depth too";
  ASSERT_EQ(qRndrGlowCount(), 1);
  EXPECT_FLOAT_EQ(qRndrGlowPoints()[0].depth, 1.25f);
  EXPECT_EQ(qRndrGlowPoints()[0].colour, 0xABCDu);
  g_qRndrState = {1.0f, 0.0f, 1, 1};
  for (int i = 1; i < Q_RNDR_MAX_GLOW + 5; ++i) Add(1, 1, 0.5f, 0, nullptr);
  EXPECT_EQ(qRndrGlowCount(), Q_RNDR_MAX_GLOW);
  qRndrGlowScale(2.0f);
  EXPECT_FLOAT_EQ(qRndrGlowPoints()[0].x, 6.0f);
  EXPECT_FLOAT_EQ(qRndrGlowPoints()[0].y, 8.0f);
}

TEST_F(GlowTest, CullDropsHiddenPointsAndCollectsVisibleFlareOwners) {
  const Model3DGlow flare = {0, 0, 0, 1, 0, 100, 200};
  Wall();
  Add(5, 5, 0.9f, 1, nullptr);    // kept: stays before first
  Add(5, 5, 0.1f, 2, &flare);     // hidden behind the wall
  Add(40, 5, 0.1f, 3, &flare);    // beside it: a source
  Add(6, 6, 0.8f, 4, &flare);     // in front of it: a source
  Add(7, 7, 0.2f, 5, nullptr);    // hidden; moved into the first hole and tested again
  Add(50, 9, 0.0f, 6, &flare);    // depth 0: kept, no source
  qRndrGlowCull(1);
  ASSERT_EQ(qRndrGlowCount(), 4);
  std::vector<uint32_t> kept;
  for (int i = 0; i < qRndrGlowCount(); ++i) kept.push_back(qRndrGlowPoints()[i].colour);
  EXPECT_EQ(kept, (std::vector<uint32_t>{1, 6, 3, 4}));
  ASSERT_EQ(qRndrFlareSourceCount(), 2);
  EXPECT_EQ(qRndrFlareSource(0)->colour, 3u);
  EXPECT_EQ(qRndrFlareSource(1)->colour, 4u);
}

TEST_F(GlowTest, OnlyTheFirstSixtyFourPointsBecomeSources) {
  const Model3DGlow flare = {0, 0, 0, 1, 0, 100, 200};
  for (int i = 0; i < 70; ++i) Add(40, 5, 0.5f, static_cast<uint32_t>(i), &flare);
  EXPECT_EQ(qRndrFlareSources(60), 4) << "hardware: points 60..63";
  EXPECT_EQ(qRndrFlareSources(0), Q_RNDR_MAX_FLARES);
  float world[3];
  EXPECT_EQ(qRndrFlareSourcePoint(Q_RNDR_MAX_FLARES, world), 0);
  qRndrGlowCull(0);
  EXPECT_EQ(qRndrFlareSourceCount(), Q_RNDR_MAX_FLARES);
  EXPECT_EQ(qRndrGlowCount(), 70);
}

// Distance = 1 / depth; fade from 10 at rate 2 per unit, gone from 100 on.
TEST_F(GlowTest, PixelFadesWithDistanceAndStaysInsideTheTarget) {
  const Model3DGlow glow = {10.0f, 100.0f, 2.0f, 0, 0, 0, 0};
  const uint16_t colour = 0xFFFF, under = 0x0000;
  struct Case {
    float x, y, distance;
    const Model3DGlow* owner;
    bool drawn, full;
  } cases[] = {
      {1, 1, 5, &glow, true, true},      // nearer than the fade distance
      {2, 1, 11.5f, &glow, false, false},  // weight 3: below 4
      {3, 1, 60, &glow, true, false},    // weight 100: blended
      {4, 1, 99, &glow, true, false},    // weight 178: still blended
      {8, 1, 200, &glow, false, false},  // beyond the maximum
      {5, 1, 100, &glow, false, false},  // at the maximum distance
      {6, 1, 500, nullptr, true, true},  // no owner: always written
      {-1, 1, 5, nullptr, false, false},
      {kW, 1, 5, nullptr, false, false},
      {7, kH, 5, nullptr, false, false},
  };
  for (const Case& c : cases) {
    target.pixels.assign(target.pixels.size(), under);
    GlowPoint p{c.x, c.y, 1.0f / c.distance, colour, c.owner};
    qRndrGlowPixel(&p, 0, 1.0f);
    int changed = 0;
    for (uint16_t px : target.pixels) changed += px != under;
    if (!c.drawn) {
      EXPECT_EQ(changed, 0) << "distance " << c.distance << " x " << c.x;
      continue;
    }
    ASSERT_EQ(changed, 1) << "distance " << c.distance;
    const uint16_t got = target.At(static_cast<int>(c.x), static_cast<int>(c.y));
    if (c.full) EXPECT_EQ(got, colour) << c.distance;
    else EXPECT_TRUE(got != colour && got != under) << c.distance;
  }
  // Scale and row offset place the pixel.
  target.pixels.assign(target.pixels.size(), under);
  GlowPoint p{3.6f, 4.2f, 1.0f, colour, nullptr};
  qRndrGlowPixel(&p, 10, 2.0f);
  EXPECT_EQ(target.At(7, 18), colour);
}

TEST_F(GlowTest, DrawTintsLikeTheScreenThenEmptiesTheListAndCancelsTheTint) {
  qRndrSetEffectTarget(target.pixels.data(), kW, kH, kW * 2);
  qRndrSetTint(0xF800, nullptr, 1.0);
  Add(1, 1, 0.5f, 0x07E0, nullptr);
  qRndrGlowDraw(0, 1.0f);
  EXPECT_EQ(target.At(1, 1), 0xF800) << "a full tint gives the tint colour";
  EXPECT_EQ(qRndrGlowCount(), 0);
  EXPECT_FALSE(qRndrPendingTint()->pending);
  qRndrSetTint(0xF800, nullptr, 0.01);
  Add(2, 1, 0.5f, 0x07E0, nullptr);
  qRndrGlowDraw(0, 1.0f);
  EXPECT_EQ(target.At(2, 1), 0x07E0) << "weight 2 keeps the colour";
}

class FlareTest : public GlowTest {
 protected:
  void SetUp() override {
    GlowTest::SetUp();
    for (int i = 0; i < Q_RNDR_FLARE_TEXTURES; ++i) {
      textures[i].Make(4, 4, false, true);
      for (int k = 0; k < 256; ++k) textures[i].texels16[k] = static_cast<uint16_t>(0x0800 * (i + 1) + (k % 16));
    }
  }
  void SetAll() {
    for (int i = 0; i < Q_RNDR_FLARE_TEXTURES; ++i) qRndrSetFlareTexture(i, &textures[i].entry);
  }
  rtest::Texture textures[Q_RNDR_FLARE_TEXTURES];
  Model3DGlow flare = {0, 0, 0, 1, 0, 10, 20};
};

TEST_F(FlareTest, ThreeTexturesOfFourDrawNoFlare) {
  for (int i = 0; i < 3; ++i) qRndrSetFlareTexture(i, &textures[i].entry);
  EXPECT_FALSE(qRndrFlaresEnabled());
  Add(32, 24, 0.5f, 1, &flare);
  qRndrGlowCull(0);
  qRndrFlareDrawAll();
  EXPECT_EQ(qRndrTransparentCount(), 0);
  EXPECT_EQ(qRndrFlareSourceCount(), 0) << "the sources are forgotten all the same";
  qRndrSetFlareTexture(3, &textures[3].entry);
  EXPECT_TRUE(qRndrFlaresEnabled());
  qRndrSetFlareTexture(1, nullptr);
  EXPECT_FALSE(qRndrFlaresEnabled());
}

// Full size nearer than 10, fading out to 20; off-screen sources keep only
// the squares that land inside the view.
TEST_F(FlareTest, SquaresFollowTheSourceThroughTheViewCentre) {
  SetAll();
  struct Case {
    float x, y, distance;
    int squares;
  } cases[] = {{32, 24, 5, 4}, {32, 24, 25, 0}, {32, 24, 19.9f, 0}, {-100, 24, 5, 1}, {90, 24, 5, 2}, {60, 24, 15, 4}};
  for (const Case& c : cases) {
    qRndrFlushTransparent();
    qRndrGlowClear();
    Add(c.x, c.y, 1.0f / c.distance, 1, &flare);
    qRndrFlareSources(0);
    qRndrFlareDraw(0);
    EXPECT_EQ(qRndrTransparentCount(), c.squares) << c.x << " at distance " << c.distance;
  }
  qRndrFlushTransparent();
}

TEST_F(FlareTest, SquareCutAtTheViewEdgeShowsTheMatchingPartOfTheTexture) {
  textures[0].Make(4, 4, false, false);
  for (int k = 0; k < 256; ++k) textures[0].texels16[k] = static_cast<uint16_t>(k % 16);
  target.pixels.assign(target.pixels.size(), 0xFFFF);
  const RenderRect view{0, 0, kW, kH};
  // 16 x 16 pixels over a 16 x 16 texture, half of it left of the view.
  qRndrFlareSquare(0, 20, &textures[0].entry, 8, &view);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(target.At(x, 20), x + 8) << "column " << x;
  EXPECT_EQ(target.At(8, 20), 0xFFFF);
  target.pixels.assign(target.pixels.size(), 0xFFFF);
  qRndrFlareSquare(kW + 8.5f, 20, &textures[0].entry, 8, &view);  // wholly beyond: nothing
  qRndrFlareSquare(20, 20, &textures[0].entry, 0.9f, &view);      // below a pixel: nothing
  for (uint16_t p : target.pixels) ASSERT_EQ(p, 0xFFFF);
}

// A bright source up and to the right of the centre over a dark sky, with
// soft round flare textures.
TEST_F(FlareTest, FlarePictureMatchesItsReference) {
  for (int i = 0; i < Q_RNDR_FLARE_TEXTURES; ++i) {
    const uint16_t colours[] = {0xFFF0, 0xFC00, 0x87F0, 0x867F};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const float r = std::hypot(x - 7.5f, y - 7.5f) / 8.0f;
        const float a = i == 1 ? std::exp(-std::pow((r - 0.7f) / 0.15f, 2.0f)) : std::fmax(0.0f, 1.0f - r);
        textures[i].texels16[y * 16 + x] = colours[i];
        textures[i].mask[y * 16 + x] = static_cast<uint8_t>(a * 255);
      }
  }
  SetAll();
  target.pixels.assign(target.pixels.size(), 0x1086);
  Add(48, 10, 1.0f / 5, 0xFFFF, &flare);
  qRndrGlowCull(0);
  qRndrFlareDrawAll();
  qRndrFlushTransparent();
  qRndrGlowDraw(0, 1.0f);
  const rtest::RgbImage got = rtest::FromPixels(target.pixels, kW, kH, true);
  const std::string path = std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/flare_565.png";
  if (std::getenv("VXA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(rtest::PngWrite(path, got));
  }
  rtest::RgbImage stored;
  ASSERT_TRUE(rtest::PngRead(path, &stored)) << "missing reference image " << path;
  EXPECT_EQ(rtest::ToPixels(stored, true), target.pixels);
}

}  // namespace

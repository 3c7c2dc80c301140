// A small scene through the whole software pipeline, on a 565 and a 555
// target: one model of textured floors running into the fog, a textured wall,
// a flat-coloured block lit by a point light and a flat sign beyond the fog,
// seen through a camera. The picture is compared with the stored reference
// image of its format (scene_565.png, scene_555.png), and a few pixels with
// values worked out from the colour rules. DRAXIL_UPDATE_REFERENCE=1 in the
// environment writes the reference images instead.
#include <cstdlib>
#include <string>

#include "pipe_fixture.h"
#include "png_file.h"

using namespace ptest;

namespace {

// A 16 x 16 true-colour checker texture in the screen format.
struct Checker {
  ImageRecord image{};
  TextureDirEntry entry{};
  std::vector<uint16_t> texels;

  void Make(uint32_t a, uint32_t b) {
    texels.resize(256);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) texels[y * 16 + x] = static_cast<uint16_t>(((x >> 2) ^ (y >> 2)) & 1 ? a : b);
    image.width = image.height = 16;
    image.pixelCount = 256;
    image.rowStride = 16;
    image.flags = Q_IMG_16BIT;
    image.pixels = texels.data();
    image.mipScale = 1.0f;
    qRndrPrepareTexture(&image);
    entry.image = &image;
    entry.state = Q_TEX_LOADED;
  }
};

// The render module's blend of a pixel toward a colour by amount / 256.
uint32_t Blend(uint32_t p, uint32_t k, int amount, bool is565) {
  const uint32_t masks[3] = {is565 ? 0xF800u : 0x7C00u, is565 ? 0x07E0u : 0x03E0u, 0x001Fu};
  uint32_t out = 0;
  for (uint32_t m : masks) {
    const int32_t pc = static_cast<int32_t>(p & m), kc = static_cast<int32_t>(k & m);
    out |= static_cast<uint32_t>(pc + ((amount * (kc - pc)) >> 8)) & m;
  }
  return out;
}

uint8_t Byte(float c) { return static_cast<uint8_t>(0.5f + c * 255.0f); }

class SceneTest : public PipelineTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr uint16_t kBackground = 0x0842;
  const float kFog[3] = {0.6f, 0.7f, 0.8f};
  const float kLightColour[3] = {1.0f, 0.8f, 0.5f};

  void Build() {
    Start(0, GetParam(), kBackground);
    camera.Set(1.5707964f, 2.0f * std::atan(0.75f), 1.0f, 200.0f, {0, 0, 0}, 0.0f, window);
    dModSetFogEnabled(1);
    dModSetFogNear(6.0f);
    dModSetFogFar(40.0f);
    dModSetFogColor(kFog[0], kFog[1], kFog[2]);
    dModApplyFogColor();

    light = dwLight{};
    light.enabled = 1;
    light.ranged = 0;  // full strength over the whole model
    light.ambient = 0.35f;
    light.pointSource = 1;
    for (int k = 0; k < 3; ++k) light.color[k] = kLightColour[k];
    light.viewPosition = {1, 0, 3};
    lightNode.flags = dwFlag::active;
    dwNode* nodes[1] = {&lightNode};
    dwLight* lights[1] = {&light};
    dModLightsBuild(nodes, lights, 1);

    ground.Make(qVidPackRGB(90, 140, 60), qVidPackRGB(60, 100, 40));
    wall.Make(qVidPackRGB(200, 60, 50), qVidPackRGB(230, 220, 200));
    model = dModModelNew();  // lit and fogged
    Material* groundMat = Textured(&ground);
    // The near floor lies wholly nearer than the fog and is lit; the far one
    // runs from the fog's near edge to beyond its far one.
    const float nearTiles[8] = {0, 0, 2, 0, 2, 1, 0, 1};
    const float farTiles[8] = {0, 0, 4, 0, 4, 8, 0, 8};
    ASSERT_EQ(Poly(model, groundMat, {{-3, -1, -2}, {3, -1, -2}, {3, -1, -5}, {-3, -1, -5}}, 0, 0, nearTiles), 0);
    ASSERT_EQ(Poly(model, groundMat, {{-12, -1, -5}, {12, -1, -5}, {12, -1, -60}, {-12, -1, -60}}, 0, 0, farTiles),
              0);
    const float wallTiles[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    ASSERT_EQ(Poly(model, Textured(&wall), {{-2.5f, -1, -4.5f}, {-0.5f, -1, -4.5f}, {-0.5f, 1, -4.5f}, {-2.5f, 1, -4.5f}},
                   0, 0, wallTiles),
              0);
    block = Flat(40, 90, 200);
    ASSERT_EQ(Poly(model, block, {{0.5f, -0.5f, -4}, {1.5f, -0.5f, -4}, {1.5f, 0.5f, -4}, {0.5f, 0.5f, -4}}), 0);
    sign = Flat(220, 40, 40);
    ASSERT_EQ(Poly(model, sign, {{10, 10, -60}, {20, 10, -60}, {20, 16, -60}, {10, 16, -60}}), 0);
    Finish(model);
  }

  Material* Textured(Checker* c) {
    Material t{};
    dModMaterialDefaults(&t);
    t.flags |= MATL_TEXTURED;
    t.texture = &c->entry;
    return dModMaterialFindOrAdd(&t);
  }

  Checker ground, wall;
  dwLight light{};
  dwNode lightNode{};
  Model3D* model = nullptr;
  Material* block = nullptr;
  Material* sign = nullptr;
};

TEST_P(SceneTest, LitFoggedTexturedModelMatchesTheReference) {
  const bool is565 = GetParam();
  Build();
  Draw(model, CLIP_ALL);
  qRndrFlushTransparent();
  qRndrFlushOverwrite();

  // Worked out from the rules: the block takes the light's colour table by
  // trunc(0.35 x 254); the sign, wholly beyond fog far, the fog colour by 254.
  const uint32_t lightPixel = qVidPackRGB(Byte(kLightColour[0]), Byte(kLightColour[1]), Byte(kLightColour[2]));
  const uint32_t fogPixel = qVidPackRGB(Byte(kFog[0]), Byte(kFog[1]), Byte(kFog[2]));
  EXPECT_EQ(At(2, 2), kBackground);
  EXPECT_EQ(At(40, 24), Blend(block->screenColor, lightPixel, 88, is565));
  EXPECT_EQ(At(40, 17), Blend(sign->screenColor, fogPixel, 254, is565));

  const std::string reference = std::string(DRAXIL_TEST_SOURCE_DIR) + (is565 ? "/scene_565.png" : "/scene_555.png");
  if (std::getenv("DRAXIL_UPDATE_REFERENCE")) {
    ASSERT_TRUE(rtest::PngWrite(reference, rtest::FromPixels(pixels, kWidth, kHeight, is565)));
  }
  rtest::RgbImage stored;
  ASSERT_TRUE(rtest::PngRead(reference, &stored)) << reference;
  ASSERT_EQ(stored.width, kWidth);
  ASSERT_EQ(stored.height, kHeight);
  const std::vector<uint16_t> want = rtest::ToPixels(stored, is565);
  int differing = 0;
  for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != want[i];
  EXPECT_EQ(differing, 0);

  // A reference of a blank picture would hide a fault.
  int background = 0;
  for (uint16_t p : pixels) background += p == kBackground;
  EXPECT_GT(background, kWidth * kHeight / 4);
  EXPECT_LT(background, kWidth * kHeight * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Formats, SceneTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "565" : "555"; });

}  // namespace

// A small scene through the whole software path (span buffer, fillers, run
// routines, both queues) compared pixel for pixel with stored reference
// images, on a 555 and a 565 target. With VXA_UPDATE_REFERENCE set the test
// writes the images instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "png_file.h"
#include "qMath.h"
#include "render_fixture.h"

namespace {

using rtest::Target;
using rtest::Texture;

constexpr int kWidth = 128, kHeight = 96;

uint16_t Pack(bool is565, int r, int g, int b) {
  return is565 ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
               : static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

struct Scene {
  bool is565;
  Target target;
  Texture checker, palettedTex, decal, glass;

  explicit Scene(bool format) : is565(format) {
    target.Open(kWidth, kHeight, is565);
    qProjSet(0, 0, kWidth / 2, kHeight / 2, 1.0f, 1.0f, 1.0f, 1000.0f);
    // A 32 x 32 checker with a red and a yellow stripe.
    checker.Make(5, 5, false, false);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        bool dark = ((x >> 3) ^ (y >> 3)) & 1;
        uint16_t c = dark ? Pack(is565, 40, 90, 40) : Pack(is565, 170, 200, 150);
        if (x == 2) c = Pack(is565, 220, 30, 30);
        if (y == 5) c = Pack(is565, 230, 220, 40);
        checker.texels16[y * 32 + x] = c;
      }
    // A 16 x 16 paletted gradient with one shade set of 32 levels toward black.
    palettedTex.Make(4, 4, true, false, 1);
    for (int i = 0; i < 256; ++i) palettedTex.palette[i] = Pack(is565, i, 255 - i, (i * 7) & 255);
    for (int level = 0; level < 32; ++level)
      for (int i = 0; i < 256; ++i)
        palettedTex.palette[(1 + level) * 256 + i] =
            Pack(is565, i * level / 31, (255 - i) * level / 31, ((i * 7) & 255) * level / 31);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) palettedTex.texels8[y * 16 + x] = static_cast<uint8_t>(x * 16 + y);
    // A decal: a disc with a soft edge in its mask plane.
    decal.Make(4, 4, false, true);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const float d = std::hypot(x - 7.5f, y - 7.5f);
        decal.texels16[y * 16 + x] = Pack(is565, 250, 120 + x * 8, 20);
        decal.mask[y * 16 + x] = static_cast<uint8_t>(d < 5 ? 255 : (d < 8 ? (8 - d) / 3 * 255 : 0));
      }
    // A keyed texture without a mask plane: texel 0 is transparent.
    glass.Make(3, 3, false, false);
    glass.image.flags |= Q_IMG_TRANSPARENT;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) glass.texels16[y * 8 + x] = ((x + y) & 1) ? Pack(is565, 60, 160, 255) : 0;
  }

  // Camera-space quad projected; submitted textured with its camera triangle.
  void Quad(const qVec3 (&cam)[4], const float (&uv)[6], Texture& tex, float opacity) {
    qVec3 s[4];
    qProjPointsSW(cam, s, 4);
    float v[12], tri[9];
    for (int i = 0; i < 4; ++i) {
      v[i * 3] = s[i].x;
      v[i * 3 + 1] = s[i].y;
      v[i * 3 + 2] = s[i].z;
    }
    for (int i = 0; i < 3; ++i) {
      tri[i * 3] = cam[i].x;
      tri[i * 3 + 1] = cam[i].y;
      tri[i * 3 + 2] = cam[i].z;
    }
    qRndrSubmitTextured(v, tri, v, uv, 4, &tex.entry, opacity, 0);
  }

  void Render() {
    float fog[3] = {0.85f, 0.75f, 0.35f};
    qRndrSetFogColor(fog);
    qRndrUseFogColor();
    qRndrSetShade(nullptr, 0);
    qRndrSetFogShade(nullptr);
    qRndrSpanBufferReset();
    // Sky and ground, far away.
    const float sky[] = {0, 0, 0.01f, 128, 0, 0.01f, 128, 60, 0.01f, 0, 60, 0.01f};
    qRndrSubmitFlat(sky, sky, Pack(is565, 60, 90, 160), 255, 4, 0);
    const float ground[] = {0, 60, 0.01f, 128, 60, 0.01f, 128, 96, 0.01f, 0, 96, 0.01f};
    qRndrSubmitFlat(ground, ground, Pack(is565, 90, 70, 40), 255, 4, 0);
    // A tiled floor in perspective.
    const qVec3 floor[4] = {{-3, 1, 2}, {3, 1, 2}, {3, 1, 14}, {-3, 1, 14}};
    const float floorUv[6] = {0, 0, 3, 0, 3, 7};
    Quad(floor, floorUv, checker, 1.0f);
    // A paletted wall, slanted.
    const qVec3 wall[4] = {{-2.5f, -1.2f, 5}, {-0.5f, -1.2f, 7}, {-0.5f, 0.9f, 7}, {-2.5f, 0.9f, 5}};
    const float wallUv[6] = {0, 0, 1, 0, 1, 1};
    Quad(wall, wallUv, palettedTex, 1.0f);
    // Through the palette's shade set (set 0, filled above): one level for a
    // whole polygon, and per-vertex levels from the fog shade.
    const PaletteShade dark = {{0, 0, 0}, {1, 1, 1}, 0.0f, 1.0f};
    qRndrSetShade(&dark, 128.0f);
    const float tile[] = {6, 4, 0.2f, 30, 4, 0.2f, 30, 24, 0.2f, 6, 24, 0.2f};
    const float tileUv[6] = {0, 0, 1, 0, 1, 1};
    qRndrSubmitTextured(tile, nullptr, tile, tileUv, 4, &palettedTex.entry, 1.0f, 0);
    qRndrSetShade(nullptr, 0);
    qRndrSetFogShade(&dark);
    const float strip[] = {34, 2, 0.2f, 70, 2, 0.2f, 70, 16, 0.2f, 34, 16, 0.2f};
    const float stripLight[4] = {0, 255, 255, 0};
    qRndrSubmitTexturedShaded(strip, nullptr, strip, tileUv, stripLight, 0.0f, 4, &palettedTex.entry, 1, 0);
    qRndrSetFogShade(nullptr);
    // A 16-bit texture shaded toward the fog colour per vertex.
    const float pent[] = {96, 8, 0.3f, 120, 20, 0.3f, 112, 44, 0.3f, 84, 46, 0.3f, 76, 22, 0.3f};
    const float pentUv[6] = {0, 0, 1, 0, 1, 1};
    const float light[5] = {0, 255, 120, 60, 200};
    qRndrSubmitTexturedShaded(pent, nullptr, pent, pentUv, light, 0.0f, 5, &checker.entry, 1, 0);
    // A decal with a soft mask, and one at partial opacity.
    const float decalUv[6] = {0, 0, 1, 0, 1, 1};
    const float d1[] = {50, 20, 0.5f, 82, 20, 0.5f, 82, 52, 0.5f, 50, 52, 0.5f};
    qRndrSubmitTextured(d1, nullptr, d1, decalUv, 4, &decal.entry, 1.0f, 0);
    const float d2[] = {64, 44, 0.6f, 90, 44, 0.6f, 90, 70, 0.6f, 64, 70, 0.6f};
    qRndrSubmitTextured(d2, nullptr, d2, decalUv, 4, &decal.entry, 0.6f, 0);
    // A keyed pane and a translucent textured pane.
    const float pane[] = {8, 30, 0.45f, 40, 34, 0.45f, 36, 62, 0.45f, 4, 58, 0.45f};
    qRndrSubmitTextured(pane, nullptr, pane, decalUv, 4, &glass.entry, 1.0f, 0);
    const float veil[] = {20, 66, 0.7f, 60, 62, 0.7f, 64, 90, 0.7f, 24, 92, 0.7f};
    qRndrSubmitTextured(veil, nullptr, veil, decalUv, 4, &checker.entry, 0.5f, 0);
    // A translucent flat triangle and an overwrite polygon behind everything.
    const float tri[] = {70, 60, 0.8f, 120, 70, 0.8f, 90, 94, 0.8f};
    qRndrSubmitFlat(tri, tri, Pack(is565, 255, 255, 255), 100, 3, 0);
    const float badge[] = {100, 74, 0.001f, 124, 74, 0.001f, 124, 92, 0.001f, 100, 92, 0.001f};
    qRndrSubmitFlat(badge, badge, Pack(is565, 200, 0, 200), 255, 4, 1);
    qRndrFlushTransparent();
    qRndrFlushOverwrite();
  }
};

void CompareWithReference(bool is565) {
  Scene scene(is565);
  scene.Render();
  const std::string path =
      std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/scene_" + (is565 ? "565" : "555") + ".png";
  const rtest::RgbImage rendered = rtest::FromPixels(scene.target.pixels, kWidth, kHeight, is565);
  if (std::getenv("VXA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(rtest::PngWrite(path, rendered)) << path;
    return;
  }
  rtest::RgbImage stored;
  ASSERT_TRUE(rtest::PngRead(path, &stored)) << "missing reference image " << path;
  ASSERT_EQ(stored.width, kWidth);
  ASSERT_EQ(stored.height, kHeight);
  const std::vector<uint16_t> expected = rtest::ToPixels(stored, is565);
  int differing = 0, firstX = -1, firstY = -1;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    if (expected[i] == scene.target.pixels[i]) continue;
    if (differing++ == 0) {
      firstX = i % kWidth;
      firstY = i / kWidth;
    }
  }
  std::string actual;
  if (differing) {
    actual = ::testing::TempDir() + "scene_" + (is565 ? "565" : "555") + "_actual.png";
    rtest::PngWrite(actual, rendered);
  }
  EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY
                          << "; the rendered image is " << actual;
}

TEST(SceneReference, Format555) { CompareWithReference(false); }
TEST(SceneReference, Format565) { CompareWithReference(true); }

}  // namespace

// A textured scene drawn through the software fillers: a model built polygon
// by polygon with the demo textures (an opaque shared-palette runway, a masked
// own-palette fence and a masked true-colour tree) loaded from the run folder's
// texture archive, projected by hand into an off-screen 565 target, and
// compared with the stored reference picture render_reference.png. With
// DRAXIL_UPDATE_REFERENCE=1 in the environment the test writes the picture.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "qRender.h"

using namespace modtest;

namespace {

const int kWidth = 96, kHeight = 64;
const char kReference[] = DRAXIL_TEST_SOURCE_DIR "/render_reference.png";

class RenderTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    qRndrInit();
    qImgTextureFreeAll();
    qImgAddTexturePath(DRAXIL_RUN_DIR "/qbd");
    qImgTextureDirReset(1);
    target.assign(kWidth * kHeight, 0x18C3);  // a dark grey background
    const RenderRect rect{0, 0, kWidth, kHeight};
    qRndrSetTarget(target.data(), &rect, 16, kWidth * 2);
    qRndrSelectRoutines();
    ASSERT_EQ(qRndrSpanBufferAlloc(kHeight), 0);
    qRndrSpanBufferReset();
  }
  void TearDown() override {
    qRndrTerm();
    ModelTest::TearDown();
  }

  // Camera space: x right, y up, z forward; the screen has y down.
  static void Project(const qVec3& p, float* out) {
    const float f = 60.0f;
    out[0] = kWidth * 0.5f + f * p.x / p.z;
    out[1] = kHeight * 0.5f - f * p.y / p.z;
    out[2] = 1.0f / p.z;
  }

  void Draw(const Model3D* m, bool masked) {
    for (int i = 0; i < m->polygonCount; ++i) {
      const Model3DPolygon& poly = m->polygons[i];
      TextureDirEntry* texture = poly.material->texture;
      const bool hasMask = qImgTextureMip(texture, 0)->mask != nullptr;
      if (hasMask != masked) continue;
      const int n = static_cast<int>(poly.info & M3D_POLY_COUNT_MASK);
      std::vector<float> v(3 * n);
      for (int k = 0; k < n; ++k) Project(m->vertices[poly.vertices[k]], &v[3 * k]);
      if (masked)
        qRndrFillMasked(texture, v.data(), v.data(), poly.uvs, n, -1);
      else
        qRndrFillTextured(texture, v.data(), nullptr, v.data(), poly.uvs, n, -1);
    }
  }

  void Quad(Model3D* m, const char* texture, std::vector<qVec3> corners, std::vector<float> uv) {
    Material t{};
    dModMaterialDefaults(&t);
    t.flags |= MATL_TEXTURED;
    t.texture = qImgTextureAdd(texture);
    ASSERT_EQ(dModPolygonAdd(m, 4, corners.data(), uv.data(), 0, nullptr, nullptr,
                             dModMaterialFindOrAdd(&t), 0, 0, nullptr),
              0);
  }

  std::vector<uint16_t> target;
};

bool ReadReference(std::vector<uint16_t>* pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, kReference)) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (image.width != kWidth || image.height != kHeight ||
      !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
    return false;
  pixels->resize(kWidth * kHeight);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = static_cast<uint16_t>(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) |
                                         (rgb[3 * i + 2] >> 3));
  return true;
}

void WriteReference(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> rgb;
  for (uint16_t p : pixels)
    rgb.insert(rgb.end(), {uint8_t((p >> 11) << 3), uint8_t(((p >> 5) & 63) << 2), uint8_t((p & 31) << 3)});
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, kReference, 0, rgb.data(), 0, nullptr));
}

TEST_F(RenderTest, TexturedMaskedModelMatchesTheReference) {
  Model3D* m = dModModelNew();
  // The runway: a ground quad from z = 2 to z = 10, its texture repeated along it.
  Quad(m, "runway", {{-1.5f, -1, 2}, {1.5f, -1, 2}, {1.5f, -1, 10}, {-1.5f, -1, 10}},
       {0, 0, 1, 0, 1, 3, 0, 3});
  // A fence across it and a tree beside it, both standing up.
  Quad(m, "fence", {{-1.2f, -1, 4}, {1.2f, -1, 4}, {1.2f, 0.2f, 4}, {-1.2f, 0.2f, 4}},
       {0, 1, 2, 1, 2, 0, 0, 0});
  Quad(m, "tree", {{0.6f, -1, 3}, {1.6f, -1, 3}, {1.6f, 0.5f, 3}, {0.6f, 0.5f, 3}},
       {0, 1, 1, 1, 1, 0, 0, 0});
  qImgTextureLoadAll();
  for (const char* name : {"runway", "fence", "tree"}) {
    TextureDirEntry* e = qImgTextureFind(name);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->image, qImgDefaultImage()) << name << ": is the demo data built?";
  }
  Draw(m, false);
  Draw(m, true);

  if (std::getenv("DRAXIL_UPDATE_REFERENCE")) WriteReference(target);
  std::vector<uint16_t> reference;
  ASSERT_TRUE(ReadReference(&reference)) << kReference;
  int differing = 0;
  for (size_t i = 0; i < target.size(); ++i) differing += target[i] != reference[i];
  EXPECT_EQ(differing, 0);

  // A reference written from a blank or a full target would hide a fault.
  int background = 0;
  for (uint16_t p : target) background += p == 0x18C3;
  EXPECT_GT(background, kWidth * kHeight / 4);
  EXPECT_LT(background, kWidth * kHeight * 3 / 4);
}

}  // namespace

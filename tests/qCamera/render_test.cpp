// A tiny world through the whole software path: the camera render, the tiler,
// the per-node pipeline and the span buffer, checked on a few pixels of an
// off-screen 565 target; its lights culled by the wall and its view tinted by
// the effects overlay.
#include "camera_fixture.h"

#include <cstdlib>

#include "qTwoD.h"

namespace {
using namespace camtest;

class TinyWorld : public CameraTest {
protected:
  bool RecordDrawing() const override { return false; }

  static Material* Colour(uint8_t r, uint8_t g, uint8_t b) {
    Material t{};
    dModMaterialDefaults(&t);
    t.red = r, t.green = g, t.blue = b;
    t.screenColor = static_cast<uint16_t>(qVidPackRGB(r, g, b));
    return dModMaterialFindOrAdd(&t);
  }
  static dwNode* Quad(const char* name, const qVec3 (&v)[4], Material* m) {
    Model3D* model = dModModelNew();
    dModPolygonAdd(model, 4, v, nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr);
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwNodeSetModel(n, model);
    return n;
  }
  uint16_t At(int x, int y) const { return pixels[y * kWidth + x]; }
  // A node of single-position lights in the given colour.
  static dwNode* Lights(std::initializer_list<qVec3> where, uint16_t colour) {
    Model3D* model = dModModelNew();
    model->lightCount = static_cast<int32_t>(where.size());
    model->lights = static_cast<Model3DPointLight*>(std::calloc(where.size(), sizeof(Model3DPointLight)));
    int i = 0;
    for (const qVec3& p : where) {
      Model3DPointLight& l = model->lights[i++];
      l.count = 1;
      l.positions = static_cast<qVec3*>(std::malloc(sizeof(qVec3)));
      l.positions[0] = p;
      l.packedColor = colour;
      l.glow = Model3DGlow{0, 0, 0, 1, 0, 100, 200};
    }
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, "lights");
    dwNodeSetModel(n, model);
    return n;
  }
  dwNode* WallWorld(std::vector<dwNode*> extra) {
    dwNode* world = dwWorldNew();
    dwWorldSetOrigin(world, -100, 100);
    dwWorldSetExtents(world, 200, -200);
    dwWorldSetPartition(world, 100, -100);
    const qVec3 wall[4] = {{-5, 0, 0}, {5, 0, 0}, {5, 10, 0}, {-5, 10, 0}};
    extra.push_back(Quad("wall", wall, Colour(0, 0, 255)));
    dwNodeUpdateQueued();
    for (dwNode* n : extra) dwWorldAddChild(world, n);
    dwNodeUpdateQueued();
    return world;
  }
};

TEST_F(TinyWorld, AWallStandsOnTheGroundBeforeAnEmptySky) {
  dwNode* world = dwWorldNew();
  dwWorldSetOrigin(world, -100, 100);
  dwWorldSetExtents(world, 200, -200);
  dwWorldSetPartition(world, 100, -100);
  Material* red = Colour(255, 0, 0);
  Material* blue = Colour(0, 0, 255);
  std::vector<dwNode*> nodes;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      const float x = -100.0f + column * 100.0f, z = 100.0f - row * 100.0f;
      const qVec3 ground[4] = {{x, 0, z}, {x + 100, 0, z}, {x + 100, 0, z - 100}, {x, 0, z - 100}};
      nodes.push_back(Quad("ground", ground, red));
    }
  const qVec3 wall[4] = {{-5, 0, 0}, {5, 0, 0}, {5, 10, 0}, {-5, 10, 0}};
  nodes.push_back(Quad("wall", wall, blue));
  dwNodeUpdateQueued();
  for (dwNode* n : nodes) dwWorldAddChild(world, n);
  dwNodeUpdateQueued();
  ASSERT_EQ(nodes.back()->cellColumn, 1) << "the wall sits in a cell within the tolerance";

  dwNode* camera = Camera(world, 0, 5, 20, 0, 500, kPi / 2, 2 * std::atan(0.75f));
  ASSERT_EQ(dwCameraRenderSoftware(camera, 0), DW_OK);
  EXPECT_EQ(At(80, 60), 0x001F) << "the wall in the middle";
  EXPECT_EQ(At(62, 42), 0x001F) << "near its top left corner";
  EXPECT_EQ(At(80, 75), 0x001F) << "the wall hides the ground behind it";
  EXPECT_EQ(At(80, 110), 0xF800) << "the ground in front of the wall";
  EXPECT_EQ(At(20, 90), 0xF800);
  EXPECT_EQ(At(57, 50), 0) << "left of the wall, above the horizon";
  EXPECT_EQ(At(80, 10), 0) << "nothing draws the sky";

  // Turned half round, the camera sees only ground.
  std::fill(pixels.begin(), pixels.end(), 0);
  dwCameraSetRotate(camera, 0, kPi, 0);
  dwCameraRenderSoftware(camera, 0);
  EXPECT_EQ(At(80, 60), 0) << "the horizon row stays empty";
  EXPECT_EQ(At(80, 110), 0xF800);
  int blues = 0;
  for (uint16_t p : pixels) blues += p == 0x001F;
  EXPECT_EQ(blues, 0) << "the wall is behind";
}

// The light behind the wall is dropped by the span buffer before the frame
// draws the glow points; the one beside it stays and is drawn; a tint asked
// of the effects overlay covers the view at the end of the render.
TEST_F(TinyWorld, LightsBehindTheWallAreCulledAndTheOverlayTintCoversTheView) {
  dwNode* world = WallWorld({Lights({{0, 5, -10}, {12, 5, 0}}, 0x07E0)});
  dwNode* camera = Camera(world, 0, 5, 20, 0, 500, kPi / 2, 2 * std::atan(0.75f));
  qRndrGlowClear();
  ASSERT_EQ(dwCameraRenderSoftware(camera, 0), DW_OK);
  ASSERT_EQ(qRndrGlowCount(), 1);
  EXPECT_GT(qRndrGlowPoints()[0].x, 100.0f) << "the light right of the wall";
  EXPECT_EQ(qRndrFlareSourceCount(), 0) << "the render draws its flares and forgets the sources";
  const int x = static_cast<int>(qRndrGlowPoints()[0].x), y = static_cast<int>(qRndrGlowPoints()[0].y);
  qRndrGlowDraw(0, 1.0f);
  EXPECT_EQ(At(x, y), 0x07E0);
  EXPECT_EQ(qRndrGlowCount(), 0);

  RenderRect view{0, 0, kWidth, kHeight};
  q2DOverlaySetTarget(0, &view);
  q2DOverlaySetBuffer(pixels.data(), kWidth, kHeight, kWidth * 2);
  q2DOverlayTint(0xFFFF, 1.0);
  ASSERT_EQ(dwCameraRenderSoftware(camera, 1), DW_OK);
  for (uint16_t p : pixels) ASSERT_EQ(p, 0xFFFF) << "a full white-out";
  q2DOverlaySetTarget(0, nullptr);
  q2DOverlaySetBuffer(nullptr, 0, 0, 0);
  qRndrGlowDraw(0, 1.0f);
  EXPECT_FALSE(qRndrPendingTint()->pending) << "the frame's glow drawing ends the tint";
}

}  // namespace

// The per-node pipeline through both paths: what reaches the software queues
// (seen through a translucent material, which waits in the transparent queue)
// and what reaches the video driver's polygon slots (recorded by stand-ins):
// the back-face decision, the clipper choice, the small-polygon test, point
// lights, alpha and depth bias, points models and the refusals.
#include <cstdlib>
#include <cstring>

#include "pipe_fixture.h"

using namespace ptest;

namespace {

class DrawTest : public PipelineTest {
 protected:
  void Begin(int hardware) {
    Start(hardware);
    LookDownZ(1.0f, 1000.0f);
  }
  // Polygons that reached the path in use so far.
  static int Submitted() {
    return qVidHardware() ? static_cast<int>(Polys().size()) : qRndrTransparentCount() + qRndrOverwriteCount();
  }
  // A white sun shining along the view (ambient 0.25, diffuse 0.5), the only
  // light; kept in the fixture since the pipeline reads it while drawing.
  void SunFromCamera() {
    m_sun.enabled = m_sun.ranged = 1;
    m_sun.directedSource = 1;
    m_sun.ambient = 0.25f;
    m_sun.diffuse = 0.5f;
    m_sun.color[0] = m_sun.color[1] = m_sun.color[2] = 1.0f;
    m_sun.viewDirection = {0, 0, -1};
    m_sunNode.flags = dwFlag::active;
    dwNode* nodes[1] = {&m_sunNode};
    dwLight* lights[1] = {&m_sun};
    dModLightsBuild(nodes, lights, 1);
  }
  static void NewFrame() {
    Polys().clear();
    Points().clear();
    Glows().clear();
    qRndrFlushTransparent();
    qRndrFlushOverwrite();
    qRndrSpanBufferReset();
  }

 private:
  dwLight m_sun{};
  dwNode m_sunNode{};
};

struct FaceCase {
  const char* name;
  std::vector<qVec3> vertices;
  int showBack;
  float tolerance;
  bool drawn;
};

// Seen from the camera at the origin looking down -Z.
const FaceCase kFaces[] = {
    {"front face", {{-1, -1, -10}, {1, -1, -10}, {1, 1, -10}, {-1, 1, -10}}, 0, 0.005f, true},
    {"back face", {{1, -1, -10}, {-1, -1, -10}, {-1, 1, -10}, {1, 1, -10}}, 0, 0.005f, false},
    {"back face shown", {{1, -1, -10}, {-1, -1, -10}, {-1, 1, -10}, {1, 1, -10}}, 1, 0.005f, true},
    {"edge-on, shown", {{0, -1, -5}, {0, -1, -15}, {0, 1, -15}, {0, 1, -5}}, 1, 0.005f, false},
    // The tolerance applies to the unnormalised product: here d = -40.
    {"front face within a wide tolerance", {{-1, -1, -10}, {1, -1, -10}, {1, 1, -10}, {-1, 1, -10}}, 1, 40.0f,
     false},
    {"front face just outside the tolerance", {{-1, -1, -10}, {1, -1, -10}, {1, 1, -10}, {-1, 1, -10}}, 1,
     39.0f, true},
};

TEST_F(DrawTest, BackFaceDecisionInBothPaths) {
  for (int hw : {0, 1}) {
    for (const FaceCase& c : kFaces) {
      Begin(hw);
      dModSetBFETolerance(c.tolerance);
      Model3D* m = dModModelNew();
      ASSERT_EQ(Poly(m, Flat(200, 100, 50, 128), c.vertices, 0, c.showBack), 0) << c.name;
      Finish(m);
      Draw(m, 0);
      EXPECT_EQ(Submitted(), c.drawn ? 1 : 0) << c.name << (hw ? " (hardware)" : " (software)");
    }
  }
}

// A shown back face is lit with its normal turned to the viewer: under a sun
// shining from the camera it takes the same shade as the front face.
TEST_F(DrawTest, AShownBackFaceIsLitWithItsNormalNegated) {
  Begin(1);
  SunFromCamera();
  Model3D* m = dModModelNew();
  ASSERT_EQ(Poly(m, Flat(200, 100, 50), kFaces[0].vertices), 0);
  ASSERT_EQ(Poly(m, Flat(200, 100, 50), kFaces[2].vertices, 0, 1), 0);
  Finish(m);
  Draw(m, 0);
  ASSERT_EQ(Polys().size(), 2u);
  for (const DriverPoly& p : Polys()) {
    EXPECT_EQ(p.slot, 1);
    ASSERT_FALSE(p.shades.empty());
    EXPECT_FLOAT_EQ(p.shades[0], 0.25f);  // darkness 1 - (0.25 + 1 x 0.5)
  }
}

TEST_F(DrawTest, ClipFlagsZeroNeverClip) {
  Begin(1);
  Model3D* m = dModModelNew();
  // Wider than the view on both sides, and reaching nearer than the near plane.
  ASSERT_EQ(Poly(m, Flat(10, 20, 30), {{-30, -1, -0.5f}, {30, -1, -0.5f}, {30, -1, -10}, {-30, -1, -10}}), 0);
  Finish(m);
  Draw(m, 0);
  ASSERT_EQ(Polys().size(), 1u);
  const DriverPoly& p = Polys()[0];
  EXPECT_EQ(p.points.size(), 4u);
  float minX = 1e9f, maxW = 0;
  for (const qVec3& v : p.points) {
    minX = std::min(minX, v.x);
    maxW = std::max(maxW, v.z);
  }
  EXPECT_LT(minX, 0.0f);
  EXPECT_FLOAT_EQ(maxW, 2.0f);  // near / 0.5

  NewFrame();
  Draw(m, CLIP_NEAR);
  ASSERT_EQ(Polys().size(), 1u);
  ASSERT_EQ(Polys()[0].points.size(), 4u);
  int onNear = 0;
  for (const qVec3& v : Polys()[0].points) {
    EXPECT_LE(v.z, 1.0f);
    onNear += v.z == 1.0f;  // w = near / depth: exactly 1 on the near plane
  }
  EXPECT_EQ(onNear, 2);

  NewFrame();
  Draw(m, CLIP_NEAR | CLIP_LEFT | CLIP_RIGHT);
  ASSERT_EQ(Polys().size(), 1u);
  for (const qVec3& v : Polys()[0].points) {
    EXPECT_GE(v.x, 0.0f);
    EXPECT_LE(v.x, kWidth + 0.001f);
  }
}

TEST_F(DrawTest, AWhollyFarPolygonIsRejectedOnlyWhenFarIsAskedFor) {
  Begin(1);
  Model3D* m = dModModelNew();
  ASSERT_EQ(Poly(m, Flat(10, 20, 30), {{-900, -900, -1500}, {900, -900, -1500}, {900, 900, -1500}, {-900, 900, -1500}}), 0);
  Finish(m);
  Draw(m, CLIP_FAR);
  EXPECT_EQ(Polys().size(), 0u);
  Draw(m, CLIP_NEAR);
  EXPECT_EQ(Polys().size(), 1u);
}

TEST_F(DrawTest, PolygonsUnderTwoPixelsAreSkippedInSoftwareOnly) {
  // At depth 10 a unit is 3.2 pixels: legs of 0.3 give about half a square pixel.
  const std::vector<qVec3> tiny = {{0, 0, -10}, {0.3f, 0, -10}, {0, 0.3f, -10}};
  const std::vector<qVec3> small = {{0, 0, -10}, {1, 0, -10}, {0, 1, -10}};
  for (int hw : {0, 1}) {
    Begin(hw);
    Model3D* m = dModModelNew();
    ASSERT_EQ(Poly(m, Flat(10, 20, 30, 100), tiny), 0);
    Finish(m);
    Draw(m, 0);
    EXPECT_EQ(Submitted(), hw ? 1 : 0) << hw;
    Model3D* n = dModModelNew();
    ASSERT_EQ(Poly(n, Flat(10, 20, 30, 100), small), 0);
    Finish(n);
    Draw(n, 0);
    EXPECT_EQ(Submitted(), hw ? 2 : 1) << hw;
  }
}

TEST_F(DrawTest, OpacityScalesAlphaAndPriorityBiasesDepth) {
  Begin(1);
  dModSetOpacity(0.5f);
  Model3D* m = dModModelNew();
  ASSERT_EQ(Poly(m, Flat(10, 20, 30), kFaces[0].vertices, 0), 0);
  ASSERT_EQ(Poly(m, Flat(10, 20, 30), {{-1, -1, -10}, {0, -1, -10}, {0, 0, -10}}, 3), 0);
  Finish(m);
  Draw(m, 0);
  ASSERT_EQ(Polys().size(), 2u);
  EXPECT_EQ(Polys()[0].alpha, 127);
  for (const qVec3& v : Polys()[0].points) EXPECT_FLOAT_EQ(v.z, 0.1f);
  EXPECT_EQ(Polys()[1].priority, 3);
  for (const qVec3& v : Polys()[1].points) EXPECT_FLOAT_EQ(v.z, 0.1f * (3 * 0.02f + 1));

  Begin(0);
  dModSetOpacity(0.5f);
  Model3D* s = dModModelNew();
  ASSERT_EQ(Poly(s, Flat(10, 20, 30), kFaces[0].vertices, 5), 0);
  Finish(s);
  Draw(s, 0);
  EXPECT_EQ(qRndrTransparentCount(), 1);  // alpha 127 waits for the transparent pass
  EXPECT_FLOAT_EQ(g_qRndrState.depthScale, 5 * 0.01f + 1);
  EXPECT_EQ(g_qRndrState.depthOffset, 0.0f);
  EXPECT_EQ(g_qRndrState.vertexOrder, 1);
}

TEST_F(DrawTest, OverwriteNodesGoToTheOverwritePass) {
  for (int hw : {0, 1}) {
    Begin(hw);
    dModSetOverwrite(1);
    Model3D* m = dModModelNew();
    ASSERT_EQ(Poly(m, Flat(10, 20, 30), kFaces[0].vertices), 0);
    Finish(m);
    Draw(m, 0);
    if (hw) {
      ASSERT_EQ(Polys().size(), 1u);
      EXPECT_EQ(Polys()[0].overwrite, 1);
    } else {
      EXPECT_EQ(qRndrOverwriteCount(), 1);
    }
  }
}

// Running and blinking lights on a model: three positions across the view.
class PointLightTest : public DrawTest {
 protected:
  Model3D* ModelWithLight(int kind, int timed, float period) {
    Model3D* m = dModModelNew();
    m->lights = static_cast<Model3DPointLight*>(std::calloc(1, sizeof(Model3DPointLight)));
    m->lightCount = 1;
    Model3DPointLight& l = m->lights[0];
    l.kind = kind;
    l.timed = timed;
    l.period = period;
    l.count = 3;
    l.positions = static_cast<qVec3*>(std::malloc(3 * sizeof(qVec3)));
    l.positions[0] = {-1, 0, -10};
    l.positions[1] = {0, 0, -10};
    l.positions[2] = {1, 0, -10};
    l.packedColor = 0x1111;
    l.altColor = 0x2222;
    l.priority = 5;
    l.glow.maxDistance = 500.0f;
    return m;
  }
  // Which of the three positions a glow point stands on.
  static int PositionOf(const CollectedGlow& g) {
    return g.point.x < 30 ? 0 : (g.point.x < 34 ? 1 : 2);
  }
};

TEST_F(PointLightTest, ARunningLightStepsEveryPeriodAndTrailsItsAlternateColour) {
  Begin(0);
  Model3D* m = ModelWithLight(1, 1, 0.5f);
  g_qUtlClock.gameDelta = 0.1f;  // ten frames a second
  for (int frame = 1; frame <= 19; ++frame) {
    Glows().clear();
    Draw(m, 0);
    const int index = (frame / 6) % 3;
    ASSERT_EQ(Glows().size(), index == 0 ? 1u : 2u) << "frame " << frame;
    EXPECT_EQ(PositionOf(Glows()[0]), index) << "frame " << frame;
    EXPECT_EQ(Glows()[0].colour, 0x1111u) << "frame " << frame;
    EXPECT_EQ(Glows()[0].glow, &m->lights[0].glow);
    if (index == 0) continue;
    EXPECT_EQ(PositionOf(Glows()[1]), index - 1) << "frame " << frame;
    EXPECT_EQ(Glows()[1].colour, 0x2222u) << "frame " << frame;
  }
  EXPECT_FLOAT_EQ(g_qRndrState.depthScale, 5 * 0.01f + 1);
}

TEST_F(PointLightTest, ABlinkerSwapsItsColoursAfterEachPeriodOnlyWhenTimed) {
  Begin(0);
  Model3D* timed = ModelWithLight(0, 1, 0.25f);
  Model3D* still = ModelWithLight(0, 0, 0.25f);
  g_qUtlClock.gameDelta = 0.1f;
  const uint32_t expected[] = {0x1111, 0x1111, 0x2222, 0x2222, 0x2222, 0x1111, 0x1111, 0x1111, 0x2222};
  for (uint32_t want : expected) {
    Glows().clear();
    Draw(timed, 0);
    Draw(still, 0);
    ASSERT_EQ(Glows().size(), 2u);
    EXPECT_EQ(PositionOf(Glows()[0]), 0);
    EXPECT_EQ(Glows()[0].colour, want);
    EXPECT_EQ(Glows()[1].colour, 0x1111u);
  }
}

TEST_F(PointLightTest, HardwarePointsGoToTheDriverWithTheirDepthBiasAndToTheGlows) {
  Begin(1);
  Model3D* m = ModelWithLight(0, 0, 1.0f);
  Draw(m, 0);
  ASSERT_EQ(Points().size(), 1u);
  ASSERT_EQ(Glows().size(), 1u);
  EXPECT_FLOAT_EQ(Glows()[0].point.z, 0.1f);
  EXPECT_FLOAT_EQ(Points()[0].point.z, 0.1f * (5 * 0.02f + 1));
  EXPECT_EQ(Points()[0].colour, 0x1111u);
}

// Through the real receiver: a flare light off the screen or behind the
// camera never becomes a glow point, so it can be no flare source; the one in
// view unprojects back to where it stands.
TEST_F(DrawTest, FlareLightsOffScreenOrBehindTheCameraAreNoSources) {
  for (int hw : {0, 1}) {
    Begin(hw);
    dModSetGlowSink(nullptr);
    qRndrGlowClear();
    Model3D* m = dModModelNew();
    const qVec3 where[] = {{0, 0, -10}, {50, 0, -10}, {0, 0, 10}, {0, -30, -10}};
    m->lightCount = 4;
    m->lights = static_cast<Model3DPointLight*>(std::calloc(4, sizeof(Model3DPointLight)));
    for (int i = 0; i < 4; ++i) {
      Model3DPointLight& l = m->lights[i];
      l.count = 1;
      l.positions = static_cast<qVec3*>(std::malloc(sizeof(qVec3)));
      l.positions[0] = where[i];
      l.packedColor = 0x1234;
      l.glow = Model3DGlow{0, 0, 0, 1, 0, 100, 200};
    }
    Draw(m, CLIP_ALL);
    ASSERT_EQ(qRndrGlowCount(), 1) << (hw ? "hardware" : "software");
    ASSERT_EQ(qRndrFlareSources(0), 1);
    float p[3];
    ASSERT_EQ(qRndrFlareSourcePoint(0, p), 1);
    EXPECT_NEAR(p[0], 0.0f, 0.05f);
    EXPECT_NEAR(p[1], 0.0f, 0.05f);
    EXPECT_NEAR(p[2], -10.0f, 0.05f);
    qRndrGlowClear();
    dModSetGlowSink(CollectGlow);
  }
}

TEST_F(DrawTest, APointsModelDrawsOnlyItsVisibleVerticesAndNoPolygons) {
  for (int hw : {0, 1}) {
    Begin(hw);
    Model3D* m = dModModelNew();
    // The polygon gives the colour; its corners lie behind the camera.
    ASSERT_EQ(Poly(m, Flat(255, 0, 0), {{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}}), 0);
    for (qVec3 p : {qVec3{0, 0, -10}, qVec3{50, 0, -10}, qVec3{0, 0, -0.5f}, qVec3{0, 40, -10}})
      ASSERT_GE(dModVertexAdd(m, &p), 0);
    dModModelSetType(m, M3D_TYPE_POINTS);
    Draw(m, CLIP_ALL);
    const uint32_t red = qVidPackRGB(255, 0, 0);
    if (hw) {
      ASSERT_EQ(Points().size(), 1u);
      EXPECT_EQ(Points()[0].colour, red);
      EXPECT_FLOAT_EQ(Points()[0].point.x, 32.0f);
      EXPECT_TRUE(Glows().empty());
      EXPECT_TRUE(Polys().empty());
    } else {
      ASSERT_EQ(Glows().size(), 1u);
      EXPECT_EQ(Glows()[0].colour, red);
      EXPECT_EQ(Glows()[0].glow, nullptr);
      EXPECT_EQ(qRndrTransparentCount(), 0);
      EXPECT_EQ(g_qRndrState.perspectiveTexture, 0);
    }
  }
}

// Records the pipeline must not trust: built by hand, as a damaged scene file
// could leave them.
TEST_F(DrawTest, DamagedModelsAreRefusedWithoutReadingPastTheirLists) {
  Begin(1);
  Material* mat = Flat(10, 20, 30);
  std::vector<qVec3> vertices(1100, qVec3{0, 0, -10});
  vertices[0] = {-1, -1, -10};
  vertices[1] = {1, -1, -10};
  vertices[2] = {0, 1, -10};
  int32_t indices[3] = {0, 1, 2};
  int32_t badIndices[3] = {0, 1, 5000};
  Model3DPolygon polys[3] = {};
  polys[0] = {3, 0, indices, nullptr, nullptr, mat, {0, 0, 0, 0}};
  polys[1] = {3, 0, badIndices, nullptr, nullptr, mat, {0, 0, 0, 0}};
  polys[2] = {200, 0, indices, nullptr, nullptr, mat, {0, 0, 0, 0}};
  Model3D m{};
  m.vertices = vertices.data();
  m.polygons = polys;
  m.polygonCount = 3;
  m.radius = 2.0f;

  m.vertexCount = 1025;
  Draw(&m, CLIP_ALL);
  EXPECT_TRUE(Polys().empty());
  EXPECT_TRUE(Reported("refused"));

  m.vertexCount = 1024;
  Draw(&m, CLIP_ALL);
  ASSERT_EQ(Polys().size(), 1u);  // only the sound polygon
  EXPECT_EQ(Polys()[0].points.size(), 3u);
}

TEST_F(DrawTest, ATexturedMaterialWithoutATextureDrawsTheDefaultTexture) {
  Begin(0);
  Material t{};
  dModMaterialDefaults(&t);
  t.flags |= MATL_TEXTURED;
  Model3D* m = dModModelNew();
  ASSERT_EQ(Poly(m, dModMaterialFindOrAdd(&t), {{-5, -5, -4}, {5, -5, -4}, {5, 5, -4}, {-5, 5, -4}}), 0);
  dModModelSetFlag(m, 0);
  Finish(m);
  Draw(m, CLIP_ALL);
  // The default image's two colours cover the view.
  for (int y = 0; y < kHeight; y += 7)
    for (int x = 0; x < kWidth; x += 7) EXPECT_TRUE(At(x, y) == 0xF800 || At(x, y) == 0x03E0) << x << "," << y;

  Begin(1);
  Model3D* h = dModModelNew();
  Material u = t;
  ASSERT_EQ(Poly(h, dModMaterialFindOrAdd(&u), {{-5, -5, -4}, {5, -5, -4}, {5, 5, -4}, {-5, 5, -4}}), 0);
  dModModelSetFlag(h, 0);
  Finish(h);
  Draw(h, 0);
  ASSERT_EQ(Polys().size(), 1u);
  EXPECT_EQ(Polys()[0].slot, 2);
  EXPECT_EQ(Polys()[0].texture, qImgDefaultTextureEntry()->hwTexture);
}

// Hardware texture coordinates are clipped perspective-correct: where the
// bottom of the view cuts a floor that runs away from the camera, the texture
// coordinate is the one of the floor point there, not the screen-linear one.
TEST_F(DrawTest, HardwareTextureCoordinatesClipWithPerspective) {
  Begin(1);
  Material t{};
  dModMaterialDefaults(&t);
  t.flags |= MATL_TEXTURED;
  Model3D* m = dModModelNew();
  // v runs with the depth: 0 at depth 1, 1 at depth 20.
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  ASSERT_EQ(Poly(m, dModMaterialFindOrAdd(&t), {{-1, -1, -1}, {1, -1, -1}, {1, -1, -20}, {-1, -1, -20}}, 0, 0, uv),
            0);
  dModModelSetFlag(m, 0);
  Finish(m);
  Draw(m, CLIP_BOTTOM);
  ASSERT_EQ(Polys().size(), 1u);
  const DriverPoly& p = Polys()[0];
  ASSERT_EQ(p.points.size(), 4u);
  int cuts = 0;
  for (size_t i = 0; i < p.points.size(); ++i) {
    if (p.points[i].y != g_dModClipWindow.bottomEdge) continue;
    ++cuts;
    const float depth = 1.0f / p.points[i].z;  // near 1: w = 1 / depth
    EXPECT_NEAR(p.uv[2 * i + 1], (depth - 1.0f) / 19.0f, 1e-4f);
  }
  EXPECT_EQ(cuts, 2);
}

TEST_F(DrawTest, VertexShadedPolygonsWithNormalsUseTheShadedSlot) {
  Begin(1);
  SunFromCamera();
  Material t{};
  dModMaterialDefaults(&t);
  t.flags |= MATL_TEXTURED;
  Model3D* m = dModModelNew();
  const qVec3 v[4] = {{-1, -1, -10}, {1, -1, -10}, {1, 1, -10}, {-1, 1, -10}};
  // Vertex normals leaning away from the sun on one side.
  const qVec3 normals[4] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}, {0, 0, 1}};
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  ASSERT_EQ(dModPolygonInsert(m, 4, v, normals, uv, 0, nullptr, nullptr, dModMaterialFindOrAdd(&t), 0, 0,
                              nullptr),
            0);
  Finish(m);
  Draw(m, 0);
  ASSERT_EQ(Polys().size(), 1u);
  EXPECT_EQ(Polys()[0].slot, 3);  // vertex shading off: textured and lit

  dModSetVertexShading(1);
  NewFrame();
  Draw(m, 0);
  ASSERT_EQ(Polys().size(), 1u);
  const DriverPoly& p = Polys()[0];
  EXPECT_EQ(p.slot, 4);
  ASSERT_EQ(p.shades.size(), 4u);
  EXPECT_FLOAT_EQ(p.shades[0], 0.25f);                    // facing the sun: 1 - 0.75
  EXPECT_FLOAT_EQ(p.shades[1], 1.0f - (0.25f + 0.8f * 0.5f));  // turned by 0.8
}

TEST_F(DrawTest, TheModelSystemAllocationChoosesTheCallbackByMode) {
  Begin(1);
  EXPECT_EQ(g_dModDrawNode, dModDrawNodeHW);
  qVidSetHardware(0);
  EXPECT_EQ(g_dModDrawNode, dModDrawNodeHW);  // chosen once, at the allocation
  Begin(0);
  EXPECT_EQ(g_dModDrawNode, dModDrawNodeSW);
}

}  // namespace

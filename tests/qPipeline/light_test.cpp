// Lights and fog: the active list, which lights reach a node and how strongly,
// the colour table a flat-shaded polygon takes, the hardware shading flags of
// vertex shading, and fog against distance and altitude.
//
// Distances here are powers of two (and sums of them) wherever the engine's
// bit-level square root is taken, since it is exact only for those.
#include <cmath>
#include <vector>

#include "pipe_fixture.h"

using namespace ptest;

namespace {

// A light as a new light node has it: ambient 1, diffuse 0, white, a ranged
// point source with ranges 32 and 64.
dwLight NewLight(qVec3 viewPosition = {0, 0, 0}) {
  // The range fields depend on each other: range2Squared is 64 x 64, and inverseRange is 1 / (64 -
  // 32) = 0.03125. A test that changes one range has to change these too. The tests below avoid
  // that by clearing ranged instead.
  dwLight l{};
  l.changed = 1;
  l.enabled = 1;
  l.worldDirection = {0, 1, 0};
  l.ambient = 1.0f;
  l.color[0] = l.color[1] = l.color[2] = 1.0f;
  l.pointSource = 1;
  l.saturated = 1;
  l.ranged = 1;
  l.range1 = 32.0f;
  l.range2 = 64.0f;
  l.range2Squared = 4096.0f;
  l.inverseRange = 0.03125f;
  l.viewPosition = viewPosition;
  return l;
}

class LightTest : public PipelineTest {
 protected:
  // Start must come first because it creates the window record that LookDownZ hands to the camera.
  // Tests begin in software mode; those that need hardware switch it on themselves, and the
  // inherited TearDown switches it off again.
  void SetUp() override {
    Start(0);
    LookDownZ(1.0f, 2000.0f);
  }

  // Makes the lights the active list, each on a switched-on node.
  void Build(std::vector<dwLight>& lights) {
    // The nodes are sized before their addresses are taken, so the pointers hold until the next
    // Build. That call also switches every node on again.
    nodes.assign(lights.size(), dwNode{});
    nodePtrs.clear();
    lightPtrs.clear();
    for (size_t i = 0; i < lights.size(); ++i) {
      nodes[i].flags = dwFlag::active;
      nodePtrs.push_back(&nodes[i]);
      lightPtrs.push_back(&lights[i]);
    }
    dModLightsBuild(nodePtrs.data(), lightPtrs.data(), static_cast<int>(lights.size()));
  }

  // A triangle of the work buffer around a camera-space point, facing the eye.
  static void WorkTriangle(qVec3 at) {
    // All three corners share one depth, so the triangle is square to the view axis. The normal is
    // not derived from them; callers pass kTowardsEye separately.
    g_dModPolyWork.camera[0] = {at.x - 1, at.y + 1, at.z};
    g_dModPolyWork.camera[1] = {at.x + 1, at.y + 1, at.z};
    g_dModPolyWork.camera[2] = {at.x, at.y - 1, at.z};
  }

  // Members rather than locals, so the nodes outlive Build. The lights themselves stay in the
  // caller's vector, which must live as long as the list is used.
  std::vector<dwNode> nodes;
  std::vector<dwNode*> nodePtrs;
  std::vector<dwLight*> lightPtrs;
};

// Camera-space depth grows with z, so a normal pointing back at the eye has negative z.
const qVec3 kTowardsEye = {0, 0, -1};

TEST_F(LightTest, AttenuationBetweenTheRanges) {
  const dwLight l = NewLight();
  struct Case {
    float distance, factor;
  };
  // Between the ranges the factor is (64 - distance) x 0.03125: 40 gives 24 / 32 = 0.75, and 63
  // gives 1 / 32. Both range ends are included, as is a distance past the second.
  for (const Case c : {Case{0, 1}, Case{32, 1}, Case{40, 0.75f}, Case{63, 0.03125f}, Case{64, 0},
                       Case{100, 0}})
    EXPECT_FLOAT_EQ(dModLightAttenuation(&l, c.distance), c.factor) << c.distance;
}

TEST_F(LightTest, LightsReachANodeByTheNearSideOfItsSphere) {
  struct Case {
    const char* name;
    float lightZ;        // the light on the view axis, the node of radius 10 at the eye
    int ranged;
    float ambient, diffuse;
    int count;
    float intensity;
  };
  // The distance that counts is lightZ less the radius of 10. A light at 128 is still 118 away and
  // misses, while one at 64 is 54 away and gives 10 / 32 = 0.3125. In the last case full
  // attenuation is held to 0.25 + 0.25.
  const Case cases[] = {
      {"beyond range 2 from the near side", 128, 1, 1, 0, 0, 0},
      {"near side at 54", 64, 1, 1, 0, 1, (64.0f - 54.0f) / 32.0f},
      {"wholly within range 1", 16, 1, 1, 0, 1, 1.0f},
      {"unranged: full at any distance", 1024, 0, 1, 0, 1, 1.0f},
      {"capped at diffuse plus ambient", 16, 1, 0.25f, 0.25f, 1, 0.5f},
  };
  const qVec3 centre = {0, 0, 0};
  for (const Case& c : cases) {
    std::vector<dwLight> lights = {NewLight({0, 0, c.lightZ})};
    lights[0].ranged = c.ranged;
    lights[0].ambient = c.ambient;
    lights[0].diffuse = c.diffuse;
    Build(lights);
    // This call has to precede the two checks after it, which read the results it leaves behind.
    // In the first case nothing reaches the node, yet entry 0 must still read as zero.
    EXPECT_EQ(dModNodeLights(&centre, 10.0f), c.count) << c.name;
    EXPECT_FLOAT_EQ(dModLightNodeIntensity(0), c.intensity) << c.name;
    EXPECT_EQ(dModLightAt(0)->affects, c.count) << c.name;
  }
}

TEST_F(LightTest, TheSixtyFifthSwitchedOnLightIsIgnored) {
  // Two more than the limit of 64, so the would-be sun at index 65 lies past the cut and the sun
  // index must stay -1.
  std::vector<dwLight> lights(66, NewLight());
  lights[65].directedSource = 1;  // would be the sun, had it been taken
  Build(lights);
  EXPECT_EQ(dModLightCount(), MAX_LIGHTS);
  EXPECT_EQ(dModSunIndex(), -1);
  EXPECT_TRUE(Reported("Not enough MAX_LIGHTS: 64; requesting more."));

  // Drops the earlier overflow report; otherwise the final check would find it.
  Traces().clear();
  std::vector<dwLight> few(lights.begin(), lights.begin() + 3);
  few[2].directedSource = 1;
  Build(few);
  nodes[0].flags = 0;  // switched off: not taken
  // Called directly because Build would switch node 0 back on. With that light left out the list
  // closes up, so the sun at index 2 of the input becomes index 1.
  dModLightsBuild(nodePtrs.data(), lightPtrs.data(), 3);
  EXPECT_EQ(dModLightCount(), 2);
  EXPECT_EQ(dModSunIndex(), 1);
  EXPECT_FALSE(Reported("MAX_LIGHTS"));
}

TEST_F(LightTest, WithPaletteShadingAnAttenuatedSunDropsTheOtherLights) {
  // A point light at each node, and the sun, whose depth is its distance.
  std::vector<dwLight> lights = {NewLight({0, 0, 256}), NewLight()};
  lights[1].directedSource = 1;
  lights[1].pointSource = 0;
  // Palette shading is not set here, so the first count relies on it being on from the start.
  Build(lights);
  const qVec3 farNode = {0, 0, 256};
  // The node's depth of 256 is past both ranges of the sun, even less the radius of 4. The point
  // light sits right at the node and would otherwise reach it at full strength.
  EXPECT_EQ(dModNodeLights(&farNode, 4.0f), 1);  // beyond range 1 of the sun: the sun alone
  EXPECT_FALSE(dModLightAt(0)->affects);
  EXPECT_TRUE(dModLightAt(1)->affects);
  dModSetPaletteShading(0);
  EXPECT_EQ(dModNodeLights(&farNode, 4.0f), 2);
  EXPECT_TRUE(dModLightAt(0)->affects);
  dModSetPaletteShading(1);
  const qVec3 nearNode = {0, 0, 8};
  // Moves the light without another Build, so the list has to see the change through its pointer.
  // At depth 8 the sun is inside range 1 and no longer attenuated.
  lights[0].viewPosition = nearNode;
  EXPECT_EQ(dModNodeLights(&nearNode, 4.0f), 2);  // the sun is full here: both light it
}

TEST_F(LightTest, FlatShadingTakesTheColourTableOfItsLights) {
  // Green for the node differs from both lights and from the tint, so the table found at the end
  // shows which source was chosen.
  const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1}, node[3] = {0, 1, 0}, yellow[3] = {1, 1, 0};
  struct Case {
    const char* name;
    int lights;        // 0, 1 (red) or 2 (red and blue)
    bool tint;         // a yellow tint
    const float* table;
  };
  const Case cases[] = {
      {"one light: its colour", 1, false, red},
      {"two lights: the node colour", 2, false, node},
      {"the tint alone: its colour", 0, true, yellow},
      {"a light and the tint: the node colour", 1, true, node},
  };
  for (const Case& c : cases) {
    std::vector<dwLight> lights;
    for (int i = 0; i < c.lights; ++i) {
      lights.push_back(NewLight({0, 0, 8}));
      lights.back().ranged = 0;
      lights.back().ambient = 0.5f;
      const float* colour = i == 0 ? red : blue;
      for (int k = 0; k < 3; ++k) lights.back().color[k] = colour[k];
    }
    Build(lights);
    // The tint outlasts a loop pass, so cases without one set its strength to zero explicitly.
    dModSetTint(yellow, c.tint ? 0.25f : 0.0f);
    float nodeColour[3] = {0, 1, 0};
    qRndrSetNodeColor(nodeColour);
    // Selects another colour before shading, so the table checked below has to be the one
    // dModShadePolygon picks.
    qRndrUseFogColor();
    const qVec3 centre = {0, 0, 8};
    dModNodeLights(&centre, 2.0f);
    WorkTriangle(centre);
    uint32_t pixel = 0;
    ASSERT_EQ(dModShadePolygon(&kTowardsEye, 3, &pixel, 0.0f), 1) << c.name;
    const ColorTable* t = qRndrCurrentColorTable();
    EXPECT_FLOAT_EQ(t->red, c.table[0]) << c.name;
    EXPECT_FLOAT_EQ(t->green, c.table[1]) << c.name;
    EXPECT_FLOAT_EQ(t->blue, c.table[2]) << c.name;
  }
}

TEST_F(LightTest, FlatShadingBlendsTowardsTheLightByItsStrongestVertex) {
  std::vector<dwLight> lights = {NewLight({0, 0, 8})};
  lights[0].ranged = 0;
  lights[0].ambient = 0.5f;
  lights[0].color[1] = lights[0].color[2] = 0.0f;  // red
  Build(lights);
  const qVec3 centre = {0, 0, 8};
  dModNodeLights(&centre, 2.0f);
  WorkTriangle(centre);
  uint32_t pixel = 0;  // black, 565
  // The light is unranged with ambient 0.5. In numbers, 127 x 0xF800 >> 8 is 0x7B08, and the mask
  // removes the bits below the red field, leaving 0x7800, or red 15 of 31.
  ASSERT_EQ(dModShadePolygon(&kTowardsEye, 3, &pixel, 0.0f), 1);
  // trunc(0.5 x 254) = 127 of 256 of the way from black to full red.
  EXPECT_EQ(pixel, static_cast<uint32_t>((127 * 0xF800) >> 8) & 0xF800u);

  // Rebuilding with an empty list must be enough to forget the red light, as dModNodeLights is not
  // called again. A return of 0 goes with a pixel left exactly as it was.
  std::vector<dwLight> none;
  Build(none);
  pixel = 0x1234;
  EXPECT_EQ(dModShadePolygon(&kTowardsEye, 3, &pixel, 0.0f), 0);
  EXPECT_EQ(pixel, 0x1234u);
}

TEST_F(LightTest, HardwareVertexShadingSetsItsFlagsAndArrays) {
  qVidSetHardware(1);
  struct Case {
    const char* name;
    bool saturated, sun, tint;
    int32_t flagsIn;
    int result;
    int32_t flags;
    float light, second, fog;  // vertex 0 of the three arrays
  };
  // Ambient is 0.5 and the lights are unranged, so 0.5 shows which array took the contribution.
  // For the sun it is the darkness, 1 - 0.5. A saturated light needs the fog array, so when
  // SHADE_FOG is already set it is dropped and the flags stay unchanged.
  const Case cases[] = {
      {"ordinary light: the second array", false, false, false, 0, 1, SHADE_SECOND, 0, 0.5f, 0},
      {"saturated light: rides on the fog array", true, false, false, 0, 1,
       SHADE_FOG | SHADE_SATURATED, 0, 0, 0.5f},
      {"saturated light under fog: skipped", true, false, false, SHADE_FOG, 0, SHADE_FOG, 0, 0, 0},
      {"the sun: darkness in the shade values", false, true, false, 0, 1, 0, 0.5f, 0, 0},
      {"the tint: saturated light", false, false, true, 0, 1, SHADE_FOG | SHADE_SATURATED, 0, 0, 0.25f},
  };
  for (const Case& c : cases) {
    std::vector<dwLight> lights;
    if (!c.tint) {
      lights.push_back(NewLight({0, 0, 8}));
      dwLight& l = lights.back();
      l.ranged = 0;
      l.ambient = 0.5f;
      l.saturated = c.saturated;
      l.directedSource = c.sun;
      l.viewDirection = kTowardsEye;
    }
    Build(lights);
    const float green[3] = {0, 1, 0};
    dModSetTint(green, c.tint ? 0.25f : 0.0f);
    const qVec3 centre = {0, 0, 8};
    dModNodeLights(&centre, 2.0f);
    WorkTriangle(centre);
    // The work buffer is global and keeps the previous case's values, so it is cleared for the
    // expected zeros to mean something.
    for (int i = 0; i < 3; ++i)
      g_dModPolyWork.light[i] = g_dModPolyWork.second[i] = g_dModPolyWork.fog[i] = 0.0f;
    int32_t flags = c.flagsIn, variation = 0;
    EXPECT_EQ(dModShadeVertices(&kTowardsEye, 3, &flags, &variation, nullptr) != 0, c.result != 0)
        << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_FLOAT_EQ(g_dModPolyWork.light[0], c.light) << c.name;
    EXPECT_FLOAT_EQ(g_dModPolyWork.second[0], c.second) << c.name;
    EXPECT_FLOAT_EQ(g_dModPolyWork.fog[0], c.fog) << c.name;
    // The three vertices get equal strength, so using the fog array must not mark it as varying.
    EXPECT_EQ(variation & SHADE_VARY_FOG, 0) << c.name;
  }
}

TEST_F(LightTest, APointLightsVerticesByTheirOwnDistance) {
  qVidSetHardware(1);
  std::vector<dwLight> lights = {NewLight({0, 0, 0})};  // at the eye
  lights[0].saturated = 0;
  Build(lights);
  const qVec3 centre = {0, 0, 40};
  // The sphere's near side is at 40 - 32 = 8, so the node as a whole is fully lit. The differences
  // below must therefore come from the vertices' own distances.
  ASSERT_EQ(dModNodeLights(&centre, 32.0f), 1);
  g_dModPolyWork.camera[0] = {0, 0, 16};   // within range 1
  g_dModPolyWork.camera[1] = {0, 0, 48};   // between the ranges
  // Its distance is 64 x sqrt(2), about 90.5.
  g_dModPolyWork.camera[2] = {0, 64, 64};  // beyond range 2
  for (int i = 0; i < 3; ++i) g_dModPolyWork.second[i] = 0.0f;
  int32_t flags = 0, variation = 0;
  ASSERT_NE(dModShadeVertices(&kTowardsEye, 3, &flags, &variation, nullptr), 0);
  EXPECT_FLOAT_EQ(g_dModPolyWork.second[0], 1.0f);
  // Ideally (64 - 48) / 32 = 0.5. The expected value goes through the engine's own root so that
  // both sides carry the same rounding.
  EXPECT_FLOAT_EQ(g_dModPolyWork.second[1], (64.0f - qMathFastSqrt(48.0f * 48.0f)) / 32.0f);
  EXPECT_FLOAT_EQ(g_dModPolyWork.second[2], 0.0f);
  EXPECT_EQ(variation, SHADE_VARY_LIGHT);
}

struct FogCase {
  const char* name;
  qVec3 centre;  // camera space: y down, so world altitude is -y
  float radius;
  float factor;
};

TEST_F(LightTest, FogOfASphereByDistanceAndAltitude) {
  // Start turns fog off, but these functions are called directly and still compute it. The
  // distance factor is (far side - 500) / 200. The altitude cases use a band top of 300 and a
  // depth of 100, which this test does not set.
  dModSetFogNear(500.0f);
  dModSetFogFar(700.0f);
  // Touching fog near means 256 + 244 = 500, exactly zero. In the horizontal case the distance is
  // about 724, past fog far, where depth 512 alone would give 0.06. For altitude the sphere's
  // lowest point counts: 250 - 16 = 234 gives 0.66 even though the distance is beyond fog far.
  const FogCase cases[] = {
      {"nearer than the fog", {0, 0, 256}, 16, 0.0f},
      {"touching fog near from inside", {0, 0, 256}, 244, 0.0f},
      {"straddles fog near: its far side counts", {0, 0, 512}, 50, (562.0f - 500.0f) / 200.0f},
      {"wholly beyond fog far", {0, 0, 1024}, 16, 1.0f},
      {"horizontal distance, not depth", {512, 0, 512}, 0, 1.0f},
      {"in the altitude band", {0, -250, 1024}, 16, (300.0f - 234.0f) / 100.0f},
      {"above the band", {0, -400, 1024}, 16, 0.0f},
      {"dipping into the band from above", {0, -310, 1024}, 16, (300.0f - 294.0f) / 100.0f},
  };
  for (const FogCase& c : cases) EXPECT_NEAR(dModFogSphere(&c.centre, c.radius), c.factor, 1e-5f) << c.name;
}

TEST_F(LightTest, FogOfVerticesInBothModes) {
  dModSetFogNear(256.0f);
  dModSetFogFar(1024.0f);
  g_dModPolyWork.camera[0] = {0, 0, 128};
  g_dModPolyWork.camera[1] = {0, 0, 512};
  g_dModPolyWork.camera[2] = {0, 0, 2048};
  // A marker no fog value can equal, to show which vertices were written.
  for (int i = 0; i < 3; ++i) g_dModPolyWork.shade[i] = -1.0f;
  int32_t variation = 0;
  ASSERT_EQ(dModFogVerticesSW(3, &variation), 1);
  EXPECT_EQ(variation, 1);
  EXPECT_EQ(g_dModPolyWork.shade[0], -1.0f);  // unfogged: left as it was
  // (512 - 256) / (1024 - 256) is 1/3. Software mode scales it to 255, giving 85 in the shade
  // array, while hardware mode keeps 0 to 1 in the fog array.
  EXPECT_FLOAT_EQ(g_dModPolyWork.shade[1], 255.0f / 3.0f);
  EXPECT_FLOAT_EQ(g_dModPolyWork.shade[2], 255.0f);
  // Left uninitialised, so the callee must write the factor even when it returns 0.
  float factor;
  EXPECT_EQ(dModFogPoint(&factor), 0);
  EXPECT_EQ(factor, 0.0f);

  qVidSetHardware(1);
  variation = 0;
  ASSERT_EQ(dModFogVerticesHW(3, &variation), 1);
  EXPECT_EQ(variation, SHADE_VARY_FOG);
  EXPECT_FLOAT_EQ(g_dModPolyWork.fog[1], 1.0f / 3.0f);
  // With every vertex nearer than the fog, the call must clear its own variation bit and leave the
  // light's bit alone.
  for (int i = 0; i < 3; ++i) g_dModPolyWork.camera[i] = {0, 0, 64};
  variation = SHADE_VARY_FOG | SHADE_VARY_LIGHT;
  EXPECT_EQ(dModFogVerticesHW(3, &variation), 0);
  EXPECT_EQ(variation, SHADE_VARY_LIGHT);
}

TEST_F(LightTest, SoftwareSunRecordsFollowTheSunAndTheFog) {
  dModSetFogColor(0.5f, 0.25f, 0.75f);
  std::vector<dwLight> lights = {NewLight()};
  Build(lights);
  EXPECT_EQ(dModSunRecord(0)->colourA[0], 0.5f);  // no sun: the fog colour, weight 0
  EXPECT_EQ(dModSunRecord(0)->weightA, 0.0f);
  EXPECT_EQ(dModSunRecord(1)->weightA, 0.0f);
  // Editing the light is not enough; the Build below is what refreshes the records.
  lights[0].directedSource = 1;
  lights[0].ambient = 0.25f;
  lights[0].color[0] = 0.9f;
  Build(lights);
  EXPECT_EQ(dModSunRecord(0)->colourA[0], 0.9f);
  EXPECT_EQ(dModSunRecord(0)->colourB[2], 0.75f);
  // The weight is 1 - ambient, here 1 - 0.25. Record 0 runs from the sun's colour to the fog's,
  // while record 1 holds the sun as its second colour at full weight.
  EXPECT_EQ(dModSunRecord(0)->weightA, 0.75f);
  EXPECT_EQ(dModSunRecord(1)->colourB[0], 0.9f);
  EXPECT_EQ(dModSunRecord(1)->weightA, 1.0f);
}

}  // namespace

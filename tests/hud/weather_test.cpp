// The weather file: the cloud layer, the precipitation it asks for, the
// campaigns' defaults, and when the camera shows the precipitation.
#include <string>

#include "config.h"
#include "hud.h"
#include "qCfg.h"
#include "hud_weather.h"
#include "mission.h"
#include "qClass.h"
#include "vehicle.h"
#include "qrdtext.h"
#include "world_fixture.h"

namespace {

// Reads small weather trees, parsed from text in memory, into a weather object and checks the
// cloud layer, the precipitation element and its on switch. The first tests use a CWeather of
// their own; the camera tests fill the shared Weather() and move g_cam up and down through the
// layer, then look at the element's visibility, the fade, or the fog and clip ranges. In each test
// Read comes first, Free drops the element and the layer, and the parsed tree is freed last.
qRdrNode* Parse(const char* text) {
  std::string error;
  qRdrNode* root = qrdtParse(text, "weather.qrd", &error);
  EXPECT_NE(root, nullptr) << error;
  return root;
}

// Read returns 1 when there is a file or a campaign default to use, and 0 when there is neither.
// Precipitation named by the file starts switched off, while a campaign default, used when
// weatherSwitch is 1, starts switched on. A cloud cover without TOP gets 280.
TEST(Weather, FileAndCampaignDefaults) {
  enum Kind { NONE, SNOW, RAIN };
  const struct {
    const char* file;  // null: no file
    int campaign, weatherSwitch;
    int result, cloud;
    float top;
    Kind kind;
    int on;
  } kCases[] = {
      {"( CLOUD_COVER ( BOTTOM 200.0 ) TYPE \"SNOW\" PARTICLES 50 )", 2, 0, 1, 1, 280.0f, SNOW, 0},
      {"( CLOUD_COVER ( TOP 300.0 BOTTOM 200.0 ) TYPE \"RAIN\" )", 1, 0, 1, 1, 300.0f, RAIN, 0},
      {"( TYPE \"HAIL\" )", 1, 0, 1, 0, 280.0f, NONE, 0},
      {"( TYPE \"HAIL\" )", 1, 1, 1, 0, 280.0f, SNOW, 1},   // the campaign default instead
      {nullptr, 3, 1, 1, 0, 280.0f, RAIN, 1},
      {nullptr, 2, 1, 0, 0, 280.0f, NONE, 0},                // campaign 2 has no default
      {nullptr, 1, 0, 0, 0, 280.0f, NONE, 0},
  };
  for (const auto& c : kCases) {
    qRdrNode* root = c.file ? Parse(c.file) : nullptr;
    CWeather w;
    EXPECT_EQ(w.Read(root, c.campaign, c.weatherSwitch), c.result) << (c.file ? c.file : "no file");
    EXPECT_EQ(w.m_cloudCover, c.cloud);
    if (c.cloud) {
      EXPECT_FLOAT_EQ(w.m_top, c.top);
    }
    // A cast of a null pointer yields null, so the cases without an element come out as neither
    // snow nor rain.
    const bool snow = dynamic_cast<CQ2DSnow*>(w.m_particles) != nullptr;
    const bool rain = dynamic_cast<CQ2DRain*>(w.m_particles) != nullptr;
    EXPECT_EQ(snow, c.kind == SNOW) << (c.file ? c.file : "no file") << " campaign " << c.campaign;
    EXPECT_EQ(rain, c.kind == RAIN) << (c.file ? c.file : "no file") << " campaign " << c.campaign;
    EXPECT_EQ(w.IsOn(), c.on);
    // The particle count is checked for the snow that came from the file; the campaign's default
    // snow has no PARTICLES entry to compare with.
    if (c.kind == SNOW && c.file && !c.weatherSwitch) {
      EXPECT_EQ(w.m_particles->m_capacity, 50);
    }
    // Switching on has no effect without an element, so IsOn must stay 0 for those cases.
    w.SetOn(1);
    EXPECT_EQ(w.IsOn(), c.kind != NONE);
    w.Free();
    EXPECT_EQ(w.IsOn(), 0);
    qRdrFree(root);
  }
}

TEST(Weather, AParticleCountOutOfRangeIsBroughtIntoIt) {
  auto capacity = [](const char* text) {
    qRdrNode* root = Parse(text);
    CWeather w;
    // Campaign 2 with the switch at 0 has no default, so the element measured can come only from
    // the text.
    EXPECT_EQ(w.Read(root, 2, 0), 1) << text;
    const int n = w.m_particles ? w.m_particles->m_capacity : -1;
    w.Free();
    qRdrFree(root);
    return n;
  };
  EXPECT_EQ(capacity("( TYPE \"SNOW\" PARTICLES 1000000 )"), kWeatherMaxParticles);
  // A negative count must end up where 0 does. Comparing the two keeps the test independent of the
  // actual lower limit.
  EXPECT_EQ(capacity("( TYPE \"RAIN\" PARTICLES -5 )"), capacity("( TYPE \"RAIN\" PARTICLES 0 )"));
}

TEST(Weather, LooksApplyToTheCreatedElement) {
  qRdrNode* root = Parse("( TYPE \"RAIN\" WIND_DIR 0.3 WIND_VEL 0.7 GRAVITY 3.0 ALPHA_GRADIENT (0.8 0.1) )");
  CWeather w;
  ASSERT_EQ(w.Read(root, 1, 0), 1);
  EXPECT_FLOAT_EQ(w.m_particles->m_windAngle, 0.3f);
  EXPECT_FLOAT_EQ(w.m_particles->m_windSpeed, 0.7f);
  EXPECT_FLOAT_EQ(w.m_particles->m_fallScale, 3.0f);
  // The second number of ALPHA_GRADIENT lands in m_tailScale.
  EXPECT_FLOAT_EQ(w.m_particles->m_tailScale, 0.1f);
  w.Free();
  qRdrFree(root);
}

class Precipitation : public vehtest::VehWorld {};

TEST_F(Precipitation, HiddenHighInTheCloudAndUnderARoof) {
  qRdrNode* root = Parse("( CLOUD_COVER ( TOP 280.0 BOTTOM 240.0 ) TYPE \"SNOW\" )");
  // The camera's update takes no weather argument, so the test has to fill the shared object.
  CWeather& w = Weather();
  ASSERT_EQ(w.Read(root, 1, 0), 1);
  w.SetOn(1);
  CamBindScene(nullptr, world, nullptr);
  const struct {
    float y;
    bool visible;
  } kCases[] = {{100.0f, true}, {250.0f, true}, {275.0f, false}, {300.0f, false}, {-10.0f, false}};
  // Being inside the layer is not enough to hide the snow: at 250, in the lower part of 240 to
  // 280, it still shows, while at 275 and above the top it does not.
  for (const auto& c : kCases) {
    g_cam.position = {500.0f, c.y, -500.0f};  // y -10 is under the ground
    CamUpdatePrecipitation();
    EXPECT_EQ(!w.m_particles->IsHidden(), c.visible) << c.y;
  }
  w.Free();
  CamRelease();
  qRdrFree(root);
}

}  // namespace

namespace {

// The camera falls back on the settings' camera node: the settings must exist.
class CloudFade : public vehtest::VehWorld {
 protected:
  void SetUp() override {
    VehWorld::SetUp();
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    // A fatal failure in SetUp keeps the test body from running, so no test works without
    // settings.
    ASSERT_EQ(CfgInit(), 1);
  }
  // Taken down in the reverse order of SetUp, the settings before the world.
  void TearDown() override {
    CfgTerm();
    VehWorld::TearDown();
  }
};

TEST_F(CloudFade, WhitensOnlyInsideTheLayer) {
  std::string error;
  qRdrNode* root = qrdtParse("( CLOUD_COVER ( TOP 280.0 BOTTOM 240.0 THICKNESS 20.0 ) )", "weather.qrd", &error);
  ASSERT_NE(root, nullptr) << error;
  ASSERT_EQ(Weather().Read(root, 1, 0), 1);
  g_cam = CameraState();
  // The fade is partial at 245 and 275, complete at 260 and zero outside the layer. The state
  // changes from 1 to 2 at the middle, 260, and stays 2 above the layer.
  const struct {
    float y;
    float lo, hi;
    int state;
  } kCases[] = {{100.0f, 0.0f, 0.0f, 1}, {239.0f, 0.0f, 0.0f, 1}, {245.0f, 0.01f, 0.99f, 1}, {260.0f, 1.0f, 1.0f, 2},
                {275.0f, 0.01f, 0.99f, 2}, {300.0f, 0.0f, 0.0f, 2}};
  for (const auto& c : kCases) {
    g_cam.position = {0.0f, c.y, 0.0f};
    // The call also updates cloudState, so the state is checked after it.
    const float fade = CamCloudFade();
    EXPECT_GE(fade, c.lo) << c.y;
    EXPECT_LE(fade, c.hi) << c.y;
    EXPECT_EQ(g_cam.cloudState, c.state) << c.y;
  }
  Weather().Free();
  // 260 is the height that gave a full fade before, so a zero here shows that Free removed the
  // layer.
  g_cam.position = {0.0f, 260.0f, 0.0f};
  EXPECT_EQ(CamCloudFade(), 0.0f);  // no cloud layer: no fade
  qRdrFree(root);
}

// Campaign 3 has view ranges of its own for each side of the cloud core; on
// crossing it they replace the cloud's fog range and set the camera's far
// plane (the software path's, or the card's).
TEST_F(CloudFade, CrossingTheCoreSetsTheCampaignsViewRanges) {
  std::string error;
  qRdrNode* root = qrdtParse("( CLOUD_COVER ( TOP 280.0 BOTTOM 240.0 THICKNESS 20.0 ) )", "weather.qrd", &error);
  ASSERT_NE(root, nullptr) << error;
  ASSERT_EQ(Weather().Read(root, 1, 0), 1);
  Mission().SelectMission(3, 1);
  dwNode* camera = dwCameraNew();
  dwCameraSetWorld(camera, world);
  // The starting far plane of 2500 equals none of the expected values, so a match proves that the
  // crossing has set it.
  dwCameraSetNearFarClip(camera, 0.5f, 2500.0f);
  g_veh.camera = camera;
  // A fresh camera state forgets the side of the cloud an earlier test was on.
  g_cam = CameraState();
  const bool card = CfgGetHWCardFlag() != 0;
  const struct {
    float y, fogNear, fogFar, farClip;
  } kCases[] = {{100.0f, card ? 500.0f : 1000.0f, card ? 3640.0f : 1640.0f, card ? 4000.0f : 2000.0f},
                {300.0f, card ? 4000.0f : 5000.0f, card ? 12000.0f : 6000.0f, card ? 12000.0f : 6000.0f}};
  for (const auto& c : kCases) {
    g_cam.position = {0.0f, c.y, 0.0f};
    CamCloudFade();
    float fogNear = 0.0f, fogFar = 0.0f, nearClip = 0.0f, farClip = 0.0f;
    dwWorldGetFogRange(world, &fogNear, &fogFar);
    dwCameraGetNearFarClip(camera, &nearClip, &farClip);
    EXPECT_EQ(fogNear, c.fogNear) << c.y;
    EXPECT_EQ(fogFar, c.fogFar) << c.y;
    EXPECT_EQ(farClip, c.farClip) << c.y;
  }
  // The shared pointer is cleared so that later tests do not pick up this test's camera.
  g_veh.camera = nullptr;
  Weather().Free();
  qRdrFree(root);
}

}  // namespace

// The game camera over the vehicle tests' small world: smoothing, view
// changes, chase distances, the hat and free look, terrain lift and fly-by.
#include <cmath>

#include "config.h"
#include "hud.h"
#include "qCfg.h"
#include "world_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class CameraTest : public vehtest::VehWorld {
 protected:
  void SetUp() override {
    VehWorld::SetUp();
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    ASSERT_EQ(CfgInit(), 1);
    CfgSetJoystick(0);
    g_camParams = CameraParams();
    g_cam = CameraState();
    CamBindScene(nullptr, world, nullptr);
    CamSetHatOverride(0xFFFF);
    CamSetRandom([] { return 16384; });
  }
  void TearDown() override {
    CamRelease();
    CfgTerm();
    VehWorld::TearDown();
  }
  // A square face of side 40 centred on (x, z) at height y, seen from above
  // (up) or from below only.
  void Face(float x, float y, float z, bool up) {
    Material tmpl;
    dModMaterialDefaults(&tmpl);
    tmpl.red = up ? 0.5f : 0.25f;
    Material* m = dModMaterialFindOrAdd(&tmpl);
    Model3D* model = dModModelNew();
    const qVec3 a[4] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
    const qVec3 b[4] = {a[3], a[2], a[1], a[0]};
    dModPolygonAdd(model, 4, up ? b : a, nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr);
    dwNode* n = dwObject3DNew();
    dwNodeSetModel(n, model);
    dwObject3DTranslate(n, x, y, z);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
  }
  static float Distance(const qVec3& a, const qVec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
};

TEST_F(CameraTest, SmoothingIsFrameRateIndependent) {
  float once = 10.0f, twice = 10.0f;
  g_qUtlClock.gameDelta = 0.2f;
  CamApproach(&once, 2.0f, 3.0f);
  g_qUtlClock.gameDelta = 0.1f;
  CamApproach(&twice, 2.0f, 3.0f);
  CamApproach(&twice, 2.0f, 3.0f);
  EXPECT_NEAR(once, twice, 1e-3f);
  EXPECT_GT(once, 2.0f);
  const qQuat target{std::cos(0.6f), 0, std::sin(0.6f), 0};
  qQuat a{1, 0, 0, 0}, b{1, 0, 0, 0};
  g_qUtlClock.gameDelta = 0.2f;
  CamSlerpToward(&a, &target, 2.0f);
  g_qUtlClock.gameDelta = 0.1f;
  CamSlerpToward(&b, &target, 2.0f);
  CamSlerpToward(&b, &target, 2.0f);
  // Steps of rate * dt compose: 0.4 of the turn once, 1 - 0.8^2 = 0.36 in two.
  const float angleA = 2 * std::acos(a.w), angleB = 2 * std::acos(b.w);
  EXPECT_NEAR(angleA, 0.4f * 1.2f, 1e-3f);
  EXPECT_NEAR(angleB, 0.36f * 1.2f, 1e-3f);
  g_qUtlClock.gameDelta = 1.0f;
  CamSlerpToward(&a, &target, 2.0f);  // f >= 1 lands on the target
  EXPECT_FLOAT_EQ(a.w, target.w);
}

TEST_F(CameraTest, ViewChangesKeepOrRestartTheirState) {
  const struct {
    int from, to;
    bool reinit;
  } kCases[] = {{CAM_CRASH, CAM_CRASH, true}, {CAM_DEATH, CAM_DEATH, true}, {CAM_OUTSIDE, CAM_FRONT, false},
                {CAM_COCKPIT, CAM_HEADUP, true}, {CAM_HEADUP, CAM_OUTSIDE, false}, {CAM_SIDE, CAM_OPPOSITE, false},
                {CAM_FLYBY, CAM_FLYBY, false}, {CAM_OUTSIDE, CAM_FLYBY, true}};
  for (const auto& c : kCases) {
    g_cam.viewType = c.from;
    g_cam.reinit = false;
    CamSetViewType(c.to);
    EXPECT_EQ(g_cam.reinit, c.reinit) << c.from << "->" << c.to;
    EXPECT_EQ(CamGetViewType(), c.to);
  }
  // The cockpit and head-up views share the look; entering the outside view
  // drops the zoom and the look.
  g_cam.viewType = CAM_COCKPIT;
  g_cam.pitch = g_cam.targetPitch = 0.3f;
  CamSetViewType(CAM_COCKPIT);
  EXPECT_FLOAT_EQ(g_cam.pitch, 0.3f);
  g_cam.zoom = g_cam.zoomInput = 0.7f;
  CamSetViewType(CAM_OUTSIDE);
  EXPECT_EQ(g_cam.zoom, 0.0f);
  EXPECT_EQ(g_cam.zoomInput, 0.0f);
  EXPECT_EQ(g_cam.pitch, 0.0f);
  EXPECT_EQ(g_cam.lastFlightView, CAM_OUTSIDE);
  CamSetViewType(CAM_SIDE);
  EXPECT_EQ(g_cam.lastFlightView, CAM_OUTSIDE);
}

TEST_F(CameraTest, ChaseDistanceIsClamped) {
  const CameraParams& p = g_camParams;
  EXPECT_FLOAT_EQ(CamChaseDistance(0, 0, 1, p.dist_min, p.dist_max), 3.0f);
  EXPECT_FLOAT_EQ(CamChaseDistance(200.0f, 0, 1, p.dist_min, p.dist_max), p.dist_max);   // 3 + 2 = max exactly
  EXPECT_FLOAT_EQ(CamChaseDistance(400.0f, 0, 1, p.dist_min, p.dist_max), p.dist_max);
  EXPECT_FLOAT_EQ(CamChaseDistance(0, -20.0f, 1, p.dist_min, p.dist_max), p.dist_min);   // 3 - 2 below min
}

TEST_F(CameraTest, OutsideViewTrailsBehindAtTheBaseDistance) {
  CVehicle* v = Flying("f18", {1000, 100, -2000}, 0.0f, 0.0f, VEH_STATE_PLAYER);
  v->velocity = {0, 0, 0};
  CamSetViewType(CAM_OUTSIDE);
  CamSnapToVehicle(v);
  for (int i = 0; i < 30; ++i) CamPlace(v);
  // Identity look: behind (+z) and a little above, 3 units times the offset's length.
  EXPECT_GT(g_cam.position.z, v->position.z + 2.5f);
  EXPECT_GT(g_cam.position.y, v->position.y);
  EXPECT_NEAR(Distance(g_cam.position, v->position), 3.0f * std::sqrt(1.0145f * 1.0145f + 0.139993f * 0.139993f), 0.05f);
}

TEST_F(CameraTest, HatSnapsWithFreeLookOff) {
  g_cam.freeLook = false;
  const struct {
    int hat;
    float pitch, yaw;
  } kCases[] = {{0, kPi / 2, 0}, {4500, kPi / 4, -kPi / 4}, {9000, 0, -kPi / 2}, {13500, kPi / 4, -3 * kPi / 4},
                {18000, 0, -kPi}, {0xFFFF, 0, 0}, {-9000, 0, -3 * kPi / 2}};
  for (const auto& c : kCases) {
    CamHeadLookInput(c.hat, 0, 0, 0, 0, 2);
    EXPECT_NEAR(g_cam.targetPitch, c.pitch, 1e-4f) << c.hat;
    EXPECT_NEAR(g_cam.targetYaw, c.yaw, 1e-4f) << c.hat;
  }
}

TEST_F(CameraTest, FreeLookPitchAndZoomStayInTheirLimits) {
  g_cam.freeLook = true;
  g_qUtlClock.gameDelta = 0.1f;
  const struct {
    int hat;
    float lowest, expected;
  } kCases[] = {{0, 0.0f, kPi / 2}, {18000, 0.0f, 0.0f}, {18000, -kPi / 2, -kPi / 2}};
  for (const auto& c : kCases) {
    CamSetHatOverride(c.hat);
    for (int i = 0; i < 100; ++i) CamUpdateHeadLook(c.lowest);
    EXPECT_NEAR(g_cam.targetPitch, c.expected, 1e-4f) << c.hat;
    EXPECT_LE(g_cam.zoomInput, 1.0f);
    EXPECT_GE(g_cam.zoomInput, 0.0f);
  }
}

TEST_F(CameraTest, TerrainLiftClearsAHillButNotABridgeAbove) {
  const struct {
    qVec3 at;
    float lift;
  } kCases[] = {
      {{2500, 9.5f, -3000}, 0.8f},   // inside the hill: up to 0.3 above its surface
      {{2500, 13.0f, -3000}, 0.0f},  // clear air over it
      {{2500, 9.5f, -3500}, 0.0f},   // under the bridge: stays under its deck
  };
  Face(2500, 10.0f, -3000, true);
  Face(2500, 10.0f, -3500, true);
  Face(2500, 10.0f, -3500, false);
  for (const auto& c : kCases) EXPECT_NEAR(CamTerrainLift(&c.at), c.lift, 1e-3f) << c.at.y;
}

TEST_F(CameraTest, FlybyPointChangesOnlyWhenWatchedLongAndFar) {
  CVehicle* v = Flying("f18", {1000, 200, -3000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  g_veh.time = 10.0f;
  CamSetViewType(CAM_FLYBY);
  CamPlace(v);
  const qVec3 first = g_cam.fixedPoint;
  EXPECT_FLOAT_EQ(g_cam.flybyDeadline, 10.0f + g_camParams.flyby_watch_time);
  // Far away but watched for too short a time: the point stays.
  v->position = {first.x, first.y, first.z + 400.0f};
  g_veh.time = 12.0f;
  CamPlace(v);
  CamPlace(v);
  EXPECT_FLOAT_EQ(g_cam.fixedPoint.z, first.z);
  // Watched long enough but near: it stays.
  v->position = {first.x, first.y, first.z + 100.0f};
  g_veh.time = 17.0f;
  CamPlace(v);
  CamPlace(v);
  EXPECT_FLOAT_EQ(g_cam.fixedPoint.z, first.z);
  // Long and far: a new point ahead of the aircraft.
  v->position = {first.x, first.y, first.z + 400.0f};
  v->matrix.t = v->position;
  CamPlace(v);
  CamPlace(v);
  EXPECT_NE(g_cam.fixedPoint.z, first.z);
}

TEST_F(CameraTest, ParametersComeFromTheTuningFile) {
  g_camParams.dist = 99.0f;
  EXPECT_EQ(CamReadParams(), 1);
  EXPECT_FLOAT_EQ(g_camParams.dist, 3.0f);
  EXPECT_FLOAT_EQ(g_camParams.flyby_switch_dist, 150.0f);
  qRdrDropArchives(1);
  g_camParams.dist = 99.0f;
  EXPECT_EQ(CamReadParams(), 0);
  EXPECT_FLOAT_EQ(g_camParams.dist, 99.0f);
  const std::string archive = std::string(DRAXIL_RUN_DIR) + "/qbd/qrdr.qbd";
  ASSERT_EQ(qRdrAddArchive(archive.c_str(), 1), 1);
}

}  // namespace

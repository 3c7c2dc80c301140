// The flight model's formulas against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "mission_options.h"
#include "vehicle.h"

namespace {

// Checks the flight model's free functions and AeroForces against fixed numbers, without a world
// or a frame loop. Each test starts from reset mission options and player constants, with a jet on
// the default data as the current aero vehicle, since the Aero functions take no vehicle of their
// own. The atmosphere is a global that SetUp does not touch, so a test whose numbers depend on the
// height calls Update first.
class FlightModel : public ::testing::Test {
protected:
  void SetUp() override {
    MissionOptions().Reset();
    VehResetPlayerConsts();
    jet.jet = kJetDefaults;
    VehSetCurrentAero(&jet);
  }
  // The jet is a member of the fixture and dies with it, so the global pointer to it is cleared
  // first.
  void TearDown() override { VehSetCurrentAero(nullptr); }
  CVehicle jet;
};

// The speed of sound is 1116 times the fast root of the temperature ratio: 0.9137127 gives
// 0.956856 and so 1067.85, where an exact root would give 1066.76. In both rows at 10000 ft the
// density is 0.002377 times the fourth power of that ratio; the row at 30000 ft lies well below
// that rule.
TEST_F(FlightModel, AtmosphereAtThreeHeightsWithTheAltitudeScale) {
  struct Case {
    float scale, feet, theta, density, sound;
  } cases[] = {
      {52000, 0, 1.0f, 0.002377f, 1116.0f},
      {52000, 10000, 0.9137127f, 0.0016568f, 1067.85f},
      {52000, 30000, 0.7348f, 0.00041137f, 968.02f},
      {5000, 10000, 0.78289f, 0.00089296f, 994.85f},   // the multiplayer scale thins the air sooner
      {52000, -50, 1.0f, 0.002377f, 1116.0f},          // below sea level counts as sea level
  };
  for (const Case& c : cases) {
    MissionOptions().altitudeScale = c.scale;
    g_atmosphere.Update(c.feet);
    EXPECT_NEAR(g_atmosphere.temperatureRatio, c.theta, 1e-5f) << c.feet << " ft, scale " << c.scale;
    EXPECT_NEAR(g_atmosphere.density, c.density, 2e-7f) << c.feet;
    EXPECT_NEAR(g_atmosphere.speedOfSound, c.sound, 0.02f) << c.feet;
  }
  MissionOptions().altitudeScale = 0.0f;   // a bad record value takes the default scale
  g_atmosphere.Update(10000);
  EXPECT_NEAR(g_atmosphere.temperatureRatio, 0.9137127f, 1e-5f);
}

// The values fit 1.5 - 0.3 M below Mach 1.2 and 2.1 - 0.9 M from there to Mach 2, so the limit
// drops from about 1.14 to 1.02 at the step. Smoothing the two pieces together would fail the row
// at 1.2.
TEST_F(FlightModel, MaximumLiftByMachKeepsItsStepAtOnePointTwo) {
  const float cases[][2] = {{0.0f, 1.5f}, {1.0f, 1.2f}, {1.19f, 1.143f}, {1.2f, 1.02f},
                            {2.0f, 0.3f}, {2.5f, 0.25f}, {3.0f, 0.2f},  {4.0f, 0.19999999f}};
  for (const auto& c : cases) EXPECT_NEAR(AeroMaxLift(c[0]), c[1], 1e-5f) << "Mach " << c[0];
}

// At Mach 0.5 the drag without lift is 0.021. Doubling the lift from 0.5 to 1 raises the part
// above that from 0.030 to 0.236, nearly eight times, so a plain square law would not pass.
TEST_F(FlightModel, DragCoefficientByMachAndLift) {
  const float cases[][3] = {{0.5f, 0.0f, 0.021f},      {0.5f, 0.5f, 0.051371f}, {0.5f, 1.0f, 0.256926f},
                            {1.0f, 0.3f, 0.043819f},   {1.5f, 0.2f, 0.057326f}, {2.0f, 0.5f, 0.156559f},
                            {3.5f, 0.0f, 0.031764f}};
  for (const auto& c : cases) EXPECT_NEAR(AeroDragCoefficient(c[0], c[1]), c[2], 2e-6f) << c[0] << " " << c[1];
  // Far beyond the supersonic fit the induced-drag divisor would reach zero.
  for (float m : {5.06f, 5.5f, 8.0f}) EXPECT_TRUE(std::isfinite(AeroDragCoefficient(m, 0.5f))) << m;
}

TEST_F(FlightModel, LiftCoefficientIsClampedCappedAndZeroWithoutAir) {
  // W n / (q S) with W 42500 and S 608: q = 69.9 gives CL 1 per g.
  const float q1 = 42500.0f / 608.0f;
  EXPECT_NEAR(AeroLiftCoefficient(0.3f, q1, 0.5f, 0.0f), 0.5f, 1e-5f);
  // The maximum at Mach 0.3 is 1.5 - 0.09 = 1.41, so the coefficient of 1 that one g asks for is
  // held to 0.705.
  EXPECT_NEAR(AeroLiftCoefficient(0.3f, q1, 1.0f, 0.0f), 0.5f * 1.41f, 1e-5f) << "clean: half the maximum";
  // Full flaps raise the cap to 1.2 * 1.41 = 1.692, and the 1.5 asked for passes unchanged.
  EXPECT_NEAR(AeroLiftCoefficient(0.3f, q1, 1.5f, 1.0f), 1.5f, 1e-5f) << "full flaps: up to 1.2 times";
  // The negative side has its own bound: -1.8 lies beyond the -1.692 that mirroring the flaps' cap
  // would give.
  EXPECT_NEAR(AeroLiftCoefficient(0.3f, q1, -20.0f, 1.0f), -1.8f, 1e-5f) << "n clamped to -5, CL to -1.8";
  // The pressure is the divisor here, so zero pressure needs its own answer.
  EXPECT_EQ(AeroLiftCoefficient(0.0f, 0.0f, 1.0f, 0.0f), 0.0f);
}

// The value at Mach 0.05 is also the static thrust that the test of a standing jet expects.
TEST_F(FlightModel, ThrustCoefficientAtSeaLevel) {
  g_atmosphere.Update(0);
  const float cases[][2] = {{0.5f, 76.522f}, {0.05f, 64.637f}, {0.9f, 97.407f}, {1.5f, 154.09f}};
  for (const auto& c : cases) EXPECT_NEAR(g_atmosphere.ThrustCoefficient(c[0]), c[1], 0.01f) << "Mach " << c[0];
}

// Between powers of two the root is a straight line: 10 lies a quarter of the way from 8, which
// gives 3, to 16, which gives 4, hence 3.25 against a true 3.162. The error is never downward in
// these cases.
TEST_F(FlightModel, FastSquareRootIsExactOnEvenPowersAndHighBetween) {
  const float cases[][2] = {{4.0f, 2.0f}, {0.25f, 0.5f}, {16.0f, 4.0f}, {2.0f, 1.5f}, {3.0f, 1.75f}, {10.0f, 3.25f}};
  for (const auto& c : cases) {
    EXPECT_EQ(qMathFastSqrt(c[0]), c[1]) << c[0];
    EXPECT_GE(qMathFastSqrt(c[0]), std::sqrt(c[0]));
  }
}

// Too high a Mach number is enough by itself, but too high a pressure also needs the speed that
// belongs to the limit. At sea level that speed is about Mach 1.27 by the fast root, where an
// exact root would give 1.22.
TEST_F(FlightModel, OverSpeedByMachOrByPressureBeyondTheRootsFuzz) {
  g_atmosphere.Update(0);
  EXPECT_TRUE(g_atmosphere.OverSpeedLimit(1.81f, 100.0f)) << "above top Mach";
  EXPECT_FALSE(g_atmosphere.OverSpeedLimit(1.0f, 2200.0f)) << "at the pressure limit";
  // q over the limit but M below the fast root's speed: not yet cut.
  const float s = qMathFastSqrt(2.0f * 2200.0f / g_atmosphere.density) / g_atmosphere.speedOfSound;
  EXPECT_FALSE(g_atmosphere.OverSpeedLimit(s - 0.01f, 2300.0f));
  EXPECT_TRUE(g_atmosphere.OverSpeedLimit(s + 0.01f, 2300.0f));
}

// The turn factor is (knots - 100) / 300 held between 0 and 1, so 160 knots gives 0.2. The yaw
// factor climbs to 1 at 225 knots and then loses 0.004 a knot down to 0.1; the rudder follows it
// down but stops at 0.2.
TEST_F(FlightModel, TurnFadesRampWithSpeed) {
  const float kt = VEH_KNOT;
  struct Case {
    float knots, turn, yaw, rudder;
  } cases[] = {
      {50, 0.0f, 0.05f, 1.0f},   // below the fade-in: no turn, low yaw, full rudder
      {160, 0.2f, 0.05f + 0.95f * 60.0f / 125.0f, 1.0f},
      {250, 0.5f, 0.9f, 0.9f},   // past the yaw peak at 225 knots
      {400, 1.0f, 0.3f, 0.3f},
      {600, 1.0f, 0.1f, 0.2f},   // the rudder keeps a fifth
  };
  for (const Case& c : cases) {
    float p, y, r, rudder;
    VehTurnFadeFactors(c.knots * kt, &p, &y, &r, &rudder);
    EXPECT_NEAR(p, c.turn, 1e-4f) << c.knots;
    EXPECT_EQ(p, r);
    EXPECT_NEAR(y, c.yaw, 1e-4f) << c.knots;
    EXPECT_NEAR(rudder, c.rudder, 1e-4f) << c.knots;
  }
}

// The three outputs move one after another with some overlap. The values fit twice the fraction,
// then (f - 0.125) / 0.875, then (f - 0.8) / 0.2, each held between 0 and 1.
TEST_F(FlightModel, GearPoseAndBurnerFlame) {
  const float cases[][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.1f, 0.2f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.4285714f, 0.0f},
                            {0.9f, 1.0f, 0.8857143f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    float b, l, d;
    VehGearPose(c[0], &b, &l, &d);
    EXPECT_NEAR(b, c[1], 1e-5f) << c[0];
    EXPECT_NEAR(l, c[2], 1e-5f) << c[0];
    EXPECT_NEAR(d, c[3], 1e-5f) << c[0];
  }
  float length, opacity;
  VehBurnerFlame(0.4f, 0, &length, &opacity);
  EXPECT_EQ(length, 0.0f) << "a computer jet at 0.4: no flame";
  VehBurnerFlame(0.75f, 0, &length, &opacity);
  EXPECT_NEAR(length, 0.25f, 1e-6f);
  EXPECT_NEAR(opacity, 0.625f, 1e-6f);
  VehBurnerFlame(1.0f, 1, &length, &opacity);
  EXPECT_EQ(length, 0.0f) << "the player's flame needs the afterburner";
  VehBurnerFlame(1.75f, 1, &length, &opacity);
  EXPECT_NEAR(length, 1.5f, 1e-6f);
  EXPECT_EQ(opacity, 1.0f);
}

// A single degree of yaw already changes the choice: for view type 6 with the padlock it turns {1,
// 1, 3} into {0, 0, 3}, while view type 0 keeps its first value and goes from {1, 1, 1} to {1, 0,
// 1}.
TEST_F(FlightModel, TheHudViewFollowsTheCameraAndTheHeadLook) {
  const float off = 0.0174533f;   // a degree
  struct Case {
    int viewType, padlock;
    float yaw;
    int replicate;
    HudViewChoice want;
  } cases[] = {
      {6, 1, 0, 1, {1, 1, 2}}, {6, 1, 0, 0, {1, 1, 3}}, {8, 1, 0, 0, {1, 1, 1}}, {6, 1, off, 0, {0, 0, 3}},
      {6, 0, 0, 1, {1, -1, 2}}, {6, 0, 0, 0, {1, 1, 3}}, {8, 0, 0, 0, {1, -1, 1}}, {6, 0, off, 1, {0, 0, 3}},
      {0, 0, 0, 0, {1, 1, 1}}, {0, 0, off, 0, {1, 0, 1}}, {2, 1, 0, 0, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    const HudViewChoice got = VehHudViewFor(c.viewType, c.padlock, c.yaw, 0.0f, c.replicate);
    EXPECT_EQ(got.layers, c.want.layers) << c.viewType << " " << c.padlock << " " << c.yaw << " " << c.replicate;
    EXPECT_EQ(got.ladder, c.want.ladder) << c.viewType << " " << c.padlock << " " << c.yaw << " " << c.replicate;
    EXPECT_EQ(got.view, c.want.view) << c.viewType << " " << c.padlock << " " << c.yaw << " " << c.replicate;
  }
}

TEST_F(FlightModel, ForcesOfAJetStandingStillAreThrustAlone) {
  jet.orientation = {1, 0, 0, 0};
  // The forces are turned by the matrix, so it is rebuilt once the orientation is set. With no
  // rotation the nose points along -z, which makes the thrust negative.
  jet.BuildMatrix();
  jet.throttle = 1.0f;
  jet.flapsIntact = 1.0f;
  qVec3 force;
  const float lift = jet.AeroForces(1, 1.0f, 0.0f, 1.0f, &force, nullptr);
  EXPECT_EQ(lift, 0.0f) << "no air speed, no lift (and no NaN)";
  EXPECT_NEAR(force.z, -64.637f * 0.963f * 608.0f, 1.0f) << "static thrust along the nose";
  EXPECT_NEAR(force.y, -42500.0f, 1e-3f) << "the weight";
  EXPECT_EQ(force.x, 0.0f);
}

}  // namespace

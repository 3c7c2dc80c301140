// The player's jet flown in the process on the test world with scripted
// controls: take-off, a level turn, landings, the catapult and the arrester.
#include <cmath>

#include "world_fixture.h"

namespace {
using namespace vehtest;

// Flies jets through the real update on the test world: a test places a vehicle, sets its controls
// or speed by hand, steps time with Run and then reads the state back. Fly holds one stick
// position for a while, and Bank and Heading read the attitude from the matrix. Much of the state
// lives in globals such as g_veh, the clock and the mission options, so a test that flies several
// jets frees the live ones in between. One unit is ten metres, and jets without yaw fly towards
// -z.
class Flight : public VehWorld {
protected:
  // Scripted controls go straight to the shaped inputs: no keyboard this time.
  void Fly(CVehicle* v, float seconds, float pitch, float roll) {
    g_veh.controlled = nullptr;
    // The input and the stick get the same value, so neither has to catch up with the other.
    v->pitchInput = v->pitchStick = pitch;
    v->rollInput = v->rollStick = roll;
    Run(seconds);
  }
  // Compares the heights of the right and up axes: 0 when level, and still correct past a quarter
  // circle because atan2 keeps both signs.
  static float Bank(const CVehicle* v) { return std::atan2(v->matrix.r0.y, v->matrix.r1.y); }
  // This is the direction of the back axis, half a circle from the nose, so only changes in it are
  // meaningful.
  static float Heading(const CVehicle* v) { return std::atan2(v->matrix.r2.x, v->matrix.r2.z); }
};

TEST_F(Flight, TakeOffFromTheRunwayLiftsOffAndClimbs) {
  CVehicle* v = PlayerJet({kRunwayX, 0.001f, kRunwayZ0 - 5}, 0.0f, 1);
  v->throttleDemand = v->throttle = 1.0f;
  g_veh.controlled = nullptr;
  float liftOffSpeed = 0.0f, liftOffZ = 0.0f;
  // The frame limit only keeps a jet that never lifts off from looping for ever; the assertion
  // after the loop then reports it.
  for (int i = 0; i < 30 * 40 && v->flightPhase != PHASE_AIRBORNE; ++i) {
    Run(kFrameStep);
    ASSERT_NE(v->state, VEH_STATE_DEAD) << "lost on the runway at frame " << i;
    if (i > 0 && v->flightPhase != PHASE_AIRBORNE) {
      EXPECT_EQ(v->flightPhase, PHASE_RUNWAY) << "frame " << i;
    }
    // Recorded after every step, the last one included, so the values left are those of the frame
    // that lifted off.
    liftOffSpeed = Speed(v);
    liftOffZ = v->position.z;
  }
  ASSERT_EQ(v->flightPhase, PHASE_AIRBORNE);
  // With full flaps the lift at 9 g reaches 1.1 times the weight near 114 knots.
  EXPECT_NEAR(liftOffSpeed / VEH_KNOT, 114.0f, 6.0f);
  // The runway is used towards -z, so its far end has the smaller z and a greater z means there is
  // runway left.
  EXPECT_GT(liftOffZ, kRunwayZ1) << "still over the runway";
  EXPECT_NEAR(v->position.x, kRunwayX, 0.5f) << "rolled straight";
  EXPECT_NEAR(v->gearRetractTime, g_veh.time + 10.0f, 0.1f);

  // The nose comes up slowly at these speeds; the flight path follows it
  // once it is more than the first lift angle above it.
  Fly(v, 10.0f, 1.0f, 0.0f);
  Fly(v, 10.0f, 0.0f, 0.0f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_GT(v->position.y, 3.0f) << "climbed away";
  EXPECT_GT(v->velocity.y, 0.0f);
  EXPECT_GT(Speed(v), liftOffSpeed);
}

TEST_F(Flight, AtAThousandFramesASecondAPullStillClimbs) {
  // Each frame adds little vertical speed: the cut of tiny speeds must not eat it.
  for (float step : {kFrameStep, 0.001f}) {
    VehFreeLive();
    // One g is about 0.98 units per second squared, so a step of 0.001 s adds only about 0.001 to
    // the vertical speed.
    g_qUtlClock.gameDelta = step;
    CVehicle* v = Flying("f18", {1000, 300, -3000}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    v->throttle = v->throttleDemand = 1.0f;
    Fly(v, 3.0f, 1.0f, 0.0f);
    EXPECT_GT(v->velocity.y, 0.5f) << "step " << step;
    EXPECT_GT(v->position.y, 301.0f) << "step " << step;
  }
}

TEST_F(Flight, ALevelTurnAtFullThrottleHoldsAltitude) {
  CVehicle* v = Flying("f18", {1000, 300, -3000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  v->throttle = v->throttleDemand = 1.75f;
  const float h0 = v->position.y;
  const float kBank = 1.3f, kPull = 1.0f;
  float lo = h0, hi = h0, turned = 0.0f, heading = Heading(v), peakLoad = 0.0f;
  g_veh.controlled = nullptr;
  for (int i = 0; i < 30 * 30; ++i) {
    // Full pull; the pilot holds the height with the bank: more bank while
    // climbing, less while sinking.
    const float bank = Bank(v);
    // Two units too high and climbing at 0.2, the wanted bank is 1.3 + 0.1 + 0.06 = 1.46. The
    // upper bound of 1.55 stays just short of a quarter circle, so some of the lift still points
    // up.
    const float wanted = std::clamp(kBank + 0.05f * (v->position.y - h0) + 0.3f * v->velocity.y, 0.5f, 1.55f);
    // The roll is proportional to the error in bank and reaches full stick at half a radian.
    v->rollInput = v->rollStick = std::clamp(2.0f * (wanted - bank), -1.0f, 1.0f);
    v->pitchInput = v->pitchStick = kPull;
    Run(kFrameStep);
    ASSERT_NE(v->state, VEH_STATE_DEAD);
    lo = std::min(lo, v->position.y);
    hi = std::max(hi, v->position.y);
    float d = Heading(v) - heading;
    // The heading jumps by a full circle at its seam: from 3.1 to -3.1 the raw difference is -6.2,
    // though the jet turned only 0.08. Without this correction the sum could not count past half a
    // circle.
    if (d > 3.14159f) d -= 6.28319f;
    if (d < -3.14159f) d += 6.28319f;
    turned += d;
    heading = Heading(v);
    peakLoad = std::max(peakLoad, g_veh.hudLoad);
  }
  EXPECT_GT(lo, h0 - 30.0f) << "lost height in the turn";
  EXPECT_LT(hi, h0 + 30.0f) << "climbed in the turn";
  EXPECT_GT(std::fabs(turned), 3.5f) << "turned through more than half a circle";
  EXPECT_GT(peakLoad, 2.5f);
  EXPECT_GT(Speed(v), 12.0f) << "the afterburner keeps the speed up";
}

TEST_F(Flight, AnOverSpeedJetKeepsAFifthOfItsThrust) {
  CVehicle* v = Flying("f18", {1000, 1000, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // Measures thrust as a share of its full value. The same state is computed with the throttle
  // open and shut, so drag and weight cancel in the difference, and dividing by the full thrust
  // leaves 1 or the reduced share.
  auto Thrust = [v](float speed) {
    v->velocity = {0, 0, -speed};
    v->throttleDemand = 1.0f;
    qVec3 on, off;
    v->throttle = 1.0f;
    v->AeroForces(0, 1.0f, 0.0f, 1.0f, &on, nullptr);
    // Taken after AeroForces has run, so that the Mach number belongs to the speed just set.
    const float coefficient = g_atmosphere.ThrustCoefficient(g_veh.mach);
    v->throttle = 0.0f;
    v->AeroForces(0, 1.0f, 0.0f, 1.0f, &off, nullptr);
    return (off.z - on.z) / (coefficient * 0.963f * 608.0f);
  };
  // The speed of sound is needed before the first force is computed, so the air is set by hand to
  // the jet's own height of 1000 units.
  g_atmosphere.Update(1000 * VEH_FT_PER_UNIT);
  // A foot is 0.03048 units of ten metres.
  const float mach1 = g_atmosphere.speedOfSound * 0.03048f;
  EXPECT_NEAR(Thrust(1.7f * mach1), 1.0f, 1e-3f) << "below the Mach limit";
  EXPECT_NEAR(Thrust(1.9f * mach1), 0.2f, 1e-3f) << "above it";
}

TEST_F(Flight, FakeDynamicsCloseOnTheThrottlesSpeed) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  CVehicle* ai = Flying("fencer", {1300, 300, -2000}, 0.0f, 20.0f, VEH_STATE_AI);
  ai->defaultAiState = 4;
  for (CVehicle* v : {p, ai}) v->fakeDynamics = 1, v->throttle = v->throttleDemand = 0.0f;
  g_veh.controlled = nullptr;
  Run(1.0f);
  // 20 / e is about 7.4 units per second.
  EXPECT_NEAR(Speed(p), 20.0f * std::exp(-1.0f), 0.5f) << "closes at a rate of one per second";
  // After ten seconds in all, what is left of the starting difference has shrunk by e to the
  // tenth: for the fencer 15 becomes less than 0.001.
  Run(9.0f);
  EXPECT_LT(Speed(p), 0.05f) << "the player's jet stops";
  EXPECT_NEAR(Speed(ai), 5.0f, 0.05f) << "others keep 5 units per second";
  EXPECT_EQ(g_veh.hudLoad, 0.0f);
}

TEST_F(Flight, AtWalkingPaceTheWingsLiftNothing) {
  // Two units per second are about 39 knots.
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 2.0f, VEH_STATE_PLAYER);
  g_veh.controlled = nullptr;
  Run(kFrameStep);
  EXPECT_EQ(g_veh.hudLoad, 0.0f) << "below 47.4 knots no turn is demanded";
  EXPECT_LT(v->velocity.y, -0.02f) << "it falls";
}

TEST_F(Flight, BlackoutRisesUnderLoadOnlyWithTheOption) {
  for (int option : {1, 0}) {
    VehFreeLive();
    // The levels belong to g_veh and not to the vehicle, so each pass sets them back itself.
    g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
    MissionOptions().brs = static_cast<uint8_t>(option);
    g_playerConsts.blackout[0] = 2.0f;   // a threshold this pull passes
    CVehicle* v = Flying("f18", {1000, 400, -3000}, 0.0f, 25.0f, VEH_STATE_PLAYER);
    v->throttle = v->throttleDemand = 1.75f;
    Fly(v, 0.25f, 1.0f, 0.0f);
    float level = 0.0f;
    // One frame at a time, so that the loop stops on the very frame that crosses the threshold and
    // the count of frames above it is known.
    for (int i = 0; i < 30 && g_veh.hudLoad < 2.0f; ++i) Fly(v, kFrameStep, 1.0f, 0.0f);
    ASSERT_GT(g_veh.hudLoad, 2.0f) << "the pull builds up the load";
    for (int i = 0; i < 6; ++i) {
      Fly(v, kFrameStep, 1.0f, 0.0f);
      ASSERT_GT(g_veh.hudLoad, 2.0f);
    }
    level = g_veh.blackoutLevel;
    if (option) {
      // Seven frames above the threshold: the one that crossed it and six more.
      EXPECT_NEAR(level, 7 * kFrameStep * 2.0f, 0.01f) << "rises at one over the rise time of 0.5 s";
      Fly(v, 1.0f, 0.0f, 0.0f);
      EXPECT_LT(g_veh.blackoutLevel, level) << "and falls once the load is off";
    } else {
      EXPECT_EQ(level, 0.0f) << "no blackout without the mission's option";
    }
  }
}

TEST_F(Flight, FlapsBreakOnceAndTheGearWarnsAboveItsSpeeds) {
  CVehicle* v = Flying("f18", {1000, 300, -3000}, 0.0f, 25.0f, VEH_STATE_PLAYER);   // 486 knots
  v->flapsDownCommanded = 1;
  // Half way down, so that a movement in either direction would show in the comparison below.
  v->flapsFraction = 0.5f;
  v->gearDownCommanded = 1;
  g_veh.controlled = nullptr;
  Run(kFrameStep);
  EXPECT_EQ(v->flapsIntact, 0.0f) << "above 250 knots (the demo's break speed) the flaps fail";
  EXPECT_EQ(v->gearWarned, 1) << "above 400 knots with the gear commanded down";
  const float stuck = v->flapsFraction;
  Run(1.0f);
  EXPECT_EQ(v->flapsFraction, stuck) << "broken flaps no longer move";
  // Ten units per second are about 194 knots.
  v->velocity = {0, 0, -10.0f};   // below 300 knots
  Run(kFrameStep);
  EXPECT_EQ(v->gearWarned, 0) << "the warning can come again";
}

TEST_F(Flight, AutoGearRetractsTenSecondsAfterLiftOff) {
  MissionOptions().autoGear = 1;
  CVehicle* v = PlayerJet({kRunwayX, 0.001f, kRunwayZ0 - 5}, 0.0f, 1);
  v->throttleDemand = v->throttle = 1.0f;
  g_veh.controlled = nullptr;
  for (int i = 0; i < 30 * 40 && v->flightPhase != PHASE_AIRBORNE; ++i) Run(kFrameStep);
  ASSERT_EQ(v->flightPhase, PHASE_AIRBORNE);
  const float liftOff = g_veh.time;
  // The checks at 9 and at 10.5 seconds enclose the moment of retraction without depending on the
  // exact frame.
  Fly(v, 9.0f, 1.0f, 0.0f);
  EXPECT_EQ(v->gearDownCommanded, 1);
  Fly(v, 1.5f, 1.0f, 0.0f);
  EXPECT_EQ(v->gearDownCommanded, 0) << "retracted at " << g_veh.time - liftOff << " s";
}

TEST_F(Flight, TooSlowTheJetStallsAndTheLightShows) {
  CVehicle* v = Flying("f18", {1000, 300, -3000}, 0.0f, 5.0f, VEH_STATE_PLAYER);   // 97 knots, clean
  v->throttle = v->throttleDemand = 0.0f;
  g_veh.controlled = nullptr;
  Run(kFrameStep);
  EXPECT_EQ(v->stalled, 1);
  EXPECT_EQ(g_veh.stallLight, 2);
  Run(3.0f);
  EXPECT_GT(v->matrix.r2.y, 0.1f) << "the nose drops (the back axis points up)";
  // The speed is put back by hand, and a single frame must be enough to clear both the stall and
  // its light.
  v->velocity = {0, 0, -25.0f};
  Run(kFrameStep);
  EXPECT_EQ(v->stalled, 0);
  EXPECT_EQ(g_veh.stallLight, 0);
}

TEST_F(Flight, ContrailsShowWhereTheAirMeetsTheWingOffTheNose) {
  CVehicle* v = Flying("f18", {1000, 300, -3000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  dwNode* trail = dwObject3DNew();
  dwNodeSetDescription(trail, "lcontrail0");
  dwObject3DAddChild(v->modelNode, trail);
  // The trail was added after the jet was placed, so the model is bound again for the vehicle to
  // find it.
  VehBindToNode(v, v->modelNode);
  v->state = VEH_STATE_PLAYER;
  ASSERT_EQ(v->contrailCount, 1);
  struct Case {
    float speed, offDeg;
    bool shown;
  } cases[] = {{11.9f, 30.0f, false}, {20.0f, 0.0f, false}, {20.0f, 10.0f, false}, {20.0f, 15.0f, true},
               {20.0f, 40.0f, true}};
  // Both conditions must hold: 30 degrees shows nothing at 11.9 units per second, and at 20 units
  // per second the trail appears somewhere between 10 and 15 degrees.
  for (const Case& c : cases) {
    const float a = c.offDeg * 0.0174533f;
    v->velocity = {0.0f, -std::sin(a) * c.speed, -std::cos(a) * c.speed};   // from below the nose
    v->angularVelocity = {0, 0, 0};
    VehUpdateContrails(v);
    EXPECT_EQ((trail->flags & dwFlag::active) != 0, c.shown) << c.speed << " units/s, " << c.offDeg << " degrees";
  }
}

// A jet with gear and flaps down, descending onto the surface below.
CVehicle* Approach(VehWorld* w, qVec3 p, float speed, float sink, float yaw = 0.0f) {
  CVehicle* v = w->Place("f18", p, yaw, VEH_STATE_PLAYER);
  VehSetGearAndFlaps(v, 1);
  v->flightPhase = PHASE_AIRBORNE;
  // The path runs along -z whatever the yaw, so a yaw turns only the nose and leaves the flight
  // path as it is.
  v->velocity = {0.0f, sink, -speed};
  v->throttle = v->throttleDemand = 0.0f;
  g_veh.controlled = nullptr;
  return v;
}

TEST_F(Flight, TouchdownBoundaries) {
  struct Case {
    const char* what;
    float gear, speed, sink, pitchDeg, height;
    bool landed, lost;
  } cases[] = {
      {"a good landing", 1.0f, 5.0f, -0.3f, 2.0f, 0.3f, true, false},
      {"gear not fully down", 0.99f, 5.0f, -0.3f, 2.0f, 0.3f, false, false},
      {"210 knots is too fast", 1.0f, std::sqrt(116.69185f), -0.3f, 2.0f, 0.3f, false, false},
      {"sinking at -0.9 is too hard", 1.0f, 5.0f, -0.9f, 2.0f, 0.3f, false, false},
      {"nose 21 degrees up", 1.0f, 5.0f, -0.3f, 21.0f, 0.3f, false, false},
      {"lift to spare keeps flying", 1.0f, 8.0f, -0.3f, 2.0f, 0.3f, false, false},
      {"nothing underneath", 1.0f, 5.0f, -0.3f, 2.0f, 3.0f, false, false},
  };
  for (const Case& c : cases) {
    // Each row starts with a fresh jet, because a landing changes the phase and the landed flag.
    VehFreeLive();
    CVehicle* v = Approach(this, {kRunwayX, c.height, -900}, 0.0f, 0.0f);
    v->gearFraction = c.gear;
    qQuatFromEuler(&v->orientation, 0.0f, c.pitchDeg * 0.0174533f, 0.0f);
    // The matrix must follow the new pitch before the forces and the touchdown check use it.
    v->BuildMatrix();
    v->velocity = {0.0f, c.sink, -c.speed};
    qVec3 force;
    // The force itself is not read; the call brings the aerodynamic state up to this pose and
    // speed before the lift limit is asked for.
    v->AeroForces(1, 1.0f, 0.0f, 1.0f, &force, nullptr);
    // No time is stepped here, so each row judges exactly the height, sink and speed it gives.
    EXPECT_EQ(v->CheckTouchdown(v->LiftLimit()), c.landed) << c.what;
    EXPECT_EQ(v->landed != 0, c.landed) << c.what;
    if (c.landed) {
      EXPECT_EQ(v->flightPhase, PHASE_RUNWAY) << c.what;
    }
    // No row expects a loss: a refused touchdown over the runway leaves the jet flying, and
    // crashing into the surface is left to the update.
    EXPECT_EQ(v->state == VEH_STATE_DEAD, c.lost) << c.what;
  }
  // Off the runway the wheels dig in.
  VehFreeLive();
  // The speed, sink and height are those of the good landing; only x puts the jet beside the
  // runway.
  CVehicle* v = Approach(this, {200, 0.3f, -900}, 5.0f, -0.3f);
  qVec3 force;
  v->AeroForces(1, 1.0f, 0.0f, 1.0f, &force, nullptr);
  EXPECT_FALSE(v->CheckTouchdown(v->LiftLimit()));
  EXPECT_EQ(v->state, VEH_STATE_DEAD);
}

TEST_F(Flight, AGoodLandingRollsToAStopAndAHardOneIsLost) {
  CVehicle* v = Approach(this, {kRunwayX, 0.5f, -700}, 5.0f, -0.3f);
  Run(0.5f);
  ASSERT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_EQ(v->flightPhase, PHASE_RUNWAY);
  EXPECT_EQ(v->landed, 1);
  EXPECT_EQ(v->velocity.y, 0.0f);
  Run(20.0f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  // The flag is set at touchdown and lasts through the roll, so it drops only once the jet has
  // stopped.
  EXPECT_EQ(v->landed, 0) << "stopped: back to the launch point";
  EXPECT_LT(Speed(v), 0.01f);

  VehFreeLive();
  // A sink of 2 is far past the 0.9 that the table already refuses, so the jet goes on down into
  // the surface.
  CVehicle* hard = Approach(this, {kRunwayX, 0.5f, -700}, 5.0f, -2.0f);
  Run(1.0f);
  EXPECT_EQ(hard->landed, 0);
  EXPECT_EQ(hard->state, VEH_STATE_DEAD) << "flown into the runway";
}

TEST_F(Flight, TheCatapultLaunchesFromTheDeck) {
  CVehicle* v = PlayerJet({kDeckX, kDeckY, kDeckZ0 - 1}, 0.0f, 1);
  g_veh.controlled = nullptr;
  // The jet first settles on the deck, which shows that it stays parked until the catapult is set.
  Run(0.5f);
  ASSERT_EQ(v->flightPhase, PHASE_CARRIER) << "parked on the deck";
  EXPECT_LT(Speed(v), 0.01f);
  EXPECT_NEAR(v->position.y, kDeckY, 0.01f);
  v->onCatapult = 1;
  v->throttle = v->throttleDemand = 1.0f;
  float t = 0.0f;
  // The launch ends when the phase leaves the carrier. The time limit stops a jet that never
  // leaves, and the next check then fails.
  while (v->flightPhase == PHASE_CARRIER && t < 5.0f) {
    Run(kFrameStep);
    t += kFrameStep;
  }
  EXPECT_EQ(v->flightPhase, PHASE_AIRBORNE);
  EXPECT_LT(t, 2.0f) << "the catapult throws the jet to flying speed in under two seconds";
  // The deck also runs towards -z, so a greater z means the jet flew off before the far end.
  EXPECT_GT(v->position.z, kDeckZ1) << "within the deck's length";
  Fly(v, 5.0f, 0.0f, 0.0f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_GT(v->position.y, 1.0f) << "did not drop into the sea";
}

TEST_F(Flight, TheArresterCatchesAJetWithLiftToSpare) {
  // The landing starts an anim by its name, so the mission's anims have to be loaded before the
  // approach.
  LoadMissionAnims();
  ASSERT_FALSE(AnimRunning("carrier_land"));
  // Eight units per second is too fast to land on the runway (see the table).
  CVehicle* v = Approach(this, {kDeckX, kDeckY + 0.3f, kDeckZ0 - 22}, 8.0f, -0.3f);
  // A single frame is enough, as the approach starts right at the wire.
  Run(kFrameStep);
  ASSERT_NE(v->state, VEH_STATE_DEAD);
  EXPECT_EQ(v->flightPhase, PHASE_CARRIER);
  EXPECT_EQ(v->onArrester, 1);
  EXPECT_EQ(v->landed, 1);
  EXPECT_TRUE(AnimRunning("carrier_land")) << "the trap starts the deck's sequence";
  Run(6.0f);
  EXPECT_EQ(v->landed, 0) << "stopped on the deck";
  EXPECT_GT(v->position.z, kDeckZ1);

  // The same approach across the landing direction is no trap.
  VehFreeLive();
  // Only the nose is turned by a quarter circle; the jet still moves along the deck, so it is the
  // heading that rules out the trap.
  v = Approach(this, {kDeckX, kDeckY + 0.3f, kDeckZ0 - 23}, 8.0f, -0.3f, 1.5708f);
  Run(kFrameStep);
  EXPECT_EQ(v->onArrester, 0);
  EXPECT_EQ(v->landed, 0);
}

// What one flight ends with, flown at some number of steps a second.
struct FlightEnd {
  qVec3 position;
  qVec3 nose;
  float elevator;
};

// Flies one fixed script at different step lengths, so that the ends can be compared. Manoeuvre
// sets the global step, which stays in force after it returns, and frees its jet once the result
// is copied.
class StepRates : public Flight {
protected:
  // A pull and a roll from level flight, and the controls' deflection after the first second.
  FlightEnd Manoeuvre(float step) {
    g_qUtlClock.gameDelta = step;
    CVehicle* v = Flying("f18", {1000, 300, -3000}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    v->throttle = v->throttleDemand = 1.0f;
    Fly(v, 1.0f, 0.6f, 0.0f);
    // Read before the second leg, while the deflection still answers the first pull alone.
    const float elevator = v->elevatorDeflection[0];
    Fly(v, 2.0f, 0.3f, 0.4f);
    Fly(v, 2.0f, 0.0f, 0.0f);
    EXPECT_NE(v->state, VEH_STATE_DEAD) << "step " << step;
    // The matrix holds the back axis, so the nose is its negative.
    const FlightEnd end{v->position, {-v->matrix.r2.x, -v->matrix.r2.y, -v->matrix.r2.z}, elevator};
    VehFreeLive();
    return end;
  }
};

TEST_F(StepRates, TheSameFlightAtAnyStepRateEndsAlikeAndTheTrapHoldsOnTheDeck) {
  const FlightEnd reference = Manoeuvre(1.0f / 60.0f);
  // The rate of 60 repeats the reference flight, which also shows that an earlier flight leaves
  // nothing behind that changes the next.
  for (float rate : {30.0f, 60.0f, 144.0f, 240.0f}) {
    const FlightEnd end = Manoeuvre(1.0f / rate);
    EXPECT_LT(std::sqrt(qVecDistSq(&end.position, &reference.position)), 0.25f) << rate << " steps/s";
    // A dot product of 0.9999 allows the noses to differ by about 0.8 degrees.
    EXPECT_GT(qVecDot(end.nose, reference.nose), 0.9999f) << rate << " steps/s";
    EXPECT_NEAR(end.elevator, reference.elevator, 0.001f) << rate << " steps/s";
    EXPECT_LT(end.elevator, -0.2f) << rate << " steps/s: the elevators follow the stick";

    // Eight units per second onto the wire: the deck's brakes stop it within the deck.
    CVehicle* v = Approach(this, {kDeckX, kDeckY + 0.3f, kDeckZ0 - 22}, 8.0f, -0.3f);
    // The clock still has the step that Manoeuvre set for this rate, so this is one frame.
    Run(1.0f / rate);
    ASSERT_EQ(v->onArrester, 1) << rate << " steps/s";
    float t = 0.0f;
    // The speed must reach exactly zero: brakes that only slowed the jet ever more gently would
    // run into the time limit and fail.
    while (Speed(v) > 0.0f && t < 10.0f) {
      Run(1.0f / rate);
      t += 1.0f / rate;
    }
    EXPECT_LT(t, 10.0f) << rate << " steps/s: the jet comes to a stop";
    EXPECT_GT(v->position.z, kDeckZ1) << rate << " steps/s: on the deck";
    // A speed that decays at a rate of 1.5 per second covers 8 / 1.5, about 5.3 units, before it
    // is gone, whatever the step.
    EXPECT_NEAR(v->position.z, kDeckZ0 - 22 - 8.0f / 1.5f, 0.5f) << rate << " steps/s: where the brakes stop it";
    VehFreeLive();
  }
}

}  // namespace

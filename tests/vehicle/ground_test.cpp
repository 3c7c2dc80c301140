// Ground vehicles on the flat test world, helicopters, ships and paths.
#include <cmath>

#include "world_fixture.h"

namespace {
using namespace vehtest;

// Adds two helpers to the shared world fixture. Tank places the vehicle and Drive gives it a
// demand; nothing moves until a test calls Run.
class Ground : public VehWorld {
protected:
  CVehicle* Tank(qVec3 p, float yaw = 0.0f) {
    CVehicle* v = Place("tank", p, yaw, VEH_STATE_AI);
    v->holdFlag = 0;
    v->defaultAiState = 4;   // always active
    return v;
  }
  // Sets the demand and its shaped value alike, so the full demand holds from the first frame
  // whichever of the two is read.
  static void Drive(CVehicle* v, float demand) { v->speedDemand = v->shapedSpeed = demand; }
};

TEST_F(Ground, ATankReachesItsTopSpeedForward) {
  CVehicle* v = Tank({500, 0, -500});
  Drive(v, 1.0f);
  Run(5.0f);
  EXPECT_NEAR(v->speed, -3.0f, 1e-4f) << "forward is negative, limited to the top speed";
  // Full speed for 5 s would cover 15 units. The 5 units added back allow for the time spent
  // accelerating, so the tank must be north of -510.
  EXPECT_LT(v->position.z, -500.0f - 3.0f * 5.0f + 5.0f) << "moved north along its nose";
  EXPECT_NEAR(v->position.x, 500.0f, 1e-3f);
  EXPECT_NEAR(v->position.y, 0.0f, 0.01f) << "rests on the ground";
  EXPECT_EQ(v->airborne, 0);
  Drive(v, 0.0f);
  Run(2.0f);
  EXPECT_GT(v->speed, -0.01f) << "without a demand it stops";
}

TEST_F(Ground, TwoWheelsOnABridgeLimitSpeedAndTurn) {
  const int bridge = dModSoilFind("bridge");
  Slab("bridge", 590, 0.002f, -400, 610, -600, bridge);
  // The strip is only 0.1 wide with its middle at x = 700.05. The third case puts the tank 0.18 to
  // the left of that, so the right-hand wheels meet the strip while the left-hand ones stay on the
  // ground.
  Slab("strip", 700, 0.002f, -400, 700.1f, -600, bridge);   // under the right-hand wheels only
  struct Case {
    const char* what;
    float x;
    float speed, turn;
  } cases[] = {
      {"all four on the bridge", 600.0f, 0.6f, 0.1f},
      {"on the ground", 400.0f, 3.0f, 0.5f},
      {"two on the bridge", 700.05f - 0.18f, 0.6f, 0.1f},
  };
  for (const Case& c : cases) {
    // The tank of the previous case goes first, so each case measures a lone vehicle.
    VehFreeLive();
    CVehicle* v = Tank({c.x, 0.002f, -500});
    Run(kFrameStep);
    // The bridge cuts both limits to a fifth, 3.0 to 0.6 and 0.5 to 0.1, and two wheels on it
    // count as much as four.
    EXPECT_FLOAT_EQ(v->speedLimit, c.speed) << c.what;
    EXPECT_FLOAT_EQ(v->turnLimit, c.turn) << c.what;
  }
}

TEST_F(Ground, ATankInWaterIsLostAfterTwoSeconds) {
  CVehicle* v = Tank({2100, 0, -500});
  Run(1.9f);
  EXPECT_NE(v->state, VEH_STATE_DEAD);
  // Water takes half of the full health each second: after 1.9 s 5 % is left, and the next 0.2 s
  // would take 10 %, which ends the tank with its health held at zero.
  EXPECT_NEAR(v->health, v->maxHealth * (1.0f - 0.5f * 1.9f), 1.0f);
  Run(0.2f);
  EXPECT_EQ(v->state, VEH_STATE_DEAD);
  EXPECT_EQ(v->health, 0.0f);
}

TEST_F(Ground, DrivenOffALedgeItNosesDownWithinItsLimits) {
  Slab("ledge", 400, 5.0f, -400, 600, -600, 0);
  // The tank starts 10 units short of the ledge's north edge, so at 3 units/s it goes over after a
  // little more than 3 s and has the rest of the 600 frames to land.
  CVehicle* v = Tank({500, 5.0f, -590});
  Drive(v, 1.0f);
  bool wasAirborne = false;
  float maxPitch = 0.0f;
  for (int i = 0; i < 30 * 20; ++i) {
    Run(kFrameStep);
    if (v->airborne) {
      wasAirborne = true;
      maxPitch = std::max(maxPitch, std::fabs(v->angles.pitch));
      // Asserted rather than expected, because the next line reads through the pointer.
      ASSERT_NE(v->shadowNode, nullptr);
      EXPECT_EQ(v->shadowNode->flags & dwFlag::active, 0u) << "no shadow in the air";
    }
  }
  EXPECT_TRUE(wasAirborne);
  // 0.5236 rad is 30 degrees, the steepest the nose may point while the tank falls.
  EXPECT_LE(maxPitch, 0.5236f + 1e-5f);
  EXPECT_EQ(v->airborne, 0) << "landed below";
  EXPECT_NEAR(v->position.y, 0.0f, 0.05f);
}

TEST_F(Ground, SkidsStartBeyondTheStaticGripAndEndWhenTheSlideTurns) {
  CVehicle* v = Tank({500, 0, -500});
  // The current and previous headings are made equal, so no turn between frames adds to the
  // sideways pull.
  v->levelForward = v->prevLevelForward = {0, 0, -1};
  v->matrix.r0 = {0.9950042f, 0.0998334f, 0};   // rolled 0.1 rad: gravity pulls sideways by 0.0978
  struct Case {
    const char* what;
    float grip, sideSpeed, dt;
    float pull;
    int skidding;
  } cases[] = {
      {"the default static grip holds", 10000.0f, 0.0f, 0.05f, 0.0f, 0},
      {"a low grip gives way", 0.05f, 0.0f, 0.05f, -0.0978353f + 0.05f, 1},
      {"sliding grip against the slide", 0.05f, 0.5f, 0.05f, -0.0978353f - 0.045f, 0},
      {"a paused frame pulls nothing", 0.05f, 0.0f, 1e-8f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    v->friction[0] = c.grip;
    // Sliding grip is nine tenths of the static grip. With 0.05 that is 0.045: it acts against the
    // slide to the right, so it adds to gravity's pull to the left, -0.0978 - 0.045.
    v->friction[1] = 0.9f * c.grip;
    v->sideSpeed = c.sideSpeed;
    // The call itself raises this flag, so it is cleared each time or the second case's skid would
    // carry into the third.
    v->skidding = 0;
    v->speed = 0.0f;
    EXPECT_NEAR(VehLateralSlip(v, c.dt), c.pull, 1e-5f) << c.what;
    EXPECT_EQ(v->skidding, c.skidding) << c.what;
  }
  // A skid ends when the side speed would change sign.
  v->friction[0] = 0.05f;
  v->friction[1] = 2.0f;   // strong sliding grip: the slide reverses at once
  v->skidding = 1;
  // Over 0.5 s a grip of 2.0 could take away 1.0 of side speed, far more than the 0.3 there is.
  // The step must stop at zero instead of sending the tank sliding left.
  v->velocity = {0.3f, 0.0f, 0.0f};   // sliding right
  VehSkidStep(v, 0.5f);
  EXPECT_EQ(v->sideSpeed, 0.0f);
  EXPECT_EQ(v->skidding, 0);
}

TEST_F(Ground, AWallReflectsTheMotionAndDampsItsNormalPart) {
  CVehicle* v = Tank({500, 0, -500});
  v->angles.yaw = 0.0f;
  v->speed = -2.0f;   // heading north at 2 units/s
  v->sideSpeed = 0.0f;
  v->velocity = {0, 0, -2.0f};
  const qVec3 before = v->position;
  VehSlideAlongWall(v, {0, 1, 0}, {500, 0, -501}, {500, 0, -502});
  EXPECT_EQ(v->position.z, before.z) << "a flat normal changes nothing";
  EXPECT_EQ(v->speed, -2.0f);
  // Head on into a wall facing south.
  VehSlideAlongWall(v, {0, 0, 1}, {500, 0.5f, -501}, {500, 0.5f, -501.4f});
  EXPECT_NEAR(v->position.z, before.z + 0.8f + 0.02f, 1e-3f) << "pushed back out by twice the overshoot, and a hair";
  EXPECT_NEAR(v->velocity.z, 2.0f * 0.5f, 1e-4f) << "bounced back, damped by the first collision value";
  EXPECT_NEAR(v->speed, 1.0f, 1e-4f) << "now moving backward";
  // At 45 degrees the part along the wall keeps its length, the normal part is halved.
  v->speed = -2.0f;
  // The head-on hit reversed the motion, so it is set north again before the oblique one. The
  // steering is also read afresh below, to measure the turn of this hit alone.
  v->velocity = {0, 0, -2.0f};
  const float k = 0.70710678f;
  const float turn = v->steering.y;
  // The normal points south-east, so the motion (0, -2) in x and z splits into (-1, -1) into the
  // wall and (1, -1) along it. Turning the first part round and halving it gives (1.5, -0.5),
  // hence a positive x.
  VehSlideAlongWall(v, {k, 0, k}, {500, 0, -501}, {500, 0, -501.2f});
  EXPECT_GT(v->velocity.x, 0.0f) << "deflected along the wall";
  EXPECT_NEAR(std::fabs(v->steering.y - turn), 2.0f * 0.15f, 1e-4f) << "the hit turns the vehicle";
}

TEST_F(Ground, ACeilingRestoresTheHeightAndReversesUpwardSpeeds) {
  CVehicle* v = Tank({500, 0, -500});
  Run(kFrameStep);
  // This is the height that must come back. The position and the matrix are both raised to 0.6
  // below, so that they agree as they would after a climb into the ceiling.
  v->prevNodeMatrix.t.y = 0.25f;
  v->position.y = v->matrix.t.y = 0.6f;
  v->velocity.y = 0.4f;
  v->contactVerticalSpeeds[1] = 0.3f;
  v->contactVerticalSpeeds[2] = -0.2f;
  VehRestoreHeight(v);
  EXPECT_EQ(v->position.y, 0.25f);
  EXPECT_EQ(v->velocity.y, -0.4f);
  EXPECT_EQ(v->contactVerticalSpeeds[1], -0.3f);
  EXPECT_EQ(v->contactVerticalSpeeds[2], -0.2f) << "a downward speed stays";
}

TEST_F(Ground, ATankDrivenIntoAWallStopsAtIt) {
  Material tmpl;
  dModMaterialDefaults(&tmpl);
  tmpl.red = 250.0f;
  Model3D* model = dModModelNew();
  // The face is 40 wide and 5 high, with its corners running counter-clockwise as seen from the
  // south, the side the tank comes from.
  const qVec3 face[4] = {{-20, 0, 0}, {20, 0, 0}, {20, 5, 0}, {-20, 5, 0}};
  dModPolygonAdd(model, 4, face, nullptr, 0, nullptr, nullptr, dModMaterialFindOrAdd(&tmpl), 0, 1, nullptr);
  dwNode* wall = dwObject3DNew();
  dwNodeSetDescription(wall, "wall");
  dwNodeSetModel(wall, model);
  dwObject3DTranslate(wall, 500, 0, -510);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, wall);
  CVehicle* v = Tank({500, 0, -500});
  Drive(v, 1.0f);
  // Ten seconds at up to 3 units/s would carry the tank far beyond the wall, which is only 10
  // units ahead, so stopping short proves the collision.
  Run(10.0f);
  EXPECT_GT(v->position.z, -510.0f) << "never through the wall";
  EXPECT_LT(v->position.z, -508.0f) << "but up to it";
  EXPECT_NE(v->state, VEH_STATE_DEAD);
}

TEST(FallToGround, StepsOfOnePoint) {
  // The first four values go in with the falling flag, the last three are expected back. In the
  // first case the height stays at 10 because the old speed of zero moves it; only then does
  // gravity add 0.98 * 0.1. In the step up, the speed is the rise over the time, 0.5 / 0.1 = 5.
  struct Case {
    float y, v, ground, dt;
    int falling;
    float y2, v2;
    int falling2;
  } cases[] = {
      {10.0f, 0.0f, 0.0f, 0.1f, 0, 10.0f, -0.098f, 1},    // falls
      {0.0f, 0.0f, 0.0f, 0.1f, 0, 0.0f, 0.0f, 0},         // rests
      {0.001f, -0.5f, 0.0f, 0.1f, 1, 0.0f, -0.098f, 0},   // lands with the flag
      {0.0f, 0.0f, 0.5f, 0.1f, 0, 0.5f, 5.0f, 0},         // a step up
      {0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0},         // a paused frame: no NaN
  };
  for (const Case& c : cases) {
    // Working copies, since the call writes its results through the pointers and the messages
    // below still need the inputs.
    float y = c.y, v = c.v;
    int f = c.falling;
    VehFallToGround(&y, &v, c.ground, &f, 0.98f, c.dt);
    EXPECT_NEAR(y, c.y2, 1e-4f) << c.y << " " << c.dt;
    EXPECT_NEAR(v, c.v2, 1e-4f) << c.y << " " << c.dt;
    EXPECT_EQ(f, c.falling2);
  }
}

TEST_F(Ground, HelicopterAuthorityAndHover) {
  EXPECT_FLOAT_EQ(VehHeliAuthority(130.0f, 120.0f), 0.15f);
  // Authority falls in a straight line from 1 at rest to 0.15 at the top speed: at half of it, 1 -
  // 0.85 * 0.5 = 0.575. Speeds outside the range are clamped, and a top speed of zero gives full
  // authority instead of a division by zero.
  EXPECT_FLOAT_EQ(VehHeliAuthority(60.0f, 120.0f), 0.575f);
  EXPECT_FLOAT_EQ(VehHeliAuthority(-5.0f, 120.0f), 1.0f);
  EXPECT_FLOAT_EQ(VehHeliAuthority(50.0f, 0.0f), 1.0f);
  CVehicle* h = Place("gunship", {500, 50, -500}, 0.0f, VEH_STATE_AI);
  h->defaultAiState = 4;
  Run(2.0f);
  EXPECT_NEAR(h->angles.pitch, 0.0f, 1e-6f);
  EXPECT_NEAR(h->angles.roll, 0.0f, 1e-6f);
  EXPECT_NEAR(h->position.y, 50.0f, 1e-4f);
  h->speedDemand = h->shapedSpeed = 1.0f;
  Run(3.0f);
  EXPECT_LT(h->speed, 0.0f);
  EXPECT_LT(h->angles.pitch, -0.01f) << "the nose tips down with forward speed";
  EXPECT_LT(h->position.z, -500.0f);
  EXPECT_NE(h->state, VEH_STATE_DEAD);
}

TEST_F(Ground, AShipKeepsItsHeightAndStaysLevel) {
  CVehicle* s = Place("frigate", {3000, 0.0f, -2000}, 0.5f, VEH_STATE_AI);
  s->defaultAiState = 4;
  s->speedDemand = s->shapedSpeed = 1.0f;
  // The roll stick is held over for the whole run: it must turn the ship without making it lean,
  // which the up vector and the yaw check below.
  s->rollStick = s->rollInput = 1.0f;
  Run(10.0f);
  EXPECT_EQ(s->position.y, 0.0f);
  EXPECT_NEAR(s->matrix.r1.y, 1.0f, 1e-6f) << "upright";
  EXPECT_LT(s->speed, -0.5f);
  EXPECT_NE(s->angles.yaw, 0.5f) << "it turned";
}

TEST_F(Ground, PathsTaxiAJetAndStopATankAfterOneLeg) {
  static const qVec3 kPoints[3] = {{500, 0, -500}, {500, 0, -520}, {520, 0, -540}};
  // Three points make two legs, one of 20 units north and a diagonal one of about 28. The path is
  // static because the vehicles hold a pointer to it.
  static const VehPath kPath = {kPoints, 3};
  CVehicle* jet = Place("fencer", kPoints[0], 0.0f, VEH_STATE_AI);
  jet->defaultAiState = 4;
  jet->onPath = 1;
  jet->path = &kPath;
  Run(1.0f);
  EXPECT_NEAR(jet->speed, 1.5432f, 1e-4f) << "taxis at 30 knots";
  float t = 1.0f;
  // At 1.5432 units/s the first leg takes about 13 s. The time limit makes a jet that never
  // arrives fail the check below instead of looping for ever.
  while (jet->onPath && jet->pathIndex == 0 && t < 30.0f) {
    Run(kFrameStep);
    t += kFrameStep;
  }
  EXPECT_EQ(jet->pathIndex, 1);
  const float before = jet->speed;
  Run(1.0f);
  EXPECT_GT(jet->speed, before) << "accelerates on the last leg";
  while (jet->onPath && t < 60.0f) {
    Run(kFrameStep);
    t += kFrameStep;
  }
  EXPECT_EQ(jet->onPath, 0);

  CVehicle* tank = Tank(kPoints[0]);
  tank->onPath = 1;
  tank->path = &kPath;
  t = 0.0f;
  while (tank->onPath && t < 60.0f) {
    Run(kFrameStep);
    t += kFrameStep;
  }
  EXPECT_EQ(tank->pathIndex, 1) << "a ground vehicle stops after the first leg";
}

}  // namespace

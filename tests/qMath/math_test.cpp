// 3-D math: the Euler / quaternion / matrix conventions agree with each other,
// the matrix stack keeps its identity flags right, and the float helpers are
// exact where the engine depends on their bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "qMath.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectNear(const qVec3& a, const qVec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectRotationNear(const qMtx3x4& a, const qMtx3x4& b, float tol = 1e-5f) {
  ExpectNear(a.r0, b.r0, tol);
  ExpectNear(a.r1, b.r1, tol);
  ExpectNear(a.r2, b.r2, tol);
}

qVec3 RowTimes(const qVec3& p, const qMtx3x4& m) { return qVecRotate(m, p); }

// The stack is module state: every test leaves it at the base.
class MathStack : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(qMtxLevel(), 0); }
};

TEST(MathFloat, FastSqrtIsBitExactAndNeverBelowTheRoot) {
  struct Case {
    float in, out;
  } cases[] = {{16384.0f, 128.0f}, {10000.0f, 103.0625f}, {160000.0f, 412.25f}, {4.0f, 2.0f}};
  for (const Case& c : cases) EXPECT_EQ(qMathFastSqrt(c.in), c.out) << c.in;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  std::uniform_int_distribution<int> exponent(-60, 60);
  for (int i = 0; i < 10000; ++i) {
    float x = std::ldexp(mantissa(rng), exponent(rng));
    ASSERT_GE(qMathFastSqrt(x), std::sqrt(x)) << x;
  }
}

TEST(MathFloat, ExpNegBoundariesAndShortSteps) {
  // A second of damping at rate 2 in 144 steps damps as much as in one.
  float damped = 1.0f;
  for (int i = 0; i < 144; ++i) damped *= qMathExpNeg(2.0f / 144.0f);
  EXPECT_NEAR(damped, qMathExpNeg(2.0f), 1e-5f);
  EXPECT_EQ(qMathExpNeg(5.0f), std::exp(-255.0f / 51.0f));
  EXPECT_EQ(qMathExpNeg(5.0001f), 0.0f);
  EXPECT_EQ(qMathExpNeg(-0.1f), 1.0f);
  EXPECT_EQ(qMathExpNeg(0.0f), 1.0f);
  EXPECT_EQ(qMathExpNeg(std::nanf("")), 0.0f);
}

TEST(MathFloat, RoundToIntSaturatesInsteadOfOverflowing) {
  EXPECT_EQ(qMathRoundToInt(2.5f), 2);
  EXPECT_EQ(qMathRoundToInt(-1.5f), -2);
  EXPECT_EQ(qMathRoundToInt(3.0e9f), INT32_MAX);
  EXPECT_EQ(qMathRoundToInt(-3.0e9f), INT32_MIN);
  EXPECT_EQ(qMathRoundToInt(INFINITY), INT32_MAX);
  EXPECT_EQ(qMathRoundToInt(std::nanf("")), INT32_MIN);
  EXPECT_EQ(qMathToFixed(1.5f, 16), 0x18000);
  EXPECT_EQ(qMathToFixed(40000.0f, 16), INT32_MAX);
}

TEST(MathFloat, AsinOfAValueJustPastOneIsNotNaN) {
  EXPECT_FLOAT_EQ(qMathAsin(1.0000001f), kPi / 2);
  EXPECT_FLOAT_EQ(qMathAsin(-1.0000001f), -kPi / 2);
  EXPECT_FLOAT_EQ(qMathAsin(0.5f), std::asin(0.5f));
}

TEST(MathVector, NormalizeLeavesZeroVectorsAndReturnsLength) {
  qVec3 v = {3, 0, 4};
  EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
  ExpectNear(v, {0.6f, 0, 0.8f});
  qVec3 zero = {0, 0, 0}, negZero = {-0.0f, 0, -0.0f};
  EXPECT_EQ(zero.Normalize(), 0.0f);
  EXPECT_EQ(negZero.Normalize(), 0.0f);
  EXPECT_TRUE(std::signbit(negZero.x));
}

TEST(MathVector, EdgeCasesOfTheVectorTable) {
  qVec3 n = {0, 1, 0}, inPlane = {1, 0, 2}, out;
  qVecReflect(&n, &inPlane, &out);
  ExpectNear(out, {-1, 0, -2});
  qVec3 down = {1, -2, 0};
  qVecReflect(&n, &down, &out);
  ExpectNear(out, {1, 2, 0});
  qVecDivScalar(&inPlane, &out, 0.0f);
  ExpectNear(out, inPlane);
  qVec3 a = {1, 0, 0}, b = {-1, 0, 0};
  qVecSlerp(&a, &b, 0.5f, &out);
  ExpectNear(out, {0, -1, 0});  // the perpendicular in the x-y plane
  qVec3 x = {1, 0, 0}, y = {0, 1, 0};
  qVecSlerp(&x, &y, 0.5f, &out);
  ExpectNear(out, {std::sqrt(0.5f), std::sqrt(0.5f), 0});
  qVecPerpXY(&y, &out);
  ExpectNear(out, {1, 0, 0});
  float dx, dy;
  qVecPlaneSlopes(&dx, &dy, 1, 0, 0, 0, 0, 1, 2, 0, 3);  // h = 2x + 3y
  EXPECT_FLOAT_EQ(dx, 2.0f);
  EXPECT_FLOAT_EQ(dy, 3.0f);
  qVecPlaneSlopes(&dx, &dy, 1, 1, 0, 0, 2, 2, 1, 0, 2);  // collinear
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
}

TEST(MathVector, ArithmeticByValue) {
  const qVec3 a{1, 2, 3}, b{-4, 0.5f, 2};
  ExpectNear(qVecAdd(a, b), {-3, 2.5f, 5}, 0);
  ExpectNear(qVecSub(a, b), {5, 1.5f, 1}, 0);
  ExpectNear(qVecScale(a, -2), {-2, -4, -6}, 0);
  EXPECT_EQ(qVecDot(a, b), -4 + 1 + 6);
  EXPECT_EQ(qVecLength(qVec3{3, 0, -4}), 5);
  ExpectNear(qVecCross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0);  // right-handed
  const qVec3 c = qVecCross(a, b);
  EXPECT_EQ(qVecDot(c, a), 0);
  EXPECT_EQ(qVecDot(c, b), 0);
}

// The point helpers round exactly as the stack's point arrays do, so a caller
// may use either and get the same bits.
TEST_F(MathStack, PointHelpersMatchTheStack) {
  qMtx3x4 m;
  qMtxFromEuler(&m, 0.3f, -1.1f, 2.0f);
  m.r1 = qVecScale(m.r1, 1.5f);
  m.t = {7.25f, -3.5f, 100.125f};
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxLoad(&m);
  qVec3 p[3] = {{1.1f, -2.3f, 0.7f}, {0, 0, 0}, {-1e4f, 3e3f, 17.0f}};
  qVec3 rotated[3], moved[3] = {p[0], p[1], p[2]};
  qMtxRotatePointsTo(p, rotated, 3);
  qMtxTransformPoints(moved, 3);
  qMtxPop();
  for (int i = 0; i < 3; ++i) {
    const qVec3 r = qVecRotate(m, p[i]), t = qVecTransform(m, p[i]);
    EXPECT_EQ(std::memcmp(&r, &rotated[i], sizeof r), 0) << i;
    EXPECT_EQ(std::memcmp(&t, &moved[i], sizeof t), 0) << i;
  }
}

TEST(MathVector, InterceptDirectionMeetsTheTarget) {
  qVec3 shooter = {0, 0, 0}, target = {30, 40, 0}, still = {0, 0, 0}, out;
  ASSERT_EQ(qVecInterceptDir(&shooter, &target, 100.0f, &still, &out), 1);
  ExpectNear(out, {0.6f, 0.8f, 0});
  // A moving target: the projectile along out at its speed reaches it.
  qVec3 moving = {0, 0, 20};
  const float speed = 50.0f;
  ASSERT_EQ(qVecInterceptDir(&shooter, &target, speed, &moving, &out), 1);
  // Solve |target + moving t - out speed t| = 0 for the t of closest approach.
  float best = 1e9f;
  for (float t = 0; t < 5; t += 0.0005f) {
    qVec3 d = {target.x + moving.x * t - out.x * speed * t, target.y + moving.y * t - out.y * speed * t,
               target.z + moving.z * t - out.z * speed * t};
    best = std::fmin(best, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  EXPECT_LT(best, 0.5f);
  // Same place, and a target too fast to catch head-on.
  EXPECT_EQ(qVecInterceptDir(&shooter, &shooter, 10.0f, &still, &out), 0);
  qVec3 away = {300, 400, 0};
  EXPECT_EQ(qVecInterceptDir(&shooter, &target, 10.0f, &away, &out), 0);
}

// Euler angles, quaternions and matrices describe the same rotations.
TEST(MathConventions, EulerQuaternionMatrixAgree) {
  const qEuler cases[] = {{0, 0, 0},        {0.3f, 0, 0},        {0, 0.7f, 0},
                          {0, 0, -1.1f},    {0.4f, -2.0f, 0.9f}, {-1.2f, 2.8f, -2.5f},
                          {1.5f, 0.2f, 0.1f}};
  for (const qEuler& e : cases) {
    SCOPED_TRACE(::testing::Message() << e.pitch << " " << e.yaw << " " << e.roll);
    qMtx3x4 m;
    qMtxFromEuler(&m, e.pitch, e.yaw, e.roll);
    qQuat q;
    qQuatFromEuler(&q, e.yaw, e.pitch, e.roll);
    qMtx3x4 mq;
    qQuatToMatrix(&q, &mq);
    ExpectRotationNear(m, mq);
    // Rotating a vector with the quaternion equals v·R.
    qVec3 v = {0.3f, -1.2f, 2.0f}, rq;
    qQuatRotateVec(&q, &v, &rq);
    ExpectNear(rq, RowTimes(v, m));
    // The same rotation on the stack: roll first, then pitch, then yaw.
    qMtx3x4 level;
    qMtxPush(&level);
    qMtxIdentity();
    qMtxRotateY(e.yaw);
    qMtxRotateX(e.pitch);
    qMtxRotateZ(e.roll);
    ExpectRotationNear(*qMtxTop(), m);
    qMtxPop();
    // Back to angles.
    qEuler back, fromQuat;
    qAngFromMatrix(&m, &back);
    qQuatToEuler(&q, &fromQuat);
    qMtx3x4 again;
    qMtxFromEuler(&again, back.pitch, back.yaw, back.roll);
    ExpectRotationNear(again, m, 2e-5f);
    EXPECT_NEAR(fromQuat.pitch, back.pitch, 1e-4f);
    // The forward direction is the negated third row, and looking along it
    // gives the same pitch and yaw.
    qVec3 forward;
    qMtxDirFromAngles(&e, &forward);
    ExpectNear(forward, {-m.r2.x, -m.r2.y, -m.r2.z});
    qVec3 from = {1, 2, 3}, to = {from.x + forward.x, from.y + forward.y, from.z + forward.z};
    qEuler look;
    qAngLookAt(&from, &to, &look);
    qMtx3x4 lm;
    qMtxFromEuler(&lm, look.pitch, look.yaw, 0.0f);
    ExpectNear({-lm.r2.x, -lm.r2.y, -lm.r2.z}, forward, 1e-4f);
    EXPECT_NEAR(qAngPitchTo(&from, &to), e.pitch, 1e-4f);
  }
}

TEST(MathConventions, GimbalPitchTakesTheFirstBranch) {
  qMtx3x4 m;
  qMtxFromEuler(&m, kPi / 2, 0.0f, 0.0f);
  EXPECT_EQ(m.r2.y, -1.0f);
  qEuler e;
  qAngFromMatrix(&m, &e);
  EXPECT_FLOAT_EQ(e.pitch, kPi / 2);
  EXPECT_EQ(e.roll, 0.0f);
  // With yaw and roll both present only their difference survives.
  qMtxFromEuler(&m, kPi / 2, 0.9f, 0.0f);
  qAngFromMatrix(&m, &e);
  EXPECT_NEAR(e.yaw, 0.9f, 1e-5f);
  qMtxFromEuler(&m, -kPi / 2, 0.0f, 0.0f);
  qAngFromMatrix(&m, &e);
  EXPECT_FLOAT_EQ(e.pitch, -kPi / 2);
}

TEST(MathConventions, QuaternionHelpers) {
  qQuat q;
  qQuatFromEuler(&q, 0.8f, -0.4f, 0.2f);
  qQuat negated, mid;
  qQuatNegate(&q, &negated);
  qQuatSlerp(&q, &negated, 0.5f, &mid);  // the shorter path: q itself
  EXPECT_NEAR(mid.w, q.w, 1e-6f);
  EXPECT_NEAR(mid.x, q.x, 1e-6f);
  qQuat yp, ypr;
  qQuatFromYawPitch(&yp, 0.5f, 0.25f);
  qQuatFromEuler(&ypr, 0.5f, 0.25f, 0.0f);
  EXPECT_NEAR(yp.w, ypr.w, 1e-6f);
  EXPECT_NEAR(yp.x, ypr.x, 1e-6f);
  EXPECT_NEAR(yp.y, ypr.y, 1e-6f);
  EXPECT_NEAR(yp.z, ypr.z, 1e-6f);
  // Rotation vectors: half angle about an axis, and back.
  qVec3 r = {0, 0.3f, 0}, back;
  qQuat fromR;
  qQuatFromRotVec(&r, &fromR);
  EXPECT_NEAR(fromR.w, std::cos(0.3f), 1e-6f);
  qQuatToRotVec(&fromR, &back);
  ExpectNear(back, r, 0.02f);  // the fast root is a few per cent long
  // Shortest arc between two unit vectors, and the opposite case.
  qVec3 a = {1, 0, 0}, b = {0, 0, -1}, rotated;
  qQuat arc;
  qQuatFromTwoVecs(&a, &b, &arc);
  qQuatRotateVec(&arc, &a, &rotated);
  ExpectNear(rotated, b);
  qVec3 minusA = {-1, 0, 0};
  qQuatFromTwoVecs(&a, &minusA, &arc);
  qQuatRotateVec(&arc, &a, &rotated);
  ExpectNear(rotated, minusA);
}

TEST_F(MathStack, IdentityFlagFollowsTheOperations) {
  qMtx3x4 base, copy;
  qMtxPush(&base);
  qMtxIdentity();
  EXPECT_TRUE(qMtxTopIsIdentity());
  qMtxPushCopy(&copy);
  EXPECT_TRUE(qMtxTopIsIdentity());
  qMtxTranslate(1, 2, 3);
  EXPECT_FALSE(qMtxTopIsIdentity());
  ExpectRotationNear(copy, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}});
  ExpectNear(copy.t, {1, 2, 3});
  qMtxPop();
  EXPECT_TRUE(qMtxTopIsIdentity());
  qMtxPop();
}

TEST_F(MathStack, MultiplyModesTreatTranslationDifferently) {
  qMtx3x4 top, m;
  qMtxFromEuler(&m, 0.0f, kPi / 2, 0.0f);
  m.t = {5, 0, 0};
  qMtxPush(&top);
  qMtxIdentity();
  qMtxTranslate(1, 2, 3);
  qMtxRotateX(0.5f);
  const qMtx3x4 before = top;
  qMtxMultiply(&m, Q_MTX_MULTIPLY_ROTATION);
  ExpectNear(top.t, before.t);
  ExpectNear(top.r0, RowTimes(m.r0, before));
  top = before;
  qMtxMultiply(&m, Q_MTX_MULTIPLY_FULL);
  qVec3 t = RowTimes(m.t, before);
  ExpectNear(top.t, {t.x + before.t.x, t.y + before.t.y, t.z + before.t.z});
  // On an identity top the matrix is taken as it is, whatever the mode.
  qMtxIdentity();
  qMtxMultiply(&m, Q_MTX_MULTIPLY_ROTATION);
  ExpectNear(top.t, m.t);
  qMtxPop();
}

TEST_F(MathStack, PointArraysAndBoxCorners) {
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxIdentity();
  qVec3 pts[2] = {{1, 2, 3}, {-1, 0, 4}};
  qMtxTransformPoints(pts, 2);
  ExpectNear(pts[0], {1, 2, 3});
  qMtxRotateY(kPi / 2);
  qMtxTranslate(0, 0, 10);  // local: the translation is rotated
  qMtxTransformPoints(pts, 1);
  ExpectNear(pts[0], {3 + 10, 2, -1}, 1e-5f);
  qVec3 r[1] = {{1, 0, 0}};
  qMtxRotatePoints(r, 1);
  qMtxRotatePointsInverse(r, 1);
  ExpectNear(r[0], {1, 0, 0});
  qMtxPop();
  const qMtx3x4 shift = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30}};
  const float box[6] = {0, 0, 0, 1, 2, 3};
  qVec3 corners[8];
  qMtxTransformBox(&shift, box, corners);
  ExpectNear(corners[0], {10, 20, 33});
  ExpectNear(corners[2], {11, 20, 30});
  ExpectNear(corners[7], {10, 22, 30});
}

TEST_F(MathStack, CameraViewAndBillboards) {
  qMtx3x4 cam;
  qMtxFromEuler(&cam, 0.2f, 1.0f, 0.1f);
  cam.t = {5, 6, 7};
  qMtxSetCamera(&cam);
  // View and camera matrices are inverse to each other.
  qVec3 p = {1, -2, 3};
  const qMtx3x4& c = *qMtxCamera();
  const qMtx3x4& v = *qMtxView();
  qVec3 w = RowTimes(p, c);
  w = {w.x + c.t.x, w.y + c.t.y, w.z + c.t.z};
  qVec3 back = RowTimes(w, v);
  ExpectNear({back.x + v.t.x, back.y + v.t.y, back.z + v.t.z}, p, 1e-4f);
  // A billboard keeps its parent's position and takes the camera's orientation.
  qMtx3x4 parent, bill;
  qMtxPush(&parent);
  qMtxIdentity();
  qMtxTranslate(2, 3, 4);
  qMtxRotateY(0.4f);
  qMtxPush(&bill);
  const qMtx3x4 expectedView = *qMtxView();
  qMtxBillboard();
  qVec3 origin = bill.t;
  qVec3 parentInCamera = RowTimes(parent.t, expectedView);
  ExpectNear(origin, {parentInCamera.x + expectedView.t.x, parentInCamera.y + expectedView.t.y,
                      parentInCamera.z + expectedView.t.z},
             1e-4f);
  // Its axes are the camera node's own axes expressed in camera space.
  qVec3 axis = RowTimes(bill.r0, *qMtxCamera());
  ExpectNear(axis, {cam.r0.x, cam.r0.y, cam.r0.z}, 1e-4f);
  qMtxBillboardYaw(0.7f);
  qVec3 origin2 = bill.t;
  ExpectNear(origin2, origin, 1e-4f);
  qMtxPop();
  qMtxPop();
}

TEST_F(MathStack, InvertAndProjectionRoundTrips) {
  qMtx3x4 m, inv;
  qMtxFromEuler(&m, 0.3f, -0.8f, 1.9f);
  m.r0 = {m.r0.x * 2, m.r0.y * 2, m.r0.z * 2};
  m.t = {1, 2, 3};
  ASSERT_EQ(qMtxInvert(&m, &inv, 1), 1);
  qVec3 p = {0.5f, -4, 2};
  qVec3 a = RowTimes(p, m);
  a = {a.x + m.t.x, a.y + m.t.y, a.z + m.t.z};
  qVec3 b = RowTimes(a, inv);
  ExpectNear({b.x + inv.t.x, b.y + inv.t.y, b.z + inv.t.z}, p, 1e-4f);
  qMtx3x4 singular = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}, {0, 0, 0}};
  EXPECT_EQ(qMtxInvert(&singular, &inv, 0), 0);

  qProjSet(0, 0, 320, 240, 1.0f, 1.25f, 1.0f, 1000.0f);
  qVec3 cam[2] = {{1, -2, 10}, {-3, 0.5f, 2}}, screen[2], back2[2];
  qProjPointsSW(cam, screen, 2);
  EXPECT_FLOAT_EQ(screen[0].x, 1 * 320.0f / 10 + 320);
  EXPECT_FLOAT_EQ(screen[0].z, 0.1f);
  qProjUnprojectToCamera(screen, back2, 2);
  ExpectNear(back2[0], cam[0], 1e-4f);
  ExpectNear(back2[1], cam[1], 1e-4f);
  qProjPointsHW(cam, screen, 1);
  EXPECT_FLOAT_EQ(screen[0].z, 0.1f);
}

TEST_F(MathStack, OverflowingPushesAreAbsorbed) {
  qMtx3x4 levels[40];
  for (qMtx3x4& l : levels) qMtxPush(&l);
  EXPECT_EQ(qMtxLevel(), Q_MTX_STACK_LEVELS - 1);
  for (int i = 0; i < 40; ++i) qMtxPop();
  qMtxPop();  // one pop too many at the base
  EXPECT_EQ(qMtxLevel(), 0);
}

// The screen gradients of 1/z, u/z and v/z match a direct evaluation at
// screen points inside the projected triangle.
TEST(MathTexGradients, MatchDirectEvaluation) {
  qProjSet(0, 0, 160, 120, 1.0f, 1.3f, 1.0f, 1000.0f);
  const qVec3 tri[3] = {{-2, -1, 6}, {3, -1.5f, 9}, {0.5f, 2, 4}};
  const float uv[6] = {0.1f, 0.2f, 0.9f, 0.1f, 0.4f, 0.8f};
  float wg[2], wc, ug[2], uc, vg[2], vc;
  qMathTexGradients(tri, uv, wg, &wc, ug, &uc, vg, &vc);
  const float cx = 160, cy = 120, sx = 160, sy = 156;
  // Points on the triangle by barycentric weights.
  const float weights[][3] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.3f, 0.5f}, {0.6f, 0.1f, 0.3f}};
  for (const auto& bw : weights) {
    qVec3 p = {bw[0] * tri[0].x + bw[1] * tri[1].x + bw[2] * tri[2].x,
               bw[0] * tri[0].y + bw[1] * tri[1].y + bw[2] * tri[2].y,
               bw[0] * tri[0].z + bw[1] * tri[1].z + bw[2] * tri[2].z};
    float u = bw[0] * uv[0] + bw[1] * uv[2] + bw[2] * uv[4];
    float v = bw[0] * uv[1] + bw[1] * uv[3] + bw[2] * uv[5];
    float X = p.x * sx / p.z + cx, Y = p.y * sy / p.z + cy;
    EXPECT_NEAR(wc + (X - cx) * wg[0] + (Y - cy) * wg[1], 1.0f / p.z, 1e-5f);
    EXPECT_NEAR(uc + (X - cx) * ug[0] + (Y - cy) * ug[1], u / p.z, 1e-5f);
    EXPECT_NEAR(vc + (X - cx) * vg[0] + (Y - cy) * vg[1], v / p.z, 1e-5f);
  }
}

}  // namespace

// 3-D math: vectors, quaternions, Euler angles, the 3x4 matrix stack, the
// camera and projection state, angles and directions, and the float helpers
// the rasteriser relies on. Everything works on 32-bit floats; angles are in
// radians. Points are row vectors: p' = p·R + t, and the transform A followed
// by B is the product A·B. The module state (stack, camera, projection) has one
// instance and belongs to the main thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <cmath>

struct qVec3 {
  float x, y, z;
  // Scales the vector to length 1 with one reciprocal of its length and returns
  // the former length; a vector of length zero (+0 or -0) stays as it is and 0
  // is returned.
  float Normalize();
};

struct qQuat { float w, x, y, z; };           // w is the scalar part
struct qEuler { float pitch, yaw, roll; };    // about X, about Y, about Z

// Rotation (or rotation and scale) rows r0, r1, r2, then the translation t.
struct qMtx3x4 { qVec3 r0, r1, r2, t; };

static_assert(sizeof(qVec3) == 12 && sizeof(qQuat) == 16 && sizeof(qEuler) == 12);
static_assert(sizeof(qMtx3x4) == 48);

enum { Q_MTX_STACK_LEVELS = 32 };
enum { Q_MTX_MULTIPLY_FULL = 1, Q_MTX_MULTIPLY_ROTATION = 2 };

// ---------------------------------------------------------------------------
// Float helpers.

inline uint32_t qMathFloatBits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
inline float qMathBitsFloat(uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; }

// The engine's approximate square root: the float's bits as a signed integer,
// shifted right by one, plus 0x1FC00000. Never below the true root.
inline float qMathFastSqrt(float f) {
  int32_t i = static_cast<int32_t>(qMathFloatBits(f));
  return qMathBitsFloat(static_cast<uint32_t>((i >> 1) + 0x1FC00000));
}

// Float to integer, rounded to nearest (ties to even), saturating at the int32
// range; NaN gives INT32_MIN. Every float-to-fixed conversion goes through this.
inline int32_t qMathRoundToInt(float f) {
  if (f >= 2147483648.0f) return INT32_MAX;
  if (!(f >= -2147483648.0f)) return INT32_MIN;  // also NaN
  return static_cast<int32_t>(std::lrintf(f));
}
// The same for a value scaled by 2^fractionBits first (16.16, 12.20 and so on).
inline int32_t qMathToFixed(float f, int fractionBits) {
  return qMathRoundToInt(f * static_cast<float>(1 << fractionBits));
}

// asin with its argument clamped to [-1, 1]: rounding can push a sine just past
// the range, which would otherwise give NaN. An argument outside the range is
// reported on standard error, as the math-error hook of the original platform did.
float qMathAsin(float x);

// e^-x from a 256-entry table (entry i = e^(-i/51)): 1 below 0, 0 above 5.
float qMathExpNeg(float x);

// Screen-space gradients and screen-centre values of 1/z, u/z and v/z over the
// plane of a camera-space triangle with texture coordinates (u, v) per corner,
// for the current projection. Each gradient output is a pair (d/dx, d/dy).
void qMathTexGradients(const qVec3 tri[3], const float uv[6], float* wGrad, float* wCentre,
                       float* uGrad, float* uCentre, float* vGrad, float* vCentre);

// ---------------------------------------------------------------------------
// Vector and point arithmetic by value, for code that writes formulas rather
// than calls. Each is written out in one fixed order of operations so that
// every caller rounds alike.

inline qVec3 qVecAdd(const qVec3& a, const qVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qVec3 qVecSub(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qVec3 qVecScale(const qVec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline float qVecDot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline qVec3 qVecCross(const qVec3& a, const qVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float qVecLength(const qVec3& v) { return std::sqrt(qVecDot(v, v)); }
// The row vector p through the rotation part of m: p·R.
inline qVec3 qVecRotate(const qMtx3x4& m, const qVec3& p) {
  return {p.x * m.r0.x + p.y * m.r1.x + p.z * m.r2.x, p.x * m.r0.y + p.y * m.r1.y + p.z * m.r2.y,
          p.x * m.r0.z + p.y * m.r1.z + p.z * m.r2.z};
}
// The point p through m: p·R + t.
inline qVec3 qVecTransform(const qMtx3x4& m, const qVec3& p) {
  return {p.x * m.r0.x + p.y * m.r1.x + p.z * m.r2.x + m.t.x, p.x * m.r0.y + p.y * m.r1.y + p.z * m.r2.y + m.t.y,
          p.x * m.r0.z + p.y * m.r1.z + p.z * m.r2.z + m.t.z};
}

// ---------------------------------------------------------------------------
// Vectors. Results written through an out pointer may alias an input.

float qVecDistSq(const qVec3* a, const qVec3* b);
float qVecDist(const qVec3* a, const qVec3* b);
float qVecDistSqXZ(const qVec3* a, const qVec3* b);
float qVecDistXZ(const qVec3* a, const qVec3* b);
void qVecAddScaled(const qVec3* a, const qVec3* b, float s, qVec3* out);          // a + s·b
void qVecArrayAddScaled(qVec3* dst, const qVec3* src, const qVec3* dir, int count, float s);
void qVecDivScalar(const qVec3* v, qVec3* out, float s);                          // s == 0: copy
void qVec2Normalize(float* xy);                                                   // in place
void qVecNormalizeXZ(const qVec3* v, qVec3* out);                                 // out.y untouched
void qVecReflect(const qVec3* n, const qVec3* v, qVec3* out);
void qVecLerp(qVec3* a, const qVec3* b, float t);                                 // a := t·a + (1-t)·b
void qVecLerpNormalize(qVec3* a, const qVec3* b, float t);
float qVecDirection(const qVec3* from, const qVec3* to, qVec3* out);             // returns the distance
void qVecSlerp(const qVec3* a, const qVec3* b, float t, qVec3* out);
void qVecPerpXY(const qVec3* v, qVec3* out);
void qVecRotateX(qVec3* out, const qVec3* v, float angle);
void qVecTriangleNormal(const qVec3* p0, const qVec3* p1, const qVec3* p2, qVec3* out);
void qVecPlaneSlopes(float* dx, float* dy, float xb, float yb, float xa, float ya, float xc,
                     float yc, float hb, float ha, float hc);
// Aim direction from the shooter that meets a target moving at a constant
// velocity with a projectile of the given speed; 1 when found, else 0.
int qVecInterceptDir(const qVec3* shooter, const qVec3* target, float speed,
                     const qVec3* targetVelocity, qVec3* out);

// ---------------------------------------------------------------------------
// Matrix stack. Level 0 is the base; at most 31 pushes are outstanding. Each
// pushed level holds a matrix owned by the caller. Every operation applies its
// transform in local space: top := X·top. A top flagged identity is never
// multiplied, so the flag is only set while the matrix is exactly the identity.
// Pushes beyond the last level and pops at the base are reported and ignored
// (the extra pushes are counted so that their pops balance).

void qMtxPush(qMtx3x4* m);
void qMtxPushCopy(qMtx3x4* m);
void qMtxPop();
qMtx3x4* qMtxTop();
int qMtxTopIsIdentity();
int qMtxLevel();
qMtx3x4* qMtxGetTop(qMtx3x4* out);
void qMtxLoad(const qMtx3x4* m);
void qMtxLoadRotation(const float* rotation9);
void qMtxIdentity();
void qMtxLoadView();
void qMtxLoadCameraToWorld();
void qMtxMultiply(const qMtx3x4* m, int mode);
void qMtxScale(float sx, float sy, float sz);
void qMtxTranslate(float tx, float ty, float tz);
void qMtxRotateX(float angle);
void qMtxRotateY(float angle);
void qMtxRotateZ(float angle);
void qMtxTransformEuler(const qEuler* angles, const qVec3* translation, const qVec3* scale);
void qMtxFromEuler(qMtx3x4* out, float pitch, float yaw, float roll);
void qMtxViewTimesParent();
void qMtxBillboardYaw(float yaw);
void qMtxBillboard();
// Stores the camera matrix (the camera node's local-to-world matrix with rows
// r1 and r2 negated: camera space has y down the screen and z forward) and
// derives the view matrix, its inverse.
void qMtxSetCamera(const qMtx3x4* m);
const qMtx3x4* qMtxCamera();
const qMtx3x4* qMtxView();

// Point arrays through the top (nothing, or a copy, on an identity top).
void qMtxRotatePoints(qVec3* points, int count);
void qMtxRotatePointsInverse(qVec3* points, int count);
void qMtxRotatePointsTo(const qVec3* src, qVec3* dst, int count);
void qMtxTransformPoints(qVec3* points, int count);
// The eight corners of the box {x0, y0, z0, x1, y1, z1} through m, in the order
// (x0,y0,z1) (x1,y0,z1) (x1,y0,z0) (x0,y0,z0) and the same at y1.
void qMtxTransformBox(const qMtx3x4* m, const float box[6], qVec3 out[8]);
void qMtxWorldHeights(const qVec3* points, float* out, int count);
// Gauss-Jordan inverse of the 3x3 part with partial pivoting; 0 when singular.
// With withTranslation set, out.t = -m.t·out.R.
int qMtxInvert(const qMtx3x4* m, qMtx3x4* out, int withTranslation);

// ---------------------------------------------------------------------------
// Projection.

void qProjSet(float xOrigin, float yOrigin, float halfWidth, float halfHeight, float xFocal,
              float yFocal, float nearZ, float farZ);
void qProjSetDepthRange(float a, float b);
void qProjGetScale(float* sx, float* sy);
void qProjGetCentre(float* cx, float* cy);
void qProjPointsSW(const qVec3* src, qVec3* dst, int count);   // (x', y', 1/z)
void qProjPointsHW(const qVec3* src, qVec3* dst, int count);   // (x', y', near/z)
void qProjUnprojectToCamera(const qVec3* src, qVec3* dst, int count);
void qProjUnprojectToWorld(const qVec3* src, qVec3* dst);

// ---------------------------------------------------------------------------
// Angles and directions.

void qAngLookAt(const qVec3* from, const qVec3* to, qEuler* out);
float qAngPitchTo(const qVec3* from, const qVec3* to);
float qAngYawOfMatrix(const qMtx3x4* m);
void qAngFromMatrix(const qMtx3x4* m, qEuler* out);
void qMtxDirFromAngles(const qEuler* angles, qVec3* out);
void qAngDirXZ(qVec3* out, float yaw);

// ---------------------------------------------------------------------------
// Quaternions (a unit quaternion q rotates v as q v q*).

void qQuatAdd(const qQuat* a, const qQuat* b, qQuat* out);
void qQuatNegate(const qQuat* q, qQuat* out);
void qQuatConjugate(const qQuat* q, qQuat* out);
void qQuatScale(const qQuat* q, qQuat* out, float s);
float qQuatDot(const qQuat* a, const qQuat* b);
float qQuatNormSq(const qQuat* q);
void qQuatNormalize(const qQuat* q, qQuat* out);
void qQuatMultiply(const qQuat* a, const qQuat* b, qQuat* out);      // a⊗b
void qQuatMultiplyConj(const qQuat* a, const qQuat* b, qQuat* out);  // a⊗b*
void qQuatFromEuler(qQuat* q, float yaw, float pitch, float roll);
void qQuatFromYawPitch(qQuat* q, float yaw, float pitch);
void qQuatToMatrix(const qQuat* q, qMtx3x4* out);                   // translation untouched
void qQuatRotateVec(const qQuat* q, const qVec3* v, qVec3* out);
void qQuatFromRotVec(const qVec3* r, qQuat* out);                   // r = axis × half angle
void qQuatToRotVec(const qQuat* q, qVec3* out);
void qQuatPow(const qQuat* q, qQuat* out, float t);
void qQuatFromTwoVecs(const qVec3* a, const qVec3* b, qQuat* out);
void qQuatSlerp(const qQuat* a, const qQuat* b, float t, qQuat* out);
void qQuatToEuler(const qQuat* q, qEuler* out);

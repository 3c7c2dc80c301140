// 3-D math: vectors, the matrix stack with its camera and projection state,
// angles, quaternions and the float helpers of the rasteriser.
#include "qMath.h"

#include <cstdio>
#include <utility>

#include "qError.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// m points to storage owned by the caller, which must stay alive until the level is popped.
// identity promises that *m holds exactly the identity; the operations below then write only the
// entries that change, so a wrongly set flag would leave stale entries in the result.
struct MtxLevel {
  qMtx3x4* m;
  int identity;
};

constexpr qMtx3x4 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// Level 0 holds a scratch identity so that a stray operation at the base
// writes harmless memory instead of a null matrix.
qMtx3x4 s_base = kIdentity;
MtxLevel s_levels[Q_MTX_STACK_LEVELS] = {{&s_base, 1}};
int s_top = 0;
int s_overflow = 0;   // pushes that found no free level; their pops are absorbed

qMtx3x4 s_camera = kIdentity;  // Mc
qMtx3x4 s_view = kIdentity;    // Mv

struct Projection {
  float sx, sy, cx, cy, invSx, invSy, nearZ;
  float rangeA, rangeB;
};
Projection s_proj = {1, 1, 0, 0, 1, 1, 1, 0, 0};

// a followed by b: rotation a.R·b.R, translation a.t·b.R + b.t.
qMtx3x4 Compose(const qMtx3x4& a, const qMtx3x4& b) {
  // Vectors are rows here, so each row of a is simply a vector sent through b.
  return {qVecRotate(b, a.r0), qVecRotate(b, a.r1), qVecRotate(b, a.r2), qVecAdd(qVecRotate(b, a.t), b.t)};
}

inline MtxLevel& Top() { return s_levels[s_top]; }
// At the base there is nothing below, so level 0 stands in for its own parent.
inline const MtxLevel& Below() { return s_levels[s_top > 0 ? s_top - 1 : 0]; }

void ReportStack(const char* what) {
  // One counter serves all messages: only the first stack problem of the run is traced.
  static int reported = 0;
  if (reported++ == 0) Q_TRACE("qMtx: %s\n", what);
}

// Gives the same rotation as qMtxRotateY, qMtxRotateX and qMtxRotateZ called in that order on an
// identity level: a vector is rolled first, then pitched, then yawed. qAngFromMatrix reads its
// angles back from these entries, so the two must change together.
qMtx3x4 EulerMatrix(float pitch, float yaw, float roll) {
  float sp = std::sin(pitch), cp = std::cos(pitch);
  float sy = std::sin(yaw), cy = std::cos(yaw);
  float sr = std::sin(roll), cr = std::cos(roll);
  qMtx3x4 m;
  m.r0 = {sr * sy * sp + cr * cy, sr * cp, sp * sr * cy - cr * sy};
  m.r1 = {cr * sy * sp - sr * cy, cr * cp, sp * cr * cy + sr * sy};
  m.r2 = {sy * cp, -sp, cy * cp};
  m.t = {0, 0, 0};
  return m;
}

// With qQuatToMatrix's layout, the product a·b turns a vector by b first and then by a.
qQuat Hamilton(const qQuat& a, const qQuat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

}  // namespace

// ---------------------------------------------------------------------------
// Float helpers.

float qVec3::Normalize() {
  float length = std::sqrt(x * x + y * y + z * z);
  // The mask drops the sign bit, so this tests for zero of either sign. A zero vector stays as it
  // is and reports length 0.
  if ((qMathFloatBits(length) & 0x7FFFFFFFu) == 0) return 0.0f;
  float inv = 1.0f / length;
  x *= inv;
  y *= inv;
  z *= inv;
  return length;
}

// Rounding can push a sine slightly past 1, for example to 1.0000001. Such input is reported and
// clamped to the nearer end, here a quarter turn, and NaN gives 0.
float qMathAsin(float x) {
  if (x >= -1.0f && x <= 1.0f) return std::asin(x);
  std::fprintf(stderr, "Math Exception: type=%d, [%s(%.8f, %.8f)]\n", 1, "asin",
               static_cast<double>(x), 0.0);
  if (x > 1.0f) return std::asin(1.0f);
  if (x < -1.0f) return std::asin(-1.0f);
  return 0.0f;  // NaN
}

// Damping by rate x step must not depend on the step: many short steps damp
// as much as a few long ones, so the value is exact rather than looked up
// in steps of 1/51 (which gave 1 for every step below a 51st).
float qMathExpNeg(float x) {
  if (!(x <= 5.0f)) return 0.0f;  // also NaN
  // A negative x would make the result grow beyond 1, so it counts as no damping.
  if (x < 0.0f) return 1.0f;
  return std::exp(-x);
}

// Finds how 1/z, u/z and v/z change per screen unit, together with their values at the projection
// centre. These three are linear on the screen while u and v are not; dividing u/z by 1/z at a
// pixel recovers u. The scale comes from s_proj, so qProjSet must have run for the current view.
void qMathTexGradients(const qVec3 tri[3], const float uv[6], float* wGrad, float* wCentre,
                       float* uGrad, float* uCentre, float* vGrad, float* vCentre) {
  const qVec3 e0 = qVecSub(tri[0], tri[1]);
  const qVec3 e2 = qVecSub(tri[2], tri[1]);
  const qVec3 n = qVecCross(e2, e0);
  // The triangle's plane is n·p = d, and dividing by d·z gives 1/z as a linear function of screen
  // position. d is zero when the plane passes through the eye.
  const float d = qVecDot(n, tri[0]);
  if (d != 0.0f) {
    wGrad[0] = n.x / d / s_proj.sx;
    wGrad[1] = n.y / d / s_proj.sy;
    *wCentre = n.z / d;
  } else {
    wGrad[0] = wGrad[1] = 0.0f;
    *wCentre = 1000.0f;
  }
  const float m = qVecDot(e0, e0), o = qVecDot(e2, e2), k = qVecDot(e0, e2);
  // Solves for the gradient within the triangle's plane whose dot products with e0 and e2 equal
  // the texture differences d0 and d2. The determinant g vanishes when the edges are parallel or
  // one has no length.
  const float g = m * o - k * k;
  float* grads[2] = {uGrad, vGrad};
  float* centres[2] = {uCentre, vCentre};
  for (int c = 0; c < 2; ++c) {
    if (g == 0.0f) {
      grads[c][0] = grads[c][1] = 0.0f;
      *centres[c] = 0.0f;
      continue;
    }
    const float w0 = uv[c], w1 = uv[2 + c], w2 = uv[4 + c];
    const float d0 = w0 - w1, d2 = w2 - w1;
    const float alpha = (d0 * o - d2 * k) / g;
    const float beta = (d2 * m - d0 * k) / g;
    const qVec3 grad = qVecAdd(qVecScale(e0, alpha), qVecScale(e2, beta));
    // j is the constant part of u = grad·p + j. After division by z it becomes j/z, which is why
    // it scales the 1/z gradients below.
    const float j = w0 - qVecDot(grad, tri[0]);
    grads[c][0] = grad.x / s_proj.sx + j * wGrad[0];
    grads[c][1] = grad.y / s_proj.sy + j * wGrad[1];
    *centres[c] = grad.z + j * *wCentre;
  }
}

// ---------------------------------------------------------------------------
// Vectors.

float qVecDistSq(const qVec3* a, const qVec3* b) {
  qVec3 d = qVecSub(*a, *b);
  return qVecDot(d, d);
}

float qVecDist(const qVec3* a, const qVec3* b) { return std::sqrt(qVecDistSq(a, b)); }

float qVecDistSqXZ(const qVec3* a, const qVec3* b) {
  float dx = a->x - b->x, dz = a->z - b->z;
  return dx * dx + dz * dz;
}

float qVecDistXZ(const qVec3* a, const qVec3* b) { return std::sqrt(qVecDistSqXZ(a, b)); }

void qVecAddScaled(const qVec3* a, const qVec3* b, float s, qVec3* out) {
  *out = qVecAdd(*a, qVecScale(*b, s));
}

void qVecArrayAddScaled(qVec3* dst, const qVec3* src, const qVec3* dir, int count, float s) {
  for (int i = 0; i < count; ++i) dst[i] = qVecAdd(src[i], qVecScale(dir[i], s));
}

void qVecDivScalar(const qVec3* v, qVec3* out, float s) {
  // Division by zero is defined here as leaving the vector unscaled.
  if (s == 0.0f) {
    *out = *v;
    return;
  }
  *out = qVecScale(*v, 1.0f / s);
}

void qVec2Normalize(float* xy) {
  float length = std::sqrt(xy[0] * xy[0] + xy[1] * xy[1]);
  if (length == 0.0f) return;
  float inv = 1.0f / length;
  xy[0] *= inv;
  xy[1] *= inv;
}

// Leaves out->y untouched, so a caller that wants a flat vector must clear it. Both results are
// computed before the store, so out may be v.
void qVecNormalizeXZ(const qVec3* v, qVec3* out) {
  float length = std::sqrt(v->x * v->x + v->z * v->z);
  if (length == 0.0f) {
    out->x = out->z = 0.0f;
    return;
  }
  float x = v->x / length, z = v->z / length;
  out->x = x;
  out->z = z;
}

// n must have unit length, or the factor 2d mirrors by the wrong amount.
void qVecReflect(const qVec3* n, const qVec3* v, qVec3* out) {
  float d = qVecDot(*n, *v);
  if (d == 0.0f) {
    *out = qVecScale(*v, -1.0f);
    return;
  }
  *out = qVecSub(*v, qVecScale(*n, 2.0f * d));
}

// t is the share of a that is kept, the reverse of qVecSlerp: with a = 10, b = 20 and t = 0.25 the
// result is 2.5 + 15 = 17.5.
void qVecLerp(qVec3* a, const qVec3* b, float t) { *a = qVecAdd(qVecScale(*a, t), qVecScale(*b, 1.0f - t)); }

void qVecLerpNormalize(qVec3* a, const qVec3* b, float t) {
  qVecLerp(a, b, t);
  a->Normalize();
}

// Returns the distance as well; for coinciding points that is 0 and out is the zero vector.
float qVecDirection(const qVec3* from, const qVec3* to, qVec3* out) {
  *out = qVecSub(*to, *from);
  return out->Normalize();
}

// Expects unit vectors, since their dot product is taken as the cosine of the angle between them.
void qVecSlerp(const qVec3* a, const qVec3* b, float t, qVec3* out) {
  if (t <= 0.0f) {
    *out = *a;
    return;
  }
  if (t >= 1.0f) {
    *out = *b;
    return;
  }
  const qVec3 va = *a, vb = *b;
  const float c = qVecDot(va, vb);
  // Nearly opposite vectors fix no plane to turn in, and the sine used as divisor gets close to
  // zero. The path goes through a perpendicular instead: t = 0.5 lands on p, and t near 1
  // approaches -va rather than vb.
  if (c < -0.96f) {
    qVec3 p;
    qVecPerpXY(&va, &p);
    float angle = t * kPi;
    *out = qVecAdd(qVecScale(va, std::cos(angle)), qVecScale(p, std::sin(angle)));
  } else if (c > 0.96f) {
    *out = qVecAdd(qVecScale(va, 1.0f - t), qVecScale(vb, t));
  } else {
    float s = std::sqrt(1.0f - c * c);
    float theta = std::atan2(s, c);
    *out = qVecScale(qVecAdd(qVecScale(va, std::sin((1.0f - t) * theta)), qVecScale(vb, std::sin(t * theta))),
                 1.0f / s);
  }
}

void qVecPerpXY(const qVec3* v, qVec3* out) {
  // With x at zero the X axis is already perpendicular, and this also avoids a zero length below
  // when y is zero too.
  if (v->x == 0.0f) {
    *out = {1.0f, 0.0f, 0.0f};
    return;
  }
  float x = v->x, y = v->y;
  float inv = 1.0f / qMathFastSqrt(x * x + y * y);
  *out = {y * inv, -x * inv, 0.0f};
}

void qVecRotateX(qVec3* out, const qVec3* v, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  *out = {v->x, c * v->y - s * v->z, s * v->y + c * v->z};
}

// The order of the points sets the side the normal faces: swapping p1 and p2 flips it. Points on
// one line give a zero vector.
void qVecTriangleNormal(const qVec3* p0, const qVec3* p1, const qVec3* p2, qVec3* out) {
  *out = qVecCross(qVecSub(*p1, *p0), qVecSub(*p2, *p0));
  out->Normalize();
}

// Fits the plane h = ha + dx·(x - xa) + dy·(y - ya) through three points, which are passed in the
// order b, a, c. With a = (0,0), b = (2,0), c = (0,4) and heights 1, 3, 9, det is 8, dx is 1 and
// dy is 2.
void qVecPlaneSlopes(float* dx, float* dy, float xb, float yb, float xa, float ya, float xc,
                     float yc, float hb, float ha, float hc) {
  float det = (xb - xa) * (yc - ya) - (xc - xa) * (yb - ya);
  if (det == 0.0f) {
    *dx = *dy = 0.0f;
    return;
  }
  *dx = ((hb - ha) * (yc - ya) - (hc - ha) * (yb - ya)) / det;
  *dy = ((xb - xa) * (hc - ha) - (xc - xa) * (hb - ha)) / det;
}

// Looks for the earliest time t > 0 at which a shot of the given speed meets the moving target,
// which is the quadratic f·t² - 2g·t + b = 0. For a resting target 10 away and speed 5, f = -25, g
// = 0, b = 100, so r = 50 and t = 2. On a return of 0, out is not written.
int qVecInterceptDir(const qVec3* shooter, const qVec3* target, float speed,
                     const qVec3* targetVelocity, qVec3* out) {
  const qVec3 d = qVecSub(*shooter, *target);
  const qVec3 v = *targetVelocity;
  const float f = qVecDot(v, v) - speed * speed;
  const float g = qVecDot(d, v);
  const float b = qVecDot(d, d);
  if (b == 0.0f) return 0;
  float time;
  if (f != 0.0f) {
    float disc = g * g - b * f;
    if (disc < 0.0f) return 0;
    float r = qMathFastSqrt(disc);
    // Flipping the sign of g along with f lets both cases divide by |f|. The smaller root is taken
    // if it is positive, otherwise the larger one is tried.
    float l = f >= 0.0f ? g : -g;
    if (r < l) {
      r = l - r;
    } else {
      r = l + r;
      if (r <= 0.0f) return 0;
    }
    time = r / std::fabs(f);
  } else {
    // With equal speeds the square term drops out, and a meeting needs the target to be closing in
    // on the shooter.
    if (!(g > 0.0f)) return 0;
    time = b / (2.0f * g);
  }
  *out = qVecSub(v, qVecScale(d, 1.0f / time));
  out->Normalize();
  return 1;
}

// ---------------------------------------------------------------------------
// Matrix stack.

void qMtxPush(qMtx3x4* m) {
  if (s_top + 1 >= Q_MTX_STACK_LEVELS) {
    ++s_overflow;
    ReportStack("stack overflow");
    return;
  }
  s_levels[++s_top] = {m, 0};
}

void qMtxPushCopy(qMtx3x4* m) {
  if (s_top + 1 >= Q_MTX_STACK_LEVELS) {
    ++s_overflow;
    ReportStack("stack overflow");
    return;
  }
  const MtxLevel& below = s_levels[s_top];
  *m = *below.m;
  // The flag has to travel with the matrix, so that a copied identity keeps its shortcuts.
  s_levels[s_top + 1] = {m, below.identity};
  ++s_top;
}

void qMtxPop() {
  if (s_overflow > 0) {
    --s_overflow;
    return;
  }
  if (s_top == 0) {
    ReportStack("pop at the base level");
    return;
  }
  --s_top;
}

qMtx3x4* qMtxTop() { return Top().m; }
int qMtxTopIsIdentity() { return Top().identity; }
int qMtxLevel() { return s_top; }

qMtx3x4* qMtxGetTop(qMtx3x4* out) {
  *out = *Top().m;
  return out;
}

void qMtxLoad(const qMtx3x4* m) {
  *Top().m = *m;
  Top().identity = 0;
}

// Replaces only the rotation rows; the translation already in the top matrix stays and must be
// valid.
void qMtxLoadRotation(const float* r) {
  qMtx3x4& top = *Top().m;
  top.r0 = {r[0], r[1], r[2]};
  top.r1 = {r[3], r[4], r[5]};
  top.r2 = {r[6], r[7], r[8]};
  Top().identity = 0;
}

void qMtxIdentity() {
  *Top().m = kIdentity;
  Top().identity = 1;
}

void qMtxLoadView() { qMtxLoad(&s_view); }
void qMtxLoadCameraToWorld() { qMtxLoad(&s_camera); }

// m acts on a point before what the top already holds, so the call made last is applied first. On
// an identity level m is copied whole, whatever the mode.
void qMtxMultiply(const qMtx3x4* m, int mode) {
  MtxLevel& level = Top();
  qMtx3x4& top = *level.m;
  if (level.identity) {
    top = *m;
  } else if (mode == Q_MTX_MULTIPLY_ROTATION) {
    // Copying m and finishing all three rows before storing them allows m to be the top matrix
    // itself.
    const qMtx3x4 a = *m;
    qVec3 r0 = qVecRotate(top, a.r0), r1 = qVecRotate(top, a.r1), r2 = qVecRotate(top, a.r2);
    top.r0 = r0;
    top.r1 = r1;
    top.r2 = r2;
  } else {
    top = Compose(*m, top);
  }
  level.identity = 0;
}

// Scaling rows stretches the local axes before the existing rotation, and leaves the translation
// alone.
void qMtxScale(float sx, float sy, float sz) {
  MtxLevel& level = Top();
  qMtx3x4& top = *level.m;
  if (level.identity) {
    top.r0.x = sx;
    top.r1.y = sy;
    top.r2.z = sz;
  } else {
    top.r0 = qVecScale(top.r0, sx);
    top.r1 = qVecScale(top.r1, sy);
    top.r2 = qVecScale(top.r2, sz);
  }
  level.identity = 0;
}

void qMtxTranslate(float tx, float ty, float tz) {
  MtxLevel& level = Top();
  qMtx3x4& top = *level.m;
  if (level.identity) {
    top.t = {tx, ty, tz};
  } else {
    // The offset is given in the level's own axes, so it is turned by the current rotation before
    // it is added.
    top.t = qVecAdd(qVecRotate(top, {tx, ty, tz}), top.t);
  }
  level.identity = 0;
}

namespace {
// A turn about one axis mixes the two rows that span the plane it keeps: a is
// carried towards b, and on a fresh level only the four entries of that plane
// are written (the identity holds the rest).
void RotateRows(qVec3 qMtx3x4::*a, qVec3 qMtx3x4::*b, float qVec3::*along, float qVec3::*towards, float angle) {
  MtxLevel& level = Top();
  qMtx3x4& top = *level.m;
  float c = std::cos(angle), s = std::sin(angle);
  if (level.identity) {
    (top.*a).*along = c;
    (top.*a).*towards = s;
    (top.*b).*along = -s;
    (top.*b).*towards = c;
  } else {
    // Both new rows need both old ones, so neither may be stored before the other is computed.
    qVec3 ra = qVecAdd(qVecScale(top.*a, c), qVecScale(top.*b, s));
    qVec3 rb = qVecSub(qVecScale(top.*b, c), qVecScale(top.*a, s));
    top.*a = ra;
    top.*b = rb;
  }
  level.identity = 0;
}
}  // namespace

void qMtxRotateX(float angle) { RotateRows(&qMtx3x4::r1, &qMtx3x4::r2, &qVec3::y, &qVec3::z, angle); }
void qMtxRotateY(float angle) { RotateRows(&qMtx3x4::r2, &qMtx3x4::r0, &qVec3::z, &qVec3::x, angle); }
void qMtxRotateZ(float angle) { RotateRows(&qMtx3x4::r0, &qMtx3x4::r1, &qVec3::x, &qVec3::y, angle); }

void qMtxTransformEuler(const qEuler* angles, const qVec3* translation, const qVec3* scale) {
  qMtx3x4 m = EulerMatrix(angles->pitch, angles->yaw, angles->roll);
  m.r0 = qVecScale(m.r0, scale->x);
  m.r1 = qVecScale(m.r1, scale->y);
  m.r2 = qVecScale(m.r2, scale->z);
  m.t = *translation;
  qMtxMultiply(&m, Q_MTX_MULTIPLY_FULL);
}

void qMtxFromEuler(qMtx3x4* out, float pitch, float yaw, float roll) {
  *out = EulerMatrix(pitch, yaw, roll);
}

// Replaces the top with the parent's transform followed by the view. Push a level above the parent
// first.
void qMtxViewTimesParent() {
  qMtxLoadView();
  qMtxMultiply(Below().m, Q_MTX_MULTIPLY_FULL);
}

void qMtxBillboardYaw(float yaw) {
  const MtxLevel parent = Below();
  float parentYaw = parent.identity ? 0.0f : qAngYawOfMatrix(parent.m);
  qMtxIdentity();
  // The parent's own yaw comes first in the product, so only the difference is added: a parent at
  // 0.5 and a wanted yaw of 2.0 need 1.5.
  qMtxRotateY(yaw - parentYaw);
  qMtxMultiply(parent.m, Q_MTX_MULTIPLY_FULL);
  qMtx3x4& top = *Top().m;
  // The multiply turned the parent's translation along with its axes. Restoring it keeps the
  // object in place; the view must follow, since it expects world coordinates.
  top.t = parent.m->t;
  top = Compose(top, s_view);
}

// Turns the object to the camera's orientation by undoing the parent's rotation: q is the inverse
// of the parent's turn followed by the camera's. The parent acts before q in the product, so its
// rotation cancels.
void qMtxBillboard() {
  const MtxLevel parent = Below();
  qEuler own = {0, 0, 0};
  if (!parent.identity) qAngFromMatrix(parent.m, &own);
  qMtx3x4 cameraNode = s_camera;
  // qMtxSetCamera stores these two rows negated; negating them again gives back the camera's
  // orientation as it was passed in.
  cameraNode.r1 = qVecScale(cameraNode.r1, -1.0f);
  cameraNode.r2 = qVecScale(cameraNode.r2, -1.0f);
  // Besides loading the rows, this clears the identity flag. If it were still set, the later
  // multiply would copy the parent over the quaternion's matrix.
  qMtxLoad(&cameraNode);
  qEuler cam;
  qAngFromMatrix(&cameraNode, &cam);
  qQuat qc, qo, q;
  qQuatFromEuler(&qc, cam.yaw, cam.pitch, cam.roll);
  qQuatFromEuler(&qo, own.yaw, own.pitch, own.roll);
  qQuatMultiplyConj(&qc, &qo, &q);
  qMtx3x4& top = *Top().m;
  qQuatToMatrix(&q, &top);
  top.t = {0, 0, 0};
  qMtxMultiply(parent.m, Q_MTX_MULTIPLY_FULL);
  top.t = parent.m->t;
  top = Compose(top, s_view);
}

// Negating rows 1 and 2 makes depth grow in front of the camera and y point down. An unrotated
// camera at (0, 0, 10) sees the world point (0, 2, 0) at (0, -2, 10).
void qMtxSetCamera(const qMtx3x4* m) {
  s_camera = *m;
  s_camera.r1 = qVecScale(m->r1, -1.0f);
  s_camera.r2 = qVecScale(m->r2, -1.0f);
  const qMtx3x4& c = s_camera;
  // The transpose is the inverse only for perpendicular unit rows, so the camera matrix must carry
  // no scale.
  s_view.r0 = {c.r0.x, c.r1.x, c.r2.x};
  s_view.r1 = {c.r0.y, c.r1.y, c.r2.y};
  s_view.r2 = {c.r0.z, c.r1.z, c.r2.z};
  s_view.t = qVecScale(qVecRotate(s_view, c.t), -1.0f);
}

const qMtx3x4* qMtxCamera() { return &s_camera; }
const qMtx3x4* qMtxView() { return &s_view; }

// ---------------------------------------------------------------------------
// Point arrays.

void qMtxRotatePoints(qVec3* points, int count) {
  if (Top().identity) return;
  const qMtx3x4& m = *Top().m;
  for (int i = 0; i < count; ++i) points[i] = qVecRotate(m, points[i]);
}

// Dot products with the rows apply the transpose, which undoes the rotation only if the top matrix
// has no scale.
void qMtxRotatePointsInverse(qVec3* points, int count) {
  if (Top().identity) return;
  const qMtx3x4& m = *Top().m;
  for (int i = 0; i < count; ++i) {
    const qVec3 p = points[i];
    points[i] = {qVecDot(p, m.r0), qVecDot(p, m.r1), qVecDot(p, m.r2)};
  }
}

void qMtxRotatePointsTo(const qVec3* src, qVec3* dst, int count) {
  if (Top().identity) {
    // Unlike the loop below, which runs upwards, this copy copes with arrays that overlap in
    // either direction.
    if (src != dst && count > 0) std::memmove(dst, src, sizeof(qVec3) * count);
    return;
  }
  const qMtx3x4& m = *Top().m;
  for (int i = 0; i < count; ++i) dst[i] = qVecRotate(m, src[i]);
}

void qMtxTransformPoints(qVec3* points, int count) {
  if (Top().identity) return;
  const qMtx3x4& m = *Top().m;
  for (int i = 0; i < count; ++i) points[i] = qVecAdd(qVecRotate(m, points[i]), m.t);
}

// box holds x, y, z of one corner and then of the opposite one. Corners 0 to 3 go round the face
// at the first y, and corner i + 4 shares x and z with corner i.
void qMtxTransformBox(const qMtx3x4* m, const float box[6], qVec3 out[8]) {
  const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
  const qVec3 corners[8] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0},
                            {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}};
  for (int i = 0; i < 8; ++i) out[i] = qVecAdd(qVecRotate(*m, corners[i]), m->t);
}

// Computes just the y part of the camera-to-world transform, so points must be in camera space.
void qMtxWorldHeights(const qVec3* points, float* out, int count) {
  const qMtx3x4& c = s_camera;
  for (int i = 0; i < count; ++i) {
    const qVec3& p = points[i];
    out[i] = p.x * c.r0.y + p.y * c.r1.y + p.z * c.r2.y + c.t.y;
  }
}

// Reduces the matrix to identity while applying the same row steps to an identity beside it, which
// becomes the inverse. This handles scale and shear, unlike a transpose. A singular matrix returns
// 0 with out unwritten.
int qMtxInvert(const qMtx3x4* m, qMtx3x4* out, int withTranslation) {
  float a[3][6] = {{m->r0.x, m->r0.y, m->r0.z, 1, 0, 0},
                   {m->r1.x, m->r1.y, m->r1.z, 0, 1, 0},
                   {m->r2.x, m->r2.y, m->r2.z, 0, 0, 1}};
  for (int col = 0; col < 3; ++col) {
    // Taking the largest entry of the column as divisor limits rounding error and steps round a
    // zero on the diagonal.
    int pivot = col;
    for (int row = col + 1; row < 3; ++row)
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    if (a[pivot][col] == 0.0f) return 0;
    if (pivot != col)
      for (int k = 0; k < 6; ++k) std::swap(a[pivot][k], a[col][k]);
    const float inv = 1.0f / a[col][col];
    for (int k = 0; k < 6; ++k) a[col][k] *= inv;
    for (int row = 0; row < 3; ++row) {
      if (row == col) continue;
      const float f = a[row][col];
      for (int k = 0; k < 6; ++k) a[row][k] -= f * a[col][k];
    }
  }
  // Saved before the rows are written, so that out may be m.
  const qVec3 t = m->t;
  out->r0 = {a[0][3], a[0][4], a[0][5]};
  out->r1 = {a[1][3], a[1][4], a[1][5]};
  out->r2 = {a[2][3], a[2][4], a[2][5]};
  if (withTranslation) out->t = qVecScale(qVecRotate(*out, t), -1.0f);
  return 1;
}

// ---------------------------------------------------------------------------
// Projection.

void qProjSet(float xOrigin, float yOrigin, float halfWidth, float halfHeight, float xFocal,
              float yFocal, float nearZ, float /*farZ*/) {
  // The scales turn x/z into screen units. With origin 0, half width 320 and focal 1.5, sx is 480
  // and cx is 320, so a point at x = 1, z = 2 lands at 560.
  s_proj.sx = halfWidth * xFocal;
  s_proj.sy = halfHeight * yFocal;
  s_proj.cx = xOrigin + halfWidth;
  s_proj.cy = yOrigin + halfHeight;
  s_proj.invSx = 1.0f / s_proj.sx;
  s_proj.invSy = 1.0f / s_proj.sy;
  s_proj.nearZ = nearZ;
}

void qProjSetDepthRange(float a, float b) {
  s_proj.rangeA = a;
  s_proj.rangeB = b;
}

void qProjGetScale(float* sx, float* sy) {
  *sx = s_proj.sx;
  *sy = s_proj.sy;
}

void qProjGetCentre(float* cx, float* cy) {
  *cx = s_proj.cx;
  *cy = s_proj.cy;
}

// Stores 1/z as the third component, the form that qProjUnprojectToCamera expects. z must not be
// zero, so clip points beforehand.
void qProjPointsSW(const qVec3* src, qVec3* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const qVec3 p = src[i];
    float w = 1.0f / p.z;
    dst[i] = {p.x * s_proj.sx * w + s_proj.cx, p.y * s_proj.sy * w + s_proj.cy, w};
  }
}

void qProjPointsHW(const qVec3* src, qVec3* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const qVec3 p = src[i];
    // Here depth is nearZ/z: 1 on the near plane and falling towards 0 with distance.
    dst[i] = {p.x * s_proj.sx / p.z + s_proj.cx, p.y * s_proj.sy / p.z + s_proj.cy,
              s_proj.nearZ / p.z};
  }
}

void qProjUnprojectToCamera(const qVec3* src, qVec3* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const qVec3 p = src[i];
    float z = 1.0f / p.z;
    dst[i] = {(p.x - s_proj.cx) * s_proj.invSx * z, (p.y - s_proj.cy) * s_proj.invSy * z, z};
  }
}

// Needs one free stack level for the camera matrix, so that the caller's top stays untouched.
void qProjUnprojectToWorld(const qVec3* src, qVec3* dst) {
  qVec3 p;
  qProjUnprojectToCamera(src, &p, 1);
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxLoadCameraToWorld();
  qMtxTransformPoints(&p, 1);
  qMtxPop();
  *dst = p;
}

// ---------------------------------------------------------------------------
// Angles and directions.

void qAngLookAt(const qVec3* from, const qVec3* to, qEuler* out) {
  // Taken from target to viewer because the viewing direction is minus row 2: a target straight
  // along -z gives yaw 0.
  float dx = from->x - to->x, dz = from->z - to->z;
  float horizontal = std::sqrt(dx * dx + dz * dz);
  out->pitch = std::atan2(to->y - from->y, horizontal);
  out->yaw = std::atan2(dx, dz);
  out->roll = 0.0f;
}

float qAngPitchTo(const qVec3* from, const qVec3* to) {
  qEuler e;
  qAngLookAt(from, to, &e);
  return e.pitch;
}

float qAngYawOfMatrix(const qMtx3x4* m) {
  if (m->r2.x == 0.0f && m->r2.z == 0.0f) return 0.0f;
  return std::atan2(m->r2.x, m->r2.z);
}

void qAngFromMatrix(const qMtx3x4* m, qEuler* out) {
  float r2y = m->r2.y;
  // Looking straight up or down, yaw and roll turn about the same axis and cannot be told apart.
  // Roll is set to 0 and the whole turn is read as yaw from row 0.
  if (std::fabs(r2y) >= 1.0f) {
    out->pitch = r2y > 0.0f ? -kPi / 2 : kPi / 2;
    out->roll = 0.0f;
    out->yaw = std::atan2(-m->r0.z, m->r0.x);
    return;
  }
  out->pitch = qMathAsin(-r2y);
  out->yaw = std::atan2(m->r2.x, m->r2.z);
  out->roll = std::atan2(m->r0.y, m->r1.y);
}

// The result is (-sin yaw·cos pitch, sin pitch, -cos yaw·cos pitch), so a positive pitch looks up;
// qAngDirXZ is the same with pitch 0.
void qMtxDirFromAngles(const qEuler* angles, qVec3* out) {
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxIdentity();
  qMtxRotateY(angles->yaw);
  qMtxRotateX(angles->pitch);
  *out = qVecScale(qMtxTop()->r2, -1.0f);
  qMtxPop();
}

void qAngDirXZ(qVec3* out, float yaw) { *out = {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

// ---------------------------------------------------------------------------
// Quaternions.

void qQuatAdd(const qQuat* a, const qQuat* b, qQuat* out) {
  *out = {a->w + b->w, a->x + b->x, a->y + b->y, a->z + b->z};
}

void qQuatNegate(const qQuat* q, qQuat* out) { *out = {-q->w, -q->x, -q->y, -q->z}; }
void qQuatConjugate(const qQuat* q, qQuat* out) { *out = {q->w, -q->x, -q->y, -q->z}; }
void qQuatScale(const qQuat* q, qQuat* out, float s) {
  *out = {q->w * s, q->x * s, q->y * s, q->z * s};
}

float qQuatDot(const qQuat* a, const qQuat* b) {
  return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z;
}

float qQuatNormSq(const qQuat* q) { return qQuatDot(q, q); }

void qQuatNormalize(const qQuat* q, qQuat* out) {
  // The norm must not be zero, since it is the divisor.
  qQuatScale(q, out, 1.0f / qMathFastSqrt(qQuatNormSq(q)));
}

void qQuatMultiply(const qQuat* a, const qQuat* b, qQuat* out) { *out = Hamilton(*a, *b); }

void qQuatMultiplyConj(const qQuat* a, const qQuat* b, qQuat* out) {
  *out = Hamilton(*a, {b->w, -b->x, -b->y, -b->z});
}

// Applies roll, then pitch, then yaw, the same order as EulerMatrix, but takes yaw before pitch in
// its arguments.
void qQuatFromEuler(qQuat* q, float yaw, float pitch, float roll) {
  const qQuat qy = {std::cos(yaw * 0.5f), 0, std::sin(yaw * 0.5f), 0};
  const qQuat qp = {std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0, 0};
  const qQuat qr = {std::cos(roll * 0.5f), 0, 0, std::sin(roll * 0.5f)};
  *q = Hamilton(Hamilton(qy, qp), qr);
}

void qQuatFromYawPitch(qQuat* q, float yaw, float pitch) {
  float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
  float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
  *q = {cp * cy, sp * cy, cp * sy, -sp * sy};
}

// q must have unit length for the result to be a pure rotation. The translation is not written, so
// the caller has to set it.
void qQuatToMatrix(const qQuat* q, qMtx3x4* out) {
  const float w = q->w, x = q->x, y = q->y, z = q->z;
  out->r0 = {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y};
  out->r1 = {2 * x * y - 2 * w * z, 1 - 2 * z * z - 2 * x * x, 2 * w * x + 2 * y * z};
  out->r2 = {2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y};
}

void qQuatRotateVec(const qQuat* q, const qVec3* v, qVec3* out) {
  const qVec3 qv = {q->x, q->y, q->z};
  const qVec3 p = *v;
  const float w = q->w;
  *out = qVecAdd(qVecAdd(qVecScale(p, 2 * w * w - 1), qVecScale(qv, 2 * qVecDot(qv, p))), qVecScale(qVecCross(qv, p), 2 * w));
}

void qQuatFromRotVec(const qVec3* r, qQuat* out) {
  // The vector's length is half the turning angle: a length of π/4 along y gives a quarter turn.
  // qQuatToRotVec uses the same measure.
  float g = std::sqrt(qVecDot(*r, *r));
  if (g == 0.0f) {
    *out = {1, 0, 0, 0};
    return;
  }
  float s = std::sin(g) / g;
  *out = {std::cos(g), r->x * s, r->y * s, r->z * s};
}

namespace {
// n = |(x, y, z)| (approximate) and the half angle h of a quaternion.
bool HalfAngle(const qQuat& q, float* n, float* h) {
  // q and -q are the same rotation, so a negative w yields a negative half angle and the shorter
  // turn. For w = -0.5 and n = 0.866, h is -60 degrees rather than 120.
  float nn = q.x * q.x + q.y * q.y + q.z * q.z;
  if (nn == 0.0f) return false;
  *n = qMathFastSqrt(nn);
  *h = q.w >= 0.0f ? std::atan2(*n, q.w) : -std::atan2(*n, -q.w);
  return true;
}
}  // namespace

void qQuatToRotVec(const qQuat* q, qVec3* out) {
  float n, h;
  if (!HalfAngle(*q, &n, &h)) {
    *out = {0, 0, 0};
    return;
  }
  float s = h / n;
  *out = {q->x * s, q->y * s, q->z * s};
}

// Takes the fraction t of the rotation about the same axis; t = 0.5 gives half the turn. For a
// negative w, t = 1 returns -q, which is the same rotation.
void qQuatPow(const qQuat* q, qQuat* out, float t) {
  float n, h;
  if (!HalfAngle(*q, &n, &h)) {
    *out = *q;
    return;
  }
  float th = t * h;
  float s = std::sin(th) / n;
  *out = {std::cos(th), q->x * s, q->y * s, q->z * s};
}

void qQuatFromTwoVecs(const qVec3* a, const qVec3* b, qQuat* out) {
  const qVec3 va = *a, vb = *b;
  // For unit vectors the normalised sum lies halfway between them. Its dot and cross products with
  // va give the cosine and sine of the half angle that a quaternion needs.
  qVec3 h = qVecAdd(va, vb);
  qVec3 c = {0, 0, 0};
  if (h.x != 0.0f || h.y != 0.0f || h.z != 0.0f) {
    h.Normalize();
    c = qVecCross(va, h);
  }
  if (c.x != 0.0f || c.y != 0.0f || c.z != 0.0f || qVecDot(va, vb) >= 0.0f) {
    *out = {qVecDot(va, h), c.x, c.y, c.z};
    return;
  }
  // Opposite vectors leave no unique axis, so a half turn about any perpendicular will do.
  qVec3 p;
  qVecPerpXY(&va, &p);
  *out = {0.0f, p.x, p.y, p.z};
}

void qQuatSlerp(const qQuat* a, const qQuat* b, float t, qQuat* out) {
  if (t == 0.0f) {
    *out = *a;
    return;
  }
  if (t == 1.0f) {
    *out = *b;
    return;
  }
  const qQuat qa = *a;
  qQuat qb = *b;
  float c = qQuatDot(&qa, &qb);
  // Negating one end keeps its rotation but makes the blend take the shorter way round.
  if (c < 0.0f) {
    qb = {-qb.w, -qb.x, -qb.y, -qb.z};
    c = -c;
  }
  float ka, kb;
  // At small angles the sine divisor gets close to zero, so plain weights are used. The result is
  // not renormalised: at c = 0.95 and t = 0.5 its length is about 0.987.
  if (c > 0.95f) {
    ka = 1.0f - t;
    kb = t;
  } else {
    float s = qMathFastSqrt(1.0f - c * c);
    float theta = std::atan2(s, c);
    ka = std::sin((1.0f - t) * theta) / s;
    kb = std::sin(t * theta) / s;
  }
  *out = {qa.w * ka + qb.w * kb, qa.x * ka + qb.x * kb, qa.y * ka + qb.y * kb,
          qa.z * ka + qb.z * kb};
}

void qQuatToEuler(const qQuat* q, qEuler* out) {
  // The translation stays unset, which is fine because qAngFromMatrix reads only the rotation
  // rows.
  qMtx3x4 m;
  qQuatToMatrix(q, &m);
  qAngFromMatrix(&m, out);
}

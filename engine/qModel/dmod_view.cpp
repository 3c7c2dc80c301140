// The current camera of the pipeline: its viewport and clip window, the
// projection of the matrix stack, the frustum planes and the sphere test that
// culls nodes and tells the pipeline which planes to clip, the occlusion test
// on the span buffer, and the projection of single points for the head-up
// display and effects.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "dmod_pipe.h"
#include "qClass.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"

// Before any camera: a 320 x 200 viewport at the origin.
ClipWindow g_dModClipWindow = {
    .clipFlags = 0,
    .leftEdge = 0.0f,
    .topEdge = 0.0f,
    .nearZ = 0.0f,
    .rejectRight = 320.0f,
    .rejectBottom = 200.0f,
    .farZ = 0.0f,
    .rightEdge = 319.0f,
    .bottomEdge = 199.0f,
    .viewLeft = 0.0f,
    .viewTop = 0.0f,
    .viewRight = 319.999f,
    .viewBottom = 199.999f,
    .smallPolygonLimit = 4.0f,
    .secondLimit = 40.0f,
};

namespace {

dwCamera* s_camera = nullptr;

// The secondary window that dModMapToViewport maps through: nothing fills it.
struct SecondaryWindow {
  ClipWindow window;
  float scaleX, scaleY;
  float offsetX, offsetY;
};
SecondaryWindow s_secondary{};

qVec3 ToCamera(const qVec3& world) {
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxLoadView();
  qVec3 p = world;
  qMtxTransformPoints(&p, 1);
  qMtxPop();
  return p;
}

// The camera's window record is read as its other fields are: the scene graph
// sits above this module and draws through it.
void ViewportOf(const dwCamera* camera, int* x, int* y, int* w, int* h) {
  const dwNode* node = camera->window;
  if (node && node->classType == DW_CLASS_WINDOW && node->classData) {
    const auto* window = static_cast<const dwWindow*>(node->classData);
    *x = window->originX;
    *y = window->originY;
    *w = window->width;
    *h = window->height;
    return;
  }
  *x = *y = 0;
  *w = qVidBackWidth();
  *h = qVidBackHeight();
}

// A point at or behind the near plane: put on a border of the viewport, left or
// right by its side, so that a marker for it still shows where to turn.
void MapBehind(qVec3* p, float nearZ, float borderY, qVec3* out) {
  const ClipWindow& w = g_dModClipWindow;
  p->z = p->z >= -nearZ ? nearZ : std::fabs(p->z);
  qProjPointsSW(p, out, 1);
  const float x = std::clamp(out->x, -5000.0f, 5000.0f);
  out->x = (w.viewLeft + x + 5000.0f) * (w.rightEdge - w.viewLeft) / 10000.0f;
  out->y = borderY;
}

// The edge codes of a projected point, clamping it into the viewport when asked.
int EdgeCodes(qVec3* s, bool clamp, int* yCode) {
  const ClipWindow& w = g_dModClipWindow;
  int x = 0;
  if (s->x < w.viewLeft) {
    x = CLIP_LEFT;
    if (clamp) s->x = w.viewLeft;
  } else if (s->x > w.viewRight) {
    x = CLIP_RIGHT;
    if (clamp) s->x = w.viewRight;
  }
  *yCode = 0;
  if (s->y < w.viewTop) {
    *yCode = CLIP_TOP;
    if (clamp) s->y = w.viewTop;
  } else if (s->y >= w.viewBottom) {
    *yCode = CLIP_BOTTOM;
    if (clamp) s->y = w.viewBottom - 1.0f;
  }
  return x;
}

int ProjectOne(const qVec3* world, qVec3* screen, bool combine) {
  const ClipWindow& w = g_dModClipWindow;
  qVec3 p = ToCamera(*world);
  if (p.z <= w.nearZ) {
    MapBehind(&p, w.nearZ, w.viewBottom, screen);
    return CLIP_BOTTOM;
  }
  qProjPointsSW(&p, screen, 1);
  int y;
  const int x = EdgeCodes(screen, true, &y);
  if (y) return combine ? (x | y) : y;
  return x;
}

}  // namespace

dwCamera* dModCurrentCamera() { return s_camera; }

void dModSetCamera(dwCamera* camera) {
  if (!camera) return;
  s_camera = camera;
  ClipWindow& c = g_dModClipWindow;
  c.nearZ = camera->nearClip;
  c.farZ = camera->farClip;
  int x, y, w, h;
  ViewportOf(camera, &x, &y, &w, &h);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float x2 = static_cast<float>(x + w), y2 = static_cast<float>(y + h);
  if (dmodHardware()) {
    c.leftEdge = fx;
    c.topEdge = fy;
    c.rejectRight = c.rightEdge = x2 + 0.001f;
    c.rejectBottom = c.bottomEdge = y2 + 0.001f;
  } else {
    c.leftEdge = fx - 0.499f;
    c.topEdge = fy - 0.499f;
    c.rejectRight = x2 + 1.499f;
    c.rejectBottom = y2 + 1.499f;
    c.rightEdge = x2 + 0.499f;
    c.bottomEdge = y2 + 0.499f;
  }
  c.viewLeft = fx;
  c.viewTop = fy;
  c.viewRight = x2 - 0.001f;
  c.viewBottom = y2 - 0.001f;
  qRndrSetFlareView(c.viewLeft, c.viewTop, c.viewRight, c.viewBottom);
  c.smallPolygonLimit = g_dMod.smallPolyLimit[0];
  c.secondLimit = g_dMod.smallPolyLimit[1];
  qProjSet(fx, fy, static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f,
           camera->inverseTangents[0], camera->inverseTangents[1], camera->nearClip,
           camera->farClip);
  qProjSetDepthRange(camera->fov[0], camera->fov[1]);
}

void dModCameraAxes(dwCamera* camera) {
  if (!camera) return;
  qVec3* a = camera->planeAxes;
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxIdentity();
  qMtxRotateY(camera->halfFov[0]);
  a[0] = {1.0f, 0.0f, 0.0f};
  qMtxRotatePoints(&a[0], 1);
  qMtxIdentity();
  qMtxRotateX(camera->halfFov[1]);
  a[2] = {0.0f, -1.0f, 0.0f};
  qMtxRotatePoints(&a[2], 1);
  qMtxPop();
  a[1] = {-a[0].x, a[0].y, a[0].z};
  a[3] = {a[2].x, -a[2].y, a[2].z};
  a[4] = {0.0f, 0.0f, -1.0f};
  a[5] = {0.0f, 0.0f, 1.0f};
}

void dModCameraPlanes(dwCamera* camera) {
  if (!camera) return;
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxLoad(&camera->worldMatrix);
  qMtxRotatePointsTo(camera->planeAxes, camera->worldPlanes, 6);
  qMtxPop();
}

// All six distances are taken without a branch and the answer is read from
// two masks, as the planes would be tested one after another: near, the four
// sides, far. Bits in test order: near 0, left 1, right 2, top 3, bottom 4, far 5.
uint32_t dModSphereInFrustum(const qVec3* centre, uint32_t* flags, float r) {
  const uint32_t test = *flags;
  *flags = 0;
  const dwCamera* cam = s_camera;
  if (!cam || !test) return 0;
  const qVec3 c = *centre;
  const qVec3* n = cam->worldPlanes;
  const qVec3 e = qVecSub(c, cam->worldPosition), np = qVecSub(c, cam->nearPoint), fp = qVecSub(c, cam->farPoint);
  const float d0 = qVecDot(np, n[4]), d5 = qVecDot(fp, n[5]);
  const float m = -r;
  const uint32_t ordered = ((test >> 4) & 1u) | ((test & 0xFu) << 1) | (test & CLIP_FAR);
  uint32_t sidesOut, sidesIn;  // left, right, top, bottom in bits 0 to 3
#if defined(__SSE2__)
  const __m128 nx = _mm_setr_ps(n[0].x, n[1].x, n[2].x, n[3].x), ny = _mm_setr_ps(n[0].y, n[1].y, n[2].y, n[3].y),
               nz = _mm_setr_ps(n[0].z, n[1].z, n[2].z, n[3].z);
  const __m128 sides = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(e.x), nx), _mm_mul_ps(_mm_set1_ps(e.y), ny)),
                                  _mm_mul_ps(_mm_set1_ps(e.z), nz));
  sidesOut = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(sides, _mm_set1_ps(m))));
  sidesIn = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(sides, _mm_set1_ps(r))));
#else
  sidesOut = sidesIn = 0;
  for (int i = 0; i < 4; ++i) {
    const float d = qVecDot(e, n[i]);
    sidesOut |= static_cast<uint32_t>(d <= m) << i;
    sidesIn |= static_cast<uint32_t>(d < r) << i;
  }
#endif
  uint32_t out = static_cast<uint32_t>(d0 <= m) | sidesOut << 1 | static_cast<uint32_t>(d5 <= m) << 5;
  uint32_t straddle = static_cast<uint32_t>(d0 < r) | sidesIn << 1 | static_cast<uint32_t>(d5 < r) << 5;
  out &= ordered;
  straddle &= ordered & ~out;
  const uint32_t first = out & (0u - out);  // the rejecting plane tested first; 0 when none rejects
  const uint32_t before = straddle & (first - 1u);
  auto flagsOf = [](uint32_t bits) { return ((bits & 1u) << 4) | ((bits >> 1) & 0xFu) | (bits & CLIP_FAR); };
  *flags = flagsOf(before);
  return flagsOf(first);
}

int dModSphereVisible(const qVec3* centre, float r) {
  const ClipWindow& w = g_dModClipWindow;
  const qVec3 c = ToCamera(*centre);
  const float d = c.z - r;
  if (d <= 0.0001f) return 1;
  qVec3 s;
  qProjPointsSW(&c, &s, 1);
  float scaleX, scaleY;
  qProjGetScale(&scaleX, &scaleY);
  const int p = static_cast<int>(scaleX * r / d);
  if (p < 1) return 0;
  const int sx = static_cast<int>(s.x), sy = static_cast<int>(s.y);
  int x0 = sx - p;
  if (static_cast<float>(x0) >= w.rejectRight) return 0;
  int x1 = sx + p;
  if (static_cast<float>(x1) < w.leftEdge) return 0;
  const int y0 = sy - p;
  if (static_cast<float>(y0) > w.rejectBottom - 2.0f) return 0;
  const int y1 = sy + p;
  if (static_cast<float>(y1) <= w.topEdge) return 0;
  x0 = std::max(x0, static_cast<int>(w.leftEdge));
  x1 = std::min(x1, static_cast<int>(w.rejectRight - 2.0f));
  RenderSpan* span = qRndrPendingSpan();
  span->depth0 = span->depth1 = 1.0f / d;
  span->depthStep = 0.0f;
  auto rowVisible = [&](int row) {
    span->x0 = x0;
    span->x1 = x1;
    span->depth0 = span->depth1;
    int visible = 0;
    qRndrSpanClip(row, &visible);
    return visible != 0;
  };
  const int first = std::max(y0, static_cast<int>(w.topEdge + 1.0f));
  const int last = std::min(y1, static_cast<int>(w.rejectBottom - 2.0f));
  if (rowVisible(first) || rowVisible(last)) return 1;
  if (last - first <= 1) return 0;
  const int middle = first + (last - first) / 2;
  if (rowVisible(middle)) return 1;
  for (int row = middle - 8; row > first; row -= 8)
    if (rowVisible(row)) return 1;
  for (int row = middle + 8; row < last; row += 8)
    if (rowVisible(row)) return 1;
  return 0;
}

int dModProjectPoint(const qVec3* world, qVec3* screen) { return ProjectOne(world, screen, false); }

int dModProjectPointFlags(const qVec3* world, qVec3* screen) {
  return ProjectOne(world, screen, true);
}

int dModProjectPoints(const qVec3* world, qVec3* screen, int count) {
  const ClipWindow& w = g_dModClipWindow;
  int all = 0;
  for (int i = 0; i < count; ++i) {
    qVec3 p = ToCamera(world[i]);
    if (p.z <= w.nearZ) {
      MapBehind(&p, w.nearZ, w.viewTop, &screen[i]);
      all |= CLIP_BOTTOM;
      continue;
    }
    qProjPointsSW(&p, &screen[i], 1);
    int y;
    all |= EdgeCodes(&screen[i], false, &y) | y;
  }
  return all;
}

int dModPointVisible(qVec3* screen, qVec3* world) {
  const ClipWindow& w = g_dModClipWindow;
  if (screen->x < w.viewLeft || screen->x > w.viewRight || screen->y < w.viewTop ||
      screen->y > w.viewBottom)
    return 1;
  qRndrSpanDepthAt(static_cast<int>(screen->x), static_cast<int>(screen->y), &screen->z);
  qProjUnprojectToWorld(screen, world);
  return 0;
}

int dModMapToViewport(float* point) {
  qVec3& v = g_dModPolyWork.screen[0];
  v = {point[0], point[1], 0.0f};
  const int inside = dModRejectOutside(&s_secondary.window, 1);
  v.x = v.x * s_secondary.scaleX + s_secondary.offsetX;
  v.y = v.y * s_secondary.scaleY + s_secondary.offsetY;
  point[0] = v.x;
  point[1] = v.y;
  return inside;
}

void dModGetViewport(float* left, float* top, float* nearZ, float* rejectRight,
                     float* rejectBottom, float* farZ) {
  const ClipWindow& w = g_dModClipWindow;
  *left = w.leftEdge;
  *top = w.topEdge;
  *nearZ = w.nearZ;
  *rejectRight = w.rejectRight;
  *rejectBottom = w.rejectBottom;
  *farZ = w.farZ;
}

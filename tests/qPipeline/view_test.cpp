// The current camera: viewport and clip window by mode, frustum culling of
// spheres, the occlusion test on the span buffer, and point projection.
#include <cmath>

#include "pipe_fixture.h"

using namespace ptest;

namespace {

// Fixture with a 64 x 48 software view. The dMod calls take no camera argument, so they work on
// the one set last, and a test that sets its own Camera replaces this one. The projected numbers
// below follow from it: 32 / tan(45 degrees) and 24 / 0.75 both give a scale of 32 pixels about
// the middle (32, 24).
class ViewTest : public PipelineTest {
 protected:
  void SetUp() override {
    Start(0);
    LookDownZ(1.0f, 100.0f);
  }
  // Fills rows [top, bottom) of the span buffer with an opaque polygon at depth z.
  static void Cover(int top, int bottom, float z) {
    // The third float of each vertex is the reciprocal depth, so a nearer cover has the larger
    // value: z = 5 gives 0.2 and z = 50 gives 0.02. A z of 0 must not be passed.
    const float w = 1.0f / z;
    const float v[12] = {0, float(top), w, float(kWidth), float(top), w,
                         float(kWidth), float(bottom), w, 0, float(bottom), w};
    qRndrFillFlat(v, v, 4, 0x1234);
  }
};

TEST_F(ViewTest, SoftwareCameraWithoutWindowTakesTheBackBuffer) {
  Camera c;
  c.Set(1.0f, 0.8f, 2.0f, 500.0f);  // no window: the back buffer is 640 x 480
  const ClipWindow& w = g_dModClipWindow;
  EXPECT_FLOAT_EQ(w.leftEdge, -0.499f);
  EXPECT_FLOAT_EQ(w.topEdge, -0.499f);
  // In software the right and bottom edges lie 0.499 past the size and the reject edges one pixel
  // farther, 640.499 against 641.499. The view edges stay just inside, so a point clamped to
  // 639.999 still truncates to column 639.
  EXPECT_FLOAT_EQ(w.rejectRight, 641.499f);
  EXPECT_FLOAT_EQ(w.rejectBottom, 481.499f);
  EXPECT_FLOAT_EQ(w.rightEdge, 640.499f);
  EXPECT_FLOAT_EQ(w.bottomEdge, 480.499f);
  EXPECT_FLOAT_EQ(w.viewLeft, 0.0f);
  EXPECT_FLOAT_EQ(w.viewRight, 639.999f);
  EXPECT_FLOAT_EQ(w.viewBottom, 479.999f);
  EXPECT_EQ(w.nearZ, 2.0f);
  EXPECT_EQ(w.farZ, 500.0f);
  float cx, cy, sx, sy;
  qProjGetCentre(&cx, &cy);
  qProjGetScale(&sx, &sy);
  EXPECT_EQ(cx, 320.0f);
  EXPECT_EQ(cy, 240.0f);
  // Set takes full angles: 1.0 and 0.8 enter the scale as half angles, 0.5 and 0.4.
  EXPECT_FLOAT_EQ(sx, 320.0f / std::tan(0.5f));
  EXPECT_FLOAT_EQ(sy, 240.0f / std::tan(0.4f));
}

TEST_F(ViewTest, HardwareCameraPutsTheEdgesOnTheWindowBorder) {
  // The mode has to change before Set, which works out the clip window for the mode in force.
  qVidSetHardware(1);
  Camera c;
  c.Set(1.0f, 0.8f, 1.0f, 100.0f, {0, 0, 0}, 0.0f, WindowRecord(10, 20, 100, 50));
  const ClipWindow& w = g_dModClipWindow;
  EXPECT_EQ(w.leftEdge, 10.0f);
  EXPECT_EQ(w.topEdge, 20.0f);
  // The last two window numbers are sizes, so the borders are 10 + 100 and 20 + 50. In hardware
  // the reject and clip edges coincide, with no extra pixel between them.
  EXPECT_FLOAT_EQ(w.rejectRight, 110.001f);
  EXPECT_FLOAT_EQ(w.rightEdge, 110.001f);
  EXPECT_FLOAT_EQ(w.rejectBottom, 70.001f);
  EXPECT_FLOAT_EQ(w.bottomEdge, 70.001f);
  EXPECT_FLOAT_EQ(w.viewRight, 109.999f);
  float left, top, nearZ, right, bottom, farZ;
  dModGetViewport(&left, &top, &nearZ, &right, &bottom, &farZ);
  EXPECT_EQ(left, 10.0f);
  EXPECT_EQ(top, 20.0f);
  EXPECT_EQ(nearZ, 1.0f);
  EXPECT_FLOAT_EQ(right, 110.001f);
  EXPECT_FLOAT_EQ(bottom, 70.001f);
  EXPECT_EQ(farZ, 100.0f);
}

// One call of dModSphereInFrustum. The straddled planes are compared only when the sphere is not
// rejected.
struct SphereCase {
  const char* name;
  qVec3 centre;
  float radius;
  uint32_t test;      // planes asked for
  uint32_t result;    // rejecting plane, 0 visible
  uint32_t straddled;
};

// The camera of the fixture: at the origin looking down -Z, 90 degrees wide,
// tan(half vertical) = 0.75, near 1, far 100.
const SphereCase kSpheres[] = {
    {"inside", {0, 0, -50}, 1, CLIP_ALL, 0, 0},
    {"straddles near", {0, 0, -1.8f}, 1, CLIP_ALL, 0, CLIP_NEAR},
    {"straddles near, top and bottom", {0, 0, -1.5f}, 1, CLIP_ALL, 0, CLIP_NEAR | CLIP_TOP | CLIP_BOTTOM},
    {"behind the eye", {0, 0, 5}, 1, CLIP_ALL, CLIP_NEAR, 0},
    {"behind and left: near rejects first", {-50, 0, 5}, 1, CLIP_ALL, CLIP_NEAR, 0},
    {"far left", {-60, 0, -10}, 1, CLIP_ALL, CLIP_LEFT, 0},
    {"far right", {60, 0, -10}, 1, CLIP_ALL, CLIP_RIGHT, 0},
    {"high above", {0, 100, -10}, 1, CLIP_ALL, CLIP_TOP, 0},
    {"deep below", {0, -100, -10}, 1, CLIP_ALL, CLIP_BOTTOM, 0},
    {"straddles far", {0, 0, -100.5f}, 1, CLIP_ALL, 0, CLIP_FAR},
    {"beyond far", {0, 0, -102}, 1, CLIP_ALL, CLIP_FAR, 0},
    {"big: straddles near and every side", {0, 0, -10}, 20, CLIP_ALL, 0, 0x1F},
    {"nothing asked: nothing tested", {0, 0, 5}, 1, 0, 0, 0},
    {"only far asked: behind passes", {0, 0, 5}, 1, CLIP_FAR, 0, 0},
    {"only near asked: beyond far passes", {0, 0, -102}, 1, CLIP_NEAR, 0, 0},
};

TEST_F(ViewTest, SpheresAgainstTheFrustum) {
  for (const SphereCase& c : kSpheres) {
    // The flags go in as the planes to test and come back as the planes the sphere cuts. At depth
    // 1.5 the top and bottom planes are 1.5 x 0.6 = 0.9 away, less than the radius 1, but the
    // sides are 1.06 away, so they are not reported. At depth 1.8 the top is 1.08 away and only
    // near remains.
    uint32_t flags = c.test;
    EXPECT_EQ(dModSphereInFrustum(&c.centre, &flags, c.radius), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(flags, c.straddled) << c.name;
    }
  }
}

TEST_F(ViewTest, SphereTouchingAPlaneFromOutsideIsRejectedAndFromInsideIsWhollyIn) {
  // The plane passes through the eye at the origin, so a point (a, 0, 0) is a * nx from it. Taking
  // that product as the radius makes the sphere touch the plane exactly, which pins down both
  // boundary comparisons.
  const float nx = camera.record.worldPlanes[0].x;  // the left plane through the eye
  const float a = 20.0f, r = a * nx;
  const qVec3 outside = {-a, 0, 0}, inside = {a, 0, 0};
  // Only the left plane is asked for: both centres are at the eye's own depth, where the near
  // plane would reject or cut the sphere.
  uint32_t flags = CLIP_LEFT;
  EXPECT_EQ(dModSphereInFrustum(&outside, &flags, r), CLIP_LEFT);
  flags = CLIP_LEFT;
  EXPECT_EQ(dModSphereInFrustum(&inside, &flags, r), 0u);
  EXPECT_EQ(flags, 0u);
}

TEST_F(ViewTest, PlanesFollowTheCameraIntoWorldSpace) {
  Camera turned;
  turned.Set(1.5707964f, 1.0f, 1.0f, 100.0f, {100, 5, 100}, 1.0f, window);
  const qVec3& view = turned.record.viewVector;
  // The points are 50 units from the eye along the view vector, well between near 1 and far 100.
  // Planes left in camera space would misplace them, as the eye is at (100, 5, 100) and turned.
  const qVec3 ahead = {100 + 50 * view.x, 5 + 50 * view.y, 100 + 50 * view.z};
  const qVec3 behind = {100 - 50 * view.x, 5 - 50 * view.y, 100 - 50 * view.z};
  uint32_t flags = CLIP_ALL;
  EXPECT_EQ(dModSphereInFrustum(&ahead, &flags, 1.0f), 0u);
  EXPECT_EQ(flags, 0u);
  flags = CLIP_ALL;
  EXPECT_EQ(dModSphereInFrustum(&behind, &flags, 1.0f), CLIP_NEAR);
}

TEST_F(ViewTest, OcclusionOfSpheresOnTheSpanBuffer) {
  struct Case {
    const char* name;
    qVec3 centre;
    float radius;
    float coverZ;   // 0: nothing drawn
    int visible;
  };
  const Case cases[] = {
      {"empty buffer", {0, 0, -10}, 2.5f, 0, 1},
      {"behind a cover", {0, 0, -10}, 2.5f, 5, 0},
      {"before a cover", {0, 0, -10}, 2.5f, 50, 1},
      {"nearest depth at the eye, covered", {0, 0, -0.50005f}, 0.5f, 0.25f, 1},
      {"smaller than a pixel", {0, 0, -90}, 0.1f, 0, 0},
      {"left of the viewport", {-60, 0, -10}, 2.5f, 0, 0},
      {"below the viewport", {0, -60, -10}, 2.5f, 0, 0},
  };
  for (const Case& c : cases) {
    // A cover from the case before would hide the next sphere, so each case starts from an empty
    // buffer. The sphere at depth 10 with radius 2.5 comes no nearer than 7.5, hence hidden by a
    // cover at 5 and not by one at 50.
    qRndrSpanBufferReset();
    if (c.coverZ > 0) Cover(0, kHeight, c.coverZ);
    EXPECT_EQ(dModSphereVisible(&c.centre, c.radius), c.visible) << c.name;
  }
}

// The sphere of radius 2.5 at depth 10 covers rows 14 to 34 (projected radius
// 10 about row 24): the test samples rows 14, 34, 24, 16 and 32 only.
TEST_F(ViewTest, OcclusionSamplesFirstLastMiddleAndEveryEighthRow) {
  const qVec3 centre = {0, 0, -10};
  struct Case {
    int openRow;
    int visible;
  };
  for (const Case c : {Case{16, 1}, Case{32, 1}, Case{14, 1}, Case{34, 1}, Case{24, 1},
                       Case{15, 0}, Case{20, 0}, Case{33, 0}}) {
    qRndrSpanBufferReset();
    // The two covers leave exactly one row open, since the bottom row of a cover is exclusive. An
    // open row 20 lies within the sphere but is not sampled, so the sphere counts as hidden.
    Cover(0, c.openRow, 5);
    Cover(c.openRow + 1, kHeight, 5);
    EXPECT_EQ(dModSphereVisible(&centre, 2.5f), c.visible) << "open row " << c.openRow;
  }
}

TEST_F(ViewTest, PointsProjectWithEdgeCodesAndClamping) {
  qVec3 s;
  const qVec3 ahead = {0, 0, -10};
  EXPECT_EQ(dModProjectPoint(&ahead, &s), 0);
  EXPECT_FLOAT_EQ(s.x, 32.0f);
  EXPECT_FLOAT_EQ(s.y, 24.0f);

  const ClipWindow& w = g_dModClipWindow;
  struct Case {
    qVec3 point;
    int code, flags;
    float x, y;
  };
  // At depth 10 an x of -100 projects to 32 - 320 = -288 and is clamped to the view's edge. In the
  // last case the point is off two sides: dModProjectPoint returns the vertical code alone,
  // dModProjectPointFlags both.
  const Case cases[] = {
      {{-100, 0, -10}, CLIP_LEFT, CLIP_LEFT, w.viewLeft, 24.0f},
      {{100, 0, -10}, CLIP_RIGHT, CLIP_RIGHT, w.viewRight, 24.0f},
      {{0, 100, -10}, CLIP_TOP, CLIP_TOP, 32.0f, w.viewTop},
      {{0, -100, -10}, CLIP_BOTTOM, CLIP_BOTTOM, 32.0f, w.viewBottom - 1.0f},
      {{-100, 100, -10}, CLIP_TOP, CLIP_LEFT | CLIP_TOP, w.viewLeft, w.viewTop},
  };
  for (const Case& c : cases) {
    qVec3 a, b;
    EXPECT_EQ(dModProjectPoint(&c.point, &a), c.code);
    EXPECT_EQ(dModProjectPointFlags(&c.point, &b), c.flags);
    EXPECT_FLOAT_EQ(a.x, c.x);
    EXPECT_FLOAT_EQ(a.y, c.y);
  }
}

TEST_F(ViewTest, PointsBehindTheEyeLandOnTheBottomBorderByTheirSide) {
  const qVec3 behind = {0, 0, 5}, behindLeft = {-3, 0, 5}, behindRight = {3, 0, 5};
  qVec3 s, l, r;
  EXPECT_EQ(dModProjectPoint(&behind, &s), CLIP_BOTTOM);
  EXPECT_EQ(dModProjectPoint(&behindLeft, &l), CLIP_BOTTOM);
  EXPECT_EQ(dModProjectPoint(&behindRight, &r), CLIP_BOTTOM);
  EXPECT_FLOAT_EQ(s.y, g_dModClipWindow.viewBottom);
  // A plain divide by the negative depth would mirror the sides: x = -3 at depth -5 would land at
  // 32 + 32 x 0.6 = 51.2, right of the middle.
  EXPECT_LT(l.x, s.x);
  EXPECT_GT(r.x, s.x);
  EXPECT_NEAR(s.x, kWidth / 2, 1.0f);
}

TEST_F(ViewTest, ProjectedArraysCombineCodesWithoutClamping) {
  const qVec3 points[3] = {{0, 0, -10}, {-100, 0, -10}, {0, 0, 5}};
  qVec3 out[3];
  // The left code comes from the second point and the bottom code from the third, which is behind
  // the eye.
  EXPECT_EQ(dModProjectPoints(points, out, 3), CLIP_LEFT | CLIP_BOTTOM);
  EXPECT_LT(out[1].x, 0.0f);
  // Unlike the single-point call, the array call gives a point behind the eye the top border as
  // its y, though its code is still CLIP_BOTTOM.
  EXPECT_FLOAT_EQ(out[2].y, g_dModClipWindow.viewTop);
}

TEST_F(ViewTest, PointVisibleReadsTheSpanDepthBackToTheWorld) {
  Cover(0, kHeight, 5);
  qVec3 outside = {-5, 10, 0}, world;
  // A point outside the viewport has no span to compare with and counts as visible.
  EXPECT_EQ(dModPointVisible(&outside, &world), 1);
  qVec3 centre = {32, 24, 0};
  EXPECT_EQ(dModPointVisible(&centre, &world), 0);
  // The call overwrites z with the reciprocal depth of the span, 1 / 5, and the world point is
  // rebuilt from that depth.
  EXPECT_FLOAT_EQ(centre.z, 0.2f);
  EXPECT_NEAR(world.x, 0.0f, 1e-4f);
  EXPECT_NEAR(world.y, 0.0f, 1e-4f);
  EXPECT_NEAR(world.z, -5.0f, 1e-4f);
}

TEST_F(ViewTest, TheUnfilledSecondaryWindowMapsEveryPointToTheOrigin) {
  float p[2] = {12.0f, 34.0f};
  // The point is changed in place, and the result is 1 even though the window has not been filled.
  EXPECT_EQ(dModMapToViewport(p), 1);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 0.0f);
}

}  // namespace

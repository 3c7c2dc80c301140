// Polygon fillers: coverage by pixel centres (shared edges drawn once), the
// row rules at their edges, exact texture coordinates at perspective-run
// boundaries (saturating outside the fixed range), the adaptive run length
// and the mip choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "qMath.h"
#include "render_fixture.h"

namespace {

using rtest::Target;
using rtest::Texture;

// A fill routine that counts how often each pixel is written.
void CountRun(uint32_t, int count) {
  for (int i = 0; i < count; ++i) ++g_qRndrRun.dest[i];
}

struct Pt {
  double x, y;
};

// Signed distance of p inside the convex polygon (positive inside).
double Inside(const std::vector<Pt>& poly, Pt p) {
  double best = 1e30;
  double area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Pt& a = poly[i];
    const Pt& b = poly[(i + 1) % poly.size()];
    area += a.x * b.y - b.x * a.y;
  }
  const double orient = area > 0 ? 1 : -1;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Pt& a = poly[i];
    const Pt& b = poly[(i + 1) % poly.size()];
    double ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
    double d = orient * (ex * (p.y - a.y) - ey * (p.x - a.x)) / len;
    best = std::fmin(best, d);
  }
  return best;
}

class Coverage : public ::testing::Test {
 protected:
  void SetUp() override {
    target.Open(64, 48, true);
    g_qRndrRoutines.fillRun = CountRun;
    g_qRndrRoutines.spanInsert = qRndrSpanPassAll;
  }
  void Fill(const std::vector<Pt>& poly) {
    std::vector<float> v;
    for (const Pt& p : poly) {
      v.push_back(static_cast<float>(p.x));
      v.push_back(static_cast<float>(p.y));
      v.push_back(0.5f);
    }
    qRndrFillFlat(v.data(), v.data(), static_cast<int>(poly.size()), 0);
  }
  int Count() const {
    int n = 0;
    for (uint16_t p : target.pixels) n += p;
    return n;
  }
  Target target;
};

TEST_F(Coverage, TwoTrianglesSharingAnEdgeCoverEveryPixelOnce) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), radius(4, 40), centre(-8, 72);
  for (int trial = 0; trial < 400; ++trial) {
    std::fill(target.pixels.begin(), target.pixels.end(), 0);
    // A convex quad: four points on an ellipse, in angular order.
    double a[4];
    for (double& x : a) x = angle(rng);
    std::sort(a, a + 4);
    const double cx = centre(rng), cy = centre(rng) * 0.7, rx = radius(rng), ry = radius(rng);
    std::vector<Pt> quad;
    for (double x : a) quad.push_back({cx + rx * std::cos(x), cy + ry * std::sin(x)});
    // Snap some corners to pixel centres and edges, where the rules bite.
    if (trial % 3 == 0)
      for (Pt& p : quad) p = {std::round(p.x * 2) / 2, std::round(p.y * 2) / 2};
    Fill({quad[0], quad[1], quad[2]});
    Fill({quad[0], quad[2], quad[3]});
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < target.width; ++x) {
        const int n = target.At(x, y);
        ASSERT_LE(n, 1) << "trial " << trial << " pixel " << x << "," << y;
        const double d = Inside(quad, {x + 0.5, y + 0.5});
        if (d > 0.01) {
          ASSERT_EQ(n, 1) << "trial " << trial << " gap at " << x << "," << y;
        }
        if (d < -0.01) {
          ASSERT_EQ(n, 0) << "trial " << trial << " outside at " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(Coverage, RowAndColumnRulesAtPixelCentres) {
  // A square from (0, 0) to (4, 4): columns 0..3 and rows 0..3.
  Fill({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  EXPECT_EQ(Count(), 16);
  EXPECT_EQ(target.At(3, 3), 1);
  EXPECT_EQ(target.At(4, 0), 0);
  // A triangle whose top edge is horizontal starts on that edge's row.
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  Fill({{10, 10}, {20, 10}, {15, 16}});
  EXPECT_EQ(target.At(10, 10), 1);
  EXPECT_EQ(target.At(19, 10), 1);
  EXPECT_EQ(target.At(15, 9), 0);
  // Between two row centres: nothing.
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  Fill({{30, 20.6}, {40, 20.6}, {35, 21.4}});
  EXPECT_EQ(Count(), 0);
  // A polygon hanging over the target's edges is clipped to it.
  Fill({{-50, -50}, {200, -50}, {200, 200}, {-50, 200}});
  EXPECT_EQ(Count(), 64 * 48);
}

TEST_F(Coverage, VertexCountsOutsideTheLimitDrawNothing) {
  std::vector<float> v(65 * 3, 0.5f);
  for (int i = 0; i < 65; ++i) {
    v[i * 3] = 20 + 10 * std::cos(i * 0.0966f);
    v[i * 3 + 1] = 20 + 10 * std::sin(i * 0.0966f);
  }
  qRndrFillFlat(v.data(), v.data(), 65, 0);
  qRndrFillFlat(v.data(), v.data(), 2, 0);
  EXPECT_EQ(Count(), 0);
  qRndrFillFlat(v.data(), v.data(), 64, 0);
  EXPECT_GT(Count(), 0);
}

// ---------------------------------------------------------------------------
// Perspective runs, recorded at the texture routine's slot.

struct RunRecord {
  int x, y, count;
  int32_t u, v, uStep, vStep;
};
std::vector<RunRecord> g_runs;
const uint16_t* g_base = nullptr;
int g_width = 0;

void RecordRun(int32_t u, int32_t v, int count, int) {
  const ptrdiff_t at = g_qRndrRun.dest - g_base;
  g_runs.push_back({static_cast<int>(at % g_width), static_cast<int>(at / g_width), count, u, v,
                    g_qRndrRun.uStep, g_qRndrRun.vStep});
}

class PerspectiveRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    target.Open(160, 64, true);
    g_base = target.pixels.data();
    g_width = target.width;
    g_runs.clear();
    g_qRndrRoutines.textureRun16 = RecordRun;
    texture.Make(6, 6, false, false);
    qProjSet(0, 0, 80, 32, 1.0f, 1.0f, 1.0f, 1000.0f);
  }
  // The quad z = 3 + x (camera space), u and v affine in x and y, projected.
  void Draw(const qVec3 (&cam)[4], bool cameraTriangle) {
    qVec3 screen[4];
    qProjPointsSW(cam, screen, 4);
    float v[12], tri[9];
    for (int i = 0; i < 4; ++i) {
      v[i * 3] = screen[i].x;
      v[i * 3 + 1] = screen[i].y;
      v[i * 3 + 2] = screen[i].z;
    }
    for (int i = 0; i < 9; ++i) tri[i] = (&cam[0].x)[i];
    qRndrFillTextured(&texture.entry, v, cameraTriangle ? tri : nullptr, v, uv, 4, -1);
  }
  // Exact texel coordinates at a pixel centre by casting its ray onto the plane.
  void Exact(const qVec3 (&cam)[4], int x, int y, double* u, double* v) const {
    const double dx = (x + 0.5 - 80) / 80, dy = (y + 0.5 - 32) / 32;
    // Plane through cam[0], cam[1], cam[3]: P = c0 + a (c1 - c0) + b (c3 - c0).
    const qVec3 &c0 = cam[0], &c1 = cam[1], &c3 = cam[3];
    const double e1[3] = {c1.x - c0.x, c1.y - c0.y, c1.z - c0.z};
    const double e3[3] = {c3.x - c0.x, c3.y - c0.y, c3.z - c0.z};
    // Solve t (dx, dy, 1) = c0 + a e1 + b e3.
    const double m[3][3] = {{dx, -e1[0], -e3[0]}, {dy, -e1[1], -e3[1]}, {1, -e1[2], -e3[2]}};
    const double r[3] = {c0.x, c0.y, c0.z};
    auto det = [](const double (&k)[3][3]) {
      return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0]) +
             k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
    };
    const double d = det(m);
    double ma[3][3], mb[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) ma[i][j] = mb[i][j] = m[i][j];
    for (int i = 0; i < 3; ++i) {
      ma[i][1] = r[i];
      mb[i][2] = r[i];
    }
    *u = det(ma) / d * 64.0;  // u = a, v = b for the uv below
    *v = det(mb) / d * 64.0;
  }
  Target target;
  Texture texture;
  float uv[6] = {0, 0, 1, 0, 1, 1};
};

constexpr double kFix = 1048576.0;

TEST_F(PerspectiveRuns, RunBoundariesCarryExactCoordinates) {
  qRndrSetPerspectiveAdaptive(0, 0, 0.0f);  // fixed runs of 32
  const qVec3 cam[4] = {{-1, -0.5f, 2}, {1, -0.5f, 4}, {1, 0.5f, 4}, {-1, 0.5f, 2}};
  for (bool cameraTriangle : {false, true}) {
    SCOPED_TRACE(cameraTriangle ? "camera-space gradients" : "screen plane");
    g_runs.clear();
    qRndrSpanBufferReset();
    Draw(cam, cameraTriangle);
    ASSERT_GT(g_runs.size(), 20u);
    int longRuns = 0;
    for (size_t i = 0; i < g_runs.size(); ++i) {
      const RunRecord& r = g_runs[i];
      double u, v;
      Exact(cam, r.x, r.y, &u, &v);
      ASSERT_NEAR(r.u / kFix, u, 2e-3) << "run " << i << " at " << r.x << "," << r.y;
      ASSERT_NEAR(r.v / kFix, v, 2e-3);
      const int lastX = r.x + r.count - 1;
      Exact(cam, lastX, r.y, &u, &v);
      const bool pieceEnd = i + 1 == g_runs.size() || g_runs[i + 1].y != r.y || g_runs[i + 1].x != lastX + 1;
      if (pieceEnd) {
        // The last pixel of a piece lands on its exact value.
        EXPECT_NEAR((r.u + static_cast<double>(r.uStep) * (r.count - 1)) / kFix, u, 2e-3);
      } else {
        EXPECT_EQ(r.count, 32);
        ++longRuns;
      }
    }
    EXPECT_GT(longRuns, 10);
  }
}

TEST_F(PerspectiveRuns, OnePixelPieceUsesItsExactValues) {
  qRndrSetPerspectiveAdaptive(0, 0, 0.0f);
  const qVec3 cam[4] = {{-1, -0.5f, 2}, {1, -0.5f, 4}, {1, 0.5f, 4}, {-1, 0.5f, 2}};
  // A nearer span hides row 32 except column 70.
  const int row = 32, keep = 70;
  for (auto [x0, x1] : {std::pair{0, keep - 1}, std::pair{keep + 1, 159}}) {
    RenderSpan* s = qRndrPendingSpan();
    *s = {nullptr, x0, x1, 100.0f, 100.0f, 0.0f};
    RenderSpan* pieces[4];
    int n = 4;
    qRndrSpanInsert(pieces, row, &n);
  }
  Draw(cam, false);
  int seen = 0;
  for (const RunRecord& r : g_runs) {
    if (r.y != row) continue;
    ++seen;
    EXPECT_EQ(r.x, keep);
    EXPECT_EQ(r.count, 1);
    double u, v;
    Exact(cam, keep, row, &u, &v);
    EXPECT_NEAR(r.u / kFix, u, 2e-3);
    EXPECT_NEAR(r.v / kFix, v, 2e-3);
  }
  EXPECT_EQ(seen, 1);
}

TEST_F(PerspectiveRuns, CoordinatesPastTheFixedRangeSaturateTowardTheirSide) {
  qRndrSetPerspectiveAdaptive(0, 0, 0.0f);
  // 100 and -100 times the texture's 64 texels lie far outside 12.20.
  for (int i = 0; i < 3; ++i) {
    uv[i * 2] = 100.0f;
    uv[i * 2 + 1] = -100.0f;
  }
  const qVec3 cam[4] = {{-1, -0.5f, 2}, {1, -0.5f, 4}, {1, 0.5f, 4}, {-1, 0.5f, 2}};
  Draw(cam, false);
  ASSERT_GT(g_runs.size(), 20u);
  for (const RunRecord& r : g_runs) {
    ASSERT_EQ(r.u, INT32_MAX) << "run at " << r.x << "," << r.y;
    ASSERT_EQ(r.v, INT32_MIN) << "run at " << r.x << "," << r.y;
    ASSERT_EQ(r.uStep, 0);
    ASSERT_EQ(r.vStep, 0);
  }
}

TEST_F(PerspectiveRuns, FacingTheCameraAdaptiveRunsTakeTheLongestLength) {
  qRndrSetPerspectiveAdaptive(16, 64, 0.1f);
  const qVec3 cam[4] = {{-1.8f, -0.5f, 2}, {1.8f, -0.5f, 2}, {1.8f, 0.5f, 2}, {-1.8f, 0.5f, 2}};
  Draw(cam, false);
  ASSERT_FALSE(g_runs.empty());
  const int row = g_runs.front().y;
  std::vector<int> counts;
  for (const RunRecord& r : g_runs)
    if (r.y == row) counts.push_back(r.count);
  ASSERT_GE(counts.size(), 3u);
  EXPECT_EQ(counts[0], 64);
  EXPECT_EQ(counts[1], 64);
  // A tilted quad gets shorter runs, within the adaptive bounds.
  g_runs.clear();
  qRndrSpanBufferReset();
  const qVec3 tilted[4] = {{-1, -0.5f, 2}, {1, -0.5f, 40}, {1, 0.5f, 40}, {-1, 0.5f, 2}};
  Draw(tilted, false);
  for (size_t i = 0; i + 1 < g_runs.size(); ++i) {
    if (g_runs[i + 1].y != g_runs[i].y) continue;
    EXPECT_GE(g_runs[i].count, 16);
    EXPECT_LE(g_runs[i].count, 64);
  }
}

// ---------------------------------------------------------------------------
// Mip choice.

TEST(MipChoice, LevelGrowsByOneForEveryTwoTexelsPerPixel) {
  qRndrInit();
  Texture levels[4];
  for (int i = 0; i < 4; ++i) levels[i].Make(6 - i, 6 - i, false, false);
  for (int i = 0; i < 3; ++i) levels[i].entry.next = &levels[i + 1].entry;
  const float tri[9] = {10, 10, 1, 20, 10, 1, 10, 20, 1};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  struct Case {
    float texelsPerPixel;
    int level;
  } cases[] = {{0, 0}, {0.9f, 0}, {1.9f, 1}, {2, 1}, {3.4f, 1}, {4, 2}, {6, 3}, {40, 3}, {-5, 0}};
  for (const Case& c : cases) {
    // w = 1 everywhere and s = texelsPerPixel · x.
    const float w[3] = {0, 0, 1}, s[3] = {c.texelsPerPixel, 0, 0}, t[3] = {0, 0, 0};
    EXPECT_EQ(qRndrChooseMip(&levels[0].entry, tri, 3, uv, w, s, t), &levels[c.level].image)
        << c.texelsPerPixel;
  }
  g_qRndrPersp.mipmapping = 0;
  const float w[3] = {0, 0, 1}, s[3] = {8, 0, 0}, t[3] = {0, 0, 0};
  EXPECT_EQ(qRndrChooseMip(&levels[0].entry, tri, 3, uv, w, s, t), &levels[0].image);
  g_qRndrPersp.mipmapping = 1;
}

}  // namespace

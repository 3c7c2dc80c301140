// Per-node pipeline benchmarks, each beside a plain reference version of the
// same work in the same run:
//  - nodes per second through the pipeline for a small model (a cube) and a
//    large one (a grid of 841 quads on 900 vertices), into the software
//    rasteriser and into empty video driver slots; the reference transforms
//    every polygon's corners on their own and clips every polygon at every
//    plane, where the pipeline transforms each vertex once and clips only at
//    the planes the node straddles;
//  - sphere culls per second over 8250 nodes, one call per node with the
//    straddled planes as the answer; the reference carries each centre into
//    camera space and tests all six planes there, without a branch;
//  - vertices lit per second per light, hardware vertex shading of a
//    64-vertex polygon; the reference does the same work (unit normal, light
//    cosines, ranges, distances, directions to the lights, attenuation, the
//    clamp, the flags and the second-colour array) in one plain loop, and
//    both results are compared before either is timed.
//   ninja -C build bench_qpipeline && build/bench/bench_qpipeline
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qClass.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

std::vector<uint16_t> s_pixels;
dwCamera s_camera;

void NullFlat(const void*, uint32_t, int, int, int, int) {}

// The model module and the rasteriser on an off-screen 565 target, with a
// camera at the origin looking down -Z.
void Start(int hardware) {
  qVidSetHardware(hardware);
  qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  dModTerm();
  dModInit();
  dModArraysAlloc();
  dModSetFogEnabled(0);
  dModLightsBuild(nullptr, nullptr, 0);
  s_pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  qRndrInit();
  qRndrSpanBufferAlloc(kHeight);
  const RenderRect rect = {0, 0, kWidth, kHeight};
  qRndrSetTarget(s_pixels.data(), &rect, 16, kWidth * 2);
  qRndrSetupForMode();
  qVidSetModeSize(QVID_320x200x16);
  g_videoDriver.drawPolyFlat = NullFlat;

  dwCamera& c = s_camera;
  c = dwCamera{};
  c.nearClip = 1.0f;
  c.farClip = 2000.0f;
  c.fov[0] = 1.5707964f;
  c.fov[1] = 2.0f * std::atan(0.625f);
  for (int i = 0; i < 2; ++i) {
    c.halfFov[i] = c.fov[i] * 0.5f;
    c.inverseTangents[i] = 1.0f / std::tan(c.halfFov[i]);
  }
  qMtxFromEuler(&c.worldMatrix, 0, 0, 0);
  c.viewVector = {0, 0, -1};
  c.nearPoint = {0, 0, -c.nearClip};
  c.farPoint = {0, 0, -c.farClip};
  dModCameraAxes(&c);
  dModCameraPlanes(&c);
  qMtxSetCamera(&c.worldMatrix);
  dModSetCamera(&c);
}

void Stop() {
  g_videoDriver.drawPolyFlat = nullptr;
  dModTerm();
  qRndrTerm();
  qImgTerm();
  qVidSetHardware(0);
}

Material* FlatMaterial() {
  Material t{};
  dModMaterialDefaults(&t);
  t.screenColor = 0x7BEF;
  return dModMaterialFindOrAdd(&t);
}

Model3D* Cube() {
  Model3D* m = dModModelNew();
  Material* mat = FlatMaterial();
  const qVec3 faces[6][4] = {
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}};
  const float uv[8] = {};
  for (const auto& f : faces) dModPolygonAdd(m, 4, f, uv, 0, nullptr, nullptr, mat, 0, 0, nullptr);
  return m;
}

// A gently curved grid of 29 x 29 quads facing the camera.
Model3D* Grid() {
  Model3D* m = dModModelNew();
  Material* mat = FlatMaterial();
  const int n = 29;
  const float uv[8] = {};
  auto at = [&](int i, int j) {
    const float x = (i - n * 0.5f) * 0.4f, y = (j - n * 0.5f) * 0.4f;
    return qVec3{x, y, -0.02f * (x * x + y * y)};
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const qVec3 q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
      dModPolygonAdd(m, 4, q, uv, 0, nullptr, nullptr, mat, 0, 0, nullptr);
    }
  return m;
}

struct Node {
  dwNode node{};
  qMtx3x4 world{};
  uint32_t clipFlags = 0;
};

Node PlaceNode(Model3D* m, qVec3 at) {
  Node n;
  float box[6];
  dModModelBounds(m, box);
  n.node.model = m;
  n.node.flags = dwFlag::active;
  n.world = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, at};
  qVec3 centre = {at.x + m->centre.x, at.y + m->centre.y, at.z + m->centre.z};
  n.clipFlags = CLIP_ALL;
  dModSphereInFrustum(&centre, &n.clipFlags, m->radius);
  return n;
}

// The plain version: every polygon's corners transformed on their own, every
// polygon clipped at every plane.
void ReferenceDraw(const Node& n, bool hw) {
  const Model3D* m = n.node.model;
  qMtx3x4 parent, level;
  qMtxPush(&parent);
  qMtxLoad(&n.world);
  qMtxPush(&level);
  qMtxViewTimesParent();
  const qMtx3x4 t = *qMtxTop();
  PolyWork& w = g_dModPolyWork;
  ClipWindow all = g_dModClipWindow;
  all.clipFlags = CLIP_ALL;
  for (int p = 0; p < m->polygonCount; ++p) {
    const Model3DPolygon& poly = m->polygons[p];
    int count = static_cast<int>(poly.info & M3D_POLY_COUNT_MASK);
    for (int i = 0; i < count; ++i) {
      const qVec3 v = m->vertices[poly.vertices[i]];
      w.camera[i] = {v.x * t.r0.x + v.y * t.r1.x + v.z * t.r2.x + t.t.x,
                     v.x * t.r0.y + v.y * t.r1.y + v.z * t.r2.y + t.t.y,
                     v.x * t.r0.z + v.y * t.r1.z + v.z * t.r2.z + t.t.z};
    }
    const qVec3 a = {w.camera[2].x - w.camera[1].x, w.camera[2].y - w.camera[1].y, w.camera[2].z - w.camera[1].z};
    const qVec3 b = {w.camera[0].x - w.camera[1].x, w.camera[0].y - w.camera[1].y, w.camera[0].z - w.camera[1].z};
    const qVec3 nrm = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (nrm.x * w.camera[0].x + nrm.y * w.camera[0].y + nrm.z * w.camera[0].z >= -0.005f) continue;
    if (!dModClipNearFar(&all, &count)) continue;
    if (hw) {
      qProjPointsHW(w.camera, w.screen, count);
      if (!dModClipScreenHW(&all, &count)) continue;
      g_videoDriver.drawPolyFlat(w.screen, poly.material->screenColor, 255, count, 0, 0);
      continue;
    }
    qProjPointsSW(w.camera, w.screen, count);
    float ref[9];
    std::copy(&w.screen[0].x, &w.screen[0].x + 9, ref);
    if (!dModClipScreenSW(&all, &count)) continue;
    qRndrSubmitFlat(&w.screen[0].x, ref, poly.material->screenColor, 255, count, 0);
  }
  qMtxPop();
  qMtxPop();
}

void PipelineDraw(Node& n, bool hw) {
  qMtx3x4 parent;
  qMtxPush(&parent);
  qMtxLoad(&n.world);
  if (hw) dModDrawNodeHW(&n.node, n.clipFlags);
  else dModDrawNodeSW(&n.node, n.clipFlags);
  qMtxPop();
}

// state.range(0): 0 cube, 1 grid; range(1): 0 software, 1 hardware slots.
template <bool Reference>
void BM_Nodes(benchmark::State& state) {
  const bool hw = state.range(1) != 0;
  Start(hw ? 1 : 0);
  Model3D* m = state.range(0) ? Grid() : Cube();
  Node n = PlaceNode(m, {0.5f, 0.2f, state.range(0) ? -30.0f : -12.0f});
  for (auto _ : state) {
    if (!hw) qRndrSpanBufferReset();
    if (Reference) ReferenceDraw(n, hw);
    else PipelineDraw(n, hw);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(state.range(0) ? "grid" : "cube") + (hw ? ", driver slots" : ", software"));
  Stop();
}
BENCHMARK_TEMPLATE(BM_Nodes, false)->ArgsProduct({{0, 1}, {0, 1}})->Name("NodePipeline");
BENCHMARK_TEMPLATE(BM_Nodes, true)->ArgsProduct({{0, 1}, {0, 1}})->Name("NodeReference");

std::vector<std::pair<qVec3, float>> Spheres() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> where(-1000.0f, 1000.0f), size(1.0f, 20.0f);
  std::vector<std::pair<qVec3, float>> s(DW_NODE_POOL_DEFAULT);
  for (auto& e : s) e = {{where(rng), where(rng) * 0.1f, where(rng)}, size(rng)};
  return s;
}

void BM_CullPipeline(benchmark::State& state) {
  Start(0);
  const auto spheres = Spheres();
  for (auto _ : state) {
    int visible = 0;
    for (const auto& [c, r] : spheres) {
      uint32_t flags = CLIP_ALL;
      visible += dModSphereInFrustum(&c, &flags, r) == 0;
    }
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spheres.size()));
  Stop();
}
BENCHMARK(BM_CullPipeline)->Name("SphereCullPipeline");

// The plain version of the same answer, one call per sphere as the engine
// makes: the centre carried into camera space and tested against all six
// planes there without a branch; the first rejecting plane in the engine's
// order (near, left, right, top, bottom, far) and the planes straddled before it.
struct CameraPlanes {
  qMtx3x4 world;   // the camera's axes and position
  qVec3 axes[6];   // the planes' normals in camera space
  float nearClip, farClip;
};

[[gnu::noinline]] uint32_t ReferenceSphere(const CameraPlanes& c, const qVec3& p, uint32_t* flags, float r) {
  const qMtx3x4& m = c.world;
  const float px = p.x - m.t.x, py = p.y - m.t.y, pz = p.z - m.t.z;
  const float x = px * m.r0.x + py * m.r0.y + pz * m.r0.z;
  const float y = px * m.r1.x + py * m.r1.y + pz * m.r1.z;
  const float z = px * m.r2.x + py * m.r2.y + pz * m.r2.z;
  const qVec3* a = c.axes;
  const float d[6] = {-z - c.nearClip, x * a[0].x + z * a[0].z, x * a[1].x + z * a[1].z,
                      y * a[2].y + z * a[2].z, y * a[3].y + z * a[3].z, z + c.farClip};
  uint32_t out = 0, in = 0;
  for (int i = 0; i < 6; ++i) {
    out |= static_cast<uint32_t>(d[i] <= -r) << i;
    in |= static_cast<uint32_t>(d[i] < r) << i;
  }
  const uint32_t first = out & (0u - out);
  const uint32_t before = in & ~out & (first - 1u);
  auto flagsOf = [](uint32_t bits) { return ((bits & 1u) << 4) | ((bits >> 1) & 0xFu) | (bits & CLIP_FAR); };
  *flags = flagsOf(before);
  return flagsOf(first);
}

void BM_CullReference(benchmark::State& state) {
  Start(0);
  const auto spheres = Spheres();
  CameraPlanes c;
  c.world = s_camera.worldMatrix;
  for (int i = 0; i < 6; ++i) c.axes[i] = s_camera.planeAxes[i];
  c.nearClip = s_camera.nearClip;
  c.farClip = s_camera.farClip;
  // Both tests keep and straddle the same spheres (up to rounding at a plane).
  int differ = 0;
  for (const auto& [p, r] : spheres) {
    uint32_t a = CLIP_ALL, b = CLIP_ALL;
    const uint32_t ra = dModSphereInFrustum(&p, &a, r), rb = ReferenceSphere(c, p, &b, r);
    differ += (ra == 0) != (rb == 0) || (ra == 0 && a != b);
  }
  if (differ > 2) state.SkipWithError(("the reference culls differently for " + std::to_string(differ) + " spheres").c_str());
  for (auto _ : state) {
    int visible = 0;
    for (const auto& [p, r] : spheres) {
      uint32_t flags = CLIP_ALL;
      visible += ReferenceSphere(c, p, &flags, r) == 0;
    }
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spheres.size()));
  Stop();
}
BENCHMARK(BM_CullReference)->Name("SphereCullReference");

// state.range(0) point lights around a 64-vertex polygon at depth 20.
struct LitPolygon {
  std::vector<dwLight> lights;
  std::vector<dwNode> nodes;

  explicit LitPolygon(int count) : lights(count), nodes(count) {
    std::vector<dwLight*> lp;
    std::vector<dwNode*> np;
    for (int i = 0; i < count; ++i) {
      dwLight& l = lights[i];
      l = dwLight{};
      l.enabled = l.ranged = l.pointSource = 1;
      l.ambient = 0.3f;
      l.diffuse = 0.5f;
      l.color[0] = l.color[1] = l.color[2] = 1.0f;
      l.range1 = 8.0f;
      l.range2 = 40.0f;
      l.range2Squared = 1600.0f;
      l.inverseRange = 1.0f / 32.0f;
      const float a = 6.2831853f * i / count;
      l.viewPosition = {10 * std::cos(a), 10 * std::sin(a), 20};
      nodes[i].flags = dwFlag::active;
      lp.push_back(&l);
      np.push_back(&nodes[i]);
    }
    dModLightsBuild(np.data(), lp.data(), count);
    const qVec3 centre = {0, 0, 20};
    dModNodeLights(&centre, 10.0f);
    for (int v = 0; v < POLYWORK_VERTICES; ++v) {
      const float a = 6.2831853f * static_cast<float>(v) / static_cast<float>(POLYWORK_VERTICES);
      g_dModPolyWork.camera[v] = {8 * std::cos(a), 8 * std::sin(a), 20};
    }
  }
};

// The pipeline's vertex shading of the polygon, from a cleared second-colour array.
int32_t PipelineShade(const qVec3& normal) {
  std::fill_n(g_dModPolyWork.second, POLYWORK_VERTICES, 0.0f);
  int32_t flags = 0, variation = 0;
  dModShadeVertices(&normal, POLYWORK_VERTICES, &flags, &variation, nullptr);
  return flags | variation << 8;
}

// The same work in one plain loop over the lights that reach the node: the
// unit normal and each light's cosine, per vertex the range test, the
// distance (the engine's square root), the unit vector to the light, the
// value and its attenuation; then the clamp, the variation flag and the
// second-colour array with its flag.
int32_t ReferenceShade(const qVec3& normal) {
  constexpr float kVisible = 1.0f / 255.0f;
  float* second = g_dModPolyWork.second;
  std::fill_n(second, POLYWORK_VERTICES, 0.0f);
  const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  const qVec3 n = {normal.x / len, normal.y / len, normal.z / len};
  float sums[POLYWORK_VERTICES] = {};
  for (int i = 0; i < dModLightCount(); ++i) {
    const dModLightEntry& e = *dModLightAt(i);
    if (!e.affects) continue;
    const dwLight& l = *e.light;
    float k = 1.0f;
    if (l.directional) k = n.x * l.viewDirection.x + n.y * l.viewDirection.y + n.z * l.viewDirection.z;
    if (k <= kVisible) k = 0.0f;
    if (!(k > kVisible || l.ambient > 0.00001f)) continue;
    for (int v = 0; v < POLYWORK_VERTICES; ++v) {
      const qVec3& p = g_dModPolyWork.camera[v];
      const float dx = l.viewPosition.x - p.x, dy = l.viewPosition.y - p.y, dz = l.viewPosition.z - p.z;
      const float squared = dx * dx + dy * dy + dz * dz;
      if (!e.full && !(squared < l.range2Squared)) continue;
      const float d = squared > 0.0f ? qMathFastSqrt(squared) : 0.0f;
      const float inv = d > 0.0f ? 1.0f / d : 0.0f;
      const qVec3 toLight = {dx * inv, dy * inv, dz * inv};
      float kv = k;
      if (l.directional) {
        kv = toLight.x * l.viewDirection.x + toLight.y * l.viewDirection.y + toLight.z * l.viewDirection.z;
        if (kv < kVisible) kv = 0.0f;
      }
      float value = std::max(std::min(l.ambient + kv * l.diffuse, 1.0f), l.ambient);
      if (!e.full) value *= d >= l.range2 ? 0.0f : (d > l.range1 ? (l.range2 - d) * l.inverseRange : 1.0f);
      sums[v] += value;
    }
  }
  int32_t flags = 0, variation = 0;
  for (int v = 1; v < POLYWORK_VERTICES; ++v)
    if (std::fabs(sums[v] - sums[0]) > kVisible) variation = SHADE_VARY_LIGHT;
  for (int v = 0; v < POLYWORK_VERTICES; ++v) {
    const float o = std::min(std::max(sums[v], 0.0f), 1.0f);
    if (o <= kVisible) continue;
    second[v] = std::min(second[v] + o, 1.0f);
    flags |= SHADE_SECOND;
  }
  return flags | variation << 8;
}

// Both shadings of the scene give the same flags and second-colour values.
bool ShadingsAgree(benchmark::State& state, const qVec3& normal) {
  const int32_t pipelineFlags = PipelineShade(normal);
  const std::vector<float> pipeline(g_dModPolyWork.second, g_dModPolyWork.second + POLYWORK_VERTICES);
  const int32_t referenceFlags = ReferenceShade(normal);
  float worst = 0.0f;
  for (int v = 0; v < POLYWORK_VERTICES; ++v) worst = std::max(worst, std::fabs(pipeline[v] - g_dModPolyWork.second[v]));
  if (pipelineFlags == referenceFlags && worst <= 1e-5f && pipelineFlags != 0) return true;
  state.SkipWithError(("the reference shading differs from the pipeline's: flags " + std::to_string(pipelineFlags) +
                       " / " + std::to_string(referenceFlags) + ", values by " + std::to_string(worst))
                          .c_str());
  return false;
}

void BM_LightPipeline(benchmark::State& state) {
  Start(1);
  LitPolygon scene(static_cast<int>(state.range(0)));
  const qVec3 normal = {0, 0, -3};
  if (ShadingsAgree(state, normal)) {
    for (auto _ : state) benchmark::DoNotOptimize(PipelineShade(normal));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * POLYWORK_VERTICES);
  Stop();
}
BENCHMARK(BM_LightPipeline)->Arg(1)->Arg(8)->Arg(64)->Name("VertexLightPipeline");

void BM_LightReference(benchmark::State& state) {
  Start(1);
  LitPolygon scene(static_cast<int>(state.range(0)));
  const qVec3 normal = {0, 0, -3};
  if (ShadingsAgree(state, normal)) {
    for (auto _ : state) benchmark::DoNotOptimize(ReferenceShade(normal));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * POLYWORK_VERTICES);
  Stop();
}
BENCHMARK(BM_LightReference)->Arg(1)->Arg(8)->Arg(64)->Name("VertexLightReference");

}  // namespace

BENCHMARK_MAIN();

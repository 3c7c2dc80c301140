// Shared by the pipeline's tests: the model module and the rasteriser started
// on an off-screen target, a camera record looking down -Z from a position,
// nodes drawn under a parent matrix, recording stand-ins for the video driver's
// polygon slots, and the trace reports of the code under test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "trace_capture.h"

namespace ptest {

using testtrace::Collect;
using testtrace::Reported;
using testtrace::Traces;

inline void SetScreenFormat(bool is565) {
  if (is565) qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  else qVidSetScreenFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
}

// One polygon as the driver slots received it.
struct DriverPoly {
  int slot;                      // 0 flat, 1 lit, 2 textured, 3 textured lit, 4 textured shaded
  std::vector<qVec3> points;
  std::vector<float> uv, shades, lights, fogs;
  bool hasLights = false, hasFogs = false;
  uint32_t colour = 0;
  int alpha = 0, priority = 0, overwrite = 0;
  float opacity = 0.0f;
  HwTexture* texture = nullptr;
};
struct DriverPoint {
  qVec3 point;
  uint32_t colour;
};
struct CollectedGlow {
  qVec3 point;
  uint32_t colour;
  const Model3DGlow* glow;
};

inline std::vector<DriverPoly>& Polys() {
  static std::vector<DriverPoly> polys;
  return polys;
}
inline std::vector<DriverPoint>& Points() {
  static std::vector<DriverPoint> points;
  return points;
}
inline std::vector<CollectedGlow>& Glows() {
  static std::vector<CollectedGlow> glows;
  return glows;
}

inline DriverPoly Record(int slot, const void* points, int count) {
  DriverPoly p;
  p.slot = slot;
  const qVec3* v = static_cast<const qVec3*>(points);
  p.points.assign(v, v + count);
  return p;
}
inline std::vector<float> Copy(const float* a, int n, int stride = 1) {
  return a ? std::vector<float>(a, a + n * stride) : std::vector<float>();
}
// The per-vertex shades, lights and fogs a lit slot was given, and whether the
// lights and fogs were given at all.
inline void RecordShading(DriverPoly* p, const float* shades, const float* lights, const float* fogs, int count) {
  p->shades = Copy(shades, count);
  p->lights = Copy(lights, count);
  p->fogs = Copy(fogs, count);
  p->hasLights = lights != nullptr;
  p->hasFogs = fogs != nullptr;
}

inline void FakeFlat(const void* pts, uint32_t colour, int alpha, int count, int priority, int overwrite) {
  DriverPoly p = Record(0, pts, count);
  p.colour = colour;
  p.alpha = alpha;
  p.priority = priority;
  p.overwrite = overwrite;
  Polys().push_back(p);
}
inline void FakeLit(const void* pts, uint32_t colour, const float*, const float* shades, const float* lights,
                    const float* fogs, int alpha, int count, int priority, int overwrite) {
  DriverPoly p = Record(1, pts, count);
  p.colour = colour;
  RecordShading(&p, shades, lights, fogs, count);
  p.alpha = alpha;
  p.priority = priority;
  p.overwrite = overwrite;
  Polys().push_back(p);
}
inline void FakeTextured(const void* pts, const float* uv, int count, HwTexture* t, int priority,
                         float opacity, int overwrite) {
  DriverPoly p = Record(2, pts, count);
  p.uv = Copy(uv, count, 2);
  p.texture = t;
  p.priority = priority;
  p.opacity = opacity;
  p.overwrite = overwrite;
  Polys().push_back(p);
}
inline void TexturedLit(int slot, const void* pts, const float* uv, const float* shades, const float* lights,
                        const float* fogs, int count, HwTexture* t, int priority, float opacity,
                        int overwrite) {
  DriverPoly p = Record(slot, pts, count);
  p.uv = Copy(uv, count, 2);
  RecordShading(&p, shades, lights, fogs, count);
  p.texture = t;
  p.priority = priority;
  p.opacity = opacity;
  p.overwrite = overwrite;
  Polys().push_back(p);
}
inline void FakeTexturedLit(const void* pts, const float* uv, const float* s, const float* l, const float* f,
                            int count, HwTexture* t, int priority, float opacity, int overwrite) {
  TexturedLit(3, pts, uv, s, l, f, count, t, priority, opacity, overwrite);
}
inline void FakeTexturedShaded(const void* pts, const float* uv, const float* s, const float* l,
                               const float* f, int count, HwTexture* t, int priority, float opacity,
                               int overwrite) {
  TexturedLit(4, pts, uv, s, l, f, count, t, priority, opacity, overwrite);
}
inline void FakePoint(const void* pt, uint32_t colour, int) {
  Points().push_back({*static_cast<const qVec3*>(pt), colour});
}
inline void CollectGlow(qVec3* point, uint32_t colour, const Model3DGlow* glow) {
  Glows().push_back({*point, colour, glow});
}

// A camera at a world position looking down -Z (turned by yaw about Y), with
// the given full fields of view, made current for the pipeline.
struct Camera {
  dwCamera record{};

  void Set(float fovH, float fovV, float nearZ, float farZ, qVec3 position = {0, 0, 0},
           float yaw = 0.0f, dwNode* window = nullptr) {
    dwCamera& c = record;
    c = dwCamera{};
    c.window = window;
    c.nearClip = nearZ;
    c.farClip = farZ;
    c.fov[0] = c.baseFov[0] = fovH;
    c.fov[1] = c.baseFov[1] = fovV;
    c.halfFov[0] = fovH * 0.5f;
    c.halfFov[1] = fovV * 0.5f;
    c.inverseTangents[0] = 1.0f / std::tan(c.halfFov[0]);
    c.inverseTangents[1] = 1.0f / std::tan(c.halfFov[1]);
    qMtxFromEuler(&c.worldMatrix, 0.0f, yaw, 0.0f);
    c.worldMatrix.t = position;
    c.worldPosition = position;
    c.worldAngles = {0.0f, yaw, 0.0f};
    c.viewVector = {-c.worldMatrix.r2.x, -c.worldMatrix.r2.y, -c.worldMatrix.r2.z};
    qVecAddScaled(&position, &c.viewVector, nearZ, &c.nearPoint);
    qVecAddScaled(&position, &c.viewVector, farZ, &c.farPoint);
    dModCameraAxes(&c);
    dModCameraPlanes(&c);
    qMtxSetCamera(&c.worldMatrix);
    dModSetCamera(&c);
  }
};

// The model module in software or hardware mode on a small 565 or 555 target.
class PipelineTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64, kHeight = 48;

  void Start(int hardware, bool is565 = true, uint16_t fill = 0) {
    Traces().clear();
    Polys().clear();
    Points().clear();
    Glows().clear();
    qTraceSetHook(Collect);
    qVidSetHardware(hardware);
    SetScreenFormat(is565);
    qVidSetModeSize(QVID_640x480x16);
    dModTerm();
    qImgTextureDirReset(0);
    dModInit();
    dModSetMaterialArraySize(64);
    dModSetModel3DArraySize(32);
    dModArraysAlloc();
    dModSetFogEnabled(0);
    dModLightsBuild(nullptr, nullptr, 0);
    pixels.assign(static_cast<size_t>(kWidth) * kHeight, fill);
    qRndrInit();
    qRndrSpanBufferAlloc(kHeight);
    const RenderRect rect = {0, 0, kWidth, kHeight};
    qRndrSetTarget(pixels.data(), &rect, 16, kWidth * 2);
    qRndrSetupForMode();
    qRndrSpanBufferReset();
    g_qUtlClock.gameDelta = 0.0f;
    window = WindowRecord(0, 0, kWidth, kHeight);
    InstallDriver();
    dModSetGlowSink(CollectGlow);
  }
  void TearDown() override {
    dModSetGlowSink(nullptr);
    RemoveDriver();
    dModTerm();
    qRndrTerm();
    qImgTerm();
    qVidSetHardware(0);
    qTraceSetHook(nullptr);
  }

  static void InstallDriver() {
    g_videoDriver.drawPolyFlat = FakeFlat;
    g_videoDriver.drawPolyLit = FakeLit;
    g_videoDriver.drawPolyTextured = FakeTextured;
    g_videoDriver.drawPolyTexturedLit = FakeTexturedLit;
    g_videoDriver.drawPolyTexturedShaded = FakeTexturedShaded;
    g_videoDriver.drawPoint = FakePoint;
  }
  static void RemoveDriver() {
    g_videoDriver.drawPolyFlat = nullptr;
    g_videoDriver.drawPolyLit = nullptr;
    g_videoDriver.drawPolyTextured = nullptr;
    g_videoDriver.drawPolyTexturedLit = nullptr;
    g_videoDriver.drawPolyTexturedShaded = nullptr;
    g_videoDriver.drawPoint = nullptr;
  }

  // A window node of the given viewport; the record lives in the fixture.
  dwNode* WindowRecord(int x, int y, int w, int h) {
    windowData = dwWindow{};
    windowData.originX = x;
    windowData.originY = y;
    windowData.width = w;
    windowData.height = h;
    windowNode = dwNode{};
    windowNode.classType = DW_CLASS_WINDOW;
    windowNode.classData = &windowData;
    windowNode.flags = dwFlag::active;
    return &windowNode;
  }

  // A 90-degree camera at the origin looking down -Z into the target.
  void LookDownZ(float nearZ = 1.0f, float farZ = 1000.0f) {
    camera.Set(1.5707964f, 2.0f * std::atan(0.75f), nearZ, farZ, {0, 0, 0}, 0.0f, window);
  }

  // Draws a node whose model sits at a world position (no rotation): the
  // render traversal leaves the node's model-to-world matrix on top.
  void Draw(Model3D* m, uint32_t clipFlags, qVec3 at = {0, 0, 0}, uint32_t updateFlags = 0) {
    dwNode node{};
    node.model = m;
    node.flags = dwFlag::active;
    node.updateFlags = updateFlags;
    qMtx3x4 parent = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, at};
    qMtx3x4 level;
    qMtxPush(&level);
    qMtxLoad(&parent);
    if (qVidHardware()) dModDrawNodeHW(&node, clipFlags);
    else dModDrawNodeSW(&node, clipFlags);
    qMtxPop();
  }

  Material* Flat(int r, int g, int b, int alpha = 255) {
    Material t{};
    dModMaterialDefaults(&t);
    t.red = static_cast<float>(r);
    t.green = static_cast<float>(g);
    t.blue = static_cast<float>(b);
    t.flags = static_cast<uint16_t>((t.flags & ~MATL_ALPHA_MASK) | alpha);
    t.screenColor = static_cast<uint16_t>(qVidPackRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                      static_cast<uint8_t>(b)));
    return dModMaterialFindOrAdd(&t);
  }

  // A quad in the model's frame, front side towards +Z (counter-clockwise seen from +Z).
  static int Quad(Model3D* m, Material* mat, float x0, float y0, float x1, float y1, float z,
                  int priority = 0, int showBack = 0, const float* uv = nullptr) {
    const qVec3 v[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    static const float kUV[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    return dModPolygonAdd(m, 4, v, uv ? uv : kUV, 0, nullptr, nullptr, mat, priority, showBack, nullptr);
  }

  // Any planar polygon in the model's frame; uv may be null (zeros).
  static int Poly(Model3D* m, Material* mat, const std::vector<qVec3>& v, int priority = 0,
                  int showBack = 0, const float* uv = nullptr) {
    std::vector<float> zeros(2 * v.size(), 0.0f);
    return dModPolygonAdd(m, static_cast<int>(v.size()), v.data(), uv ? uv : zeros.data(), 0, nullptr,
                          nullptr, mat, priority, showBack, nullptr);
  }

  // Bounds the model as attaching it to a node does.
  static void Finish(Model3D* m) {
    float box[6];
    dModModelBounds(m, box);
  }

  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }

  std::vector<uint16_t> pixels;
  dwWindow windowData{};
  dwNode windowNode{};
  dwNode* window = nullptr;
  Camera camera;
};

}  // namespace ptest

// Shared by the camera tests: a small node pool, the model system, the
// rasteriser on an off-screen 565 target, a grid world, cameras looking into
// it, and a recording stand-in for the model system's draw callback that
// notes each node handed to it with the drawing state of that moment.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "box_node.h"
#include "cls_private.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qModelDI.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

namespace camtest {

constexpr float kPi = 3.14159265f;

inline std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}
inline bool Traced(const std::string& part) {
  for (const std::string& t : Traces())
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// One node as the draw callback saw it.
struct Drawn {
  std::string name;
  uint32_t mask;
  int ring;
  float opacity;
  float tintAmount;
  qMtx3x4 top;
  float depthLift;
};
inline std::vector<Drawn>& DrawnNodes() {
  static std::vector<Drawn> drawn;
  return drawn;
}
inline int Recorder(dwNode* node, uint32_t mask) {
  DrawnNodes().push_back(Drawn{node->desc, mask, dclsRenderRing(), g_dMod.opacity,
                               g_dMod.tintOn ? g_dMod.tintAmount : 0.0f, *qMtxTop(), g_dMod.depthLift});
  return 0;
}
inline std::vector<std::string> DrawnNames() {
  std::vector<std::string> names;
  for (const Drawn& d : DrawnNodes()) names.push_back(d.name);
  return names;
}
inline const Drawn* Find(const std::string& name) {
  for (const Drawn& d : DrawnNodes())
    if (d.name == name) return &d;
  return nullptr;
}

class CameraTest : public ::testing::Test {
protected:
  static constexpr int kWidth = 160, kHeight = 120;

  void SetUp() override {
    dwNodePoolFree();
    dModTerm();
    Traces().clear();
    DrawnNodes().clear();
    qTraceSetHook([](int, const char*, int, const char* text) { Traces().push_back(text); });
    qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    dModInit();
    dModSetModel3DArraySize(256);
    dModArraysAlloc();
    dwSetNodeArraySize(512);
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    qRndrInit();
    pixels.assign(kWidth * kHeight, 0);
    const RenderRect rect{0, 0, kWidth, kHeight};
    qRndrSetTarget(pixels.data(), &rect, 16, kWidth * 2);
    qRndrSelectRoutines();
    ASSERT_EQ(qRndrSpanBufferAlloc(kHeight), 0);
    qRndrSpanBufferReset();
    uint8_t none[4];
    dModSurfaceFilterReset(none);
    dModSetSurfaceFilter(none);
    dModSetSurfaceFilterMode(1);
    dwCameraSetDynamicLOD(0, 0.0f);
    dwCameraSetObjectHSETest(1);
    g_qUtlClock.gameDelta = 0.02f;
    if (RecordDrawing()) g_dModDrawNode = Recorder;
  }

  void TearDown() override {
    g_dModDrawNode = dModDrawNodeSW;
    qRndrTerm();
    dwNodePoolFree();
    dModTerm();
    qTraceSetHook(nullptr);
  }

  virtual bool RecordDrawing() const { return true; }

  // A model whose bounds are the box from lo to hi.
  static Model3D* BoxModel(qVec3 lo, qVec3 hi) { return boxtest::BoxModel(lo, hi); }
  static dwNode* Boxed(const char* name, qVec3 lo, qVec3 hi) { return boxtest::BoxedObject(name, lo, hi); }

  // A world of 10 x 10 cells of 100 x 100 from (0, 0) towards -z.
  static dwNode* GridWorld() {
    dwNode* w = dwWorldNew();
    dwNodeSetDescription(w, "world");
    dwWorldSetExtents(w, 1000.0f, -1000.0f);
    dwWorldSetPartition(w, 100.0f, -100.0f);
    return w;
  }

  // One box of height 2 in the middle of every cell, named "c<column>r<row>".
  static void FillCells(dwNode* world) {
    std::vector<dwNode*> nodes;
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 10; ++column) {
        std::string name = "c" + std::to_string(column) + "r" + std::to_string(row);
        dwNode* n = Boxed(name.c_str(), {-10, 0, -10}, {10, 2, 10});
        dwObject3DTranslate(n, column * 100.0f + 50.0f, 0.0f, -(row * 100.0f + 50.0f));
        nodes.push_back(n);
      }
    dwNodeUpdateQueued();
    for (dwNode* n : nodes) dwWorldAddChild(world, n);
    dwNodeUpdateQueued();
  }

  dwNode* Camera(dwNode* world, float x, float y, float z, float yaw, float farClip = 260.0f,
                 float fovH = 60.0f * kPi / 180.0f, float fovV = 45.0f * kPi / 180.0f) {
    dwNode* camera = dwCameraNew();
    window = window ? window : NewWindow();
    dwCameraSetWorld(camera, world);
    dwCameraSetWindow(camera, window);
    dwCameraSetFOV(camera, fovH, fovV);
    dwCameraSetNearFarClip(camera, 1.0f, farClip);
    dwCameraSetLODMultiplier(camera, 1.0f);
    dwCameraSetTranslate(camera, x, y, z);
    dwCameraSetRotate(camera, 0.0f, yaw, 0.0f);
    return camera;
  }

  static dwNode* NewWindow() {
    dwNode* w = dwWindowNew();
    dwWindowSetResolution(w, kWidth, kHeight);
    return w;
  }

  static dwCamera* Rec(dwNode* camera) { return static_cast<dwCamera*>(camera->classData); }
  static dwWorld* WorldRec(dwNode* world) { return static_cast<dwWorld*>(world->classData); }

  dwNode* window = nullptr;
  std::vector<uint16_t> pixels;
};

}  // namespace camtest

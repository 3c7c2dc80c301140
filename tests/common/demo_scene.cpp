// The demo world loaded from its world script (see demo_scene.h).
#include "demo_scene.h"

#include "demo_anims.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

const char* const kTextures[] = {"grass_1", "dirt", "sea", "runway", "hangar", "tree"};

void ToStderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

dwNode* Named(const char* name) {
  dwNode* n = dwListFindNode(DW_LIST_ALL, name);
  if (!n) std::fprintf(stderr, "demo scene: the world script made no node %s\n", name);
  return n;
}

// The views for a screen of the given size, as the mission load and the HUD
// size them for a video mode: the main window and the display over the whole
// screen, the inset a quarter of it across and down in the top right corner
// 8 pixels in, and the main window's clear polygon over the inset. Every mode
// is 4:3, so the cameras keep their fields of view.
void SizeViews(const DemoScene& demo, int width, int height) {
  dwWindowSetOrigin(demo.window1, 0, 0);
  dwWindowSetResolution(demo.window1, width, height);
  if (dwNode* display = dwListFindNode(DW_LIST_ALL, "display")) {
    dwDisplaySetOrigin(display, 0, 0);
    dwDisplaySetResolution(display, width, height);
  }
  const int insetW = width / 4, insetH = height / 4, left = width - 8 - insetW, top = 8;
  dwWindowSetOrigin(demo.window2, left, top);
  dwWindowSetResolution(demo.window2, insetW, insetH);
  auto* window = static_cast<dwWindow*>(demo.window1->classData);
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(left + insetW), b = static_cast<float>(top + insetH);
  const qVec3 around[4] = {{l, t, 0}, {r, t, 0}, {r, b, 0}, {l, b, 0}};
  for (int i = 0; i < 4; ++i) window->clearPolygons[0].vertices[i] = around[i];
}

}  // namespace

void demoSceneStart() {
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, qVidBitsPerPixel(), qVidBackPitch());
  qRndrSetupForMode();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qImgAddTexturePath("qbd");
}

bool demoSceneLoad(int width, int height, DemoScene* out) {
  *out = DemoScene{};
  // As a mission does: the model file first (the runway is one of its models).
  if (dClsReadQbdFile("qbd/models.qbd") != 0) {
    std::fprintf(stderr, "demo scene: qbd/models.qbd cannot be read\n");
    return false;
  }
  CQInterp interp("interp.qbd", ".;qbd");
  interp.SetOutput(ToStderr);
  if (!interp.RunFile("support\\c1\\load_m01.dw")) {
    std::fprintf(stderr, "demo scene: support\\c1\\load_m01.dw cannot be read\n");
    return false;
  }
  std::fprintf(stderr, "demo scene: %s, %d script(s) read as text\n",
               interp.CacheOpen() ? "script cache open" : "no script cache", interp.TextScriptCount());
  out->world = Named("world1");
  out->sky = Named("sky");
  out->camera1 = Named("camera1");
  out->window1 = Named("window1");
  out->camera2 = Named("camera2");
  out->window2 = Named("window2");
  if (!out->world || !out->sky || !out->camera1 || !out->window1 || !out->camera2 || !out->window2) return false;
  SizeViews(*out, width, height);
  dwNodeUpdateQueued();
  if (!demoAnimsBuild(out->world)) {
    std::fprintf(stderr, "demo scene: the animated parts could not be added\n");
    return false;
  }
  qImgTextureLoadAll();
  for (const char* name : kTextures) {
    const TextureDirEntry* e = qImgTextureFind(name);
    if (!e || e->image == qImgDefaultImage()) {
      std::fprintf(stderr, "demo scene: texture %s is not in the texture archives\n", name);
      return false;
    }
  }
  demoFlightPlace(*out, 0.0f);
  return true;
}

void demoFlightPose(float t, qVec3* position, qEuler* angles) {
  position->x = 2000.0f - 10.0f + 25.0f * std::sin(0.35f * t);
  position->y = 20.0f - 1.2f * t;
  position->z = -1600.0f - 40.0f * t;
  angles->pitch = -0.06f;
  angles->yaw = 0.25f * std::sin(0.3f * t);
  angles->roll = 0.35f * std::sin(0.35f * t);
}

void demoFlightPlace(const DemoScene& demo, float seconds) {
  qVec3 p;
  qEuler a;
  demoFlightPose(seconds, &p, &a);
  dwCameraSetTranslate(demo.camera1, p.x, p.y, p.z);
  dwCameraSetRotate(demo.camera1, a.pitch, a.yaw, a.roll);
}

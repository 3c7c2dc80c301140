// The inset camera's modes and the once-per-frame render of the views: the
// cloud tint, the inset, the main view, the scene's effects and the overlay.
#include <cmath>

#include "config.h"
#include "hud.h"
#include "qClass.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {
dwNode* s_sun = nullptr;
}

void CamSetSun(dwNode* sun) { s_sun = sun; }

int CamGetInsetMode() { return g_cam.insetMode; }

int CamGetDefaultInsetMode() { return g_cam.defaultInsetMode; }

void CamSetInsetMode(int mode) {
  if (mode < 0 || mode > 7) return;
  g_cam.insetMode = mode;
  if (mode) g_cam.rememberedInsetMode = mode;
}

void CamToggleInset() {
  const int m = g_cam.insetMode;
  if (m == 5) return;  // the objective review keeps its inset
  if (m == 0) {
    CamSetInsetMode(g_cam.rememberedInsetMode);
  } else {
    g_cam.rememberedInsetMode = m;
    g_cam.insetMode = 0;
  }
  HudInsetOpen(g_cam.insetMode);
  // Outside the cockpit the main view leaves the picture to the inset camera.
  if (HudGetViewId() == 1)
    if (dwNode* w = dwListFindNode(DW_LIST_WINDOW, "window1")) dwWindowSetClearPolygon(w, g_cam.insetMode != 0);
}

// The inset camera renders into the inset's rectangle of the frame.
static void RenderInset(int hardware) {
  RenderRect r;
  if (!g_cam.insetMode || !HudInsetGetRect(&r)) return;
  dwNode* camera = dwListFindNode(DW_LIST_CAMERA, "camera2");
  dwNode* window = dwListFindNode(DW_LIST_WINDOW, "window2");
  if (!camera || !window) return;
  dwWindowSetResolution(window, r.right - r.left, r.bottom - r.top);
  dwWindowSetOrigin(window, r.left, r.top);
  if (hardware) dwCameraRenderHardware(camera, 0);
  else dwCameraRenderSoftware(camera, 0);
}

void CamRenderScene(int mainView) {
  dwNode* main = CamMainCamera();
  const int hardware = qVidHardware();
  if (mainView && main) {
    if (hardware) dwCameraRenderHardware(main, 1);
    else dwCameraRenderSoftware(main, 1);
  }
  RenderInset(hardware);
  if (!hardware) qRndrGlowDraw(0, 1.0f);
  q2DOverlayUpdate(qUtlGameDelta());
}

void CamSunGlare(float* glare) {
  if (!s_sun || !glare) return;
  qVec3 sun;
  dwNodeGetWorldPosition(s_sun, &sun);
  const float len = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
  if (len < 1e-6f) return;
  const qVec3 s{sun.x / len, sun.y / len, sun.z / len};
  qMtx3x4 m{};
  qQuatToMatrix(&g_cam.placedQ, &m);
  const float c = -(s.x * m.r2.x + s.y * m.r2.y + s.z * m.r2.z);
  if (c <= 0.965926f) return;
  const auto clamp01 = [](float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; };
  const float g = clamp01((0.3490658503988f - std::acos(c > 1.0f ? 1.0f : c)) * 2.864788975654657f);
  const qVec3 origin{0, 0, 0};
  const float e = clamp01((1.5707963f - qAngPitchTo(&origin, &s)) * 0.31830987f);
  *glare = clamp01(*glare + (1.0f - 0.7f * e) * g * (1.0f - *glare));
}

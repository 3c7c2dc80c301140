// The inset camera's modes and the once-per-frame render of the views: the
// cloud tint, the inset, the main view, the scene's effects and the overlay.
#include <cmath>
#include <cstdlib>

#include "config.h"
#include "hud.h"
#include "hud_calls.h"
#include "hud_weather.h"
#include "veh_world.h"
#include "vehicle.h"
#include "qClass.h"
#include "qModelDI.h"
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
  // The review belongs to its own command, which the inset key does not bring back.
  if (mode && mode != 5) g_cam.rememberedInsetMode = mode;
  // The review's anim runs only while the review shows; shown again, its target keeps it.
  if (mode != 5) {
    HudMission().stopReviewAnim();
  } else if (g_cam.reviewIndex >= 0) {
    dwNode* camera = dwListFindNode(DW_LIST_CAMERA, "camera2");
    g_cam.reviewIndex = HudMission().reviewObjective(g_cam.reviewIndex + 1000, 0, camera, nullptr, nullptr, nullptr);
  }
  // The main window leaves the inset's picture to the inset camera, except in
  // the cockpit, whose display shows the inset instead.
  if (dwNode* w = dwListFindNode(DW_LIST_WINDOW, "window1")) dwWindowSetClearPolygon(w, mode != 0 && HudGetViewId() != 3);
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
  CamSetInsetMode(g_cam.insetMode);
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

namespace {
float s_drift = 0.0f, s_driftRate = 0.6f;
int (*s_cloudRandom)() = [] { return std::rand() & 0x7FFF; };

// Inside and above the cloud core the world fogs over: grey-green from
// below, white from the core up.
void ApplyCloudState(int state) {
  dwNode* main = CamMainCamera();
  dwNode* world = main ? dwCameraGetWorld(main) : nullptr;
  if (main) {
    float nearClip = 1.0f, farClip = 1.0f;
    dwCameraGetNearFarClip(main, &nearClip, &farClip);
    dwCameraSetNearFarClip(main, state == 1 ? 0.8f : 1.0f, farClip);
  }
  if (!world) return;
  dwWorldSetFogState(world, 1);
  if (state == 1) dwWorldSetFogColor(world, 200 / 255.0f, 216 / 255.0f, 216 / 255.0f);
  else dwWorldSetFogColor(world, 248 / 255.0f, 248 / 255.0f, 248 / 255.0f);
  dwWorldSetFogRange(world, 5000.0f, state == 2 && CfgGetEffectsLevel() == 2 ? 5640.0f : 6000.0f);
}
}  // namespace

void CamSetCloudRandom(int (*draw)()) { s_cloudRandom = draw; }

float CamCloudFade() {
  const CWeather& w = Weather();
  if (!w.m_cloudCover) return 0.0f;
  const float y = g_cam.position.y, bottom = w.m_bottom, top = w.m_top;
  const float m = (bottom + top) * 0.5f, a = m - w.m_thickness * 0.5f, b = m + w.m_thickness * 0.5f;
  const int state = y < a ? 1 : 2;
  const bool crossed = state != g_cam.cloudState;
  if (crossed) {
    ApplyCloudState(state);
    g_cam.cloudState = state;
  }
  const uint8_t zones[4] = {2, 0, static_cast<uint8_t>(state), 0};
  if (dwNode* main = CamMainCamera()) dwCameraSetZoneSet(main, zones);
  // A campaign with view ranges of its own keeps them on either side of the
  // core, over the cloud's fog.
  if (crossed) HudVehicles().setViewRanges(state);
  if (y < bottom || y > top) return 0.0f;
  float t = 1.0f;
  if (y < a) t = (y - bottom) / (a - bottom);
  else if (y > b) t = (top - y) / (top - b);
  if (t >= 1.0f) return 1.0f;
  const float la = std::log(1.0f + 5.0f * t) / std::log(6.0f);
  const float lb = (std::atan(10.0f * (t - 0.5f)) + 0.5f) / (std::atan(5.0f) + 0.5f);
  const float speed = HudSim().player ? qVecLength(HudSim().player->velocity) : 0.0f;
  s_drift += 0.2f * qUtlGameDelta() * speed * s_driftRate;
  if (s_drift < 0.0f || s_drift > 1.0f) {
    const bool above = s_drift > 1.0f;
    s_driftRate = 0.2f + 0.8f * (s_cloudRandom() / 32767.0f);
    if (above) s_driftRate = -s_driftRate;
    s_drift = above ? 1.0f : 0.0f;
  }
  const float fade = lb + (la - lb) * s_drift;
  return fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
}

namespace {
// The viewed aircraft seen from inside: its exterior goes for the render and
// only its own cockpit panel shows (every other aircraft keeps its panel off).
struct InsideView {
  dwNode* healthy = nullptr;
  int healthyWas = 0;
  dwNode* panel = nullptr;  // the viewed aircraft's, while it shows
  explicit InsideView(int hudView) {
    const int type = CamGetViewType();
    for (CVehicle* v = HudVehicles().first(); v; v = v->next)
      if (dwNode* p = v->modelNode ? dwNodeFindInTree(v->modelNode, "vcockpit") : nullptr) {
        const bool shown = v == HudSim().viewed && hudView == 3;
        dwNodeSetActive(p, shown);
        if (shown) panel = p;
      }
    const bool inside = type == CAM_HEADUP || hudView == 2 || hudView == 3 || (hudView == 0 && type == CAM_COCKPIT);
    if (!inside || !HudSim().viewed || !HudSim().viewed->healthyNode) return;
    healthy = HudSim().viewed->healthyNode;
    healthyWas = (healthy->flags & dwFlag::active) != 0;
    dwNodeSetActive(healthy, 0);
  }
  ~InsideView() {
    if (healthy) dwNodeSetActive(healthy, healthyWas);
  }
  InsideView(const InsideView&) = delete;
  InsideView& operator=(const InsideView&) = delete;
};

void RenderMain(dwNode* main, int hardware) {
  const InsideView inside(HudGetViewId());
  // The panel reaches below the deck's level at the nose: drawn as the
  // camera's foreground, the deck cannot cover the instruments.
  dwCameraSetForeground(inside.panel);
  if (hardware) dwCameraRenderHardware(main, 1);
  else dwCameraRenderSoftware(main, 1);
  dwCameraSetForeground(nullptr);
}
}  // namespace

void CamRenderScene(int mainView) {
  dwNode* main = CamMainCamera();
  const int hardware = qVidHardware();
  // Under cloud cover the frame draws the zones of the camera's side of the
  // layer, whatever the mode the rest of the game runs with.
  const bool clouds = Weather().m_cloudCover != 0;
  const int zoneMode = dModGetSurfaceFilterMode();
  if (clouds) dModSetSurfaceFilterMode(1);
  // Inside the cloud the whole view whitens.
  const float fade = CamCloudFade();
  if (fade != 0.0f) q2DOverlayTint(qVidPackRGB(255, 255, 255), fade);
  CHud& hud = HudObject();
  if (hud.current == &hud.view3 && HudInsetIsReady()) {
    // The cockpit's inset goes to its display: rendered first, copied, then covered by the main view.
    RenderInset(hardware);
    if (!hardware) qRndrGlowDraw(0, 1.0f);
    hud.view3.m_inset.Capture();
    // On the card the inset's depths would keep the main view out of its rectangle.
    RenderRect r;
    if (hardware && hud.view3.m_inset.GetPictureRect(&r)) {
      const QVidRect depth{r.left, r.top, r.right, r.bottom};
      qVidClearDepth(&depth);
    }
    if (mainView && main) RenderMain(main, hardware);
  } else {
    if (mainView && main) RenderMain(main, hardware);
    // With pixel doubling the inset's picture is rendered once a refresh and cached between.
    if (HudInsetIsReady()) RenderInset(hardware);
    if (!hardware) qRndrGlowDraw(0, 1.0f);
  }
  // The main view's render draws the overlay; without it the overlay is drawn here.
  if (!mainView || !main) q2DOverlayUpdate(qUtlGameDelta());
  if (clouds) dModSetSurfaceFilterMode(zoneMode);
}

void CamSunGlare(float* glare) {
  if (!s_sun || !glare) return;
  // Seen from the eye: the sun may hang in a sky that follows the cameras.
  qVec3 sun;
  dwNodeGetWorldPosition(s_sun, &sun);
  sun = qVecSub(sun, g_cam.position);
  const float len = qVecLength(sun);
  if (len < 1e-6f) return;
  const qVec3 s{sun.x / len, sun.y / len, sun.z / len};
  qMtx3x4 m{};
  qQuatToMatrix(&g_cam.placedQ, &m);
  const float c = -qVecDot(s, m.r2);
  if (c <= 0.965926f) return;
  const auto clamp01 = [](float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; };
  const float g = clamp01((0.3490658503988f - std::acos(c > 1.0f ? 1.0f : c)) * 2.864788975654657f);
  const qVec3 origin{0, 0, 0};
  const float e = clamp01((1.5707963f - qAngPitchTo(&origin, &s)) * 0.31830987f);
  *glare = clamp01(*glare + (1.0f - 0.7f * e) * g * (1.0f - *glare));
}

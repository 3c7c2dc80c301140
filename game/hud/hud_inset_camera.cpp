// The inset camera: framing a destroyed vehicle or the selected target in
// the picture-in-picture view.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud.h"
#include "hud_calls.h"
#include "hud_objlist.h"
#include "qClass.h"
#include "qUtil.h"
#include "veh_target.h"
#include "vehicle.h"

namespace {
// Chooses what the inset camera looks at, then places, turns and zooms it to fit. Starting a kill
// view or setting a target records the subject in s_inset and may open the window; CamInsetTick
// moves the camera later. The tick prefers a running kill view, then the target in mode 4, and
// otherwise falls back to the objective's view in modes other than 4 and 5.
struct InsetState {
  float killTimer = 0.0f;
  int killShow = 0;
  CVehicle* killed = nullptr;
  CTargetRef target{};
  int hasTarget = 0, showTarget = 0;
  int showingObject = 0;
} s_inset;

dwNode* InsetCamera() { return dwListFindNode(DW_LIST_CAMERA, "camera2"); }

// The largest extent of the node's box and children.
float NodeSize(const dwNode* n) {
  float size = 0.0f;
  // Each box holds three minima, then three maxima. Spans of 4, 2, 9 and 3, 3, 12 give 12.
  for (const float* b : {n->box, n->childrenBox})
    for (int i = 0; i < 3; ++i) size = std::fmax(size, b[i + 3] - b[i]);
  return size;
}

// Queries from 1.5 units above q and takes the highest hit. Without a world, on a failed query or
// with no hit it returns q.y, which callers can't tell from real ground.
float GroundTop(const qVec3& q, dwNode* world) {
  dClsDIResult r{};
  const qVec3 probe{q.x, q.y + 1.5f, q.z};
  if (!world || dClsDIAltitude(world, &r, &probe) != 0 || r.count <= 0) return q.y;
  float top = -1e30f;
  for (int i = 0; i < r.count && i < DW_DI_MAX_HITS; ++i) top = std::fmax(top, r.hits[i].point.y);
  return top;
}
// Nothing to show: the window closes with the camera's mode.
void CloseInset() {
  HudInsetOpen(0);
  CamSetInsetMode(0);
}

// The point `distance` from the target's centre towards the eye (towards +z
// with no eye, or one at the centre), kept a unit above the ground of `world`
// under the target's top.
qVec3 PointTowardsEye(dwNode* eye, dwNode* target, float distance, dwNode* world, qVec3* centre) {
  qVec3 from{0, 0, 0};
  dwNodeGetWorldBBoxCentre(target, centre);
  if (eye) dwNodeGetWorldPosition(eye, &from);
  const qVec3& c = *centre;
  qVec3 dir = qVecSub(from, c);
  const float len = qVecLength(dir);
  dir = len > 1e-6f ? qVec3{dir.x / len, dir.y / len, dir.z / len} : qVec3{0, 0, 1};
  qVec3 p{c.x + distance * dir.x, c.y + distance * dir.y, c.z + distance * dir.z};
  // With no ground found GroundTop hands back the height passed in, so a centre at 100 and a
  // target 10 high keep p at 111 or above.
  const float top = GroundTop(qVec3{p.x, c.y + (target->box[4] - target->box[1]), p.z}, world);
  if (p.y < top + 1.0f) p.y = top + 1.0f;
  return p;
}

}  // namespace

float CamZoomForTarget(const qVec3* eye, const qVec3* centre, float size, int sizeMode, float bias, float baseFov) {
  const float dx = eye->x - centre->x, dy = eye->y - centre->y, dz = eye->z - centre->z;
  float sq = dx * dx + dy * dy + dz * dz;
  // The square root by halving the float's exponent, as coarse as the framing needs.
  uint32_t bits;
  std::memcpy(&bits, &sq, 4);
  // The shift also halves the exponent's bias of 127, and the constant adds that half back: 4.0
  // gives exactly 2.0, while 2.0 gives 1.5 instead of 1.414.
  bits = (bits >> 1) + 0x1FC00000u;
  float distance;
  std::memcpy(&distance, &bits, 4);
  const float s = sizeMode ? size : size + size * (1.0f - bias);
  // The floor keeps a target of zero size from dividing by zero. With sizeMode 0, size 8, bias 0.5
  // and distance 16, s is 12, the angle 1.287 radians, and a baseFov of 1.0 gives zoom 0.777.
  const float angle = std::fmax(2.0f * std::atan2(s, distance), 0.001f);
  return baseFov / angle;
}

void CamAimAtObject(dwNode* eye, dwNode* target, dwNode* camera, int sizeMode, float bias) {
  if (!target || !camera) return;
  const float size = NodeSize(target);
  qVec3 centre;
  qVec3 p = PointTowardsEye(eye, target, 2 * size, dwCameraGetWorld(camera), &centre);
  qEuler e;
  qAngLookAt(&p, &centre, &e);
  dwCameraSetTranslate(camera, p.x, p.y, p.z);
  dwCameraSetRotate(camera, e.pitch, e.yaw, 0.0f);
  float h = 1.0f, v = 1.0f;
  dwCameraGetFOV(camera, &h, &v);
  const float zoom = CamZoomForTarget(&p, &centre, size, sizeMode, bias, h);
  dwCameraSetZoom(camera, zoom, zoom);
  dwCameraSetLODMultiplier(camera, 3.0f * zoom);
}

// Works out the same pose as CamAimAtObject (4 * half is twice the size) but returns it and leaves
// the camera unmoved. A null target leaves the outputs untouched.
void CamFramePoint(dwNode* eye, dwNode* target, qVec3* point, qEuler* angles, float* halfSize) {
  if (!target) return;
  const float half = NodeSize(target) * 0.5f;
  dwNode* camera = InsetCamera();
  qVec3 centre;
  const qVec3 p = PointTowardsEye(eye, target, 4 * half, camera ? dwCameraGetWorld(camera) : nullptr, &centre);
  *point = p;
  qAngLookAt(&p, &centre, angles);
  angles->roll = 0.0f;
  *halfSize = half;
}

// A second call replaces the vehicle and restarts the three seconds. With show at 0 the vehicle is
// still recorded and the tick still frames it; the window's title and text are skipped.
void CamStartKillCam(CVehicle* v, int show) {
  s_inset.killTimer = 3.0f;
  s_inset.killShow = show;
  s_inset.killed = v;
  if (show && CamGetInsetMode() && v) {
    HudInsetOpen(4);
    HudInsetSetTitle(4);
    HudInsetShowText(v->typeName, 3.0f);
  }
}

// The tick follows this plain pointer while the timer runs, so a vehicle must pass through here
// before it is deleted. Another vehicle's kill view keeps running.
void CamEndKillCam(CVehicle* v) {
  if (s_inset.killed == v) {
    s_inset.killShow = 0;
    s_inset.killed = nullptr;
    s_inset.killTimer = 0.0f;
  }
}

CVehicle* CamKillCamVehicle() { return s_inset.killTimer > 0.0f ? s_inset.killed : nullptr; }

void CamSetInsetTarget(const CTargetRef* target, int show) {
  s_inset.hasTarget = target != nullptr;
  // Null keeps the old value stored; hasTarget is what tells whether it may be used.
  if (target) s_inset.target = *target;
  s_inset.showTarget = show;
  if (show && target && CamGetInsetMode() == 4) {
    HudInsetOpen(4);
    HudInsetSetTitle(4);
    HudInsetShowText(HudVehicles().targetLabel(*target), 3.0f);
  }
}

void CamInsetTick() {
  if (!CamGetInsetMode()) return;
  dwNode* camera = InsetCamera();
  if (!camera) return;
  dwNode* eye = HudSim().player ? HudSim().player->modelNode : nullptr;
  int shown = 0;
  if (s_inset.killTimer > 0.0f) {
    s_inset.killTimer -= qUtlGameDelta();
    if (s_inset.killed && s_inset.killed->modelNode) {
      dwNode* n = dwNodeFindInTree(s_inset.killed->modelNode, "destroyed");
      CamAimAtObject(eye, n ? n : s_inset.killed->modelNode, camera, 0, 0.5f);
      shown = 1;
    }
    if (s_inset.killTimer <= 0.0f) s_inset.killShow = 0;
  } else if (CamGetInsetMode() == 4 && s_inset.showTarget && s_inset.hasTarget) {
    if (dwNode* n = HudVehicles().targetNode(s_inset.target)) {
      dwNode* d = dwNodeFindInTree(n, "destroyed");
      CamAimAtObject(eye, d ? d : n, camera, 0, 0.5f);
      shown = 1;
    }
  }
  // True just on the first tick after a kill or target view ends, because showingObject still
  // holds the previous tick's result until it is updated below.
  if (s_inset.showingObject && !shown) {
    // The objective view takes the inset back with the current entry's description.
    CObjectiveEntry* e = HudObjListCurrent();
    if (!e) {
      CloseInset();
    } else {
      if (!e->text.empty()) {
        HudInsetShowText(e->text.c_str(), 0.0f);
        e->insetFlag = 0;
        e->displayTimer = 8.0f;
      }
      HudInsetSetTitle(7);
      HudInsetOpen(7);
    }
  }
  s_inset.showingObject = shown;
  if (!shown && CamGetInsetMode() != 4 && CamGetInsetMode() != 5) CamInsetShowObjective();
  // The main window leaves the inset's rectangle free outside the cockpit.
  RenderRect r;
  if (dwNode* w = dwListFindNode(DW_LIST_WINDOW, "window1"))
    dwWindowSetClearPolygon(w, CamGetInsetMode() != 0 && HudInsetGetRect(&r) && HudGetViewId() != 3);
}

void CamInsetShowObjective() {
  if (!CamGetInsetMode()) return;
  dwNode* camera = InsetCamera();
  CObjectiveEntry* e = HudObjListCurrent();
  if (!e) {
    CloseInset();
    return;
  }
  if (!camera) return;
  // CamAimAtObject leaves its zoom and LOD multiplier on this same camera, and the objective's
  // view would inherit them.
  dwCameraSetZoom(camera, 1.0f, 1.0f);
  dwCameraSetLODMultiplier(camera, 1.0f);
  ObjectiveCameraStep(e, camera, qUtlGameDelta());
}

void CamToggleInsetTargetView() {
  if (HudSim().player && HudSim().player->state == VEH_STATE_DEAD) return;
  dwNode* camera = InsetCamera();
  if (CamGetInsetMode() == 4) {
    CamSetInsetMode(7);
    if (camera) {
      dwCameraSetZoom(camera, 1.0f, 1.0f);
      dwCameraSetLODMultiplier(camera, 1.0f);
    }
    return;
  }
  if (CamGetInsetMode() != 7) return;
  CamSetInsetMode(4);
  if (!s_inset.hasTarget) return;
  HudInsetOpen(4);
  HudInsetSetTitle(4);
  HudInsetShowText(HudVehicles().targetLabel(s_inset.target), 3.0f);
}

void CamToggleInsetMissionTargets() {
  dwNode* camera = InsetCamera();
  if (!camera) return;
  if (CamGetInsetMode() == 5) {
    HudMission().stopReviewAnim();
    CloseInset();
    std::printf("HUD: the mission targets' review is off\n");
    std::fflush(stdout);
    return;
  }
  if (HudMission().countOpenObjectives() <= 0) {
    CloseInset();
    return;
  }
  dwCameraSetZoom(camera, 1.0f, 1.0f);
  dwCameraSetLODMultiplier(camera, 1.0f);
  // Open first: the review writes its target's description into the open
  // inset, and the mode shows the target it last showed again.
  HudInsetOpen(5);
  CamSetInsetMode(5);
  // A negative index means no target has been picked yet; any other index is kept and the review
  // continues from it.
  if (g_cam.reviewIndex < 0)
    g_cam.reviewIndex = HudMission().reviewObjective(999, 0, camera, nullptr, nullptr, nullptr);
  std::printf("HUD: the mission targets' review is on\n");
  std::fflush(stdout);
}

// The inset window's Layout calls this in mode 5, so laying the window out again also steps the
// review on.
void CamReviewNextTarget() { g_cam.reviewIndex = HudMission().reviewNextObjective(); }

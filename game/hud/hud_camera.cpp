// The game camera: eleven view types placed once per simulation frame, the
// pilot's head look, and the terrain clearance of the outside views.
#include <cmath>
#include <cstdlib>

#include "config.h"
#include "hud.h"
#include "hud_calls.h"
#include "hud_weather.h"
#include "qClass.h"
#include "qInput.h"
#include "qUtil.h"
#include "vehicle.h"

// Places the game camera for the current view type, and gives the HUD its projection, flight path
// and heading. CamSetViewType picks a view and may ask for a restart through g_cam.reinit;
// CamPlace then starts the view afresh if needed and eases it toward the vehicle with CamApproach
// and CamSlerpToward. All views share g_cam, whose position and placedQ hold the last placement
// for projection and weather. CamBindScene supplies the camera and world nodes; without a world,
// terrain queries find nothing. CamUpdate runs the frame's steps in order.
CameraParams g_camParams;
CameraState g_cam;

// Row is the old view, column the new one; a 0 makes CamSetViewType ask for a restart. Columns 6
// and 9 are all ones, so entering those views never does. Views 5 and 7 have 0 on the diagonal and
// restart even when chosen again.
const int8_t kCamKeepState[CAM_TYPES][CAM_TYPES] = {
    {1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
    {0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1},
};

namespace {
constexpr float kPi = 3.14159265358979f;
dwNode* s_camera = nullptr;
dwNode* s_world = nullptr;
qVec3 s_cockpit{0, 0, 0};
int s_hatOverride = 0xFFFF;
int (*s_random)() = [] { return std::rand() & 0x7FFF; };

// Both 0 and 1 can come out. A draw function given to CamSetRandom must keep to 0..32767, or the
// result leaves that range.
float Random01() { return static_cast<float>(s_random()) / 32767.0f; }

// Quaternions here hold w first, so {1, 0, 0, 0} is no rotation and {0, 0, 1, 0} a half turn about
// y. The axis must have unit length.
qQuat AxisAngle(const qVec3& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return qQuat{std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}

qQuat Mul(const qQuat& a, const qQuat& b) {
  qQuat r;
  qQuatMultiply(&a, &b, &r);
  return r;
}

qVec3 Rotate(const qQuat& q, const qVec3& v) {
  qVec3 r;
  qQuatRotateVec(&q, &v, &r);
  return r;
}

// Brings an angle into -pi up to but not including pi: 3pi/2 becomes -pi/2.
float Wrap(float a) {
  while (a >= kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

float Speed(const CVehicle* v) { return qVecLength(v->velocity); }

void SetRotation(const qQuat& q) {
  // Stored even with no camera node, since CamViewOffset projects from placedQ and not from the
  // node.
  g_cam.placedQ = q;
  if (!s_camera) return;
  qMtx3x4 m{};
  qQuatToMatrix(&q, &m);
  qEuler e;
  qAngFromMatrix(&m, &e);
  dwCameraSetRotate(s_camera, e.pitch, e.yaw, e.roll);
}

void SetPosition(const qVec3& p) {
  g_cam.position = p;
  if (s_camera) dwCameraSetTranslate(s_camera, p.x, p.y, p.z);
}

void LookAt(const qVec3& from, const qVec3& to) {
  SetPosition(from);
  qEuler e;
  qAngLookAt(&from, &to, &e);
  // The quaternion call takes yaw first, the camera call pitch first; swapping them would tilt the
  // view.
  qQuatFromEuler(&g_cam.placedQ, e.yaw, e.pitch, e.roll);
  if (s_camera) dwCameraSetRotate(s_camera, e.pitch, e.yaw, e.roll);
}

// Runs a segment query with the player's model not a surface.
int Segment(const qVec3& from, const qVec3& to, dClsDIResult* r) {
  r->count = 0;
  // Nonzero means nothing was hit, so an unbound world counts as open space.
  if (!s_world) return 1;
  dwNode* own = HudSim().player ? HudSim().player->modelNode : nullptr;
  if (own) dwNodeSetIntersectSurface(own, 0);
  const int miss = dClsDIIntersectSegment(s_world, r, &from, &to);
  // The surface must be switched back on, or later queries by other code would pass through the
  // player's model.
  if (own) dwNodeSetIntersectSurface(own, 1);
  return miss != 0 || r->count <= 0;
}
}  // namespace

void CamBindScene(dwNode* camera, dwNode* world, const qVec3* cockpitOffset) {
  s_camera = camera;
  s_world = world;
  s_cockpit = cockpitOffset ? *cockpitOffset : qVec3{0, 0, 0};
}
dwNode* CamMainCamera() { return s_camera ? s_camera : CfgGetCameraNode(); }
bool CamViewOffset(const qVec3* world, float* right, float* up) {
  qMtx3x4 m{};
  qQuatToMatrix(&g_cam.placedQ, &m);
  const qVec3 d = qVecSub(*world, g_cam.position);
  // The camera looks along its minus z: rows are its right, up and back axes.
  const float cx = qVecDot(d, m.r0), cy = qVecDot(d, m.r1), cz = -qVecDot(d, m.r2);
  // Points behind the eye or almost level with it are refused before the divisions by cz; right
  // and up are then left unset.
  if (cz <= 0.01f) return false;
  float h = 60.0f * kPi / 180.0f, v = 45.0f * kPi / 180.0f;
  if (dwNode* cam = CamMainCamera()) dwCameraGetFOV(cam, &h, &v);
  // Pixels per unit of slope, from the vertical angle alone and used on both axes. With a height
  // of 480 and 45 degrees it is about 579, so a point 100 ahead and 10 to the right lands 58
  // pixels right.
  const float ppr = (HudObject().viewHeight * 0.5f) / std::tan(v * 0.5f);
  *right = cx / cz * ppr;
  *up = cy / cz * ppr;
  return true;
}

// Screen y grows downward, hence the minus on up. A point in front but outside the view still gets
// its x and y, with 0 returned; one behind leaves them untouched.
int CamProjectPoint(const qVec3* world, int* x, int* y) {
  float right, up;
  if (!CamViewOffset(world, &right, &up)) return 0;
  const CHud& hud = HudObject();
  *x = hud.viewCentre + static_cast<int>(right);
  *y = hud.viewHeight / 2 - static_cast<int>(up);
  const int left = hud.viewCentre - hud.viewWidth / 2;
  return *x >= left && *x < left + hud.viewWidth && *y >= 0 && *y < hud.viewHeight;
}

void CamSetCockpitOffset(float x, float y, float z) { s_cockpit = qVec3{x, y, z}; }
qVec3* CamCockpitOffset() { return &s_cockpit; }
// 0xFFFF stands for a centred hat. The override is read only when CfgGetJoystick gives 0.
void CamSetHatOverride(int hat) { s_hatOverride = hat; }
void CamSetRandom(int (*draw)()) { s_random = draw; }
void CamSetFreeLook(int on) { g_cam.freeLook = on != 0; }
void CamSetPadlock(int on) { g_cam.padlock = on != 0; }

int CamReadParams() {
  // If the file cannot be loaded, g_camParams keeps the values it had.
  qRdrNode* root = qRdrLoad("camparam.qrd");
  if (!root) return 0;
  struct Key {
    const char* name;
    float* value;
  };
  CameraParams& p = g_camParams;
  const Key keys[] = {{"dist", &p.dist}, {"dist_factor", &p.dist_factor}, {"dist_vary", &p.dist_vary},
                      {"dist_catch_up", &p.dist_catch_up}, {"dist_min", &p.dist_min}, {"dist_max", &p.dist_max},
                      {"back_dist_min", &p.back_dist_min}, {"back_dist_max", &p.back_dist_max},
                      {"pos_catch_up", &p.pos_catch_up}, {"height_factor", &p.height_factor},
                      {"look_catch_up", &p.look_catch_up}, {"death_interval", &p.death_interval},
                      {"death_z", &p.death_z}, {"death_x", &p.death_x}, {"death_alt", &p.death_alt},
                      {"death_min_alt", &p.death_min_alt}, {"crash_horiz", &p.crash_horiz}, {"crash_y", &p.crash_y},
                      {"crash_chord_y", &p.crash_chord_y}, {"crash_min_elev", &p.crash_min_elev},
                      {"flyby_watch_time", &p.flyby_watch_time}, {"flyby_switch_dist", &p.flyby_switch_dist}};
  for (const Key& k : keys) qRdrGetFloat(root, k.name, k.value);
  qRdrFree(root);
  return 1;
}

// Leaves the view type, the placed orientation and the reinit flag alone. A flybyDeadline of 0
// lets the next flyby restart pick its point without waiting.
int CamResetState() {
  g_cam.targetPitch = g_cam.targetYaw = g_cam.targetRoll = 0.0f;
  g_cam.pitch = g_cam.yaw = g_cam.roll = 0.0f;
  g_cam.zoomInput = g_cam.zoom = 0.0f;
  g_cam.padlock = false;
  g_cam.freeLook = true;
  g_cam.cloudState = 0;
  g_cam.flybyDeadline = 0.0f;
  g_cam.reviewIndex = -1;
  return 1;
}

int CamInit() {
  // A camera already bound by CamBindScene is kept; the configured one only fills the gap.
  if (!s_camera) s_camera = CfgGetCameraNode();
  return CamResetState();
}

int CamRelease() {
  s_camera = nullptr;
  s_world = nullptr;
  CamSetSun(nullptr);
  return 1;
}

// Keeps a share of the gap to the target, set by rate and frame time. With a share of 0.75, a
// value of 0 heading for 10 moves to 2.5.
void CamApproach(float* value, float target, float rate) {
  *value = target + qMathExpNeg(rate * qUtlGameDelta()) * (*value - target);
}

void CamSlerpToward(qQuat* q, const qQuat* target, float rate) {
  // The part of the remaining turn made this frame: rate 2 over 0.05 s gives a tenth. From 1
  // upward the target is taken whole, since a larger power would overshoot it.
  const float f = qUtlGameDelta() * rate;
  if (f >= 1.0f) {
    *q = *target;
    return;
  }
  qQuat d, p, r;
  qQuatMultiplyConj(target, q, &d);
  qQuatPow(&d, &p, f);
  qQuatMultiply(&p, q, &r);
  // Normalised each step, because rounding errors would otherwise build up in a quaternion that is
  // fed back every frame.
  qQuatNormalize(&r, q);
}

void CamSetViewType(int type) {
  if (type < 0 || type >= CAM_TYPES) return;
  const int old = g_cam.viewType;
  // The flag is only raised here, so a restart still pending from an earlier change is not lost.
  if (!kCamKeepState[old][type]) g_cam.reinit = true;
  g_cam.viewType = type;
  if (type == CAM_OUTSIDE || type == CAM_COCKPIT || type == CAM_HEADUP) {
    HudSetHeadUpLayers(1);
    HudPitchLadderControl(1, 0, nullptr, nullptr, nullptr);
    g_cam.lastFlightView = type;
  } else if (g_cam.padlock || g_cam.freeLook) {
    HudSetHeadUpLayers(1);
    HudPitchLadderControl(1, 0, nullptr, nullptr, nullptr);
  } else {
    HudPitchLadderControl(0, 0, nullptr, nullptr, nullptr);
  }
  // Choosing the current view again keeps the head look and zoom.
  if (type != old) {
    if (type == CAM_OUTSIDE) g_cam.zoomInput = g_cam.zoom = 0.0f;
    if (type == CAM_OUTSIDE || type == CAM_COCKPIT || type == CAM_HEADUP)
      g_cam.targetPitch = g_cam.targetYaw = g_cam.pitch = g_cam.yaw = 0.0f;
  }
  // Makes the next PlaceChase take its terrain lift at once instead of easing from the old view's
  // lift.
  g_cam.liftStarted = false;
}

int CamGetViewType() { return g_cam.viewType; }

void CamGetHeadLook(float* yaw, float* pitch) {
  if (yaw) *yaw = g_cam.yaw;
  if (pitch) *pitch = g_cam.pitch;
}

// --- Head look ------------------------------------------------------------

// Both shifts held with the look straight up or down switch the frame-rate
// line on or off, right or left the engine statistics.
static void DeveloperReadouts(int hat) {
  // Hat angles are hundredths of a degree, with half a degree of tolerance. Straight up lies on
  // the wrap from 36000 to 0, so it needs a test at both ends.
  if (hat > 35950 || hat < 50) HudShowStats(1);
  else if (hat > 17950 && hat < 18050) HudShowStats(0);
  else if (hat > 8950 && hat < 9050) HudShowDebugStats(1);
  else if (hat > 26950 && hat < 27050) HudShowDebugStats(0);
}

// Turns a hat angle or a key direction into head-look targets; SmoothHeadLook moves the real
// angles later. The hat wins over the keys. With free look, input turns the target at shiftRate
// radians per second and it stays where it was left; without it, the target is the direction held.
void CamHeadLookInput(int hat, float dx, float dy, int centre, int bothShifts, int shiftRate) {
  const float dt = qUtlGameDelta();
  float c = 0.0f, s = 0.0f;
  bool input = false;
  if (hat == 0xFFFF && (dx != 0.0f || dy != 0.0f)) {
    const float len = std::sqrt(dx * dx + dy * dy);
    // Unit length makes a diagonal turn as fast as a straight one. The matching hat angle may be
    // negative: dx 1, dy 0 gives about -9000, which becomes 27000 further down.
    c = dy / len;
    s = dx / len;
    hat = static_cast<int>(-100.0f * std::atan2(dx, dy) * 180.0f / kPi);
    input = true;
  } else if (hat != 0xFFFF) {
    const float a = -hat / 100.0f * kPi / 180.0f;
    c = std::cos(a);
    s = std::sin(a);
    input = true;
  }
  if (g_cam.freeLook) {
    if (!input) {
      if (centre) g_cam.targetPitch = g_cam.targetYaw = g_cam.zoomInput = 0.0f;
    } else {
      if (bothShifts) DeveloperReadouts(hat < 0 ? hat + 36000 : hat);
      const float rate = static_cast<float>(shiftRate);
      g_cam.targetPitch += c * rate * dt;
      g_cam.targetYaw = Wrap(g_cam.targetYaw + s * rate * dt);
    }
  } else {
    if (hat != 0xFFFF && hat < 0) hat += 36000;
    if (hat == 0xFFFF) {
      // Without free look, letting go brings the view back to straight ahead.
      g_cam.targetPitch = g_cam.targetYaw = 0.0f;
    } else {
      g_cam.targetYaw = -hat / 100.0f * kPi / 180.0f;
      const auto near = [hat](int centreValue) { return hat > centreValue - 10 && hat < centreValue + 10; };
      // Up looks straight overhead, the four diagonals look 45 degrees up, and the rest stay
      // level. So 4500 gives yaw -45 and pitch 45 degrees, and 18000 looks level behind.
      g_cam.targetPitch = hat < 10 ? kPi / 2 : near(4500) || near(13500) || near(22500) || near(31500) ? kPi / 4 : 0.0f;
    }
  }
}

static void SmoothHeadLook(float lowestPitch) {
  if (g_cam.freeLook) {
    if (g_cam.targetPitch > kPi / 2) g_cam.targetPitch = kPi / 2;
    if (g_cam.targetPitch < lowestPitch) g_cam.targetPitch = lowestPitch;
  }
  // Moves the target by a full turn when that is the shorter way round: from yaw 3.0 to -3.0 the
  // target becomes about 3.28, so the head turns 0.28 and not 6.
  if (g_cam.targetPitch - g_cam.pitch > kPi) g_cam.targetPitch -= 2 * kPi;
  if (g_cam.targetPitch - g_cam.pitch < -kPi) g_cam.targetPitch += 2 * kPi;
  if (g_cam.targetYaw - g_cam.yaw > kPi) g_cam.targetYaw -= 2 * kPi;
  if (g_cam.targetYaw - g_cam.yaw < -kPi) g_cam.targetYaw += 2 * kPi;
  CamApproach(&g_cam.pitch, g_cam.targetPitch, 3.0f);
  CamApproach(&g_cam.yaw, g_cam.targetYaw, 5.0f);
  g_cam.pitch = Wrap(g_cam.pitch);
  g_cam.yaw = Wrap(g_cam.yaw);
  // Close to straight ahead, within about 14 degrees of yaw and 11 down to 12 up in pitch, the
  // targets themselves drift to zero. Both must be inside the window, so a look to the side stays
  // put.
  if (g_cam.targetYaw > -0.2416610f && g_cam.targetYaw < 0.2416610f && g_cam.targetPitch > -0.1847996f &&
      g_cam.targetPitch < 0.2094395f) {
    CamApproach(&g_cam.targetYaw, 0.0f, 3.0f);
    CamApproach(&g_cam.targetPitch, 0.0f, 2.0f);
  }
}

static bool Down(int command) {
  const int s = qInCmdState(command);
  return (s & 3) != 0 && !(s & Q_IN_RELEASED);
}

// Reads the controls, then eases pitch, yaw and zoom. lowestPitch limits how far down free look
// may go: 0 in the cockpit, straight down for the outside view.
void CamUpdateHeadLook(float lowestPitch) {
  const int hat = CfgGetJoystick() ? qInJoyPOV(0) : s_hatOverride;
  float dx = 0.0f, dy = 0.0f;
  int centre = 0;
  if (hat == 0xFFFF) {
    static const float kDirs[9][2] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {0, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    // Commands 54 to 62 form a three by three pad with 58, its middle, as the centring key.
    // Directions add up, so opposite keys cancel.
    for (int c = 54; c <= 62; ++c)
      if (Down(c)) {
        if (c == 58) centre = 1;
        dx += kDirs[c - 54][0];
        dy += kDirs[c - 54][1];
      }
  }
  if (!g_cam.padlock) {
    const int l = qInKeyGet(42), r = qInKeyGet(54);
    const bool left = (l & 3) && !(l & Q_IN_RELEASED), right = (r & 3) && !(r & Q_IN_RELEASED);
    // Left shift slows the turn to 1 radian per second, right shift speeds it to 3, neither gives
    // 2; with both held, left decides.
    CamHeadLookInput(hat, dx, dy, centre, left && right, left ? 1 : right ? 3 : 2);
  } else {
    g_cam.targetPitch = g_cam.targetYaw = 0.0f;
    // Any direction input ends the padlock, but it steers the head only from the next call.
    if (hat != 0xFFFF || dx != 0.0f || dy != 0.0f) g_cam.padlock = false;
  }
  SmoothHeadLook(lowestPitch);
  if (Down(63)) g_cam.zoomInput -= 2.0f * qUtlGameDelta();
  if (Down(64)) g_cam.zoomInput += 2.0f * qUtlGameDelta();
  // At 2 per second the whole zoom range takes half a second; the clamp keeps a held key from
  // winding the input up beyond it.
  g_cam.zoomInput = g_cam.zoomInput < 0.0f ? 0.0f : g_cam.zoomInput > 1.0f ? 1.0f : g_cam.zoomInput;
  CamApproach(&g_cam.zoom, g_cam.zoomInput, 1.5f);
}

// --- Terrain clearance ------------------------------------------------------

float CamFreeHeight(const qVec3* p, float h) {
  dClsDIResult r;
  const qVec3 top{p->x, p->y + h, p->z};
  if (Segment(*p, top, &r)) return h;
  float lowest = p->y + h;
  for (int i = 0; i < r.count && i < DW_DI_MAX_HITS; ++i) lowest = std::fmin(lowest, r.hits[i].point.y);
  // The gap up to the lowest surface above p, or h when nothing is in the way.
  return lowest - p->y;
}

// How far p must rise to be b above the highest surface found between a above it and 1000 below.
// With p at 100, a of 5, b of 0.3 and ground at 102 it gives 2.3; it gives 0 when p is already
// clear or nothing is hit.
float CamClearUp(const qVec3* p, float a, float b) {
  dClsDIResult r;
  const qVec3 from{p->x, p->y + a, p->z}, to{p->x, p->y - 1000.0f, p->z};
  float y = p->y;
  if (!Segment(from, to, &r))
    for (int i = 0; i < r.count && i < DW_DI_MAX_HITS; ++i) y = std::fmax(y, r.hits[i].point.y + b);
  return y - p->y;
}

float CamTerrainLift(const qVec3* p) {
  const qVec3 below{p->x, p->y - 1.0f, p->z};
  const float h = CamFreeHeight(&below, 5.1f);
  // The free height is measured from 1 below p, so h - 1.1 starts the downward probe 0.1 under
  // whatever is overhead, which keeps the lift from being taken from a roof's top. In the open the
  // probe starts 4 above p.
  return h - 1.1f > 0.0f ? CamClearUp(p, h - 1.1f, 0.3f) : 0.0f;
}

static void RaiseToClear(qVec3* p, float a, float b) { p->y += CamClearUp(p, a, b); }

// --- Placement ------------------------------------------------------------

static qVec3 Centre(const CVehicle* v) {
  // For a dead vehicle the camera follows the model's node named piece1, if there is one, instead
  // of the vehicle's position.
  if (v->state == VEH_STATE_DEAD && v->modelNode)
    if (dwNode* piece = dwNodeFindInTree(v->modelNode, "piece1")) {
      qVec3 c;
      dwNodeGetWorldPosition(piece, &c);
      return c;
    }
  return v->position;
}

// Common placement of the following views. Position and look have their own eased orientations, so
// they can lag by different amounts. The offset is scaled by d, and the correction is applied
// after the easing, so a head turn or the front view's half turn does not lag with the vehicle.
static void PlaceChase(const CVehicle* v, float d, const qVec3& offset, const qQuat& posTarget, const qQuat& lookTarget,
                       const qQuat& correction, float lookRate, float posRate) {
  CamSlerpToward(&g_cam.posQ, &posTarget, posRate);
  const qVec3 off = Rotate(g_cam.posQ, offset);
  const qVec3 c = Centre(v);
  qVec3 p{c.x + d * off.x, c.y + d * off.y, c.z + d * off.z};
  const float lift = CamTerrainLift(&p);
  // The first frame of a view takes the full lift; later ones ease it, so broken ground does not
  // jolt the camera.
  if (!g_cam.liftStarted) {
    g_cam.lift = lift;
    g_cam.liftStarted = true;
  } else {
    CamApproach(&g_cam.lift, lift, 5.0f);
  }
  p.y += g_cam.lift;
  SetPosition(p);
  CamSlerpToward(&g_cam.lookQ, &lookTarget, lookRate);
  SetRotation(Mul(g_cam.lookQ, correction));
}

// The change in speed counts through f, which is -1 for the front view, so the same acceleration
// that lengthens the distance behind shortens it in front.
float CamChaseDistance(float s, float dv, float f, float minimum, float maximum) {
  const CameraParams& p = g_camParams;
  const float d = s * p.dist_factor + f * dv * p.dist_vary + p.dist;
  return d < minimum ? minimum : d > maximum ? maximum : d;
}

static qQuat SideTarget(const CVehicle* v) {
  const qMtx3x4& m = v->matrix;
  float th;
  // Heading comes from the level part of r2. When the vehicle points almost straight up or down
  // that part is too short to trust, so r1 supplies the heading.
  if (std::sqrt(m.r2.x * m.r2.x + m.r2.z * m.r2.z) > 0.1f) th = std::atan2(m.r2.x, m.r2.z);
  else if (m.r2.y < 0.0f) th = std::atan2(m.r1.x, m.r1.z);
  else th = std::atan2(-m.r1.x, -m.r1.z);
  const float diff = Wrap(g_cam.sideYaw - (g_cam.side ? -kPi / 2 : kPi / 2) - th);
  // Swaps sides when the heading turns by more than a quarter turn from the last view. If it jumps
  // from 0 to pi over the top of a loop, side flips and t becomes 2pi, the same direction, so the
  // camera stays where it was.
  if (std::fabs(diff) > 1.570796f) g_cam.side = !g_cam.side;
  const float t = g_cam.side ? th + kPi : th;
  const qVec3 w{0.25f * m.r2.x + std::cos(t), 0.25f * m.r2.y, 0.25f * m.r2.z - std::sin(t)};
  g_cam.sideYaw = std::atan2(w.x, w.z);
  qQuat q;
  qQuatFromYawPitch(&q, g_cam.sideYaw, std::atan2(-w.y, std::sqrt(w.x * w.x + w.z * w.z)));
  return q;
}

// The offset is in world axes and in units of the chase distance; a level vehicle gives 3 straight
// up. The small share of r1 leans the camera with the vehicle's bank.
static qQuat OverheadTarget(const CVehicle* v, qVec3* offset) {
  const qMtx3x4& m = v->matrix;
  const float yaw = std::atan2(m.r2.x, m.r2.z);
  *offset = qVec3{0.15f * m.r1.x, 0.15f * m.r1.y + 2.85f, 0.15f * m.r1.z};
  qQuat q;
  qQuatFromYawPitch(&q, yaw, kPi - std::atan2(-offset->y, std::sqrt(offset->x * offset->x + offset->z * offset->z)));
  return q;
}

// A point ahead of the vehicle, along its minus z, by the distance flown in death_interval plus
// death_z: 200 a second for 3 s plus 50 gives 650. Terrain clearance comes last, since the height
// limits alone could leave the point underground.
static qVec3 RingPoint(const CVehicle* v, float lx, float ly) {
  const CameraParams& p = g_camParams;
  qVec3 pt = qVecTransform(v->matrix, qVec3{lx, ly, -(Speed(v) * p.death_interval + p.death_z)});
  pt.y += p.death_alt;
  if (pt.y < p.death_min_alt) pt.y = p.death_min_alt;
  RaiseToClear(&pt, p.crash_chord_y, p.crash_min_elev);
  return pt;
}

// Sets the eased orientations straight to their goals, or picks a new fixed point, so that a view
// does not swing in from the last one. Types without a case just have the flag cleared.
static void Reinitialise(CVehicle* v) {
  const CameraParams& p = g_camParams;
  qVec3 off;
  switch (g_cam.viewType) {
    case CAM_OUTSIDE:
    case CAM_FRONT:
      g_cam.posQ = g_cam.lookQ = v->orientation;
      break;
    case CAM_OVERHEAD:
      g_cam.lookQ = OverheadTarget(v, &off);
      g_cam.posQ = qQuat{1, 0, 0, 0};
      break;
    case CAM_SIDE:
    case CAM_OPPOSITE:
      g_cam.side = false;
      g_cam.posQ = g_cam.lookQ = SideTarget(v);
      break;
    case CAM_CRASH: {
      const float yaw = qAngYawOfMatrix(&v->matrix);
      qVec3 pt{v->position.x + p.crash_horiz * std::sin(yaw), v->position.y + p.crash_y,
               v->position.z + p.crash_horiz * std::cos(yaw)};
      RaiseToClear(&pt, p.crash_chord_y, p.crash_min_elev);
      g_cam.fixedPoint = pt;
      g_cam.posQ = g_cam.lookQ = v->orientation;
      break;
    }
    case CAM_DEATH: {
      const float a = Random01() * 2 * kPi;
      g_cam.fixedPoint = RingPoint(v, p.death_x * std::cos(a), p.death_x * std::sin(a));
      break;
    }
    case CAM_TURNTABLE:
      g_cam.turntable = g_cam.turntableTarget = 0.0f;
      break;
    case CAM_FLYBY: {
      const float c = Random01() * 2 * kPi - kPi;
      // Squeezes the full circle to 150 degrees each way, then moves it 15 degrees outward. The
      // angle ends between 15 and 165 degrees on either side, so the point is never directly above
      // or below the vehicle's path.
      const float a = c * 0.8333333f + (c >= 0.0f ? 0.2617994f : -0.2617994f);
      g_cam.fixedPoint = RingPoint(v, p.death_x * std::sin(a), p.death_x * std::cos(a));
      g_cam.flybyDeadline = HudSim().time + p.flyby_watch_time;
      break;
    }
    default:
      break;
  }
  g_cam.reinit = false;
}

static void PlaceCockpit(CVehicle* v) {
  SetPosition(qVecTransform(v->matrix, s_cockpit));
  CamUpdateHeadLook(0.0f);
  qEuler e;
  qAngFromMatrix(&v->matrix, &e);
  qQuat qv;
  qQuatFromEuler(&qv, e.yaw, e.pitch, e.roll);
  // Both axes are the vehicle's own, and pitch is applied before yaw, so the head turns about the
  // vehicle's r1 axis even in a bank.
  const qQuat qp = AxisAngle(v->matrix.r0, g_cam.pitch);
  const qQuat qy = AxisAngle(v->matrix.r1, g_cam.yaw);
  qQuat q = Mul(qy, Mul(qp, qv));
  // The eye looks a little down over the nose, except on the dashboard.
  if (HudGetViewId() != 2) q = Mul(AxisAngle(v->matrix.r0, -0.08203f), q);
  SetRotation(q);
}

void CamPlace(CVehicle* v) {
  if (!v) return;
  const CameraParams& p = g_camParams;
  const int type = g_cam.viewType;
  const bool fixed = type == CAM_COCKPIT || type == CAM_HEADUP || type == CAM_TURNTABLE;
  // The cockpit, head-up and turntable views skip the restart and leave the flag pending. A flyby
  // also waits for its deadline, so leaving and returning within the watch time finds the same
  // point.
  if (g_cam.reinit && !fixed && (type != CAM_FLYBY || HudSim().time >= g_cam.flybyDeadline)) Reinitialise(v);
  const float s = Speed(v);
  const qQuat identity{1, 0, 0, 0};
  switch (type) {
    case CAM_OUTSIDE:
    case CAM_FRONT: {
      // Taken before the smoothing step, so dv is how far the speed has run ahead of its average;
      // it fades to 0 in steady flight.
      const float dv = s - g_cam.smoothedSpeed;
      CamApproach(&g_cam.smoothedSpeed, s, p.dist_catch_up);
      if (type == CAM_FRONT) {
        const float d = CamChaseDistance(s, dv, -1.0f, p.back_dist_min, p.back_dist_max);
        PlaceChase(v, d, qVec3{0, 0, -1}, v->orientation, v->orientation, qQuat{0, 0, 1, 0}, p.look_catch_up,
                   p.pos_catch_up);
        break;
      }
      const bool padlock = g_cam.padlock, free = g_cam.freeLook;
      // The outside view orbits by free look whatever the player's settings, which are put back
      // afterwards. This also undoes the padlock release that input would cause.
      g_cam.padlock = false;
      g_cam.freeLook = true;
      CamUpdateHeadLook(-kPi / 2);
      g_cam.padlock = padlock;
      g_cam.freeLook = free;
      const qQuat q = Mul(AxisAngle(qVec3{0, 1, 0}, -g_cam.yaw), AxisAngle(qVec3{1, 0, 0}, -0.005f - g_cam.pitch));
      const qVec3 off = Rotate(q, qVec3{0, 0.139993f * q.w * q.w, 1.0145f});
      // Close to 1 behind the vehicle and -1 in front. It blends the two sets of limits: with
      // dist_min 10 and back_dist_min 20, lo is 10 behind, 15 abeam and 20 in front.
      const float f = off.z * 0.988936f;
      const float lo = (p.dist_min + p.back_dist_min) / 2 + (p.dist_min - p.back_dist_min) / 2 * f;
      const float hi = (p.dist_max + p.back_dist_max) / 2 + (p.dist_max - p.back_dist_max) / 2 * f;
      // Speeds up the easing as the camera moves off the tail: about 1.3 directly behind and about
      // 3 abeam.
      const float k = 1.0f + 1.977872f * std::sqrt(off.x * off.x + off.y * off.y);
      // Zoom is added after the clamp, so it can push the camera up to 10 beyond the maximum.
      const float d = CamChaseDistance(s, dv, f, lo, hi) + 10.0f * g_cam.zoom;
      PlaceChase(v, d, off, v->orientation, v->orientation, q, k * p.look_catch_up, k * p.pos_catch_up);
      break;
    }
    case CAM_OVERHEAD: {
      CamApproach(&g_cam.smoothedSpeed, s, p.dist_catch_up);
      qVec3 off;
      const qQuat look = OverheadTarget(v, &off);
      PlaceChase(v, s * p.dist_factor + p.dist, off, identity, look, identity, p.look_catch_up, p.pos_catch_up);
      break;
    }
    case CAM_SIDE:
    case CAM_OPPOSITE: {
      CamApproach(&g_cam.smoothedSpeed, s, p.dist_catch_up);
      const qQuat q = SideTarget(v);
      PlaceChase(v, s * p.dist_factor + p.dist, qVec3{0, 0, type == CAM_SIDE ? 2.0f : -2.0f}, q, q,
                 type == CAM_SIDE ? identity : qQuat{0, 0, 1, 0}, p.look_catch_up, p.pos_catch_up);
      break;
    }
    case CAM_CRASH: {
      SetPosition(g_cam.fixedPoint);
      qVec3 dir{v->position.x - g_cam.fixedPoint.x, v->position.y - g_cam.fixedPoint.y,
                v->position.z - g_cam.fixedPoint.z};
      const float len = qVecLength(dir);
      // With the vehicle on the fixed point there is no direction to normalise, and the guard
      // avoids a division by zero.
      if (len > 1e-6f) dir = qVec3{dir.x / len, dir.y / len, dir.z / len};
      const qVec3 ahead{0, 0, -1};
      qQuat q, n;
      qQuatFromTwoVecs(&ahead, &dir, &q);
      qQuatNormalize(&q, &n);
      SetRotation(n);
      break;
    }
    case CAM_DEATH:
      LookAt(g_cam.fixedPoint, Centre(v));
      break;
    case CAM_COCKPIT:
    case CAM_HEADUP:
      PlaceCockpit(v);
      break;
    case CAM_TURNTABLE: {
      CamApproach(&g_cam.turntable, g_cam.turntableTarget, 3.0f);
      const float a = g_cam.turntable;
      // Circles at 2.2 from the vehicle in its own axes, starting at its minus z side; the aim is
      // raised by 2.2 times the sine of 5 degrees, about 0.19.
      const qVec3 pt = qVecTransform(v->matrix, qVec3{2.2f * std::sin(a), -0.1f, -2.2f * std::cos(a)});
      LookAt(pt, qVec3{v->matrix.t.x, v->matrix.t.y + 2.2f * std::sin(0.0872664625997f), v->matrix.t.z});
      break;
    }
    case CAM_FLYBY: {
      LookAt(g_cam.fixedPoint, v->position);
      const qVec3 d{v->position.x - g_cam.fixedPoint.x, v->position.y - g_cam.fixedPoint.y,
                    v->position.z - g_cam.fixedPoint.z};
      // A new point needs both the watch time over and the vehicle far enough away. The flag acts
      // on the next CamPlace, so this frame still uses the old point.
      if (HudSim().time >= g_cam.flybyDeadline && qVecDot(d, d) > p.flyby_switch_dist * p.flyby_switch_dist)
        g_cam.reinit = true;
      break;
    }
    default:
      break;
  }
}

void CamFollowPlayer() { HudVehicles().setCurrent(HudSim().player); }

void CamClearFollowed() { HudSim().viewed = nullptr; }

void CamSnapToVehicle(CVehicle* v) {
  if (!v) return;
  // Starting the average at the current speed makes dv 0, so the chase distance does not jump.
  // Calling Reinitialise directly also skips the flyby deadline that CamPlace respects.
  g_cam.smoothedSpeed = Speed(v);
  g_cam.reinit = true;
  Reinitialise(v);
  CamSetInsetMode(CamGetDefaultInsetMode());
  CamPlace(v);
}

void CamUpdatePrecipitation() {
  CWeather& w = Weather();
  if (!w.IsOn()) return;
  const qVec3 p = g_cam.position;
  // Inside or above the cloud, precipitation stops at four fifths of its depth: from 1000 to 2000,
  // it is hidden above 1800.
  bool visible = !(w.m_cloudCover && p.y > w.m_bottom && p.y > w.m_bottom + 0.8f * (w.m_top - w.m_bottom));
  if (visible) {
    dClsDIResult r;
    dClsDISetFirstHitOnly(1);
    dClsDISetExcludeFlags(0x40000);
    visible = Segment(p, qVec3{p.x, p.y + 50.0f, p.z}, &r) != 0;
    // The setting lasts beyond the query, and CamFreeHeight and CamClearUp need all hits to find
    // the lowest or highest.
    dClsDISetFirstHitOnly(0);
  }
  CQ2DParticles* e = w.m_particles;
  // Being equal to IsHidden means the state is out of date, so SetVisible is called only on a
  // change.
  if (visible == e->IsHidden()) e->SetVisible(visible);
  if (visible) e->m_camera = s_camera;
}

// Placement comes first because the precipitation test reads the new camera position. v must point
// to a vehicle: CamPlace accepts null, the HUD steps after it do not.
void CamUpdate(CVehicle* v) {
  CamPlace(v);
  CamUpdatePrecipitation();
  CamInsetTick();
  // The HUD follows the viewed aircraft.
  HudPitchLadderControl(2, 0, &v->matrix, nullptr, nullptr);
  HudSetFlightPath(&v->velocity);
  // Adding 720 keeps the value positive for fmod, which would keep a minus sign: -180 degrees
  // becomes 630, then 270.
  HudSetHeading(std::fmod(HudHeadingOfMatrix(&v->matrix) * 180.0f / kPi + 90.0f + 720.0f, 360.0f));
}

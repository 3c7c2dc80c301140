// Camera nodes: the record, the world and window they use, their local
// transform, the view (clipping, zoom, field of view, level of detail, zone
// set) and the renders. A parented camera is queued when it moves; a
// parentless one is rebuilt by every render.
#include <cmath>
#include <cstring>

#include "cls_private.h"
#include "qModel.h"
#include "qModelDI.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// The two full renders call this with the frame's time step when withOverlay is set, and ignore
// its result. Null means there is no overlay step.
int (*s_overlayUpdate)(float) = nullptr;
// A bare pointer set by dwCameraSetForeground. The renders read its flags every frame, so it has
// to be set back to null before the node's pool slot is given up.
dwNode* s_foreground = nullptr;
const qVec3 kUnitScale{1.0f, 1.0f, 1.0f};

// On failure the result is null and *result holds the code for a null node, a wrong class or a
// missing record. The setters and getters below pass that code straight back to their caller.
dwCamera* Record(const dwNode* node, int* result) {
  return static_cast<dwCamera*>(dclsClassData(node, DW_CLASS_CAMERA, result));
}

// A parented camera is queued; a parentless one is rebuilt by its render, but
// the cached world matrices of whatever hangs below it are stale either way.
void Moved(dwNode* camera) {
  if (camera->parentCount > 0) {
    // dwCameraSetDirty marks the children's subtrees as well, so the loop below must not run a
    // second time for a parented camera.
    dwCameraSetDirty(camera);
    return;
  }
  for (int i = 0; i < camera->childCount; ++i) dclsNodeMarkSubtreeDirty(camera->children[i]);
}
}  // namespace

// The record comes zeroed, so world, window, clip distances and base field of view stay unset
// until their setters run. RenderParts refuses the camera until it has both a world and a window.
dwNode* dwCameraNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_CAMERA, sizeof(dwCamera));
  if (!node) return nullptr;
  auto* c = static_cast<dwCamera*>(node->classData);
  // DeriveFov divides by the zoom, so the zeroed record would not do here: 1 leaves the base angle
  // as it is.
  c->zoom[0] = c->zoom[1] = 1.0f;
  // The change flags start set so that the first dclsCameraFrame computes the far corners and the
  // axes instead of using zeroed ones.
  c->clipChanged = 1;
  c->axesStale = 1;
  c->rotationChanged = 1;
  // The first byte of a zone set counts the zones that follow it, so a new camera starts with an
  // empty set.
  c->zoneSet[0] = 0;
  c->zoneSet[1] = c->zoneSet[2] = c->zoneSet[3] = 255;
  // The matrix an update would build from zero angles and position, so that a
  // parented camera's box corners are right before it first moves.
  c->localMatrix.r0 = {1.0f, 0.0f, 0.0f};
  c->localMatrix.r1 = {0.0f, 1.0f, 0.0f};
  c->localMatrix.r2 = {0.0f, 0.0f, 1.0f};
  // The length of this list tells the renders whether more than one camera exists, and the clear
  // polygons are skipped when there is just one.
  dclsListAddNode(DW_LIST_CAMERA, node);
  return node;
}

// The node is refused while it still has parents, children or a model, so detach it first.
int dwCameraDelete(dwNode* camera) { return dwNodeDelete(camera); }

int dwCameraAddChild(dwNode* camera, dwNode* child) {
  if (!camera || !child) return DW_NULL;
  return dclsNodeLinkChild(camera, child);
}

int dwCameraDeleteChild(dwNode* camera, dwNode* child) {
  if (!camera || !child) return DW_NULL;
  return dclsNodeUnlinkChild(camera, child);
}

int dwCameraSetActive(dwNode* camera, int on) { return dwNodeSetActive(camera, on); }

int dwCameraSetWorld(dwNode* camera, dwNode* world) {
  if (!camera || !world || !camera->classData || !world->classData) return DW_NULL;
  if (camera->classType != DW_CLASS_CAMERA || world->classType != DW_CLASS_WORLD) return DW_WRONG_CLASS;
  // This is a plain reference and no parent/child link. Lights, sounds and ground queries of a
  // render all go to this world.
  static_cast<dwCamera*>(camera->classData)->world = world;
  return DW_OK;
}

dwNode* dwCameraGetWorld(const dwNode* camera) {
  if (!camera || camera->classType != DW_CLASS_CAMERA || !camera->classData) return nullptr;
  return static_cast<const dwCamera*>(camera->classData)->world;
}

// The window's class is not checked here but by RenderParts at each render. Null is accepted and
// makes later renders return DW_NULL.
int dwCameraSetWindow(dwNode* camera, dwNode* window) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->window = window;
  return DW_OK;
}

int dwCameraSetRotate(dwNode* camera, float pitch, float yaw, float roll) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->rotate = qEuler{pitch, yaw, roll};
  c->rotationChanged = 1;
  // Leaving matrix mode makes the angles and translate the source of the local matrix again. A
  // position that was set in matrix mode lives in localMatrix.t and is not copied over.
  c->flags &= ~dwCameraFlag::matrix_mode;
  Moved(camera);
  return DW_OK;
}

// The angles are added axis by axis and not wrapped, so repeated calls can carry them past a full
// turn.
int dwCameraRotateBy(dwNode* camera, float pitch, float yaw, float roll) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->rotate.pitch += pitch;
  c->rotate.yaw += yaw;
  c->rotate.roll += roll;
  c->rotationChanged = 1;
  Moved(camera);
  return DW_OK;
}

int dwCameraGetRotate(const dwNode* camera, float* pitch, float* yaw, float* roll) {
  int r;
  const dwCamera* c = Record(camera, &r);
  if (!c) return r;
  if (pitch) *pitch = c->rotate.pitch;
  if (yaw) *yaw = c->rotate.yaw;
  if (roll) *roll = c->rotate.roll;
  return DW_OK;
}

namespace {
// In matrix mode dclsCameraUpdate does not rebuild the matrix, so the position has to be written
// into it directly. Otherwise translate is the source, and whatever stands in the matrix is
// overwritten by the next update.
qVec3* Position(dwCamera* c) {
  return (c->flags & dwCameraFlag::matrix_mode) ? &c->localMatrix.t : &c->translate;
}
}  // namespace

int dwCameraSetTranslate(dwNode* camera, float x, float y, float z) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  *Position(c) = qVec3{x, y, z};
  Moved(camera);
  return DW_OK;
}

// The offset is added component by component and is not turned by the camera's rotation. A move
// along the view has to be worked out by the caller.
int dwCameraTranslateBy(dwNode* camera, float x, float y, float z) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  qVec3* p = Position(c);
  *p = qVec3{p->x + x, p->y + y, p->z + z};
  Moved(camera);
  return DW_OK;
}

// This reads the stored position, so a value just set comes back even before the queued update has
// run. Each output pointer may be null.
int dwCameraGetTranslate(const dwNode* camera, float* x, float* y, float* z) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  const qVec3* p = Position(c);
  if (x) *x = p->x;
  if (y) *y = p->y;
  if (z) *z = p->z;
  return DW_OK;
}

int dwCameraSetDirty(dwNode* camera) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  // Two marks are needed: this one in the record lets dclsCameraUpdate past its first test, while
  // dclsNodeQueue puts the node on the update list.
  c->flags |= dwCameraFlag::transform_dirty;
  dclsNodeQueue(camera);
  for (int i = 0; i < camera->childCount; ++i) dclsNodeMarkSubtreeDirty(camera->children[i]);
  return DW_OK;
}

int dclsCameraUpdate(dwNode* node, dwCamera* camera, int* boxWork) {
  // A camera that was queued for some other reason leaves here with *boxWork untouched. One whose
  // transform was dirty sets it to 0 below.
  if (!(camera->flags & dwCameraFlag::transform_dirty)) return DW_OK;
  if (!(camera->flags & dwCameraFlag::matrix_mode)) {
    qVec3 translate = camera->translate;
    // Pushing localMatrix makes it the top of the matrix stack, so the identity and the Euler
    // transform are written straight into the record and the pop needs no copy.
    qMtxPush(&camera->localMatrix);
    qMtxIdentity();
    qMtxTransformEuler(&camera->rotate, &translate, &kUnitScale);
    qMtxPop();
  }
  // The box is updated after the matrix so that it is worked out from the new transform.
  dclsNodeUpdateBox(node);
  camera->flags &= ~dwCameraFlag::transform_dirty;
  *boxWork = 0;
  return DW_OK;
}

// ---------------------------------------------------------------------------
// The view.

namespace {
// The multiplier moves by one step per render, so going from 1.0 down to 0.6 takes eight renders.
constexpr float kLODStep = 0.05f;
constexpr float kLODMin = 0.6f;
constexpr float kLODMax = 1.0f;
// Seconds per frame, the same as 25 frames a second. It also stands in when a rate of zero is
// asked for.
constexpr float kDefaultFrameTime = 0.04f;

// One state serves all cameras. With two cameras rendered in a frame the multiplier steps twice in
// that frame.
struct DynamicLOD {
  int on = 0;
  float target = kDefaultFrameTime;
  float multiplier = 1.0f;
};
DynamicLOD s_dynamicLOD;

// The zones of the latest full render, copied by ChooseZones. While the surface filter mode is 0
// the old contents stay.
uint8_t s_renderZoneSet[4] = {0, DMOD_SURFACE_NONE, DMOD_SURFACE_NONE, DMOD_SURFACE_NONE};
// Shared by every listener camera and starting at the origin, so switching listeners looks like
// one large move. UpdateListener drops such a move when it is too fast.
qVec3 s_lastListener{0.0f, 0.0f, 0.0f};
// BeginRender sets this pair and no render clears it, so between renders it still names the last
// camera drawn.
dwNode* s_renderNode = nullptr;
dwCamera* s_renderCamera = nullptr;

// Field of view per axis from the base and the zoom, with the half angles and
// their inverse tangents. A clamped angle stays within the limit even for a
// zero zoom.
void DeriveFov(dwCamera* c, bool clamp) {
  for (int i = 0; i < 2; ++i) {
    float fov = c->baseFov[i] / c->zoom[i];
    // The test is negated on purpose: a zero zoom gives infinity, or NaN when the base is zero
    // too, and both fail the comparison and become the limit.
    if (clamp && !(fov <= DW_CAMERA_MAX_ZOOMED_FOV)) fov = DW_CAMERA_MAX_ZOOMED_FOV;
    c->fov[i] = fov;
    c->halfFov[i] = fov * 0.5f;
    c->inverseTangents[i] = 1.0f / std::tan(c->halfFov[i]);
  }
  c->axesStale = 1;
  c->clipChanged = 1;
}

void UpdateListener(dwCamera* c) {
  const float dt = qUtlGameDelta();
  qVec3 velocity{0.0f, 0.0f, 0.0f};
  // With no time passed there is no speed to measure, and the division must not happen. The
  // listener then counts as standing still.
  if (dt != 0.0f) {
    velocity = qVec3{(c->worldPosition.x - s_lastListener.x) / dt, (c->worldPosition.y - s_lastListener.y) / dt,
                     (c->worldPosition.z - s_lastListener.z) / dt};
    const float speed = qVecLength(velocity);
    // A speed at or above that of sound is taken as a jump and not as motion. If sound travels at
    // 340, a move of 10 units in 0.02 seconds gives 500 and is reported as zero velocity.
    if (!(speed < qSndGetSpeedOfSound())) velocity = qVec3{0.0f, 0.0f, 0.0f};
  }
  // Stored even when the velocity was dropped, so that the next frame measures from the new place.
  s_lastListener = c->worldPosition;
  qSndSetListener(&c->worldMatrix, &velocity);
}

// The corners are in camera space, looking along minus z. With both angles at 90 degrees and a far
// clip of 100, d is 100 and e is -100, so the first corner is (100, -100, -100) and the last
// (-100, 100, -100).
void FarCorners(dwCamera* c) {
  c->clipChanged = 0;
  c->footprintOrigin = qVec3{0.0f, 0.0f, 0.0f};
  const float d = std::tan(c->fov[0] * 0.5f) * c->farClip;
  const float e = -std::tan(c->fov[1] * 0.5f) * c->farClip;
  c->farCorners[0] = qVec3{d, e, -c->farClip};
  c->farCorners[1] = qVec3{-d, e, -c->farClip};
  c->farCorners[2] = qVec3{d, -e, -c->farClip};
  c->farCorners[3] = qVec3{-d, -e, -c->farClip};
}
}  // namespace

// Overwrites the top of the matrix stack, so callers push a scratch matrix first. From the chain
// of parents it derives the world matrix, position, angles and view vector, then the clip planes
// and the near and far points. The offset, if given, shifts the eye along world axes for this
// frame.
void dclsCameraFrame(dwNode* node, dwCamera* c, const qVec3* offset) {
  qMtxIdentity();
  dwNodeBuildNodeToAncestorMatrix(node, Q_MTX_MULTIPLY_FULL);
  qMtx3x4* top = qMtxTop();
  if (offset) top->t = qVec3{top->t.x + offset->x, top->t.y + offset->y, top->t.z + offset->z};
  c->worldPosition = top->t;
  // The camera looks along its own minus z, so the view vector is the negated third row.
  c->viewVector = qVec3{-top->r2.x, -top->r2.y, -top->r2.z};
  c->worldMatrix = *top;
  qAngFromMatrix(&c->worldMatrix, &c->worldAngles);
  qMtxIdentity();
  qMtxSetCamera(&c->worldMatrix);
  // A frame built with an offset must not move the listener, since the shift would count as
  // velocity.
  if ((c->flags & dwCameraFlag::sound_listener) && !offset) UpdateListener(c);
  // The axes depend on the field of view alone and are redone when it changes. The planes also
  // follow the camera's place and rotation and are rebuilt every time.
  if (c->axesStale) {
    c->axesStale = 0;
    dModCameraAxes(c);
  }
  dModCameraPlanes(c);
  c->rotationChanged = 0;
  // The far corners are in camera space, so moving the camera does not outdate them. New clip
  // distances or angles do.
  if (c->clipChanged) FarCorners(c);
  qVecAddScaled(&c->worldPosition, &c->viewVector, c->nearClip, &c->nearPoint);
  qVecAddScaled(&c->worldPosition, &c->viewVector, c->farClip, &c->farPoint);
}

dwNode* dclsRenderCameraNode() { return s_renderNode; }
dwCamera* dclsRenderCamera() { return s_renderCamera; }

// Switching one camera on does not switch the others off. Where several carry the flag, the last
// frame built sets the listener.
int dwCameraSetSoundListener(dwNode* camera, int on) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  if (on)
    c->flags |= dwCameraFlag::sound_listener;
  else
    c->flags &= ~dwCameraFlag::sound_listener;
  return DW_OK;
}

int dwCameraSetNearFarClip(dwNode* camera, float nearClip, float farClip) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->nearClip = nearClip;
  c->farClip = farClip;
  // The far corners scale with the far distance. The near and far points need no flag, as every
  // frame recomputes them.
  c->clipChanged = 1;
  return DW_OK;
}

int dwCameraGetNearFarClip(const dwNode* camera, float* nearClip, float* farClip) {
  int r;
  const dwCamera* c = Record(camera, &r);
  if (!c) return r;
  if (nearClip) *nearClip = c->nearClip;
  if (farClip) *farClip = c->farClip;
  return DW_OK;
}

namespace {
// Zoom and base field of view are the two inputs of the derived angles, one
// value per axis; only a zoomed angle is held to the limit.
int SetFovInput(dwNode* camera, float (dwCamera::*input)[2], float x, float y, bool clamp) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  (c->*input)[0] = x;
  (c->*input)[1] = y;
  // Either input changes the quotient, so the angles are derived anew from the new value and the
  // other input as it stands.
  DeriveFov(c, clamp);
  return DW_OK;
}

int GetFovInput(const dwNode* camera, float (dwCamera::*input)[2], float* x, float* y) {
  int r;
  const dwCamera* c = Record(camera, &r);
  if (!c) return r;
  if (x) *x = (c->*input)[0];
  if (y) *y = (c->*input)[1];
  return DW_OK;
}
}  // namespace

// A zoom below 1 widens the view: a base of 1.0 with zoom 0.5 asks for 2.0, which is then held to
// the limit.
int dwCameraSetZoom(dwNode* camera, float zx, float zy) { return SetFovInput(camera, &dwCamera::zoom, zx, zy, true); }

int dwCameraGetZoom(const dwNode* camera, float* zx, float* zy) {
  return GetFovInput(camera, &dwCamera::zoom, zx, zy);
}

// The current zoom still applies, so a base of 1.0 with zoom 2 gives an effective 0.5. The getter
// returns the base and not that result.
int dwCameraSetFOV(dwNode* camera, float horizontal, float vertical) {
  return SetFovInput(camera, &dwCamera::baseFov, horizontal, vertical, false);
}

int dwCameraGetFOV(const dwNode* camera, float* horizontal, float* vertical) {
  return GetFovInput(camera, &dwCamera::baseFov, horizontal, vertical);
}

// The inverse square is kept next to the multiplier: 0.5 stores 4. While dynamic level of detail
// is on, each render replaces both values.
int dwCameraSetLODMultiplier(dwNode* camera, float multiplier) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->lodMultiplier = multiplier;
  c->inverseLodSquare = 1.0f / (multiplier * multiplier);
  return DW_OK;
}

int dwCameraGetLODMultiplier(const dwNode* camera, float* multiplier) {
  int r;
  const dwCamera* c = Record(camera, &r);
  if (!c) return r;
  if (multiplier) *multiplier = c->lodMultiplier;
  return DW_OK;
}

// Each render moves this node to the camera's position on all three axes. The XZ variant below
// keeps the node's own height.
int dwCameraSetHorizon(dwNode* camera, dwNode* node) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->horizon = node;
  return DW_OK;
}

int dwCameraSetHorizonXZ(dwNode* camera, dwNode* node) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  c->horizonXZ = node;
  return DW_OK;
}

int dwCameraSetZoneSet(dwNode* camera, const uint8_t set[4]) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  // A set is a count of 1 to 3 followed by that many zones, such as {2, 5, 9, x}. Anything else is
  // ignored with DW_OK, and the previous set stays in force.
  if (!set || set[0] == 0 || set[0] > 3) return DW_OK;
  for (int i = 0; i < set[0]; ++i) {
    if (set[1 + i] == DMOD_SURFACE_NONE) return DW_OK;
  }
  // ChooseZones now takes this set in filter mode 1 instead of looking up the ground below the
  // camera.
  c->zoneSetOn = 1;
  std::memcpy(c->zoneSet, set, sizeof c->zoneSet);
  return DW_OK;
}

// Refreshes the derived data without drawing. For a listener camera this counts as a listener
// update too.
int dwCameraUpdate(dwNode* camera) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  qMtx3x4 scratch;
  qMtxPush(&scratch);
  dclsCameraFrame(camera, c, nullptr);
  qMtxPop();
  return DW_OK;
}

void dwCameraSetDynamicLOD(int on, float framesPerSecond) {
  s_dynamicLOD.on = on;
  // 30 frames a second gives a target of about 0.033 seconds. Switching off leaves the cameras at
  // the multiplier they last received.
  s_dynamicLOD.target = framesPerSecond != 0.0f ? 1.0f / framesPerSecond : kDefaultFrameTime;
}

void dwCameraSetObjectHSETest(int on) { dclsRenderSetOcclusion(on); }

const uint8_t* dwGetRenderZoneSet() { return s_renderZoneSet; }

// ---------------------------------------------------------------------------
// Renders.

namespace {
// The camera with its world and window, or the node API's failure result.
int RenderParts(dwNode* camera, dwCamera** c, dwWorld** world, dwWindow** window) {
  int r;
  *c = Record(camera, &r);
  if (!*c) return r;
  // A camera that is not set up yet is turned away here, before dclsClassData would trace a null
  // node.
  if (!(*c)->world || !(*c)->window) return DW_NULL;
  *world = static_cast<dwWorld*>(dclsClassData((*c)->world, DW_CLASS_WORLD, &r));
  if (!*world) return r;
  *window = static_cast<dwWindow*>(dclsClassData((*c)->window, DW_CLASS_WINDOW, &r));
  if (!*window) return r;
  return DW_OK;
}

void StepDynamicLOD(dwNode* camera) {
  if (!s_dynamicLOD.on) return;
  // With a target of 0.04, a frame of 0.05 seconds lowers the multiplier from 1.0 to 0.95. A frame
  // on or under the target raises it again, up to 1.0.
  float m = s_dynamicLOD.multiplier + (qUtlGameDelta() > s_dynamicLOD.target ? -kLODStep : kLODStep);
  if (m > kLODMax) m = kLODMax;
  if (m < kLODMin) m = kLODMin;
  s_dynamicLOD.multiplier = m;
  dwCameraSetLODMultiplier(camera, m);
}

// Horizon nodes follow the camera; only the update queue is drained for them,
// so that timed nodes still step once a frame.
void dclsUpdateHorizons(const dwCamera* c) {
  const qVec3& p = c->worldPosition;
  if (c->horizon) dwObject3DTranslate(c->horizon, p.x, p.y, p.z);
  if (c->horizonXZ) {
    float x, y, z;
    if (dwObject3DGetTranslate(c->horizonXZ, &x, &y, &z) == DW_OK) dwObject3DTranslate(c->horizonXZ, p.x, y, p.z);
  }
  if (c->horizon || c->horizonXZ) dwNodeUpdateQueued();
}

// Steps 1 to 7 of every render: the camera's frame, lights and viewport.
void BeginRender(dwNode* camera, dwCamera* c, qMtx3x4* scratch, bool software) {
  // The scratch matrix stays pushed on return, so each render has to pop it once its drawing
  // through the stack is done. RenderParts must have succeeded before.
  qMtxPush(scratch);
  s_renderNode = camera;
  s_renderCamera = c;
  StepDynamicLOD(camera);
  dclsWorldBuildLights(c->world);
  dclsCameraFrame(camera, c, nullptr);
  // This has to follow dclsCameraFrame, which computes the world position the horizon nodes are
  // moved to.
  dclsUpdateHorizons(c);
  dModSetCamera(c);
  dclsWorldUpdateLights(c->world);
  dclsWorldUpdateSounds(c->world);
  dclsRenderBegin(software ? 1 : 0);
}

uint32_t ClosedPolygons(const dwWindow* w) { return w->clearPolygonWord & ~DW_CLEAR_POLYGON_ON; }

void ClearPolygons(const dwWindow* w) {
  if (dwListCount(DW_LIST_CAMERA) <= 1) return;
  // The reset comes before the window's switch is tested, so that polygons left by another camera
  // do not cut into this one.
  qRndrClearPolygonsReset();
  if (!(w->clearPolygonWord & DW_CLEAR_POLYGON_ON)) return;
  const uint32_t closed = ClosedPolygons(w);
  for (uint32_t i = 0; i < closed && i < DW_CLEAR_POLYGONS; ++i) {
    const dwClearPolygon& p = w->clearPolygons[i];
    uint32_t count = p.countWord & ~DW_CLEAR_POLYGON_ON;
    if (count > DW_CLEAR_POLYGON_VERTICES) count = DW_CLEAR_POLYGON_VERTICES;
    qRndrClearPolygonAdd(static_cast<int>(count), &p.vertices[0].x);
  }
}

// The zone set that filters the frame: the camera's own, or the zone of the
// ground under it.
void ChooseZones(dwCamera* c) {
  const int mode = dModGetSurfaceFilterMode();
  // With filtering off nothing is chosen, and the camera's set stays as it was.
  if (mode == 0) return;
  if (c->zoneSetOn && mode == 1) {
    dModSetSurfaceFilter(c->zoneSet);
  } else {
    dClsDIResult ground;
    // The filter is off during the ground query so that the zones in force cannot hide the ground
    // being looked for. The mode is put back at once.
    dModSetSurfaceFilterMode(0);
    dClsDIGroundHeight(c->world, &c->worldPosition, &ground);
    dModSetSurfaceFilterMode(mode);
    if (ground.count == 0) {
      dModSurfaceFilterReset(c->zoneSet);
      // The low byte is the zone count. Ground without zones leaves both the camera's set and the
      // current filter alone.
      dModSetSurfaceFilter(c->zoneSet);
    } else if (ground.hits[0].surface & 0xFFu) {
      // The surface word holds the set with its first byte lowest: 0x00070502 unpacks to {2, 5, 7,
      // 0}, two zones named 5 and 7.
      for (int i = 0; i < 4; ++i) c->zoneSet[i] = static_cast<uint8_t>(ground.hits[0].surface >> (8 * i));
      dModSetSurfaceFilter(c->zoneSet);
    }
  }
  std::memcpy(s_renderZoneSet, c->zoneSet, sizeof s_renderZoneSet);
}

void DriverFlushTransparent() {
  if (g_videoDriver.flushTransparent) g_videoDriver.flushTransparent();
}
void DriverFlushOverwrite() {
  if (g_videoDriver.flushOverwrite) g_videoDriver.flushOverwrite();
}
void DriverDrawTint() {
  if (g_videoDriver.drawTint) g_videoDriver.drawTint();
}

// Hardware flares: a source is drawn only when nothing but see-through nodes
// lies between the camera and it.
void DrawVisibleFlares(dwCamera* c, int firstGlow) {
  // firstGlow is the glow count taken before this render, so sources left by an earlier camera are
  // not drawn again.
  const int sources = qRndrFlareSources(firstGlow);
  for (int i = 0; i < sources; ++i) {
    float p[3];
    if (!qRndrFlareSourcePoint(i, p)) continue;
    const qVec3 point{p[0], p[1], p[2]};
    dClsDIResult result;
    dClsDISetExcludeFlags(dwFlag::los_transparent);
    // One hit is enough to hide a source. The setting is undone after each query because later
    // segment queries share it.
    dClsDISetFirstHitOnly(1);
    const int missed = dClsDIIntersectSegment(c->world, &result, &c->worldPosition, &point);
    dClsDISetFirstHitOnly(0);
    if (missed == 1) qRndrFlareDraw(i);
  }
}

// After a hardware camera, the depth under its window's clear polygons is
// cleared so that the next camera draws there unhindered.
void ClearDepthUnderPolygons(const dwWindow* w) {
  if (dwListCount(DW_LIST_CAMERA) <= 1 || !(w->clearPolygonWord & DW_CLEAR_POLYGON_ON)) return;
  const uint32_t closed = ClosedPolygons(w);
  for (uint32_t i = 0; i < closed && i < DW_CLEAR_POLYGONS; ++i) {
    const dwClearPolygon& p = w->clearPolygons[i];
    uint32_t count = p.countWord & ~DW_CLEAR_POLYGON_ON;
    if (count > DW_CLEAR_POLYGON_VERTICES) count = DW_CLEAR_POLYGON_VERTICES;
    // The rectangle is seeded from the first vertex, so an empty polygon has to be skipped.
    if (count == 0) continue;
    // The cleared area is the polygon's bounding box: (10,20), (50,15) and (30,60) give left 10,
    // top 15, right 50, bottom 60.
    QVidRect rect{static_cast<int32_t>(p.vertices[0].x), static_cast<int32_t>(p.vertices[0].y),
                  static_cast<int32_t>(p.vertices[0].x), static_cast<int32_t>(p.vertices[0].y)};
    for (uint32_t k = 1; k < count; ++k) {
      const int32_t x = static_cast<int32_t>(p.vertices[k].x), y = static_cast<int32_t>(p.vertices[k].y);
      if (x < rect.left) rect.left = x;
      if (x > rect.right) rect.right = x;
      if (y < rect.top) rect.top = y;
      if (y > rect.bottom) rect.bottom = y;
    }
    qVidClearDepth(&rect);
  }
}
// One subtree through its parents' matrix, with the camera already set up.
void DrawSubtree(dwNode* node) {
  dclsClipMaskSetTop(CLIP_ALL);
  qMtx3x4 chain;
  qMtxPush(&chain);
  qMtxIdentity();
  // The parents' chain is applied for exactly one parent. A node with none or several is drawn
  // from the identity, as there is no single path to follow.
  if (node->parentCount == 1) dwNodeBuildNodeToAncestorMatrix(node->parents[0], Q_MTX_MULTIPLY_FULL);
  dclsRenderNode(node, 2);
  qMtxPop();
}

// The foreground is drawn on its own, apart from the world, when it is shown at all.
dwNode* ShownForeground() { return s_foreground && (s_foreground->flags & dwFlag::active) ? s_foreground : nullptr; }

// The world's see-through surfaces are drawn before the depths under the
// window go, so that they too stay behind the foreground.
void DrawForegroundHardware(dwNode* foreground, const dwWindow* w) {
  DriverFlushTransparent();
  const QVidRect rect{w->originX, w->originY, w->originX + w->width, w->originY + w->height};
  qVidClearDepth(&rect);
  // The render switched the node off for the world pass. It goes on again before its own drawing
  // and stays on afterwards.
  dwNodeSetActive(foreground, 1);
  DrawSubtree(foreground);
}

// The span buffer keeps the world's depths for the glows and flares still to
// come: the foreground stands nearer than anything the near clip lets
// through, with room for the world's decal priorities.
void DrawForegroundSoftware(dwNode* foreground, const dwCamera* c) {
  // The lift is twice the inverse of the near distance: a near clip of 0.5 gives 4. It must return
  // to zero below, or the world drawn next would be lifted as well.
  dModSetDepthLift(c->nearClip > 0.0f ? 2.0f / c->nearClip : 2.0f);
  DrawSubtree(foreground);
  dModSetDepthLift(0.0f);
}
}  // namespace

void dwCameraSetForeground(dwNode* node) { s_foreground = node; }

void dwCameraSetOverlayHook(int (*update)(float)) { s_overlayUpdate = update; }

int dwCameraRenderSoftware(dwNode* camera, int withOverlay) {
  dwCamera* c;
  dwWorld* world;
  dwWindow* window;
  if (int r = RenderParts(camera, &c, &world, &window)) return r;
  // Taken before anything is drawn, so that the cull at the end handles this camera's glows and
  // not earlier ones.
  const int firstGlow = qRndrGlowCount();
  qMtx3x4 scratch;
  BeginRender(camera, c, &scratch, true);
  ClearPolygons(window);
  qRndrSpanBufferReset();
  ChooseZones(c);
  // The foreground goes into the span buffer first: nearer than all of the
  // world, it keeps the world from drawing the pixels it covers. The world's
  // pass then leaves it out.
  dwNode* foreground = ShownForeground();
  if (foreground) {
    DrawForegroundSoftware(foreground, c);
    // Switching the node off keeps the world pass from drawing it a second time without the lift.
    // It is switched on again right after that pass.
    dwNodeSetActive(foreground, 0);
  }
  dclsRenderWorld(c->world, camera, c);
  if (foreground) dwNodeSetActive(foreground, 1);
  qMtxPop();
  qRndrFlushTransparent();
  if (withOverlay && s_overlayUpdate) s_overlayUpdate(qUtlGameDelta());
  qRndrFlushOverwrite();
  qRndrGlowCull(firstGlow);
  qRndrFlareDrawAll();
  // The flares are drawn after the first flush, so the transparent queue is flushed once more
  // before the tint.
  qRndrFlushTransparent();
  if (withOverlay) qRndrApplyTint();
  return DW_OK;
}

int dwCameraRenderHardware(dwNode* camera, int withOverlay) {
  dwCamera* c;
  dwWorld* world;
  dwWindow* window;
  if (int r = RenderParts(camera, &c, &world, &window)) return r;
  const int firstGlow = qRndrGlowCount();
  qMtx3x4 scratch;
  BeginRender(camera, c, &scratch, false);
  ChooseZones(c);
  qVidBeginScene();
  dwNode* foreground = ShownForeground();
  // Unlike the software path, the foreground is drawn after the world here. It stays hidden until
  // DrawForegroundHardware has cleared the depths and shows it again.
  if (foreground) dwNodeSetActive(foreground, 0);
  dclsRenderWorld(c->world, camera, c);
  if (foreground) DrawForegroundHardware(foreground, window);
  qMtxPop();
  DriverFlushTransparent();
  if (withOverlay && s_overlayUpdate) s_overlayUpdate(qUtlGameDelta());
  // What the overlay hook queued is flushed before the flares, which get a flush of their own
  // below.
  DriverFlushTransparent();
  DriverFlushOverwrite();
  DrawVisibleFlares(c, firstGlow);
  DriverFlushTransparent();
  DriverFlushOverwrite();
  DriverDrawTint();
  qVidEndScene();
  ClearDepthUnderPolygons(window);
  return DW_OK;
}

// Draws one subtree with the camera's frame and lights but without the world pass, glows, flares
// or overlay. The camera still needs its world and window. A null argument gives DW_REFUSED.
int dwCameraRenderNode(dwNode* camera, dwNode* node, int hardware) {
  if (!camera || !node) return DW_REFUSED;
  dwCamera* c;
  dwWorld* world;
  dwWindow* window;
  if (int r = RenderParts(camera, &c, &world, &window)) return r;
  qMtx3x4 scratch;
  BeginRender(camera, c, &scratch, !hardware);
  if (!hardware) {
    ClearPolygons(window);
    qRndrSpanBufferReset();
  }
  // The camera's stored set is used as it is, with no ground lookup.
  dModSetSurfaceFilter(c->zoneSet);
  if (hardware) qVidBeginScene();
  DrawSubtree(node);
  if (hardware) {
    DriverFlushTransparent();
    DriverFlushOverwrite();
    DriverDrawTint();
    qVidEndScene();
  } else {
    qRndrFlushTransparent();
    qRndrFlushOverwrite();
  }
  qMtxPop();
  return DW_OK;
}

// Camera nodes: the record, the world and window they use, and their local
// transform. A parented camera is queued when it moves; a parentless one is
// rebuilt by every render.
#include "cls_private.h"

namespace {
const qVec3 kUnitScale{1.0f, 1.0f, 1.0f};

dwCamera* Record(const dwNode* node, int* result) {
  return static_cast<dwCamera*>(_dwClassData(node, DW_CLASS_CAMERA, result));
}

// A parented camera is queued; a parentless one is rebuilt by its render, but
// the cached world matrices of whatever hangs below it are stale either way.
void Moved(dwNode* camera) {
  if (camera->parentCount > 0) {
    dwCameraSetDirty(camera);
    return;
  }
  for (int i = 0; i < camera->childCount; ++i) _dwNodeMarkSubtreeDirty(camera->children[i]);
}
}  // namespace

dwNode* dwCameraNew() {
  dwNode* node = _dwNodeNewClass(DW_CLASS_CAMERA, sizeof(dwCamera));
  if (!node) return nullptr;
  auto* c = static_cast<dwCamera*>(node->classData);
  c->zoom[0] = c->zoom[1] = 1.0f;
  c->clipChanged = 1;
  c->axesStale = 1;
  c->rotationChanged = 1;
  c->zoneSet[0] = 0;
  c->zoneSet[1] = c->zoneSet[2] = c->zoneSet[3] = 255;
  // The matrix an update would build from zero angles and position, so that a
  // parented camera's box corners are right before it first moves.
  c->localMatrix.r0 = {1.0f, 0.0f, 0.0f};
  c->localMatrix.r1 = {0.0f, 1.0f, 0.0f};
  c->localMatrix.r2 = {0.0f, 0.0f, 1.0f};
  _dwListAddNode(DW_LIST_CAMERA, node);
  return node;
}

int dwCameraDelete(dwNode* camera) { return dwNodeDelete(camera); }

int dwCameraAddChild(dwNode* camera, dwNode* child) {
  if (!camera || !child) return DW_NULL;
  return _dwNodeLinkChild(camera, child);
}

int dwCameraDeleteChild(dwNode* camera, dwNode* child) {
  if (!camera || !child) return DW_NULL;
  return _dwNodeUnlinkChild(camera, child);
}

int dwCameraSetActive(dwNode* camera, int on) { return dwNodeSetActive(camera, on); }

int dwCameraSetWorld(dwNode* camera, dwNode* world) {
  if (!camera || !world || !camera->classData || !world->classData) return DW_NULL;
  if (camera->classType != DW_CLASS_CAMERA || world->classType != DW_CLASS_WORLD) return DW_WRONG_CLASS;
  static_cast<dwCamera*>(camera->classData)->world = world;
  return DW_OK;
}

dwNode* dwCameraGetWorld(const dwNode* camera) {
  if (!camera || camera->classType != DW_CLASS_CAMERA || !camera->classData) return nullptr;
  return static_cast<const dwCamera*>(camera->classData)->world;
}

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
  c->flags &= ~dwCameraFlag::matrix_mode;
  Moved(camera);
  return DW_OK;
}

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

int dwCameraTranslateBy(dwNode* camera, float x, float y, float z) {
  int r;
  dwCamera* c = Record(camera, &r);
  if (!c) return r;
  qVec3* p = Position(c);
  *p = qVec3{p->x + x, p->y + y, p->z + z};
  Moved(camera);
  return DW_OK;
}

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
  c->flags |= dwCameraFlag::transform_dirty;
  _dwNodeQueue(camera);
  for (int i = 0; i < camera->childCount; ++i) _dwNodeMarkSubtreeDirty(camera->children[i]);
  return DW_OK;
}

int _dwCameraUpdate(dwNode* node, dwCamera* camera, int* boxWork) {
  if (!(camera->flags & dwCameraFlag::transform_dirty)) return DW_OK;
  if (!(camera->flags & dwCameraFlag::matrix_mode)) {
    qVec3 translate = camera->translate;
    qMtxPush(&camera->localMatrix);
    qMtxIdentity();
    qMtxTransformEuler(&camera->rotate, &translate, &kUnitScale);
    qMtxPop();
  }
  _dwNodeUpdateBox(node);
  camera->flags &= ~dwCameraFlag::transform_dirty;
  *boxWork = 0;
  return DW_OK;
}

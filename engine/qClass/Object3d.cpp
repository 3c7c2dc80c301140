// Object3d nodes: the transform node with its own model, opacity and tint.
// Setters store and queue; the node update rebuilds the local matrix.
#include "cls_private.h"

namespace {
dwObject3D* Record(const dwNode* node, int* result) {
  return static_cast<dwObject3D*>(dclsClassData(node, DW_CLASS_OBJECT3D, result));
}

// Gives 0 for -0.2 and 1 for 1.5; a NaN fails both comparisons and comes back as it is.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Marks the object changed, its subtree moved, and queues it once.
void Changed(dwNode* node, dwObject3D* o) {
  // Without this flag dclsObject3DUpdate returns at once, so queueing alone would rebuild nothing.
  o->flags |= dwObjFlag::changed;
  dclsNodeMarkSubtreeDirty(node);
  dclsNodeQueue(node);
}

void SetBit(dwObject3D* o, uint32_t bit, int on) {
  if (on)
    o->flags |= bit;
  else
    o->flags &= ~bit;
}

void StoreRotation(dwNode* node, dwObject3D* o, const qEuler& angles) {
  o->rotate = angles;
  // Angles take over from a matrix the caller supplied: the next update rebuilds from rotate,
  // scale and matrix.t.
  o->flags &= ~dwObjFlag::explicit_matrix;
  // The flag is only dropped here. Turning back to zero angles does not restore it, which costs a
  // needless multiply but gives no wrong place.
  if ((o->flags & dwObjFlag::identity) && (angles.pitch != 0.0f || angles.yaw != 0.0f || angles.roll != 0.0f))
    o->flags &= ~dwObjFlag::identity;
  Changed(node, o);
}

void StoreTranslation(dwNode* node, dwObject3D* o, const qVec3& t) {
  // The translation has no field of its own. explicit_matrix is left alone, so a matrix set by the
  // caller keeps its rotation and is just moved.
  o->matrix.t = t;
  if ((o->flags & dwObjFlag::identity) && (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f))
    o->flags &= ~dwObjFlag::identity;
  Changed(node, o);
}

const qMtx3x4 kIdentity{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}  // namespace

dwNode* dwObject3DNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_OBJECT3D, sizeof(dwObject3D));
  if (!node) return nullptr;
  dwObject3DResetTransform(node);
  return node;
}

int dwObject3DResetTransform(dwNode* node) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  o->rotate = qEuler{0.0f, 0.0f, 0.0f};
  o->scale = qVec3{1.0f, 1.0f, 1.0f};
  // This clears the translation too, because matrix.t is the only place that holds it.
  o->matrix = kIdentity;
  o->flags &= ~dwObjFlag::explicit_matrix;
  o->flags |= dwObjFlag::identity;
  Changed(node, o);
  return DW_OK;
}

int dwObject3DAddChild(dwNode* node, dwNode* child) {
  int r;
  if (!Record(node, &r)) return r;
  return dclsNodeLinkChild(node, child);
}

int dwObject3DDeleteChild(dwNode* node, dwNode* child) {
  int r;
  if (!Record(node, &r)) return r;
  return dclsNodeUnlinkChild(node, child);
}

int dwObject3DSetTintIsSet(dwNode* node, int on) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  // Tint and opacity play no part in the matrix, so their setters do not call Changed.
  SetBit(o, dwObjFlag::tint_on, on);
  return DW_OK;
}

int dwObject3DSetTint(dwNode* node, const float* colour, float level) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  o->tintLevel = Clamp01(level);
  // A null colour keeps the stored tint, so a caller can change the level alone.
  if (colour) {
    for (int i = 0; i < 3; ++i) o->tint[i] = Clamp01(colour[i]);
  }
  return DW_OK;
}

int dwObject3DSetOpacity(dwNode* node, float opacity) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  o->opacity = opacity;
  return DW_OK;
}

int dwObject3DGetOpacity(const dwNode* node, float* opacity) {
  int r;
  const dwObject3D* o = Record(node, &r);
  if (!o) return r;
  if (opacity) *opacity = o->opacity;
  return DW_OK;
}

int dwObject3DSetOpacityIsSet(dwNode* node, int on) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  SetBit(o, dwObjFlag::opacity_on, on);
  return DW_OK;
}

int dwObject3DScale(dwNode* node, float x, float y, float z) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  o->scale = qVec3{x, y, z};
  o->flags &= ~dwObjFlag::explicit_matrix;
  // The neutral scale is 1 on each axis, not 0 as for angles and translation.
  if (x != 1.0f || y != 1.0f || z != 1.0f) o->flags &= ~dwObjFlag::identity;
  Changed(node, o);
  return DW_OK;
}

int dwObject3DGetScale(const dwNode* node, float* x, float* y, float* z) {
  int r;
  const dwObject3D* o = Record(node, &r);
  if (!o) return r;
  if (x) *x = o->scale.x;
  if (y) *y = o->scale.y;
  if (z) *z = o->scale.z;
  return DW_OK;
}

int dwObject3DRotate(dwNode* node, float pitch, float yaw, float roll) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  StoreRotation(node, o, qEuler{pitch, yaw, roll});
  return DW_OK;
}

int dwObject3DRotateBy(dwNode* node, float pitch, float yaw, float roll) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  // The angles are added one by one, without wrapping. The sum starts from the angles last stored,
  // even when the node now uses a matrix set by the caller.
  StoreRotation(node, o, qEuler{o->rotate.pitch + pitch, o->rotate.yaw + yaw, o->rotate.roll + roll});
  return DW_OK;
}

int dwObject3DGetRotate(const dwNode* node, float* pitch, float* yaw, float* roll) {
  int r;
  const dwObject3D* o = Record(node, &r);
  if (!o) return r;
  if (pitch) *pitch = o->rotate.pitch;
  if (yaw) *yaw = o->rotate.yaw;
  if (roll) *roll = o->rotate.roll;
  return DW_OK;
}

int dwObject3DTranslate(dwNode* node, float x, float y, float z) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  StoreTranslation(node, o, qVec3{x, y, z});
  return DW_OK;
}

int dwObject3DTranslateBy(dwNode* node, float x, float y, float z) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  const qVec3& t = o->matrix.t;
  // t refers into the matrix about to be written; the sum is complete in a temporary before
  // StoreTranslation stores it.
  StoreTranslation(node, o, qVec3{t.x + x, t.y + y, t.z + z});
  return DW_OK;
}

int dwObject3DGetTranslate(const dwNode* node, float* x, float* y, float* z) {
  int r;
  const dwObject3D* o = Record(node, &r);
  if (!o) return r;
  if (x) *x = o->matrix.t.x;
  if (y) *y = o->matrix.t.y;
  if (z) *z = o->matrix.t.z;
  return DW_OK;
}

int dwObject3DSetMatrix(dwNode* node, const qMtx3x4* matrix) {
  int r;
  dwObject3D* o = Record(node, &r);
  if (!o) return r;
  if (!matrix) return DW_NULL;
  // The caller may pass the pointer it got from dwObject3DGetMatrix after editing in place. The
  // copy is then skipped, but the flags and the queueing below are still needed.
  if (matrix != &o->matrix) o->matrix = *matrix;
  o->flags |= dwObjFlag::explicit_matrix;
  o->flags &= ~dwObjFlag::identity;
  Changed(node, o);
  return DW_OK;
}

// Hands out the record's own matrix, not a copy. After writing through it, call
// dwObject3DSetMatrix with the same pointer, or a later rebuild from the angles and scale replaces
// the edit. A failed lookup gives null and its code is lost.
qMtx3x4* dwObject3DGetMatrix(dwNode* node) {
  int r;
  dwObject3D* o = Record(node, &r);
  return o ? &o->matrix : nullptr;
}

int dclsObject3DUpdate(dwNode* node, dwObject3D* object, int* boxWork) {
  // boxWork is not written on this path, so the caller must have set it beforehand.
  if (!(object->flags & dwObjFlag::changed)) return DW_OK;
  if (!(object->flags & dwObjFlag::explicit_matrix)) {
    // Saved first, because the push makes object->matrix itself the top of the stack and
    // qMtxIdentity then wipes it, translation included.
    qVec3 translate = object->matrix.t;
    qMtxPush(&object->matrix);
    qMtxIdentity();
    qMtxTransformEuler(&object->rotate, &translate, &object->scale);
    qMtxPop();
  }
  dclsNodeUpdateBox(node);
  object->flags &= ~dwObjFlag::changed;
  *boxWork = 0;
  return DW_OK;
}

// Light nodes: point, directed and directional sources placed in the scene,
// whose world placement is worked out each render for the node lighting.
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include "cls_private.h"
#include "qError.h"
#include "qRender.h"

namespace {
dwLight* Record(const dwNode* node, int* result) {
  return static_cast<dwLight*>(dclsClassData(node, DW_CLASS_LIGHT, result));
}

// The box every light and sound node starts with.
void SetMarkerBox(dwNode* node) {
  const float box[6] = {1.0f, 1.0f, -2.0f, 2.0f, 2.0f, -1.0f};
  for (int i = 0; i < 6; ++i) node->box[i] = box[i];
  node->flags |= dwFlag::box_valid;
}

}  // namespace

// SetMarkerBox has internal linkage, so this wrapper is how other source files give their nodes
// the same starting box.
void dclsNodeSetMarkerBox(dwNode* node) { SetMarkerBox(node); }

dwNode* dwLightNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_LIGHT, sizeof(dwLight));
  if (!node) return nullptr;
  SetMarkerBox(node);
  auto* l = static_cast<dwLight*>(node->classData);
  l->changed = 1;
  l->enabled = 1;
  l->worldDirection = {0.0f, 1.0f, 0.0f};
  l->ambient = 1.0f;
  l->color[0] = l->color[1] = l->color[2] = 1.0f;
  l->pointSource = 1;
  l->saturated = 1;
  l->ranged = 1;
  l->range1 = 32.0f;
  l->range2 = 64.0f;
  // The two derived values have to agree with the ranges above, as in dwLightSetRanges: 64 * 64 =
  // 4096 and 1 / (64 - 32) = 0.03125.
  l->range2Squared = 4096.0f;
  l->inverseRange = 0.03125f;
  dwNodeSetActive(node, 1);
  dclsListAddNode(DW_LIST_LIGHT, node);
  return node;
}

// Refuses while worldCount is above zero, so a light has to be detached from its worlds before it
// can be deleted.
int dwLightDelete(dwNode* light) {
  int r;
  dwLight* l = Record(light, &r);
  if (!l) return r;
  if (l->worldCount > 0) {
    Q_TRACE("%s: Line %d: ERROR deleting light; Light attached to %d world nodes.\n", __FILE__, __LINE__,
            l->worldCount);
    return DW_REFUSED;
  }
  std::free(l->worlds);
  // Cleared so that the light holds no dangling pointer if dclsNodeFree reports a failure.
  l->worlds = nullptr;
  return dclsNodeFree(light);
}

int dwLightDeleteChild(dwNode* light, dwNode* child) {
  int r;
  if (!Record(light, &r)) return r;
  return dclsNodeUnlinkChild(light, child);
}

namespace {
// A light's plain settings are stored as given and mark it changed; the source
// kind, ranges and colour have steps of their own.
template <typename T>
int Store(dwNode* light, T dwLight::*field, const std::type_identity_t<T>& value) {
  int r;
  dwLight* l = Record(light, &r);
  if (!l) return r;
  l->*field = value;
  l->changed = 1;
  return DW_OK;
}
}  // namespace

int dwLightSetAmbient(dwNode* light, float value) { return Store(light, &dwLight::ambient, value); }
int dwLightSetDiffuse(dwNode* light, float value) { return Store(light, &dwLight::diffuse, value); }
int dwLightSetDirectional(dwNode* light, int value) { return Store(light, &dwLight::directional, value); }
int dwLightSetSaturated(dwNode* light, int value) { return Store(light, &dwLight::saturated, value); }

// Writes both flags together so that they stay opposite: any nonzero directed gives directedSource
// set and pointSource 0.
static int SetSourceKind(dwNode* light, int directed) {
  int r;
  dwLight* l = Record(light, &r);
  if (!l) return r;
  l->directedSource = directed;
  l->pointSource = directed ? 0 : 1;
  l->changed = 1;
  return DW_OK;
}

int dwLightSetDirectedSource(dwNode* light) { return SetSourceKind(light, 1); }
int dwLightSetPointSource(dwNode* light) { return SetSourceKind(light, 0); }

// Accepts the two distances in either order and keeps the smaller in range1. For 64 and 32 it
// stores 32 and 64, a square of 4096 and an inverse of 0.03125.
int dwLightSetRanges(dwNode* light, float a, float b) {
  int r;
  dwLight* l = Record(light, &r);
  if (!l) return r;
  l->range1 = a < b ? a : b;
  l->range2 = a < b ? b : a;
  if (a == b) {
    Q_TRACE("%s: Line %d: ERROR setting light ranges; Range2 can't be equal to Range1.\n", __FILE__, __LINE__);
    // Equal ranges would make the division below 1 / 0. Passing 50 twice therefore stores 50 and
    // 60, with an inverse of 0.1, and the call still returns DW_OK.
    l->range2 = l->range1 + 10.0f;
  }
  l->range2Squared = l->range2 * l->range2;
  l->inverseRange = 1.0f / (l->range2 - l->range1);
  l->changed = 1;
  return DW_OK;
}

int dwLightGetRanges(const dwNode* light, float* range1, float* range2) {
  int r;
  const dwLight* l = Record(light, &r);
  if (!l) return r;
  if (range1) *range1 = l->range1;
  if (range2) *range2 = l->range2;
  return DW_OK;
}

int dwLightSetTranslate(dwNode* light, float x, float y, float z) {
  return Store(light, &dwLight::translate, qVec3{x, y, z});
}

int dwLightSetOrientation(dwNode* light, float pitch, float yaw, float roll) {
  return Store(light, &dwLight::orientation, qEuler{pitch, yaw, roll});
}

int dwLightSetColor(dwNode* light, float red, float green, float blue) {
  int r;
  dwLight* l = Record(light, &r);
  if (!l) return r;
  l->color[0] = red;
  l->color[1] = green;
  l->color[2] = blue;
  l->changed = 1;
  // The colour goes to the renderer at once rather than waiting for dclsLightUpdate; the stored
  // copy serves dwLightGetColor.
  qRndrSetLightColor(l->color);
  return DW_OK;
}

int dwLightGetColor(const dwNode* light, float* red, float* green, float* blue) {
  int r;
  const dwLight* l = Record(light, &r);
  if (!l) return r;
  if (red) *red = l->color[0];
  if (green) *green = l->color[1];
  if (blue) *blue = l->color[2];
  return DW_OK;
}

// Builds the node's full matrix, takes the world placement from it and then derives the view-space
// values. An inactive light returns DW_OK early, with its old placement and its changed mark kept.
int dclsLightUpdate(dwNode* light) {
  int r;
  dwLight* l = Record(light, &r);
  if (!l) return r;
  if (!(light->flags & dwFlag::active)) return DW_OK;
  qMtx3x4 chain;
  // The matrix is built on the shared stack, so the current top is saved first and popped once the
  // result has been copied into m.
  qMtxPush(&chain);
  qMtxIdentity();
  dwNodeBuildNodeToAncestorMatrix(light, Q_MTX_MULTIPLY_FULL);
  qMtx3x4 m;
  qMtxGetTop(&m);
  qMtxPop();
  l->worldPosition = m.t;
  const bool aimed = l->directional || l->directedSource;
  if (aimed) {
    qVec3 ahead;
    // Transforms a point one unit along local negative Z; looking from the light's position to
    // that point gives the orientation, and roll is then forced to zero.
    ahead = qVecTransform(m, {0.0f, 0.0f, -1.0f});
    qAngLookAt(&l->worldPosition, &ahead, &l->worldOrientation);
    l->worldOrientation.roll = 0.0f;
  }
  l->worldDirection = {-m.r2.x, -m.r2.y, -m.r2.z};
  // The view values hold only for the view matrix current during this call, so they go stale when
  // the view changes.
  const qMtx3x4& view = *qMtxView();
  if (aimed) {
    qVec3 d;
    // A direction is rotated without translation, while the position in the other branch needs the
    // full transform. The sign flip makes viewDirection the reverse of worldDirection as seen in
    // view space.
    d = qVecRotate(view, l->worldDirection);
    l->viewDirection = {-d.x, -d.y, -d.z};
  } else {
    l->pointPosition = l->worldPosition;
    l->viewPosition = qVecTransform(view, l->worldPosition);
  }
  l->changed = 0;
  return DW_OK;
}

// Drawing nodes by class during a camera render: the frustum test on each
// node's world sphere (skipped where the parent already proved it inside),
// the node's transform on the matrix stack, its model handed to the model
// system's draw callback, and the children each class selects. LOD nodes pick
// children by camera distance and may scale and fade them; object3d nodes may
// set opacity, tint and overwrite for their subtree.
#include <cstdio>

#include "cls_private.h"
#include "qModel.h"
#include "qModelDI.h"

namespace {
const qVec3 kUnitScale{1.0f, 1.0f, 1.0f};
constexpr float kRampOn = 0.01f;

enum { kClipMasks = 16, kOpacities = 50, kTints = 32, kLODLevels = 8 };

// Clip masks of the planes each ancestor's sphere straddles. Pushes beyond the
// storage are counted, and below them every plane is tested.
struct ClipMasks {
  uint32_t mask[kClipMasks] = {CLIP_ALL};
  int top = 0;
  int overflow = 0;
};

struct LODEntry {
  qVec3 centre;
  float distance;   // squared, scaled by the camera's inverse LOD square
};

struct Tint {
  float colour[3];
  float amount;
};

struct DrawState {
  ClipMasks clip;
  bool ancestorMoved = false;
  int ring = 0;
  int occlusion = 1;          // the switch
  int occluding = 1;          // the switch, in a software render
  LODEntry lod[kLODLevels] = {};
  int lodLevel = 0;
  float opacity[kOpacities] = {};
  int opacityTop = -1;
  Tint tint[kTints] = {};
  int tintTop = -1;
  bool fadeOn = false;
  float fade = 0.0f;
  bool overwrite = false;
};
DrawState s_draw;

bool Has(const dwNode* n, uint32_t flag) { return (n->flags & flag) != 0; }

uint32_t ClipTop() { return s_draw.clip.overflow > 0 ? CLIP_ALL : s_draw.clip.mask[s_draw.clip.top]; }

void ClipPush(uint32_t mask) {
  ClipMasks& c = s_draw.clip;
  if (c.overflow > 0 || c.top + 1 >= kClipMasks) {
    ++c.overflow;
    return;
  }
  c.mask[++c.top] = mask;
}

void ClipPop() {
  ClipMasks& c = s_draw.clip;
  if (c.overflow > 0)
    --c.overflow;
  else if (c.top > 0)
    --c.top;
}

// Opacity and tint of a subtree: beyond the stack the value is still set, and
// the way out restores the value below it.
struct OpacityScope {
  bool active = false;
  bool pushed = false;
  void Enter(float value) {
    active = true;
    if (s_draw.opacityTop + 1 < kOpacities) {
      s_draw.opacity[++s_draw.opacityTop] = value;
      pushed = true;
    }
    dModSetOpacity(value);
  }
  ~OpacityScope() {
    if (!active) return;
    if (pushed) --s_draw.opacityTop;
    dModSetOpacity(s_draw.opacityTop >= 0 ? s_draw.opacity[s_draw.opacityTop] : 1.0f);
  }
};

struct TintScope {
  bool active = false;
  bool pushed = false;
  void Enter(const float colour[3], float amount) {
    active = true;
    if (s_draw.tintTop + 1 < kTints) {
      s_draw.tint[++s_draw.tintTop] = Tint{{colour[0], colour[1], colour[2]}, amount};
      pushed = true;
    }
    dModSetTint(colour, amount);
  }
  ~TintScope() {
    if (!active) return;
    if (pushed) --s_draw.tintTop;
    if (s_draw.tintTop >= 0)
      dModSetTint(s_draw.tint[s_draw.tintTop].colour, s_draw.tint[s_draw.tintTop].amount);
    else
      dModSetTint(nullptr, 0.0f);
  }
};

struct OverwriteScope {
  bool active = false;
  void Enter(const dwNode* n) {
    if (!Has(n, dwFlag::overwrite) || s_draw.overwrite) return;
    active = s_draw.overwrite = true;
    dModSetOverwrite(1);
  }
  ~OverwriteScope() {
    if (!active) return;
    s_draw.overwrite = false;
    dModSetOverwrite(0);
  }
};

// The ancestor-moved flag, set by the first node of the path whose sphere or
// transform was rebuilt and cleared by that node on the way out.
struct AncestorScope {
  bool mine = false;
  void Set() {
    if (s_draw.ancestorMoved) return;
    s_draw.ancestorMoved = mine = true;
  }
  ~AncestorScope() {
    if (mine) s_draw.ancestorMoved = false;
  }
};

void RecomputeSphere(dwNode* n) {
  qVec3 corners[8];
  dwNodeGetBBoxCornersWorld(n, corners);
  dwCornersToSphere(corners, &n->sphereCentre, &n->sphereRadius);
}

// The frustum test of the common frame: 0 when the node may be visible, with
// the mask narrowed to the planes its sphere straddles.
uint32_t Frustum(dwNode* n, uint32_t* mask) {
  uint32_t result = dModSphereInFrustum(&n->sphereCentre, mask, n->sphereRadius);
  if (Has(n, dwFlag::landmark)) {
    *mask &= ~CLIP_FAR;
    if (result == CLIP_FAR) result = 0;
  }
  return result;
}

// The sphere of the common frame, recomputed after a change or below a moved
// ancestor, or always for a node on several paths.
void CommonSphere(dwNode* n, AncestorScope* ancestor) {
  const bool single = Has(n, dwFlag::single_path);
  if (!(n->updateFlags & dwUpdate::box_changed) && !s_draw.ancestorMoved && single) return;
  RecomputeSphere(n);
  if (single) n->updateFlags &= ~dwUpdate::box_changed;
  ancestor->Set();
}

void DrawModel(dwNode* n, uint32_t mask) {
  if (!n->model) return;
  if (s_draw.fadeOn) {
    n->model->flags |= M3D_MORPH;
    n->model->morphWeight = s_draw.fade;
  }
  if (g_dModDrawNode) g_dModDrawNode(n, mask);
}

void DrawChildren(dwNode* n, uint32_t mask) {
  if (n->childCount <= 0) return;
  ClipPush(mask);
  for (int i = 0; i < n->childCount; ++i) dclsRenderNode(n->children[i], n->childCount);
  ClipPop();
}

// Nodes drawn in a frame of their own (cameras and lights): the model and
// children of the common frame under the node's rotation and translation.
uint32_t DrawInOwnFrame(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active)) return 0;
  n->flags &= ~dwFlag::moved;
  uint32_t mask = ClipTop();
  AncestorScope ancestor;
  if ((mask != 0 && siblings > 1) || !Has(n, dwFlag::single_path)) {
    CommonSphere(n, &ancestor);
    if (uint32_t r = Frustum(n, &mask)) return r;
  }
  n->flags |= dwFlag::drawn;
  qMtx3x4 m;
  qMtxPushCopy(&m);
  if (n->classType == DW_CLASS_LIGHT) {
    const auto* l = static_cast<const dwLight*>(n->classData);
    qMtxTransformEuler(&l->orientation, &l->translate, &kUnitScale);
  } else if (n->classType == DW_CLASS_ANIMATE) {
    const auto* a = static_cast<const dwAnimate*>(n->classData);
    if (a->flags & dwAnimateFlag::running) qMtxMultiply(&a->matrix, Q_MTX_MULTIPLY_FULL);
  } else if (n->classType == DW_CLASS_CAMERA) {
    const auto* c = static_cast<const dwCamera*>(n->classData);
    if (c->flags & dwCameraFlag::matrix_mode)
      qMtxMultiply(&c->localMatrix, Q_MTX_MULTIPLY_FULL);
    else
      qMtxTransformEuler(&c->rotate, &c->translate, &kUnitScale);
  }
  ancestor.Set();
  DrawModel(n, mask);
  DrawChildren(n, mask);
  qMtxPop();
  return 0;
}

uint32_t dclsDrawCamera(dwNode* n, int siblings) { return DrawInOwnFrame(n, siblings); }
uint32_t dclsDrawLight(dwNode* n, int siblings) { return DrawInOwnFrame(n, siblings); }
uint32_t dclsDrawAnimate(dwNode* n, int siblings) { return DrawInOwnFrame(n, siblings); }
uint32_t dclsDrawSound(dwNode* n, int siblings) { return DrawInOwnFrame(n, siblings); }

// Sequence and switch nodes group children without a frame of their own: the
// sphere is tested only where the parent straddles a plane and the node has
// siblings, and rebuilt then after a change or below a moved ancestor. 0 when
// the node is drawn, with the mask narrowed; the ancestor scope must outlive
// the children.
uint32_t CullGroup(dwNode* n, int siblings, uint32_t* mask, AncestorScope* ancestor) {
  n->flags &= ~dwFlag::moved;
  *mask = ClipTop();
  if (*mask != 0 && siblings > 1) {
    if ((n->updateFlags & dwUpdate::box_changed) || s_draw.ancestorMoved) {
      RecomputeSphere(n);
      ancestor->Set();
    }
    n->updateFlags &= ~dwUpdate::box_changed;
    if (uint32_t r = Frustum(n, mask)) return r;
  }
  n->flags |= dwFlag::drawn;
  return 0;
}

// Sequence nodes: only the child of the current step, no transform, no model.
uint32_t dclsDrawSequence(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active)) return 0;
  const auto* s = static_cast<const dwSequence*>(n->classData);
  if (!s->active) return 0;
  uint32_t mask;
  AncestorScope ancestor;
  if (uint32_t r = CullGroup(n, siblings, &mask, &ancestor)) return r;
  if (s->current < 0 || s->current >= s->childCount) return 0;
  ClipPush(mask);
  dclsRenderNode(s->steps[s->current].child, s->childCount);
  ClipPop();
  return 0;
}

// Switch nodes: the children of the current selection, no transform, no model.
uint32_t dclsDrawSwitch(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active)) return 0;
  uint32_t mask;
  AncestorScope ancestor;
  if (uint32_t r = CullGroup(n, siblings, &mask, &ancestor)) return r;
  const auto* s = static_cast<const dwSwitch*>(n->classData);
  ClipPush(mask);
  for (int i = 0; i < n->childCount; ++i) {
    if (dwSwitchShowsChild(s, i)) dclsRenderNode(n->children[i], n->childCount);
  }
  ClipPop();
  return 0;
}

// The object's transform: 1 when a level was pushed.
int PushObjectTransform(dwNode* n, dwObject3D* o, AncestorScope* ancestor) {
  if (o->flags & dwObjFlag::identity) return 0;
  const bool single = Has(n, dwFlag::single_path);
  if (single && !(o->flags & dwObjFlag::world_cache_stale)) {
    qMtxPush(&o->worldCache);
    return 1;
  }
  qMtxPushCopy(&o->worldCache);
  qMtxMultiply(&o->matrix, Q_MTX_MULTIPLY_FULL);
  if (single) o->flags &= ~dwObjFlag::world_cache_stale;
  ancestor->Set();
  return 1;
}

uint32_t dclsDrawObject3D(dwNode* n, int siblings);

void DrawObjectChildren(dwNode* n, uint32_t mask) {
  if (n->childCount <= 0) return;
  ClipPush(mask);
  for (int i = 0; i < n->childCount; ++i) {
    dwNode* child = n->children[i];
    if (child->classType == DW_CLASS_OBJECT3D && child->classData) {
      if (dModSurfaceFilterTest(child->zone)) dclsDrawObject3D(child, n->childCount);
    } else {
      dclsRenderNode(child, n->childCount);
    }
  }
  ClipPop();
}

uint32_t dclsDrawObject3D(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active)) return 0;
  n->flags &= ~dwFlag::moved;
  uint32_t mask = ClipTop();
  const bool single = Has(n, dwFlag::single_path);
  const bool laterRing = s_draw.occluding && s_draw.ring > 0;
  const bool required = (mask != 0 || laterRing) && siblings > 1;
  AncestorScope ancestor;
  if (required || !single) {
    const bool recompute = (n->updateFlags & dwUpdate::box_changed) || s_draw.ancestorMoved || !single;
    if (recompute) {
      if (!Has(n, dwFlag::box_valid)) return 0;
      RecomputeSphere(n);
      if (single) n->updateFlags &= ~dwUpdate::box_changed;
      ancestor.Set();
    }
    if (uint32_t r = Frustum(n, &mask)) return r;
  }
  auto* o = static_cast<dwObject3D*>(n->classData);
  const int pushed = PushObjectTransform(n, o, &ancestor);
  {
    OverwriteScope overwrite;
    overwrite.Enter(n);
    OpacityScope opacity;
    if (o->flags & dwObjFlag::opacity_on) opacity.Enter(o->opacity);
    TintScope tint;
    if (o->flags & dwObjFlag::tint_on) tint.Enter(o->tint, o->tintLevel);
    const bool occluded = laterRing && siblings != 1 && !s_draw.overwrite &&
                          !dModSphereVisible(&n->sphereCentre, n->sphereRadius);
    if (!occluded) {
      n->flags |= dwFlag::drawn;
      DrawModel(n, mask);
      DrawObjectChildren(n, mask);
    }
  }
  if (pushed) qMtxPop();
  return 0;
}

// Scale of one axis at the clamped distance h: 1 until the ramp starts, the
// end scale at the far distance.
float RampScale(const dwLOD* l, int axis, float h, bool* scaled) {
  if (!(l->scaleRampOn[axis] > kRampOn)) return 1.0f;
  *scaled = true;
  const float r = l->scaleRampLength[axis];
  if (!(h > l->farDistance - r)) return 1.0f;
  return 1.0f - ((l->farDistance - r) - h) * (l->scaleAtFar[axis] - 1.0f) / r;
}

// Opacity of the children from the fade-out ramp at the far end and the
// fade-in ramp at the near end.
float RampOpacity(const dwLOD* l, float h, bool* faded) {
  float w = 1.0f;
  if (l->fadeOutOn > kRampOn && l->farDistance - l->fadeOutLength < h) {
    w = (l->farDistance - h) / l->fadeOutLength;
    *faded = true;
  }
  if (l->fadeInOn > kRampOn) {
    const float n = qMathFastSqrt(l->nearSquared);
    const float at = h > n ? h : n;
    if (n + l->fadeInLength > at) {
      const float o = (at - n) / l->fadeInLength;
      if (o < w) w = o;
      *faded = true;
    }
  }
  return w;
}

void DrawLODChildren(dwNode* n, const dwLOD* l, float distance, const qVec3& scale, bool scaled, float opacity,
                     bool faded) {
  if (l->childrenFade) {
    const float x = l->childrenFadeSquared;
    s_draw.fadeOn = true;
    s_draw.fade = l->farSquared - x < distance ? (distance - (l->farSquared - x)) / x : 0.0f;
  }
  // The distance stack deepens by one level; at its bottom the level is
  // reused and given back as it was.
  const bool deeper = s_draw.lodLevel + 1 < kLODLevels;
  const LODEntry kept = s_draw.lod[s_draw.lodLevel];
  if (deeper) {
    ++s_draw.lodLevel;
    s_draw.lod[s_draw.lodLevel] = kept;
  }
  {
    qMtx3x4 m;
    if (scaled) {
      qMtxPushCopy(&m);
      qMtxScale(scale.x, scale.y, scale.z);
    }
    OpacityScope fade;
    if (faded) fade.Enter(opacity);
    OverwriteScope overwrite;
    overwrite.Enter(n);
    for (int i = 0; i < n->childCount; ++i) dclsRenderNode(n->children[i], n->childCount);
    if (scaled) qMtxPop();
  }
  if (deeper)
    --s_draw.lodLevel;
  else
    s_draw.lod[s_draw.lodLevel] = kept;
  s_draw.fadeOn = false;
}

uint32_t dclsDrawLOD(dwNode* n, int siblings) {
  if (!Has(n, dwFlag::active)) return 0;
  n->flags &= ~dwFlag::moved;
  const auto* l = static_cast<const dwLOD*>(n->classData);
  LODEntry& e = s_draw.lod[s_draw.lodLevel];
  if (!l->ownDistance && !dwLODInBand(l, e.distance)) return 0;
  AncestorScope ancestor;
  CommonSphere(n, &ancestor);
  if (l->ownDistance) {
    const dwCamera* c = dclsRenderCamera();
    e.centre = n->sphereCentre;
    e.distance = c ? qVecDistSq(&c->worldPosition, &e.centre) * c->inverseLodSquare : 0.0f;
    if (!dwLODInBand(l, e.distance)) return 0;
  }
  const float d = qMathFastSqrt(e.distance);
  const float h = d < l->farDistance ? d : l->farDistance;
  bool scaled = false, faded = false;
  qVec3 scale;
  scale.x = RampScale(l, 0, h, &scaled);
  scale.y = l->uniformScale ? scale.x : RampScale(l, 1, h, &scaled);
  scale.z = l->uniformScale ? scale.x : RampScale(l, 2, h, &scaled);
  const float opacity = RampOpacity(l, h, &faded);
  uint32_t mask = ClipTop();
  if (mask != 0 && siblings > 1) {
    if (uint32_t r = Frustum(n, &mask)) return r;
  }
  n->flags |= dwFlag::drawn;
  ClipPush(mask);
  DrawLODChildren(n, l, e.distance, scale, scaled, opacity, faded);
  ClipPop();
  return 0;
}
}  // namespace

// ---------------------------------------------------------------------------
// Render state.

void dclsRenderBegin(int software) {
  s_draw.occluding = software && s_draw.occlusion;
  s_draw.lodLevel = 0;
  s_draw.lod[0] = LODEntry{};
  s_draw.ring = 0;
  s_draw.ancestorMoved = false;
  s_draw.clip = ClipMasks{};
  s_draw.opacityTop = -1;
  s_draw.tintTop = -1;
  s_draw.fadeOn = false;
  s_draw.overwrite = false;
}

void dclsClipMaskSetTop(uint32_t mask) { s_draw.clip.mask[s_draw.clip.top] = mask; }
void dclsRenderSetRing(int ring) { s_draw.ring = ring; }
int dclsRenderRing() { return s_draw.ring; }
void dclsRenderSetOcclusion(int on) { s_draw.occlusion = on; }
int dclsRenderOcclusion() { return s_draw.occluding; }

int dclsRenderNode(dwNode* node, int siblings) {
  if (!node || !dModSurfaceFilterTest(node->zone)) return 0;
  if (!node->classData) return 0;
  switch (node->classType) {
    case DW_CLASS_CAMERA:
      return static_cast<int>(dclsDrawCamera(node, siblings));
    case DW_CLASS_LIGHT:
      return static_cast<int>(dclsDrawLight(node, siblings));
    case DW_CLASS_OBJECT3D:
      return static_cast<int>(dclsDrawObject3D(node, siblings));
    case DW_CLASS_LOD:
      return static_cast<int>(dclsDrawLOD(node, siblings));
    case DW_CLASS_SWITCH:
      return static_cast<int>(dclsDrawSwitch(node, siblings));
    case DW_CLASS_SEQUENCE:
      return static_cast<int>(dclsDrawSequence(node, siblings));
    case DW_CLASS_ANIMATE:
      return static_cast<int>(dclsDrawAnimate(node, siblings));
    case DW_CLASS_SOUND:
      return static_cast<int>(dclsDrawSound(node, siblings));
    default:
      std::fprintf(stderr, "Unrecognized node rendering type: %s\n", node->desc);
      return 0;
  }
}

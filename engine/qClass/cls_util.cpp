// Node update, bounds and transforms: boxes and spheres brought up to date
// lazily, the chain of matrices from the root to a node, and the world-space
// queries built on it.
#include <algorithm>
#include <cstring>
#include <vector>
#include "cls_private.h"
#include "qError.h"
#include "qModel.h"

namespace {
// Cameras and lights have no scale of their own, but the Euler transform call asks for one.
const qVec3 kUnitScale{1.0f, 1.0f, 1.0f};

bool Contains(const dwNode* node, uint32_t flag) { return (node->flags & flag) != 0; }

// A short list of nodes kept on the stack, for the parent copies and matrix
// chains of the update, which are nearly always short.
class SmallNodes {
public:
  SmallNodes() = default;
  SmallNodes(dwNode* const* nodes, int count) {
    for (int i = 0; i < count; ++i) push_back(nodes[i]);
  }
  void push_back(dwNode* n) {
    if (m_size < kInline) {
      m_inline[m_size++] = n;
      return;
    }
    // The seventeenth node moves the list to the heap. The first sixteen are copied over so that
    // begin() to end() stays one contiguous run.
    if (m_heap.empty()) m_heap.assign(m_inline, m_inline + kInline);
    m_heap.push_back(n);
    ++m_size;
  }
  // An empty m_heap means the inline array is in use. A push_back may switch or reallocate the
  // storage, so iterators taken before it must not be used afterwards.
  dwNode* const* begin() const { return m_heap.empty() ? m_inline : m_heap.data(); }
  dwNode* const* end() const { return begin() + m_size; }

private:
  static constexpr int kInline = 16;
  dwNode* m_inline[kInline];
  std::vector<dwNode*> m_heap;
  int m_size = 0;
};

// A box is laid out as the minimum x, y, z in 0 to 2 and the maximum x, y, z in 3 to 5.
void ExtendBox(float box[6], const qVec3& p) {
  box[0] = std::min(box[0], p.x);
  box[1] = std::min(box[1], p.y);
  box[2] = std::min(box[2], p.z);
  box[3] = std::max(box[3], p.x);
  box[4] = std::max(box[4], p.y);
  box[5] = std::max(box[5], p.z);
}

// Starts a box as a single point. Starting from zeros would wrongly pull the origin into each box.
void StartBox(float box[6], const qVec3& p) {
  box[0] = box[3] = p.x;
  box[1] = box[4] = p.y;
  box[2] = box[5] = p.z;
}

// Null for other classes and also for an object3d without class data, so callers must test the
// result.
dwObject3D* Object(const dwNode* node) {
  return node->classType == DW_CLASS_OBJECT3D ? static_cast<dwObject3D*>(node->classData) : nullptr;
}

dwCamera* Camera(const dwNode* node) {
  return node->classType == DW_CLASS_CAMERA ? static_cast<dwCamera*>(node->classData) : nullptr;
}

// The matrix that carries the node's own frame into its parent's, or null when
// the node adds none (world, LOD, identity objects, classes without a transform).
// A camera's is built from its angles and position, which a parentless camera
// changes without an update.
const qMtx3x4* LocalMatrix(const dwNode* node, qMtx3x4* scratch) {
  if (const dwCamera* c = Camera(node)) {
    // The result points either into the node's data or at the caller's scratch, so scratch must
    // live as long as the result is used.
    if (c->flags & dwCameraFlag::matrix_mode) return &c->localMatrix;
    qMtxFromEuler(scratch, c->rotate.pitch, c->rotate.yaw, c->rotate.roll);
    scratch->t = c->translate;
    return scratch;
  }
  if (const dwObject3D* o = Object(node)) return (o->flags & dwObjFlag::identity) ? nullptr : &o->matrix;
  return nullptr;
}

// An object3d that may answer world queries from its cached matrix.
const dwObject3D* ValidCache(const dwNode* node) {
  const dwObject3D* o = Object(node);
  // One cached matrix can only be right when a single path leads from the root to the node, hence
  // the single_path test beside the stale one.
  if (!o || !Contains(node, dwFlag::single_path) || (o->flags & dwObjFlag::world_cache_stale)) return nullptr;
  return o;
}

void TraceUnrecognized(const dwNode* node) {
  Q_TRACE("%s: Line %d: dwNodeBuildNodeToAncestorMatrix(): Unrecognized node class type:\n", __FILE__,
          __LINE__);
  Q_TRACE("  node = %s class_type = %d\n", node->desc, node->classType);
}

// Applies one node's local transform to the top of the stack; false for a
// class without a transform.
bool ApplyLocal(dwNode* node, int mode) {
  // dclsNodeMarkSubtreeDirty skips children that have this flag. Clearing it here, as the node's
  // transform is consumed, lets the next change mark the node again.
  node->flags &= ~dwFlag::moved;
  switch (node->classType) {
    case DW_CLASS_CAMERA: {
      dwCamera* c = Camera(node);
      if (!c) return false;
      if (c->flags & dwCameraFlag::matrix_mode)
        qMtxMultiply(&c->localMatrix, Q_MTX_MULTIPLY_FULL);
      else
        qMtxTransformEuler(&c->rotate, &c->translate, &kUnitScale);
      return true;
    }
    // These classes add no transform but are legal links in a chain, so they succeed and leave the
    // top as it is.
    case DW_CLASS_WORLD:
    case DW_CLASS_LOD:
    case DW_CLASS_SOUND:
      return true;
    case DW_CLASS_LIGHT: {
      const auto* l = static_cast<const dwLight*>(node->classData);
      if (!l) return false;
      qMtxTransformEuler(&l->orientation, &l->translate, &kUnitScale);
      return true;
    }
    case DW_CLASS_ANIMATE: {
      const auto* a = static_cast<const dwAnimate*>(node->classData);
      if (!a) return false;
      // An animate node that is inactive or not running adds nothing, but the chain carries on.
      if (Contains(node, dwFlag::active) && (a->flags & dwAnimateFlag::running)) qMtxMultiply(&a->matrix, mode);
      return true;
    }
    case DW_CLASS_OBJECT3D: {
      dwObject3D* o = Object(node);
      if (!o) return false;
      bool single = Contains(node, dwFlag::single_path);
      bool stale = (o->flags & dwObjFlag::world_cache_stale) != 0;
      // The cache holds a full world matrix: rotation-only chains leave it alone.
      bool cache = single && mode == Q_MTX_MULTIPLY_FULL;
      bool identity = (o->flags & dwObjFlag::identity) != 0;
      if (cache && !stale) {
        // The cached matrix already contains the ancestors, so it replaces the top instead of
        // being multiplied in. An identity object can leave the top alone, as it equals that of
        // its parent.
        if (!identity) qMtxLoad(&o->worldCache);
        return true;
      }
      if (!identity) qMtxMultiply(&o->matrix, mode);
      if (cache) {
        // The top is stored as it stands, so it is a world matrix only if the chain began from
        // identity, as ChainMatrix arranges.
        qMtxGetTop(&o->worldCache);
        o->flags &= ~dwObjFlag::world_cache_stale;
      }
      return true;
    }
    default:
      return false;
  }
}

// Runs the chain with its own identity level and hands back the matrix.
int ChainMatrix(dwNode* node, qMtx3x4* out) {
  qMtx3x4 m;
  // The extra level protects the caller's matrix and is popped on failure too. The output is
  // written either way: a chain refused for multiple parents hands back plain identity along with
  // the error.
  qMtxPush(&m);
  qMtxIdentity();
  int r = dwNodeBuildNodeToAncestorMatrix(node, Q_MTX_MULTIPLY_FULL);
  qMtxGetTop(out);
  qMtxPop();
  return r;
}

// The node's world matrix: its cache when valid, else the chain.
int WorldMatrix(dwNode* node, qMtx3x4* out) {
  if (const dwObject3D* o = ValidCache(node)) {
    *out = o->worldCache;
    return DW_OK;
  }
  return ChainMatrix(node, out);
}

bool IsZero(const qVec3& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }
}  // namespace

// ---------------------------------------------------------------------------
// Boxes and spheres.

void dwBoxCorners(const float box[6], qVec3 out[8]) {
  // Corners 0 to 3 go round the low y face, and 4 to 7 repeat the same x and z order on the high y
  // face, so corner i + 4 lies straight above corner i.
  const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
  out[0] = {x0, y0, z1};
  out[1] = {x1, y0, z1};
  out[2] = {x1, y0, z0};
  out[3] = {x0, y0, z0};
  out[4] = {x0, y1, z1};
  out[5] = {x1, y1, z1};
  out[6] = {x1, y1, z0};
  out[7] = {x0, y1, z0};
}

void dwBoxCentre(const float box[6], qVec3* out) {
  *out = qVec3{(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
}

// The radius is half the box diagonal. A box of 2 by 4 by 4 has half sizes 1, 2 and 2, which gives
// the root of 9, or 3.
void dwBoxToSphere(const float box[6], qVec3* centre, float* radius) {
  dwBoxCentre(box, centre);
  float hx = (box[3] - box[0]) * 0.5f, hy = (box[4] - box[1]) * 0.5f, hz = (box[5] - box[2]) * 0.5f;
  *radius = qMathFastSqrt(hx * hx + hy * hy + hz * hz);
}

// The sphere is built round the axis-aligned box of the corners, so for a rotated box it can be
// larger than the tightest one.
void dwCornersToSphere(const qVec3 corners[8], qVec3* centre, float* radius) {
  float box[6];
  StartBox(box, corners[0]);
  for (int i = 1; i < 8; ++i) ExtendBox(box, corners[i]);
  dwBoxToSphere(box, centre, radius);
}

int dwNodeGetBBox(const dwNode* node, float out[6]) {
  if (!node || !node->classData) return DW_NULL;
  // The box is copied even when it is not valid; DW_REFUSED is the caller's only sign that the
  // numbers are out of use.
  std::memcpy(out, node->box, sizeof(node->box));
  return Contains(node, dwFlag::box_valid) ? DW_OK : DW_REFUSED;
}

void dclsNodeCornersInParent(const dwNode* node, qVec3 out[8]) {
  qMtx3x4 scratch;
  if (const qMtx3x4* local = LocalMatrix(node, &scratch))
    qMtxTransformBox(local, node->box, out);
  else
    dwBoxCorners(node->box, out);
}

int dwNodeGetBBoxCorners(const dwNode* node, qVec3 out[8]) {
  if (!node || !node->classData) return DW_NULL;
  dclsNodeCornersInParent(node, out);
  return Contains(node, dwFlag::box_valid) ? DW_OK : DW_REFUSED;
}

// Does not walk the ancestors: the matrix on top of the stack is taken as the parent's world
// transform, and the caller must have put it there. For a class outside the list the corners are
// still written, without a local transform, and DW_WRONG_CLASS is returned.
int dwNodeGetBBoxCornersWorld(const dwNode* node, qVec3 out[8]) {
  if (!node || !node->classData) return DW_NULL;
  int r = DW_OK;
  switch (node->classType) {
    case DW_CLASS_CAMERA:
    case DW_CLASS_OBJECT3D:
    case DW_CLASS_WORLD:
    case DW_CLASS_LOD:
    case DW_CLASS_SEQUENCE:
    case DW_CLASS_SOUND:
      break;
    default:
      r = DW_WRONG_CLASS;
      break;
  }
  qMtx3x4 scratch;
  const qMtx3x4* local = r == DW_OK ? LocalMatrix(node, &scratch) : nullptr;
  if (qMtxTopIsIdentity()) {
    if (local)
      qMtxTransformBox(local, node->box, out);
    else
      dwBoxCorners(node->box, out);
    return r;
  }
  qMtx3x4 m;
  // m is the storage of the new top level, so the multiply below changes it in place. That is why
  // it can be used directly, and why it is read before the pop.
  qMtxPushCopy(&m);
  if (local) qMtxMultiply(local, Q_MTX_MULTIPLY_FULL);
  qMtxTransformBox(&m, node->box, out);
  qMtxPop();
  return r;
}

// ---------------------------------------------------------------------------
// Update.

void dclsNodeModelBox(dwNode* node) {
  if (node->model) {
    dModModelBounds(node->model, node->modelBox);
    node->flags |= dwFlag::model_box_valid;
  } else {
    // The old numbers stay in modelBox; the flag alone tells whether they may be used.
    node->flags &= ~dwFlag::model_box_valid;
  }
}

void dclsNodeChildrenBox(dwNode* node) {
  node->flags &= ~dwFlag::children_box_valid;
  if (node->classType == DW_CLASS_WORLD) return;
  bool started = false;
  for (int i = 0; i < node->childCount; ++i) {
    const dwNode* child = node->children[i];
    // A child without a valid box has no extent to add, and its stale numbers would distort the
    // union.
    if (!Contains(child, dwFlag::box_valid)) continue;
    qVec3 corners[8];
    dclsNodeCornersInParent(child, corners);
    for (int k = 0; k < 8; ++k) {
      // The first corner starts the box. Children spanning x from 2 to 3 and from 5 to 6 thus give
      // 2 to 6, not 0 to 6.
      if (!started)
        StartBox(node->childrenBox, corners[k]);
      else
        ExtendBox(node->childrenBox, corners[k]);
      started = true;
    }
  }
  if (started) node->flags |= dwFlag::children_box_valid;
}

void dclsNodeUpdateBox(dwNode* node) {
  if (node->classType == DW_CLASS_WORLD) return;
  bool model = Contains(node, dwFlag::model_box_valid), children = Contains(node, dwFlag::children_box_valid);
  if (!model && !children) {
    node->flags &= ~dwFlag::box_valid;
    return;
  }
  if (model && children) {
    for (int i = 0; i < 3; ++i) {
      node->box[i] = std::min(node->modelBox[i], node->childrenBox[i]);
      node->box[i + 3] = std::max(node->modelBox[i + 3], node->childrenBox[i + 3]);
    }
  } else {
    std::memcpy(node->box, model ? node->modelBox : node->childrenBox, sizeof(node->box));
  }
  node->flags |= dwFlag::box_valid;
  node->updateFlags |= dwUpdate::box_changed;

  // A world parent may move the node between cells, which rewrites the parent
  // array: walk a copy.
  SmallNodes parents(node->parents, node->parentCount);
  // Only the first world among the parents is handled, because the node has a single pair of cell
  // coordinates.
  bool worldDone = false;
  for (dwNode* parent : parents) {
    if (parent->classType != DW_CLASS_WORLD) {
      // Other parents are only marked and queued. Their own update later rebuilds the children box
      // and passes the change further up.
      parent->updateFlags |= dwUpdate::children_box_dirty;
      dclsNodeQueueLast(parent);
      continue;
    }
    if (worldDone) continue;
    worldDone = true;
    int column, row;
    dclsWorldCellForNode(parent, node, &column, &row);
    // The node is taken out before it is placed in its new cell. If the cell is unchanged, only
    // the cell and its DI data are told of the move, and a negative column means there is no cell
    // to tell.
    if (column != node->cellColumn || row != node->cellRow) {
      dwWorldDeleteChild(parent, node);
      dclsWorldPlaceInCell(parent, node, column, row);
    } else if (column >= 0) {
      dwPartitionCell* cell = dwWorldGetCell(parent, column, row);
      dclsWorldQueueCell(parent, cell);
      dclsDINodeMoved(cell, node);
    }
  }
}

// The order matters: the model and children boxes are refreshed first, then the class step runs
// and may ask for box work through boxWork, and only then are the boxes merged and the parents
// informed.
int dwNodeUpdate(dwNode* node) {
  if (!node) return DW_NULL;
  int boxWork = 0;
  if (node->updateFlags & dwUpdate::model_box_dirty) {
    dclsNodeModelBox(node);
    boxWork = 1;
  }
  if (node->updateFlags & dwUpdate::children_box_dirty) {
    dclsNodeChildrenBox(node);
    boxWork = 1;
  }
  // Cleared before the class step and the merge, so a dirty mark set during either of them
  // survives for the next update.
  node->updateFlags &= ~(dwUpdate::children_box_dirty | dwUpdate::model_box_dirty);
  int result = DW_OK;
  switch (node->classType) {
    case DW_CLASS_CAMERA:
      result = node->classData ? dclsCameraUpdate(node, Camera(node), &boxWork) : DW_NULL;
      break;
    case DW_CLASS_WORLD:
      result = dclsWorldApplyEnvironment(node);
      break;
    case DW_CLASS_OBJECT3D:
      result = node->classData ? dclsObject3DUpdate(node, Object(node), &boxWork) : DW_NULL;
      break;
    case DW_CLASS_LOD:
    case DW_CLASS_SEQUENCE:
    case DW_CLASS_ANIMATE:
    case DW_CLASS_LIGHT:
    case DW_CLASS_SOUND:
      break;
    default:
      Q_TRACE("dwNodeUpdate(): Unrecognized node class type:\n  node = %s class_type = %d\n", node->desc,
              node->classType);
      result = DW_WRONG_CLASS;
      break;
  }
  if (boxWork) dclsNodeUpdateBox(node);
  node->flags &= ~dwFlag::transform_dirty;
  return result;
}

void dclsNodeMarkSubtreeDirty(dwNode* node) {
  if (dwObject3D* o = Object(node)) o->flags |= dwObjFlag::world_cache_stale;
  node->updateFlags |= dwUpdate::box_changed;
  node->flags |= dwFlag::moved;
  for (int i = 0; i < node->childCount; ++i) {
    // A child already marked as moved is taken to have its whole subtree marked, which saves
    // repeated walks when an ancestor changes often. Code that clears the flag must keep that
    // assumption true.
    if (!Contains(node->children[i], dwFlag::moved)) dclsNodeMarkSubtreeDirty(node->children[i]);
  }
}

// ---------------------------------------------------------------------------
// Matrix chain.

int dwNodeBuildNodeToAncestorMatrix(dwNode* node, int mode) {
  if (!node) return DW_NULL;
  if (mode == Q_MTX_MULTIPLY_FULL) {
    if (const dwObject3D* o = ValidCache(node)) {
      qMtxLoad(&o->worldCache);
      return DW_OK;
    }
  }
  SmallNodes chain;
  for (dwNode* n = node; n;) {
    // With several parents there is no single path to the root. The refusal comes before the
    // matrix stack has been touched.
    if (n->parentCount > 1) {
      Q_TRACE("node has multiple parents; count = %d.\n  node = %s class_type = %d\n", n->parentCount,
              n->desc, n->classType);
      return DW_REFUSED;
    }
    chain.push_back(n);
    n = n->parentCount == 1 ? n->parents[0] : nullptr;
  }
  for (dwNode* n : chain) {
    // The queued node nearest the start is brought up to date before any matrix is multiplied,
    // since the loop below reads the transforms as they stand.
    if (n->classType != DW_CLASS_WORLD && Contains(n, dwFlag::queued)) {
      dclsNodeUpdateUp(n);
      break;
    }
  }
  // The chain was gathered from the node upwards and is applied from the root down: for wheel,
  // car, world the order is world, car, wheel. A failure leaves the top partly multiplied, so
  // callers should work on a level of their own.
  for (dwNode* const* it = chain.end(); it != chain.begin();) {
    --it;
    if (!ApplyLocal(*it, mode)) {
      TraceUnrecognized(*it);
      return DW_WRONG_CLASS;
    }
  }
  return DW_OK;
}

// ---------------------------------------------------------------------------
// World queries.

int dwNodeGetWorldPosition(dwNode* node, qVec3* out) {
  if (!node) return DW_REFUSED;
  qMtx3x4 m;
  // The output is written even when the chain fails, so callers must check the result before using
  // the position.
  int r = WorldMatrix(node, &m);
  *out = m.t;
  return r;
}

int dwNodeGetWorldBBoxCentre(dwNode* node, qVec3* out) {
  if (!node) return DW_REFUSED;
  // The box must be the current one, even when a cached matrix spares the chain.
  if (Contains(node, dwFlag::queued) && node->classType != DW_CLASS_WORLD) dclsNodeUpdateUp(node);
  qMtx3x4 m;
  int r = WorldMatrix(node, &m);
  qVec3 centre;
  dwBoxCentre(node->box, &centre);
  // On failure the centre stays in the node's own frame.
  if (r == DW_OK) centre = qVecTransform(m, centre);
  *out = centre;
  return r;
}

int dwNodeGetWorldRotation(dwNode* node, qEuler* out) {
  if (!node) return DW_REFUSED;
  qMtx3x4 m;
  int r = WorldMatrix(node, &m);
  qAngFromMatrix(&m, out);
  return r;
}

int dwNodeLocalToWorld(dwNode* node, qVec3* point) {
  if (!node) return DW_REFUSED;
  // Transforming the origin yields just the matrix translation, so the position query gives the
  // same answer.
  if (IsZero(*point)) return dwNodeGetWorldPosition(node, point);
  qMtx3x4 m;
  int r = ChainMatrix(node, &m);
  *point = qVecTransform(m, *point);
  return r;
}

int dwNodeGetWorldPointAndAngles(dwNode* node, qVec3* point, qEuler* angles) {
  if (!node) return DW_REFUSED;
  qMtx3x4 m;
  int r = ChainMatrix(node, &m);
  if (IsZero(*point))
    *point = m.t;
  else
    *point = qVecTransform(m, *point);
  qVec3 origin = m.t, forward, right;
  // Both vectors are transformed as points and so include the translation, which is why the angles
  // are measured from m.t. With no rotation and the node at (10, 0, 5), forward is (10, 0, 4) and
  // right is (11, 0, 5).
  forward = qVecTransform(m, qVec3{0.0f, 0.0f, -1.0f});
  right = qVecTransform(m, qVec3{1.0f, 0.0f, 0.0f});
  qAngLookAt(&origin, &forward, angles);
  // A look-at direction says nothing about the turn around itself, so roll is taken from the pitch
  // towards the transformed right-hand point.
  angles->roll = qAngPitchTo(&origin, &right);
  return r;
}

// Whole subtrees: copying a node tree (vehicle instances are copies of their
// templates), deleting a tree, finding named parts below a root, and applying
// model-wide settings to everything below a node.
#include <cstring>

#include "cls_private.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"

namespace {
// dclsNodeCopy recurses through the class-specific fillers with nothing but a node, so the options
// of the running copy reach every level through s_copy instead of parameters.
struct CopyOptions {
  int cloneModels = 0;
  int privateMaterials = 0;
  int onlyAnimated = 0;
};
// Only CopyWith writes this, and it puts the old value back. A dclsNodeCopy call made outside a
// running CopyWith therefore sees all zeros and shares models.
CopyOptions s_copy;

bool Has(const dwNode* n, uint32_t flag) { return (n->flags & flag) != 0; }

// Writes the flag both ways, so a bit that is clear in the source is also cleared in a copy whose
// constructor may have set it.
int FlagSetter(dwNode* copy, int (*set)(dwNode*, int), const dwNode* source, uint32_t flag) {
  return set(copy, Has(source, flag) ? 1 : 0);
}

void SetterFailed(const char* field, const dwNode* source, bool fullStop) {
  Q_TRACE("ERROR copying node while setting %s%s  Source Node: (address =%x) (desc = %s)", field,
          fullStop ? "." : "", static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)), source->desc);
}

// The model of a copy: shared (one more reference) or cloned.
Model3D* CopyModel(Model3D* model) {
  // With cloneModels and onlyAnimated both set, a model that is not animated comes back as the
  // same pointer, and only animated ones go on to the clone call.
  if (!model || !s_copy.cloneModels || (s_copy.onlyAnimated && !dModModelAnimated(model))) return model;
  return dModModelClone(model, s_copy.privateMaterials, s_copy.onlyAnimated);
}

// Fills in what all copyable classes have in common. It stops at the first setter that fails and
// leaves the copy half filled; dclsNodeCopy then deletes it.
bool CopyBase(dwNode* copy, const dwNode* source) {
  struct FlagField {
    int (*set)(dwNode*, int);
    uint32_t flag;
    const char* name;
    bool fullStop;
  };
  static const FlagField kFlags[] = {
      {dwNodeSetActive, dwFlag::active, "active field", true},
      {dwNodeSetAltitudeSurface, dwFlag::altitude_surface, "altitude surface field", true},
      {dwNodeSetIntersectSurface, dwFlag::intersection, "intersection field", true},
      {dwNodeSetIntersectBBox, dwFlag::intersect_bbox, "intersect bbox field", true},
      {dwNodeSetProximity, dwFlag::proximity, "proximity flag", false},
      {dwNodeSetLandmark, dwFlag::landmark, "landmark flag", false},
      {dwNodeSetCanModify, dwFlag::can_modify, "can_modify flag", false},
      {dwNodeSetClipTo, dwFlag::clip_to, "clip_to flag", false},
  };
  if (dwNodeSetDescription(copy, source->desc) != DW_OK) {
    SetterFailed("description field", source, true);
    return false;
  }
  for (const FlagField& f : kFlags) {
    if (FlagSetter(copy, f.set, source, f.flag) != DW_OK) {
      SetterFailed(f.name, source, f.fullStop);
      return false;
    }
  }
  // Acts only when the source lacks the flag; otherwise the copy's own state is left as it is.
  if (!Has(source, dwFlag::di_zone_check) && dwNodeClearDIZoneCheck(copy, 0) != DW_OK) {
    SetterFailed("DI zone check flag", source, false);
    return false;
  }
  if (FlagSetter(copy, dwNodeSetOverwrite, source, dwFlag::overwrite) != DW_OK) {
    SetterFailed("overwrite flag", source, false);
    return false;
  }
  // These bits are ORed in, so a carried bit that the copy already has stays set even if the
  // source has it clear.
  copy->flags |= source->flags & dwFlag::carried;
  copy->userWord = source->userWord;
  dwNodeSetLightMode(copy, dwNodeGetLightMode(source));
  Model3D* model = CopyModel(source->model);
  // CopyModel returns null both for a source without a model and for a clone that failed. Testing
  // source->model first makes only the second case an error.
  if (source->model && (!model || dwNodeSetModel(copy, model) != DW_OK)) {
    Q_TRACE("ERROR copying node graphics data.");
    return false;
  }
  if (dwNodeSetActionPriority(copy, source->actionPriority) != DW_OK) {
    SetterFailed("action callback priority field", source, false);
    return false;
  }
  if (source->actionCallback && dwNodeSetActionCallback(copy, source->actionCallback) != DW_OK) {
    SetterFailed("action callback field", source, false);
    return false;
  }
  if (dwNodeSetZone(copy, source->zone) != DW_OK) {
    SetterFailed("zone ID", source, true);
    return false;
  }
  // Environment data is reported and left behind, but the copy still counts as successful.
  if (source->environment) Q_TRACE("Source node (%s) has environment data.  Ignoring.", source->desc);
  return true;
}

// Children of a copy: a child that cannot be copied fails the whole copy
// unless `skipFailures` (object3d parents leave such a child out).
bool CopyChildren(dwNode* copy, const dwNode* source, int (*link)(dwNode*, dwNode*), bool skipFailures) {
  for (int i = 0; i < source->childCount; ++i) {
    dwNode* child = dclsNodeCopy(source->children[i]);
    if (!child) {
      // Only a child that could not be copied is left out here. A child that was copied but cannot
      // be linked fails the parent whatever skipFailures says.
      if (skipFailures) continue;
      return false;
    }
    if (link(copy, child) != DW_OK) {
      // A shared child comes back as the source's own node and must survive. A fresh copy that was
      // not linked has no other owner, so it is deleted here.
      if (child != source->children[i]) dwNodeDeleteTree(child);
      return false;
    }
  }
  return true;
}

// The && chain stops at the first setter that fails. World and window are passed on as the same
// pointers, and a null one is skipped rather than treated as a failure. Children come last, once
// the camera's own values are in place.
bool CopyCamera(dwNode* copy, const dwNode* source) {
  const auto* c = static_cast<const dwCamera*>(source->classData);
  return CopyBase(copy, source) && (!c->world || dwCameraSetWorld(copy, c->world) == DW_OK) &&
         (!c->window || dwCameraSetWindow(copy, c->window) == DW_OK) &&
         dwCameraSetTranslate(copy, c->translate.x, c->translate.y, c->translate.z) == DW_OK &&
         dwCameraSetRotate(copy, c->rotate.pitch, c->rotate.yaw, c->rotate.roll) == DW_OK &&
         dwCameraSetNearFarClip(copy, c->nearClip, c->farClip) == DW_OK &&
         dwCameraSetLODMultiplier(copy, c->lodMultiplier) == DW_OK &&
         dwCameraSetFOV(copy, c->fov[0], c->fov[1]) == DW_OK &&
         CopyChildren(copy, source, dwCameraAddChild, false);
}

bool CopyObject(dwNode* copy, const dwNode* source) {
  const auto* o = static_cast<const dwObject3D*>(source->classData);
  if (!CopyBase(copy, source) || dwObject3DSetOpacity(copy, o->opacity) != DW_OK ||
      dwObject3DSetOpacityIsSet(copy, (o->flags & dwObjFlag::opacity_on) ? 1 : 0) != DW_OK)
    return false;
  // An identity object needs no transform calls; the copy keeps the transform it was created with.
  if (!(o->flags & dwObjFlag::identity)) {
    int r;
    // An explicit matrix is handed over whole. Otherwise the transform is rebuilt from its parts,
    // with the position read from the matrix and the angles and scale from their own fields.
    if (o->flags & dwObjFlag::explicit_matrix) {
      r = dwObject3DSetMatrix(copy, &o->matrix);
    } else {
      r = dwObject3DTranslate(copy, o->matrix.t.x, o->matrix.t.y, o->matrix.t.z);
      if (r == DW_OK) r = dwObject3DRotate(copy, o->rotate.pitch, o->rotate.yaw, o->rotate.roll);
      if (r == DW_OK) r = dwObject3DScale(copy, o->scale.x, o->scale.y, o->scale.z);
    }
    if (r != DW_OK) return false;
  }
  return CopyChildren(copy, source, dwObject3DAddChild, true);
}

bool CopyLOD(dwNode* copy, const dwNode* source) {
  const auto* l = static_cast<const dwLOD*>(source->classData);
  if (!CopyBase(copy, source) || dwLODSetOwnDistance(copy, l->ownDistance) != DW_OK) return false;
  // The block copy below takes every member from nearSquared up to, but not including,
  // childrenFade. The member order of dwLOD therefore matters: a field added between those two is
  // copied byte for byte, and one moved out of that range is no longer copied.
  auto* d = static_cast<dwLOD*>(copy->classData);
  // The band, the scale ramps, the fades and the uniform-scale flag.
  std::memcpy(&d->nearSquared, &l->nearSquared, offsetof(dwLOD, childrenFade) - offsetof(dwLOD, nearSquared));
  // The setter is given the root of the stored square, so a stored 2500 goes in as about 50.
  if (dwLODSetFade(copy, l->childrenFade, qMathFastSqrt(l->childrenFadeSquared)) != DW_OK) return false;
  return CopyChildren(copy, source, dwLODAddChild, false);
}

// Runs the recursive copy with the options, restoring the previous ones.
dwNode* CopyWith(dwNode* node, const CopyOptions& options) {
  if (!node) {
    Q_TRACE("Null node pointer.");
    return nullptr;
  }
  // Restoring the previous options keeps an enclosing copy's settings intact if one copy starts
  // during another, and returns to the zero defaults after the outermost one.
  const CopyOptions saved = s_copy;
  s_copy = options;
  dwNode* copy = dclsNodeCopy(node);
  s_copy = saved;
  return copy;
}

// The length counts only in prefix mode, where "door" matches "door_left"; otherwise the whole
// description must be equal.
bool NameMatches(const dwNode* n, const char* name, size_t length, int prefixMode) {
  return prefixMode ? std::strncmp(n->desc, name, length) == 0 : std::strcmp(n->desc, name) == 0;
}

// Children last to first, each compared and then its own subtree searched.
void FindBelow(dwNode* node, const char* name, size_t length, int prefixMode, int unique, dwNode** found,
               int* matches) {
  for (int i = node->childCount - 1; i >= 0; --i) {
    dwNode* child = node->children[i];
    if (NameMatches(child, name, length, prefixMode)) {
      if (++*matches == 1) *found = child;
      // Without unique the first match ends the search. With unique the search goes on, into the
      // matching child's own subtree as well, until a second match proves the name ambiguous.
      if (!unique || *matches > 1) return;
    }
    FindBelow(child, name, length, prefixMode, unique, found, matches);
    // Passes the stop condition up through the recursion, so that outer levels do not go on to
    // further siblings.
    if (*matches > 1 || (!unique && *matches == 1)) return;
  }
}

// Calls fn once per node that holds a model, so a model shared by four nodes is visited four
// times; fn must tolerate repeats.
void ForEachModel(dwNode* node, void (*fn)(Model3D*, int), int arg) {
  if (!node) return;
  if (node->model) fn(node->model, arg);
  for (int i = 0; i < node->childCount; ++i) ForEachModel(node->children[i], fn, arg);
}
}  // namespace

// Works from the root down to the leaves and refuses a node that still has a parent, so callers
// must unlink it first. An error partway returns at once and leaves the tree partly taken apart.
int dwNodeDeleteTree(dwNode* node) {
  if (!node || node->parentCount > 0) return DW_REFUSED;
  while (node->childCount > 0) {
    // Index 0 is taken each time because unlinking shrinks the child array under the loop.
    dwNode* child = node->children[0];
    if (int r = dwNodeDeleteChild(node, child)) return r;
    // A child that still hangs below another parent is only unlinked here and lives on there.
    if (child->parentCount == 0) {
      if (int r = dwNodeDeleteTree(child)) return r;
    }
  }
  if (Model3D* model = node->model) {
    // The model is detached before its count is read, so that this node's own reference is gone.
    // It is freed only when no other node uses it.
    int r = dwNodeSetModel(node, nullptr);
    if (r == DW_OK && model->refCount == 0) r = dModModelFree(model);
    if (r != DW_OK) return r;
  }
  return dwNodeDelete(node);
}

dwNode* dclsNodeCopy(dwNode* node) {
  if (!node) return nullptr;
  // A shared node stands for its own copy. Callers may thus get back the very node they passed in,
  // and must compare pointers before deleting the result.
  if (Has(node, dwFlag::shared)) return node;
  dwNode* copy = nullptr;
  bool (*fill)(dwNode*, const dwNode*) = nullptr;
  switch (node->classType) {
    case DW_CLASS_CAMERA: copy = dwCameraNew(), fill = CopyCamera; break;
    case DW_CLASS_OBJECT3D: copy = dwObject3DNew(), fill = CopyObject; break;
    case DW_CLASS_LOD: copy = dwLODNew(), fill = CopyLOD; break;
    case DW_CLASS_WORLD: Q_TRACE("ERROR cannot copy world class nodes."); return nullptr;
    case DW_CLASS_LIGHT: Q_TRACE("Can't copy light node; Function not yet implemented"); return nullptr;
    case DW_CLASS_SOUND: Q_TRACE("Can't copy sound node; Function not yet implemented"); return nullptr;
    case DW_CLASS_ANIMATE: Q_TRACE("ERROR copying animate node; Function not implemented yet."); return nullptr;
    case DW_CLASS_SEQUENCE: Q_TRACE("ERROR copying sequence node; Function not implemented yet."); return nullptr;
    case DW_CLASS_SWITCH: Q_TRACE("ERROR copying switch node; Function not implemented yet."); return nullptr;
    default: Q_TRACE("ERROR Unrecognized node in copying process: %s", node->desc); return nullptr;
  }
  if (!copy) return nullptr;
  if (!node->classData || !fill(copy, node)) {
    // The pool is fixed: a failed copy gives its nodes back.
    dwNodeDeleteTree(copy);
    return nullptr;
  }
  return copy;
}

// Takes onlyAnimated from the options in force, which is 0 unless this is called while another
// copy is running.
dwNode* dwNodeCopyTree(dwNode* node, int cloneModels, int privateMaterials) {
  return CopyWith(node, CopyOptions{cloneModels, privateMaterials, s_copy.onlyAnimated});
}

dwNode* dwNodeCopyTreeEx(dwNode* node, int cloneModels, int privateMaterials, int onlyAnimated) {
  return CopyWith(node, CopyOptions{cloneModels, privateMaterials, onlyAnimated});
}

// Compares the root itself too, unlike dwNodeFindSubNodeEx, which starts at its children. The
// search is depth first from the last child: with children A and B, all of B's subtree is searched
// before A.
dwNode* dwNodeFindSubNode(dwNode* node, const char* name) {
  if (!node || !name) return nullptr;
  if (std::strcmp(node->desc, name) == 0) return node;
  for (int i = node->childCount - 1; i >= 0; --i) {
    if (dwNode* found = dwNodeFindSubNode(node->children[i], name)) return found;
  }
  return nullptr;
}

dwNode* dwNodeFindSubNodeEx(dwNode* node, const char* name, int prefixMode, int unique) {
  if (!node || !name) return nullptr;
  dwNode* found = nullptr;
  int matches = 0;
  FindBelow(node, name, std::strlen(name), prefixMode, unique, &found, &matches);
  // With unique set, two matches give null just as none does, so the caller cannot tell a missing
  // name from an ambiguous one.
  return matches == 1 ? found : (unique ? nullptr : found);
}

int dwNodeWalk(dwNode* node, int (*predicate)(dwNode*)) {
  if (!node || !predicate) return 0;
  // Only a return of exactly 1 stops the walk; another non-zero value such as 2 counts as "go on".
  if (predicate(node) == 1) return 1;
  for (int i = node->childCount - 1; i >= 0; --i) {
    if (dwNodeWalk(node->children[i], predicate) == 1) return 1;
  }
  return 0;
}

int dwNodeHasFacadeModel(dwNode* node) {
  return node && node->model && node->model->renderType == M3D_TYPE_FACADE &&
                 !(node->model->flags & M3D_FACADE_ALL_AXES)
             ? 1
             : 0;
}

int dwNodeLoadTextures(dwNode* node) {
  if (!node) return DW_NULL;
  // The models' cycles are reset before the load, which takes no node and so is not told about
  // this subtree.
  ForEachModel(node, [](Model3D* m, int) { dModModelResetCycles(m); }, 0);
  qImgTextureLoadAll();
  return DW_OK;
}

// The setting is made on the models, so nodes outside this subtree that share one of them are
// affected as well.
int dwNodeSetLighting(dwNode* node, int on) {
  if (!node) return DW_NULL;
  ForEachModel(node, [](Model3D* m, int lit) { dModModelSetFlag(m, lit); }, on);
  return DW_OK;
}

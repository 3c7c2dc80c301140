// The node pool and the node API: creation and deletion, attributes, action
// callbacks and parent/child links.
#include <cstdlib>
#include <cstring>
#include <vector>
#include "cls_private.h"
#include "qError.h"
#include "qModel.h"
#include "qSound.h"

namespace {
// A releasing node is off the lists but still holds its slot. InUse is false for it, so a second
// delete is refused, while dclsNodeRelease still accepts it.
enum NodeState : uint8_t { NODE_FREE, NODE_IN_USE, NODE_RELEASING };

// The free-list link sits in the low 24 bits of poolWord. The upper eight bits are separate and
// survive every change of the link.
constexpr uint32_t kLinkMask = 0xFFFFFF;
constexpr int kMaxPoolSize = 0xFFFFFE;   // the free-list link has 24 bits; 0xFFFFFF ends it

// The four arrays run in parallel, and a node's index is its position in nodes. All of them are
// allocated by dwNodePoolInit and freed together by FreeArrays.
struct Pool {
  dwNode* nodes = nullptr;
  // One list cell pointer per slot kind for each node, so a node can be taken off a list without
  // searching it.
  dwListCell* (*cells)[DW_SLOT_COUNT] = nullptr;
  NodeState* state = nullptr;
  uint32_t* visit = nullptr;     // ancestry walks mark the nodes they reached
  // Raising the stamp makes all earlier marks outdated at once, which saves clearing the array for
  // each walk.
  uint32_t visitStamp = 0;
  int size = 0;
  int presetSize = 0;
  // Index of the first free slot, or -1 when the pool is exhausted or not set up.
  int freeHead = -1;
  // Releasing nodes are still counted. The number drops when dclsNodeRelease gives the slot back.
  int used = 0;
  int ready = 0;
  void* worldSave = nullptr;
};
Pool s_pool;

// Returns -1 for null, for a pointer outside the pool and while there is no pool, so callers can
// test any node pointer with it.
int IndexOf(const dwNode* node) {
  if (!node || !s_pool.nodes || node < s_pool.nodes || node >= s_pool.nodes + s_pool.size) return -1;
  return static_cast<int>(node - s_pool.nodes);
}

// The shift up drops the upper eight bits and the shift back spreads bit 23: 0xAB000005 gives 5,
// and a link of 0xFFFFFF gives -1, the end of the list.
int LinkOf(const dwNode* node) {
  int32_t link = static_cast<int32_t>(node->poolWord << 8) >> 8;   // sign-extended 24 bits
  return link;
}

void SetLink(dwNode* node, int next) {
  node->poolWord = (node->poolWord & ~kLinkMask) | (static_cast<uint32_t>(next) & kLinkMask);
}

int SetFlag(dwNode* node, uint32_t flag, int on) {
  if (!node) return DW_NULL;
  if (on)
    node->flags |= flag;
  else
    node->flags &= ~flag;
  return DW_OK;
}

bool InUse(const dwNode* node) {
  int i = IndexOf(node);
  return i >= 0 && s_pool.state[i] == NODE_IN_USE;
}

// A node keeps single_path exactly when it has at most one parent and that
// parent keeps it: a cached world matrix then belongs to the only path there is.
bool OnSinglePath(const dwNode* node) {
  if (node->parentCount > 1) return false;
  return node->parentCount == 0 || (node->parents[0]->flags & dwFlag::single_path);
}
}  // namespace

// A link that would make a node its own ancestor is refused, since every walk
// of the graph would loop.
bool dclsNodeIsAncestorOrSelf(const dwNode* ancestor, dwNode* node) {
  // Climbs from the node through its parents with a stack of its own instead of recursion. A node
  // counts as its own ancestor, so linking a node under itself is refused too.
  if (ancestor == node) return true;
  // When the counter wraps to zero, marks from long ago could match again. The array is cleared
  // and counting restarts at 1, as 0 means not visited.
  if (++s_pool.visitStamp == 0) {
    std::memset(s_pool.visit, 0, sizeof(uint32_t) * s_pool.size);
    s_pool.visitStamp = 1;
  }
  uint32_t stamp = s_pool.visitStamp;
  std::vector<dwNode*> stack{node};
  while (!stack.empty()) {
    dwNode* n = stack.back();
    stack.pop_back();
    for (int i = 0; i < n->parentCount; ++i) {
      dwNode* p = n->parents[i];
      if (p == ancestor) return true;
      int pi = IndexOf(p);
      // An ancestor reached through two parents is expanded once. Without this, shared parents
      // would multiply the work at every level.
      if (pi >= 0 && s_pool.visit[pi] == stamp) continue;
      if (pi >= 0) s_pool.visit[pi] = stamp;
      stack.push_back(p);
    }
  }
  return false;
}

// Called after a link has been added or removed. It goes down the subtree just when the node's own
// flag no longer matches its parents.
void dclsNodeFixSinglePath(dwNode* node) {
  bool has = (node->flags & dwFlag::single_path) != 0;
  if (has != OnSinglePath(node)) dclsNodeSetSinglePath(node, has ? 0 : 1);
}

namespace {
void MarkParentChanged(dwNode* parent) {
  // A parent's box depends on its children, so gaining or losing one has to send the parent
  // through the update queue.
  parent->updateFlags |= dwUpdate::children_box_dirty;
  dclsNodeQueue(parent);
}

// A node is on the action list of its priority exactly while it has a callback. Replacing one
// callback by another therefore keeps its place in the list.
int SetCallback(dwNode* node, dwActionCallback fn, bool atEnd) {
  if (!node) return DW_NULL;
  int p = node->actionPriority;
  if (p < DW_LIST_ACTION_FIRST || p > DW_LIST_ACTION_LAST) return DW_REFUSED;
  if (!node->actionCallback && fn) {
    // If the node cannot be listed, the callback stays unset, so a stored callback still means a
    // listed node.
    int r = atEnd ? dclsListAppendNode(p, node) : dclsListAddNode(p, node);
    if (r != 0) return r;
  } else if (node->actionCallback && !fn) {
    dclsListRemoveNode(p, node);
  }
  node->actionCallback = fn;
  return DW_OK;
}

// Also used when just some of the allocations succeeded, since free accepts null. The pointers are
// cleared so that IndexOf reports no pool.
void FreeArrays() {
  std::free(s_pool.nodes);
  std::free(s_pool.cells);
  std::free(s_pool.state);
  std::free(s_pool.visit);
  s_pool.nodes = nullptr;
  s_pool.cells = nullptr;
  s_pool.state = nullptr;
  s_pool.visit = nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Pool.

int dwSetNodeArraySize(int n) {
  // The size can be chosen once, before the pool is set up. After dwNodePoolFree both values are
  // zero and it can be chosen again.
  int current = s_pool.size ? s_pool.size : s_pool.presetSize;
  if (current) {
    Q_TRACE("Error setting node array size; size already set to %d.", current);
    return DW_REFUSED;
  }
  if (n <= 0 || n > kMaxPoolSize) {
    Q_TRACE("Error setting node array size; %d is outside 1..%d.", n, kMaxPoolSize);
    return DW_REFUSED;
  }
  s_pool.presetSize = n;
  return DW_OK;
}

int dwNodePoolInit(int nodes) {
  // A second call changes nothing and succeeds, whatever size it asks for.
  if (s_pool.ready) return DW_OK;
  // A preset size wins over the argument: preset 5000 with an argument of 2000 gives 5000. With
  // neither, the default applies.
  int size = s_pool.presetSize ? s_pool.presetSize : (nodes > 0 ? nodes : DW_NODE_POOL_DEFAULT);
  if (size > kMaxPoolSize) size = kMaxPoolSize;
  s_pool.nodes = static_cast<dwNode*>(std::calloc(size, sizeof(dwNode)));
  s_pool.cells = static_cast<dwListCell* (*)[DW_SLOT_COUNT]>(std::calloc(size, sizeof(*s_pool.cells)));
  s_pool.state = static_cast<NodeState*>(std::calloc(size, sizeof(NodeState)));
  s_pool.visit = static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t)));
  if (!s_pool.nodes || !s_pool.cells || !s_pool.state || !s_pool.visit) {
    FreeArrays();
    Q_TRACE("Error allocating the node pool of %d nodes.", size);
    return DW_REFUSED;
  }
  // Each slot points to the next one, so new nodes are first handed out in index order. The last
  // slot would point past the end and is corrected by the next line.
  for (int i = 0; i < size; ++i) SetLink(&s_pool.nodes[i], i + 1);
  SetLink(&s_pool.nodes[size - 1], static_cast<int>(kLinkMask));
  s_pool.size = size;
  s_pool.presetSize = 0;
  s_pool.freeHead = 0;
  s_pool.used = 0;
  if (s_pool.worldSave) dclsWorldRegisterSave();
  s_pool.ready = 1;
  // The sound module creates and deletes its group nodes through these functions. dwNodePoolFree
  // takes them back, because without a pool they must not be called.
  qSndSetGroupNodeHooks(dwObject3DNew, dwNodeDelete);
  return DW_OK;
}

// Read by dwNodePoolInit, so it has to be set before that call. It is tested for null and nothing
// else here.
void dwEnableWorldSave(void* enable) { s_pool.worldSave = enable; }
int dwNodePoolIsReady() { return s_pool.ready; }
int dwNodeArraySize() { return s_pool.size; }
int dwNodesUsed() { return s_pool.used; }
int dwNodePoolIndex(const dwNode* node) { return IndexOf(node); }

// All class lists share one slot, and so do all action lists. A node can thus stand in at most one
// list of each kind at a time.
dwListCell** dclsNodeCellSlot(const dwNode* node, int list) {
  int i = IndexOf(node);
  if (i < 0) return nullptr;
  int slot = DW_SLOT_CLASS;
  if (list == DW_LIST_ALL)
    slot = DW_SLOT_ALL;
  else if (list == DW_LIST_UPDATE)
    slot = DW_SLOT_UPDATE;
  else if (list >= DW_LIST_ACTION_FIRST && list <= DW_LIST_ACTION_LAST)
    slot = DW_SLOT_ACTION;
  return &s_pool.cells[i][slot];
}

// Returns the slot whatever its state, so callers that want live nodes check dclsNodeIsInUse as
// well.
dwNode* dclsNodeAt(int index) {
  return index >= 0 && index < s_pool.size ? &s_pool.nodes[index] : nullptr;
}

bool dclsNodeIsInUse(int index) { return index >= 0 && index < s_pool.size && s_pool.state[index] == NODE_IN_USE; }

int dclsNodePoolFreeHead() { return s_pool.freeHead; }

// Takes over the pool state of a save whose node count may be smaller than the pool. It rebuilds
// the states, the use count and the free list. Example: count 4, pool size 6 and a free list 1, 3
// become 1, 3, 4, 5.
void dclsNodePoolAdopt(int count, const uint8_t* inUse, int freeHead, const int32_t* nextFree) {
  s_pool.used = 0;
  int tail = -1;
  // Walks the saved list to find its last slot, where the extra slots are joined on. The chain has
  // to end in a negative index or one past count.
  for (int i = freeHead; i >= 0 && i < count; i = nextFree[i]) tail = i;
  for (int i = 0; i < s_pool.size; ++i) {
    const bool used = i < count && inUse[i];
    s_pool.state[i] = used ? NODE_IN_USE : NODE_FREE;
    s_pool.used += used ? 1 : 0;
    if (i < count && !used) SetLink(&s_pool.nodes[i], nextFree[i] < 0 ? static_cast<int>(kLinkMask) : nextFree[i]);
  }
  // Slots the file does not have follow its free list.
  for (int i = count; i < s_pool.size; ++i) SetLink(&s_pool.nodes[i], i + 1 < s_pool.size ? i + 1 : static_cast<int>(kLinkMask));
  const int extra = count < s_pool.size ? count : -1;
  if (tail >= 0) SetLink(&s_pool.nodes[tail], extra < 0 ? static_cast<int>(kLinkMask) : extra);
  // When the save had no free slot, the list starts directly with the extra ones, or is empty if
  // there are none.
  s_pool.freeHead = freeHead >= 0 ? freeHead : extra;
}

int dwNodeDeleteAll() { return dwListDeleteNodes(DW_LIST_ALL); }

int dwNodePoolFree() {
  if (s_pool.nodes) {
    // The ordinary deletes come first, so that each class can clean up. Nodes still linked are
    // refused by them and are left to the loop below.
    dwListDeleteNodes(DW_LIST_ALL);
    // Whatever could not be deleted still owns memory of its own.
    for (int i = 0; i < s_pool.size; ++i) {
      if (s_pool.state[i] == NODE_FREE) continue;
      dwNode* n = &s_pool.nodes[i];
      // Storage hanging off a class record has to go before the record itself, which is freed at
      // the end of the loop.
      if (n->classType == DW_CLASS_WORLD && n->classData)
        dclsWorldFreeStorage(static_cast<dwWorld*>(n->classData));
      if (n->classType == DW_CLASS_LIGHT && n->classData) std::free(static_cast<dwLight*>(n->classData)->worlds);
      std::free(n->parents);
      std::free(n->children);
      std::free(n->classData);
    }
  }
  // The lists go before the arrays, as the table of list cells is one of those arrays.
  dclsListFreeAll();
  FreeArrays();
  s_pool.size = 0;
  s_pool.used = 0;
  s_pool.freeHead = -1;
  s_pool.ready = 0;
  qSndSetGroupNodeHooks(nullptr, nullptr);
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Creation and deletion.

dwNode* dwNodeNew() {
  // An exhausted pool ends the program instead of returning null, which is why the callers do not
  // test for it.
  if (s_pool.freeHead < 0)
    dModFatalAbort("Draxil node resource failure: restarting your game usually solves this.");
  int index = s_pool.freeHead;
  dwNode* node = &s_pool.nodes[index];
  int next = LinkOf(node);
  s_pool.freeHead = next < 0 ? -1 : next;
  // The upper bits of poolWord must outlive the clearing of the node, so the word is saved and put
  // back.
  uint32_t poolWord = node->poolWord;
  std::memset(node, 0, sizeof(dwNode));
  node->poolWord = poolWord;
  // Cell pointers left by the slot's last user would make the new node look as if it were already
  // on lists.
  for (auto& slot : s_pool.cells[index]) slot = nullptr;
  s_pool.state[index] = NODE_IN_USE;
  ++s_pool.used;
  node->flags = dwFlag::new_node;
  node->actionPriority = 1;
  node->cellColumn = -1;
  node->cellRow = -1;
  node->zone = 255;
  std::strcpy(node->desc, "Default_node_name");
  dclsListAddNode(DW_LIST_ALL, node);
  return node;
}

// The record starts zeroed and belongs to the node, and dclsNodeRelease frees it. Adding the node
// to its class list is left to the caller, as dwCameraNew does.
dwNode* dclsNodeNewClass(int classType, size_t recordSize) {
  dwNode* node = dwNodeNew();
  void* record = std::calloc(1, recordSize);
  if (!record) {
    Q_TRACE("Error allocating the class record of a new node (class %d).", classType);
    // The node has no class yet, so it can go back directly without any class cleanup.
    dclsNodeFree(node);
    return nullptr;
  }
  node->classType = classType;
  node->classData = record;
  return node;
}

int dwNodeDelete(dwNode* node) {
  if (!node) return DW_NULL;
  // A pointer to a slot that is free or being released is refused here, so deleting twice does no
  // harm until the slot has been handed out again.
  if (!InUse(node)) return DW_REFUSED;
  // Deleting never unlinks: a node still holding links or a model would leave
  // dangling pointers behind and lose its pool slot.
  if (node->parentCount > 0 || node->childCount > 0 || node->model) return DW_REFUSED;
  switch (node->classType) {
    case DW_CLASS_NONE:
    case DW_CLASS_CAMERA:
    case DW_CLASS_WINDOW:
    case DW_CLASS_DISPLAY:
    case DW_CLASS_OBJECT3D:
    case DW_CLASS_LOD:
    case DW_CLASS_SEQUENCE:
    case DW_CLASS_SWITCH:
      // These classes need no cleanup before the release. A sequence's steps are freed by
      // dclsNodeRelease together with the record.
      return dclsNodeFree(node);
    case DW_CLASS_WORLD:
      return dwWorldDelete(node);
    case DW_CLASS_ANIMATE:
      return dwAnimateDelete(node);
    case DW_CLASS_LIGHT:
      return dwLightDelete(node);
    case DW_CLASS_SOUND:
      return dwSoundDelete(node);
    default:
      return DW_REFUSED;
  }
}

int dclsNodeFree(dwNode* node) {
  int i = IndexOf(node);
  // A node already on its way out counts as done, so a repeated call succeeds without effect.
  if (i < 0 || s_pool.state[i] != NODE_IN_USE) return DW_OK;
  // The state changes before the lists are touched, so that from here on InUse and dclsNodeIsInUse
  // no longer report the node as live.
  s_pool.state[i] = NODE_RELEASING;
  node->flags &= ~dwFlag::transform_dirty;
  dclsListRemoveNodeAll(node);
  // The slot may be reused only after the lists have been purged. If the purge or the release
  // fails, the node is deferred and stays in the releasing state, its memory intact.
  if (dwListPurge() != 0 || dclsNodeRelease(node) != 0) dclsListDefer(node);
  return DW_OK;
}

int dclsNodeRelease(dwNode* node) {
  int i = IndexOf(node);
  if (i < 0 || s_pool.state[i] == NODE_FREE) return DW_REFUSED;
  if (node->childCount > 0 || node->parentCount > 0 || node->model) return DW_REFUSED;
  std::free(node->parents);
  std::free(node->children);
  // The inner array is reachable only through the record, so it has to be freed first.
  if (node->classType == DW_CLASS_SEQUENCE && node->classData)
    std::free(static_cast<dwSequence*>(node->classData)->steps);
  if (node->classType == DW_CLASS_ANIMATE && node->classData)
    std::free(static_cast<dwAnimate*>(node->classData)->keys);
  std::free(node->classData);
  node->parents = nullptr;
  node->children = nullptr;
  node->classData = nullptr;
  node->classType = DW_CLASS_NONE;
  // The slot goes to the front of the free list, so the next dwNodeNew reuses it first. An old
  // pointer to this node may then soon point to another one.
  SetLink(node, s_pool.freeHead < 0 ? static_cast<int>(kLinkMask) : s_pool.freeHead);
  s_pool.freeHead = i;
  s_pool.state[i] = NODE_FREE;
  --s_pool.used;
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Attributes.

int dwNodeSetDescription(dwNode* node, const char* text) {
  if (!node) return DW_NULL;
  if (!text) return DW_REFUSED;
  // Longer text is cut. strncpy adds no terminator in that case, so the last byte is set by hand.
  std::strncpy(node->desc, text, DW_DESC_SIZE - 1);
  node->desc[DW_DESC_SIZE - 1] = '\0';
  return DW_OK;
}

int dwNodeSetActive(dwNode* node, int on) {
  if (!node) return DW_NULL;
  switch (node->classType) {
    case DW_CLASS_CAMERA:
    case DW_CLASS_WORLD:
    case DW_CLASS_OBJECT3D:
    case DW_CLASS_LOD:
    case DW_CLASS_LIGHT:
      // Exactly 1 and 0 take effect. Any other value leaves the flag alone and still returns
      // DW_OK.
      if (on == 1) node->flags |= dwFlag::active;
      if (on == 0) node->flags &= ~dwFlag::active;
      return DW_OK;
    case DW_CLASS_SOUND:
      return dwSoundSetActive(node, on);
    default:
      Q_TRACE("dwNodeSetActive(): Unrecognized node class type:\n  node = %s class_type = %d\n",
              node->desc, node->classType);
      return DW_WRONG_CLASS;
  }
}

int dwNodeSetAltitudeSurface(dwNode* node, int on) { return SetFlag(node, dwFlag::altitude_surface, on); }
int dwNodeSetIntersectSurface(dwNode* node, int on) { return SetFlag(node, dwFlag::intersection, on); }
int dwNodeSetIntersectBBox(dwNode* node, int on) { return SetFlag(node, dwFlag::intersect_bbox, on); }
int dwNodeSetProximity(dwNode* node, int on) { return SetFlag(node, dwFlag::proximity, on); }
int dwNodeSetLandmark(dwNode* node, int on) { return SetFlag(node, dwFlag::landmark, on); }
int dwNodeSetCanModify(dwNode* node, int on) { return SetFlag(node, dwFlag::can_modify, on); }
int dwNodeSetClipTo(dwNode* node, int on) { return SetFlag(node, dwFlag::clip_to, on); }
int dwNodeSetOverwrite(dwNode* node, int on) { return SetFlag(node, dwFlag::overwrite, on); }

// This can clear the flag but not set it: a nonzero argument does nothing and returns DW_OK.
int dwNodeClearDIZoneCheck(dwNode* node, int on) {
  if (!node) return DW_NULL;
  if (on == 0) node->flags &= ~dwFlag::di_zone_check;
  return DW_OK;
}

int dwNodeSetZone(dwNode* node, int code) {
  if (!node) return DW_NULL;
  // The low byte alone is kept, so 256 becomes 0. New nodes start with 255.
  node->zone = static_cast<uint8_t>(code);
  return DW_OK;
}

int dwNodeGetZone(const dwNode* node, uint8_t* out) {
  if (!node) return DW_NULL;
  if (out) *out = node->zone;
  return DW_OK;
}

int dwNodeSetLightMode(dwNode* node, int mode) {
  if (!node) return DW_NULL;
  // The mode is two bits wide and is cut to them: 5 is stored as 1. The other update flags in the
  // word stay.
  node->updateFlags = (node->updateFlags & ~dwUpdate::light_mode_mask) |
                      ((static_cast<uint32_t>(mode) & 3u) << dwUpdate::light_mode_shift);
  return DW_OK;
}

int dwNodeGetLightMode(const dwNode* node) {
  if (!node) return 0;
  return static_cast<int>((node->updateFlags & dwUpdate::light_mode_mask) >> dwUpdate::light_mode_shift);
}

int dwNodeSetModel(dwNode* node, Model3D* model) {
  if (!node) return DW_NULL;
  if (node->model) dModModelRelease(node->model);
  node->model = model;
  if (model) {
    // The node holds one reference to its model. dwNodeDelete refuses a node with a model, so set
    // it to null first, which drops the reference.
    dModModelAddRef(model);
    dModModelBounds(model, node->modelBox);
    node->flags |= dwFlag::model_box_valid;
  } else {
    node->flags &= ~dwFlag::model_box_valid;
  }
  // The box of the node, and through it those of its parents, depends on the model, also when the
  // model is taken away.
  node->updateFlags |= dwUpdate::model_box_dirty;
  dclsNodeQueue(node);
  return DW_OK;
}

int dwNodeGetModel(const dwNode* node, Model3D** out) {
  if (!node) return DW_NULL;
  if (out) *out = node->model;
  return DW_OK;
}

int dwNodeSetActionCallback(dwNode* node, dwActionCallback fn) { return SetCallback(node, fn, false); }
// Puts the node at the end of its priority's list, so it comes after the callbacks listed there so
// far. A node that already has a callback keeps its place.
int dwNodeSetActionCallbackLast(dwNode* node, dwActionCallback fn) { return SetCallback(node, fn, true); }

int dwNodeSetActionPriority(dwNode* node, int priority) {
  if (!node) return DW_NULL;
  // A node with a callback moves from the old list to the new one. A priority outside the action
  // range takes it off the lists but keeps the callback stored.
  if (node->actionCallback) {
    int old = node->actionPriority;
    if (old >= DW_LIST_ACTION_FIRST && old <= DW_LIST_ACTION_LAST) dclsListRemoveNode(old, node);
    if (priority >= DW_LIST_ACTION_FIRST && priority <= DW_LIST_ACTION_LAST)
      dclsListAddNode(priority, node);
  }
  node->actionPriority = priority;
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Links.

int dclsNodeArrayAppend(dwNode*** array, int32_t* count, dwNode* node) {
  // Grows by one entry per call. If realloc fails, the old array is still valid and neither it nor
  // the count is changed.
  auto* grown = static_cast<dwNode**>(std::realloc(*array, sizeof(dwNode*) * (*count + 1)));
  if (!grown) return DW_REFUSED;
  grown[*count] = node;
  *array = grown;
  ++*count;
  return DW_OK;
}

int dclsNodeArrayRemove(dwNode** array, int32_t* count, const dwNode* node) {
  for (int i = 0; i < *count; ++i) {
    if (array[i] != node) continue;
    // The entries after the removed one move up, so the order of the children is kept. The block
    // is not shrunk, and just the first match is removed.
    std::memmove(&array[i], &array[i + 1], sizeof(dwNode*) * (*count - i - 1));
    --*count;
    return DW_OK;
  }
  return DW_REFUSED;
}

int dclsNodeLinkChild(dwNode* parent, dwNode* child) {
  if (!parent || !child) return DW_NULL;
  // If the child already stands above the parent, the new link would close a loop. This also
  // catches a node being linked to itself.
  if (dclsNodeIsAncestorOrSelf(child, parent)) {
    Q_TRACE("ERROR linking child node %s under parent node %s; the child is an ancestor of the parent",
            child->desc, parent->desc);
    return DW_REFUSED;
  }
  if (dclsNodeArrayAppend(&parent->children, &parent->childCount, child) != 0) return DW_REFUSED;
  if (dclsNodeArrayAppend(&child->parents, &child->parentCount, parent) != 0) {
    // The child was appended last, so lowering the count takes it out again. Both arrays must
    // agree, or neither may change.
    --parent->childCount;
    return DW_REFUSED;
  }
  // The arrays have to be complete by now, since the flag is worked out from the child's parents.
  dclsNodeFixSinglePath(child);
  // The child's world matrix changes with its parent: caches below it are stale.
  dclsNodeMarkSubtreeDirty(child);
  MarkParentChanged(parent);
  return DW_OK;
}

int dclsNodeUnlinkChild(dwNode* parent, dwNode* child) {
  if (!parent || !child) return DW_NULL;
  if (dclsNodeArrayRemove(parent->children, &parent->childCount, child) != 0) {
    Q_TRACE("ERROR deleting child node %s from parent node %s", child->desc, parent->desc);
    return DW_REFUSED;
  }
  // The two arrays mirror each other, so once the child was found above, the parent is expected
  // here and the result is not looked at.
  dclsNodeArrayRemove(child->parents, &child->parentCount, parent);
  dclsNodeFixSinglePath(child);
  dclsNodeMarkSubtreeDirty(child);
  MarkParentChanged(parent);
  return DW_OK;
}

int dclsNodeSetSinglePath(dwNode* node, int on) {
  if (!node) return DW_REFUSED;
  // A node with several parents stays off the single path even when its parent returns to it, and
  // so does everything below it. The walk stops there.
  if (on && node->parentCount > 1) return DW_OK;
  if (on)
    node->flags |= dwFlag::single_path;
  else
    node->flags &= ~dwFlag::single_path;
  for (int i = 0; i < node->childCount; ++i) dclsNodeSetSinglePath(node->children[i], on);
  return DW_OK;
}

// Dispatches by the parent's class, so that classes with rules of their own apply them. A sequence
// is refused because its children need the dedicated call.
int dwNodeAddChild(dwNode* parent, dwNode* child) {
  if (!parent || !child) return DW_NULL;
  switch (parent->classType) {
    case DW_CLASS_CAMERA: return dwCameraAddChild(parent, child);
    case DW_CLASS_WORLD: return dwWorldAddChild(parent, child);
    case DW_CLASS_WINDOW:
    case DW_CLASS_DISPLAY:
    case DW_CLASS_LIGHT:
    case DW_CLASS_SOUND: return dclsNodeLinkChild(parent, child);
    case DW_CLASS_OBJECT3D: return dwObject3DAddChild(parent, child);
    case DW_CLASS_LOD: return dwLODAddChild(parent, child);
    case DW_CLASS_SWITCH: return dwSwitchAddChild(parent, child);
    case DW_CLASS_ANIMATE: return dwAnimateAddChild(parent, child);
    case DW_CLASS_SEQUENCE:
      Q_TRACE("%s: Line %d: ERROR: Please use dedicated function dwSequenceAddChild() for node: %s\n",
              __FILE__, __LINE__, parent->desc);
      return DW_REFUSED;
    default:
      Q_TRACE("%s: Line %d: ERROR: Unrecognized node class type for node: %s\n", __FILE__, __LINE__,
              parent->desc);
      return DW_REFUSED;
  }
}

// More classes have their own function here than for adding, such as window, display, light and
// sound. A sequence can be handled too.
int dwNodeDeleteChild(dwNode* parent, dwNode* child) {
  if (!parent || !child) return DW_NULL;
  switch (parent->classType) {
    case DW_CLASS_CAMERA: return dwCameraDeleteChild(parent, child);
    case DW_CLASS_WORLD: return dwWorldDeleteChild(parent, child);
    case DW_CLASS_WINDOW: return dwWindowDeleteChild(parent, child);
    case DW_CLASS_DISPLAY: return dwDisplayDeleteChild(parent, child);
    case DW_CLASS_OBJECT3D: return dwObject3DDeleteChild(parent, child);
    case DW_CLASS_LOD: return dwLODDeleteChild(parent, child);
    case DW_CLASS_SWITCH: return dwSwitchDeleteChild(parent, child);
    case DW_CLASS_SEQUENCE: return dwSequenceDeleteChild(parent, child);
    case DW_CLASS_ANIMATE: return dwAnimateDeleteChild(parent, child);
    case DW_CLASS_LIGHT: return dwLightDeleteChild(parent, child);
    case DW_CLASS_SOUND: return dwSoundDeleteChild(parent, child);
    default:
      Q_TRACE("%s: Line %d: ERROR: Unrecognized node class type for node: %s\n", __FILE__, __LINE__,
              parent->desc);
      return DW_REFUSED;
  }
}

int dwNodeDetach(dwNode* node) {
  if (!node) return DW_NULL;
  while (node->parentCount > 0) {
    // Each successful removal moves the next parent to index 0, so the loop ends when none is
    // left. On an error, the links already removed stay removed.
    int r = dwNodeDeleteChild(node->parents[0], node);
    if (r != 0) return r;
  }
  return DW_OK;
}

// Climbs while each node has exactly one parent. With several there is no single root, so the
// result is null, as it is for a null node.
dwNode* dwNodeGetRoot(dwNode* node) {
  for (dwNode* n = node; n; n = n->parents[0]) {
    if (n->parentCount > 1) {
      Q_TRACE("Error getting root node; Multiple parents found.\n  Node: %s\n", n->desc);
      return nullptr;
    }
    if (n->parentCount == 0) return n;
  }
  return nullptr;
}

// Searches depth first, the node itself before its children, and returns the first exact match. A
// subtree shared by several parents is searched once per path.
dwNode* dwNodeFindInTree(dwNode* node, const char* name) {
  if (!node || !name) return nullptr;
  if (std::strcmp(node->desc, name) == 0) return node;
  for (int i = 0; i < node->childCount; ++i) {
    if (dwNode* found = dwNodeFindInTree(node->children[i], name)) return found;
  }
  return nullptr;
}

// Gives the class record after checking node, class and record in that order. Every failure is
// traced, so it suits callers that expect the class to be right. The result pointer may be null.
void* dclsClassData(const dwNode* node, int classType, int* result) {
  int r = DW_OK;
  if (!node) {
    Q_TRACE("Null node pointer.");
    r = DW_NULL;
  } else if (node->classType != classType) {
    Q_TRACE("Bad Class Found.\n Wanted (%d)\n Found (%d)", classType, node->classType);
    r = DW_WRONG_CLASS;
  } else if (!node->classData) {
    Q_TRACE("Null class data pointer");
    r = DW_NULL;
  }
  if (result) *result = r;
  return r == DW_OK ? node->classData : nullptr;
}

void dclsNodeQueue(dwNode* node) {
  // A node already queued is not added again and keeps its place, but it is marked dirty either
  // way.
  if (!(node->flags & dwFlag::queued)) dclsListAddNode(DW_LIST_UPDATE, node);
  node->flags |= dwFlag::transform_dirty;
}

// Puts the node behind those queued so far. One that is already in the queue is not moved to the
// end.
void dclsNodeQueueLast(dwNode* node) {
  if (!(node->flags & dwFlag::queued)) dclsListAppendNode(DW_LIST_UPDATE, node);
  node->flags |= dwFlag::transform_dirty;
}

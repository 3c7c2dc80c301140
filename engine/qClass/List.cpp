// Node lists: the action lists, the list of all nodes, the update queue and
// the class lists, with lazy removal so that callbacks may create and delete
// nodes while a list is walked; the per-frame pass and the update drain.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "cls_private.h"
#include "qError.h"
#include "qModel.h"

namespace {
// A removed cell stays linked and is only marked, so a walk standing on it can still follow next.
// A list with a non-null head may therefore have no live cell at all.
struct NodeList {
  dwListCell* head = nullptr;
  dwListCell* tail = nullptr;
  int pending = 0;                   // a cell was marked by a removal
  int live = 0;                      // cells not marked
  std::vector<dwListCell*> marked;   // every marked cell, unlinked at the next purge
};

// Cells are carved from chunks and recycled through a free list chained by next. Chunks are
// released only by dclsListFreeAll, so cell addresses stay stable until then.
struct CellPool {
  std::vector<dwListCell*> chunks;
  dwListCell* free = nullptr;
  int inUse = 0;
  int highWater = 0;
};

// There is one search state for the prefix, name and pattern finders, so starting any of them
// abandons the search in progress.
struct Search {
  int list = -1;
  dwListCell* cursor = nullptr;      // the last cell returned; null before the first
  bool active = false;
  std::string key;
};

constexpr int kCellChunk = 256;
// List indices in the order Purge settles them. A list left out of this table would never have its
// marked cells unlinked by Purge.
constexpr int kPurgeOrder[] = {6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 11, 12};

NodeList s_lists[DW_LIST_COUNT];
CellPool s_cells;
// Zero while callbacks or class steps are walking a list; purging is refused then, because it
// would recycle cells the walk still needs.
int s_walkSafe = 1;
std::vector<dwNode*> s_deferred;
Search s_search;

bool ValidList(int list) { return list >= 0 && list < DW_LIST_COUNT; }

// Returns a blank cell, adding a chunk of 256 when the free list is empty, or null if that
// allocation fails. A pendingSlot of -1 means the cell is in no marked vector.
dwListCell* TakeCell() {
  if (!s_cells.free) {
    auto* chunk = static_cast<dwListCell*>(std::calloc(kCellChunk, sizeof(dwListCell)));
    if (!chunk) return nullptr;
    s_cells.chunks.push_back(chunk);
    for (int i = 0; i < kCellChunk; ++i) {
      chunk[i].next = s_cells.free;
      s_cells.free = &chunk[i];
    }
  }
  dwListCell* cell = s_cells.free;
  s_cells.free = cell->next;
  *cell = dwListCell{};
  cell->pendingSlot = -1;
  ++s_cells.inUse;
  s_cells.highWater = std::max(s_cells.highWater, s_cells.inUse);
  return cell;
}

void GiveCell(dwListCell* cell) {
  *cell = dwListCell{};
  cell->next = s_cells.free;
  s_cells.free = cell;
  --s_cells.inUse;
}

// The slot is checked against the list because it can hold a cell that belongs to a different
// list; a marked cell counts as absent.
dwListCell* LiveSlotCell(const dwNode* node, int list) {
  dwListCell** slot = dclsNodeCellSlot(node, list);
  if (!slot || !*slot || (*slot)->list != list || (*slot)->deleted) return nullptr;
  return *slot;
}

// Counts the cell out and clears the node's slot, so the node can be inserted again while the old
// cell is still linked. With setPending false the cell waits until something else raises pending
// or dclsListPurgeAfter reaches it.
void Mark(dwListCell* cell, bool setPending) {
  NodeList& l = s_lists[cell->list];
  if (setPending) l.pending = 1;
  if (cell->deleted) return;
  cell->deleted = 1;
  cell->pendingSlot = static_cast<int>(l.marked.size());
  l.marked.push_back(cell);
  --l.live;
  dwListCell** slot = dclsNodeCellSlot(cell->node, cell->list);
  if (slot && *slot == cell) *slot = nullptr;
}

// Leaves the marked vector alone, so the caller must drop the cell's entry itself: PurgeList
// clears the whole vector and ForgetMarked removes one entry.
void Unmark(dwListCell* cell) {
  cell->deleted = 0;
  cell->pendingSlot = -1;
  ++s_lists[cell->list].live;
  if (dwListCell** slot = dclsNodeCellSlot(cell->node, cell->list)) *slot = cell;
}

void Unlink(dwListCell* cell) {
  NodeList& l = s_lists[cell->list];
  if (cell->prev)
    cell->prev->next = cell->next;
  else
    l.head = cell->next;
  if (cell->next)
    cell->next->prev = cell->prev;
  else
    l.tail = cell->prev;
  // Stepping the cursor back keeps a search going across a removal. With cells A, B, C and the
  // cursor on B, unlinking B moves it to A, and the next call resumes at C; a null cursor resumes
  // at the head.
  if (s_search.cursor == cell) s_search.cursor = cell->prev;
  // The queued flag outlives the mark and falls only here. It has to be cleared before GiveCell,
  // which wipes the cell and its node pointer.
  if (cell->list == DW_LIST_UPDATE) cell->node->flags &= ~dwFlag::queued;
  GiveCell(cell);
}

// A marked cell of the update queue whose node was dirtied again stays queued.
void SettleMarked(dwListCell* cell) {
  // While the old cell was marked, queued was still set and Insert returned early, so unlinking
  // now would lose the new update request.
  if (cell->list == DW_LIST_UPDATE && (cell->node->flags & dwFlag::transform_dirty))
    Unmark(cell);
  else
    Unlink(cell);
}

void PurgeList(int list) {
  NodeList& l = s_lists[list];
  for (dwListCell* cell : l.marked) SettleMarked(cell);
  l.marked.clear();
  l.pending = 0;
}

// Removes one entry in constant time by moving the last into its place. From A, B, C, forgetting A
// leaves C, B, and C's pendingSlot becomes 0.
void ForgetMarked(dwListCell* cell) {
  NodeList& l = s_lists[cell->list];
  int slot = cell->pendingSlot;
  l.marked[slot] = l.marked.back();
  l.marked[slot]->pendingSlot = slot;
  l.marked.pop_back();
}

// Puts the node in a fresh cell at either end. A live cell already in the node's slot is marked
// first, so adding a node again moves it; a node already queued for update is left where it is and
// reported as DW_OK.
int Insert(int list, dwNode* node, bool atEnd) {
  if (!ValidList(list) || !node) return DW_REFUSED;
  if (list == DW_LIST_UPDATE && (node->flags & dwFlag::queued)) return DW_OK;
  if (dwListCell** slot = dclsNodeCellSlot(node, list); slot && *slot && !(*slot)->deleted)
    Mark(*slot, true);
  dwListCell* cell = TakeCell();
  if (!cell) {
    Q_TRACE("Error allocating a list cell for node %s", node->desc);
    return DW_REFUSED;
  }
  NodeList& l = s_lists[list];
  cell->node = node;
  cell->list = list;
  if (atEnd) {
    cell->prev = l.tail;
    if (l.tail) l.tail->next = cell; else l.head = cell;
    l.tail = cell;
  } else {
    cell->next = l.head;
    if (l.head) l.head->prev = cell; else l.tail = cell;
    l.head = cell;
  }
  ++l.live;
  if (dwListCell** slot = dclsNodeCellSlot(node, list)) *slot = cell;
  if (list == DW_LIST_UPDATE) {
    node->flags |= dwFlag::queued;
    // Queues the ancestors too, behind this node, stopping at worlds. The flag is set before the
    // loop, so an ancestor reached by two paths is queued once.
    for (int i = 0; i < node->parentCount; ++i) {
      dwNode* p = node->parents[i];
      if (!(p->flags & dwFlag::queued) && p->classType != DW_CLASS_WORLD)
        Insert(DW_LIST_UPDATE, p, true);
    }
  }
  return DW_OK;
}

int ClassList(int classType) {
  switch (classType) {
    case DW_CLASS_CAMERA: return DW_LIST_CAMERA;
    case DW_CLASS_WORLD: return DW_LIST_WORLD;
    case DW_CLASS_WINDOW: return DW_LIST_WINDOW;
    case DW_CLASS_DISPLAY: return DW_LIST_DISPLAY;
    case DW_CLASS_SEQUENCE: return DW_LIST_SEQUENCE;
    case DW_CLASS_ANIMATE: return DW_LIST_ANIMATE;
    case DW_CLASS_LIGHT: return DW_LIST_LIGHT;
    case DW_CLASS_SOUND: return DW_LIST_SOUND;
    default: return -1;
  }
}

void RemoveLive(int list, const dwNode* node) {
  if (dwListCell* cell = LiveSlotCell(node, list)) Mark(cell, true);
}

dwListCell* FirstLive(int list) {
  dwListCell* c = s_lists[list].head;
  while (c && c->deleted) c = c->next;
  return c;
}

using Matcher = bool (*)(const char* desc, const char* key);

// A non-null key only starts a search and returns null; later calls with a null key return one
// match each and ignore the list argument. The key is copied, so the caller's string need not
// last. After the final match the search stays inactive until restarted.
dwNode* Iterate(const char* key, int list, Matcher match) {
  if (key) {
    s_search.list = list;
    s_search.key = key;
    s_search.cursor = nullptr;
    s_search.active = ValidList(list);
    return nullptr;
  }
  if (!s_search.active) return nullptr;
  dwListCell* c = s_search.cursor ? s_search.cursor->next : s_lists[s_search.list].head;
  for (; c; c = c->next) {
    if (c->deleted || !match(c->node->desc, s_search.key.c_str())) continue;
    s_search.cursor = c;
    return c->node;
  }
  s_search.active = false;
  return nullptr;
}

bool MatchPrefix(const char* desc, const char* key) { return std::strncmp(desc, key, std::strlen(key)) == 0; }
bool MatchName(const char* desc, const char* key) { return std::strcmp(desc, key) == 0; }

// A '*' in the key stands for exactly one digit, and both strings must end together. The key
// "wheel*" matches "wheel3" but not "wheel", nor "wheel12", where the 2 is left over.
bool MatchPattern(const char* desc, const char* key) {
  for (; *desc && *key; ++desc, ++key) {
    bool digit = *desc >= '0' && *desc <= '9';
    if (*key == '*' ? !digit : *key != *desc) return false;
  }
  return *desc == '\0' && *key == '\0';
}
}  // namespace

// ---------------------------------------------------------------------------
// Cells.

int dclsListAddNode(int list, dwNode* node) { return Insert(list, node, false); }
int dclsListAppendNode(int list, dwNode* node) { return Insert(list, node, true); }

// Refuses on an empty list, yet returns DW_OK for a node that has no live cell there. Pending is
// raised either way, so the next purge also takes cells that were marked without it.
int dclsListRemoveNode(int list, dwNode* node) {
  if (!ValidList(list) || !node || !s_lists[list].head) return DW_REFUSED;
  s_lists[list].pending = 1;
  RemoveLive(list, node);
  return DW_OK;
}

int dclsListRemoveNodeAll(dwNode* node) {
  if (!node) return DW_NULL;
  int classList = ClassList(node->classType);
  if (classList >= 0)
    RemoveLive(classList, node);
  else if (node->classType < DW_CLASS_CAMERA || node->classType > DW_CLASS_SWITCH)
    Q_TRACE("%s: Line %d: Unknown class type while deleting node from lists.\n", __FILE__, __LINE__);
  RemoveLive(DW_LIST_UPDATE, node);
  // The cell is taken without comparing its list, and Mark uses the list recorded in the cell, so
  // the node leaves whichever list that slot's cell is on.
  if (dwListCell** slot = dclsNodeCellSlot(node, DW_LIST_ACTION_FIRST); slot && *slot && !(*slot)->deleted)
    Mark(*slot, true);
  RemoveLive(DW_LIST_ALL, node);
  return DW_OK;
}

// Keeps each node at most once, so one purge does not release the same node twice.
void dclsListDefer(dwNode* node) {
  if (std::find(s_deferred.begin(), s_deferred.end(), node) == s_deferred.end()) s_deferred.push_back(node);
}

namespace {
// Settles the lists before releasing deferred nodes, because unlinking a marked cell still reads
// and writes its node. Without withActions, the action lists keep their marked cells for a later
// full purge.
int Purge(bool withActions) {
  if (!s_walkSafe) return DW_REFUSED;
  for (int list : kPurgeOrder) {
    if (!withActions && list <= DW_LIST_ACTION_LAST) continue;
    if (s_lists[list].pending) PurgeList(list);
  }
  // A deferred node that still holds links stays deferred rather than lost.
  std::vector<dwNode*> deferred;
  // The loop works on a separate vector because nodes that fail to release are pushed back onto
  // s_deferred while it runs.
  deferred.swap(s_deferred);
  for (dwNode* node : deferred) {
    if (dclsNodeRelease(node) != 0) s_deferred.push_back(node);
  }
  return DW_OK;
}
}  // namespace

int dwListPurge() { return Purge(true); }
int dwListPurgeNonAction() { return Purge(false); }

// Settles only the marked cells behind the given one, which itself stays even if marked.
int dclsListPurgeAfter(int list, dwListCell* cell) {
  if (!ValidList(list) || !cell) return DW_REFUSED;
  if (!s_walkSafe) return DW_REFUSED;
  dwListCell* c = cell->next;
  while (c) {
    // Read before settling, since Unlink hands the cell to the pool and its next then points into
    // the free list.
    dwListCell* next = c->next;
    if (c->deleted) {
      ForgetMarked(c);
      SettleMarked(c);
    }
    c = next;
  }
  return DW_OK;
}

// Next is read after the callback returns, so a node appended during the walk is visited in the
// same walk, while one added at the head is not. Inactive nodes keep their cells; nodes without a
// callback lose theirs.
int dclsListRunCallbacks(dwListCell* cell) {
  int saved = s_walkSafe;
  s_walkSafe = 0;
  for (dwListCell* c = cell; c; c = c->next) {
    if (c->deleted) continue;
    dwNode* node = c->node;
    if (!node->actionCallback) {
      Mark(c, false);
      continue;
    }
    if (node->flags & dwFlag::active) node->actionCallback(node);
  }
  // Restores the earlier value rather than 1, so an inner walk does not allow purging while an
  // outer one is still running.
  s_walkSafe = saved;
  return DW_OK;
}

int dwListWalkSafe() { return s_walkSafe; }

void dwListCellStats(int* inUse, int* highWater) {
  if (inUse) *inUse = s_cells.inUse;
  if (highWater) *highWater = s_cells.highWater;
}

// Frees the cells but not the nodes, so cell pointers held elsewhere must not be used afterwards.
void dclsListFreeAll() {
  for (dwListCell* chunk : s_cells.chunks) std::free(chunk);
  s_cells = CellPool{};
  for (NodeList& l : s_lists) l = NodeList{};
  s_deferred.clear();
  s_search = Search{};
  s_walkSafe = 1;
}

// ---------------------------------------------------------------------------
// The per-frame pass and the update drain.

int dwNodeRunActionCallbacks() {
  for (int list = DW_LIST_ACTION_FIRST; list <= DW_LIST_ACTION_LAST; ++list) {
    if (!s_lists[list].head) continue;
    dclsListRunCallbacks(s_lists[list].head);
    // Purging and draining after each list means the next list's callbacks run with the queued
    // updates already applied.
    dwListPurge();
    dwNodeUpdateQueued();
  }
  // The scene step runs once per frame, whatever the number of busy lists, so
  // that timed nodes advance by exactly the frame time.
  return dwNodeUpdateAll();
}

namespace {
void StepClassList(int list, int (*step)(dwNode*), bool activeOnly) {
  const int saved = s_walkSafe;
  s_walkSafe = 0;
  for (dwListCell* c = s_lists[list].head; c; c = c->next) {
    if (c->deleted || (activeOnly && !(c->node->flags & dwFlag::active))) continue;
    step(c->node);
  }
  s_walkSafe = saved;
  dwListPurge();
}
}  // namespace

int dwNodeUpdateAll() {
  // Sequences are stepped even when inactive, animate nodes only when active; both come before the
  // drain so that updates they queue are handled in this same call.
  StepClassList(DW_LIST_SEQUENCE, dclsSequenceStep, false);
  StepClassList(DW_LIST_ANIMATE, dclsAnimateStep, true);
  return dwNodeUpdateQueued();
}

// Starts again from the first live cell each time because an update can change the queue. Each
// pass marks the cell it started from, and a node dirtied again is revived by the purge and taken
// once more.
int dwNodeUpdateQueued() {
  while (dwListCell* cell = FirstLive(DW_LIST_UPDATE)) dclsNodeUpdateUp(cell->node);
  return DW_OK;
}

// Updates queued children before the node itself, then marks the node's own queue cell so that it
// is not picked again.
int dclsNodeUpdateDown(dwNode* node) {
  // A child whose queue cell is already marked was updated in this drain.
  for (int i = 0; i < node->childCount; ++i) {
    dwNode* child = node->children[i];
    if ((child->flags & dwFlag::queued) && LiveSlotCell(child, DW_LIST_UPDATE)) dclsNodeUpdateDown(child);
  }
  dwNodeUpdate(node);
  dclsListRemoveNode(DW_LIST_UPDATE, node);
  return DW_OK;
}

// After the node's own subtree it climbs to each parent short of a world. Parents are updated
// whether or not they are queued, and each first finishes its other queued children.
int dclsNodeUpdateUp(dwNode* node) {
  dclsNodeUpdateDown(node);
  for (int i = 0; i < node->parentCount; ++i) {
    dwNode* parent = node->parents[i];
    if (parent->classType != DW_CLASS_WORLD) dclsNodeUpdateUp(parent);
  }
  if (s_walkSafe) dwListPurge();
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Queries.

int dwListCount(int list) { return ValidList(list) ? s_lists[list].live : 0; }
// The head may be a marked cell, so a caller walking from it has to skip deleted cells, as
// dwListPrint does.
dwListCell* dwListHead(int list) { return ValidList(list) ? s_lists[list].head : nullptr; }

int dwListPrint(int list) {
  if (!ValidList(list)) return DW_REFUSED;
  int n = 0;
  for (dwListCell* c = s_lists[list].head; c; c = c->next) {
    if (!c->deleted) std::printf("Node %d desc: %s\n", n++, c->node->desc);
  }
  return DW_OK;
}

// Keeps its position in a local variable, so it does not disturb a search begun by the finders
// below.
dwNode* dwListFindNode(int list, const char* name) {
  if (!ValidList(list) || !name) return nullptr;
  for (dwListCell* c = s_lists[list].head; c; c = c->next) {
    if (!c->deleted && std::strcmp(c->node->desc, name) == 0) return c->node;
  }
  return nullptr;
}

dwNode* dwListFindByPrefix(const char* prefix, int list) { return Iterate(prefix, list, MatchPrefix); }
dwNode* dwListFindByName(const char* name, int list) { return Iterate(name, list, MatchName); }
dwNode* dwListFindByPattern(const char* pattern, int list) { return Iterate(pattern, list, MatchPattern); }

// ---------------------------------------------------------------------------
// Deleting a list's nodes.

int dclsListDeleteANode(dwNode* node) {
  if (!node) return DW_NULL;
  if (Model3D* model = node->model) {
    int r = dwNodeSetModel(node, nullptr);
    // The model is freed only when detaching it from this node leaves its reference count at zero.
    if (r == 0 && model->refCount == 0) r = dModModelFree(model);
    if (r != 0) return r;
  }
  while (node->childCount > 0) {
    int r = dwNodeDeleteChild(node, node->children[0]);
    if (r != 0) return r;
  }
  if (node->classType == DW_CLASS_WORLD) {
    int r = dclsWorldEmptyCells(node);
    if (r != 0) return r;
  }
  return dwNodeDelete(node);
}

// Restarts from the head after each deletion, because deleting a node can change the list. A node
// that fails is passed over and tried again later: if A fails while B is deleted, the next pass
// retries A. A full pass without a deletion ends in DW_REFUSED.
int dwListDeleteNodes(int list) {
  if (!ValidList(list)) return DW_REFUSED;
  dwListPurge();
  while (FirstLive(list)) {
    bool deleted = false;
    for (dwListCell* c = s_lists[list].head; c; c = c->next) {
      if (c->deleted) continue;
      if (dclsListDeleteANode(c->node) == 0) {
        deleted = true;
        break;
      }
    }
    if (!deleted) {
      Q_TRACE("ERROR deleting list nodes; Not all nodes were deleteable");
      return DW_REFUSED;
    }
    dwListPurge();
  }
  return DW_OK;
}

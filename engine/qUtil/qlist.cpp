// The circular list and its shared node pool.
#include "qList.h"

namespace {

// Holds spare nodes. count must match the length of the chain, so it changes only where first
// does.
struct Pool {
  bool exists = false;
  int count = 0;
  qListNode* first = nullptr;  // singly chained through next
};
Pool s_pool;

// Falls back to the heap when the pool is empty, so the size given at init is not a limit. A
// recycled node still carries its old pool link in next; the caller must set both links.
qListNode* TakeNode() {
  if (s_pool.first) {
    qListNode* n = s_pool.first;
    s_pool.first = n->next;
    --s_pool.count;
    return n;
  }
  return new qListNode{};
}

void ReturnNode(qListNode* n) {
  n->value = nullptr;
  n->prev = nullptr;
  n->next = s_pool.first;
  s_pool.first = n;
  ++s_pool.count;
}

// Links a new node holding `value` before the first node; returns it.
qListNode* InsertBeforeFirst(qList* list, void* value) {
  // In a ring the place before the first node is also the place after the last. This one insertion
  // therefore serves both ends: qListPushFront then moves first to the new node, qListPushBack
  // leaves it alone.
  qListNode* n = TakeNode();
  n->value = value;
  if (!list->first) {
    n->next = n->prev = n;
    list->first = n;
  } else {
    qListNode* first = list->first;
    n->next = first;
    n->prev = first->prev;
    first->prev->next = n;
    first->prev = n;
  }
  ++list->count;
  return n;
}

// The node goes back to the pool with its value cleared, so callers must read what they need from
// it first.
void Unlink(qList* list, qListNode* n) {
  if (n->next == n) {
    list->first = nullptr;
  } else {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    if (list->first == n) list->first = n->next;
  }
  --list->count;
  ReturnNode(n);
}

}  // namespace

void qListPoolInit(int nodes) {
  // Later calls add nothing until qListPoolTerm resets the flag.
  if (s_pool.exists) return;
  s_pool.exists = true;
  for (int i = 0; i < nodes; ++i) ReturnNode(new qListNode{});
}

void qListPoolTerm() {
  while (s_pool.first) {
    qListNode* n = s_pool.first;
    s_pool.first = n->next;
    delete n;
  }
  s_pool = Pool{};
}

int qListPoolFreeCount() { return s_pool.count; }

qList* qListNew() { return new qList{0, nullptr}; }

int qListFree(qList* list) {
  if (!list) return 0;
  while (list->first) Unlink(list, list->first);
  delete list;
  return 0;
}

int qListPushFront(qList* list, void* value) {
  if (!list) return -1;
  list->first = InsertBeforeFirst(list, value);
  return list->count;
}

int qListPushBack(qList* list, void* value) {
  if (!list) return -1;
  InsertBeforeFirst(list, value);
  return list->count;
}

void* qListPopFront(qList* list) {
  if (!list || !list->first) return nullptr;
  void* v = list->first->value;
  Unlink(list, list->first);
  return v;
}

// Removes only the first match and returns the remaining count, so 0 means the last element went
// and -1 that nothing matched.
int qListRemove(qList* list, void* value) {
  if (!list || !list->first) return -1;
  qListNode* n = list->first;
  // The ring has no null end; count is what stops the walk.
  for (int i = 0; i < list->count; ++i, n = n->next) {
    if (n->value == value) {
      Unlink(list, n);
      return list->count;
    }
  }
  return -1;
}

void* qListNth(const qList* list, int n) {
  if (!list || n < 0 || n >= list->count) return nullptr;
  qListNode* node = list->first;
  while (n-- > 0) node = node->next;
  return node->value;
}

// The predicate reports a match with 0, as a comparison function does, not with a true value.
void* qListFindIf(const qList* list, qListPredicate fn, void* user) {
  if (!list || !fn || !list->first) return nullptr;
  qListNode* n = list->first;
  for (int i = 0; i < list->count; ++i, n = n->next)
    if (fn(n->value, user) == 0) return n->value;
  return nullptr;
}

void* qListFind(const qList* list, qListPredicate fn, void* user) { return qListFindIf(list, fn, user); }

// Each non-null value must begin with a 32-bit key, because the first four bytes are read as one.
void* qListFindByKey(const qList* list, uint32_t key) {
  if (!list || !list->first) return nullptr;
  qListNode* n = list->first;
  for (int i = 0; i < list->count; ++i, n = n->next)
    if (n->value && *static_cast<const uint32_t*>(n->value) == key) return n->value;
  return nullptr;
}

int qListCount(const qList* list) { return list ? list->count : 0; }

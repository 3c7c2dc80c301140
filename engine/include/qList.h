// The engine's circular list of pointer values, with its nodes taken from one
// shared pool so that steady-state adds and removes do not touch the heap.
#pragma once
#include <cstdint>

struct qListNode {
  void* value;
  qListNode* next;
  qListNode* prev;
};

struct qList {
  int count;
  qListNode* first;
};

void qListPoolInit(int nodes);
void qListPoolTerm();
int qListPoolFreeCount();

qList* qListNew();
int qListFree(qList* list);
int qListPushFront(qList* list, void* value);
int qListPushBack(qList* list, void* value);
void* qListPopFront(qList* list);
int qListRemove(qList* list, void* value);
void* qListNth(const qList* list, int n);
using qListPredicate = int (*)(void* value, void* user);
void* qListFindIf(const qList* list, qListPredicate fn, void* user);
void* qListFind(const qList* list, qListPredicate fn, void* user);   // same as qListFindIf
void* qListFindByKey(const qList* list, uint32_t key);
int qListCount(const qList* list);

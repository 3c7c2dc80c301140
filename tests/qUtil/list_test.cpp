// The circular list and its node pool.
#include <gtest/gtest.h>

#include <cstdint>

#include "qList.h"

namespace {

// Checks a counted list of bare pointers whose nodes come from a shared pool. V turns small
// integers into pointer values that are only compared, so V(0) is a null pointer and can be stored
// like the others. The fixture starts each test with a fresh pool of two nodes and one empty list,
// and frees the list before the pool.
void* V(intptr_t i) { return reinterpret_cast<void*>(i); }

class CircularList : public ::testing::Test {
protected:
  void SetUp() override {
    // Init keeps a pool that already exists, so without this call a leftover pool would upset the
    // free count of 2.
    qListPoolTerm();
    qListPoolInit(2);
    list = qListNew();
  }
  void TearDown() override {
    qListFree(list);
    qListPoolTerm();
  }
  qList* list = nullptr;
};

TEST_F(CircularList, PushBackThenPopFrontKeepsInsertionOrder) {
  qListPushBack(list, V(1));
  EXPECT_EQ(qListPushBack(list, V(2)), 2);
  EXPECT_EQ(qListPushFront(list, V(0)), 3);
  EXPECT_EQ(qListPopFront(list), V(0));
  EXPECT_EQ(qListPopFront(list), V(1));
  EXPECT_EQ(qListPopFront(list), V(2));
  EXPECT_EQ(qListPopFront(list), nullptr);
}

TEST_F(CircularList, RemoveFirstMakesSecondFirst) {
  for (intptr_t i = 1; i <= 3; ++i) qListPushBack(list, V(i));
  EXPECT_EQ(qListRemove(list, V(1)), 2);
  EXPECT_EQ(qListNth(list, 0), V(2));
  EXPECT_EQ(qListNth(list, 1), V(3));
  // A value that is not in the list gives -1, and the count stays at 2.
  EXPECT_EQ(qListRemove(list, V(9)), -1);
  EXPECT_EQ(qListCount(list), 2);
  EXPECT_EQ(qListNth(list, 2), nullptr);  // n equal to the count
}

TEST_F(CircularList, PoolGrowsOnDemandAndKeepsReturnedNodes) {
  EXPECT_EQ(qListPoolFreeCount(), 2);
  for (intptr_t i = 1; i <= 3; ++i) EXPECT_EQ(qListPushBack(list, V(i)), i);
  EXPECT_EQ(qListPoolFreeCount(), 0);
  for (int i = 0; i < 3; ++i) qListPopFront(list);
  // The third push found the pool empty and added a node. All three come back here, so the pool
  // now holds more than its first two.
  EXPECT_EQ(qListPoolFreeCount(), 3);
  qListPoolInit(10);  // an existing pool is kept as it is
  EXPECT_EQ(qListPoolFreeCount(), 3);
}

TEST_F(CircularList, NullAndEmptyListsAreHarmless) {
  EXPECT_EQ(qListPushBack(nullptr, V(1)), -1);
  EXPECT_EQ(qListPushFront(nullptr, V(1)), -1);
  EXPECT_EQ(qListPopFront(nullptr), nullptr);
  EXPECT_EQ(qListRemove(list, V(1)), -1);
  EXPECT_EQ(qListCount(nullptr), 0);
  EXPECT_EQ(qListFree(nullptr), 0);
}

struct Keyed {
  uint32_t key;
  int payload;
};

// Returns 0 for a match, as strcmp does, not a truth value.
int IsPayload(void* value, void* user) {
  return static_cast<Keyed*>(value)->payload == *static_cast<int*>(user) ? 0 : 1;
}

TEST_F(CircularList, FindByPredicateAndKey) {
  Keyed a{7, 70}, b{8, 80};
  qListPushBack(list, &a);
  qListPushBack(list, &b);
  int want = 80;
  EXPECT_EQ(qListFindIf(list, IsPayload, &want), &b);
  EXPECT_EQ(qListFind(list, IsPayload, &want), &b);
  want = 5;
  EXPECT_EQ(qListFindIf(list, IsPayload, &want), nullptr);
  EXPECT_EQ(qListFindByKey(list, 7), &a);
  EXPECT_EQ(qListFindByKey(list, 9), nullptr);
}

}  // namespace

// Elements and element lists: when an element draws or erases, lifetimes,
// visibility and the list's links.
#include <gtest/gtest.h>

#include "qTwoD.h"

namespace {

// Replaces drawing and erasing with counters, so a test sees which of the two Update chose and how
// often without a render target.
struct Counting : CQ2DElement {
  int draws = 0, erases = 0;
  void Draw() override { ++draws; }
  void Erase() override { ++erases; }
};

struct Hittable : CQ2DElement {
  RenderRect rect{10, 20, 30, 40};
  const RenderRect* GetHitRect() override { return &rect; }
};

// Page flipping is global state. Teardown sets it back to 1 so that a case which turned it off
// does not change the next test.
class ElementTest : public ::testing::Test {
 protected:
  void TearDown() override { q2DSetPageFlipping(1); }
};

struct UpdateCase {
  const char* name;
  uint32_t flags;
  bool invalidate;
  int pageFlipping;
  int updates;
  int draws, erases;
};

TEST_F(ElementTest, DrawsAndErasesByFlagWordAndPages) {
  // Invalidate marks one dirty bit for each page, and each draw or erase uses one up. With two
  // pages, four updates therefore draw twice and then rest; with one page they draw once. Elements
  // without Q2D_REDRAW_DIRTY draw whenever they are visible and have nothing to erase when hidden.
  const UpdateCase cases[] = {
      {"new element draws every update", 0, false, 1, 3, 3, 0},
      {"clean on-demand element draws nothing", Q2D_REDRAW_DIRTY, false, 1, 3, 0, 0},
      {"dirty element draws once per page", Q2D_REDRAW_DIRTY, true, 1, 4, 2, 0},
      {"dirty element draws once on one page", Q2D_REDRAW_DIRTY, true, 0, 4, 1, 0},
      {"hidden dirty element erases once per page", Q2D_REDRAW_DIRTY | Q2D_HIDDEN, true, 1, 4, 0, 2},
      {"hidden every-update element does nothing", Q2D_HIDDEN, true, 1, 4, 0, 0},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    q2DSetPageFlipping(c.pageFlipping);
    Counting e;
    // The order matters: the page setting decides which bits Invalidate sets, and assigning the
    // flags after Invalidate would wipe them.
    e.m_flags = c.flags;
    if (c.invalidate) e.Invalidate();
    for (int i = 0; i < c.updates; ++i) e.Update(0.1f);
    EXPECT_EQ(e.draws, c.draws);
    EXPECT_EQ(e.erases, c.erases);
  }
}

TEST_F(ElementTest, PageFlippingSetsTheDirtyMask) {
  q2DSetPageFlipping(0);
  EXPECT_EQ(q2DDirtyMask, 4);
  // Any nonzero value counts as on: 7 gives both page bits, 4 + 8 = 12.
  q2DSetPageFlipping(7);
  EXPECT_EQ(q2DDirtyMask, 12);
}

TEST_F(ElementTest, TimedElementHidesWhenItsLifetimeRunsOut) {
  Counting e;
  e.SetLifetime(0.5f);
  e.Update(0.25f);
  EXPECT_FALSE(e.IsHidden());
  // 0.5 and 0.25 are exact in binary, so the lifetime is exactly zero here. Reaching zero is
  // enough to hide the element.
  e.Update(0.25f);
  EXPECT_TRUE(e.IsHidden());

  Counting hidden;
  hidden.SetLifetime(0.5f);
  // Time does not run for a hidden element, so its lifetime must still be the full 0.5 after the
  // update.
  hidden.SetVisible(0);
  hidden.Update(0.25f);
  EXPECT_FLOAT_EQ(hidden.m_lifetime, 0.5f);
}

TEST_F(ElementTest, NegativeLifetimeHidesAtOnceWithoutErasing) {
  Counting e;
  e.m_flags = Q2D_REDRAW_DIRTY | Q2D_TIMED;
  e.SetLifetime(-1.0f);
  EXPECT_TRUE(e.IsHidden());
  EXPECT_FALSE(e.m_flags & Q2D_TIMED);
  // No dirty bits are set, so the update finds nothing to erase although the element has just been
  // hidden.
  e.Update(0.1f);
  EXPECT_EQ(e.erases, 0);
}

TEST_F(ElementTest, ShowingInvalidatesOnlyAHiddenElement) {
  Counting e;
  e.m_flags = Q2D_REDRAW_DIRTY;
  e.SetVisible(1);
  // 12 covers the dirty bits of both pages. The element was visible already, so showing it again
  // leaves them clear.
  EXPECT_EQ(e.m_flags & 12u, 0u);
  e.SetVisible(0);
  EXPECT_EQ(e.m_flags & 12u, 0u);  // hiding does not invalidate
  e.SetVisible(1);
  EXPECT_EQ(e.m_flags & 12u, 12u);
}

TEST_F(ElementTest, HitTestIncludesTheEdgesAndSkipsHiddenElements) {
  Hittable e;
  // The right and bottom edges belong to the rectangle: 30 and 40 hit, 31 and 41 miss.
  EXPECT_EQ(e.HitTest(30, 40), 1);
  EXPECT_EQ(e.HitTest(10, 20), 1);
  EXPECT_EQ(e.HitTest(31, 40), 0);
  EXPECT_EQ(e.HitTest(30, 41), 0);
  e.SetVisible(0);
  EXPECT_EQ(e.HitTest(20, 30), 0);
  // A plain element that supplies no hit rectangle is not hit.
  CQ2DElement plain;
  EXPECT_EQ(plain.HitTest(0, 0), 0);
}

TEST_F(ElementTest, CopyIsInNoList) {
  CQ2DElementList list;
  Counting a;
  a.SetPosition(5, 6);
  list.Add(&a);
  // The copy takes position and flags but not the list pointer, since the list's links know
  // nothing of it.
  CQ2DElement copy(a);
  EXPECT_EQ(copy.m_list, nullptr);
  EXPECT_EQ(copy.m_x, 5);
  EXPECT_EQ(copy.m_flags, a.m_flags);
  // Locals are destroyed in reverse order, the elements before the list, so they are unlinked
  // while all of them still exist.
  list.RemoveAll();
}

TEST(ElementListTest, RemoveKeepsHeadTailAndLinks) {
  CQ2DElementList list;
  CQ2DElement a, b, c, stranger;
  list.Add(&a);
  EXPECT_EQ(list.Remove(&a), 1);
  EXPECT_EQ(list.m_head, nullptr);
  EXPECT_EQ(list.m_tail, nullptr);
  EXPECT_EQ(list.Remove(&a), 0);

  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  EXPECT_EQ(list.Remove(&stranger), 0);
  // Taking out the tail and then the head leaves b as both ends, which checks that each removal
  // mends the links on its side.
  EXPECT_EQ(list.Remove(&c), 1);
  EXPECT_EQ(list.m_tail, &b);
  EXPECT_EQ(b.m_next, nullptr);
  EXPECT_EQ(c.m_list, nullptr);
  EXPECT_EQ(list.Remove(&a), 1);
  EXPECT_EQ(list.m_head, &b);
  EXPECT_EQ(list.m_tail, &b);
  list.Add(&c);
  EXPECT_EQ(b.m_next, &c);
  EXPECT_EQ(list.RemoveAll(), 1);
  EXPECT_EQ(b.m_list, nullptr);
  EXPECT_EQ(b.m_next, nullptr);
}

TEST(ElementListTest, UpdatesOnlyWhileActiveAndKeepsHiddenBitsOnSetAllFlags) {
  CQ2DElementList list;
  Counting a, b;
  b.SetVisible(0);
  list.Add(&a);
  list.Add(&b);
  list.Update(0.1f);
  EXPECT_EQ(a.draws, 0);
  list.SetActive(1);
  list.Update(0.1f);
  EXPECT_EQ(a.draws, 1);
  // The new flags replace the old ones except for the hidden bit, so a bulk change cannot make b
  // appear.
  list.SetAllFlags(Q2D_REDRAW_DIRTY);
  EXPECT_EQ(a.m_flags, Q2D_REDRAW_DIRTY);
  EXPECT_EQ(b.m_flags, Q2D_REDRAW_DIRTY | Q2D_HIDDEN);
  list.RemoveAll();
}

}  // namespace

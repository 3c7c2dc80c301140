// Span buffer: the row lists stay sorted and disjoint after any inserts, a test
// answers exactly what an insert would and changes nothing, the depth rules
// decide the listed cases, and a full pool drops spans without harm.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "render_fixture.h"

namespace {

struct Span {
  int32_t x0, x1;
  float depth0, depth1, step;
  bool operator==(const Span& o) const {
    return x0 == o.x0 && x1 == o.x1 && depth0 == o.depth0 && depth1 == o.depth1 && step == o.step;
  }
};

std::vector<Span> Row(int row) {
  std::vector<Span> out;
  for (const RenderSpan* s = qRndrSpanRow(row); s; s = s->next)
    out.push_back({s->x0, s->x1, s->depth0, s->depth1, s->depthStep});
  return out;
}

void SetPending(const Span& s) {
  RenderSpan* p = qRndrPendingSpan();
  p->x0 = s.x0;
  p->x1 = s.x1;
  p->depth0 = s.depth0;
  p->depth1 = s.depth1;
  p->depthStep = s.step;
}

std::vector<Span> Call(qRndrSpanFn fn, const Span& s, int row) {
  SetPending(s);
  RenderSpan* pieces[Q_RNDR_MAX_PIECES];
  int n = Q_RNDR_MAX_PIECES;
  fn(pieces, row, &n);
  std::vector<Span> out;
  for (int i = 0; i < n; ++i)
    out.push_back({pieces[i]->x0, pieces[i]->x1, pieces[i]->depth0, pieces[i]->depth1, pieces[i]->depthStep});
  return out;
}

Span Flat(int32_t x0, int32_t x1, float depth) { return {x0, x1, depth, depth, 0.0f}; }

std::set<int> Columns(const std::vector<Span>& spans) {
  std::set<int> c;
  for (const Span& s : spans)
    for (int x = s.x0; x <= s.x1; ++x) c.insert(x);
  return c;
}

class SpanBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    qRndrInit();
    ASSERT_EQ(qRndrSpanBufferAlloc(4), 0);
  }
  void TearDown() override { qRndrTerm(); }
};

TEST_F(SpanBuffer, RandomInsertsKeepRowsSortedAndTestsMatchInserts) {
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto depth = [&]() { return static_cast<float>(pick(1, 1000)) / 1000.0f; };
  for (int frame = 0; frame < 60; ++frame) {
    qRndrSpanBufferReset();
    std::vector<float> reused = {0.5f, 0.25f};
    // Narrow frames crowd few columns; wide ones cross many of the walk's
    // 64-column hint buckets.
    const int width = frame % 2 ? 200 : 1400;
    for (int k = 0; k < 400; ++k) {
      const int row = pick(0, 3);
      Span s;
      s.x0 = pick(0, width);
      s.x1 = s.x0 + (pick(0, 4) == 0 ? 0 : pick(0, width / 4));
      s.depth0 = pick(0, 4) == 0 ? reused[pick(0, 1)] : depth();
      s.step = pick(0, 2) == 0 ? 0.0f : static_cast<float>(pick(-100, 100)) / 100000.0f;
      s.depth1 = s.depth0 + static_cast<float>(s.x1 - s.x0) * s.step;
      if (s.depth1 <= 0.0f) {
        s.step = 0.0f;
        s.depth1 = s.depth0;
      }
      const std::vector<Span> before = Row(row);
      const std::vector<Span> tested = Call(qRndrSpanTest, s, row);
      ASSERT_EQ(Row(row), before) << "a test changed the row";
      const std::vector<Span> inserted = Call(qRndrSpanInsert, s, row);
      ASSERT_EQ(tested, inserted);
      const std::vector<Span> after = Row(row);
      for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_LE(after[i].x0, after[i].x1);
        if (i > 0) {
          ASSERT_LT(after[i - 1].x1, after[i].x0) << "row " << row << " not sorted or overlapping";
        }
      }
      // Pieces lie inside the span, in order, merged when adjacent.
      for (size_t i = 0; i < inserted.size(); ++i) {
        ASSERT_GE(inserted[i].x0, s.x0);
        ASSERT_LE(inserted[i].x1, s.x1);
        if (i > 0) {
          ASSERT_LT(inserted[i - 1].x1 + 1, inserted[i].x0);
        }
      }
      // Columns nobody covered are visible, and every column stays covered.
      std::set<int> coveredBefore = Columns(before), pieces = Columns(inserted), now = Columns(after);
      for (int x = s.x0; x <= s.x1; ++x) {
        if (!coveredBefore.count(x)) {
          ASSERT_TRUE(pieces.count(x)) << x;
        }
        ASSERT_TRUE(now.count(x));
      }
      for (int x : coveredBefore) ASSERT_TRUE(now.count(x));
      // The visible pieces are in the list.
      for (const Span& p : inserted) {
        bool found = false;
        for (const Span& l : after) found |= l.x0 <= p.x0 && p.x1 <= l.x1;
        ASSERT_TRUE(found);
      }
    }
  }
  EXPECT_EQ(qRndrSpanDropped(), 0);
}

TEST_F(SpanBuffer, EmptyRowTakesTheSpanWhole) {
  EXPECT_EQ(Call(qRndrSpanInsert, Flat(3, 9, 0.5f), 0), (std::vector<Span>{Flat(3, 9, 0.5f)}));
  EXPECT_EQ(Row(0), (std::vector<Span>{Flat(3, 9, 0.5f)}));
}

TEST_F(SpanBuffer, EqualDepthKeepsTheFirstSpan) {
  Call(qRndrSpanInsert, Flat(0, 9, 0.5f), 1);
  EXPECT_EQ(Call(qRndrSpanInsert, Flat(5, 14, 0.5f), 1), (std::vector<Span>{Flat(10, 14, 0.5f)}));
  std::vector<Span> row = Row(1);
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0], Flat(0, 9, 0.5f));
  EXPECT_EQ(row[1], Flat(10, 14, 0.5f));
}

TEST_F(SpanBuffer, NearerSpanSplitsTheOlderOne) {
  Call(qRndrSpanInsert, Flat(0, 19, 0.2f), 2);
  EXPECT_EQ(Call(qRndrSpanInsert, Flat(5, 9, 0.8f), 2), (std::vector<Span>{Flat(5, 9, 0.8f)}));
  EXPECT_EQ(Row(2), (std::vector<Span>{Flat(0, 4, 0.2f), Flat(5, 9, 0.8f), Flat(10, 19, 0.2f)}));
  float d;
  qRndrSpanDepthAt(5, 2, &d);
  EXPECT_EQ(d, 0.8f);
  qRndrSpanDepthAt(9, 2, &d);
  EXPECT_EQ(d, 0.8f);
  qRndrSpanDepthAt(10, 2, &d);
  EXPECT_EQ(d, 0.2f);
  qRndrSpanDepthAt(4, 2, &d);
  EXPECT_EQ(d, 0.2f);
}

TEST_F(SpanBuffer, HiddenLeftAndVisibleRightComeBackAsOnePiece) {
  Call(qRndrSpanInsert, Flat(0, 9, 0.9f), 0);
  Call(qRndrSpanInsert, Flat(10, 19, 0.1f), 0);
  EXPECT_EQ(Call(qRndrSpanInsert, Flat(5, 24, 0.5f), 0), (std::vector<Span>{Flat(10, 24, 0.5f)}));
  EXPECT_EQ(Row(0), (std::vector<Span>{Flat(0, 9, 0.9f), Flat(10, 24, 0.5f)}));
}

TEST_F(SpanBuffer, SlopedSpansDecideByTheirSegments) {
  // Two crossing segments: the new one is nearer on the larger share.
  Call(qRndrSpanInsert, {0, 10, 0.2f, 0.7f, 0.05f}, 3);
  std::vector<Span> pieces = Call(qRndrSpanTest, {0, 10, 0.8f, 0.3f, -0.05f}, 3);
  ASSERT_EQ(pieces.size(), 1u);
  // A sloped span entirely nearer than a flat one wins whatever its slope.
  qRndrSpanBufferReset();
  Call(qRndrSpanInsert, Flat(0, 10, 0.1f), 3);
  EXPECT_EQ(Call(qRndrSpanTest, {2, 8, 0.5f, 0.8f, 0.05f}, 3).size(), 1u);
  EXPECT_TRUE(Call(qRndrSpanTest, {2, 8, 0.05f, 0.08f, 0.005f}, 3).empty());
}

TEST_F(SpanBuffer, OverwriteSpansHideEverythingAfterThem) {
  Call(qRndrSpanInsert, Flat(0, 19, 0.9f), 1);
  EXPECT_EQ(Call(qRndrSpanInsertOverwrite, Flat(0, 9, 0.01f), 1).size(), 1u);
  EXPECT_EQ(Call(qRndrSpanInsert, Flat(0, 19, 0.99f), 1), (std::vector<Span>{Flat(10, 19, 0.99f)}));
  float d;
  qRndrSpanDepthAt(3, 1, &d);
  EXPECT_EQ(d, 3.4028235e38f);
  // Pass-all hands back the whole span and leaves the row alone.
  const std::vector<Span> before = Row(1);
  EXPECT_EQ(Call(qRndrSpanPassAll, Flat(0, 30, 0.1f), 1), (std::vector<Span>{Flat(0, 30, 0.1f)}));
  EXPECT_EQ(Row(1), before);
}

TEST_F(SpanBuffer, DepthQueriesAndClipAnswers) {
  Call(qRndrSpanInsert, {0, 9, 0.5f, 0.59f, 0.01f}, 0);
  Call(qRndrSpanInsert, Flat(20, 29, 0.5f), 0);
  float d;
  qRndrSpanDepthAt(4, 0, &d);
  EXPECT_FLOAT_EQ(d, 0.54f);
  qRndrSpanDepthAt(15, 0, &d);
  EXPECT_FLOAT_EQ(d, 2 * 0.00333f);
  qRndrSpanDepthAt(15, 3, &d);  // an empty row
  EXPECT_FLOAT_EQ(d, 2 * 0.00333f);
  qRndrSetPerspectiveFarZ(100.0f);
  qRndrSpanDepthAt(15, 0, &d);
  EXPECT_FLOAT_EQ(d, 0.02f);
  int visible = -1;
  SetPending(Flat(22, 24, 0.1f));
  qRndrSpanClip(0, &visible);
  EXPECT_EQ(visible, 0);
  SetPending(Flat(22, 24, 0.9f));
  qRndrSpanClip(0, &visible);
  EXPECT_EQ(visible, 1);
  SetPending(Flat(25, 35, 0.1f));  // hidden at first, uncovered from column 30
  qRndrSpanClip(0, &visible);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(Row(0).size(), 2u);
}

TEST_F(SpanBuffer, RowsOutsideTheBufferGiveNothing) {
  EXPECT_TRUE(Call(qRndrSpanInsert, Flat(0, 5, 0.5f), -1).empty());
  EXPECT_TRUE(Call(qRndrSpanInsert, Flat(0, 5, 0.5f), 4).empty());
  int visible = -1;
  qRndrSpanClip(100, &visible);
  EXPECT_EQ(visible, 0);
}

TEST_F(SpanBuffer, FullPoolDropsFurtherSpansAndCountsThem) {
  ASSERT_EQ(qRndrSpanBufferAlloc(1), 0);
  const int capacity = qRndrSpanPoolCapacity();
  ASSERT_EQ(capacity, (1 + 128) * 256);
  const int extra = 500;
  // Right to left, so that every span becomes the new head.
  for (int i = capacity + extra; i > 0; --i) Call(qRndrSpanInsert, Flat(2 * i, 2 * i, 0.5f), 0);
  EXPECT_EQ(qRndrSpanPoolUsed(), capacity);
  EXPECT_EQ(qRndrSpanDropped(), extra);
  std::vector<Span> row = Row(0);
  ASSERT_EQ(static_cast<int>(row.size()), capacity);
  for (size_t i = 1; i < row.size(); ++i) ASSERT_LT(row[i - 1].x1, row[i].x0);
  // A hidden span needs no record, so it is not dropped; a reset starts afresh.
  EXPECT_TRUE(Call(qRndrSpanInsert, Flat(2 * (extra + 1), 2 * (extra + 1), 0.1f), 0).empty());
  EXPECT_EQ(qRndrSpanDropped(), extra);
  qRndrSpanBufferReset();
  EXPECT_EQ(qRndrSpanDropped(), 0);
  EXPECT_EQ(Call(qRndrSpanInsert, Flat(0, 3, 0.5f), 0).size(), 1u);
}

// Frames that write different bands of rows (a full view, then an inset):
// every reset leaves every row empty and no hint of a past frame behind.
TEST_F(SpanBuffer, ResetEmptiesEveryRowWrittenInAnyBand) {
  ASSERT_EQ(qRndrSpanBufferAlloc(12), 0);
  const int bands[][2] = {{0, 11}, {4, 6}, {9, 9}, {0, 0}, {2, 10}};
  for (const auto& band : bands) {
    for (int row = band[0]; row <= band[1]; ++row)
      for (int x = 0; x < 1400; x += 150) Call(qRndrSpanInsert, Flat(x, x + 99, 0.5f), row);
    qRndrSpanBufferReset();
    for (int row = 0; row < 12; ++row) {
      ASSERT_TRUE(Row(row).empty()) << "row " << row << " after band " << band[0] << "-" << band[1];
      // A span far right would start its walk at a stale hint if one were left.
      ASSERT_EQ(Call(qRndrSpanInsert, Flat(1300, 1350, 0.5f), row), (std::vector<Span>{Flat(1300, 1350, 0.5f)}));
      ASSERT_EQ(Row(row), (std::vector<Span>{Flat(1300, 1350, 0.5f)}));
    }
    qRndrSpanBufferReset();
  }
}

TEST_F(SpanBuffer, ClearPolygonsAreInsertedAtEveryReset) {
  qRndrClearPolygonsReset();
  // A square from (0, 0) to (8, 2) with a repeated vertex and the first vertex repeated last.
  const float square[] = {0, 0, 0.7f, 8, 0, 0.7f, 8, 0, 0.7f, 8, 2, 0.7f, 0, 2, 0.7f, 0, 0, 0.7f};
  EXPECT_EQ(qRndrClearPolygonAdd(6, square), 1);
  qRndrSpanBufferReset();
  EXPECT_EQ(Row(0), (std::vector<Span>{Flat(0, 7, 0.7f)}));
  EXPECT_EQ(Row(1), (std::vector<Span>{Flat(0, 7, 0.7f)}));
  EXPECT_TRUE(Row(2).empty());
  // The clear polygon hides what lies behind it.
  EXPECT_TRUE(Call(qRndrSpanInsert, Flat(2, 5, 0.5f), 0).empty());
  qRndrSpanBufferReset();
  EXPECT_EQ(Row(0), (std::vector<Span>{Flat(0, 7, 0.7f)}));
  // At most 7 polygons; the eighth is ignored.
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(qRndrClearPolygonAdd(3, square + 6), i);
  EXPECT_EQ(qRndrClearPolygonAdd(3, square), 0);
  qRndrClearPolygonsReset();
  qRndrSpanBufferReset();
  EXPECT_TRUE(Row(0).empty());
}

TEST_F(SpanBuffer, ClearPolygonFollowsEveryEdgeOfItsChains) {
  ASSERT_EQ(qRndrSpanBufferAlloc(12), 0);
  // A diamond: both chains turn at the side vertices on row 5.
  const float diamond[] = {5, 0, 0.4f, 10, 5, 0.4f, 5, 10, 0.4f, 0, 5, 0.4f};
  EXPECT_EQ(qRndrClearPolygonAdd(4, diamond), 1);
  qRndrSpanBufferReset();
  EXPECT_EQ(Row(1), (std::vector<Span>{Flat(3, 5, 0.4f)}));
  EXPECT_EQ(Row(4), (std::vector<Span>{Flat(0, 8, 0.4f)}));
  EXPECT_EQ(Row(5), (std::vector<Span>{Flat(0, 8, 0.4f)}));
  EXPECT_EQ(Row(8), (std::vector<Span>{Flat(3, 5, 0.4f)}));
  EXPECT_TRUE(Row(10).empty());
  qRndrClearPolygonsReset();
}

TEST_F(SpanBuffer, InitAndTermAreSafeTwice) {
  qRndrTerm();
  qRndrTerm();
  EXPECT_TRUE(Call(qRndrSpanInsert, Flat(0, 5, 0.5f), 0).empty());
  EXPECT_EQ(qRndrInit(), 0);
  EXPECT_EQ(qRndrInit(), 0);
  EXPECT_EQ(qRndrSpanRows(), 0);
  EXPECT_EQ(qRndrSpanBufferAlloc(2), 0);
  EXPECT_EQ(qRndrSpanBufferAlloc(3), 0);
  EXPECT_EQ(qRndrSpanRows(), 3);
  EXPECT_NE(qRndrSpanBufferAlloc(0), 0);
}

}  // namespace

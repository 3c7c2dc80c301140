// Span buffer: hidden-surface removal without a depth buffer. Every row keeps
// a list, sorted by column, of the non-overlapping spans visible so far with
// their depths. Opaque spans are inserted (their visible pieces join the
// list); transparent spans are only tested. The pool is a bump allocator
// emptied at every reset; a frame that needs more spans than it holds drops
// the rest, counts them and reports once.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <new>

#include "qError.h"
#include "qVideo.h"
#include "qrndr_local.h"

namespace {

struct ClearPolygon {
  float vertices[Q_RNDR_CLEAR_POLY_VERTICES][3];
  int count;
};

struct SpanBuffer {
  int rows;
  RenderSpan** heads;  // rows + 128 entries
  // Per row and per 64 columns, a span known to be in the list whose last
  // column falls in those columns, or null. An insert may start its walk at
  // the nearest one that ends left of it: the spans before it would only be
  // passed. Only an unlinked span has to be forgotten.
  RenderSpan** hints;
  // Per row, the buckets whose hint is set: the walk's start is found among
  // those without reading the empty ones.
  uint32_t* hinted;
  RenderSpan* pool;    // capacity records plus one spare, so the pending span always exists
  int capacity;
  int free;            // the pending span is pool[free]
  int dropped;
  // The rows whose lists or hints were written since the reset: the reset
  // empties only those (the inset's render touches a band of rows).
  int usedFirst = 0, usedLast = -1;
  ClearPolygon clear[Q_RNDR_CLEAR_POLYS];
  int clearCount;
};

SpanBuffer s_span;
RenderSpan s_noPool;  // the pending span while no pool is allocated

enum Mode { kInsert, kTest, kOverwrite };

constexpr int kHintBuckets = 32;  // of 64 columns each
static_assert(kHintBuckets <= 32, "a row's set hints are the bits of one word");
inline int HintBucket(int32_t x) { return x < 0 ? 0 : (x >= kHintBuckets * 64 ? kHintBuckets - 1 : x >> 6); }

// The row's hints, and which of them are set.
struct RowHints {
  RenderSpan** at;
  uint32_t* set;

  void Put(int bucket, RenderSpan* span) const {
    at[bucket] = span;
    *set |= 1u << bucket;
  }
  void Forget(int bucket) const {
    at[bucket] = nullptr;
    *set &= ~(1u << bucket);
  }
  // The hinted span nearest to the left of x that ends before it, or null.
  RenderSpan* Before(int32_t x) const {
    const int b = HintBucket(x);
    for (uint32_t m = *set & ((2u << b) - 1); m != 0;) {
      const int k = std::bit_width(m) - 1;
      RenderSpan* h = at[k];
      if (h->x1 < x) return h;
      m &= ~(1u << k);
    }
    return nullptr;
  }
};

inline float Max2(float a, float b) { return a > b ? a : b; }
inline float Min2(float a, float b) { return a < b ? a : b; }

inline float DepthAt(const RenderSpan* s, int32_t x) {
  return s->depth0 + static_cast<float>(x - s->x0) * s->depthStep;
}

// The depth decision in its fixed order: behind at once, in front at once,
// then the segment test.
inline bool InFront(const RenderSpan* n, const RenderSpan* o) {
  const float up = g_qRndrPersp.toleranceUp;
  if (Max2(n->depth0, n->depth1) <= Min2(o->depth0, o->depth1) * up) return false;
  if (Min2(n->depth0, n->depth1) * up >= Max2(o->depth0, o->depth1)) return true;
  return qRndrSpanInFront(n, o) != 0;
}

void Drop() {
  if (s_span.dropped++ == 0)
    Q_TRACE("HSE: span pool of %d spans is full; dropping spans for this frame\n",
            s_span.capacity);
}

// Walks the row with the pending span and hands back its visible pieces. In
// insert and overwrite modes the pieces join the list (cutting, splitting or
// unlinking what they hide); in test mode the list stays as it is.
template <Mode MODE>
void Process(RenderSpan** pieces, int row, int* pieceCount) {
  const int room = *pieceCount;
  *pieceCount = 0;
  if (row < 0 || row >= s_span.rows || !s_span.pool) return;
  RenderSpan* s = &s_span.pool[s_span.free];
  if (s->x1 < s->x0) return;
  if (MODE == kOverwrite) s->depth0 = s->depth1 = FLT_MAX;
  if (MODE != kTest) {
    s_span.usedFirst = std::min(s_span.usedFirst, row);
    s_span.usedLast = std::max(s_span.usedLast, row);
  }

  RenderSpan** link = &s_span.heads[row];  // the pointer that leads to o
  RenderSpan* o = *link;
  const RowHints hints{s_span.hints + static_cast<size_t>(row) * kHintBuckets, s_span.hinted + row};
  if (RenderSpan* h = hints.Before(s->x0)) {
    link = &h->next;
    o = h->next;
  }
  RenderSpan* last = nullptr;             // the piece handed back before
  int count = 0;

  // Hands back s, placed before `next` (where *link pointed). A piece that
  // starts right after the previous one extends it instead. False when the
  // pool or the pieces array is full (the rest of the span is dropped).
  auto emit = [&](RenderSpan* next) -> bool {
    if (last && s->x0 == last->x1 + 1) {
      last->x1 = s->x1;
      last->depth1 = s->depth1;
      if (MODE != kTest) last->next = next;
      return true;
    }
    if (count == room || s_span.free >= s_span.capacity) return false;
    if (MODE != kTest) {
      s->next = next;
      *link = s;
    }
    ++s_span.free;
    pieces[count++] = s;
    last = s;
    return true;
  };
  auto canEmit = [&]() {
    return (last && s->x0 == last->x1 + 1) || (count < room && s_span.free < s_span.capacity);
  };
  // Continues with the rest of the span in the next free record.
  auto carry = [&](const RenderSpan& rest) -> bool {
    if (s_span.free > s_span.capacity) return false;
    s = &s_span.pool[s_span.free];
    *s = rest;
    return true;
  };
  auto finish = [&](bool ok) {
    if (!ok) Drop();
    if (MODE != kTest && last) hints.Put(HintBucket(last->x1), last);
    *pieceCount = count;
  };
  // A hint sits in the bucket of its span's last column: it moves when that
  // column does, and goes when the span leaves the list.
  auto unlinking = [&](const RenderSpan* gone) {
    if (MODE != kTest && hints.at[HintBucket(gone->x1)] == gone) hints.Forget(HintBucket(gone->x1));
  };
  auto cutEnd = [&](RenderSpan* span, int32_t x1) {
    if (hints.at[HintBucket(span->x1)] == span) hints.Forget(HintBucket(span->x1));
    span->x1 = x1;
    span->depth1 = span->depth0 + static_cast<float>(x1 - span->x0) * span->depthStep;
  };

  for (;;) {
    while (o && o->x1 < s->x0) {
      link = &o->next;
      o = o->next;
    }
    if (!o || s->x1 < o->x0) return finish(emit(o));
    const float step = o->depthStep;
    if (MODE == kOverwrite || InFront(s, o)) {
      if (s->x1 < o->x1) {
        if (o->x0 < s->x0) {
          // s lies inside o: o keeps its left part, s follows, then o's right part.
          if (MODE != kTest) {
            if (count == room || s_span.free + 1 >= s_span.capacity) return finish(false);
            RenderSpan* right = &s_span.pool[s_span.free + 1];
            right->x0 = s->x1 + 1;
            right->x1 = o->x1;
            right->depth0 = o->depth1 + static_cast<float>(s->x1 - o->x1 + 1) * step;
            right->depth1 = o->depth1;
            right->depthStep = step;
            right->next = o->next;
            cutEnd(o, s->x0 - 1);
            link = &o->next;
            bool ok = emit(right);
            ++s_span.free;  // the right part stays in the list
            return finish(ok);
          }
          return finish(emit(o));
        }
        if (!canEmit()) return finish(false);
        if (MODE != kTest) {
          o->depth0 = o->depth1 + static_cast<float>(s->x1 - o->x1 + 1) * step;
          o->x0 = s->x1 + 1;
        }
        return finish(emit(o));
      }
      if (o->x0 < s->x0) {
        if (MODE != kTest) cutEnd(o, s->x0 - 1);
        link = &o->next;
        o = o->next;
        continue;
      }
      RenderSpan* after = o->next;
      if (!canEmit()) return finish(false);
      unlinking(o);
      if (s->x1 == o->x1) return finish(emit(after));
      // s covers o and goes on: its part up to o's end takes o's place.
      RenderSpan rest = {nullptr, o->x1 + 1, s->x1,
                         s->depth0 + static_cast<float>(o->x1 - s->x0 + 1) * s->depthStep,
                         s->depth1, s->depthStep};
      s->x1 = o->x1;
      s->depth1 = s->depth0 + static_cast<float>(s->x1 - s->x0) * s->depthStep;
      if (!emit(after)) return finish(false);
      if (MODE != kTest) link = &last->next;
      o = after;
      if (!carry(rest)) return finish(false);
      continue;
    }
    // s is behind o.
    if (s->x0 >= o->x0) {
      if (o->x1 >= s->x1) return finish(true);
      s->x0 = o->x1 + 1;
      s->depth0 = s->depth1 - static_cast<float>(s->x1 - s->x0) * s->depthStep;
      link = &o->next;
      o = o->next;
      continue;
    }
    if (o->x1 >= s->x1) {
      s->x1 = o->x0 - 1;
      s->depth1 = s->depth0 + static_cast<float>(s->x1 - s->x0) * s->depthStep;
      return finish(emit(o));
    }
    // o lies inside s: the left part is visible, the right part goes on after o.
    RenderSpan rest = {nullptr, o->x1 + 1, s->x1,
                       s->depth0 + static_cast<float>(o->x1 + 1 - s->x0) * s->depthStep,
                       s->depth1, s->depthStep};
    s->x1 = o->x0 - 1;
    s->depth1 = s->depth0 + static_cast<float>(s->x1 - s->x0) * s->depthStep;
    if (!emit(o)) return finish(false);
    link = &o->next;
    o = o->next;
    if (!carry(rest)) return finish(false);
  }
}

}  // namespace

void RndrSpanStateClear() {
  RndrSpanBufferFree();
  s_span.clearCount = 0;
}

void RndrSpanBufferFree() {
  delete[] s_span.heads;
  delete[] s_span.hints;
  delete[] s_span.hinted;
  delete[] s_span.pool;
  s_span.heads = nullptr;
  s_span.hints = nullptr;
  s_span.hinted = nullptr;
  s_span.pool = nullptr;
  s_span.rows = 0;
  s_span.capacity = 0;
  s_span.usedFirst = 0;
  s_span.usedLast = -1;
  s_span.free = 0;
  s_span.dropped = 0;
}

int qRndrSpanBufferAlloc(int rows) {
  RndrSpanBufferFree();
  if (rows <= 0 || rows > (1 << 16)) return 1;
  const int capacity = (rows + 128) * 256;
  s_span.heads = new (std::nothrow) RenderSpan*[rows + 128]();
  s_span.hints = new (std::nothrow) RenderSpan*[static_cast<size_t>(rows) * kHintBuckets]();
  s_span.hinted = new (std::nothrow) uint32_t[rows]();
  s_span.pool = new (std::nothrow) RenderSpan[capacity + 1]();
  if (!s_span.heads || !s_span.hints || !s_span.hinted || !s_span.pool) {
    RndrSpanBufferFree();
    return 1;
  }
  s_span.rows = rows;
  s_span.capacity = capacity;
  s_span.usedFirst = rows;
  s_span.usedLast = -1;
  qRndrSpanBufferReset();
  s_span.clearCount = 0;
  g_qRndrRoutines.spanInsert = qRndrSpanInsert;
  g_qRndrRoutines.spanTest = qRndrSpanTest;
  return 0;
}

void qRndrSpanBufferReset() {
  if (s_span.usedFirst <= s_span.usedLast) {
    const int first = s_span.usedFirst, rows = s_span.usedLast - first + 1;
    std::fill_n(s_span.heads + first, rows, nullptr);
    std::fill_n(s_span.hints + static_cast<size_t>(first) * kHintBuckets,
                static_cast<size_t>(rows) * kHintBuckets, nullptr);
    std::fill_n(s_span.hinted + first, rows, 0u);
  }
  s_span.usedFirst = s_span.rows;
  s_span.usedLast = -1;
  s_span.free = 0;
  s_span.dropped = 0;
  for (int i = 0; i < s_span.clearCount; ++i)
    qRndrFillClearPolygon(&s_span.clear[i].vertices[0][0], s_span.clear[i].count);
}

void qRndrClearPolygonsReset() { s_span.clearCount = 0; }

int qRndrClearPolygonAdd(int vertexCount, const float* vertices) {
  if (s_span.clearCount >= Q_RNDR_CLEAR_POLYS) return 0;
  ClearPolygon& p = s_span.clear[s_span.clearCount];
  int n = vertexCount < 0 ? 0 : (vertexCount > Q_RNDR_CLEAR_POLY_VERTICES ? Q_RNDR_CLEAR_POLY_VERTICES
                                                                          : vertexCount);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) p.vertices[i][k] = vertices[i * 3 + k];
  p.count = n;
  return ++s_span.clearCount;
}

void qRndrFillClearPolygon(const float* vertices, int vertexCount) {
  float kept[Q_RNDR_CLEAR_POLY_VERTICES][3];
  int n = 0;
  for (int i = 0; i < vertexCount && i < Q_RNDR_CLEAR_POLY_VERTICES; ++i) {
    const float* v = vertices + i * 3;
    if (n > 0 && v[0] == kept[n - 1][0] && v[1] == kept[n - 1][1]) continue;
    kept[n][0] = v[0];
    kept[n][1] = v[1];
    kept[n][2] = v[2];
    ++n;
  }
  if (n > 1 && kept[n - 1][0] == kept[0][0] && kept[n - 1][1] == kept[0][1]) --n;
  if (n < 3) return;
  RndrEdgeWalk walk;
  if (!RndrEdgeWalkBuild(&kept[0][0], n, 3, &walk)) return;
  const int32_t first = walk.firstRow < 0 ? 0 : walk.firstRow;
  const int32_t last = walk.lastRow >= s_span.rows ? s_span.rows - 1 : walk.lastRow;
  if (first > last) return;
  RenderSpan* pieces[Q_RNDR_MAX_PIECES];
  for (int32_t row = first; row <= last; ++row, RndrEdgeWalkStep(&walk)) {
    // Each row takes up the edges that start on it.
    RndrEdgeWalkSeek(&walk, row);
    int32_t x0, x1;
    RndrEdgeWalkSpan(&walk, &x0, &x1);
    if (x1 < x0) continue;
    RenderSpan* s = qRndrPendingSpan();
    s->x0 = x0;
    s->x1 = x1;
    s->depth0 = s->depth1 = kept[0][2];
    s->depthStep = 0.0f;
    int count = Q_RNDR_MAX_PIECES;
    g_qRndrRoutines.spanInsert(pieces, row, &count);
  }
}

RenderSpan* qRndrPendingSpan() {
  return s_span.pool ? &s_span.pool[s_span.free] : &s_noPool;
}

void qRndrSpanInsert(RenderSpan** pieces, int row, int* pieceCount) {
  Process<kInsert>(pieces, row, pieceCount);
}

void qRndrSpanTest(RenderSpan** pieces, int row, int* pieceCount) {
  Process<kTest>(pieces, row, pieceCount);
}

void qRndrSpanInsertOverwrite(RenderSpan** pieces, int row, int* pieceCount) {
  Process<kOverwrite>(pieces, row, pieceCount);
}

void qRndrSpanPassAll(RenderSpan** pieces, int row, int* pieceCount) {
  const int room = *pieceCount;
  *pieceCount = 0;
  RenderSpan* s = qRndrPendingSpan();
  if (room < 1 || row < 0 || s->x1 < s->x0) return;
  pieces[0] = s;
  *pieceCount = 1;
}

int qRndrSpanInFront(const RenderSpan* n, const RenderSpan* o) {
  const RenderPerspective& p = g_qRndrPersp;
  if (o->x0 == o->x1) {
    float dn = n->x0 == n->x1 ? n->depth0 : DepthAt(n, o->x1);
    return dn * p.toleranceUp >= o->depth0;
  }
  if (n->x0 == n->x1) return n->depth0 >= DepthAt(o, n->x1) * p.toleranceDown;
  const float t = p.tolerance;
  const float wn = static_cast<float>(n->x1 - n->x0), wo = static_cast<float>(o->x1 - o->x0);
  const float a = (n->depth0 - n->depth1) * static_cast<float>(o->x0 - n->x0) + (o->depth0 - n->depth0) * wn;
  const float b = (n->depth0 - n->depth1) * static_cast<float>(o->x1 - n->x0) + (o->depth1 - n->depth0) * wn;
  if (a >= -t && b >= -t) return 0;
  if (a >= -t && a <= t && b < -t) return 1;
  if (a < -t && b <= t) return 1;
  const float c = (o->depth0 - o->depth1) * static_cast<float>(n->x0 - o->x0) + (n->depth0 - o->depth0) * wo;
  const float d = (o->depth0 - o->depth1) * static_cast<float>(n->x1 - o->x0) + (n->depth1 - o->depth0) * wo;
  if (c >= -t && d >= -t) return 1;
  if (c >= -t && c <= t && d < -t) return 0;
  if (c < -t && d <= t) return 0;
  const int32_t l = n->x0 > o->x0 ? n->x0 : o->x0;
  const int32_t r = n->x1 < o->x1 ? n->x1 : o->x1;
  return DepthAt(n, l) + DepthAt(n, r) >= DepthAt(o, l) + DepthAt(o, r);
}

void qRndrSpanClip(int row, int* visible) {
  *visible = 0;
  if (row < 0 || row >= s_span.rows) return;
  RenderSpan* s = qRndrPendingSpan();
  if (s->x1 < s->x0) return;
  const RenderSpan* o = s_span.heads[row];
  while (o && o->x1 < s->x0) o = o->next;
  for (;;) {
    if (!o || s->x1 < o->x0 || s->x0 < o->x0 || InFront(s, o)) {
      *visible = 1;
      return;
    }
    if (o->x1 >= s->x1) return;
    s->x0 = o->x1 + 1;
    s->depth0 = s->depth1 - static_cast<float>(s->x1 - s->x0) * s->depthStep;
    o = o->next;
    while (o && o->x1 < s->x0) o = o->next;
  }
}

void qRndrSpanDepthAt(int x, int row, float* depth) {
  *depth = 2.0f * g_qRndrPersp.farInverseDepth;
  if (qVidHardware() || row < 0 || row >= s_span.rows) return;
  for (const RenderSpan* s = s_span.heads[row]; s; s = s->next) {
    if (x < s->x0) return;
    if (x > s->x1) continue;
    if (x == s->x0) *depth = s->depth0;
    else if (x == s->x1) *depth = s->depth1;
    else *depth = DepthAt(s, x);
    return;
  }
}

int qRndrSpanRows() { return s_span.rows; }
const RenderSpan* qRndrSpanRow(int row) {
  return row >= 0 && row < s_span.rows ? s_span.heads[row] : nullptr;
}
int qRndrSpanPoolUsed() { return s_span.free; }
int qRndrSpanPoolCapacity() { return s_span.capacity; }
int qRndrSpanDropped() { return s_span.dropped; }

// The 2-D draw list: appending and removing keep head, tail and count; the
// dirty rule; timed nodes drawn until their lifetime runs out, then expired and
// unlinked; each kind drawn through its rasteriser call.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../qRender2D/target_fixture.h"
#include "qTwoDPrim.h"
#include "qUtil.h"

namespace {

// Links nodes owned by the test bodies into the global q2DDrawList, runs q2DDrawListDraw, and
// checks the links directly and the drawing by call counts or pixels read back. The list holds
// plain pointers, so a node has to stay alive while it is linked and drawn. The counting tests put
// CountPixel in place of pixelRun, because repeated draws of one pixel look the same in the
// buffer.
constexpr uint16_t kInk = 0xFFFF;

int g_pixelCalls = 0;
void CountPixel(int, int, uint32_t) { ++g_pixelCalls; }

class DrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target.Open(64, 48);
    q2DDrawList = {};
    g_pixelCalls = 0;
    // Sets how much lifetime one draw uses up: a node with lifetime 1.0 lasts 1.0 / 0.25 = 4
    // frames.
    g_qUtlClock.gameDelta = 0.25f;
  }
  // The nodes were locals of the test body and are gone by now, so the list is overwritten whole
  // instead of unlinked node by node.
  void TearDown() override { q2DDrawList = {}; }

  static Q2DDrawNode Pixel(uint32_t flags = 0, float lifetime = 0.0f) {
    Q2DDrawNode n{};
    n.kind = Q2D_DRAW_PIXEL;
    n.flags = flags;
    n.lifetime = lifetime;
    n.pixel = {1, 1, kInk};
    return n;
  }
  static std::vector<Q2DDrawNode*> Listed() {
    std::vector<Q2DDrawNode*> v;
    for (Q2DDrawNode* n = q2DDrawList.head; n; n = n->next) v.push_back(n);
    return v;
  }

  r2d::Target target;
};

// Both calls return the new length on success and 0 on refusal.
TEST_F(DrawListTest, AppendAndRemoveKeepTheLinks) {
  Q2DDrawNode a = Pixel(), b = Pixel(), c = Pixel(), stranger = Pixel();
  EXPECT_EQ(q2DDrawListRemove(&a), 0);  // empty list
  EXPECT_EQ(q2DDrawListAppend(&a), 1);
  EXPECT_EQ(q2DDrawListAppend(&b), 2);
  EXPECT_EQ(q2DDrawListAppend(&c), 3);
  EXPECT_EQ(q2DDrawListAppend(&b), 0);  // already listed
  EXPECT_EQ(q2DDrawListAppend(nullptr), 0);
  EXPECT_EQ(q2DDrawListRemove(&stranger), 0);
  EXPECT_EQ(q2DDrawList.count, 3);
  EXPECT_EQ(q2DDrawListRemove(&b), 2);
  EXPECT_EQ(Listed(), (std::vector<Q2DDrawNode*>{&a, &c}));
  EXPECT_EQ(q2DDrawListRemove(&c), 1);
  EXPECT_EQ(q2DDrawList.tail, &a);
  EXPECT_EQ(q2DDrawListAppend(&b), 2);
  EXPECT_EQ(q2DDrawListRemove(&a), 1);
  EXPECT_EQ(q2DDrawList.head, &b);
  EXPECT_EQ(q2DDrawList.tail, &b);
  // Here 0 is the remaining length, not a refusal; the null head and tail below tell the two
  // apart.
  EXPECT_EQ(q2DDrawListRemove(&b), 0);
  EXPECT_EQ(q2DDrawList.head, nullptr);
  EXPECT_EQ(q2DDrawList.tail, nullptr);
}

// Without Q2D_REDRAW_DIRTY a node draws on each frame whatever its page flags say. With it, one
// page flag pays for one draw, so both flags give 2 draws in four frames and none gives 0.
TEST_F(DrawListTest, DirtyRule) {
  struct Case {
    uint32_t flags;
    int draws;  // over four frames
  } cases[] = {
      {0, 4},
      {Q2D_DIRTY_PAGE1 | Q2D_DIRTY_PAGE2, 4},
      {Q2D_REDRAW_DIRTY, 0},
      {Q2D_REDRAW_DIRTY | Q2D_DIRTY_PAGE1, 1},
      {Q2D_REDRAW_DIRTY | Q2D_DIRTY_PAGE2, 1},
      {Q2D_REDRAW_DIRTY | Q2D_DIRTY_PAGE1 | Q2D_DIRTY_PAGE2, 2},
  };
  g_qRndrRoutines.pixelRun = CountPixel;
  for (const Case& c : cases) {
    // The list still points at the previous pass's n, which is out of scope, so it is reset before
    // the next append.
    q2DDrawList = {};
    g_pixelCalls = 0;
    Q2DDrawNode n = Pixel(c.flags);
    q2DDrawListAppend(&n);
    for (int frame = 0; frame < 4; ++frame) q2DDrawListDraw();
    EXPECT_EQ(g_pixelCalls, c.draws) << c.flags;
    EXPECT_EQ(q2DDrawList.count, 1);
  }
}

TEST_F(DrawListTest, TimedNodeExpiresAfterItsLifetime) {
  g_qRndrRoutines.pixelRun = CountPixel;
  Q2DDrawNode before = Pixel(), timed = Pixel(Q2D_TIMED, 1.0f), after = Pixel();
  q2DDrawListAppend(&before);
  q2DDrawListAppend(&timed);
  q2DDrawListAppend(&after);
  for (int frame = 0; frame < 6; ++frame) q2DDrawListDraw();
  // The untimed nodes draw in all six frames. The full 6 for the node after the timed one shows
  // that unlinking a node in mid-walk does not skip its successor.
  EXPECT_EQ(g_pixelCalls, 6 + 4 + 6);
  EXPECT_EQ(timed.kind, Q2D_DRAW_EXPIRED);
  EXPECT_EQ(Listed(), (std::vector<Q2DDrawNode*>{&before, &after}));
  EXPECT_EQ(q2DDrawList.count, 2);
}

TEST_F(DrawListTest, EveryKindDrawsThroughTheRasteriser) {
  std::vector<uint16_t> img(4, 0x1234);
  ImageRecord image{};
  image.width = image.height = 2;
  image.pixelCount = 4;
  image.rowStride = 2;
  image.flags = Q_IMG_16BIT;
  image.pixels = img.data();

  // Sized once up front: growing the vector later would move the nodes the list points at.
  std::vector<Q2DDrawNode> nodes(9);
  for (Q2DDrawNode& n : nodes) n = Q2DDrawNode{};
  nodes[0].kind = Q2D_DRAW_IMAGE;
  nodes[0].image = {10, 10, &image, 0, nullptr};
  nodes[1].kind = Q2D_DRAW_LINE;
  nodes[1].line = {0, 1, 9, 1, kInk};
  nodes[2].kind = Q2D_DRAW_POLYGON;
  const float square[4][3] = {{20, 20, 0}, {24, 20, 0}, {24, 24, 0}, {20, 24, 0}};
  std::memcpy(nodes[2].polygon.vertices, square, sizeof square);
  nodes[2].polygon.count = 4;
  nodes[2].polygon.colour = kInk;
  nodes[3].kind = Q2D_DRAW_PIXEL;
  nodes[3].pixel = {40, 40, kInk};
  nodes[4].kind = Q2D_DRAW_CLIPPED_LINE;
  nodes[4].line = {0, 3, 63, 3, kInk};
  nodes[5].kind = Q2D_DRAW_POLYLINE;
  static const RenderRect clip = {30, 0, 35, 47};
  nodes[5].polyline.points[0][0] = 0;
  nodes[5].polyline.points[0][1] = 5;
  nodes[5].polyline.points[1][0] = 63;
  nodes[5].polyline.points[1][1] = 5;
  nodes[5].polyline.count = 2;
  nodes[5].polyline.colour = kInk;
  nodes[5].polyline.clip = &clip;
  nodes[6].kind = Q2D_DRAW_IMAGE;  // without an image: nothing
  nodes[7].kind = Q2D_DRAW_POLYLINE;  // no points: nothing
  nodes[7].polyline.clip = &clip;
  nodes[8].kind = Q2D_DRAW_EXPIRED;
  for (Q2DDrawNode& n : nodes) q2DDrawListAppend(&n);
  // Spans x 5 to 15 and narrows the clipped line alone: the plain line keeps its 10 pixels, the
  // polyline follows its own rectangle, and the polygon and the pixel at 40, 40 are drawn although
  // they lie outside.
  const float lo[3] = {5, 0, 0}, hi[3] = {15, 47, 1};
  q2DSetClip(lo, hi);
  q2DDrawListDraw();

  EXPECT_EQ(target.At(10, 10), 0x1234);
  EXPECT_EQ(target.At(11, 11), 0x1234);
  int row1 = 0, row3 = 0, row5 = 0;
  for (int x = 0; x < 64; ++x) {
    row1 += target.At(x, 1) == kInk;
    row3 += target.At(x, 3) == kInk;
    row5 += target.At(x, 5) == kInk;
  }
  EXPECT_EQ(row1, 10);
  EXPECT_EQ(row3, 11);  // 5 .. 15
  EXPECT_EQ(target.At(5, 3), kInk);
  EXPECT_EQ(row5, 6);  // 30 .. 35
  EXPECT_EQ(target.At(20, 20), kInk);
  EXPECT_EQ(target.At(24, 24), 0);
  EXPECT_EQ(target.At(40, 40), kInk);
  EXPECT_EQ(target.CountNot(0), 4 + 10 + 11 + 6 + 12 + 1);
}

}  // namespace

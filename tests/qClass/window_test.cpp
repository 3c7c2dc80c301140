// Window nodes: the render target they record, their size, and clear polygons
// that reach the span buffer of the rasteriser.
#include <vector>

#include "qRender.h"
#include "scene_fixture.h"

namespace {
using namespace scene_test;

class SceneWindows : public Scene {
protected:
  // The rasteriser needs its target before the windows are made, because a new window records it.
  // The 640 equals 320 pixels of two bytes each.
  void SetUp() override {
    Scene::SetUp();
    qRndrInit();
    RenderRect rect{0, 0, 320, 200};
    qRndrSetTarget(pixels.data(), &rect, 16, 640);
    qRndrSpanBufferAlloc(200);
  }
  // The reverse order of the set-up. The pixel buffer is a member of the fixture, so it outlives
  // the rasteriser that draws into it.
  void TearDown() override {
    qRndrTerm();
    Scene::TearDown();
  }
  // The cast is unchecked: pass window nodes only, as the class data of another node would be
  // misread.
  static dwWindow* Rec(dwNode* n) { return static_cast<dwWindow*>(n->classData); }
  std::vector<uint16_t> pixels = std::vector<uint16_t>(320 * 200);
};

TEST_F(SceneWindows, NewWindowRecordsTheRenderTarget) {
  testing::internal::CaptureStdout();
  dwNode* win = dwWindowNew();
  std::string out = testing::internal::GetCapturedStdout();
  dwWindow* w = Rec(win);
  EXPECT_EQ(w->buffer, pixels.data());
  EXPECT_EQ(w->bufferWidth, 320);
  EXPECT_EQ(w->bufferHeight, 200);
  EXPECT_EQ(w->bufferBits, 16);
  EXPECT_EQ(w->bufferId, -1);
  // A result of 0 means the line starts with this text. What stands between it and the size is not
  // compared.
  EXPECT_EQ(out.rfind("Window (new ", 0), 0u);
  EXPECT_NE(out.find(" (320 x 200 x 16)\n"), std::string::npos);
  int width = 0, height = 0;
  dwWindowGetResolution(win, &width, &height);
  // A new window is 1 by 1, whatever the size of the render target it recorded.
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 1);
  dwWindowSetResolution(win, 160, 120);
  dwWindowSetOrigin(win, 8, 4);
  int x = 0, y = 0;
  dwWindowGetResolution(win, &width, &height);
  dwWindowGetOrigin(win, &x, &y);
  // Both values are checked as one number, 160 * 1000 + 120, which is unambiguous while the second
  // stays below 1000.
  EXPECT_EQ(width * 1000 + height, 160120);
  EXPECT_EQ(x * 1000 + y, 8004);
  EXPECT_EQ(dwListFindNode(DW_LIST_WINDOW, "Default_node_name"), win);
}

TEST_F(SceneWindows, ClearPolygonBuffersHoldFourPolygonsOfFourVertices) {
  dwNode* win = dwWindowNew();
  const qVec3 p{1, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dwWindowAddClearPolygonVertex(win, &p), 0);
  EXPECT_EQ(dwWindowAddClearPolygonVertex(win, &p), 1);
  EXPECT_TRUE(Traced("Clear polygon vertex buffer is full."));
  // The high bit marks the polygon as in use and the low bits count its vertices. The refused
  // fifth vertex must not raise the count.
  EXPECT_EQ(Rec(win)->clearPolygons[0].countWord, 0x80000004u);
  // The z passed in was 0; the stored vertex gets 100 instead.
  EXPECT_FLOAT_EQ(Rec(win)->clearPolygons[0].vertices[3].z, 100.0f);
  // A successful close returns the index of the polygon, 0 to 3. The last three are closed without
  // vertices and still use up their places.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dwWindowCloseClearPolygon(win), i);
  EXPECT_EQ(dwWindowAddClearPolygonVertex(win, &p), 1);
  EXPECT_TRUE(Traced("Clear polygon buffer is full."));
  // Here 1 means failure, although the loop above also got 1 as an index; the trace message tells
  // the two apart.
  EXPECT_EQ(dwWindowCloseClearPolygon(win), 1);
  EXPECT_TRUE(Traced("ERROR closing window clear polygon."));
}

TEST_F(SceneWindows, ClosingTheFirstPolygonSwitchesTheClearPolygonsOn) {
  dwNode* win = dwWindowNew();
  dwWindowSetClearPolygon(win, 1);
  // The high bit is the switch and the low bits count the closed polygons. Passing 1 sets the
  // switch and 2 clears it.
  EXPECT_EQ(Rec(win)->clearPolygonWord, 0x80000000u);
  dwWindowSetClearPolygon(win, 2);
  EXPECT_EQ(Rec(win)->clearPolygonWord, 0u);
  const qVec3 a{10, 10, 0}, b{20, 10, 0};
  dwWindowAddClearPolygonVertex(win, &a);
  dwWindowAddClearPolygonVertex(win, &b);
  EXPECT_EQ(dwWindowCloseClearPolygon(win), 0);
  // The close sets the switch that was just cleared and counts one polygon.
  EXPECT_EQ(Rec(win)->clearPolygonWord, 0x80000001u);
}

TEST_F(SceneWindows, ClosedPolygonsReachTheSpanBuffer) {
  dwNode* win = dwWindowNew();
  // A new window is only 1 by 1, so it is given the size of the target first.
  dwWindowSetResolution(win, 320, 200);
  const qVec3 corners[] = {{40, 20, 0}, {120, 20, 0}, {120, 60, 0}, {40, 60, 0}};
  for (const qVec3& c : corners) dwWindowAddClearPolygonVertex(win, &c);
  dwWindowCloseClearPolygon(win);
  // A polygon of two vertices is handed over as it is and covers nothing.
  dwWindowAddClearPolygonVertex(win, &corners[0]);
  dwWindowAddClearPolygonVertex(win, &corners[2]);
  dwWindowCloseClearPolygon(win);
  qRndrSpanBufferReset();
  EXPECT_EQ(qRndrSpanRow(10), nullptr);
  EXPECT_EQ(qRndrSpanRow(70), nullptr);
  const RenderSpan* s = qRndrSpanRow(40);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->x0, 40);
  // The right edge at 120 is not covered, so the last pixel is 119.
  EXPECT_EQ(s->x1, 119);
  EXPECT_FLOAT_EQ(s->depth0, 100.0f);
  // A second span here would mean that the polygon of two vertices had covered something.
  EXPECT_EQ(s->next, nullptr);
  // The rasteriser holds both polygons: room for five more, then it is full.
  for (int i = 0; i < 5; ++i) EXPECT_GT(qRndrClearPolygonAdd(2, &corners[0].x), 0);
  // Two polygons from the window and five from the loop make seven; the eighth is turned down with
  // 0.
  EXPECT_EQ(qRndrClearPolygonAdd(2, &corners[0].x), 0);
}

}  // namespace

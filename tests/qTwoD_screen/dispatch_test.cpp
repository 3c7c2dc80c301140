// Mouse dispatch of an input list: which events an element gets, in which
// order, frame by frame.
#include "screen_fixture.h"

using namespace screentest;

namespace {

// Short names keep the frame tables readable; 0 stands for a mouse button that is up.
constexpr int P = Q_IN_PRESSED, H = Q_IN_HELD, R = Q_IN_RELEASED;

// Writes each mouse event into a log by name, so that a test can compare both the events and their
// order. It draws nothing and so needs no image. The log belongs to the test and has to outlive
// the element; several recorders may share one.
struct Recorder : CQ2DElement {
  RenderRect rect{100, 100, 150, 120};
  bool accepts = true;
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  const RenderRect* GetHitRect() override { return &rect; }
  void Draw() override {}
  void OnClick() override { log->push_back("click"); }
  void OnRightClick() override { log->push_back("right"); }
  void OnMouseOver() override { log->push_back("over"); }
  void OnMouseEnter() override { log->push_back("enter"); }
  void OnMouseLeave() override { log->push_back("leave"); }
  void OnMouseDown() override { log->push_back("down"); }
  void OnPressCancel() override { log->push_back("cancel"); }
  void OnMouseDrag(int, int) override { log->push_back("drag"); }
  void OnMouseUp() override { log->push_back("up"); }
  bool AcceptsMouse(CQ2DElementList*, bool) override { return accepts; }
  void AfterMouse(CQ2DElementList*, bool inside) override { log->push_back(inside ? "after-in" : "after-out"); }
};

struct Frame {
  int x, y, left, right;
  std::vector<std::string> events;
};

class DispatchTest : public ScreenTest {
 protected:
  // Plays one sequence on a fresh element and list. The log is emptied before each frame while the
  // element's mouse state carries over, so the expected events of a frame depend on the frames
  // before it.
  void Run(const char* name, const std::vector<Frame>& frames) {
    SCOPED_TRACE(name);
    std::vector<std::string> log;
    Recorder e(&log);
    CQ2DInputList list(1, 1);
    list.Add(&e);
    list.SetActive(1);
    for (size_t i = 0; i < frames.size(); ++i) {
      log.clear();
      SetMouse(frames[i].x, frames[i].y, frames[i].left, frames[i].right);
      list.Update(0.02f);
      std::vector<std::string> want = frames[i].events;
      // The after-event closes each frame, so it is worked out from the pointer's place here and
      // left out of the tables.
      want.push_back(InsideRect(e.rect, frames[i].x, frames[i].y) ? "after-in" : "after-out");
      EXPECT_EQ(log, want) << "frame " << i;
    }
    // Unlinks the element before the list and the element, both locals, are destroyed.
    list.RemoveAll();
  }
  static bool InsideRect(const RenderRect& r, int x, int y) {
    // Both ends count as inside: with a right edge of 150, x = 150 is in and 151 is out.
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
  }
};

TEST_F(DispatchTest, EventSequences) {
  // Entering takes the place of the over event in the first frame, and a press raises a drag in
  // the same frame. On release the click comes before the up.
  Run("click inside", {{120, 110, P, 0, {"enter", "down", "drag"}}, {120, 110, R, 0, {"over", "click", "up"}}});
  // The first press stays armed after the release, so the third frame brings a drag but no second
  // down, while the release after it clicks again.
  Run("second click without a cancel raises no second press",
      {{120, 110, P, 0, {"enter", "down", "drag"}},
       {120, 110, R, 0, {"over", "click", "up"}},
       {120, 110, P, 0, {"over", "drag"}},
       {120, 110, R, 0, {"over", "click", "up"}}});
  // While held, the element keeps getting drags outside its rectangle. The release outside raises
  // nothing; it is the next press outside that cancels the armed one.
  Run("press inside, leave holding, release outside",
      {{120, 110, P, 0, {"enter", "down", "drag"}},
       {300, 300, H, 0, {"drag", "leave"}},
       {300, 300, H, 0, {"drag"}},
       {300, 300, R, 0, {}},
       {300, 300, P, 0, {"cancel"}}});
  Run("the edges of the hit rectangle are inside", {{150, 120, 0, 0, {"enter"}}, {151, 120, 0, 0, {"leave"}}});
  // The cancel comes first, before the over and the right click of the same frame.
  Run("right release cancels an armed press and clicks right",
      {{120, 110, P, 0, {"enter", "down", "drag"}}, {120, 110, 0, R, {"cancel", "over", "right"}}});
}

TEST_F(DispatchTest, ElementThatRefusesTheMouseStillGetsAfterMouse) {
  std::vector<std::string> log;
  Recorder e(&log);
  e.accepts = false;
  CQ2DInputList list(1, 1);
  list.Add(&e);
  list.SetActive(1);
  SetMouse(120, 110, P);
  list.Update(0.0f);
  SetMouse(10, 10, R);
  list.Update(0.0f);
  // The two frames leave just the after-events, one inside and one outside; the press that was
  // refused armed nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"after-in", "after-out"}));
  EXPECT_EQ(e.m_mouseState, 0);
  list.RemoveAll();
}

TEST_F(DispatchTest, InactiveListDoesNothing) {
  std::vector<std::string> log;
  Recorder e(&log);
  CQ2DInputList list(1, 1);
  list.Add(&e);
  SetMouse(120, 110, R);
  // SetActive was not called, so Update returns 0 and even the after-event stays away.
  EXPECT_EQ(list.Update(0.0f), 0);
  EXPECT_TRUE(log.empty());
  list.RemoveAll();
}

// A handler that takes its own element out of the list does not end the walk.
struct SelfRemover : Recorder {
  using Recorder::Recorder;
  // Logs first and then unlinks itself, which clears m_list. The walk therefore cannot rely on
  // this element's links once the handler has run.
  void OnClick() override {
    Recorder::OnClick();
    m_list->Remove(this);
  }
};

TEST_F(DispatchTest, ElementRemovedByItsHandlerLetsTheNextOneBeDispatched) {
  std::vector<std::string> log;
  SelfRemover first(&log);
  Recorder second(&log);
  CQ2DInputList list(1, 1);
  list.Add(&first);
  list.Add(&second);
  list.SetActive(1);
  SetMouse(120, 110, R);
  list.Update(0.0f);
  // The removed element still gets its after-event, then the second one its full set, as both
  // cover the same point. The release clicks without an earlier press, and so no up follows.
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "click", "after-in", "enter", "click", "after-in"}));
  EXPECT_EQ(first.m_list, nullptr);
  list.RemoveAll();
}

TEST_F(DispatchTest, PointerIsErasedBeforeTheElementsAndDrawnAfterThemAtTheMouse) {
  // A colour that none of the pictures has, so each pixel read later tells who drew it last.
  FillBack(0x0202);
  CQ2DBitmap square;  // drawn on every update
  square.SetImage("square");
  square.SetPosition(200, 200);
  CQ2DCursor pointer("ptr", 1);
  CQ2DInputList list(1, 1);
  list.Add(&square);
  list.SetCursor(&pointer);
  list.SetActive(1);
  // The square covers 200 to 231 across and 200 to 215 down. The 8 pixel pointer at (204, 204)
  // lies on it but leaves its corner (200, 200) free.
  SetMouse(204, 204, 0);
  list.Update(0.0f);
  EXPECT_EQ(pointer.m_x, 204);
  EXPECT_EQ(BackPixel(204, 204), PictureColour("ptr"));  // over the square
  EXPECT_EQ(BackPixel(200, 200), PictureColour("square"));
  SetMouse(400, 10, 0);
  list.Update(0.0f);
  EXPECT_EQ(BackPixel(204, 204), PictureColour("square"));  // the square again, not the pointer
  EXPECT_EQ(BackPixel(400, 10), PictureColour("ptr"));
  // An update without a move erases the pointer and must draw it again, or it would vanish while
  // the mouse rests.
  list.Update(0.0f);
  EXPECT_EQ(BackPixel(400, 10), PictureColour("ptr"));
  SetMouse(600, 400, 0);
  list.Update(0.0f);
  EXPECT_EQ(BackPixel(400, 10), 0x0202);  // what lay under the pointer
  // Away and back, over a picture that changed meanwhile (another page, a
  // cleared screen): the pointer does not put the old picture back.
  list.SetActive(0);
  FillBack(0x0404);
  list.SetActive(1);
  SetMouse(10, 300, 0);
  list.Update(0.0f);
  EXPECT_EQ(BackPixel(600, 400), 0x0404) << "the picture from before the list came back";
  list.RemoveAll();
}

}  // namespace

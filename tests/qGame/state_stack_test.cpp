// The application's state stack: requests performed one per pass, in order,
// with the enter/exit/pause/resume protocol between states.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plat_window.h"
#include "qError.h"
#include "qGame.h"

namespace {

// A fake application and fake states write down every call they get, and the tests compare that
// log with the expected order. Requests only join a queue; each pass of an active application
// performs one of them, and a pass with none waiting updates the top state. The log and the traces
// are globals shared by all states, so the fixture clears them before each test, and a test
// empties the log with Take to drop the calls of its preparation.
std::vector<std::string> g_log;
std::vector<std::string> g_traces;

void TraceHook(int, const char*, int, const char* text) { g_traces.emplace_back(text); }

// Logs each call under the state's name, with the code handed to Pause or Resume appended, as in
// "A.Pause7". An accept of 0 makes Enter refuse the state, and a nonzero updateResult makes Update
// ask the application to quit.
class RecState : public CQGameState {
public:
  explicit RecState(const char* name, int accept = 1, int updateResult = 0)
      : CQGameState(name), m_accept(accept), m_update(updateResult) {}
  void OnRequested() override { g_log.push_back(std::string(Name()) + ".OnRequested"); }
  int Enter() override {
    g_log.push_back(std::string(Name()) + ".Enter");
    return m_accept;
  }
  int Update() override {
    g_log.push_back(std::string(Name()) + ".Update");
    return m_update;
  }
  void OnLeaveRequested() override { g_log.push_back(std::string(Name()) + ".OnLeaveRequested"); }
  void Exit() override { g_log.push_back(std::string(Name()) + ".Exit"); }
  void Pause(int p) override { g_log.push_back(std::string(Name()) + ".Pause" + std::to_string(p)); }
  void Resume(int p) override { g_log.push_back(std::string(Name()) + ".Resume" + std::to_string(p)); }

  int m_accept;
  int m_update;
};

// Runs without a window and records what the application reports back: how often it exited, and
// the argument of each idle call.
class TestApp : public CQGameApp {
public:
  CWnd* CreateMainWindow() override { return nullptr; }
  int ExitInstance() override {
    ++exits;
    return 0;
  }
  void OnIdle(int first) override { idles.push_back(first); }
  int exits = 0;
  std::vector<int> idles;
};

class StateStack : public ::testing::Test {
protected:
  void SetUp() override {
    g_log.clear();
    g_traces.clear();
    // Messages still waiting from an earlier test could otherwise be handled in this one's first
    // pass.
    platMsgFlushAll();
    qTraceSetHook(TraceHook);
    // Without this the requests would stay queued, as RequestsWaitWhileInactive shows.
    app.Activate();
  }
  void TearDown() override { qTraceSetHook(nullptr); }

  // A failed assertion here returns from Pass only; the test that called it runs on.
  void Pass() { ASSERT_TRUE(app.RunOnePass()); }
  std::vector<std::string> Take() {
    auto out = g_log;
    g_log.clear();
    return out;
  }

  TestApp app;
  RecState a{"A"}, b{"B"}, c{"C"};
};

using Log = std::vector<std::string>;

TEST_F(StateStack, TwoRequestsRunInTwoPassesWithoutUpdate) {
  app.RequestSwitch(&a, 0);
  app.RequestPush(&b, 7);
  Take();
  Pass();
  // The pass that enters A does not update it as well.
  EXPECT_EQ(Take(), (Log{"A.Enter"}));
  Pass();
  EXPECT_EQ(Take(), (Log{"A.Pause7", "B.Enter"}));
  Pass();
  EXPECT_EQ(Take(), (Log{"B.Update"}));
  EXPECT_EQ(app.TopIndex(), 1);
}

TEST_F(StateStack, RequestMakersNotifyAndReturnCurrentTop) {
  EXPECT_EQ(app.RequestSwitch(&a, 0), nullptr);
  EXPECT_EQ(Take(), (Log{"A.OnRequested"}));
  Pass();
  Take();
  // A push returns the present top, not the pushed state, and does not tell that top to leave.
  EXPECT_EQ(app.RequestPush(&b, 0), &a);
  EXPECT_EQ(Take(), (Log{"B.OnRequested"}));
  EXPECT_EQ(app.RequestPop(0), &a);  // the queued push has not happened yet
  EXPECT_EQ(Take(), (Log{"A.OnLeaveRequested"}));
  EXPECT_EQ(app.RequestSwitch(&c, 0), &a);
  // A switch notifies both sides, the leaving state first.
  EXPECT_EQ(Take(), (Log{"A.OnLeaveRequested", "C.OnRequested"}));
}

TEST_F(StateStack, SwitchOnEmptyStackEntersAtIndexZero) {
  app.RequestSwitch(&a, 0);
  Pass();
  EXPECT_EQ(app.TopIndex(), 0);
  EXPECT_EQ(app.TopState(), &a);
}

TEST_F(StateStack, RefusedSwitchReentersOldTop) {
  RecState refuser("R", 0);
  app.RequestSwitch(&a, 0);
  Pass();
  app.RequestSwitch(&refuser, 0);
  Take();
  Pass();
  // A has already exited when R refuses, so it is entered afresh rather than resumed.
  EXPECT_EQ(Take(), (Log{"A.Exit", "R.Enter", "A.Enter"}));
  EXPECT_EQ(app.TopState(), &a);
}

TEST_F(StateStack, RefusedPushLeavesOldTopPaused) {
  RecState refuser("R", 0);
  app.RequestSwitch(&a, 0);
  Pass();
  app.RequestPush(&refuser, 3);
  Take();
  Pass();
  Pass();
  // No A.Resume appears: after a refused push the old top gets its updates again without being
  // resumed.
  EXPECT_EQ(Take(), (Log{"A.Pause3", "R.Enter", "A.Update"}));
  EXPECT_EQ(app.TopIndex(), 0);
}

TEST_F(StateStack, PopResumesTheStateBelow) {
  app.RequestSwitch(&a, 0);
  app.RequestPush(&b, 0);
  app.RequestPop(5);
  Pass();
  Pass();
  Take();
  Pass();
  // The code given to the pop, 5, reaches the state below through Resume.
  EXPECT_EQ(Take(), (Log{"B.Exit", "A.Resume5"}));
  EXPECT_EQ(app.TopState(), &a);
}

TEST_F(StateStack, PoppingTheLastStateReportsUnderflowAndResumesNothing) {
  app.RequestSwitch(&a, 0);
  app.RequestPop(1);
  Pass();
  Take();
  Pass();
  EXPECT_EQ(Take(), (Log{"A.Exit"}));
  // The index stays at 0 with an empty slot, unlike the -1 of a stack that never held a state.
  EXPECT_EQ(app.TopIndex(), 0);
  EXPECT_EQ(app.TopState(), nullptr);
  EXPECT_EQ(g_traces, (std::vector<std::string>{"Stack Depth Underflow"}));
  Pass();  // an empty stack updates nothing
  EXPECT_TRUE(Take().empty());
}

TEST_F(StateStack, SeventeenthPushReplacesSlotFifteen) {
  // The application is handed raw pointers, so each state lives on the heap, where the growing
  // vector does not move it.
  std::vector<std::unique_ptr<RecState>> states;
  for (int i = 0; i < 17; ++i) {
    states.push_back(std::make_unique<RecState>(("S" + std::to_string(i)).c_str()));
    if (i == 0) app.RequestSwitch(states.back().get(), 0);
    else app.RequestPush(states.back().get(), 0);
  }
  for (int i = 0; i < 17; ++i) Pass();
  // S0 to S15 fill slots 0 to 15. S16 finds no slot left and takes the place of S15, while S14
  // stays beneath it.
  EXPECT_EQ(app.TopIndex(), 15);
  EXPECT_EQ(app.TopState(), states[16].get());
  EXPECT_EQ(app.StateAt(14), states[14].get());
  EXPECT_EQ(g_traces, (std::vector<std::string>{"Stack Depth Overflow"}));
}

TEST_F(StateStack, PopToQueuesOnePopPerStateAbove) {
  app.RequestSwitch(&a, 0);
  app.RequestPush(&b, 0);
  app.RequestPush(&c, 0);
  for (int i = 0; i < 3; ++i) Pass();

  EXPECT_EQ(app.PopTo(&c, 0), nullptr);  // already the top
  RecState absent("X");
  EXPECT_EQ(app.PopTo(&absent, 0), nullptr);
  EXPECT_EQ(app.PendingRequests(), 0u);

  EXPECT_EQ(app.PopTo(&b, 2), &b);
  EXPECT_EQ(app.PendingRequests(), 1u);
  EXPECT_EQ(app.PopTo(nullptr, 0), &a);
  // The pop queued for b has not run, so c is still the top at index 2. Reaches for a at index 0
  // therefore add two pops to the one waiting, 1 + 2 = 3.
  EXPECT_EQ(app.PendingRequests(), 3u);
}

TEST_F(StateStack, RequestsWaitWhileInactive) {
  app.Deactivate();
  app.RequestSwitch(&a, 0);
  Pass();
  Pass();
  EXPECT_EQ(app.TopState(), nullptr);
  EXPECT_EQ(app.PendingRequests(), 1u);
  // The idle argument is 1 for the first inactive pass and 0 for the next.
  EXPECT_EQ(app.idles, (std::vector<int>{1, 0}));
  app.Activate();
  Pass();
  EXPECT_EQ(app.TopState(), &a);
}

TEST_F(StateStack, NonzeroUpdateQuitsAndExitsOnce) {
  RecState quitter("Q", 1, 1);
  app.RequestSwitch(&quitter, 0);
  Pass();
  Pass();  // Update returns nonzero: deactivate and post quit
  EXPECT_FALSE(app.IsActive());
  // Called directly because Pass asserts that the application goes on, and here it must stop.
  EXPECT_FALSE(app.RunOnePass());
  EXPECT_EQ(app.exits, 1);
}

TEST_F(StateStack, RequestWithoutStateIsDropped) {
  app.RequestSwitch(nullptr, 0);
  app.RequestPush(nullptr, 0);
  Pass();
  Pass();
  EXPECT_EQ(app.PendingRequests(), 0u);
  // -1 is the index before any state has been entered, so neither null request touched the stack.
  EXPECT_EQ(app.TopIndex(), -1);
}

TEST(FatalException, FileCauseTexts) {
  struct Case {
    int cause;
    const char* text;
  } cases[] = {{0, ""}, {1, ""}, {2, "The file could not be located"}, {13, "The disk is full."},
               {14, "The end of file was reached."}, {15, "Unknown error"}, {99, "Unknown error"}};
  // Causes 0 and 1 both give an empty text, and 99, beyond the listed causes, gets the same text
  // as 15.
  for (const Case& c : cases) EXPECT_STREQ(qGameFileExceptionText(c.cause), c.text) << c.cause;
}

}  // namespace

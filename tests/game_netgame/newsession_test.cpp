// The new-session screen with the run folder's NEW_SESSION section on a
// headless 640 x 480 display: its controls, the defaults of each visit, the
// settings CREATE builds, and CREATE hosting the session and starting the game.
#include "Vexlan2App.h"
#include "fe_newsession.h"
#include "mission.h"
#include "netgame_fixture.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qImage.h"
#include "qVideo.h"

namespace nettest {
namespace {

// Puts the new-session dialog on a real window, with video and fonts open on the headless display.
// Some tests call ApplyDefaults and BuildRecord on a dialog of their own; others push the screen
// through the app's request queue, where one dialog is kept from visit to visit. A control holds
// an index, which is turned into the value sent, as index 3 of the maximum becomes 5 players. The
// defaults flag and the kept dialog outlive a single test, so the fixture sets the one and drops
// the other.
class NewSessionTest : public NetGameTest {
 protected:
  // The display is reset before video opens on it, and the qbd path is added before fonts.qrd is
  // looked up. If qVidOpen fails, the assertion leaves SetUp at once: the test body is skipped,
  // but TearDown still runs.
  void SetUp() override {
    NetGameTest::SetUp();
    platDisplayTestResetDevices();
    platDisplaySetGreenBits(6);
    qVidReset();
    m_window = platWindowCreate("NewSessionTest", "new session test", 640, 480, nullptr, nullptr);
    ASSERT_EQ(qVidOpen(m_window, 0, 0, QVID_640x480x16), QVID_OK);
    qUtlPathAdd(nullptr, "qbd");
    qImgInit("fonts.qrd", 1);
    SetSessionDefaultsFlag(1);
  }

  void TearDown() override {
    // The kept dialog holds images, so it is dropped while the image and video layers are still
    // open.
    nettest::ForgetNewSessionScreen();
    qImgTerm();
    qVidClose();
    platWindowDestroy(m_window);
    platDisplayTestResetDevices();
    NetGameTest::TearDown();
  }

  // Flattens a record for comparison: element 0 is the lead, and element n is values[n - 1].
  static std::vector<int32_t> Record(const CNewSessionDialog::Record& r) {
    std::vector<int32_t> out{r.lead};
    out.insert(out.end(), r.values, r.values + NetSessionSettings::VALUE_COUNT);
    return out;
  }

  PlatWindow* m_window = nullptr;
};

TEST_F(NewSessionTest, TheSectionBindsEveryControlWithItsValues) {
  CNewSessionDialog d;
  struct Case {
    const char* key;
    CQ2DCycleButton* cycle;
    int values;
  } cases[] = {
      {"LOCATION", &d.m_location, 3},   {"MAXPLAYERS", &d.m_maxPlayers, 7}, {"TIMELIMIT", &d.m_timeLimit, 3},
      {"ORDNANCE", &d.m_ordnance, 3},   {"SPEED", &d.m_speed, 2},           {"FUEL", &d.m_fuel, 2},
      {"ARMOR", &d.m_armor, 3},         {"CEILING", &d.m_ceiling, 2},       {"RADARRANGE", &d.m_radarRange, 2},
      {"VISIBILITY", &d.m_visibility, 3}, {"WEATHER", &d.m_weather, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cycle->m_screen, &d) << c.key;
    EXPECT_EQ(c.cycle->GetCount(), c.values) << c.key;
    EXPECT_NE(c.cycle->GetImage(), nullptr) << c.key;
  }
  for (CQ2DButton* b : {static_cast<CQ2DButton*>(&d.m_sessionName), static_cast<CQ2DButton*>(&d.m_back),
                        static_cast<CQ2DButton*>(&d.m_create)}) {
    EXPECT_EQ(b->m_screen, &d);
    EXPECT_NE(b->GetImage(), nullptr);
  }
  EXPECT_NE(d.m_bgImages[0].GetImage(), nullptr) << "the page behind the controls";
  // The texts run from "2" to "8", so a maximum of n players stands at index n - 2. The index 3
  // expected below is therefore 5 players, before any defaults are applied.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(std::string(d.m_maxPlayers.m_texts[i]->GetText()), std::to_string(i + 2));
  EXPECT_EQ(d.m_maxPlayers.GetIndex(), 3);
}

TEST_F(NewSessionTest, CreateBuildsTheSettingsFromTheChoices) {
  CNewSessionDialog d;
  d.ApplyDefaults(1, 0, 4);
  // After the lead come location, maximum, time limit, armour, ceiling, fuel, ordnance, radar,
  // speed, visibility and weather. The maximum is sent as 4 for its default index 2, the time
  // limit as 10 for index 1.
  const std::vector<int32_t> defaults = {1, 1, 4, 10, 1, 1, 0, 1, 0, 0, 2, 0};
  EXPECT_EQ(Record(d.BuildRecord()), defaults);

  struct Case {
    CQ2DCycleButton* control;
    int choice;
    int value;  // its place in the record
    int32_t sent;
  } cases[] = {
      {&d.m_timeLimit, 0, 3, 5},  {&d.m_timeLimit, 1, 3, 10},  {&d.m_timeLimit, 2, 3, -1},
      {&d.m_maxPlayers, 3, 2, 5}, {&d.m_maxPlayers, 6, 2, 8},  {&d.m_location, 2, 1, 3},
      {&d.m_armor, 2, 4, 2},      {&d.m_ceiling, 0, 5, 0},     {&d.m_fuel, 1, 6, 1},
      {&d.m_ordnance, 0, 7, 0},   {&d.m_radarRange, 1, 8, 1},  {&d.m_speed, 1, 9, 1},
      {&d.m_visibility, 0, 10, 0}, {&d.m_weather, 1, 11, 1},
  };
  for (const Case& c : cases) {
    // Each case starts again from the defaults, so exactly one element may differ: time limit
    // choice 2, for example, changes only element 3, from 10 to -1.
    d.ApplyDefaults(1, 0, 4);
    c.control->SetIndex(c.choice);
    std::vector<int32_t> expected = defaults;
    expected[static_cast<size_t>(c.value)] = c.sent;
    EXPECT_EQ(Record(d.BuildRecord()), expected) << "choice " << c.choice << " of value " << c.value;
  }
}

TEST_F(NewSessionTest, DefaultsFollowTheFlagAndTheLobbyLaunch) {
  CNewSessionDialog d;
  struct Case {
    int defaultsFlag, lobbyLaunched;
    std::string name;
    int maxIndex, maxEnabled;
  } cases[] = {
      {1, 0, "Session 7", 2, 1},
      {0, 0, "", 2, 0},  // no session: its maximum below 2
      {1, 1, "", 2, 0},
  };
  for (const Case& c : cases) {
    // Both controls are moved off their defaults first, so the indices checked below can only come
    // from ApplyDefaults.
    d.m_maxPlayers.SetIndex(5);
    d.m_visibility.SetIndex(0);
    d.ApplyDefaults(c.defaultsFlag, c.lobbyLaunched, 7);
    EXPECT_EQ(std::string(d.m_sessionName.GetText()), c.name) << c.defaultsFlag << c.lobbyLaunched;
    EXPECT_EQ(d.m_maxPlayers.GetIndex(), c.maxIndex) << c.defaultsFlag << c.lobbyLaunched;
    EXPECT_EQ(d.m_maxPlayers.m_enabled, c.maxEnabled) << c.defaultsFlag << c.lobbyLaunched;
    EXPECT_EQ(d.m_visibility.GetIndex(), 2);
  }
}

// The defaults of an existing session: its name, and its own maximum shown
// and fixed.
TEST_F(NewSessionTest, AnExistingSessionShowsItsOwnNameAndMaximum) {
  Connect(nullptr);
  const int32_t values[NetSessionSettings::VALUE_COUNT] = {1, 6, 10, 1, 1, 0, 1, 0, 0, 2, 0};
  NetGameSetSessionSettings(values, "Running");
  NetGameSetJoinInfo("Viper", "Gold", 0, -1);
  ASSERT_TRUE(NetGameHost());
  CNewSessionDialog d;
  // With the flag at 0 the values come from the hosted session: its maximum of 6 stands at index 6
  // - 2 = 4. The session number 1 passed here does not reach the name.
  d.ApplyDefaults(0, 0, 1);
  EXPECT_EQ(std::string(d.m_sessionName.GetText()), "Running");
  EXPECT_EQ(d.m_maxPlayers.GetIndex(), 4);
  EXPECT_EQ(d.m_maxPlayers.m_enabled, 0);
}

TEST_F(NewSessionTest, EveryVisitStartsFromTheDefaultsOnTheKeptDialog) {
  Vexlan2App app;
  CQNewSessionSubState& screen = NewSessionSubState();
  PushNewSessionScreen(3, 1, "");
  // A push or pop only takes effect when the request is performed, so the state is checked after
  // this call.
  ASSERT_TRUE(app.PerformNextRequest());
  ASSERT_EQ(app.TopState(), &screen);
  CNewSessionDialog* dialog = screen.m_dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->m_sessionName.HasFocus(), 1);
  EXPECT_EQ(screen.Update(), 0);
  EXPECT_EQ(dialog->m_active, 1);
  // These two changes must not survive the next visit, although the dialog object does.
  dialog->m_weather.SetIndex(1);
  dialog->m_sessionName.SetText("Mine");

  app.RequestPop(0);
  ASSERT_TRUE(app.PerformNextRequest());
  // The pop switches the dialog off and takes its focus but does not delete it, which is why the
  // pointer may still be read.
  EXPECT_EQ(dialog->m_active, 0);
  EXPECT_EQ(dialog->m_sessionName.HasFocus(), 0);
  PushNewSessionScreen(3, 1, "");
  ASSERT_TRUE(app.PerformNextRequest());
  EXPECT_EQ(screen.m_dialog, dialog);
  EXPECT_EQ(dialog->m_weather.GetIndex(), 0);
  EXPECT_EQ(std::string(dialog->m_sessionName.GetText()), "Session 3");
  app.RequestPop(0);
  ASSERT_TRUE(app.PerformNextRequest());
}

TEST_F(NewSessionTest, CreateHostsTheSessionAndStartsTheGame) {
  Vexlan2App app;
  Plain lobby;
  app.RequestPush(&lobby, 0);
  ASSERT_TRUE(app.PerformNextRequest());
  Connect(nullptr);
  NetGameSetJoinInfo("Viper", "Gold", 0, -1);
  PushNewSessionScreen(2, 1, "");
  ASSERT_TRUE(app.PerformNextRequest());
  CNewSessionDialog* d = NewSessionSubState().m_dialog;
  ASSERT_NE(d, nullptr);
  // Indices 1, 3 and 2 are sent as location 2, maximum 5 and time limit -1; the other eight values
  // stay at their defaults.
  d->m_location.SetIndex(1);
  d->m_maxPlayers.SetIndex(3);
  d->m_timeLimit.SetIndex(2);

  // The click hosts the session within the call, so the settings and the session can be checked
  // before another request is performed.
  d->m_create.OnClick();
  const std::vector<int32_t> sent = {2, 5, -1, 1, 1, 0, 1, 0, 0, 2, 0};
  EXPECT_EQ(Values(NetGameSettings().values), sent);
  EXPECT_EQ(NetGameSettings().sessionName, "Session 2");
  ASSERT_NE(qNetGetSessionName(-1), nullptr);
  EXPECT_STREQ(qNetGetSessionName(-1), "Session 2");
  EXPECT_EQ(qNetGetMaxPlayers(-1), 5);
  EXPECT_EQ(qNetIsHost(), 1);
  EXPECT_EQ(CfgGetNetwork(), 1);
  EXPECT_EQ(SetSessionDefaultsFlag(1), 0);
  EXPECT_EQ(Mission().GetMissionNumber(), 289);
  // The flight of the network map starts.
  testing::internal::CaptureStdout();
  Settle(app);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("mission 289 loaded"), std::string::npos) << out;
  // Index 0 with the core on top means that the lobby and the new-session screen have both left
  // the stack.
  EXPECT_EQ(app.TopIndex(), 0);
  EXPECT_EQ(app.TopState(), &app.m_core);
}

}  // namespace
}  // namespace nettest

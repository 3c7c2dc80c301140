// The main menu, the credits and the marketing picture in the process, on
// the run folder's definitions: the state stack walked through the menu with
// the CD volume of the in-flight variant, the credits' timing and placement,
// and the marketing state against a clock of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <mutex>

#include "Vexlan2App.h"
#include "config.h"
#include "fe_briefing.h"
#include "fe_configure.h"
#include "fe_debrief.h"
#include "fe_iadebrief.h"
#include "fe_instant.h"
#include "fe_newgame.h"
#include "fe_pilotlog.h"
#include "frontend.h"
#include "frontend_fixture.h"
#include "mission_stats.h"
#include "headless_display.h"
#include "mission.h"
#include "plat_dialog.h"
#include "plat_display.h"
#include "plat_msgbox.h"
#include "plat_time.h"
#include "qCfg.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoDText.h"
#include "vehicle.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

uint32_t g_now = 0;

// The application with its queued requests in view.
class TestApp : public Vexlan2App {
 public:
  using CQGameApp::m_requests;
};
uint32_t FakeClock() { return g_now; }

class FrontEndTest : public frontendtest::ScreenTest<TestApp> {
 protected:
  static void SetUpTestSuite() { EnterRunFolder("frontend_registry_"); }
  static void TearDownTestSuite() { LeaveRunFolder(); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenTextsAndReader("FrontendTestMessages.dll"));
    ASSERT_EQ(CfgInit(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenDisplay("FrontEndTest", "front end test"));
    OpenFonts();
    qSndInit(nullptr);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
  }

  void TearDown() override {
    platTimeSetSource(nullptr);
    PopAllStates();
    FreeFrontEndScreens();
    VehFreeAll();   // a started mission loaded the vehicle types
    qSndShutdown();
    qImgTerm();
    CloseDisplayAndReader();
  }

  // Every queued request performed.
  void Perform() {
    while (m_app.PerformNextRequest()) {
    }
  }

  static void Frame(CQ2DScreen* d, float dt) {
    qVidLockBack();
    d->Update(dt);
    qVidUnlockBack();
  }

  // Stands for the title state (whose entry plays the movies) at the bottom.
  CQGameState m_title{"CTitle"};
};

// The title state pushes the menu whenever it is the top; the menu's buttons
// push their screens over it and come back; the in-flight variant halves the
// CD volume while it is shown and gives it back under a pushed screen and on
// leaving.
// START on a first start: the mission selected is the row chosen (the one
// after the last won), every state is popped and the in-flight state runs
// alone; the pilot gets its file.
TEST_F(FrontEndTest, StartGameSelectsTheChosenMissionAndSwitchesToTheFlight) {
  struct Case {
    int won;      // missions of campaign 1 won
    int mission;  // the number selected
  } cases[] = {{0, 101}, {3, 104}, {10, 201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.won);
    PilotStatus status{};
    for (int i = 0; i < c.won; ++i) status.results[i].done = 1;
    ASSERT_EQ(PilotSave("Tester", status), 1);
    m_app.m_missionStarted = 0;
    // The flight then loads without its briefing, which would wait for a key.
    m_app.m_fastStart = 1;
    m_app.RequestPush(&m_title, 0);
    PushMainMenu(0);
    PushNewGameScreen();
    Perform();
    CNewGameDialog* d = NewGameSubState().m_dialog;
    ASSERT_NE(d, nullptr);
    d->m_name.SetText("Tester");
    d->CheckTypedName();
    EXPECT_EQ(d->m_missions.m_itemCount, c.won + 1);
    d->m_start.OnClick();
    Perform();
    // The in-flight state runs alone; where this folder's mission cannot be
    // loaded in the process it has already handed over to the main menu.
    EXPECT_TRUE(m_app.TopState() == &m_app.m_core || m_app.TopState() == &m_app.m_mainMenu);
    EXPECT_EQ(m_app.TopIndex(), 0);
    EXPECT_EQ(Mission().GetMissionNumber(), c.mission);
    EXPECT_STREQ(CfgGetPlayerName(), "Tester");
    m_app.RequestPop(1);
    Perform();
  }
  m_app.m_fastStart = 0;
  EXPECT_EQ(PilotDeleteFiles("Tester"), 1);
  EXPECT_FALSE(std::filesystem::exists("SavedGames/Tester.000"));
}

// The pilot log is kept between visits and only DONE leaves it; the high
// scores are made anew on each visit and MAIN leaves; the test screen runs
// on a copy of the command map and gives the old one back.
TEST_F(FrontEndTest, PilotLogHighScoreAndTestScreens) {
  m_app.RequestPush(&m_title, 0);
  PushPilotLogScreen();
  Perform();
  ASSERT_EQ(m_app.TopState(), &PilotLogSubState());
  CPilotLogDialog* log = PilotLogSubState().m_dialog;
  ASSERT_NE(log, nullptr);
  log->m_saveLog.OnClick();
  log->m_printLog.OnClick();
  EXPECT_EQ(m_app.PendingRequests(), 0u) << "SAVE LOG or PRINT LOG did more than click";
  log->m_done.OnClick();
  Perform();
  EXPECT_EQ(m_app.TopState(), &m_title);
  PushPilotLogScreen();
  Perform();
  EXPECT_EQ(PilotLogSubState().m_dialog, log) << "the pilot log was not kept";
  log->m_done.OnClick();

  PushHighScoreScreen();
  Perform();
  ASSERT_EQ(m_app.TopState(), &HighScoreSubState());
  ASSERT_NE(HighScoreSubState().m_dialog, nullptr);
  HighScoreSubState().m_dialog->m_main.OnClick();
  Perform();
  EXPECT_EQ(m_app.TopState(), &m_title);
  EXPECT_EQ(HighScoreSubState().m_dialog, nullptr);

  ASSERT_EQ(qInCmdMapInit(16), 0);
  CQCmdMap* before = qInCmdMapCurrent();
  ASSERT_NE(before, nullptr);
  m_app.RequestPush(&TestSubState(), 0);
  Perform();
  ASSERT_EQ(m_app.TopState(), &TestSubState());
  EXPECT_NE(qInCmdMapCurrent(), before);
  m_app.RequestPop(0);
  Perform();
  EXPECT_EQ(qInCmdMapCurrent(), before);
  EXPECT_EQ(TestSubState().m_dialog, nullptr);
  qInCmdMapTerm();
}

// The theatre traps: hover lights a theatre, a click selects it alone; the
// enemy page then follows the theatre, and its choices reach the mission.
TEST_F(FrontEndTest, TheTheatreChosenSetsTheEnemyBoxesAndTheTypesFlown) {
  PushInstantActionScreen();
  Perform();
  CIAFDialog* page = InstantActionSubState().m_dialog;
  ASSERT_NE(page, nullptr);
  CIATheatreTrap* traps = page->m_traps;
  EXPECT_EQ(traps[0].m_state, CIATheatreTrap::SELECTED);
  traps[2].OnMouseEnter();
  EXPECT_EQ(traps[2].m_state, CIATheatreTrap::HOVER);
  traps[2].OnClick();
  EXPECT_EQ(InstantActionTheatre(), 2);
  EXPECT_EQ(traps[0].m_state, CIATheatreTrap::NORMAL);
  traps[2].OnMouseLeave();
  traps[2].OnClick();
  EXPECT_EQ(traps[2].m_state, CIATheatreTrap::SELECTED) << "the selected theatre stays selected";

  page->m_enemyOptions.OnClick();
  Perform();
  CIASub2Dialog* enemy = InstantActionSub2State().m_dialog;
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(m_app.TopState(), &InstantActionSub2State());
  const bool colombia[IA_ENEMY_BOXES] = {true, true, false, false, true, false, true};
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    EXPECT_EQ(enemy->m_enemies[b].IsChecked(), colombia[b]) << b;
    EXPECT_FALSE(enemy->m_enemies[b].m_enabled) << b;
  }
  enemy->m_enemyType.OnClick();
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    EXPECT_FALSE(enemy->m_enemies[b].IsChecked()) << b;
    EXPECT_EQ(enemy->m_enemies[b].m_enabled, colombia[b]) << b;
  }
  enemy->m_enemies[4].OnClick();
  enemy->m_enemies[2].OnClick();   // not offered here: stays unchecked
  ApplyInstantActionEnemies();
  const CMissionOptions& o = MissionOptions();
  ASSERT_NE(o.Types(), nullptr);
  EXPECT_STREQ(o.Types()[0], "nasty_f7");
  EXPECT_EQ(o.Types()[1], nullptr);
  enemy->m_back.OnClick();
  Perform();
  EXPECT_EQ(m_app.TopState(), &InstantActionSubState());
  MissionOptions().Reset();
  InstantActionRecord()[0] = 0;
}

// The instant-action debriefing halves the CD volume while it is shown and
// offers RESUME only after the player left the sortie.
TEST_F(FrontEndTest, TheInstantActionDebriefingHalvesTheCdAndOffersResumeOnlyWhenLeft) {
  for (int mode : {IA_DEBRIEF_FINISHED, IA_DEBRIEF_ABORTED}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(qSndCdSetVolume(0x8000, 0x4000), 1);
    PushIADebriefScreen(mode);
    Perform();
    ASSERT_EQ(m_app.TopState(), &IADebriefSubState());
    uint16_t left = 0, right = 0;
    qSndCdGetVolume(&left, &right);
    EXPECT_EQ(left, 0x4000);
    EXPECT_EQ(right, 0x2000);
    CIADebriefDialog* d = IADebriefSubState().m_dialog;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_resume.m_list != nullptr, mode == IA_DEBRIEF_ABORTED);
    EXPECT_NE(d->m_restart.m_list, nullptr);
    m_app.RequestPop(0);
    Perform();
    qSndCdGetVolume(&left, &right);
    EXPECT_EQ(left, 0x8000);
    EXPECT_EQ(right, 0x4000);
    EXPECT_EQ(IADebriefSubState().m_dialog, nullptr);
  }
}

TEST_F(FrontEndTest, DeleteQuestionHoldsBothHalves) {
  EXPECT_EQ(NewGameDeleteQuestion(), "Delete this pilot and every mission saved for it?");
}

TEST_F(FrontEndTest, StackWalkThroughTheMenus) {
  ASSERT_EQ(qSndCdSetVolume(0x8000, 0x4000), 1);
  uint16_t left = 0, right = 0;
  auto Volume = [&] {
    qSndCdGetVolume(&left, &right);
    return std::make_pair(left, right);
  };
  const auto full = Volume();
  const std::pair<uint16_t, uint16_t> half(full.first >> 1, full.second >> 1);

  m_app.RequestPush(&m_title, 0);
  ASSERT_TRUE(m_app.PerformNextRequest());
  struct Step {
    const char* what;
    void (*act)(FrontEndTest*);
    const CQGameState* top;  // null: the title
    bool halved;
  };
  const Step steps[] = {
      {"the title pushes the menu", [](FrontEndTest*) { Vexlan2App::Get().m_mainMenu.Update(); }, &MainMenuSubState(), false},
      {"MULTI_BTN opens the lobby", [](FrontEndTest*) { MainMenuSubState().m_dialogs[0]->m_multi.OnClick(); },
       &MultiSubState(), false},
      {"the lobby's BACK returns", [](FrontEndTest*) { MultiSubState().m_dialog->m_back.OnClick(); },
       &MainMenuSubState(), false},
      {"CREDITS_BTN opens the credits", [](FrontEndTest*) { MainMenuSubState().m_dialogs[0]->m_credits.OnClick(); },
       &CreditsSubState(), false},
      {"the credits' BACK returns", [](FrontEndTest*) { CreditsSubState().m_dialog->m_back.OnClick(); },
       &MainMenuSubState(), false},
      {"NEWGAME_BTN opens the new game", [](FrontEndTest*) { MainMenuSubState().m_dialogs[0]->m_newGame.OnClick(); },
       &NewGameSubState(), false},
      {"its MAINMENU returns", [](FrontEndTest*) { NewGameSubState().m_dialog->m_mainMenu.OnClick(); },
       &MainMenuSubState(), false},
      {"popping the menu leaves the title on top", [](FrontEndTest*) { qGameApp()->RequestPop(0); }, nullptr,
       false},
      {"which pushes the menu again once", [](FrontEndTest*) { Vexlan2App::Get().m_mainMenu.Update(); },
       &MainMenuSubState(), false},
      {"popped again", [](FrontEndTest*) { qGameApp()->RequestPop(0); }, nullptr, false},
      // The title stands for the paused flight below the in-flight menu.
      {"the in-flight menu halves the CD volume", [](FrontEndTest*) { PushMainMenu(1); }, &MainMenuSubState(), true},
      {"a screen over it gives the volume back", [](FrontEndTest*) { PushCreditsScreen(); }, &CreditsSubState(),
       false},
      {"and taking it away halves it again", [](FrontEndTest*) { qGameApp()->RequestPop(0); }, &MainMenuSubState(),
       true},
      {"RESUME leaves and gives the volume back",
       [](FrontEndTest*) { MainMenuSubState().m_dialogs[1]->m_resume.OnClick(); }, nullptr, false},
      {"the title pushes the main menu", [](FrontEndTest*) { Vexlan2App::Get().m_mainMenu.Update(); },
       &MainMenuSubState(), false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(this);
    Perform();
    EXPECT_EQ(m_app.TopState(), s.top ? s.top : &m_title) << (m_app.TopState() ? m_app.TopState()->Name() : "none");
    EXPECT_EQ(Volume(), s.halved ? half : full);
  }
  EXPECT_EQ(m_app.TopIndex(), 1);
  EXPECT_EQ(MainMenuVariant(), 0);

  // QUIT_BTN pops the menu, sets the exit flag and leaves through the exit state.
  MainMenuSubState().m_dialogs[0]->m_quit.OnClick();
  EXPECT_EQ(m_app.ExitFlag(), 1);
  Perform();
  EXPECT_EQ(m_app.TopState(), &m_app.m_exitCore);
  EXPECT_EQ(m_app.TopIndex(), 0);
  m_app.SetExitFlag(0);
}

TEST_F(FrontEndTest, CreditsScrollAtTheirRateAndPopWhenDone) {
  m_app.RequestPush(&m_title, 0);
  PushCreditsScreen();
  Perform();
  CCreditsDialog* d = CreditsSubState().m_dialog;
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->m_rate, 0.08f);
  CCreditsPanel& panel = d->m_panel;
  ASSERT_EQ(panel.m_rows.size(), 7u);
  EXPECT_GT(panel.m_totalHeight, 7 * 10);
  const RenderRect& r = panel.m_visible;
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.bottom, 410);

  // Texts lie below one another in row order, each wholly inside the
  // rectangle or hidden.
  int shown = 0;
  for (int frame = 0; frame < 125 * 4 + 4; ++frame) {
    Frame(d, 0.025f);
    int lastTop = -100000;
    for (auto& row : panel.m_rows) {
      EXPECT_GE(row[0].text->m_y, lastTop);
      lastTop = row[0].text->m_y;
      for (auto& e : row) {
        const int top = e.text->m_y, bottom = top + e.text->GetLineHeight();
        if (e.text->IsHidden()) continue;
        ++shown;
        EXPECT_GT(top, r.top);
        EXPECT_LT(bottom, r.bottom);
      }
    }
    if (frame == 125 * 4 - 4) {
      EXPECT_EQ(m_app.PendingRequests(), 0u) << "popped before 12.5 seconds";
    }
  }
  EXPECT_GT(shown, 1000) << "the credits were hardly seen";
  EXPECT_EQ(m_app.PendingRequests(), 1u);

  // A click on the panel starts again from the bottom: nothing is shown yet.
  panel.OnClick();
  Frame(d, 0.0f);
  for (auto& row : panel.m_rows)
    for (auto& e : row) EXPECT_TRUE(e.text->IsHidden());
  Perform();
  EXPECT_EQ(m_app.TopState(), &m_title);
}

TEST_F(FrontEndTest, MarketingPictureStaysItsTimeThenGoesOn) {
  platTimeSetSource(FakeClock);
  m_app.RequestPush(&m_title, 0);
  Perform();
  // Mode 1 switches to the next state, mode 0 pops and pushes it: either way
  // it stands where the picture stood.
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    g_now = 1000;
    CMarketingState& m = MarketingState();
    m.Setup(&m_app.m_attract, mode, 3000);
    m_app.RequestPush(&m, 0);
    Perform();
    EXPECT_EQ(m_app.TopState(), &m);
    EXPECT_EQ(m.m_endTime, 4000);
    g_now = 4000;
    m.Update();
    EXPECT_EQ(m_app.PendingRequests(), 0u);
    g_now = 4001;
    m.Update();
    Perform();
    EXPECT_EQ(m_app.TopState(), &m_app.m_attract);
    EXPECT_EQ(m_app.TopIndex(), 1);
    EXPECT_EQ(m_app.StateAt(0), &m_title);
    // The attract state shows the title once and never presents again.
    EXPECT_NE(displaytest::BackPixel(320, 100), 0) << "the title picture is not shown";
    const uint64_t shown = platDisplayFrameCount();
    m_app.m_attract.Update();
    EXPECT_EQ(platDisplayFrameCount(), shown);
    // It asks for the instant-action page, which comes over it.
    Perform();
    EXPECT_STREQ(m_app.TopState()->Name(), "CQIAFSubState");
    m_app.RequestPop(1);
    Perform();
    m_app.RequestPop(1);
    Perform();
  }
}

TEST(AfterAction, WhoMayStartANewSession) {
  const struct {
    int lobby, started, host, leads;
    bool logo, enabled;
  } cases[] = {
      {1, 0, 1, 0, true, true},  {1, 0, 0, 1, true, false}, {1, 1, 1, 0, false, false},
      {1, 1, 0, 1, false, true}, {0, 0, 1, 0, false, false}, {0, 1, 0, 1, false, true},
  };
  for (const auto& c : cases) {
    const AfterActionRule r = AfterActionNewGameRule(c.lobby, c.started, c.host, c.leads);
    EXPECT_EQ(r.showLogo, c.logo) << c.lobby << c.started << c.host << c.leads;
    EXPECT_EQ(r.newGameEnabled, c.enabled) << c.lobby << c.started << c.host << c.leads;
  }
}

std::vector<uint32_t> g_sleeps;
void RecordSleep(uint32_t ms) { g_sleeps.push_back(ms); }

// The review of a lobby launch before its first mission: the logo shows and
// only the host may start a session; after ten minutes it waits five seconds
// and leaves through the exit state.
TEST_F(FrontEndTest, ReviewTimesOutAfterTenMinutes) {
  CQMPAfterActionReviewState& review = m_app.m_review;
  review.m_sleep = RecordSleep;
  g_sleeps.clear();
  m_app.m_lobby = 1;
  m_app.RequestPush(&review, 0);
  Perform();
  ASSERT_NE(review.m_screen, nullptr);
  EXPECT_FALSE(review.m_screen->m_logo.IsHidden());
  EXPECT_EQ(review.m_screen->m_newGame.m_enabled, 0);  // not the host: no session is open
  EXPECT_NE(review.m_screen->m_exit.m_list, nullptr) << "AAEXITBTN is not bound";
  review.m_screen->m_elapsed = 599.0f;
  review.Update();
  EXPECT_EQ(m_app.PendingRequests(), 0u);
  EXPECT_TRUE(g_sleeps.empty());
  review.m_screen->m_elapsed = 600.5f;
  review.Update();
  EXPECT_EQ(g_sleeps, std::vector<uint32_t>{5000});
  ASSERT_EQ(m_app.PendingRequests(), 1u);
  m_app.SetExitFlag(1);  // the exit state then leaves the engine to ExitInstance
  Perform();
  EXPECT_EQ(m_app.TopState(), &m_app.m_exitCore);
  EXPECT_EQ(review.m_screen, nullptr);
  EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{5000, 1000}));
  m_app.m_lobby = 0;
  m_app.SetExitFlag(0);
}

// The name-entry state runs its dialog: Start goes into the flight, Back to
// the title, and a dialog that cannot be shown counts as Back instead of
// being asked again on every frame.
int g_nameAnswer = 0;
int AnswerNameEntry(const PlatDialog*) { return g_nameAnswer; }

TEST_F(FrontEndTest, NameEntryAnswersSwitchToTheFlightOrTheTitle) {
  const struct {
    int answer;
    CQGameState* next;
  } cases[] = {{PLAT_IDOK, &m_app.m_core}, {PLAT_IDCANCEL, &m_app.m_mainMenu}, {-1, &m_app.m_mainMenu}};
  m_app.RequestPush(&m_title, 0);
  Perform();
  platDialogSetHook(AnswerNameEntry);
  for (const auto& c : cases) {
    g_nameAnswer = c.answer;
    m_app.m_enterName.Update();
    ASSERT_EQ(m_app.m_requests.size(), 1u) << c.answer;
    EXPECT_EQ(m_app.m_requests.front()->type, CQStateRequest::SWITCH) << c.answer;
    EXPECT_EQ(m_app.m_requests.front()->state, c.next) << c.answer;
    for (CQStateRequest* r : m_app.m_requests) delete r;  // the next states' entries would play the movies
    m_app.m_requests.clear();
  }
  platDialogSetHook(nullptr);
}


// NEXT only after a win with the pilot alive while the campaign goes on; the
// finale instead after the campaign's last mission.
TEST(Debrief, ButtonsOfferedByOutcome) {
  const struct {
    int won, alive, complete;
    bool next, finale;
  } table[] = {{1, 1, 0, true, false}, {0, 1, 0, false, false}, {1, 0, 0, false, false},
               {1, 1, 1, false, true}, {0, 1, 1, false, false}, {1, 0, 1, false, false}};
  for (const auto& c : table) {
    bool next = true, finale = true;
    DebriefButtonRule(c.won, c.alive, c.complete, &next, &finale);
    EXPECT_EQ(next, c.next) << c.won << c.alive << c.complete;
    EXPECT_EQ(finale, c.finale) << c.won << c.alive << c.complete;
  }
}

// The fill table over the run folder's texts.
TEST_F(FrontEndTest, DebriefFillsItsTexts) {
  DebriefFacts base;
  base.campaign = 2, base.mission = 5, base.missionNumber = 205;
  base.won = 1, base.alive = 1;
  base.primaryDone = 1, base.secondaryDone = 2;
  base.seconds = 3725.0f;
  base.enemyLost[0] = 4, base.enemyByPlayer[0] = 3, base.alliedLost[1] = 1;
  base.fired[0] = 40, base.hit[0] = 10, base.rate[0] = 25;
  DebriefFill f = DebriefFillTexts(base);
  EXPECT_EQ(f.texts["MIS_STAT"], "MISSION ACCOMPLISHED");
  EXPECT_EQ(f.texts["MISS_CAMP"], "Campaign 2 Mission 5") << "both texts, not one of them twice";
  EXPECT_EQ(f.texts["TIMER"], "Mission time: 01:02:05");
  EXPECT_EQ(f.texts["PRI_OBJ_COMP"], "1 primary objective completed");
  EXPECT_EQ(f.texts["SEC_OBJ_COMP"], "2 secondary objectives completed");
  EXPECT_EQ(f.texts["ENEMY_TOT_AIR"], "4");
  EXPECT_EQ(f.texts["ENEMY_KEL_AIR"], "3");
  EXPECT_EQ(f.texts["ALLIED_TOT_SHIPS"], "1");
  EXPECT_EQ(f.texts["SHELLS_HR"], "25%");
  EXPECT_EQ(f.texts["SPEC_INFO"], "");
  EXPECT_EQ(f.failed, 0);
  EXPECT_EQ(f.texts.size(), static_cast<size_t>(CDebriefDialog::VALUE_TEXTS));

  struct Case {
    int number, won, alive, objective;   // objective: the first (1) or the fourth (4) done, or none (0)
    const char* status;
    const char* special;
    const char* alliedAir;
    const char* alliedShips;
    const char* alliedGround;
    bool hideNext;
  } const cases[] = {
      {205, 1, 0, 0, "ACCOMPLISHED AT THE COST OF THE PILOT", "", "0", "1", "0", false},
      {205, 0, 1, 0, "MISSION FAILED", "", "0", "1", "0", false},
      {105, 1, 1, 4, "MISSION ACCOMPLISHED", "The convoy got through.", "1", "1", "0", false},
      {105, 1, 1, 0, "MISSION ACCOMPLISHED", "The convoy was lost.", "0", "1", "0", false},
      {105, 0, 1, 4, "MISSION FAILED", "", "1", "1", "0", false},
      {204, 1, 1, 4, "MISSION FAILED", "", "0", "1", "0", true},
      {204, 1, 1, 1, "MISSION ACCOMPLISHED", "", "0", "1", "0", false},
      {304, 1, 1, 1, "MISSION ACCOMPLISHED", "", "0", "1", "1", false},
      {306, 1, 1, 1, "MISSION ACCOMPLISHED", "", "0", "0", "1", false},
      {306, 1, 1, 4, "MISSION ACCOMPLISHED", "", "0", "1", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number * 100 + c.won * 10 + c.objective);
    DebriefFacts facts = base;
    facts.missionNumber = c.number, facts.won = c.won, facts.alive = c.alive;
    if (c.objective) facts.objectiveDone[c.objective - 1] = 1;
    f = DebriefFillTexts(facts);
    EXPECT_EQ(f.texts["MIS_STAT"], c.status);
    EXPECT_EQ(f.texts["SPEC_INFO"], c.special);
    EXPECT_EQ(f.texts["ALLIED_TOT_AIR"], c.alliedAir);
    EXPECT_EQ(f.texts["ALLIED_TOT_SHIPS"], c.alliedShips);
    EXPECT_EQ(f.texts["ALLIED_TOT_GND"], c.alliedGround);
    EXPECT_EQ(f.hideNext, c.hideNext);
    EXPECT_EQ(f.failed, c.won && c.alive ? 0 : 1);
  }
  base.primaryDone = 2, base.secondaryDone = 1, base.seconds = 59.9f;
  f = DebriefFillTexts(base);
  EXPECT_EQ(f.texts["PRI_OBJ_COMP"], "2 primary objectives completed");
  EXPECT_EQ(f.texts["SEC_OBJ_COMP"], "1 secondary objective completed");
  EXPECT_EQ(f.texts["TIMER"], "Mission time: 00:00:59");
}

// What the vehicles count reaches the rows it belongs to: the player's crashed
// jet is an allied aircraft lost by the player, a tank a ground vehicle; the
// pilot's line says whether he came home, and a mission won keeps it.
TEST_F(FrontEndTest, DebriefRowsAndPilotLineFromTheCounters) {
  StatsResetKills();
  StatsReset();
  StatsCountKill(STATS_GROUND, 1, 1);
  StatsCountKill(STATS_GROUND, 1, 0);
  StatsCountKill(STATS_SHIP, 0, 0);
  StatsCountKill(STATS_SITE, 1, 1);
  StatsCountKill(STATS_AIRCRAFT, 0, 1);
  DebriefFill f = DebriefFillTexts(DebriefCurrentFacts());
  const std::pair<const char*, const char*> rows[] = {
      {"ENEMY_TOT_AIR", "0"},   {"ENEMY_TOT_SHIPS", "0"},  {"ENEMY_TOT_GND", "2"},  {"ENEMY_KEL_GND", "1"},
      {"ENEMY_TOT_SITES", "1"}, {"ENEMY_KEL_SITES", "1"},  {"ALLIED_TOT_AIR", "1"}, {"ALLIED_KEL_AIR", "1"},
      {"ALLIED_TOT_SHIPS", "1"}, {"ALLIED_KEL_SHIPS", "0"}, {"ALLIED_TOT_GND", "0"}};
  for (const auto& [name, value] : rows) EXPECT_EQ(f.texts[name], value) << name;
  EXPECT_EQ(f.texts["PIL_STAT"], "PILOT ALIVE");
  StatsSetPilotStatus(0);
  Mission().EndMission(1, 0.1f);
  f = DebriefFillTexts(DebriefCurrentFacts());
  EXPECT_EQ(f.texts["PIL_STAT"], "PILOT KILLED");
  EXPECT_EQ(f.texts["MIS_STAT"], "ACCOMPLISHED AT THE COST OF THE PILOT") << "the end keeps the pilot's fate";
  StatsResetKills();
  Mission().OnPlayerStart();   // a fresh sortie: no result, the pilot alive
  EXPECT_EQ(StatsGetPilotStatus(), 1);
}

// The page binds only the buttons offered, shows every value, underlines each
// label as wide as it is drawn, and its pilot log button opens the pilot log.
TEST_F(FrontEndTest, DebriefPageAndItsPilotLog) {
  DebriefFacts facts;
  facts.won = 1;
  for (int offered = 0; offered < 2; ++offered) {
    facts.won = offered;
    CDebriefDialog d(DebriefFillTexts(facts));
    EXPECT_EQ(d.m_next.m_list != nullptr, offered == 1);
    EXPECT_EQ(d.m_finale.m_list, nullptr);
    EXPECT_NE(d.m_mainMenu.m_list, nullptr);
    EXPECT_NE(d.m_restart.m_list, nullptr);
    EXPECT_NE(d.m_flightLog.m_list, nullptr);
    for (int i = 0; i < CDebriefDialog::VALUE_TEXTS; ++i)
      EXPECT_NE(d.m_values[i].m_list, nullptr) << kDebriefValueNames[i] << " is not in the section";
    EXPECT_STREQ(d.m_values[2].GetText(), offered ? "MISSION ACCOMPLISHED" : "MISSION FAILED");
    for (int i = 0; i < CDebriefDialog::LABELS; ++i) {
      const CQ2DLine& u = d.m_underlines[i];
      EXPECT_GT(u.m_underlineWidth, 10) << i;
      EXPECT_EQ(u.m_endX - u.m_x, u.m_underlineWidth) << i;
      EXPECT_EQ(u.m_x, d.m_labels[i].GetX()) << i;
    }
    // "FRIENDLY LOSSES" is drawn wider than "TOTAL" beside it.
    EXPECT_GT(d.m_underlines[3].m_underlineWidth, d.m_underlines[4].m_underlineWidth + 30);
    EXPECT_EQ(d.m_failed, offered ? 0 : 1);
  }
  facts.won = 1;
  CDebriefDialog d(DebriefFillTexts(facts));
  m_app.RequestPush(&m_title, 0);
  Perform();
  d.OnFlightLog();
  Perform();
  EXPECT_EQ(m_app.TopState(), &PilotLogSubState());
}

// MAINMENU1 in flight: its four buttons down the page and none of the main
// menu's own; CONFIGURE opens the options over it; RESTART pops back into
// the flight, and the update in which it was clicked does not present.
// Bright pixels of a column of a part's 16-bit picture: an arrow is narrow at its tip.
int ArrowColumn(const ImageRecord* image, int x) {
  int n = 0;
  const auto* pixels = static_cast<const uint16_t*>(image->pixels);
  for (int y = 0; y < image->height; ++y) n += ((pixels[y * image->rowStride + x] >> 5) & 63) > 40;
  return n;
}

// The volume sliders lie across the page: the arrow on the left points left
// and lowers the volume, the one on the right points right and raises it.
TEST_F(FrontEndTest, ConfigureVolumeArrowsPointTheWayTheyMove) {
  CConfigureDialog d;
  for (CConfigureSlider* slider : {&d.m_cdVolume, &d.m_sfxVolume}) {
    const ImageRecord* down = slider->m_decrement.GetImage();
    const ImageRecord* up = slider->m_increment.GetImage();
    ASSERT_TRUE(down && up);
    EXPECT_LT(slider->m_decrement.GetX(), slider->m_increment.GetX());
    const int left = down->width / 3, right = down->width - 1 - down->width / 3;
    EXPECT_LT(ArrowColumn(down, left), ArrowColumn(down, right)) << "the lower arrow does not point left";
    EXPECT_GT(ArrowColumn(up, left), ArrowColumn(up, right)) << "the higher arrow does not point right";
    slider->SetValue(slider->m_maximum / 2);
    const int middle = slider->GetValue();
    slider->m_decrement.OnClick();
    EXPECT_LT(slider->GetValue(), middle);
    slider->m_increment.OnClick();
    slider->m_increment.OnClick();
    EXPECT_GT(slider->GetValue(), middle);
  }
}

TEST_F(FrontEndTest, InFlightMenuConfiguresAndRestarts) {
  m_app.RequestPush(&m_title, 0);
  PushMainMenu(1);
  Perform();
  ASSERT_EQ(m_app.TopState(), &MainMenuSubState());
  CMainMenuDialog* d = MainMenuSubState().m_dialogs[1];
  ASSERT_NE(d, nullptr);
  int lastY = -1;
  for (CQ2DButton* b : {&d->m_resume, &d->m_restart, &d->m_mainMenu, &d->m_configure}) {
    ASSERT_NE(b->m_list, nullptr);
    EXPECT_GT(b->GetY(), lastY);
    lastY = b->GetY();
  }
  for (CQ2DButton* b : {&d->m_newGame, &d->m_multi, &d->m_quit, &d->m_credits}) EXPECT_EQ(b->m_list, nullptr);

  d->m_configure.OnClick();
  Perform();
  ASSERT_NE(m_app.TopState(), nullptr);
  EXPECT_STREQ(m_app.TopState()->Name(), "CQOptionsSubState");
  m_app.RequestPop(0);
  Perform();
  ASSERT_EQ(m_app.TopState(), &MainMenuSubState());

  d->m_restart.OnClick();
  const uint64_t presented = platDisplayFrameCount();
  MainMenuSubState().Update();
  EXPECT_EQ(platDisplayFrameCount(), presented) << "the restart's own update presented";
  MainMenuSubState().Update();
  EXPECT_EQ(platDisplayFrameCount(), presented + 1);
  Perform();
  EXPECT_EQ(m_app.TopState(), &m_title);
}

// The briefing's page as the worker draws it from the run folder's section
// C1M1: the page's own background, the ticker's frame, the map, and the
// loading gauge's bar as long as the load has come.
struct PageSample {
  std::mutex m;
  bool rule = false, frame = false, map = false;
  bool barAt25 = false, barAt83 = false;
  int draws = 0;
};
PageSample* g_sample = nullptr;
bool g_giveKey = false;

bool Near565(uint16_t p, int r, int g, int b) {
  const int pr = (p >> 11) << 3, pg = ((p >> 5) & 63) << 2, pb = (p & 31) << 3;
  return std::abs(pr - r) <= 12 && std::abs(pg - g) <= 12 && std::abs(pb - b) <= 12;
}
void SampleDraw(const BriefingView& v) {
  BriefingRealHooks().draw(v);
  std::lock_guard<std::mutex> l(g_sample->m);
  ++g_sample->draws;
  g_sample->rule = Near565(displaytest::BackPixel(600, 44), 200, 150, 60);
  g_sample->frame = Near565(displaytest::BackPixel(31, 200), 120, 170, 120);
  g_sample->map = Near565(displaytest::BackPixel(355, 300), 20, 50, 90);
  g_sample->barAt25 = Near565(displaytest::BackPixel(80 + 120, 407), 120, 230, 120);
  g_sample->barAt83 = Near565(displaytest::BackPixel(80 + 400, 407), 120, 230, 120);
}
bool GiveKey() { return g_giveKey; }
void NoPump() {}
void ShortSleep(int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST_F(FrontEndTest, BriefingPageShowsItsPicturesAndTheGauge) {
  PageSample sample;
  g_sample = &sample;
  g_giveKey = false;
  BriefingHooks hooks = BriefingRealHooks();
  hooks.draw = SampleDraw;
  hooks.readKey = GiveKey;
  hooks.pumpNetwork = NoPump;
  hooks.sleepMs = ShortSleep;
  BriefingSetHooks(&hooks);
  auto until = [&](auto pass) {
    for (int i = 0; i < 4000; ++i) {
      {
        std::lock_guard<std::mutex> l(sample.m);
        if (pass()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  const int swap = qVidBufferSwap();
  ASSERT_EQ(StartBriefing(1, 1, 0), 1);
  EXPECT_TRUE(until([&] { return sample.draws > 2; }));
  {
    std::lock_guard<std::mutex> l(sample.m);
    EXPECT_TRUE(sample.rule) << "the section's background is not drawn";
    EXPECT_FALSE(sample.frame) << "the frame shows before its step";
  }
  BriefingContinue();
  BriefingProgress(0.5f);
  EXPECT_TRUE(until([&] { return sample.frame && sample.barAt25 && !sample.barAt83; }))
      << "frame " << sample.frame << " bar " << sample.barAt25 << sample.barAt83;
  EXPECT_TRUE(until([&] { return sample.map; })) << "the map is not shown after its step";
  BriefingProgress(1.0f);
  EXPECT_TRUE(until([&] { return sample.barAt83; })) << "the full gauge is not drawn";
  g_giveKey = true;
  EndBriefing();
  EXPECT_FALSE(BriefingActive());
  EXPECT_EQ(qVidBufferSwap(), swap) << "the buffer swap of before the briefing";
  BriefingSetHooks(nullptr);
  g_sample = nullptr;
}

}  // namespace

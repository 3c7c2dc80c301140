// The in-flight menu and the debriefing.
#include "fe_inflight.h"

#include <cstdio>

#include "Vexlan2App.h"
#include "gameshell.h"
#include "hud.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "pilot_entry.h"
#include "qInput.h"
#include "qTwoD.h"
#include "qTwoDText.h"
#include "qVideo.h"
#include "states.h"

namespace {

enum { KEY_RETURN = 0x1C, KEY_N = 0x31, KEY_R = 0x13, KEY_UP = 0xC8, KEY_DOWN = 0xD0 };

const char* const kItems[CInFlightMenuState::ITEMS] = {"RESUME", "RESTART", "MAIN MENU", "CONFIGURE"};

bool Pressed(int key) { return (qInKeyGet(key) & 3) == 1 || qInKeyGet(key) == 3; }

CQ2DTextBox* NewBox(int lines, int x, int y) {
  auto* box = new CQ2DTextBox(lines);
  box->SetFont("Arial", 16, 700);
  box->SetColors(q2DRGB(255, 255, 255), q2DRGB(160, 200, 255));
  box->SetPosition(x, y);
  return box;
}

void DrawBox(CQ2DTextBox* box, bool clear) {
  static RenderRect rect;
  rect = RenderRect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  q2DOverlaySetTarget(0, &rect);
  qVidLockBack();
  if (clear) {
    const int wasOn = qVidSetClearEnabled(1);
    qVidClearBack();
    qVidSetClearEnabled(wasOn);
  }
  box->Update(0.0f);
  box->Draw();
  qVidUnlockBack();
  qVidPresent();
}

}  // namespace

CInFlightMenuState& InFlightMenuState() {
  static CInFlightMenuState s_state;
  return s_state;
}

CDebriefState& DebriefState() {
  static CDebriefState s_state;
  return s_state;
}

namespace {
// The mission again from its start on the loaded world, back in flight.
void RestartFromMenu() {
  Vexlan2App& app = Vexlan2App::Get();
  HudShutdown();
  Mission().Restart();
  app.m_core.FreePausedSounds();
  app.RequestPop(0);
}
}  // namespace

void PushInFlightMenu() { qGameApp()->RequestPush(&InFlightMenuState(), 0); }
void PushDebriefing() { qGameApp()->RequestPush(&DebriefState(), 0); }

int CInFlightMenuState::Enter() {
  m_selected = RESUME;
  m_box = NewBox(ITEMS + 2, qVidDisplayWidth() / 2 - 80, qVidDisplayHeight() / 2 - 60);
  qInFlush();
  std::printf("in-flight menu opened\n");
  std::fflush(stdout);
  return 1;
}

void CInFlightMenuState::Exit() {
  delete m_box;
  m_box = nullptr;
}

void CInFlightMenuState::Choose(int item) {
  Vexlan2App& app = Vexlan2App::Get();
  std::printf("in-flight menu: %s\n", kItems[item]);
  std::fflush(stdout);
  switch (item) {
    case RESUME: app.RequestPop(0); break;
    case RESTART: RestartFromMenu(); break;
    case MAIN_MENU:
      app.RequestPop(0);
      app.RequestSwitch(&app.m_mainMenu, 0);
      break;
    case CONFIGURE: PushConfigureScreen(); break;
    default: break;
  }
}

int CInFlightMenuState::Update() {
  qInPoll(0);
  qInKbdRead(0);
  if (Pressed(Q_KEY_ESCAPE)) {
    Choose(RESUME);
    return 0;
  }
  if (Pressed(KEY_UP)) m_selected = (m_selected + ITEMS - 1) % ITEMS;
  if (Pressed(KEY_DOWN)) m_selected = (m_selected + 1) % ITEMS;
  if (Pressed(KEY_RETURN)) {
    Choose(m_selected);
    return 0;
  }
  m_box->ClearLines();
  m_box->Printf("MAINMENU1");
  for (int i = 0; i < ITEMS; ++i) m_box->Printf("%s %s", i == m_selected ? "*" : " ", kItems[i]);
  DrawBox(m_box, false);
  return 0;
}

int CDebriefState::Enter() {
  m_box = NewBox(13, 60, 60);
  CMission& m = Mission();
  m_box->Printf("MISSION %d %s", m.GetMissionNumber(), m.Result() == 1 ? "ACCOMPLISHED" : "FAILED");
  CObjectiveSet& o = m.Objectives();
  for (int i = 0; i < o.Count() && i < 6; ++i)
    if (!o.At(i).invisible)
      m_box->Printf("%s %s", o.At(i).state == OBJ_DONE ? "[x]" : "[ ]", o.At(i).texts[0].c_str());
  StatsSummaryLine lines[STATS_CLASSES * 2];
  const int n = StatsSummarize(lines);
  int kills = 0, lost = 0;
  for (int i = 0; i < n; ++i) (lines[i].enemy ? kills : lost) += lines[i].enemy ? lines[i].byPlayer : lines[i].lost;
  m_box->Printf("Enemy destroyed by you: %d   Friendly lost: %d", kills, lost);
  m_box->Printf("Time: %.0f s   Hit rate: %d%%", static_cast<double>(MissionClock().GetElapsed()), StatsHitRate(0));
  m_box->Printf(m.Result() == 1 && !m.IsCampaignComplete() ? "N: NEXT MISSION   R: RESTART   RETURN: MAIN MENU"
                                                           : "R: RESTART   RETURN: MAIN MENU");
  PilotRecordResult(m.Campaign(), m.MissionIndex(), m.Result() == 1, kills, MissionClock().GetElapsed());
  qInFlush();
  std::printf("debriefing: mission %d %s\n", m.GetMissionNumber(), m.Result() == 1 ? "won" : "lost");
  std::fflush(stdout);
  return 1;
}

void CDebriefState::Exit() {
  delete m_box;
  m_box = nullptr;
}

int CDebriefState::Update() {
  qInPoll(0);
  qInKbdRead(0);
  Vexlan2App& app = Vexlan2App::Get();
  CMission& m = Mission();
  if (Pressed(KEY_N) && m.Result() == 1 && !m.IsCampaignComplete()) {
    HudShutdown();
    const int ok = m.Continue(1, -1);
    std::printf("debriefing: next mission %d\n", m.GetMissionNumber());
    std::fflush(stdout);
    app.RequestPop(0);
    if (!ok) app.RequestSwitch(&app.m_mainMenu, 0);
    return 0;
  }
  if (Pressed(KEY_R)) {
    std::printf("debriefing: restart\n");
    std::fflush(stdout);
    RestartFromMenu();
    StatsReset();
    return 0;
  }
  if (Pressed(KEY_RETURN) || Pressed(Q_KEY_ESCAPE)) {
    app.RequestPop(0);
    app.RequestSwitch(&app.m_mainMenu, 0);
    return 0;
  }
  DrawBox(m_box, true);
  return 0;
}

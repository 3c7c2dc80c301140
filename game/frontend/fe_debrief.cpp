// The mission debriefing.
#include "fe_debrief.h"

#include <cstdio>

#include "Vexlan2App.h"
#include "config.h"
#include "fe_pilotlog.h"
#include "frontend.h"
#include "hud.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "pilot_entry.h"
#include "qFMV.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

// Turns the finished mission into texts and lets the player choose how to go on.
// DebriefCurrentFacts gathers mission, clock and statistics, DebriefFillTexts makes texts and
// button choices from those facts alone, and CDebriefDialog shows them; the sub-state's Enter runs
// them in that order and records the pilot's result. These names serve both as keys of the text
// map and as control names in the dialog definition, and Enter's log picks a span of them by
// index, so their order matters.
const char* const kDebriefValueNames[CDebriefDialog::VALUE_TEXTS] = {
    "MISS_CAMP",        "TIMER",           "MIS_STAT",         "PIL_STAT",          "ENEMY_TOT_AIR",   "ENEMY_KEL_AIR",
    "ENEMY_TOT_SHIPS",  "ENEMY_KEL_SHIPS", "ENEMY_TOT_GND",    "ENEMY_KEL_GND",     "ENEMY_TOT_SITES", "ENEMY_KEL_SITES",
    "ALLIED_TOT_AIR",   "ALLIED_KEL_AIR",  "ALLIED_TOT_SHIPS", "ALLIED_KEL_SHIPS",  "ALLIED_TOT_GND",  "ALLIED_KEL_GND",
    "ALLIED_TOT_SITES", "ALLIED_KEL_SITES", "SHELLS_EXPENDED", "SHELLS_HIT",        "SHELLS_HR",       "MISSILES_EXPENDED",
    "MISSILES_HIT",     "MISSILES_HR",     "BOMBS_EXPENDED",   "BOMBS_HIT",         "BOMBS_HR",        "PRI_OBJ_COMP",
    "SEC_OBJ_COMP",     "SPEC_INFO"};

namespace {

const char* const kLabelNames[CDebriefDialog::LABELS] = {
    "ENEMY_LOSS_LABEL",  "ENEMY_LOSS_TOTAL_LABEL",  "ENEMY_LOSS_KELDRANE_LABEL",
    "ALLIED_LOSS_LABEL", "ALLIED_LOSS_TOTAL_LABEL", "ALLIED_LOSS_KELDRANE_LABEL",
    "WEAPONS_EXPENDED_LABEL", "WEAPONS_HIT_LABEL",  "WEAPONS_HITRATE_LABEL"};
// Each underline is as long as the label of the same index.
const char* const kUnderlineNames[CDebriefDialog::LABELS] = {
    "ENEMY_UNDERLINE",  "ENEMY_TOTAL_UNDERLINE",  "ENEMY_KEL_UNDERLINE",
    "ALLIED_UNDERLINE", "ALLIED_TOTAL_UNDERLINE", "ALLIED_KEL_UNDERLINE",
    "EXPENDED_UNDERLINE", "HIT_UNDERLINE",        "RATIO_UNDERLINE"};
// In the order of the loss arrays' indices; each is the ending of four text names, as in
// ENEMY_TOT_SHIPS.
const char* const kClassNames[4] = {"AIR", "SHIPS", "GND", "SITES"};
const char* const kShotNames[3] = {"SHELLS", "MISSILES", "BOMBS"};

enum : unsigned {
  TEXT_WON = 28680,
  TEXT_NOT_WON = 28681,
  TEXT_WON_KILLED = 28684,
  TEXT_105_DONE = 28685,
  TEXT_105_NOT_DONE = 28686,
  TEXT_MISSION = 12305,
  TEXT_CAMPAIGN = 12306,
  TEXT_PRIMARIES = 16384,
  TEXT_SECONDARIES = 16385,
  TEXT_TIME = 16386,
  TEXT_ONE_PRIMARY = 32774,
  TEXT_ONE_SECONDARY = 32775,
  TEXT_LEAVE = 36989,
};
enum { ANSWER_YES = 6, BUTTONS_YES_NO = 4 };

CQDebriefSubState s_debrief;
// Set by OnRestart and OnNext while the dialog updates; FrontEndFrame then leaves out that frame's
// present and clears it.
int s_skipNextPresent = 0;

// The localised text copied out: the next call overwrites the shared buffer.
std::string Loc(unsigned number) {
  const char* t = qUtlLocMessage(number);
  return t ? t : "";
}

std::string Num(int v) { return std::to_string(v); }

// One has a text of its own; other counts, zero included, go into the second text. If formatting
// fails the bare number is shown.
std::string Objectives(int count, unsigned one, unsigned many) {
  if (count == 1) return Loc(one);
  char text[256];
  return qUtlLocFormat(text, sizeof text, many, count) ? std::string(text) : Num(count);
}

Vexlan2App& App() { return Vexlan2App::Get(); }

}  // namespace

// At most one of the two is set, and neither after a loss or the pilot's death.
void DebriefButtonRule(int won, int alive, int campaignComplete, bool* next, bool* finale) {
  *next = won && alive && !campaignComplete;
  *finale = won && alive && campaignComplete;
}

DebriefFill DebriefFillTexts(const DebriefFacts& f) {
  DebriefFill out;
  // Each name gets an entry first, so texts left unset below, such as SPEC_INFO, show blank and
  // Enter's lookups with at() find their key.
  for (const char* name : kDebriefValueNames) out.texts[name] = "";
  DebriefButtonRule(f.won, f.alive, f.campaignComplete, &out.next, &out.finale);
  // A mission won by a pilot who was killed counts as failed here, though it has its own status
  // text.
  out.failed = f.won && f.alive ? 0 : 1;
  unsigned status = !f.won ? TEXT_NOT_WON : f.alive ? TEXT_WON : TEXT_WON_KILLED;
  // A copy, because some missions below correct the allied losses and the facts are const.
  int alliedLost[4] = {f.alliedLost[0], f.alliedLost[1], f.alliedLost[2], f.alliedLost[3]};
  enum { AIR = 0, SHIPS = 1, GROUND = 2 };
  const bool wonAlive = f.won && f.alive;
  switch (f.missionNumber) {
    case 105:
      // In this mission the fourth objective, when done, adds an allied aircraft to the losses
      // whatever the outcome; the special text needs a win and a living pilot.
      if (f.objectiveDone[3]) ++alliedLost[AIR];
      if (wonAlive) out.texts["SPEC_INFO"] = Loc(f.objectiveDone[3] ? TEXT_105_DONE : TEXT_105_NOT_DONE);
      break;
    case 204:
      // Here the fourth objective overrides the status even after a win, and the dialog hides the
      // next-mission button.
      if (f.objectiveDone[3]) {
        status = TEXT_NOT_WON;
        out.hideNext = true;
      }
      break;
    case 304:
      if (f.objectiveDone[0]) ++alliedLost[GROUND];
      break;
    case 306:
      // Moves one loss from ships to ground: 2 ships and 1 ground become 1 and 2.
      if (f.objectiveDone[0]) ++alliedLost[GROUND], --alliedLost[SHIPS];
      break;
    default: break;
  }
  out.texts["MIS_STAT"] = Loc(status);
  out.texts["PIL_STAT"] = f.pilotStatus;
  for (int c = 0; c < 4; ++c) {
    out.texts[std::string("ENEMY_TOT_") + kClassNames[c]] = Num(f.enemyLost[c]);
    out.texts[std::string("ENEMY_KEL_") + kClassNames[c]] = Num(f.enemyByPlayer[c]);
    out.texts[std::string("ALLIED_TOT_") + kClassNames[c]] = Num(alliedLost[c]);
    out.texts[std::string("ALLIED_KEL_") + kClassNames[c]] = Num(f.alliedByPlayer[c]);
  }
  for (int k = 0; k < 3; ++k) {
    out.texts[std::string(kShotNames[k]) + "_EXPENDED"] = Num(f.fired[k]);
    out.texts[std::string(kShotNames[k]) + "_HIT"] = Num(f.hit[k]);
    out.texts[std::string(kShotNames[k]) + "_HR"] = Num(f.rate[k]) + "%";
  }
  const std::string campaign = Loc(TEXT_CAMPAIGN);
  const std::string mission = Loc(TEXT_MISSION);
  out.texts["MISS_CAMP"] = campaign + " " + Num(f.campaign) + " " + mission + " " + Num(f.mission);
  out.texts["PRI_OBJ_COMP"] = Objectives(f.primaryDone, TEXT_ONE_PRIMARY, TEXT_PRIMARIES);
  out.texts["SEC_OBJ_COMP"] = Objectives(f.secondaryDone, TEXT_ONE_SECONDARY, TEXT_SECONDARIES);
  // Fractions are dropped and negative times count as zero: 3725.9 seconds become 3725 and show as
  // 01:02:05.
  const int s = f.seconds > 0.0f ? static_cast<int>(f.seconds) : 0;
  char clock[32];
  std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  out.texts["TIMER"] = Loc(TEXT_TIME) + clock;
  return out;
}

DebriefFacts DebriefCurrentFacts() {
  CMission& m = Mission();
  DebriefFacts f;
  f.campaign = m.Campaign();
  f.mission = m.MissionIndex();
  f.missionNumber = m.GetMissionNumber();
  // Any result other than 1 is treated as not won.
  f.won = m.Result() == 1;
  f.alive = StatsGetPilotStatus() != 0;
  f.campaignComplete = m.IsCampaignComplete();
  const CObjectiveSet& o = m.Objectives();
  for (int i = 0; i < o.Count(); ++i) {
    const bool done = o.At(i).state == OBJ_DONE;
    // Only the first four objectives are kept singly, for the mission cases in DebriefFillTexts;
    // the counts below cover all of them.
    if (i < 4) f.objectiveDone[i] = done;
    // Invisible objectives stay out of the counts shown but still set their flag above.
    if (done && !o.At(i).invisible) ++(o.At(i).primary ? f.primaryDone : f.secondaryDone);
  }
  f.seconds = MissionClock().GetElapsed();
  StatsSummaryLine lines[STATS_CLASSES * 2];
  const int n = StatsSummarize(lines);
  for (int i = 0; i < n; ++i) {
    const StatsSummaryLine& l = lines[i];
    // The line's place within its run of STATS_CLASSES gives the class, and its enemy flag selects
    // the side's arrays.
    const int row = i % STATS_CLASSES;
    (l.enemy ? f.enemyLost : f.alliedLost)[row] = l.lost;
    (l.enemy ? f.enemyByPlayer : f.alliedByPlayer)[row] = l.byPlayer;
  }
  for (int k = 0; k < 3; ++k) {
    f.fired[k] = Stats().fired[k];
    f.hit[k] = Stats().hit[k];
    f.rate[k] = StatsHitRate(k);
  }
  f.pilotStatus = Stats().pilotStatusText;
  return f;
}

// ---------------------------------------------------------------------------
// The dialog.

CDebriefDialog::CDebriefDialog(const DebriefFill& fill) : m_failed(fill.failed) {
  m_mainMenu.SetHandler(this, &CDebriefDialog::OnMainMenu);
  m_restart.SetHandler(this, &CDebriefDialog::OnRestart);
  m_next.SetHandler(this, &CDebriefDialog::OnNext);
  m_finale.SetHandler(this, &CDebriefDialog::OnFinale);
  m_flightLog.SetHandler(this, &CDebriefDialog::OnFlightLog);
  qRdrNode* tree = LoadDefinition(kDialogFile, "DEBRIEF", 0);
  if (!tree) return;
  BindControl(tree, &m_mainMenu, "MAIN_MENU_BTN");
  BindControl(tree, &m_restart, "RESTART_MISSION_BTN");
  // The next and finale buttons are bound only when the rule allows them.
  if (fill.next) BindControl(tree, &m_next, "NEXT_MISSION_BTN");
  if (fill.finale) BindControl(tree, &m_finale, "FINALE_BTN");
  BindControl(tree, &m_flightLog, "FLIGHT_LOG_BTN");
  // Kept so that later code can tell whether a button was bound; hiding the next button below asks
  // for it.
  m_nextBound = fill.next, m_finaleBound = fill.finale;
  for (int i = 0; i < VALUE_TEXTS; ++i) {
    BindPrimitive(tree, &m_values[i], kDebriefValueNames[i]);
    const auto t = fill.texts.find(kDebriefValueNames[i]);
    // A name without an entry in the fill shows as blank.
    m_values[i].SetText(t == fill.texts.end() ? "" : t->second.c_str());
  }
  for (int i = 0; i < LABELS; ++i) {
    BindPrimitive(tree, &m_labels[i], kLabelNames[i]);
    BindPrimitive(tree, &m_underlines[i], kUnderlineNames[i]);
  }
  EndDefinition(tree);
  // The underlines take their length from the labels, so this waits until both are bound.
  for (int i = 0; i < LABELS; ++i) m_underlines[i].UnderlineText(&m_labels[i]);
  if (fill.hideNext && m_nextBound) m_next.HideAll();
  SetAllFlags(2);
  InvalidateAll();
}

// The controls are members of the dialog, destroyed after this body; they leave the screen's list
// while they still exist.
CDebriefDialog::~CDebriefDialog() { RemoveAll(); }

void CDebriefDialog::OnMainMenu() {
  qSndStopAll();
  // Any answer but yes keeps the debriefing open, with the sounds already stopped.
  if (GameMessageBox(qUtlLocMessage(TEXT_LEAVE), "", BUTTONS_YES_NO) != ANSWER_YES) return;
  CfgSetHUDFlag(0);
  HudSelectView(0);
  HudShutdown();
  App().PopTo(nullptr, 1);
  PushMainMenu(0);
}

// The mission flies again from its start on the loaded world.
void CDebriefDialog::OnRestart() {
  // The handler runs within the frame's update, which holds the back buffer. The lock is given up
  // for the restart and taken again, because FrontEndFrame unlocks after the handler returns.
  qVidUnlockBack();
  HudShutdown();
  Mission().Restart();
  qVidLockBack();
  s_skipNextPresent = 1;
  App().m_core.FreePausedSounds();
  App().RequestPop(0);
  StatsReset();
}

void CDebriefDialog::OnNext() {
  // The dialog is deactivated while the lock is still held; then the mission loads without it. If
  // loading fails the lock is taken back and the dialog made active again.
  SetActive(0);
  qVidUnlockBack();
  HudShutdown();
  const int next = Mission().Continue(1, -1);
  qVidLockBack();
  if (!next) {
    // The debriefing stays, its other buttons working; the player is told why.
    ShowMissionLoadFault();
    SetActive(1);
    return;
  }
  std::printf("debriefing: next mission %d\n", Mission().GetMissionNumber());
  std::fflush(stdout);
  // The HUD was shut down before loading, so it is brought back only if its setting is on.
  if (CfgGetHUDFlag()) HudShow();
  s_skipNextPresent = 1;
  App().RequestPop(0);
}

void CDebriefDialog::OnFinale() {
  SetActive(0);
  CQFmvScript().Play("fmv.qrd", "GAME_END");
  App().PopTo(&App().m_core, 1);
  PushMainMenu(0);
  // Pushed after the main menu, so the credits come up over it and their own pop leads back to it.
  PushCreditsScreen();
}

void CDebriefDialog::OnFlightLog() {
  // The cursor and the active state are given up to the pilot log; Resume restores both.
  SetCursor(nullptr);
  SetActive(0);
  PushPilotLogScreen();
}

// ---------------------------------------------------------------------------
// The sub-state.

namespace {
// What the objectives chose the pilot hears over his debriefing; a name the
// mission's sounds do not hold is said in the log and nothing plays.
void PlayDebriefSound(const std::string& name) {
  // An empty name means no sound was chosen, so nothing is logged either.
  if (name.empty()) return;
  qSndEntry* e = qSndFind(name.c_str());
  std::printf(e ? "debriefing: plays %s\n" : "debriefing: no sound %s\n", name.c_str());
  if (e) qSndPlay(e, 1.0f);
}
}  // namespace

CQDebriefSubState::~CQDebriefSubState() {
  delete m_dialog;
  m_dialog = nullptr;
}

int CQDebriefSubState::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  qSndLoadSet("DIALOG");
  // Paired with the pop in Exit; one without the other would leave the command maps out of step.
  qInCmdMapPush(nullptr);
  const DebriefFacts facts = DebriefCurrentFacts();
  const DebriefFill fill = DebriefFillTexts(facts);
  delete m_dialog;
  m_dialog = new CDebriefDialog(fill);
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  CMission& m = Mission();
  int kills = 0;
  // The player's kills over the four classes: 3 aircraft, 1 ship and 2 ground targets make 6.
  for (int c = 0; c < 4; ++c) kills += facts.enemyByPlayer[c];
  // The pilot's record gets a success only if he also survived, while the log line below goes by
  // the win alone.
  PilotRecordResult(m.Campaign(), m.MissionIndex(), facts.won && facts.alive, kills, facts.seconds);
  std::printf("debriefing: mission %d %s\n", facts.missionNumber, facts.won ? "won" : "lost");
  // The counted rows as shown, for the log: losses, kills and rounds.
  std::string rows;
  for (int i = 4; i < 29; ++i) rows += std::string(" ") + kDebriefValueNames[i] + "=" + fill.texts.at(kDebriefValueNames[i]);
  std::printf("debriefing:%s\n", rows.c_str());
  // A killed pilot hears no debriefing sound.
  if (facts.alive) PlayDebriefSound(m.Objectives().debriefSound);
  std::fflush(stdout);
  return 1;
}

int CQDebriefSubState::Update() {
  FrontEndFrame(m_dialog, false, &s_skipNextPresent);
  return 0;
}

void CQDebriefSubState::Exit() {
  // The dialog is deactivated before it is freed; then the command map and the swap setting from
  // Enter are restored.
  FrontEndDeactivate(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
  qInCmdMapPop();
  FrontEndRestoreSwap(m_savedBufferSwap);
}

void CQDebriefSubState::Pause(int) {
  if (!m_dialog) return;
  qVidLockBack();
  // Active just long enough to draw once without a cursor, then inactive again, so a still picture
  // of the debriefing is left in the back buffer.
  m_dialog->SetActive(1);
  m_dialog->SetCursor(nullptr);
  m_dialog->InvalidateAll();
  m_dialog->Update(0.0f);
  m_dialog->SetActive(0);
  qVidUnlockBack();
}

void CQDebriefSubState::Resume(int param) {
  // Only a resume with parameter 0 redraws the dialog.
  if (param != 0 || !m_dialog) return;
  // The render target is set again before drawing, since another screen may have changed it
  // meanwhile.
  FrontEndSetRenderTarget();
  FrontEndResume(m_dialog, &m_dialog->m_cursor);
  qVidPresent();
}

CQDebriefSubState& DebriefSubState() { return s_debrief; }

void PushDebriefScreen() {
  // A snapshot still playing is stopped before it is freed, and both happen before the debriefing
  // is requested.
  if (qSndSnapshot* playing = qSndSnapshotPlaying()) {
    qSndSnapshotStop(playing);
    qSndSnapshotFree(playing);
  }
  qGameApp()->RequestPush(&s_debrief, 0);
}

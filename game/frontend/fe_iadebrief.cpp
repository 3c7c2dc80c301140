// The instant-action debriefing.
#include "fe_iadebrief.h"

#include <cstdio>

#include "Vexlan2App.h"
#include "config.h"
#include "frontend.h"
#include "hud.h"
#include "mission.h"
#include "mission_stats.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

// Shows the results of an instant-action sortie and lets the player leave, start over or, after an
// abort, fly on. PushIADebriefScreen stores the mode and requests the push; Enter then gathers the
// facts, has the campaign debriefing's filler turn them into texts and builds the dialog from
// both. The buttons act by requesting pops and pushes, and set s_skipNextPresent, which Update
// hands to FrontEndFrame. Exit gives back what Enter took: the dialog, the command map, the buffer
// swap and the CD volume.
const char* const kIaDebriefValueNames[CIADebriefDialog::VALUE_TEXTS] = {
    "MISS_CAMP",        "TIMER",            "PIL_STAT",         "ENEMY_TOT_AIR",    "ENEMY_KEL_AIR",
    "ENEMY_TOT_SHIPS",  "ENEMY_KEL_SHIPS",  "ENEMY_TOT_GND",    "ENEMY_KEL_GND",    "ENEMY_TOT_SITES",
    "ENEMY_KEL_SITES",  "ALLIED_TOT_AIR",   "ALLIED_KEL_AIR",   "ALLIED_TOT_SHIPS", "ALLIED_KEL_SHIPS",
    "ALLIED_TOT_GND",   "ALLIED_KEL_GND",   "ALLIED_TOT_SITES", "ALLIED_KEL_SITES", "SHELLS_EXPENDED",
    "SHELLS_HIT",       "SHELLS_HR",        "MISSILES_EXPENDED", "MISSILES_HIT",    "MISSILES_HR",
    "BOMBS_EXPENDED",   "BOMBS_HIT",        "BOMBS_HR"};

namespace {

const char* const kUnderlineNames[CIADebriefDialog::UNDERLINES] = {
    "ENEMY_UNDERLINE",  "ENEMY_TOTAL_UNDERLINE",  "ENEMY_KEL_UNDERLINE",
    "ALLIED_UNDERLINE", "ALLIED_TOTAL_UNDERLINE", "ALLIED_KEL_UNDERLINE",
    "EXPENDED_UNDERLINE", "HIT_UNDERLINE",        "RATIO_UNDERLINE"};

enum : unsigned { TEXT_WON = 28680, TEXT_NOT_WON = 28681, TEXT_CAMPAIGN = 12306, TEXT_INSTANT_ACTION = 13608,
                  TEXT_LEAVE = 36989 };
enum { ANSWER_YES = 6, BUTTONS_YES_NO = 4 };

CQIADebriefSubState s_iaDebrief;
int s_mode = IA_DEBRIEF_FINISHED;
int s_skipNextPresent = 0;

// A null message becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string Loc(unsigned number) {
  const char* t = qUtlLocMessage(number);
  return t ? t : "";
}

Vexlan2App& App() { return Vexlan2App::Get(); }

// Shared by the two ways out that give up the sortie. OnResume leaves the HUD alone, since the
// flight goes on.
void HudOff() {
  CfgSetHUDFlag(0);
  HudSelectView(0);
  HudShutdown();
}

}  // namespace

std::map<std::string, std::string> IaDebriefTexts(const DebriefFacts& facts) {
  const DebriefFill campaign = DebriefFillTexts(facts);
  std::map<std::string, std::string> texts;
  // at() throws when the name is absent, so a name added to the table must also be one that
  // DebriefFillTexts writes.
  for (const char* name : kIaDebriefValueNames) texts[name] = campaign.texts.at(name);
  char line[128];
  // The hundreds of the mission number are the campaign: 299 / 100 gives 2.
  std::snprintf(line, sizeof line, "%s %d %s", Loc(TEXT_CAMPAIGN).c_str(), facts.missionNumber / 100,
                Loc(TEXT_INSTANT_ACTION).c_str());
  texts["MISS_CAMP"] = line;
  return texts;
}

// ---------------------------------------------------------------------------
// The dialog.

CIADebriefDialog::CIADebriefDialog(int mode, const std::map<std::string, std::string>& texts) {
  m_mainMenu.SetHandler(this, &CIADebriefDialog::OnMainMenu);
  m_restart.SetHandler(this, &CIADebriefDialog::OnRestart);
  m_resume.SetHandler(this, &CIADebriefDialog::OnResume);
  // If the section cannot be loaded the dialog still exists, but with nothing bound and
  // m_resumeBound false.
  qRdrNode* tree = LoadDefinition(kDialogFile, "IADEBRIEF", 0);
  if (!tree) return;
  BindControl(tree, &m_mainMenu, "MAIN_MENU_BTN");
  BindControl(tree, &m_restart, "RESTART_ACTION_BTN");
  // The resume button joins the page only after an abort; its handler is set in either case.
  m_resumeBound = mode == IA_DEBRIEF_ABORTED;
  if (m_resumeBound) BindControl(tree, &m_resume, "RESUME_ACTION_BTN");
  for (int i = 0; i < VALUE_TEXTS; ++i) {
    BindPrimitive(tree, &m_values[i], kIaDebriefValueNames[i]);
    const auto t = texts.find(kIaDebriefValueNames[i]);
    m_values[i].SetText(t == texts.end() ? "" : t->second.c_str());
  }
  for (int i = 0; i < UNDERLINES; ++i) BindPrimitive(tree, &m_underlines[i], kUnderlineNames[i]);
  EndDefinition(tree);
  SetAllFlags(2);
  InvalidateAll();
}

// The controls are members of this class and die before the base destructor runs, so they are
// taken off the page while they still exist.
CIADebriefDialog::~CIADebriefDialog() { RemoveAll(); }

void CIADebriefDialog::OnMainMenu() {
  // Any answer but yes stays on the page; the skip flag below is set either way.
  if (GameMessageBox(qUtlLocMessage(TEXT_LEAVE), "", BUTTONS_YES_NO) == ANSWER_YES) {
    HudOff();
    PushMainMenu(0);
  }
  s_skipNextPresent = 1;
}

void CIADebriefDialog::OnResume() {
  App().RequestPop(0);
  s_skipNextPresent = 1;
}

// The player lands on the instant-action choices, with the menus below them.
void CIADebriefDialog::OnRestart() {
  Vexlan2App& app = App();
  app.m_core.FreePausedSounds();
  StatsReset();
  app.PopTo(nullptr, 1);
  HudOff();
  // Requested from the bottom up, so that the instant-action choices end on top.
  PushMainMenu(0);
  PushNewGameScreen();
  PushInstantActionScreen();
  s_skipNextPresent = 1;
}

// ---------------------------------------------------------------------------
// The sub-state.

CQIADebriefSubState::~CQIADebriefSubState() {
  delete m_dialog;
  m_dialog = nullptr;
}

int CQIADebriefSubState::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  qSndLoadSet("DIALOG");
  qInCmdMapPush(nullptr);
  const DebriefFacts facts = DebriefCurrentFacts();
  StatsSetMissionStatus(Loc(facts.won ? TEXT_WON : TEXT_NOT_WON).c_str());
  const std::map<std::string, std::string> texts = IaDebriefTexts(facts);
  // The state object is static and entered again for each sortie; deleting a null pointer does
  // nothing.
  delete m_dialog;
  m_dialog = new CIADebriefDialog(s_mode, texts);
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  // The volume is read before it is halved. Exit writes the saved values back instead of doubling,
  // because the shift drops the low bit: 5 becomes 2, and doubling would give 4.
  qSndCdGetVolume(&m_cdVolume[0], &m_cdVolume[1]);
  qSndCdSetVolume(static_cast<uint16_t>(m_cdVolume[0] >> 1), static_cast<uint16_t>(m_cdVolume[1] >> 1));
  std::printf("instant-action debriefing: mission %d %s%s\n", facts.missionNumber, facts.won ? "won" : "lost",
              s_mode == IA_DEBRIEF_ABORTED ? ", aborted" : "");
  std::string rows;
  // Starts at 3 to pass over MISS_CAMP, TIMER and PIL_STAT and log the loss and weapon rows.
  for (int i = 3; i < CIADebriefDialog::VALUE_TEXTS; ++i)
    rows += std::string(" ") + kIaDebriefValueNames[i] + "=" + texts.at(kIaDebriefValueNames[i]);
  std::printf("instant-action debriefing:%s\n", rows.c_str());
  std::fflush(stdout);
  return 1;
}

int CQIADebriefSubState::Update() {
  FrontEndFrame(m_dialog, false, &s_skipNextPresent);
  return 0;
}

void CQIADebriefSubState::Exit() {
  // Deactivation takes the dialog as its argument, so it comes before the delete.
  FrontEndDeactivate(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
  qInKbdFlush();
  qInCmdMapPop();
  FrontEndRestoreSwap(m_savedBufferSwap);
  qSndCdSetVolume(m_cdVolume[0], m_cdVolume[1]);
}

void CQIADebriefSubState::Pause(int) {
  // The dialog is kept through a pause, so Resume can take up the same one.
  if (!m_dialog) return;
  qVidLockBack();
  m_dialog->SetActive(0);
  m_dialog->DrawBackground();
  qVidUnlockBack();
}

void CQIADebriefSubState::Resume(int param) {
  if (param != 0 || !m_dialog) return;
  FrontEndSetRenderTarget();
  FrontEndResume(m_dialog, &m_dialog->m_cursor);
  qVidPresent();
}

CQIADebriefSubState& IADebriefSubState() { return s_iaDebrief; }
int IADebriefMode() { return s_mode; }

void PushIADebriefScreen(int mode) {
  s_mode = mode;
  qGameApp()->RequestPush(&s_iaDebrief, 0);
}

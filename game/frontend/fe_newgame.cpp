// The new-game screen. The pilot list shows the pilots that have a pilot
// file; typing a name switches to that pilot at every keystroke (a new name
// is a fresh pilot with the first mission open). The mission list shows the
// campaign missions won and the next one, which is selected.
#include "fe_newgame.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Vexlan2App.h"
#include "config.h"
#include "hud.h"
#include "mission.h"
#include "plat_file.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

namespace {

// Keeps four things in step: the typed name, the stored player name, the pilot status in memory
// and the two lists. FillMissions does this for one name, and typing, choosing a pilot and
// pressing Enter all lead to it. FillPilots empties the mission list, so where both are needed it
// runs first. Starting a mission turns the chosen row back into campaign and mission numbers, then
// either enters the flight state for the first time or reuses the mission still loaded under the
// menus. The dialog is kept between visits, and Enter refills it.
enum : unsigned {
  TEXT_MISSION_ROW = 37266,
  TEXT_FIRST_TITLE = 36944,
  TEXT_NOT_FLOWN = 36990,
  TEXT_NAME_REFUSED = 36997,
  TEXT_DELETE_1 = 36998,
  TEXT_DELETE_2 = 36999,
};
enum { ANSWER_YES = 6, BUTTONS_OK = 0, BUTTONS_YES_NO = 4 };

// Owns the dialog, which CreateNewGameDialog and DestroyNewGameDialog reach through it.
CQNewGameSubState s_newGame;

void SetRange(CQ2DListBox& list, int count, int visible, int first) {
  list.m_itemCount = count;
  list.m_visibleRows = visible;
  list.ScrollTo(first);
  list.ShowVisibleRange();
}

// The PlayerName setting is a 20-byte block that a settings store may hand
// back without a terminator: it is read to its size at most.
std::string PlayerName() {
  const char* block = CfgGetPlayerName();
  return std::string(block, strnlen(block, PILOT_NAME_MAX + 1));
}

// A pilot the player named gets a pilot file at once, so that it is listed
// from then on; a name that cannot be a file name is refused with a message.
bool KeepPilot(const char* name) {
  if (!PilotNameIsValid(name)) {
    GameMessageBox(qUtlLocMessage(TEXT_NAME_REFUSED), "", BUTTONS_OK);
    return false;
  }
  const std::string file = PilotGetDir(name) + ".000";
  // An existing file is left alone, so naming a known pilot does not overwrite his results. A new
  // file receives the status now in memory.
  if (!platFileExists(file.c_str())) PilotSave(name, PilotCurrentStatus());
  return true;
}

}  // namespace

// The highest mission done decides, gaps included: with results 0 and 3 done, available is 3 + 2 =
// 5. Finishing the last one would give one too many, hence the limit. The last open mission is
// selected, and the list is scrolled so that it is the bottom row.
NewGameMissionRange NewGameMissionsFor(const PilotStatus& status) {
  int available = 1;
  for (int n = 0; n < PILOT_RESULTS; ++n)
    if (status.results[n].done) available = n + 2;
  if (available > PILOT_RESULTS) available = PILOT_RESULTS;
  const int visible = available < NEWGAME_MISSION_ROWS ? available : NEWGAME_MISSION_ROWS;
  return {available, visible, available - visible, available - 1};
}

// The two halves come through one shared text buffer: the first is copied
// before the second is fetched.
std::string NewGameDeleteQuestion() {
  const std::string first = qUtlLocMessage(TEXT_DELETE_1);
  return first + " " + qUtlLocMessage(TEXT_DELETE_2) + "?";
}

std::vector<std::string> NewGamePilotNames() {
  std::vector<std::string> names;
  std::error_code error;
  const std::string folder = platPathMap("SavedGames");
  // The error code makes a missing folder yield an empty list instead of an exception. The
  // directory gives its entries in no set order, and they are not sorted here.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    // "Ace.000" has 7 characters and gives "Ace", while a file named just ".000" has no pilot name
    // and is passed over.
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".000") != 0) continue;
    std::string name = file.substr(0, file.size() - 4);
    if (PilotNameIsValid(name.c_str())) names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------
// Controls.

void CNewGameListBox::OnSelect(int index) {
  if (m_owner && m_handler) (m_owner->*m_handler)(index);
}

void CNewGameScrollBar::OnScroll() {
  if (m_listBox) m_listBox->ScrollTo(GetValue());
}

void CNewGameEdit::OnClick() {
  SetFocus(1);
  CQ2DEditBox::OnClick();
}

void CNewGameEdit::OnEnterKey() {
  if (m_owner) m_owner->OnNameEntered();
}

// ---------------------------------------------------------------------------
// The dialog.

CNewGameDialog::CNewGameDialog() {
  m_name.m_owner = this;
  m_name.SetMaxLength(NEWGAME_NAME_SIZE);
  m_pilots.m_owner = m_missions.m_owner = this;
  m_pilots.m_handler = &CNewGameDialog::OnSelectPilot;
  m_missions.m_handler = &CNewGameDialog::OnSelectMission;
  m_start.SetHandler(this, &CNewGameDialog::OnStartGame);
  m_mainMenu.SetHandler(this, &CNewGameDialog::OnMainMenu);
  m_instantAction.SetHandler(this, &CNewGameDialog::OnInstantAction);
  m_delete.SetHandler(this, &CNewGameDialog::OnDelete);
  qRdrNode* tree = LoadDefinition(kDialogFile, "NEWGAME", 0);
  if (tree) {
    BindControl(tree, &m_name, "PLAYERNAME");
    BindControl(tree, &m_start, "STARTGAME");
    BindControl(tree, &m_mainMenu, "MAINMENU");
    BindControl(tree, &m_instantAction, "IAF_BTN");
    BindControl(tree, &m_pilotBar, "P_THUMB_BTN");
    BindControl(tree, &m_missionBar, "M_THUMB_BTN");
    BindControl(tree, &m_pilots, "PLAYER_LIST_BOX");
    BindControl(tree, &m_missions, "MISSION_LIST_BOX");
    BindControl(tree, &m_delete, "DELETE");
    EndDefinition(tree);
  }
  m_pilotBar.AttachListBox(&m_pilots);
  m_missionBar.AttachListBox(&m_missions);
  SetAllFlags(0);
}

CNewGameDialog::~CNewGameDialog() {
  // The typing focus is given up while the edit box still exists, so that no pointer to it is left
  // behind.
  if (CQ2DEditBox::CharOwner() == &m_name) m_name.SetFocus(0);
  RemoveAll();
}

void CNewGameDialog::FillPilots() {
  const std::vector<std::string> names = NewGamePilotNames();
  m_pilots.Clear();
  for (const std::string& name : names) m_pilots.AddItem(name.c_str());
  const int count = static_cast<int>(names.size());
  SetRange(m_pilots, count, count < NEWGAME_PILOT_ROWS ? count : NEWGAME_PILOT_ROWS, 0);
  // The missions belong to a pilot, so they are emptied too and stay so until FillMissions runs.
  m_missions.Clear();
  SetRange(m_missions, 0, 0, 0);
  m_pilotBar.AttachListBox(&m_pilots);
  m_missionBar.AttachListBox(&m_missions);
}

void CNewGameDialog::FillMissions(const char* name) {
  m_pilots.Select(-1);
  m_missions.Select(-1);
  m_missions.Clear();
  SetRange(m_missions, 0, 0, 0);
  CfgSetPlayerName(name);
  // The name is read back from the settings and put in the box, so both hold the same text even if
  // the store shortened it. Otherwise CheckTypedName would find a difference on each frame and
  // load the pilot again.
  const std::string pilot = PlayerName();
  m_name.SetText(pilot.c_str());
  PilotStatus& status = PilotCurrentStatus();
  PilotLoad(pilot.c_str(), status);
  for (int n = 0; n < PILOT_RESULTS; ++n) {
    char row[64], text[160];
    // Both numbers count from 1: n = 0 is campaign 1, mission 1, and n = PILOT_MISSIONS is
    // campaign 2, mission 1.
    if (qUtlLocFormat(row, sizeof row, TEXT_MISSION_ROW, n / PILOT_MISSIONS + 1, n % PILOT_MISSIONS + 1) == 0)
      row[0] = '\0';
    // The titles have consecutive text numbers, so a mission won at n = 3 uses 36944 + 3 = 36947.
    const unsigned title = status.results[n].done ? TEXT_FIRST_TITLE + n : TEXT_NOT_FLOWN;
    std::snprintf(text, sizeof text, "%s %s", row, qUtlLocMessage(title));
    m_missions.SetItem(text, n);
  }
  const NewGameMissionRange range = NewGameMissionsFor(status);
  // Rows were made for all results; this count is what keeps the ones not yet open out of reach.
  SetRange(m_missions, range.count, range.visible, range.first);
  m_missions.Select(range.selected);
  m_missionBar.AttachListBox(&m_missions);
  m_missions.ShowVisibleRange();
}

void CNewGameDialog::CheckTypedName() {
  const char* typed = m_name.GetText();
  // This compares the characters, not the pointers, and ends the check on frames where nothing was
  // typed.
  if (typed == PlayerName()) return;
  // Copied because FillMissions replaces the text of the very box that typed points into.
  const std::string name = typed;
  FillMissions(name.c_str());
}

void CNewGameDialog::OnNameEntered() {
  const std::string name = m_name.GetText();
  if (!KeepPilot(name.c_str())) return;
  // The list is read again so that a pilot file just made shows up.
  FillPilots();
  FillMissions(name.c_str());
  m_name.SetFocus(1);
}

void CNewGameDialog::OnSelectPilot(int index) {
  const char* text = m_pilots.ItemText(index);
  if (!text) return;
  const std::string name = text;
  FillMissions(name.c_str());
  // Selected last, because FillMissions clears the selection in the pilot list.
  m_pilots.Select(index);
}

void CNewGameDialog::OnSelectMission(int index) {
  // The limit is the count of open missions, not the number of rows made, so a locked mission
  // cannot be chosen.
  if (index < 0 || index >= m_missions.m_itemCount) return;
  if (qSndEntry* sound = qSndFind("snd_select")) qSndPlay(sound, 1.0f);
  m_missions.Select(index);
}

void CNewGameDialog::OnStartGame() {
  const std::string name = m_name.GetText();
  const int row = m_missions.GetSelected();
  if (row < 0 || !KeepPilot(name.c_str())) return;
  CfgSetPlayerName(name.c_str());
  CfgSetHUDFlag(0);
  if (HudIsBuilt()) {
    HudSelectView(0);
    HudShutdown();
  }
  Vexlan2App& app = Vexlan2App::Get();
  // The reverse of the row labels in FillMissions: row 0 is campaign 1, mission 1.
  const int campaign = row / PILOT_MISSIONS + 1, mission = row % PILOT_MISSIONS + 1;
  if (app.m_missionStarted) {
    NewGameStartOverFlight(campaign, mission);
    return;
  }
  // The first flight: the in-flight state's entry loads and starts it.
  Mission().SelectMission(campaign, mission);
  app.PopTo(nullptr, 0);
  app.RequestSwitch(&app.m_core, 0);
}

// With campaign 2, mission 3 loaded, asking for the same gives a restart, mission 5 of campaign 2
// continues, and any mission of campaign 1 reloads. Without a loaded mission the other numbers do
// not matter.
NewGameStart NewGameStartChoice(int loaded, int loadedCampaign, int loadedMission, int campaign, int mission) {
  if (!loaded || loadedCampaign != campaign) return NEWGAME_RELOAD;
  return loadedMission == mission ? NEWGAME_RESTART : NEWGAME_CONTINUE;
}

void NewGameStartOverFlight(int campaign, int mission) {
  Vexlan2App& app = Vexlan2App::Get();
  CMission& m = Mission();
  int loadedCampaign = -1, loadedMission = -1;
  const int loaded = m.GetLoadedMission(&loadedCampaign, &loadedMission);
  const NewGameStart choice = NewGameStartChoice(loaded, loadedCampaign, loadedMission, campaign, mission);
  // Indexed by the choice, so the order must follow the values of NewGameStart.
  static const char* const kNames[] = {"restart", "continue", "reload"};
  // Campaign 2, mission 5 is logged as 205.
  std::printf("new game: %s for mission %d\n", kNames[choice], campaign * 100 + mission);
  std::fflush(stdout);
  // The load draws its briefing on the unlocked back buffer.
  const int video = qVidIsOpen();
  if (video) qVidUnlockBack();
  if (choice == NEWGAME_RESTART) {
    m.Restart();
  } else if (choice == NEWGAME_CONTINUE) {
    m.Continue(0, mission);
  } else {
    m.Stop();
    m.SelectMission(campaign, mission);
    m.Start(1);
  }
  MainMenuSkipNextPresent();
  // The back buffer was locked on entry and is locked again for the caller.
  if (video) qVidLockBack();
  app.PopTo(&app.m_core, 0);
}

void CNewGameDialog::OnMainMenu() {
  // The name goes into the settings unchecked, and no pilot file is made for it.
  CfgSetPlayerName(m_name.GetText());
  qGameApp()->RequestPop(0);
}

void CNewGameDialog::OnInstantAction() { PushInstantActionScreen(); }

void CNewGameDialog::OnDelete() {
  if (GameMessageBox(NewGameDeleteQuestion().c_str(), "", BUTTONS_YES_NO) != ANSWER_YES) return;
  // The stored name is the one deleted, which CheckTypedName keeps equal to the text in the box.
  PilotDeleteFiles(PlayerName().c_str());
  FillPilots();
}

// ---------------------------------------------------------------------------
// The sub-state.

CQNewGameSubState::~CQNewGameSubState() { DestroyNewGameDialog(); }

int CQNewGameSubState::Enter() {
  qSndLoadSet("DIALOG");
  qInKbdFlush();
  m_savedBufferSwap = FrontEndTakeSwap();
  qInCmdMapPush(nullptr);
  qInCmdMapClear();
  CreateNewGameDialog();
  const std::string name = PlayerName();
  qVidLockBack();
  m_dialog->m_name.SetText(name.c_str());
  m_dialog->SetActive(1);
  m_dialog->SetCursor(&m_dialog->m_cursor);
  m_dialog->FillPilots();
  // Has to follow FillPilots, which leaves the mission list empty.
  m_dialog->FillMissions(name.c_str());
  m_dialog->m_name.SetFocus(1);
  m_dialog->InvalidateAll();
  qVidUnlockBack();
  return 1;
}

int CQNewGameSubState::Update() {
  // Runs before the frame is drawn, so the lists already match the name typed.
  if (m_dialog) m_dialog->CheckTypedName();
  FrontEndFrame(m_dialog);
  return 0;
}

// The dialog is put to sleep but not deleted, unlike the lobby's.
void CQNewGameSubState::Exit() {
  if (m_dialog) {
    m_dialog->m_name.SetFocus(0);
    qVidLockBack();
    m_dialog->SetActive(0);
    qVidUnlockBack();
  }
  qInCmdMapPop();
  FrontEndRestoreSwap(m_savedBufferSwap);
}

void CQNewGameSubState::Pause(int) {
  if (!m_dialog) return;
  // Without the focus the name box takes no typing while another screen is on top.
  m_dialog->m_name.SetFocus(0);
  qVidLockBack();
  m_dialog->SetActive(0);
  m_dialog->DrawBackground();
  qVidUnlockBack();
}

void CQNewGameSubState::Resume(int param) {
  if (!m_dialog) return;
  m_dialog->m_name.SetFocus(1);
  // A nonzero parameter gives the focus back but skips the redraw.
  if (param) return;
  FrontEndResume(m_dialog, &m_dialog->m_cursor);
}

CQNewGameSubState& NewGameSubState() { return s_newGame; }

void CreateNewGameDialog() {
  // Both are tested because DestroyNewGameDialog clears the pointer and leaves m_created set.
  if (s_newGame.m_created && s_newGame.m_dialog) return;
  s_newGame.m_dialog = new CNewGameDialog;
  s_newGame.m_dialog->SetActive(0);
  s_newGame.m_created = 1;
}

void DestroyNewGameDialog() {
  delete s_newGame.m_dialog;
  s_newGame.m_dialog = nullptr;
}

void PushNewGameScreen() { qGameApp()->RequestPush(&s_newGame, 0); }

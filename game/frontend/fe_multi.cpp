// The multiplayer lobby: pick a connection, give a phone number or host
// address where one is needed, connect, see the sessions found with their
// teams and players, then join one (PLAY) or go on to create one (NEW SESSION).
#include <cstdio>
#include <cstring>
#include <string>

#include "fe_newsession.h"
#include "Vexlan2App.h"
#include "config.h"
#include "frontend.h"
#include "netgame.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Runs the lobby dialog and, apart from it, a message box shown during a network flight. Entering
// the lobby builds a fresh dialog, whose Update polls for sessions once connection settings exist
// and refills sessions, then teams, then players, since each list depends on the choice in the one
// before. The dialog's m_connected says that a connection has been taken up, while
// m_settings->m_connected tells whether the link is up, which joining needs. The message box is
// one shared object made on demand, and its Show and Close stay paired because they push and pop
// the command map.
enum : unsigned {
  TEXT_ENTER_PHONE = 37204,
  TEXT_ENTER_HOST = 37205,
  TEXT_NEW_TEAM = 37267,
  TEXT_DEFAULT_TEAM = 37268,
  TEXT_LEAVE_NETWORK_GAME = 36989,
};

// The command the box's map defines, so that the flight's keys do nothing under it.
constexpr int kBoxCommand = 69;

// Owned here: CreateGameMessageBox makes it on first use and DestroyGameMessageBox frees it, so it
// is null before and after.
CMessageBoxDialog* s_gameMessageBox = nullptr;

// Rows of the team and player lists that fit their wells.
constexpr int kVisibleTeamRows = 8;

// The sub-state is static, but the dialog it owns lives from Enter to Exit.
CQMultiSubState s_multiSubState;

// Strips spaces and tabs from both ends and keeps those inside; null or blank text gives an empty
// string. For two spaces, "Red Team" and a tab, first is 2 and last is 9, so 9 - 2 + 1 = 8
// characters are kept.
std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// A list with its rows shown (the visible range) or hidden.
void ShowList(CQ2DListBox& list, int show) {
  if (show) {
    list.ShowFor(-1.0f);
    list.ShowVisibleRange();
    return;
  }
  // The rows are hidden one by one as well, as they carry their own visible flag.
  list.HideAll();
  for (CQ2DListBoxItem* row : list.m_rows) row->SetVisible(0);
}

std::string DefaultTeamName(const char* player) {
  char team[128];
  // A result of 0 means that no text was made, so the buffer is emptied before it is turned into a
  // string.
  if (qUtlLocFormat(team, sizeof team, TEXT_DEFAULT_TEAM, player) == 0) team[0] = '\0';
  return team;
}

// Run this after the rows have been added or cleared, because the counts come from RowCount. With
// room for 8, 3 rows give 3 visible and 12 rows give 8; the list goes back to its top either way.
void SetRows(CQ2DListBox& list, int visible) {
  list.m_itemCount = list.RowCount();
  list.m_visibleRows = list.RowCount() < visible ? list.RowCount() : visible;
  list.m_firstVisible = 0;
  list.ShowVisibleRange();
}

}  // namespace

// ---------------------------------------------------------------------------
// Controls.

CMultiToggle::~CMultiToggle() {
  // A label is taken off the list that holds it before it is deleted, or that list would keep a
  // pointer to freed memory.
  for (CQ2DFlashText* label : m_onLabels) {
    if (label->m_list) label->m_list->Remove(label);
    delete label;
  }
  if (m_onImage) qImgRelease(m_onImage);
}

// The ON block is optional: without it the toggle still holds its state but has no picture or
// labels of its own for it.
void CMultiToggle::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  const qRdrNode* on = qRdrFind(block, "ON");
  if (!on) return;
  if (const char* name = q2DItemString(qRdrFind(on, "BITMAP"), 0)) m_onImage = q2DLoadImage(name, 0);
  if (const qRdrNode* label = qRdrFind(on, "LABEL")) MakeLabels(label, &m_onLabels, 0);
}

// Lays the "on" look over whatever the base button last showed. When the toggle is off, just the
// "on" labels are hidden and the base button's look stays as it is.
void CMultiToggle::ShowLook() {
  ShowLabels(m_onLabels, m_on && !IsHidden());
  if (!m_on) return;
  ShowLabels(m_normalLabels, 0);
  ShowLabels(m_rolloverLabels, 0);
  ShowLabels(m_activatedLabels, 0);
  if (m_onImage) SetImageSurface(m_onImage);
}

void CMultiToggle::SetOn(int on) {
  m_on = on ? 1 : 0;
  // ShowLook does not bring the normal look back by itself, so switching off restores the picture
  // and the normal labels here first.
  if (!m_on) {
    if (m_normalImage) SetImageSurface(m_normalImage);
    ShowLabels(m_rolloverLabels, 0);
    ShowLabels(m_activatedLabels, 0);
    ShowLabels(m_normalLabels, !IsHidden());
  }
  ShowLook();
  Invalidate();
}

// The base button changes its picture and labels for the pointer, so the "on" look has to be put
// back after it, here and in OnMouseLeave.
void CMultiToggle::OnMouseEnter() {
  CQ2DButton::OnMouseEnter();
  ShowLook();
}

void CMultiToggle::OnMouseLeave() {
  CQ2DButton::OnMouseLeave();
  ShowLook();
}

// The button's own click first (sound, image), then the state change.
void CMultiToggle::OnClick() {
  CQ2DButton::OnClick();
  CMultiDialog* owner = m_owner;
  Handler handler = m_handler;
  // The handler must leave this button alive, since ShowLook still runs on it afterwards.
  // OnConnect and OnOkToConnect call SetOn from inside this call.
  if (owner && handler) (owner->*handler)();
  ShowLook();
}

void CMultiEdit::OnClick() {
  // The other boxes lose the focus before the base class handles the click, so that one box at a
  // time takes the typing.
  if (m_owner) m_owner->FocusEdit(this);
  CQ2DEditBox::OnClick();
}

void CMultiEdit::OnEnterKey() {
  // Enter counts as a click on the linked button, but not while that button is hidden, as the OK
  // button is until a modem or TCP/IP connection is taken up.
  if (m_enterClicks && !m_enterClicks->IsHidden()) m_enterClicks->OnClick();
}

void CMultiListBox::OnSelect(int index) {
  // A list without a handler ignores the choice; the player list is left that way.
  if (m_owner && m_handler) (m_owner->*m_handler)(index);
}

void CMultiScrollBar::OnScroll() {
  if (m_listBox) m_listBox->ScrollTo(GetValue());
}

// ---------------------------------------------------------------------------
// The dialog.

CMultiDialog::CMultiDialog() : m_enterPhoneIp(nullptr, 0, 0) {
  m_callsign.m_owner = m_teamName.m_owner = m_editTcpip.m_owner = m_editPhone.m_owner = this;
  m_editTcpip.m_enterClicks = m_editPhone.m_enterClicks = &m_okToConnect;
  m_teamList.m_owner = m_playerList.m_owner = m_sessionList.m_owner = this;
  m_teamList.m_handler = &CMultiDialog::OnSelectTeam;
  m_sessionList.m_handler = &CMultiDialog::OnSelectSession;
  m_play.SetHandler(this, &CMultiDialog::OnPlay);
  m_newSession.SetHandler(this, &CMultiDialog::OnNewSession);
  m_connect.SetHandler(this, &CMultiDialog::OnConnect);
  m_okToConnect.SetHandler(this, &CMultiDialog::OnOkToConnect);
  m_callsign.SetMaxLength(CALLSIGN_SIZE + 1);
  m_teamName.SetMaxLength(TEAMNAME_SIZE + 1);
  m_editTcpip.SetMaxLength(TCPIP_SIZE + 1);
  m_editPhone.SetMaxLength(PHONE_SIZE + 1);

  qNetInit(&g_qNetAppGuid);
  qRdrNode* tree = LoadDefinition(kDialogFile, "MULTIPLAYER", 0);
  if (tree) {
    BindControl(tree, &m_callsign, "CALLSIGN");
    BindControl(tree, &m_teamName, "TEAMNAME");
    BindControl(tree, &m_connections, "CONNECTIONS");
    BindControl(tree, &m_sessionSlider, "SESSION_SLIDER");
    BindControl(tree, &m_sessionList, "SESSION_LIST_BOX");
    BindControl(tree, &m_teamList, "TEAM_LIST_BOX");
    BindControl(tree, &m_playerList, "PLAYER_LIST_BOX");
    BindControl(tree, &m_back, "BACK_BTN");
    BindControl(tree, &m_play, "PLAY_BTN");
    BindControl(tree, &m_newSession, "NEW_SESS_BTN");
    BindControl(tree, &m_connect, "CONNECT_BTN");
    BindControl(tree, &m_editTcpip, "EDIT_TCPIP");
    BindControl(tree, &m_editPhone, "EDIT_PHONE");
    BindControl(tree, &m_okToConnect, "OK_TO_CONNECT");
    BindPrimitive(tree, &m_enterPhoneIp, "ENTER_PHONE_IP");
    EndDefinition(tree);
  }
  m_sessionSlider.AttachListBox(&m_sessionList);
  m_enterPhoneIp.SetVisible(0);
  // Puts the controls into their unconnected state through the same path as a later disconnect.
  // That path deletes m_settings, which must therefore be null by now.
  SetConnected(0);
  m_sessionCount = 0;
  m_selectedSession = -1;
  m_teamGroup = 0;
}

CMultiDialog::~CMultiDialog() {
  // The edit box that receives typed characters is known outside this dialog, so the focus is
  // given up before the boxes are destroyed with it.
  CQ2DEditBox* owner = CQ2DEditBox::CharOwner();
  if (owner == &m_callsign || owner == &m_teamName || owner == &m_editTcpip || owner == &m_editPhone)
    owner->SetFocus(0);
  delete m_settings;
  RemoveAll();
}

// Translates the row chosen in the control into an entry of the network layer's table. The table
// is fetched anew on each call, and null is returned when nothing is chosen or the entry is past
// the table's present end.
qNetConnection* CMultiDialog::CurrentConnection() const {
  int count = 0;
  qNetConnection* entries = qNetGetConnections(&count);
  const int value = m_connections.GetIndex();
  if (!entries || value < 0 || value >= static_cast<int>(m_connectionIndex.size())) return nullptr;
  const int entry = m_connectionIndex[static_cast<size_t>(value)];
  return entry < count ? &entries[entry] : nullptr;
}

int CMultiDialog::CurrentKind() const {
  const qNetConnection* entry = CurrentConnection();
  return entry ? entry->kind : -1;
}

void CMultiDialog::FillConnections() {
  qNetInit(&g_qNetAppGuid);
  qNetAddHandler(QNET_MSG_TEXT, OnNetText, 0);
  qNetEnumConnections();
  int count = 0;
  qNetConnection* entries = qNetGetConnections(&count);
  m_connectionIndex.clear();
  // The first connection that works here is preselected; only when none does,
  // the first IPX one, else the last.
  int preselect = -1, ipx = -1;
  for (int i = 0; i < count; ++i) {
    // Stopping at the first item the control refuses keeps m_connectionIndex the same length as
    // the control's list, so a row number can index it directly.
    if (!m_connections.AddItemText(entries[i].displayName.c_str())) break;
    m_connectionIndex.push_back(i);
    const int at = static_cast<int>(m_connectionIndex.size()) - 1;
    if (preselect < 0 && entries[i].available) preselect = at;
    if (ipx < 0 && entries[i].displayName.find("IPX") != std::string::npos) ipx = at;
  }
  // With three entries that do not work here and an IPX one in the middle, ipx is 1 and is taken.
  // With no entries at all the size less one gives -1, and the control is left without a choice.
  if (preselect < 0) preselect = ipx;
  if (preselect < 0) preselect = static_cast<int>(m_connectionIndex.size()) - 1;
  if (preselect >= 0) m_connections.SetIndex(preselect);
  m_connections.Invalidate();
}

// Passing null takes the focus from all four boxes, as a disconnect does.
void CMultiDialog::FocusEdit(CMultiEdit* box) {
  for (CMultiEdit* e : {&m_callsign, &m_teamName, &m_editTcpip, &m_editPhone})
    if (e != box) e->SetFocus(0);
  if (box) box->SetFocus(1);
}

// Pass 1 only while no settings are held, because m_settings is overwritten without being deleted;
// OnConnect sees to this by testing m_connected. Passing 0 is fine in either state and returns the
// dialog to its starting look.
void CMultiDialog::SetConnected(int connected) {
  if (connected) {
    m_settings = qNetCreateConnectionSettings(CurrentConnection());
    // When no settings can be made, the full reset runs, so no control is left half switched over.
    if (!m_settings) {
      SetConnected(0);
      return;
    }
    m_connected = 1;
    m_connect.SetOn(1);
    // The choice is locked while settings exist, because CurrentKind reads the control again later
    // and must still name the connection the settings were made for.
    FrontEndEnable(m_connections, 0);
    FrontEndEnable(m_newSession, 1);
    ShowList(m_teamList, 1);
    ShowList(m_playerList, 1);
    switch (CurrentKind()) {
      // A modem needs a number first, so nothing is dialled here: the phone box and OK appear, and
      // OnOkToConnect opens the link. TCP/IP works the same way with a host address.
      case QNET_MODEM:
        m_editPhone.ShowFor(-1.0f);
        m_okToConnect.ShowFor(-1.0f);
        m_okToConnect.SetOn(0);
        m_enterPhoneIp.Printf("%s", qUtlLocMessage(TEXT_ENTER_PHONE));
        m_enterPhoneIp.SetVisible(1);
        FocusEdit(&m_editPhone);
        break;
      case QNET_IPX:
        m_sessionSlider.ShowFor(-1.0f);
        ShowList(m_sessionList, 1);
        // IPX needs no address, so it connects at once, and the first search for sessions follows
        // a second later.
        m_settings->Connect(true);
        m_pollTimer = 1.0f;
        m_enterPhoneIp.SetVisible(0);
        break;
      case QNET_TCPIP:
        m_editTcpip.ShowFor(-1.0f);
        m_okToConnect.ShowFor(-1.0f);
        m_okToConnect.SetOn(0);
        m_enterPhoneIp.Printf("%s", qUtlLocMessage(TEXT_ENTER_HOST));
        m_enterPhoneIp.SetVisible(1);
        FocusEdit(&m_editTcpip);
        break;
      default:
        break;
    }
    InvalidateAll();
    return;
  }
  // From here the settings are gone, and PollSessions, OnPlay, OnNewSession and OnOkToConnect do
  // nothing while the pointer is null.
  delete m_settings;
  m_settings = nullptr;
  m_connected = 0;
  m_connect.SetOn(0);
  FrontEndEnable(m_connections, 1);
  m_editPhone.HideAll();
  m_editTcpip.HideAll();
  FrontEndEnable(m_newSession, 0);
  FrontEndEnable(m_play, 0);
  ShowList(m_teamList, 0);
  ShowList(m_playerList, 0);
  m_okToConnect.SetOn(0);
  m_okToConnect.HideAll();
  m_enterPhoneIp.SetVisible(0);
  m_sessionList.Clear();
  SetRows(m_sessionList, VISIBLE_SESSIONS);
  m_sessionCount = 0;
  m_selectedSession = -1;
  m_teamGroup = 0;
  m_teamGroups.clear();
  FocusEdit(nullptr);
  InvalidateAll();
}

void CMultiDialog::EnablePlay(int enable) {
  // Update calls this on each active frame, so an unchanged state returns early instead of
  // redrawing the whole dialog.
  if (m_play.m_enabled == enable) return;
  FrontEndEnable(m_play, enable);
  InvalidateAll();
}

void CMultiDialog::PollSessions(float dt) {
  if (!m_settings) return;
  // The timer counts down to the next search. After a success it is set to 5 seconds, so with
  // frames of 0.5 seconds the tenth call reaches 0 and searches again.
  m_pollTimer -= dt;
  if (m_pollTimer > 0.0f) return;
  int count = 0;
  uint32_t result = QNET_OK;
  if (qNetEnumSessions(&count, &result) == 0) {
    m_pollTimer = 5.0f;
    RefillSessions(count);
    InvalidateAll();
    return;
  }
  // While the link is still being made the timer stays at 0, which asks again on the next frame;
  // other failures wait 5 seconds.
  m_pollTimer = result == QNET_ERR_CONNECTING ? 0.0f : 5.0f;
  if (result == QNET_ERR_NOCONNECTION) SetConnected(0);
}

int CMultiDialog::Update(float dt) {
  if (!m_active) return 0;
  PollSessions(dt);
  // The settings are tested after the poll because PollSessions may have dropped the connection
  // and deleted them.
  EnablePlay(m_settings && m_settings->m_connected && m_sessionList.RowCount() > 0 ? 1 : 0);
  return CFullScreenDialog::Update(dt);
}

void CMultiDialog::RefillSessions(int count) {
  const char* selected = m_sessionList.ItemText(m_sessionList.GetSelected());
  // The chosen name is copied before Clear removes the rows. It is how the choice survives a
  // refill, since a session's index may change between searches.
  const std::string remembered = selected ? selected : "";
  m_sessionList.Clear();
  if (count != m_sessionCount) {
    std::printf("lobby: %d session(s) found\n", count > 0 ? count : 0);
    std::fflush(stdout);
  }
  m_sessionCount = count;
  if (count <= 0) {
    FrontEndEnable(m_play, 0);
    m_selectedSession = -1;
    m_teamList.Clear();
    m_playerList.Clear();
    m_teamGroups.clear();
    m_teamGroup = 0;
    SetRows(m_sessionList, VISIBLE_SESSIONS);
    m_sessionSlider.AttachListBox();
    return;
  }
  int row = 0;
  for (int i = 0; i < count; ++i) {
    const char* name = qNetGetSessionName(i);
    // A session without a name still gets an empty row, so that the row number stays equal to the
    // session index used for joining.
    m_sessionList.AddItem(name ? name : "");
    // If the remembered session is gone, row stays 0 and the first one is chosen; if two share the
    // name, the later one is.
    if (name && !remembered.empty() && remembered == name) row = i;
  }
  SetRows(m_sessionList, VISIBLE_SESSIONS);
  m_sessionSlider.AttachListBox();
  m_sessionList.Select(row);
  // Set before RefillTeams, because FillPlayers looks up the players by m_selectedSession.
  m_selectedSession = row;
  FrontEndEnable(m_play, 1);
  RefillTeams(row);
}

void CMultiDialog::RefillTeams(int session) {
  const int selectedRow = m_teamList.GetSelected();
  // Row 0 is the "new team" row and has no group behind it, so it is not remembered as a team.
  const char* selected = selectedRow > 0 ? m_teamList.ItemText(selectedRow) : nullptr;
  const std::string remembered = selected ? selected : ".";
  qNetEnumGroups(session);
  m_teamList.Clear();
  m_teamGroups.clear();
  // This extra first row shifts the others by one: the team in row n has its id in m_teamGroups[n
  // - 1]. OnSelectTeam relies on the same offset.
  m_teamList.AddItem(qUtlLocMessage(TEXT_NEW_TEAM));
  const char* name = nullptr;
  uint32_t id = 0;
  int found = -1;
  for (bool more = qNetFirstGroup(&name, &id); more; more = qNetNextGroup(&name, &id)) {
    const int row = m_teamList.AddItem(name ? name : "");
    m_teamGroups.push_back(id);
    if (found < 0 && name && remembered == name) found = row;
  }
  m_playerList.Clear();
  SetRows(m_playerList, kVisibleTeamRows);
  if (found > 0) {
    m_teamList.Select(found);
    // A team found again in row 2 takes its id from m_teamGroups[1].
    m_teamGroup = m_teamGroups[static_cast<size_t>(found - 1)];
    FillPlayers(m_teamGroup);
  } else {
    m_teamList.Select(0);
    m_teamGroup = 0;
  }
  SetRows(m_teamList, kVisibleTeamRows);
  // SetRows shows the visible rows as a side effect, so they are hidden again when no connection
  // is taken up.
  if (!m_connected) {
    ShowList(m_teamList, 0);
    ShowList(m_playerList, 0);
  }
}

void CMultiDialog::FillPlayers(uint32_t group) {
  m_playerList.Clear();
  qNetEnumGroupPlayers(m_selectedSession, group);
  const char* name = nullptr;
  uint32_t id = 0;
  for (bool more = qNetFirstGroupPlayer(&name, &id); more; more = qNetNextGroupPlayer(&name, &id))
    m_playerList.AddItem(name ? name : "");
  SetRows(m_playerList, kVisibleTeamRows);
  if (!m_connected) ShowList(m_playerList, 0);
}

void CMultiDialog::OnSelectSession(int index) {
  if (index < 0 || index >= m_sessionList.RowCount()) return;
  m_sessionList.Select(index);
  m_selectedSession = index;
  RefillTeams(index);
  InvalidateAll();
}

void CMultiDialog::OnSelectTeam(int index) {
  if (index < 0 || index >= m_teamList.RowCount()) return;
  m_teamList.Select(index);
  // Group 0 stands for "no existing team", which is also what the "new team" row gives.
  m_teamGroup = index > 0 ? m_teamGroups[static_cast<size_t>(index - 1)] : 0;
  if (m_teamGroup)
    FillPlayers(m_teamGroup);
  else
    m_playerList.Clear();
  InvalidateAll();
}

void CMultiDialog::OnConnect() { SetConnected(m_connected ? 0 : 1); }

// Works as a switch: it drops a link that is up, or else passes on the typed number or address and
// connects. The button then shows the link's real state, not the click.
void CMultiDialog::OnOkToConnect() {
  if (!m_settings) return;
  const int kind = CurrentKind();
  if (kind != QNET_MODEM && kind != QNET_TCPIP) return;
  if (m_settings->m_connected) {
    m_settings->Disconnect();
  } else {
    if (kind == QNET_MODEM)
      m_settings->SetPhoneNumber(m_editPhone.GetText());
    else
      m_settings->SetHost(m_editTcpip.GetText());
    m_settings->Connect(false);
  }
  m_okToConnect.SetOn(m_settings->m_connected);
  // A timer at 0 makes the next Update search at once and pick up the outcome of the connection.
  m_pollTimer = 0.0f;
}

// If the team box still holds the default it was filled with, the default is made again from the
// present callsign. A player who changes "Ace" to "Viper" and leaves the team alone thus joins
// with Viper's default team, while a team name typed by hand is kept.
std::string CMultiDialog::TeamNameToJoin() const {
  const std::string typed = Trimmed(m_teamName.GetText());
  if (typed != Trimmed(m_shownDefaultTeam.c_str())) return typed;
  return Trimmed(DefaultTeamName(Trimmed(m_callsign.GetText()).c_str()).c_str());
}

void CMultiDialog::OnPlay() {
  if (!m_settings || !m_settings->m_connected) return;
  NetGameSetJoinInfo(Trimmed(m_callsign.GetText()).c_str(), TeamNameToJoin().c_str(), m_teamGroup,
                     m_selectedSession);
  // The game starts only after a join that succeeded; otherwise the lobby stays as it is.
  if (NetGameJoin()) NetGameStart();
}

void CMultiDialog::OnNewSession() {
  if (!m_settings || !m_settings->Connect(true)) return;
  // A new session has no team or session to join yet, hence group 0 and session -1.
  NetGameSetJoinInfo(Trimmed(m_callsign.GetText()).c_str(), TeamNameToJoin().c_str(), 0, -1);
  PushNewSessionScreen(m_sessionCount, 1, "");
}

// ---------------------------------------------------------------------------
// The sub-state.

CQMultiSubState::~CQMultiSubState() { delete m_dialog; }

int CQMultiSubState::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  qVidLockBack();
  qVidClearBack();
  qVidUnlockBack();
  qSndLoadSet("DIALOG");
  // The lobby gets an empty command map of its own; Exit must pop it to give the former one back.
  qInCmdMapPush(nullptr);
  qInCmdMapClear();

  const char* player = CfgGetPlayerName();
  const std::string team = DefaultTeamName(player);

  delete m_dialog;
  m_dialog = new CMultiDialog;
  m_dialog->SetActive(1);
  m_dialog->m_callsign.SetText(player);
  m_dialog->m_teamName.SetText(team.c_str());
  // Kept so that TeamNameToJoin can tell an untouched default from a name the player typed.
  m_dialog->m_shownDefaultTeam = team;
  FrontEndEnable(m_dialog->m_newSession, 0);
  FrontEndEnable(m_dialog->m_play, 0);
  m_dialog->FillConnections();
  SetSessionDefaultsFlag(1);
  return 1;
}

int CQMultiSubState::Update() {
  FrontEndFrame(m_dialog);
  return 0;
}

// The dialog goes before the command map and the buffer swap saved by Enter are restored.
void CQMultiSubState::Exit() {
  FrontEndDeactivate(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
  qInCmdMapPop();
  FrontEndRestoreSwap(m_savedBufferSwap);
}

void CQMultiSubState::Pause(int) {
  if (!m_dialog) return;
  qVidLockBack();
  m_dialog->SetActive(0);
  m_dialog->DrawBackground();
  qVidUnlockBack();
}

void CQMultiSubState::Resume(int param) {
  // With a nonzero parameter the lobby is neither reactivated nor redrawn.
  if (param || !m_dialog) return;
  qVidLockBack();
  m_dialog->SetActive(1);
  m_dialog->SetCursor(&m_dialog->m_cursor);
  m_dialog->DrawBackground();
  m_dialog->InvalidateAll();
  // Coming back drops the connection, so the player has to connect again and the lists start empty
  // of sessions.
  m_dialog->SetConnected(0);
  m_dialog->Update(0.0f);
  qVidUnlockBack();
  qVidPresent();
}

CQMultiSubState& MultiSubState() { return s_multiSubState; }

// The pointer is cleared because the sub-state's destructor deletes it again at exit.
void DestroyMultiDialog() {
  delete s_multiSubState.m_dialog;
  s_multiSubState.m_dialog = nullptr;
}

void PushMultiplayerLobby() { qGameApp()->RequestPush(&s_multiSubState, 0); }

// Goes straight to the lobby by making it the start state, which has to be set before StartGame.
void StartInMultiplayerLobby() {
  Vexlan2App& app = Vexlan2App::Get();
  app.SetStartStateObject(&s_multiSubState);
  app.StartGame();
}

// ---------------------------------------------------------------------------
// The in-flight network message box.

CMessageBoxDialog::CMessageBoxDialog() {
  m_ok.SetHandler(this, &CMessageBoxDialog::OnOk);
  m_cancel.SetHandler(this, &CMessageBoxDialog::OnCancel);
  if (qRdrNode* tree = LoadDefinition(kDialogFile, "MESSAGEBOX", 0)) {
    BindControl(tree, &m_ok, "MB_OK");
    BindControl(tree, &m_cancel, "MB_CANCEL");
    BindPrimitive(tree, &m_message, "MESSAGE");
    EndDefinition(tree);
  }
  m_message.Printf("%s", qUtlLocMessage(TEXT_LEAVE_NETWORK_GAME));
  m_message.SetVisible(1);
  SetAllFlags(0);
}

void CMessageBoxDialog::Show() {
  // A second call must not push another command map, as Close pops just one.
  if (m_shown) return;
  qInCmdMapPush(nullptr);
  qInCmdMapClear();
  qInCmdDefine(kBoxCommand, "", 0, 0, 0, 0);
  qInMouseEnable();
  SetActive(1);
  InvalidateAll();
  m_shown = 1;
  std::printf("net: the network message box is shown\n");
  std::fflush(stdout);
}

void CMessageBoxDialog::Close() {
  if (!m_shown) return;
  m_shown = 0;
  qInCmdMapPop();
  qInMouseDisable();
  SetActive(0);
}

void CMessageBoxDialog::OnOk() {
  // Closing first gives back the command map and the pointer state before the network game is
  // ended.
  Close();
  NetGameEnd();
}

void CMessageBoxDialog::OnCancel() { Close(); }

void CreateGameMessageBox() {
  if (!s_gameMessageBox) s_gameMessageBox = new CMessageBoxDialog;
}

void ShowGameMessageBox() {
  CreateGameMessageBox();
  s_gameMessageBox->Show();
}

// While it asks, the pointer and the buttons take the input, not the flight.
void UpdateGameMessageBox(float dt) {
  if (!s_gameMessageBox || !s_gameMessageBox->m_shown) return;
  qInPoll(0);
  s_gameMessageBox->Update(dt);
}

void DestroyGameMessageBox() {
  // Close pops the command map if the box is still up; deleting it alone would leave the empty map
  // in force.
  if (s_gameMessageBox) s_gameMessageBox->Close();
  delete s_gameMessageBox;
  s_gameMessageBox = nullptr;
}

// Null until the box has been created, and again after it is destroyed.
CMessageBoxDialog* GameMessageBoxDialog() { return s_gameMessageBox; }

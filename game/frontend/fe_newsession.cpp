// The new-session screen: set up a multiplayer game (session name, map,
// players, time limit and eight game switches), then CREATE hosts the
// session or sends the settings to its players and starts the game.
#include "fe_newsession.h"

#include <cstdio>
#include <string>

#include "Vexlan2App.h"
#include "config.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

enum : unsigned { TEXT_DEFAULT_SESSION = 37249 };

// The lobby property sent when a lobby-launched host has created its game.
constexpr uint32_t kLobbyPropertyCreated = 1;

CQNewSessionSubState s_newSessionSubState;
// What the pusher and the earlier visits leave for the dialog. ApplyDefaults and OnCreate both
// branch on the defaults flag. It starts at 1, meaning that no session has been set up yet, and
// OnCreate clears it once one has.
std::string s_sessionName;
int s_number = 0;
int s_hostNewSession = 0;
int s_defaultsFlag = 1;

// The screen's offset by the VMode setting, as the loadout page has it.
void ApplyModeOffset(q2DScreenOffset* offset) {
  // A mode outside 2 to 7 leaves the offset at the value it already had.
  switch (CfgGetVMode()) {
    case 3:
    case 5: *offset = {0, 0}; break;
    case 6: *offset = {112, 60}; break;
    case 7: *offset = {192, 144}; break;
    case 2:
    case 4: *offset = {0, -40}; break;
    default: break;
  }
}

// The render buffer when the render is shown doubled, else the back buffer.
void SetRenderTarget() {
  if (!CfgGetReplicate()) {
    FrontEndSetRenderTarget();
    return;
  }
  const CfgViewRect* r = CfgGetRender();
  // Without a view rectangle the render target set earlier stays in force.
  if (!r) return;
  const RenderRect rect{r->x, r->y, r->right, r->bottom};
  qRndrSetTarget(qVidRenderPixels(), &rect, CfgGetDisplayDepth(), qVidRenderPitch());
}

// False when there are no connection settings or no entry is chosen, so the caller then treats the
// connection as an ordinary one.
bool OnModemConnection() {
  const qNetConnectionSettings* c = qNetGetConnectionSettings();
  return c && c->m_entry && c->m_entry->kind == QNET_MODEM;
}

}  // namespace

// ---------------------------------------------------------------------------
// The dialog.

CNewSessionDialog::CNewSessionDialog() {
  ApplyModeOffset(&m_offset);
  m_create.SetHandler(this, &CNewSessionDialog::OnCreate);
  m_sessionName.SetMaxLength(SESSIONNAME_SIZE + 1);
  qRdrNode* tree = LoadDefinition(kDialogFile, "NEW_SESSION", 0);
  if (tree) {
    BindControl(tree, &m_sessionName, "SESSIONNAME");
    BindControl(tree, &m_location, "LOCATION");
    BindControl(tree, &m_maxPlayers, "MAXPLAYERS");
    BindControl(tree, &m_timeLimit, "TIMELIMIT");
    BindControl(tree, &m_ordnance, "ORDNANCE");
    BindControl(tree, &m_speed, "SPEED");
    BindControl(tree, &m_fuel, "FUEL");
    BindControl(tree, &m_armor, "ARMOR");
    BindControl(tree, &m_ceiling, "CEILING");
    BindControl(tree, &m_radarRange, "RADARRANGE");
    BindControl(tree, &m_visibility, "VISIBILITY");
    BindControl(tree, &m_weather, "WEATHER");
    BindControl(tree, &m_back, "BACK_BTN");
    BindControl(tree, &m_create, "CREATE_BTN");
    EndDefinition(tree);
  }
  if (m_maxPlayers.m_screen) {
    for (int n = FIRST_MAX_PLAYERS; n <= LAST_MAX_PLAYERS; ++n) {
      char text[8];
      std::snprintf(text, sizeof text, "%d", n);
      m_maxPlayers.AddItemText(text);
    }
    // Index 3 is five players, as the list starts at two. It holds only until Enter calls
    // ApplyDefaults, which picks its own index.
    m_maxPlayers.SetIndex(3);
  }
  SetAllFlags(0);
  SetCursor(&m_cursor);
}

CNewSessionDialog::~CNewSessionDialog() {
  // The character owner is shared by the edit boxes, so the name box gives it up before it is
  // destroyed; otherwise the owner would point at a dead control.
  if (CQ2DEditBox::CharOwner() == &m_sessionName) m_sessionName.SetFocus(0);
  // The members are destroyed before the base class, so the controls are taken out of the dialog
  // while they still exist.
  RemoveAll();
}

void CNewSessionDialog::ApplyDefaults(int defaultsFlag, int lobbyLaunched, int number) {
  const char* current = qNetGetSessionName(-1);
  s_sessionName = current ? current : "";
  if (!defaultsFlag || lobbyLaunched) {
    // The session exists already: its name and size stand.
    m_sessionName.SetText(s_sessionName.c_str());
    m_sessionName.SetFocus(0);
    const int maximum = qNetGetMaxPlayers(-1);
    // The index is the player count less two: a session for 6 gives index 4. A count below two
    // falls back to index 2, four players.
    m_maxPlayers.SetIndex(maximum < FIRST_MAX_PLAYERS ? 2 : maximum - FIRST_MAX_PLAYERS);
    FrontEndEnable(m_maxPlayers, 0);
  } else {
    char name[DEFAULT_NAME_SIZE + 1];
    // A format that yields nothing leaves the buffer as an empty string, so SetText still gets a
    // terminated name.
    if (qUtlLocFormat(name, sizeof name, TEXT_DEFAULT_SESSION, number) == 0) name[0] = '\0';
    m_sessionName.SetText(name);
    const bool modem = OnModemConnection();
    // A modem game is fixed at two players (index 0) with the choice disabled. Other connections
    // start at four (index 2) and may be changed.
    m_maxPlayers.SetIndex(modem ? 0 : 2);
    FrontEndEnable(m_maxPlayers, modem ? 0 : 1);
  }
  m_location.SetIndex(0);
  m_timeLimit.SetIndex(1);
  m_ordnance.SetIndex(1);
  m_speed.SetIndex(0);
  m_fuel.SetIndex(0);
  m_armor.SetIndex(1);
  m_ceiling.SetIndex(1);
  m_radarRange.SetIndex(0);
  m_visibility.SetIndex(2);
  m_weather.SetIndex(0);
}

// The unlimited choice is tested first, because the formula would turn 2 into 15 minutes.
int32_t CNewSessionDialog::TimeLimitMinutes(int choice) { return choice == 2 ? -1 : (choice + 1) * 5; }

// The values go out by position, in an order that differs from the order the controls are bound
// in, so a new or moved value must match what NetSessionSettings expects. The location counts from
// 1 and the player count from 2: the first location, player index 2 and time index 1 give 1, 4,
// 10.
CNewSessionDialog::Record CNewSessionDialog::BuildRecord() {
  return Record{1,
                {m_location.GetIndex() + 1, m_maxPlayers.GetIndex() + FIRST_MAX_PLAYERS,
                 TimeLimitMinutes(m_timeLimit.GetIndex()), m_armor.GetIndex(), m_ceiling.GetIndex(),
                 m_fuel.GetIndex(), m_ordnance.GetIndex(), m_radarRange.GetIndex(), m_speed.GetIndex(),
                 m_visibility.GetIndex(), m_weather.GetIndex()}};
}

// A session that cannot be hosted leaves the screen as it is (the network
// layer has told the user why).
void CNewSessionDialog::OnCreate() {
  const Record record = BuildRecord();
  // The settings are stored before the branches below, so hosting, sending and starting all work
  // from this visit's choices.
  NetGameSetSessionSettings(record.values, m_sessionName.GetText());
  const int lobbyLaunched = Vexlan2App::Get().m_lobby;
  // There are three ways on. The host flag, or a first visit without a lobby, hosts a session. A
  // first visit after a lobby launch registers the lobby handlers, sends the settings and reports
  // the game as created. A later visit only sends the settings. NetGameStart follows in each case
  // unless hosting failed.
  if (s_hostNewSession || (s_defaultsFlag && !lobbyLaunched)) {
    if (!NetGameHost()) return;
    // Cleared only after hosting succeeded, so a failed try can be repeated by the same path. From
    // then on ApplyDefaults shows the session's own name and locks the player count.
    SetSessionDefaultsFlag(0);
  } else if (s_defaultsFlag) {
    NetGameRegisterLobbyHandlers();
    OnNetSettingsRequest(qNetGetLocalPlayerId(), nullptr, 0);
    qNetLobbySetProperty(kLobbyPropertyCreated);
    SetSessionDefaultsFlag(0);
  } else {
    OnNetSettingsRequest(qNetGetLocalPlayerId(), nullptr, 0);
  }
  NetGameStart();
}

// ---------------------------------------------------------------------------
// The sub-state.

CQNewSessionSubState::~CQNewSessionSubState() {
  if (!m_dialog) return;
  // The dialog is kept between visits and goes with this static state, deactivated before it is
  // deleted.
  m_dialog->SetActive(0);
  delete m_dialog;
}

int CQNewSessionSubState::Enter() {
  qSndLoadSet("DIALOG");
  // The old buffer swap is kept for Exit, which restores both the swap and page flipping from this
  // one value.
  m_savedBufferSwap = qVidSetBufferSwap(0);
  q2DSetPageFlipping(0);
  SetRenderTarget();
  if (!m_created) {
    m_dialog = new CNewSessionDialog;
    m_created = 1;
  }
  m_dialog->SetActive(0);
  // The focus is given before ApplyDefaults, which takes it away again when the session exists and
  // its name stands. In the other order the box would keep the focus.
  m_dialog->m_sessionName.SetFocus(1);
  m_dialog->ApplyDefaults(s_defaultsFlag, Vexlan2App::Get().m_lobby, s_number);
  return 1;
}

// The dialog is activated by its first update.
int CQNewSessionSubState::Update() {
  FrontEndFrame(m_dialog, true);
  return 0;
}

void CQNewSessionSubState::Exit() {
  qVidLockBack();
  m_dialog->SetActive(0);
  qVidUnlockBack();
  m_dialog->m_sessionName.SetFocus(0);
  // Drops keys still waiting from the name box, so that the next screen does not receive them.
  qInKbdFlush();
  q2DSetPageFlipping(m_savedBufferSwap);
  qVidSetBufferSwap(m_savedBufferSwap);
}

void CQNewSessionSubState::Pause(int) {
  m_reserved = 0;
  qVidLockBack();
  m_dialog->SetActive(0);
  // The dialog is inactive while another screen lies on top, but its background is drawn once more
  // to stay visible.
  m_dialog->DrawBackground();
  qVidUnlockBack();
}

void CQNewSessionSubState::Resume(int param) {
  // With a nonzero parameter the dialog stays inactive, as Pause left it.
  if (param) return;
  qInKbdFlush();
  FrontEndResume(m_dialog, &m_dialog->m_cursor);
}

CQNewSessionSubState& NewSessionSubState() { return s_newSessionSubState; }

// The values are stored before the push is requested, because Enter and OnCreate read them from
// here. The host flag stays in force until the next push.
void PushNewSessionScreen(int number, int hostNewSession, const char* name) {
  s_sessionName = name ? name : "";
  s_number = number;
  s_hostNewSession = hostNewSession;
  qGameApp()->RequestPush(&s_newSessionSubState, 0);
}

// The old flag is returned so that a caller can put it back.
int SetSessionDefaultsFlag(int flag) {
  const int old = s_defaultsFlag;
  s_defaultsFlag = flag;
  return old;
}

// The front-end screens: sub-states on the application's state stack, each
// showing one full-screen dialog built from a section of "dialog.qrd".
#pragma once
#include <cstdint>
#include <vector>

#include "qGame.h"
#include "qTwoDControls.h"
#include "qTwoDScreen.h"

class qNetConnectionSettings;
struct qNetConnection;

// The file every front-end dialog is read from.
extern const char* const kDialogFile;

// The game's full-screen dialog: a screen whose content offset follows the
// VMode setting.
class CFullScreenDialog : public CQ2DScreen {
 public:
  CFullScreenDialog();
};

// The frame of one front-end update: input polled without command dispatch,
// the dialog updated on the locked back buffer with the game delta, presented.
// A screen whose dialog stays inactive until it is first drawn asks for it to
// be activated on the locked buffer before each update. With `skipPresent`
// set, the frame is drawn but not presented, once (a screen above drew the
// buffer that is on show), and the flag is cleared.
void FrontEndFrame(CQ2DScreen* dialog, bool activate = false, int* skipPresent = nullptr);
// A screen's entry: buffer swapping and page flipping off (the old swap
// returned, for FrontEndRestoreSwap) and the back buffer as render target; its
// dialog activated with its pointer element and drawn whole at the next update.
int FrontEndTakeSwap();
void FrontEndActivate(CQ2DScreen* dialog, CQ2DElement* cursor);
// A screen's return to the top of the stack: its dialog activated with its
// pointer element and drawn whole at once, so the screen above leaves no trace.
void FrontEndResume(CQ2DScreen* dialog, CQ2DElement* cursor);
// A screen's leaving: its dialog deactivated on the locked back buffer (when
// there is one), the keyboard flushed, the saved swap and flipping put back.
void FrontEndDeactivate(CQ2DScreen* dialog);
void FrontEndRestoreSwap(int savedBufferSwap);
// Makes the back buffer the render target (the Window rectangle).
void FrontEndSetRenderTarget();

// Enables or disables a control and shows the look that goes with it.
void FrontEndEnable(CQ2DButton& button, int enabled);

// A button that pops the screen it is on, then clicks.
class CBackButton : public CQ2DButton {
 public:
  void OnClick() override;
};

// ---------------------------------------------------------------------------
// The multiplayer lobby.

class CMultiDialog;

// A two-state button: the block's own look while off, its ON block's image
// and label while on.
class CMultiToggle : public CQ2DHandlerButton<CMultiDialog> {
 public:
  ~CMultiToggle() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnClick() override;
  void SetOn(int on);
  int IsOn() const { return m_on; }

  ImageRecord* m_onImage = nullptr;  // cache reference
  std::vector<CQ2DFlashText*> m_onLabels;  // owned
  int32_t m_on = 0;

 private:
  void ShowLook();
};

// An edit box of the lobby: a click takes the keyboard focus; Enter may click
// another button.
class CMultiEdit : public CQ2DEditBox {
 public:
  void OnClick() override;
  void OnEnterKey() override;

  CMultiDialog* m_owner = nullptr;
  CQ2DButton* m_enterClicks = nullptr;
};

class CMultiListBox : public CQ2DListBox {
 public:
  using Handler = void (CMultiDialog::*)(int);
  void OnSelect(int index) override;

  CMultiDialog* m_owner = nullptr;
  Handler m_handler = nullptr;
};

class CMultiScrollBar : public CQ2DScrollBar {
 public:
  void OnScroll() override;
};

class CMultiDialog : public CFullScreenDialog {
 public:
  enum { CALLSIGN_SIZE = 13, TEAMNAME_SIZE = 16, TCPIP_SIZE = 16, PHONE_SIZE = 13, VISIBLE_SESSIONS = 5 };

  CMultiDialog();
  ~CMultiDialog() override;

  // Each frame: the session poll, PLAY's enabled state, the screen's update.
  int Update(float dt) override;

  void SetConnected(int connected);
  void FillConnections();
  void RefillSessions(int count);
  void RefillTeams(int session);
  void FocusEdit(CMultiEdit* box);

  // Click and selection handlers.
  void OnConnect();
  void OnOkToConnect();
  void OnPlay();
  void OnNewSession();
  void OnSelectSession(int index);
  void OnSelectTeam(int index);
  // The team the player joins or founds: the typed name, except that the
  // default name shown for the stored call sign follows the call sign typed,
  // so that two players who each type their own call sign do not both found
  // the same default team.
  std::string TeamNameToJoin() const;

  uint8_t m_connected = 0;
  CMultiEdit m_callsign;
  CMultiEdit m_teamName;
  CQ2DCycleButton m_connections;
  CQ2DText m_enterPhoneIp;
  CMultiListBox m_teamList;
  CMultiListBox m_playerList;
  CMultiListBox m_sessionList;
  CMultiScrollBar m_sessionSlider;
  CMultiEdit m_editTcpip;
  CMultiEdit m_editPhone;
  CQ2DHandlerButton<CMultiDialog> m_play;
  CQ2DHandlerButton<CMultiDialog> m_newSession;
  CMultiToggle m_connect;
  CMultiToggle m_okToConnect;
  CBackButton m_back;
  qNetConnectionSettings* m_settings = nullptr;  // owned
  int32_t m_sessionCount = 0;
  float m_pollTimer = 10.0f;
  int32_t m_selectedSession = -1;
  uint32_t m_teamGroup = 0;                      // the chosen team, 0 for none
  std::vector<uint32_t> m_teamGroups;            // of the listed teams, in list order
  std::string m_shownDefaultTeam;                // the default team name shown at entry

 private:
  void EnablePlay(int enable);
  void PollSessions(float dt);
  void FillPlayers(uint32_t group);
  qNetConnection* CurrentConnection() const;  // the cycle's entry, or null
  int CurrentKind() const;
  std::vector<int> m_connectionIndex;  // the network layer's entry of each cycle value
};

// The in-flight network message box: asks whether to leave the network game
// (OK ends it and returns to the lobby; CANCEL goes on flying).
class CMessageBoxDialog : public CFullScreenDialog {
 public:
  CMessageBoxDialog();
  void OnOk();
  void OnCancel();
  // Shown: its own command map is current and the pointer works.
  void Show();
  void Close();

  CQ2DHandlerButton<CMessageBoxDialog> m_ok;      // "MB_OK"
  CQ2DHandlerButton<CMessageBoxDialog> m_cancel;  // "MB_CANCEL"
  CQ2DText m_message;                             // "MESSAGE"
  int m_shown = 0;
};
// Made when the flight starts, shown when a network game is aborted (and by
// the map and chat command of a network game), updated every in-flight frame
// on the locked buffer, freed when the flight ends.
void CreateGameMessageBox();
void ShowGameMessageBox();
void UpdateGameMessageBox(float dt);
void DestroyGameMessageBox();
CMessageBoxDialog* GameMessageBoxDialog();

class CQMultiSubState : public CQGameState {
 public:
  CQMultiSubState() : CQGameState("CQMultiSubState") {}
  ~CQMultiSubState() override;

  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  CMultiDialog* m_dialog = nullptr;  // owned from Enter to Exit
  int m_savedBufferSwap = 0;
};

CQMultiSubState& MultiSubState();
// Deletes the lobby's dialog, and with it the connection it holds.
void DestroyMultiDialog();
void PushMultiplayerLobby();
void StartInMultiplayerLobby();

// ---------------------------------------------------------------------------
// The main menu: MAINMENU0 outside a mission, MAINMENU1 over a paused one.

class CMainMenuDialog : public CFullScreenDialog {
 public:
  explicit CMainMenuDialog(int variant);

  void OnNewGame();
  void OnMulti();
  void OnConfigure();
  void OnQuit();
  void OnCredits();
  void OnResume();
  void OnRestart();
  void OnMainMenu();

  int m_variant;
  CQ2DHandlerButton<CMainMenuDialog> m_newGame, m_multi, m_configure, m_quit, m_credits;
  CQ2DHandlerButton<CMainMenuDialog> m_resume, m_restart, m_mainMenu;
};

class CQMainMenuSubState : public CQGameState {
 public:
  CQMainMenuSubState() : CQGameState("CQMainMenuSubState") {}
  ~CQMainMenuSubState() override;

  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  CMainMenuDialog* m_dialogs[2] = {nullptr, nullptr};  // kept until FreeFrontEndScreens
  int m_savedBufferSwap = 0;
  int m_reserved = 0;
  uint16_t m_cdVolume[2] = {0, 0};  // left, right, saved on entry to variant 1

 private:
  void ShowVariant(int variant);
  void HalveCdVolume();
};

CQMainMenuSubState& MainMenuSubState();
// Stores the variant and queues the push of the main menu.
void PushMainMenu(int variant);
// The in-flight menu's MAIN MENU: asks first; on yes the HUD goes and the main
// menu comes over the flight, which waits paused below. 1 when it came.
int MainMenuOverFlight();
int MainMenuVariant();
// Set by the in-flight menu's restart: the next menu update does not present.
void MainMenuSkipNextPresent();
void DestroyMainMenuDialogs();

// The screens the menus push; each queues its sub-state.
void PushCreditsScreen();
void PushNewGameScreen();
void PushOptionsScreen();
void PushInstantActionScreen();
// The loadout on deck, pushed when the player starts on a carrier or lands.
void PushLoadoutScreen();
// The world stands still on the deck visit that follows a mission's start
// (set by the start event); TAKEOFF clears it, so later visits run the world.
void SetLoadoutWorldPaused(int paused);

// ---------------------------------------------------------------------------
// The credits.

class CCreditsDialog;

// The rows of credits scrolling up through a rectangle; a click starts again.
class CCreditsPanel : public CQ2DButton {
 public:
  struct Entry {
    CQ2DText* text;  // owned
    int x, y;
  };
  ~CCreditsPanel() override;
  void Load(const qRdrNode* block, CQ2DScreen* screen) override;
  void OnClick() override;
  // Places every text for the scroll position p (0: the first row just below
  // the rectangle, 1: the last row gone at its top); texts not wholly inside
  // are hidden.
  void Place(float p);

  CCreditsDialog* m_owner = nullptr;
  RenderRect m_visible{0, 0, 0, 0};
  int m_totalHeight = 0;
  std::vector<std::vector<Entry>> m_rows;
};

class CCreditsDialog : public CFullScreenDialog {
 public:
  CCreditsDialog();
  int Update(float dt) override;

  float m_rate = 0.05f;     // fraction of the whole scroll per second
  float m_position = 0.0f;
  CBackButton m_back;
  CCreditsPanel m_panel;
};

class CQCreditsSubState : public CQGameState {
 public:
  CQCreditsSubState() : CQGameState("CQCreditsSubState") {}
  ~CQCreditsSubState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;
  void OnAppActivate(int active) override;

  CCreditsDialog* m_dialog = nullptr;  // new on every Enter
};
CQCreditsSubState& CreditsSubState();

// ---------------------------------------------------------------------------
// The attract state: the title picture, then straight into instant action.

class CAttractState : public CQGameState {
 public:
  CAttractState() : CQGameState("CAttractState") {}
  int Enter() override;
  int Update() override;

  int m_reserved = 0;
  ImageRecord* m_title = nullptr;  // released again within Enter
};
CAttractState& AttractState();

// ---------------------------------------------------------------------------
// The marketing picture: "market1" for a while, then the next state.

class CMarketingState : public CQGameState {
 public:
  CMarketingState() : CQGameState("CMarketingState") {}
  int Enter() override;
  int Update() override;
  void Exit() override;
  // mode nonzero: switch to next; zero: pop, then push next.
  void Setup(CQGameState* next, int mode, int displayMs);

  CQGameState* m_next = nullptr;
  int m_mode = 0;
  int m_endTime = 0;   // the display time until Enter adds the tick count
  int m_savedBufferSwap = 0;
  ImageRecord* m_picture = nullptr;
};
CMarketingState& MarketingState();

// Deletes the front-end dialogs kept between visits, and the lobby's when the
// program ends inside it.
void FreeFrontEndScreens();

// Gives the screen table the screens' entry points; once, as the
// program starts.
void FrontEndRegisterScreens();

// ---------------------------------------------------------------------------
// The multiplayer after-action review: between network missions, and the
// first screen of a game launched by a lobby.

class CAfterActionScreen : public CFullScreenDialog {
 public:
  CAfterActionScreen();
  ~CAfterActionScreen() override;
  // The screen's frame: its elapsed time, the input and elements, presented.
  void Frame(float dt);

  void OnNewGame();
  void OnExit();

  CQ2DHandlerButton<CAfterActionScreen> m_newGame;  // "AANEWGAME"
  CQ2DHandlerButton<CAfterActionScreen> m_exit;     // "AAEXITBTN"
  CQ2DBitmap m_logo;                                // "VX2LOGO"
  float m_elapsed = 0.0f;
};
// Who may start a new session from the review: before any mission of a lobby
// launch the host, with the logo shown; afterwards the score list's leader.
struct AfterActionRule {
  bool showLogo;
  bool newGameEnabled;
};
AfterActionRule AfterActionNewGameRule(int lobbyLaunch, int missionStarted, int isHost, int localLeads);

// The game's main window: a 640 x 480 client area titled with the game's name,
// the splash picture, and the developer menu with its card and mode logic.
#include "Vexlan2Frame.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AboutDlg.h"
#include "Vexlan2App.h"
#include "config.h"
#include "mission.h"
#include "plat_display.h"
#include "plat_menu.h"
#include "plat_msgbox.h"
#include "plat_resource.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "screens.h"

PlatMenu* g_mainMenu = nullptr;

namespace {

const char kTitle[] = "Vexlan: Ardenvale";
const int kCardItems[3] = {ID_CARD1, ID_CARD2, ID_CARD3};
// Menu items of the video modes 2 to 7.
const uint32_t kModeItems[6] = {ID_MODE_320x200, ID_MODE_320x240, ID_MODE_640x400,
                                ID_MODE_640x480, ID_MODE_800x600, ID_MODE_1024x768};

// The mode that a card with this much free video memory can hold for the mode asked for.
int FitModeToMemory(int mode, uint32_t freeMemory) {
  switch (mode) {
    case 5: return 5;
    case 6: return freeMemory >= VIDMEM_800x600 ? 6 : 5;
    case 7:
      if (freeMemory >= VIDMEM_1024x768) return 7;
      return freeMemory >= VIDMEM_800x600 ? 6 : 5;
    default: return 5;
  }
}

bool IsGameScript(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.find_last_of("/\\");
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
         strcasecmp(path.c_str() + dot, ".gs") == 0;
}

}  // namespace

const char* Vexlan2SplashFor(int desktopBits) { return desktopBits > 8 ? "GAMEBMP" : "GAMEBMP256"; }

Vexlan2Frame::Vexlan2Frame() : CQGameFrame("draxil") {
  CreateEx("VXADClass", GetTitleText(), 640, 480);
  // The icon of the window class.
  PlatBitmap icon;
  if (platBitmapLoadResource("CORVELLICON", &icon, nullptr)) platDisplaySetWindowIcon(m_hWnd, icon);
  qErrInit(m_hWnd, 0, "vexlan.err");

  m_menu = platMenuLoad("MYMENU");
  platMenuAttach(m_hWnd, m_menu);
  g_mainMenu = m_menu;

  for (int& s : m_accel) s = MENU_STATE_UNCHECKED;
  if (int drivers = qVidDriverCount()) m_hwDrivers = drivers;
  m_savedFullScreen = CfgGetFullScreen();
  SelectFromSettings();

  CheckItem(ID_JOYSTICK, CfgGetJoystick() != 0);
  CheckItem(ID_USE_QBD_TEXTURES, qImgTextureArchives() != 0);
  CheckItem(ID_USE_QBD_FILES, g_archiveFiles != 0);
  qSndSetBanksEnabled(g_archiveFiles ? 1 : 0);

  qUtlSetMainWindow(m_hWnd);
  SetWindowText(qUtlLocMessage(2));
  m_scriptPath[0] = '\0';
  CenterWindow();
  // Windowed use shows the window with its splash at once; a full-screen mode
  // takes it over when the video opens.
  ShowWindow(true);
  platMsgSend(m_hWnd, PLAT_MSG_PAINT, 0, 0);
}

Vexlan2Frame::~Vexlan2Frame() {
  if (m_hWnd) platMenuAttach(m_hWnd, nullptr);
  if (g_mainMenu == m_menu) g_mainMenu = nullptr;
  platMenuDestroy(m_menu);
}

const char* Vexlan2Frame::GetTitleText() const { return kTitle; }

int Vexlan2Frame::OnCreate() {
  int r = CFrameWnd::OnCreate();
  LoadSplash(Vexlan2SplashFor(platDisplayDesktopBits()));
  return r;
}

int64_t Vexlan2Frame::WindowProc(const PlatMsg& msg) {
  if (msg.type == PLAT_MSG_INITMENU) {
    UpdateMenuItems();
    return 0;
  }
  return CQGameFrame::WindowProc(msg);
}

void Vexlan2Frame::CheckItem(uint32_t id, bool checked) {
  platMenuCheckItem(m_menu, id, checked ? PLAT_MF_CHECKED : PLAT_MF_UNCHECKED);
}

// ---------------------------------------------------------------------------
// Card and mode logic.

// A card that the settings name (the configure screen or the menu stored its
// number) is used as it is. Left to the defaults (a number past the list),
// the card is the last one that is real hardware: a software OpenGL is
// listed and can be chosen, but draws slower than the software renderer.
void Vexlan2Frame::SelectFromSettings() {
  int devices = qVidDeviceCount();
  int dev = -1;
  if (CfgGetHWCardFlag() && devices >= 1) {
    dev = CfgGetHWCardDev();
    if (dev < 0) dev = 0;
    if (dev > devices - 1) {
      dev = devices - 1;
      while (dev >= 0 && qVidDeviceIsSoftware(dev)) --dev;
      if (dev < 0) {
        std::printf("The software renderer draws: the 3-D device of %s rasterises on the processor, slower than "
                    "the software renderer (CONFIGURE chooses it)\n",
                    qVidDeviceName(devices - 1));
        std::fflush(stdout);
      }
    }
  }
  if (dev >= 0) {
    CfgSetHWCardDev(dev);
    m_accel[dev] = MENU_STATE_CHECKED;
    SelectCard(dev);
  } else {
    m_accel[ACCEL_SOFTWARE] = MENU_STATE_CHECKED;
    SelectSoftware();
  }
}

// A card taking over from the software renderer starts full screen, and the
// software renderer's FullScreen value is kept for its return. A card already
// in force keeps the FullScreen value chosen for it: the 3-D device shows its
// frames in a window as well as on the whole screen.
void Vexlan2Frame::SelectCard(int index) {
  if (index < 0 || index >= qVidDeviceCount()) return;
  CfgSetHWCardDev(index);
  CfgSetHWCardFlag(1);
  CfgSetHWAPI(qVidSelectDevice(index));
  qEffSetEffectsLevel(2);
  uint32_t total = 0, free = 0;
  if (g_videoDriver.queryVideoMemory) g_videoDriver.queryVideoMemory(index, &total, &free);
  m_videoMemory = free;
  if (!CfgGetD3DFlag()) {
    m_savedFullScreen = CfgGetFullScreen();
    CfgSetFullScreen(1);
  }
  CfgSetD3DFlag(1);
  CfgSetVMode(FitModeToMemory(CfgGetVMode(), free));
  UpdateModeStates();
}

void Vexlan2Frame::SelectSoftware() {
  CfgSetHWCardFlag(0);
  CfgSetHWAPI(qVidSelectDevice(-1));
  qEffSetEffectsLevel(0);
  CfgSetD3DFlag(0);
  CfgSetFullScreen(m_savedFullScreen);
  UpdateModeStates();
}

void Vexlan2Frame::UpdateModeStates() {
  int current = CfgGetVMode();
  auto mark = [&](int mode) { return mode == current ? MENU_STATE_CHECKED : MENU_STATE_UNCHECKED; };
  if (CfgGetD3DFlag()) {
    m_accel[ACCEL_SOFTWARE] = MENU_STATE_UNCHECKED;
    m_modeStates[0] = m_modeStates[1] = MENU_STATE_DISABLED;
    m_modeStates[2] = mark(4);
    m_modeStates[3] = mark(5);
    m_modeStates[4] = m_videoMemory > VIDMEM_800x600 ? mark(6) : MENU_STATE_DISABLED;
    m_modeStates[5] = m_videoMemory > VIDMEM_1024x768 ? mark(7) : MENU_STATE_DISABLED;
  } else {
    m_accel[ACCEL_SOFTWARE] = MENU_STATE_CHECKED;
    for (int mode = 2; mode <= 7; ++mode) m_modeStates[mode - 2] = mark(mode);
  }
}

// ---------------------------------------------------------------------------
// The menu as it opens.

void Vexlan2Frame::UpdateCardItem(int card) {
  uint32_t id = kCardItems[card];
  if (card > 0 && m_hwDrivers < card + 1) {
    platMenuDeleteItem(m_menu, id);
    return;
  }
  if (m_hwDrivers == 0) {
    platMenuSetItemText(m_menu, id, "None");
    platMenuEnableItem(m_menu, id, PLAT_MF_GRAYED);
    return;
  }
  char text[QVID_NAME_SIZE + QVID_DESCRIPTION_SIZE + 32];
  std::snprintf(text, sizeof text, "Accelerator - %s(%s)", qVidDeviceDescription(card), qVidDeviceName(card));
  platMenuSetItemText(m_menu, id, text);
  platMenuEnableItem(m_menu, id, PLAT_MF_ENABLED);
  CheckItem(id, m_accel[card] == MENU_STATE_CHECKED);
}

void Vexlan2Frame::UpdateMenuItems() {
  for (int i = 0; i < MODE_STATES; ++i) {
    platMenuEnableItem(m_menu, kModeItems[i], m_modeStates[i] & MENU_STATE_DISABLED ? PLAT_MF_GRAYED : PLAT_MF_ENABLED);
    CheckItem(kModeItems[i], m_modeStates[i] == MENU_STATE_CHECKED);
  }
  platMenuEnableItem(m_menu, ID_FULLSCREEN, PLAT_MF_ENABLED);
  CheckItem(ID_FULLSCREEN, CfgGetFullScreen() != 0);
  for (int card = 0; card < 3; ++card) UpdateCardItem(card);
  CheckItem(ID_SOFTWARE, m_accel[ACCEL_SOFTWARE] == MENU_STATE_CHECKED);
  platMenuSetItemText(m_menu, ID_SOFTWARE, "Software - Draxil");
  platMenuEnableItem(m_menu, ID_SOFTWARE, PLAT_MF_ENABLED);
  platMenuEnableItem(m_menu, ID_MULTIPLAYER_START, PLAT_MF_ENABLED);
  platMenuEnableItem(m_menu, ID_INSTANT_ACTION, PLAT_MF_ENABLED);
}

// ---------------------------------------------------------------------------
// Commands.

// The start commands call the application's start; while the engine already
// runs, the engine is not started again and only the switch is queued.
bool Vexlan2Frame::QueueStartIfRunning(CQGameState* state) {
  if (!qUtlIsRunning()) return false;
  m_app->SetStartStateObject(state);
  m_app->RequestSwitch(state, 0);
  return true;
}

void Vexlan2Frame::StartFromMenu(int fastStart) {
  auto* app = dynamic_cast<Vexlan2App*>(m_app);
  if (!app) return;
  if (fastStart) app->SetStartState(1);
  if (!QueueStartIfRunning(app->StartStateObject())) app->StartGame();
}

void Vexlan2Frame::StartInstantActionFromMenu() {
  auto* app = dynamic_cast<Vexlan2App*>(m_app);
  if (app && !QueueStartIfRunning(&Screens().attractState())) app->StartInstantAction();
}

void Vexlan2Frame::StartMultiplayerFromMenu() {
  if (dynamic_cast<Vexlan2App*>(m_app) && !QueueStartIfRunning(&Screens().multiSubState()))
    Screens().startInMultiplayerLobby();
}

void Vexlan2Frame::ChooseScript() {
  std::string path;
  const char* filter = platResourceString(200);
  if (platFileOpenDialog(m_hWnd, filter ? filter : "", "gs", &path) && IsGameScript(path)) {
    if (path.size() < sizeof m_scriptPath) std::snprintf(m_scriptPath, sizeof m_scriptPath, "%s", path.c_str());
    else Q_TRACE("script path too long: %s", path.c_str());
  }
  Mission().SetScriptName(m_scriptPath);
  Invalidate();
}

void Vexlan2Frame::SetCDAudio(int track) {
  CheckItem(ID_CD_DISABLED + CfgGetCDAudio(), false);
  CfgSetCDAudio(track);
  CheckItem(ID_CD_DISABLED + track, true);
}

// The mission items of the three campaign menus: ids first + 2k for mission k + 1.
bool Vexlan2Frame::SelectMissionItem(uint32_t id) {
  const uint32_t firsts[3] = {ID_SIBERIA_FIRST, ID_IRAQ_FIRST, ID_COLOMBIA_FIRST};
  for (int campaign = 0; campaign < 3; ++campaign) {
    uint32_t first = firsts[campaign];
    if (id >= first && id <= first + 18 && (id - first) % 2 == 0) {
      Mission().SelectMission(campaign + 1, static_cast<int>((id - first) / 2) + 1);
      return true;
    }
  }
  return false;
}

BOOL Vexlan2Frame::OnCommand(uint32_t id) {
  // Logged before it runs: nothing is read in between, so input sent on this
  // line comes after the command's work.
  std::printf("menu: command %u\n", static_cast<unsigned>(id));
  std::fflush(stdout);
  switch (id) {
    case ID_FILE_OPEN: ChooseScript(); return TRUE;
    case ID_GAME_START: StartFromMenu(0); return TRUE;
    case ID_FAST_START: StartFromMenu(1); return TRUE;
    case ID_INSTANT_ACTION: StartInstantActionFromMenu(); return TRUE;
    case ID_MULTIPLAYER_START: StartMultiplayerFromMenu(); return TRUE;
    case ID_MODE_320x240: CfgSetVMode(3); UpdateModeStates(); return TRUE;
    case ID_MODE_640x480: CfgSetVMode(5); UpdateModeStates(); return TRUE;
    case ID_MODE_800x600: CfgSetVMode(6); UpdateModeStates(); return TRUE;
    case ID_MODE_1024x768: CfgSetVMode(7); UpdateModeStates(); return TRUE;
    case ID_MODE_320x200: CfgSetVMode(2); UpdateModeStates(); return TRUE;
    case ID_MODE_640x400: CfgSetVMode(4); UpdateModeStates(); return TRUE;
    case ID_CLOSE: PostMessage(PLAT_MSG_CLOSE); return TRUE;
    case ID_JOYSTICK: {
      int old = CfgGetJoystick();
      CfgSetJoystick(!old);
      CheckItem(ID_JOYSTICK, old == 0);
      return TRUE;
    }
    case ID_FULLSCREEN: CfgSetFullScreen(!CfgGetFullScreen()); return TRUE;
    case ID_FULL_HUD:
      CfgSetHUDFlag(!CfgGetHUDFlag());
      CheckItem(ID_FULL_HUD, CfgGetHUDFlag() != 0);
      return TRUE;
    case ID_USE_QBD_FILES:
      g_archiveFiles = !g_archiveFiles;
      qSndSetBanksEnabled(g_archiveFiles);
      CheckItem(ID_USE_QBD_FILES, g_archiveFiles != 0);
      return TRUE;
    case ID_USE_QBD_TEXTURES:
      qImgSetTextureArchives(!qImgTextureArchives());
      CheckItem(ID_USE_QBD_TEXTURES, qImgTextureArchives() != 0);
      return TRUE;
    case ID_SOFTWARE:
      for (int card = 0; card < 3; ++card) m_accel[card] = MENU_STATE_UNCHECKED;
      m_accel[ACCEL_SOFTWARE] = MENU_STATE_CHECKED;
      SelectSoftware();
      return TRUE;
    case ID_CARD1:
    case ID_CARD2:
    case ID_CARD3: {
      int card = static_cast<int>(id - ID_CARD1);
      if (card >= m_hwDrivers || card >= qVidDeviceCount()) return TRUE;  // the item is disabled or removed
      for (int& s : m_accel) s = MENU_STATE_UNCHECKED;
      m_accel[card] = MENU_STATE_CHECKED;
      SelectCard(card);
      return TRUE;
    }
    case ID_HELP_MANUAL:
      platMessageBox(m_hWnd, "Help File Unavailable", "Vexlan: Ardenvale Help", PLAT_MB_OK);
      return TRUE;
    case ID_HELP_ABOUT: {
      CAboutDlg about(this);
      about.DoModal();
      return TRUE;
    }
    default:
      if (id >= ID_CD_DISABLED && id <= ID_CD_TRACK10) {
        SetCDAudio(static_cast<int>(id - ID_CD_DISABLED));
        return TRUE;
      }
      if (SelectMissionItem(id)) {
        StartFromMenu(1);
        return TRUE;
      }
      return FALSE;
  }
}

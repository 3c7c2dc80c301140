// The game's main window and its developer menu "MYMENU": starting the game in
// its ways, jumping to missions, choosing the video mode and the 3-D card, and
// switching options. The menu is the window's menu bar (plat_menu.h): F10 or
// Alt opens it while the window is not full screen.
#pragma once
#include <cstdint>

#include "qGameFrame.h"

class CQGameState;

struct PlatMenu;

// Command ids of the menu resource.
enum Vexlan2Command : uint32_t {
  ID_FILE_OPEN = 101,
  ID_GAME_START = 104,
  ID_HELP_MANUAL = 106,
  ID_HELP_ABOUT = 107,
  ID_MODE_320x240 = 519,
  ID_MODE_640x480 = 521,
  ID_MODE_1024x768 = 528,
  ID_MODE_800x600 = 529,
  ID_CD_DISABLED = 40003,
  ID_CD_TRACK1 = 40004,
  ID_CD_TRACK10 = 40013,
  ID_FULLSCREEN = 40014,
  ID_FULL_HUD = 40015,
  ID_JOYSTICK = 40016,
  ID_FAST_START = 40017,
  ID_MULTIPLAYER_START = 40019,
  ID_LISTEN_ONLY = 40020,
  ID_SIBERIA_FIRST = 40045,
  ID_IRAQ_FIRST = 40065,
  ID_COLOMBIA_FIRST = 40086,
  ID_INSTANT_ACTION = 40106,
  ID_USE_QBD_FILES = 40107,
  ID_USE_QBD_TEXTURES = 40108,
  ID_CARD1 = 40109,
  ID_CARD2 = 40110,
  ID_CARD3 = 40111,
  ID_CLOSE = 40112,
  ID_MODE_320x200 = 40113,
  ID_MODE_640x400 = 40114,
  ID_SOFTWARE = 40115,
};

// Menu states: 8 checked, 0 unchecked and enabled, 1 disabled and unchecked.
enum : int { MENU_STATE_UNCHECKED = 0, MENU_STATE_DISABLED = 1, MENU_STATE_CHECKED = 8 };

// Video memory a mode needs for its three buffers at 16 bits per pixel.
enum : uint32_t { VIDMEM_800x600 = 2880000, VIDMEM_1024x768 = 4718592 };

class Vexlan2Frame : public CQGameFrame {
public:
  enum { ACCEL_SOFTWARE = 3, ACCEL_STATES = 4, MODE_STATES = 6, SCRIPT_PATH_SIZE = 260 };

  Vexlan2Frame();
  ~Vexlan2Frame() override;
  const char* GetTitleText() const override;

  int64_t WindowProc(const PlatMsg& msg) override;
  int OnCreate() override;
  BOOL OnCommand(uint32_t id) override;

  void SelectFromSettings();
  void SelectCard(int index);
  void SelectSoftware();
  void UpdateModeStates();
  // The menu brought up to date as it opens.
  void UpdateMenuItems();

  PlatMenu* Menu() const { return m_menu; }
  int AccelState(int index) const { return m_accel[index]; }
  int ModeState(int mode) const { return m_modeStates[mode - 2]; }  // modes 2 to 7
  uint32_t CardVideoMemory() const { return m_videoMemory; }
  const char* ScriptPath() const { return m_scriptPath; }

private:
  void StartFromMenu(int fastStart);
  void StartInstantActionFromMenu();
  void StartMultiplayerFromMenu();
  // True when the engine runs and the switch to the state was queued instead.
  bool QueueStartIfRunning(CQGameState* state);
  void StartMission(int campaign, int mission);
  void ChooseScript();
  bool SelectMissionItem(uint32_t id);
  void SetCDAudio(int track);
  void CheckItem(uint32_t id, bool checked);
  void UpdateCardItem(int card);

  char m_scriptPath[SCRIPT_PATH_SIZE] = {};
  uint32_t m_videoMemory = 0;    // free video memory of the selected 3-D card
  int m_hwDrivers = 0;
  int m_accel[ACCEL_STATES] = {};
  int m_modeStates[MODE_STATES] = {};
  int m_savedFullScreen = 0;
  PlatMenu* m_menu = nullptr;
};

// The main window's menu, as the rest of the game finds it.
extern PlatMenu* g_mainMenu;

// The splash picture for a desktop of that many bits per pixel.
const char* Vexlan2SplashFor(int desktopBits);

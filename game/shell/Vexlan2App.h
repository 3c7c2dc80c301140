// The game's application: start-up, the engine start around the main loop,
// and the two ways out.
#pragma once
#include <string>

#include "gameinterp.h"
#include "qGame.h"
#include "states.h"

class Vexlan2App : public CQGameApp {
public:
  Vexlan2App();
  ~Vexlan2App() override;
  static Vexlan2App& Get();

  BOOL InitInstance() override;
  int ExitInstance() override;
  int InitEngine(PlatWindow* mainWindow) override;
  void ShutdownEngine() override;
  CWnd* CreateMainWindow() override;
  BOOL PreTranslateMessage(const PlatMsg& msg) override;
  void OnIdle(int first) override;

  void SetStartState(int fastStart);
  int StartGame();
  int StartInstantAction();
  int ActivateExisting();
  int CloseExisting();
  int OpenVideo(PlatWindow* mainWindow);
  static void ApplyCommandLine(const std::string& commandLine);

  int m_missionStarted = 0;
  int m_fastStart = 0;
  int m_lobby = 0;
  CMainMenuState m_mainMenu;
  CFastStartState m_fastStartState;
  CEnterNameState m_enterName;
  CDCoreState m_core;
  CExitCoreState m_exitCore;
  CQMPAfterActionReviewState m_review;
  void* m_shellTextBox = nullptr;

private:
  int m_idleCountdown = 300;
  bool m_exited = false;
};

// Process-wide switches of the shell.
extern int g_archiveFiles;         // read the reader archive and the sound banks
extern int g_windowClassRegistered;
std::string VersionString();   // the version number as the settings key names it

// Hands the flight the shell's services, once as the program starts.
void ShellRegisterServices();

// The game's application object.
#include "Vexlan2App.h"

#include <cstdio>
#include <cstdlib>

#include "Vexlan2Frame.h"
#include "config.h"
#include "mission.h"
#include "plat_file.h"
#include "plat_input.h"
#include "plat_instance.h"
#include "plat_msgbox.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qImage.h"
#include "qInput.h"
#include "qList.h"
#include "qModel.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qRender.h"
#include "qSave.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "reinforcements.h"
#include "screens.h"
#include "sound_cue.h"
#include "turret.h"
#include "vehicle.h"

int g_archiveFiles = 0;
int g_windowClassRegistered = 0;

namespace {
const char kWindowClass[] = "VXADClass";
const char kReaderDir[] = "..\\data\\common\\qrdr";
const char kReaderArchive[] = "qbd\\qrdr.qbd";
const double kVersion = 1.001;

void PrintResult(const char* format, bool passed) {
  std::printf(format, passed ? "PASSED" : "FAILED");
  std::printf("\n");
  std::fflush(stdout);
}
}  // namespace

std::string VersionString() {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", kVersion);
  return text;
}

Vexlan2App::Vexlan2App() {
  SetStartState(0);
  m_startState = &m_mainMenu;
  m_shellTextBox = nullptr;
  m_lobby = 0;
  // A menu over the flight holds the paused voices; the cues wait with them.
  SndCueSetHold([] { return qGameApp() && Get().m_core.m_pausedSounds; });
}

Vexlan2App::~Vexlan2App() = default;

Vexlan2App& Vexlan2App::Get() { return *static_cast<Vexlan2App*>(qGameApp()); }

void Vexlan2App::SetStartState(int fastStart) {
  m_fastStart = fastStart;
  m_startState = fastStart ? static_cast<CQGameState*>(&m_fastStartState) : &Screens().attractState();
}

int Vexlan2App::StartGame() {
  Start();
  return 1;
}

int Vexlan2App::StartInstantAction() {
  m_startState = &Screens().attractState();
  return Start();
}

CWnd* Vexlan2App::CreateMainWindow() { return new Vexlan2Frame; }

int Vexlan2App::ActivateExisting() {
  if (!platInstanceFind(kWindowClass)) return 1;
  platInstanceActivate(kWindowClass);
  return 0;
}

int Vexlan2App::CloseExisting() {
  if (!platInstanceFind(kWindowClass)) return 0;
  platInstanceClose(kWindowClass);
  return 1;
}

BOOL Vexlan2App::PreTranslateMessage(const PlatMsg& msg) {
  if (qVidHardware() && (msg.type == PLAT_MSG_SYSKEYDOWN || msg.type == PLAT_MSG_SYSKEYUP)) return TRUE;
  // The console key opens the interpreter console over whatever runs.
  if (msg.type == PLAT_MSG_KEYDOWN && qUtlIsRunning() && !InterpConsoleOpen() &&
      platKbdScanCode(static_cast<int>(msg.wparam)) == INTERP_CONSOLE_KEY && TopState() != &InterpConsoleState()) {
    RequestPush(&InterpConsoleState(), 0);
    return TRUE;
  }
  return FALSE;
}

void Vexlan2App::OnIdle(int first) {
  if (first) m_idleCountdown = 300;
  if (!qVidHardware()) return;
  if (m_idleCountdown-- < 0) {
    if (m_pMainWnd) platWindowRaise(m_pMainWnd->GetSafeHwnd());
    m_idleCountdown = 300;
  }
}

BOOL Vexlan2App::InitInstance() {
  // 1-2. Lobby launch or single instance.
  m_lobby = qNetLobbyCreate(this) ? 1 : 0;
  if (m_lobby) {
    CloseExisting();
    m_startState = &m_review;
    qNetLobbyConnect(this);
  } else if (!ActivateExisting()) {
    return FALSE;
  }

  // 3. The window class.
  if (!platClassRegister(kWindowClass)) return FALSE;
  g_windowClassRegistered = 1;

  // 4-5. Localisation library and display services.
  if (!qUtlLocLoad("Messages.dll")) std::exit(0);
  if (platDisplayServicesVersion() < 0x600) {
    platMessageBox(nullptr, qUtlLocMessage(41029), qUtlLocMessage(41027), PLAT_MB_OK);
    std::exit(0);
  }

  // 6. Settings root: publisher, product and the version text.
  qCfgInit("Brevanta", "VexlanArdenvale", VersionString().c_str());

  // 7-8. Key map, save registry and the modules' save blocks.
  qInCmdMapInit(600);
  qSaveInit();
  qEffEnableAnimSave(1);
  qEffSetRecordActivations(0);
  qEffSetForwardActivations(0);
  qWepSetSaveContext(nullptr);
  qDecEnableSave(nullptr);
  dwEnableWorldSave(nullptr);

  // 9-10. Lists, paths, the reader and the game settings.
  qListPoolInit(512);
  qUtlPathAdd(nullptr, "qbd");
  qRdrInit(kReaderDir);
  if (!CfgInit()) {
    qRdrAddArchive(kReaderArchive, 1);
    if (!CfgInit()) {
      std::string text = qUtlLocMessage(37251);
      platMessageBox(nullptr, text.c_str(), qUtlLocMessage(2), PLAT_MB_OK);
      std::exit(0);
    }
  }

  // 11. HUD flag and the view rectangles of the stored mode.
  CfgSetHUDFlag(1);
  CfgSetVMode(CfgGetVMode());

  // 12. "/q": loose files instead of archives.
  ApplyCommandLine(m_lpCmdLine);

  // 13. The main window and the start. A start that failed has already run
  // ExitInstance; the program ends instead of idling without a window.
  m_pMainWnd = CreateMainWindow();
  if (auto* frame = dynamic_cast<CQGameFrame*>(m_pMainWnd)) frame->SetApp(this);
  StartGame();
  return m_exited ? FALSE : TRUE;
}

void Vexlan2App::ApplyCommandLine(const std::string& commandLine) {
  if (commandLine != "/q") return;  // exact and case-sensitive; nothing else is read
  g_archiveFiles = 0;
  qSndSetBanksEnabled(0);
  qImgSetTextureArchives(0);
}

namespace {
// The start-up script's first error is named in the log; the game starts
// regardless, as without the script.
void RunStartupScript(const char* file) {
  CQInterp& interp = GameInterp();
  interp.ClearFault();
  if (!interp.RunFile(file)) std::fprintf(stderr, "start-up script: cannot read %s\n", file);
  else if (!interp.Fault().empty()) std::fprintf(stderr, "start-up script: %s\n", interp.Fault().c_str());
  std::fflush(stderr);
}
}  // namespace

int Vexlan2App::InitEngine(PlatWindow* mainWindow) {
  qUtlPathAdd(nullptr, "qbd");
  if (platFileExists("support\\init_dr.dw")) RunStartupScript("support\\init_dr.dw");
  qRdrInit(kReaderDir);
  if (g_archiveFiles) qRdrAddArchive(kReaderArchive, 1);

  CQGameApp::InitEngine(mainWindow);
  qSndSetScriptHook(VehReadWingmanFlags);
  qSndSetGateHook(VehCheckNoRogue);

  PrintResult("turret:    %s", TurretsResetCount() == 0);
  std::printf("dshell(void): STARTING\n");
  std::fflush(stdout);

  if (OpenVideo(mainWindow) != 0) {
    std::string text = qUtlLocMessage(37252);
    platMessageBox(mainWindow, text.c_str(), qUtlLocMessage(2), PLAT_MB_ICONERROR);
    return 0;
  }

  qImgInit("fonts.qrd", 1);
  qInInit(mainWindow, nullptr);
  CfgSetJoystick(CfgGetJoystick());
  qInMouseSetSize(CfgGetDisplayWidth(), CfgGetDisplayHeight());

  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qUtlSetRunning(1);
  return 1;
}

int Vexlan2App::OpenVideo(PlatWindow* mainWindow) {
  int r = qVidOpen(mainWindow, CfgGetD3DFlag(), CfgGetFullScreen(), CfgGetVMode());
  if (r != QVID_OK && r != QVID_ALREADY_OPEN) {
    std::printf("Error opening video... ABORTING RUN\n");
    std::fflush(stdout);
    return r;
  }
  if (qVidHardware() == 0 && qRndrSpanBufferAlloc(CfgGetWindowHeight()) != 0) {
    std::printf("Error opening HSE... ABORTING RUN\n");
    std::fflush(stdout);
    return -1;
  }
  const CfgViewRect* display = CfgGetDisplay();
  RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  if (display) rect = RenderRect{display->x, display->y, display->right, display->bottom};
  qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  qRndrSetupForMode();
  int oldClear = qVidSetClearEnabled(1);
  qVidClearRender();
  qVidClearBack();
  qVidPresent();
  qVidClearBack();
  qVidPresent();
  qVidSetClearEnabled(oldClear);
  return 0;
}

void Vexlan2App::ShutdownEngine() {
  VehFreeAll();
  Mission().Stop();
  if (CfgGetCDAudio()) qSndCdStop();
  TurretsFree();
  Reinforcements().Free();
  qDecShutdown();
  qRdrTerm();
  CQGameApp::ShutdownEngine();
  GameInterp().Reset();
  qRdrDropArchives(1);
}

int Vexlan2App::ExitInstance() {
  if (m_exited) return platMsgQuitCode();
  m_exited = true;
  if (g_windowClassRegistered) {
    platClassUnregister(kWindowClass);
    g_windowClassRegistered = 0;
    // A quit by signal arrives with the screens still up: they let go of the
    // session and the network while those still exist, not in the static
    // destructors that run after the network's own state is gone.
    Screens().freeScreens();
    qNetShutdown();
    qSndClose();
    CfgSave();
    CfgTerm();
    qRdrTerm();
    qListPoolTerm();
    qSaveTerm();
    qUtlLocFree();
    qInCmdMapTerm();
    std::printf("ExitInstance: done\n");
    std::fflush(stdout);
  }
  return platMsgQuitCode();
}

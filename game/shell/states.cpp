// The top-level game states.
#include "states.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>

#include "Vexlan2App.h"
#include "config.h"
#include "generators.h"
#include "hud.h"
#include "mission.h"
#include "mission_load.h"
#include "network_game.h"
#include "plat_msgbox.h"
#include "plat_time.h"
#include "plat_window.h"
#include "qClass.h"
#include "qDlgCmn.h"
#include "qEffect.h"
#include "qFMV.h"
#include "qImage.h"
#include "qInput.h"
#include "qRender.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"
#include "reinforcements.h"
#include "screens.h"
#include "sound_cue.h"
#include "veh_events.h"
#include "vehicle.h"
#include "weapon.h"

namespace {
qSndVoice* s_menuMusic = nullptr;

struct ShellLine {
  std::string text;
  float left;
};
std::deque<ShellLine> s_shellLines;
constexpr size_t kShellLines = 5;
constexpr float kShellLife = 10.0f;
}  // namespace

qSndVoice* MenuMusicVoice() { return s_menuMusic; }
void ForgetMenuMusic() { s_menuMusic = nullptr; }

// The title: the sound system, the intro movie, the menu music, the standby
// sequence, the title picture and the render target of the front end.
int CMainMenuState::Enter() {
  qSndOpen(qUtlMainWindow(), "sounds.qrd");
  CQFmvScript().Play("fmv.qrd", "INTRO");
  if (qSndEntry* music = qSndFind("fmv_snd_music")) {
    if (s_menuMusic) qSndStop(s_menuMusic);
    s_menuMusic = qSndPlay(music, 1.0f);
  }
  CQFmvScript().Play("fmv.qrd", "STANDBY");
  qImgAddTexturePath("..\\data\\common\\images\\dialog\\shared");
  if (!m_title) m_title = qImgGet("vexlan2");
  if (const CfgViewRect* r = CfgGetRender()) {
    const RenderRect rect{r->x, r->y, r->right, r->bottom};
    if (CfgGetReplicate())
      qRndrSetTarget(qVidRenderPixels(), &rect, CfgGetDisplayDepth(), qVidRenderPitch());
    else
      qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  }
  qSndLoadSet("DIALOG");
  m_reserved = 0;
  return 1;
}

// Requests run in the next pass, so this pushes exactly once each time the
// state is the top again.
int CMainMenuState::Update() {
  Screens().pushMainMenu(0);
  return 0;
}

void CMainMenuState::Exit() { platCursorShow(false); }

int CFastStartState::Enter() {
  qRndrSetEffectTarget(qVidBackPixels(), qVidBackWidth(), qVidBackHeight(), qVidBackPitch());
  if (const CfgViewRect* r = CfgGetDisplay()) {
    const RenderRect rect{r->x, r->y, r->right, r->bottom};
    qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  }
  return 1;
}

int CFastStartState::Update() {
  Vexlan2App& app = Vexlan2App::Get();
  app.RequestSwitch(&app.m_core, 0);
  return 0;
}

int CEnterNameState::Enter() {
  platCursorShow(true);
  return 1;
}

// A result other than OK or Cancel shows the dialog again next frame; a
// dialog that could not be created at all counts as Cancel, so the state
// never waits on a dialog that will not appear.
int CEnterNameState::Update() {
  Vexlan2App& app = Vexlan2App::Get();
  const int result = Screens().runNameDialog();
  if (result == PLAT_IDOK) app.RequestSwitch(&app.m_core, 0);
  else if (result == PLAT_IDCANCEL || result == -1) app.RequestSwitch(&app.m_mainMenu, 0);
  return 0;
}

void CEnterNameState::Exit() { platCursorShow(false); }

int CExitCoreState::Enter() {
  Vexlan2App& app = Vexlan2App::Get();
  if (!app.ExitFlag()) {
    Screens().freeScreens();
    app.ShutdownEngine();
    qSndClose();
  }
  if (m_newHWCardFlag != -1) CfgSetHWCardFlag(m_newHWCardFlag);
  if (m_newHWCardDev != -1) CfgSetHWCardDev(m_newHWCardDev);
  if (m_newVMode != -1) CfgSetVMode(m_newVMode);
  return 1;
}

// Leaving the program: the loop deactivates and quits on a nonzero update.
int CExitCoreState::Update() { return 1; }

// ---------------------------------------------------------------------------
// The multiplayer review.

namespace {
enum : unsigned { TEXT_CHAT_ALL = 2254, TEXT_CHAT_TEAM = 2255, TEXT_LOADING_MISSION = 16409 };
enum { KEY_INSERT = 210, KEY_HOME = 199 };
}  // namespace

int CQMPAfterActionReviewState::Enter() {
  qVidSetBufferSwap(0);
  q2DSetPageFlipping(0);
  if (const CfgViewRect* w = CfgGetWindow()) {
    const RenderRect rect{w->x, w->y, w->right, w->bottom};
    if (qVidHardware())
      qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
    else
      qRndrSetTarget(qVidRenderPixels(), &rect, CfgGetDisplayDepth(), qVidRenderPitch());
  }
  qSndLoadSet("DIALOG");
  qInCmdMapPush(nullptr);
  qInCmdMapClear();
  qInCmdDefine(CMD_CHAT_ALL, qUtlLocMessage(TEXT_CHAT_ALL), KEY_INSERT, 0, 0, 0);
  qInCmdDefine(CMD_CHAT_TEAM, qUtlLocMessage(TEXT_CHAT_TEAM), KEY_HOME, 0, 0, 0);
  if (Vexlan2App::Get().m_lobby) NetworkGame().startFromLobby();
  m_screen = Screens().newAfterActionScreen();
  return 1;
}

int CQMPAfterActionReviewState::Update() {
  qInPoll(1);
  if (!m_screen) return 0;
  const float elapsed = Screens().afterActionFrame(m_screen, qUtlGameDelta());
  if (NetworkGame().settingsReceived()) NetworkGame().start();
  if (elapsed > static_cast<float>(TIMEOUT_SECONDS)) {
    platCursorShow(true);
    (m_sleep ? m_sleep : platSleepMs)(5000);
    platCursorShow(false);
    Vexlan2App& app = Vexlan2App::Get();
    app.RequestSwitch(&app.m_exitCore, 0);
  }
  return 0;
}

// The in-flight state.

namespace {

void RenderWorld() {
  // The screen effects (snow and rain among them) draw over the whole view.
  static RenderRect view;
  view = RenderRect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  q2DOverlaySetTarget(0, &view);
  if (qVidHardware()) {
    qVidClearRender();
    CamRenderScene(1);
    // The cameras sent their glow points to the device as they drew.
    qRndrGlowClear();
    return;
  }
  qVidLockBack();
  CamRenderScene(1);
  qVidUnlockBack();
}

void ApplyTint() {
  FlightTint t;
  float glare = 0.0f;
  CamSunGlare(&glare);
  if (!MissionTint(glare, g_veh.blackoutLevel, g_veh.redoutLevel, CfgGetVMode(), &t)) return;
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTint(qVidPackRGB(static_cast<uint8_t>(t.red), static_cast<uint8_t>(t.green), static_cast<uint8_t>(t.blue)),
               &rect, t.alpha);
  if (qVidHardware()) {
    qVidBeginScene();
    if (g_videoDriver.drawTint) g_videoDriver.drawTint();
    qVidEndScene();
  } else {
    qVidLockBack();
    qRndrApplyTint();
    qVidUnlockBack();
  }
  qRndrClearTint();
}

}  // namespace

bool MissionTint(float glare, float blackout, float redout, int vmode, FlightTint* out) {
  if (vmode == 3) return false;
  float a = glare, r = 255.0f, g = 255.0f, b = 255.0f;
  if (a <= 0.0f && blackout <= 0.0f && redout <= 0.0f) return false;
  if (blackout > 0.0f) {
    const float w = blackout, na = a + w - a * w;
    if (na != 0.0f)
      for (float* c : {&r, &g, &b}) *c = *c * a * (1.0f - w) / na + 128.0f * w * (1.0f - w) / na;
    a = na;
  }
  if (redout > 0.0f) {
    const float na = a + redout - a * redout;
    if (na != 0.0f) {
      for (float* c : {&r, &g, &b}) *c *= a * (1.0f - redout) / na;
      r += 255.0f * redout / na;
    }
    a = na;
  }
  auto clamp = [](float v) { return static_cast<int>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v); };
  *out = FlightTint{clamp(r), clamp(g), clamp(b), a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a};
  return true;
}

void ShellPrintf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s_shellLines.push_back({text, kShellLife});
  while (s_shellLines.size() > kShellLines) s_shellLines.pop_front();
}

int ShellTextLineCount() { return static_cast<int>(s_shellLines.size()); }

void ShellTextClear() {
  s_shellLines.clear();
  if (!qGameApp()) return;
  Vexlan2App& app = Vexlan2App::Get();
  delete static_cast<CQ2DTextBox*>(app.m_shellTextBox);
  app.m_shellTextBox = nullptr;
}

void ShellTextFrame(float dt) {
  for (ShellLine& l : s_shellLines) l.left -= dt;
  while (!s_shellLines.empty() && s_shellLines.front().left <= 0.0f) s_shellLines.pop_front();
  if (s_shellLines.empty() || !qVidIsOpen()) return;
  Vexlan2App& app = Vexlan2App::Get();
  auto* box = static_cast<CQ2DTextBox*>(app.m_shellTextBox);
  if (!box) {
    box = new CQ2DTextBox(kShellLines);
    box->SetFont("Arial", 10, 400);
    box->SetColors(q2DRGB(0, 255, 0), q2DRGB(0, 255, 0));
    box->SetPosition(10, 10);
    app.m_shellTextBox = box;
  }
  box->ClearLines();
  for (const ShellLine& l : s_shellLines) box->Printf("%s", l.text.c_str());
  for (int i = 0; i < box->GetLineCount(); ++i) box->GetLine(i)->SetColors(q2DRGB(0, 255, 0), q2DRGB(0, 255, 0));
  box->Update(0.0f);
  box->Draw();
}

void CDCoreState::ShowLoadingScreen(const char* text) {
  std::printf("%s\n", text ? text : "");
  std::fflush(stdout);
  if (!qVidIsOpen()) return;
  if (qSndSnapshot* playing = qSndSnapshotPlaying()) {
    qSndSnapshotStop(playing);
    qSndSnapshotFree(playing);
  }
  qSndCdStop();
  qImgAddTexturePath("..\\data\\common\\images\\dialog\\shared");
  ImageRecord* picture = qImgGet("vexlan2");
  const CfgViewRect* w = CfgGetWindow();
  const RenderRect rect = w ? RenderRect{w->x, w->y, w->right, w->bottom}
                            : RenderRect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  qVidLockBack();
  if (picture && g_videoDriver.blitImageSurface) {
    const QVidRect to{rect.left, rect.top, rect.right, rect.bottom};
    g_videoDriver.blitImageSurface(picture, 0, nullptr, &to);
  }
  if (text) qRndrDrawText(text, 10, 10, 9);
  qVidUnlockBack();
  qVidPresent();
  if (picture) qImgRelease(picture);
}

void ShowMissionLoadFault() {
  const std::string fault = MissionTakeLoadFault();
  if (fault.empty()) return;
  const std::string text = "The mission cannot be flown: " + fault + ".";
  platMessageBox(qUtlMainWindow(), text.c_str(), "Damaged game data", PLAT_MB_OK | PLAT_MB_ICONERROR);
}

namespace {
// A mission refused at its load, by a start or a restart: the log says so,
// and the player is told what was damaged.
void ReportUnflyableMission() {
  std::printf("CDCoreState: the mission cannot be flown; back to the menu\n");
  std::fflush(stdout);
  ShowMissionLoadFault();
}
}  // namespace

void CDCoreState::OnAppActivate(int state) { m_active = state != 0; }

int CDCoreState::Enter() {
  qUtlPathAdd(nullptr, "qbd");
  ShowLoadingScreen(qUtlLocMessage(TEXT_LOADING_MISSION));
  qSndOpen(qUtlMainWindow(), "sounds.qrd");
  qSndUnloadSet("DIALOG");
  qSndLoadSet("COMMON");
  m_missionTime = 0.0f;
  m_frames = 0;
  // The developer's Fast Start flies without the briefing.
  if (!Mission().Start(!Vexlan2App::Get().m_fastStart)) {
    ReportUnflyableMission();
    Mission().Stop();
    Vexlan2App& app = Vexlan2App::Get();
    app.RequestSwitch(&app.m_mainMenu, 0);
    return 1;
  }
  HudShow();
  Screens().createGameMessageBox();
  Vexlan2App::Get().m_missionStarted = 1;
  m_active = 1;
  return 1;
}

int CDCoreState::MissionFrame() {
  const float dt = qUtlGameDelta();
  // The speech queue waits while a menu holds the flight's paused voices.
  qSndUpdate(0, m_pausedSounds ? 0 : 1);
  // A sequence that stopped the world for the player goes on at his key.
  if (qEffAnim* waiting = VehKeyWaitAnim(); waiting && qInKbdGetKey(0)) {
    VehEndKeyWait();
    qEffAnimActivate(waiting, nullptr);
    qInFlush();
  }
  // Vehicles, animations and the scene step, in their action lists' order.
  dwNodeRunActionCallbacks();
  WpnUpdateTargets();
  const int esc = qInKeyGet(1);
  SndCueTick(dt);
  if (esc & 3) return Mission().IsOver() ? 1 : 3;
  DecoyExpireAll();
  Mission().UpdateObjectives(dt);
  if (CfgGetNetwork()) NetworkGame().frame();
  if (g_veh.viewed) {
    CamUpdate(g_veh.viewed);
    g_veh.viewed->AimRay();
  }
  HudFlushLayers();
  RenderWorld();
  GeneratorsUpdate();
  Reinforcements().Update();
  if (qVidHardware()) {
    // The flip shows the render buffer: the HUD and the text go into the
    // device's picture, before the tint goes over all.
    qVidLockRender();
    const RenderRect window{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
    qRndrSetClip(&window);
    HudTick();
    if (CfgGetNetwork()) NetworkGame().drawChat();
    Screens().updateGameMessageBox(dt);
    ShellTextFrame(dt);
    qVidUnlockRender();
    ApplyTint();
  } else {
    qVidLockBack();
    HudTick();
    if (CfgGetNetwork()) NetworkGame().drawChat();
    Screens().updateGameMessageBox(dt);
    qVidUnlockBack();
    ApplyTint();
    qVidLockBack();
    ShellTextFrame(dt);
    qVidUnlockBack();
  }
  // A scripted cut has just moved the view: its first frame is not shown.
  if (g_veh.presentSkip > 0) {
    --g_veh.presentSkip;
  } else {
    qVidPresent(nullptr, nullptr, 0, 0);
    ++m_frames;
  }
  m_missionTime += dt;
  return Mission().IsOver() ? 1 : 0;
}

int CDCoreState::Update() {
  if (!m_active) return 0;
  if (CfgGetNetwork() && NetworkGame().takeAborted()) Screens().showGameMessageBox();
  const int r = MissionFrame();
  if (r == 3) {
    // Leaving an instant-action sortie shows its debriefing, from which it may resume.
    if (Mission().GetMissionNumber() % 100 == 99) Screens().pushIADebrief(IA_DEBRIEF_ABORTED);
    else Screens().pushMainMenu(1);
    return 0;
  }
  if (r != 1) return 0;
  switch (Mission().Finish()) {
    case FINISH_DEBRIEF:
      m_active = 0;
      Screens().pushDebrief();
      break;
    case FINISH_IA_DEBRIEF:
      m_active = 0;
      Screens().pushIADebrief(IA_DEBRIEF_FINISHED);
      break;
    case FINISH_REVIEW:
      m_active = 0;
      NetworkGame().showAfterAction();
      break;
    default: break;
  }
  return 0;
}

void CQMPAfterActionReviewState::Exit() {
  Screens().deleteAfterActionScreen(m_screen);
  m_screen = nullptr;
  qInCmdMapPop();
  (m_sleep ? m_sleep : platSleepMs)(1000);
  qSndUnloadSet("DIALOG");
}

void CDCoreState::Exit() {
  if (m_missionTime > 0.0f) std::printf("dsh fps: %f\n", static_cast<double>(m_frames) / m_missionTime);
  std::fflush(stdout);
  FreePausedSounds();
  ShellTextClear();
  Screens().destroyGameMessageBox();
  HudShutdown();
  CamRelease();
  Mission().Stop();
  Vexlan2App::Get().m_missionStarted = 0;
  m_active = 0;
}

void CDCoreState::Pause(int) { PauseSounds(); }
// A restart or another mission started from a screen above comes back here
// to fly; a mission that could not be loaded leaves for the menu.
void CDCoreState::Resume(int) {
  ResumeSounds();
  qInFlush();
  if (!Mission().IsLoaded()) {
    ReportUnflyableMission();
    m_active = 0;
    Vexlan2App& app = Vexlan2App::Get();
    app.RequestSwitch(&app.m_mainMenu, 0);
    return;
  }
  HudShow();
  m_active = !Mission().IsOver();
}

void CDCoreState::PauseSounds() {
  if (m_pausedSounds) return;  // at most one snapshot
  m_pausedSounds = qSndSnapshotPlaying();
  if (m_pausedSounds) qSndSnapshotStop(m_pausedSounds);
}

void CDCoreState::ResumeSounds() {
  if (!m_pausedSounds) return;
  qSndSnapshotResume(m_pausedSounds);
  FreePausedSounds();
}

void CDCoreState::FreePausedSounds() {
  if (m_pausedSounds) qSndSnapshotFree(m_pausedSounds);
  m_pausedSounds = nullptr;
}

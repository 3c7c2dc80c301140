// The HUD's per-frame cost in each view, next to the camera render of the
// same frame, on the software path at 640x480 and 1024x768 over the demo
// world: one iteration is one frame. The combat load adds 60 target boxes,
// 100 radar contacts and the MFD against the same frame without them.
//   ninja -C build bench_hud && build/bench/bench_hud
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "config.h"
#include "demo_scene.h"
#include "hud.h"
#include "hud_objlist.h"
#include "objectives.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qClass.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "vehicle.h"

namespace {

PlatWindow* s_window = nullptr;
DemoScene s_demo;
CVehicle s_aircraft;

bool Start(int mode) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (chdir(DRAXIL_RUN_DIR) != 0) return false;
  HudShutdown();
  qVidClose();
  dwNodePoolFree();
  dModTerm();
  qImgTerm();
  qRndrTerm();
  qRdrDropArchives(1);
  qCfgTerm();
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  qRdrInit(nullptr);
  if (!qRdrAddArchive("qbd/qrdr.qbd", 1) || CfgInit() != 1) return false;
  CfgSetVMode(mode == QVID_1024x768x16 ? 7 : 5);
  if (!s_window) s_window = platWindowCreate("VXABenchHud", "bench", 640, 480, nullptr, nullptr);
  if (dModInit() != 0 || dClsInit() != 0 || qRndrInit() != 0 || qUtlInit() != 0 || qImgInit(nullptr, 1) != 0)
    return false;
  if (qVidOpen(s_window, 0, 0, mode) != QVID_OK || qRndrSpanBufferAlloc(qVidDisplayHeight()) != 0) return false;
  demoSceneStart();
  if (!demoSceneLoad(qVidDisplayWidth(), qVidDisplayHeight(), &s_demo)) return false;
  g_qUtlClock.gameDelta = 1.0f / 30.0f;
  const qVec3 eye{0.0f, 0.12f, -0.3f};
  CamBindScene(s_demo.camera1, s_demo.world, &eye);
  g_veh.viewed = &s_aircraft;
  g_veh.world = s_demo.world;
  const int screen[4] = {0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  // A waypoint by the hangars keeps the objective inset open and its camera drawing.
  static MissionMarker hangars;
  hangars.pos = {2018.0f, 2.0f, -1925.0f};
  hangars.desc = "Hangars";
  HudObjListClear();
  HudObjListAdd(OBJE_WAYPOINT, &hangars, 0, nullptr);
  HudObjListSelectFirst();
  return HudInit(screen, screen, nullptr) == 1;
}

void Place(float t) {
  qEuler a;
  demoFlightPose(t, &s_aircraft.position, &a);
  qQuatFromEuler(&s_aircraft.orientation, a.yaw, a.pitch, a.roll);
  qQuatToMatrix(&s_aircraft.orientation, &s_aircraft.matrix);
  s_aircraft.matrix.t = s_aircraft.position;
  s_aircraft.velocity = {-s_aircraft.matrix.r2.x * 25.0f, 0.0f, -s_aircraft.matrix.r2.z * 25.0f};
}

// A hundred vehicles around the aircraft, within the radar's range, and the
// combat pieces shown; or none of them.
void SetCombatLoad(bool on) {
  VehFreeLive();
  for (CHudView* v : std::initializer_list<CHudView*>{&HudObject().view1, &HudObject().view3})
    for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&v->m_radar, &v->m_mfd, &v->m_targets}) e->SetVisible(on);
  HudRadarSetOwner(on ? &s_aircraft : nullptr);
  if (!on) return;
  HudMfdSetPage(2);
  for (int i = 0; i < HUD_RADAR_CONTACTS; ++i) {
    CVehicle type;
    type.state = VEH_STATE_AI;
    type.team = 1 + i % 2;
    type.surfaceClass = i % 3;
    type.maxHealth = 100.0f;
    type.health = static_cast<float>(10 + i % 90);
    type.title = const_cast<char*>("Fencer");
    CVehicle* v = VehAddLive(&type);
    v->position = v->aimPoint = qVec3{s_aircraft.position.x + (i % 10 - 5) * 60.0f, s_aircraft.position.y,
                                     s_aircraft.position.z - 200.0f - (i / 10) * 50.0f};
    v->matrix = s_aircraft.matrix;
  }
}

// range(0): video mode; range(1): HUD view (0 none, 1 head-up, 3 cockpit);
// range(2): 1 times the HUD tick, 0 the camera render; range(3): 1 with the
// combat load, 0 without.
void Frame(benchmark::State& state) {
  if (!Start(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the engine, the demo world or the HUD did not start (is the demo data built?)");
    return;
  }
  const int view = static_cast<int>(state.range(1));
  const bool hud = state.range(2) != 0, combat = state.range(3) != 0;
  CamSetViewType(view == 3 ? CAM_COCKPIT : CAM_OUTSIDE);
  HudSelectView(view);
  Place(0.0f);
  CamSnapToVehicle(&s_aircraft);
  SetCombatLoad(combat);
  int frame = 0;
  qVidLockBack();
  for (auto _ : state) {
    Place(static_cast<float>(frame++ % 360) / 30.0f);
    CamUpdate(&s_aircraft);
    HudSetSpeedThrottle(800 + frame % 200, 85, 0.7f);
    int boxes = combat ? HUD_TARGET_BOXES : 0;
    for (CVehicle* v = VehFirst(); v && boxes > 0; v = v->next, --boxes) HudTargetsAdd(CTargetRef::Vehicle(v));
    if (hud) HudTick();
    else CamRenderScene(1);
  }
  qVidUnlockBack();
  SetCombatLoad(false);
  state.SetLabel(std::to_string(qVidDisplayWidth()) + "x" + std::to_string(qVidDisplayHeight()) + " view " +
                 std::to_string(view) + (hud ? " HudTick" : " CamRenderScene") + (combat ? " combat" : ""));
}

BENCHMARK(Frame)
    ->ArgsProduct({{QVID_640x480x16, QVID_1024x768x16}, {0, 1, 3}, {1, 0}, {0}})
    ->Unit(benchmark::kMicrosecond);
// The combat pieces' share: the HUD tick with and without them.
BENCHMARK(Frame)
    ->ArgsProduct({{QVID_640x480x16, QVID_1024x768x16}, {1, 3}, {1}, {1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

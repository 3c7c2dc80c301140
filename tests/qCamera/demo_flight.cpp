// Shows the demo world through the engine's software path, or with "hw" its
// Direct3D path on the 3-D device, until the in-flight state does: starts the
// engine modules as the program does, opens a video mode on a window, runs
// the world script and flies the main camera along its recorded path,
// presenting one frame per step with the tower's inset on top, the field's
// lights and the sun's flare, and snow or rain when asked for. The display
// service writes the frames as PNG files when VXA_FRAME_DUMP_DIR names a folder.
// The sound module plays the world's sound nodes through the mixer; the
// program reports whether the hangar's engine hum was heard, and how many
// frames the display counted from the flight's first frame to its last, in
// how many seconds. With the view
// "hangar" the main camera stands still in front of the hangars, where the
// door, the radar dish and the tower's beacon are in sight; with "crater" it
// looks down at the grass where a crater is cut at the second frame and an
// explosion and smoke are spawned over it; with "high" it hangs 11,000 ft
// over the island's west coast, looking out over the sea past the world's
// cells and the far plane. SIGINT or SIGTERM ends the flight early and cleanly.
//
//   demo_flight <run folder> [frames] [video mode] [seconds per frame] [sw|hw] [snow|rain|off] [flight|hangar|crater|high]
//
// The last three may come in any order.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo_weather.h"
#include "demo_scene.h"
#include "plat_audio.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"

namespace {

bool StartEngine() {
  const bool ok = dModInit() == 0 && dClsInit() == 0 && qEffInit() == 0 && qRndrInit() == 0 && qUtlInit() == 0 &&
                  qWepInit() == 0 && qImgInit(nullptr, 1) == 0;
  if (!ok) std::fprintf(stderr, "demo_flight: an engine module did not start\n");
  return ok;
}

// The video start of the program on the chosen path.
bool OpenVideo(PlatWindow* window, int mode, bool hardware) {
  if (hardware && (qVidReset(), qVidSelectDevice(0)) != 1) {
    std::fprintf(stderr, "demo_flight: no 3-D device is listed\n");
    return false;
  }
  if (qVidOpen(window, hardware ? 1 : 0, 0, mode) != QVID_OK) {
    std::fprintf(stderr, "demo_flight: Error opening video... ABORTING RUN\n");
    return false;
  }
  if (!hardware && qRndrSpanBufferAlloc(qVidDisplayHeight()) != 0) {
    std::fprintf(stderr, "demo_flight: no span buffer for %d rows\n", qVidDisplayHeight());
    return false;
  }
  demoSceneStart();
  return true;
}

// One frame of the two views, as a game state draws it: on the Direct3D path
// into the cleared render buffer, which the flip shows; on the software path
// the effects overlay works on the main view, and the glow points left by both
// cameras are drawn once at the end.
void Frame(const DemoScene& demo, bool hardware) {
  if (hardware) {
    qVidClearRender();
    dwCameraRenderHardware(demo.camera1, 1);
    dwCameraRenderHardware(demo.camera2, 0);
    qRndrGlowDraw(0, 1.0f);
    qVidPresent(nullptr, nullptr, 1, 0);
    return;
  }
  static RenderRect view;
  view = RenderRect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  q2DOverlaySetTarget(0, &view);
  qVidLockBack();
  dwCameraRenderSoftware(demo.camera1, 1);
  dwCameraRenderSoftware(demo.camera2, 0);
  qRndrGlowDraw(0, 1.0f);
  qVidUnlockBack();
  qVidPresent();
}

bool StartSound() {
  platSoundHoldOutput(true);
  qRdrInit(nullptr);
  const bool ok = qRdrAddArchive("qbd\\qrdr.qbd", 1) && qSndInit(nullptr) == 1 && qSndOpen(nullptr, "sounds.qrd") == 1 &&
                  qSndLoadSet("COMMON") == 1;
  if (!ok) std::fprintf(stderr, "demo_flight: the sound module did not start\n");
  return ok;
}

// True when the hangar's sound node has a voice and the mixer's output is not silence.
bool HumHeard() {
  dwNode* hum = dwListFindNode(DW_LIST_SOUND, "engine_sound");
  if (!hum) return false;
  const auto* record = static_cast<const dwSound*>(hum->classData);
  if (!record->voice || !qSndIsPlaying(record->voice)) return false;
  qSndUpdate(0, 1);
  std::vector<uint8_t> mixed(4096 * 4);
  const int bytes = platSoundMixOutput(mixed.data(), 4096);
  PlatWaveFormat f{};
  platSoundOutputFormat(&f);
  int loud = 0;
  if (f.bitsPerSample == 8) {
    for (int i = 0; i < bytes; ++i) loud += std::abs(mixed[size_t(i)] - 128) > 2;
  } else {
    for (int i = 0; i + 1 < bytes; i += 2) loud += std::abs(int16_t(mixed[size_t(i)] | mixed[size_t(i) + 1] << 8)) > 64;
  }
  return loud > 0;
}

// In front of the hangars, looking across the first one's door to the tower.
void PlaceAtHangar(const DemoScene& demo) {
  dwCameraSetTranslate(demo.camera1, 1996.0f, 8.0f, -1868.0f);
  dwCameraSetRotate(demo.camera1, -0.08f, -0.35f, 0.0f);
}

// Before the crater: the camera above the grass north of the runway.
void PlaceAtCrater(const DemoScene& demo) {
  dwCameraSetTranslate(demo.camera1, 1975.0f, 28.0f, -1615.0f);
  dwCameraSetRotate(demo.camera1, -0.55f, 0.0f, 0.0f);
}

// High over the west coast, looking west and down over the sea.
void PlaceHigh(const DemoScene& demo) {
  dwCameraSetTranslate(demo.camera1, 1000.0f, 335.0f, -1850.0f);
  dwCameraSetRotate(demo.camera1, -0.3f, 1.5708f, 0.0f);
}

// A crater with the looks of declient.qrd, and an explosion and smoke from
// effects.qrd over it.
bool CutCrater(const DemoScene& demo) {
  if (qDecInit(demo.world) != 0 || qEffLoadEffects(demo.world, demo.camera1, "effects.qrd") != 0) return false;
  qDecCraterParams crater{};
  qDecGetCraterDefaults(&crater);
  crater.position = {1975.0f, 0.0f, -1660.0f};
  if (qDecCreateCrater(&crater) != 0) {
    std::fprintf(stderr, "demo_flight: the crater could not be cut\n");
    return false;
  }
  const qVec3 blast{1975.0f, 4.0f, -1660.0f}, puff{1978.0f, 8.0f, -1662.0f};
  qEffSpawnEffect(qEffFindEffect("explosion"), &blast);
  qEffSpawnEffect(qEffFindEffect("smoke"), &puff);
  return true;
}

void StopEngine() {
  qEffFreeEffects();
  qDecShutdown();
  qSndShutdown();
  qRdrDropArchives(1);
  qRdrTerm();
  dwNodePoolFree();
  qVidClose();
  qImgTerm();
  qUtlTerm();
  qRndrTerm();
  qEffShutdown();
  qWepShutdown();
  dClsShutdown();
  dModTerm();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr,
                 "usage: demo_flight <run folder> [frames] [video mode] [seconds per frame] [sw|hw] [snow|rain|off] [flight|hangar|crater|high]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 60;
  const int mode = argc > 3 ? std::atoi(argv[3]) : QVID_640x480x16;
  const float step = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 0.2f;
  bool hardware = false;
  const char* weather = "off";
  const char* view = "flight";
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "hw") == 0 || std::strcmp(argv[i], "sw") == 0)
      hardware = std::strcmp(argv[i], "hw") == 0;
    else if (std::strcmp(argv[i], "hangar") == 0 || std::strcmp(argv[i], "flight") == 0 ||
             std::strcmp(argv[i], "crater") == 0 || std::strcmp(argv[i], "high") == 0)
      view = argv[i];
    else
      weather = argv[i];
  }
  const bool atCrater = std::strcmp(view, "crater") == 0;
  PlatWindow* window = platWindowCreate("VXADemoFlight", "Demo flight", 640, 480, nullptr, nullptr);
  if (!window || !StartEngine() || !OpenVideo(window, mode, hardware) || !StartSound()) return 1;
  DemoScene demo;
  if (!demoSceneLoad(qVidDisplayWidth(), qVidDisplayHeight(), &demo)) {
    std::fprintf(stderr, "demo_flight: the world script did not build the demo world (is the demo data built?)\n");
    return 1;
  }
  if (!demoWeatherSet(weather, demo.camera1)) {
    std::fprintf(stderr, "demo_flight: no weather called \"%s\" (snow, rain or off)\n", weather);
    return 1;
  }
  g_qUtlClock.gameDelta = step;
  // An interrupt or a termination request reaches the window's queue as a
  // quit message; the flight stops there and shuts down as the game does.
  int shown = 0;
  // The display's own count of presented frames, read after the flight's
  // first frame and after its last, with the time between: the rate at which
  // the window got its pictures.
  uint64_t firstCount = 0, lastCount = 0;
  std::chrono::steady_clock::time_point firstTime, lastTime;
  dwCameraSetSoundListener(demo.camera1, 1);
  while (shown < frames && !platMsgQuitPending()) {
    if (atCrater && shown == 1 && !CutCrater(demo)) return 1;
    if (std::strcmp(view, "hangar") == 0)
      PlaceAtHangar(demo);
    else if (atCrater)
      PlaceAtCrater(demo);
    else if (std::strcmp(view, "high") == 0)
      PlaceHigh(demo);
    else
      demoFlightPlace(demo, static_cast<float>(shown) * step);
    dwNodeRunActionCallbacks();
    Frame(demo, hardware);
    lastCount = platDisplayFrameCount();
    lastTime = std::chrono::steady_clock::now();
    if (shown == 0) firstCount = lastCount, firstTime = lastTime;
    ++shown;
  }
  std::printf("demo_flight: %d frames presented\n", shown);
  std::printf("demo_flight: %llu presents in %.6f s after the first\n",
              static_cast<unsigned long long>(lastCount - firstCount),
              std::chrono::duration<double>(lastTime - firstTime).count());
  std::printf("demo_flight: engine hum %s\n", HumHeard() ? "heard" : "silent");
  std::fflush(stdout);
  demoWeatherSet("off", nullptr);
  StopEngine();
  platWindowDestroy(window);
  return 0;
}

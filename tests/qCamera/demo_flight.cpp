// Shows the demo world through the engine's software path until the in-flight
// state does: starts the engine modules as the program does, opens a video
// mode on a window, builds the demo world and flies the main camera along its
// recorded path, presenting one frame per step with the tower's inset on top.
// The display service writes the frames as PNG files when VXA_FRAME_DUMP_DIR
// names a folder. SIGINT or SIGTERM ends the flight early and cleanly.
//
//   demo_flight <run folder> [frames] [video mode] [seconds per frame]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "demo_world.h"
#include "plat_window.h"
#include "qClass.h"
#include "qEffect.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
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

// The video start of the program on the software path.
bool OpenVideo(PlatWindow* window, int mode) {
  if (qVidOpen(window, 0, 0, mode) != QVID_OK) {
    std::fprintf(stderr, "demo_flight: Error opening video... ABORTING RUN\n");
    return false;
  }
  if (qRndrSpanBufferAlloc(qVidDisplayHeight()) != 0) {
    std::fprintf(stderr, "demo_flight: no span buffer for %d rows\n", qVidDisplayHeight());
    return false;
  }
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, qVidBitsPerPixel(), qVidBackPitch());
  qRndrSetupForMode();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qImgAddTexturePath("qbd");
  return true;
}

// One frame of the two views, as a game state draws it.
void Frame(const DemoWorld& demo) {
  qVidLockBack();
  dwCameraRenderSoftware(demo.camera1, 1);
  dwCameraRenderSoftware(demo.camera2, 0);
  qVidUnlockBack();
  qVidPresent();
}

void StopEngine() {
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
    std::fprintf(stderr, "usage: demo_flight <run folder> [frames] [video mode] [seconds per frame]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 60;
  const int mode = argc > 3 ? std::atoi(argv[3]) : QVID_640x480x16;
  const float step = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 0.2f;
  PlatWindow* window = platWindowCreate("VXADemoFlight", "Demo flight", 640, 480, nullptr, nullptr);
  if (!window || !StartEngine() || !OpenVideo(window, mode)) return 1;
  DemoWorld demo;
  if (!demoWorldBuild(qVidDisplayWidth(), qVidDisplayHeight(), &demo)) {
    std::fprintf(stderr, "demo_flight: the demo world could not be built (is the demo data in qbd/?)\n");
    return 1;
  }
  g_qUtlClock.gameDelta = step;
  // An interrupt or a termination request reaches the window's queue as a
  // quit message; the flight stops there and shuts down as the game does.
  int shown = 0;
  while (shown < frames && !platMsgQuitPending()) {
    demoFlightPlace(demo, static_cast<float>(shown) * step);
    dwNodeRunActionCallbacks();
    Frame(demo);
    ++shown;
  }
  std::printf("demo_flight: %d frames presented\n", shown);
  std::fflush(stdout);
  StopEngine();
  platWindowDestroy(window);
  return 0;
}

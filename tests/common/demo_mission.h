// Campaign 1 mission 1 started in-process the way the in-flight state starts
// it, headless (SDL's dummy drivers), at a video mode on the software path or
// on the 3-D device (Mesa's llvmpipe here). Shared by the benchmarks and the
// tests that draw the mission's world; the first call opens the engine on a
// window of its own and reads the settings and the demo data.
#pragma once
#include <unistd.h>

#include <cstdlib>

#include "config.h"
#include "mission.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qClass.h"
#include "qEffect.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"

namespace demomission {

inline PlatWindow*& Window() {
  static PlatWindow* window = nullptr;
  return window;
}

inline bool OpenEngine() {
  PlatWindow*& window = Window();
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (chdir(DRAXIL_RUN_DIR) != 0) return false;
  if (window) return true;
  window = platWindowCreate("VXADemoMission", "demo mission", 640, 480, nullptr, nullptr);
  if (dModInit() != 0 || dClsInit() != 0 || qEffInit() != 0 || qRndrInit() != 0 || qUtlInit() != 0 ||
      qWepInit() != 0 || qImgInit(nullptr, 1) != 0)
    return false;
  qRdrInit("");
  if (!qRdrAddArchive("qbd\\qrdr.qbd", 1)) return false;
  // The settings give the mode's render and window sizes to the scene.
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  return CfgInit() == 1;
}

inline bool Start(int mode, bool hardware) {
  if (!OpenEngine()) return false;
  CfgSetVMode(mode);
  qVidClose();
  qVidReset();
  if (qVidSelectDevice(hardware ? 0 : -1) != (hardware ? 1 : 0)) return false;
  if (qVidOpen(Window(), hardware ? 1 : 0, 0, mode) != QVID_OK) return false;
  if (!hardware && qRndrSpanBufferAlloc(qVidDisplayHeight()) != 0) return false;
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, qVidBitsPerPixel(), qVidBackPitch());
  qRndrSetupForMode();
  dwNodePoolFree();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  dModArraysAlloc();
  qImgAddTexturePath("qbd");
  Mission().SelectMission(1, 1);
  Mission().Stop();
  return Mission().Start(0) == 1;
}

}  // namespace demomission

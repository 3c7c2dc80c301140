// libFuzzer target: the HUD's layout on arbitrary bytes, read from a reader
// archive as the game reads "hud_v2.qrd", in the 640 x 480 mode on a headless
// display with the run folder's pictures. The HUD is built from it, each view
// is chosen in turn with its instruments fed and ticked for a few frames, in
// the light and the dark colours, and the HUD is torn down again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config.h"
#include "fuzz_scratch.h"
#include "hud.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "vehicle.h"

namespace {

// The run folder beside the fuzzer's own folder, which it starts in.
const std::string& RunFolder() {
  static const std::string run = std::filesystem::absolute("../run/game").string();
  return run;
}

void Start(const FuzzScratch& scratch) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VXA_REGISTRY_DIR", scratch.Path().c_str(), 1);
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  // The settings take their detail levels from the run folder's trees.
  qRdrInit(nullptr);
  if (qRdrAddArchive((RunFolder() + "/qbd/qrdr.qbd").c_str(), 1) != 1 || CfgInit() != 1) std::abort();
  qRdrDropArchives(1);
  CfgSetVMode(5);
  platDisplayTestResetDevices();
  qVidReset();
  PlatWindow* window = platWindowCreate("FuzzHud", "fuzz HUD", 640, 480, nullptr, nullptr);
  if (!window || qVidOpen(window, 0, 0, QVID_640x480x16) != QVID_OK) std::abort();
  const RenderRect whole{0, 0, qVidBackWidth(), qVidBackHeight()};
  qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());
  q2DSetPageFlipping(0);
  qImgSetArchivesEnabled(1);
  qImgTextureDirReset(0);
  qImgAddTexturePath((RunFolder() + "/qbd").c_str());
  qImgRegisterImageSet(1);
  g_qUtlClock.gameDelta = 0.05f;
  g_veh.viewed = nullptr;
  g_veh.world = nullptr;
}

void FlyEveryView() {
  for (int view = 1; view <= 3; ++view) {
    HudSelectView(view);
    for (int frame = 0; frame < 6; ++frame) {
      if (frame == 3) HudUseDarkColors();
      HudSetSpeedThrottle(200 + 100 * frame, 20 * frame, 0.2f * static_cast<float>(frame));
      HudSetAltitude(1000.0f * static_cast<float>(frame), 300.0f);
      HudSetHeading(60.0f * static_cast<float>(frame));
      HudSetFuel(1.0f - 0.2f * static_cast<float>(frame), frame > 3, frame > 4);
      HudSetGForce(static_cast<float>(frame) - 1.0f);
      HudTimerControl(1, 30.0f);
      HudTick();
    }
    HudUseLightColors();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratch scratch("fuzz_hud_view");
  static const bool started = (Start(scratch), true);
  if (!started || size > (1u << 20) || !scratch.Enter()) return 0;
  qRdrInit(nullptr);
  if (scratch.OfferTree("hud_v2.qrd", data, size)) {
    const int screen[4] = {0, 0, 640, 480};
    if (HudInit(screen, screen, nullptr) == 1) FlyEveryView();
    HudShutdown();
    HudSelectView(0);
  }
  qRdrDropArchives(1);
  qRdrTerm();
  return scratch.Leave();
}

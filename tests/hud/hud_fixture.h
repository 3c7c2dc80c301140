// The ground of the HUD tests: the settings and the demo reader archive, the
// headless 640 x 480 display as the render target, and the run folder's
// picture archive as the image set; the HUD is torn down after each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "config.h"
#include "headless_display.h"
#include "hud.h"
#include "hud_calls.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qClass.h"
#include "qImage.h"
#include "qReader.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qrdtext.h"
#include "vehicle.h"

namespace hudtest {

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
    ASSERT_EQ(CfgInit(), 1);
    CfgSetVMode(5);
    ASSERT_EQ(displaytest::OpenHeadlessDisplay("VXAHudTest", "HUD test", &window_), QVID_OK);
    displaytest::TargetBackBuffer();
    q2DSetPageFlipping(0);
    qImgSetArchivesEnabled(1);
    qImgTextureDirReset(0);
    qImgAddTexturePath(DRAXIL_RUN_DIR "/qbd");
    qImgRegisterImageSet(1);
    g_qUtlClock.gameDelta = 0.05f;
    // No aircraft is viewed: the readouts show only what the tests feed them.
    HudSim().viewed = nullptr;
    HudSim().world = nullptr;
    // The eye at the origin looking north, as the ladder and markers see it.
    g_cam.placedQ = qQuat{1, 0, 0, 0};
    g_cam.position = qVec3{0, 0, 0};
  }

  void TearDown() override {
    HudShutdown();
    HudSelectView(0);
    qImgTerm();
    qVidUnlockBack();
    qVidClose();
    platWindowDestroy(window_);
    platDisplayTestResetDevices();
    q2DSetPageFlipping(1);
    qRdrDropArchives(1);
    qRdrTerm();
    qCfgTerm();
    g_qUtlClock.gameDelta = 0.0f;
  }

  static void Init() {
    const int screen[4] = {0, 0, 640, 480};
    ASSERT_EQ(HudInit(screen, screen, nullptr), 1);
  }

  // Fills the back buffer with one pixel value.
  static void Clear(uint16_t pixel) {
    for (int y = 0; y < qVidBackHeight(); ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidBackPixels()) + y * qVidBackPitch());
      for (int x = 0; x < qVidBackWidth(); ++x) row[x] = pixel;
    }
  }

  static int CountPixels(int l, int t, int r, int b, uint16_t pixel) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += displaytest::BackPixel(x, y) == pixel;
    return n;
  }

  static qRdrNode* Parse(const char* text) {
    std::string error;
    qRdrNode* root = qrdtParse(text, "test.qrd", &error);
    EXPECT_NE(root, nullptr) << error;
    return root;
  }

  PlatWindow* window_ = nullptr;
};

}  // namespace hudtest

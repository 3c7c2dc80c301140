// Frames of the demo world through the game camera with the HUD on top, on
// the software path, compared with the pictures in reference/: the chase
// view with the head-up view and the cockpit eye with the cockpit view. Each
// frame is also written into the test's build folder (hud-<name>.png); setting
// VXA_HUD_WRITE_REFERENCE=1 makes it the new reference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config.h"
#include "demo_scene.h"
#include "hud.h"
#include "hud_objlist.h"
#include "objectives.h"
#include "plat_bitmap.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qClass.h"
#include "qEffect.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "vehicle.h"

namespace {

class FlightFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    old_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(DRAXIL_RUN_DIR), 0);
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive("qbd/qrdr.qbd", 1), 1);
    ASSERT_EQ(CfgInit(), 1);
    CfgSetVMode(5);
    window_ = platWindowCreate("VXAHudFlight", "HUD flight", 640, 480, nullptr, nullptr);
    ASSERT_TRUE(dModInit() == 0 && dClsInit() == 0 && qRndrInit() == 0 && qUtlInit() == 0 && qImgInit(nullptr, 1) == 0);
    ASSERT_EQ(qVidOpen(window_, 0, 0, QVID_640x480x16), QVID_OK);
    ASSERT_EQ(qRndrSpanBufferAlloc(qVidDisplayHeight()), 0);
    demoSceneStart();
    q2DSetPageFlipping(0);
    ASSERT_TRUE(demoSceneLoad(qVidDisplayWidth(), qVidDisplayHeight(), &demo_));
    g_qUtlClock.gameDelta = 0.05f;
    g_camParams = CameraParams();
    g_cam = CameraState();
    const qVec3 eye{0.0f, 0.12f, -0.3f};
    CamBindScene(demo_.camera1, demo_.world, &eye);
    g_veh.viewed = &aircraft_;
    g_veh.world = demo_.world;
    CamSetHatOverride(0xFFFF);
    // The mission's one objective: the hangars east of the runway.
    hangars_.texts[0] = "Destroy the hangars";
    hangars_.texts[1] = "Two of the three hangars";
    hangars_.primary = 1;
    hangars_.hasView = 1;
    hangars_.viewPoint = {2018.0f, 2.0f, -1925.0f};
    hangars_.eyePoint = {1990.0f, 12.0f, -1900.0f};
    HudObjListClear();
    HudObjListAdd(OBJE_PRIMARY, &hangars_, 1, nullptr);
    HudObjListSort();
    HudObjListSelectFirst();
    const int screen[4] = {0, 0, 640, 480};
    ASSERT_EQ(HudInit(screen, screen, nullptr), 1);
  }

  void TearDown() override {
    HudObjListClear();
    HudShutdown();
    HudSelectView(0);
    CamRelease();
    g_veh.viewed = nullptr;
    g_veh.world = nullptr;
    qEffShutdown();   // the world's anims go with their nodes
    dwNodePoolFree();
    qVidClose();
    qImgTerm();
    qUtlTerm();
    qRndrTerm();
    dClsShutdown();
    dModTerm();
    platWindowDestroy(window_);
    q2DSetPageFlipping(1);
    qRdrDropArchives(1);
    qRdrTerm();
    CfgTerm();
    std::filesystem::current_path(old_);
    g_qUtlClock.gameDelta = 0.0f;
  }

  // The aircraft at the demo flight's pose of that time, flying along its nose.
  void PlaceAircraft(float seconds) {
    qEuler a;
    demoFlightPose(seconds, &aircraft_.position, &a);
    qQuatFromEuler(&aircraft_.orientation, a.yaw, a.pitch, a.roll);
    qQuatToMatrix(&aircraft_.orientation, &aircraft_.matrix);
    aircraft_.matrix.t = aircraft_.position;
    aircraft_.velocity = {-aircraft_.matrix.r2.x * 25.0f, -aircraft_.matrix.r2.y * 25.0f, -aircraft_.matrix.r2.z * 25.0f};
  }

  // A second of flight in the view, then one frame drawn as the in-flight frame does.
  PlatBitmap Fly(int viewType, int hudView) {
    CamSetViewType(viewType);
    HudSelectView(hudView);
    PlaceAircraft(2.0f);
    CamSnapToVehicle(&aircraft_);
    for (int i = 0; i < 20; ++i) {
      PlaceAircraft(2.0f + i * 0.05f);
      CamUpdate(&aircraft_);
    }
    HudSetSpeedThrottle(900, 85, 0.75f);
    HudSetFuel(0.8f, 0, 0);
    HudSetStallLight(2);
    static RenderRect view;
    view = RenderRect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
    q2DOverlaySetTarget(0, &view);
    qVidLockBack();
    dwNodeRunActionCallbacks();
    CamRenderScene(1);
    HudTick();
    PlatBitmap b;
    b.width = qVidDisplayWidth();
    b.height = qVidDisplayHeight();
    b.pixels.resize(static_cast<size_t>(b.width) * b.height);
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const uint16_t p = displayPixel(x, y);
        const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, bl = p & 31;
        b.pixels[static_cast<size_t>(y) * b.width + x] = (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | bl * 255 / 31;
      }
    qVidUnlockBack();
    return b;
  }

  static uint16_t displayPixel(int x, int y) {
    const auto* row = static_cast<const uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch();
    return static_cast<uint16_t>(row[x * 2] | row[x * 2 + 1] << 8);
  }

  // Share of pixels off the reference by more than 24 in a channel.
  static double Compare(const std::string& name, const PlatBitmap& frame) {
    const std::string out = std::string(DRAXIL_TEST_BINARY_DIR) + "/hud-" + name + ".png";
    std::string error;
    EXPECT_TRUE(platBitmapSavePng(out.c_str(), frame, &error)) << error;
    const std::string ref = std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/" + name + ".png";
    if (const char* w = std::getenv("VXA_HUD_WRITE_REFERENCE"); w && std::string(w) == "1") {
      EXPECT_TRUE(platBitmapSavePng(ref.c_str(), frame, &error)) << error;
    }
    PlatBitmap expected;
    if (!platBitmapLoadPng(ref.c_str(), &expected, &error)) {
      ADD_FAILURE() << "no reference " << ref << ": " << error;
      return 1.0;
    }
    if (expected.width != frame.width || expected.height != frame.height) return 1.0;
    size_t off = 0;
    int box[4] = {frame.width, frame.height, -1, -1};
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
      int worst = 0;
      for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(static_cast<int>((frame.pixels[i] >> shift) & 255) -
                                         static_cast<int>((expected.pixels[i] >> shift) & 255)));
      if (worst <= 24) continue;
      ++off;
      const int x = static_cast<int>(i % frame.width), y = static_cast<int>(i / frame.width);
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y), box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
    if (off) std::printf("%s: %zu pixels off within (%d %d)-(%d %d)\n", name.c_str(), off, box[0], box[1], box[2], box[3]);
    return static_cast<double>(off) / frame.pixels.size();
  }

  CObjective hangars_;
  DemoScene demo_{};
  CVehicle aircraft_;
  PlatWindow* window_ = nullptr;
  std::filesystem::path old_;
};

TEST_F(FlightFrame, ChaseViewWithTheHeadUpView) {
  const PlatBitmap frame = Fly(CAM_OUTSIDE, 1);
  EXPECT_LT(Compare("chase", frame), 0.01);
}

// Pixels of the inset's text colour in the text line at the top of the inset.
int InsetTextPixels(const PlatBitmap& b) {
  int n = 0;
  for (int y = 13; y < 30; ++y)
    for (int x = 475; x < 630; ++x) {
      const uint32_t p = b.pixels[static_cast<size_t>(y) * b.width + x];
      n += ((p >> 16) & 255) < 60 && ((p >> 8) & 255) > 150 && (p & 255) < 60;
    }
  return n;
}

TEST_F(FlightFrame, TheInsetShowsTheCurrentObjectiveThenItsLabelAndClosesWithoutOne) {
  const PlatBitmap described = Fly(CAM_OUTSIDE, 1);
  CObjectiveEntry* e = HudObjListCurrent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->insetFlag, 0) << "the description shows first";
  // The description's read time runs out: the label takes its place.
  e->displayTimer = 0.01f;
  const PlatBitmap labelled = Fly(CAM_OUTSIDE, 1);
  EXPECT_EQ(e->insetFlag, 1);
  const int a = InsetTextPixels(described), b = InsetTextPixels(labelled);
  EXPECT_GT(a, 40);
  EXPECT_GT(b, 40);
  size_t differ = 0;
  for (int y = 13; y < 30; ++y)
    for (int x = 475; x < 630; ++x)
      differ += described.pixels[static_cast<size_t>(y) * 640 + x] != labelled.pixels[static_cast<size_t>(y) * 640 + x];
  EXPECT_GT(differ, 40u) << "another text";
  // Nothing left to navigate to: the inset closes, its border and texts go.
  hangars_.state = OBJ_DONE;
  HudObjListUpdate(-1);
  const PlatBitmap closed = Fly(CAM_OUTSIDE, 1);
  EXPECT_EQ(CamGetInsetMode(), 0);
  EXPECT_LT(InsetTextPixels(closed), 5);
}

// The green pixels of a cockpit display's texture; -1 without its picture.
int Greens(const char* name) {
  const TextureDirEntry* e = qImgTextureFind(name);
  if (!e || !e->image || !e->image->pixels) return -1;
  int n = 0;
  const auto* p = static_cast<const uint16_t*>(e->image->pixels);
  for (int i = 0; i < e->image->pixelCount; ++i) n += (p[i] >> 11) < 8 && ((p[i] >> 5) & 63) >= 40 && (p[i] & 31) < 8;
  return n;
}

const char* const kDisplays[] = {"displayl", "displaym", "displayr"};

TEST_F(FlightFrame, CockpitEyeWithTheCockpitView) {
  // The cockpit model names its display textures; this world has no cockpit model.
  for (const char* name : kDisplays) ASSERT_NE(qImgTextureAdd(name), nullptr);
  const PlatBitmap frame = Fly(CAM_COCKPIT, 3);
  EXPECT_LT(Compare("cockpit", frame), 0.01);
  // The inset (its border and picture) and the warning lights went to the
  // middle display's texture; the right one has nothing to show yet.
  EXPECT_GT(Greens("displaym"), 300);
  EXPECT_EQ(Greens("displayr"), 0);

  // The next mission's load frees the textures with their materials and
  // loads them anew elsewhere: the displays draw into the new pictures.
  TextureDirEntry* middle = qImgTextureFind("displaym");
  ASSERT_NE(middle, nullptr);
  const ImageRecord* before = middle->image;
  qImgTextureRelease(middle);
  void* taken = std::malloc(sizeof(ImageRecord));   // the freed record's place goes to another
  qImgTextureLoad(middle, 0);
  std::free(taken);
  ASSERT_NE(middle->image, before);
  Fly(CAM_COCKPIT, 3);
  EXPECT_GT(Greens("displaym"), 300) << "the display drew into the released picture";
}

// A second world load frees the first world's textures after the HUD is torn
// down; the next mission's cockpit draws into the new ones, not the freed.
TEST_F(FlightFrame, TheNextWorldsCockpitDrawsIntoItsOwnTextures) {
  for (const char* name : kDisplays) ASSERT_NE(qImgTextureAdd(name), nullptr);
  Fly(CAM_COCKPIT, 3);
  ASSERT_GT(Greens("displaym"), 300);
  HudShutdown();
  for (const char* name : kDisplays) {
    qImgTextureEntryFree(qImgTextureFind(name));
    ASSERT_NE(qImgTextureAdd(name), nullptr);
  }
  const int screen[4] = {0, 0, 640, 480};
  ASSERT_EQ(HudInit(screen, screen, nullptr), 1);
  Fly(CAM_COCKPIT, 3);
  EXPECT_GT(Greens("displaym"), 300);
}

}  // namespace

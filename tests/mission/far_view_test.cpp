// Campaign 1 mission 1 seen from high above, beside the island, looking down
// at it and at the sea beyond, on the software path and on the 3-D device
// (Mesa's llvmpipe here). A few of the frames are written into the test's
// build folder (far-<path>-<height>-<distance>.png).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "demo_mission.h"
#include "hud.h"
#include "plat_bitmap.h"
#include "plat_display.h"
#include "vehicle.h"

namespace {

struct View {
  float x, y, z, pitch, yaw;
};

PlatBitmap Draw() {
  if (qVidHardware()) {
    qVidClearRender();
    CamRenderScene(1);
  } else {
    qVidLockBack();
    CamRenderScene(1);
    qVidUnlockBack();
  }
  qVidPresent(nullptr, nullptr, 0, 0);
  PlatBitmap shown;
  platDisplayLastFrame(&shown);
  return shown;
}

PlatBitmap Render(const View& v) {
  dwNode* camera = CamMainCamera();
  dwCameraSetTranslate(camera, v.x, v.y, v.z);
  dwCameraSetRotate(camera, v.pitch, v.yaw, 0.0f);
  return Draw();
}

void ShowTrees(bool on) {
  for (int i = 1; i <= 8; ++i)
    if (dwNode* t = dwListFindNode(DW_LIST_ALL, ("tree" + std::to_string(i)).c_str())) dwNodeSetActive(t, on);
}

int Differing(const PlatBitmap& a, const PlatBitmap& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += (a.pixels[i] ^ b.pixels[i]) & 0xFFFFFF ? 1 : 0;
  return n;
}

// The pixels the trees cover in the main view: the frame with them against
// the frame without them. The tower's inset is off, so that only the main
// view is measured.
int TreePixels(const View& v) {
  ShowTrees(true);
  const PlatBitmap with = Render(v);
  ShowTrees(false);
  const PlatBitmap without = Render(v);
  ShowTrees(true);
  return Differing(with, without);
}

void Save(const PlatBitmap& b, const std::string& name) {
  std::string error;
  const std::string file = std::string(DRAXIL_TEST_BINARY_DIR) + "/far-" + (qVidHardware() ? "card-" : "soft-") + name + ".png";
  EXPECT_TRUE(platBitmapSavePng(file.c_str(), b, &error)) << error;
}

class FarView : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demomission::Start(QVID_640x480x16, GetParam()));
    g_cam.insetMode = 0;
  }
  void TearDown() override {
    Mission().Stop();
    VehFreeAll();
  }
};

// From 11,000 ft on the altimeter (335 units) and from ten times as high,
// on eight sides of the trees around the runway, from near to past the far
// plane, looking at them: a tree is 3 by 4 units, a few pixels at these
// distances, never a bar across the view.
TEST_P(FarView, TreesStaySmallFromEveryHeightAndSide) {
  constexpr float kX = 2010.0f, kZ = -2000.0f;
  int seenNear = 0;
  for (float height : {335.0f, 1000.0f, 3353.0f})
    for (float r : {300.0f, 800.0f, 1500.0f, 2300.0f, 2450.0f, 3000.0f})
      for (int side = 0; side < 8; ++side) {
        const float a = static_cast<float>(side) * 0.785398f;
        const View v{kX + r * std::sin(a), height, kZ + r * std::cos(a), -std::atan2(height, r), a};
        const int pixels = TreePixels(v);
        EXPECT_LE(pixels, 300) << "from " << height << " up, " << r << " off, side " << side;
        if (height == 335.0f && r <= 800.0f) seenNear += pixels > 0;
        if (side == 0 && (r == 300.0f || r == 2300.0f))
          Save(Render(v), std::to_string(static_cast<int>(height)) + "-" + std::to_string(static_cast<int>(r)));
      }
  EXPECT_EQ(seenNear, 16) << "the trees were not seen from near: the measure measures nothing";
}

INSTANTIATE_TEST_SUITE_P(Paths, FarView, ::testing::Values(false, true));

}  // namespace

// Overlays: one-frame parts drawn once per target onto the overlay's buffer,
// the rectangle parts' reuse of the fifth slot, the tint's single update; the
// surface list's redraw modes and layer targets; and the snow and rain
// particles: respawn range, velocity cap, random draws per update, the camera
// node they need, and a snow picture compared with its stored reference
// (VXA_UPDATE_REFERENCE rewrites it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../qRender/png_file.h"
#include "qClass.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

constexpr int kW = 64, kH = 48;

// Records every target it is drawn for and the effect target at that moment.
class CountingPart : public CQ2DOverlayPart {
 public:
  // Called once for each target. Keeping the pointers rather than copies lets a test check which
  // rectangle and which buffer were in use, and in what order.
  void DrawTarget() override {
    targets.push_back(m_current);
    effectPixels.push_back(g_qRndrEffect.pixels);
  }
  std::vector<RenderRect*> targets;
  std::vector<uint16_t*> effectPixels;
};

// Uses two buffers of equal size: pixels is the render target and other the effect target, so an
// address tells which one a part drew to. The rectangles a and b are the left and right halves.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qVidSetModeSize(QVID_640x480x16);
    qRndrInit();
    pixels.assign(kW * kH, 0);
    other.assign(kW * kH, 0);
    const RenderRect r{0, 0, kW, kH};
    qRndrSetTarget(pixels.data(), &r, 16, kW * 2);
    qRndrSetupForMode();
    qRndrSetEffectTarget(other.data(), kW, kH, kW * 2);
  }
  void TearDown() override {
    qRndrClearTint();
    qRndrTerm();
  }
  // The renderer keeps the addresses of these buffers. A test may refill them at the same size,
  // but growing one would leave the renderer with a stale pointer.
  std::vector<uint16_t> pixels, other;
  RenderRect a{0, 0, 32, 48}, b{32, 0, 64, 48};
};

TEST_F(OverlayTest, SixRectsInOneFrameDrawFivePartsTheFifthWithTheSixthValues) {
  CQ2DOverlay overlay;
  // The sixth call, with i = 5, finds all five slots taken and overwrites the last: x 5, y 50,
  // third value 5 + 2 = 7 and second scale 1.5 * 5 = 7.5. Slot 3 keeps the values of i = 3.
  for (int i = 0; i < 6; ++i) overlay.AddRect(i, 10 * i, i, i + 1, i + 2, 0.5f * i, 1.5f * i);
  for (const CQ2DOverlayRectPart& r : overlay.m_rects) EXPECT_FALSE(r.IsHidden());
  EXPECT_EQ(overlay.m_rects[4].m_x, 5);
  EXPECT_EQ(overlay.m_rects[4].m_y, 50);
  EXPECT_EQ(overlay.m_rects[4].m_values[2], 7);
  EXPECT_FLOAT_EQ(overlay.m_rects[4].m_scales[1], 7.5f);
  EXPECT_EQ(overlay.m_rects[3].m_x, 3);
  overlay.SetTarget(0, &a);
  overlay.Update(0.02f);
  EXPECT_EQ(overlay.m_rectCount, 0);
  for (const CQ2DOverlayRectPart& r : overlay.m_rects) EXPECT_TRUE(r.IsHidden()) << "a request lasts one update";
  overlay.AddRect(9, 9, 0, 0, 0, 0, 0);
  EXPECT_EQ(overlay.m_rects[0].m_x, 9) << "the count starts again after the update";
}

TEST_F(OverlayTest, PartsDrawOncePerSetTargetOnTheOverlaysBuffer) {
  CQ2DOverlay overlay;
  CountingPart part;
  overlay.Add(&part);
  overlay.Update(0.02f);
  EXPECT_TRUE(part.targets.empty()) << "no target set: nothing drawn";

  overlay.SetTarget(0, &a);
  overlay.SetTarget(1, &b);
  overlay.SetTarget(2, &a);  // ignored
  overlay.Update(0.02f);
  ASSERT_EQ(part.targets.size(), 2u);
  EXPECT_EQ(part.targets[0], &a);
  EXPECT_EQ(part.targets[1], &b);
  EXPECT_EQ(part.effectPixels[0], other.data()) << "without a buffer the current effect target is used";
  // After the last target the part is left pointing at the first one again, not at b, which was
  // drawn last.
  EXPECT_EQ(part.m_current, &a);

  overlay.SetBuffer(pixels.data(), kW, kH, kW * 2);
  // A null rectangle takes a target out of use, so the next update draws the part just once.
  overlay.SetTarget(1, nullptr);
  part.targets.clear();
  part.effectPixels.clear();
  overlay.Update(0.02f);
  ASSERT_EQ(part.targets.size(), 1u);
  EXPECT_EQ(part.effectPixels[0], pixels.data());
  overlay.Remove(&part);

  // Outside any overlay a part draws once with its own target.
  CountingPart alone;
  alone.m_current = &b;
  alone.Update(0.02f);
  ASSERT_EQ(alone.targets.size(), 1u);
  EXPECT_EQ(alone.targets[0], &b);
}

TEST_F(OverlayTest, ATintRequestedOnceIsDrawnInExactlyOneUpdate) {
  // These functions work on one overlay shared by the whole program, so the test must clear its
  // targets before the rectangles they point to go away.
  q2DOverlaySetTarget(0, &a);
  q2DOverlaySetTarget(1, &b);
  q2DOverlaySetBuffer(pixels.data(), kW, kH, kW * 2);
  q2DOverlayTint(0xF800, 1.0);
  q2DOverlayUpdate(0.02f);
  // There is room for one pending tint only. The update asks for it once per target, so the
  // request for b replaces the one for a.
  const RenderTint* t = qRndrPendingTint();
  ASSERT_TRUE(t->pending);
  EXPECT_EQ(t->colour, 0xF800u);
  EXPECT_EQ(t->rect.left, b.left) << "the second target's tint is the one left pending";
  qRndrApplyTint();
  // Pixel 40 of the first row lies in b, which spans 32 to 64. At strength 1.0 it takes the tint
  // colour unchanged.
  EXPECT_EQ(pixels[40], 0xF800);
  qRndrClearTint();
  // With the pending tint cleared by hand, a second update must not raise it again, since the
  // request was used up by the first.
  q2DOverlayUpdate(0.02f);
  EXPECT_FALSE(qRndrPendingTint()->pending);
  q2DOverlaySetTarget(0, nullptr);
  q2DOverlaySetTarget(1, nullptr);
}

class CountingElement : public CQ2DElement {
 public:
  // Asks the renderer for its target during the draw, the only time at which the list has its
  // layer in place.
  void Draw() override {
    ++draws;
    int w = 0, h = 0;
    target = qRndrGetTarget(&w, &h, nullptr, nullptr);
    width = w;
  }
  int draws = 0, width = 0;
  void* target = nullptr;
};

TEST_F(OverlayTest, SurfaceListRedrawsByModeIntoItsLayer) {
  std::vector<uint16_t> layerPixels(16 * 8, 0);
  ImageRecord image{};
  image.width = 16;
  image.height = 8;
  image.pixels = layerPixels.data();
  Q2DLayer layer{&image, nullptr};
  CQ2DSurfaceList list;
  list.m_active = 1;
  CountingElement e;
  list.Add(&e);
  list.Update(0.02f);
  EXPECT_EQ(e.draws, 0) << "without a layer nothing happens";
  list.m_layer = &layer;
  // The list points the renderer at the layer's 16 by 8 picture while its elements draw and puts
  // the old target back afterwards.
  list.Update(0.02f);
  list.Update(0.02f);
  EXPECT_EQ(e.draws, 2) << "mode 0 redraws on every update";
  EXPECT_EQ(e.target, layerPixels.data());
  EXPECT_EQ(e.width, 16);
  int w = 0;
  EXPECT_EQ(qRndrGetTarget(&w, nullptr, nullptr, nullptr), pixels.data()) << "the render target is restored";
  EXPECT_EQ(w, kW);
  list.m_redrawMode = 1;
  list.Update(0.02f);
  EXPECT_EQ(e.draws, 2) << "a clean layer in mode 1 is left alone";
  // In mode 1 the dirty mark asks for one redraw, and the list clears it once that is done.
  list.m_dirty = 1;
  list.Update(0.02f);
  EXPECT_EQ(e.draws, 3);
  EXPECT_EQ(list.m_dirty, 0);
  list.Remove(&e);
}

TEST_F(OverlayTest, SurfaceListInHardwareModeTouchesItsTextureOnlyWhenItRedraws) {
  // The driver table takes plain functions, so the fakes capture nothing and count in statics,
  // which have to be reset on each run.
  static int locks, reloads;
  static std::vector<uint16_t> texels;
  locks = reloads = 0;
  texels.assign(16 * 8, 0);
  // The table is global. It is saved here and put back at the end together with the hardware
  // switch, or later tests would call these fakes.
  const VideoDriverTable saved = g_videoDriver;
  // Hands out the test's own memory as the locked texture. The pitch of 32 is 16 texels of 2
  // bytes.
  g_videoDriver.lockTexture = [](HwTexture*, void** p, int* pitch) {
    ++locks;
    *p = texels.data();
    *pitch = 32;
    return 1;
  };
  g_videoDriver.unlockTexture = [](HwTexture*) { return 1; };
  g_videoDriver.reloadTexture = [](HwTexture*, ImageRecord*) { ++reloads; };
  qVidSetHardware(1);
  ImageRecord image{};
  image.width = 16;
  image.height = 8;
  // The handle only has to be non-null, since the fakes never look at it. The image has no pixels
  // of its own, so the elements can only draw into the locked texels.
  Q2DLayer layer{&image, reinterpret_cast<HwTexture*>(&image)};
  CQ2DSurfaceList list;
  list.m_active = 1;
  list.m_layer = &layer;
  list.m_redrawMode = 1;
  list.m_upload = 1;
  CountingElement e;
  list.Add(&e);
  list.Update(0.02f);
  EXPECT_EQ(locks, 0);
  list.m_dirty = 1;
  // A single redraw takes one lock and, with m_upload set, one reload. The clean update before it
  // must do neither.
  list.Update(0.02f);
  EXPECT_EQ(locks, 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(e.target, texels.data());
  EXPECT_EQ(list.m_dirty, 0);
  list.Remove(&e);
  qVidSetHardware(0);
  g_videoDriver = saved;
}

// ---------------------------------------------------------------------------
// Precipitation.

class ParticlesTest : public OverlayTest {
 protected:
  // The fixed seed makes the particles' random values repeatable. The camera comes from the node
  // pool, so the pool has to exist before it is made.
  void SetUp() override {
    OverlayTest::SetUp();
    qUtlSRand(11);
    dwNodePoolInit(64);
    camera = dwObject3DNew();
    ASSERT_NE(camera, nullptr);
  }
  void TearDown() override {
    dwNodePoolFree();
    OverlayTest::TearDown();
  }
  // How many values the generator gave since the seed.
  static int DrawsSince(unsigned seed, int expectedAtLeast, int next) {
    // Replays the sequence from the seed until it meets next, the value drawn after the code under
    // test; its index is the number of values used before it. The first match counts, so next must
    // not occur earlier in the sequence. The generator is left reseeded, so callers seed it again
    // before they count anew.
    qUtlSRand(seed);
    for (int i = 0; i < expectedAtLeast + 10000; ++i)
      if (qUtlRand() == next) return i;
    return -1;
  }
  dwNode* camera = nullptr;
};

TEST_F(ParticlesTest, RespawnedParticlesLieInTheViewVolume) {
  CQ2DSnow snow(500);
  // The bounds are those of the view volume: depth from 0.5 to 1, and x and y from -1 to 1.
  for (int i = 0; i < snow.m_capacity; ++i) {
    const qVec3& p = snow.m_positions[0][i];
    ASSERT_GE(p.z, 0.5f);
    ASSERT_LE(p.z, 1.0f);
    ASSERT_LE(std::fabs(p.x), 1.0f);
    ASSERT_LE(std::fabs(p.y), 1.0f);
    ASSERT_EQ(p.x, snow.m_positions[1][i].x) << "both buffers hold the new particle";
    ASSERT_EQ(snow.m_records[i].x, -1);
  }
}

TEST_F(ParticlesTest, WithoutACameraNodeNothingMovesOrDraws) {
  // Neither object is given a camera, and snow gets a target so that the missing camera alone must
  // stop it. Positions, records and the effect buffer all have to stay as they were.
  CQ2DSnow snow(20);
  CQ2DRain rain(20);
  const qVec3 before = snow.m_positions[0][3];
  pixels.assign(pixels.size(), 0);
  snow.m_current = &a;
  snow.Update(0.1f);
  rain.Update(0.1f);
  EXPECT_EQ(snow.m_positions[0][3].x, before.x);
  EXPECT_EQ(snow.m_records[3].x, -1);
  EXPECT_EQ(rain.m_records[3].x, -1);
  for (uint16_t p : other) ASSERT_EQ(p, 0);
}

TEST_F(ParticlesTest, VelocityIsCappedAndRainDrawsThreeRandomsAParticle) {
  CQ2DSnow snow(50);
  snow.m_camera = camera;
  snow.m_current = &a;
  dwObject3DTranslate(camera, 500.0f, 0.0f, 0.0f);  // a jump far beyond one unit
  snow.Update(0.02f);
  for (int i = 0; i < 50; ++i) {
    // Update reads one buffer, writes the other and then swaps them, so afterwards m_read holds
    // the new positions and m_write the previous ones.
    const qVec3& o = snow.m_positions[snow.m_write][i];
    const qVec3& n = snow.m_positions[snow.m_read][i];
    const float d = std::sqrt((n.x - o.x) * (n.x - o.x) + (n.y - o.y) * (n.y - o.y) + (n.z - o.z) * (n.z - o.z));
    // The camera jumped 500 units, yet no particle may move more than 1 in an update. The last
    // digit leaves room for float rounding.
    ASSERT_LE(d, 1.0001f);
  }
  // The camera stays: snow falls slowly and respawns only what leaves.
  qUtlSRand(21);
  snow.Update(0.02f);
  // Each respawn takes three random values, so the count is a multiple of 3. It stays below 150
  // because not all 50 particles leave the volume.
  const int snowDraws = DrawsSince(21, 0, qUtlRand());
  EXPECT_LT(snowDraws, 3 * 50);
  EXPECT_EQ(snowDraws % 3, 0);

  CQ2DRain rain(40);
  rain.m_camera = camera;
  rain.m_current = &a;
  qUtlSRand(33);
  rain.Update(0.02f);
  // Rain takes three values for each of its 40 drops on every update, whether or not a drop
  // leaves: 40 * 3 = 120.
  EXPECT_EQ(DrawsSince(33, 120, qUtlRand()), 120);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(rain.m_records[i].thickness, 1);
    const int len2 = rain.m_records[i].dx * rain.m_records[i].dx + rain.m_records[i].dy * rain.m_records[i].dy;
    // The target is 32 by 48, so the squared length is limited to (1024 + 2304) / 16 = 208, a
    // streak of about 14 pixels.
    ASSERT_LE(len2, (32 * 32 + 48 * 48) / 16) << "a streak is at most 0.1 of the volume across";
  }
}

TEST_F(ParticlesTest, SnowPictureMatchesItsReference) {
  CQ2DSnow snow(60);
  snow.m_camera = camera;
  RenderRect view{0, 0, kW, kH};
  snow.m_current = &view;
  snow.Update(0.05f);  // the class's previous camera position becomes this one
  // Seeding and respawning after that first update gives every particle a known start, whatever
  // the constructor and the update drew from the generator.
  qUtlSRand(5);
  for (int i = 0; i < snow.m_capacity; ++i) snow.Respawn(i);
  // A background that is not black lets the count at the end tell drawn pixels from untouched
  // ones.
  other.assign(other.size(), 0x2945);
  qRndrSetEffectTarget(other.data(), kW, kH, kW * 2);
  CQ2DOverlay overlay;
  overlay.SetTarget(0, &view);
  overlay.SetBuffer(other.data(), kW, kH, kW * 2);
  snow.m_colour = 0xFFFF;
  snow.m_windAngle = 1.0f;
  snow.m_fallScale = 0.5f;
  overlay.Add(&snow);
  for (int i = 0; i < 3; ++i) {
    // The first pass leaves the camera in place and the later ones move it along z, so the picture
    // holds both falling snow and streaks caused by camera movement.
    dwObject3DTranslate(camera, 0.0f, 0.0f, -0.5f * i);
    overlay.Update(0.05f);
  }
  overlay.Remove(&snow);
  const rtest::RgbImage got = rtest::FromPixels(other, kW, kH, true);
  const std::string path = std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/snow_565.png";
  // A rewriting run goes on to read the file back and compare it, so it also proves that the
  // picture survives being stored as PNG.
  if (std::getenv("VXA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(rtest::PngWrite(path, got));
  }
  rtest::RgbImage stored;
  ASSERT_TRUE(rtest::PngRead(path, &stored)) << "missing reference image " << path;
  // The comparison is exact, in 16-bit pixels and without tolerance. Any change to the order or
  // number of random values therefore changes the result.
  EXPECT_EQ(rtest::ToPixels(stored, true), other);
  int white = 0;
  // More than one changed pixel per particle is required, so an empty picture fails even if it was
  // just stored as the reference.
  for (uint16_t p : other) white += p != 0x2945;
  EXPECT_GT(white, 60) << "the streaks are drawn";
}

}  // namespace

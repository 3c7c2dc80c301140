// The Direct3D path on the 3-D device (Mesa's llvmpipe here): every device
// call is recorded through the device's trace, and pixels are read back from
// the render buffer. Texture creation's refusals, the texture formats, fog,
// the polygon operations' vertices and routing, the two lists, the tint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "plat_bitmap.h"
#include "plat_gl3d.h"
#include "qImage.h"
#include "qTwoD.h"
#include "video_fixture.h"

namespace {

struct Recorded {
  Plat3DCall call;
  std::vector<Plat3DVertex> vertices;
};

std::vector<Recorded> s_calls;

// Mesa's software rasteriser, whatever the machine has, from the first probe on.
const bool kSoftwareGL = setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1) == 0;

void Record(void*, const Plat3DCall& c) {
  Recorded r{c, {}};
  if (c.kind == Plat3DCall::DRAW) r.vertices.assign(c.vertices, c.vertices + c.value);
  r.call.vertices = nullptr;
  s_calls.push_back(r);
}

struct Point {
  float x, y, d;
};

class D3DTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    ASSERT_TRUE(kSoftwareGL);
    ASSERT_TRUE(plat3DProbe(nullptr, nullptr)) << "no OpenGL 3.3 context on this machine";
  }
  void TearDown() override {
    plat3DSetTrace(nullptr, nullptr);
    VideoTest::TearDown();
  }

  // Opens 640 x 480 on the Direct3D path of a card with the given texture caps.
  void OpenCard(uint32_t textureCaps = 0, int maxTexture = 256, int greenBits = 6) {
    PlatDisplayDeviceDesc card;
    card.primary = false;
    card.name = "card";
    card.description = "Card";
    PlatDisplay3DDriverDesc hal;
    hal.name = "HAL";
    hal.description = "card HAL";
    hal.hardwareFlags = 1;
    hal.colorModel = PLAT_3D_COLOR_RGB;
    hal.zBufferDepths = PLAT_3D_ZDEPTH_16;
    hal.maxTextureWidth = hal.maxTextureHeight = maxTexture;
    hal.textureCaps = textureCaps;
    card.drivers.push_back(hal);
    platDisplayTestSetDevices({card});
    platDisplaySetGreenBits(greenBits);
    ::testing::internal::CaptureStdout();
    qVidReset();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(qVidSelectDevice(0), 1);
    ASSERT_EQ(qVidOpen(m_window, 1, 0, QVID_640x480x16), QVID_OK);
    ASSERT_NE(qVidDefaultTexture(), nullptr);
    s_calls.clear();
    plat3DSetTrace(Record, nullptr);
  }

  static std::vector<Recorded> Draws() {
    std::vector<Recorded> d;
    for (const Recorded& r : s_calls)
      if (r.call.kind == Plat3DCall::DRAW) d.push_back(r);
    return d;
  }
  static int States(Plat3DRenderState state) {
    int n = 0;
    for (const Recorded& r : s_calls) n += r.call.kind == Plat3DCall::RENDER_STATE && r.call.state == state;
    return n;
  }
  static int AllStates() {
    int n = 0;
    for (const Recorded& r : s_calls) n += r.call.kind == Plat3DCall::RENDER_STATE;
    return n;
  }
  static uint16_t RenderPixel(int x, int y) {
    qVidLockRender();
    const auto* row = static_cast<const uint8_t*>(qVidRenderPixels()) + static_cast<size_t>(y) * qVidRenderPitch();
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    qVidUnlockRender();
    return v;
  }
  // A square of the given side at (x, y) with inverse depth d.
  static std::vector<Point> Square(float x, float y, float side, float d) {
    return {{x, y, d}, {x + side, y, d}, {x + side, y + side, d}, {x, y + side, d}};
  }
  static void Flat(const std::vector<Point>& p, uint32_t pixel, int alpha, int overwrite = 0) {
    g_videoDriver.drawPolyFlat(p.data(), pixel, alpha, static_cast<int>(p.size()), 0, overwrite);
  }
};

// ---------------------------------------------------------------------------
// Textures.

TEST_F(D3DTest, TextureCreationRefusesWhatTheCardCannotTake) {
  struct Case {
    uint32_t caps;
    int width, height;
    bool paletted;
    const char* message;  // null: accepted
  } cases[] = {
      {0, 512, 32, false, "Texture [t] dimensions [512 x 32] are too large.  Using default texture."},
      {0, 256, 16, false, "Texture [t] dimensions [256 x 16] have bad aspect ratio.Using default texture."},
      {0, 128, 16, false, nullptr},
      {PLAT_3D_TEXCAPS_POW2, 48, 32, false, "Texture [t] dimensions [48 x 32] are not power of 2.Using default texture."},
      {0, 48, 32, false, nullptr},
      {0, 32, 32, true, "Texture [t] Palettes not supported  Using default texture."},
  };
  for (const Case& c : cases) {
    OpenCard(c.caps);
    ImageRecord* image = SolidImage(c.width, c.height, 0x07E0);
    if (c.paletted) image->paletteCount = 16;
    const size_t before = Traces().size();
    HwTexture* t = g_videoDriver.createTexture("t", image, 0, 0, 0);
    if (c.message) {
      EXPECT_EQ(t, qVidDefaultTexture()) << c.width << "x" << c.height;
      ASSERT_GT(Traces().size(), before);
      EXPECT_EQ(Traces().back(), c.message);
    } else {
      EXPECT_NE(t, qVidDefaultTexture()) << c.width << "x" << c.height;
      EXPECT_EQ(t->blend, QVID_TBLEND_DECAL);
      g_videoDriver.freeTexture(t);
    }
    image->paletteCount = 0;
    qImgFree(image);
    qVidClose();
  }
}

TEST_F(D3DTest, ASquareOnlyCardResamplesTheImageToTheLargestPowerOfTwoSquare) {
  OpenCard(PLAT_3D_TEXCAPS_SQUAREONLY);
  ImageRecord* image = SolidImage(64, 16, 0x001F);
  HwTexture* t = g_videoDriver.createTexture("wide", image, 0, 1, 0);
  ASSERT_NE(t, qVidDefaultTexture());
  EXPECT_EQ(image->width, 32);
  EXPECT_EQ(image->height, 32);
  EXPECT_EQ(t->addressU, QVID_TADDRESS_CLAMP);
  EXPECT_EQ(t->addressV, QVID_TADDRESS_WRAP);
  g_videoDriver.freeTexture(t);
  qImgFree(image);
}

// Pixels land in the texture converted to its format; a pixel 0 without a
// mask plane stays 0 (transparent).
TEST_F(D3DTest, TexturePixelsAreConvertedToTheFormatsWithAlpha) {
  struct Case {
    int greenBits;
    uint16_t pixel;
    bool mask;
    uint16_t expected;
    int blend;
  } cases[] = {
      {6, 0xFFFF, true, 0x8FFF, QVID_TBLEND_MODULATEALPHA},  // mask byte 0x80
      {6, 0xF800, true, 0x8F00, QVID_TBLEND_MODULATEALPHA},
      {6, 0x07E0, false, 0x83E0, QVID_TBLEND_DECALMASK},
      {6, 0xF81F, false, 0xFC1F, QVID_TBLEND_DECALMASK},
      {6, 0x0000, false, 0x0000, QVID_TBLEND_DECALMASK},
      {5, 0x7C00, true, 0x8F00, QVID_TBLEND_MODULATEALPHA},
      {5, 0x03E0, true, 0x80F0, QVID_TBLEND_MODULATEALPHA},
      {5, 0x03E0, false, 0x83E0, QVID_TBLEND_DECALMASK},
  };
  for (const Case& c : cases) {
    OpenCard(0, 256, c.greenBits);
    ImageRecord* image = SolidImage(8, 8, c.pixel);
    std::vector<uint8_t> mask(64, 0x80);
    if (c.mask) image->mask = mask.data();
    image->flags |= Q_IMG_TRANSPARENT;
    HwTexture* t = g_videoDriver.createTexture("a", image, 1, 0, 0);
    ASSERT_NE(t, qVidDefaultTexture());
    EXPECT_EQ(t->blend, c.blend);
    void* pixels = nullptr;
    int pitch = 0;
    ASSERT_EQ(g_videoDriver.lockTexture(t, &pixels, &pitch), 1);
    EXPECT_EQ(pitch, 16);
    EXPECT_EQ(static_cast<const uint16_t*>(pixels)[9], c.expected) << std::hex << c.pixel << " green bits " << std::dec << c.greenBits;
    EXPECT_EQ(g_videoDriver.unlockTexture(t), 1);
    g_videoDriver.freeTexture(t);
    image->mask = nullptr;
    qImgFree(image);
    qVidClose();
  }
}

TEST_F(D3DTest, TheDefaultTextureIsNeverFreedAndStandsInForANullHandle) {
  OpenCard();
  HwTexture* d = qVidDefaultTexture();
  g_videoDriver.freeTexture(d);
  EXPECT_EQ(qVidDefaultTexture(), d);
  void* pixels = nullptr;
  int pitch = 0;
  ASSERT_EQ(g_videoDriver.lockTexture(d, &pixels, &pitch), 1);
  const auto* p = static_cast<const uint16_t*>(pixels);
  EXPECT_EQ(p[0], 0xF800);
  EXPECT_EQ(p[1], 0x03E0);
  EXPECT_EQ(p[8], 0x03E0);  // the next row starts one step along
  g_videoDriver.unlockTexture(d);

  const std::vector<Point> quad = Square(10, 10, 20, 0.5f);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  qVidBeginScene();
  g_videoDriver.drawPolyTextured(quad.data(), uv, 4, nullptr, 0, 1.0f, 0);
  qVidEndScene();
  bool setDefault = false;
  for (const Recorded& r : s_calls)
    setDefault |= r.call.kind == Plat3DCall::SET_TEXTURE && r.call.texture == d->videoSurface;
  EXPECT_TRUE(setDefault);
  EXPECT_EQ(Draws().size(), 1u);
}

// Snow and rain on the card draw with their own alpha-ramp texture, a
// 16-bit image with a mask, not the default texture that stands in for an
// image the card refused.
TEST_F(D3DTest, PrecipitationMakesItsOwnRampTexture) {
  OpenCard();
  CQ2DSnow snow(4);
  ASSERT_NE(snow.m_texture, nullptr);
  EXPECT_NE(snow.m_texture, qVidDefaultTexture());
  ASSERT_NE(snow.m_textureImage, nullptr);
  EXPECT_TRUE(snow.m_textureImage->flags & Q_IMG_16BIT);
  EXPECT_TRUE(snow.m_textureImage->flags & Q_IMG_TRANSPARENT);
}

// The card archive of the demo world: true-colour images only, the tree with
// its mask plane (4-4-4-4), the fence keyed (1-5-5-5), the ground opaque.
TEST_F(D3DTest, TheCardArchiveMakesTexturesOfEachKind) {
  OpenCard();
  qImgInit(nullptr, 1);
  qImgAddTexturePath(DRAXIL_RUN_DIR "/qbd");
  qImgTextureSetAdd("texture", 0, 1);
  struct Case {
    const char* name;
    int blend;
  } cases[] = {{"tree", QVID_TBLEND_MODULATEALPHA}, {"fence", QVID_TBLEND_DECALMASK}, {"grass_1", QVID_TBLEND_DECAL}};
  for (const Case& c : cases) {
    ImageRecord* image = qImgArchiveFind(c.name);
    ASSERT_NE(image, nullptr) << c.name;
    const size_t before = Traces().size();
    HwTexture* t = g_videoDriver.createTexture(c.name, image, (image->flags & Q_IMG_TRANSPARENT) != 0, 0, 0);
    EXPECT_EQ(Traces().size(), before) << Traces().back();
    EXPECT_NE(t, qVidDefaultTexture()) << c.name;
    EXPECT_EQ(t->blend, c.blend) << c.name;
    g_videoDriver.freeTexture(t);
    qImgFree(image);
  }
  qImgTerm();
}

// A reload takes the image's new pixels to the card: what draws changes.
TEST_F(D3DTest, AReloadedTextureDrawsItsNewPixels) {
  OpenCard();
  ImageRecord* image = SolidImage(8, 8, 0xF800);
  HwTexture* t = g_videoDriver.createTexture("w", image, 0, 0, 0);
  const std::vector<Point> quad = Square(0, 0, 32, 0.5f);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  auto drawn = [&] {
    qVidClearRender();
    qVidBeginScene();
    g_videoDriver.drawPolyTextured(quad.data(), uv, 4, t, 0, 1.0f, 0);
    qVidEndScene();
    return RenderPixel(16, 16);
  };
  EXPECT_EQ(drawn(), 0xF800);
  for (int i = 0; i < 64; ++i) static_cast<uint16_t*>(image->pixels)[i] = 0x001F;
  g_videoDriver.reloadTexture(t, image);
  EXPECT_EQ(drawn(), 0x001F);
  g_videoDriver.freeTexture(t);
  qImgFree(image);
}

// A loading thread makes textures while the drawing thread's scene runs: its
// calls wait for the scene's end, and what it made draws on the other thread.
TEST_F(D3DTest, TexturesMadeOnAnotherThreadDrawOnThisOne) {
  OpenCard();
  ImageRecord* image = SolidImage(8, 8, 0x07E0);
  HwTexture* made = nullptr;
  qVidClearRender();
  qVidBeginScene();
  std::thread loader([&] { made = g_videoDriver.createTexture("t", image, 0, 0, 0); });
  Flat(Square(0, 0, 8, 0.5f), 0xF800, 255);
  qVidEndScene();
  loader.join();
  ASSERT_NE(made, qVidDefaultTexture());
  const std::vector<Point> quad = Square(20, 0, 8, 0.5f);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  qVidBeginScene();
  g_videoDriver.drawPolyTextured(quad.data(), uv, 4, made, 0, 1.0f, 0);
  qVidEndScene();
  EXPECT_EQ(RenderPixel(4, 4), 0xF800);
  EXPECT_EQ(RenderPixel(24, 4), 0x07E0);
  g_videoDriver.freeTexture(made);
  qImgFree(image);
}

// ---------------------------------------------------------------------------
// Fog and states.

TEST_F(D3DTest, FogStartAndEndAreSentOnlyWhenTheyChange) {
  OpenCard();
  g_videoDriver.fogStart(100.0f);
  g_videoDriver.fogStart(100.0f);
  g_videoDriver.fogEnd(900.0f);
  g_videoDriver.fogEnd(900.0f);
  g_videoDriver.fogEnable(1);  // on since the device was made
  int start = 0, end = 0;
  for (const Recorded& r : s_calls) {
    start += r.call.kind == Plat3DCall::LIGHT_STATE && r.call.state == PLAT_LS_FOGSTART;
    end += r.call.kind == Plat3DCall::LIGHT_STATE && r.call.state == PLAT_LS_FOGEND;
  }
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(States(PLAT_RS_FOGENABLE), 0);
}

TEST_F(D3DTest, ARunOfLikePolygonsSendsNoRepeatedRenderStates) {
  OpenCard();
  qVidBeginScene();
  Flat(Square(0, 0, 10, 0.5f), 0xF800, 255);
  const int first = AllStates();
  EXPECT_GT(first, 0);  // the cache starts at 0: the flat shade mode is sent
  for (int i = 1; i < 5; ++i) Flat(Square(20.0f * i, 0, 10, 0.5f), 0x07E0, 255);
  qVidEndScene();
  EXPECT_EQ(AllStates(), first);
  EXPECT_EQ(Draws().size(), 5u);
}

// Requests wait for the next scene: 0 solid, 1 wire frame, anything else
// stays pending; a dither request is sent once.
TEST_F(D3DTest, WireFrameAndDitherRequestsApplyAtTheNextSceneBegin) {
  OpenCard();
  struct Case {
    int request;
    int fillStates;
    uint32_t fill;
  } cases[] = {{1, 1, PLAT_FILL_WIREFRAME}, {0, 1, PLAT_FILL_SOLID}, {7, 0, 0}};
  for (const Case& c : cases) {
    s_calls.clear();
    qVidSetWireFrame(c.request);
    qVidSetDither(1);
    qVidBeginScene();
    qVidEndScene();
    EXPECT_EQ(States(PLAT_RS_FILLMODE), c.fillStates) << c.request;
    for (const Recorded& r : s_calls)
      if (r.call.kind == Plat3DCall::RENDER_STATE && r.call.state == PLAT_RS_FILLMODE) {
        EXPECT_EQ(r.call.value, c.fill);
      }
    EXPECT_EQ(States(PLAT_RS_DITHERENABLE), 1);
    s_calls.clear();
    qVidBeginScene();
    qVidEndScene();
    EXPECT_EQ(States(PLAT_RS_FILLMODE), 0) << "applied once";
    EXPECT_EQ(g_vid.wireFrameRequest, c.request == 7 ? 7 : -1);
    EXPECT_EQ(States(PLAT_RS_DITHERENABLE), 0);
  }
}

// ---------------------------------------------------------------------------
// Vertices.

TEST_F(D3DTest, VerticesAreReversedWithTheInverseDepthAsZAndReciprocalW) {
  OpenCard();
  const Point p[3] = {{1, 2, 0.25f}, {3, 4, 0.5f}, {5, 6, 0.75f}};
  const float shades[3] = {0, 0, 0};
  const float fogs[3] = {0.0f, 0.5f, 1.0f};
  const float base[3] = {200, 100, 50};
  qVidBeginScene();
  g_videoDriver.drawPolyLit(p, 0, base, shades, nullptr, fogs, 255, 3, 0, 0);
  qVidEndScene();
  const std::vector<Recorded> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<Plat3DVertex>& v = draws[0].vertices;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].x, 5);
  EXPECT_EQ(v[0].y, 6);
  EXPECT_EQ(v[0].z, 0.75f);
  EXPECT_EQ(v[0].rhw, 0.75f);
  EXPECT_EQ(v[2].x, 1);
  // Fog 1 (full) is factor 0, fog 0 is 255, a half 128.
  EXPECT_EQ(v[0].specular >> 24, 0u);
  EXPECT_EQ(v[1].specular >> 24, 128u);
  EXPECT_EQ(v[2].specular >> 24, 255u);
  // Without light the base colour, rounded.
  EXPECT_EQ(v[0].color, 0xFFC86432u);
}

// Light colour (255, 128, 64): red is its strongest channel.
TEST_F(D3DTest, LitColoursScaleByTheLightsStrongestChannelAndClampEachChannel) {
  OpenCard();
  const float light[3] = {1.0f, 128.0f / 255.0f, 64.0f / 255.0f};
  qVidSetLightColor(light);
  struct Case {
    float base[3];
    float intensity;
    uint32_t expected;
  } cases[] = {
      {{10, 20, 30}, 1.0f / 255.0f, 0xFF0A141Eu},  // at the threshold: the base alone
      {{10, 20, 30}, 0.5f, 0xFF89543Eu},           // 10 + 127.5, 20 + 64, 30 + 32
      {{200, 100, 50}, 1.0f, 0xFFFF7F3Fu},         // red 455: all scaled by 255 / 455
      {{0, 250, 0}, 1.0f, 0xFFFFFF40u},            // red 255 needs no scale; green 378 is held to 255
  };
  for (const Case& c : cases) {
    s_calls.clear();
    const Point p[3] = {{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}};
    const float shades[3] = {0, 0, 0};
    const float lights[3] = {c.intensity, c.intensity, c.intensity};
    qVidBeginScene();
    g_videoDriver.drawPolyLit(p, 0, c.base, shades, lights, nullptr, 255, 3, 0, 0);
    qVidEndScene();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].vertices[0].color, c.expected) << std::hex << c.expected;
  }
}

// ---------------------------------------------------------------------------
// Routing and lists.

TEST_F(D3DTest, AModulateAlphaTextureAtFullOpacityWaitsForTheTransparentFlush) {
  OpenCard();
  ImageRecord* image = SolidImage(8, 8, 0xFFFF);
  std::vector<uint8_t> mask(64, 0xFF);
  image->mask = mask.data();
  HwTexture* t = g_videoDriver.createTexture("m", image, 1, 0, 0);
  ASSERT_EQ(t->blend, QVID_TBLEND_MODULATEALPHA);
  const std::vector<Point> quad = Square(0, 0, 10, 0.5f);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  qVidBeginScene();
  g_videoDriver.drawPolyTextured(quad.data(), uv, 4, t, 0, 1.0f, 0);
  EXPECT_TRUE(Draws().empty());
  g_videoDriver.flushTransparent();
  qVidEndScene();
  EXPECT_EQ(Draws().size(), 1u);
  g_videoDriver.freeTexture(t);
  image->mask = nullptr;
  qImgFree(image);
}

TEST_F(D3DTest, TheTransparentListHolds384AndDrawsFarthestFirst) {
  OpenCard();
  qVidBeginScene();
  // Depths 0.5, 0.25, 0.5 (colours 1, 2, 3): the farthest, then the equal
  // pair in reverse order of submission.
  const float depths[3] = {0.5f, 0.25f, 0.5f};
  for (int i = 0; i < 3; ++i) Flat(Square(0, 0, 10, depths[i]), static_cast<uint32_t>(i + 1), 128);
  for (int i = 3; i < 385; ++i) Flat(Square(0, 0, 10, 0.9f), 0, 128);
  EXPECT_TRUE(Draws().empty());
  EXPECT_TRUE(Traced("Not enough MAX_TRANSPARENT_POLYS: need 384"));
  g_videoDriver.flushTransparent();
  qVidEndScene();
  const std::vector<Recorded> draws = Draws();
  ASSERT_EQ(draws.size(), 384u);
  EXPECT_EQ(draws[0].vertices[0].color & 0xFF, 2u << 3);
  EXPECT_EQ(draws[1].vertices[0].color & 0xFF, 3u << 3);
  EXPECT_EQ(draws[2].vertices[0].color & 0xFF, 1u << 3);
  EXPECT_EQ(draws[0].vertices[0].color >> 24, 128u);
  // The flush blends without writing depth, and puts both back.
  EXPECT_EQ(States(PLAT_RS_ALPHABLENDENABLE), 2);
  EXPECT_EQ(States(PLAT_RS_ZWRITEENABLE), 2);
  s_calls.clear();
  g_videoDriver.flushTransparent();  // emptied
  EXPECT_TRUE(Draws().empty());
}

TEST_F(D3DTest, OverwritePolygonsDrawAfterwardsInOrderOverEverything) {
  OpenCard();
  qVidClearRender();
  qVidBeginScene();
  Flat(Square(0, 0, 40, 0.9f), 0xF800, 255);      // near, drawn at once
  Flat(Square(10, 10, 20, 0.1f), 0x07E0, 255, 1);  // far, but over it
  Flat(Square(10, 10, 10, 0.1f), 0x001F, 128, 1);  // translucent overwrite: kind 0
  EXPECT_EQ(Draws().size(), 1u);
  g_videoDriver.flushOverwrite();
  qVidEndScene();
  ASSERT_EQ(Draws().size(), 3u);
  // z always for the list, then greater-or-equal again.
  std::vector<uint32_t> zfunc;
  for (const Recorded& r : s_calls)
    if (r.call.kind == Plat3DCall::RENDER_STATE && r.call.state == PLAT_RS_ZFUNC) zfunc.push_back(r.call.value);
  EXPECT_EQ(zfunc, (std::vector<uint32_t>{PLAT_CMP_ALWAYS, PLAT_CMP_GREATEREQUAL}));
  EXPECT_EQ(RenderPixel(5, 5), 0xF800);
  EXPECT_EQ(RenderPixel(25, 25), 0x07E0);
  const uint16_t blended = RenderPixel(15, 15);
  EXPECT_NE(blended & 0x001F, 0);  // blue over green, half and half
  EXPECT_NE(blended & 0x07E0, 0);
}

TEST_F(D3DTest, TheOverwriteListTakes384AndNamesTheOpaqueFlatOverflowAsNeeds) {
  OpenCard();
  qVidBeginScene();
  for (int i = 0; i < 385; ++i) Flat(Square(0, 0, 4, 0.5f), 0, 255, 1);
  EXPECT_TRUE(Traced("Not enough QVID_MAX_OVERWRITE_POLYS: needs 384"));
  g_videoDriver.flushOverwrite();
  qVidEndScene();
  EXPECT_EQ(Draws().size(), 384u);
}

// ---------------------------------------------------------------------------
// Pixels.

TEST_F(D3DTest, AFullScreenTintCoversEveryPixelOfTheBackBuffer) {
  OpenCard();
  qVidClearRender();
  qVidSetTint(0xFFFF, nullptr, 1.0);
  qVidBeginScene();
  g_videoDriver.drawTint();
  g_videoDriver.drawTint();  // drawn once: no longer pending
  qVidEndScene();
  EXPECT_EQ(Draws().size(), 1u);
  qVidLockRender();
  int notWhite = 0;
  for (int y = 0; y < qVidRenderHeight(); ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(qVidRenderPixels()) +
                                                        static_cast<size_t>(y) * qVidRenderPitch());
    for (int x = 0; x < qVidRenderWidth(); ++x) notWhite += row[x] != 0xFFFF;
  }
  qVidUnlockRender();
  EXPECT_EQ(notWhite, 0);
}

// Depth is inverse: the nearer polygon (larger d) wins whatever the order;
// fog mixes in the fog colour by the vertex's factor; a keyed texel shows
// what lies behind; a point is one pixel.
TEST_F(D3DTest, DepthFogAndKeyedTexelsShowInTheRenderBuffer) {
  OpenCard();
  qVidClearRender();
  qVidBeginScene();
  Flat(Square(0, 0, 20, 0.8f), 0xF800, 255);
  Flat(Square(0, 0, 20, 0.2f), 0x07E0, 255);

  const float fogColor[3] = {0, 0, 1};
  qVidSetFogColor(fogColor);
  qVidApplyFogColor();
  const std::vector<Point> fogged = Square(40, 0, 20, 0.5f);
  const float shades[4] = {0, 0, 0, 0}, fogs[4] = {1, 1, 1, 1}, base[3] = {255, 0, 0};
  g_videoDriver.drawPolyLit(fogged.data(), 0, base, shades, nullptr, fogs, 255, 4, 0, 0);

  // The top four rows keyed, the bottom four green.
  ImageRecord* image = SolidImage(8, 8, 0x07E0);
  for (int i = 0; i < 32; ++i) static_cast<uint16_t*>(image->pixels)[i] = 0;
  image->flags |= Q_IMG_TRANSPARENT;
  HwTexture* keyed = g_videoDriver.createTexture("k", image, 1, 1, 1);
  ASSERT_EQ(keyed->blend, QVID_TBLEND_DECALMASK);
  Flat(Square(80, 0, 32, 0.4f), 0x001F, 255);
  const std::vector<Point> over = Square(80, 0, 32, 0.6f);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  g_videoDriver.drawPolyTextured(over.data(), uv, 4, keyed, 0, 1.0f, 0);
  const Point point{200, 10, 0.5f};
  g_videoDriver.drawPoint(&point, 0xF800, 1);
  qVidEndScene();

  EXPECT_EQ(RenderPixel(10, 10), 0xF800);
  EXPECT_EQ(RenderPixel(50, 10), 0x001F);
  EXPECT_EQ(RenderPixel(96, 28), 0x07E0);  // a green texel
  EXPECT_EQ(RenderPixel(84, 4), 0x001F);   // a keyed texel: the blue square behind
  EXPECT_EQ(RenderPixel(200, 10), 0xF800);  // the point, and nothing beside it
  EXPECT_EQ(RenderPixel(201, 10), 0x0000);
  g_videoDriver.freeTexture(keyed);
  qImgFree(image);
}

// A flip that finds the primary lost restores it, one that finds the card
// still drawing tries again, and either way the frame is shown once.
TEST_F(D3DTest, ALostOrBusyPrimaryIsFlippedAgainAndShowsTheRenderBuffer) {
  for (bool lost : {true, false}) {
    SCOPED_TRACE(lost ? "lost" : "still drawing");
    OpenCard();
    qVidClearRender();
    qVidBeginScene();
    Flat(Square(0, 0, 640, 0.5f), 0x001F, 255);
    qVidEndScene();
    if (lost) platSurfaceTestLose(g_vid.primary.surface);
    else platSurfaceTestBusyFlips(g_vid.primary.surface, 3);
    const uint64_t frames = platDisplayFrameCount();
    EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(platDisplayFrameCount(), frames + 1);
    EXPECT_FALSE(platSurfaceIsLost(g_vid.primary.surface));
    PlatBitmap shown;
    ASSERT_TRUE(platDisplayLastFrame(&shown));
    EXPECT_EQ(shown.At(320, 240), 0x0000FFu);
    qVidClose();
  }
}

// The flip shows the render buffer, or with the copy flag the 2-D page over it.
TEST_F(D3DTest, TheFlipShowsTheRenderBufferOrThePageCopiedOverIt) {
  struct Case {
    int copy;
    uint32_t shown;
  } cases[] = {{0, 0x0000FFu}, {1, 0xFF0000u}};
  for (const Case& c : cases) {
    OpenCard();
    qVidLockBack();
    FillBack(0xF800);
    qVidUnlockBack();
    qVidClearRender();
    qVidBeginScene();
    Flat(Square(0, 0, 640, 0.5f), 0x001F, 255);
    qVidEndScene();
    EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, c.copy), 0);
    PlatBitmap shown;
    ASSERT_TRUE(platDisplayLastFrame(&shown));
    EXPECT_EQ(shown.At(320, 240), c.shown) << "copy " << c.copy;
    qVidClose();
  }
}

// What the CPU draws into the locked render buffer (the HUD) stays under
// later drawing by the device, and both are shown.
TEST_F(D3DTest, CpuDrawingInTheRenderBufferAndTheDevicesDrawingMeet) {
  OpenCard();
  qVidClearRender();
  qVidBeginScene();
  Flat(Square(0, 0, 10, 0.5f), 0xF800, 255);
  qVidEndScene();
  qVidLockRender();
  auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidRenderPixels()) + 100 * qVidRenderPitch());
  EXPECT_EQ(reinterpret_cast<uint16_t*>(qVidRenderPixels())[5], 0xF800);  // the device's square, read back
  row[100] = 0xFFFF;
  qVidUnlockRender();
  qVidBeginScene();
  Flat(Square(20, 0, 10, 0.5f), 0x07E0, 255);
  qVidEndScene();
  EXPECT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 0);
  PlatBitmap shown;
  ASSERT_TRUE(platDisplayLastFrame(&shown));
  EXPECT_EQ(shown.At(5, 5), 0xFF0000u);
  EXPECT_EQ(shown.At(25, 5), 0x00FF00u);
  EXPECT_EQ(shown.At(100, 100), 0xFFFFFFu);
}

}  // namespace

namespace {

// A quad of one colour as a fan over the square (x, y) .. (x + 8, y + 8).
std::vector<Plat3DVertex> Square(float x, float y, uint32_t argb) {
  std::vector<Plat3DVertex> v(4);
  const float xs[4] = {x, x + 8, x + 8, x}, ys[4] = {y, y, y + 8, y + 8};
  for (int i = 0; i < 4; ++i) v[i] = Plat3DVertex{xs[i], ys[i], 0.5f, 1.0f, argb, 0, 0, 0};
  return v;
}

// Polygons that share the texture and the render states go to OpenGL in one
// call, in their order; a change of either, or a point list, starts another.
TEST(DeviceBatches, PolygonsThatShareTheStateGoInOneDrawCall) {
  ASSERT_TRUE(kSoftwareGL && plat3DProbe(nullptr, nullptr));
  Plat3DDevice* d = nullptr;
  ASSERT_EQ(plat3DCreateDevice(64, 32, &d), PLAT_DD_OK);
  Plat3DTexture* system = nullptr;
  Plat3DTexture* texture = nullptr;
  ASSERT_EQ(plat3DTextureCreate(d, 8, 8, PLAT_TEX_565, PLAT_TEXMEM_SYSTEM, &system), PLAT_DD_OK);
  ASSERT_EQ(plat3DTextureCreate(d, 8, 8, PLAT_TEX_565, PLAT_TEXMEM_DEVICE, &texture), PLAT_DD_OK);
  PlatLockInfo lock{};
  ASSERT_EQ(plat3DTextureLock(system, &lock), PLAT_DD_OK);
  for (int i = 0; i < 64; ++i) static_cast<uint16_t*>(lock.pixels)[i] = 0x07E0;  // green
  plat3DTextureUnlock(system);
  ASSERT_EQ(plat3DTextureLoad(texture, system), PLAT_DD_OK);
  ASSERT_EQ(plat3DClear(d, nullptr, true, 0, true, 0.0f), PLAT_DD_OK);
  const Plat3DCounts before = plat3DDeviceCounts(d);

  ASSERT_EQ(plat3DBeginScene(d), PLAT_DD_OK);
  plat3DSetRenderState(d, PLAT_RS_SHADEMODE, PLAT_SHADE_GOURAUD);
  for (int i = 0; i < 3; ++i) plat3DDraw(d, PLAT_3D_TRIANGLEFAN, Square(8.0f * i, 0, 0xFFFF0000u).data(), 4);
  plat3DSetRenderState(d, PLAT_RS_SHADEMODE, PLAT_SHADE_GOURAUD);  // the same value changes nothing
  plat3DSetTexture(d, nullptr);
  plat3DDraw(d, PLAT_3D_TRIANGLEFAN, Square(24, 0, 0xFFFF0000u).data(), 4);
  plat3DSetTexture(d, texture);
  plat3DSetRenderState(d, PLAT_RS_TEXTUREMAPBLEND, PLAT_TBLEND_DECAL);
  for (int i = 0; i < 2; ++i) plat3DDraw(d, PLAT_3D_TRIANGLEFAN, Square(8.0f * i, 16, 0xFFFFFFFFu).data(), 4);
  const Plat3DVertex point{40, 20, 0.5f, 1.0f, 0xFF0000FFu, 0, 0, 0};
  plat3DDraw(d, PLAT_3D_POINTLIST, &point, 1);
  ASSERT_EQ(plat3DEndScene(d), PLAT_DD_OK);

  const Plat3DCounts after = plat3DDeviceCounts(d);
  EXPECT_EQ(after.polygons - before.polygons, 7u);
  EXPECT_EQ(after.drawCalls - before.drawCalls, 3u) << "four red squares, two textured ones, one textured point";
  EXPECT_EQ(after.textureBinds - before.textureBinds, 1u);
  std::vector<uint16_t> pixels(64 * 32);
  ASSERT_EQ(plat3DReadTarget(d, pixels.data(), 64 * 2, 0x07E0), PLAT_DD_OK);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(pixels[4 * 64 + x], 0xF800) << "red row at " << x;
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[20 * 64 + x], 0x07E0) << "green row at " << x;
  EXPECT_EQ(pixels[20 * 64 + 40], 0x07E0) << "the point, with the texture in force";
  EXPECT_EQ(pixels[20 * 64 + 24], 0) << "nothing drawn there";
  plat3DTextureRelease(texture);
  plat3DTextureRelease(system);
  plat3DReleaseDevice(d);
}

}  // namespace

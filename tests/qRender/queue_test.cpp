// Draw queues: which polygons are drawn at once and which wait, the far-first
// order of the transparent queue, the overwrite queue on top of everything,
// the limits, and the render state each queued polygon takes with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qError.h"
#include "render_fixture.h"

namespace {

using rtest::Target;
using rtest::Texture;

std::vector<std::string> g_traces;
void TraceHook(int, const char*, int, const char* text) { g_traces.push_back(text); }

// One recorded polygon: what the blend routine was given, and the render state in force at the
// moment it was called.
struct BlendCall {
  uint32_t colour, alpha;
  float depthScale;
  int32_t vertexOrder;
};
std::vector<BlendCall> g_blends;
// Stands in for the blend routine and draws nothing. A polygon reaches it in many runs, so a run
// with the same colour as the last entry is dropped; polygons drawn one after the other therefore
// need different colours to be told apart.
void RecordBlend(uint32_t colour, uint32_t alpha, int) {
  if (!g_blends.empty() && g_blends.back().colour == colour) return;
  g_blends.push_back({colour, alpha, g_qRndrState.depthScale, g_qRndrState.vertexOrder});
}

// A square of screen vertices (x, y, w) with constant w.
std::vector<float> Square(float x0, float y0, float x1, float y1, float w) {
  // Three floats a vertex, going round from the top left corner by the top right, so one array
  // serves as both position arguments of the submit calls.
  return {x0, y0, w, x1, y0, w, x1, y1, w, x0, y1, w};
}

class Queues : public ::testing::Test {
 protected:
  void SetUp() override {
    target.Open(32, 32, true);
    g_traces.clear();
    g_blends.clear();
    // The trace list is a global shared by the tests, so it is emptied before the hook can add to
    // it.
    qTraceSetHook(TraceHook);
  }
  void TearDown() override {
    // The hook goes first, so whatever qRndrTerm may trace is no longer collected.
    qTraceSetHook(nullptr);
    qRndrTerm();
  }
  Target target;
};

TEST_F(Queues, TransparentQueueDrawsFarFirstAndNewestFirstOnTies) {
  g_qRndrRoutines.blendRun = RecordBlend;
  // The keys are inverse depths, so 0.1 is the farthest. Colours 1, 2, 3 get 0.2, 0.1, 0.2: colour
  // 2 comes first, then of the tied pair the later colour 3 before colour 1.
  const float keys[] = {0.2f, 0.1f, 0.2f};
  for (int i = 0; i < 3; ++i) {
    std::vector<float> v = Square(2, 2, 20, 20, keys[i]);
    qRndrSubmitFlat(v.data(), v.data(), static_cast<uint32_t>(i + 1), 128, 4, 0);
  }
  EXPECT_EQ(qRndrTransparentCount(), 3);
  EXPECT_TRUE(g_blends.empty());
  qRndrFlushTransparent();
  ASSERT_EQ(g_blends.size(), 3u);
  EXPECT_EQ(g_blends[0].colour, 2u);
  EXPECT_EQ(g_blends[1].colour, 3u);
  EXPECT_EQ(g_blends[2].colour, 1u);
  EXPECT_EQ(qRndrTransparentCount(), 0);
}

TEST_F(Queues, OpaqueFlatIsDrawnAtOnceAndTranslucentWaits) {
  std::vector<float> v = Square(0, 0, 8, 8, 0.5f);
  qRndrSubmitFlat(v.data(), v.data(), 0x1234, 255, 4, 0);
  EXPECT_EQ(target.At(3, 3), 0x1234);
  EXPECT_EQ(qRndrTransparentCount(), 0);
  // At 0.6 this square is nearer than the opaque one at 0.5, so once flushed it passes the depth
  // test; alpha 254 is already enough to make it wait.
  std::vector<float> near = Square(0, 0, 8, 8, 0.6f);
  qRndrSubmitFlat(near.data(), near.data(), 0xFFFF, 254, 4, 0);
  EXPECT_EQ(qRndrTransparentCount(), 1);
  EXPECT_EQ(target.At(3, 3), 0x1234);
  qRndrFlushTransparent();
  EXPECT_NE(target.At(3, 3), 0x1234);
  // A transparent polygon hides nothing: the opaque one is still in the span buffer.
  const RenderSpan* row = qRndrSpanRow(3);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->depth0, 0.5f);
}

TEST_F(Queues, MaskedTextureAtFullOpacityWaitsForTheMaskedFiller) {
  Texture tex;
  tex.Make(3, 3, false, true);
  for (size_t i = 0; i < tex.texels16.size(); ++i) {
    tex.texels16[i] = 0x07E0;
    tex.mask[i] = (i % 8) < 4 ? 255 : 0;  // left half opaque
  }
  std::vector<float> v = Square(0, 0, 8, 8, 0.5f);
  // Texture coordinates are given for the first three vertices only. They stretch the 8 x 8
  // texture over 8 x 8 pixels, so column 1 falls in the opaque half and column 6 in the empty one.
  const float uv[6] = {0, 0, 1, 0, 1, 1};
  qRndrSubmitTextured(v.data(), nullptr, v.data(), uv, 4, &tex.entry, 1.0f, 0);
  EXPECT_EQ(qRndrTransparentCount(), 1);
  EXPECT_EQ(target.At(1, 1), 0);
  qRndrFlushTransparent();
  EXPECT_EQ(target.At(1, 1), 0x07E0);
  EXPECT_EQ(target.At(6, 1), 0);
  // Unmasked at full opacity: at once.
  Texture plain;
  plain.Make(3, 3, false, false);
  std::fill(plain.texels16.begin(), plain.texels16.end(), 0x001F);
  std::vector<float> right = Square(16, 0, 24, 8, 0.5f);
  qRndrSubmitTextured(right.data(), nullptr, right.data(), uv, 4, &plain.entry, 1.0f, 0);
  EXPECT_EQ(target.At(17, 1), 0x001F);
  EXPECT_EQ(qRndrTransparentCount(), 0);
}

TEST_F(Queues, OverwritePolygonEndsOnTopAndHidesWhatFollows) {
  std::vector<float> near = Square(0, 0, 16, 16, 0.9f);
  qRndrSubmitFlat(near.data(), near.data(), 0x1111, 255, 4, 0);
  // Inverse depth 0.1 lies behind the 0.9 square, so only the overwrite queue, chosen by the last
  // argument, can bring this polygon to the front.
  std::vector<float> far = Square(4, 4, 12, 12, 0.1f);
  qRndrSubmitFlat(far.data(), far.data(), 0x2222, 255, 4, 1);
  EXPECT_EQ(qRndrOverwriteCount(), 1);
  EXPECT_EQ(target.At(6, 6), 0x1111);
  qRndrFlushOverwrite();
  EXPECT_EQ(target.At(6, 6), 0x2222);
  EXPECT_EQ(target.At(2, 2), 0x1111);
  // The flush must leave the normal span routines in place, or polygons drawn afterwards would be
  // handled by the wrong depth rule.
  EXPECT_EQ(g_qRndrRoutines.spanInsert, qRndrSpanInsert);
  EXPECT_EQ(g_qRndrRoutines.spanTest, qRndrSpanTest);
  // Nearer geometry drawn later does not cover it, nor does a point test see through it.
  std::vector<float> nearest = Square(0, 0, 16, 16, 5.0f);
  qRndrSubmitFlat(nearest.data(), nearest.data(), 0x3333, 255, 4, 0);
  EXPECT_EQ(target.At(6, 6), 0x2222);
  EXPECT_EQ(target.At(2, 2), 0x3333);
  RenderSpan* p = qRndrPendingSpan();
  *p = {nullptr, 6, 6, 50.0f, 50.0f, 0.0f};
  // Starts at -1 so that the 0 expected below must have been written by the clip. The span is the
  // single pixel 6 on row 6, at inverse depth 50, nearer than anything drawn here.
  int visible = -1;
  qRndrSpanClip(6, &visible);
  EXPECT_EQ(visible, 0);
}

TEST_F(Queues, FullQueuesDropAndReport) {
  std::vector<float> v = Square(0, 0, 4, 4, 0.5f);
  for (int i = 0; i < MAX_TRANSPARENT_POLYS + 1; ++i) qRndrSubmitFlat(v.data(), v.data(), 1, 100, 4, 0);
  EXPECT_EQ(qRndrTransparentCount(), MAX_TRANSPARENT_POLYS);
  // Only the one polygon over the limit is reported; those that fitted leave no trace.
  ASSERT_EQ(g_traces.size(), 1u);
  EXPECT_EQ(g_traces[0], " Not enough MAX_TRANSPARENT_POLYS: need 350\n");
  for (int i = 0; i < MAX_OVERWRITE_POLYS + 1; ++i) qRndrSubmitFlat(v.data(), v.data(), 1, 100, 4, 1);
  EXPECT_EQ(qRndrOverwriteCount(), MAX_OVERWRITE_POLYS);
  EXPECT_EQ(g_traces.back(), " Not enough MAX_OVERWRITE_POLYS: need 350\n");
  qRndrFlushTransparent();
  qRndrFlushOverwrite();
  EXPECT_EQ(qRndrTransparentCount(), 0);
  EXPECT_EQ(qRndrOverwriteCount(), 0);
}

TEST_F(Queues, PolygonsOutsideTheVertexLimitAreRefusedAtSubmission) {
  // Sized for the 65-vertex call, so a polygon that was wrongly accepted would still read inside
  // the array. 65 is one too many and 2 is too few for an area; each refusal leaves one trace.
  std::vector<float> v(65 * 3, 0.5f);
  qRndrSubmitFlat(v.data(), v.data(), 1, 100, 65, 0);
  qRndrSubmitFlat(v.data(), v.data(), 1, 100, 2, 1);
  EXPECT_EQ(qRndrTransparentCount(), 0);
  EXPECT_EQ(qRndrOverwriteCount(), 0);
  EXPECT_EQ(g_traces.size(), 2u);
}

TEST_F(Queues, QueuedPolygonsKeepTheirRenderState) {
  g_qRndrRoutines.blendRun = RecordBlend;
  std::vector<float> v = Square(0, 0, 8, 8, 0.5f);
  g_qRndrState.depthScale = 2.0f;
  g_qRndrState.vertexOrder = 0;
  qRndrSubmitFlat(v.data(), v.data(), 7, 100, 4, 0);
  g_qRndrState.depthScale = 1.0f;
  g_qRndrState.vertexOrder = 1;
  qRndrSubmitFlat(v.data(), v.data(), 8, 100, 4, 0);
  qRndrFlushTransparent();
  ASSERT_EQ(g_blends.size(), 2u);
  for (const BlendCall& b : g_blends) {
    // Matched by colour and not by position, so the test does not depend on which of the two is
    // drawn first.
    EXPECT_EQ(b.depthScale, b.colour == 7 ? 2.0f : 1.0f);
    EXPECT_EQ(b.vertexOrder, b.colour == 7 ? 0 : 1);
  }
}

TEST_F(Queues, ShadeIndicesFromShadeSets) {
  const PaletteShade shade = {{0, 0, 0}, {1, 0.5f, 0}, 0.0f, 1.0f};
  qRndrSetShade(&shade, 100.0f);
  const int set = qRndrShadeIndex() / 32;
  EXPECT_GE(set, 0);
  // An index is set * 32 plus a step of 8 intensity units: 100 / 8 gives step 12, 8 gives step 1,
  // and 9000 is held at the last step, 31.
  EXPECT_EQ(qRndrShadeIndex() % 32, 12);
  qRndrSetShade(&shade, 9000.0f);
  EXPECT_EQ(qRndrShadeIndex(), set * 32 + 31);
  const float colour[3] = {1, 0.5f, 0};
  qRndrSetShadeColor(colour, 8.0f);
  EXPECT_EQ(qRndrShadeIndex(), set * 32 + 1);  // the same set: black to the colour
  qRndrSetShadeColor(nullptr, 8.0f);
  EXPECT_EQ(qRndrShadeIndex(), -1);
  qRndrSetFogShade(&shade);
  // The fog index is the bare set number, without a step.
  EXPECT_EQ(qRndrFogShadeIndex(), set);
  qRndrSetFogShade(nullptr);
  EXPECT_EQ(qRndrFogShadeIndex(), -1);
}

// A counting texture run: each pixel written once by the fan of a polygon.
void CountTexture(int32_t, int32_t, int count, int) {
  for (int i = 0; i < count; ++i) ++g_qRndrRun.dest[i];
}
void NoShade(uint16_t*, int, int32_t, int32_t) {}

TEST_F(Queues, ShadedPolygonIsDrawnAsAFanCoveringEachPixelOnce) {
  g_qRndrRoutines.textureRun16 = CountTexture;
  g_qRndrRoutines.shadeRun = NoShade;
  // Runs are not cut against earlier ones here, so a pixel covered by two triangles of the fan
  // would count 2 instead of being hidden by the span buffer.
  g_qRndrRoutines.spanInsert = qRndrSpanPassAll;
  Texture tex;
  tex.Make(3, 3, false, false);
  const float v[] = {16, 2, 0.5f, 28, 8, 0.5f, 26, 24, 0.5f, 10, 28, 0.5f, 3, 12, 0.5f};
  const float uv[6] = {0, 0, 1, 0, 1, 1};
  const float intensities[5] = {10, 50, 90, 130, 170};
  qRndrSubmitTexturedShaded(v, nullptr, v, uv, intensities, 0.0f, 5, &tex.entry, 1, 0);
  int drawn = 0;
  for (uint16_t p : target.pixels) {
    ASSERT_LE(p, 1);
    drawn += p;
  }
  // The pentagon's area is 437 pixels, so this bound catches a fan with missing triangles, which
  // the check for at most one write would let through.
  EXPECT_GT(drawn, 250);
  // The same polygon filled flat covers the same pixels.
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  g_qRndrRoutines.fillRun = [](uint32_t, int count) {
    for (int i = 0; i < count; ++i) ++g_qRndrRun.dest[i];
  };
  qRndrFillFlat(v, v, 5, 0);
  int flat = 0;
  for (uint16_t p : target.pixels) flat += p;
  EXPECT_EQ(flat, drawn);
}

}  // namespace

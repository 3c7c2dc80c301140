// The screen effects over a whole 640x480 and 1024x768 buffer, each against a
// plain per-pixel version of the same effect run in the same program (one
// pixel read and written at a time through bounds-checked accessors, channels
// split apart, the random numbers drawn per pixel); and the glow points and
// lens flare of a frame with 200 points; a frame of 800 rain lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// A 16-bit screen that serves as both the drawing target and the effect target of the renderer.
// The renderer is handed the address of pixels, so that vector must keep its size once the
// constructor is done. The destructor shuts the renderer down, so each benchmark builds one Screen
// and lets it go before the next starts.
struct Screen {
  int w, h;
  std::vector<uint16_t> pixels, work;

  explicit Screen(int mode) {
    qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    // The mode has to be set before the size is read back, since w and h size both buffers and the
    // pitch.
    qVidSetModeSize(mode);
    w = qVidBackWidth();
    h = qVidBackHeight();
    pixels.resize(static_cast<size_t>(w) * h);
    work.resize(pixels.size());
    // The product is shifted right by 7 and cut to its low 16 bits, which gives neighbouring
    // pixels unrelated values: i = 1 gives 0x6EF3. The pattern is the same in every run, so an
    // effect and its plain version start from the same picture.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    qRndrInit();
    qRndrSpanBufferAlloc(h);
    const RenderRect r{0, 0, w, h};
    // The pitch is in bytes, two for each pixel.
    qRndrSetTarget(pixels.data(), &r, 16, w * 2);
    qRndrSetupForMode();
    qRndrSetEffectTarget(pixels.data(), w, h, w * 2);
  }
  ~Screen() { qRndrTerm(); }

  // The plain accessors: one pixel at a time, clamped to the buffer.
  [[gnu::noinline]] uint16_t Get(int x, int y) const {
    // A position outside the buffer yields the nearest edge pixel: x = -3 reads column 0 and x = w
    // reads column w - 1.
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    return pixels[static_cast<size_t>(y) * w + x];
  }
  // Unlike Get, a position outside the buffer is dropped and not moved to the edge. The target is
  // passed in so that the same check serves both pixels and work. noinline keeps a real call for
  // each pixel in the plain loops.
  [[gnu::noinline]] void Put(std::vector<uint16_t>& to, int x, int y, uint16_t p) {
    if (x >= 0 && x < w && y >= 0 && y < h) to[static_cast<size_t>(y) * w + x] = p;
  }
};

// Channels at their 565 widths, not scaled to 8 bits: r and b run from 0 to 31, g from 0 to 63.
struct Rgb {
  uint32_t r, g, b;
};
Rgb Split(uint16_t p) { return Rgb{static_cast<uint32_t>(p >> 11), static_cast<uint32_t>((p >> 5) & 63), static_cast<uint32_t>(p & 31)}; }
// Nothing is masked here, so each channel must already fit its width; a g of 64 would spill into
// the lowest bit of r.
uint16_t Join(Rgb c) { return static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b); }

int ModeOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// Counts the whole screen for each pass, also for an effect that changes only part of it, so rates
// compare between an effect and its plain version. It is called after the timing loop, when the
// iteration count is final.
void Pixels(benchmark::State& state, const Screen& s) {
  state.SetItemsProcessed(state.iterations() * s.w * s.h);
}

// ---------------------------------------------------------------------------

void BM_Tint(benchmark::State& state) {
  Screen s(ModeOf(state));
  for (auto _ : state) {
    // Setting the tint is inside the loop, so its cost is part of the measured time.
    qRndrSetTint(0xF800, nullptr, 0.5);
    qRndrApplyTint();
    benchmark::DoNotOptimize(s.pixels.data());
  }
  // The tint is cleared so that it does not stay set after this benchmark.
  qRndrClearTint();
  Pixels(state, s);
}

void BM_TintPlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  const Rgb t = Split(0xF800);
  // Weights out of 32, so 16 and 16 match the strength of 0.5 that BM_Tint uses. Each product is
  // shifted down on its own before the sum: a red of 10 under the tint's 31 gives 15 + 5 = 20. The
  // largest red is 15 + 15 = 30, so the sum cannot overflow its channel.
  const uint32_t hh = 16, ww = 16;
  for (auto _ : state) {
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const Rgb p = Split(s.Get(x, y));
        s.Put(s.pixels, x, y, Join(Rgb{(hh * t.r >> 5) + (ww * p.r >> 5), (hh * t.g >> 5) + (ww * p.g >> 5), (hh * t.b >> 5) + (ww * p.b >> 5)}));
      }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_WaveV(benchmark::State& state) {
  Screen s(ModeOf(state));
  // The phase moves on with each pass, so the shifts vary over the run instead of one set being
  // timed again and again.
  float phase = 0;
  for (auto _ : state) {
    qRndrWaveV(4.0f, 16, phase += 0.1f, nullptr);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_WaveVPlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  float phase = 0;
  for (auto _ : state) {
    phase += 0.1f;
    for (int x = 0; x < s.w; ++x) {
      // The shift is cut towards zero to whole pixels and repeats every 16 columns. With phase
      // 0.1, column 15 has the angle 0.1 + 0.9375 = 1.0375, and 4 * sin of that is about 3.4, so
      // the column moves by 3.
      const int sh = static_cast<int>(4.0f * std::sin(phase + static_cast<float>(x % 16) / 16.0f));
      // The column is moved in place, so the direction of the loop matters. A positive shift reads
      // from rows further down and must run downwards; a negative one must run upwards, or it
      // would read pixels already overwritten. The rows left without a source keep their old
      // pixels. A shift of 0 takes the second branch and copies each pixel onto itself.
      if (sh > 0)
        for (int y = 0; y < s.h - sh; ++y) s.Put(s.pixels, x, y, s.Get(x, y + sh));
      else
        for (int y = s.h - 1; y >= -sh; --y) s.Put(s.pixels, x, y, s.Get(x, y + sh));
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_WaveH(benchmark::State& state) {
  Screen s(ModeOf(state));
  float phase = 0;
  for (auto _ : state) {
    qRndrWaveH(4.0f, 16, phase += 0.1f, nullptr);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_WaveHPlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  float phase = 0;
  for (auto _ : state) {
    phase += 0.1f;
    for (int y = 0; y < s.h; ++y) {
      // The same shift as in BM_WaveVPlain, but chosen by the row, so a whole row moves sideways
      // together.
      const int sh = static_cast<int>(4.0f * std::sin(phase + static_cast<float>(y % 16) / 16.0f));
      // The order again follows the sign of the shift, so that each source pixel is read before it
      // is overwritten.
      if (sh > 0)
        for (int x = 0; x < s.w - sh; ++x) s.Put(s.pixels, x, y, s.Get(x + sh, y));
      else
        for (int x = s.w - 1; x >= -sh; --x) s.Put(s.pixels, x, y, s.Get(x + sh, y));
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_Noise(benchmark::State& state) {
  Screen s(ModeOf(state));
  for (auto _ : state) {
    qRndrNoise(nullptr, 0xFFFF, 0.5f, 0x8410, 0x0000);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_NoisePlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  const uint16_t colours[3] = {0xFFFF, 0x8410, 0x0000};
  for (auto _ : state) {
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        // Two draws for each pixel, pick first and then keep, even when the pixel ends up
        // unchanged.
        const int pick = qUtlRand() & 0xFF, keep = qUtlRand() & 0xFF;
        // Values of keep below 128 are half of the 256, which matches the 0.5 in BM_Noise. The two
        // comparisons add up to an index: pick 0 to 84 gives colour 0, 85 to 170 gives 1 and 171
        // to 255 gives 2, so the three are almost equally likely.
        if (keep < 128) s.Put(s.pixels, x, y, colours[(pick > 84) + (pick > 170)]);
      }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

// The ring over most of the screen: inner 20, outer 3/8 of the height.
void BM_Ripple(benchmark::State& state) {
  Screen s(ModeOf(state));
  float phase = 0;
  for (auto _ : state) {
    qRndrRipple(s.w / 2, s.h / 2, 20, s.h * 3 / 8, 6.0f, 8.0f, phase += 0.2f, nullptr);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_RipplePlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  // At 640x480 outer is 180, so the square around the centre spans columns 140 to 500 and rows 60
  // to 420 and stays on the screen. The copy back relies on this, because it indexes work without
  // a check.
  const int cx = s.w / 2, cy = s.h / 2, inner = 20, outer = s.h * 3 / 8;
  float phase = 0;
  for (auto _ : state) {
    phase += 0.2f;
    for (int dy = -outer; dy <= outer; ++dy)
      for (int dx = -outer; dx <= outer; ++dx) {
        const int d2 = dx * dx + dy * dy;
        uint16_t p = s.Get(cx + dx, cy + dy);
        // Both limits are strict, so pixels on or outside the ring's edges are copied unchanged.
        // As r is above 20 here, the division by r below cannot meet zero.
        if (d2 > inner * inner && d2 < outer * outer) {
          const float r = std::sqrt(static_cast<float>(d2));
          // Dividing by r makes (dx * k, dy * k) a step along the radius of at most 6 pixels. For
          // dx = 30, dy = 40 and a sine of 1, r is 50 and k is 0.12, so the source lies 3 columns
          // and 4 rows further out after the cut to whole pixels.
          const float k = 6.0f * std::sin(phase + r / 8.0f) / r;
          p = s.Get(cx + dx + static_cast<int>(dx * k), cy + dy + static_cast<int>(dy * k));
        }
        // The result goes to work, since pixels yet to come may still read their source from the
        // unchanged picture.
        s.Put(s.work, cx + dx, cy + dy, p);
      }
    for (int y = cy - outer; y <= cy + outer; ++y)
      for (int x = cx - outer; x <= cx + outer; ++x) s.Put(s.pixels, x, y, s.work[static_cast<size_t>(y) * s.w + x]);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_Blur(benchmark::State& state) {
  Screen s(ModeOf(state));
  const int type = static_cast<int>(state.range(1));
  for (auto _ : state) {
    qRndrRectEffect(nullptr, type);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

// (a + 2b + c) / 4 per channel of each pixel, its neighbours read one by one.
void BM_BlurPlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  const int type = static_cast<int>(state.range(1));
  // The weights add up to 4, so a flat area keeps its value and the result always fits its
  // channel: 31, 31, 31 gives 124 >> 2 = 31, and 10, 20, 31 gives 81 >> 2 = 20.
  auto filter = [](Rgb a, Rgb b, Rgb c) {
    return Rgb{(a.r + 2 * b.r + c.r) >> 2, (a.g + 2 * b.g + c.g) >> 2, (a.b + 2 * b.b + c.b) >> 2};
  };
  for (auto _ : state) {
    // Each pass is switched off only by the other direction's type, so a type that is neither of
    // the two runs both.
    const bool vertical = type != Q_RNDR_BLUR_H, horizontal = type != Q_RNDR_BLUR_V;
    if (vertical) {
      // The first and last rows lack a neighbour on one side and are left as they are, here and in
      // the copy back. The copy ends before the horizontal pass begins, so with both passes on the
      // second one filters the result of the first.
      for (int y = 1; y < s.h - 1; ++y)
        for (int x = 0; x < s.w; ++x)
          s.Put(s.work, x, y, Join(filter(Split(s.Get(x, y - 1)), Split(s.Get(x, y)), Split(s.Get(x, y + 1)))));
      for (int y = 1; y < s.h - 1; ++y)
        for (int x = 0; x < s.w; ++x) s.Put(s.pixels, x, y, s.work[static_cast<size_t>(y) * s.w + x]);
    }
    if (horizontal) {
      // Here the first and last columns are the ones left out, while all rows are covered.
      for (int y = 0; y < s.h; ++y)
        for (int x = 1; x < s.w - 1; ++x)
          s.Put(s.work, x, y, Join(filter(Split(s.Get(x - 1, y)), Split(s.Get(x, y)), Split(s.Get(x + 1, y)))));
      for (int y = 0; y < s.h; ++y)
        for (int x = 1; x < s.w - 1; ++x) s.Put(s.pixels, x, y, s.work[static_cast<size_t>(y) * s.w + x]);
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_Darken(benchmark::State& state) {
  Screen s(ModeOf(state));
  for (auto _ : state) {
    qRndrDarken(nullptr);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

void BM_DarkenPlain(benchmark::State& state) {
  Screen s(ModeOf(state));
  for (auto _ : state) {
    // Only green survives, at its old value, so after the first pass the picture no longer
    // changes, though the work for each pixel stays the same.
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) s.Put(s.pixels, x, y, Join(Rgb{0, Split(s.Get(x, y)).g, 0}));
    benchmark::DoNotOptimize(s.pixels.data());
  }
  Pixels(state, s);
}

// A frame's glow work: 200 points added, culled against a half-covered span
// buffer, the flares of the visible sources drawn and flushed, the rest drawn.
void BM_GlowAndFlare(benchmark::State& state) {
  Screen s(QVID_640x480x16);
  g_dModClipWindow.viewLeft = 0;
  g_dModClipWindow.viewTop = 0;
  // Slightly less than the size, so that the edge still falls within the last column, and likewise
  // for the last row.
  g_dModClipWindow.viewRight = s.w - 0.001f;
  g_dModClipWindow.viewBottom = s.h - 0.001f;
  std::vector<uint16_t> texels(32 * 32, 0xFFE0);
  std::vector<uint8_t> mask(32 * 32);
  for (int i = 0; i < 32 * 32; ++i) mask[i] = static_cast<uint8_t>(255 - std::hypot(i % 32 - 15.5f, i / 32 - 15.5f) * 15);
  ImageRecord image{};
  image.width = image.height = 32;
  image.pixelCount = 32 * 32;
  image.rowStride = 32;
  // The image holds pointers into the two vectors, and entry below points to the image, so all of
  // them have to outlive the loop.
  image.pixels = texels.data();
  image.mask = mask.data();
  image.flags = Q_IMG_16BIT | Q_IMG_TRANSPARENT;
  qRndrPrepareTexture(&image);
  TextureDirEntry entry{};
  entry.image = &image;
  entry.state = Q_TEX_LOADED;
  // All flare slots share the one entry.
  for (int i = 0; i < Q_RNDR_FLARE_TEXTURES; ++i) qRndrSetFlareTexture(i, &entry);
  const Model3DGlow lights = {1.0f, 2000.0f, 100.0f, 0, 0, 0, 0};
  const Model3DGlow sun = {0, 0, 0, 1, 0, 5000, 10000};
  // Four corners covering the left 320 columns over the full height. Their third value, 0.01, lies
  // between the 0.1 and the 0.001 given to the points below, so even and odd points fall on
  // different sides of the wall.
  const float wall[12] = {0, 0, 0.01f, 320, 0, 0.01f, 320, 480, 0.01f, 0, 480, 0.01f};
  for (auto _ : state) {
    // The spans are reset and the wall drawn again in each pass, so that culling starts from the
    // same state every time.
    qRndrSpanBufferReset();
    qRndrFillFlat(wall, wall, 4, 0x1234);
    for (int i = 0; i < 200; ++i) {
      // The strides scatter the points over the screen: i = 20 gives 740 % 640 = 100 and 1060 %
      // 480 = 100, with the even points' 0.1. Point 3 alone uses the sun record; the other 199 use
      // lights.
      qVec3 p{static_cast<float>((i * 37) % s.w), static_cast<float>((i * 53) % s.h), i % 2 ? 0.001f : 0.1f};
      qRndrGlowAdd(&p, 0xFFFF, i == 3 ? &sun : &lights);
    }
    qRndrGlowCull(0);
    qRndrFlareDrawAll();
    qRndrFlushTransparent();
    qRndrGlowDraw(0, 1.0f);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}

// A frame of rain: 800 falling lines, one or two pixels thick, fading from
// their heads to their tails, over the whole screen.
void BM_LineList(benchmark::State& state) {
  Screen s(ModeOf(state));
  std::vector<RenderLineRecord> lines(800);
  uint32_t seed = 12345;
  // A small generator with a fixed seed, so each run draws the same lines. It drops the low 8 bits
  // of the state and returns 0 to n - 1; n must be above 0.
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Values in a braced list are evaluated from left to right, so the draws happen in field order.
  // The third value is -4 to 4, the fourth 8 to 39 and the last 1 or 2.
  for (RenderLineRecord& l : lines)
    l = RenderLineRecord{next(s.w), next(s.h), next(9) - 4, 8 + next(32), 0xFFFF, 0.7f, 0.0f, 1 + next(2)};
  for (auto _ : state) {
    qRndrDrawLineList(lines.data(), static_cast<int>(lines.size()), nullptr);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}

void Modes(benchmark::internal::Benchmark* b) {
  b->Arg(QVID_640x480x16)->Arg(QVID_1024x768x16)->Unit(benchmark::kMicrosecond);
}
// Two modes by three types make six runs. The int braces give the list one element type, which the
// loop needs.
void BlurModes(benchmark::internal::Benchmark* b) {
  for (int mode : {QVID_640x480x16, QVID_1024x768x16})
    for (int type : {int{Q_RNDR_BLUR_H}, int{Q_RNDR_BLUR_V}, 0}) b->Args({mode, type});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Tint)->Apply(Modes);
BENCHMARK(BM_TintPlain)->Apply(Modes);
BENCHMARK(BM_WaveV)->Apply(Modes);
BENCHMARK(BM_WaveVPlain)->Apply(Modes);
BENCHMARK(BM_WaveH)->Apply(Modes);
BENCHMARK(BM_WaveHPlain)->Apply(Modes);
BENCHMARK(BM_Noise)->Apply(Modes);
BENCHMARK(BM_NoisePlain)->Apply(Modes);
BENCHMARK(BM_Ripple)->Apply(Modes);
BENCHMARK(BM_RipplePlain)->Apply(Modes);
BENCHMARK(BM_Blur)->Apply(BlurModes);
BENCHMARK(BM_BlurPlain)->Apply(BlurModes);
BENCHMARK(BM_Darken)->Apply(Modes);
BENCHMARK(BM_DarkenPlain)->Apply(Modes);
BENCHMARK(BM_LineList)->Apply(Modes);
// It takes no mode argument, because the function fixes 640x480 itself.
BENCHMARK(BM_GlowAndFlare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

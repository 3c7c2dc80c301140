// Full-screen software image blits at 640x480, the front-end screens' every
// frame: opaque 16-bit as one block and row by row, paletted, colour-keyed and
// mask-blended; and a screen of bitmap-font-sized glyph blits.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qImage.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Measures qRndrBlit from a screen-sized random image into a 565 target held in memory. Screen
// builds the target and one image variant, Blit times full-screen copies of it, and the small BM_
// functions choose the pitch and variant. The full-screen cases count pixels as items and the
// glyph page counts glyphs, so their rates are not directly comparable.
constexpr int kW = 640, kH = 480;

// The image record and the engine's target point into these vectors. The object must outlive the
// blits, and a copy would still refer to the original's storage.
struct Screen {
  std::vector<uint16_t> target, pixels16;
  std::vector<uint8_t> pixels8, mask;
  std::vector<uint16_t> palette;
  ImageRecord image{};

  // pitch in pixels: kW for whole rows, more for the row-by-row path.
  Screen(int pitch, bool paletted, bool keyed, bool masked) {
    std::mt19937 rng(9);
    target.assign(static_cast<size_t>(pitch) * kH, 0x1234);
    qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    RenderRect rect = {0, 0, kW, kH};
    // The pitch is passed in bytes, two per 16-bit pixel: 640 pixels become 1280.
    qRndrSetTarget(target.data(), &rect, 16, pitch * 2);
    qRndrSetupForMode();
    image.width = kW;
    image.height = kH;
    image.pixelCount = kW * kH;
    image.rowStride = kW;
    if (paletted) {
      pixels8.resize(image.pixelCount);
      for (uint8_t& p : pixels8) p = static_cast<uint8_t>(rng());
      palette.resize(256);
      for (uint16_t& p : palette) p = static_cast<uint16_t>(rng());
      image.pixels = pixels8.data();
      image.palette = palette.data();
      image.paletteCount = 256;
    } else {
      pixels16.resize(image.pixelCount);
      // About one pixel in four is zero, so the keyed blit meets short random runs of drawn and
      // skipped pixels.
      for (uint16_t& p : pixels16) p = static_cast<uint16_t>(rng() % 4 ? rng() : 0);
      image.pixels = pixels16.data();
      image.flags = Q_IMG_16BIT;
    }
    if (keyed) image.flags |= Q_IMG_TRANSPARENT;
    if (masked) {
      mask.resize(image.pixelCount);
      for (uint8_t& m : mask) m = static_cast<uint8_t>(rng());
      image.mask = mask.data();
      image.flags |= Q_IMG_TRANSPARENT;
    }
  }
};

void Blit(benchmark::State& state, int pitch, bool paletted, bool keyed, bool masked) {
  Screen s(pitch, paletted, keyed, masked);
  for (auto _ : state) {
    qRndrBlit(&s.image, 0, 0, 0, nullptr);
    benchmark::DoNotOptimize(s.target.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_BlitOpaqueWholeRows(benchmark::State& state) { Blit(state, kW, false, false, false); }
// The 16 extra pixels leave a gap after each target row, so the image cannot be copied as one
// continuous block.
void BM_BlitOpaqueRowByRow(benchmark::State& state) { Blit(state, kW + 16, false, false, false); }
void BM_BlitPaletted(benchmark::State& state) { Blit(state, kW, true, false, false); }
void BM_BlitKeyed16(benchmark::State& state) { Blit(state, kW, false, true, false); }
void BM_BlitKeyed8(benchmark::State& state) { Blit(state, kW, true, true, false); }
void BM_BlitMasked16(benchmark::State& state) { Blit(state, kW, false, false, true); }
void BM_BlitMasked8(benchmark::State& state) { Blit(state, kW, true, false, true); }

// 8 x 12 keyed glyphs over the whole screen, as a full page of bitmap text.
void BM_BlitGlyphPage(benchmark::State& state) {
  Screen s(kW, false, true, false);
  // 80 columns by 40 rows, 3200 glyphs per iteration, with no remainder in either direction.
  const int glyphs = (kW / 8) * (kH / 12);
  for (auto _ : state) {
    for (int y = 0; y + 12 <= kH; y += 12)
      for (int x = 0; x + 8 <= kW; x += 8) {
        // The source rectangle, with exclusive right and bottom edges. It moves along with the
        // destination, so each glyph reads different texels.
        const RenderRect r = {x, y, x + 8, y + 12};
        qRndrBlit(&s.image, x, y, 0, &r);
      }
    benchmark::DoNotOptimize(s.target.data());
  }
  state.SetItemsProcessed(state.iterations() * glyphs);
}

BENCHMARK(BM_BlitOpaqueWholeRows);
BENCHMARK(BM_BlitOpaqueRowByRow);
BENCHMARK(BM_BlitPaletted);
BENCHMARK(BM_BlitKeyed16);
BENCHMARK(BM_BlitKeyed8);
BENCHMARK(BM_BlitMasked16);
BENCHMARK(BM_BlitMasked8);
BENCHMARK(BM_BlitGlyphPage);

}  // namespace

BENCHMARK_MAIN();

// Run routines: one horizontal run of 16-bit pixels, solid, blended, or texels
// fetched along a line through a texture (opaque, keyed, mask plane, constant
// alpha, palette-shaded), and the shade run toward the current colour table.
// Each routine writes only inside its run and keeps its state in locals.
#include <array>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qrndr_local.h"

RenderRunState g_qRndrRun;

namespace {

// The texel of coordinates (u, v) in 12.20 fixed point.
template <int SHIFT>
inline uint32_t Texel(uint32_t u, uint32_t v, uint32_t colMask, uint32_t rowMask) {
  return ((v & rowMask) >> SHIFT) + ((u >> 20) & colMask);
}
inline uint32_t TexelAny(uint32_t u, uint32_t v, uint32_t colMask, uint32_t rowMask, int shift) {
  return ((v & rowMask) >> (shift & 31)) + ((u >> 20) & colMask);
}

// The opaque, keyed and palette-shaded loops are specialised per row shift.
using ShiftFn = void (*)(uint32_t u, uint32_t v, int count);

template <template <int> class Loop, int... S>
constexpr std::array<ShiftFn, sizeof...(S)> MakeShiftTable(std::integer_sequence<int, S...>) {
  return {&Loop<S + 10>::Run...};
}

// Row shifts 10..17: images 1024 down to 8 texels wide. Other shifts draw nothing.
template <template <int> class Loop>
inline void ByShift(uint32_t u, uint32_t v, int count, int rowShift) {
  static constexpr auto table = MakeShiftTable<Loop>(std::make_integer_sequence<int, 8>());
  unsigned k = static_cast<unsigned>(rowShift - 10);
  if (k < table.size() && count > 0) table[k](u, v, count);
}

// Texel indices of eight pixels at a time: the coordinate arithmetic of the
// loop in vector lanes (the same wrapping 32-bit sums), the fetches scalar.
struct Indices8 {
#if defined(__SSE2__)
  __m128i u, v, u4, v4, cm, rm;
  Indices8(uint32_t u0, uint32_t v0, uint32_t us, uint32_t vs, uint32_t colMask, uint32_t rowMask)
      : u(_mm_setr_epi32(static_cast<int>(u0), static_cast<int>(u0 + us), static_cast<int>(u0 + 2 * us),
                         static_cast<int>(u0 + 3 * us))),
        v(_mm_setr_epi32(static_cast<int>(v0), static_cast<int>(v0 + vs), static_cast<int>(v0 + 2 * vs),
                         static_cast<int>(v0 + 3 * vs))),
        u4(_mm_set1_epi32(static_cast<int>(4 * us))),
        v4(_mm_set1_epi32(static_cast<int>(4 * vs))),
        cm(_mm_set1_epi32(static_cast<int>(colMask))),
        rm(_mm_set1_epi32(static_cast<int>(rowMask))) {}
  // Pairs of indices leave the lanes 64 bits at a time: one move and a
  // shift per two pixels, where a lane at a time costs a shuffle per pixel.
  template <int SHIFT>
  void Next(uint64_t* pairs) {
    for (int half = 0; half < 2; ++half) {
      __m128i row = _mm_srli_epi32(_mm_and_si128(v, rm), SHIFT);
      __m128i col = _mm_and_si128(_mm_srli_epi32(u, 20), cm);
      const __m128i idx = _mm_add_epi32(row, col);
      pairs[half * 2] = static_cast<uint64_t>(_mm_cvtsi128_si64(idx));
      pairs[half * 2 + 1] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)));
      u = _mm_add_epi32(u, u4);
      v = _mm_add_epi32(v, v4);
    }
  }
#else
  uint32_t u, v, us, vs, cm, rm;
  Indices8(uint32_t u0, uint32_t v0, uint32_t uStep, uint32_t vStep, uint32_t colMask, uint32_t rowMask)
      : u(u0), v(v0), us(uStep), vs(vStep), cm(colMask), rm(rowMask) {}
  template <int SHIFT>
  void Next(uint64_t* pairs) {
    for (int k = 0; k < 4; ++k, u += 2 * us, v += 2 * vs)
      pairs[k] = Texel<SHIFT>(u, v, cm, rm) | static_cast<uint64_t>(Texel<SHIFT>(u + us, v + vs, cm, rm)) << 32;
  }
#endif
};

// The specialised loops: write(pixel, index, i) stores the colour of texel
// index into pixel i of the run.
template <int SHIFT, class Write>
inline void TexelLoop(uint32_t u, uint32_t v, int count, Write&& write) {
  const RenderRunState& rs = g_qRndrRun;
  uint16_t* __restrict d = rs.dest;
  const uint32_t cm = rs.colMask, rm = rs.rowMask, us = rs.uStep, vs = rs.vStep;
  int i = 0;
  if (count >= 8) {
    Indices8 walk(u, v, us, vs, cm, rm);
    uint64_t pairs[4];
    for (; i + 8 <= count; i += 8) {
      walk.template Next<SHIFT>(pairs);
      for (int k = 0; k < 4; ++k) {
        write(d[i + 2 * k], static_cast<uint32_t>(pairs[k]), i + 2 * k);
        write(d[i + 2 * k + 1], static_cast<uint32_t>(pairs[k] >> 32), i + 2 * k + 1);
      }
    }
    u += static_cast<uint32_t>(i) * us;
    v += static_cast<uint32_t>(i) * vs;
  }
  for (; i < count; ++i, u += us, v += vs) write(d[i], Texel<SHIFT>(u, v, cm, rm), i);
}

template <int SHIFT>
struct Opaque16 {
  static void Run(uint32_t u, uint32_t v, int count) {
    const uint16_t* __restrict t = static_cast<const uint16_t*>(g_qRndrRun.texels);
    TexelLoop<SHIFT>(u, v, count, [t](uint16_t& d, uint32_t i, int) { d = t[i]; });
  }
};

template <int SHIFT>
struct Opaque8 {
  static void Run(uint32_t u, uint32_t v, int count) {
    const uint8_t* __restrict t = static_cast<const uint8_t*>(g_qRndrRun.texels);
    const uint16_t* __restrict pal = g_qRndrRun.palette;
    TexelLoop<SHIFT>(u, v, count, [t, pal](uint16_t& d, uint32_t i, int) { d = pal[t[i]]; });
  }
};

template <int SHIFT>
struct Keyed16 {
  static void Run(uint32_t u, uint32_t v, int count) {
    const uint16_t* __restrict t = static_cast<const uint16_t*>(g_qRndrRun.texels);
    TexelLoop<SHIFT>(u, v, count, [t](uint16_t& d, uint32_t i, int) {
      const uint16_t s = t[i];
      if (s != 0) d = s;
    });
  }
};

template <int SHIFT>
struct Keyed8 {
  static void Run(uint32_t u, uint32_t v, int count) {
    const uint8_t* __restrict t = static_cast<const uint8_t*>(g_qRndrRun.texels);
    const uint16_t* __restrict pal = g_qRndrRun.palette;
    TexelLoop<SHIFT>(u, v, count, [t, pal](uint16_t& d, uint32_t i, int) {
      const uint8_t s = t[i];
      if (s != 0) d = pal[s];
    });
  }
};

// shadeSet[(I >> 19) x 256 + index]; the filler keeps I inside 0..255.99, and
// a run whose ends leave that range is clamped pixel by pixel.
template <int SHIFT>
struct PaletteShaded {
  static void Run(uint32_t u, uint32_t v, int count) {
    const RenderRunState& rs = g_qRndrRun;
    const uint8_t* __restrict t = static_cast<const uint8_t*>(rs.texels);
    const uint16_t* __restrict set = rs.palette;
    const int32_t intensity = rs.intensity, step = rs.intensityStep;
    const int64_t last = intensity + static_cast<int64_t>(step) * (count - 1);
    const int64_t top = (256 << 16) - 1;
    if (intensity >= 0 && intensity <= top && last >= 0 && last <= top) {
      const uint32_t in0 = static_cast<uint32_t>(intensity), st = static_cast<uint32_t>(step);
      TexelLoop<SHIFT>(u, v, count, [=](uint16_t& d, uint32_t i, int k) {
        d = set[((in0 + static_cast<uint32_t>(k) * st) >> 19) * 256 + t[i]];
      });
      return;
    }
    TexelLoop<SHIFT>(u, v, count, [=](uint16_t& d, uint32_t i, int k) {
      int64_t in = intensity + static_cast<int64_t>(step) * k;
      in = in < 0 ? 0 : (in > top ? top : in);
      d = set[(in >> 19) * 256 + t[i]];
    });
  }
};

// The blending texture routines take any row shift. Source texels of a block
// are gathered first so that the blend loop runs over plain arrays.
enum { kBlock = 64 };

// Texel indices of a block.
inline void Indices(uint32_t* out, uint32_t& u, uint32_t& v, int n, int shift) {
  const RenderRunState& rs = g_qRndrRun;
  const uint32_t cm = rs.colMask, rm = rs.rowMask, us = rs.uStep, vs = rs.vStep;
  const int s = shift & 31;
  for (int i = 0; i < n; ++i, u += us, v += vs) out[i] = ((v & rm) >> s) + ((u >> 20) & cm);
}

// Source colours of a block: texels, or palette colours of indices; key[i] is
// set where the texel or index is 0.
template <bool PALETTED>
inline void Colours(const uint32_t* idx, uint16_t* colour, uint8_t* key, int n) {
  const RenderRunState& rs = g_qRndrRun;
  if (PALETTED) {
    const uint8_t* __restrict t = static_cast<const uint8_t*>(rs.texels);
    const uint16_t* __restrict pal = rs.palette;
    for (int i = 0; i < n; ++i) {
      uint8_t s = t[idx[i]];
      key[i] = s == 0;
      colour[i] = pal[s];
    }
  } else {
    const uint16_t* __restrict t = static_cast<const uint16_t*>(rs.texels);
    for (int i = 0; i < n; ++i) {
      uint16_t s = t[idx[i]];
      key[i] = s == 0;
      colour[i] = s;
    }
  }
}

// Constant alpha over texels (keyed: texel or index 0 leaves the pixel).
template <bool G6, bool PALETTED, bool KEYED>
void ConstantAlphaRun(int32_t u0, int32_t v0, int count, int rowShift) {
  using F = RndrPixelFormat<G6>;
  const RenderRunState& rs = g_qRndrRun;
  const uint32_t a = rs.alpha;
  if (a <= F::low || count <= 0) return;
  uint16_t* __restrict d = rs.dest;
  uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
  uint32_t idx[kBlock];
  uint16_t src[kBlock];
  uint8_t key[kBlock];
  for (int done = 0; done < count; done += kBlock) {
    int n = count - done < kBlock ? count - done : kBlock;
    Indices(idx, u, v, n, rowShift);
    Colours<PALETTED>(idx, src, key, n);
    uint16_t* out = d + done;
    if (a >= 252) {
      for (int i = 0; i < n; ++i)
        if (!KEYED || !key[i]) out[i] = src[i];
    } else {
      for (int i = 0; i < n; ++i) {
        uint16_t b = RndrBlend<G6>(src[i], out[i], static_cast<int32_t>(a));
        out[i] = (KEYED && key[i]) ? out[i] : b;
      }
    }
  }
}

// Weight of one pixel from its mask value and the opacity, round(m x opacity),
// through a table built when the opacity changes.
struct OpacityWeights {
  uint32_t bits = 0xFFFFFFFFu;
  uint8_t weight[256];
  const uint8_t* For(float opacity) {
    uint32_t b = qMathFloatBits(opacity);
    if (b != bits) {
      for (int m = 0; m < 256; ++m) {
        int32_t w = qMathRoundToInt(static_cast<float>(m) * opacity);
        weight[m] = static_cast<uint8_t>(w < 0 ? 0 : (w > 255 ? 255 : w));
      }
      bits = b;
    }
    return weight;
  }
};
OpacityWeights s_weights;

// Texel blended by round(mask value x opacity); 565 keeps 5-bit green precision.
template <bool G6, bool PALETTED>
void MaskOpacityRun(int32_t u0, int32_t v0, int count, int rowShift) {
  using F = RndrPixelFormat<G6>;
  const RenderRunState& rs = g_qRndrRun;
  if (count <= 0) return;
  const uint8_t* weight = s_weights.For(rs.opacity);
  const uint8_t* __restrict mask = rs.mask;
  uint16_t* __restrict d = rs.dest;
  uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
  uint32_t idx[kBlock];
  uint16_t src[kBlock];
  uint8_t key[kBlock];
  for (int done = 0; done < count; done += kBlock) {
    int n = count - done < kBlock ? count - done : kBlock;
    Indices(idx, u, v, n, rowShift);
    Colours<PALETTED>(idx, src, key, n);
    uint16_t* out = d + done;
    for (int i = 0; i < n; ++i) {
      uint32_t a = weight[mask[idx[i]]];
      if (a <= F::low) continue;
      out[i] = a >= 252 ? src[i] : RndrBlend<G6, G6>(src[i], out[i], static_cast<int32_t>(a));
    }
  }
}

#if defined(__SSE2__)
// Eight pixels of four pairs, each pair with its source colour and mask value
// m: left alone for m <= 7, the source for m >= 248, else per channel
// (h S + (31 - h) D) >> 5 with h = m >> 3, as RndrBlend32 weighs them.
template <bool G6>
inline void BlendPairs8(uint16_t* d, const uint16_t* src, const uint16_t* weight, bool opaque) {
  // Each of the four values doubled into its pair of lanes.
  auto pairs = [](const uint16_t* four) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(four));
    return _mm_unpacklo_epi16(x, x);
  };
  const __m128i s = pairs(src);
  __m128i* out = reinterpret_cast<__m128i*>(d);
  if (opaque) {
    _mm_storeu_si128(out, s);
    return;
  }
  const __m128i m = pairs(weight);
  const __m128i dst = _mm_loadu_si128(out);
  const __m128i h = _mm_srli_epi16(m, 3), k = _mm_sub_epi16(_mm_set1_epi16(31), h);
  constexpr int kRed = G6 ? 11 : 10, kGreenMask = G6 ? 63 : 31;
  const __m128i five = _mm_set1_epi16(31), green = _mm_set1_epi16(kGreenMask);
  auto weigh = [&](__m128i sc, __m128i dc) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(h, sc), _mm_mullo_epi16(k, dc)), 5);
  };
  const __m128i r = weigh(_mm_and_si128(_mm_srli_epi16(s, kRed), five), _mm_and_si128(_mm_srli_epi16(dst, kRed), five));
  const __m128i g = weigh(_mm_and_si128(_mm_srli_epi16(s, 5), green), _mm_and_si128(_mm_srli_epi16(dst, 5), green));
  const __m128i b = weigh(_mm_and_si128(s, five), _mm_and_si128(dst, five));
  __m128i blend = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, kRed), _mm_slli_epi16(g, 5)), b);
  const __m128i copy = _mm_cmpgt_epi16(m, _mm_set1_epi16(247));
  const __m128i keep = _mm_cmplt_epi16(m, _mm_set1_epi16(8));
  blend = _mm_or_si128(_mm_and_si128(copy, s), _mm_andnot_si128(copy, blend));
  blend = _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, blend));
  _mm_storeu_si128(out, blend);
}
#endif

// Mask-plane blend with the pair rule: an odd first pixel alone (8-bit weight,
// thresholds 7 and 248), then pairs that share the texel and mask value of
// their first pixel and blend by h = m >> 3 in 32 steps.
template <bool G6, bool PALETTED>
void MaskPlaneRun(int32_t u0, int32_t v0, int count, int rowShift) {
  const RenderRunState& rs = g_qRndrRun;
  if (count <= 0) return;
  const uint8_t* __restrict mask = rs.mask;
  const uint16_t* __restrict pal = rs.palette;
  uint16_t* __restrict d = rs.dest;
  const uint32_t cm = rs.colMask, rm = rs.rowMask, us = rs.uStep, vs = rs.vStep;
  const int shift = rowShift & 31;
  uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
  auto colour = [&](uint32_t i) -> uint16_t {
    return PALETTED ? pal[static_cast<const uint8_t*>(rs.texels)[i]]
                    : static_cast<const uint16_t*>(rs.texels)[i];
  };
  int i = 0;
  if (count & 1) {
    uint32_t t = TexelAny(u, v, cm, rm, shift);
    uint32_t m = mask[t];
    if (m >= 248) d[0] = colour(t);
    else if (m > 7) d[0] = RndrBlend<G6>(colour(t), d[0], static_cast<int32_t>(m));
    u += us;
    v += vs;
    i = 1;
  }
  const uint32_t us2 = us * 2, vs2 = vs * 2;
#if defined(__SSE2__)
  // Four pairs at a time: their texels and mask values fetched one by one,
  // the blend of all eight pixels in vector lanes.
  for (; i + 8 <= count; i += 8) {
    uint16_t src[4], weight[4];
    uint32_t any = 0, all = 0xFF;
    for (int k = 0; k < 4; ++k, u += us2, v += vs2) {
      const uint32_t t = TexelAny(u, v, cm, rm, shift);
      weight[k] = mask[t];
      src[k] = colour(t);
      any |= weight[k];
      all &= weight[k];
    }
    if (any <= 7) continue;
    BlendPairs8<G6>(d + i, src, weight, all >= 248);
  }
#endif
  for (; i < count; i += 2, u += us2, v += vs2) {
    uint32_t t = TexelAny(u, v, cm, rm, shift);
    uint32_t m = mask[t];
    if (m <= 7) continue;
    uint16_t s = colour(t);
    if (m >= 248) {
      d[i] = s;
      d[i + 1] = s;
    } else {
      uint32_t h = m >> 3;
      d[i] = RndrBlend32<G6>(s, d[i], h);
      d[i + 1] = RndrBlend32<G6>(s, d[i + 1], h);
    }
  }
}

// The shade run: each pixel moved toward the colour table's colour K by the
// intensity I (16.16): I >= 256 writes K, I < 8 leaves the pixel, else with
// e = (256·65536 - I) >> 19 each channel becomes (e D + ramp[e]) >> 5. An odd
// first pixel goes alone; pairs share the intensity of their first pixel.
template <bool G6>
inline uint16_t Shade(uint32_t d, int32_t intensity, const ColorTable* table) {
  if (intensity >= (256 << 16)) return static_cast<uint16_t>(table->pixel);
  if (intensity < (8 << 16)) return static_cast<uint16_t>(d);
  uint32_t e = static_cast<uint32_t>((256 << 16) - intensity) >> 19;
  return RndrUnspread<G6>((e * RndrSpread<G6>(d) + table->ramp[e]) >> 5);
}

template <bool G6>
void ShadeRun(uint16_t* dest, int count, int32_t intensity, int32_t step) {
  if (count <= 0) return;
  const ColorTable* table = qRndrCurrentColorTable();
  uint16_t* __restrict d = dest;
  int64_t in = intensity;
  int i = 0;
  if (count & 1) {
    d[0] = Shade<G6>(d[0], static_cast<int32_t>(in), table);
    in += step;
    i = 1;
  }
  for (; i < count; i += 2, in += 2 * static_cast<int64_t>(step)) {
    int32_t now = in > INT32_MAX ? INT32_MAX : (in < INT32_MIN ? INT32_MIN : static_cast<int32_t>(in));
    d[i] = Shade<G6>(d[i], now, table);
    d[i + 1] = Shade<G6>(d[i + 1], now, table);
  }
}

template <bool G6>
void BlendRun(uint32_t colour, uint32_t alpha, int count) {
  using F = RndrPixelFormat<G6>;
  if (alpha <= F::low || count <= 0) return;
  uint16_t* __restrict d = g_qRndrRun.dest;
  if (alpha >= 252) {
    for (int i = 0; i < count; ++i) d[i] = static_cast<uint16_t>(colour);
    return;
  }
  for (int i = 0; i < count; ++i) d[i] = RndrBlend<G6, G6>(colour, d[i], static_cast<int32_t>(alpha));
}

}  // namespace

// ---------------------------------------------------------------------------

void qRndrFillRun(uint32_t colour, int count) {
  uint16_t* __restrict d = g_qRndrRun.dest;
  const uint16_t c = static_cast<uint16_t>(colour);
  for (int i = 0; i < count; ++i) d[i] = c;
}

void qRndrBlendRun555(uint32_t colour, uint32_t alpha, int count) { BlendRun<false>(colour, alpha, count); }
void qRndrBlendRun565(uint32_t colour, uint32_t alpha, int count) { BlendRun<true>(colour, alpha, count); }

void qRndrTextureRun16(int32_t u, int32_t v, int count, int rowShift) {
  ByShift<Opaque16>(static_cast<uint32_t>(u), static_cast<uint32_t>(v), count, rowShift);
}
void qRndrTextureRun8(int32_t u, int32_t v, int count, int rowShift) {
  ByShift<Opaque8>(static_cast<uint32_t>(u), static_cast<uint32_t>(v), count, rowShift);
}
void qRndrKeyRun16(int32_t u, int32_t v, int count, int rowShift) {
  ByShift<Keyed16>(static_cast<uint32_t>(u), static_cast<uint32_t>(v), count, rowShift);
}
void qRndrKeyRun8(int32_t u, int32_t v, int count, int rowShift) {
  ByShift<Keyed8>(static_cast<uint32_t>(u), static_cast<uint32_t>(v), count, rowShift);
}
void qRndrPaletteShadeRun(int32_t u, int32_t v, int count, int rowShift) {
  ByShift<PaletteShaded>(static_cast<uint32_t>(u), static_cast<uint32_t>(v), count, rowShift);
}

void qRndrMaskRun16_555(int32_t u, int32_t v, int n, int s) { MaskPlaneRun<false, false>(u, v, n, s); }
void qRndrMaskRun16_565(int32_t u, int32_t v, int n, int s) { MaskPlaneRun<true, false>(u, v, n, s); }
void qRndrMaskRun8_555(int32_t u, int32_t v, int n, int s) { MaskPlaneRun<false, true>(u, v, n, s); }
void qRndrMaskRun8_565(int32_t u, int32_t v, int n, int s) { MaskPlaneRun<true, true>(u, v, n, s); }
void qRndrAlphaRun16_555(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<false, false, false>(u, v, n, s); }
void qRndrAlphaRun16_565(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<true, false, false>(u, v, n, s); }
void qRndrAlphaRun8_555(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<false, true, false>(u, v, n, s); }
void qRndrAlphaRun8_565(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<true, true, false>(u, v, n, s); }
void qRndrMaskAlphaRun16_555(int32_t u, int32_t v, int n, int s) { MaskOpacityRun<false, false>(u, v, n, s); }
void qRndrMaskAlphaRun16_565(int32_t u, int32_t v, int n, int s) { MaskOpacityRun<true, false>(u, v, n, s); }
void qRndrMaskAlphaRun8_555(int32_t u, int32_t v, int n, int s) { MaskOpacityRun<false, true>(u, v, n, s); }
void qRndrMaskAlphaRun8_565(int32_t u, int32_t v, int n, int s) { MaskOpacityRun<true, true>(u, v, n, s); }
void qRndrKeyAlphaRun16_555(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<false, false, true>(u, v, n, s); }
void qRndrKeyAlphaRun16_565(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<true, false, true>(u, v, n, s); }
void qRndrKeyAlphaRun8_555(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<false, true, true>(u, v, n, s); }
void qRndrKeyAlphaRun8_565(int32_t u, int32_t v, int n, int s) { ConstantAlphaRun<true, true, true>(u, v, n, s); }

void qRndrShadeRun555(uint16_t* dest, int count, int32_t intensity, int32_t step) {
  ShadeRun<false>(dest, count, intensity, step);
}
void qRndrShadeRun565(uint16_t* dest, int count, int32_t intensity, int32_t step) {
  ShadeRun<true>(dest, count, intensity, step);
}

// State and helpers shared by the rasteriser's source files.
#pragma once
#include <cstdint>

#include "qImage.h"
#include "qMath.h"
#include "qRender.h"

// The screen pixel format, copied from the video layer when routines are selected.
struct RenderScreenFormat {
  int redBits, greenBits, blueBits;
  uint32_t redMask, greenMask, blueMask;
  int redShift, greenShift, blueShift;  // packing of 8-bit channels, as the video layer derives them
};
extern RenderScreenFormat g_rndrFormat;

// Fills the routine table for a 16-bit target of the given format (green bits 5
// or 6) and GfxFlags value.
void RndrFillRoutines(int greenBits, int32_t gfxFlags);
// Rebuilds the four colour tables from their colours for the current format.
void RndrColorTablesRebuild();
// Builds the start-up colour tables.
void RndrColorTablesInit();
const ColorTable* RndrLightColorTable();
// Forgets the rows and the pool (module start, before any allocation).
void RndrSpanStateClear();
void RndrSpanBufferFree();
void RndrQueuesClear();
// Forgets the glow points, the flare sources and textures, and the pending tint.
void RndrGlowReset();

// ---------------------------------------------------------------------------
// Edge walk: the two vertex chains from the top vertex to the bottom vertex in
// 16.16 fixed point, rows by pixel centres.

struct RndrEdge {
  int32_t slope;     // change of x per row, 16.16
  int32_t firstRow;  // first row whose centre the edge covers
  int32_t x;         // x at the centre of the first row, 16.16
};

struct RndrEdgeChain {
  RndrEdge edges[Q_RNDR_MAX_VERTICES + 1];  // ends with a sentinel whose first row is never reached
  int next;                                 // the entry that becomes current at its first row
  int32_t x, slope;                         // the current position
};

struct RndrEdgeWalk {
  RndrEdgeChain chain[2];
  int32_t firstRow, lastRow;  // rows of the polygon, before clipping to the target
};

// Builds both chains from vertices of stride floats each (x and y first);
// false when the polygon covers no row centre.
bool RndrEdgeWalkBuild(const float* vertices, int count, int stride, RndrEdgeWalk* walk);
// Positions both chains on a row (rows only increase between calls).
void RndrEdgeWalkSeek(RndrEdgeWalk* walk, int32_t row);
// The covered columns of the current row: start = (min + 0x7fff) >> 16,
// end = (max - 32769) >> 16; end < start when the row is empty.
inline void RndrEdgeWalkSpan(const RndrEdgeWalk* walk, int32_t* start, int32_t* end) {
  int32_t a = walk->chain[0].x, b = walk->chain[1].x;
  int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  *start = static_cast<int32_t>((static_cast<int64_t>(lo) + 0x7FFF) >> 16);
  *end = static_cast<int32_t>((static_cast<int64_t>(hi) - 32769) >> 16);
}
// Moves both chains one row down.
inline void RndrEdgeWalkStep(RndrEdgeWalk* walk) {
  for (RndrEdgeChain& c : walk->chain)
    c.x = static_cast<int32_t>(static_cast<uint32_t>(c.x) + static_cast<uint32_t>(c.slope));
}

// ---------------------------------------------------------------------------
// A linear value over the screen: v(x, y) = v00 + x dx + y dy at the centre of
// pixel (x, y).

struct RndrPlane {
  float dx, dy, v00;
  float At(float x, float y) const { return v00 + x * dx + y * dy; }
};

// The plane through the values at the three points of a reference triangle
// (x, y at stride 3); a triangle without area gives the constant v0.
RndrPlane RndrPlaneFrom(const float* tri, float v0, float v1, float v2);

// ---------------------------------------------------------------------------
// Pixel helpers shared by the run routines and the colour tables.

template <bool G6>
struct RndrPixelFormat;
template <>
struct RndrPixelFormat<false> {
  static constexpr uint32_t R = 0x7C00, G = 0x03E0, B = 0x001F;
  static constexpr uint32_t low = 7;  // weights up to this leave the pixel
};
template <>
struct RndrPixelFormat<true> {
  static constexpr uint32_t R = 0xF800, G = 0x07E0, B = 0x001F;
  static constexpr uint32_t low = 3;
};

// D + ((S - D) x a >> 8) per channel, each truncated to its field. With
// keepGreen5 the 565 green difference loses its lowest bit, set again when the
// difference is negative.
template <bool G6, bool keepGreen5 = false>
inline uint16_t RndrBlend(uint32_t s, uint32_t d, int32_t a) {
  using F = RndrPixelFormat<G6>;
  int32_t dr = static_cast<int32_t>(s & F::R) - static_cast<int32_t>(d & F::R);
  int32_t dg = static_cast<int32_t>(s & F::G) - static_cast<int32_t>(d & F::G);
  int32_t db = static_cast<int32_t>(s & F::B) - static_cast<int32_t>(d & F::B);
  if (keepGreen5) dg = (dg & ~0x20) | (dg < 0 ? 0x20 : 0);
  uint32_t r = (static_cast<int32_t>(d & F::R) + ((dr * a) >> 8)) & F::R;
  uint32_t g = (static_cast<int32_t>(d & F::G) + ((dg * a) >> 8)) & F::G;
  uint32_t b = (static_cast<int32_t>(d & F::B) + ((db * a) >> 8)) & F::B;
  return static_cast<uint16_t>(r | g | b);
}

// A pixel's channels spread over 32 bits (green low, red and blue 11 bits up)
// so that one multiply by a weight of at most 31 scales all three without
// carries between them; weights summing to 31 keep the sum within 32 bits.
template <bool G6>
inline uint32_t RndrSpread(uint32_t p) {
  using F = RndrPixelFormat<G6>;
  return ((p & (F::R | F::B)) << 11) | ((p & F::G) >> 5);
}
// The pixel of a spread sum already divided by 32.
template <bool G6>
inline uint16_t RndrUnspread(uint32_t x) {
  using F = RndrPixelFormat<G6>;
  return static_cast<uint16_t>(((x >> 11) & (F::R | F::B)) | ((x << 5) & F::G));
}

// (h S + (31 - h) D) >> 5 per channel.
template <bool G6>
inline uint16_t RndrBlend32(uint32_t s, uint32_t d, uint32_t h) {
  return RndrUnspread<G6>((h * RndrSpread<G6>(s) + (31 - h) * RndrSpread<G6>(d)) >> 5);
}

// D + ((S - D) a >> 8) equals (S a + D (256 - a)) >> 8 per channel; with the
// channels 16 bits apart in 64 bits, one multiply weighs all three.
template <bool G6>
inline uint64_t RndrWide(uint32_t p) {
  using F = RndrPixelFormat<G6>;
  return (p & F::B) | (static_cast<uint64_t>(p & F::G) << 16) | (static_cast<uint64_t>(p & F::R) << 32);
}
// RndrBlend<G6>(S, d, a) for 0 <= a <= 256, given weighted = RndrWide(S) x a.
template <bool G6>
inline uint16_t RndrWideBlend(uint64_t weighted, uint32_t d, uint32_t a) {
  using F = RndrPixelFormat<G6>;
  const uint64_t x = weighted + RndrWide<G6>(d) * (256 - a);
  return static_cast<uint16_t>(((x >> 8) & F::B) | ((x >> 24) & F::G) | ((x >> 40) & F::R));
}

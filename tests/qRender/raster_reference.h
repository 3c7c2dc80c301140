// Plain per-pixel versions of the rasteriser's hot paths, written straight from
// their rules with no specialisation: the tests check the engine's routines
// against them, and the benchmarks measure the engine against them.
#pragma once
#include <cstdint>
#include <vector>

#include "qRender.h"

namespace ref {

// The texture run routines, by kind; each reads g_qRndrRun like the engine's.
enum class Run {
  Opaque16, Opaque8, Keyed16, Keyed8, PaletteShaded,
  Mask16, Mask8, Alpha16, Alpha8, MaskAlpha16, MaskAlpha8, KeyAlpha16, KeyAlpha8,
};

void TextureRun(Run kind, bool is565, int32_t u, int32_t v, int count, int rowShift);
void FillRun(uint32_t colour, int count);
void BlendRun(bool is565, uint32_t colour, uint32_t alpha, int count);
// The shade run toward a colour table.
void ShadeRun(bool is565, const ColorTable& table, uint16_t* dest, int count, int32_t intensity,
              int32_t step);

// One pixel blended by an 8-bit weight, each channel extracted and put back.
uint16_t Blend(bool is565, uint32_t s, uint32_t d, int a, bool keepGreen5);

// A plain float depth-buffer rasteriser over the same triangles, for the
// benchmarks: per pixel coverage by edge functions, depth test and write.
struct DepthBuffer {
  int width = 0, height = 0;
  std::vector<float> depth;
  std::vector<uint16_t> colour;
  void Reset(int w, int h);
  // A triangle of (x, y, w) vertices; nearer (larger w) wins.
  void FillFlat(const float* tri, uint16_t c);
  // The same with a 16-bit texture of 2^n x 2^m texels, u and v divided per pixel.
  void FillTextured(const float* tri, const float* uv, const uint16_t* texels, int n, int m);
};

// The fillers the plain way: every pixel of the triangle (centres inside its
// edges) gets its own depth test, perspective division and blend.
enum class Fill { Flat, FlatAlpha, Textured, TexturedAlpha, Masked, MaskedAlpha, Shaded };
struct FillInputs {
  bool is565 = true;
  const uint16_t* texels = nullptr;  // 2^n x 2^m 16-bit texels
  const uint8_t* mask = nullptr;
  int n = 0, m = 0;
  uint16_t colour = 0;
  uint32_t alpha = 255;
  float opacity = 1.0f;
  const float* intensities = nullptr;  // per vertex, for Shaded
  const ColorTable* table = nullptr;   // the colour shaded toward
  // Hidden surfaces by a depth buffer of the target's size: opaque kinds test
  // and write w, the blending kinds only test it.
  float* depth = nullptr;
};
void FillPerPixel(Fill kind, const FillInputs& in, const float* tri, const float* uv, uint16_t* pixels,
                  int width, int height, int pitchPixels);

}  // namespace ref

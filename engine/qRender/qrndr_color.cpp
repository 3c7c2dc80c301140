// Colour tables: the fog, light and node colours the rasteriser shades toward,
// each as floats, as a packed screen pixel and as a 32-step premultiplied ramp,
// and the current table that the shade run and the pixel blend use.
#include <cmath>

#include "qVideo.h"
#include "qrndr_local.h"

namespace {

// s_current is a copy, not a pointer: a new fog, light or node colour reaches the blend only after
// the matching qRndrUse call.
ColorTable s_fog, s_light, s_node, s_current;

void Build(ColorTable* t) {
  const RenderScreenFormat& f = g_rndrFormat;
  const uint32_t r8 = static_cast<uint32_t>(0.5f + t->red * 255.0f);
  const uint32_t g8 = static_cast<uint32_t>(0.5f + t->green * 255.0f);
  const uint32_t b8 = static_cast<uint32_t>(0.5f + t->blue * 255.0f);
  t->redBits = (r8 << (f.redShift & 31)) & f.redMask;
  t->greenBits = (g8 << (f.greenShift & 31)) & f.greenMask;
  t->blueBits = b8 >> (f.blueShift & 31);
  t->pixel = t->redBits | t->greenBits | t->blueBits;
  t->pixelPair = t->pixel | t->pixel << 16;
  // Spreads the channels so that multiplying by up to 31 cannot carry between them. In 5-6-5,
  // green sits at bit 0 and reaches at most 63 * 31 = 1953, below blue's start at bit 11.
  const uint32_t v = ((t->redBits | t->blueBits) << 11) | (t->greenBits >> 5);
  // Entry 0 holds 31 times the colour, entry 31 zero.
  for (uint32_t e = 0; e < 32; ++e) t->ramp[e] = (31 - e) * v;
}

inline float Clamp01(float c) { return c > 1.0f ? 1.0f : (c >= 0.0f ? c : 0.0f); }  // NaN gives 0

// Clamps the caller's colour in place; true when it differs noticeably from the table's.
bool Changed(const ColorTable* t, float* rgb) {
  for (int i = 0; i < 3; ++i) rgb[i] = Clamp01(rgb[i]);
  return std::fabs(rgb[0] - t->red) >= 0.01f || std::fabs(rgb[1] - t->green) >= 0.01f ||
         std::fabs(rgb[2] - t->blue) >= 0.01f;
}

void Set(ColorTable* t, float* rgb, void (*toVideo)(const float*)) {
  if (!Changed(t, rgb)) return;
  t->red = rgb[0];
  t->green = rgb[1];
  t->blue = rgb[2];
  if (qVidHardware()) toVideo(rgb);
  Build(t);
}

// Differences below 0.01 in every channel leave the current table as it is.
void Use(const ColorTable* t) {
  if (std::fabs(s_current.red - t->red) >= 0.01f || std::fabs(s_current.green - t->green) >= 0.01f ||
      std::fabs(s_current.blue - t->blue) >= 0.01f)
    s_current = *t;
}

}  // namespace

void RndrColorTablesInit() {
  s_fog = ColorTable{};
  s_fog.red = s_fog.green = s_fog.blue = 0.04f;
  Build(&s_fog);
  s_light = s_fog;
  s_current = s_fog;
  // Black needs no Build, since 0.5 truncates to 0.
  s_node = ColorTable{};
}

// Needed after g_rndrFormat changes: the floats stay valid, the packed values do not.
void RndrColorTablesRebuild() {
  Build(&s_fog);
  Build(&s_light);
  Build(&s_node);
  Build(&s_current);
}

void qRndrSetFogColor(float* rgb) { Set(&s_fog, rgb, qVidSetFogColor); }
void qRndrSetLightColor(float* rgb) { Set(&s_light, rgb, qVidSetLightColor); }
void qRndrSetNodeColor(float* rgb) { Set(&s_node, rgb, qVidSetNodeColor); }

void qRndrUseFogColor() { Use(&s_fog); }
void qRndrUseLightColor() { Use(&s_light); }
void qRndrUseNodeColor() { Use(&s_node); }

const ColorTable* qRndrCurrentColorTable() { return &s_current; }
const ColorTable* RndrLightColorTable() { return &s_light; }

// Moves each channel amount/256 of the way to the current colour: blue 10 toward 20 at 128 gives
// 15.
uint32_t qRndrBlendPixel(uint32_t pixel, int amount) {
  const RenderScreenFormat& f = g_rndrFormat;
  const int32_t k = static_cast<int32_t>(s_current.pixel);
  const int32_t p = static_cast<int32_t>(pixel);
  auto channel = [&](uint32_t mask) {
    int32_t pc = p & static_cast<int32_t>(mask), kc = k & static_cast<int32_t>(mask);
    return pc + ((amount * (kc - pc)) >> 8);
  };
  // Masking drops fraction bits that fall below the channel; blue starts at bit 0 and has none.
  uint32_t r = static_cast<uint32_t>(channel(f.redMask)) & f.redMask;
  uint32_t g = static_cast<uint32_t>(channel(f.greenMask)) & f.greenMask;
  uint32_t b = static_cast<uint32_t>(channel(f.blueMask));
  return r | g | b;
}

// Plain per-pixel versions of the rasteriser's hot paths (see the header).
#include "raster_reference.h"

#include <cmath>

namespace ref {

namespace {

// Raw field values, 0 to 31, or 0 to 63 for green in 5-6-5. They are signed so that differences
// between two colours may go below zero.
struct Channels {
  int r, g, b;
};

Channels Split(bool is565, uint32_t p) {
  if (is565) return {static_cast<int>((p >> 11) & 31), static_cast<int>((p >> 5) & 63), static_cast<int>(p & 31)};
  return {static_cast<int>((p >> 10) & 31), static_cast<int>((p >> 5) & 31), static_cast<int>(p & 31)};
}

// The fields are not masked, so a channel out of range would spill into its neighbour; callers
// must pass values that fit.
uint16_t Join(bool is565, Channels c) {
  if (is565) return static_cast<uint16_t>((c.r << 11) | (c.g << 5) | c.b);
  return static_cast<uint16_t>((c.r << 10) | (c.g << 5) | c.b);
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 256 gives -1 here,
// not 0. Blend needs this for channels that get darker.
int Floor(int numerator, int denominator) {
  int q = numerator / denominator;
  return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? q - 1 : q;
}

// The column is the integer part of u above 20 fraction bits, and the row bits of v are shifted
// down to row * width. With rowMask 7 << 20 and shift 17, v = 5 << 20 gives 40, row 5 of an 8-wide
// texture. The masks make coordinates outside the texture wrap round.
uint32_t TexelIndex(uint32_t u, uint32_t v, int shift) {
  const RenderRunState& rs = g_qRndrRun;
  return ((v & rs.rowMask) >> shift) + ((u >> 20) & rs.colMask);
}

// The colour of a texel and whether it is the key (value or index 0).
uint16_t Colour(bool paletted, uint32_t index, bool* key) {
  const RenderRunState& rs = g_qRndrRun;
  if (paletted) {
    uint8_t i = static_cast<const uint8_t*>(rs.texels)[index];
    *key = i == 0;
    // The key was decided by the index, so a palette entry that happens to be black is still drawn
    // when its index is not 0.
    return rs.palette[i];
  }
  uint16_t t = static_cast<const uint16_t*>(rs.texels)[index];
  *key = t == 0;
  return t;
}

// The weights add up to 31 but the sum is divided by 32, so mixing 31 with 31 gives 961 >> 5 = 30:
// even equal colours come out slightly darker.
uint16_t Blend32(bool is565, uint32_t s, uint32_t d, int h) {
  Channels cs = Split(is565, s), cd = Split(is565, d);
  return Join(is565, {(h * cs.r + (31 - h) * cd.r) >> 5, (h * cs.g + (31 - h) * cd.g) >> 5,
                      (h * cs.b + (31 - h) * cd.b) >> 5});
}

}  // namespace

// Moves d towards s by a / 256 of the difference, rounded down. With a = 128, going from 0 to 31
// gives 15, and from 31 to 0 gives 31 - 16 = 15.
uint16_t Blend(bool is565, uint32_t s, uint32_t d, int a, bool keepGreen5) {
  Channels cs = Split(is565, s), cd = Split(is565, d);
  int dr = cs.r - cd.r, dg = cs.g - cd.g, db = cs.b - cd.b;
  // Drops the lowest bit of the green difference towards zero or up to an odd value, depending on
  // its sign: 5 becomes 4 and -4 becomes -3.
  if (keepGreen5 && is565) dg = dg < 0 ? (dg | 1) : (dg & ~1);
  return Join(is565, {cd.r + Floor(dr * a, 256), cd.g + Floor(dg * a, 256), cd.b + Floor(db * a, 256)});
}

void TextureRun(Run kind, bool is565, int32_t u0, int32_t v0, int count, int rowShift) {
  const RenderRunState& rs = g_qRndrRun;
  uint16_t* d = rs.dest;
  // Alpha at or below this draws nothing; the limit is higher for 5-5-5 pixels.
  const int low = is565 ? 3 : 7;
  const bool specialised = kind == Run::Opaque16 || kind == Run::Opaque8 || kind == Run::Keyed16 ||
                           kind == Run::Keyed8 || kind == Run::PaletteShaded;
  // These kinds draw only for row shifts 10 to 17; outside that range the destination stays as it
  // was.
  if (specialised && (rowShift < 10 || rowShift > 17)) return;
  const bool paletted = kind == Run::Opaque8 || kind == Run::Keyed8 || kind == Run::Mask8 ||
                        kind == Run::Alpha8 || kind == Run::MaskAlpha8 || kind == Run::KeyAlpha8;
  // Each position is computed from the start instead of added up, in unsigned arithmetic, because
  // a signed overflow would be undefined while this wraps.
  auto uAt = [&](int i) { return static_cast<uint32_t>(u0) + static_cast<uint32_t>(i) * static_cast<uint32_t>(rs.uStep); };
  auto vAt = [&](int i) { return static_cast<uint32_t>(v0) + static_cast<uint32_t>(i) * static_cast<uint32_t>(rs.vStep); };

  if (kind == Run::Mask16 || kind == Run::Mask8) {
    int i = 0;
    // An odd count draws its first pixel alone, with the 256-step Blend. The rest go in pairs
    // sharing the texel and mask of their first pixel: with count 5 the groups are 0, 1-2 and 3-4.
    // Texels and weights would differ if the single pixel came last.
    if (count & 1) {
      uint32_t t = TexelIndex(uAt(0), vAt(0), rowShift);
      bool key;
      uint16_t c = Colour(paletted, t, &key);
      int m = rs.mask[t];
      if (m >= 248) d[0] = c;
      else if (m > 7) d[0] = Blend(is565, c, d[0], m, false);
      i = 1;
    }
    for (; i < count; i += 2) {
      uint32_t t = TexelIndex(uAt(i), vAt(i), rowShift);
      bool key;
      uint16_t c = Colour(paletted, t, &key);
      int m = rs.mask[t];
      for (int k = i; k < i + 2; ++k) {
        if (m <= 7) continue;
        // Mask values 8 to 247 become weights 1 to 30; from 248 on the texel is copied, which
        // avoids the loss Blend32 has even at full weight.
        d[k] = m >= 248 ? c : Blend32(is565, c, d[k], m >> 3);
      }
    }
    return;
  }

  int32_t intensity = rs.intensity;
  for (int i = 0; i < count; ++i, intensity += rs.intensityStep) {
    uint32_t t = TexelIndex(uAt(i), vAt(i), rowShift);
    bool key;
    uint16_t c = Colour(paletted, t, &key);
    switch (kind) {
      case Run::Opaque16:
      case Run::Opaque8:
        d[i] = c;
        break;
      case Run::Keyed16:
      case Run::Keyed8:
        if (!key) d[i] = c;
        break;
      case Run::PaletteShaded: {
        uint8_t index = static_cast<const uint8_t*>(rs.texels)[t];
        // Intensity is 16.16 fixed point and each 256-entry palette row covers 8 units: intensity
        // 100 gives row 12.
        d[i] = rs.palette[(intensity >> 19) * 256 + index];
        break;
      }
      case Run::Alpha16:
      case Run::Alpha8:
      case Run::KeyAlpha16:
      case Run::KeyAlpha8: {
        const bool keyed = kind == Run::KeyAlpha16 || kind == Run::KeyAlpha8;
        const int a = static_cast<int>(rs.alpha);
        if (a <= low || (keyed && key)) break;
        d[i] = a >= 252 ? c : Blend(is565, c, d[i], a, false);
        break;
      }
      case Run::MaskAlpha16:
      case Run::MaskAlpha8: {
        // Mask and opacity are multiplied first and the thresholds see the product: mask 255 at
        // opacity 0.5 is 127.5, rounded to 128.
        long a = std::lrint(static_cast<float>(rs.mask[t]) * rs.opacity);
        if (a <= low) break;
        // Green loses its lowest difference bit here, unlike in the plain alpha kinds above;
        // BlendRun does the same.
        d[i] = a >= 252 ? c : Blend(is565, c, d[i], static_cast<int>(a), true);
        break;
      }
      default:
        break;
    }
  }
}

void FillRun(uint32_t colour, int count) {
  for (int i = 0; i < count; ++i) g_qRndrRun.dest[i] = static_cast<uint16_t>(colour);
}

void BlendRun(bool is565, uint32_t colour, uint32_t alpha, int count) {
  const uint32_t low = is565 ? 3 : 7;
  uint16_t* d = g_qRndrRun.dest;
  for (int i = 0; i < count; ++i) {
    if (alpha <= low) continue;
    d[i] = alpha >= 252 ? static_cast<uint16_t>(colour)
                        : Blend(is565, colour, d[i], static_cast<int>(alpha), true);
  }
}

// Fades the pixels in place towards table.pixel as the 16.16 intensity rises: below 8 they stay
// untouched, from 256 on they take the table colour outright.
void ShadeRun(bool is565, const ColorTable& table, uint16_t* dest, int count, int32_t intensity,
              int32_t step) {
  const Channels k = Split(is565, table.pixel);
  for (int i = 0; i < count; ++i) {
    // An odd first pixel goes alone; pairs take the intensity of their first pixel.
    int64_t first = (count & 1) ? (i == 0 ? 0 : ((i - 1) & ~1) + 1) : (i & ~1);
    // The sum is 64-bit, so a long run with a steep step cannot overflow. With count 5, pixels 1
    // and 2 use the intensity of pixel 1, and 3 and 4 that of pixel 3.
    int64_t in = intensity + first * step;
    if (in >= (256 << 16)) {
      dest[i] = static_cast<uint16_t>(table.pixel);
      continue;
    }
    if (in < (8 << 16)) continue;
    // The weight of the old pixel falls from 31 at intensity 8 through 16 at 128 to 0 just below
    // 256.
    int e = static_cast<int>(((256 << 16) - in) >> 19);
    Channels c = Split(is565, dest[i]);
    dest[i] = Join(is565, {(e * c.r + (31 - e) * k.r) >> 5, (e * c.g + (31 - e) * k.g) >> 5,
                           (e * c.b + (31 - e) * k.b) >> 5});
  }
}

// ---------------------------------------------------------------------------

namespace {

// Edge functions of a triangle over pixel centres; calls pixel(x, y, l0, l1, l2)
// with the barycentric weights of every covered pixel.
template <class Pixel>
void Scan(const float* t, int width, int height, Pixel&& pixel) {
  const float x0 = t[0], y0 = t[1], x1 = t[3], y1 = t[4], x2 = t[6], y2 = t[7];
  // Twice the signed area. Dividing by it makes the weights positive inside the triangle for
  // either vertex order; zero means a degenerate triangle and would divide by zero.
  const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (area == 0.0f) return;
  int minX = static_cast<int>(std::floor(std::fmin(x0, std::fmin(x1, x2))));
  int maxX = static_cast<int>(std::ceil(std::fmax(x0, std::fmax(x1, x2))));
  int minY = static_cast<int>(std::floor(std::fmin(y0, std::fmin(y1, y2))));
  int maxY = static_cast<int>(std::ceil(std::fmax(y0, std::fmax(y1, y2))));
  // Clipping the box to the target keeps the callback's indices in range; a triangle wholly
  // outside leaves a minimum above its maximum and the loops do not run.
  if (minX < 0) minX = 0;
  if (minY < 0) minY = 0;
  if (maxX > width - 1) maxX = width - 1;
  if (maxY > height - 1) maxY = height - 1;
  const float inv = 1.0f / area;
  for (int y = minY; y <= maxY; ++y) {
    const float py = y + 0.5f;
    for (int x = minX; x <= maxX; ++x) {
      const float px = x + 0.5f;
      float l1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) * inv;
      float l2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) * inv;
      float l0 = 1.0f - l1 - l2;
      // A weight of exactly 0 counts as inside, so a pixel centre on an edge shared by two
      // triangles can be visited for both.
      if (l0 < 0 || l1 < 0 || l2 < 0) continue;
      pixel(x, y, l0, l1, l2);
    }
  }
}

}  // namespace

void DepthBuffer::Reset(int w, int h) {
  width = w;
  height = h;
  // Depth holds 1 / distance, so 0 is infinitely far and a surface with positive w passes the
  // first test.
  depth.assign(static_cast<size_t>(w) * h, 0.0f);
  colour.assign(static_cast<size_t>(w) * h, 0);
}

void DepthBuffer::FillFlat(const float* t, uint16_t c) {
  Scan(t, width, height, [&](int x, int y, float l0, float l1, float l2) {
    float w = l0 * t[2] + l1 * t[5] + l2 * t[8];
    size_t i = static_cast<size_t>(y) * width + x;
    // Nearer means larger w. The comparison is strict, so at equal depth the polygon drawn first
    // stays.
    if (w > depth[i]) {
      depth[i] = w;
      colour[i] = c;
    }
  });
}

void DepthBuffer::FillTextured(const float* t, const float* uv, const uint16_t* texels, int n, int m) {
  const float W = static_cast<float>(1 << n), H = static_cast<float>(1 << m);
  Scan(t, width, height, [&](int x, int y, float l0, float l1, float l2) {
    float w = l0 * t[2] + l1 * t[5] + l2 * t[8];
    size_t i = static_cast<size_t>(y) * width + x;
    if (w <= depth[i]) return;
    // u * w and v * w are linear on the screen, u and v are not, so the products are interpolated
    // and divided by w afterwards. Midway between u = 0, w = 1 and u = 1, w = 0.5 this gives 0.25
    // / 0.75 = 1/3. The depth test above has already ruled out w = 0.
    float s = l0 * t[2] * uv[0] + l1 * t[5] * uv[2] + l2 * t[8] * uv[4];
    float r = l0 * t[2] * uv[1] + l1 * t[5] * uv[3] + l2 * t[8] * uv[5];
    // Rounding down before the mask makes negative coordinates wrap properly: -0.25 on a width of
    // 8 is -2, which becomes column 6.
    int tu = static_cast<int>(std::floor(s / w * W)) & ((1 << n) - 1);
    int tv = static_cast<int>(std::floor(r / w * H)) & ((1 << m) - 1);
    depth[i] = w;
    colour[i] = texels[(tv << n) + tu];
  });
}

void FillPerPixel(Fill kind, const FillInputs& in, const float* t, const float* uv, uint16_t* pixels,
                  int width, int height, int pitchPixels) {
  const float W = static_cast<float>(1 << in.n), H = static_cast<float>(1 << in.m);
  const int low = in.is565 ? 3 : 7;
  const bool opaque = kind == Fill::Flat || kind == Fill::Textured || kind == Fill::Shaded;
  Scan(t, width, height, [&](int x, int y, float l0, float l1, float l2) {
    const size_t at = static_cast<size_t>(y) * pitchPixels + x;
    uint16_t& d = pixels[at];
    if (in.depth) {
      const float z = l0 * t[2] + l1 * t[5] + l2 * t[8];
      if (z <= in.depth[at]) return;
      // Only opaque kinds store their depth. Masked and translucent ones are tested but hide
      // nothing drawn later. The depth array shares the pitch of pixels.
      if (opaque) in.depth[at] = z;
    }
    if (kind == Fill::Flat) {
      d = in.colour;
      return;
    }
    if (kind == Fill::FlatAlpha) {
      if (static_cast<int>(in.alpha) > low)
        d = in.alpha >= 252 ? in.colour : Blend(in.is565, in.colour, d, static_cast<int>(in.alpha), true);
      return;
    }
    const float w = l0 * t[2] + l1 * t[5] + l2 * t[8];
    const float s = l0 * t[2] * uv[0] + l1 * t[5] * uv[2] + l2 * t[8] * uv[4];
    const float r = l0 * t[2] * uv[1] + l1 * t[5] * uv[3] + l2 * t[8] * uv[5];
    const int tu = static_cast<int>(std::floor(s / w * W)) & ((1 << in.n) - 1);
    const int tv = static_cast<int>(std::floor(r / w * H)) & ((1 << in.m) - 1);
    const int index = (tv << in.n) + tu;
    const uint16_t c = in.texels[index];
    int a = 255;
    switch (kind) {
      case Fill::Textured:
        d = c;
        return;
      case Fill::Shaded: {
        const float i = l0 * in.intensities[0] + l1 * in.intensities[1] + l2 * in.intensities[2];
        d = c;
        // Intensity is interpolated straight across the screen, without the division by w. A run
        // of one pixel with step 0 avoids the pairing in ShadeRun, so each pixel gets its own
        // intensity.
        ShadeRun(in.is565, *in.table, &d, 1, static_cast<int32_t>(i * 65536.0f), 0);
        return;
      }
      case Fill::TexturedAlpha:
        a = static_cast<int>(in.alpha);
        break;
      case Fill::Masked:
        a = in.mask[index];
        if (a <= 7) return;
        // Each pixel uses its own mask value and the 256-step Blend, where TextureRun shares one
        // texel between a pair and mixes with Blend32.
        d = a >= 248 ? c : Blend(in.is565, c, d, a, false);
        return;
      case Fill::MaskedAlpha:
        a = static_cast<int>(std::lrint(in.mask[index] * in.opacity));
        break;
      default:
        return;
    }
    if (a <= low) return;
    d = a >= 252 ? c : Blend(in.is565, c, d, a, kind == Fill::MaskedAlpha);
  });
}

}  // namespace ref

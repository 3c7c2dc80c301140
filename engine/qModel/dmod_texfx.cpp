// Texture scroll (water, belts: texture coordinates that move at a constant
// rate, jumped back by whole repeats before the rasteriser's fixed point runs
// out) and write textures (a small image such as a bullet hole composed into
// the texture of the polygon a projectile hit).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

constexpr int kWriteSlots = 3;

// State shared by the dModWriteTexture calls: slot chooses which entry dModWriteTextureSetMap
// fills and dModWriteTextureCompose reads, so the type has to be set before the map.
struct WriteTextures {
  int enabled = 0;
  int slot = 0;
  TextureDirEntry* slots[kWriteSlots] = {};
  float offsetU = 0.0f, offsetV = 0.0f;
};
WriteTextures s_write;

// The shift that brings coordinates with this floor and ceiling back inside
// (-limit, limit), by a whole number of repeats.
float ScrollShift(float lowest, float highest, int limit) {
  float f = std::floor(lowest), c = std::ceil(highest);
  // The shift carries the coordinates to the far end of the range. With limit 128, coordinates
  // from -130.5 to -129.2 give f = -131 and c = -129, so the shift is 257 and they land on 126.5
  // to 127.8. It is whole because floor, ceiling and limit are.
  if (f <= float(-limit)) return float(limit) - c;
  if (c >= float(limit)) return -(f + float(limit));
  return 0.0f;
}

// Moves one axis of the interleaved u, v pairs. All n vertices get the same shift, so the texture
// keeps its place on the polygon.
void ScrollAxis(float* uvs, int n, int axis, float delta, int limit) {
  float lowest = 0.0f, highest = 0.0f;
  for (int i = 0; i < n; ++i) {
    float& c = uvs[2 * i + axis];
    c += delta;
    // The first vertex seeds both bounds; otherwise the initial zeros would count as coordinates.
    if (i == 0 || c < lowest) lowest = c;
    if (i == 0 || c > highest) highest = c;
  }
  float shift = ScrollShift(lowest, highest, limit);
  if (shift != 0.0f)
    for (int i = 0; i < n; ++i) uvs[2 * i + axis] += shift;
}

// Compose reads and writes pixels as uint16_t, so an image with a palette is refused.
bool Plain16(const ImageRecord* image) {
  return image && image->pixels && image->paletteCount == 0 && image->width > 0 && image->height > 0;
}

float IntoUnitRange(float offset) {
  while (offset > 1.01f) offset -= 1.0f;
  while (offset < -0.01f) offset += 1.0f;
  return offset;
}

// Each colour field of the destination moved toward the source by m/256.
uint16_t Blend(uint16_t dst, uint16_t src, int m, const uint32_t masks[3]) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    int32_t d = int32_t(dst & masks[k]), s = int32_t(src & masks[k]);
    // Signed arithmetic lets a field move down as well as up, and the mask drops fraction bits
    // that fall below the field. In a field with mask 0x1F, 10 toward 20 at m = 128 gives 10 + 10
    // * 128 / 256 = 15.
    out |= uint32_t(d + (s - d) * m / 256) & masks[k];
  }
  return uint16_t(out);
}

}  // namespace

int dModModelSetScroll(Model3D* model, int always, float rateU, float rateV) {
  if (!model) {
    Q_TRACE("ERROR setting model texture scroll data; Null ptr.");
    return 1;
  }
  if (always)
    model->flags |= M3D_SCROLL;
  else
    model->flags &= ~M3D_SCROLL;
  // The rates are kept whatever the flag says, and dModScrollTextures goes by the rates alone.
  model->scrollU = rateU;
  model->scrollV = rateV;
  return 0;
}

int dModScrollTextures(Model3D* model) {
  if (!model) return -1;
  uint32_t frame = g_videoDriver.frameCounter;
  // A model handled twice in one frame must not scroll twice.
  if (model->scrollFrame == frame) return 0;
  model->scrollFrame = frame;
  float ru = model->scrollU, rv = model->scrollV;
  if (ru == 0.0f && rv == 0.0f) return 0;
  float dt = qUtlGameDelta();
  // The limit is divided by the texture size below: in software a width shift of 6 leaves 2048 >>
  // 6 = 32 repeats.
  int limit = qVidHardware() ? 128 : 2048;
  for (int k = 0; k < model->polygonCount; ++k) {
    Model3DPolygon& poly = model->polygons[k];
    const Material* m = poly.material;
    if (!poly.uvs || !m || !(m->flags & MATL_TEXTURED)) continue;
    const ImageRecord* image = m->texture ? m->texture->image : nullptr;
    int widthShift = image ? image->widthExp : 0, heightShift = image ? image->heightExp : 0;
    int n = int(poly.info & M3D_POLY_COUNT_MASK);
    if (ru != 0.0f) ScrollAxis(poly.uvs, n, 0, ru * dt, limit >> widthShift);
    if (rv != 0.0f) ScrollAxis(poly.uvs, n, 1, rv * dt, limit >> heightShift);
  }
  return 0;
}

void dModWriteTexturesReset() { s_write = WriteTextures{}; }

void dModWriteTextureSetType(int slot) {
  // Callers pass 0, 1 or 2; anything else would select no slot at all.
  if (slot >= 0 && slot < kWriteSlots) s_write.slot = slot;
}

// A null entry also enables writing, but compose then stops for want of a source.
void dModWriteTextureSetMap(TextureDirEntry* entry) {
  s_write.slots[s_write.slot] = entry;
  s_write.enabled = 1;
}

int dModWriteTextureEnabled() { return s_write.enabled; }

void dModWriteTextureSetOffset(float u, float v) {
  s_write.offsetU = u;
  s_write.offsetV = v;
}

int dModIsWriteTexture(const TextureDirEntry* entry) {
  // Empty slots are null, so a null entry would otherwise match one.
  if (!entry) return 0;
  for (const TextureDirEntry* slot : s_write.slots)
    if (slot == entry) return 1;
  return 0;
}

void dModWriteTextureCompose(const dClsDIHit* hit) {
  if (!s_write.enabled || !hit) return;
  const Material* m = hit->material;
  if (!m || (m->flags & (MATL_TEXTURED | MATL_WRITABLE)) != (MATL_TEXTURED | MATL_WRITABLE) ||
      (m->flags & MATL_CYCLED))
    return;
  float u = IntoUnitRange(s_write.offsetU), v = IntoUnitRange(s_write.offsetV);
  const TextureDirEntry* sourceEntry = s_write.slots[s_write.slot];
  TextureDirEntry* targetEntry = m->texture;
  if (!sourceEntry || !targetEntry) return;
  const ImageRecord* src = sourceEntry->image;
  ImageRecord* dst = targetEntry->image;
  if (!Plain16(src) || !Plain16(dst)) return;

  int cx = int(u * float(dst->width)), cy = int(v * float(dst->height));
  int left = cx - src->width / 2, top = cy - src->height / 2;
  // Clips the source to the target. With left = -5 the copy starts at source column 5; with left =
  // 56, a target 64 wide and a source 16 wide, it ends before column 8.
  int x0 = left < 0 ? -left : 0, y0 = top < 0 ? -top : 0;
  int x1 = std::min<int>(src->width, dst->width - left), y1 = std::min<int>(src->height, dst->height - top);
  if (x0 >= x1 || y0 >= y1) return;

  uint16_t* pixels = static_cast<uint16_t*>(dst->pixels);
  int rowLength = dst->width;
  HwTexture* hw = targetEntry->hwTexture;
  // With a hardware texture the image goes into the locked surface, and dst->pixels stays as it
  // was.
  if (hw) {
    if (!g_videoDriver.lockTexture) return;
    void* locked = nullptr;
    int pitch = 0;
    if (!g_videoDriver.lockTexture(hw, &locked, &pitch) || !locked) return;
    pixels = static_cast<uint16_t*>(locked);
    // The pitch is in bytes and may exceed the width; a pixel takes two.
    rowLength = pitch / 2;
  }
  int greenBits = 0, redBits = 0, blueBits = 0;
  qVidScreenBits(&redBits, &greenBits, &blueBits);
  // A weight up to this floor moves a field by less than one step: 63 * 3 / 256 and 31 * 7 / 256
  // are both below 1.
  int maskFloor = greenBits == 6 ? 3 : 7;
  uint32_t masks[3];
  qVidScreenMasks(&masks[0], &masks[1], &masks[2]);
  const uint16_t* srcPixels = static_cast<const uint16_t*>(src->pixels);
  for (int y = y0; y < y1; ++y) {
    uint16_t* row = pixels + (top + y) * rowLength + left;
    for (int x = x0; x < x1; ++x) {
      uint16_t s = srcPixels[y * src->width + x];
      if (!src->mask) {
        // Without a mask, pixel value 0 is transparent.
        if (s) row[x] = s;
        continue;
      }
      int mask = src->mask[y * src->width + x];
      if (mask == 0 || mask <= maskFloor) continue;
      // Blend divides by 256, so even 255 would stop short of the source; from 252 up the pixel is
      // copied.
      row[x] = mask >= 252 ? s : Blend(row[x], s, mask, masks);
    }
  }
  if (hw) {
    g_videoDriver.unlockTexture(hw);
    if (g_videoDriver.reloadTexture) g_videoDriver.reloadTexture(hw, nullptr);
  }
}

// The Direct3D device on the render buffer: its creation with the z-buffer and
// fixed render states, scenes with the pending wire-frame and dither requests,
// the flip present, fog, and hardware textures made from images. The device
// draws into its own render target; the render buffer's memory is brought up
// to date from it whenever the CPU reads or shows it, and the target from the
// memory whenever the CPU has written it, so that locks, the 2-D page and the
// HUD see one picture. Every failing call is reported with this file's name.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qvid_local.h"

namespace {

const char kFile[] = "qvid_ddd3d";
// The sum is unsigned and has its top bit set, so the cast gives a negative result code, which is
// how failures look in this family of codes.
const int32_t kNoDevice = static_cast<int32_t>(0x88760000U + 705);      // D3DERR_INVALID_DEVICE
const int kMaxRetries = 64;

// The macro has to stay a macro: __LINE__ then expands where the failing call stands. Its value is
// tested directly in conditions, with non-zero meaning failure.
#define FAIL(code) qVidError((code), kFile, __LINE__)

// Packs three floats on a 0 to 255 scale into 0xRRGGBB, rounding to nearest and clamping. For
// example {127.6, 300, -2} becomes 128, 255 and 0, so 0x80FF00.
uint32_t PackFog(const float* c) {
  auto channel = [](float v) {
    float r = v + 0.5f;
    return r <= 0.0f ? 0u : (r >= 255.0f ? 255u : static_cast<uint32_t>(r));
  };
  return channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

// A power of two has a single bit set, so v & (v - 1) clears it to 0: 64 & 63 is 0, while 48 & 47
// is 32. The v > 0 test keeps 0 out.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// ---------------------------------------------------------------------------
// The render buffer's memory and the device's target.

// Runs a copy between the device's target and the render surface's memory,
// locking the surface for it unless its record holds it locked.
template <typename Copy>
bool WithRenderMemory(Copy copy) {
  VideoBuffer& b = g_vid.render;
  if (!b.surface) return false;
  // OpLock and OpUnlock get here while the buffer may already be locked. Its recorded pointer and
  // pitch are then used, and the lock is left for its holder to release.
  const bool ownLock = !b.locked;
  PlatLockInfo info;
  if (ownLock) {
    if (FAIL(platSurfaceLock(b.surface, &info))) return false;
  } else {
    info.pixels = b.pixels;
    info.pitch = b.pitch;
  }
  // The copy's result is kept apart from the unlock, so a lock taken here is released even when
  // the copy failed, and a failed unlock is reported without turning a finished copy into a
  // failure.
  const bool done = !FAIL(copy(info.pixels, info.pitch));
  if (ownLock) FAIL(platSurfaceUnlock(b.surface));
  return done;
}

bool ReadIntoRender() {
  return WithRenderMemory([](void* p, int pitch) { return plat3DReadTarget(g_vid.device, p, pitch, g_vid.greenMask); });
}

void WriteFromRender() {
  WithRenderMemory([](void* p, int pitch) { return plat3DWriteTarget(g_vid.device, p, pitch, g_vid.greenMask); });
}

// ---------------------------------------------------------------------------
// Device ops.

int OpLock(VideoBuffer* b) {
  int r = qVidDDLock(b);
  // The sync comes after a successful lock, so that with the record marked as locked it copies
  // through the recorded pointer instead of locking again. The caller then sees what the device
  // has drawn.
  if (r == 0 && b == &g_vid.render) qVidD3DSyncRenderMemory();
  return r;
}

// The CPU may have drawn into the render buffer while it was locked.
int OpUnlock(VideoBuffer* b) {
  const bool wasLocked = b->locked;
  // This must come before the unlock, while the recorded pixel pointer still holds. The wasLocked
  // test matters: without a lock the memory may be older than the target, and copying it would
  // wipe out what the device drew.
  if (b == &g_vid.render && wasLocked && g_vid.device) WriteFromRender();
  return qVidDDUnlock(b);
}

// Turns an optional rectangle into one clipped to the render buffer, null meaning all of it. On a
// 640 x 480 buffer {-10, 20, 700, 500} becomes {0, 20, 640, 480}. A rectangle wholly outside comes
// back empty or inverted, so callers test for that before clearing.
PlatRect DeviceRect(const QVidRect* rect) {
  if (!rect) return PlatRect{0, 0, g_vid.render.width, g_vid.render.height};
  PlatRect r{rect->left, rect->top, rect->right, rect->bottom};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > g_vid.render.width) r.right = g_vid.render.width;
  if (r.bottom > g_vid.render.height) r.bottom = g_vid.render.height;
  return r;
}

// The device's render target is the render buffer: colour when clearing is
// on, depth 0 always.
int OpClear(const QVidRect* rect, VideoBuffer* b) {
  if (b != &g_vid.render || !g_vid.device) return qVidDDClear(rect, b);
  const PlatRect r = DeviceRect(rect);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  uint8_t rgb[3];
  // The clear colour is a screen pixel, and the device wants 8 bits per channel. Red and green
  // move down and blue moves up to the top of a byte. With 565 masks and shifts of 8, 3 and 3,
  // 0xFFFF gives 0xF8, 0xFC and 0xF8.
  const uint32_t p = g_vid.clearColor;
  rgb[0] = static_cast<uint8_t>(((p & g_vid.redMask) >> g_vid.redShift) & 0xFF);
  rgb[1] = static_cast<uint8_t>(((p & g_vid.greenMask) >> g_vid.greenShift) & 0xFF);
  rgb[2] = static_cast<uint8_t>(((p & g_vid.blueMask) << g_vid.blueShift) & 0xFF);
  if (PlatResult e = plat3DClear(g_vid.device, &r, g_vid.clearEnabled != 0,
                                 static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2], true, 0.0f))
    return FAIL(e);
  // The target is now ahead of the memory. Nothing is copied yet; the next sync does that.
  g_vid.deviceNewer = 1;
  return 0;
}

int OpClearDepth(const QVidRect* rect) {
  // A null rectangle does nothing here, unlike in OpClear, where it means the whole buffer. Colour
  // is left alone, so the memory does not fall behind and deviceNewer is not touched.
  if (!g_vid.device || !rect) return 0;
  const PlatRect r = DeviceRect(rect);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  return FAIL(plat3DClear(g_vid.device, &r, false, 0, true, 0.0f));
}

// The flip: the 2-D page copied over the render buffer when asked, then the
// render buffer shown.
int OpPresentFlip(const QVidRect* src, const QVidRect* dst, int wait, int copy) {
  if (!g_vid.primary.surface) return QVID_NO_SURFACES;
  // Each try repeats the page copy as well as the flip, and both leave their result in r, so one
  // set of checks below serves either.
  for (int tries = 0; tries < kMaxRetries; ++tries) {
    PlatResult r = PLAT_DD_OK;
    if (copy && g_vid.back.surface && g_vid.render.surface) {
      // The page may cover only part of the render buffer, so the memory must first hold the
      // device's picture around it. This also clears deviceNewer, so that the sync before the flip
      // does not read the old target back over the page just copied.
      qVidD3DSyncRenderMemory();
      // The casts rely on QVidRect and PlatRect having the same layout: left, top, right, bottom.
      r = platSurfaceBlt(g_vid.render.surface, reinterpret_cast<const PlatRect*>(dst), g_vid.back.surface,
                         reinterpret_cast<const PlatRect*>(src), wait ? PLAT_BLT_WAIT : 0u);
      if (r == PLAT_DD_OK && g_vid.device) WriteFromRender();
    }
    if (r == PLAT_DD_OK) {
      qVidD3DSyncRenderMemory();
      r = platSurfaceFlip(g_vid.primary.surface);
    }
    if (r == PLAT_DD_OK) return 0;
    if (r == PLAT_DDERR_WASSTILLDRAWING) continue;
    // A lost primary surface is worth another try only if it could be restored; otherwise the loss
    // is reported below as a failure.
    if (r == PLAT_DDERR_SURFACELOST && platSurfaceRestore(g_vid.primary.surface) == PLAT_DD_OK) continue;
    FAIL(r);
    return QVID_DEVICE_FAILURE;
  }
  // Reached only when all 64 tries ended with a busy surface or a restored one.
  return QVID_DEVICE_FAILURE;
}

void OpApplyFogColor() {
  if (g_vid.device) qVidD3DState(PLAT_RS_FOGCOLOR, PackFog(g_vid.appliedFogColor));
}

// ---------------------------------------------------------------------------
// Fog.

void SlotFogEnable(int on) {
  if (!g_vid.device) return;
  // Goes through the cache so that repeated calls cost nothing. The linear mode below is sent in
  // the same way, only when the cache does not hold it yet.
  qVidD3DCachedState(&g_vid.cache.fogEnable, PLAT_RS_FOGENABLE, on);
  if (g_vid.cache.fogMode != static_cast<int>(PLAT_FOG_LINEAR)) {
    g_vid.cache.fogMode = PLAT_FOG_LINEAR;
    FAIL(plat3DSetLightState(g_vid.device, PLAT_LS_FOGMODE, static_cast<float>(PLAT_FOG_LINEAR)));
  }
}

void SlotFogStart(float start) {
  if (!g_vid.device || start == g_vid.cache.fogStart) return;
  g_vid.cache.fogStart = start;
  FAIL(plat3DSetLightState(g_vid.device, PLAT_LS_FOGSTART, start));
}

void SlotFogEnd(float end) {
  if (!g_vid.device || end == g_vid.cache.fogEnd) return;
  g_vid.cache.fogEnd = end;
  FAIL(plat3DSetLightState(g_vid.device, PLAT_LS_FOGEND, end));
}

// Linear fog is fully described by its start and end, so the third argument is ignored. The colour
// comes from fogColor, where OpApplyFogColor uses appliedFogColor.
void SlotFogAll(float start, float end, float) {
  if (!g_vid.device) return;
  qVidD3DState(PLAT_RS_FOGENABLE, 1);
  qVidD3DState(PLAT_RS_FOGCOLOR, PackFog(g_vid.fogColor));
  FAIL(plat3DSetLightState(g_vid.device, PLAT_LS_FOGMODE, static_cast<float>(PLAT_FOG_LINEAR)));
  FAIL(plat3DSetLightState(g_vid.device, PLAT_LS_FOGSTART, start));
  FAIL(plat3DSetLightState(g_vid.device, PLAT_LS_FOGEND, end));
}

// ---------------------------------------------------------------------------
// Textures.

Plat3DTextureFormat FormatFor(const ImageRecord* image, int alpha) {
  // Opaque textures take the screen's own layout, told by the green mask, so CopyPixels can copy
  // rows unchanged. With alpha, a mask needs the 4-bit alpha of 4444, and an image without one
  // needs only the single bit of 1555.
  if (!alpha) return g_vid.greenMask == 0x03E0 ? PLAT_TEX_555 : PLAT_TEX_565;
  return image->mask ? PLAT_TEX_4444 : PLAT_TEX_1555;
}

// A screen pixel's top 4 bits of red, green and blue with the mask byte's top
// 4 bits as alpha.
uint16_t To4444(uint16_t p, uint8_t m) {
  // The shifts drop each channel's low bits: in 565 red's top four start at bit 12 and green's at
  // bit 7, and in 555 both sit one lower. A 565 pixel 0xFFE0 with mask 0x80 becomes 0x8FF0.
  const bool five = g_vid.greenBits == 5;
  const uint32_t r = five ? (p >> 11) & 0xF : (p >> 12) & 0xF;
  const uint32_t g = five ? (p >> 6) & 0xF : (p >> 7) & 0xF;
  const uint32_t b = (p >> 1) & 0xF;
  return static_cast<uint16_t>((m >> 4) << 12 | r << 8 | g << 4 | b);
}

// The top five bits of each channel, and the alpha bit for every pixel but 0.
uint16_t To1555(uint16_t p) {
  // Pixel value 0 is the transparent colour, so pure black in the image turns into a hole.
  if (p == 0) return 0;
  if (g_vid.greenBits == 5) return static_cast<uint16_t>(p | 0x8000);
  // Shifting a 565 pixel right by one puts red and green's top five bits in their 1555 places, and
  // the mask drops green's lowest bit; blue stays put. 0xF800 becomes 0xFC00, and 0x0020 becomes
  // 0x8000, an opaque black.
  return static_cast<uint16_t>(0x8000 | ((p >> 1) & 0x7FE0) | (p & 0x1F));
}

bool CopyPixels(Plat3DTexture* surface, const ImageRecord* image, int alpha) {
  PlatLockInfo info;
  if (FAIL(plat3DTextureLock(surface, &info))) return false;
  const auto* from = static_cast<const uint16_t*>(image->pixels);
  // The image's stride counts pixels, while the locked surface's pitch below counts bytes. A
  // stride of 0 or less means the rows are packed at the image's width.
  const int stride = image->rowStride > 0 ? image->rowStride : image->width;
  // Copies only the area both share, so neither the image nor the surface is overrun when their
  // sizes differ.
  const int w = info.width < image->width ? info.width : image->width;
  const int h = info.height < image->height ? info.height : image->height;
  for (int y = 0; y < h; ++y) {
    auto* to = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(info.pixels) + static_cast<size_t>(y) * info.pitch);
    const uint16_t* row = from + static_cast<size_t>(y) * stride;
    if (!alpha) {
      std::memcpy(to, row, static_cast<size_t>(w) * 2);
    } else if (image->mask) {
      // The mask has one byte per pixel and rows of exactly the image's width, whatever the pixel
      // stride is.
      const uint8_t* mask = image->mask + static_cast<size_t>(y) * image->width;
      for (int x = 0; x < w; ++x) to[x] = To4444(row[x], mask[x]);
    } else {
      for (int x = 0; x < w; ++x) to[x] = To1555(row[x]);
    }
  }
  return !FAIL(plat3DTextureUnlock(surface));
}

HwTexture* Refuse(const char* format, const char* name, int w, int h) {
  Q_TRACE(format, name ? name : "", w, h);
  return g_vid.defaultTexture;
}

// Builds a texture as a system-memory copy plus a device copy loaded from it. Every refusal or
// failure returns the shared default texture, so a caller cannot tell failure by a null test; the
// result is null only while no default texture exists.
HwTexture* SlotCreateTexture(const char* name, ImageRecord* image, int alpha, int clampU, int clampV) {
  if (!g_vid.device || !image) return g_vid.defaultTexture;
  const PlatDisplay3DDriverDesc* caps = g_vid.currentDriver ? &g_vid.currentDriver->desc : nullptr;
  // A driver that reports no limit, or no current driver at all, is taken to allow 256.
  const int maxW = caps && caps->maxTextureWidth ? caps->maxTextureWidth : 256;
  const int maxH = caps && caps->maxTextureHeight ? caps->maxTextureHeight : 256;
  const uint32_t texCaps = caps ? caps->textureCaps : 0;
  int w = image->width, h = image->height;
  if (w > maxW || h > maxH) return Refuse("Texture [%s] dimensions [%d x %d] are too large.  Using default texture.", name, w, h);
  if ((texCaps & PLAT_3D_TEXCAPS_POW2) && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h)))
    return Refuse("Texture [%s] dimensions [%d x %d] are not power of 2.Using default texture.", name, w, h);
  // Sides may differ by at most 8 to 1: 256 x 32 passes and 256 x 16 is refused.
  if (w > 8 * h || h > 8 * w)
    return Refuse("Texture [%s] dimensions [%d x %d] have bad aspect ratio.Using default texture.", name, w, h);
  if ((texCaps & PLAT_3D_TEXCAPS_SQUAREONLY) && w != h) {
    int n = 1;
    // The square's side is the largest power of two not above the root of the area, keeping the
    // pixel count close: 256 x 64 gives 128, and 64 x 32, with root 45, gives 32. The resampling
    // changes the caller's image itself.
    const int root = static_cast<int>(std::sqrt(static_cast<double>(w) * h));
    while (n * 2 <= root) n *= 2;
    if (qImgResample(image, n) != 0) return g_vid.defaultTexture;
    w = h = n;
  }
  if (image->paletteCount != 0 || !(image->flags & Q_IMG_16BIT) || !image->pixels) {
    Q_TRACE("Texture [%s] Palettes not supported  Using default texture.", name ? name : "");
    return g_vid.defaultTexture;
  }
  const Plat3DTextureFormat format = FormatFor(image, alpha);
  Plat3DTexture* system = nullptr;
  Plat3DTexture* video = nullptr;
  // The chain stops at its first failure, so either pointer may still be null when both are
  // released.
  if (FAIL(plat3DTextureCreate(g_vid.device, w, h, format, PLAT_TEXMEM_SYSTEM, &system)) ||
      !CopyPixels(system, image, alpha) ||
      FAIL(plat3DTextureCreate(g_vid.device, w, h, format, PLAT_TEXMEM_DEVICE, &video)) ||
      FAIL(plat3DTextureLoad(video, system))) {
    plat3DTextureRelease(video);
    plat3DTextureRelease(system);
    return g_vid.defaultTexture;
  }
  auto* t = static_cast<HwTexture*>(std::calloc(1, sizeof(HwTexture)));
  if (!t) {
    plat3DTextureRelease(video);
    plat3DTextureRelease(system);
    return g_vid.defaultTexture;
  }
  t->systemSurface = system;
  t->videoSurface = video;
  // The blend follows the same three cases as FormatFor, so the format and the way its alpha is
  // used agree.
  t->blend = !alpha ? QVID_TBLEND_DECAL : (image->mask ? QVID_TBLEND_MODULATEALPHA : QVID_TBLEND_DECALMASK);
  t->addressU = clampU ? QVID_TADDRESS_CLAMP : QVID_TADDRESS_WRAP;
  t->addressV = clampV ? QVID_TADDRESS_CLAMP : QVID_TADDRESS_WRAP;
  return t;
}

// Locks the system copy and returns 1 for success, the reverse of the device ops, where 0 is
// success. Changes reach the drawn texture only when SlotReloadTexture loads them into the device
// copy.
int SlotLockTexture(HwTexture* t, void** pixels, int* pitch) {
  if (!t || !t->systemSurface) return 0;
  PlatLockInfo info;
  if (FAIL(plat3DTextureLock(t->systemSurface, &info))) return 0;
  if (pixels) *pixels = info.pixels;
  if (pitch) *pitch = info.pitch;
  return 1;
}

int SlotUnlockTexture(HwTexture* t) {
  if (!t || !t->systemSurface) return 0;
  return FAIL(plat3DTextureUnlock(t->systemSurface)) ? 0 : 1;
}

// Gives up the system copy while the device copy stays usable for drawing. The cleared pointer
// makes later lock, unlock and reload calls do nothing.
void SlotReleaseTextureSurface(HwTexture* t) {
  if (!t) return;
  plat3DTextureRelease(t->systemSurface);
  t->systemSurface = nullptr;
}

void SlotReloadTexture(HwTexture* t, ImageRecord* image) {
  if (!t || !t->systemSurface) return;
  // With no usable 16-bit image the copy is skipped, and the system copy is loaded as it stands,
  // which is how edits made under a lock get to the device.
  if (image && image->pixels && (image->flags & Q_IMG_16BIT) &&
      !CopyPixels(t->systemSurface, image, (image->flags & Q_IMG_TRANSPARENT) != 0))
    return;
  if (t->videoSurface) FAIL(plat3DTextureLoad(t->videoSurface, t->systemSurface));
}

void SlotFreeTexture(HwTexture* t) {
  // The default texture is handed out for every failed creation, so many holders may free it; only
  // qVidD3DFreeDefaultTexture gets past this test.
  if (!t || t == g_vid.defaultTexture) return;
  plat3DTextureRelease(t->systemSurface);
  plat3DTextureRelease(t->videoSurface);
  std::free(t);
}

}  // namespace

// ---------------------------------------------------------------------------

void qVidD3DState(Plat3DRenderState state, uint32_t value) {
  if (g_vid.device) FAIL(plat3DSetRenderState(g_vid.device, state, value));
}

// Sends a state only when it differs from the remembered value. This holds only while the cache
// matches the device, which is why creating a device resets it.
void qVidD3DCachedState(int* cached, Plat3DRenderState state, int value) {
  if (*cached == value) return;
  *cached = value;
  qVidD3DState(state, static_cast<uint32_t>(value));
}

void qVidD3DCounts(uint64_t* polygons, uint64_t* drawCalls, uint64_t* textureBinds) {
  const Plat3DCounts c = plat3DDeviceCounts(g_vid.device);
  *polygons = c.polygons;
  *drawCalls = c.drawCalls;
  *textureBinds = c.textureBinds;
}

void qVidD3DSyncRenderMemory() {
  // The flag is cleared only after a successful copy, so a failed read is tried again at the next
  // sync.
  if (g_vid.device && g_vid.deviceNewer && ReadIntoRender()) g_vid.deviceNewer = 0;
}

void qVidD3DSyncRenderTarget() {
  // This overwrites the target from the memory, so anything the device drew must have been synced
  // into the memory beforehand.
  if (g_vid.device) WriteFromRender();
}

int qVidD3DCreateDevice() {
  qVidSetClearEnabled(1);
  if (!g_vid.currentDriver || !g_vid.render.surface) return FAIL(kNoDevice);
  // The target has the render buffer's size, since the copies between the two carry no scaling.
  if (PlatResult r = plat3DCreateDevice(g_vid.render.width, g_vid.render.height, &g_vid.device)) return FAIL(r);
  g_vid.cache = {};
  // A new device writes depth: the cache says so, or the first list that
  // turns depth writing off would not send it.
  g_vid.cache.zWrite = 1;
  g_vid.deviceNewer = 1;
  qVidD3DState(PLAT_RS_CULLMODE, PLAT_CULL_NONE);
  qVidD3DState(PLAT_RS_ZENABLE, 1);
  // Greater depth is nearer here, which is why the clears set depth to 0, the farthest value.
  qVidD3DState(PLAT_RS_ZFUNC, PLAT_CMP_GREATEREQUAL);
  qVidD3DState(PLAT_RS_SPECULARENABLE, 0);
  qVidD3DState(PLAT_RS_SHADEMODE, PLAT_SHADE_FLAT);
  qVidD3DState(PLAT_RS_TEXTUREPERSPECTIVE, 1);
  qVidD3DState(PLAT_RS_TEXTUREMAG, PLAT_FILTER_LINEAR);
  qVidD3DState(PLAT_RS_TEXTUREMIN, PLAT_FILTER_LINEAR);
  qVidD3DState(PLAT_RS_SRCBLEND, PLAT_BLEND_SRCALPHA);
  qVidD3DState(PLAT_RS_DESTBLEND, PLAT_BLEND_INVSRCALPHA);
  // -1 means nothing is pending, so a wire-frame request made before this device existed is
  // dropped.
  g_vid.wireFrameRequest = -1;
  SlotFogEnable(1);
  qVidSetTintDepth(0.99f);
  return 0;
}

void qVidD3DFreeDefaultTexture() {
  HwTexture* t = g_vid.defaultTexture;
  // The global is cleared first, because SlotFreeTexture refuses whatever it still points to.
  g_vid.defaultTexture = nullptr;
  SlotFreeTexture(t);
}

// The textures stay: they belong to the texture directory and outlive a mode change.
void qVidD3DReleaseDevice() {
  plat3DReleaseDevice(g_vid.device);
  g_vid.device = nullptr;
  g_vid.deviceNewer = 0;
}

int qVidD3DBeginScene() {
  if (!g_vid.device) return 0;
  if (PlatResult r = plat3DBeginScene(g_vid.device)) return FAIL(r);
  g_vid.deviceNewer = 1;
  // A request is sent once, at the start of a scene, then set back to -1. Wire-frame values other
  // than 0 and 1 are left alone, whereas dithering passes on any value but -1.
  if (g_vid.wireFrameRequest == 0 || g_vid.wireFrameRequest == 1) {
    qVidD3DState(PLAT_RS_FILLMODE, g_vid.wireFrameRequest ? PLAT_FILL_WIREFRAME : PLAT_FILL_SOLID);
    g_vid.wireFrameRequest = -1;
  }
  if (g_vid.ditherRequest != -1) {
    qVidD3DState(PLAT_RS_DITHERENABLE, static_cast<uint32_t>(g_vid.ditherRequest));
    g_vid.ditherRequest = -1;
  }
  return 0;
}

int qVidD3DEndScene() {
  if (!g_vid.device) return 0;
  return FAIL(plat3DEndScene(g_vid.device));
}

// 8 x 8 pixels of red, green, blue and grey, each row one step further along.
void qVidD3DCreateDefaultTexture() {
  static const uint16_t kSteps[4] = {0xF800, 0x03E0, 0x001F, 0x38E3};
  static uint16_t pixels[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = kSteps[(x + y) % 4];
  ImageRecord image{};
  qImgSetSize(&image, 8, 8);
  image.flags = Q_IMG_16BIT;
  image.pixels = pixels;
  // The old texture goes first. With the global null, a failed creation returns null rather than a
  // pointer to a freed texture.
  qVidD3DFreeDefaultTexture();
  // Creation goes through the driver table, so qVidD3DInstall must have filled it for this to give
  // a texture.
  HwTexture* t = g_videoDriver.createTexture ? g_videoDriver.createTexture(nullptr, &image, 0, 0, 0) : nullptr;
  g_vid.defaultTexture = t;
}

HwTexture* qVidDefaultTexture() { return g_vid.defaultTexture; }

void qVidD3DInstall(int hardwareMode) {
  // Only mode 1 presents by flipping; in other modes the present op already installed stays. The
  // remaining ops are replaced in every mode.
  if (hardwareMode == 1) g_vidOps.present = OpPresentFlip;
  g_vidOps.lockBuffer = OpLock;
  g_vidOps.unlockBuffer = OpUnlock;
  g_vidOps.clearBuffer = OpClear;
  g_vidOps.clearDepthRect = OpClearDepth;
  g_vidOps.applyFogColor = OpApplyFogColor;
  VideoDriverTable& t = g_videoDriver;
  t.createTexture = SlotCreateTexture;
  t.lockTexture = SlotLockTexture;
  t.unlockTexture = SlotUnlockTexture;
  t.releaseTextureSurface = SlotReleaseTextureSurface;
  t.reloadTexture = SlotReloadTexture;
  t.freeTexture = SlotFreeTexture;
  t.fogEnable = SlotFogEnable;
  t.fogStart = SlotFogStart;
  t.fogEnd = SlotFogEnd;
  t.fogAll = SlotFogAll;
  qVidD3DInstallPolygons();
}

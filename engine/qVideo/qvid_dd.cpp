// The display driver: enumeration of the display devices and their 3-D drivers,
// the display object, the mode with its surfaces, locks with recovery from
// lost surfaces, clearing, the software present, image surfaces and the GDI
// text picture. Every failing display call is reported with this file's name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "plat_display.h"
#include "qCfg.h"
#include "qError.h"
#include "qImage.h"
#include "qvid_local.h"

namespace {

// Fills g_vid with the usable display devices, then runs the chosen one through functions placed
// in the g_vidOps and g_videoDriver tables. Opening creates the display object; setting the mode
// releases old surfaces, makes new ones and locks each once to learn its address and pitch;
// drawing, blitting and presenting follow, and closing undoes it in reverse. The primary, back and
// render buffers in g_vid are shared by all of this, and in software mode the last two may change
// places at each present. Calls that touch a surface mostly go through WithRestore, since the
// system can take surface memory away at any time.
const char kFile[] = "qvid_dd";
const int kMaxRetries = 64;  // restores in a row before a lost surface counts as a failure
// Taken off the free amount by SlotQueryVideoMemory when a device reports equal video and texture
// totals.
const uint32_t kReservedVideoMem = 2048000;

// A macro, so that __LINE__ is the caller's line. Many callers wrap a call without testing it
// first and return the result, so success codes pass through qVidError too and a zero coming back
// counts as success.
#define FAIL(code) qVidError((code), kFile, __LINE__)

// Both arguments are passed whatever the format holds; printf ignores the ones it does not use. A
// format may therefore take at most two strings.
void Print(const char* format, const char* a = nullptr, const char* b = nullptr) {
  std::printf(format, a, b);
  std::fflush(stdout);
}

// Cuts text that is too long, terminates it either way, and turns null into an empty string.
void CopyText(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%s", from ? from : "");
}

// Runs a display call, restoring the surface(s) and trying again while they are lost.
template <typename Op>
PlatResult WithRestore(Op op, PlatSurface* a, PlatSurface* b = nullptr) {
  // The operation may run up to 65 times, once here and once after each round of restoring, so it
  // must be harmless to repeat. Restoring brings back the memory but not the picture that was in
  // it.
  PlatResult r = op();
  for (int tries = 0; r == PLAT_DDERR_SURFACELOST && tries < kMaxRetries; ++tries) {
    for (PlatSurface* s : {a, b}) {
      // A surface that is absent or not lost is passed over. When a restore fails, the caller gets
      // the surface-lost code of the operation, not the restore's own error.
      if (s && platSurfaceIsLost(s) && platSurfaceRestore(s) != PLAT_DD_OK) return r;
    }
    r = op();
  }
  return r;
}

const PlatRect* AsPlat(const QVidRect* r) { return reinterpret_cast<const PlatRect*>(r); }
// This checks the size alone; the cast also needs the fields in the same order. A null rect stays
// null through the cast.
static_assert(sizeof(QVidRect) == sizeof(PlatRect));

// ---------------------------------------------------------------------------
// Enumeration.

bool OnDriver(void* user, const PlatDisplay3DDriverDesc& drv) {
  auto* d = static_cast<VideoDevice*>(user);
  Print("DRIVER:%s - %s\n", drv.name.c_str(), drv.description.c_str());
  // A driver must pass each test in turn to be stored. A colour model of 0 is let through, and
  // false is returned for a full table alone, so a skipped driver does not end the listing.
  if (drv.hardwareFlags == 0) {
    Print("-----SKIPPED - Does not interface with hardware\n");
  } else if (drv.colorModel != 0 && drv.colorModel != PLAT_3D_COLOR_RGB) {
    Print("-----SKIPPED - Does not support RGB color\n");
  } else if (!(drv.zBufferDepths & PLAT_3D_ZDEPTH_16)) {
    Print("-----SKIPPED - Does not support 16-bit Z buffer\n");
  } else if (d->driverCount >= QVID_MAX_DRIVERS) {
    Q_TRACE("Maximum number of Direct3D drivers exceeded");
    return false;
  } else {
    VideoD3DDriver& e = d->drivers[d->driverCount];
    e = VideoD3DDriver{};
    CopyText(e.name, sizeof e.name, drv.name.c_str());
    CopyText(e.description, sizeof e.description, drv.description.c_str());
    std::memcpy(e.guid, drv.guid, sizeof e.guid);
    // The pointer refers to the entry's own bytes, so a copied or moved entry would still point at
    // the old one.
    e.guidPtr = e.guid;
    e.desc = drv;
    // A driver that reports no texture limit is given 256, so later size checks never meet a zero.
    if (e.desc.maxTextureWidth == 0) e.desc.maxTextureWidth = 256;
    if (e.desc.maxTextureHeight == 0) e.desc.maxTextureHeight = 256;
    Print("+++++OK\n");
    if (drv.software) Print("-----Rasterises on the processor: chosen only when asked for\n");
    // Counted last, once the entry is complete. The device has its own count, while g_vid holds
    // the sum over the devices.
    ++d->driverCount;
    ++g_vid.driverCount;
  }
  return true;
}

// The name with "[AGP]" after it, the name shortened when both do not fit.
void AppendAgp(char* name) {
  static const char kAgp[] = "[AGP]";
  // The size of kAgp includes its terminator. Were QVID_NAME_SIZE 32, room would be 26: 26
  // characters, 5 of suffix and the closing zero fill the array exactly.
  size_t room = QVID_NAME_SIZE - sizeof kAgp;  // characters of the name that fit before the suffix
  if (std::strlen(name) > room) name[room] = '\0';
  std::strcat(name, kAgp);
}

// Enumeration borrows g_vid.display for one device at a time, so it has to be null again before
// the next device or OpOpen uses it.
void ReleaseEnumObject() {
  platDisplayRelease(g_vid.display);
  g_vid.display = nullptr;
}

bool OnDevice(void* user, const uint8_t* guid, const char* description, const char* name) {
  int& number = *static_cast<int*>(user);
  std::printf("\n%d: Device [%s] - %s\n", number++, name ? name : "", description ? description : "");
  std::fflush(stdout);
  if (g_vid.deviceCount >= QVID_MAX_DEVICES) {
    Print("\nCan't handle this many devices - IGNORING THE REST");
    return false;
  }
  // The slot is filled before it is counted. If the device proves unusable the count stays put and
  // the next device overwrites the same slot.
  VideoDevice& d = g_vid.devices[g_vid.deviceCount];
  d = VideoDevice{};
  // A device without a guid keeps a null guidPtr, which is passed on as it is when the display
  // object is created.
  if (guid) {
    std::memcpy(d.guid, guid, sizeof d.guid);
    d.guidPtr = d.guid;
  }
  CopyText(d.name, sizeof d.name, name);
  CopyText(d.description, sizeof d.description, description);
  g_vid.currentDevice = &d;

  // Failing to create the object or read its capabilities ends the enumeration, while a failing
  // driver listing further down gives up this device alone.
  if (PlatResult r = platDisplayCreate(d.guidPtr, &g_vid.display)) {
    FAIL(r);
    return false;
  }
  PlatDisplayCaps driverCaps, emulationCaps;
  if (PlatResult r = platDisplayGetCaps(g_vid.display, &driverCaps, &emulationCaps)) {
    FAIL(r);
    ReleaseEnumObject();
    return false;
  }
  if (driverCaps.nonLocalVideoMemory || emulationCaps.nonLocalVideoMemory) {
    d.agp = 1;
    AppendAgp(d.name);
  }
  // A failed memory query is not an error here: both figures become 0 and the device stays in the
  // running.
  if (platDisplayAvailableMemory(g_vid.display, PLAT_MEM_LOCAL | PLAT_MEM_VIDEO, &d.totalVideoMem, &d.freeVideoMem))
    d.totalVideoMem = d.freeVideoMem = 0;
  if (platDisplayAvailableMemory(g_vid.display, PLAT_MEM_TEXTURE, &d.totalTextureMem, &d.freeTextureMem))
    d.totalTextureMem = d.freeTextureMem = 0;

  Print("\nENUMERATE DRIVERS (%s)...\n", d.name);
  d.driverCount = 0;
  if (PlatResult r = platDisplayEnum3DDrivers(g_vid.display, OnDriver, &d)) {
    FAIL(r);
    ReleaseEnumObject();
    return true;
  }
  if (d.driverCount == 0) {
    Print("No useable drivers\n");
  } else {
    // The index is taken before the count goes up, so it is the device's position in
    // g_vid.devices, the same number the memory queries accept.
    d.index = g_vid.deviceCount;
    ++g_vid.deviceCount;
  }
  ReleaseEnumObject();
  return true;
}

// ---------------------------------------------------------------------------
// Surfaces.

void ReleaseSurface(PlatSurface*& s) {
  // Takes the pointer by reference so that the owner's own variable is cleared and a second
  // release finds null.
  platSurfaceRelease(s);
  s = nullptr;
}

// Releases render, back, primary and palette; a page unlock that fails is
// reported and ends the release there.
bool ReleaseSurfaces() {
  // The 3-D device goes first because it draws into the surfaces released below.
  qVidD3DReleaseDevice();
  for (VideoBuffer* b : {&g_vid.render, &g_vid.back}) {
    // Pages must be unlocked while the surface still exists. On failure the surfaces not yet
    // reached stay in place, and both callers stop there as well.
    if (b->pageLocked && b->surface) {
      if (PlatResult r = platSurfacePageUnlock(b->surface)) {
        FAIL(r);
        return false;
      }
      b->pageLocked = 0;
    }
    ReleaseSurface(b->surface);
    b->locked = 0;
  }
  ReleaseSurface(g_vid.primary.surface);
  g_vid.primary.locked = 0;
  platPaletteRelease(g_vid.ddPalette);
  g_vid.ddPalette = nullptr;
  return true;
}

int CreateOffscreen(int width, int height, uint32_t memory, PlatSurface** out) {
  PlatSurfaceDesc desc;
  desc.caps = PLAT_SURF_OFFSCREEN | memory;
  desc.width = width;
  desc.height = height;
  return FAIL(platSurfaceCreate(g_vid.display, desc, out));
}

// No size is given, because a primary surface takes the size of the display mode already set.
int CreatePrimary(uint32_t caps) {
  PlatSurfaceDesc desc;
  desc.caps = caps;
  return FAIL(platSurfaceCreate(g_vid.display, desc, &g_vid.primary.surface));
}

// Works only on a primary made with PLAT_SURF_FLIP, which is what brings the attached back buffer
// into being.
int AttachedBack(PlatSurface** out) {
  return FAIL(platSurfaceGetAttached(g_vid.primary.surface, PLAT_SURF_BACKBUFFER, out));
}

// Unlike qVidDDOffscreenMemory, this ignores the configuration and looks at the device alone.
uint32_t AgpOrSystem() {
  return (g_vid.currentDevice && g_vid.currentDevice->agp) ? PLAT_SURF_VIDEOMEMORY | PLAT_SURF_NONLOCALVIDMEM
                                                           : PLAT_SURF_SYSTEMMEMORY;
}

// The software primary wants system memory; a primary that cannot be locked so
// is made again with the plain caps.
int CreateSoftwarePrimary() {
  if (CreatePrimary(PLAT_SURF_PRIMARY | PLAT_SURF_SYSTEMMEMORY)) return -1;
  // The trial lock is the test: the surface is kept if it can be locked, and otherwise released
  // before the second attempt.
  PlatLockInfo info;
  if (platSurfaceLock(g_vid.primary.surface, &info) == PLAT_DD_OK) {
    platSurfaceUnlock(g_vid.primary.surface);
    return 0;
  }
  ReleaseSurface(g_vid.primary.surface);
  return CreatePrimary(PLAT_SURF_PRIMARY);
}

// The primary is shown in the window given to the cooperative level, which
// clips it to the window's client area.
int CreateSurfaces() {
  const int w = g_vid.primary.width, h = g_vid.primary.height;
  // In doubled mode the back buffer is the one attached to the primary, and the picture is
  // rendered into a separate surface of the render buffer's own size.
  if (g_vid.doubled) {
    if (CreatePrimary(PLAT_SURF_PRIMARY | PLAT_SURF_FLIP)) return -1;
    g_vid.flipChain = 1;
    if (AttachedBack(&g_vid.back.surface)) return -1;
    return CreateOffscreen(g_vid.render.width, g_vid.render.height, qVidDDOffscreenMemory(), &g_vid.render.surface);
  }
  // In hardware mode the roles are reversed: the 3-D device renders into the attached buffer,
  // ready to be flipped, and the back buffer is a surface apart.
  if (g_vid.hardware == 1) {
    if (CreatePrimary(PLAT_SURF_PRIMARY | PLAT_SURF_FLIP | PLAT_SURF_3DDEVICE)) return -1;
    g_vid.flipChain = 1;
    if (CreateOffscreen(w, h, AgpOrSystem(), &g_vid.back.surface)) return -1;
    return AttachedBack(&g_vid.render.surface);
  }
  // In software mode nothing is attached. Back and render are made alike in size and memory, which
  // is what lets PresentBlit swap them.
  if (CreateSoftwarePrimary()) return -1;
  g_vid.flipChain = 0;
  if (CreateOffscreen(w, h, qVidDDOffscreenMemory(), &g_vid.back.surface)) return -1;
  return CreateOffscreen(w, h, qVidDDOffscreenMemory(), &g_vid.render.surface);
}

int SetScreenFormatFromPrimary() {
  PlatPixelFormat f;
  if (PlatResult r = platSurfacePixelFormat(g_vid.primary.surface, &f)) return FAIL(r);
  // The green mask tells the layouts apart: 07E0 has six bits and gives 5-6-5, 03E0 has five and
  // gives 5-5-5. FF00 is treated as 5-6-5 too, with its real masks passed along.
  if (f.greenMask == 0x07E0 || f.greenMask == 0xFF00) {
    qVidSetScreenFormat(5, 6, 5, f.redMask, f.greenMask, f.blueMask);
  } else if (f.greenMask == 0x03E0) {
    qVidSetScreenFormat(5, 5, 5, f.redMask, f.greenMask, f.blueMask);
  } else {
    // An unknown layout gives up everything, including the display object, so the display must be
    // opened again before another mode can be set.
    qVidDDReleaseAll();
    Q_TRACE("Unrecognized pixel format");
    return QVID_DEVICE_FAILURE;
  }
  return 0;
}

// Buffers without a surface are skipped, so this does nothing before the first mode is set. The
// first failure ends it.
int RestoreSurfaces() {
  for (VideoBuffer* b : {&g_vid.primary, &g_vid.back, &g_vid.render})
    if (b->surface)
      if (PlatResult r = platSurfaceRestore(b->surface)) return FAIL(r);
  return 0;
}

// ---------------------------------------------------------------------------
// Device operations.

int OpOpen() {
  // Creates the display object alone; surfaces have to wait for OpSetMode. With no current device,
  // a null guid is passed on.
  qVidSetWindowStyle();
  if (PlatResult r = platDisplayCreate(g_vid.currentDevice ? g_vid.currentDevice->guidPtr : nullptr, &g_vid.display)) {
    FAIL(r);
    return 1;
  }
  return 0;
}

int OpClose() {
  // The text picture's memory is freed and its description emptied together, so the text slots
  // find null pixels and do nothing. The default texture goes before qVidDDReleaseAll, which takes
  // the 3-D device down.
  std::free(g_vid.gdiPixels);
  g_vid.gdiPixels = nullptr;
  g_vid.gdi = QVidGdiDC{};
  qVidD3DFreeDefaultTexture();
  qVidDDReleaseAll();
  return 0;
}

int OpLock(VideoBuffer* b) {
  // A primary that may not be locked reports success without giving an address, so callers need no
  // special case for it.
  if (b == &g_vid.primary && !g_vid.primaryLockable) return 0;
  // Locks do not nest: a second lock is a no-op and a single unlock ends both.
  if (b->locked) return 0;
  if (!b->surface) return QVID_DEVICE_FAILURE;
  PlatLockInfo info;
  PlatResult r = WithRestore([&] { return platSurfaceLock(b->surface, &info); }, b->surface);
  if (r != PLAT_DD_OK) {
    FAIL(r);
    return QVID_DEVICE_FAILURE;
  }
  // The size is the surface's own, overwriting what the buffer held. These fields stay filled
  // after the unlock, and qVidLockBack uses the recorded address in software mode at full size.
  b->width = info.width;
  b->height = info.height;
  b->pitch = info.pitch;
  b->pixels = info.pixels;
  b->valid = 1;
  b->locked = 1;
  return 0;
}

int OpUnlock(VideoBuffer* b) {
  if (b == &g_vid.primary && !g_vid.primaryLockable) return 0;
  if (!b->locked) return 0;
  // Cleared before the call, so a failed unlock is reported once and later calls see the buffer as
  // unlocked.
  b->locked = 0;
  PlatResult r = WithRestore([&] { return platSurfaceUnlock(b->surface); }, b->surface);
  if (r != PLAT_DD_OK) {
    FAIL(r);
    return QVID_DEVICE_FAILURE;
  }
  return 0;
}

int OpSetMode(int) {
  // OpOpen must have run and a window must exist. The steps below depend on their order:
  // cooperative level, mode, old surfaces out, new ones in, pixel format, 3-D device.
  if (!g_vid.display || !g_vid.window) return 1;
  uint32_t coop = PLAT_COOP_EXCLUSIVE | (g_vid.primaryLockable ? PLAT_COOP_FULLSCREEN : 0u);
  if (FAIL(platDisplaySetCooperativeLevel(g_vid.display, g_vid.window, coop))) return 1;
  if (FAIL(platDisplaySetMode(g_vid.display, g_vid.primary.width, g_vid.primary.height, g_vid.bitsPerPixel))) return 1;
  // Restores surfaces left from the previous mode, so that they are in a proper state when their
  // pages are unlocked and they are released.
  if (RestoreSurfaces()) return 1;
  if (!ReleaseSurfaces()) return 1;
  if (CreateSurfaces()) return 1;
  if (int r = SetScreenFormatFromPrimary()) return r;
  if (g_vid.hardware == 1 && qVidD3DCreateDevice()) return 1;
  if (RestoreSurfaces()) return 1;
  // One lock and unlock for each buffer records its address, pitch and size, and shows before any
  // drawing that it can be locked.
  for (VideoBuffer* b : {&g_vid.render, &g_vid.back, &g_vid.primary}) {
    if (OpLock(b) || OpUnlock(b)) return 1;
  }
  return 0;
}

int OpClear(const QVidRect* rect, VideoBuffer* b) {
  // With clearing turned off or no surface present, nothing is filled and success is returned. A
  // null rect fills the whole surface.
  if (!g_vid.clearEnabled || !b->surface) return 0;
  PlatResult r = WithRestore([&] { return platSurfaceFill(b->surface, AsPlat(rect), g_vid.clearColor); }, b->surface);
  return r == PLAT_DD_OK ? 0 : FAIL(r);
}

// Without a z-buffer there is no depth to fill.
int OpClearDepth(const QVidRect*) { return 0; }

PlatResult PresentBlit(const QVidRect* src, const QVidRect* dst, uint32_t flags, int presentFlag) {
  PlatSurface* primary = g_vid.primary.surface;
  // The plain route: a copy from back to primary, with the buffers staying where they are.
  if (g_vid.doubled || !g_vid.bufferSwap)
    return platSurfaceBlt(primary, AsPlat(dst), g_vid.back.surface, AsPlat(src), flags);
  // The copy below may still be reading after the call returns, so the back buffer's pages must
  // stay in memory until it is done.
  if (PlatResult r = platSurfacePageLock(g_vid.back.surface)) {
    // Already reported here, so success is returned to keep OpPresentSoftware from reporting it a
    // second time.
    FAIL(r);
    return PLAT_DD_OK;
  }
  g_vid.back.pageLocked = 1;
  PlatResult r = platSurfaceBlt(primary, AsPlat(dst), g_vid.back.surface, AsPlat(src), PLAT_BLT_ASYNC);
  if (r != PLAT_DD_OK || presentFlag != 0) return r;
  // The whole records change places, page lock included. Say A is presented and becomes render,
  // still page-locked, while drawing goes to B. The next present locks B, swaps, and finds A as
  // back again; its copy belongs to the frame before, so A is unlocked below.
  std::swap(g_vid.render, g_vid.back);
  if (g_vid.back.pageLocked) {
    if (PlatResult u = platSurfacePageUnlock(g_vid.back.surface)) {
      FAIL(u);
      return PLAT_DD_OK;
    }
    g_vid.back.pageLocked = 0;
  }
  return PLAT_DD_OK;
}

// A lost primary or back surface is restored and the present tried again.
int OpPresentSoftware(const QVidRect* src, const QVidRect* dst, int wait, int presentFlag) {
  if (!g_vid.primary.surface || !g_vid.back.surface) return QVID_NO_SURFACES;
  // These flags reach the plain copy alone; the swapping route uses its own.
  uint32_t flags = wait ? PLAT_BLT_WAIT : PLAT_BLT_WAIT | PLAT_BLT_ASYNC;
  PlatResult r = WithRestore([&] { return PresentBlit(src, dst, flags, presentFlag); }, g_vid.primary.surface,
                             g_vid.back.surface);
  if (r == PLAT_DD_OK) return 0;
  FAIL(r);
  return QVID_DEVICE_FAILURE;
}

int OpSetPalette(int first, int count, const uint8_t (*entries)[4]) {
  // Modes without a palette ignore the call and report success.
  if (g_vid.bitsPerPixel != 8 || !g_vid.primary.surface) return 0;
  uint32_t rgb[256];
  // Packed as red, green, blue from the top: 255, 128, 0 becomes FF8000. Entry 0 of the array goes
  // to palette slot first, not to slot 0.
  for (int i = 0; i < count && i < 256; ++i) rgb[i] = (entries[i][0] << 16) | (entries[i][1] << 8) | entries[i][2];
  // The palette is made on first use and attached to the primary once. ReleaseSurfaces drops it,
  // so the first call after a mode change makes a new one.
  if (!g_vid.ddPalette) {
    if (PlatResult r = platPaletteCreate(g_vid.display, nullptr, &g_vid.ddPalette)) return FAIL(r);
    if (PlatResult r = platSurfaceSetPalette(g_vid.primary.surface, g_vid.ddPalette)) return FAIL(r);
  }
  return FAIL(platPaletteSetEntries(g_vid.ddPalette, first, count, rgb));
}

// ---------------------------------------------------------------------------
// Driver table slots.

int BlitBetween(VideoBuffer& to, const QVidRect* dst, VideoBuffer& from, const QVidRect* src) {
  if (!to.surface || !from.surface) return QVID_NO_SURFACES;
  return qVidDDBlit(to.surface, dst, from.surface, src, PLAT_BLT_WAIT);
}

int SlotBlitRenderToBack(const QVidRect* src, const QVidRect* dst) {
  // Comes before the copy because the copy reads the render surface directly.
  qVidD3DSyncRenderMemory();
  return BlitBetween(g_vid.back, dst, g_vid.render, src);
}

int SlotBlitBackToRender(const QVidRect* src, const QVidRect* dst) {
  qVidD3DSyncRenderMemory();
  int r = BlitBetween(g_vid.render, dst, g_vid.back, src);
  // The render surface has changed behind the 3-D device, so the target is synced after a copy
  // that succeeded; a failed one leaves nothing to pass on.
  if (r == 0) qVidD3DSyncRenderTarget();
  return r;
}

// Gives an image its own surface with its pixels: only a 16-bit true-colour
// image with pixels, no mask plane and no surface yet. The image's own pixel
// buffer is freed; its pixels then point into the surface as locked for the
// upload, with the surface's row stride.
PlatSurface* MakeImageSurface(ImageRecord* image, uint32_t memory) {
  if (!g_vid.display || !image->pixels || image->mask || image->width <= 0 || image->height <= 0 ||
      image->videoSurface || !(image->flags & Q_IMG_16BIT) || image->paletteCount != 0)
    return nullptr;
  PlatSurfaceDesc desc;
  desc.caps = PLAT_SURF_OFFSCREEN | memory;
  desc.width = image->width;
  desc.height = image->height;
  // Asks for a source colour key, which blits with PLAT_BLT_KEYSRC need to leave out transparent
  // pixels.
  desc.sourceKey = true;
  PlatSurface* s = nullptr;
  if (FAIL(platSurfaceCreate(g_vid.display, desc, &s))) return nullptr;
  PlatLockInfo info;
  // Up to this point the image is untouched, so on failure releasing the surface is all the
  // undoing needed.
  if (FAIL(WithRestore([&] { return platSurfaceLock(s, &info); }, s))) {
    platSurfaceRelease(s);
    return nullptr;
  }
  // The stride counts pixels while the pitch counts bytes. With a width of 100, no stride and a
  // pitch of 256, row 2 is read from pixel 200 and written at byte 512.
  int stride = image->rowStride > 0 ? image->rowStride : image->width;
  for (int y = 0; y < image->height; ++y)
    std::memcpy(static_cast<uint8_t*>(info.pixels) + static_cast<size_t>(y) * info.pitch,
                static_cast<const uint16_t*>(image->pixels) + static_cast<size_t>(y) * stride,
                static_cast<size_t>(image->width) * 2);
  FAIL(WithRestore([&] { return platSurfaceUnlock(s); }, s));
  // Freed after the copy is done. The flag is then cleared, because pixels will point into the
  // surface and must not be passed to free.
  if (image->flags & Q_IMG_OWNS_PIXELS) std::free(image->pixels);
  image->flags &= static_cast<uint8_t>(~Q_IMG_OWNS_PIXELS);
  image->pixels = info.pixels;
  image->rowStride = info.pitch / 2;
  image->videoSurface = s;
  return s;
}

int SlotBlitImageSurface(ImageRecord* image, int keyed, const QVidRect* srcRect, const QVidRect* dstRect) {
  if (!image) return 0;
  // The surface is made at the first blit and kept with the image. If none can be made, nothing is
  // drawn and 0 is returned, as for a null image.
  if (!image->videoSurface && !MakeImageSurface(image, AgpOrSystem())) return 0;
  QVidRect src = srcRect ? *srcRect : QVidRect{0, 0, image->width, image->height};
  QVidRect dst = dstRect ? *dstRect : QVidRect{0, 0, src.right - src.left, src.bottom - src.top};
  // Clipping trims both rects alike: a target from -10 to 90 with source 0 to 100 becomes 0 to 90
  // and 10 to 100. A nonzero result means nothing is visible and goes straight back to the caller.
  if (int r = qVidClipBlit(&src, &dst)) return r;
  if (!g_vid.back.surface) return 0;
  // A surface cannot be blitted to while it is locked, so the caller's lock is lifted and then
  // taken again, even if the blit failed.
  int relock = g_vid.back.locked;
  if (relock) OpUnlock(&g_vid.back);
  uint32_t flags = PLAT_BLT_WAIT | PLAT_BLT_ASYNC | (keyed ? PLAT_BLT_KEYSRC : 0u);
  int blit = qVidDDBlit(g_vid.back.surface, &dst, static_cast<PlatSurface*>(image->videoSurface), &src, flags);
  int lock = relock ? OpLock(&g_vid.back) : 0;
  return blit != 0 ? -1 : lock;
}

void* SlotCreateImageSurface(ImageRecord* image) {
  if (!image) return nullptr;
  bool agp = g_vid.currentDevice && g_vid.currentDevice->agp;
  // Without doubling or AGP memory the image keeps its ordinary pixels and null is returned.
  // SlotBlitImageSurface has no such condition and may still give it a surface later.
  if (!g_vid.doubled && !agp) return nullptr;
  return MakeImageSurface(image, PLAT_SURF_VIDEOMEMORY | (agp ? PLAT_SURF_NONLOCALVIDMEM : 0u));
}

void* SlotReleaseImageSurface(ImageRecord* image) {
  if (!image) return nullptr;
  void* old = image->videoSurface;
  // Once the display is closed the pointer is merely forgotten, not released.
  if (g_vid.open && old) platSurfaceRelease(static_cast<PlatSurface*>(old));
  if (old) {
    image->videoSurface = nullptr;
    // The pixels lay inside the surface, so they go with it and the image must be loaded again.
    // The returned pointer tells that there was a surface; it must not be used.
    image->pixels = nullptr;
  }
  return old;
}

// The special number -1 is not a listed device; callers deal with it first.
bool ListedDevice(int device) { return device >= 0 && device < g_vid.deviceCount; }

int SlotQueryVideoMemory(int device, uint32_t* total, uint32_t* free) {
  *total = *free = 0;
  if (g_vid.hardware == 0) return 0;
  // -1 asks the open display for live figures, while a listed number uses those stored at
  // enumeration.
  if (device == -1) {
    if (g_vid.display && platDisplayAvailableMemory(g_vid.display, PLAT_MEM_VIDEO, total, free) == PLAT_DD_OK) {
      // The texture share is taken off what is free. The comparison comes before the subtraction
      // because these are unsigned and would wrap to a huge value.
      uint32_t share = g_vid.currentDevice ? g_vid.currentDevice->totalTextureMem : 0;
      *free = *free > share ? *free - share : 0;
    } else {
      *total = *free = 0;
    }
    return 1;
  }
  if (!ListedDevice(device)) return 1;
  const VideoDevice& d = g_vid.devices[device];
  // Equal totals suggest one pool reported twice, and subtracting it all would leave nothing, so
  // the fixed reserve is used. With both totals at 8000000 and 7000000 free, the answer is
  // 4952000.
  uint32_t share = d.totalVideoMem == d.totalTextureMem ? kReservedVideoMem : d.totalTextureMem;
  *total = d.totalVideoMem;
  *free = d.freeVideoMem > share ? d.freeVideoMem - share : 0;
  return 1;
}

int SlotQueryTextureMemory(int device, uint32_t* total, uint32_t* free) {
  *total = *free = 0;
  // A return of 0 means there is no display to ask; an unknown device number still returns 1, with
  // both figures at zero.
  if (!g_vid.display) return 0;
  if (device == -1) {
    if (platDisplayAvailableMemory(g_vid.display, PLAT_MEM_TEXTURE, total, free) != PLAT_DD_OK) *total = *free = 0;
    return 1;
  }
  if (ListedDevice(device)) {
    *total = g_vid.devices[device].totalTextureMem;
    *free = g_vid.devices[device].freeTextureMem;
  }
  return 1;
}

int SlotGetDeviceAgp(int device) { return ListedDevice(device) ? g_vid.devices[device].agp : 0; }

// Text is cleared and copied over the part common to the image and the text picture, so neither is
// overrun when sizes differ.
int GdiWidth(const ImageRecord* image) { return image->width < g_vid.gdi.width ? image->width : g_vid.gdi.width; }
int GdiHeight(const ImageRecord* image) { return image->height < g_vid.gdi.height ? image->height : g_vid.gdi.height; }

int SlotGetGdiDC(ImageRecord* image, QVidGdiDC** dc) {
  // The caller gets a pointer to the one shared text picture, not a copy, and gets it even when
  // there is nothing to clear.
  if (dc) *dc = &g_vid.gdi;
  if (!image || !g_vid.gdi.pixels) return 1;
  // Zero is what SlotCopyGdiText takes for no text, so the area has to be emptied before new text
  // is drawn or old letters would come through again.
  for (int y = 0; y < GdiHeight(image); ++y)
    std::memset(reinterpret_cast<uint8_t*>(g_vid.gdi.pixels) + static_cast<size_t>(y) * g_vid.gdi.pitch, 0,
                static_cast<size_t>(GdiWidth(image)) * 2);
  return 1;
}

int SlotCopyGdiText(ImageRecord* image) {
  if (!image || !image->pixels || !g_vid.gdi.pixels || !(image->flags & Q_IMG_16BIT)) return 1;
  auto* to = static_cast<uint16_t*>(image->pixels);
  // Nonzero pixels alone are copied, which leaves the image showing around the letters. Text drawn
  // in colour 0 would therefore not appear.
  for (int y = 0; y < GdiHeight(image); ++y) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(g_vid.gdi.pixels) +
                                                            static_cast<size_t>(y) * g_vid.gdi.pitch);
    for (int x = 0; x < GdiWidth(image); ++x)
      if (row[x]) to[static_cast<size_t>(y) * image->width + x] = row[x];
  }
  return 1;
}

// Does nothing, but gives the table an entry that can be called without a null test.
void SlotFreeAllTextures() {}

// Whether this host can draw through the 3-D device at all, in one line.
void ReportHost3D() {
  // Prints what the probe found and changes no state, so the choice of renderer does not depend on
  // it.
  PlatDisplay3DDriverDesc gl;
  std::string why;
  if (plat3DProbe(&gl, &why)) std::printf("3-D device: %s (%s)\n", gl.name.c_str(), gl.description.c_str());
  else std::printf("No 3-D device (%s): the software renderer draws\n", why.c_str());
  std::fflush(stdout);
}

}  // namespace

int qVidDDLock(VideoBuffer* buffer) { return OpLock(buffer); }
int qVidDDUnlock(VideoBuffer* buffer) { return OpUnlock(buffer); }
int qVidDDClear(const QVidRect* rect, VideoBuffer* buffer) { return OpClear(rect, buffer); }

int qVidDDBlit(PlatSurface* dst, const QVidRect* dstRect, PlatSurface* src, const QVidRect* srcRect, uint32_t flags) {
  // Either surface may be the lost one, so both are handed over for restoring.
  PlatResult r = WithRestore([&] { return platSurfaceBlt(dst, AsPlat(dstRect), src, AsPlat(srcRect), flags); }, dst, src);
  return r == PLAT_DD_OK ? 0 : FAIL(r);
}

uint32_t qVidDDOffscreenMemory() {
  // The hardware and software modes have separate settings, and a missing one counts as 0. Bit
  // 10000 hex asks for plain video memory and wins over AGP; system memory is the last choice.
  const qCfgSetting* s = qCfgFind(g_vid.hardware ? "GfxFlags_HW" : "GfxFlags_SW");
  int32_t flags = s ? s->value.i : 0;
  if (flags & 0x10000) return PLAT_SURF_VIDEOMEMORY;
  if (g_vid.currentDevice && g_vid.currentDevice->agp) return PLAT_SURF_VIDEOMEMORY | PLAT_SURF_NONLOCALVIDMEM;
  return PLAT_SURF_SYSTEMMEMORY;
}

void qVidDDReleaseAll() {
  // If the surfaces could not all be released the display object is kept, since they still belong
  // to it. The desktop mode is restored while that object exists.
  if (!ReleaseSurfaces()) return;
  if (g_vid.display) {
    platDisplayRestoreMode(g_vid.display);
    platDisplayRelease(g_vid.display);
    g_vid.display = nullptr;
  }
}

// Fills both tables for the given mode. In mode 1 the present entry is left null, and qVidPresent
// answers QVID_NO_SURFACES until the entry is set.
void qVidDDInstall(int hardwareMode) {
  g_vidOps.open = OpOpen;
  g_vidOps.close = OpClose;
  // The Direct3D path presents by flipping, with the Direct3D device.
  g_vidOps.present = hardwareMode == 1 ? nullptr : OpPresentSoftware;
  g_vidOps.setPalette = OpSetPalette;
  g_vidOps.setMode = OpSetMode;
  g_vidOps.unlockBuffer = OpUnlock;
  g_vidOps.lockBuffer = OpLock;
  g_vidOps.clearBuffer = OpClear;
  g_vidOps.clearDepthRect = OpClearDepth;
  g_vidOps.applyFogColor = nullptr;

  VideoDriverTable& t = g_videoDriver;
  t.blitRenderToBack = SlotBlitRenderToBack;
  t.blitBackToRender = SlotBlitBackToRender;
  t.blitImageSurface = SlotBlitImageSurface;
  t.freeAllTextures = SlotFreeAllTextures;
  t.createImageSurface = SlotCreateImageSurface;
  t.releaseImageSurface = SlotReleaseImageSurface;
  t.queryVideoMemory = SlotQueryVideoMemory;
  t.queryTextureMemory = SlotQueryTextureMemory;
  t.getDeviceAgp = SlotGetDeviceAgp;
  t.getGdiDC = SlotGetGdiDC;
  t.copyGdiText = SlotCopyGdiText;
  // Runs last, so that whatever it puts in the tables stands over the entries above.
  qVidD3DInstall(hardwareMode);
}

int qVidEnumerateDevices() {
  Print("\nENUMERATE GRAPHICS DEVICES...\n");
  // Numbers the printed lines and counts each device seen, so it can run ahead of
  // g_vid.deviceCount when some are unusable.
  int number = 0;
  if (PlatResult r = platDisplayEnumerate(OnDevice, &number)) {
    FAIL(r);
    return 0;
  }
  // OnDevice leaves currentDevice on the last slot it tried, so it is set back to the first. This
  // happens even when no device was usable, and the result is still 1.
  g_vid.currentDevice = &g_vid.devices[0];
  g_vid.currentDriver = nullptr;
  ReportHost3D();
  return 1;
}

// The window always shows the primary on this host: there is no separate
// desktop surface to flip to.
void qVidFlipToGDI() {}

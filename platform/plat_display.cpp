// The display service over SDL: surfaces live in memory; the primary is
// converted to RGB and shown on the window's SDL surface each time it changes.
#include "plat_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_bitmap.h"
#include "plat_dialog.h"
#include "plat_inputscript.h"
#include "plat_file.h"
#include "plat_gl3d.h"
#include "plat_menu.h"
#include "plat_window.h"

struct PlatPalette {
  uint32_t entries[256] = {};
  int refs = 1;
};

struct PlatSurface {
  PlatDisplay* display = nullptr;
  uint32_t caps = 0;
  int width = 0, height = 0, bits = 16, pitch = 0;
  PlatPixelFormat format;
  std::vector<uint8_t> memory;
  bool locked = false;
  bool lost = false;
  int failRestores = 0;
  int pageLocks = 0;
  bool sourceKey = false;
  uint32_t keyLow = 0, keyHigh = 0;
  int refs = 1;
  PlatSurface* attached = nullptr;   // the back buffer of a flipping primary
  PlatSurface* owner = nullptr;      // the primary a back buffer belongs to
  PlatPalette* palette = nullptr;
};

struct PlatDisplay {
  PlatDisplayDeviceDesc device;
  PlatWindow* window = nullptr;
  uint32_t coop = 0;
  int width = 0, height = 0, bits = 0;
  PlatPixelFormat format;
  PlatSurface* primary = nullptr;
  std::vector<PlatSurface*> surfaces;
};

namespace {

std::vector<PlatDisplayDeviceDesc> s_testDevices;
bool s_useTestDevices = false;
int s_greenBits = 0;                 // 0: not chosen yet
int s_cursorCount = 0;
uint64_t s_frames = 0;
PlatBitmap s_lastFrame;              // with the overlay, as shown
PlatBitmap s_lastBase;               // without the overlay
PlatWindow* s_lastWindow = nullptr;
PlatFrameHook s_hook = nullptr;
void* s_hookUser = nullptr;

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

PlatDisplayDeviceDesc HostDevice() {
  PlatDisplayDeviceDesc d;
  d.primary = true;
  if (EnsureVideo()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* screen = SDL_GetDisplayName(0);
    d.name = driver ? driver : "display";
    d.description = std::string("SDL display ") + (screen ? screen : "0");
  } else {
    d.name = "memory";
    d.description = "Display in memory (no host video)";
  }
  d.has3D = true;  // the 3-D interface answers, with the OpenGL driver when a context can be made
  PlatDisplay3DDriverDesc gl;
  if (plat3DProbe(&gl, nullptr)) {
    d.drivers.push_back(gl);
    d.totalVideoMemory = d.freeVideoMemory = 32u << 20;
    d.totalTextureMemory = d.freeTextureMemory = 16u << 20;
  }
  return d;
}

std::vector<PlatDisplayDeviceDesc> Devices() {
  if (s_useTestDevices) return s_testDevices;
  return {HostDevice()};
}

int GreenBits() {
  if (s_greenBits == 0) {
    const char* f = std::getenv("VXA_DISPLAY_FORMAT");
    s_greenBits = (f && std::strcmp(f, "555") == 0) ? 5 : 6;
  }
  return s_greenBits;
}

PlatPixelFormat FormatFor(int bits) {
  PlatPixelFormat f;
  f.bits = bits;
  if (bits == 16 && GreenBits() == 5) {
    f.redMask = 0x7C00;
    f.greenMask = 0x03E0;
    f.blueMask = 0x001F;
  } else if (bits == 16) {
    f.redMask = 0xF800;
    f.greenMask = 0x07E0;
    f.blueMask = 0x001F;
  }
  return f;
}

bool RectInside(const PlatRect& r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

uint32_t PixelAt(const PlatSurface* s, int x, int y) {
  const uint8_t* row = s->memory.data() + static_cast<size_t>(y) * s->pitch;
  if (s->bits == 8) return row[x];
  uint16_t v;
  std::memcpy(&v, row + x * 2, 2);
  return v;
}

void PutPixel(PlatSurface* s, int x, int y, uint32_t v) {
  uint8_t* row = s->memory.data() + static_cast<size_t>(y) * s->pitch;
  if (s->bits == 8) {
    row[x] = static_cast<uint8_t>(v);
  } else {
    uint16_t p = static_cast<uint16_t>(v);
    std::memcpy(row + x * 2, &p, 2);
  }
}

uint32_t ToRgb(const PlatSurface* s, uint32_t p) {
  if (s->bits == 8) {
    const PlatPalette* pal = s->palette;
    if (!pal && s->owner) pal = s->owner->palette;
    return pal ? pal->entries[p & 0xFF] : (p << 16) | (p << 8) | p;
  }
  uint32_t r, g, b;
  if (s->format.greenMask == 0x03E0) {
    r = (p >> 10) & 31;
    g = (p >> 5) & 31;
    b = p & 31;
    g = (g << 3) | (g >> 2);
  } else {
    r = (p >> 11) & 31;
    g = (p >> 5) & 63;
    b = p & 31;
    g = (g << 2) | (g >> 4);
  }
  r = (r << 3) | (r >> 2);
  b = (b << 3) | (b >> 2);
  return (r << 16) | (g << 8) | b;
}

// Puts a finished frame on the window's SDL surface, scaled to fit when the
// window (full-screen desktop) is larger than the frame.
void ShowOnWindow(PlatWindow* window, const PlatBitmap& frame) {
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(window));
  if (!sdl) return;
  SDL_Surface* target = SDL_GetWindowSurface(sdl);
  if (!target) return;
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame.pixels.data()), frame.width,
                                                        frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!src) return;
  if (target->w == frame.width && target->h == frame.height) {
    SDL_BlitSurface(src, nullptr, target, nullptr);
  } else {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    double scale = std::min(static_cast<double>(target->w) / frame.width, static_cast<double>(target->h) / frame.height);
    SDL_Rect dst;
    dst.w = static_cast<int>(frame.width * scale);
    dst.h = static_cast<int>(frame.height * scale);
    dst.x = (target->w - dst.w) / 2;
    dst.y = (target->h - dst.h) / 2;
    SDL_BlitScaled(src, nullptr, target, &dst);
  }
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurface(sdl);
}

void DumpFrame(const PlatBitmap& frame) {
  static const char* dir = std::getenv("VXA_FRAME_DUMP_DIR");
  static long every = [] {
    const char* e = std::getenv("VXA_FRAME_DUMP_EVERY");
    long n = e ? std::strtol(e, nullptr, 10) : 1;
    return n < 1 ? 1L : n;
  }();
  if (!dir || !*dir || (s_frames - 1) % static_cast<uint64_t>(every) != 0) return;
  char name[64];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(s_frames));
  std::string error;
  if (!platBitmapSavePng((std::string(dir) + name).c_str(), frame, &error)) {
    std::fprintf(stderr, "display: frame not written: %s\n", error.c_str());
    std::fflush(stderr);
  }
}

// Composes the overlay over the base picture and shows the result.
void Compose(PlatWindow* window, bool newFrame) {
  s_lastFrame = s_lastBase;
  platMenuDrawOverlay(window, &s_lastFrame);
  platDialogDrawOverlay(window, &s_lastFrame);
  ShowOnWindow(window, s_lastFrame);
  if (!newFrame) return;
  ++s_frames;
  if (s_hook) s_hook(s_hookUser, s_lastFrame);
  DumpFrame(s_lastFrame);
  platInputScriptFrame(s_frames);
}

void PresentPrimary(PlatSurface* primary) {
  PlatDisplay* d = primary->display;
  if (!d || d->primary != primary) return;
  PlatBitmap& base = s_lastBase;
  base.width = primary->width;
  base.height = primary->height;
  base.pixels.resize(static_cast<size_t>(base.width) * base.height);
  base.palette.clear();
  base.indices.clear();
  for (int y = 0; y < primary->height; ++y)
    for (int x = 0; x < primary->width; ++x)
      base.pixels[static_cast<size_t>(y) * base.width + x] = ToRgb(primary, PixelAt(primary, x, y));
  s_lastWindow = d->window;
  Compose(d->window, true);
}

bool WritesShow(const PlatSurface* s) { return s->display && s->display->primary == s; }

PlatResult Usable(PlatSurface* s) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (s->lost) return PLAT_DDERR_SURFACELOST;
  return PLAT_DD_OK;
}

PlatSurface* NewSurface(PlatDisplay* d, uint32_t caps, int width, int height) {
  auto* s = new PlatSurface;
  s->display = d;
  s->caps = caps;
  s->width = width;
  s->height = height;
  s->format = d->format;
  s->bits = d->format.bits == 8 ? 8 : 16;
  s->pitch = ((width * (s->bits / 8)) + 7) & ~7;
  s->memory.assign(static_cast<size_t>(s->pitch) * height, 0);
  d->surfaces.push_back(s);
  return s;
}

void Forget(PlatSurface* s) {
  if (s->display) {
    auto& list = s->display->surfaces;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    if (s->display->primary == s) s->display->primary = nullptr;
  }
  if (s->palette && --s->palette->refs == 0) delete s->palette;
  delete s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Devices.

PlatResult platDisplayEnumerate(PlatDisplayEnumFn fn, void* user) {
  if (!fn) return PLAT_DDERR_INVALIDPARAMS;
  for (const PlatDisplayDeviceDesc& d : Devices())
    if (!fn(user, d.primary ? nullptr : d.guid, d.description.c_str(), d.name.c_str())) break;
  return PLAT_DD_OK;
}

void platDisplayTestSetDevices(const std::vector<PlatDisplayDeviceDesc>& devices) {
  s_testDevices = devices;
  s_useTestDevices = true;
}

void platDisplayTestResetDevices() {
  s_testDevices.clear();
  s_useTestDevices = false;
}

PlatResult platDisplayCreate(const uint8_t* guid, PlatDisplay** out) {
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  for (const PlatDisplayDeviceDesc& d : Devices()) {
    bool match = guid ? (!d.primary && std::memcmp(d.guid, guid, 16) == 0) : d.primary;
    if (!match) continue;
    *out = new PlatDisplay;
    (*out)->device = d;
    return PLAT_DD_OK;
  }
  return PlatDDErr(561);  // no device with that identifier
}

void platDisplayRelease(PlatDisplay* d) {
  if (!d) return;
  for (PlatSurface* s : d->surfaces) s->display = nullptr;
  delete d;
}

PlatResult platDisplayGetCaps(PlatDisplay* d, PlatDisplayCaps* driver, PlatDisplayCaps* emulation) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (d->device.capsFail) return PLAT_DDERR_GENERIC;
  if (driver) driver->nonLocalVideoMemory = d->device.nonLocalVideoMemory;
  if (emulation) emulation->nonLocalVideoMemory = false;
  return PLAT_DD_OK;
}

PlatResult platDisplayAvailableMemory(PlatDisplay* d, uint32_t kinds, uint32_t* total, uint32_t* free) {
  if (!d || !total || !free) return PLAT_DDERR_INVALIDPARAMS;
  if (kinds & PLAT_MEM_TEXTURE) {
    *total = d->device.totalTextureMemory;
    *free = d->device.freeTextureMemory;
  } else {
    *total = d->device.totalVideoMemory;
    *free = d->device.freeVideoMemory;
  }
  return PLAT_DD_OK;
}

PlatResult platDisplayEnum3DDrivers(PlatDisplay* d, PlatDisplay3DEnumFn fn, void* user) {
  if (!d || !fn) return PLAT_DDERR_INVALIDPARAMS;
  if (!d->device.has3D) return PLAT_DDERR_UNSUPPORTED;
  for (const PlatDisplay3DDriverDesc& drv : d->device.drivers)
    if (!fn(user, drv)) break;
  return PLAT_DD_OK;
}

// ---------------------------------------------------------------------------
// Mode.

PlatResult platDisplaySetCooperativeLevel(PlatDisplay* d, PlatWindow* window, uint32_t flags) {
  if (!d || !window) return PLAT_DDERR_INVALIDPARAMS;
  d->window = window;
  d->coop = flags;
  return PLAT_DD_OK;
}

PlatResult platDisplaySetMode(PlatDisplay* d, int width, int height, int bits) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (!d->window || !(d->coop & PLAT_COOP_EXCLUSIVE)) return PLAT_DDERR_NOEXCLUSIVEMODE;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (bits != 8 && bits != 16))
    return PLAT_DDERR_INVALIDMODE;
  d->width = width;
  d->height = height;
  d->bits = bits;
  d->format = FormatFor(bits);
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(d->window));
  if (d->coop & PLAT_COOP_FULLSCREEN) {
    if (sdl) SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    if (sdl) SDL_SetWindowFullscreen(sdl, 0);
    platWindowSetClientSize(d->window, width, height);
  }
  platWindowShow(d->window, true);
  return PLAT_DD_OK;
}

PlatResult platDisplayRestoreMode(PlatDisplay* d) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (d->window && (d->coop & PLAT_COOP_FULLSCREEN)) {
    if (auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(d->window))) SDL_SetWindowFullscreen(sdl, 0);
  }
  return PLAT_DD_OK;
}

void platDisplaySetGreenBits(int bits) { s_greenBits = bits == 5 ? 5 : 6; }
int platDisplayGreenBits() { return GreenBits(); }

// ---------------------------------------------------------------------------
// Surfaces.

PlatResult platSurfaceCreate(PlatDisplay* d, const PlatSurfaceDesc& desc, PlatSurface** out) {
  if (!d || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (d->bits == 0) return PLAT_DDERR_NOEXCLUSIVEMODE;
  PlatSurface* s;
  if (desc.caps & PLAT_SURF_PRIMARY) {
    if (d->primary) return PlatDDErr(564);  // a primary exists already
    s = NewSurface(d, desc.caps, d->width, d->height);
    d->primary = s;
    if (desc.caps & PLAT_SURF_FLIP) {
      s->attached = NewSurface(d, PLAT_SURF_BACKBUFFER | (desc.caps & PLAT_SURF_3DDEVICE), d->width, d->height);
      s->attached->owner = s;
    }
  } else {
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 8192 || desc.height > 8192)
      return PLAT_DDERR_INVALIDPARAMS;
    s = NewSurface(d, desc.caps, desc.width, desc.height);
  }
  s->sourceKey = desc.sourceKey;
  s->keyLow = desc.keyLow;
  s->keyHigh = desc.keyHigh;
  *out = s;
  return PLAT_DD_OK;
}

PlatResult platSurfaceGetAttached(PlatSurface* s, uint32_t caps, PlatSurface** out) {
  if (!s || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!(caps & PLAT_SURF_BACKBUFFER) || !s->attached) return PLAT_DDERR_NOTFOUND;
  ++s->attached->refs;
  *out = s->attached;
  return PLAT_DD_OK;
}

void platSurfaceRelease(PlatSurface* s) {
  if (!s || --s->refs > 0) return;
  if (s->owner) {
    s->owner->attached = nullptr;
  }
  if (PlatSurface* back = s->attached) {
    back->owner = nullptr;
    platSurfaceRelease(back);
  }
  Forget(s);
}

PlatResult platSurfacePixelFormat(PlatSurface* s, PlatPixelFormat* out) {
  if (!s || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = s->format;
  return PLAT_DD_OK;
}

PlatResult platSurfaceLock(PlatSurface* s, PlatLockInfo* out) {
  if (PlatResult r = Usable(s)) return r;
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  if (s->locked) return PLAT_DDERR_SURFACEBUSY;
  s->locked = true;
  out->pixels = s->memory.data();
  out->pitch = s->pitch;
  out->width = s->width;
  out->height = s->height;
  return PLAT_DD_OK;
}

PlatResult platSurfaceUnlock(PlatSurface* s) {
  if (PlatResult r = Usable(s)) return r;
  if (!s->locked) return PLAT_DDERR_NOTLOCKED;
  s->locked = false;
  if (WritesShow(s)) PresentPrimary(s);
  return PLAT_DD_OK;
}

PlatResult platSurfaceBlt(PlatSurface* dst, const PlatRect* dstRect, PlatSurface* src, const PlatRect* srcRect,
                          uint32_t flags) {
  if (PlatResult r = Usable(dst)) return r;
  if (PlatResult r = Usable(src)) return r;
  if (dst->locked || src->locked) return PLAT_DDERR_SURFACEBUSY;
  if (dst->bits != src->bits) return PlatDDErr(145);  // pixel formats differ
  PlatRect d = dstRect ? *dstRect : PlatRect{0, 0, dst->width, dst->height};
  PlatRect s = srcRect ? *srcRect : PlatRect{0, 0, src->width, src->height};
  if (!RectInside(d, dst->width, dst->height) || !RectInside(s, src->width, src->height)) return PLAT_DDERR_INVALIDRECT;

  const PlatSurface* from = src;
  PlatSurface copy;
  if (src == dst) {  // overlapping copy within one surface
    copy = *src;
    copy.display = nullptr;
    from = &copy;
  }
  int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  bool keyed = (flags & PLAT_BLT_KEYSRC) && src->sourceKey;
  for (int y = 0; y < dh; ++y) {
    int sy = s.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    for (int x = 0; x < dw; ++x) {
      int sx = s.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
      uint32_t p = PixelAt(from, sx, sy);
      if (keyed && p >= src->keyLow && p <= src->keyHigh) continue;
      PutPixel(dst, d.left + x, d.top + y, p);
    }
  }
  if (WritesShow(dst)) PresentPrimary(dst);
  return PLAT_DD_OK;
}

PlatResult platSurfaceFill(PlatSurface* dst, const PlatRect* rect, uint32_t pixel) {
  if (PlatResult r = Usable(dst)) return r;
  if (dst->locked) return PLAT_DDERR_SURFACEBUSY;
  PlatRect d = rect ? *rect : PlatRect{0, 0, dst->width, dst->height};
  if (!RectInside(d, dst->width, dst->height)) return PLAT_DDERR_INVALIDRECT;
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x) PutPixel(dst, x, y, pixel);
  if (WritesShow(dst)) PresentPrimary(dst);
  return PLAT_DD_OK;
}

PlatResult platSurfaceFlip(PlatSurface* primary) {
  if (PlatResult r = Usable(primary)) return r;
  PlatSurface* back = primary->attached;
  if (!back) return PLAT_DDERR_NOTFLIPPABLE;
  if (PlatResult r = Usable(back)) return r;
  if (primary->locked || back->locked) return PLAT_DDERR_SURFACEBUSY;
  // The contents move, the memory stays: pointers from earlier locks remain valid.
  std::copy(back->memory.begin(), back->memory.end(), primary->memory.begin());
  if (WritesShow(primary)) PresentPrimary(primary);
  return PLAT_DD_OK;
}

PlatResult platSurfaceRestore(PlatSurface* s) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (s->failRestores > 0) {
    --s->failRestores;
    return PLAT_DDERR_SURFACELOST;
  }
  s->lost = false;
  if (s->attached) s->attached->lost = false;
  return PLAT_DD_OK;
}

bool platSurfaceIsLost(PlatSurface* s) { return s && s->lost; }

PlatResult platSurfacePageLock(PlatSurface* s) {
  if (PlatResult r = Usable(s)) return r;
  ++s->pageLocks;
  return PLAT_DD_OK;
}

PlatResult platSurfacePageUnlock(PlatSurface* s) {
  if (PlatResult r = Usable(s)) return r;
  if (s->pageLocks == 0) return PLAT_DDERR_NOTPAGELOCKED;
  --s->pageLocks;
  return PLAT_DD_OK;
}

void platSurfaceTestLose(PlatSurface* s) {
  if (!s) return;
  s->lost = true;
  if (s->attached) s->attached->lost = true;
}

void platSurfaceTestFailRestores(PlatSurface* s, int count) {
  if (s) s->failRestores = count;
}

PlatResult platPaletteCreate(PlatDisplay* d, const uint32_t* entries256, PlatPalette** out) {
  if (!d || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = new PlatPalette;
  if (entries256) std::memcpy((*out)->entries, entries256, sizeof((*out)->entries));
  return PLAT_DD_OK;
}

PlatResult platPaletteSetEntries(PlatPalette* p, int first, int count, const uint32_t* entries) {
  if (!p || !entries || first < 0 || count < 0 || first + count > 256) return PLAT_DDERR_INVALIDPARAMS;
  std::memcpy(p->entries + first, entries, sizeof(uint32_t) * static_cast<size_t>(count));
  return PLAT_DD_OK;
}

void platPaletteRelease(PlatPalette* p) {
  if (p && --p->refs == 0) delete p;
}

PlatResult platSurfaceSetPalette(PlatSurface* s, PlatPalette* p) {
  if (PlatResult r = Usable(s)) return r;
  if (s->bits != 8) return PLAT_DDERR_UNSUPPORTED;
  if (p) ++p->refs;
  if (s->palette && --s->palette->refs == 0) delete s->palette;
  s->palette = p;
  return PLAT_DD_OK;
}

// ---------------------------------------------------------------------------
// Window and frames.

void platDisplayPaintWindow(PlatWindow* window, const PlatBitmap& picture, const PlatRect* update) {
  if (!window) return;
  int w = 0, h = 0;
  platWindowClientSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  PlatBitmap& base = s_lastBase;
  if (s_lastWindow != window || base.width != w || base.height != h) {
    base = PlatBitmap{};
    base.width = w;
    base.height = h;
    base.pixels.assign(static_cast<size_t>(w) * h, 0);
  }
  PlatRect r = update ? *update : PlatRect{0, 0, w, h};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min({r.right, w, picture.width});
  r.bottom = std::min({r.bottom, h, picture.height});
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) base.pixels[static_cast<size_t>(y) * w + x] = picture.At(x, y);
  s_lastWindow = window;
  Compose(window, true);
}

void platDisplayRefresh(PlatWindow* window) {
  if (window && window == s_lastWindow && !s_lastBase.pixels.empty()) Compose(window, false);
}

uint64_t platDisplayFrameCount() { return s_frames; }

bool platDisplayLastFrame(PlatBitmap* out) {
  if (s_frames == 0 || !out) return false;
  *out = s_lastFrame;
  return true;
}

void platDisplaySetFrameHook(PlatFrameHook hook, void* user) {
  s_hook = hook;
  s_hookUser = user;
}

int platDisplayShowCursor(bool show) {
  s_cursorCount += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(s_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s_cursorCount;
}

int platDisplayDesktopBits() {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    if (bits > 0) return bits;
  }
  return 32;
}

void platDisplaySetWindowIcon(PlatWindow* window, const PlatBitmap& icon) {
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(window));
  if (!sdl || icon.width <= 0 || icon.height <= 0) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.pixels.data()), icon.width,
                                                      icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!s) return;
  SDL_SetWindowIcon(sdl, s);
  SDL_FreeSurface(s);
}

void platDisplayWindowClientRect(PlatWindow* window, PlatRect* out) {
  if (!out) return;
  int w = 0, h = 0, x = 0, y = 0;
  platWindowClientSize(window, &w, &h);
  if (auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(window))) SDL_GetWindowPosition(sdl, &x, &y);
  *out = PlatRect{x, y, x + w, y + h};
}

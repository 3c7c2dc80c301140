// The display service: the host's display devices, a video mode on the main
// window, and surfaces in memory (primary, attached back buffer, off-screen) with
// lock, unlock, blit, colour fill and flip in 16-bit 565 or 555 and 8-bit
// palette formats. The primary is what the window shows: every write into it
// presents one frame to the window, converted once straight into the window's
// surface; on a real display a present waits for the display's next refresh
// (60 a second when it reports none). Without a host display (SDL's dummy driver)
// the same surfaces exist in memory and every presented frame can still be read
// back, and written as PNG files when VXA_FRAME_DUMP_DIR names a folder
// (VXA_FRAME_DUMP_EVERY=N keeps every Nth).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlatWindow;
struct PlatDisplay;
struct PlatSurface;
struct PlatPalette;
struct PlatBitmap;

// Results, numbered like the display driver interface the engine was written
// against, so that the engine's error reporter names them.
using PlatResult = int32_t;
constexpr PlatResult PlatDDErr(int code) { return static_cast<PlatResult>(0x88760000u + static_cast<uint32_t>(code)); }
constexpr PlatResult PLAT_DD_OK = 0;
constexpr PlatResult PLAT_DDERR_GENERIC = static_cast<PlatResult>(0x80004005u);
constexpr PlatResult PLAT_DDERR_UNSUPPORTED = static_cast<PlatResult>(0x80004001u);
constexpr PlatResult PLAT_DDERR_OUTOFMEMORY = static_cast<PlatResult>(0x8007000Eu);
constexpr PlatResult PLAT_DDERR_INVALIDPARAMS = static_cast<PlatResult>(0x80070057u);
constexpr PlatResult PLAT_DDERR_INVALIDMODE = PlatDDErr(120);
constexpr PlatResult PLAT_DDERR_INVALIDOBJECT = PlatDDErr(130);
constexpr PlatResult PLAT_DDERR_INVALIDRECT = PlatDDErr(150);
constexpr PlatResult PLAT_DDERR_NOTFOUND = PlatDDErr(255);
constexpr PlatResult PLAT_DDERR_SURFACEBUSY = PlatDDErr(430);
constexpr PlatResult PLAT_DDERR_SURFACELOST = PlatDDErr(450);
constexpr PlatResult PLAT_DDERR_NOEXCLUSIVEMODE = PlatDDErr(225);
constexpr PlatResult PLAT_DDERR_NOTLOCKED = PlatDDErr(584);
constexpr PlatResult PLAT_DDERR_NOTPAGELOCKED = PlatDDErr(680);
constexpr PlatResult PLAT_DDERR_NOTFLIPPABLE = PlatDDErr(582);
constexpr PlatResult PLAT_DDERR_WASSTILLDRAWING = PlatDDErr(540);
constexpr PlatResult PLAT_DDERR_NOPALETTEATTACHED = PlatDDErr(572);

// ---------------------------------------------------------------------------
// Devices. The host has one display device, the primary display, with the
// OpenGL 3-D driver when a context can be made (plat_gl3d.h). Tests may
// replace the list to drive the enumeration's rules.

struct PlatDisplay3DDriverDesc {
  std::string name;
  std::string description;
  uint8_t guid[16] = {};
  uint32_t hardwareFlags = 0;      // 0: the driver does not drive hardware
  uint32_t colorModel = 0;         // 0 none given, PLAT_3D_COLOR_RGB
  uint32_t zBufferDepths = 0;      // PLAT_3D_ZDEPTH_* bits
  int maxTextureWidth = 0;
  int maxTextureHeight = 0;
  uint32_t textureCaps = 0;        // PLAT_3D_TEXCAPS_* bits
  bool software = false;           // it rasterises on the processor (Mesa's llvmpipe, softpipe, swrast)
};
enum : uint32_t { PLAT_3D_TEXCAPS_POW2 = 0x2, PLAT_3D_TEXCAPS_SQUAREONLY = 0x20 };
enum : uint32_t { PLAT_3D_COLOR_MONO = 1, PLAT_3D_COLOR_RGB = 2 };
enum : uint32_t { PLAT_3D_ZDEPTH_16 = 0x400, PLAT_3D_ZDEPTH_24 = 0x200, PLAT_3D_ZDEPTH_32 = 0x100 };

struct PlatDisplayDeviceDesc {
  bool primary = true;             // the primary display has no identifier
  uint8_t guid[16] = {};
  std::string name;
  std::string description;
  bool nonLocalVideoMemory = false;
  bool capsFail = false;           // reading its capabilities fails
  bool has3D = true;               // it answers the 3-D interface (possibly with no drivers)
  uint32_t totalVideoMemory = 0, freeVideoMemory = 0;
  uint32_t totalTextureMemory = 0, freeTextureMemory = 0;
  std::vector<PlatDisplay3DDriverDesc> drivers;
};

// Calls fn for each device (identifier or null for the primary, description,
// name) until it returns false.
using PlatDisplayEnumFn = bool (*)(void* user, const uint8_t* guid, const char* description, const char* name);
PlatResult platDisplayEnumerate(PlatDisplayEnumFn fn, void* user);
void platDisplayTestSetDevices(const std::vector<PlatDisplayDeviceDesc>& devices);
void platDisplayTestResetDevices();

PlatResult platDisplayCreate(const uint8_t* guid, PlatDisplay** out);
void platDisplayRelease(PlatDisplay* display);

struct PlatDisplayCaps {
  bool nonLocalVideoMemory = false;
};
PlatResult platDisplayGetCaps(PlatDisplay* display, PlatDisplayCaps* driver, PlatDisplayCaps* emulation);

enum : uint32_t { PLAT_MEM_VIDEO = 1, PLAT_MEM_LOCAL = 2, PLAT_MEM_TEXTURE = 4 };
PlatResult platDisplayAvailableMemory(PlatDisplay* display, uint32_t kinds, uint32_t* total, uint32_t* free);

using PlatDisplay3DEnumFn = bool (*)(void* user, const PlatDisplay3DDriverDesc& driver);
// The device's 3-D drivers; PLAT_DDERR_UNSUPPORTED when it has no 3-D interface.
PlatResult platDisplayEnum3DDrivers(PlatDisplay* display, PlatDisplay3DEnumFn fn, void* user);

// ---------------------------------------------------------------------------
// The video mode. The cooperative level binds the display to the window; with
// PLAT_COOP_FULLSCREEN the window becomes SDL's full-screen desktop window and
// the mode is scaled onto it, otherwise the window's client area takes the
// mode's size.

constexpr uint32_t PLAT_COOP_EXCLUSIVE = 1;
constexpr uint32_t PLAT_COOP_FULLSCREEN = 2;
PlatResult platDisplaySetCooperativeLevel(PlatDisplay* display, PlatWindow* window, uint32_t flags);
PlatResult platDisplaySetMode(PlatDisplay* display, int width, int height, int bits);
PlatResult platDisplayRestoreMode(PlatDisplay* display);

// The green bits of 16-bit modes: 6 (565, the default) or 5 (555). Read at the
// next mode set; VXA_DISPLAY_FORMAT=555 in the environment chooses 555 at start.
// The SDL hints every start of the host's video sets first (platform only).
void platDisplaySetVideoHints();

void platDisplaySetGreenBits(int bits);
int platDisplayGreenBits();

// ---------------------------------------------------------------------------
// Surfaces. A surface's memory is allocated once and stays at the same address
// for the surface's life, through locks, flips, loss and restore.

constexpr uint32_t PLAT_SURF_PRIMARY = 0x1;
constexpr uint32_t PLAT_SURF_FLIP = 0x2;            // with PLAT_SURF_PRIMARY: one attached back buffer
constexpr uint32_t PLAT_SURF_OFFSCREEN = 0x4;
constexpr uint32_t PLAT_SURF_SYSTEMMEMORY = 0x8;
constexpr uint32_t PLAT_SURF_VIDEOMEMORY = 0x10;
constexpr uint32_t PLAT_SURF_NONLOCALVIDMEM = 0x20;
constexpr uint32_t PLAT_SURF_3DDEVICE = 0x40;
constexpr uint32_t PLAT_SURF_BACKBUFFER = 0x80;

struct PlatSurfaceDesc {
  uint32_t caps = 0;
  int width = 0, height = 0;       // off-screen surfaces only; the primary has the mode's size
  bool sourceKey = false;          // source colour key: pixels in keyLow..keyHigh are not copied
  uint32_t keyLow = 0, keyHigh = 0;
};

struct PlatPixelFormat {
  int bits = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

struct PlatLockInfo {
  void* pixels = nullptr;
  int pitch = 0;                   // bytes
  int width = 0, height = 0;
};

struct PlatRect {
  int left, top, right, bottom;
};

constexpr uint32_t PLAT_BLT_WAIT = 0x1;
constexpr uint32_t PLAT_BLT_ASYNC = 0x2;
constexpr uint32_t PLAT_BLT_KEYSRC = 0x4;

PlatResult platSurfaceCreate(PlatDisplay* display, const PlatSurfaceDesc& desc, PlatSurface** out);
PlatResult platSurfaceGetAttached(PlatSurface* surface, uint32_t caps, PlatSurface** out);  // counts a reference
void platSurfaceRelease(PlatSurface* surface);
PlatResult platSurfacePixelFormat(PlatSurface* surface, PlatPixelFormat* out);
PlatResult platSurfaceLock(PlatSurface* surface, PlatLockInfo* out);
PlatResult platSurfaceUnlock(PlatSurface* surface);
// Copies srcRect (null: all of src) to dstRect (null: all of dst), stretching
// when the sizes differ. Both rectangles must lie within their surfaces.
PlatResult platSurfaceBlt(PlatSurface* dst, const PlatRect* dstRect, PlatSurface* src, const PlatRect* srcRect,
                          uint32_t flags);
PlatResult platSurfaceFill(PlatSurface* dst, const PlatRect* rect, uint32_t pixel);
PlatResult platSurfaceFlip(PlatSurface* primary);  // shows the attached back buffer's contents
PlatResult platSurfaceRestore(PlatSurface* surface);
bool platSurfaceIsLost(PlatSurface* surface);
PlatResult platSurfacePageLock(PlatSurface* surface);
PlatResult platSurfacePageUnlock(PlatSurface* surface);
// Tests: the surface reports PLAT_DDERR_SURFACELOST until it is restored.
void platSurfaceTestLose(PlatSurface* surface);
// Every surface of every display is lost, as when another program takes the
// screen: each reports PLAT_DDERR_SURFACELOST until it is restored. The input
// script's "lose" asks for it.
void platDisplayLoseSurfaces();
// A full-screen window minimised loses its display's surfaces, and they cannot
// be restored until the window is back.
void platDisplayWindowMinimized(PlatWindow* window, bool minimized);
// Tests: the next `count` restores of the surface fail.
void platSurfaceTestFailRestores(PlatSurface* surface, int count);
// Tests: the next `count` flips of the primary answer PLAT_DDERR_WASSTILLDRAWING.
void platSurfaceTestBusyFlips(PlatSurface* primary, int count);

// Palettes of 8-bit modes: entries 0x00RRGGBB.
PlatResult platPaletteCreate(PlatDisplay* display, const uint32_t* entries256, PlatPalette** out);
PlatResult platPaletteSetEntries(PlatPalette* palette, int first, int count, const uint32_t* entries);
void platPaletteRelease(PlatPalette* palette);
PlatResult platSurfaceSetPalette(PlatSurface* primary, PlatPalette* palette);

// ---------------------------------------------------------------------------
// The window and the presented frames.

// Paints a picture into the window's client area with its top-left corner at
// (0, 0), as a window paints itself while no video mode owns it; the update
// rectangle (null: all) limits what changes. Presents one frame.
void platDisplayPaintWindow(PlatWindow* window, const PlatBitmap& picture, const PlatRect* update);
// Shows the last frame again (after the menu overlay changed); not a new frame.
void platDisplayRefresh(PlatWindow* window);

uint64_t platDisplayFrameCount();
// The last presented frame as 0x00RRGGBB pixels of the window's client size;
// false before the first.
bool platDisplayLastFrame(PlatBitmap* out);
// Every presented frame is also handed to this function (null removes it).
using PlatFrameHook = void (*)(void* user, const PlatBitmap& frame);
void platDisplaySetFrameHook(PlatFrameHook hook, void* user);

// Cursor display count: shown while it is 0 or more; returns the new count.
int platDisplayShowCursor(bool show);
// Colour depth of the desktop in bits per pixel (32 when the host cannot tell).
int platDisplayDesktopBits();
void platDisplaySetWindowIcon(PlatWindow* window, const PlatBitmap& icon);
// The window's client area in screen coordinates ({0, 0, w, h} without a host window).
void platDisplayWindowClientRect(PlatWindow* window, PlatRect* out);

// The display layer: the driver table every module draws through, video modes,
// the three display buffers (render, back, primary), the screen pixel format and
// colour packing, the display devices and their 3-D drivers, and the names of
// display errors. Result codes: 0 success, QVID_NOT_OPEN, QVID_ALREADY_OPEN,
// QVID_DEVICE_FAILURE, -1 a failure already reported, QVID_NO_SURFACES,
// QVID_NO_PALETTE. No locks: one thread draws at a time.
#pragma once
#include <cstdint>

struct PlatWindow;
struct ImageRecord;
struct Plat3DTexture;

// A hardware texture: the system-memory copy that is locked and written, the
// device copy that draws, and how it draws.
struct HwTexture {
  Plat3DTexture* systemSurface;
  Plat3DTexture* videoSurface;
  int32_t blend;                   // QVID_TBLEND_*
  int32_t addressU;                // QVID_TADDRESS_*
  int32_t addressV;
};
enum : int32_t { QVID_TBLEND_DECAL = 1, QVID_TBLEND_MODULATE = 2, QVID_TBLEND_MODULATEALPHA = 4, QVID_TBLEND_DECALMASK = 5 };
enum : int32_t { QVID_TADDRESS_WRAP = 1, QVID_TADDRESS_CLAMP = 3 };

enum : int {
  QVID_OK = 0,
  QVID_NOT_OPEN = 0x5A560000,
  QVID_ALREADY_OPEN = 0x5A560001,
  QVID_DEVICE_FAILURE = 0x5A56FFFF,
  QVID_REPORTED = -1,
  QVID_NO_SURFACES = 0x400,
  QVID_NO_PALETTE = 0x800,
};

// Video modes of the settings.
enum : int {
  QVID_320x200x16 = 2,
  QVID_320x240x16 = 3,
  QVID_640x400x16 = 4,
  QVID_640x480x16 = 5,
  QVID_800x600x16 = 6,
  QVID_1024x768x16 = 7,
};

// A rectangle: left and top inclusive, right and bottom exclusive.
struct QVidRect {
  int32_t left, top, right, bottom;
};

enum { QVID_MAX_DEVICES = 4, QVID_MAX_DRIVERS = 4, QVID_NAME_SIZE = 32, QVID_DESCRIPTION_SIZE = 96 };

// The global driver block. Slots 4 to 10 and 18 to 31 belong to the Direct3D
// path; they are empty while no Direct3D device exists, and callers use them
// only in hardware mode.
struct VideoDriverTable {
  uint32_t frameCounter;           // every present that reached the device
  uint32_t reserved0[3];
  int32_t hardware;                // 0 software, 1 Direct3D
  int32_t zero;
  uint32_t reserved1;
  float depthTolerance;            // 0.02; set by the model module
  int32_t gameFlag;                // set by the game, not read here

  int (*blitRenderToBack)(const QVidRect* src, const QVidRect* dst);
  int (*blitBackToRender)(const QVidRect* src, const QVidRect* dst);
  int (*blitImageSurface)(ImageRecord* image, int keyed, const QVidRect* src, const QVidRect* dst);
  HwTexture* (*createTexture)(const char* name, ImageRecord* image, int alpha, int clampU, int clampV);
  int (*lockTexture)(HwTexture* texture, void** pixels, int* pitch);
  int (*unlockTexture)(HwTexture* texture);
  void (*releaseTextureSurface)(HwTexture* texture);
  void (*reloadTexture)(HwTexture* texture, ImageRecord* image);
  void (*freeTexture)(HwTexture* texture);
  void (*freeAllTextures)();
  void* (*createImageSurface)(ImageRecord* image);
  void* (*releaseImageSurface)(ImageRecord* image);
  int (*queryVideoMemory)(int device, uint32_t* total, uint32_t* free);
  int (*queryTextureMemory)(int device, uint32_t* total, uint32_t* free);
  int (*getDeviceAgp)(int device);
  int (*getGdiDC)(ImageRecord* image, struct QVidGdiDC** dc);
  int (*copyGdiText)(ImageRecord* image);
  void (*fogEnable)(int on);
  void (*fogStart)(float start);
  void (*fogEnd)(float end);
  void (*fogAll)(float start, float end, float unused);
  // Polygon submission of the Direct3D path; the point records are the
  // pipeline's projected points.
  void (*drawPolyFlat)(const void* points, uint32_t color, int alpha, int count, int priority, int overwrite);
  void (*drawPolyVertexColor)(const void* points, const uint32_t* colors, int alpha, int count, int priority,
                              int overwrite);
  void (*drawPolyLit)(const void* points, uint32_t color, const float* base, const float* shades,
                      const float* lights, const float* fogs, int alpha, int count, int priority, int overwrite);
  void (*drawPolyTextured)(const void* points, const float* uv, int count, HwTexture* texture, int priority,
                           float opacity, int overwrite);
  void (*drawPolyTexturedLit)(const void* points, const float* uv, const float* shades, const float* lights,
                              const float* fogs, int count, HwTexture* texture, int priority, float opacity,
                              int overwrite);
  void (*drawPolyTexturedShaded)(const void* points, const float* uv, const float* shades, const float* lights,
                                 const float* fogs, int count, HwTexture* texture, int priority, float opacity,
                                 int overwrite);
  void (*drawPoint)(const void* point, uint32_t color, int unused);
  void (*flushTransparent)();
  void (*flushOverwrite)();
  void (*drawTint)();
};
extern VideoDriverTable g_videoDriver;

// The memory device context of GDI text: a 16-bit top-down picture of the
// display size in the screen format, black where nothing was drawn.
struct QVidGdiDC {
  uint16_t* pixels;
  int width, height;
  int pitch;                       // bytes
  uint32_t redMask, greenMask, blueMask;
};

// ---------------------------------------------------------------------------
// Set-up.

int qVidReset();
int qVidOpen(PlatWindow* window, int hardwareMode, int primaryLockable, int mode);
int qVidClose();
int qVidIsOpen();
void qVidInstallTables(int hardwareMode, int primaryLockable);
int qVidSetMode(int mode);
void qVidSetModeSize(int mode);
int qVidSelectDevice(int index);
void qVidSetWindowStyle();
void qVidUpdateClientRect();
const QVidRect* qVidClientRect();
int qVidHardware();                  // the hardware mode
int qVidDisplayWidth();              // the primary buffer's size
int qVidDisplayHeight();
int qVidDoubled();

// Per frame and state switches.
int qVidSetHardware(int mode);
int qVidSetClearEnabled(int flag);
int qVidSetBufferSwap(int flag);
int qVidBufferSwap();
void qVidSetWireFrame(int value);
void qVidSetDither(int value);
void qVidSetClearColor(uint32_t pixel);
uint32_t qVidClearColor();
int qVidBeginScene();
// Direct3D path: records the tint quad (colour a screen pixel, rectangle or
// none for the back buffer, strength 0..1) that the drawTint slot draws.
void qVidSetTint(uint32_t colour, const QVidRect* rect, double strength);
int qVidEndScene();
int qVidSuspendPresent(int resume);
int qVidDepthBits();
// The screen tint of the Direct3D path: a quad over the rectangle (null: the
// whole back buffer) in the pixel's colour at the strength (0..1), drawn by
// the next drawTint.
void qVidSetTint(uint32_t pixel, const QVidRect* rect, double strength);
void qVidSetTintDepth(float depth);
// The default hardware texture, drawn in place of every texture that cannot be made.
HwTexture* qVidDefaultTexture();
// What the Direct3D path's device has drawn since it was made: polygons, the
// draw calls they took and the texture binds; all 0 without a device.
void qVidD3DCounts(uint64_t* polygons, uint64_t* drawCalls, uint64_t* textureBinds);

// Pixel formats and colours. Colours of three floats: 0..255 for packing,
// 0..1 for the setters.
void qVidSetScreenFormat(int redBits, int greenBits, int blueBits, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask);
void qVidScreenBits(int* red, int* green, int* blue);
void qVidScreenMasks(uint32_t* red, uint32_t* green, uint32_t* blue);
void qVidScreenShifts(int* red, int* green, int* blue);
uint32_t qVidPackRGB(uint8_t red, uint8_t green, uint8_t blue);
uint32_t qVidPackColor(const float* color);
void qVidSetFogColor(const float* color);
void qVidSetNodeColor(const float* color);
void qVidSetLightColor(const float* color);
int qVidStrongestLight();            // 0 red, 1 green, 2 blue
void qVidApplyFogColor();
void qVidApplyNodeColor();

// Queries and copies.
int qVidBitsPerPixel();
int qVidDeviceCount();
int qVidDriverCount();
const char* qVidDeviceName(int index);         // "" for an index that is not listed
const char* qVidDeviceDescription(int index);
// 1 when the device's 3-D driver rasterises on the processor (a software
// OpenGL): listed and selectable, but slower than the software renderer.
int qVidDeviceIsSoftware(int index);
uint32_t qVidDeviceFreeVideoMem(int index);
uint32_t qVidDeviceFreeTextureMem(int index);
const QVidRect* qVidBackRect();
ImageRecord* qVidGrabBuffer(int which);        // 0 render, 1 back, 2 primary
ImageRecord* qVidGrabRect(int which, const QVidRect* rect, ImageRecord* image);
int qVidLoadPalette(const char* fileName);

// ---------------------------------------------------------------------------
// The buffers.

void* qVidRenderPixels();
int qVidRenderWidth();
int qVidRenderHeight();
int qVidRenderPitch();
int qVidRenderLocked();
void* qVidBackPixels();
int qVidBackWidth();
int qVidBackHeight();
int qVidBackPitch();

// Called with the pixels whenever the render or back buffer is locked or
// flipped: the rasteriser and the 2-D layer above point their targets at them.
// At most four; adding one twice adds it once.
void qVidAddBufferHook(void (*hook)(void* pixels, int width, int height, int pitch));
int qVidLockRender();
int qVidUnlockRender();
int qVidLockBack();
int qVidUnlockBack();
int qVidLockPrimary();
int qVidUnlockPrimary();
int qVidClearRender(const QVidRect* rect = nullptr);
int qVidClearBack(const QVidRect* rect = nullptr);
int qVidClearDepth(const QVidRect* rect);
// The present flag: on the software path with buffer swapping on, 0 exchanges
// the render and back buffers after the present; on the Direct3D path, 1
// copies the back buffer (the 2-D page) over the render buffer before the
// flip. Pages drawn on the back buffer present with 1 (the default); the
// in-flight frame, whose picture is in the render buffer, with 0.
int qVidPresent(const QVidRect* src = nullptr, const QVidRect* dst = nullptr, int wait = 1, int presentFlag = 1);
int qVidClip(int* coordinate, int low, int high);
int qVidBlitImage(ImageRecord* image, int x, int y, uint16_t key, const QVidRect* src);

// ---------------------------------------------------------------------------
// The display driver.

int qVidEnumerateDevices();
void qVidFlipToGDI();

// The error reporter: names the code, hands one line to the trace sink and
// returns -1 (0 for result 0, which reports nothing).
int qVidError(int32_t code, const char* file, int line);
// The name of a display error code, "Unknown Error" for codes outside the table.
const char* qVidErrorName(int32_t code);

// The display layer's module state, shared by its source files (and read by
// its tests).
#pragma once
#include <cstdint>

#include "plat_display.h"
#include "plat_gl3d.h"
#include "qVideo.h"

struct VideoBuffer {
  int width;
  int height;
  int pitch;            // bytes
  int valid;            // 1 once the buffer has been locked
  void* pixels;         // as of the last lock
  int locked;
  int pageLocked;       // page-locked for an asynchronous blit
  PlatSurface* surface;
};

struct VideoD3DDriver {
  char name[QVID_NAME_SIZE];
  char description[QVID_DESCRIPTION_SIZE];
  const uint8_t* guidPtr;
  uint8_t guid[16];
  PlatDisplay3DDriverDesc desc;   // a maximum texture side of 0 reads 256
};

struct VideoDevice {
  const uint8_t* guidPtr;         // &guid, or null for the primary display
  uint8_t guid[16];
  char name[QVID_NAME_SIZE];      // "[AGP]" appended for non-local video memory
  char description[QVID_DESCRIPTION_SIZE];
  uint32_t totalVideoMem, freeVideoMem;
  uint32_t totalTextureMem, freeTextureMem;
  int agp;
  int driverCount;
  VideoD3DDriver drivers[QVID_MAX_DRIVERS];
  int index;
};

// The device operations behind the buffers; only `present` differs between
// the software and the Direct3D path.
struct VideoDeviceOps {
  int (*open)();
  int (*close)();
  int (*present)(const QVidRect* src, const QVidRect* dst, int wait, int presentFlag);
  int (*setPalette)(int first, int count, const uint8_t (*entries)[4]);
  int (*setMode)(int mode);
  int (*unlockBuffer)(VideoBuffer* buffer);
  int (*lockBuffer)(VideoBuffer* buffer);
  int (*clearBuffer)(const QVidRect* rect, VideoBuffer* buffer);
  int (*clearDepthRect)(const QVidRect* rect);
  void (*applyFogColor)();
};

struct VideoState {
  int hardware;
  int primaryLockable;
  int doubled;
  int bufferSwap;
  int clearEnabled;
  int flipChain;
  int wireFrameRequest;
  int ditherRequest;
  int strongestLight;
  int suspendCount;
  int sceneCount;
  int bitsPerPixel;
  int open;

  int redBits, greenBits, blueBits;
  uint32_t redMask, greenMask, blueMask;
  int redShift, greenShift, blueShift;
  uint32_t redByteMask, greenByteMask, blueByteMask;

  PlatWindow* window;
  QVidRect clientRect;
  uint32_t clearColor;
  float fogColor[3], lightColor[3], nodeColor[3], appliedFogColor[3];

  VideoBuffer render, back, primary;

  char paletteName[256];
  uint8_t brightness;
  uint8_t paletteFile[1024];
  uint8_t palette[256][4];

  VideoDevice devices[QVID_MAX_DEVICES];
  int deviceCount;
  int driverCount;
  VideoDevice* currentDevice;
  VideoD3DDriver* currentDriver;

  QVidGdiDC gdi;
  uint16_t* gdiPixels;

  HwTexture* defaultTexture;

  // The Direct3D device: its render-state cache (sent only on change), and
  // whether the device's render target holds drawing that the render
  // buffer's memory does not have yet.
  Plat3DDevice* device;
  struct {
    int shadeMode, alphaBlend, zWrite, textureBlend, addressU, addressV, fogEnable, fogMode;
    float fogStart, fogEnd;
  } cache;
  int deviceNewer;

  // The display driver's objects.
  PlatDisplay* display;
  PlatPalette* ddPalette;
};

extern VideoState g_vid;
extern VideoDeviceOps g_vidOps;

// Fills the device operations and the driver table's slots for a path.
void qVidDDInstall(int hardwareMode);
// Releases every surface and the display object and restores the desktop.
void qVidDDReleaseAll();
// The non-AGP memory choice of off-screen surfaces (see the set-mode step).
uint32_t qVidDDOffscreenMemory();

// Clips a blit to the back buffer: the destination's edges to the buffer, the
// source's edges by the same amounts. 0, or the clip amount when nothing is
// left (negative: left of or above the buffer; positive: right of or below).
int qVidClipBlit(QVidRect* src, QVidRect* dst);
// One blit with the restore loop; 0, or -1 after the failure was reported.
int qVidDDBlit(PlatSurface* dst, const QVidRect* dstRect, PlatSurface* src, const QVidRect* srcRect, uint32_t flags);

// The display driver's lock, unlock and clear of a buffer's surface.
int qVidDDLock(VideoBuffer* buffer);
int qVidDDUnlock(VideoBuffer* buffer);
int qVidDDClear(const QVidRect* rect, VideoBuffer* buffer);

// The Direct3D device (qvid_ddd3d): creation on the render buffer's size at
// the mode set, release, the device ops and slots it fills, scenes, the
// default texture, and keeping the render buffer's memory and the device's
// render target the same picture.
int qVidD3DCreateDevice();
void qVidD3DReleaseDevice();
void qVidD3DFreeDefaultTexture();
void qVidD3DInstall(int hardwareMode);
int qVidD3DBeginScene();
int qVidD3DEndScene();
void qVidD3DCreateDefaultTexture();
void qVidD3DSyncRenderMemory();    // the device's drawing into the render buffer's memory
void qVidD3DSyncRenderTarget();    // the render buffer's memory into the device
// Polygon submission (qvid_d3dpoly): the slots, the lists' reset and the tint.
void qVidD3DInstallPolygons();
void qVidD3DResetLists();
void qVidD3DResetTint();
// Sends a render state through the cache: only when it differs from `cached`.
void qVidD3DCachedState(int* cached, Plat3DRenderState state, int value);
void qVidD3DState(Plat3DRenderState state, uint32_t value);

// Reports a failed platform call of this module with its line.
#define QVID_FAIL(code, file) qVidError((code), (file), __LINE__)

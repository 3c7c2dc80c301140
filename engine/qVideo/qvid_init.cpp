// Display layer state: the driver table, reset, open and close of a video mode,
// the mode table, the screen format and colours, devices and palettes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_file.h"
#include "plat_menu.h"
#include "plat_time.h"
#include "plat_window.h"
#include "qError.h"
#include "qImage.h"
#include "qUtil.h"
#include "qvid_local.h"

// Keeps the display layer's state in g_vid and drives the device through the function table
// g_vidOps. qVidReset must come first: it clears the state, installs the tables and enumerates the
// devices. qVidSelectDevice can then pick software or hardware, and qVidOpen runs the open
// operation, sets the mode and builds the GDI picture. Sizes, channel shifts and colours stored on
// the way are what the packing, grab and query functions read later. The hardware flag lives in
// g_vid, in the driver table and in qUtl, and the functions that change it write all three
// together.
VideoDriverTable g_videoDriver;
VideoState g_vid;
VideoDeviceOps g_vidOps;

namespace {

// The image library sits below and reaches the driver, the hardware mode and
// the screen format only through what this registers with it.
void RegisterWithImages() { qImgSetDisplay({&g_videoDriver, qVidHardware, qVidScreenBits, qVidPackColor}); }

struct ModeSize {
  int primaryW, primaryH, renderW, renderH, doubled;
};

// The table is indexed by mode number minus QVID_320x200x16, so the entries must stay in the order
// of the mode constants. In the doubled modes the primary is twice the render size both ways, as
// 640x400 is to 320x200.
const ModeSize kModes[] = {
    {640, 400, 320, 200, 1},   // 2
    {640, 480, 320, 240, 1},   // 3
    {640, 400, 640, 400, 0},   // 4
    {640, 480, 640, 480, 0},   // 5
    {800, 600, 800, 600, 0},   // 6
    {1024, 768, 1024, 768, 0}, // 7
};

// The render buffer as the 3-D device last drew it.
VideoBuffer* BufferOf(int which) {
  switch (which) {
    case 0: qVidD3DSyncRenderMemory(); return &g_vid.render;
    case 1: return &g_vid.back;
    case 2: return &g_vid.primary;
    default: return nullptr;
  }
}

// Scales 0..1 components to 0..255, the range ByteOf and qVidPackColor work in.
void StoreColor(float* out, const float* color) {
  for (int i = 0; i < 3; ++i) out[i] = color[i] * 255.0f;
}

bool SameColor(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Rounds to nearest and clamps: 127.6 becomes 128, -3 becomes 0 and 300 becomes 255. The clamp
// comes before the cast because casting an out-of-range float to a byte is undefined.
uint8_t ByteOf(float v) {
  float r = v + 0.5f;
  if (r <= 0.0f) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<uint8_t>(r);
}

// The GDI text picture: display size, screen format, black.
void CreateGdiPicture() {
  // Runs after the mode set, because it copies the primary size and the channel masks out of
  // g_vid.
  QVidGdiDC& dc = g_vid.gdi;
  dc.width = g_vid.primary.width;
  dc.height = g_vid.primary.height;
  dc.pitch = dc.width * 2;
  dc.redMask = g_vid.redMask;
  dc.greenMask = g_vid.greenMask;
  dc.blueMask = g_vid.blueMask;
  // Two bytes per pixel to match the pitch, and calloc's zero fill is what makes the picture
  // black.
  g_vid.gdiPixels = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(dc.width) * dc.height, 2));
  dc.pixels = g_vid.gdiPixels;
}

// The palette handed to the device: each file entry {red, green, blue} becomes
// {red, green, blue, 0}, then moved by the brightness step.
int ApplyPalette() {
  if (!g_vid.open) return QVID_NOT_OPEN;
  // Brightness 4, the reset value, gives step 0 and leaves the file's colours unchanged. Each step
  // moves every channel by 8: brightness 6 adds 16, so 100 becomes 116 and 250 is clamped to 255.
  int step = g_vid.brightness * 8 - 32;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      int v = g_vid.paletteFile[i * 3 + c] + step;
      g_vid.palette[i][c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    g_vid.palette[i][3] = 0;
  }
  return g_vidOps.setPalette(0, 256, g_vid.palette);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up.

int qVidReset() {
  // Everything is zeroed first, so the non-zero defaults below have to follow. Pointers held in
  // the old state are simply forgotten, so this is for start-up and not for an open display.
  g_vid = VideoState{};
  g_videoDriver = VideoDriverTable{};
  g_vid.brightness = 4;
  g_vid.primaryLockable = 1;
  g_vid.ditherRequest = -1;
  g_videoDriver.depthTolerance = 0.02f;
  qVidD3DResetLists();
  qVidInstallTables(0, 1);
  qVidEnumerateDevices();
  // Points at the array slot itself, so currentDevice is not null after a reset even when the
  // enumeration found nothing. A null currentDriver goes with the software path.
  g_vid.currentDevice = &g_vid.devices[0];
  g_vid.currentDriver = nullptr;
  return QVID_OK;
}

int qVidOpen(PlatWindow* window, int hardwareMode, int primaryLockable, int mode) {
  if (g_vid.open) return QVID_ALREADY_OPEN;
  g_vid.window = window;
  g_videoDriver.frameCounter = 0;
  // Must precede the open call, which goes through g_vidOps and therefore needs the table for the
  // chosen path.
  qVidInstallTables(hardwareMode, primaryLockable);
  int r = g_vidOps.open();
  if (r != 0) {
    Q_TRACE("Failed to open video mode");
    return r;
  }
  platDisplayShowCursor(false);
  // Set before the mode is, because qVidSetMode refuses to work while this is 0. It also lets the
  // failure branch below undo the open through qVidClose, which checks the same flag.
  g_vid.open = 1;
  r = qVidSetMode(mode);
  if (r != 0) {
    Q_TRACE("Failed to set video mode");
    qVidClose();
    return r;
  }
  // The default texture and the tint belong to the 3-D device, so the software path skips them.
  if (g_vid.hardware != 0) {
    qVidD3DCreateDefaultTexture();
    qVidD3DResetTint();
  }
  qVidUpdateClientRect();
  CreateGdiPicture();
  return QVID_OK;
}

int qVidClose() {
  if (!g_vid.open) return QVID_NOT_OPEN;
  // Cleared before the close operation runs, so a second call returns QVID_NOT_OPEN and does not
  // close the device twice.
  g_vid.open = 0;
  g_vidOps.close();
  platDisplayShowCursor(true);
  return QVID_OK;
}

int qVidIsOpen() { return g_vid.open; }

// Switches the whole layer to one path: the flag in its three places, the image library's hooks,
// then the operations and driver slots that qVidDDInstall fills. qVidReset, qVidOpen and
// qVidSelectDevice all come through here.
void qVidInstallTables(int hardwareMode, int primaryLockable) {
  g_vid.hardware = hardwareMode;
  g_videoDriver.hardware = hardwareMode;
  qUtlSetVideoHardware(hardwareMode);
  RegisterWithImages();
  g_vid.primaryLockable = primaryLockable;
  qVidDDInstall(hardwareMode);
  // The test is needed during qVidReset, which installs the tables before any device has been
  // chosen.
  if (g_vid.currentDevice) g_vid.currentDevice->agp = 0;
}

int qVidSetMode(int mode) {
  if (!g_vid.open) return QVID_NOT_OPEN;
  // The sizes are stored first so that they are already in g_vid when the device operation runs.
  qVidSetModeSize(mode);
  return g_vidOps.setMode(mode);
}

void qVidSetModeSize(int mode) {
  // An unknown mode leaves the previous sizes in place; qVidSetMode still passes the number on,
  // and the device operation's result decides.
  if (mode < QVID_320x200x16 || mode > QVID_1024x768x16) return;
  const ModeSize& m = kModes[mode - QVID_320x200x16];
  g_vid.primary.width = g_vid.back.width = m.primaryW;
  g_vid.primary.height = g_vid.back.height = m.primaryH;
  g_vid.render.width = m.renderW;
  g_vid.render.height = m.renderH;
  g_vid.doubled = m.doubled;
  g_vid.bitsPerPixel = 16;  // 8 bits only below mode 2, which the table does not have
}

// Returns 0 for software (index -1), 1 for a hardware device and -1 for an index out of range,
// which changes nothing. A hardware choice takes the device's first driver. The tables are
// reinstalled with the primaryLockable value already in force.
int qVidSelectDevice(int index) {
  if (index == -1) {
    qVidInstallTables(0, g_vid.primaryLockable);
    g_vid.currentDevice = &g_vid.devices[0];
    g_vid.currentDriver = nullptr;
    return 0;
  }
  if (index < 0 || index >= g_vid.deviceCount) return -1;
  qVidInstallTables(1, g_vid.primaryLockable);
  g_vid.currentDevice = &g_vid.devices[index];
  g_vid.currentDriver = &g_vid.currentDevice->drivers[0];
  return 1;
}

// Full screen takes the window over as a plain pop-up without its menu; a
// windowed mode keeps the menu, which is then the only way to reach it.
void qVidSetWindowStyle() {
  PlatWindow* w = g_vid.window;
  if (!w) return;
  // A non-zero primaryLockable stands for full screen here.
  if (g_vid.primaryLockable) platMenuAttach(w, nullptr);
  platMsgSend(w, PLAT_MSG_PAINT, 0, 0);
  platWindowRaise(w);
}

void qVidUpdateClientRect() {
  PlatRect r{0, 0, 0, 0};
  platDisplayWindowClientRect(g_vid.window, &r);
  g_vid.clientRect = QVidRect{r.left, r.top, r.right, r.bottom};
}

const QVidRect* qVidClientRect() { return &g_vid.clientRect; }
int qVidHardware() { return g_vid.hardware; }
int qVidDisplayWidth() { return g_vid.primary.width; }
int qVidDisplayHeight() { return g_vid.primary.height; }
int qVidDoubled() { return g_vid.doubled; }

// ---------------------------------------------------------------------------
// Per frame and state switches.

int qVidSetHardware(int mode) {
  int old = g_vid.hardware;
  g_vid.hardware = mode;
  g_videoDriver.hardware = mode;
  qUtlSetVideoHardware(mode);
  RegisterWithImages();
  return old;
}

int qVidSetClearEnabled(int flag) {
  int old = g_vid.clearEnabled;
  g_vid.clearEnabled = flag;
  return old;
}

// Returns the previous flag, except in a doubled mode, where a change is refused and the result is
// 0. Asking for the current value returns before that test and does nothing.
int qVidSetBufferSwap(int flag) {
  if (flag == g_vid.bufferSwap) return flag;
  if (g_vid.doubled) return 0;
  int old = g_vid.bufferSwap;
  g_vid.bufferSwap = flag;
  // Only the software path blits when swapping is turned off, and only when the driver has filled
  // that slot.
  if (!flag && g_vid.hardware == 0 && g_videoDriver.blitBackToRender) g_videoDriver.blitBackToRender(nullptr, nullptr);
  return old;
}

int qVidBufferSwap() { return g_vid.bufferSwap; }
void qVidSetWireFrame(int value) { g_vid.wireFrameRequest = value; }
void qVidSetDither(int value) { g_vid.ditherRequest = value; }
void qVidSetClearColor(uint32_t pixel) { g_vid.clearColor = pixel; }
uint32_t qVidClearColor() { return g_vid.clearColor; }

int qVidBeginScene() {
  // Begins do not nest: the count goes no higher than 1, so further begins are ignored and the
  // first qVidEndScene closes the scene.
  if (g_vid.sceneCount > 0) return 0;
  qVidD3DBeginScene();
  g_vid.sceneCount = 1;
  return 0;
}

int qVidEndScene() {
  // An end without a begin is ignored, which keeps the count from going negative.
  if (g_vid.sceneCount <= 0) return 0;
  if (g_vid.sceneCount == 1) qVidD3DEndScene();
  --g_vid.sceneCount;
  return 0;
}

// Zero suspends and any other value resumes; both return the new count. Suspensions add up, so
// each needs its own resume, and only the suspending call waits 100 ms.
int qVidSuspendPresent(int resume) {
  if (resume) return --g_vid.suspendCount;
  ++g_vid.suspendCount;
  platSleepMs(100);
  return g_vid.suspendCount;
}

int qVidDepthBits() { return g_vid.hardware != 0 ? 16 : 32; }

// ---------------------------------------------------------------------------
// Pixel formats and colours.

void qVidSetScreenFormat(int redBits, int greenBits, int blueBits, uint32_t redMask, uint32_t greenMask,
                         uint32_t blueMask) {
  RegisterWithImages();
  g_vid.redBits = redBits;
  g_vid.greenBits = greenBits;
  g_vid.blueBits = blueBits;
  g_vid.redMask = redMask;
  g_vid.greenMask = greenMask;
  g_vid.blueMask = blueMask;
  // Assumes red on top, then green, then blue at the bottom, with no gaps. For 5-6-5 the shifts
  // are red 16 - 8 = 8, green 11 - 8 = 3 and blue 8 - 5 = 3. Red and green shift left and blue
  // shifts right, so the three are not interchangeable.
  g_vid.redShift = redBits + greenBits + blueBits - 8;
  g_vid.greenShift = greenBits + blueBits - 8;
  g_vid.blueShift = 8 - blueBits;
  // Keeps a channel's top bits inside a byte: 5 bits give 31 << 3 = 0xF8 and 6 bits give 63 << 2 =
  // 0xFC.
  g_vid.redByteMask = ((1u << redBits) - 1) << (8 - redBits);
  g_vid.greenByteMask = ((1u << greenBits) - 1) << (8 - greenBits);
  g_vid.blueByteMask = ((1u << blueBits) - 1) << (8 - blueBits);
}

void qVidScreenBits(int* red, int* green, int* blue) {
  // Null pointers are skipped here and in the two getters below, so a caller can ask for one
  // channel only.
  if (red) *red = g_vid.redBits;
  if (green) *green = g_vid.greenBits;
  if (blue) *blue = g_vid.blueBits;
}

void qVidScreenMasks(uint32_t* red, uint32_t* green, uint32_t* blue) {
  if (red) *red = g_vid.redMask;
  if (green) *green = g_vid.greenMask;
  if (blue) *blue = g_vid.blueMask;
}

void qVidScreenShifts(int* red, int* green, int* blue) {
  if (red) *red = g_vid.redShift;
  if (green) *green = g_vid.greenShift;
  if (blue) *blue = g_vid.blueShift;
}

uint32_t qVidPackRGB(uint8_t red, uint8_t green, uint8_t blue) {
  // In 5-6-5, (255, 128, 0) gives 0xF8 << 8 = 0xF800 and 0x80 << 3 = 0x0400, together 0xFC00. Blue
  // needs no mask because its right shift already drops the low bits.
  return ((red & g_vid.redByteMask) << g_vid.redShift) | ((green & g_vid.greenByteMask) << g_vid.greenShift) |
         (blue >> g_vid.blueShift);
}

uint32_t qVidPackColor(const float* color) { return qVidPackRGB(ByteOf(color[0]), ByteOf(color[1]), ByteOf(color[2])); }

void qVidSetFogColor(const float* color) { StoreColor(g_vid.fogColor, color); }
void qVidSetNodeColor(const float* color) { StoreColor(g_vid.nodeColor, color); }

void qVidSetLightColor(const float* color) {
  StoreColor(g_vid.lightColor, color);
  // Software mode keeps the last index found. On a tie the lower index wins, so equal red and
  // green give 0.
  if (!g_vid.hardware) return;
  const float* c = g_vid.lightColor;
  if (c[0] >= c[1] && c[0] >= c[2]) g_vid.strongestLight = 0;
  else if (c[1] >= c[2]) g_vid.strongestLight = 1;
  else g_vid.strongestLight = 2;
}

int qVidStrongestLight() { return g_vid.strongestLight; }

void qVidApplyFogColor() {
  // appliedFogColor records the last colour handed to the device, so an unchanged colour costs no
  // device call.
  if (SameColor(g_vid.fogColor, g_vid.appliedFogColor)) return;
  std::memcpy(g_vid.appliedFogColor, g_vid.fogColor, sizeof g_vid.fogColor);
  if (g_vidOps.applyFogColor) g_vidOps.applyFogColor();
}

void qVidApplyNodeColor() {
  // Compares with the fog's record on purpose: node and fog colour share one device setting.
  // Writing the node colour there makes the next qVidApplyFogColor see a difference and send the
  // fog colour again.
  if (SameColor(g_vid.nodeColor, g_vid.appliedFogColor)) return;
  std::memcpy(g_vid.appliedFogColor, g_vid.nodeColor, sizeof g_vid.nodeColor);
  if (g_vidOps.applyFogColor) g_vidOps.applyFogColor();
}

// ---------------------------------------------------------------------------
// Queries and copies.

int qVidBitsPerPixel() { return g_vid.bitsPerPixel; }
int qVidDeviceCount() { return g_vid.deviceCount; }
int qVidDriverCount() { return g_vid.driverCount; }

// An index out of range gives an empty string, not null. The text lives in g_vid, so the pointer's
// contents are lost at the next qVidReset.
const char* qVidDeviceName(int index) {
  return index >= 0 && index < g_vid.deviceCount ? g_vid.devices[index].name : "";
}

const char* qVidDeviceDescription(int index) {
  return index >= 0 && index < g_vid.deviceCount ? g_vid.devices[index].description : "";
}

int qVidDeviceIsSoftware(int index) {
  // Judges by the first driver only; a device without drivers counts as not software.
  if (index < 0 || index >= g_vid.deviceCount || g_vid.devices[index].driverCount == 0) return 0;
  return g_vid.devices[index].drivers[0].desc.software ? 1 : 0;
}

uint32_t qVidDeviceFreeVideoMem(int index) {
  return index >= 0 && index < g_vid.deviceCount ? g_vid.devices[index].freeVideoMem : 0;
}

uint32_t qVidDeviceFreeTextureMem(int index) {
  return index >= 0 && index < g_vid.deviceCount ? g_vid.devices[index].freeTextureMem : 0;
}

const QVidRect* qVidBackRect() {
  // One static rectangle serves every caller, and the next call overwrites it, so copy it if it
  // must last.
  static QVidRect s_rect;
  s_rect = QVidRect{0, 0, g_vid.back.width, g_vid.back.height};
  return &s_rect;
}

namespace {

// A new 16-bit image that owns a pixel buffer of its size; null when out of memory.
ImageRecord* NewImage(int width, int height) {
  ImageRecord* image = qImgNew();
  if (!image) return nullptr;
  qImgSetSize(image, width, height);
  image->pixels = std::malloc(static_cast<size_t>(width) * height * 2);
  if (!image->pixels) {
    qImgFree(image);
    return nullptr;
  }
  // The ownership flag is set only once there is a buffer, so the failure path above frees an
  // image that does not claim one.
  image->flags = Q_IMG_16BIT | Q_IMG_OWNS_PIXELS;
  return image;
}

void CopyRows(const VideoBuffer& b, int left, int top, int width, int height, uint16_t* to, int toStride) {
  // The buffer's pitch is in bytes while toStride counts pixels. With pitch 1280, top 2 and left 3
  // the copy starts at byte 2 * 1280 + 3 * 2 = 2566.
  const uint8_t* from = static_cast<const uint8_t*>(b.pixels) + static_cast<size_t>(top) * b.pitch + left * 2;
  for (int y = 0; y < height; ++y)
    std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * b.pitch,
                static_cast<size_t>(width) * 2);
}

}  // namespace

ImageRecord* qVidGrabBuffer(int which) {
  VideoBuffer* b = BufferOf(which);
  if (!b) return nullptr;
  // The primary is locked whichever buffer was asked for. Failures past this point leave image
  // null and fall through to the unlock, so the pair stays balanced.
  qVidLockPrimary();
  ImageRecord* image = nullptr;
  if (b->pixels && b->width > 0 && b->height > 0 && (image = NewImage(b->width, b->height))) {
    auto* to = static_cast<uint16_t*>(image->pixels);
    // Rows without padding go in one copy; otherwise each row is copied alone to leave the padding
    // out.
    if (b->pitch / 2 == b->width) std::memcpy(to, b->pixels, static_cast<size_t>(b->width) * b->height * 2);
    else CopyRows(*b, 0, 0, b->width, b->height, to, b->width);
  }
  qVidUnlockPrimary();
  return image;
}

// The given image is taken to be the requested rectangle's size: the clipped
// part lands at its clip offsets, and nothing is written outside the image.
ImageRecord* qVidGrabRect(int which, const QVidRect* rect, ImageRecord* image) {
  VideoBuffer* b = BufferOf(which);
  if (!b || !rect || !b->pixels) return nullptr;
  QVidRect c = *rect;
  if (c.left < 0) c.left = 0;
  if (c.top < 0) c.top = 0;
  if (c.right > b->width) c.right = b->width;
  if (c.bottom > b->height) c.bottom = b->height;
  if (c.right <= c.left || c.bottom <= c.top) return nullptr;
  int w = c.right - c.left, h = c.bottom - c.top;
  // Without an image a new one is made at the clipped size, so there the offsets do not apply.
  if (!image) {
    image = NewImage(w, h);
    if (image) CopyRows(*b, c.left, c.top, w, h, static_cast<uint16_t*>(image->pixels), w);
    return image;
  }
  // A rectangle from -10 to 50 is clipped to 0..50, so w is 50 and offX is 10, and the image must
  // be at least 60 wide.
  int offX = c.left - rect->left, offY = c.top - rect->top;
  if (!image->pixels || !(image->flags & Q_IMG_16BIT) || image->width < offX + w || image->height < offY + h) {
    Q_TRACE("qVidGrabRect: image %dx%d too small for the rectangle", image->width, image->height);
    return nullptr;
  }
  int stride = image->rowStride > 0 ? image->rowStride : image->width;
  CopyRows(*b, c.left, c.top, w, h, static_cast<uint16_t*>(image->pixels) + static_cast<size_t>(offY) * stride + offX,
           stride);
  return image;
}

int qVidLoadPalette(const char* fileName) {
  // A null name loads the file named last time again.
  if (fileName) {
    std::strncpy(g_vid.paletteName, fileName, sizeof g_vid.paletteName - 1);
    // strncpy writes no terminator when the name fills the buffer.
    g_vid.paletteName[sizeof g_vid.paletteName - 1] = '\0';
  }
  FILE* f = platFileOpen(g_vid.paletteName, "rb");
  if (!f) {
    std::fprintf(stderr, "QVID: could not open palette %s\n", g_vid.paletteName);
    std::fflush(stderr);
    return QVID_NO_PALETTE;
  }
  // Counts whole 3-byte entries, so a full file is 768 bytes. A short file has already overwritten
  // part of paletteFile, but the converted palette and the device keep their old colours.
  size_t n = std::fread(g_vid.paletteFile, 3, 256, f);
  std::fclose(f);
  if (n != 256) {
    std::fprintf(stderr, "QVID: palette %s is shorter than 256 entries\n", g_vid.paletteName);
    std::fflush(stderr);
    return QVID_NO_PALETTE;
  }
  return ApplyPalette();
}

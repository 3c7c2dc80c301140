// Rasteriser start and stop, the render target, the perspective settings and
// the selection of the pixel routines for the screen format.
#include "qCfg.h"
#include "qVideo.h"
#include "qrndr_local.h"

RenderTarget g_qRndrTarget = {nullptr, 0, 0, 0, 1};
RenderState g_qRndrState = {1.0f, 0.0f, 1, 1};
RenderPerspective g_qRndrPersp;
RenderScreenFormat g_rndrFormat;
PixelRoutineTable g_qRndrRoutines;

namespace {

// GfxFlags without a setting: every bit set.
int32_t s_gfxMissing = -1;
// Never null, so the flags can be read and written without a check.
int32_t* s_gfxFlags = &s_gfxMissing;

// Called from qRndrInit alone, so the hardware state at that moment decides which setting is used.
void BindGfxFlags() {
  s_gfxMissing = -1;
  const qCfgSetting* s = qCfgFind(qVidHardware() ? "GfxFlags_HW" : "GfxFlags_SW");
  // A missing setting, or one of another type, falls back to the local value. Otherwise the
  // pointer leads into the setting itself, and clearing a flag through it changes the stored
  // value.
  s_gfxFlags = (s && s->type == Q_CFG_DWORD) ? const_cast<int32_t*>(&s->value.i) : &s_gfxMissing;
}

// Rounds down to a power of two so that the length has an exact log2: 48 gives 32 with log2 5, or
// 64 bytes at two bytes per pixel.
void SetRunLength(int length) {
  RenderPerspective& p = g_qRndrPersp;
  int log2 = 0;
  while ((2 << log2) <= length) ++log2;
  p.runLength = 1 << log2;
  p.runLengthLog2 = log2;
  p.runLengthFloat = static_cast<float>(p.runLength);
  p.runLengthBytes = p.runLength * g_qRndrTarget.bytesPerPixel;
}

// Halvings until the size is at most 3, plus one; 0 for a size of 1.
uint8_t SizeExponent(int size) {
  // For 256, seven halvings reach 2 and the result is 8; for 100, five reach 3 and the result is
  // 6. This is log2 rounded down.
  if (size <= 1) return 0;
  uint8_t n = 1;
  while (size > 3) {
    size >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

int qRndrInit() {
  RndrSpanStateClear();
  qRndrSetPerspectiveInverseZTolerance(0.0001f);
  g_qRndrPersp.runLengthRequested = 32;
  // Any earlier target is forgotten. This must come before SetRunLength, which multiplies by the
  // bytes per pixel.
  g_qRndrTarget = {nullptr, 0, 0, 0, 1};
  SetRunLength(32);
  // The reciprocal of a distance of about 300, in the form qRndrSetPerspectiveFarZ stores.
  g_qRndrPersp.farInverseDepth = 0.00333f;
  qRndrSetPerspectiveAdaptive(0, 0, 0.0f);
  g_qRndrState = {1.0f, 0.0f, 1, 1};
  RndrQueuesClear();
  RndrGlowReset();
  RndrColorTablesInit();
  g_qRndrPersp.mipmapping = 1;
  // These three entries do not depend on the pixel format; the run routines follow in
  // qRndrSelectRoutines.
  g_qRndrRoutines.spanInsert = qRndrSpanInsert;
  g_qRndrRoutines.spanTest = qRndrSpanTest;
  g_qRndrRoutines.blitImage = qRndrBlitSW;
  BindGfxFlags();
  return 0;
}

int qRndrTerm() {
  RndrSpanBufferFree();
  qRndrEffectsFree();
  // Lets go of the setting, so no pointer into the configuration is kept after the stop.
  s_gfxFlags = &s_gfxMissing;
  return 0;
}

int qRndrSetupForMode() {
  qRndrEffectsAlloc();
  return qRndrSelectRoutines();
}

// Reads the screen format first, since the colour tables are rebuilt from it and the green bits
// choose the routines. Call it again after a format or flag change.
int qRndrSelectRoutines() {
  RenderScreenFormat& f = g_rndrFormat;
  qVidScreenBits(&f.redBits, &f.greenBits, &f.blueBits);
  qVidScreenMasks(&f.redMask, &f.greenMask, &f.blueMask);
  qVidScreenShifts(&f.redShift, &f.greenShift, &f.blueShift);
  RndrColorTablesRebuild();
  *s_gfxFlags &= ~Q_GFX_MMX;
  if (*s_gfxFlags & Q_GFX_SHORT_ADAPTIVE) qRndrSetPerspectiveAdaptive(16, 64, 0.1f);
  else qRndrSetPerspectiveAdaptive(32, 512, 0.1f);
  // The run routines write 16-bit pixels; for another pixel size the table keeps its earlier run
  // entries.
  if (g_qRndrTarget.bytesPerPixel != 2) return 0;
  RndrFillRoutines(f.greenBits, *s_gfxFlags);
  return 0;
}

void RndrFillRoutines(int greenBits, int32_t gfxFlags) {
  PixelRoutineTable& t = g_qRndrRoutines;
  t.pixelRun = qRndrPixelRun;
  t.lineRun = qRndrLineRun;
  t.dashedLineRun = qRndrDashedLineRun;
  t.clippedLineRun = qRndrClippedLineRun;
  t.fillRun = qRndrFillRun;
  const bool is555 = greenBits == 5;
  t.blendRun = is555 ? qRndrBlendRun555 : qRndrBlendRun565;
  t.shadeRun = is555 ? qRndrShadeRun555 : qRndrShadeRun565;
  t.textureRun16 = qRndrTextureRun16;
  t.textureRun8 = qRndrTextureRun8;
  // The full set has true mask and alpha blending. Without it, masked and keyed runs just skip
  // texels of value 0, and constant alpha draws opaque.
  if (gfxFlags & Q_GFX_FULL_ROUTINES) {
    const bool is565 = greenBits == 6;
    t.maskRun16 = is565 ? qRndrMaskRun16_565 : qRndrMaskRun16_555;
    t.maskRun8 = is565 ? qRndrMaskRun8_565 : qRndrMaskRun8_555;
    t.alphaRun16 = is565 ? qRndrAlphaRun16_565 : qRndrAlphaRun16_555;
    t.alphaRun8 = is565 ? qRndrAlphaRun8_565 : qRndrAlphaRun8_555;
    t.maskAlphaRun16 = is565 ? qRndrMaskAlphaRun16_565 : qRndrMaskAlphaRun16_555;
    t.maskAlphaRun8 = is565 ? qRndrMaskAlphaRun8_565 : qRndrMaskAlphaRun8_555;
    t.keyAlphaRun16 = is565 ? qRndrKeyAlphaRun16_565 : qRndrKeyAlphaRun16_555;
    t.keyAlphaRun8 = is565 ? qRndrKeyAlphaRun8_565 : qRndrKeyAlphaRun8_555;
  } else {
    t.maskRun16 = t.maskAlphaRun16 = t.keyAlphaRun16 = qRndrKeyRun16;
    t.maskRun8 = t.maskAlphaRun8 = t.keyAlphaRun8 = qRndrKeyRun8;
    t.alphaRun16 = qRndrTextureRun16;
    t.alphaRun8 = qRndrTextureRun8;
  }
  t.keyRun16 = qRndrKeyRun16;
  t.keyRun8 = qRndrKeyRun8;
}

// The pointer can change at qRndrInit and qRndrTerm, so fetch it anew after them. Flags changed
// through it reach the run routines at the next qRndrSelectRoutines.
int32_t* qRndrGfxFlags() { return s_gfxFlags; }

// A null rect keeps the size and 0 bits keep the pixel size, while pixels and pitch are always
// replaced. The rect gives a size alone: its left and top do not move the pixel pointer, so the
// caller passes the address of the first pixel.
int qRndrSetTarget(void* pixels, const RenderRect* rect, int bitsPerPixel, int pitch) {
  RenderTarget& t = g_qRndrTarget;
  t.pixels = static_cast<uint8_t*>(pixels);
  if (rect) {
    t.width = rect->right - rect->left;
    t.height = rect->bottom - rect->top;
  }
  if (bitsPerPixel) t.bytesPerPixel = bitsPerPixel / 8;
  t.pitch = pitch;
  // Depends on the bytes per pixel, so it has to follow any change of them.
  g_qRndrPersp.runLengthBytes = g_qRndrPersp.runLength * t.bytesPerPixel;
  return g_qRndrPersp.runLengthBytes;
}

void qRndrSetClip(const RenderRect* rect) {
  if (!rect) return;
  g_qRndrTarget.width = rect->right - rect->left;
  g_qRndrTarget.height = rect->bottom - rect->top;
}

void* qRndrGetTarget(int* width, int* height, int* bitsPerPixel, int* pitch) {
  const RenderTarget& t = g_qRndrTarget;
  if (width) *width = t.width;
  if (height) *height = t.height;
  if (bitsPerPixel) *bitsPerPixel = t.bytesPerPixel * 8;
  if (pitch) *pitch = t.pitch;
  return t.pixels;
}

void qRndrSetPixelScale(float) {}

void qRndrSetPerspectiveDeltaX(int n) {
  // Keeps the value as asked for; the length in use is clamped and rounded down.
  g_qRndrPersp.runLengthRequested = n;
  // Runs longer than any target row change nothing; the cap keeps the byte
  // length inside 32 bits.
  SetRunLength(n < 8 ? 8 : (n > (1 << 20) ? (1 << 20) : n));
}

void qRndrSetPerspectiveAdaptive(int shortest, int longest, float factor) {
  g_qRndrPersp.adaptiveShortest = shortest;
  g_qRndrPersp.adaptiveLongest = longest;
  g_qRndrPersp.adaptiveFactor = factor;
}

void qRndrSetPerspectiveFarZ(float z) {
  // Zero has no reciprocal, so the previous far distance stays.
  if (z == 0.0f) return;
  g_qRndrPersp.farInverseDepth = 1.0f / z;
}

void qRndrSetPerspectiveInverseZTolerance(float t) {
  RenderPerspective& p = g_qRndrPersp;
  p.tolerance = t;
  // The two factors are reciprocals: 0.0001 gives 1.0001 and about 0.9999. A tolerance of -1 would
  // divide by zero, so the lower factor becomes 0.
  p.toleranceUp = 1.0f + t;
  p.toleranceDown = p.toleranceUp == 0.0f ? 0.0f : 1.0f / p.toleranceUp;
}

void qRndrPrepareTexture(ImageRecord* image) {
  if (!image) return;
  const uint8_t n = SizeExponent(image->width), m = SizeExponent(image->height);
  image->widthExp = n;
  image->heightExp = m;
  image->texelScale = 1.0f;
  // Coordinates are 12.20 fixed point. For a 256 x 128 image n is 8 and m is 7: the shift is 12,
  // and a masked row number in bits 20 and up comes down as row x 256, ready for the column to be
  // added.
  image->rowShift = 20 - n;
  image->colMask = (1u << n) - 1;
  // Masking wraps the coordinates, so a texture repeats beyond its edges.
  image->rowMask = ((1u << m) - 1) << 20;
}

void qRndrFullIntensity(float* value) { *value = 255.0f; }

namespace {

// The display layer and the image library sit below the rasteriser and cannot
// name it, so it hooks its target and its texture preparation in as the program
// starts.
void PointAtBuffer(void* pixels, int, int, int pitch) { qRndrSetTarget(pixels, nullptr, 0, pitch); }

// The constructor does the hooking, so it runs before main. The buffer hook passes no rect and 0
// bits, so a new display buffer changes the address and pitch but keeps the target's size and
// pixel format.
struct TargetHooks {
  TargetHooks() {
    qVidAddBufferHook(PointAtBuffer);
    qImgSetSoftwarePrepareHook(qRndrPrepareTexture);
  }
} s_hooks;

}  // namespace

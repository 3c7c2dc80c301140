// The software rasteriser: the render target, the per-polygon render state, the
// pixel routine table filled per video mode, the colour tables, the span buffer
// that removes hidden surfaces row by row, the run routines, the polygon
// fillers and the transparent and overwrite draw queues.
//
// Raster space: x right, y down, pixel centres at half-integers, left and top
// edges inclusive, right and bottom exclusive. Depth is the inverse view depth
// w (larger is nearer). Edges are 16.16 and texture coordinates 12.20 fixed
// point. Targets are 16-bit, 555 or 565. Main thread only.
#pragma once
#include <cstdint>

struct ImageRecord;
struct TextureDirEntry;
struct PaletteShade;
struct Model3DGlow;
struct qVec3;

// A rectangle: left and top inclusive, right and bottom exclusive.
struct RenderRect {
  int32_t left, top, right, bottom;
};

// ---------------------------------------------------------------------------
// Render target and render state.

struct RenderTarget {
  uint8_t* pixels;        // first byte of the top-left pixel
  int32_t width;          // columns that may be drawn
  int32_t height;         // rows that may be drawn
  int32_t pitch;          // bytes from one row to the next
  int32_t bytesPerPixel;  // 2 for the targets the routines draw; 1 until a target is set
};
extern RenderTarget g_qRndrTarget;

// Set by the polygon pipeline before each submission and saved with queued
// polygons: every depth handed to the span buffer is w x depthScale + depthOffset.
struct RenderState {
  float depthScale;            // 1.0
  float depthOffset;           // 0.0
  int32_t vertexOrder;         // 1: which vertex chain goes into which edge table
  int32_t perspectiveTexture;  // 1; set per node, read by no drawing code
};
extern RenderState g_qRndrState;

// Perspective and depth settings.
struct RenderPerspective {
  int32_t runLengthRequested;  // 32
  int32_t runLength;           // power of two, at least 8
  int32_t runLengthLog2;
  float runLengthFloat;
  int32_t runLengthBytes;      // run length x bytes per pixel
  int32_t adaptiveShortest;    // 0 switches the adaptive correction off
  int32_t adaptiveLongest;
  float adaptiveFactor;
  float farInverseDepth;       // 0.00333
  float tolerance;             // inverse-depth tolerance t
  float toleranceUp;           // 1 + t
  float toleranceDown;         // 1 / (1 + t), 0 when 1 + t is 0
  int32_t mipmapping;          // 1
};
extern RenderPerspective g_qRndrPersp;

// GfxFlags bits the rasteriser reads.
enum : int32_t {
  Q_GFX_FULL_ROUTINES = 2,   // blending routines (else keyed and opaque stand-ins)
  Q_GFX_MMX = 4,             // cleared at every video mode set
  Q_GFX_SHORT_ADAPTIVE = 8,  // adaptive runs of 16..64 instead of 32..512
};

// Module start: empties the span buffer state and the queues, sets the defaults
// above, builds the colour tables and binds GfxFlags_SW (GfxFlags_HW in hardware
// mode). Safe to call again. Returns 0.
int qRndrInit();
// Frees the span buffer. Safe to call again. Returns 0.
int qRndrTerm();
// After a video mode is set: selects the routines for the screen format.
int qRndrSetupForMode();
// Copies the screen format from the video layer, clears the MMX bit of the live
// GfxFlags, sets the adaptive correction and fills the routine table (only for
// a 16-bit target). Rebuilds the colour tables for the new format.
int qRndrSelectRoutines();
// The live GfxFlags value (the setting's own value, or all bits when missing).
int32_t* qRndrGfxFlags();

// Makes pixels the target. A rectangle gives width and height; nonzero bits
// give the bytes per pixel. Returns the run length in bytes.
int qRndrSetTarget(void* pixels, const RenderRect* rect, int bitsPerPixel, int pitch);
void qRndrSetClip(const RenderRect* rect);
void* qRndrGetTarget(int* width, int* height, int* bitsPerPixel, int* pitch);
void qRndrSetPixelScale(float value);

void qRndrSetPerspectiveDeltaX(int n);
void qRndrSetPerspectiveAdaptive(int shortest, int longest, float factor);
void qRndrSetPerspectiveFarZ(float z);
void qRndrSetPerspectiveInverseZTolerance(float t);
// Software texturing fields of an image whose sides are powers of two.
void qRndrPrepareTexture(ImageRecord* image);
void qRndrFullIntensity(float* value);

// ---------------------------------------------------------------------------
// Colour tables. Colours are three floats 0..1 (clamped in place).

struct ColorTable {
  float red, green, blue;
  uint32_t redBits, greenBits, blueBits;  // each channel in its place in a screen pixel
  uint32_t pixel;                         // the packed 16-bit pixel
  uint32_t pixelPair;                     // the pixel in both halves of a word
  uint32_t ramp[32];                      // (31 - e) x the colour, spread layout
};

void qRndrSetFogColor(float* rgb);
void qRndrSetLightColor(float* rgb);
void qRndrSetNodeColor(float* rgb);
void qRndrUseFogColor();
void qRndrUseLightColor();
void qRndrUseNodeColor();
const ColorTable* qRndrCurrentColorTable();
// Moves a pixel toward the current table's colour by amount / 256 (0..256).
uint32_t qRndrBlendPixel(uint32_t pixel, int amount);

// ---------------------------------------------------------------------------
// Span buffer.

struct RenderSpan {
  RenderSpan* next;  // next span of the row, by increasing column; null at the end
  int32_t x0;        // first column covered
  int32_t x1;        // last column covered (inclusive)
  float depth0;      // depth at x0
  float depth1;      // depth at x1
  float depthStep;   // change of depth per column
};

enum { Q_RNDR_CLEAR_POLYS = 7, Q_RNDR_CLEAR_POLY_VERTICES = 8 };
// Capacity of the pieces array a filler hands to the span routines.
enum { Q_RNDR_MAX_PIECES = 1024 };

// The span routines take the pending span (qRndrPendingSpan) and write the
// visible pieces into pieces, in increasing column order. *pieceCount holds the
// array's capacity on entry and the number of pieces on return.
using qRndrSpanFn = void (*)(RenderSpan** pieces, int row, int* pieceCount);

// Allocates the row heads and the span pool for that many rows, resets the
// buffer, forgets the clear polygons and installs the normal span routines.
// Returns 0, nonzero when the allocation fails.
int qRndrSpanBufferAlloc(int rows);
// Empties every row and inserts the stored clear polygons.
void qRndrSpanBufferReset();
void qRndrClearPolygonsReset();
// Stores up to 8 vertices (x, y, depth); returns the number of stored
// polygons, or 0 when 7 are stored already.
int qRndrClearPolygonAdd(int vertexCount, const float* vertices);
void qRndrFillClearPolygon(const float* vertices, int vertexCount);

// The record that fillers fill before calling a span routine.
RenderSpan* qRndrPendingSpan();
void qRndrSpanInsert(RenderSpan** pieces, int row, int* pieceCount);
void qRndrSpanTest(RenderSpan** pieces, int row, int* pieceCount);
void qRndrSpanInsertOverwrite(RenderSpan** pieces, int row, int* pieceCount);
void qRndrSpanPassAll(RenderSpan** pieces, int row, int* pieceCount);
// True when the new span wins the overlap with the old one.
int qRndrSpanInFront(const RenderSpan* newSpan, const RenderSpan* oldSpan);
// 1 when some column of the pending span would be visible on the row.
void qRndrSpanClip(int row, int* visible);
void qRndrSpanDepthAt(int x, int row, float* depth);

// Row list access and the pool's accounting, for the pipeline and tests.
int qRndrSpanRows();
const RenderSpan* qRndrSpanRow(int row);
int qRndrSpanPoolUsed();
int qRndrSpanPoolCapacity();
// Spans dropped in this frame because the pool was full (reported once a frame).
int qRndrSpanDropped();

// ---------------------------------------------------------------------------
// Run routines and the pixel routine table.

// Run state, set by a filler before it calls a run routine.
struct RenderRunState {
  uint16_t* dest;             // leftmost pixel of the run
  const void* texels;         // 16-bit texels or 8-bit palette indices
  const uint16_t* palette;    // 256 screen colours; a 32-block shade set for the shaded run
  const uint8_t* mask;        // one coverage byte a texel, or null
  uint32_t colMask, rowMask;  // texel = ((v & rowMask) >> rowShift) + ((u >> 20) & colMask)
  int32_t uStep, vStep;       // 12.20 per pixel
  uint32_t alpha;             // constant alpha 0..255
  float opacity;              // for the mask-times-opacity routines, 0..1
  int32_t intensity;          // 16.16, palette-shaded run
  int32_t intensityStep;
};
extern RenderRunState g_qRndrRun;

using qRndrFillRunFn = void (*)(uint32_t colour, int count);
using qRndrBlendRunFn = void (*)(uint32_t colour, uint32_t alpha, int count);
using qRndrTexRunFn = void (*)(int32_t u, int32_t v, int count, int rowShift);
using qRndrShadeRunFn = void (*)(uint16_t* dest, int count, int32_t intensity, int32_t step);
using qRndrBlitFn = void (*)(ImageRecord* image, int x, int y, uint32_t key,
                             const RenderRect* source);
using qRndrLineFn = void (*)(int x0, int y0, int x1, int y1, uint32_t colour);
using qRndrDashedLineFn = void (*)(int x0, int y0, int x1, int y1, uint32_t colour, int dashes);
using qRndrClippedLineFn = void (*)(int x0, int y0, int x1, int y1, const RenderRect* clip,
                                    uint32_t colour);
using qRndrPixelFn = void (*)(int x, int y, uint32_t colour);

struct PixelRoutineTable {
  qRndrSpanFn spanInsert;
  qRndrSpanFn spanTest;
  qRndrBlitFn blitImage;
  qRndrFillRunFn fillRun;
  qRndrBlendRunFn blendRun;
  qRndrTexRunFn textureRun16;
  qRndrTexRunFn textureRun8;
  qRndrTexRunFn maskRun16;
  qRndrTexRunFn keyRun16;
  qRndrTexRunFn maskRun8;
  qRndrTexRunFn keyRun8;
  qRndrTexRunFn alphaRun16;
  qRndrTexRunFn alphaRun8;
  qRndrTexRunFn maskAlphaRun16;
  qRndrTexRunFn maskAlphaRun8;
  qRndrTexRunFn keyAlphaRun16;
  qRndrTexRunFn keyAlphaRun8;
  qRndrLineFn lineRun;
  qRndrDashedLineFn dashedLineRun;
  qRndrClippedLineFn clippedLineRun;
  qRndrPixelFn pixelRun;
  qRndrShadeRunFn shadeRun;
};
extern PixelRoutineTable g_qRndrRoutines;

// The routines (the table holds the variant for the screen format).
void qRndrFillRun(uint32_t colour, int count);
void qRndrBlendRun555(uint32_t colour, uint32_t alpha, int count);
void qRndrBlendRun565(uint32_t colour, uint32_t alpha, int count);
void qRndrTextureRun16(int32_t u, int32_t v, int count, int rowShift);
void qRndrTextureRun8(int32_t u, int32_t v, int count, int rowShift);
void qRndrKeyRun16(int32_t u, int32_t v, int count, int rowShift);
void qRndrKeyRun8(int32_t u, int32_t v, int count, int rowShift);
void qRndrPaletteShadeRun(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskRun16_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskRun16_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskRun8_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskRun8_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrAlphaRun16_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrAlphaRun16_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrAlphaRun8_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrAlphaRun8_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskAlphaRun16_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskAlphaRun16_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskAlphaRun8_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrMaskAlphaRun8_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrKeyAlphaRun16_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrKeyAlphaRun16_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrKeyAlphaRun8_555(int32_t u, int32_t v, int count, int rowShift);
void qRndrKeyAlphaRun8_565(int32_t u, int32_t v, int count, int rowShift);
void qRndrShadeRun555(uint16_t* dest, int count, int32_t intensity, int32_t step);
void qRndrShadeRun565(uint16_t* dest, int count, int32_t intensity, int32_t step);

// ---------------------------------------------------------------------------
// Polygon fillers. Vertices are (x, y, w) triples; the reference triangle is
// three of them (the plane of w); texture coordinates are three (u, v) pairs
// for the reference triangle, as fractions of the texture size; a camera-space
// triangle (three x, y, z points), when given, supplies the texture gradients.
// Vertex counts run from 3 to 64.

enum { Q_RNDR_MAX_VERTICES = 64 };

void qRndrFillFlat(const float* vertices, const float* refTri, int vertexCount, uint32_t colour);
void qRndrFillFlatAlpha(const float* vertices, const float* refTri, int vertexCount,
                        uint32_t alpha, uint32_t colour);
void qRndrFillTextured(TextureDirEntry* texture, const float* vertices, const float* cameraTri,
                       const float* refTri, const float* uv, int vertexCount, int shadeIndex);
void qRndrFillTexturedShaded(TextureDirEntry* texture, const float* vertices,
                             const float* cameraTri, const float* refTri, const float* uv,
                             const float* intensities, int vertexCount, int triangle,
                             int shadeIndex);
void qRndrFillTexturedAlpha(TextureDirEntry* texture, const float* vertices,
                            const float* cameraTri, const float* refTri, const float* uv,
                            int vertexCount, uint32_t alpha, int shadeIndex);
void qRndrFillMasked(TextureDirEntry* texture, const float* vertices, const float* refTri,
                     const float* uv, int vertexCount, int shadeIndex);
void qRndrFillMaskedAlpha(TextureDirEntry* texture, const float* vertices, const float* refTri,
                          const float* uv, int vertexCount, float opacity, int shadeIndex);
// The image to sample: a mip level chosen from the texel steps of one pixel at
// the nearest reference vertex. Gradients are (d/dx, d/dy, value at pixel 0,0)
// of w, of s = u w W and of t = v w H in texels of the entry's first image.
ImageRecord* qRndrChooseMip(TextureDirEntry* texture, const float* refTri, int count,
                            const float* uv, const float* wPlane, const float* sPlane,
                            const float* tPlane);

// ---------------------------------------------------------------------------
// Draw queues.

enum { MAX_TRANSPARENT_POLYS = 350, MAX_OVERWRITE_POLYS = 350 };

void qRndrSetShade(const PaletteShade* shade, float intensity);
void qRndrSetShadeColor(const float* rgb, float intensity);
void qRndrSetFogShade(const PaletteShade* shade);
int qRndrShadeIndex();
int qRndrFogShadeIndex();

void qRndrSubmitFlat(const float* vertices, const float* refTri, uint32_t colour, uint32_t alpha,
                     int vertexCount, int overwrite);
void qRndrSubmitTextured(const float* vertices, const float* cameraTri, const float* refTri,
                         const float* uv, int vertexCount, TextureDirEntry* texture,
                         float opacity, int overwrite);
void qRndrSubmitTexturedShaded(const float* vertices, const float* cameraTri, const float* refTri,
                               const float* uv, const float* intensities, float alpha,
                               int vertexCount, TextureDirEntry* texture, int noAutoShade,
                               int overwrite);
void qRndrFlushTransparent();
void qRndrFlushOverwrite();
int qRndrTransparentCount();
int qRndrOverwriteCount();

// ---------------------------------------------------------------------------
// Glow points and lens flares (qrndr_glow). The pipeline adds single-pixel
// lights while it draws; a camera remembers the count at the start of its
// render and culls only the points it added; the visible points that own a
// flare become the flare sources of that render. The frame draws what is left.

enum { Q_RNDR_MAX_GLOW = 650, Q_RNDR_MAX_FLARES = 64, Q_RNDR_FLARE_TEXTURES = 4 };

struct GlowPoint {
  float x, y;                // screen position
  float depth;               // inverse depth x depth scale + depth offset when added
  uint32_t colour;           // screen pixel in the low half
  const Model3DGlow* owner;  // glow parameters of the point's model, or null
};

// Appends a point (its third value becomes w x depth scale + depth offset,
// also in the caller's point); ignored once Q_RNDR_MAX_GLOW are stored.
void qRndrGlowAdd(qVec3* point, uint32_t colour, const Model3DGlow* owner);
int qRndrGlowCount();
const GlowPoint* qRndrGlowPoints();
void qRndrGlowClear();
void qRndrGlowScale(float factor);
// 1 when the point's pixel is not hidden in the span buffer.
int qRndrGlowVisible(const GlowPoint* point);
void qRndrGlowCull(int first);
// Hardware mode: collects the flare sources from point first on; their number.
int qRndrFlareSources(int first);
int qRndrFlareSourceCount();
const GlowPoint* qRndrFlareSource(int index);
// The world position of a flare source; 0 when there is no such source.
int qRndrFlareSourcePoint(int index, float out[3]);
// Index 0 to 3; flares are enabled while all four textures are set.
void qRndrSetFlareTexture(int index, TextureDirEntry* texture);
int qRndrFlaresEnabled();
void qRndrFlareDraw(int index);
// Draws the flare of every source when flares are enabled, then forgets the sources.
void qRndrFlareDrawAll();
// The camera's viewport for point tests (right and bottom just inside the
// edge), truncated, as the flare squares are cut to it; set with each camera.
void qRndrSetFlareView(float left, float top, float right, float bottom);
// The four squares along the line from the source through the view centre at
// intensity f (0..1) of the full size.
void qRndrFlareChain(const GlowPoint* source, float f);
void qRndrFlareSquare(float cx, float cy, TextureDirEntry* texture, float half, const RenderRect* view);
// Draws every point one pixel each, then empties the list and cancels the
// pending software tint.
void qRndrGlowDraw(int rowOffset, float scale);
void qRndrGlowPixel(const GlowPoint* point, int rowOffset, float scale);

// ---------------------------------------------------------------------------
// Screen effects (qrndr_tint). They work on the effect target, a finished
// 16-bit picture set apart from the render target; a null rectangle means the
// whole target, and every rectangle is clamped to it.

struct RenderEffectTarget {
  uint16_t* pixels;
  int32_t width, height;
  int32_t pitch;        // bytes
  int32_t pitchPixels;  // pitch / 2
};
extern RenderEffectTarget g_qRndrEffect;

// The software tint waiting for qRndrApplyTint: columns left..right, rows top..bottom - 1.
struct RenderTint {
  RenderRect rect;
  uint32_t colour;
  double amount;  // 0..1
  int32_t pending;
};
const RenderTint* qRndrPendingTint();

// The work buffer (back buffer sized) and the random block (back width x 25
// bytes) of the current video mode.
int qRndrEffectsAlloc();
void qRndrEffectsFree();
int qRndrEffectsReady();
void qRndrSetEffectTarget(void* pixels, int width, int height, int pitch);

void qRndrSetTint(uint32_t colour, const RenderRect* rect, double amount);
// Applies the pending tint to the effect target; nothing when none is pending.
// The tint stays pending.
void qRndrApplyTint();
void qRndrClearTint();
void qRndrWaveV(float amplitude, int period, float phase, const RenderRect* rect);
void qRndrWaveH(float amplitude, int period, float phase, const RenderRect* rect);
void qRndrNoise(const RenderRect* rect, uint32_t colour1, float density, uint32_t colour2, uint32_t colour3);
void qRndrRipple(int centreX, int centreY, int innerRadius, int outerRadius, float amplitude,
                 float wavelength, float phase, const RenderRect* bounds);
enum { Q_RNDR_BLUR_H = 1, Q_RNDR_BLUR_V = 2 };
void qRndrRectEffect(const RenderRect* rect, int type);
void qRndrBlurH(const RenderRect* rect);
void qRndrBlurV(const RenderRect* rect);
void qRndrBlur(const RenderRect* rect);
// Keeps only the green channel (hardware: a green tint of 0.3).
void qRndrDarken(const RenderRect* rect);

// A thick line from (x + dx, y + dy) to (x, y) with its alpha running from
// alpha1 to alpha0; the layout the precipitation streaks share.
struct RenderLineRecord {
  int32_t x, y, dx, dy;
  uint32_t colour;  // 16-bit screen pixel
  float alpha0;     // at (x, y)
  float alpha1;     // at (x + dx, y + dy)
  int32_t thickness;
};
// The square of side `size` centred on (x, y) of the effect target drawn again
// turned by `degrees` plus phase / period of a whole turn and magnified by
// (size + swell) / size, inside the rectangle (null: the whole target): the
// effect of the overlay's rectangle parts.
void qRndrRotateCopy(int x, int y, int32_t degrees, int32_t size, int32_t swell, float period, float phase,
                     const RenderRect* rect);
void qRndrDrawLineList(const RenderLineRecord* records, int count, const RenderRect* rect);
void qRndrDrawFadeLine(const RenderLineRecord* record, const RenderRect* clip);

// Copies an image, or its source rectangle (right and bottom exclusive), to
// (x, y) of the render target; keyed images skip pixels equal to the key.
void qRndrBlit(ImageRecord* image, int x, int y, uint32_t key, const RenderRect* source);

// ---------------------------------------------------------------------------
// 2-D primitives and bitmap text (qrndr_2d). Drawn straight into the render
// target, over whatever is there, without the span buffer. Colours are screen
// pixels. Every pixel is clipped to the target, so a primitive that leaves it
// loses only its outside part.

// The routines behind the lineRun, dashedLineRun, clippedLineRun and pixelRun slots.
void qRndrLineRun(int x0, int y0, int x1, int y1, uint32_t colour);
void qRndrDashedLineRun(int x0, int y0, int x1, int y1, uint32_t colour, int dashes);
// The clip rectangle's four edges are all inclusive.
void qRndrClippedLineRun(int x0, int y0, int x1, int y1, const RenderRect* clip, uint32_t colour);
void qRndrPixelRun(int x, int y, uint32_t colour);

void qRndrPutPixel(int x, int y, uint32_t colour);
// Both end points are drawn.
void qRndrDrawLine(int x0, int y0, int x1, int y1, uint32_t colour);
// Alternating drawn and skipped runs of (major length + 1) / dashes + 1 pixels,
// starting with a drawn run; dashes below 1 draw a solid line.
void qRndrDrawDashedLine(int x0, int y0, int x1, int y1, uint32_t colour, int dashes);
// Lines from point i to point i + 1 for i = 0 .. segments - 1 (segments + 1
// points, each an x, y pair), each clipped to the rectangle, whose four edges
// are inclusive. Nothing for fewer than one segment or a null rectangle.
void qRndrDrawPolyline(const int32_t* points, int segments, const RenderRect* clip, uint32_t colour);
// A circle outline; nothing for a radius of 0 or less.
void qRndrDrawCircle(int cx, int cy, int radius, uint32_t colour);
// A filled polygon of count vertices of three floats each (x, y and a third
// value that is not read), at most Q_RNDR_MAX_VERTICES.
void qRndrFillPolygon2D(const float* points, int count, uint32_t colour);
// A NUL-terminated text in the bitmap font of that id (font 0 when the id has
// none): ' ' advances by the space width, '\r' is ignored, '\n' returns to x one
// line lower. Nothing when y + the line height reaches the target's bottom.
void qRndrDrawText(const char* text, int x, int y, int fontId);

// ---------------------------------------------------------------------------
// Image blits (qrndr_blit). The source rectangle is in the image with right and
// bottom exclusive; null takes the whole image. A rectangle reaching beyond the
// image is cut to it. Images with a mask plane blend by it; without one, images
// with Q_IMG_TRANSPARENT skip the pixels equal to the key (palette indices for
// 8-bit images); all others are copied. Sizes above 2048 draw nothing.

enum { Q_RNDR_MAX_BLIT = 2048 };

// Through the video layer when the image has a video-memory copy and the target
// is the back buffer, else through the blitImage slot. Nothing for a null image.
void qRndrBlit(ImageRecord* image, int x, int y, uint32_t key, const RenderRect* source);
// The software blit, clipped to the render target.
void qRndrBlitSW(ImageRecord* image, int x, int y, uint32_t key, const RenderRect* source);

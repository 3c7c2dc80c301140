// The 3-D device: pre-transformed, pre-lit vertices drawn as triangle fans and
// point lists into a render target with a z-buffer, through render states,
// textures in 16-bit formats with a system-memory side (locked and written)
// and a device side (loaded from it), and read-back and write-back of the
// render target for the CPU drawing that shares it. Runs on OpenGL; see
// plat_gl3d.cpp for the context and its version.
#pragma once
#include <cstdint>
#include <string>

#include "plat_display.h"

struct Plat3DDevice;
struct Plat3DTexture;

// x, y in pixels (pixel centres at whole numbers), z the depth (compared
// greater-or-equal, 0 far), rhw the reciprocal w used for perspective-correct
// interpolation, colour and specular ARGB (the specular's alpha is the fog
// factor: 255 no fog), u, v.
struct Plat3DVertex {
  float x, y, z, rhw;
  uint32_t color;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(Plat3DVertex) == 32);

enum Plat3DPrimitive : int { PLAT_3D_POINTLIST = 1, PLAT_3D_TRIANGLEFAN = 6 };

enum Plat3DRenderState : int {
  PLAT_RS_CULLMODE,      // PLAT_CULL_NONE only
  PLAT_RS_ZENABLE,
  PLAT_RS_ZFUNC,         // PLAT_CMP_*
  PLAT_RS_ZWRITEENABLE,
  PLAT_RS_SPECULARENABLE,
  PLAT_RS_SHADEMODE,     // PLAT_SHADE_*
  PLAT_RS_TEXTUREPERSPECTIVE,
  PLAT_RS_TEXTUREMAG,    // PLAT_FILTER_*
  PLAT_RS_TEXTUREMIN,
  PLAT_RS_SRCBLEND,      // PLAT_BLEND_*
  PLAT_RS_DESTBLEND,
  PLAT_RS_ALPHABLENDENABLE,
  PLAT_RS_TEXTUREMAPBLEND,  // PLAT_TBLEND_*
  PLAT_RS_TEXTUREADDRESSU,  // PLAT_TADDRESS_*
  PLAT_RS_TEXTUREADDRESSV,
  PLAT_RS_FOGENABLE,
  PLAT_RS_FOGCOLOR,      // 0x00RRGGBB
  PLAT_RS_FILLMODE,      // PLAT_FILL_*
  PLAT_RS_DITHERENABLE,
  PLAT_RS_COUNT
};
enum Plat3DLightState : int { PLAT_LS_FOGMODE, PLAT_LS_FOGSTART, PLAT_LS_FOGEND };

enum : uint32_t { PLAT_CULL_NONE = 1 };
enum : uint32_t { PLAT_CMP_GREATEREQUAL = 7, PLAT_CMP_ALWAYS = 8 };
enum : uint32_t { PLAT_SHADE_FLAT = 1, PLAT_SHADE_GOURAUD = 2 };
enum : uint32_t { PLAT_FILTER_NEAREST = 1, PLAT_FILTER_LINEAR = 2 };
enum : uint32_t { PLAT_BLEND_SRCALPHA = 5, PLAT_BLEND_INVSRCALPHA = 6 };
enum : uint32_t { PLAT_TBLEND_DECAL = 1, PLAT_TBLEND_MODULATE = 2, PLAT_TBLEND_MODULATEALPHA = 4, PLAT_TBLEND_DECALMASK = 5 };
enum : uint32_t { PLAT_TADDRESS_WRAP = 1, PLAT_TADDRESS_CLAMP = 3 };
enum : uint32_t { PLAT_FILL_WIREFRAME = 2, PLAT_FILL_SOLID = 3 };
enum : uint32_t { PLAT_FOG_LINEAR = 3 };

// 16-bit texture formats: the two screen formats and the two with alpha.
enum Plat3DTextureFormat : int { PLAT_TEX_565, PLAT_TEX_555, PLAT_TEX_4444, PLAT_TEX_1555 };
enum Plat3DTextureMemory : int { PLAT_TEXMEM_SYSTEM, PLAT_TEXMEM_DEVICE };

// Whether a device can be made here: fills the driver description the display
// enumeration lists (false with the reason in *why). Probed once a process;
// VXA_3D_DEVICE=off in the environment answers false.
bool plat3DProbe(PlatDisplay3DDriverDesc* driver, std::string* why);
// Whether an OpenGL renderer of this name rasterises on the processor (Mesa's
// llvmpipe, softpipe and swrast): the driver is listed, marked software.
bool plat3DRendererIsSoftware(const char* renderer);

// A device whose render target has the given size, cleared to black and depth 0.
PlatResult plat3DCreateDevice(int width, int height, Plat3DDevice** out);
void plat3DReleaseDevice(Plat3DDevice* device);

PlatResult plat3DSetRenderState(Plat3DDevice* device, Plat3DRenderState state, uint32_t value);
PlatResult plat3DSetLightState(Plat3DDevice* device, Plat3DLightState state, float value);
// Draws happen inside a scene; while a scene is open the calling thread owns
// the device and other threads' calls wait for its end.
PlatResult plat3DBeginScene(Plat3DDevice* device);
PlatResult plat3DEndScene(Plat3DDevice* device);
PlatResult plat3DSetTexture(Plat3DDevice* device, Plat3DTexture* texture);  // null: no texture
PlatResult plat3DDraw(Plat3DDevice* device, Plat3DPrimitive primitive, const Plat3DVertex* vertices, int count);
// Fills a rectangle (null: all) of the colour (0x00RRGGBB) and/or depth planes.
PlatResult plat3DClear(Plat3DDevice* device, const PlatRect* rect, bool color, uint32_t rgb, bool depth, float z);

// The render target as 16-bit pixels in a screen format (green mask 0x07E0 or
// 0x03E0), top row first, rows `pitch` bytes apart; and back.
PlatResult plat3DReadTarget(Plat3DDevice* device, void* pixels, int pitch, uint32_t greenMask);
PlatResult plat3DWriteTarget(Plat3DDevice* device, const void* pixels, int pitch, uint32_t greenMask);

// Textures. A system-memory texture holds pixels that are locked and written;
// a device texture is what draws, loaded whole from a system-memory one of the
// same size and format.
PlatResult plat3DTextureCreate(Plat3DDevice* device, int width, int height, Plat3DTextureFormat format,
                               Plat3DTextureMemory memory, Plat3DTexture** out);
PlatResult plat3DTextureLock(Plat3DTexture* texture, PlatLockInfo* out);
PlatResult plat3DTextureUnlock(Plat3DTexture* texture);
PlatResult plat3DTextureLoad(Plat3DTexture* deviceTexture, Plat3DTexture* systemTexture);
void plat3DTextureRelease(Plat3DTexture* texture);
Plat3DTextureFormat plat3DTextureFormat(const Plat3DTexture* texture);

// What a device has sent since it was made: the polygons drawn, the GL draw
// calls they took (polygons that share a texture and the render states go in
// one), and the texture binds.
struct Plat3DCounts {
  uint64_t polygons = 0, drawCalls = 0, textureBinds = 0;
};
Plat3DCounts plat3DDeviceCounts(const Plat3DDevice* device);

// Tests: every device call is also handed to this function (null removes it).
struct Plat3DCall {
  enum Kind : int { RENDER_STATE, LIGHT_STATE, BEGIN_SCENE, END_SCENE, SET_TEXTURE, DRAW, CLEAR } kind;
  int state;                      // render or light state; the primitive of a draw
  uint32_t value;                 // render-state value; vertex count of a draw
  float number;                   // light-state value
  const Plat3DVertex* vertices;   // a draw's vertices, valid during the call
  const Plat3DTexture* texture;
};
using Plat3DTraceFn = void (*)(void* user, const Plat3DCall& call);
void plat3DSetTrace(Plat3DTraceFn fn, void* user);

// Model system start-up and shutdown, its fog settings, and the fatal stop of
// the engine's fixed tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "dmod_internal.h"
#include "plat_msgbox.h"
#include "qCfg.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

// Keeps the module's two settings records, this one for the pipeline and s_fog for fog, and gives
// them their start values. The setters write one field each or a small group, and where a value is
// derived from others, or the video driver holds a copy, they bring that up to date in the same
// call. dModInit comes first, because it resets both records and installs the software draw
// callback; dModArraysAlloc then creates the material and model tables and picks the draw callback
// again. dModTerm frees the two tables and leaves the settings alone.
dModSettings g_dMod;

namespace {
dModFogSettings s_fog;
dModAbortHook s_abortHook = nullptr;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Equal distances would divide by zero, so the last inverse stays. The default range of 500 to 700
// gives 1 / 200 = 0.005.
void RefreshInverseRange() {
  if (s_fog.fogFar != s_fog.fogNear) s_fog.inverseRange = 1.0f / (s_fog.fogFar - s_fog.fogNear);
}

void RefreshInverseAltitude() {
  if (s_fog.altitudeHigh != s_fog.altitudeLow)
    s_fog.inverseAltitude = 1.0f / (s_fog.altitudeHigh - s_fog.altitudeLow);
}

void ResetFog() {
  s_fog = dModFogSettings{};
  s_fog.enabled = 1;
  s_fog.linear = 1;
  s_fog.colour[0] = 1.0f;
  s_fog.colour[1] = 0.0f;
  s_fog.colour[2] = 1.0f;
  s_fog.fogNear = 500.0f;
  s_fog.fogFar = 700.0f;
  s_fog.altitudeHigh = 300.0f;
  s_fog.altitudeLow = 200.0f;
  s_fog.density = 2.0f;
  // Nothing is applied yet: the first dModApplyFogColor always hands its colour on.
  for (float& c : s_fog.appliedColour) c = -1.0f;
  RefreshInverseRange();
  RefreshInverseAltitude();
}

// Fallback target for g_dMod.gfxFlags with every bit set, so the pointer is valid even without a
// usable setting.
int32_t s_allGfxFlags = -1;

bool HardwareMode() { return qVidHardware() != 0; }

// Returns the address of the setting's own value, so a change made there is seen through
// g_dMod.gfxFlags without binding again.
const int32_t* BindGfxFlags() {
  qCfgSetting* s = qCfgFind(HardwareMode() ? "GfxFlags_HW" : "GfxFlags_SW");
  s_allGfxFlags = -1;
  return s && s->type == Q_CFG_DWORD ? &s->value.i : &s_allGfxFlags;
}

void ResetSettings() {
  dModSettings& s = g_dMod;
  s = dModSettings{};
  s.smallPolyLimit[0] = 4.0f;
  s.smallPolyLimit[1] = 40.0f;
  s.paletteShading = HardwareMode() ? 0 : 1;
  s.opacity = 1.0f;
  s.priorityFactor = 0.01f;
  // Replaces the 0.01 just stored in priorityFactor by 0.02 in hardware mode and hands it to the
  // driver, so it has to follow that assignment.
  if (HardwareMode()) dModSetInverseZTolerance(0.02f);
  s.bfeTolerance = 0.005f;
  s.coplanarTolerance = 0.005;
  s.colinearTolerance = 0.001;
  s.vertexMergeDistance = 0.001f;
  s.texturesPerMeter[0] = s.texturesPerMeter[1] = 0.2f;
  s.gfxFlags = BindGfxFlags();
}
}  // namespace

int dModInit() {
  ResetFog();
  ResetSettings();
  dModWriteTexturesReset();
  g_dModDrawNode = dModDrawNodeSW;
  return 0;
}

int dModArraysAlloc() {
  dModMaterialAlloc();
  // Worked out anew from the current mode, which drops any value dModSetPaletteShading stored
  // since dModInit.
  g_dMod.paletteShading = HardwareMode() ? 0 : 1;
  dModSelectDrawCallback();
  dmodModelTableAlloc();
  return 0;
}

int dModTerm() {
  dModMaterialTerm();
  dmodModelTableFree();
  return 0;
}

// ---------------------------------------------------------------------------
// Pipeline settings.

void dModSetSmallPolygonReject(float area) {
  g_dMod.smallPolyLimit[0] = 2.0f * area;
  g_dMod.smallPolyLimit[1] = 20.0f * area;
}

void dModSetBFETolerance(float t) { g_dMod.bfeTolerance = t; }
float dModGetBFETolerance() { return g_dMod.bfeTolerance; }

void dModSetPaletteShading(int on) {
  if (!HardwareMode()) g_dMod.paletteShading = on;
}

void dModSetVertexShading(int on) { g_dMod.vertexShading = on; }

void dModSetInverseZTolerance(float f) {
  g_dMod.priorityFactor = f;
  if (HardwareMode()) g_videoDriver.depthTolerance = f;
}

void dModSetCoplanarTolerance(double t) { g_dMod.coplanarTolerance = t; }
void dModSetColinearTolerance(double t) { g_dMod.colinearTolerance = t; }
float dModGetVertexMergeTolerance() { return g_dMod.vertexMergeDistance; }
void dModSetVertexMergeTolerance(float d) { g_dMod.vertexMergeDistance = d; }

void dModSetTexturesPerMeter(float u, float v) {
  g_dMod.texturesPerMeter[0] = u;
  g_dMod.texturesPerMeter[1] = v;
}

void dModSetTextureBase(float u, float v) {
  g_dMod.textureBase[0] = u;
  g_dMod.textureBase[1] = v;
}

// A null rgb keeps the colour and changes only the amount. Amounts up to 1/255, about 0.0039,
// switch the tint off.
void dModSetTint(const float* rgb, float amount) {
  if (rgb)
    for (int i = 0; i < 3; ++i) g_dMod.tintColor[i] = rgb[i];
  g_dMod.tintAmount = amount;
  g_dMod.tintOn = amount > 1.0f / 255.0f;
}

void dModSetOpacity(float o) { g_dMod.opacity = o; }
void dModSetOverwrite(int on) { g_dMod.overwrite = on; }
void dModSetDepthLift(float lift) { g_dMod.depthLift = lift; }

// ---------------------------------------------------------------------------
// Fog.

void dModSetFogEnabled(int on) { s_fog.enabled = on; }
int dModFogEnabled() { return s_fog.enabled; }
void dModSetFogLinear(int on) { s_fog.linear = on; }

void dModSetFogNear(float d) {
  s_fog.fogNear = d;
  RefreshInverseRange();
}

float dModGetFogNear() { return s_fog.fogNear; }

void dModSetFogFar(float d) {
  s_fog.fogFar = d;
  RefreshInverseRange();
}

void dModSetFogAltitudeHigh(float h) {
  s_fog.altitudeHigh = h;
  RefreshInverseAltitude();
}

void dModSetFogAltitudeLow(float h) {
  s_fog.altitudeLow = h;
  RefreshInverseAltitude();
}

void dModSetFogDensity(float d) { s_fog.density = d; }

void dModSetFogColor(float r, float g, float b) {
  s_fog.colour[0] = r;
  s_fog.colour[1] = g;
  s_fog.colour[2] = b;
  if (HardwareMode()) qVidSetFogColor(s_fog.colour);
}

// Compares with the colour last handed on, not the one last set, so small steps add up: three
// steps of 0.004 reach 0.012 and pass the 0.01 threshold. Returns 1 when the renderer got a new
// colour.
int dModApplyFogColor() {
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    s_fog.colour[i] = Clamp01(s_fog.colour[i]);
    if (std::fabs(s_fog.colour[i] - s_fog.appliedColour[i]) >= 0.01f) changed = true;
  }
  if (!changed) return 0;
  float colour[3];
  for (int i = 0; i < 3; ++i) colour[i] = s_fog.appliedColour[i] = s_fog.colour[i];
  qRndrSetFogColor(colour);
  return 1;
}

const dModFogSettings* dModGetFogSettings() { return &s_fog; }

// ---------------------------------------------------------------------------
// Fatal stop.

void dModSetAbortHook(dModAbortHook hook) { s_abortHook = hook; }

// Does not return, and callers such as dModMaterialNew rely on that by carrying on without a check
// of their own.
void dModFatalAbort(const char* text) {
  if (qVidHardware() != 2) {
    qVidSuspendPresent(0);
    qVidFlipToGDI();
    platMessageBox(qUtlMainWindow(), text, "This program must Abort.", PLAT_MB_ICONERROR);
    qVidSuspendPresent(1);
  }
  std::printf("%s", text);
  std::printf("ABORT.  Shutting down...\n");
  std::fprintf(stderr, "%s", text);
  std::fprintf(stderr, "ABORT.  Shutting down...\n");
  // Flushed before the video shutdown and the hook, so the message is out even if one of those
  // fails.
  std::fflush(stdout);
  std::fflush(stderr);
  qVidClose();
  if (s_abortHook) s_abortHook(text);
  // A resource failure ends the run as a failure, never as a clean exit.
  std::exit(1);
}

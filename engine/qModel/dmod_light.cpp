// Lights and fog of the model system: the active light list of the world being
// drawn (the sun among it), which lights reach a node and how strongly, the
// flat shading of one polygon and the vertex shading of both paths, and the
// fog factor of a sphere, a point and each vertex from the horizontal distance
// to the camera and the altitude.
//
// Lighting works in camera space on the pipeline's work polygon. A directed
// source (the sun) gives darkness, 1 - I, where other lights give brightness I.
#include <algorithm>
#include <cmath>

#include "dmod_pipe.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

constexpr int kVerts = POLYWORK_VERTICES;
constexpr float kHasAmbient = 0.00001f;
constexpr float kSunCosine = 0.004021569f;  // the smallest cosine kept for the sun
constexpr float kVisibleFog = 0.005f;

dModLightEntry s_list[MAX_LIGHTS];
int s_count = 0;
int s_sun = -1;
bool s_sunReaches = false;          // the sun is attenuated over the current node
float s_ordinary[MAX_LIGHTS];       // node intensities of ordinary lights
float s_directed[MAX_LIGHTS];       // and of directed sources
PaletteShade s_sunRecords[2];

// Per light and vertex of the polygon being shaded.
bool s_lit[MAX_LIGHTS][kVerts];
float s_distance[MAX_LIGHTS][kVerts];
qVec3 s_toLight[MAX_LIGHTS][kVerts];

bool NodeOn(const dwNode* node) { return node && (node->flags & dwFlag::active); }

void FillSunRecords() {
  const float* fog = dModGetFogSettings()->colour;
  const dwLight* sun = s_sun >= 0 ? s_list[s_sun].light : nullptr;
  PaletteShade& a = s_sunRecords[0];
  PaletteShade& b = s_sunRecords[1];
  for (int k = 0; k < 3; ++k) {
    a.colourA[k] = sun ? sun->color[k] : fog[k];
    a.colourB[k] = fog[k];
    b.colourA[k] = b.colourB[k] = sun ? sun->color[k] : 0.0f;
  }
  a.weightA = sun ? 1.0f - sun->ambient : 0.0f;
  a.weightB = 1.0f;
  b.weightA = sun ? 1.0f : 0.0f;
  b.weightB = 1.0f;
}

// The polygon-level cosine of a light: N . D for the lights that have a
// direction, 1 for the others; 0 when it is not visible.
float Cosine(const dwLight* l, const qVec3& n) {
  float k = 1.0f;
  if (l->directional || l->directedSource) {
    k = qVecDot(n, l->viewDirection);
    if (l->directedSource) k = std::max(k, kSunCosine);
  }
  return k <= kDmodVisible ? 0.0f : k;
}

// First pass: which vertices each affecting light lights, their distances and
// unit vectors to the light. A directed source measures by the vertex depth.
// False when no light lights any vertex.
bool MeasureVertices(int count) {
  const qVec3* v = g_dModPolyWork.camera;
  bool any = false;
  for (int i = 0; i < s_count; ++i) {
    if (!s_list[i].affects) continue;
    const dwLight* l = s_list[i].light;
    const bool full = s_list[i].full != 0;
    for (int j = 0; j < count; ++j) {
      bool lit;
      if (l->directedSource) {
        s_distance[i][j] = v[j].z;
        lit = full || v[j].z < l->range2;
      } else {
        const qVec3 d = qVecSub(l->viewPosition, v[j]);
        const float squared = qVecDot(d, d);
        lit = full || squared < l->range2Squared;
        if (lit) {
          const float dist = dmodFastDist(squared);
          s_distance[i][j] = dist;
          const float inv = dist > 0.0f ? 1.0f / dist : 0.0f;
          s_toLight[i][j] = {d.x * inv, d.y * inv, d.z * inv};
        }
      }
      s_lit[i][j] = lit;
      any |= lit;
    }
  }
  return any;
}

// The value of light i at vertex j (the per-light term), for a light whose
// polygon cosine is k.
float VertexValue(int i, int j, float k) {
  const dwLight* l = s_list[i].light;
  float kv = k;
  if (l->directional) {
    kv = qVecDot(s_toLight[i][j], l->viewDirection);
    if (kv < kDmodVisible) kv = 0.0f;
  } else if (l->directedSource && g_dmodPolyNormals) {
    kv = std::max(qVecDot(g_dmodPolyNormals[j], l->viewDirection), kSunCosine);
  }
  float value = std::max(std::min(l->ambient + kv * l->diffuse, 1.0f), l->ambient);
  if (l->directedSource) value = 1.0f - value;
  if (s_list[i].full) return value;
  const float a = dModLightAttenuation(l, s_distance[i][j]);
  if (!l->directedSource) return value * a;
  const float dark = 1.0f - l->ambient;
  return std::min(value + (1.0f - a) * (dark - value), dark);
}

// Adds light i's values over the vertices it lights into sums; true when the
// light contributes (its values sum above the visible level).
bool AddLight(int i, int count, const qVec3& n, float* sums) {
  const dwLight* l = s_list[i].light;
  const float k = Cosine(l, n);
  if (!(k > kDmodVisible || l->ambient > kHasAmbient)) return false;
  float total = 0.0f;
  for (int j = 0; j < count; ++j) {
    if (!s_lit[i][j]) continue;
    const float value = VertexValue(i, j, k);
    sums[j] += value;
    total += value;
  }
  return total > kDmodVisible;
}

bool Varies(const float* values, int count) {
  for (int j = 1; j < count; ++j)
    if (std::fabs(values[j] - values[0]) > kDmodVisible) return true;
  return false;
}

bool AnyVisible(const float* values, int count) {
  for (int j = 0; j < count; ++j)
    if (values[j] > kDmodVisible) return true;
  return false;
}

void UseLightColor(const float* rgb) {
  float c[3] = {rgb[0], rgb[1], rgb[2]};
  qRndrSetLightColor(c);
  qRndrUseLightColor();
}

qVec3 UnitNormal(const qVec3* normal) {
  qVec3 n = *normal;
  n.Normalize();
  return n;
}

// What the vertex shading of one polygon summed: per vertex the sun, saturated
// and ordinary sums, and which lights contributed.
struct VertexSums {
  float sun[kVerts], saturated[kVerts], ordinary[kVerts];
  int contributing;
  bool sunContributed;
  const float* colour;      // the colour light's colour (the tint's when none)
  const float* onlyColour;  // the colour of the single contributing light
};

void SumVertexLights(const qVec3& n, int count, int32_t flags, bool hw, VertexSums* s) {
  std::fill_n(s->sun, count, 0.0f);
  std::fill_n(s->saturated, count, 0.0f);
  std::fill_n(s->ordinary, count, 0.0f);
  s->contributing = 0;
  s->sunContributed = false;
  s->colour = s->onlyColour = nullptr;
  for (int i = 0; i < s_count; ++i) {
    if (!s_list[i].affects) continue;
    const dwLight* l = s_list[i].light;
    const bool saturated = hw && l->saturated && !l->directedSource;
    if (saturated && (flags & SHADE_FOG)) continue;
    float* sums = l->directedSource ? s->sun : (saturated ? s->saturated : s->ordinary);
    if (!AddLight(i, count, n, sums)) continue;
    ++s->contributing;
    s->onlyColour = l->color;
    if (!l->directedSource || (!hw && !g_dMod.paletteShading)) s->colour = l->color;
    if (l->directedSource) s->sunContributed = true;
  }
  if (g_dMod.tintOn) {
    float* sums = hw ? s->saturated : s->ordinary;
    for (int j = 0; j < count; ++j) sums[j] += g_dMod.tintAmount;
    ++s->contributing;
    s->onlyColour = g_dMod.tintColor;
  }
  if (!s->colour) s->colour = g_dMod.tintColor;
}

int ShadeVerticesSW(int count, int32_t flags, int32_t* variation, const uint16_t* target,
                    VertexSums* s) {
  PolyWork& w = g_dModPolyWork;
  const bool allowed = *variation != 0;
  *variation = 0;
  if (s->sunContributed) {
    for (int j = 0; j < count; ++j) s->sun[j] = dmodClamp01(s->sun[j]);
    if (g_dMod.paletteShading && target) {
      if (allowed && Varies(s->sun, count)) {
        for (int j = 0; j < count; ++j) w.shade[j] = s->sun[j] * 255.0f;
        qRndrSetFogShade(&s_sunRecords[1]);
        *variation = SHADE_VARY_LIGHT;
        return 1;
      }
      qRndrSetShade(&s_sunRecords[0], s->sun[0] * 255.0f);
    } else if (!g_dMod.paletteShading && !g_dMod.tintOn) {
      for (int j = 0; j < count; ++j) s->ordinary[j] += s->sun[j];
    }
  }
  if (count > 1 && Varies(s->ordinary, count)) *variation = SHADE_VARY_LIGHT;
  for (int j = 0; j < count; ++j) {
    const float o = dmodClamp01(s->ordinary[j]);
    if (o > kDmodVisible) w.shade[j] = o * 255.0f;
  }
  if (((flags & 1) && s->contributing > 0) || s->contributing > 1) qRndrUseNodeColor();
  else if (s->contributing == 1) UseLightColor(s->onlyColour);
  return s->contributing > 0;
}

int ShadeVerticesHW(int count, int32_t* flags, int32_t* variation, VertexSums* s) {
  PolyWork& w = g_dModPolyWork;
  bool applied = false;
  if (s->sunContributed) {
    for (int j = 0; j < count; ++j) w.light[j] = s->sun[j] = dmodClamp01(s->sun[j]);
    if (AnyVisible(s->sun, count)) {
      *variation |= SHADE_VARY_LIGHT;
      applied = true;
    }
  }
  if (count > 1 && Varies(s->ordinary, count)) *variation |= SHADE_VARY_LIGHT;
  bool added = false;
  for (int j = 0; j < count; ++j) {
    const float o = dmodClamp01(s->ordinary[j]);
    if (o <= kDmodVisible) continue;
    w.second[j] = std::min(w.second[j] + o, 1.0f);
    added = true;
  }
  for (int j = 0; j < count; ++j) s->saturated[j] = dmodClamp01(s->saturated[j]);
  if (Varies(s->saturated, count)) *variation |= SHADE_VARY_FOG;
  if (AnyVisible(s->saturated, count)) {
    // Saturated light rides on the fog array in its colour; where fog already
    // holds that array, the fog wins and the colour only becomes the node colour.
    if (*flags & SHADE_FOG) {
      qVidSetNodeColor(s->colour);
      qVidApplyNodeColor();
    } else {
      std::copy_n(s->saturated, count, w.fog);
      qVidSetFogColor(s->colour);
      qVidApplyFogColor();
    }
    *flags |= SHADE_FOG | SHADE_SATURATED;
    applied = true;
  }
  if (added) {
    *flags |= SHADE_SECOND;
    qVidSetLightColor(s->colour);
    applied = true;
  }
  return applied;
}

// The fog factor of a camera-space point with a radius around it.
float FogFactor(const qVec3& c, float r) {
  const dModFogSettings& f = *dModGetFogSettings();
  const float h = dmodFastDist(c.x * c.x + c.z * c.z);
  if (h + r <= f.fogNear) return 0.0f;
  const float distance =
      h - r >= f.fogFar ? 1.0f : (std::min(h + r, f.fogFar) - f.fogNear) * f.inverseRange;
  float y;
  qMtxWorldHeights(&c, &y, 1);
  float altitude = 1.0f;
  if (y - r >= f.altitudeHigh) altitude = 0.0f;
  else if (y + r > f.altitudeLow)
    altitude = (f.altitudeHigh - std::max(y - r, f.altitudeLow)) * f.inverseAltitude;
  return dmodClamp01(distance * altitude);
}

}  // namespace

// ---------------------------------------------------------------------------
// The active list.

void dModLightsBuild(dwNode* const* nodes, dwLight* const* lights, int count) {
  s_count = 0;
  s_sun = -1;
  for (int i = 0; i < count; ++i) {
    if (!lights[i] || !NodeOn(nodes[i])) continue;
    if (s_count == MAX_LIGHTS) {
      Q_TRACE("Not enough MAX_LIGHTS: %d; requesting more.", MAX_LIGHTS);
      break;
    }
    s_list[s_count] = {lights[i], nodes[i], 0, 0, 0};
    if (lights[i]->directedSource) s_sun = s_count;
    ++s_count;
  }
  if (qVidHardware() == 0) FillSunRecords();
}

int dModLightCount() { return s_count; }
int dModSunIndex() { return s_sun; }

const dModLightEntry* dModLightAt(int index) {
  return index >= 0 && index < s_count ? &s_list[index] : nullptr;
}

float dModLightNodeIntensity(int index) {
  if (index < 0 || index >= s_count) return 0.0f;
  return s_list[index].light->directedSource ? s_directed[index] : s_ordinary[index];
}

const PaletteShade* dModSunRecord(int which) { return &s_sunRecords[which ? 1 : 0]; }

float dModLightAttenuation(const dwLight* l, float distance) {
  if (distance >= l->range2) return 0.0f;
  if (distance > l->range1) return (l->range2 - distance) * l->inverseRange;
  return 1.0f;
}

int dModNodeLights(const qVec3* c, float r) {
  const bool hw = dmodHardware();
  int count = 0;
  float nearSide[MAX_LIGHTS];
  s_sunReaches = false;
  for (int i = 0; i < s_count; ++i) {
    dModLightEntry& e = s_list[i];
    e.full = e.affects = 0;
    s_ordinary[i] = s_directed[i] = 0.0f;
    nearSide[i] = 0.0f;
    if (!NodeOn(e.node)) {
      Q_TRACE("Never get here?");
      continue;
    }
    const dwLight* l = e.light;
    if ((hw && l->directedSource) || !l->ranged) {
      e.full = e.affects = 1;
      ++count;
      continue;
    }
    if (!l->enabled) continue;
    float d;
    if (l->directedSource) {
      d = c->z;
      s_sun = i;
    } else {
      const qVec3 v = qVecSub(l->viewPosition, *c);
      d = dmodFastDist(qVecDot(v, v));
    }
    nearSide[i] = d - r;
    if (!(nearSide[i] < l->range2 || l->directedSource)) continue;
    e.affects = 1;
    e.full = d + r < l->range1;
    if (!e.full && l->directedSource) s_sunReaches = true;
    ++count;
  }
  if (count == 0) return 0;
  for (int i = 0; i < s_count; ++i) {
    dModLightEntry& e = s_list[i];
    if (!e.affects) continue;
    const dwLight* l = e.light;
    if (g_dMod.paletteShading && s_sunReaches && !l->directedSource) {
      e.affects = 0;
      --count;
      continue;
    }
    float intensity = e.full ? 1.0f : dModLightAttenuation(l, nearSide[i]);
    intensity = dmodClamp01(std::min(intensity, l->diffuse + l->ambient));
    (l->directedSource ? s_directed : s_ordinary)[i] = intensity;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Shading.

int dModShadePolygon(const qVec3* normal, int count, uint32_t* pixel, float minimum) {
  count = std::min(count, static_cast<int>(kVerts));
  if (!MeasureVertices(count) && !g_dMod.tintOn) return 0;
  const qVec3 n = UnitNormal(normal);
  float sums[kVerts] = {};
  int contributing = 0;
  const float* onlyColour = nullptr;
  for (int i = 0; i < s_count; ++i) {
    if (!s_list[i].affects || !AddLight(i, count, n, sums)) continue;
    ++contributing;
    onlyColour = s_list[i].light->color;
  }
  // The tint is a light of its own amount: without it in the amount, a model
  // that only the tint lights would be blended towards it by nothing.
  float amount = 0.0f;
  for (int j = 1; j < count; ++j) amount = std::max(amount, sums[j]);
  if (g_dMod.tintOn) {
    amount += g_dMod.tintAmount;
    ++contributing;
    onlyColour = g_dMod.tintColor;
  }
  if (contributing == 0) return 0;
  if (minimum > 0.0f) {
    amount = std::max(amount, minimum);
    qRndrUseNodeColor();
  } else if (contributing > 1) {
    qRndrUseNodeColor();
  } else {
    UseLightColor(onlyColour);
  }
  amount = dmodClamp01(amount);
  *pixel = qRndrBlendPixel(*pixel, static_cast<int>(amount * 254.0f));
  return 1;
}

int dModShadeVertices(const qVec3* normal, int count, int32_t* flags, int32_t* variation,
                      const uint16_t* shadeTarget) {
  count = std::min(count, static_cast<int>(kVerts));
  if (!MeasureVertices(count) && !g_dMod.tintOn) return 0;
  const bool hw = dmodHardware();
  VertexSums sums;
  SumVertexLights(UnitNormal(normal), count, *flags, hw, &sums);
  if (hw) return ShadeVerticesHW(count, flags, variation, &sums);
  return ShadeVerticesSW(count, *flags, variation, shadeTarget, &sums);
}

// ---------------------------------------------------------------------------
// Fog.

float dModFogSphere(const qVec3* centre, float radius) { return FogFactor(*centre, radius); }

int dModFogPoint(float* factor) {
  *factor = FogFactor(g_dModPolyWork.camera[0], 0.0f);
  return *factor > kVisibleFog;
}

int dModFogVerticesSW(int count, int32_t* variation) {
  PolyWork& w = g_dModPolyWork;
  count = std::min(count, static_cast<int>(kVerts));
  float f[kVerts];
  bool any = false;
  for (int j = 0; j < count; ++j) {
    f[j] = FogFactor(w.camera[j], 0.0f);
    if (f[j] > kDmodVisible) {
      w.shade[j] = f[j] * 255.0f;
      any = true;
    }
  }
  if (!any) {
    *variation = 0;
    return 0;
  }
  if (Varies(f, count)) *variation = 1;
  return 1;
}

int dModFogVerticesHW(int count, int32_t* variation) {
  PolyWork& w = g_dModPolyWork;
  count = std::min(count, static_cast<int>(kVerts));
  for (int j = 0; j < count; ++j) w.fog[j] = FogFactor(w.camera[j], 0.0f);
  if (!AnyVisible(w.fog, count)) {
    *variation &= ~SHADE_VARY_FOG;
    return 0;
  }
  if (Varies(w.fog, count)) *variation |= SHADE_VARY_FOG;
  qVidSetFogColor(dModGetFogSettings()->colour);
  qVidApplyFogColor();
  return 1;
}

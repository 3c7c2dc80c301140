// Polygon submission of the Direct3D path: the six polygon operations build
// pre-lit screen vertices and draw at once as a triangle fan, or queue the
// polygon in the transparent list (drawn back to front after the scene) or the
// overwrite list (drawn afterwards in order, over everything); single points;
// the screen tint quad. Submission allocates nothing: one scratch array and
// two fixed lists.
#include <cstring>

#include "qError.h"
#include "qvid_local.h"

namespace {

// Turns each submitted polygon into finished screen vertices and decides when it is drawn. A draw
// slot checks its input, fills the shared scratch array from the last point to the first, then
// hands over to Route, which either draws now or copies the vertices into one of the two lists.
// The flush slots later replay those lists, setting render states again from what each entry
// recorded. Depth grows towards the viewer: a larger z is nearer, and the usual depth test is
// greater-or-equal. One scratch array and one set of lists serve all callers, so submission must
// not overlap or nest.
const char kFile[] = "qvid_ddd3d";
enum { kMaxVertices = 64, kMaxTransparent = 384, kMaxOverwrite = 384 };

// Recorded with an overwrite entry so that the flush can choose the render states an immediate
// draw would have used. The transparent list needs no kind, because its entries share one set of
// states.
enum Kind : int {
  KIND_TRANSLUCENT = 0,
  KIND_FLAT = 1,
  KIND_VERTEX_COLOR = 2,
  KIND_LIT = 3,
  KIND_TEXTURED = 4,
  KIND_TEXTURED_LIT = 5,
  KIND_TEXTURED_SHADED = 6,
};

// The vertices are copied but the texture is kept as a bare pointer, so a texture must stay alive
// until the list has been flushed or reset.
struct TransparentEntry {
  int count;
  HwTexture* texture;
  int priority;
  Plat3DVertex vertices[kMaxVertices];
};

struct OverwriteEntry {
  int kind;
  int count;
  HwTexture* texture;
  int priority;
  Plat3DVertex vertices[kMaxVertices];
};

// A single quad, kept between frames. Colour, corners and depth are set by separate calls, and
// pending says whether the next SlotDrawTint has anything to draw.
struct Tint {
  Plat3DVertex quad[4];
  int pending;
};

Plat3DVertex s_scratch[kMaxVertices];
TransparentEntry s_transparent[kMaxTransparent];
int s_transparentCount;
OverwriteEntry s_overwrite[kMaxOverwrite];
int s_overwriteCount;
// Indices into s_transparent in drawing order. Sorting moves these instead of the entries, each of
// which carries room for 64 vertices.
int s_order[kMaxTransparent];
Tint s_tint;

// Fog travels in the top byte of the specular colour, where 255 means none; this equals what FogOf
// gives for a fog of 0.
const uint32_t kNoFog = 0xFF000000u;

// A screen pixel's colour bytes with the alpha on top.
uint32_t ColorOf(uint32_t p, int alpha) {
  // Red and green are shifted down but blue is shifted up, as its bits lie at the bottom of the
  // pixel. With masks F800, 07E0 and 001F and shifts of 8, 3 and 3, the pixel FFFF gives F8, FC
  // and F8. The low bits are not filled in.
  const uint32_t r = ((p & g_vid.redMask) >> g_vid.redShift) & 0xFF;
  const uint32_t g = ((p & g_vid.greenMask) >> g_vid.greenShift) & 0xFF;
  const uint32_t b = ((p & g_vid.blueMask) << g_vid.blueShift) & 0xFF;
  const uint32_t a = alpha >= 255 ? 255u : (alpha <= 0 ? 0u : static_cast<uint32_t>(alpha));
  return a << 24 | r << 16 | g << 8 | b;
}

// Converts a fog amount into the inverted byte the vertex carries: 0 gives 255, 1 gives 0, and
// 0.25 gives 191.75, cut to 191. A null array means no fog for the whole polygon.
uint32_t FogOf(const float* fogs, int i) {
  if (!fogs) return kNoFog;
  float v = 255.0f * (1.0f - fogs[i]) + 0.5f;
  const uint32_t f = v <= 0.0f ? 0u : (v >= 255.0f ? 255u : static_cast<uint32_t>(v));
  return f << 24;
}

// Truncates, so 0.5 becomes 127 and any opacity just under 1 stays below 255. TranslucentTexture
// relies on 255 standing for full opacity.
uint32_t AlphaOf(float opacity) {
  if (opacity >= 1.0f) return 0xFF;
  if (opacity <= 0.0f) return 0;
  return static_cast<uint32_t>(opacity * 255.0f);
}

// The limits are tested before the cast because converting a negative or too large float to an
// unsigned integer is undefined.
uint32_t Clamp255(float v) { return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : static_cast<uint32_t>(v)); }

// The lit colour: the base, or the base plus the light's colour times the
// intensity, scaled down by the light's strongest channel when that one goes
// over 255. Every channel is then held to 255: a channel the scale did not
// bring down must not carry into its neighbour.
uint32_t LitColor(const float* base, float light, bool roundBase) {
  float c[3];
  // Light below one colour step is skipped. In this branch roundBase decides whether the later
  // truncation rounds to nearest: a base of 100.7 gives 101 with it and 100 without.
  if (light <= 1.0f / 255.0f) {
    for (int i = 0; i < 3; ++i) c[i] = roundBase ? base[i] + 0.5f : base[i];
  } else {
    for (int i = 0; i < 3; ++i) c[i] = base[i] + light * g_vid.lightColor[i];
    // Copied before the loop because the loop rescales this very channel. With base 200, 100, 50,
    // light 0.5 and a light colour of 200, 100, 100, the sums are 300, 150, 100; scaling by
    // 255/300 brings them to about 255, 127.5 and 85, which keeps the hue.
    const float strongest = c[g_vid.strongestLight];
    if (strongest > 255.0f)
      for (float& v : c) v *= 255.0f / strongest;
  }
  return Clamp255(c[0]) << 16 | Clamp255(c[1]) << 8 | Clamp255(c[2]);
}

// Vertices in reverse order: the last point becomes the first vertex.
void SetPositions(const void* points, int count) {
  // Points are packed as three floats each. The third serves as both z and rhw, so it must already
  // be a reciprocal depth. Texture coordinates are zeroed here, while colour and specular keep the
  // previous polygon's values until the caller sets them.
  const auto* p = static_cast<const float*>(points);
  for (int i = 0; i < count; ++i) {
    const float* q = p + 3 * (count - 1 - i);
    Plat3DVertex& v = s_scratch[i];
    v.x = q[0];
    v.y = q[1];
    v.z = q[2];
    v.rhw = q[2];
    v.u = v.v = 0.0f;
  }
}

// The point index that vertex i came from.
int Source(int i, int count) { return count - 1 - i; }

// Must run after SetPositions, which zeroes the coordinates. Each pair follows its own point
// through the reversal: of four points, vertex 0 takes pair 3.
void SetUVs(const float* uv, int count) {
  for (int i = 0; i < count; ++i) {
    const int s = Source(i, count);
    s_scratch[i].u = uv[2 * s];
    s_scratch[i].v = uv[2 * s + 1];
  }
}

// The result can still be null when no default texture exists, so later steps go on checking it.
HwTexture* OrDefault(HwTexture* t) { return t ? t : g_vid.defaultTexture; }

// Without a device the draw is dropped silently; a failing draw is reported but does not stop the
// caller.
void Draw(Plat3DPrimitive primitive, const Plat3DVertex* v, int count) {
  if (!g_vid.device) return;
  if (PlatResult r = plat3DDraw(g_vid.device, primitive, v, count)) qVidError(r, kFile, __LINE__);
}

// A null texture unbinds the current one, so the vertex colours alone decide the result.
void SetTexture(HwTexture* t) {
  if (!g_vid.device) return;
  if (PlatResult r = plat3DSetTexture(g_vid.device, t ? t->videoSurface : nullptr)) qVidError(r, kFile, __LINE__);
}

// Each of these helpers pairs a render state with its own field in g_vid.cache. The state should
// be changed through its helper, or the field no longer tells what the device holds.
void Shade(uint32_t mode) { qVidD3DCachedState(&g_vid.cache.shadeMode, PLAT_RS_SHADEMODE, static_cast<int>(mode)); }
void Blending(int on) { qVidD3DCachedState(&g_vid.cache.alphaBlend, PLAT_RS_ALPHABLENDENABLE, on); }
void ZWrite(int on) { qVidD3DCachedState(&g_vid.cache.zWrite, PLAT_RS_ZWRITEENABLE, on); }
void TextureBlend(int blend) { qVidD3DCachedState(&g_vid.cache.textureBlend, PLAT_RS_TEXTUREMAPBLEND, blend); }
void Address(const HwTexture* t) {
  qVidD3DCachedState(&g_vid.cache.addressU, PLAT_RS_TEXTUREADDRESSU, t->addressU);
  qVidD3DCachedState(&g_vid.cache.addressV, PLAT_RS_TEXTUREADDRESSV, t->addressV);
}

// A translucent textured polygon blends by the texture's alpha and its own,
// unless it is opaque after all.
void TranslucentTexture(HwTexture* t, const Plat3DVertex& first) {
  if (!t) {
    SetTexture(nullptr);
    return;
  }
  SetTexture(t);
  // The first vertex stands for all, since every slot gives one alpha to the whole polygon. A
  // half-transparent polygon with a plain modulating texture is switched to MODULATEALPHA, as
  // otherwise its own alpha would have no say.
  const bool own = t->blend == QVID_TBLEND_MODULATEALPHA || (first.color >> 24) == 0xFF;
  TextureBlend(own ? t->blend : QVID_TBLEND_MODULATEALPHA);
  Address(t);
}

bool QueueTransparent(HwTexture* texture, int priority, int count) {
  // A full list drops the polygon and leaves the earlier ones in place. Route ignores the result,
  // so the trace is the only sign of it.
  if (s_transparentCount >= kMaxTransparent) {
    Q_TRACE("Not enough MAX_TRANSPARENT_POLYS: need %d", s_transparentCount);
    return false;
  }
  TransparentEntry& e = s_transparent[s_transparentCount++];
  e.count = count;
  e.texture = texture;
  e.priority = priority;
  // The copy is what lets the next polygon reuse the scratch array. CountOk has already held count
  // to the size of the entry.
  std::memcpy(e.vertices, s_scratch, sizeof(Plat3DVertex) * static_cast<size_t>(count));
  return true;
}

// Works like QueueTransparent but also records the kind, and keeps submission order because a
// later polygon must cover an earlier one.
bool QueueOverwrite(int kind, HwTexture* texture, int priority, int count, const char* word = "need") {
  if (s_overwriteCount >= kMaxOverwrite) {
    Q_TRACE("Not enough QVID_MAX_OVERWRITE_POLYS: %s %d", word, s_overwriteCount);
    return false;
  }
  OverwriteEntry& e = s_overwrite[s_overwriteCount++];
  e.kind = kind;
  e.count = count;
  e.texture = texture;
  e.priority = priority;
  std::memcpy(e.vertices, s_scratch, sizeof(Plat3DVertex) * static_cast<size_t>(count));
  return true;
}

// Routes the polygon in the scratch array; `drawNow` sets the states of an
// immediate draw.
template <typename States>
void Route(bool opaque, int overwrite, int kind, HwTexture* texture, int priority, int count, States drawNow,
           const char* fullWord = "need") {
  // Opaque polygons can go out at once, as the depth buffer sorts them out. An opaque overwrite
  // keeps its own kind; a translucent one becomes KIND_TRANSLUCENT whatever slot it came from,
  // because blending then decides its states.
  if (opaque && !overwrite) {
    drawNow();
    Draw(PLAT_3D_TRIANGLEFAN, s_scratch, count);
  } else if (opaque) {
    QueueOverwrite(kind, texture, priority, count, fullWord);
  } else if (overwrite) {
    QueueOverwrite(KIND_TRANSLUCENT, texture, priority, count);
  } else {
    QueueTransparent(texture, priority, count);
  }
}

// Guards the fixed scratch array and the list entries, so each polygon slot must pass it before
// SetPositions. A count of 0 or 65 is refused and nothing is drawn.
bool CountOk(const void* points, int count) { return points && count >= 1 && count <= kMaxVertices; }

void NoTextureFlat() {
  SetTexture(nullptr);
  Shade(PLAT_SHADE_FLAT);
}

// ---------------------------------------------------------------------------
// The slots.

void SlotDrawPolyFlat(const void* points, uint32_t color, int alpha, int count, int priority, int overwrite) {
  // The alpha picks the route as well as the colour byte: 255 and above draws now or as flat
  // overwrite, while 128 waits in a list to be blended.
  if (!CountOk(points, count)) return;
  SetPositions(points, count);
  const uint32_t c = ColorOf(color, alpha);
  for (int i = 0; i < count; ++i) {
    s_scratch[i].color = c;
    s_scratch[i].specular = kNoFog;
  }
  Route(alpha >= 255, overwrite, KIND_FLAT, nullptr, priority, count, NoTextureFlat, "needs");
}

void SlotDrawPolyVertexColor(const void* points, const uint32_t* colors, int alpha, int count, int priority,
                             int overwrite) {
  if (!CountOk(points, count) || !colors) return;
  SetPositions(points, count);
  for (int i = 0; i < count; ++i) {
    // Colours are given in point order, so they are read through Source to stay with their points
    // after the reversal.
    s_scratch[i].color = ColorOf(colors[Source(i, count)], alpha);
    s_scratch[i].specular = kNoFog;
  }
  Route(alpha >= 255, overwrite, KIND_VERTEX_COLOR, nullptr, priority, count, NoTextureFlat);
}

void SlotDrawPolyLit(const void* points, uint32_t, const float* base, const float* shades, const float* lights,
                     const float* fogs, int alpha, int count, int priority, int overwrite) {
  if (!CountOk(points, count) || !base || !shades) return;
  SetPositions(points, count);
  const float s = shades[0];
  // The first point's shade darkens the whole polygon, while light and fog stay per point. A shade
  // of 0.25 turns a base of 200 into 150 before any light is added.
  const float b[3] = {(1.0f - s) * base[0], (1.0f - s) * base[1], (1.0f - s) * base[2]};
  // Clamped before the shift so that a value over 255 cannot lose bits and a negative one cannot
  // turn into a large alpha.
  const uint32_t a = (alpha >= 255 ? 255u : (alpha <= 0 ? 0u : static_cast<uint32_t>(alpha))) << 24;
  for (int i = 0; i < count; ++i) {
    const int src = Source(i, count);
    s_scratch[i].color = a | LitColor(b, lights ? lights[src] : 0.0f, true);
    s_scratch[i].specular = FogOf(fogs, src);
  }
  Route(alpha >= 255, overwrite, KIND_LIT, nullptr, priority, count, NoTextureFlat);
}

// A texture that blends by its own alpha is never opaque, even at full opacity, and neither is a
// missing texture. Both are therefore queued instead of drawn at once.
bool OpaqueTexture(const HwTexture* t, float opacity) {
  return t && t->blend != QVID_TBLEND_MODULATEALPHA && opacity >= 1.0f;
}

void SlotDrawPolyTextured(const void* points, const float* uv, int count, HwTexture* texture, int priority,
                          float opacity, int overwrite) {
  if (!CountOk(points, count) || !uv) return;
  texture = OrDefault(texture);
  SetPositions(points, count);
  SetUVs(uv, count);
  const bool opaque = OpaqueTexture(texture, opacity);
  // White vertices leave a modulated texture's colours as they are. Half opacity gives 7FFFFFFF:
  // alpha 127 with full colour.
  const uint32_t c = opaque ? 0xFFFFFFFFu : (AlphaOf(opacity) << 24 | 0xFFFFFFu);
  for (int i = 0; i < count; ++i) {
    s_scratch[i].color = c;
    s_scratch[i].specular = kNoFog;
  }
  Route(opaque, overwrite, KIND_TEXTURED, texture, priority, count, [texture] {
    SetTexture(texture);
    if (texture) {
      TextureBlend(texture->blend);
      Address(texture);
    }
    Shade(PLAT_SHADE_FLAT);
  });
}

// Textured and lit: a grey of (1 - shade) x 255 lit per point; the shade is
// the first point's for every vertex, or each point's own.
void TexturedLit(const void* points, const float* uv, const float* shades, const float* lights, const float* fogs,
                 int count, HwTexture* texture, int priority, float opacity, int overwrite, bool perPoint) {
  if (!CountOk(points, count) || !uv || !shades) return;
  texture = OrDefault(texture);
  SetPositions(points, count);
  SetUVs(uv, count);
  // Opacity goes into the alpha byte even for polygons that turn out opaque, where it is 255.
  const uint32_t a = AlphaOf(opacity) << 24;
  for (int i = 0; i < count; ++i) {
    const int src = Source(i, count);
    // A shade of 0.2 gives a grey of 204, and light is then added on top by LitColor. With
    // perPoint off, index 0 is read for each vertex, so shades may hold a single value.
    const float grey = (1.0f - shades[perPoint ? src : 0]) * 255.0f;
    const float b[3] = {grey, grey, grey};
    s_scratch[i].color = a | LitColor(b, lights ? lights[src] : 0.0f, false);
    s_scratch[i].specular = FogOf(fogs, src);
  }
  Route(OpaqueTexture(texture, opacity), overwrite, perPoint ? KIND_TEXTURED_SHADED : KIND_TEXTURED_LIT, texture,
        priority, count, [texture] {
          SetTexture(texture);
          // The lit vertex colour has to multiply the texture, so the texture's own blend is not
          // used here, and Gouraud shading spreads the per-point light across the polygon.
          TextureBlend(QVID_TBLEND_MODULATE);
          if (texture) Address(texture);
          Shade(PLAT_SHADE_GOURAUD);
        });
}

void SlotDrawPolyTexturedLit(const void* points, const float* uv, const float* shades, const float* lights,
                             const float* fogs, int count, HwTexture* texture, int priority, float opacity,
                             int overwrite) {
  TexturedLit(points, uv, shades, lights, fogs, count, texture, priority, opacity, overwrite, false);
}

void SlotDrawPolyTexturedShaded(const void* points, const float* uv, const float* shades, const float* lights,
                                const float* fogs, int count, HwTexture* texture, int priority, float opacity,
                                int overwrite) {
  TexturedLit(points, uv, shades, lights, fogs, count, texture, priority, opacity, overwrite, true);
}

// Draws at once from a local vertex, leaving the scratch array and the lists alone. The colour is
// made fully opaque, so there is no blended route for points.
void SlotDrawPoint(const void* point, uint32_t color, int) {
  if (!point) return;
  const auto* p = static_cast<const float*>(point);
  Plat3DVertex v{p[0], p[1], p[2], p[2], ColorOf(color, 255), kNoFog, 0.0f, 0.0f};
  NoTextureFlat();
  Draw(PLAT_3D_POINTLIST, &v, 1);
}

// Farthest first: bubble passes over the latest-first order until nothing
// moves; equal depths keep that order.
void SortTransparent() {
  const int n = s_transparentCount;
  // Starting from the latest entry settles ties. Entries 0, 1 and 2 with z of 0.5, 0.2 and 0.5
  // start as 2, 1, 0 and end as 1, 2, 0: the far one first, then the equal pair still latest
  // first.
  for (int i = 0; i < n; ++i) s_order[i] = n - 1 - i;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      // Only the first vertex's z is compared, so a polygon has one depth for sorting however far
      // it reaches. The test must stay strict, because swapping equal depths would never settle
      // and the loop would not end.
      if (s_transparent[s_order[i + 1]].vertices[0].z < s_transparent[s_order[i]].vertices[0].z) {
        const int t = s_order[i];
        s_order[i] = s_order[i + 1];
        s_order[i + 1] = t;
        swapped = true;
      }
    }
  }
}

void SlotFlushTransparent() {
  if (s_transparentCount == 0) return;
  Shade(PLAT_SHADE_GOURAUD);
  Blending(1);
  // Depth is still tested, so solid geometry hides these polygons, but it is not written, so one
  // translucent polygon cannot block another drawn after it.
  ZWrite(0);
  SortTransparent();
  for (int i = 0; i < s_transparentCount; ++i) {
    TransparentEntry& e = s_transparent[s_order[i]];
    TranslucentTexture(e.texture, e.vertices[0]);
    Draw(PLAT_3D_TRIANGLEFAN, e.vertices, e.count);
  }
  // Opaque draws rely on blending being off and depth writes on, and do not set either themselves,
  // so both are put back before returning.
  Blending(0);
  ZWrite(1);
  s_transparentCount = 0;
}

void SlotFlushOverwrite() {
  if (s_overwriteCount == 0) return;
  // With the depth test passing everything, submission order alone decides what is on top.
  qVidD3DState(PLAT_RS_ZFUNC, PLAT_CMP_ALWAYS);
  for (int i = 0; i < s_overwriteCount; ++i) {
    OverwriteEntry& e = s_overwrite[i];
    switch (e.kind) {
      case KIND_TRANSLUCENT:
        Shade(PLAT_SHADE_GOURAUD);
        Blending(1);
        ZWrite(0);
        TranslucentTexture(e.texture, e.vertices[0]);
        Draw(PLAT_3D_TRIANGLEFAN, e.vertices, e.count);
        // Restored after each translucent entry, not once at the end, because the next entry may
        // be opaque. The continue then skips the shared Draw below the switch, which would draw
        // this polygon twice.
        Blending(0);
        ZWrite(1);
        continue;
      case KIND_FLAT:
      case KIND_VERTEX_COLOR:
      case KIND_LIT:
        NoTextureFlat();
        break;
      case KIND_TEXTURED:
        Shade(PLAT_SHADE_FLAT);
        SetTexture(e.texture);
        if (e.texture) {
          TextureBlend(e.texture->blend);
          Address(e.texture);
        }
        break;
      // Takes both lit texture kinds. These states mirror those TexturedLit sets for an immediate
      // draw, so a change to one belongs in the other.
      default:
        Shade(PLAT_SHADE_GOURAUD);
        SetTexture(e.texture);
        TextureBlend(QVID_TBLEND_MODULATE);
        if (e.texture) Address(e.texture);
        break;
    }
    Draw(PLAT_3D_TRIANGLEFAN, e.vertices, e.count);
  }
  qVidD3DState(PLAT_RS_ZFUNC, PLAT_CMP_GREATEREQUAL);
  s_overwriteCount = 0;
}

void SlotDrawTint() {
  // Each qVidSetTint call buys one drawing: pending is cleared below, and the tint must be set
  // again for the next frame.
  if (!s_tint.pending) return;
  Shade(PLAT_SHADE_GOURAUD);
  Blending(1);
  ZWrite(0);
  SetTexture(nullptr);
  // The tint covers the picture whatever depth lies beneath it. Depth writes are off as well, so
  // the depth buffer comes through unchanged.
  qVidD3DState(PLAT_RS_ZFUNC, PLAT_CMP_ALWAYS);
  Draw(PLAT_3D_TRIANGLEFAN, s_tint.quad, 4);
  s_tint.pending = 0;
  qVidD3DState(PLAT_RS_ZFUNC, PLAT_CMP_GREATEREQUAL);
  Blending(0);
  ZWrite(1);
}

}  // namespace

// The slots are private to their namespace and are reached through this table, so it must be
// filled before anything is submitted.
void qVidD3DInstallPolygons() {
  VideoDriverTable& t = g_videoDriver;
  t.drawPolyFlat = SlotDrawPolyFlat;
  t.drawPolyVertexColor = SlotDrawPolyVertexColor;
  t.drawPolyLit = SlotDrawPolyLit;
  t.drawPolyTextured = SlotDrawPolyTextured;
  t.drawPolyTexturedLit = SlotDrawPolyTexturedLit;
  t.drawPolyTexturedShaded = SlotDrawPolyTexturedShaded;
  t.drawPoint = SlotDrawPoint;
  t.flushTransparent = SlotFlushTransparent;
  t.flushOverwrite = SlotFlushOverwrite;
  t.drawTint = SlotDrawTint;
}

// Discards queued polygons without drawing them. Clearing the tint also zeroes its specular
// colour, which on FogOf's scale means full fog, so qVidD3DResetTint has to run before the tint is
// used.
void qVidD3DResetLists() {
  s_transparentCount = 0;
  s_overwriteCount = 0;
  std::memset(&s_tint, 0, sizeof s_tint);
}

void qVidD3DResetTint() {
  s_tint.pending = 0;
  for (Plat3DVertex& v : s_tint.quad) v.specular = kNoFog;
}

// Replaces any tint still waiting. A null rect covers the whole back buffer, and strength is
// clamped, so 0.5 gives alpha 127. Depth and fog are left as the other tint functions set them.
void qVidSetTint(uint32_t pixel, const QVidRect* rect, double strength) {
  const QVidRect r = rect ? *rect : QVidRect{0, 0, g_vid.back.width, g_vid.back.height};
  double a = strength * 255.0;
  const int alpha = a <= 0.0 ? 0 : (a >= 255.0 ? 255 : static_cast<int>(a));
  const uint32_t c = ColorOf(pixel, alpha);
  // The quad's edges are pixel edges: centres sit half a pixel inside.
  const float left = static_cast<float>(r.left) - 0.5f, top = static_cast<float>(r.top) - 0.5f;
  // A rect from 0 to 640 runs from -0.5 to 639.5 and so covers the centres of pixels 0 to 639
  // exactly.
  const float right = static_cast<float>(r.right) - 0.5f, bottom = static_cast<float>(r.bottom) - 0.5f;
  const float xy[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 4; ++i) {
    s_tint.quad[i].x = xy[i][0];
    s_tint.quad[i].y = xy[i][1];
    s_tint.quad[i].color = c;
  }
  s_tint.pending = 1;
}

// Changes depth alone and does not make the tint pending. Since it is drawn with the depth test
// always passing, this value does not decide whether it is seen.
void qVidSetTintDepth(float depth) {
  for (Plat3DVertex& v : s_tint.quad) {
    v.z = depth;
    v.rhw = depth;
  }
}

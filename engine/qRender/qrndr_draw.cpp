// Draw queues: the entry points through which the pipeline, the lights and the
// lens flare submit projected polygons. Opaque polygons are drawn at once (the
// span buffer resolves them in any order); transparent ones wait in the
// transparent queue, drawn far to near after the scene; polygons of nodes that
// overwrite wait in the overwrite queue, drawn last in submission order on top
// of everything. Also the palette shade indices that textured polygons take.
#include <cmath>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qrndr_local.h"

namespace {

// One transparent polygon, held from submission until qRndrFlushTransparent. It keeps its own copy
// of the geometry, shade index and depth state, since the caller's arrays and g_qRndrState may
// change before the flush. The texture is kept by pointer only, so it must stay valid until then.
struct RenderQueueEntry {
  TextureDirEntry* texture;  // null for a flat polygon
  int32_t vertexCount;
  float vertices[Q_RNDR_MAX_VERTICES][3];
  float cameraTri[3][3];
  float refTri[3][3];        // the w of its first point is the sort key
  float uv[3][2];
  int32_t vertexOrder;
  // Zero when no camera triangle was submitted; cameraTri then still holds whatever an earlier
  // polygon left in the slot and must not be read.
  int32_t cameraTriValid;
  float depthOffset;
  float depthScale;
  // The live member follows from Masked(texture), tested once on submission and again on drawing.
  // If the texture's image or flags changed in between, the bits would be read as the wrong type.
  union {
    uint32_t alpha;          // flat and unmasked textures: 0..255
    float opacity;           // masked textures: 0..1
  };
  uint32_t colour;           // flat: the 16-bit colour
  int32_t shadeIndex;
};

// Chooses the filler in DrawOverwrite, where kShaded is the default branch.
enum OverwriteKind : int32_t { kFlat = 0, kTextured = 1, kShaded = 2 };

// The overwrite queue's counterpart of RenderQueueEntry. It also takes opaque polygons, so it
// needs a kind and one float for the opacity whose range depends on that kind.
struct OverwriteEntry {
  int32_t kind;
  float vertices[Q_RNDR_MAX_VERTICES][3];
  float cameraTri[3][3];
  float refTri[3][3];
  float opacity;             // flat: the alpha 0..255; textured: 0..1
  uint32_t colour;
  int32_t vertexCount;
  float uv[3][2];
  TextureDirEntry* texture;
  // Written for kShaded entries only, and only the first vertexCount values.
  float intensities[Q_RNDR_MAX_VERTICES];
  int32_t vertexOrder;
  int32_t cameraTriValid;
  float depthOffset;
  float depthScale;
  int32_t shadeIndex;
};

RenderQueueEntry s_transparent[MAX_TRANSPARENT_POLYS];
// Indices into s_transparent, so that sorting swaps integers and not whole entries.
int s_order[MAX_TRANSPARENT_POLYS];
int s_transparentCount = 0;
OverwriteEntry s_overwrite[MAX_OVERWRITE_POLYS];
int s_overwriteCount = 0;

int s_shade = -1;     // set x 32 + level, or -1
int s_fogShade = -1;  // a shade set, or -1

// False for a null texture or a texture without an image, so callers may pass a flat polygon's
// null texture.
bool Masked(const TextureDirEntry* texture) {
  return texture && texture->image && (texture->image->flags & Q_IMG_TRANSPARENT);
}

bool Paletted(const TextureDirEntry* texture) {
  return texture && texture->image && texture->image->palette;
}

// Level 0..31 of an intensity 0..255.
int ShadeLevel(float intensity) {
  // Each level spans 8 intensity steps: 200 gives 25, and 255 gives 31.875, which truncates to 31.
  float l = std::trunc(intensity * 0.125f);
  // Written as a negated comparison so that NaN also ends up at level 0. The limits come before
  // the cast because converting an out-of-range float to int is undefined.
  if (!(l >= 0.0f)) return 0;
  return l > 31.0f ? 31 : static_cast<int>(l);
}

// Truncation of an alpha or opacity to 0..255.
uint32_t AlphaByte(float value) {
  float a = std::trunc(value);
  // The negated test sends NaN to 0 along with the negative values.
  if (!(a >= 0.0f)) return 0;
  return a > 255.0f ? 255u : static_cast<uint32_t>(a);
}

// The upper limit protects the fixed vertex arrays of both queues: Copy3 does no check of its own,
// so every submit function calls this first.
bool CountAccepted(int vertexCount) {
  if (vertexCount >= 3 && vertexCount <= Q_RNDR_MAX_VERTICES) return true;
  Q_TRACE("qRndr: a polygon of %d vertices was dropped (3 to %d are drawn)\n", vertexCount,
          Q_RNDR_MAX_VERTICES);
  return false;
}

void Copy3(float (*dst)[3], const float* src, int count) {
  std::memcpy(dst, src, sizeof(float) * 3 * count);
}

// Puts back the depth state that was current when the polygon was submitted, because FillPolygon
// reads scale and offset from g_qRndrState while drawing. The values stay in place after a flush,
// so the last polygon drawn determines what is left there.
void RestoreState(float depthScale, float depthOffset, int32_t vertexOrder) {
  g_qRndrState.depthScale = depthScale;
  g_qRndrState.depthOffset = depthOffset;
  g_qRndrState.vertexOrder = vertexOrder;
}

// Takes the next slot and fills all that the transparent kinds share. It returns null when the
// queue is full; otherwise the caller still has to set alpha or opacity, and the colour of a flat
// polygon.
RenderQueueEntry* NewTransparent(TextureDirEntry* texture, const float* vertices,
                                 const float* cameraTri, const float* refTri, const float* uv,
                                 int count, int shadeIndex) {
  if (s_transparentCount >= MAX_TRANSPARENT_POLYS) return nullptr;
  RenderQueueEntry& e = s_transparent[s_transparentCount++];
  e.texture = texture;
  e.vertexCount = count;
  Copy3(e.vertices, vertices, count);
  e.cameraTriValid = cameraTri != nullptr;
  if (cameraTri) Copy3(e.cameraTri, cameraTri, 3);
  Copy3(e.refTri, refTri, 3);
  if (uv) std::memcpy(e.uv, uv, sizeof(e.uv));
  e.vertexOrder = g_qRndrState.vertexOrder;
  e.depthOffset = g_qRndrState.depthOffset;
  e.depthScale = g_qRndrState.depthScale;
  // Clears the shared bits of alpha and opacity, so an entry whose caller sets neither is fully
  // transparent.
  e.alpha = 0;
  e.colour = 0;
  e.shadeIndex = shadeIndex;
  return &e;
}

// Works like NewTransparent for the overwrite queue but takes the opacity directly. A flat caller
// adds the colour afterwards and a shaded caller the intensities.
OverwriteEntry* NewOverwrite(int32_t kind, TextureDirEntry* texture, const float* vertices,
                             const float* cameraTri, const float* refTri, const float* uv, int count,
                             float opacity, int shadeIndex) {
  if (s_overwriteCount >= MAX_OVERWRITE_POLYS) {
    Q_TRACE(" Not enough MAX_OVERWRITE_POLYS: need %d\n", s_overwriteCount);
    return nullptr;
  }
  OverwriteEntry& e = s_overwrite[s_overwriteCount++];
  e.kind = kind;
  Copy3(e.vertices, vertices, count);
  e.cameraTriValid = cameraTri != nullptr;
  if (cameraTri) Copy3(e.cameraTri, cameraTri, 3);
  Copy3(e.refTri, refTri, 3);
  e.opacity = opacity;
  e.colour = 0;
  e.vertexCount = count;
  if (uv) std::memcpy(e.uv, uv, sizeof(e.uv));
  e.texture = texture;
  e.vertexOrder = g_qRndrState.vertexOrder;
  e.depthOffset = g_qRndrState.depthOffset;
  e.depthScale = g_qRndrState.depthScale;
  e.shadeIndex = shadeIndex;
  return &e;
}

// The fan (0, i + 1, i + 2) of a polygon, each triangle with its intensities.
void DrawFan(TextureDirEntry* texture, const float* vertices, const float* cameraTri,
             const float* refTri, const float* uv, const float* intensities, int count,
             int shadeIndex) {
  // A polygon of 5 vertices gives the triangles (0,1,2), (0,2,3) and (0,3,4). All of them share
  // refTri and uv, so the texture runs on unbroken across the inner edges; only the intensity
  // plane differs per triangle.
  for (int i = 0; i + 2 < count; ++i) {
    const int k[3] = {0, i + 1, i + 2};
    float tri[9], in[3];
    for (int j = 0; j < 3; ++j) {
      std::memcpy(tri + j * 3, vertices + k[j] * 3, sizeof(float) * 3);
      in[j] = intensities[k[j]];
    }
    qRndrFillTexturedShaded(texture, tri, cameraTri, refTri, uv, in, 3, i, shadeIndex);
  }
}

// Repeats the choice made on submission: a null texture means flat, a masked one reads opacity,
// and the rest read alpha.
void DrawTransparent(const RenderQueueEntry& e) {
  RestoreState(e.depthScale, e.depthOffset, e.vertexOrder);
  const float* v = &e.vertices[0][0];
  const float* ref = &e.refTri[0][0];
  const float* uv = &e.uv[0][0];
  if (!e.texture) {
    qRndrFillFlatAlpha(v, ref, e.vertexCount, e.alpha, e.colour);
  } else if (Masked(e.texture)) {
    if (e.opacity >= 1.0f) qRndrFillMasked(e.texture, v, ref, uv, e.vertexCount, e.shadeIndex);
    else qRndrFillMaskedAlpha(e.texture, v, ref, uv, e.vertexCount, e.opacity, e.shadeIndex);
  } else {
    // A null camera triangle makes the filler derive its texture planes from refTri.
    qRndrFillTexturedAlpha(e.texture, v, e.cameraTriValid ? &e.cameraTri[0][0] : nullptr, ref, uv,
                           e.vertexCount, e.alpha, e.shadeIndex);
  }
}

void DrawOverwrite(const OverwriteEntry& e) {
  RestoreState(e.depthScale, e.depthOffset, e.vertexOrder);
  const float* v = &e.vertices[0][0];
  const float* cam = e.cameraTriValid ? &e.cameraTri[0][0] : nullptr;
  const float* ref = &e.refTri[0][0];
  const float* uv = &e.uv[0][0];
  switch (e.kind) {
    case kFlat:
      // A flat entry carries its alpha as 0..255, so the opaque limit is 255 here and 1 for the
      // textured kinds.
      if (e.opacity >= 255.0f) qRndrFillFlat(v, ref, e.vertexCount, e.colour);
      else qRndrFillFlatAlpha(v, ref, e.vertexCount, AlphaByte(e.opacity), e.colour);
      break;
    case kTextured:
      if (Masked(e.texture)) {
        if (e.opacity >= 1.0f) qRndrFillMasked(e.texture, v, ref, uv, e.vertexCount, e.shadeIndex);
        else qRndrFillMaskedAlpha(e.texture, v, ref, uv, e.vertexCount, e.opacity, e.shadeIndex);
      } else if (e.opacity >= 1.0f) {
        qRndrFillTextured(e.texture, v, cam, ref, uv, e.vertexCount, e.shadeIndex);
      } else {
        qRndrFillTexturedAlpha(e.texture, v, cam, ref, uv, e.vertexCount, AlphaByte(e.opacity * 255.0f),
                               e.shadeIndex);
      }
      break;
    default:
      // The masked filler takes no vertex intensities, so the shade index alone carries the light
      // for these polygons.
      if (Masked(e.texture)) qRndrFillMasked(e.texture, v, ref, uv, e.vertexCount, e.shadeIndex);
      else DrawFan(e.texture, v, cam, ref, uv, e.intensities, e.vertexCount, e.shadeIndex);
      break;
  }
}

}  // namespace

// Drops queued polygons without drawing them and forgets both shade selections.
void RndrQueuesClear() {
  s_transparentCount = 0;
  s_overwriteCount = 0;
  s_shade = -1;
  s_fogShade = -1;
}

// Selects the shade for the textured polygons submitted from now on. Set 2 at intensity 100 gives
// 2 x 32 + 12 = 76. A null shade, or a set that can't be found or added, selects none.
void qRndrSetShade(const PaletteShade* shade, float intensity) {
  if (!shade) {
    s_shade = -1;
    return;
  }
  const int set = qImgShadeFindOrAdd(shade);
  s_shade = set < 0 ? -1 : set * 32 + ShadeLevel(intensity);
}

void qRndrSetShadeColor(const float* rgb, float intensity) {
  if (!rgb) {
    s_shade = -1;
    return;
  }
  const PaletteShade shade = {{0.0f, 0.0f, 0.0f}, {rgb[0], rgb[1], rgb[2]}, 0.0f, 1.0f};
  qRndrSetShade(&shade, intensity);
}

// Keeps the set number alone, without a level: qRndrFillTexturedShaded uses it to find the set's
// palette block and takes the level from the interpolated intensity.
void qRndrSetFogShade(const PaletteShade* shade) {
  const int set = shade ? qImgShadeFindOrAdd(shade) : -1;
  s_fogShade = set < 0 ? -1 : set;
}

int qRndrShadeIndex() { return s_shade; }
int qRndrFogShadeIndex() { return s_fogShade; }

void qRndrSubmitFlat(const float* vertices, const float* refTri, uint32_t colour, uint32_t alpha,
                     int vertexCount, int overwrite) {
  if (!CountAccepted(vertexCount)) return;
  if (overwrite) {
    OverwriteEntry* e = NewOverwrite(kFlat, nullptr, vertices, nullptr, refTri, nullptr, vertexCount,
                                     static_cast<float>(alpha), -1);
    if (e) e->colour = colour;
    return;
  }
  // Alpha 255 and above needs no blending, so the polygon is drawn now and takes no queue slot.
  if (alpha > 254) {
    qRndrFillFlat(vertices, refTri, vertexCount, colour);
    return;
  }
  RenderQueueEntry* e = NewTransparent(nullptr, vertices, nullptr, refTri, nullptr, vertexCount, -1);
  if (!e) {
    Q_TRACE(" Not enough MAX_TRANSPARENT_POLYS: need %d\n", s_transparentCount);
    return;
  }
  e->alpha = alpha;
  e->colour = colour;
}

void qRndrSubmitTextured(const float* vertices, const float* cameraTri, const float* refTri,
                         const float* uv, int vertexCount, TextureDirEntry* texture,
                         float opacity, int overwrite) {
  if (!CountAccepted(vertexCount)) return;
  if (overwrite) {
    NewOverwrite(kTextured, texture, vertices, cameraTri, refTri, uv, vertexCount, opacity, s_shade);
    return;
  }
  const bool masked = Masked(texture);
  // A masked polygon is queued even at full opacity, since its fillers go through spanTest and not
  // spanInsert and so belong after the opaque scene.
  if (!masked && opacity >= 1.0f) {
    qRndrFillTextured(texture, vertices, cameraTri, refTri, uv, vertexCount, s_shade);
    return;
  }
  RenderQueueEntry* e = NewTransparent(texture, vertices, cameraTri, refTri, uv, vertexCount, s_shade);
  if (!e) return;
  // This test must match the one in DrawTransparent, which decides how the shared bits are read.
  if (masked) e->opacity = opacity;
  else e->alpha = AlphaByte(opacity * 255.0f);
}

void qRndrSubmitTexturedShaded(const float* vertices, const float* cameraTri, const float* refTri,
                               const float* uv, const float* intensities, float alpha,
                               int vertexCount, TextureDirEntry* texture, int noAutoShade,
                               int overwrite) {
  if (!CountAccepted(vertexCount)) return;
  int shade = s_shade;
  // Without a selected shade, a paletted texture takes the set of the current light colour if that
  // set already exists; none is added here. The level comes from the first vertex: set 3 at
  // intensity 128 gives 3 x 32 + 16 = 112. If the set isn't found, shade stays -1 and the filler
  // makes its own choice.
  if (shade == -1 && !noAutoShade && Paletted(texture)) {
    const int set = qImgShadeFind(&RndrLightColorTable()->red);
    if (set >= 0) shade = set * 32 + ShadeLevel(intensities[0]);
  }
  if (overwrite) {
    OverwriteEntry* e =
        NewOverwrite(kShaded, texture, vertices, cameraTri, refTri, uv, vertexCount, alpha, shade);
    if (e) std::memcpy(e->intensities, intensities, sizeof(float) * vertexCount);
    return;
  }
  if (!Masked(texture)) {
    DrawFan(texture, vertices, cameraTri, refTri, uv, intensities, vertexCount, shade);
    return;
  }
  RenderQueueEntry* e = NewTransparent(texture, vertices, cameraTri, refTri, uv, vertexCount, shade);
  if (!e) {
    Q_TRACE(" Not enough MAX_TRANSPARENT_POLYS: need %d\n", s_transparentCount);
    return;
  }
  // Needed because the slot starts with zero bits, which would read as opacity 0.
  e->opacity = 1.0f;
}

void qRndrFlushTransparent() {
  const int count = s_transparentCount;
  // Starts from reverse submission order. The sort below never swaps equal keys, so of two
  // polygons with the same w the later one is drawn first: A 0.2, B 0.1, C 0.2 come out as B, C,
  // A.
  for (int i = 0; i < count; ++i) s_order[i] = count - 1 - i;
  // Bubble sort by ascending w, which is far to near; passes repeat until one makes no swap. An
  // order that is nearly right costs few passes, a badly mixed one grows with the square of the
  // count.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      if (s_transparent[s_order[i + 1]].refTri[0][2] < s_transparent[s_order[i]].refTri[0][2]) {
        int k = s_order[i];
        s_order[i] = s_order[i + 1];
        s_order[i + 1] = k;
        swapped = true;
      }
    }
  }
  for (int i = 0; i < count; ++i) DrawTransparent(s_transparent[s_order[i]]);
  s_transparentCount = 0;
}

// Both span routines are exchanged because opaque fillers use spanInsert and blended ones
// spanTest; the fillers look them up on each call.
void qRndrFlushOverwrite() {
  g_qRndrRoutines.spanInsert = qRndrSpanInsertOverwrite;
  g_qRndrRoutines.spanTest = qRndrSpanPassAll;
  for (int i = 0; i < s_overwriteCount; ++i) DrawOverwrite(s_overwrite[i]);
  s_overwriteCount = 0;
  // The standard routines must return before the next scene polygon, whatever was installed before
  // the flush.
  g_qRndrRoutines.spanInsert = qRndrSpanInsert;
  g_qRndrRoutines.spanTest = qRndrSpanTest;
}

int qRndrTransparentCount() { return s_transparentCount; }
int qRndrOverwriteCount() { return s_overwriteCount; }

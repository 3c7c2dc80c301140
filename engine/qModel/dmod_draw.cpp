// The per-node polygon pipeline: for each node that the render traversal finds
// visible, its model is transformed by the top of the matrix stack, its point
// lights animated and drawn, and each polygon back-face tested, lit, fogged,
// clipped against the planes the node straddles, projected and handed to the
// software draw queues (dModDrawNodeSW) or to the video driver's polygon slots
// (dModDrawNodeHW). Fixed module buffers; nothing is allocated.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dmod_pipe.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

// Draws one node per call, with g_dModDrawNode choosing the software or hardware path. DrawNode
// pushes the matrix stack, loads the top for the model's type, settles fog and lights once for the
// node and transforms the vertices, then sends the polygons through one by one. The polygon stages
// hand their data on in g_dModPolyWork, sharing a vertex count that each clip may change. Shading
// comes before the depth clip so that the shades can be clipped along with the vertices, and
// projection lies between the depth and screen clips.
dModDrawNodeFn g_dModDrawNode = dModDrawNodeSW;
// Set only while DrawPolygonHW handles a polygon with usable vertex normals; null tells the
// textured path to take the driver's lit slot instead of the shaded one.
const qVec3* g_dmodPolyNormals = nullptr;

namespace {

constexpr int kMaxVerts = POLYWORK_VERTICES;
constexpr uint32_t kCockpitNode = 0x20000000;  // second flags word: the game's virtual cockpit

qVec3 s_vertices[M3D_MAX_LIST];  // transformed vertices of the node's model
qVec3 s_normals[M3D_MAX_LIST];   // transformed unit normals (hardware vertex shading)
qVec3 s_polyNormals[kMaxVerts];
// Stays non-null through dModSetGlowSink, where null selects the default again.
dModGlowSink s_glowSink = qRndrGlowAdd;

// Software shade states of a textured polygon.
enum : int32_t { kUnshaded = 0, kFogShaded = 1, kLit = 2 };

// What the node-level decisions left for its polygons.
struct NodeDraw {
  bool hw;
  int fog;
  int light;
  bool normals;   // s_normals holds the model's normals
};

// Priority 0 gives exactly 1, which leaves depth unchanged. With a factor of 0.01, priority 2
// gives 1.02.
float DepthBias(int priority) { return static_cast<float>(priority) * g_dMod.priorityFactor + 1.0f; }

bool InViewport(const qVec3& s) {
  const ClipWindow& w = g_dModClipWindow;
  return s.x >= w.viewLeft && s.x <= w.viewRight && s.y >= w.viewTop && s.y <= w.viewBottom;
}

void Project(const qVec3* src, qVec3* dst, int count, bool hw) {
  if (hw) qProjPointsHW(src, dst, count);
  else qProjPointsSW(src, dst, count);
}

// The virtual cockpit is drawn from a fixed pose: a top that is within a hair
// of it is replaced by it, so that the cockpit does not shimmer.
void SnapCockpitPose() {
  static const qMtx3x4 kPose = {{1.0f, 0.0f, 0.0f},
                                {0.0f, -0.996637f, -0.081938f},
                                {0.0f, 0.081938f, -0.996637f},
                                {0.0f, 0.18602f, -0.695349f}};
  const qMtx3x4& top = *qMtxTop();
  // Reads the matrix as consecutive floats, which relies on its rows being three packed floats
  // each.
  const float* a = &top.r0.x;
  const float* b = &kPose.r0.x;
  float sum = 0.0f;
  // Nine floats cover the first three rows. The fourth is not compared, yet it is replaced as well
  // when the pose is loaded.
  for (int i = 0; i < 9; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  // The limit is on the sum of squares: a single element off by 0.001 adds 0.000001 and snaps, one
  // off by 0.002 adds 0.000004 and does not.
  if (sum < 0.000002f) qMtxLoad(&kPose);
}

// Relies on ModelDrawable having bounded the vertex count and checked the array, since nothing
// here limits the copy into s_vertices.
void TransformVertices(const Model3D* m) {
  const int n = m->vertexCount;
  if (n <= 0) return;
  if ((m->flags & M3D_MORPH) && m->morphWeight != 0.0f && m->morphOffsets)
    qVecArrayAddScaled(s_vertices, m->vertices, m->morphOffsets, n, m->morphWeight);
  else
    std::memcpy(s_vertices, m->vertices, sizeof(qVec3) * static_cast<size_t>(n));
  qMtxTransformPoints(s_vertices, n);
}

bool TransformNormals(const Model3D* m) {
  const int n = m->normalCount;
  // False leaves NodeDraw::normals off, so the model is still drawn but without normals per
  // vertex.
  if (n <= 0 || n > M3D_MAX_LIST || !m->normals) return false;
  qMtxRotatePointsTo(m->normals, s_normals, n);
  // Rotation through a matrix that scales would leave the normals longer or shorter than one.
  for (int i = 0; i < n; ++i) s_normals[i].Normalize();
  return true;
}

void EmitGlow(qVec3* point, uint32_t colour, const Model3DGlow* glow) {
  if (s_glowSink) s_glowSink(point, colour, glow);
}

void DriverPoint(const qVec3* point, uint32_t colour) {
  if (g_videoDriver.drawPoint) g_videoDriver.drawPoint(point, colour, 1);
}

// ---------------------------------------------------------------------------
// Points models and point lights.

void DrawPointsModel(const Model3D* m, bool hw) {
  qMtxViewTimesParent();
  TransformVertices(m);
  // One colour serves all the points, taken from the first polygon's material, so a points model
  // without one draws nothing.
  if (m->polygonCount <= 0 || !m->polygons || !m->polygons[0].material) return;
  const uint32_t colour = m->polygons[0].material->screenColor;
  for (int i = 0; i < m->vertexCount; ++i) {
    // Points at or behind the near plane are dropped before projection, which would divide by a
    // zero or negative depth.
    if (s_vertices[i].z <= g_dModClipWindow.nearZ) continue;
    qVec3 s;
    Project(&s_vertices[i], &s, 1, hw);
    if (!InViewport(s)) continue;
    if (hw) DriverPoint(&s, colour);
    else EmitGlow(&s, colour, nullptr);
  }
}

// Timers, colours and the current position live in the model's own light, so each drawing advances
// them and nodes that share a model share its phase.
void AnimateAndDrawLight(Model3DPointLight* l, float dt) {
  if (l->kind == 0) {
    if (l->timed) {
      l->timer += dt;
      // The timer restarts at zero and drops the excess. With a period of 0.5 and steps of 0.2,
      // the colours swap on every third drawing.
      if (l->timer > l->period) {
        std::swap(l->packedColor, l->altColor);
        l->timer = 0.0f;
      }
    }
    dModDrawPoint(&l->positions[0], l->packedColor, l);
  } else if (l->kind == 1) {
    l->timer += dt;
    if (l->timer > l->period) {
      ++l->current;
      l->timer = 0.0f;
    }
    // Wrapping after the step keeps the index valid for the read below, also when the stored
    // position starts out too high.
    if (l->current >= l->count) l->current = 0;
    dModDrawPoint(&l->positions[l->current], l->packedColor, l);
    // The position just left is drawn in the second colour as a trail: at current 2, positions 2
    // and 1 are drawn. Position 0 has no trail, even just after a wrap.
    if (l->current != 0) dModDrawPoint(&l->positions[l->current - 1], l->altColor, l);
  }
}

void DrawPointLights(Model3D* m, bool hw) {
  if (!m->lights) return;
  const float dt = qUtlGameDelta();
  for (int i = 0; i < m->lightCount; ++i) {
    Model3DPointLight* l = &m->lights[i];
    // The software path takes the priority bias from the render state, so it must be set before
    // each light is drawn; the hardware path scales the depth in dModDrawPoint.
    if (!hw) {
      g_qRndrState.depthOffset = g_dMod.depthLift;
      g_qRndrState.depthScale = DepthBias(l->priority);
    }
    // Both kinds index the positions without checking, so an empty light has to be stopped here.
    if (l->positions && l->count > 0) AnimateAndDrawLight(l, dt);
  }
}

// ---------------------------------------------------------------------------
// Polygons.

// Gathers the polygon's camera-space vertices; false for a polygon the work
// buffers cannot take or whose indices leave the model.
bool GatherPolygon(const Model3D* m, const Model3DPolygon& p, int* count) {
  const int n = static_cast<int>(p.info & M3D_POLY_COUNT_MASK);
  if (n < 3 || n > kMaxVerts || !p.vertices) return false;
  qVec3* cam = g_dModPolyWork.camera;
  for (int i = 0; i < n; ++i) {
    const int32_t k = p.vertices[i];
    // The caller gives up on the polygon, so the vertices already copied into the work buffer are
    // never used.
    if (k < 0 || k >= m->vertexCount) return false;
    cam[i] = s_vertices[k];
  }
  *count = n;
  return true;
}

// The back-face test in camera space (eye at the origin) on the unnormalised
// normal of the first three vertices. False when the polygon is skipped.
bool FacesViewer(const Model3DPolygon& p, qVec3* normal, bool* front) {
  const qVec3* v = g_dModPolyWork.camera;
  qVec3 n = qVecCross(qVecSub(v[2], v[1]), qVecSub(v[0], v[1]));
  // Negative means the normal points toward the eye. Vertices (0, 0, 5), (0, 1, 5) and (1, 1, 5)
  // give n = (0, 0, -1) and d = -5, a front face. The normal is not unit length, so d shrinks with
  // the triangle, and very small or nearly edge-on polygons fall within the tolerance and are
  // skipped.
  const float d = qVecDot(n, v[0]);
  const float tolerance = g_dMod.bfeTolerance;
  if (d < -tolerance) {
    *front = true;
  } else if ((p.info & M3D_POLY_BACK_FACE) && d > tolerance) {
    *front = false;
    // A back face that is drawn gets its normal turned toward the viewer, so that lighting works
    // on the visible side.
    n = {-n.x, -n.y, -n.z};
  } else {
    return false;
  }
  *normal = n;
  return true;
}

void CopyUVs(const Model3DPolygon& p, int n) {
  float(*uv)[2] = g_dModPolyWork.uv;
  for (int i = 0; i < n; ++i) {
    uv[i][0] = p.uvs ? p.uvs[2 * i] : 0.0f;
    uv[i][1] = p.uvs ? p.uvs[2 * i + 1] : 0.0f;
  }
}

uint32_t MaterialAlpha(const Material* m) {
  // A material alpha of 200 at opacity 0.5 gives 100. The clamp below covers an opacity that takes
  // the product outside 0 to 255.
  const float a = std::trunc(static_cast<float>(m->flags & MATL_ALPHA_MASK) * g_dMod.opacity);
  return a <= 0.0f ? 0u : (a >= 255.0f ? 255u : static_cast<uint32_t>(a));
}

// A textured material without a loaded texture draws with the default entry,
// whose image gets the software texturing fields on first use.
TextureDirEntry* SoftwareTexture(const Material* m) {
  TextureDirEntry* e = m->texture;
  if (e && e->image) return e;
  e = qImgDefaultTextureEntry();
  // A zero texelScale marks an image that has not been prepared, so the preparation is not
  // repeated for each polygon.
  if (e->image->texelScale == 0.0f) qRndrPrepareTexture(e->image);
  return e;
}

TextureDirEntry* HardwareTexture(const Material* m) {
  TextureDirEntry* e = m->texture;
  return e && (e->image || e->hwTexture) ? e : qImgDefaultTextureEntry();
}

bool ClipScreen(int (*clip)(const ClipWindow*, int*), int* n) {
  // With the flag clear the clipper is not called and n stays as it is. A false result means that
  // nothing is left to draw.
  return !(g_dModClipWindow.clipFlags & CLIP_SCREEN_EDGES) || clip(&g_dModClipWindow, n);
}

bool ClipDepth(int (*clip)(const ClipWindow*, int*), int* n) {
  return !(g_dModClipWindow.clipFlags & CLIP_DEPTH) || clip(&g_dModClipWindow, n);
}

// Software projection and the small-polygon test; keeps the first three
// projected vertices as the reference triangle.
bool ProjectSW(int n, bool front, float ref[9]) {
  PolyWork& w = g_dModPolyWork;
  // Tells the rasteriser which way the vertices run, as a back face arrives in the opposite order.
  g_qRndrState.vertexOrder = front ? 1 : 0;
  qProjPointsSW(w.camera, w.screen, n);
  float area = 0.0f;
  for (int i = 0, prev = n - 1; i < n; prev = i++)
    area += w.screen[i].y * w.screen[prev].x - w.screen[prev].y * w.screen[i].x;
  // The loop sums twice the signed area, so the limit is compared with double the polygon's size:
  // a right triangle with legs of 10 pixels gives 100. The sign depends only on the winding and is
  // dropped.
  if (std::fabs(area) < g_dModClipWindow.smallPolygonLimit) return false;
  // Must be copied before the screen clip, which may replace the first three vertices. Nine floats
  // are three whole vertices.
  std::memcpy(ref, w.screen, sizeof(float) * 9);
  return true;
}

void SetSoftwareDepth(int priority) {
  g_qRndrState.depthOffset = g_dMod.depthLift;
  g_qRndrState.depthScale = DepthBias(priority);
}

void DrawFlatSW(const NodeDraw& nd, const Model3DPolygon& p, const Material* mat,
                const qVec3& normal, bool front, int n) {
  uint32_t colour = mat->screenColor;
  float fog;
  // Fog takes precedence: the lights are tried only when the polygon has no fog, so the two are
  // not combined.
  if (nd.fog && dModFogPoint(&fog)) {
    qRndrUseFogColor();
    // The blend level is an integer, so a fog of 0.5 becomes 127.
    colour = qRndrBlendPixel(colour, static_cast<int>(254.0f * fog));
  } else if (nd.light) {
    dModShadePolygon(&normal, n, &colour, 0.0f);
  }
  float ref[9];
  // The tests run left to right and each may change n, so the projection sees the depth-clipped
  // polygon and the screen clip sees projected vertices. Any failure drops the polygon.
  if (!ClipDepth(dModClipNearFar, &n) || !ProjectSW(n, front, ref) ||
      !ClipScreen(dModClipScreenSW, &n))
    return;
  SetSoftwareDepth(p.priority);
  qRndrSubmitFlat(&g_dModPolyWork.screen[0].x, ref, colour, MaterialAlpha(mat), n, g_dMod.overwrite);
}

// The shading of a software textured polygon: fog or lights per vertex into
// the work intensities, or one shade for the whole polygon.
int32_t ShadeTexturedSW(const NodeDraw& nd, const ImageRecord* image, const qVec3& normal, int n,
                        int32_t* variation) {
  const bool allowed = !(image->flags & Q_IMG_TRANSPARENT);
  *variation = 0;
  // An image flagged transparent can take a shade only through the palette, so without palette
  // shading it stays as it is.
  if (!allowed && !g_dMod.paletteShading) return kUnshaded;
  std::fill_n(g_dModPolyWork.shade, n, 0.0f);
  int32_t state = kUnshaded;
  if (nd.fog && dModFogVerticesSW(n, variation)) {
    if (!allowed) *variation = 0;
    // Uniform fog on a paletted image needs no values per vertex. The shade of vertex 0 is set for
    // the whole polygon and the state stays kUnshaded, which sends it down the cheaper path; the
    // other cases carry fog through the clippers.
    if (!g_dMod.paletteShading || *variation || !image->palette) {
      qRndrSetFogShade(dModSunRecord(0));
      state = kFogShaded;
    } else {
      qRndrSetShade(dModSunRecord(0), g_dModPolyWork.shade[0]);
    }
  } else if (nd.light) {
    *variation = allowed;
    // A true result selects the shaded path even for a transparent image, whose variation is then
    // cleared so that a single shade is used.
    if (dModShadeVertices(&normal, n, &state, variation, image->palette)) {
      state = kLit;
      if (!allowed) *variation = 0;
    } else {
      *variation = 0;
    }
  }
  if (state == kFogShaded) qRndrUseFogColor();
  return state;
}

void DrawTexturedSW(const NodeDraw& nd, const Model3DPolygon& p, const Material* mat,
                    const qVec3& normal, bool front, int n) {
  PolyWork& w = g_dModPolyWork;
  TextureDirEntry* texture = SoftwareTexture(mat);
  int32_t variation;
  // Runs on the unclipped polygon, so that the shade clippers below have a value at each original
  // vertex to work from.
  const int32_t state = ShadeTexturedSW(nd, texture->image, normal, n, &variation);
  CopyUVs(p, n);
  float ref[9];
  // This branch uses clippers that carry no shades, because none are submitted. Each branch must
  // keep its clippers and its submit call matched, or arrays of different lengths would be drawn
  // together.
  if (state == kUnshaded) {
    if (!ClipDepth(dModClipNearFarUV, &n) || !ProjectSW(n, front, ref) ||
        !ClipScreen(dModClipScreenSW, &n))
      return;
    SetSoftwareDepth(p.priority);
    qRndrSubmitTextured(&w.screen[0].x, &w.camera[0].x, ref, &w.uv[0][0], n, texture,
                        g_dMod.opacity, g_dMod.overwrite);
    return;
  }
  if (!ClipDepth(dModClipNearFarUVShade, &n) || !ProjectSW(n, front, ref) ||
      !ClipScreen(dModClipScreenShadeSW, &n))
    return;
  SetSoftwareDepth(p.priority);
  qRndrSubmitTexturedShaded(&w.screen[0].x, &w.camera[0].x, ref, &w.uv[0][0], w.shade, 0.0f, n,
                            texture, variation, g_dMod.overwrite);
}

// The hardware polygon's vertex normals, when it is lit per vertex.
void GatherPolygonNormals(const Model3D* m, const Model3DPolygon& p, const NodeDraw& nd, int n) {
  // Cleared first, so that each early return leaves the polygon without normals and not with those
  // of the one before. One bad index gives up the normals of the whole polygon.
  g_dmodPolyNormals = nullptr;
  if (!g_dMod.vertexShading || !nd.normals || !(p.info & M3D_POLY_HAS_NORMALS) || !p.normals)
    return;
  for (int i = 0; i < n; ++i) {
    const int32_t k = p.normals[i];
    if (k < 0 || k >= m->normalCount) return;
    s_polyNormals[i] = s_normals[k];
  }
  g_dmodPolyNormals = s_polyNormals;
}

void ApplyHardwareBias(int priority, int n) {
  // The bias would be exactly 1 here.
  if (priority == 0) return;
  const float bias = DepthBias(priority);
  for (int i = 0; i < n; ++i) g_dModPolyWork.screen[i].z *= bias;
}

void DrawFlatHW(const Model3DPolygon& p, const Material* mat, int32_t flags, int n) {
  PolyWork& w = g_dModPolyWork;
  // Any shading flag, fog included, selects the lit clippers and the lit driver slot.
  const bool lit = flags != 0;
  if (!ClipDepth(lit ? dModClipNearFarLit : dModClipNearFar, &n)) return;
  qProjPointsHW(w.camera, w.screen, n);
  if (!ClipScreen(lit ? dModClipScreenLitHW : dModClipScreenHW, &n)) return;
  // Takes the count that the clip returned, so vertices added by clipping are biased as well.
  ApplyHardwareBias(p.priority, n);
  const int alpha = static_cast<int>(MaterialAlpha(mat));
  if (!lit) {
    if (g_videoDriver.drawPolyFlat)
      g_videoDriver.drawPolyFlat(w.screen, mat->screenColor, alpha, n, p.priority, g_dMod.overwrite);
    return;
  }
  const float base[3] = {mat->red, mat->green, mat->blue};
  if (g_videoDriver.drawPolyLit)
    g_videoDriver.drawPolyLit(w.screen, mat->screenColor, base, w.light,
                              (flags & SHADE_SECOND) ? w.second : nullptr,
                              (flags & SHADE_FOG) ? w.fog : nullptr, alpha, n, p.priority,
                              g_dMod.overwrite);
}

// Screen clipping of hardware texture coordinates is perspective-correct: they
// are carried multiplied by w and divided by the clipped w afterwards.
bool ClipScreenTexturedHW(int (*clip)(const ClipWindow*, int*), int* n) {
  PolyWork& w = g_dModPolyWork;
  if (!(g_dModClipWindow.clipFlags & CLIP_SCREEN_EDGES)) return true;
  // Texture coordinates are not linear across the screen, but their products with w are. A
  // coordinate of 0.5 at w = 0.25 travels as 0.125 and comes back as 0.5 after the division.
  for (int i = 0; i < *n; ++i) {
    w.uv[i][0] *= w.screen[i].z;
    w.uv[i][1] *= w.screen[i].z;
  }
  if (!clip(&g_dModClipWindow, n)) return false;
  for (int i = 0; i < *n; ++i) {
    // A zero w yields zero coordinates, not an infinity.
    const float inv = w.screen[i].z != 0.0f ? 1.0f / w.screen[i].z : 0.0f;
    w.uv[i][0] *= inv;
    w.uv[i][1] *= inv;
  }
  return true;
}

void DrawTexturedHW(const Model3DPolygon& p, const Material* mat, int32_t flags, int32_t variation,
                    int n) {
  PolyWork& w = g_dModPolyWork;
  HwTexture* texture = HardwareTexture(mat)->hwTexture;
  // With neither fog nor lights in the flags, the zeros that DrawPolygonHW stored would mean
  // black, so full intensity is put in their place.
  if ((flags & ~(SHADE_SECOND | SHADE_SATURATED)) == 0) {
    std::fill_n(w.light, n, 1.0f);
    std::fill_n(w.second, n, 1.0f);
  }
  CopyUVs(p, n);
  // Values that are the same at all vertices need not pass through the clippers, which saves work
  // for evenly lit polygons.
  const bool carryLights = flags != 0 && variation != 0;
  // Saved before clipping, because the arrays are refilled from these once the final vertex count
  // is known.
  const float first[3] = {w.light[0], w.second[0], w.fog[0]};
  if (!ClipDepth(carryLights ? dModClipNearFarUVLit : dModClipNearFarUV, &n)) return;
  qProjPointsHW(w.camera, w.screen, n);
  if (!ClipScreenTexturedHW(carryLights ? dModClipScreenUVLitHW : dModClipScreenUVHW, &n)) return;
  ApplyHardwareBias(p.priority, n);
  if (flags == 0) {
    if (g_videoDriver.drawPolyTextured)
      g_videoDriver.drawPolyTextured(w.screen, &w.uv[0][0], n, texture, p.priority, g_dMod.opacity,
                                     g_dMod.overwrite);
    return;
  }
  if (!carryLights) {
    // Values that do not vary were not carried: every vertex takes vertex 0's.
    std::fill_n(w.light, n, first[0]);
    std::fill_n(w.second, n, first[1]);
    std::fill_n(w.fog, n, first[2]);
  }
  const float* second = (flags & SHADE_SECOND) ? w.second : nullptr;
  const float* fog = (flags & SHADE_FOG) ? w.fog : nullptr;
  // The two slots take the same arguments; the choice rests on whether GatherPolygonNormals left
  // usable normals for this polygon.
  auto slot = g_dmodPolyNormals ? g_videoDriver.drawPolyTexturedShaded
                                : g_videoDriver.drawPolyTexturedLit;
  if (slot)
    slot(w.screen, &w.uv[0][0], w.light, second, fog, n, texture, p.priority, g_dMod.opacity,
         g_dMod.overwrite);
}

void DrawPolygonHW(const Model3D* m, const NodeDraw& nd, const Model3DPolygon& p,
                   const Material* mat, const qVec3& normal, int n) {
  PolyWork& w = g_dModPolyWork;
  // Clears what the previous polygon left in the work buffers, since lights may be absent or add
  // nothing.
  std::fill_n(w.light, n, 0.0f);
  std::fill_n(w.second, n, 0.0f);
  GatherPolygonNormals(m, p, nd, n);
  int32_t flags = 0, variation = 0;
  if (nd.fog && dModFogVerticesHW(n, &variation)) flags |= SHADE_FOG;
  if (nd.light) {
    // The lights report their variation separately, so that merging it afterwards cannot erase
    // variation already found by the fog. Unlike the software path, fog and lights can both apply
    // here.
    int32_t pass = 0;
    if (dModShadeVertices(&normal, n, &flags, &pass, nullptr)) {
      flags |= SHADE_LIT;
      variation |= pass;
    }
  }
  if (mat->flags & MATL_TEXTURED) DrawTexturedHW(p, mat, flags, variation, n);
  else DrawFlatHW(p, mat, flags, n);
  // The normals belong to this polygon alone; leaving the pointer set would expose them to later
  // code.
  g_dmodPolyNormals = nullptr;
}

void DrawPolygon(const Model3D* m, const NodeDraw& nd, const Model3DPolygon& p) {
  if (!nd.hw) {
    // Shade and fog settings outlive a submission in the render state, so without this reset a
    // plain polygon would take those of the one before.
    qRndrSetShade(nullptr, 0.0f);
    qRndrSetFogShade(nullptr);
  }
  int n;
  if (!GatherPolygon(m, p, &n)) return;
  qVec3 normal;
  bool front;
  if (!FacesViewer(p, &normal, &front)) return;
  Material* mat = p.material ? p.material : dModMaterialDefault();
  // Reached after the facing test, so polygons turned away do not advance the cycle.
  if (mat->flags & MATL_CYCLED) dModCycleAdvance(mat);
  if (nd.hw) DrawPolygonHW(m, nd, p, mat, normal, n);
  else if (mat->flags & MATL_TEXTURED) DrawTexturedSW(nd, p, mat, normal, front, n);
  else DrawFlatSW(nd, p, mat, normal, front, n);
}

float CameraYaw() {
  const dwCamera* c = dModCurrentCamera();
  return c ? c->worldAngles.yaw : 0.0f;
}

// Loads the top for the model's render type; false for a points model, which
// is drawn here and has nothing more to do.
bool LoadModelTop(const dwNode* node, const Model3D* m, bool hw) {
  switch (m->renderType) {
    case M3D_TYPE_POLYGONS:
      qMtxViewTimesParent();
      // Applies to the software path alone, and must follow the multiplication, because it
      // compares the finished top.
      if (!hw && (node->updateFlags & kCockpitNode)) SnapCockpitPose();
      return true;
    case M3D_TYPE_FACADE:
      // A facade either turns fully toward the viewer or only about the vertical axis by the
      // camera's yaw, so that upright objects stay upright.
      if (m->flags & M3D_FACADE_ALL_AXES) qMtxBillboard();
      else qMtxBillboardYaw(CameraYaw());
      return true;
    case M3D_TYPE_POINTS:
      DrawPointsModel(m, hw);
      return false;
    default:
      qMtxViewTimesParent();
      return true;
  }
}

bool ModelDrawable(const Model3D* m) {
  // These bounds protect the fixed vertex buffer and the polygon loop. An array may be null as
  // long as its count is zero, so a model that has only lights still passes.
  if (m->vertexCount > M3D_MAX_LIST || m->vertexCount < 0 ||
      (m->vertexCount > 0 && !m->vertices) || (m->polygonCount > 0 && !m->polygons)) {
    Q_TRACE("Model3D of %d vertices refused: the pipeline draws at most %d\n", m->vertexCount,
            static_cast<int>(M3D_MAX_LIST));
    return false;
  }
  return true;
}

int DrawNode(dwNode* node, uint32_t clipFlags, bool hw) {
  if (!node || !node->model || !ModelDrawable(node->model)) return 0;
  Model3D* m = node->model;
  g_qRndrState.perspectiveTexture = m->renderType == M3D_TYPE_POINTS ? 0 : 1;
  qMtx3x4 level;
  // Both outcomes of LoadModelTop reach the pop below; a return added between them would leave the
  // stack one level too deep.
  qMtxPush(&level);
  if (LoadModelTop(node, m, hw)) {
    NodeDraw nd{hw, 0, 0, false};
    int colourSet = 0;
    // Needs the top that LoadModelTop has just built, since it transforms the model's centre with
    // it. Polygons then rely on these flags without testing the node again.
    if (m->polygonCount > 0) dModNodeLightColor(m, &nd.fog, &nd.light, &colourSet);
    TransformVertices(m);
    if (hw && g_dMod.vertexShading) nd.normals = TransformNormals(m);
    DrawPointLights(m, hw);
    // Sets which clip stages run for all polygons of this node; a node wholly inside the view can
    // skip them.
    g_dModClipWindow.clipFlags = clipFlags;
    for (int i = 0; i < m->polygonCount; ++i) DrawPolygon(m, nd, m->polygons[i]);
  }
  qMtxPop();
  return 0;
}

}  // namespace

int dModDrawNodeSW(dwNode* node, uint32_t clipFlags) { return DrawNode(node, clipFlags, false); }
int dModDrawNodeHW(dwNode* node, uint32_t clipFlags) { return DrawNode(node, clipFlags, true); }

void dModSelectDrawCallback() {
  // Has to run again after a switch between software and hardware video, because the pointer keeps
  // its last choice.
  g_dModDrawNode = qVidHardware() ? dModDrawNodeHW : dModDrawNodeSW;
}

void dModSetGlowSink(dModGlowSink sink) { s_glowSink = sink ? sink : qRndrGlowAdd; }

int dModNodeLightColor(const Model3D* m, int* fogFlag, int* lightFlag, int* colourSet) {
  qVec3 c = m->centre;
  qMtxTransformPoints(&c, 1);
  *fogFlag = dModFogEnabled() && (m->flags & M3D_FOG) && dModFogSphere(&c, m->radius) > kDmodVisible;
  *lightFlag = 0;
  *colourSet = 0;
  // Without a settings word all bits are taken as set, so lighting defaults to on. Bit 0 governs
  // lights and tint; the fog flag above is already decided and survives the early return.
  const int32_t gfx = g_dMod.gfxFlags ? *g_dMod.gfxFlags : -1;
  if (!(gfx & 1)) return 0;
  int count = 0;
  if (dModLightCount() > 0 && (m->flags & M3D_LIT)) {
    count = dModNodeLights(&c, m->radius);
    *lightFlag = count > 0;
  }
  if (g_dMod.tintOn) {
    // The tint counts as one more light source, so it turns lighting on even where no light
    // reaches the node.
    ++count;
    *lightFlag = 1;
  }
  // Blending needs at least two sources; a single one leaves colourSet at 0 and the node colour
  // untouched.
  if (count < 2) return *lightFlag;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  float weight = 0.0f;
  for (int i = 0; i < dModLightCount(); ++i) {
    const dModLightEntry* e = dModLightAt(i);
    if (!e->affects) continue;
    // Each source counts by its strength at the node: weights 3 and 1 with reds of 1.0 and 0.0
    // give 3 / 4 = 0.75.
    const float w = dModLightNodeIntensity(i);
    for (int k = 0; k < 3; ++k) sum[k] += w * e->light->color[k];
    weight += w;
  }
  if (g_dMod.tintOn) {
    for (int k = 0; k < 3; ++k) sum[k] += g_dMod.tintAmount * g_dMod.tintColor[k];
    weight += g_dMod.tintAmount;
  }
  // Sources without strength would make the division below meaningless, so the lighting flag is
  // returned without a node colour.
  if (weight <= 0.0f) return *lightFlag;
  float colour[3] = {sum[0] / weight, sum[1] / weight, sum[2] / weight};
  qRndrSetNodeColor(colour);
  *colourSet = 1;
  return *lightFlag;
}

void dModDrawPoint(const qVec3* position, uint32_t colour, Model3DPointLight* light) {
  qVec3 p = *position;
  qMtxTransformPoints(&p, 1);
  // As with points models, the near test comes before the projection to keep its divisor positive.
  if (p.z <= g_dModClipWindow.nearZ) return;
  const bool hw = dmodHardware();
  qVec3 s;
  Project(&p, &s, 1, hw);
  if (!InViewport(s)) return;
  if (hw) {
    // Only the depth is scaled, so the point stays at the same pixel; a point without a light uses
    // priority 0 and keeps its depth.
    qVec3 biased = {s.x, s.y, s.z * DepthBias(light ? light->priority : 0)};
    DriverPoint(&biased, colour);
  }
  EmitGlow(&s, colour, light ? &light->glow : nullptr);
}

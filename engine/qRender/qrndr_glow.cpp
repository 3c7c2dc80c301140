// Glow points and lens flares. The pipeline hands its single-pixel lights
// here while it draws; after the scene the hidden ones are dropped by the
// span buffer, the visible flare owners among the first 64 become flare
// sources, and the frame draws the rest one pixel each, faded by distance and
// tinted like the screen.
#include <cstddef>
#include <cstring>

#include "qModel.h"
#include "qVideo.h"
#include "qrndr_local.h"

namespace {

// Flare sources are pointers into this array. Emptying the list just resets the count, so they
// still read the old entries until a later add overwrites them.
GlowPoint s_points[Q_RNDR_MAX_GLOW];
int s_count = 0;
const GlowPoint* s_sources[Q_RNDR_MAX_FLARES];
int s_sourceCount = 0;
TextureDirEntry* s_flareTextures[Q_RNDR_FLARE_TEXTURES] = {};
// True while every flare texture slot is filled; recomputed whenever a slot is set.
bool s_flaresOn = false;
// Before any camera: the 320 x 200 viewport the model module starts with.
RenderRect s_flareView = {0, 0, 320, 200};

// The index is the place in the whole list, not a count of flares: a flare owner at or past the
// limit is passed over even if few sources exist. Depth holds 1 / distance, so 0 has no usable
// distance.
bool IsSource(const GlowPoint& p, int index) {
  return p.owner && p.owner->lensFlare != 0 && index < Q_RNDR_MAX_FLARES && p.depth != 0.0f;
}

void AddSource(const GlowPoint* p) {
  if (s_sourceCount < Q_RNDR_MAX_FLARES) s_sources[s_sourceCount++] = p;
}

template <bool G6>
void GlowPixel(const GlowPoint& p, int rowOffset, float scale) {
  using F = RndrPixelFormat<G6>;
  float distance = 0.0f;
  bool fades = false;
  // An owner with a maximum distance of 0 has neither a limit nor a fade, like a point without an
  // owner.
  if (p.owner && p.owner->maxDistance != 0.0f) {
    if (p.depth == 0.0f) return;
    distance = 1.0f / p.depth;
    if (p.owner->maxDistance <= distance) return;
    fades = distance > p.owner->fadeDistance;
  }
  const RenderTarget& t = g_qRndrTarget;
  const int column = static_cast<int>(scale * p.x);
  const int row = rowOffset + static_cast<int>(scale * p.y);
  if (column < 0 || column >= t.width || row < 0 || row >= t.height || !t.pixels) return;
  // The pixel is 16 bits wide, so higher bits of the colour are dropped before blending.
  uint32_t colour = p.colour & 0xFFFF;
  const RenderTint* tint = qRndrPendingTint();
  if (tint->pending) {
    // An amount of 0.5 gives weight 127, about half tint. From 252 the tint replaces the colour;
    // at or below the format's low limit (3 for 565, 7 for 555) it has no effect.
    const int weight = static_cast<int>(tint->amount * 255.0);
    if (weight >= 252) colour = tint->colour;
    else if (weight > static_cast<int>(F::low)) colour = RndrBlend<G6>(tint->colour, colour, weight);
  }
  // Pitch counts bytes, so the row is added before the cast and the column after it.
  uint16_t* pixel = reinterpret_cast<uint16_t*>(t.pixels + static_cast<ptrdiff_t>(row) * t.pitch) + column;
  if (fades) {
    const int weight = static_cast<int>((distance - p.owner->fadeDistance) * p.owner->fadeRate);
    if (weight < static_cast<int>(F::low) + 1) return;
    if (weight < 252) {
      *pixel = RndrBlend<G6>(colour, *pixel, weight);
      return;
    }
  }
  *pixel = static_cast<uint16_t>(colour);
}

}  // namespace

void RndrGlowReset() {
  s_count = 0;
  s_sourceCount = 0;
  std::memset(s_flareTextures, 0, sizeof s_flareTextures);
  s_flaresOn = false;
  qRndrClearTint();
}

// Writes the mapped depth back into the caller's point as well as the list. When the list is full
// the light is dropped and the point stays unmapped. The owner is kept as a pointer and read again
// when pixels and flares are drawn, so it must live until then.
void qRndrGlowAdd(qVec3* point, uint32_t colour, const Model3DGlow* owner) {
  if (s_count >= Q_RNDR_MAX_GLOW) return;
  point->z = point->z * g_qRndrState.depthScale + g_qRndrState.depthOffset;
  s_points[s_count++] = GlowPoint{point->x, point->y, point->z, colour, owner};
}

int qRndrGlowCount() { return s_count; }
const GlowPoint* qRndrGlowPoints() { return s_points; }
void qRndrGlowClear() { s_count = 0; }

// Scales in place, so flare sources recorded among these points move too; depth is left alone.
void qRndrGlowScale(float factor) {
  for (int i = 0; i < s_count; ++i) {
    s_points[i].x *= factor;
    s_points[i].y *= factor;
  }
}

// Tests the point as a span one column wide at constant depth. It overwrites the shared pending
// span, so nothing still needed may be waiting there.
int qRndrGlowVisible(const GlowPoint* point) {
  RenderSpan* s = qRndrPendingSpan();
  s->x0 = s->x1 = static_cast<int32_t>(point->x);
  s->depth0 = s->depth1 = point->depth;
  s->depthStep = 0.0f;
  int visible = 0;
  qRndrSpanClip(static_cast<int>(point->y), &visible);
  return visible;
}

// A hidden point is replaced by the last one, which is tested next.
void qRndrGlowCull(int first) {
  if (first < 0) first = 0;
  int i = first;
  while (i < s_count) {
    if (!qRndrGlowVisible(&s_points[i])) {
      // Recorded sources of this pass lie below i, so filling slot i never changes a point they
      // refer to. With three points and the first hidden, point 2 moves to slot 0 and the count
      // becomes 2.
      s_points[i] = s_points[--s_count];
      continue;
    }
    // Sources are appended to those already held; the list is emptied by qRndrFlareDrawAll,
    // qRndrFlareSources or a reset.
    if (IsSource(s_points[i], i)) AddSource(&s_points[i]);
    ++i;
  }
}

// Rebuilds the source list from the current points without testing visibility, unlike the cull.
int qRndrFlareSources(int first) {
  s_sourceCount = 0;
  for (int i = first < 0 ? 0 : first; i < s_count; ++i)
    if (IsSource(s_points[i], i)) AddSource(&s_points[i]);
  return s_sourceCount;
}

int qRndrFlareSourceCount() { return s_sourceCount; }

const GlowPoint* qRndrFlareSource(int index) {
  return index >= 0 && index < s_sourceCount ? s_sources[index] : nullptr;
}

// Returns 0 and leaves out untouched when there is no such source.
int qRndrFlareSourcePoint(int index, float out[3]) {
  const GlowPoint* p = qRndrFlareSource(index);
  if (!p) return 0;
  const qVec3 screen{p->x, p->y, p->depth};
  qVec3 world;
  qProjUnprojectToWorld(&screen, &world);
  out[0] = world.x, out[1] = world.y, out[2] = world.z;
  return 1;
}

// A null texture empties its slot and so switches the flares off. An index out of range stores
// nothing.
void qRndrSetFlareTexture(int index, TextureDirEntry* texture) {
  if (index >= 0 && index < Q_RNDR_FLARE_TEXTURES) s_flareTextures[index] = texture;
  s_flaresOn = true;
  for (TextureDirEntry* t : s_flareTextures) s_flaresOn = s_flaresOn && t != nullptr;
}

int qRndrFlaresEnabled() { return s_flaresOn ? 1 : 0; }

void qRndrFlareDraw(int index) {
  const GlowPoint* p = qRndrFlareSource(index);
  if (!s_flaresOn || !p || !p->owner || p->depth == 0.0f) return;
  const float d = 1.0f / p->depth;
  const float n = p->owner->flareFullSize, r = p->owner->flareRange;
  // Leaving here also protects the division below: it is reached only with n <= d < r, so r - n is
  // positive.
  if (d >= r) return;
  // Full size up to n, then a linear fall to nothing at r: with n = 100, r = 500 and d = 300 the
  // factor is 200 / 400 = 0.5.
  const float f = d < n ? 1.0f : (r - d) / (r - n);
  qRndrFlareChain(p, f);
}

void qRndrFlareDrawAll() {
  if (s_flaresOn)
    for (int i = 0; i < s_sourceCount; ++i) qRndrFlareDraw(i);
  // Cleared even with flares off, because the next cull appends to this list.
  s_sourceCount = 0;
}

// The small addition keeps a right or bottom edge such as 319.995 from truncating to 319.
void qRndrSetFlareView(float left, float top, float right, float bottom) {
  s_flareView = RenderRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right + 0.01f),
                           static_cast<int32_t>(bottom + 0.01f)};
}

// Places the squares on the line through the light and the view centre; the negative factor puts
// the last one on the opposite side. In a 320 x 200 view with f = 1 and the light at (260, 100),
// the centres fall at x = 260, 210, 170 and 60, with half sizes 20, 20, 10 and 30.
void qRndrFlareChain(const GlowPoint* source, float f) {
  const RenderRect view = s_flareView;
  const float cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
  const float sx = source->x - cx, sy = source->y - cy;
  const float k = static_cast<float>(view.right - view.left) * f / 32.0f;
  struct Square {
    float along, half;
  } const squares[Q_RNDR_FLARE_TEXTURES] = {{1.0f, 2 * k}, {0.5f, 2 * k}, {0.1f, k}, {-1.0f, 3 * k}};
  for (int i = 0; i < Q_RNDR_FLARE_TEXTURES; ++i)
    qRndrFlareSquare(cx + squares[i].along * sx, cy + squares[i].along * sy, s_flareTextures[i], squares[i].half,
                     &view);
}

void qRndrFlareSquare(float cx, float cy, TextureDirEntry* texture, float h, const RenderRect* view) {
  if (h < 1.0f || !texture || !view) return;
  float left = cx - h, right = cx + h, top = cy - h, bottom = cy + h;
  if (left > view->right - 2 || top > view->bottom - 2 || right < view->left + 1 || bottom < view->top + 1) return;
  // The texture spans 2h pixels, so one pixel is 0.5 / h of it. With h = 20 and 10 pixels cut off
  // at the left, u0 becomes 10 x 0.025 = 0.25.
  const float perPixel = 0.5f / h;
  // v runs from 1 at the top to 0 at the bottom, hence the opposite signs when the top and bottom
  // are cut.
  float u0 = 0.0f, u1 = 1.0f, v0 = 1.0f, v1 = 0.0f;
  if (left < view->left) u0 += (view->left - left) * perPixel, left = static_cast<float>(view->left);
  if (right > view->right) u1 -= (right - view->right) * perPixel, right = static_cast<float>(view->right);
  if (top < view->top) v0 -= (view->top - top) * perPixel, top = static_cast<float>(view->top);
  if (bottom > view->bottom) v1 += (bottom - view->bottom) * perPixel, bottom = static_cast<float>(view->bottom);
  qRndrSetShade(nullptr, 0.0f);
  qRndrSetFogShade(nullptr);
  // The depth mapping stays at identity afterwards; later drawing that needs another must set it
  // again.
  g_qRndrState.depthOffset = 0.0f;
  g_qRndrState.depthScale = 1.0f;
  const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  if (qVidHardware()) {
    const qVec3 corners[4] = {{left, top, 0.5f}, {right, top, 0.5f}, {right, bottom, 0.5f}, {left, bottom, 0.5f}};
    if (g_videoDriver.drawPolyTextured) g_videoDriver.drawPolyTextured(corners, uv, 4, texture->hwTexture, 16, 1.0f, 0);
    return;
  }
  // Depth 10 is the reciprocal of the camera z of 0.1, and x and y are scaled by the same 0.1, so
  // dividing by z gives the screen position back.
  const float vertices[12] = {left, top, 10.0f, right, top, 10.0f, right, bottom, 10.0f, left, bottom, 10.0f};
  const float cameraTri[9] = {left * 0.1f, top * 0.1f, 0.1f, right * 0.1f, top * 0.1f, 0.1f,
                              right * 0.1f, bottom * 0.1f, 0.1f};
  qRndrSubmitTextured(vertices, cameraTri, vertices, uv, 4, texture, 1.0f, 0);
}

// Consumes the list and the tint, so a tint has to be set again for the next draw.
void qRndrGlowDraw(int rowOffset, float scale) {
  for (int i = 0; i < s_count; ++i) qRndrGlowPixel(&s_points[i], rowOffset, scale);
  s_count = 0;
  qRndrClearTint();
}

void qRndrGlowPixel(const GlowPoint* point, int rowOffset, float scale) {
  if (g_rndrFormat.greenBits == 6) GlowPixel<true>(*point, rowOffset, scale);
  else GlowPixel<false>(*point, rowOffset, scale);
}

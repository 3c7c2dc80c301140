// Clipping of pipeline polygons: against the near plane in camera space (the
// far plane only rejects), and after projection against the viewport edges
// that the node straddles. Sutherland-Hodgman passes over the work buffers;
// each clipper carries its own fixed set of vertex attributes, chosen at
// compile time, so no vertex asks what it carries.
#include "dmod_pipe.h"
#include "qModel.h"

PolyWork g_dModPolyWork;

namespace {

constexpr int kMax = POLYWORK_VERTICES;

// Attribute sets carried besides the position.
enum : unsigned { kUV = 1, kShade = 2, kLit = 4 };

// A vertex packed for clipping: Pos position values (camera x, y, depth; or
// screen x, y and, for hardware, w), then the carried attributes.
template <int Pos, unsigned Attrs>
struct Vertex {
  static constexpr int kSize =
      Pos + ((Attrs & kUV) ? 2 : 0) + ((Attrs & kShade) ? 1 : 0) + ((Attrs & kLit) ? 3 : 0);
  float f[kSize];
};

template <int Pos, unsigned Attrs>
void Gather(const qVec3* pos, int count, Vertex<Pos, Attrs>* out) {
  const PolyWork& w = g_dModPolyWork;
  for (int i = 0; i < count; ++i) {
    float* f = out[i].f;
    f[0] = pos[i].x;
    f[1] = pos[i].y;
    if constexpr (Pos == 3) f[2] = pos[i].z;
    int k = Pos;
    if constexpr ((Attrs & kUV) != 0) {
      f[k++] = w.uv[i][0];
      f[k++] = w.uv[i][1];
    }
    if constexpr ((Attrs & kShade) != 0) f[k++] = w.shade[i];
    if constexpr ((Attrs & kLit) != 0) {
      f[k++] = w.light[i];
      f[k++] = w.second[i];
      f[k++] = w.fog[i];
    }
  }
}

template <int Pos, unsigned Attrs>
void Scatter(const Vertex<Pos, Attrs>* in, int count, qVec3* pos) {
  PolyWork& w = g_dModPolyWork;
  for (int i = 0; i < count; ++i) {
    const float* f = in[i].f;
    pos[i].x = f[0];
    pos[i].y = f[1];
    if constexpr (Pos == 3) pos[i].z = f[2];
    int k = Pos;
    if constexpr ((Attrs & kUV) != 0) {
      w.uv[i][0] = f[k++];
      w.uv[i][1] = f[k++];
    }
    if constexpr ((Attrs & kShade) != 0) w.shade[i] = f[k++];
    if constexpr ((Attrs & kLit) != 0) {
      w.light[i] = f[k++];
      w.second[i] = f[k++];
      w.fog[i] = f[k++];
    }
  }
}

// The point of the edge A-B where coordinate c equals the edge value: every
// value interpolated at the same t, the clipped coordinate set exactly.
template <class V>
V Intersect(const V& a, const V& b, int c, float edge) {
  const float t = (edge - a.f[c]) / (b.f[c] - a.f[c]);
  V out;
  for (int k = 0; k < V::kSize; ++k) out.f[k] = a.f[k] + (b.f[k] - a.f[k]) * t;
  out.f[c] = edge;
  return out;
}

// One pass against the line "coordinate c = edge": inside is c >= edge for a
// lower bound, c < edge for an upper one. A non-convex polygon can come out
// with more vertices than the buffers hold; those beyond them are dropped.
template <bool Lower, class V>
int ClipPass(const V* in, int n, V* out, int c, float edge) {
  int m = 0;
  const V* a = &in[n - 1];
  bool aInside = Lower ? a->f[c] >= edge : a->f[c] < edge;
  for (int i = 0; i < n; ++i) {
    const V* b = &in[i];
    const bool bInside = Lower ? b->f[c] >= edge : b->f[c] < edge;
    if (aInside != bInside && m < kMax) out[m++] = Intersect(*a, *b, c, edge);
    if (bInside && m < kMax) out[m++] = *b;
    a = b;
    aInside = bInside;
  }
  return m;
}

template <unsigned Attrs>
int ClipNearFar(const ClipWindow* w, int* count) {
  const int n = *count;
  if (n < 3 || n > kMax) return 0;
  qVec3* cam = g_dModPolyWork.camera;
  if (w->clipFlags & CLIP_FAR) {
    int beyond = 0;
    while (beyond < n && cam[beyond].z >= w->farZ) ++beyond;
    if (beyond == n) return 0;
  }
  if (!(w->clipFlags & CLIP_NEAR)) return 1;
  int inside = 0;
  while (inside < n && cam[inside].z >= w->nearZ) ++inside;
  if (inside == n) return 1;
  Vertex<3, Attrs> a[kMax], b[kMax];
  Gather(cam, n, a);
  const int m = ClipPass<true>(a, n, b, 2, w->nearZ);
  *count = m;
  if (m < 3) return 0;
  Scatter(b, m, cam);
  return 1;
}

template <int Pos, unsigned Attrs>
int ClipScreen(const ClipWindow* w, int* count) {
  int n = *count;
  const uint32_t edges = w->clipFlags & CLIP_SCREEN_EDGES;
  if (n < 3 || n > kMax) return 0;
  if (!edges) return 1;
  Vertex<Pos, Attrs> a[kMax], b[kMax];
  Vertex<Pos, Attrs>* cur = a;
  Vertex<Pos, Attrs>* next = b;
  qVec3* screen = g_dModPolyWork.screen;
  Gather(screen, n, cur);
  auto pass = [&](bool lower, int c, float edge) {
    n = lower ? ClipPass<true>(cur, n, next, c, edge) : ClipPass<false>(cur, n, next, c, edge);
    Vertex<Pos, Attrs>* t = cur;
    cur = next;
    next = t;
  };
  if (edges & CLIP_LEFT) pass(true, 0, w->leftEdge);
  if (n > 2 && (edges & CLIP_RIGHT)) pass(false, 0, w->rightEdge);
  if (n > 2 && (edges & CLIP_TOP)) pass(true, 1, w->topEdge);
  if (n > 2 && (edges & CLIP_BOTTOM)) pass(false, 1, w->bottomEdge);
  *count = n;
  if (n < 3) return 0;
  Scatter(cur, n, screen);
  return 1;
}

}  // namespace

int dModClipNearFar(const ClipWindow* w, int* count) { return ClipNearFar<0>(w, count); }
int dModClipNearFarUV(const ClipWindow* w, int* count) { return ClipNearFar<kUV>(w, count); }
int dModClipNearFarUVShade(const ClipWindow* w, int* count) {
  return ClipNearFar<kUV | kShade>(w, count);
}
int dModClipNearFarLit(const ClipWindow* w, int* count) { return ClipNearFar<kLit>(w, count); }
int dModClipNearFarUVLit(const ClipWindow* w, int* count) {
  return ClipNearFar<kUV | kLit>(w, count);
}

int dModClipScreenSW(const ClipWindow* w, int* count) { return ClipScreen<2, 0>(w, count); }
int dModClipScreenShadeSW(const ClipWindow* w, int* count) {
  return ClipScreen<2, kShade>(w, count);
}
int dModClipScreenHW(const ClipWindow* w, int* count) { return ClipScreen<3, 0>(w, count); }
int dModClipScreenUVHW(const ClipWindow* w, int* count) { return ClipScreen<3, kUV>(w, count); }
int dModClipScreenLitHW(const ClipWindow* w, int* count) { return ClipScreen<3, kLit>(w, count); }
int dModClipScreenUVLitHW(const ClipWindow* w, int* count) {
  return ClipScreen<3, kUV | kLit>(w, count);
}

int dModRejectOutside(const ClipWindow* w, int count) {
  const uint32_t edges = w->clipFlags & CLIP_SCREEN_EDGES;
  if (!edges) return 1;
  const qVec3* s = g_dModPolyWork.screen;
  if (count > kMax) count = kMax;
  auto allBeyond = [&](auto beyond) {
    for (int i = 0; i < count; ++i)
      if (!beyond(s[i])) return false;
    return true;
  };
  if ((edges & CLIP_LEFT) && allBeyond([&](const qVec3& v) { return v.x < w->leftEdge; })) return 0;
  if ((edges & CLIP_RIGHT) && allBeyond([&](const qVec3& v) { return v.x >= w->rejectRight; }))
    return 0;
  if ((edges & CLIP_TOP) && allBeyond([&](const qVec3& v) { return v.y < w->topEdge; })) return 0;
  if ((edges & CLIP_BOTTOM) && allBeyond([&](const qVec3& v) { return v.y >= w->rejectBottom; }))
    return 0;
  return 1;
}

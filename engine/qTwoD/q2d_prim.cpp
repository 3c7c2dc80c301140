// Drawn primitives of the 2-D toolkit (lines, poly-lines, circles, filled
// polygons), the process-wide 2-D clip with its segment clippers, and the
// process-wide 2-D draw list.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qModel.h"
#include "qTwoDPrim.h"
#include "qTwoDText.h"
#include "qUtil.h"

// Shared state of the lines drawn here: CQ2DLine and the clipped-line nodes cut their segments to
// this box, and q2DSetClip fills both its float bounds and its integer copies. It starts as all
// zeros.
Q2DClip q2DClip = {};
// An intrusive list: nodes are linked through their own next field and are not freed here, so a
// node must be removed before its memory goes away.
Q2DDrawList q2DDrawList = {};

namespace {

int PointCount(int32_t count) { return std::clamp<int32_t>(count, 0, Q2D_PRIM_POINTS); }

void ViewportBounds(float minimum[3], float maximum[3]) {
  dModGetViewport(&minimum[0], &minimum[1], &minimum[2], &maximum[0], &maximum[1], &maximum[2]);
}

// Clipped coordinates as pixels; the clip may be any box of floats.
int ToPixel(float v) { return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f)); }

// Draws a segment clipped to the current 2-D clip, solid or dashed.
void DrawClippedSegment(float x0, float y0, float x1, float y1, uint32_t colour, int dash) {
  // Copies, since the clipper moves the end points in place.
  float p[2] = {x0, y0}, q[2] = {x1, y1};
  int pClipped, qClipped;
  if (!q2DClipSegment(p, q, &pClipped, &qClipped)) return;
  // Clamped to within int range, because converting a larger float is undefined.
  const int ax = ToPixel(p[0]), ay = ToPixel(p[1]), bx = ToPixel(q[0]), by = ToPixel(q[1]);
  if (dash >= 2) qRndrDrawDashedLine(ax, ay, bx, by, colour, dash);
  else qRndrDrawLine(ax, ay, bx, by, colour);
}

// Moves point a of the segment to coordinate `axis` = c along the segment to b.
void MovePoint(float* a, const float* b, int axis, int dimensions, float c) {
  const float span = b[axis] - a[axis];
  // The other coordinates follow in proportion: a = (0, 0) and b = (10, 20) cut at x = 5 give a =
  // (5, 10). A segment with no extent on the axis skips the division.
  if (span != 0.0f)
    for (int i = 0; i < dimensions; ++i)
      if (i != axis) a[i] += (c - a[axis]) * (b[i] - a[i]) / span;
  a[axis] = c;
}


// Only raises the flags; q2DClipSegment clears them, and a direct caller of the single-axis
// functions must do so itself.
int ClipSegmentAxis(float p[2], float q[2], int axis, int* pClipped, int* qClipped) {
  const float lo = q2DClip.min[axis], hi = q2DClip.max[axis];
  // With both ends beyond the same bound nothing is left; an end exactly on a bound counts as
  // inside.
  if ((p[axis] > hi && q[axis] > hi) || (p[axis] < lo && q[axis] < lo)) {
    *pClipped = *qClipped = 1;
    return 0;
  }
  for (int end = 0; end < 2; ++end) {
    float* a = end == 0 ? p : q;
    const float* b = end == 0 ? q : p;
    if (a[axis] < lo) MovePoint(a, b, axis, 2, lo);
    else if (a[axis] > hi) MovePoint(a, b, axis, 2, hi);
    else continue;
    *(end == 0 ? pClipped : qClipped) = 1;
  }
  return 1;
}

void DrawNode(const Q2DDrawNode& n) {
  switch (n.kind) {
    case Q2D_DRAW_IMAGE:
      if (n.image.image) qRndrBlit(n.image.image, n.image.x, n.image.y, n.image.key, n.image.source);
      break;
    case Q2D_DRAW_LINE:
      qRndrDrawLine(n.line.x0, n.line.y0, n.line.x1, n.line.y1, n.line.colour);
      break;
    case Q2D_DRAW_POLYGON:
      qRndrFillPolygon2D(&n.polygon.vertices[0][0], PointCount(n.polygon.count), n.polygon.colour);
      break;
    case Q2D_DRAW_TEXT: {
      // The owner may have filled the whole buffer: draw at most its size.
      char text[Q2D_DRAW_TEXT_SIZE];
      std::memcpy(text, n.text.text, sizeof text);
      text[sizeof text - 1] = '\0';
      if (text[0]) qRndrDrawText(text, n.text.x, n.text.y, n.text.font);
      break;
    }
    case Q2D_DRAW_TEXT_POINTER:
      if (n.textPointer.text && n.textPointer.text[0])
        qRndrDrawText(n.textPointer.text, n.textPointer.x, n.textPointer.y, n.textPointer.font);
      break;
    case Q2D_DRAW_PIXEL:
      qRndrPutPixel(n.pixel.x, n.pixel.y, n.pixel.colour);
      break;
    case Q2D_DRAW_CLIPPED_LINE:
      DrawClippedSegment(static_cast<float>(n.line.x0), static_cast<float>(n.line.y0),
                         static_cast<float>(n.line.x1), static_cast<float>(n.line.y1), n.line.colour, 0);
      break;
    case Q2D_DRAW_POLYLINE: {
      const int count = PointCount(n.polyline.count);
      // The renderer takes a segment count: 5 points make 4 segments.
      if (count > 0) qRndrDrawPolyline(&n.polyline.points[0][0], count - 1, n.polyline.clip, n.polyline.colour);
      break;
    }
    default:
      break;
  }
}

// The dirty rule of the list: nodes without the redraw-on-dirty bit draw every
// frame; the others once per dirty page bit, which the draw clears.
bool TakeDraw(Q2DDrawNode* n) {
  if (!(n->flags & Q2D_REDRAW_DIRTY)) return true;
  // One bit is used up per call, so a node marked for both pages draws on two successive calls,
  // page 1 first.
  if (n->flags & Q2D_DIRTY_PAGE1) {
    n->flags &= ~Q2D_DIRTY_PAGE1;
    return true;
  }
  if (n->flags & Q2D_DIRTY_PAGE2) {
    n->flags &= ~Q2D_DIRTY_PAGE2;
    return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines.

CQ2DLine::CQ2DLine(int x0, int y0, int x1, int y1, uint32_t colour) : CQ2DElement(x0, y0), m_colour(colour) {
  SetEndpoints(x0, y0, x1, y1);
}

void CQ2DLine::SetEndpoints(int x0, int y0, int x1, int y1) {
  SetPosition(x0, y0);
  m_endX = x1;
  m_endY = y1;
}

int CQ2DLine::UnderlineText(CQ2DText* text) {
  if (!text) return 0;
  // m_renderedWidth is current only after rendering. With the line at x = 100 and a width of 80,
  // the end moves to x = 180 while its y stays.
  text->RenderIfNeeded();
  m_underlineWidth = text->m_renderedWidth;
  SetEndpoints(m_x, m_y, m_x + m_underlineWidth, m_endY);
  return m_underlineWidth;
}

void CQ2DLine::Draw() {
  Erase();
  if (!m_clip) {
    if (m_dash >= 2) qRndrDrawDashedLine(m_x, m_y, m_endX, m_endY, m_colour, m_dash);
    else qRndrDrawLine(m_x, m_y, m_endX, m_endY, m_colour);
    return;
  }
  const bool ownClip = m_clipRect != nullptr;
  if (ownClip) {
    float minimum[3], maximum[3];
    // The viewport supplies the depth bounds; x and y come from m_clipRect.
    ViewportBounds(minimum, maximum);
    minimum[0] = static_cast<float>(m_clipRect->left);
    minimum[1] = static_cast<float>(m_clipRect->top);
    maximum[0] = static_cast<float>(m_clipRect->right);
    maximum[1] = static_cast<float>(m_clipRect->bottom);
    q2DSetClip(minimum, maximum);
  }
  DrawClippedSegment(static_cast<float>(m_x), static_cast<float>(m_y), static_cast<float>(m_endX),
                     static_cast<float>(m_endY), m_colour, m_dash);
  // The shared clip goes to the viewport bounds, not to the box in force before, so code that
  // needs another box sets it again.
  if (ownClip) {
    float minimum[3], maximum[3];
    ViewportBounds(minimum, maximum);
    q2DSetClip(minimum, maximum);
  }
}

// ---------------------------------------------------------------------------
// Poly-lines.

CQ2DPolyLine::CQ2DPolyLine() = default;

void CQ2DPolyLine::SetPoint(int index, int x, int y) {
  if (index < 0 || index >= Q2D_PRIM_POINTS) return;
  m_points[index][0] = x;
  m_points[index][1] = y;
  // The count follows the highest index set: points 0 and 4 make a line of 5 points, with 1 to 3
  // at whatever they hold.
  m_count = std::max(m_count, index + 1);
  // Draw reads m_points, so changing the element's position alone does not move the line.
  if (index == 0) SetPosition(x, y);
  Invalidate();
}

void CQ2DPolyLine::Draw() {
  Erase();
  const int count = PointCount(m_count);
  if (m_clipRect) {
    if (count > 0) qRndrDrawPolyline(&m_points[0][0], count - 1, m_clipRect, m_colour);
    return;
  }
  for (int i = 0; i + 1 < count; ++i)
    qRndrDrawLine(m_points[i][0], m_points[i][1], m_points[i + 1][0], m_points[i + 1][1], m_colour);
}

// ---------------------------------------------------------------------------
// Circles.

CQ2DCircle::CQ2DCircle(int x, int y, int radius, uint32_t colour)
    : CQ2DElement(x, y), m_radius(radius), m_colour(colour) {
  // Squared in 64 bits and capped: a radius of 50000 gives 2500000000, stored as 2147483647. It is
  // computed only here, so a later change to m_radius leaves the hit area as it was.
  const int64_t square = static_cast<int64_t>(radius) * radius;
  m_hitRadiusSq = static_cast<int32_t>(std::min<int64_t>(square, INT32_MAX));
}

void CQ2DCircle::Draw() {
  Erase();
  qRndrDrawCircle(m_x, m_y, m_radius, m_colour);
}

int CQ2DCircle::HitTest(int px, int py) {
  const int64_t dx = static_cast<int64_t>(px) - m_x, dy = static_cast<int64_t>(py) - m_y;
  // The rim is outside: with radius 5, a point 3 across and 4 down gives 25 < 25 and misses.
  return dx * dx + dy * dy < m_hitRadiusSq ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Filled polygons.

CQ2DPolygon::CQ2DPolygon() = default;

void CQ2DPolygon::SetVertex(int index, float x, float y) {
  if (index < 0 || index >= Q2D_PRIM_POINTS) return;
  m_vertices[index][0] = x;
  m_vertices[index][1] = y;
  m_count = std::max(m_count, index + 1);
  if (index == 0) SetPosition(static_cast<int>(x), static_cast<int>(y));
  Invalidate();
}

void CQ2DPolygon::Draw() {
  Erase();
  const int count = PointCount(m_count);
  if (count > 0) qRndrFillPolygon2D(&m_vertices[0][0], count, m_colour);
}

// ---------------------------------------------------------------------------
// The 2-D clip.

void q2DSetClip(const float minimum[3], const float maximum[3]) {
  for (int i = 0; i < 3; ++i) {
    q2DClip.min[i] = minimum[i];
    q2DClip.max[i] = maximum[i];
  }
  q2DClip.minX = static_cast<int32_t>(minimum[0]);
  q2DClip.minY = static_cast<int32_t>(minimum[1]);
  q2DClip.maxX = static_cast<int32_t>(maximum[0]);
  q2DClip.maxY = static_cast<int32_t>(maximum[1]);
}

int q2DClipSegmentX(float p[2], float q[2], int* pClipped, int* qClipped) {
  return ClipSegmentAxis(p, q, 0, pClipped, qClipped);
}

int q2DClipSegmentY(float p[2], float q[2], int* pClipped, int* qClipped) {
  return ClipSegmentAxis(p, q, 1, pClipped, qClipped);
}

int q2DClipSegment(float p[2], float q[2], int* pClipped, int* qClipped) {
  *pClipped = *qClipped = 0;
  // x goes first, and y then works on the ends already moved. A segment rejected by y may thus
  // return 0 with its points changed.
  if (!q2DClipSegmentX(p, q, pClipped, qClipped)) return 0;
  return q2DClipSegmentY(p, q, pClipped, qClipped);
}

int q2DClipSegmentZ(float p[3], float q[3]) {
  const float nearZ = q2DClip.min[2], farZ = q2DClip.max[2];
  // Depth cut for 3-D segments: MovePoint carries x and y along, and no flags are reported.
  if ((p[2] > farZ && q[2] > farZ) || (p[2] < nearZ && q[2] < nearZ)) return 0;
  if (p[2] < nearZ) MovePoint(p, q, 2, 3, nearZ);
  if (q[2] < nearZ) MovePoint(q, p, 2, 3, nearZ);
  if (q[2] > farZ) MovePoint(q, p, 2, 3, farZ);
  if (p[2] > farZ) MovePoint(p, q, 2, 3, farZ);
  return 1;
}

// ---------------------------------------------------------------------------
// The 2-D draw list.

int q2DDrawListAppend(Q2DDrawNode* node) {
  if (!node) return 0;
  // Linking a node twice would break the chain, so a node already present is refused with 0.
  for (const Q2DDrawNode* n = q2DDrawList.head; n; n = n->next)
    if (n == node) return 0;
  node->next = nullptr;
  if (q2DDrawList.tail) q2DDrawList.tail->next = node;
  else q2DDrawList.head = node;
  q2DDrawList.tail = node;
  return ++q2DDrawList.count;
}

int q2DDrawListRemove(Q2DDrawNode* node) {
  Q2DDrawNode* previous = nullptr;
  for (Q2DDrawNode* n = q2DDrawList.head; n; previous = n, n = n->next) {
    if (n != node) continue;
    if (previous) previous->next = n->next;
    else q2DDrawList.head = n->next;
    if (q2DDrawList.tail == n) q2DDrawList.tail = previous;
    n->next = nullptr;
    // Gives the remaining count, so removing the last node returns 0, the same as a node not
    // found.
    return --q2DDrawList.count;
  }
  return 0;
}

void q2DDrawListDraw() {
  for (Q2DDrawNode* n = q2DDrawList.head; n;) {
    // Taken first, because removing an expired node clears its next field.
    Q2DDrawNode* next = n->next;
    if (TakeDraw(n)) DrawNode(*n);
    // Time runs for a node whether or not TakeDraw let it draw.
    if (n->flags & Q2D_TIMED) {
      n->lifetime -= qUtlGameDelta();
      if (n->lifetime <= 0.0f) {
        // The kind tells the owner that time ran out, and the node must be given a drawable kind
        // again before it is appended anew.
        n->kind = Q2D_DRAW_EXPIRED;
        q2DDrawListRemove(n);
      }
    }
    n = next;
  }
}

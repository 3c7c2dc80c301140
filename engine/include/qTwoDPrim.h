// Drawn primitives of the 2-D toolkit: lines (solid, dashed, clipped, or under
// a text), poly-lines, circles and filled polygons as elements; the process-wide
// 2-D clip with its segment clippers; and the process-wide 2-D draw list of
// plain records that the HUD draws once a frame.
//
// Colours are screen pixels (qVidPackRGB). Clip rectangles are (left, top,
// right, bottom) with all four edges inclusive.
#pragma once

#include <cstdint>

#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"

class CQ2DText;

enum { Q2D_PRIM_POINTS = 21 };

// A line from the element's position to its end point.
class CQ2DLine : public CQ2DElement {
 public:
  CQ2DLine(int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0, uint32_t colour = 0);

  void SetEndpoints(int x0, int y0, int x1, int y1);
  // Renders the text when it must, keeps its width and makes the line run from
  // the element's position to (x + width, end y). Returns the width (0 for no text).
  int UnderlineText(CQ2DText* text);

  void Draw() override;

  int32_t m_endX = 0, m_endY = 0;
  uint32_t m_colour = 0;
  int32_t m_clip = 0;                     // 0 draws unclipped
  const RenderRect* m_clipRect = nullptr;  // own clip rectangle, or the current 2-D clip
  int32_t m_dash = 0;                     // below 2 solid, else the dash count
  int32_t m_underlineWidth = 0;
};

// Up to 21 points joined in order.
class CQ2DPolyLine : public CQ2DElement {
 public:
  CQ2DPolyLine();

  // Stores point index (0 to 20; others are ignored); the count grows to
  // index + 1; point 0 also moves the element.
  void SetPoint(int index, int x, int y);

  void Draw() override;

  int32_t m_points[Q2D_PRIM_POINTS][2] = {};
  int32_t m_count = 0;
  uint32_t m_colour = 0;
  const RenderRect* m_clipRect = nullptr;
};

// A circle outline around the element's position.
class CQ2DCircle : public CQ2DElement {
 public:
  // The hit radius starts as the radius.
  CQ2DCircle(int x = 0, int y = 0, int radius = 0, uint32_t colour = 0);

  void Draw() override;
  // 1 when (px - x)^2 + (py - y)^2 < the hit radius squared.
  int HitTest(int px, int py) override;

  int32_t m_radius = 0;
  int32_t m_hitRadiusSq = 0;
  uint32_t m_colour = 0;
};

// A filled polygon of up to 21 vertices.
class CQ2DPolygon : public CQ2DElement {
 public:
  CQ2DPolygon();

  // Stores vertex index (0 to 20; others are ignored); the count grows to
  // index + 1; vertex 0 also moves the element to the truncated coordinates.
  void SetVertex(int index, float x, float y);

  void Draw() override;

  float m_vertices[Q2D_PRIM_POINTS][3] = {};  // x, y and a third value the toolkit does not use
  int32_t m_count = 0;
  uint32_t m_colour = 0;
};

// ---------------------------------------------------------------------------
// The 2-D clip: a box in screen x, y and depth z, with integer copies of the
// x and y bounds.

struct Q2DClip {
  float min[3];
  float max[3];
  int32_t minX, minY, maxX, maxY;
};
extern Q2DClip q2DClip;

void q2DSetClip(const float minimum[3], const float maximum[3]);

// Segment clippers on points of floats (x, y), moved in place. The clipped
// flags are set for each end that moved (or both, when the segment is
// rejected) and never cleared by the single-axis clippers. 0 when the segment
// lies wholly outside.
int q2DClipSegmentX(float p[2], float q[2], int* pClipped, int* qClipped);
int q2DClipSegmentY(float p[2], float q[2], int* pClipped, int* qClipped);
// Clears both flags, clips against x and then, when something remains, against y.
int q2DClipSegment(float p[2], float q[2], int* pClipped, int* qClipped);
// Points of (x, y, z): 0 when both lie before the near depth or both beyond the
// far depth; otherwise moves them onto those planes and returns 1.
int q2DClipSegmentZ(float p[3], float q[3]);

// ---------------------------------------------------------------------------
// The 2-D draw list. Nodes belong to whoever made them; the list only links
// them. A timed node whose lifetime runs out is unlinked and marked expired.

enum : uint32_t {
  Q2D_DRAW_IMAGE = 1,
  Q2D_DRAW_LINE = 2,
  Q2D_DRAW_POLYGON = 3,
  Q2D_DRAW_TEXT = 4,          // the characters in the node
  Q2D_DRAW_TEXT_POINTER = 5,  // the characters elsewhere
  Q2D_DRAW_PIXEL = 6,
  Q2D_DRAW_CLIPPED_LINE = 7,  // clipped to the 2-D clip
  Q2D_DRAW_POLYLINE = 8,
  Q2D_DRAW_EXPIRED = 9,
};

enum { Q2D_DRAW_TEXT_SIZE = 128 };  // characters of an inline text, with the terminator

struct Q2DDrawImage {
  int32_t x, y;
  ImageRecord* image;
  uint16_t key;  // 0: none
  const RenderRect* source;
};
struct Q2DDrawLine {
  int32_t x0, y0, x1, y1;
  uint32_t colour;
};
struct Q2DDrawPolygon {
  float vertices[Q2D_PRIM_POINTS][3];
  int32_t count;
  uint32_t colour;
};
struct Q2DDrawText {
  int16_t x, y, font;
  char text[Q2D_DRAW_TEXT_SIZE];
};
struct Q2DDrawTextPointer {
  int16_t x, y, font;
  const char* text;
};
struct Q2DDrawPixel {
  int32_t x, y;
  uint32_t colour;
};
struct Q2DDrawPolyline {
  int32_t points[Q2D_PRIM_POINTS][2];
  int32_t count;
  uint32_t colour;
  const RenderRect* clip;
};

struct Q2DDrawNode {
  Q2DDrawNode* next;
  uint32_t kind;   // Q2D_DRAW_*
  uint32_t flags;  // Q2D_TIMED, Q2D_REDRAW_DIRTY, Q2D_DIRTY_PAGE1, Q2D_DIRTY_PAGE2
  float lifetime;  // seconds left while timed
  union {
    Q2DDrawImage image;
    Q2DDrawLine line;  // also the clipped line
    Q2DDrawPolygon polygon;
    Q2DDrawText text;
    Q2DDrawTextPointer textPointer;
    Q2DDrawPixel pixel;
    Q2DDrawPolyline polyline;
  };
};

struct Q2DDrawList {
  Q2DDrawNode* head;
  Q2DDrawNode* tail;
  int32_t count;
};
extern Q2DDrawList q2DDrawList;

// Links the node at the tail; the new count, or 0 for a null node or one that
// is in the list already.
int q2DDrawListAppend(Q2DDrawNode* node);
// Unlinks the node; the new count, or 0 when the list is empty or the node is
// not in it.
int q2DDrawListRemove(Q2DDrawNode* node);
// Draws every node by its dirty bits and ages the timed ones by the game delta.
void q2DDrawListDraw();

// Window nodes: the drawing area of a camera and its clear polygons, the screen
// areas that a later camera of the same frame covers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include "cls_private.h"
#include "qError.h"
#include "qRender.h"

namespace {
// A window records its size, origin and render target, and collects clear polygons one vertex at a
// time. dwWindowAddClearPolygonVertex fills the open polygon, and dwWindowCloseClearPolygon passes
// it to the renderer and opens the next. clearPolygonWord and each polygon's countWord hold a
// count in the low 31 bits with the on flag beside it, so this mask must be applied before a count
// is used.
constexpr uint32_t kCountMask = 0x7FFFFFFF;

dwWindow* Record(const dwNode* node, int* result) {
  return static_cast<dwWindow*>(dclsClassData(node, DW_CLASS_WINDOW, result));
}

// Cut to 32 bits to match %x in the log line; the result cannot be turned back into a pointer.
unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

dwNode* dwWindowNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_WINDOW, sizeof(dwWindow));
  if (!node) return nullptr;
  auto* w = static_cast<dwWindow*>(node->classData);
  w->width = w->height = 1;
  w->bufferId = -1;
  int pitch = 0;
  // The target is read once, at creation; the pitch is needed for the call but not kept.
  w->buffer = qRndrGetTarget(&w->bufferWidth, &w->bufferHeight, &w->bufferBits, &pitch);
  std::printf("Window (new %x) buffer: %x (%d x %d x %d)\n", Low32(w), Low32(w->buffer), w->bufferWidth,
              w->bufferHeight, w->bufferBits);
  dclsListAddNode(DW_LIST_WINDOW, node);
  return node;
}

int dwWindowDeleteChild(dwNode* window, dwNode* child) {
  if (!window || !child) return DW_NULL;
  return dclsNodeUnlinkChild(window, child);
}

int dwWindowSetResolution(dwNode* window, int width, int height) {
  int r;
  dwWindow* w = Record(window, &r);
  if (!w) return r;
  w->width = width;
  w->height = height;
  return DW_OK;
}

int dwWindowGetResolution(const dwNode* window, int* width, int* height) {
  int r;
  const dwWindow* w = Record(window, &r);
  if (!w) return r;
  if (width) *width = w->width;
  if (height) *height = w->height;
  return DW_OK;
}

int dwWindowSetOrigin(dwNode* window, int x, int y) {
  int r;
  dwWindow* w = Record(window, &r);
  if (!w) return r;
  w->originX = x;
  w->originY = y;
  return DW_OK;
}

int dwWindowGetOrigin(const dwNode* window, int* x, int* y) {
  int r;
  const dwWindow* w = Record(window, &r);
  if (!w) return r;
  if (x) *x = w->originX;
  if (y) *y = w->originY;
  return DW_OK;
}

int dwWindowSetBuffer(dwNode* window, int id) {
  int r;
  dwWindow* w = Record(window, &r);
  if (!w) return r;
  w->bufferId = id;
  return DW_OK;
}

int dwWindowSetClearPolygon(dwNode* window, int on) {
  int r;
  dwWindow* w = Record(window, &r);
  if (!w) return r;
  // Only 1 switches on; any other value switches off. The count bits are untouched, so the
  // polygons stay recorded.
  if (on == 1)
    w->clearPolygonWord |= DW_CLEAR_POLYGON_ON;
  else
    w->clearPolygonWord &= ~DW_CLEAR_POLYGON_ON;
  return DW_OK;
}

int dwWindowAddClearPolygonVertex(dwNode* window, const qVec3* point) {
  int r;
  dwWindow* w = Record(window, &r);
  if (!w) return r;
  if (!point) return DW_NULL;
  // The number of closed polygons is also the index of the open one: with 2 closed, vertices go to
  // clearPolygons[2].
  uint32_t closed = w->clearPolygonWord & kCountMask;
  if (closed >= DW_CLEAR_POLYGONS) {
    Q_TRACE("ERROR adding window clear polygon vertex.  Clear polygon buffer is full.");
    return DW_REFUSED;
  }
  dwClearPolygon& poly = w->clearPolygons[closed];
  uint32_t count = poly.countWord & kCountMask;
  if (count >= DW_CLEAR_POLYGON_VERTICES) {
    Q_TRACE("ERROR adding window clear polygon vertex.  Clear polygon vertex buffer is full.");
    return DW_REFUSED;
  }
  // Only x and y are taken from the point; its z is replaced by the fixed depth.
  poly.vertices[count] = qVec3{point->x, point->y, DW_CLEAR_POLYGON_DEPTH};
  // The count was masked out above, so adding 1 cannot disturb the flag: the third vertex stores 3
  // plus the flag.
  poly.countWord = (count + 1) | DW_CLEAR_POLYGON_ON;
  return DW_OK;
}

int dwWindowCloseClearPolygon(dwNode* window) {
  int r;
  dwWindow* w = Record(window, &r);
  if (!w) return r;
  uint32_t closed = w->clearPolygonWord & kCountMask;
  if (closed >= DW_CLEAR_POLYGONS) {
    Q_TRACE("ERROR closing window clear polygon.  Clear polygon buffer is full.");
    return DW_REFUSED;
  }
  const dwClearPolygon& poly = w->clearPolygons[closed];
  // An open polygon without vertices is not refused: a count of 0 goes to the renderer and the
  // slot is used up.
  uint32_t count = std::min<uint32_t>(poly.countWord & kCountMask, DW_CLEAR_POLYGON_VERTICES);
  qRndrClearPolygonAdd(static_cast<int>(count), &poly.vertices[0].x);
  // Closing also switches clear polygons on, even after dwWindowSetClearPolygon switched them off.
  w->clearPolygonWord = (closed + 1) | DW_CLEAR_POLYGON_ON;
  // Success returns the polygon's index, 0 for the first, rather than a plain DW_OK.
  return static_cast<int>(closed);
}

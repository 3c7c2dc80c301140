// Display nodes: the screen area and clear colour of a rendered view.
#include "cls_private.h"
#include "qVideo.h"

namespace {
// Looks up the display record through dclsClassData, which also gets the address of the caller's
// result code; when the record is null, the setters below return that code unchanged.
dwDisplay* Record(const dwNode* node, int* result) {
  return static_cast<dwDisplay*>(dclsClassData(node, DW_CLASS_DISPLAY, result));
}
}  // namespace

dwNode* dwDisplayNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_DISPLAY, sizeof(dwDisplay));
  if (!node) return nullptr;
  auto* d = static_cast<dwDisplay*>(node->classData);
  d->width = d->height = 1;
  d->clearColor[0] = 0.392f;
  d->clearColor[1] = 0.392f;
  d->clearColor[2] = 1.0f;
  // A node that could not be listed is deleted here, so the caller gets either a listed node or
  // null.
  if (dclsListAddNode(DW_LIST_DISPLAY, node) != 0) {
    dwNodeDelete(node);
    return nullptr;
  }
  return node;
}

int dwDisplayDeleteChild(dwNode* node, dwNode* child) {
  if (!node || !child) return DW_NULL;
  return dclsNodeUnlinkChild(node, child);
}

int dwDisplaySetResolution(dwNode* node, int width, int height) {
  int r;
  dwDisplay* d = Record(node, &r);
  if (!d) return r;
  d->width = width;
  d->height = height;
  return DW_OK;
}

int dwDisplaySetOrigin(dwNode* node, int x, int y) {
  int r;
  dwDisplay* d = Record(node, &r);
  if (!d) return r;
  d->originX = x;
  d->originY = y;
  return DW_OK;
}

int dwDisplaySetClearColor(dwNode* node, float r, float g, float b) {
  int result;
  dwDisplay* d = Record(node, &result);
  if (!d) return result;
  d->clearColor[0] = r;
  d->clearColor[1] = g;
  d->clearColor[2] = b;
  // The packer is fed components scaled by 255, so 0.392 becomes about 99.96. The call names no
  // node, unlike the stored copy in clearColor.
  const float scaled[3] = {r * 255.0f, g * 255.0f, b * 255.0f};
  qVidSetClearColor(qVidPackColor(scaled));
  return DW_OK;
}

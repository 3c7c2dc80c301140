// Screen effects: the pending screen tint and the green filter. Nothing sets a
// tint yet, so none is ever pending and applying it leaves the effect target
// as it is.
#include <algorithm>
#include <cstring>

#include "qRender.h"
#include "qrndr_local.h"

void qRndrApplyTint() {}

// Software: every pixel of the rectangle keeps only its green channel.
void qRndrDarken(const RenderRect* rect) {
  const RenderTarget& t = g_qRndrTarget;
  if (!rect || !t.pixels || t.bytesPerPixel != 2) return;
  const int left = std::max(0, rect->left), right = std::min(t.width, rect->right);
  const int top = std::max(0, rect->top), bottom = std::min(t.height, rect->bottom);
  const uint16_t mask = static_cast<uint16_t>(g_rndrFormat.greenMask);
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(t.pixels + static_cast<size_t>(y) * t.pitch);
    for (int x = left; x < right; ++x) row[x] &= mask;
  }
}

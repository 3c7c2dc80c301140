// The global effects overlay.
#include "qTwoD.h"

namespace {
Q2DOverlayBuffer s_effectsBuffer{};
}

void q2DOverlaySetBuffer(void* pixels, int width, int height, int pitch) {
  s_effectsBuffer = Q2DOverlayBuffer{pixels, width, height, pitch};
}

const Q2DOverlayBuffer& q2DOverlayBuffer() { return s_effectsBuffer; }

// The overlay holds no elements until the 2-D toolkit builds it: an update
// draws nothing and has no dirty rectangles to clear.
int q2DOverlayUpdate(float) { return 0; }

// Nor does it tint or draw rectangles yet.
void q2DOverlayTint(uint32_t, double) {}
int q2DOverlayAddRect(int, int, int, int, int, float, float) { return 0; }

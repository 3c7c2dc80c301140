// The global effects overlay.
#include "qTwoD.h"

namespace {
Q2DOverlayBuffer s_effectsBuffer{};
}

void q2DOverlaySetBuffer(void* pixels, int width, int height, int pitch) {
  s_effectsBuffer = Q2DOverlayBuffer{pixels, width, height, pitch};
}

const Q2DOverlayBuffer& q2DOverlayBuffer() { return s_effectsBuffer; }

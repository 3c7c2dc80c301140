// The 2-D interface toolkit.
#pragma once

// The buffer the global effects overlay draws its screen effects into: the
// pixels of the locked render or back buffer, their size and pitch in bytes.
struct Q2DOverlayBuffer {
  void* pixels;
  int width;
  int height;
  int pitch;
};

// Called whenever the render or back buffer is locked or flipped.
void q2DOverlaySetBuffer(void* pixels, int width, int height, int pitch);
const Q2DOverlayBuffer& q2DOverlayBuffer();
// Updates and draws the elements of the global effects overlay into its
// buffer with the frame time in seconds; the camera renders ignore the result.
int q2DOverlayUpdate(float frameTime);

// The render, back and primary buffers: getters, locks that point the
// rasteriser and the effects overlay at the pixels, clearing, present with the
// frame counter, and the clipped blit of an image's own surface.
#include <algorithm>

#include "qError.h"
#include "qImage.h"
#include "qvid_local.h"

namespace {

// Plain storage: the layers above add their hooks as the program starts.
void (*s_bufferHooks[4])(void*, int, int, int) = {};

// The locked pixels become the rasteriser's target, the effect target and the
// effects overlay's buffer.
void PointTargets(const VideoBuffer& b) {
  for (auto* hook : s_bufferHooks)
    if (hook) hook(b.pixels, b.width, b.height, b.pitch);
}

}  // namespace

void qVidAddBufferHook(void (*hook)(void*, int, int, int)) {
  for (auto*& slot : s_bufferHooks) {
    if (slot == hook) return;
    if (!slot) {
      slot = hook;
      return;
    }
  }
  Q_TRACE("qVidAddBufferHook: no room for another buffer hook");
}

void* qVidRenderPixels() { return g_vid.render.pixels; }
int qVidRenderWidth() { return g_vid.render.width; }
int qVidRenderHeight() { return g_vid.render.height; }
int qVidRenderPitch() { return g_vid.render.pitch; }
int qVidRenderLocked() { return g_vid.render.locked; }
void* qVidBackPixels() { return g_vid.back.pixels; }
int qVidBackWidth() { return g_vid.back.width; }
int qVidBackHeight() { return g_vid.back.height; }
int qVidBackPitch() { return g_vid.back.pitch; }

int qVidLockRender() {
  g_vidOps.lockBuffer(&g_vid.render);
  PointTargets(g_vid.render);
  return 0;
}

int qVidUnlockRender() { return g_vidOps.unlockBuffer(&g_vid.render); }

// In software mode at full size the back buffer is drawn through the address
// its set-mode lock recorded, without locking it again.
int qVidLockBack() {
  if (g_vid.hardware != 0 || g_vid.doubled) g_vidOps.lockBuffer(&g_vid.back);
  PointTargets(g_vid.back);
  if (g_vid.doubled) g_vidOps.unlockBuffer(&g_vid.back);
  return 0;
}

int qVidUnlockBack() { return g_vidOps.unlockBuffer(&g_vid.back); }
int qVidLockPrimary() { return g_vidOps.lockBuffer(&g_vid.primary); }
int qVidUnlockPrimary() { return g_vidOps.unlockBuffer(&g_vid.primary); }

int qVidClearRender(const QVidRect* rect) { return g_vidOps.clearBuffer(rect, &g_vid.render); }
int qVidClearBack(const QVidRect* rect) { return g_vidOps.clearBuffer(rect, &g_vid.back); }
int qVidClearDepth(const QVidRect* rect) { return g_vidOps.clearDepthRect(rect); }

int qVidPresent(const QVidRect* src, const QVidRect* dst, int wait, int presentFlag) {
  if (g_vid.suspendCount > 0) return g_vid.suspendCount;
  if (!g_vidOps.present) return QVID_NO_SURFACES;
  int r = g_vidOps.present(src, dst, wait, presentFlag);
  ++g_videoDriver.frameCounter;
  return r;
}

int qVidClip(int* coordinate, int low, int high) {
  if (*coordinate < low) {
    int r = *coordinate - low;
    *coordinate = low;
    return r;
  }
  if (*coordinate > high) {
    int r = *coordinate - high;
    *coordinate = high;
    return r;
  }
  return 0;
}

int qVidClipBlit(QVidRect* src, QVidRect* dst) {
  int left = qVidClip(&dst->left, 0, g_vid.back.width - 1);
  if (left > 0) return left;
  src->left -= left;
  int r = qVidClip(&dst->right, 0, g_vid.back.width);
  if (r < 0) return r;
  src->right -= r;
  int top = qVidClip(&dst->top, 0, g_vid.back.height - 1);
  if (top > 0) return top;
  src->top -= top;
  r = qVidClip(&dst->bottom, 0, g_vid.back.height);
  if (r < 0) return r;
  src->bottom -= r;
  // An image that ends exactly at the left or top edge leaves nothing to draw.
  if (dst->right <= dst->left || dst->bottom <= dst->top) return (left < 0 || top < 0) ? std::min(left, top) : 1;
  return 0;
}

int qVidBlitImage(ImageRecord* image, int x, int y, uint16_t, const QVidRect* srcRect) {
  if (!image) return 0;
  QVidRect src = srcRect ? *srcRect : QVidRect{0, 0, image->width, image->height};
  QVidRect dst{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
  if (int r = qVidClipBlit(&src, &dst)) return r;
  auto* surface = static_cast<PlatSurface*>(image->videoSurface);
  if (!g_vid.back.surface || !surface) return 0;
  int relock = g_vid.back.locked;
  if (relock) g_vidOps.unlockBuffer(&g_vid.back);
  uint32_t flags = PLAT_BLT_WAIT | PLAT_BLT_ASYNC | ((image->flags & Q_IMG_TRANSPARENT) ? PLAT_BLT_KEYSRC : 0u);
  int blit = qVidDDBlit(g_vid.back.surface, &dst, surface, &src, flags);
  int lock = relock ? g_vidOps.lockBuffer(&g_vid.back) : 0;
  return blit != 0 ? -1 : lock;
}

// Overlays and the surface layer. An overlay's parts live for one frame after
// each request and draw once per target rectangle onto its render buffer; the
// effects overlay is the one the render passes drive. A surface list draws its
// elements into an off-screen image or a driver texture.
#include "qClass.h"
#include "qTwoD.h"
#include "qVideo.h"

// ---------------------------------------------------------------------------
// Parts.

void CQ2DOverlayPart::Draw() {
  Erase();
  auto* overlay = dynamic_cast<CQ2DOverlay*>(m_list);
  // A part in a plain list has no targets of its own, so it draws once with whatever m_current
  // already holds.
  if (!overlay) {
    DrawTarget();
    return;
  }
  const Q2DOverlayBuffer& b = overlay->m_buffer;
  // Set once before the loop, since the targets share one buffer. Without pixels the renderer
  // keeps the effect target it had.
  if (b.pixels) qRndrSetEffectTarget(b.pixels, b.width, b.height, b.pitch);
  for (RenderRect* target : overlay->m_targets) {
    if (!target) continue;
    m_current = target;
    DrawTarget();
  }
  m_current = overlay->m_targets[0];
}

void CQ2DOverlayPart::DrawTarget() {}

void CQ2DOverlayTintPart::DrawTarget() { qRndrSetTint(m_colour, m_current, m_amount); }

void CQ2DOverlayRectPart::DrawTarget() {
  qRndrRotateCopy(m_x, m_y, m_values[0], m_values[1], m_values[2], m_scales[0], m_scales[1], m_current);
}

void CQ2DOverlayDarkenPart::DrawTarget() { qRndrDarken(m_current); }

// ---------------------------------------------------------------------------
// CQ2DOverlay

CQ2DOverlay::CQ2DOverlay() {
  // The parts are members, linked into the list here and kept hidden; StartTint and AddRect show
  // them on request.
  Add(&m_tint);
  m_tint.SetVisible(0);
  for (CQ2DOverlayRectPart& r : m_rects) {
    Add(&r);
    r.SetVisible(0);
  }
  m_active = 1;
}

// Members are destroyed before the base list, so the parts are unlinked here while they still
// exist.
CQ2DOverlay::~CQ2DOverlay() { RemoveAll(); }

void CQ2DOverlay::StartTint(uint32_t colour, double amount) {
  m_tint.m_colour = static_cast<uint16_t>(colour);
  m_tint.m_amount = amount;
  m_tint.SetVisible(1);
  m_tint.SetLifetime(0.0f);
}

void CQ2DOverlay::AddRect(int x, int y, int32_t a, int32_t b, int32_t c, float d, float e) {
  CQ2DOverlayRectPart& r = m_rects[m_rectCount];
  // The index stops at the last slot instead of running past the array. With Q2D_OVERLAY_RECTS at
  // N, request N fills slot N-1, and further requests in the same frame overwrite that slot.
  if (m_rectCount < Q2D_OVERLAY_RECTS - 1) ++m_rectCount;
  r.SetPosition(x, y);
  r.m_values[0] = a, r.m_values[1] = b, r.m_values[2] = c;
  r.m_scales[0] = d, r.m_scales[1] = e;
  r.SetVisible(1);
  r.SetLifetime(0.0f);
}

void CQ2DOverlay::SetTarget(int index, RenderRect* rect) {
  if (index == 0 || index == 1) m_targets[index] = rect;
}

void CQ2DOverlay::SetBuffer(void* pixels, int width, int height, int pitch) {
  m_buffer = Q2DOverlayBuffer{pixels, width, height, pitch};
}

int CQ2DOverlay::Update(float dt) {
  CQ2DElementList::Update(dt);
  // Reset after the list has run, so the next frame's requests fill from slot 0 again.
  m_rectCount = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// The effects overlay.

namespace {
CQ2DOverlay s_effects;

// The video buffers and the camera renders that drive the effects overlay sit
// below this layer and cannot name it, so it hooks itself in as the program
// starts.
struct OverlayHooks {
  // s_effects is declared first in this file and so is constructed before the hooks that reach it.
  OverlayHooks() {
    qVidAddBufferHook(q2DOverlaySetBuffer);
    dwCameraSetOverlayHook(q2DOverlayUpdate);
  }
} s_hooks;
}  // namespace

CQ2DOverlay* q2DEffectsOverlay() { return &s_effects; }
void q2DOverlayTint(uint32_t colour, double amount) { s_effects.StartTint(colour, amount); }
void q2DOverlayAddRect(int x, int y, int32_t a, int32_t b, int32_t c, float d, float e) {
  s_effects.AddRect(x, y, a, b, c, d, e);
}
void q2DOverlaySetTarget(int index, RenderRect* rect) { s_effects.SetTarget(index, rect); }
void q2DOverlaySetBuffer(void* pixels, int width, int height, int pitch) {
  s_effects.SetBuffer(pixels, width, height, pitch);
}
const Q2DOverlayBuffer& q2DOverlayBuffer() { return s_effects.m_buffer; }
int q2DOverlayUpdate(float frameTime) { return s_effects.Update(frameTime); }

// ---------------------------------------------------------------------------
// CQ2DSurfaceList

namespace {

struct SavedTarget {
  void* pixels;
  int width, height, bits, pitch;
  // Reads the target in force at construction, so the object must be made before qRndrSetTarget
  // switches it. Restore is an explicit call; there is no destructor to do it.
  SavedTarget() { pixels = qRndrGetTarget(&width, &height, &bits, &pitch); }
  void Restore() const {
    const RenderRect r{0, 0, width, height};
    qRndrSetTarget(pixels, &r, bits, pitch);
  }
};

}  // namespace

int CQ2DSurfaceList::Update(float dt) {
  // Mode 0 redraws at every update; the other modes draw only while something has set m_dirty.
  if (m_redrawMode == 0) m_dirty = 1;
  else if (!m_dirty) return 0;
  if (qVidHardware() && m_layer && m_layer->texture && m_layer->image) {
    if (!g_videoDriver.lockTexture || !g_videoDriver.unlockTexture) return 0;
    const SavedTarget saved;
    void* pixels = nullptr;
    int pitch = 0;
    // The target is not switched yet, so it needs no restoring, and m_dirty stays set so that the
    // next update tries again.
    if (!g_videoDriver.lockTexture(m_layer->texture, &pixels, &pitch) || !pixels) return 0;
    const RenderRect r{0, 0, m_layer->image->width, m_layer->image->height};
    qRndrSetTarget(pixels, &r, 16, pitch);
    CQ2DElementList::Update(dt);
    g_videoDriver.unlockTexture(m_layer->texture);
    // Without m_upload the list stays dirty after drawing, and Flush can do the reload later.
    if (m_upload) {
      if (g_videoDriver.reloadTexture) g_videoDriver.reloadTexture(m_layer->texture, m_uploadBuffer);
      m_dirty = 0;
    }
    saved.Restore();
    return 0;
  }
  if (!m_softwareImage) {
    if (!m_layer) return 0;
    m_softwareImage = m_layer->image;
  }
  if (!m_softwareImage || !m_softwareImage->pixels) return 0;
  const SavedTarget saved;
  const RenderRect r{0, 0, m_softwareImage->width, m_softwareImage->height};
  // A row is width * 2 bytes at 16 bits per pixel: 64 pixels give a pitch of 128.
  qRndrSetTarget(m_softwareImage->pixels, &r, 16, m_softwareImage->width * 2);
  CQ2DElementList::Update(dt);
  saved.Restore();
  m_dirty = 0;
  return 0;
}

void CQ2DSurfaceList::Flush() {
  // Clears m_dirty even when there is no texture to reload, as with a software image.
  if (m_dirty && qVidHardware() && m_layer && m_layer->texture && g_videoDriver.reloadTexture)
    g_videoDriver.reloadTexture(m_layer->texture, m_uploadBuffer);
  m_dirty = 0;
}

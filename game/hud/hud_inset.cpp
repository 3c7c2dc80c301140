// The inset window: where the inset camera's picture goes, its border, title
// and text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "hud.h"
#include "qClass.h"
#include "qImage.h"
#include "qUtil.h"
#include "qVideo.h"

void CHudInset::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "MED_DIM", m_dim, 2);
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgColour(list, "OBJECTIVE_TEXT_COLOR", &m_textColour);
  HudCfgFont(list, "OBJECTIVE_TEXT_FONT", &m_textFont);
  HudCfgInts(list, "BORDER_ON", &m_borderOn, 1);
  HudCfgColour(list, "BORDER_COLOR", &m_borderColour);
  HudCfgColour(list, "TITLE_TEXT_COLOR", &m_titleColour);
  HudCfgFont(list, "TITLE_TEXT_FONT", &m_titleFont);
  // Derived positions are worked out again from each list that is read.
  m_textPos[0] = m_textPos[1] = m_titlePos[0] = m_titlePos[1] = -1;
  HudCfgInts(list, "TEXT_POSITION", m_textPos, 2);
  HudCfgInts(list, "TITLE_POSITION", m_titlePos, 2);
}

const int* CHudInset::SizeDims(int size) const {
  static const int kUnset[2] = {0, 0};
  // Only the medium size is configured; small and large are not drawn.
  return size == 1 ? m_dim : kUnset;
}

RenderRect CHudInset::SizedRect() const {
  const int* d = SizeDims(m_sizeIndex);
  // Outside the cockpit the right edge stays where the layout puts it.
  const int left = m_inCockpit ? m_picture.left : m_picture.left + m_dim[0] - d[0];
  return RenderRect{left, m_picture.top, left + d[0], m_picture.top + d[1]};
}

void CHudInset::Layout(int size) {
  const int previous = m_sizeIndex;
  m_sizeIndex = size > 2 ? (m_sizeIndex + 1) % 3 : std::max(size, 0);
  const int windowWidth = CfgGetWindowWidth() > 0 ? CfgGetWindowWidth() : 640;
  const int w = m_dim[0], h = m_dim[1];
  if (m_inCockpit) {
    m_picture = RenderRect{m_pos[0], m_pos[1], m_pos[0] + w, m_pos[1] + h};
  } else {
    const int left = windowWidth - m_pos[0] - w;
    m_picture = RenderRect{left, m_pos[1], left + w + 1, m_pos[1] + h + 1};
  }
  const int tx = m_textPos[0] >= 0 ? m_textPos[0] : m_picture.left + 5;
  const int ty = m_textPos[1] >= 0 ? m_textPos[1] : m_picture.top + 5;
  const int lx = m_titlePos[0] >= 0 ? m_titlePos[0] : m_picture.left + 5;
  const int ly = m_titlePos[1] >= 0 ? m_titlePos[1] : m_picture.top + h - (m_inCockpit ? 20 : 14);
  m_text.SetPosition(tx, ty);
  m_title.SetPosition(lx, ly);
  m_frameView.SetPosition(m_picture.left, m_picture.top);
  m_cacheView.SetPosition(m_picture.left, m_picture.top);
  const float bl = static_cast<float>(m_picture.left), bt = static_cast<float>(m_picture.top);
  const float br = static_cast<float>(m_picture.right + 1), bb = static_cast<float>(m_picture.bottom);
  const float blank[4][2] = {{bl, bt}, {bl, bb}, {br, bb}, {br, bt}};
  for (int i = 0; i < 4; ++i) m_blank.SetVertex(i, blank[i][0], blank[i][1]);
  const RenderRect sized = SizedRect();
  const int l = sized.left, t = sized.top, r = sized.right, b = sized.bottom;
  const int pts[5][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  for (int i = 0; i < 5; ++i) m_border.SetPoint(i, pts[i][0], pts[i][1]);
  ClearMainWindowUnderPicture();
  if (m_sizeIndex != previous) {
    ShowText(m_storedText, -1.0f);
    SetTitle(CamGetInsetMode());
  }
  if (CamGetInsetMode() == 5) CamReviewNextTarget();
}

// Outside the cockpit the main window leaves the picture's rectangle to the
// inset camera (halved with Replicate); in the cockpit it leaves nothing.
void CHudInset::ClearMainWindowUnderPicture() const {
  dwNode* node = dwListFindNode(DW_LIST_WINDOW, "window1");
  auto* window = node ? static_cast<dwWindow*>(node->classData) : nullptr;
  if (!window) return;
  const float half = CfgGetReplicate() ? 0.5f : 1.0f;
  const RenderRect sized = SizedRect();
  const float l = static_cast<float>(sized.left) * half, t = static_cast<float>(sized.top) * half;
  const float r = static_cast<float>(sized.right) * half, b = static_cast<float>(sized.bottom) * half;
  const qVec3 around[4] = {{l, t, DW_CLEAR_POLYGON_DEPTH}, {l, b, DW_CLEAR_POLYGON_DEPTH},
                           {r, b, DW_CLEAR_POLYGON_DEPTH}, {r, t, DW_CLEAR_POLYGON_DEPTH}};
  if ((window->clearPolygonWord & ~DW_CLEAR_POLYGON_ON) == 0) {
    // A window without a polygon of its own gets one.
    for (const qVec3& p : around) dwWindowAddClearPolygonVertex(node, &p);
    dwWindowCloseClearPolygon(node);
  }
  for (int i = 0; i < DW_CLEAR_POLYGON_VERTICES; ++i)
    window->clearPolygons[0].vertices[i] = m_inCockpit ? qVec3{0, 0, 0} : around[i];
}

void CHudInset::BuildParts() {
  HudApplyFont(&m_text, m_textFont);
  m_text.SetColors(m_textColour, m_textColour);
  HudApplyFont(&m_title, m_titleFont);
  m_title.SetColors(m_titleColour, m_titleColour);
  m_border.m_colour = q2DColourPixel(m_borderColour);
  m_text.Printf("%s", "");
  m_title.Printf("%s", "");
  m_text.SetVisible(1);
  m_title.SetVisible(1);
  m_border.SetVisible(0);
  if (m_inCockpit) {
    // The display shows a copy of the picture the inset camera rendered into the frame.
    m_frameImage = qImgNew();
    qImgSetSize(m_frameImage, m_dim[0], m_dim[1]);
    qImgSetFlags(m_frameImage, Q_IMG_16BIT | Q_IMG_OWNS_PIXELS);
    qImgSetPixels(m_frameImage, std::calloc(static_cast<size_t>(m_dim[0]) * m_dim[1], 2), nullptr);
    m_frameView.SetImageSurface(m_frameImage);
    m_frameView.SetVisible(1);
    m_children.Add(&m_frameView);
  }
  m_children.Add(&m_border);
  m_children.Add(&m_title);
  m_children.Add(&m_text);
  m_blank.m_colour = qVidPackRGB(0, 0, 0);
  if (!m_inCockpit && CfgGetReplicate()) {
    m_cache.Create(m_dim[0] + 1, m_dim[1] + 1);
    m_cacheView.SetImageSurface(&m_cache.image);
  }
  m_refreshTimer = 1000.0f;
  m_storedText[0] = '\0';
  m_sizeIndex = 1;
  Layout(m_sizeIndex);
  // Each build starts closed; the mission opens it in its mode.
  m_children.SetActive(0);
  m_open = 0;
  m_closedOnce = 0;
}

// Opening and closing switch the window's parts as a whole; a text keeps its
// own visibility, so one that timed out stays away when the window reopens.
void CHudInset::Open(int mode) {
  s_mode = mode;
  if (!m_built) return;
  if (mode == 0) {
    Close();
    return;
  }
  m_open = 1;
  m_closedOnce = 0;
  m_children.SetActive(1);
  m_border.SetVisible(m_borderOn);
  SetTitle(mode);
}

void CHudInset::Close() {
  if (m_open) m_closedOnce = 1;
  m_open = 0;
  m_children.SetActive(0);
}

void CHudInset::TeardownParts() {
  m_frameView.SetImageSurface(nullptr);
  qImgFree(m_frameImage);
  m_frameImage = nullptr;
  m_cacheView.SetImageSurface(nullptr);
  m_cache.Free();
}

int CHudInset::IsReady() const {
  if (m_closedOnce) return 1;
  if (!m_open) return 0;
  return m_cache.Empty() || m_refreshTimer >= m_refreshInterval;
}

// The picture the inset camera has just drawn, copied out of the back buffer.
void CHudInset::CacheFromBackBuffer() {
  const auto* src = static_cast<const uint8_t*>(qVidBackPixels());
  const int pitch = qVidBackPitch(), w = m_cache.image.width, h = m_cache.image.height;
  const int x0 = m_picture.left, y0 = m_picture.top;
  if (!src || x0 < 0 || y0 < 0 || x0 + w > qVidBackWidth() || y0 + h > qVidBackHeight()) return;
  for (int y = 0; y < h; ++y)
    std::memcpy(&m_cache.pixels[static_cast<size_t>(y) * w], src + static_cast<size_t>(y0 + y) * pitch + x0 * 2,
                static_cast<size_t>(w) * 2);
}

void CHudInset::Tick(float dt) {
  if (!m_open) {
    // The dashboard view's main window leaves the inset's place to it: black while it is off.
    if (!m_inCockpit && HudGetViewId() == 2) m_blank.Update(dt);
    return;
  }
  if (m_cache.Empty()) return;
  if (m_refreshTimer >= m_refreshInterval) {
    CacheFromBackBuffer();
    m_refreshTimer = 0.0f;
  } else {
    m_cacheView.Update(dt);
    m_refreshTimer += dt;
  }
}

// The inset camera has just drawn into the frame: on the card its picture
// is read back from the device's render buffer, in software from the back buffer.
void CHudInset::Capture() {
  RenderRect r;
  if (!m_frameImage || !GetPictureRect(&r)) return;
  const int hardware = qVidHardware();
  if (hardware) qVidLockRender();
  const void* pixels = hardware ? qVidRenderPixels() : qVidBackPixels();
  const int pitch = hardware ? qVidRenderPitch() : qVidBackPitch();
  const int width = hardware ? qVidRenderWidth() : qVidDisplayWidth();
  const int height = hardware ? qVidRenderHeight() : qVidDisplayHeight();
  const int w = std::min(m_dim[0], width - r.left), h = std::min(m_dim[1], height - r.top);
  if (pixels && w > 0 && h > 0 && r.left >= 0 && r.top >= 0) {
    const auto* src = static_cast<const uint8_t*>(pixels);
    auto* dst = static_cast<uint16_t*>(m_frameImage->pixels);
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * m_dim[0],
                  src + static_cast<size_t>(r.top + y) * pitch + static_cast<size_t>(r.left) * 2,
                  static_cast<size_t>(w) * 2);
    m_frameView.Invalidate();
  }
  if (hardware) qVidUnlockRender();
}

int CHudInset::GetPictureRect(RenderRect* out) const {
  if (!m_open) return 0;
  *out = SizedRect();
  return 1;
}

void CHudInset::SetTitle(int mode) {
  if (mode == 0) m_title.Printf("%s", "");
  else if (mode == 4) m_title.Printf("%.255s", qUtlLocMessage(4111));
  else if (mode == 7) m_title.Printf("%.255s", qUtlLocMessage(16390));
}

void CHudInset::ShowText(const char* text, float seconds) {
  if (!m_open) return;
  const RenderRect wrap{m_picture.left + 5, m_picture.top, m_picture.left + m_dim[0] - 3, m_picture.top + m_dim[1]};
  m_text.SetWrapRect(&wrap);
  // The text is shown again after a change of size, from a copy of its own.
  if (text != m_storedText) std::snprintf(m_storedText, sizeof m_storedText, "%s", text ? text : "");
  m_text.Printf("%s", m_storedText);
  // A negative time re-prints the text and keeps its visibility (one that timed
  // out stays away); 0 shows it without a limit.
  if (seconds < 0.0f) return;
  if (seconds > 0.0f) m_text.SetLifetime(seconds);
  else m_text.m_flags &= ~Q2D_TIMED;
  m_text.SetVisible(1);
}

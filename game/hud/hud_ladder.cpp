// The pitch ladder and the flight-path marker, laid out from the aircraft's
// attitude as the boresight camera sees it.
#include <cmath>

#include "config.h"
#include "hud.h"
#include "qClass.h"

namespace {
constexpr float kDeg = 3.14159265f / 180.0f;
float Dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}

int CHudPitchLadder::LineCount(int configured) {
  int n = configured < 2 ? 2 : configured > HALF_LINES ? HALF_LINES : configured;
  return (n + 1) & ~1;  // whole rungs: two half-lines each
}

int CHudPitchLadder::LadderLabel(int degrees) {
  if (degrees > 90) return 180 - degrees;
  if (degrees < -90) return -180 - degrees;
  return degrees;
}

void CHudPitchLadder::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "PITCH_LINE", m_pitchLine, 4);
  if (HudCfgInts(list, "PITCH_LINE_COUNT", &m_lineCount, 1)) m_lineCount = LineCount(m_lineCount);
  HudCfgInts(list, "VELOCITY_CIRCLE", &m_circleRadius, 1);
  if (HudCfgInts(list, "CLIP_RECT", m_clip, 4) == 4) m_clipRect = RenderRect{m_clip[0], m_clip[1], m_clip[2], m_clip[3]};
}

void CHudPitchLadder::BuildParts() {
  const CHud& hud = HudObject();
  m_normal = HudPixel(hud.norm);
  m_bright = HudPixel(hud.bright);
  for (int i = 0; i < m_lineCount; ++i) {
    m_lines[i].m_clip = 1;
    m_lines[i].m_clipRect = &m_clipRect;
    m_lines[i].SetVisible(0);
    m_children.Add(&m_lines[i]);
  }
  for (int i = 0; i < m_lineCount / 2; ++i) {
    HudApplyFont(&m_labels[i], HudFont{});
    m_labels[i].SetColors(hud.norm, hud.norm);
    m_labels[i].SetVisible(0);
    m_children.Add(&m_labels[i]);
  }
  m_circle = CQ2DCircle(320, 240, m_circleRadius, m_normal);
  m_circle.SetVisible(0);
  m_children.Add(&m_circle);
  for (CQ2DLine& l : m_circleLines) {
    l.m_colour = m_normal;
    l.SetVisible(0);
    m_children.Add(&l);
  }
  m_fed = 0;
}

void CHudPitchLadder::Feed(int, const qMtx3x4* matrix, const qVec3*, const qVec3*) {
  if (!matrix) return;
  m_matrix = *matrix;
  m_fed = 1;
}

// Pixels per radian of the main camera's vertical field of view.
static float PixelsPerRadian(int height) {
  float h = 60.0f * kDeg, v = 45.0f * kDeg;
  if (dwNode* cam = CamMainCamera()) dwCameraGetFOV(cam, &h, &v);
  if (v <= 0.01f) v = 45.0f * kDeg;
  return (height * 0.5f) / std::tan(v * 0.5f);
}

void CHudPitchLadder::Tick(float) {
  if (!m_fed) return;
  m_fed = 0;
  const CHud& hud = HudObject();
  const float ppr = PixelsPerRadian(hud.viewHeight);
  const float cx = static_cast<float>(hud.viewCentre), cy = hud.viewHeight * 0.5f;
  const qVec3 right = m_matrix.r0, up = m_matrix.r1;
  const qVec3 fwd{-m_matrix.r2.x, -m_matrix.r2.y, -m_matrix.r2.z};
  const float pitch = std::asin(fwd.y < -1.0f ? -1.0f : fwd.y > 1.0f ? 1.0f : fwd.y) / kDeg;
  const float roll = std::atan2(right.y, up.y);
  const float ux = std::cos(roll), uy = std::sin(roll);   // along a rung on screen
  const float nx = std::sin(roll), ny = -std::cos(roll);  // screen up of the ladder
  const float inner = m_pitchLine[0] * 0.001f * ppr, outer = m_pitchLine[2] * 0.001f * ppr;
  const int rungs = m_lineCount / 2;
  const int top = static_cast<int>(std::floor(pitch / 5.0f)) * 5 + ((m_lineCount + 1) / 4) * 5;
  for (int k = 0; k < rungs; ++k) {
    const int a = top - 5 * k;
    m_labelValues[k] = LadderLabel(a);
    const float e = (a - pitch) * kDeg * ppr;
    const float px = cx + nx * e, py = cy + ny * e;
    const bool below = a < 0;
    for (int side = 0; side < 2; ++side) {
      const float s = side ? 1.0f : -1.0f;
      CQ2DLine& l = m_lines[k * 2 + side];
      l.SetEndpoints(static_cast<int>(px + s * ux * inner), static_cast<int>(py + s * uy * inner),
                     static_cast<int>(px + s * ux * outer), static_cast<int>(py + s * uy * outer));
      l.m_dash = below ? 11 : 0;
      l.m_colour = below && !m_dark ? m_bright : m_normal;
      l.SetVisible(1);
    }
    const int lx = static_cast<int>(px + ux * (outer + 14.0f)), ly = static_cast<int>(py + uy * (outer + 14.0f)) - 5;
    const bool inside = lx > m_clipRect.left && lx < m_clipRect.right && ly > m_clipRect.top && ly < m_clipRect.bottom;
    m_labels[k].SetPosition(lx, ly);
    m_labels[k].Printf("%d", m_labelValues[k]);
    m_labels[k].SetVisible(inside);
  }
  // The flight-path marker: the velocity in the aircraft's frame.
  const float vx = Dot(m_velocity, right), vy = Dot(m_velocity, up), vz = Dot(m_velocity, fwd);
  float sx = cx, sy = cy;
  if (vz > 0.01f && vx * vx + vy * vy + vz * vz > 1e-6f) {
    sx = cx + std::atan2(vx, vz) * ppr;
    sy = cy - std::atan2(vy, vz) * ppr;
  }
  const int ix = static_cast<int>(sx), iy = static_cast<int>(sy), r = m_circleRadius;
  const bool shown = vz >= 0.0f && ix - r > m_clipRect.left && ix + r < m_clipRect.right && iy - r > m_clipRect.top &&
                     iy + r < m_clipRect.bottom;
  m_circle.SetPosition(ix, iy);
  m_circle.m_colour = m_normal;
  m_circle.SetVisible(shown);
  const int wings[3][4] = {{-r - 7, 0, -r, 0}, {r, 0, r + 7, 0}, {0, -r, 0, -r - 7}};
  for (int i = 0; i < 3; ++i) {
    m_circleLines[i].SetEndpoints(ix + wings[i][0], iy + wings[i][1], ix + wings[i][2], iy + wings[i][3]);
    m_circleLines[i].m_colour = m_normal;
    m_circleLines[i].SetVisible(shown);
  }
  m_fpm[0] = shown ? ix : -1;
  m_fpm[1] = shown ? iy + r : -1;
}

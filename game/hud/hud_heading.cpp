// The heading tape: major ticks with their labels and minor ticks between
// them, laid out around the current heading.
#include <cmath>
#include <cstdio>

#include "hud.h"
#include "qError.h"

void CHudHeadingTape::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgInts(list, "WIDTH", &m_width, 1);
  HudCfgFloats(list, "PIX_PER_DEG", &m_pixPerDeg, 1);
  HudCfgInts(list, "MAJOR_TICK", &m_majorTick, 1);
  HudCfgInts(list, "MINOR_TICK", &m_minorTick, 1);
  HudCfgInts(list, "MAJOR_HEIGHT", &m_majorHeight, 1);
  HudCfgInts(list, "MINOR_HEIGHT", &m_minorHeight, 1);
  HudCfgFont(list, "TICK_TEXT_FONT", &m_font);
  HudCfgInts(list, "TICK_TEXT_YOFF", &m_textYOff, 1);
}

void CHudHeadingTape::BuildParts() {
  if (m_majorTick <= 0) {
    // The tape divides by the tick spacing: without one it stays unbuilt.
    Q_TRACE("HUD Tape unable to read hud_v2.qrd. Divide by Zero.");
    return;
  }
  m_colorref = HudObject().norm;
  m_pixel = HudPixel(m_colorref);
  for (int i = 0; i < TICKS; ++i) {
    HudApplyFont(&m_labels[i], m_font);
    m_labels[i].SetAlignment(Q2D_ALIGN_CENTRE);
    m_labels[i].SetColors(m_colorref, m_colorref);
    m_ticks[i].m_colour = m_pixel;
    m_children.Add(&m_ticks[i]);
    m_children.Add(&m_labels[i]);
  }
  m_heading = -1000.0f;
  SetHeading(0.0f);
}

void CHudHeadingTape::SetColour(uint32_t pixel, uint32_t colorref) {
  m_pixel = pixel;
  m_colorref = colorref;
  for (int i = 0; i < TICKS; ++i) {
    m_ticks[i].m_colour = pixel;
    m_labels[i].SetColors(colorref, colorref);
  }
}

void CHudHeadingTape::TickLabel(int value, char out[8]) {
  static const char* const kPoints[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  value = ((value % 360) + 360) % 360;
  if (value % 45 == 0) std::snprintf(out, 8, "%s", kPoints[value / 45]);
  else std::snprintf(out, 8, "%03d", value);
}

void CHudHeadingTape::SetHeading(float degrees) {
  if (m_majorTick <= 0) return;
  // Less than a pixel of change leaves the tape as it is.
  if (std::fabs(degrees - m_heading) * m_pixPerDeg < 1.0f) return;
  m_heading = degrees;
  Layout();
}

void CHudHeadingTape::Layout() {
  const float lo = m_heading - m_width * 0.5f, hi = m_heading + m_width * 0.5f;
  const int base = static_cast<int>(lo + 360.0f) - 360;
  m_tickCount = m_labelCount = 0;
  auto x = [&](float v) { return m_pos[0] + static_cast<int>(std::lround((v - m_heading) * m_pixPerDeg)); };
  int first = base - ((base % m_majorTick) + m_majorTick) % m_majorTick;
  if (first < lo) first += m_majorTick;
  for (int v = first; v <= hi && m_tickCount < TICKS; v += m_majorTick) {
    const int px = x(static_cast<float>(v));
    m_ticks[m_tickCount].SetEndpoints(px, m_pos[1], px, m_pos[1] - m_majorHeight);
    m_ticks[m_tickCount++].SetVisible(1);
    char text[8];
    TickLabel(v, text);
    m_labels[m_labelCount].SetPosition(px, m_pos[1] + m_textYOff);
    m_labels[m_labelCount].Printf("%s", text);
    m_labels[m_labelCount++].SetVisible(1);
  }
  if (m_minorTick > 0) {
    int start = base - base % m_minorTick;  // the remainder keeps the sign of base
    if (start < lo) start += m_minorTick;
    for (int v = start; v <= hi && m_tickCount < TICKS; v += m_minorTick) {
      if (v % m_majorTick == 0) continue;
      const int px = x(static_cast<float>(v));
      m_ticks[m_tickCount].SetEndpoints(px, m_pos[1], px, m_pos[1] - m_minorHeight);
      m_ticks[m_tickCount++].SetVisible(1);
    }
  }
  for (int i = m_tickCount; i < TICKS; ++i) m_ticks[i].SetVisible(0);
  for (int i = m_labelCount; i < TICKS; ++i) m_labels[i].SetVisible(0);
}

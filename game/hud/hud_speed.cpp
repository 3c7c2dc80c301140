// The speed box with the throttle and load-factor lines below it.
#include "hud.h"

// Shows speed in a box that is refitted to its text, with throttle and load factor as separate
// lines. ReadKeys fills the offsets and font that BuildParts needs, and BuildParts ends by calling
// the setters, so the readout has values from the start. m_throttleAB links SetColour and
// SetSpeedThrottle, which share the throttle's colour.
void CHudSpeed::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgInts(list, "SPEED_OFFSET", m_speedOff, 2);
  HudCfgFont(list, "SPEED_FONT", &m_font);
  HudCfgInts(list, "THROTTLE_OFFSET", m_thrPos, 2);
  HudCfgInts(list, "G_OFFSET", m_gPos, 2);
}

void CHudSpeed::BuildParts() {
  const CHud& hud = HudObject();
  m_colorref = hud.norm;
  m_pixel = q2DColourPixel(hud.norm);
  m_warning = hud.colourRed;
  HudApplyFont(&m_speed, m_font);
  HudFont small = m_font;
  small.height -= 2;
  HudApplyFont(&m_throttle, small);
  HudApplyFont(&m_g, small);
  m_speed.SetAlignment(Q2D_ALIGN_RIGHT);
  m_speed.SetPosition(m_pos[0] + m_speedOff[0], m_pos[1] + m_speedOff[1]);
  m_throttle.SetPosition(m_pos[0] + m_thrPos[0], m_pos[1] + m_thrPos[1]);
  m_g.SetPosition(m_pos[0] + m_gPos[0], m_pos[1] + m_gPos[1]);
  for (CQ2DText* t : {&m_speed, static_cast<CQ2DText*>(&m_throttle), &m_g}) {
    t->SetColors(m_colorref, m_colorref);
    m_children.Add(t);
  }
  m_box.m_colour = m_pixel;
  m_children.Add(&m_box);
  m_throttleAB = 0;
  SetSpeedThrottle(0, 0);
  SetGForce(1.0f);
}

void CHudSpeed::SetColour(uint32_t pixel, uint32_t colorref, uint32_t warning) {
  m_pixel = pixel;
  m_colorref = colorref;
  m_warning = warning;
  m_speed.SetColors(colorref, colorref);
  m_g.SetColors(colorref, colorref);
  // Above 100 the throttle line keeps its warning colour; SetSpeedThrottle gives it m_colorref
  // again when that ends.
  if (!m_throttleAB) m_throttle.SetColors(colorref, colorref);
  m_box.m_colour = pixel;
}

void CHudSpeed::SetSpeedThrottle(int kmh, int throttle) {
  // Converts km/h to knots and truncates: 500 gives 269.98 and prints 269.
  m_speed.Printf("%4d", static_cast<int>(kmh * 0.5399568034557235));
  // The box hugs the speed text, two pixels clear of it on each side.
  int w = 0, h = 0;
  // The width and height belong to the rendered text, so it must be rendered before the box is
  // measured.
  m_speed.RenderIfNeeded();
  w = m_speed.m_renderedWidth;
  h = m_speed.m_renderedHeight;
  const int x = m_pos[0] + m_speedOff[0], y = m_pos[1] + m_speedOff[1];
  // The text is right-aligned, so x is its right edge. With x 300 and a width of 40 the box runs
  // from 258 to 302.
  const int r = x + 2, l = x - w - 2, t = y - 2, b = y + h + 1;
  const int pts[5][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  for (int i = 0; i < 5; ++i) m_box.SetPoint(i, pts[i][0], pts[i][1]);
  const int ab = throttle > 100;
  if (ab) {
    m_throttle.Printf("%s", "THR: AB");
    // Colour and blink are set only on the change, so repeated calls do not restart the blink.
    if (!m_throttleAB) {
      m_throttle.SetColors(m_warning, m_warning);
      m_throttle.StartBlink(0.5f);
    }
  } else {
    m_throttle.Printf("THR:%3d", throttle);
    if (m_throttleAB) {
      m_throttle.StopFlash();
      m_throttle.SetColors(m_colorref, m_colorref);
    }
  }
  m_throttleAB = ab;
}

void CHudSpeed::SetGForce(float g) { m_g.Printf("G  %03.1f", g); }

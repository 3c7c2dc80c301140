// The heading tape: major ticks with their labels and minor ticks between
// them, laid out around the current heading.
#include <cmath>
#include <cstdio>

#include "hud.h"
#include "hud_objlist.h"
#include "objectives.h"
#include "qError.h"

// Draws a heading scale that slides under a fixed caret, with a marker and two texts for the
// current objective-list entry. ReadKeys stores the layout, and BuildParts places the fixed parts
// and forces a first layout. After that two paths run apart: SetHeading lays the ticks out again
// when the heading has moved far enough, while Tick places the waypoint marker each time. Both
// measure from m_heading, the heading last laid out, so marker and ticks agree. A major tick
// spacing of zero or less disables both paths.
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
  if (const qRdrNode* caret = HudCfgList(list, "OBJECTIVE_CARET"); qRdrListLen(caret) >= 3)
    for (int i = 0; i < 3; ++i) {
      const qRdrNode* pt = qRdrListAt(caret, i + 1);
      const qRdrNode* x = qRdrListAt(pt, 1);
      const qRdrNode* y = qRdrListAt(pt, 2);
      // A corner is taken only when both its numbers are integers; otherwise it keeps its former
      // value.
      if (x && y && x->type == QRDR_INT && y->type == QRDR_INT) m_caretPts[i][0] = x->value.i, m_caretPts[i][1] = y->value.i;
    }
  HudCfgInts(list, "WAYMARKER", m_markerSize, 2);
  if (const qRdrNode* t = HudCfgList(list, "WAYTEXT_TOP")) {
    HudCfgFont(t, "FONT", &m_topFont);
    HudCfgInts(t, "LOC", m_topLoc, 2);
  }
  if (const qRdrNode* t = HudCfgList(list, "WAYTEXT_BOTT")) {
    HudCfgFont(t, "FONT", &m_bottomFont);
    HudCfgInts(t, "LOC", m_bottomLoc, 2);
  }
}

void CHudHeadingTape::BuildParts() {
  if (m_majorTick <= 0) {
    // The tape divides by the tick spacing: without one it stays unbuilt.
    Q_TRACE("HUD Tape unable to read hud_v2.qrd. Divide by Zero.");
    return;
  }
  m_colorref = HudObject().norm;
  m_pixel = q2DColourPixel(m_colorref);
  for (int i = 0; i < TICKS; ++i) {
    HudApplyFont(&m_labels[i], m_font);
    m_labels[i].SetAlignment(Q2D_ALIGN_CENTRE);
    m_labels[i].SetColors(m_colorref, m_colorref);
    m_ticks[i].m_colour = m_pixel;
    m_children.Add(&m_ticks[i]);
    m_children.Add(&m_labels[i]);
  }
  for (int i = 0; i < 3; ++i) m_caret.SetPoint(i, m_pos[0] + m_caretPts[i][0], m_pos[1] + m_caretPts[i][1]);
  m_caret.m_colour = m_pixel;
  m_children.Add(&m_caret);
  m_marker.m_colour = q2DColourPixel(HudObject().bright);
  m_marker.SetVisible(0);
  m_children.Add(&m_marker);
  for (CQ2DText* t : {&m_wayTop, &m_wayBottom}) {
    HudApplyFont(t, t == &m_wayTop ? m_topFont : m_bottomFont);
    t->SetAlignment(Q2D_ALIGN_CENTRE);
    t->SetColors(m_colorref, m_colorref);
    t->SetVisible(0);
    m_children.Add(t);
  }
  m_wayTop.SetPosition(m_pos[0] + m_topLoc[0], m_pos[1] + m_topLoc[1]);
  m_wayBottom.SetPosition(m_pos[0] + m_bottomLoc[0], m_pos[1] + m_bottomLoc[1]);
  // An impossible heading makes the SetHeading(0) below differ by 1000 degrees; starting from 0,
  // it would see no change and skip the first layout.
  m_heading = -1000.0f;
  SetHeading(0.0f);
}

void CHudHeadingTape::Tick(float) {
  if (m_built && m_majorTick > 0) PlaceWaypoint();
}

// Shows the current entry's range, name and direction, or hides all three parts when there is no
// entry. m_width is in degrees: with a width of 60 and 4 pixels per degree, half is 30 and end is
// 120, so a target 10 degrees to the right lies 40 pixels right of the centre.
void CHudHeadingTape::PlaceWaypoint() {
  const CObjectiveEntry* e = HudObjListCurrent();
  m_wayTop.SetVisible(e != nullptr);
  m_wayBottom.SetVisible(e != nullptr);
  m_marker.SetVisible(e != nullptr);
  if (!e) return;
  m_wayTop.Printf("%.2f WPNT", static_cast<double>(e->range));
  // An objective shows its own name, a waypoint or landing zone its label.
  const std::string& name = e->objective ? e->objective->texts[0] : e->label;
  m_wayBottom.Printf("%.63s", name.c_str());
  // The bearing relative to the heading, wrapped to -180..180 so that a target
  // just across north still lies on the tape.
  float rel = std::fmod(e->bearing - m_heading, 360.0f);
  // fmod keeps the sign of its first argument, so the result can lie on either side of zero.
  // Bearing 10 at heading 350 gives -340, which becomes 20; bearing 350 at heading 10 gives 340,
  // which becomes -20.
  if (rel > 180.0f) rel -= 360.0f;
  if (rel <= -180.0f) rel += 360.0f;
  const int half = m_width / 2;
  const int end = static_cast<int>(half * m_pixPerDeg);
  int x;
  if (std::fabs(rel) < static_cast<float>(half)) x = static_cast<int>(rel * m_pixPerDeg) + m_pos[0];
  else x = rel < 1.0f ? m_pos[0] - end - 3 : m_pos[0] + end + 3;
  const float w = static_cast<float>(m_markerSize[0]), h = static_cast<float>(m_markerSize[1]);
  const float y = static_cast<float>(m_pos[1]);
  const float left = static_cast<float>(x) - w * 0.5f;
  m_marker.SetVertex(0, left, y);
  m_marker.SetVertex(1, left, y + h);
  m_marker.SetVertex(2, left + w + 1, y + h);
  m_marker.SetVertex(3, left + w + 1, y);
}

// The marker takes its colour from HudObject().bright and not from the arguments, so the caller
// must update that first, as ApplyColours does.
void CHudHeadingTape::SetColour(uint32_t pixel, uint32_t colorref) {
  m_pixel = pixel;
  m_colorref = colorref;
  for (int i = 0; i < TICKS; ++i) {
    m_ticks[i].m_colour = pixel;
    m_labels[i].SetColors(colorref, colorref);
  }
  m_caret.m_colour = pixel;
  m_marker.m_colour = q2DColourPixel(HudObject().bright);
  m_wayTop.SetColors(colorref, colorref);
  m_wayBottom.SetColors(colorref, colorref);
}

void CHudHeadingTape::TickLabel(int value, char out[8]) {
  static const char* const kPoints[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  // The second remainder brings negative values into 0 to 359: -45 becomes 315 and prints NW, 370
  // becomes 10 and prints 010.
  value = ((value % 360) + 360) % 360;
  if (value % 45 == 0) std::snprintf(out, 8, "%s", kPoints[value / 45]);
  else std::snprintf(out, 8, "%03d", value);
}

void CHudHeadingTape::SetHeading(float degrees) {
  if (m_majorTick <= 0) return;
  // Less than a pixel of change leaves the tape as it is.
  if (std::fabs(degrees - m_heading) * m_pixPerDeg < 1.0f) return;
  // Stored only when the tape is laid out again, so the small steps of a slow turn add up until
  // they make a pixel.
  m_heading = degrees;
  Layout();
}

// Places the ticks from one shared pool of TICKS lines: major ticks first, minor ones in what is
// left. Tick values run on past north, below 0 or above 359, so that positions stay continuous;
// TickLabel wraps them for the text.
void CHudHeadingTape::Layout() {
  const float lo = m_heading - m_width * 0.5f, hi = m_heading + m_width * 0.5f;
  // Adding 360 before the cast makes it round down for a negative edge: -25.5 gives -26, where a
  // plain cast would give -25.
  const int base = static_cast<int>(lo + 360.0f) - 360;
  m_tickCount = m_labelCount = 0;
  auto x = [&](float v) { return m_pos[0] + static_cast<int>(std::lround((v - m_heading) * m_pixPerDeg)); };
  // Rounds base down to a multiple of the spacing, also below zero: base -25 with spacing 10 gives
  // -30, which the next line moves to -20 if that is left of the edge.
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
    // Below zero this rounds up, not down: -23 with spacing 5 gives -20. Either way the next line
    // leaves the first multiple on the tape.
    int start = base - base % m_minorTick;  // the remainder keeps the sign of base
    if (start < lo) start += m_minorTick;
    for (int v = start; v <= hi && m_tickCount < TICKS; v += m_minorTick) {
      // A major tick already stands here.
      if (v % m_majorTick == 0) continue;
      const int px = x(static_cast<float>(v));
      m_ticks[m_tickCount].SetEndpoints(px, m_pos[1], px, m_pos[1] - m_minorHeight);
      m_ticks[m_tickCount++].SetVisible(1);
    }
  }
  // Lines and labels left from a fuller layout must be hidden, or they would stay at their old
  // places.
  for (int i = m_tickCount; i < TICKS; ++i) m_ticks[i].SetVisible(0);
  for (int i = m_labelCount; i < TICKS; ++i) m_labels[i].SetVisible(0);
}

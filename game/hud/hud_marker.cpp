// The HUD's vector symbols and the guided-bomb impact marker.
#include <cmath>

#include "config.h"
#include "hud.h"
#include "qClass.h"

namespace {
// Draws twelve small vector symbols and the bomb marker, a cross joined by a line to the ladder's
// m_fpm point. A CHudMarker scales its shape into m_table in Rebuild, and Draw moves and, for some
// shapes, turns those points through Point before handing them to the polygon or to m_outline.
// Update adds lifetime and blinking on top. While the bomb marker is linked and shown, its Tick
// projects m_point to place the cross; the HudShow and HudHide functions switch it through the
// bombShown flag.
struct ShapeDef {
  int filled, count;
  int pts[13][2];  // in units of the size s
};
// Shape 0's points are offsets of 1 pixel plus multiples of s; the flag marks them.
const ShapeDef kShapes[12] = {
    {1, 8, {{-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1}}},
    {1, 12, {{1, 4}, {1, 1}, {4, 1}, {4, -1}, {1, -1}, {1, -4}, {-1, -4}, {-1, -1}, {-4, -1}, {-4, 1}, {-1, 1}, {-1, 4}}},
    {0, 9, {{-2, -1}, {-1, -2}, {1, -2}, {2, -1}, {2, 1}, {1, 2}, {-1, 2}, {-2, 1}, {-2, -1}}},
    {0, 5, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}},
    {0, 13, {{1, 4}, {1, 1}, {4, 1}, {4, -1}, {1, -1}, {1, -4}, {-1, -4}, {-1, -1}, {-4, -1}, {-4, 1}, {-1, 1}, {-1, 4}, {1, 4}}},
    {1, 4, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
    {1, 3, {{0, -3}, {1, 1}, {-1, 1}}},
    {1, 4, {{-1, 0}, {0, -4}, {1, 0}, {0, 1}}},
    {0, 5, {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}}},
    {0, 3, {{-1, 1}, {0, -2}, {1, 1}}},
    {0, 7, {{0, -2}, {1, -1}, {0, 0}, {0, 2}, {0, 0}, {-1, -1}, {0, -2}}},
    {0, 7, {{-1, 0}, {0, 0}, {0, -1}, {0, 0}, {1, 0}, {0, 0}, {0, 1}}},
};
}  // namespace

int CHudMarker::IsFilled() const { return kShapes[m_shape].filled; }

void CHudMarker::Rebuild() {
  const ShapeDef& d = kShapes[m_shape];
  // Shape 0 is shifted one pixel right and down: at size 2 its point (-2, -1) becomes (-3, -1).
  const int bias = m_shape == 0 ? 1 : 0;
  for (int i = 0; i < d.count; ++i) {
    m_table[i][0] = bias + d.pts[i][0] * m_size;
    m_table[i][1] = bias + d.pts[i][1] * m_size;
  }
  m_tableCount = d.count;
  if (d.filled) m_count = d.count;
  else {
    // A zero m_count keeps Draw from drawing the polygon for an outline shape.
    m_count = 0;
    m_outline.m_count = d.count;
  }
}

void CHudMarker::SetShape(int shape) {
  // Keeps m_shape a valid index into kShapes for IsFilled and Rebuild.
  if (shape < 0 || shape > 11) return;
  m_shape = shape;
  Rebuild();
}

void CHudMarker::SetSize(int s) {
  m_size = s;
  Rebuild();
}

void CHudMarker::SetPosition(int x, int y) {
  if (x == m_px && y == m_py) return;
  m_px = x;
  m_py = y;
  // Draw does nothing until a change of position or angle has set this.
  m_placed = 1;
}

void CHudMarker::SetAngle(float a) {
  if (a == m_angle) return;
  m_angle = a;
  m_placed = 1;
}

// The sign of phase says whether the marker starts drawn or dark, and time is the first interval
// only; later ones last m_period.
void CHudMarker::StartBlink(float time, int phase) {
  m_blink = 1;
  m_blinkMode = 1;
  m_phase = phase;
  m_timer = time;
}

void CHudMarker::StopBlink() {
  if (!m_blink) return;
  m_blinkMode = 0;
  m_blink = 0;
}

void CHudMarker::Point(int i, int* x, int* y) const {
  const float px = static_cast<float>(m_table[i][0]), py = static_cast<float>(m_table[i][1]);
  // Shapes 0 to 5 ignore the angle. The others turn about their own origin, and a quarter turn
  // swings a tip that points up to the left.
  if (m_shape < 6) {
    *x = m_px + m_table[i][0];
    *y = m_py + m_table[i][1];
    return;
  }
  const float c = std::cos(m_angle), s = std::sin(m_angle);
  *x = m_px + static_cast<int>(px * c + py * s + 0.5f);
  *y = m_py + static_cast<int>(py * c - px * s + 0.5f);
}

void CHudMarker::Draw() {
  if (!m_placed) return;
  if (IsFilled()) {
    for (int i = 0; i < m_count; ++i) {
      int x, y;
      Point(i, &x, &y);
      m_vertices[i][0] = static_cast<float>(x);
      m_vertices[i][1] = static_cast<float>(y);
    }
  } else {
    for (int i = 0; i < m_outline.m_count; ++i) {
      int x, y;
      Point(i, &x, &y);
      m_outline.m_points[i][0] = x;
      m_outline.m_points[i][1] = y;
    }
    m_outline.m_colour = m_colour;
    m_outline.m_clipRect = m_clip;
    if (m_outline.m_count > 0) m_outline.Draw();
  }
  if (m_count > 0) CQ2DPolygon::Draw();
}

int CHudMarker::Update(float dt) {
  // A hidden marker does not age or advance its blink.
  if (IsHidden()) return 0;
  if (m_flags & Q2D_TIMED) {
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f) {
      SetVisible(0);
      return 0;
    }
  }
  if (!m_blink) {
    Draw();
    return 0;
  }
  m_timer -= dt;
  if (m_blinkMode == 0) {
    Draw();
    return 0;
  }
  if (m_timer < 0.0f) {
    m_phase = -m_phase;
    m_timer += m_period;
    // After a long frame one period may not be enough: 0.1 left, a step of 0.9 and a period of 0.5
    // give -0.3, so the interval restarts at 0.5.
    if (m_timer < 0.0f) m_timer = m_period;
  }
  if (m_phase > 0) Draw();
  return 0;
}

// --- The bomb marker --------------------------------------------------------

void CHudBombMarker::ReadKeys(const qRdrNode* list) {
  if (HudCfgInts(list, "CROSS_SIZE", &m_crossSize, 1)) m_cross.SetSize(m_crossSize);
  if (HudCfgInts(list, "CLIP_RECT", m_clip, 4) == 4) m_clipRect = RenderRect{m_clip[0], m_clip[1], m_clip[2], m_clip[3]};
}

void CHudBombMarker::BuildParts() {
  const uint32_t pixel = q2DColourPixel(HudObject().norm);
  m_cross.SetShape(11);
  m_cross.SetSize(m_crossSize);
  m_cross.m_colour = pixel;
  // Both parts hold the address of m_clipRect, so a later change to it reaches them without
  // another call.
  m_cross.m_clip = &m_clipRect;
  m_cross.SetVisible(0);
  m_line.m_colour = pixel;
  m_line.m_clip = 1;
  m_line.m_clipRect = &m_clipRect;
  m_line.SetVisible(0);
  m_children.Add(&m_cross);
  m_children.Add(&m_line);
}

void CHudBombMarker::SetColour(uint32_t pixel) {
  m_cross.m_colour = pixel;
  m_line.m_colour = pixel;
}

void CHudBombMarker::Tick(float) {
  CHud& hud = HudObject();
  m_children.SetActive(hud.bombLink);
  // Visibility is left alone on this path, which is why HudHideBombMarker hides the parts itself.
  if (!hud.bombLink || !hud.bombShown) return;
  int x, y;
  if (!CamProjectPoint(&m_point, &x, &y)) {
    m_cross.SetVisible(0);
  } else {
    if (CfgGetReplicate()) x *= 2, y *= 2;
    m_cross.SetPosition(x, y);
    m_cross.SetVisible(1);
  }
  const CHudView* v = hud.current;
  const int* fpm = v ? v->m_ladder.m_fpm : nullptr;
  // x and y may be unset when the projection failed, and the hidden test keeps the line from using
  // them. A negative fpm x also drops the line.
  if (fpm && fpm[0] >= 0 && !m_cross.IsHidden()) {
    m_line.SetEndpoints(fpm[0], fpm[1], x, y);
    m_line.SetVisible(1);
  } else {
    m_line.SetVisible(0);
  }
}

void HudShowBombMarker() {
  HudObject().bombShown = 1;
  if (CHudView* v = HudObject().current) {
    v->m_bomb.m_cross.SetVisible(1);
    v->m_bomb.m_line.SetVisible(1);
  }
}

void HudHideBombMarker() {
  HudObject().bombShown = 0;
  if (CHudView* v = HudObject().current) {
    v->m_bomb.m_cross.SetVisible(0);
    v->m_bomb.m_line.SetVisible(0);
  }
}

void HudSetBombMarkerPos(float x, float y, float z) {
  if (CHudView* v = HudObject().current) v->m_bomb.m_point = qVec3{x, y, z};
}

// The pitch ladder, the aim point with its fixed lines and the flight-path
// marker, laid out from the aircraft's attitude as the boresight camera sees it.
#include <cmath>
#include <cstdio>

#include "config.h"
#include "hud.h"
#include "qClass.h"
#include "qImage.h"

namespace {
// Turns the aircraft's attitude into screen positions for the ladder's rungs, the aim symbol and
// the flight-path marker. ReadKeys has to run before BuildParts, which uses the configured counts,
// fonts and image names to set up hidden parts. Feed then stores the attitude and aim point and
// raises m_fed; the next Tick consumes that flag and places everything through the current camera.
// A Tick without a new Feed leaves the parts where they were. The aim position is also kept in
// m_cursor, where HudGetAimCursor reads it.
constexpr float kDeg = 3.14159265f / 180.0f;
}

namespace {

// A list of exactly four numbers, such as one of the fixed lines.
bool FourNumbers(const qRdrNode* item, float out[4]) {
  if (!item || item->type != QRDR_LIST || qRdrListLen(item) != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!qRdrValueFloat(qRdrListAt(item, i + 1), &out[i]) || !std::isfinite(out[i])) return false;
  return true;
}

}  // namespace

// Clamps to 2 and HALF_LINES, then rounds up to even, so 7 becomes 8. HALF_LINES itself has to be
// even, or the rounding would go past it.
int CHudPitchLadder::LineCount(int configured) {
  int n = configured < 2 ? 2 : configured > HALF_LINES ? HALF_LINES : configured;
  return (n + 1) & ~1;  // whole rungs: two half-lines each
}

// Past the vertical the numbers run down again: 95 and -95 both give 85. The sign is dropped, so
// Tick tells rungs below the horizon apart by their dashes.
int CHudPitchLadder::LadderLabel(int degrees) {
  const int n = degrees < 0 ? -degrees : degrees;
  return n > 90 ? 180 - n : n;
}

void CHudPitchLadder::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "PITCH_LINE", m_pitchLine, 4);
  if (HudCfgInts(list, "PITCH_LINE_COUNT", &m_lineCount, 1)) m_lineCount = LineCount(m_lineCount);
  HudCfgInts(list, "VELOCITY_CIRCLE", &m_circleRadius, 1);
  HudCfgFloats(list, "HORIZON_WIDTH", &m_horizonWidth, 1);
  HudCfgFloats(list, "TICK_LENGTH", &m_tickLength, 1);
  HudCfgFloats(list, "LABEL_OFFSET", &m_labelOffset, 1);
  HudCfgFont(list, "LABEL_FONT", &m_labelFont);
  if (HudCfgInts(list, "CLIP_RECT", m_clip, 4) == 4) m_clipRect = RenderRect{m_clip[0], m_clip[1], m_clip[2], m_clip[3]};
  for (int dark = 0; dark < 2; ++dark) {
    const qRdrNode* names = HudCfgList(list, dark ? "BITMAP2" : "BITMAP");
    // The list's first name belongs to the hit symbol (slot 1), the second to the plain one (slot
    // 0).
    for (int hit = 0; hit < 2; ++hit)
      if (const qRdrNode* n = qRdrListAt(names, 2 - hit); n && n->type == QRDR_STRING)
        std::snprintf(m_aimNames[dark][hit], sizeof m_aimNames[dark][hit], "%s", n->value.s);
  }
  if (const qRdrNode* lines = HudCfgList(list, "LINES")) {
    m_fixedCount = 0;
    // A rejected list doesn't advance m_fixedCount, so its half-filled slot is overwritten by the
    // next good one or stays outside the count.
    for (int i = 1; i <= qRdrListLen(lines) && m_fixedCount < FIXED_LINES; ++i)
      if (FourNumbers(qRdrListAt(lines, i), m_fixed[m_fixedCount])) ++m_fixedCount;
  }
}

void CHudPitchLadder::BuildParts() {
  const CHud& hud = HudObject();
  m_normal = q2DColourPixel(hud.norm);
  m_bright = q2DColourPixel(hud.bright);
  for (int i = 0; i < m_lineCount; ++i) {
    for (CQ2DLine* l : {&m_lines[i], &m_ticks[i]}) {
      l->m_clip = 1;
      l->m_clipRect = &m_clipRect;
      l->SetVisible(0);
      m_children.Add(l);
    }
    HudApplyFont(&m_labels[i], m_labelFont);
    m_labels[i].SetColors(hud.norm, hud.norm);
    m_labels[i].SetVisible(0);
    m_children.Add(&m_labels[i]);
  }
  for (int dark = 0; dark < 2; ++dark)
    for (int hit = 0; hit < 2; ++hit)
      m_aimImages[dark][hit] = m_aimNames[dark][hit][0] ? q2DLoadImage(m_aimNames[dark][hit], 0) : nullptr;
  m_aim.SetImageSurface(m_aimImages[m_dark][0] ? m_aimImages[m_dark][0] : m_aimImages[m_dark][1]);
  m_aim.SetVisible(0);
  m_children.Add(&m_aim);
  for (int i = 0; i < m_fixedCount; ++i) {
    m_fixedLines[i].m_clip = 1;
    m_fixedLines[i].m_clipRect = &m_clipRect;
    m_fixedLines[i].SetVisible(0);
    m_children.Add(&m_fixedLines[i]);
  }
  m_cursor[0] = m_cursor[1] = -1;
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

void CHudPitchLadder::TeardownParts() {
  // Detached before the release below, so that m_aim doesn't keep a released image. Nulling the
  // pointers afterwards lets a second teardown skip them.
  m_aim.SetImageSurface(nullptr);
  for (auto& scheme : m_aimImages)
    for (ImageRecord*& image : scheme) {
      if (image) qImgRelease(image);
      image = nullptr;
    }
  m_cursor[0] = m_cursor[1] = -1;
}

// Keeps copies for the next Tick. Without a matrix the call changes nothing; without an aim point
// the old one stays stored, but m_aimFed keeps its symbol and lines hidden.
void CHudPitchLadder::Feed(int hit, const qMtx3x4* matrix, const qVec3* aimPoint, const qVec3*) {
  if (!matrix) return;
  m_matrix = *matrix;
  m_fed = 1;
  m_hit = hit;
  m_aimFed = aimPoint != nullptr;
  if (aimPoint) m_aimPoint = *aimPoint;
}

namespace {

qVec3 Along(const qVec3& base, const qVec3& a, float ka, const qVec3& b, float kb, const qVec3& c, float kc) {
  return qVec3{base.x + a.x * ka + b.x * kb + c.x * kc, base.y + a.y * ka + b.y * kb + c.y * kc,
               base.z + a.z * ka + b.z * kb + c.z * kc};
}

// The aircraft's heading as a level unit vector; straight up or down, the
// heading its belly or back shows.
qVec3 LevelHeading(const qMtx3x4& m) {
  const qVec3 fwd{-m.r2.x, -m.r2.y, -m.r2.z};
  qVec3 h{fwd.x, 0.0f, fwd.z};
  // As the nose pitches up from level, the up axis tips backwards, so its negative still points
  // along the old heading; nose down, the up axis itself does. This keeps the heading from jumping
  // at the vertical.
  if (h.x * h.x + h.z * h.z < 1e-8f) h = fwd.y > 0.0f ? qVec3{-m.r1.x, 0.0f, -m.r1.z} : qVec3{m.r1.x, 0.0f, m.r1.z};
  const float len = std::sqrt(h.x * h.x + h.z * h.z);
  return len > 1e-6f ? qVec3{h.x / len, 0.0f, h.z / len} : qVec3{0.0f, 0.0f, -1.0f};
}

}  // namespace

bool CHudPitchLadder::Project(const qVec3& world, float* x, float* y) const {
  float right, up;
  if (!CamViewOffset(&world, &right, &up)) return false;
  // Screen y grows downwards, hence the subtraction of up.
  const CHud& hud = HudObject();
  *x = static_cast<float>(hud.viewCentre) + right;
  *y = hud.viewHeight * 0.5f - up;
  return true;
}

// The rungs are level lines 1000 units ahead of the eye, one every 5
// degrees of elevation along the aircraft's heading, seen through the
// camera as it was placed: what the pilot sees of them lies on the world's
// horizon whatever way the eye looks.
void CHudPitchLadder::Tick(float) {
  if (!m_fed) return;
  m_fed = 0;
  PlaceAimPoint();
  const qVec3 fwd{-m_matrix.r2.x, -m_matrix.r2.y, -m_matrix.r2.z};
  // Rounding can push fwd.y slightly past 1, where asin would return NaN, so it is clamped first.
  const float pitch = std::asin(fwd.y < -1.0f ? -1.0f : fwd.y > 1.0f ? 1.0f : fwd.y) / kDeg;
  const qVec3 heading = LevelHeading(m_matrix), side{-heading.z, 0.0f, heading.x};
  const qVec3 eye = g_cam.position;
  const int nearest5 = static_cast<int>(std::lround(pitch / 5.0f)) * 5;
  // Centres the rungs around the current pitch. At pitch 12 the nearest step is 10; with 8
  // half-lines top is 2 * 5 + 10 = 20, and the four rungs are 20, 15, 10 and 5.
  const int top = ((m_lineCount + 1) / 4) * 5 + nearest5;
  for (int k = 0; k < m_lineCount / 2; ++k) {
    const int q = top - 5 * k;
    const int n = LadderLabel(q);
    m_labelValues[k] = n;
    const bool tens = n % 10 == 0;
    // Rungs between the tens have their outer end pulled in to 0.8, which shortens dx and dy; the
    // 1.25 stretches the label's offset to make up for it.
    const float outer = tens ? 1.0f : 0.8f, scale = tens ? 1.0f : 1.25f;
    const float e = static_cast<float>(q) * kDeg;
    // The unit direction to the rung, with rise at right angles to it. Past 90 degrees the cosine
    // turns negative and the rung lies over the top, behind the aircraft.
    const qVec3 ahead{heading.x * std::cos(e), std::sin(e), heading.z * std::cos(e)};
    const qVec3 rise{-heading.x * std::sin(e), std::cos(e), -heading.z * std::sin(e)};
    const bool below = q < 0;
    for (int half = 0; half < 2; ++half) {
      const float s = half ? -1.0f : 1.0f;
      const int i = k * 2 + half;
      CQ2DLine& line = m_lines[i];
      CQ2DLine& tick = m_ticks[i];
      CQ2DText& label = m_labels[i];
      const qVec3 a = Along(eye, side, s * m_pitchLine[0], rise, s * m_pitchLine[1], ahead, 1000.0f);
      const qVec3 b = Along(eye, side, s * outer * m_pitchLine[2], rise, s * outer * m_pitchLine[3], ahead, 1000.0f);
      float x0, y0, x1, y1;
      if (!Project(a, &x0, &y0) || !Project(b, &x1, &y1)) {
        line.SetVisible(0);
        tick.SetVisible(0);
        label.SetVisible(0);
        continue;
      }
      int sx = static_cast<int>(x0), sy = static_cast<int>(y0), ex = static_cast<int>(x1), ey = static_cast<int>(y1);
      // The half-line's direction on the screen, which carries the roll into tick and label. It is
      // taken before the horizon is lengthened, so that doesn't enlarge them.
      const int dx = ex - sx, dy = ey - sy;
      if (n == 0) {
        ex += static_cast<int>(dx * m_horizonWidth);
        ey += static_cast<int>(dy * m_horizonWidth);
      }
      line.SetEndpoints(sx, sy, ex, ey);
      // The tick is the half-line turned by 90 degrees and scaled. The sign flips with the half so
      // both ticks point the same way, and again below the horizon. Wings level, a right half with
      // dx 80 and tick length 0.25 gets a tick 20 pixels up, or down if below.
      const float t = (half == 0 ? -m_tickLength : m_tickLength) * (below ? -1.0f : 1.0f);
      tick.SetEndpoints(ex, ey, ex - static_cast<int>(t * dy), ey + static_cast<int>(t * dx));
      const uint32_t colour = below && !m_dark ? m_bright : m_normal;
      line.m_colour = tick.m_colour = colour;
      line.m_dash = below ? 11 : 0;
      tick.m_dash = below ? 3 : 0;
      line.SetVisible(1);
      tick.SetVisible(1);
      label.Printf("%d", n);
      const int lx = ex + static_cast<int>(scale * dx * m_labelOffset);
      const int ly = ey + static_cast<int>(scale * dy * m_labelOffset) - label.GetLineHeight() / 2;
      label.SetPosition(lx, ly);
      // Labels are drawn whole: one whose place leaves the clip rectangle is hidden.
      label.SetVisible(lx > m_clipRect.left && lx < m_clipRect.right && ly > m_clipRect.top && ly < m_clipRect.bottom);
    }
  }
  PlaceFlightPathMarker(fwd);
}

// The aim point's symbol where the rounds go, published as the aim cursor,
// and the fixed lines drawn around it in the aircraft's frame.
void CHudPitchLadder::PlaceAimPoint() {
  int x = 0, y = 0;
  const bool shown = m_aimFed && CamProjectPoint(&m_aimPoint, &x, &y) != 0;
  // Set whenever the point projects, even outside the clip rectangle where the symbol itself is
  // hidden; -1 means no cursor.
  m_cursor[0] = shown ? x : -1;
  m_cursor[1] = shown ? y : -1;
  ImageRecord* image = m_aimImages[m_dark][m_hit ? 1 : 0];
  if (!image) image = m_aimImages[m_dark][m_hit ? 0 : 1];
  if (image != m_aim.GetImage()) m_aim.SetImageSurface(image);
  m_aim.SetPosition(x, y);
  m_aim.SetVisible(shown && image && x > m_clipRect.left && x < m_clipRect.right && y > m_clipRect.top &&
                   y < m_clipRect.bottom);
  const qVec3 right{m_matrix.r0.x, m_matrix.r0.y, m_matrix.r0.z}, up{m_matrix.r1.x, m_matrix.r1.y, m_matrix.r1.z};
  for (int i = 0; i < m_fixedCount; ++i) {
    CQ2DLine& line = m_fixedLines[i];
    const float* f = m_fixed[i];
    const qVec3 a = Along(m_aimPoint, right, f[0], up, f[1], right, 0.0f);
    const qVec3 b = Along(m_aimPoint, right, f[2], up, f[3], right, 0.0f);
    int ax = 0, ay = 0, bx = 0, by = 0;
    const bool drawn = shown && CamProjectPoint(&a, &ax, &ay) && CamProjectPoint(&b, &bx, &by);
    if (drawn) line.SetEndpoints(ax, ay, bx, by);
    // The lines brighten while the ray meets something the rounds would hit.
    line.m_colour = m_hit ? m_bright : m_normal;
    line.SetVisible(drawn);
  }
}

// The flight-path marker where the aircraft is heading: its velocity, or at
// rest its nose, carried 1000 times ahead of it.
void CHudPitchLadder::PlaceFlightPathMarker(const qVec3& fwd) {
  // The squared length is compared, so speeds up to a millionth count as rest, too small to give a
  // direction.
  const bool moving = qVecDot(m_velocity, m_velocity) > 1e-12f;
  const qVec3 v = moving ? m_velocity : fwd;
  const qVec3 point{m_matrix.t.x + 1000.0f * v.x, m_matrix.t.y + 1000.0f * v.y, m_matrix.t.z + 1000.0f * v.z};
  int x = 0, y = 0;
  const bool onScreen = CamProjectPoint(&point, &x, &y) != 0;
  const int r = m_circleRadius;
  m_circle.SetPosition(x, y);
  m_circle.m_colour = m_normal;
  m_circle.SetVisible(onScreen && x > m_clipRect.left && x < m_clipRect.right && y > m_clipRect.top &&
                      y < m_clipRect.bottom);
  // Stubs of 7 pixels to the left, right and top, starting at the circle's edge: radius 8 puts the
  // right one from 8 to 15.
  const int wings[3][4] = {{-r - 7, 0, -r, 0}, {r, 0, r + 7, 0}, {0, -r, 0, -r - 7}};
  for (int i = 0; i < 3; ++i) {
    m_circleLines[i].SetEndpoints(x + wings[i][0], y + wings[i][1], x + wings[i][2], y + wings[i][3]);
    m_circleLines[i].m_colour = m_normal;
    m_circleLines[i].SetVisible(onScreen);
  }
  // Holds the lowest point of the circle, not its centre.
  m_fpm[0] = onScreen ? x : -1;
  m_fpm[1] = onScreen ? y + r : -1;
}

// Returns 0 and leaves x and y untouched when there is no view, no built ladder or no aim point on
// show. Either pointer may be null.
int HudGetAimCursor(int* x, int* y) {
  const CHudView* v = HudObject().current;
  if (!v || !v->m_ladder.IsBuilt() || v->m_ladder.m_cursor[0] < 0) return 0;
  if (x) *x = v->m_ladder.m_cursor[0];
  if (y) *y = v->m_ladder.m_cursor[1];
  return 1;
}

// The text readouts: the alert line, the altitude with its radar mark and
// low-altitude warning, the fuel readout with its warnings, the current
// weapons and the timer.
#include <cmath>
#include <cstdio>

#include "hud.h"
#include "hud_calls.h"
#include "qClass.h"
#include "qSound.h"
#include "qUtil.h"
#include "vehicle.h"

// Sets up and feeds five text readouts. In each, ReadKeys takes positions, fonts and colours from
// a configuration list into members, and BuildParts then places the texts from those members and
// adds them to m_children, so the keys must be read first. The setters afterwards reprint or
// recolour what was built. The altitude readout also has a Tick, which measures the height over
// the surface below the viewed vehicle, prints it, runs the descent check and leaves the result
// for HudGetRadarAltitude.
static void PlayOnce(const char* name) {
  if (qSndEntry* e = qSndFind(name)) qSndPlay(e, 1.0f);
}

static void PlaceText(CQ2DText* t, const HudFont& f, uint32_t colorref, int x, int y, int align) {
  HudApplyFont(t, f);
  t->SetColors(colorref, colorref);
  t->SetAlignment(align);
  t->SetPosition(x, y);
  t->Invalidate();
}

// --- Alert ----------------------------------------------------------------

void CHudAlert::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgColour(list, "TEXT_COLOR", &m_colour);
  HudCfgFont(list, "TEXT_FONT", &m_font);
  // Lists count from 1, so this is the first value of the key. Anything but a string leaves
  // m_sound as it was, and a longer name is cut to fit.
  if (const qRdrNode* s = qRdrListAt(HudCfgList(list, "SOUND_NAME"), 1))
    if (s->type == QRDR_STRING) std::snprintf(m_sound, sizeof m_sound, "%s", s->value.s);
}

void CHudAlert::BuildParts() {
  PlaceText(&m_text, m_font, m_colour, m_pos[0], m_pos[1], Q2D_ALIGN_CENTRE);
  m_text.SetText("");
  m_text.StartBlink(0.7f);
  m_text.SetVisible(0);
  m_children.Add(&m_text);
  // The alert itself is shown while its text stays hidden; Print is what makes the text appear.
  Show();
}

// A null text prints as an empty one. Only a time of zero or more marks the text as timed and sets
// its lifetime; a negative one touches neither.
void CHudAlert::Print(const char* text, float seconds) {
  m_text.SetVisible(0);
  m_text.Printf("%s", text ? text : "");
  m_text.SetVisible(1);
  if (seconds >= 0.0f) {
    m_text.m_flags |= Q2D_TIMED;
    m_text.SetLifetime(seconds);
  }
}

// --- Altitude -------------------------------------------------------------

void CHudAltitude::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "ALT1", m_alt1, 2);
  HudCfgInts(list, "ALT2", m_alt2, 2);
  HudCfgInts(list, "RPOS", m_rpos, 2);
  // BORDER is two points ((l t) (r b)).
  if (const qRdrNode* b = HudCfgList(list, "BORDER")) {
    // m_box ends up as left, top, right, bottom: the second point's x has k = 1 and j = 0 and
    // lands in m_box[2]. A coordinate that is not an int is read as a float and truncated.
    for (int k = 0; k < 2; ++k) {
      const qRdrNode* p = qRdrListAt(b, k + 1);
      for (int j = 0; j < 2; ++j)
        if (const qRdrNode* n = qRdrListAt(p, j + 1))
          m_box[k * 2 + j] = n->type == QRDR_INT ? n->value.i : static_cast<int>(n->value.f);
    }
  }
  HudCfgFont(list, "ALT_FONT_L", &m_fontL);
  HudCfgFont(list, "ALT_FONT_S", &m_fontS);
}

void CHudAltitude::BuildParts() {
  const CHud& hud = HudObject();
  PlaceText(&m_large, m_fontL, hud.norm, m_alt1[0], m_alt1[1], Q2D_ALIGN_RIGHT);
  PlaceText(&m_small, m_fontS, hud.norm, m_alt2[0], m_alt2[1], Q2D_ALIGN_RIGHT);
  PlaceText(&m_radar, m_fontS, hud.norm, m_rpos[0], m_rpos[1], Q2D_ALIGN_LEFT);
  m_radar.SetText("R");
  // Four corners need five points, because the outline closes only when the first corner is
  // repeated at the end.
  const int pts[5][2] = {{m_box[0], m_box[1]}, {m_box[2], m_box[1]}, {m_box[2], m_box[3]}, {m_box[0], m_box[3]}, {m_box[0], m_box[1]}};
  for (int i = 0; i < 5; ++i) m_border.SetPoint(i, pts[i][0], pts[i][1]);
  // The border takes a device pixel while the texts take a colorref, which is why SetColour is
  // given both forms of the same colour.
  m_border.m_colour = q2DColourPixel(hud.norm);
  for (CQ2DElement* e : {static_cast<CQ2DElement*>(&m_large), static_cast<CQ2DElement*>(&m_small),
                         static_cast<CQ2DElement*>(&m_radar), static_cast<CQ2DElement*>(&m_border)})
    m_children.Add(e);
  HudSetAltitudeLight(0);
  m_warning = m_evaluated = 0;
  m_descentTimer = 0.0f;
  m_lastBaro = 10000.0f;
}

void CHudAltitude::SetColour(uint32_t pixel, uint32_t colorref) {
  for (CQ2DText* t : {&m_large, &m_small, &m_radar}) t->SetColors(colorref, colorref);
  m_border.m_colour = pixel;
}

// Radar height is used below 5000 feet or when the barometric height is negative. Eight feet come
// off and the rest is held to 0..50000. With 12350 barometric and 6000 radar, v is 12342, so the
// large text shows 12 and the small one 342.
void CHudAltitude::SetAltitudes(float baroFeet, float radarFeet) {
  const bool radar = radarFeet < 5000.0f || baroFeet < 0.0f;
  m_radar.SetVisible(radar);
  float v = (radar ? radarFeet : baroFeet) - 8.0f;
  v = v < 0.0f ? 0.0f : v > 50000.0f ? 50000.0f : v;
  const int thousands = static_cast<int>(v * 0.001f);
  const int units = static_cast<int>(v - thousands * 1000.0f);
  if (thousands > 0) {
    m_large.Printf("%2d", thousands);
    // The zeros matter behind a thousands figure: 12042 must read 12 and 042, not 12 and 42.
    m_small.Printf("%03d", units);
  } else {
    // Without this the last thousands figure would stay on screen after a descent through 1000
    // feet.
    m_large.Printf("%s", "");
    m_small.Printf("%3d", units);
  }
}

// Process-wide: what the objective markers read between frames and views.
static float s_radarAltitude = 10000.0f;

float HudGetRadarAltitude() { return s_radarAltitude; }

void CHudAltitude::Tick(float dt) {
  CVehicle* v = HudSim().viewed;
  // With no viewed vehicle or no world, the texts, the descent timer and the shared radar height
  // all keep their last values.
  if (!v || !HudSim().world) return;
  dClsDIResult r{};
  // The vehicle's own model is taken out as an altitude surface during the query, so that it
  // cannot count as the ground below itself. It must be switched back on straight after.
  if (v->modelNode) dwNodeSetAltitudeSurface(v->modelNode, 0);
  const int miss = dClsDIAltitude(HudSim().world, &r, &v->position);
  if (v->modelNode) dwNodeSetAltitudeSurface(v->modelNode, 1);
  // The highest hit counts as the ground, so the search starts far below any real height. The loop
  // stops at the array's size even if the count is larger.
  float top = -1e30f;
  for (int i = 0; i < r.count && i < DW_DI_MAX_HITS; ++i) top = std::fmax(top, r.hits[i].point.y);
  // One world unit is 32.8084 feet, so 50 units above the highest hit read as about 1640. Without
  // a hit the value is 6000, above the 5000 limit in SetAltitudes, so the barometric height is
  // shown instead.
  const float radar = miss || r.count <= 0 ? 6000.0f : (v->position.y - top) * 32.8084f;
  SetAltitudes(v->position.y * 32.8084f, radar);
  CheckDescent(radar, v->landed != 0, dt);
  s_radarAltitude = radar;
}

// Once a second: less than five seconds from the ground at the rate of
// descent sounds the warning (again at every check while it lasts).
void CHudAltitude::CheckDescent(float radarFeet, bool landed, float dt) {
  m_descentTimer += dt;
  if (m_descentTimer <= 1.0f) return;
  // The rate is in feet per second over the time really passed. From 1000 to 750 feet in 1.25
  // seconds it is -200, which leaves 3.75 seconds to the ground and sets off the warning.
  const float rate = (radarFeet - m_lastBaro) / m_descentTimer;
  if (rate < 0.0f && !landed) {
    m_warning = std::fabs(radarFeet / rate) < 5.0f;
    if (m_warning) PlayOnce("low_alt_sg");
    HudSetAltitudeLight(m_warning);
    // Marks that a descent has been checked, so that the first check after it ends puts the light
    // out once and later ones leave it alone.
    m_evaluated = 1;
  } else if (m_evaluated) {
    HudSetAltitudeLight(0);
    m_warning = m_evaluated = 0;
  }
  m_descentTimer = 0.0f;
  // Despite its name, m_lastBaro holds the radar height of the last check, since the rate is taken
  // from radar heights.
  m_lastBaro = radarFeet;
}

// --- Fuel -----------------------------------------------------------------

void CHudArmorFuel::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgInts(list, "FUEL_T_OFF", m_labelOff, 2);
  HudCfgInts(list, "FUEL_V_OFF", m_valueOff, 2);
  HudCfgFont(list, "TEXT_FONT", &m_font);
}

void CHudArmorFuel::BuildParts() {
  const uint32_t c = HudObject().norm;
  PlaceText(&m_value, m_font, c, m_pos[0] + m_valueOff[0], m_pos[1] + m_valueOff[1], Q2D_ALIGN_RIGHT);
  PlaceText(&m_label, m_font, c, m_pos[0] + m_labelOff[0], m_pos[1] + m_labelOff[1], Q2D_ALIGN_LEFT);
  m_label.SetText("FL");
  // The states start clear, so a warning still in force after a rebuild counts as new and sounds
  // again.
  m_low = m_bingo = 0;
  m_children.Add(&m_value);
  m_children.Add(&m_label);
}

void CHudArmorFuel::SetColour(uint32_t colorref) {
  m_value.SetColors(colorref, colorref);
  m_label.SetColors(colorref, colorref);
}

// The ratio is a fraction of one, rounded to the nearest percent: 0.456 prints 46.
void CHudArmorFuel::SetFuel(float ratio) { m_value.Printf("%d", static_cast<int>(ratio * 100.0f + 0.5f)); }

void CHudArmorFuel::SetWarnings(int low, int bingo) {
  // Both flags are brought to 0 or 1 first. Otherwise two different nonzero values would look like
  // a change and play the sound again.
  low = low != 0;
  bingo = bingo != 0;
  if (bingo != m_bingo) {
    if (bingo) PlayOnce("snd_bingofuel");
    m_bingo = bingo;
  }
  if (low != m_low) {
    if (low) PlayOnce("snd_lowfuel");
    m_low = low;
  }
  // Low fuel is steady; bingo alone flashes.
  HudSetFuelLight(m_low ? 2 : m_bingo ? 1 : 0);
}

// --- Current weapons ------------------------------------------------------

void CHudCurrentWeapons::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgInts(list, "COLUMNS", m_columns, 2);
  HudCfgInts(list, "GUN_Y", &m_gunY, 1);
  HudCfgInts(list, "MIS_Y", &m_misY, 1);
  HudCfgFont(list, "TEXT_FONT", &m_font);
}

void CHudCurrentWeapons::BuildParts() {
  const uint32_t c = HudObject().norm;
  for (int column = 0; column < 2; ++column) {
    // Names are right-aligned and counts left-aligned, so the two columns face each other whatever
    // their lengths.
    const int x = m_pos[0] + m_columns[column], align = column == 0 ? Q2D_ALIGN_RIGHT : Q2D_ALIGN_LEFT;
    PlaceText(&m_gun[column], m_font, c, x, m_pos[1] + m_gunY, align);
    PlaceText(&m_missile[column], m_font, c, x, m_pos[1] + m_misY, align);
    m_children.Add(&m_gun[column]);
    m_children.Add(&m_missile[column]);
  }
  Show();
}

// The first text is the name, the second the count. A negative count leaves the count blank, which
// the stores page uses when no missile is selected.
static void PrintWeapon(CQ2DText* texts, const char* name, int count) {
  texts[0].Printf("%s", name ? name : "");
  if (count >= 0) texts[1].Printf("%d", count);
  else texts[1].Printf("%s", "");
}

void CHudCurrentWeapons::SetGun(const char* name, int count) { PrintWeapon(m_gun, name, count); }
void CHudCurrentWeapons::SetMissile(const char* name, int count) { PrintWeapon(m_missile, name, count); }

void CHudCurrentWeapons::SetColour(uint32_t colorref) {
  for (CQ2DText* t : {&m_gun[0], &m_gun[1], &m_missile[0], &m_missile[1]}) t->SetColors(colorref, colorref);
}

// --- Timer ----------------------------------------------------------------

void CHudTimer::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgColour(list, "TEXT_COLOR", &m_colour);
  HudCfgFont(list, "TEXT_FONT", &m_font);
}

void CHudTimer::BuildParts() {
  PlaceText(&m_text, m_font, HudObject().lightNorm, m_pos[0], m_pos[1], Q2D_ALIGN_RIGHT);
  m_text.SetText(" ");
  // No remaining second is ever -1, so the first announcement cannot be taken for a repeat.
  m_lastMessageSecond = -1;
  m_children.Add(&m_text);
}

// The countdown announcements by remaining second.
static int CountdownText(int s) {
  if (s == 119) return 16392;
  if (s == 59) return 16393;
  // Ten gives 16394 and three gives 16401; the ids for two and one follow on from there.
  if (s >= 3 && s <= 10) return 16394 + (10 - s);
  if (s == 2) return 16402;
  if (s == 1) return 16403;
  return 0;
}

void CHudTimer::SetRemaining(float r) {
  if (r <= 0.0f) {
    m_text.Printf("%02d:%02d:%02d", 0, 0, 0);
    m_text.StartColourFlash(q2DRGB(255, 20, 20), 0.0f);
    return;
  }
  // Rounds to the nearest second, so 59.6 shows as 00:01:00. Below half a second s is 0, which has
  // no announcement.
  const int s = static_cast<int>(r + 0.5f);
  const int h = s / 3600, m = s / 60 % 60, sec = s % 60;
  m_text.Printf("%02d:%02d:%02d", h, m, sec);
  // From 2:00 up the text stays plain. The first second to get past this is 119, which is also the
  // first one CountdownText knows.
  if (h > 0 || m > 1) {
    m_text.StopFlash();
    return;
  }
  m_text.StartColourFlash(q2DRGB(255, 20, 20), 0.0f);
  const int id = CountdownText(s);
  // One announcement per second, however many frames it spans.
  if (id && s != m_lastMessageSecond)
    HudMessageColored(qUtlLocMessage(static_cast<unsigned>(id)), id <= 16393 ? 3.0f : 0.01f, HudObject().colourRed);
  m_lastMessageSecond = s;
}

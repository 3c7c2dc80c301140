// The radar: a heading-up plan of the vehicles around the aircraft within the
// chosen range, drawn into its own picture, with range rings, the selected
// weapon's lock-on circle and the interference of jammers.
#include <cmath>
#include <cstdio>

#include "hud.h"
#include "hud_calls.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "vehicle.h"
#include "weapon.h"
#include "wpn_decoys.h"

namespace {

// Plots vehicles and missiles around the owner aircraft into an off-screen surface, then shows it
// between the other radar elements. Each Update collects contacts, clears the surface, draws the
// symbols, distorts them if jammed, and only then draws the screen elements. Range, owner,
// contacts and jamming live in one shared state that the commands change. A range command must
// call ApplyRange after changing the index, since the rings and range text are not recomputed each
// frame.
enum {
  C_ALLIED_A, C_ENEMY_A, C_ALLIED_S, C_ENEMY_G, C_ENEMY_S, C_NEUTRAL_A, C_NEUTRAL_S, C_NEUTRAL_G,
  C_HS_MISSILE, C_R_MISSILE, C_MY_MISSILE, C_RING, C_COUNT
};
// Kept in the enum's order, because ReadKeys pairs keys and colours by index. The spellings are
// the exact keys looked up in the configuration.
const char* const kColourKeys[C_COUNT] = {"ALLIED_A_COLOR",  "EMEMY_A_COLOR_L",  "ALLIED_S_COLOR",   "ENEMY_G_COLOR",
                                          "ENEMY_S_COLOR",   "NEUTRAL_A_COLOR",  "NEUTRAL_S_COLOR",  "NEUTRAL_G_COLOR",
                                          "HS_MISSILE_COLOR", "R_MISSILE_COLOR", "MY_MISSILE_COLOR", "RING_COLOR"};
// The inverse of the 0.005399568 used for display: 10 nm is 1852 units.
constexpr float kNmToUnits = 185.2f;
// The first picture at a newly chosen range logs what it shows.
bool s_logContacts = false;

// Null when there is no current view or that view has no radar.
CHudRadar* CurrentRadar() {
  CHudView* v = HudObject().current;
  return v ? v->Radar() : nullptr;
}

// The symbol colour of a class and side: neutral, allied, enemy.
int ColourOf(int cls, int side) {
  // Rows are the surface class, columns neutral, allied and enemy. Allied vehicles of class 1
  // share the colour of allied class 0, and a class out of range uses the first row.
  static const int table[3][3] = {{C_NEUTRAL_A, C_ALLIED_A, C_ENEMY_A},
                                  {C_NEUTRAL_G, C_ALLIED_A, C_ENEMY_G},
                                  {C_NEUTRAL_S, C_ALLIED_S, C_ENEMY_S}};
  const int c = cls < 0 || cls > 2 ? 0 : cls;
  return table[c][side < 1 ? 0 : side == 1 ? 1 : 2];
}

// A range the pilot chose: the beep, and the range in the log.
void RangeChosen() {
  if (qSndEntry* e = qSndFind("snd_mfd_beep")) qSndPlay(e, 1.0f);
  char text[16];
  const HudRadarState& s = HudRadar();
  CHudRadar::RangeText(s.ranges[s.index], text);
  std::printf("HUD: radar range %s nm\n", text);
  std::fflush(stdout);
  // The next Collect prints the number of contacts once and clears this.
  s_logContacts = true;
}

}  // namespace

// One state for all views, so the chosen range carries over when the view changes.
HudRadarState& HudRadar() {
  static HudRadarState s;
  return s;
}

// From 3 nm up the figure is a rounded whole number, so 1852 units reads 10; shorter ranges get
// one decimal.
void CHudRadar::RangeText(float range, char out[16]) {
  const float n = range * 0.005399568f;
  if (n >= 3.0f) std::snprintf(out, 16, "%d", static_cast<int>(0.5f + n));
  else std::snprintf(out, 16, "%.1f", n + 0.05f);
}

// Turns a height difference into thousands of feet, at about 32.8 feet to the unit. A vehicle 100
// units higher is 3281 feet above and gives 3.
int CHudRadar::AltitudeFigure(float dy) {
  return static_cast<int>((500.0f + dy * 32.80839895013f) * 0.001f);
}

void CHudRadar::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgName(list, "BACKGROUND", m_backName, sizeof m_backName);
  HudCfgName(list, "HILITE", m_hiliteName, sizeof m_hiliteName);
  HudCfgInts(list, "PIXEL_RAD", &m_pixelRadius, 1);
  for (int i = 0; i < C_COUNT; ++i) {
    int rgb[3];
    // A colour needs all three components, otherwise the previous one stays.
    if (HudCfgInts(list, kColourKeys[i], rgb, 3) == 3)
      m_colours[i] = qVidPackRGB(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
  }
  HudCfgColour(list, "ALT_DIFF_COLOR", &m_altColour);
  HudCfgColour(list, "RANGE_TEXT_COLOR", &m_rangeColour);
  HudCfgColour(list, "JAMMING_TEXT_COLOR", &m_jamColour);
  HudCfgFont(list, "ALT_DIFF_FONT", &m_altFont);
  HudCfgFont(list, "RANGE_TEXT_FONT", &m_rangeFont);
  HudCfgFont(list, "JAMMING_TEXT_FONT", &m_jamFont);
  HudCfgInts(list, "RANGE_TEXT_OFFSET", m_rangeOffset, 2);
  HudCfgInts(list, "JAMMING_TEXT", &m_jamTextId, 1);
  HudCfgFloats(list, "JAMMING_TEXT_FLASHRATE", &m_jamFlash, 1);
  float nm[3];
  // The ranges are replaced only as a full set of three. They go into the shared state, not into
  // this radar.
  if (HudCfgFloats(list, "RANGES", nm, 3) == 3)
    for (int i = 0; i < 3; ++i) HudRadar().ranges[i] = nm[i] * kNmToUnits;
}

void CHudRadar::BuildParts() {
  if (!m_read) return;
  ImageRecord* back = HudShowPicture(&m_back, m_backName, "RADAR", m_pos[0], m_pos[1]);
  // The background picture gives the surface, the rings and the texts their size and place, so
  // without it the radar stays invalid and Update does nothing.
  m_valid = back != nullptr;
  if (!m_valid) {
    HudReportBadPiece("RADAR", "its BACKGROUND picture is missing");
    return;
  }
  HudShowPicture(&m_hilite, m_hiliteName, "RADAR", m_pos[0], m_pos[1]);
  m_surface.Create(back->width, back->height);
  // Lets the background show through wherever no symbol is drawn.
  m_surface.image.flags |= Q_IMG_TRANSPARENT;
  m_surfaceRect = RenderRect{0, 0, back->width - 1, back->height - 1};
  m_surfaceBitmap.SetImageSurface(&m_surface.image);
  m_surfaceBitmap.SetPosition(m_pos[0], m_pos[1]);
  // Sends the symbols into the surface instead of the screen, which is what allows Jam to distort
  // them.
  m_symbols.m_softwareImage = &m_surface.image;
  // Empties the group first, so that a rebuild does not add the same markers twice.
  m_symbols.RemoveAll();
  for (int i = 0; i < HUD_RADAR_CONTACTS; ++i) {
    CHudMarker& m = m_contacts[i];
    m.SetSize(2);
    // Points at a member of this radar, so the rectangle must stay in place as long as the markers
    // use it.
    m.m_clip = &m_surfaceRect;
    m.SetVisible(0);
    m_symbols.Add(&m);
    HudApplyFont(&m_alt[i], m_altFont);
    m_alt[i].SetColors(m_altColour, m_altColour);
    m_alt[i].SetVisible(0);
    m_symbols.Add(&m_alt[i]);
  }
  for (CHudMarker& m : m_missiles) {
    m.SetShape(10);
    m.SetSize(2);
    m.m_clip = &m_surfaceRect;
    m.SetVisible(0);
    m_symbols.Add(&m);
  }
  m_symbols.SetActive(1);
  // Screen coordinates, for the rings and texts. Symbols use surface coordinates, which Place
  // works out from the surface's own centre.
  const int cx = m_pos[0] + back->width / 2, cy = m_pos[1] + back->height / 2;
  // These radii are provisional; ApplyRange at the end sets the real ones.
  for (int i = 0; i < 3; ++i) m_rings[i] = CQ2DCircle(cx, cy, i * 5, m_colours[C_RING]);
  m_weaponCircle = CQ2DCircle(cx, cy, 0, qVidPackRGB(255, 0, 0));
  m_weaponCircle.SetVisible(0);
  HudApplyFont(&m_rangeText, m_rangeFont);
  m_rangeText.SetColors(m_rangeColour, m_rangeColour);
  m_rangeText.SetPosition(m_pos[0] + back->width + m_rangeOffset[0], m_pos[1] + back->height + m_rangeOffset[1]);
  HudApplyFont(&m_jamText, m_jamFont);
  m_jamText.SetColors(m_jamColour, m_jamColour);
  m_jamText.SetAlignment(Q2D_ALIGN_CENTRE);
  m_jamText.Printf("%s", m_jamTextId > 0 ? qUtlLocMessage(static_cast<unsigned>(m_jamTextId)) : "");
  m_jamText.SetPosition(cx, cy - m_jamText.GetLineHeight());
  m_jamText.StartBlink(m_jamFlash);
  m_jamText.SetVisible(0);
  for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&m_back, &m_surfaceBitmap, &m_rings[0], &m_rings[1], &m_rings[2],
                                                            &m_rangeText, &m_weaponCircle, &m_jamText, &m_hilite})
    m_children.Add(e);
  ApplyRange();
}

void CHudRadar::TeardownParts() {
  m_symbols.RemoveAll();
  m_symbols.m_softwareImage = nullptr;
  // The bitmap points into m_surface, so it is detached before the surface is freed.
  m_surfaceBitmap.SetImageSurface(nullptr);
  m_back.ReleaseImage();
  m_hilite.ReleaseImage();
  m_surface.Free();
  m_valid = 0;
}

// The chosen range always spans the full pixel radius, and the next longer one is drawn outside
// it. With ranges of 10 and 20 nm and a radius of 50 pixels, the rings are 50 and 100. At the
// longest range only one ring is left.
void CHudRadar::ApplyRange() {
  const HudRadarState& s = HudRadar();
  const float r = s.ranges[s.index], p = static_cast<float>(m_pixelRadius);
  const auto radius = [&](int i) { return static_cast<int>(s.ranges[i] / r * p); };
  for (CQ2DCircle& c : m_rings) c.SetVisible(0);
  for (int ring = 0; ring + s.index < 3 && ring < 2; ++ring) {
    m_rings[ring].m_radius = radius(s.index + ring);
    m_rings[ring].SetVisible(1);
  }
  char text[16];
  RangeText(r, text);
  m_rangeText.Printf("%s", text);
}

// Scales the offset from the owner to pixels and turns it so that the nose points up. At heading 0
// a vehicle at full range along x lands one pixel radius above the centre, and one along z to the
// right. The owner must not be null.
void CHudRadar::Place(float x, float z, int* sx, int* sy) const {
  const HudRadarState& s = HudRadar();
  const CVehicle* o = s.owner;
  const float r = s.ranges[s.index], p = static_cast<float>(m_pixelRadius);
  const float theta = HudHeadingOfMatrix(&o->matrix) + 1.5707963f;
  const float gx = (x - o->position.x) / r * p, gz = (z - o->position.z) / r * p;
  const float cx = m_surface.image.width / 2, cy = m_surface.image.height / 2;
  *sx = static_cast<int>(cx + gz * std::sin(theta) + gx * std::cos(theta));
  *sy = static_cast<int>(cy + gz * std::cos(theta) - gx * std::sin(theta));
}

void CHudRadar::Collect() {
  HudRadarState& s = HudRadar();
  const CVehicle* o = s.owner;
  if (!o) return;
  // Hides last frame's symbols before the count is reset, or those of contacts that have gone
  // would remain.
  for (int i = 0; i < s.count; ++i) {
    m_contacts[i].SetVisible(0);
    m_alt[i].SetVisible(0);
  }
  s.count = 0;
  const float r = s.ranges[s.index];
  const float ownerHeading = HudHeadingOfMatrix(&o->matrix);
  // When the table is full the rest are dropped in list order, not by distance.
  for (CVehicle* v = HudVehicles().first(); v && s.count < HUD_RADAR_CONTACTS; v = v->next) {
    // The owner need not be the player's vehicle, so both are left out.
    if (v == HudSim().player || v == o || v->state == VEH_STATE_DEAD || v->untargetable) continue;
    const float dx = v->aimPoint.x - o->position.x, dz = v->aimPoint.z - o->position.z;
    // A vehicle exactly at the range is left out; the negated form also rejects a distance that is
    // not a number.
    if (!(r * r > dx * dx + dz * dz)) continue;
    HudRadarContact& c = s.contacts[s.count];
    c = HudRadarContact{v->aimPoint.x, v->aimPoint.y, v->aimPoint.z, HudHeadingOfMatrix(&v->matrix), v->surfaceClass,
                        HudVehicles().targetSide(CTargetRef::Vehicle(v)), static_cast<uint8_t>(v == HudLock().vehicle)};
    CHudMarker& m = m_contacts[s.count];
    CQ2DText& alt = m_alt[s.count];
    ++s.count;
    static const int kShapes[3] = {9, 5, 7};
    m.SetShape(kShapes[c.cls < 0 || c.cls > 2 ? 0 : c.cls]);
    m.SetSize(2);
    int sx, sy;
    Place(c.x, c.z, &sx, &sy);
    m.SetPosition(sx, sy);
    // Shapes above 5 are turned to the vehicle's heading relative to the owner's, as the plot
    // itself is heading up. Shape 5, used for class 1, is not turned.
    if (m.m_shape > 5) m.SetAngle(ownerHeading - c.heading);
    m.m_colour = m_colours[ColourOf(c.cls, c.side)];
    // Takes timer and phase from the lock, so the symbol follows the lock's own blink.
    if (c.locked) m.StartBlink(HudLock().timer, HudLock().phase);
    else m.StopBlink();
    m.SetVisible(1);
    // Only class 0 gets a height figure, signed and relative to the owner.
    if (c.cls == 0) {
      alt.Printf("%+d", AltitudeFigure(c.y - o->position.y));
      alt.SetPosition(sx + 3, sy);
      alt.SetVisible(1);
    }
  }
  // Both calls use the owner without checking it; the test at the top of this method covers them.
  CollectMissiles();
  DrawWeaponCircle();
  if (s_logContacts) {
    std::printf("HUD: radar shows %d contact(s)\n", s.count);
    std::fflush(stdout);
    s_logContacts = false;
  }
}

// The missiles the seekers follow this frame, within the range (its edge
// included); the player's own in a colour of their own.
void CHudRadar::CollectMissiles() {
  const HudRadarState& s = HudRadar();
  const CVehicle* o = s.owner;
  const float r = s.ranges[s.index], ownerHeading = HudHeadingOfMatrix(&o->matrix);
  int shown = 0;
  for (int i = 0; i < HudWeapons().trackedMissileCount() && shown < HUD_RADAR_CONTACTS; ++i) {
    const CTrackedMissile* t = HudWeapons().trackedMissile(i);
    // Missiles with seeker type 1 are not plotted.
    if (!t || t->seekerType == 1) continue;
    const float dx = t->position.x - o->position.x, dz = t->position.z - o->position.z;
    if (r * r < dx * dx + dz * dz) continue;
    CHudMarker& m = m_missiles[shown++];
    int sx, sy;
    Place(t->position.x, t->position.z, &sx, &sy);
    m.SetPosition(sx, sy);
    // The direction's angle is taken from the x axis towards z, then made relative to the owner's
    // heading.
    m.SetAngle(ownerHeading - std::atan2(t->direction.z, t->direction.x));
    // Seeker type 2 is tested first, so such a missile keeps its own colour whatever its kind.
    m.m_colour = m_colours[t->seekerType == 2 ? C_MY_MISSILE : t->kind == DECOY_FLARE ? C_HS_MISSILE : C_R_MISSILE];
    m.SetVisible(1);
  }
  // Hides the markers this frame did not use.
  for (int i = shown; i < HUD_RADAR_CONTACTS; ++i) m_missiles[i].SetVisible(0);
}

// Shown only when the current slot is in range, holds a weapon with ammunition left, and that
// weapon's data is found.
void CHudRadar::DrawWeaponCircle() {
  const CVehicle* o = HudRadar().owner;
  const int slot = o->currentSlot;
  const CWeaponSlot* ws = slot >= 0 && slot < VEH_MAX_SLOTS ? &o->slots[slot] : nullptr;
  const CWeaponInfo* info = ws && ws->definition && ws->ammunition > 0.0f ? HudWeapons().info(ws->definition) : nullptr;
  if (!info) {
    m_weaponCircle.SetVisible(0);
    return;
  }
  const HudRadarState& s = HudRadar();
  // Uses the same scale as the contacts: a lock-on range of half the radar range gives half the
  // pixel radius. The limit below keeps the circle 7 pixels inside the surface's half width.
  int radius = static_cast<int>(static_cast<int>(info->lockOnRange) / s.ranges[s.index] * m_pixelRadius);
  const int limit = m_surface.image.width / 2 - 7;
  m_weaponCircle.m_radius = radius < limit ? radius : limit;
  m_weaponCircle.SetVisible(1);
}

// Jammers shake the picture and sprinkle it with noise; a strength below 0
// adds no noise.
void CHudRadar::Jam(float level) {
  // The effect target is global, so it is saved and put back; otherwise later effects would be
  // drawn into the radar's surface.
  const RenderEffectTarget saved = g_qRndrEffect;
  qRndrSetEffectTarget(m_surface.pixels.data(), m_surface.image.width, m_surface.image.height, m_surface.image.width * 2);
  const RenderRect whole{0, 0, m_surface.image.width - 1, m_surface.image.height - 1};
  // Cut to a whole number: a level of 0.5 gives an amplitude of 15.
  const float amplitude = static_cast<float>(static_cast<int>(level * 30.0f));
  // A random phase on each call makes the distortion jump from frame to frame.
  qRndrWaveV(amplitude, 8, static_cast<float>(qUtlRand() % 8), &whole);
  qRndrWaveH(amplitude, 8, static_cast<float>(qUtlRand() % 8), &whole);
  const float strength = level - 0.4f;
  if (strength > 0.0f)
    qRndrNoise(&whole, qVidPackRGB(200, 10, 10), strength, qVidPackRGB(10, 180, 6), qVidPackRGB(0, 100, 200));
  g_qRndrEffect = saved;
}

// Jam has to come after the symbols are drawn and before the children show the surface, so the
// distortion hits the symbols but not the rings or texts.
int CHudRadar::Update(float dt) {
  if (!m_built || !m_valid || IsHidden()) return 0;
  Collect();
  m_surface.Clear();
  m_symbols.Update(dt);
  const float level = HudRadar().jamming;
  if (level > 0.0f) Jam(level);
  // The warning appears above 0.3, before the noise, which needs more than 0.4; the waves start at
  // any level above 0.
  m_jamText.SetVisible(level > 0.3f);
  m_children.Update(dt);
  return 0;
}

// --- Free functions and commands ------------------------------------------

void HudRadarRangeUp() {
  CHudRadar* r = CurrentRadar();
  if (!r) return;
  HudRadarState& s = HudRadar();
  // Past the longest range it wraps to the minimum, not to 0: with a minimum of 1 the steps go 1,
  // 2, 1.
  s.index = s.index + 1 > 2 ? s.minimum : s.index + 1;
  r->ApplyRange();
  RangeChosen();
}

void HudRadarRangeDown() {
  CHudRadar* r = CurrentRadar();
  if (!r) return;
  HudRadarState& s = HudRadar();
  // Below the minimum it wraps to the longest range.
  s.index = s.index - 1 < s.minimum ? 2 : s.index - 1;
  r->ApplyRange();
  RangeChosen();
}

// Sets the shortest range the commands may reach, held to 0 to 2, and raises the current index if
// it lies below.
void HudRadarSetRange(int minimum) {
  HudRadarState& s = HudRadar();
  s.minimum = minimum < 0 ? 0 : minimum > 2 ? 2 : minimum;
  if (s.index < s.minimum) s.index = s.minimum;
}

// The vehicle is only borrowed, and null makes Collect return at once.
void HudRadarSetOwner(CVehicle* v) { HudRadar().owner = v; }

void HudRadarSetJamming(float factor) { HudRadar().jamming = factor; }

// The range key steps the range down only: the step up it was first bound to gave way.
void CmdRadarRange(int) { HudRadarRangeDown(); }

// The damage page: the aircraft drawn in ten zones that show their damage as
// health falls, eight system labels coloured by the damage, and the overall
// figure; heavy damage brings the page up on the MFD for four seconds.
#include <cstdio>
#include <cstdlib>

#include "hud.h"
#include "qImage.h"
#include "qUtil.h"

namespace {

// Turns the aircraft's health into a picture of its damage. Health enters through HudSetHealth,
// which converts it to damage points, adds up the changes and may switch the MFD to page 1, then
// hands the value to the current view's page. SetHealth repaints that page by walking a shuffled
// zone order kept in s_damage, a single copy shared by the pages and renewed by BuildParts. Update
// runs the timer that gives the MFD its former page back. ReadKeys must come before BuildParts,
// which loads the pictures it named.
const char* const kZoneKeys[CHudDamagePage::ZONES] = {"NOSE",      "BODY",       "LEFT_WING",   "RIGHT_WING",
                                                      "LEFT_TAIL", "RIGHT_TAIL", "LEFT_ENGINE", "RIGHT_ENGINE",
                                                      "LEFT_ELEVATOR", "RIGHT_ELEVATOR"};
// Index into kLabelKeys for each zone, in the order of kZoneKeys: NOSE gives 2, T_AVIONICS. The
// two engines share label 3 and the two elevators label 7, so ten zones need only eight labels.
const int kZoneLabel[CHudDamagePage::ZONES] = {2, 0, 1, 5, 4, 6, 3, 3, 7, 7};
const char* const kLabelKeys[CHudDamagePage::LABELS] = {"T_STRUCTURE", "T_COMPRESSOR", "T_AVIONICS", "T_ENGINE",
                                                        "T_SURFACES",  "T_WEAPONS",    "T_HYDRAULICS", "T_OIL"};

// Each zone stands in order twice because it has two stages: its first entry shows the intact
// picture, its second the damaged one. Twenty entries at five damage points apiece cover the full
// 100.
struct DamageState {
  int order[20] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
  int seen[11] = {};
  int previous = 0, lastChange = 0, accumulated = 0;
} s_damage;

// Damage points of a health fraction, truncated toward zero.
int DamagePoints(double health) { return static_cast<int>(100.0 - 100.0 * health); }

void SetLabelColour(CQ2DText& t, uint32_t colour) {
  if (t.m_topColour != colour || t.m_bottomColour != colour) t.SetColors(colour, colour);
}

}  // namespace

const int* HudDamageZoneOrder() { return s_damage.order; }

// Refills the list with the pairs 0, 0, 1, 1 and so on, then shuffles it in place by swapping each
// entry with one at or before it. Swaps only move entries, so each zone still occurs exactly
// twice.
void HudShuffleDamageZones() {
  for (int z = 0; z < 20; ++z) s_damage.order[z] = z / 2;
  for (int k = 1; k < 20; ++k) {
    const int j = (std::rand() & 0x7FFF) % (k + 1);
    const int t = s_damage.order[k];
    s_damage.order[k] = s_damage.order[j];
    s_damage.order[j] = t;
  }
  for (int& s : s_damage.seen) s = 0;
}

void CHudDamagePage::ReadKeys(const qRdrNode* list) {
  qImgAddTexturePath("../data/common/images/hud/damage");
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgName(list, "BACKGROUND", m_backName, sizeof m_backName);
  HudCfgInts(list, "IDIOT_LEVEL", &m_idiotLevel, 1);
  for (int z = 0; z < ZONES; ++z) {
    const qRdrNode* v = HudCfgList(list, kZoneKeys[z]);
    const qRdrNode* intact = qRdrListAt(v, 1);
    const qRdrNode* damaged = qRdrListAt(v, 2);
    // A zone without both picture names is skipped whole, its position included, and keeps what it
    // had.
    if (!intact || !damaged || intact->type != QRDR_STRING || damaged->type != QRDR_STRING) continue;
    std::snprintf(m_zoneNames[z][0], sizeof m_zoneNames[z][0], "%s", intact->value.s);
    std::snprintf(m_zoneNames[z][1], sizeof m_zoneNames[z][1], "%s", damaged->value.s);
    for (int k = 0; k < 2; ++k) {
      const qRdrNode* n = qRdrListAt(v, 3 + k);
      if (n && n->type == QRDR_INT) m_zonePos[z][k] = n->value.i;
    }
  }
  HudCfgFont(list, "TEXT_FONT", &m_font);
  int rgb[9];
  // The colours are replaced only when all nine numbers were read; with fewer, part of rgb would
  // be uninitialised.
  if (HudCfgInts(list, "FONT_COLORS", rgb, 9) == 9)
    for (int c = 0; c < 3; ++c) m_colours[c] = q2DColourRef(rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]);
  for (int l = 0; l < LABELS; ++l) {
    HudCfgInts(list, kLabelKeys[l], m_labelPos[l], 2);
    m_labels[l].SetAlignment(l >= 4 ? Q2D_ALIGN_RIGHT : Q2D_ALIGN_LEFT);
  }
  if (HudCfgInts(list, "T_OVERALL", m_overallPos, 2) == 2) m_overall.SetAlignment(Q2D_ALIGN_LEFT);
}

void CHudDamagePage::BuildParts() {
  HudShowPicture(&m_back, m_backName, "DAMAGE_DISPLAY", m_pos[0], m_pos[1]);
  m_children.Add(&m_back);
  for (int z = 0; z < ZONES; ++z) {
    for (int k = 0; k < 2; ++k) m_zoneImages[z][k] = HudLoadPicture(m_zoneNames[z][k], "DAMAGE_DISPLAY");
    m_zones[z].SetImageSurface(m_zoneImages[z][0]);
    m_zones[z].SetPosition(m_pos[0] + m_zonePos[z][0], m_pos[1] + m_zonePos[z][1]);
    m_zones[z].SetVisible(0);
    m_children.Add(&m_zones[z]);
  }
  for (int l = 0; l < LABELS; ++l) {
    HudApplyFont(&m_labels[l], m_font);
    m_labels[l].SetColors(m_colours[0], m_colours[0]);
    m_labels[l].Printf("%s", qUtlLocMessage(4100 + l));
    m_labels[l].SetPosition(m_pos[0] + m_labelPos[l][0], m_pos[1] + m_labelPos[l][1]);
    m_labels[l].SetVisible(1);
    m_children.Add(&m_labels[l]);
  }
  HudApplyFont(&m_overall, m_font);
  m_overall.SetPosition(m_pos[0] + m_overallPos[0], m_pos[1] + m_overallPos[1]);
  m_overall.SetVisible(1);
  m_children.Add(&m_overall);
  // Starting from zero damage makes HudInit's later HudSetHealth(1.0f) count as no change, so a
  // new HUD does not open this page.
  s_damage.previous = s_damage.lastChange = s_damage.accumulated = 0;
  HudShuffleDamageZones();
  m_drawn = 1;
}

void CHudDamagePage::TeardownParts() {
  m_back.ReleaseImage();
  for (int z = 0; z < ZONES; ++z) {
    // The zone lets go of its picture before the release below, so it is not left pointing at a
    // released image.
    m_zones[z].SetImageSurface(nullptr);
    for (ImageRecord*& im : m_zoneImages[z]) {
      if (im) qImgRelease(im);
      im = nullptr;
    }
  }
  m_timerOn = 0;
}

// Rebuilds the page from the health alone, so repeated calls do not add up. For h = 0.75, d is 25
// and p is 75: the figure takes colour 0, n is 5 and the first six entries of the order are
// applied.
void CHudDamagePage::SetHealth(float h) {
  m_drawn = 1;
  m_health = h;
  const int d = DamagePoints(h), p = 100 - d;
  // The light is set on a change only: setting it again would restart its flashing.
  const int light = p < m_idiotLevel ? 1 : 0;
  if (HudObject().lights[HUD_LIGHT_SYSDMG] != light) HudSetSysDmgLight(light);
  for (int& s : s_damage.seen) s = 0;
  m_overall.Printf("%d %%", p);
  m_overall.SetVisible(1);
  SetLabelColour(m_overall, m_colours[p > 60 ? 0 : p > 30 ? 1 : 2]);
  for (int z = 0; z < ZONES; ++z) {
    m_zones[z].SetImageSurface(m_zoneImages[z][0]);
    m_zones[z].SetVisible(0);
  }
  for (CQ2DText& l : m_labels) {
    SetLabelColour(l, m_colours[0]);
    l.SetVisible(1);
  }
  HudVcMarkRightDisplayChanged();
  const int n = d / 5;
  // Below five points of damage the page stays in the undamaged state set above.
  if (n < 1) return;
  // One entry more than the full steps is taken, so 5 points already use two entries; the cap
  // keeps the index inside the 20.
  const int taken = n + 1 < 20 ? n + 1 : 20;
  for (int i = 0; i < taken; ++i) {
    const int z = s_damage.order[i];
    CQ2DText& label = m_labels[kZoneLabel[z]];
    if (!s_damage.seen[z]) {
      s_damage.seen[z] = 1;
      m_zones[z].SetImageSurface(m_zoneImages[z][0]);
      SetLabelColour(label, m_colours[1]);
    } else {
      m_zones[z].SetImageSurface(m_zoneImages[z][1]);
      SetLabelColour(label, m_colours[2]);
    }
    // A zone whose picture did not load stays hidden.
    m_zones[z].SetVisible(m_zones[z].GetImage() != nullptr);
  }
}

int CHudDamagePage::Update(float dt) {
  if (!m_built) return 0;
  if (m_timerOn) {
    m_timer -= dt;
    if (m_timer <= 0.0f) {
      m_timerOn = 0;
      HudMfdSetPage(m_returnPage);
    }
  }
  if (m_drawn) m_children.Update(dt);
  HudVcMarkRightDisplayChanged();
  return 0;
}

// Keeps the running damage total even when no view has an MFD; the total is then tested on the
// first call that finds one. A fall from 1.0 to 0.75 adds 25, passes the threshold of 10 and shows
// the page. A rise in health lowers the total.
void HudSetHealth(float h) {
  const int d = DamagePoints(static_cast<double>(h));
  s_damage.lastChange = d - s_damage.previous;
  s_damage.accumulated += s_damage.lastChange;
  CHudView* v = HudObject().current;
  if (CHudMfd* mfd = v ? v->Mfd() : nullptr) {
    if (s_damage.accumulated >= 10) {
      // Read before HudMfdSetPage(1), after which it would give page 1 instead of the page to
      // return to.
      mfd->m_damage.m_returnPage = HudMfdGetPage();
      mfd->m_damage.m_timer = 4.0f;
      mfd->m_damage.m_timerOn = 1;
      HudMfdSetPage(1);
      s_damage.accumulated = 0;
    }
    mfd->m_damage.SetHealth(h);
  }
  s_damage.previous = d;
}

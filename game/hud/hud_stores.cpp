// The stores page: the aircraft's nine stations on a planform drawing with
// their names and round counts, the selected gun and missile station, and
// the tables of names and counts that outlive the views.
#include <cstdio>
#include <tuple>
#include <utility>

#include "hud.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Keeps the stores in one table and mirrors it on the current view's stores page and weapon
// readout. HudStoresSetStation and HudStoresSetCount write the table first and then update the
// page if there is one; a page built later catches up through Refresh. Stations 0 and 1 are guns,
// 2 to 6 carry missiles, 7 is chaff and 8 flares, and the page's arrays are indexed on that basis.
// ShowCount and Select call each other, because a new count can change or end the missile
// selection.
CHudStoresPage* CurrentPage() {
  CHudView* v = HudObject().current;
  return v ? v->StoresPage() : nullptr;
}

CHudCurrentWeapons* Readout() {
  CHudView* v = HudObject().current;
  return v ? v->CurrentWeapons() : nullptr;
}

// The head-up readout names the selected gun or missile station by its type
// and counts its rounds.
void ShowCurrent(int station) {
  CHudCurrentWeapons* w = Readout();
  if (!w) return;
  // The station is used as an index unchecked; the callers have already tested its range.
  const HudStation& s = HudStoreTable().stations[station];
  if (station <= 1) w->SetGun(s.typeName, s.count);
  else w->SetMissile(s.typeName, s.count);
}

uint32_t PixelOf(uint32_t colorref) { return q2DColourPixel(colorref); }

void SetTextColour(CQ2DText& t, uint32_t colour) {
  if (t.m_topColour != colour) t.SetColors(colour, colour);
}

// Points of a key whose value is a list of (x y) pairs; the count read.
int ReadPoints(const qRdrNode* list, int (*out)[2], int most) {
  int n = 0;
  for (int i = 1; i <= qRdrListLen(list) && n < most; ++i) {
    const qRdrNode* p = qRdrListAt(list, i);
    const qRdrNode* x = qRdrListAt(p, 1);
    const qRdrNode* y = qRdrListAt(p, 2);
    // Stops at the first malformed pair, so the points before it are stored without gaps and n
    // counts exactly those.
    if (!x || !y || x->type != QRDR_INT || y->type != QRDR_INT) break;
    out[n][0] = x->value.i;
    out[n][1] = y->value.i;
    ++n;
  }
  return n;
}

}  // namespace

HudStores& HudStoreTable() {
  // Made on the first call and kept until the program ends, which is how names, counts and
  // selections survive a change of view.
  static HudStores s;
  return s;
}

void CHudStoresPage::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgName(list, "BACKGROUND", m_backName, sizeof m_backName);
  if (const qRdrNode* lines = HudCfgList(list, "LINES")) {
    m_lineCount = 0;
    for (int i = 1; i <= qRdrListLen(lines) && m_lineCount < LINES; ++i) {
      const int n = ReadPoints(qRdrListAt(lines, i), m_lines[m_lineCount], LINE_POINTS);
      // A line needs two points. A shorter one does not advance m_lineCount, so the next line read
      // takes over its slot.
      if (n >= 2) m_linePoints[m_lineCount++] = n;
    }
  }
  // The five positions belong to stations 2 to 6; index p here goes with station p + 2 throughout
  // the page.
  ReadPoints(HudCfgList(list, "MISSILE_POS"), m_missilePos, 5);
  ReadPoints(HudCfgList(list, "STATION_TEXT_POS"), m_stationPos, STATIONS);
  HudCfgInts(list, "GUN_AMMO_POS", m_gunPos, 2);
  HudCfgInts(list, "CHAFF_POS", m_chaffPos, 2);
  HudCfgInts(list, "FLARE_POS", m_flarePos, 2);
  HudCfgColour(list, "LINES_COLOR", &m_lineColour);
  HudCfgColour(list, "SEL_COLOR", &m_selColour);
  HudCfgFont(list, "ARM_FONT", &m_armFont);
  HudCfgColour(list, "ARM_COLOR", &m_armColour);
  HudCfgInts(list, "ARM_POS", m_armPos, 2);
  HudCfgInts(list, "CUR_GUN_POS", m_curGunPos, 2);
  HudCfgInts(list, "CUR_MIS_POS", m_curMisPos, 2);
}

void CHudStoresPage::BuildParts() {
  const int x0 = m_pos[0], y0 = m_pos[1];
  HudShowPicture(&m_back, m_backName, "WEAPON2", x0, y0);
  m_children.Add(&m_back);
  for (int l = 0; l < m_lineCount; ++l) {
    for (int p = 0; p < m_linePoints[l]; ++p) m_planform[l].SetPoint(p, x0 + m_lines[l][p][0], y0 + m_lines[l][p][1]);
    m_planform[l].m_colour = PixelOf(m_lineColour);
    m_children.Add(&m_planform[l]);
  }
  HudFont small = m_armFont;
  small.height -= 2;
  for (int s = 0; s < STATIONS; ++s) {
    HudApplyFont(&m_names[s], small);
    m_names[s].SetAlignment(Q2D_ALIGN_CENTRE);
    m_names[s].SetColors(m_lineColour, m_lineColour);
    // Only a first text; the Refresh at the end of the build replaces it with the station's short
    // name.
    m_names[s].Printf("%s", "9M");
    m_names[s].SetPosition(x0 + m_stationPos[s][0], y0 + m_stationPos[s][1]);
    m_children.Add(&m_names[s]);
  }
  for (int p = 0; p < 5; ++p) {
    const int mx = x0 + m_missilePos[p][0], my = y0 + m_missilePos[p][1];
    // A pylon's store: a small upright missile.
    const float pts[4][2] = {{0, -5}, {2, 3}, {-2, 3}, {0, -5}};
    // Y grows downwards, so the tip is the point with -5. A mark at 50, 80 has its corners at 50,
    // 75 then 52, 83 and 48, 83.
    for (int k = 0; k < 3; ++k) m_marks[p].SetVertex(k, static_cast<float>(mx) + pts[k][0], static_cast<float>(my) + pts[k][1]);
    m_marks[p].m_colour = PixelOf(m_lineColour);
    m_marks[p].SetVisible(0);
    m_children.Add(&m_marks[p]);
    // The two counts sit 7 below the station's name, 6 to the left and right of its centre.
    const int tx = x0 + m_stationPos[p + 2][0], ty = y0 + m_stationPos[p + 2][1] + 7;
    for (CQ2DText* t : {&m_countA[p], &m_countB[p]}) {
      HudApplyFont(t, small);
      t->SetColors(m_lineColour, m_lineColour);
      t->SetAlignment(Q2D_ALIGN_CENTRE);
      t->Printf("%s", "E");
      t->SetVisible(0);
      m_children.Add(t);
    }
    m_countA[p].SetPosition(tx - 6, ty);
    m_countB[p].SetPosition(tx + 6, ty);
  }
  for (int g = 0; g < 2; ++g) {
    HudApplyFont(&m_gunAmmo[g], small);
    m_gunAmmo[g].SetColors(m_lineColour, m_lineColour);
    m_gunAmmo[g].SetAlignment(Q2D_ALIGN_CENTRE);
    m_gunAmmo[g].Printf("%s", "0000");
    // Both guns share one configured position, with the second count 7 below the first.
    m_gunAmmo[g].SetPosition(x0 + m_gunPos[0], y0 + m_gunPos[1] + 7 * g);
    m_children.Add(&m_gunAmmo[g]);
  }
  for (auto [t, at, text] : {std::tuple<CQ2DText*, int*, const char*>{&m_chaff, m_chaffPos, "C 00"},
                             {&m_flare, m_flarePos, "F 00"}}) {
    HudApplyFont(t, small);
    t->SetColors(m_lineColour, m_lineColour);
    t->Printf("%s", text);
    t->SetPosition(x0 + at[0], y0 + at[1]);
    m_children.Add(t);
  }
  HudApplyFont(&m_arm, m_armFont);
  m_arm.SetColors(m_armColour, m_armColour);
  m_arm.Printf("%s", "ARM");
  m_arm.SetPosition(x0 + m_armPos[0], y0 + m_armPos[1]);
  m_children.Add(&m_arm);
  for (auto [t, at] : {std::pair<CQ2DText*, int*>{&m_curGun, m_curGunPos}, {&m_curMis, m_curMisPos}}) {
    HudApplyFont(t, small);
    t->SetColors(m_armColour, m_armColour);
    t->Printf("%s", "NONE");
    t->SetPosition(x0 + at[0], y0 + at[1]);
    m_children.Add(t);
  }
  m_timedOn = 0;
  // Must come last: it writes the table's names, counts and selection into the texts set up above.
  Refresh();
}

void CHudStoresPage::TeardownParts() { m_back.ReleaseImage(); }

void CHudStoresPage::ShowStation(int s) {
  if (s < 0 || s >= STATIONS) return;
  m_names[s].Printf("%s", HudStoreTable().stations[s].shortName);
}

void CHudStoresPage::ShowCount(int a, int b) {
  HudStores& t = HudStoreTable();
  if (a < 0 || a >= STATIONS) return;
  if (a <= 1) {
    if (b <= 0) m_gunAmmo[a].Printf("%s", "0000");
    else m_gunAmmo[a].Printf("%d", b);
  } else if (a <= 6) {
    const int p = a - 2;
    if (b > 1) {
      // The rounds are split over two sides, the odd one going to B, and a side's number shows
      // only from 2 up. Five gives 2 and 3, both shown; three gives 1 and 2, with only the 2
      // shown; two shows the mark alone.
      m_countA[p].Printf("%d", b / 2);
      m_countA[p].SetVisible(b >= 4);
      m_countB[p].Printf("%d", b - b / 2);
      m_countB[p].SetVisible(b - b / 2 >= 2);
      m_marks[p].SetVisible(1);
    } else if (a == 6) {
      m_marks[p].SetVisible(b > 0);
    } else {
      m_countA[p].SetVisible(0);
      m_marks[p].SetVisible(0);
      if (b <= 0) m_countB[p].SetVisible(0);
    }
    bool empty = true;
    // Only when all five missile stations are at zero is the selection dropped, along with the
    // target lock.
    for (int s = 2; s <= 6; ++s) empty = empty && t.stations[s].count == 0;
    if (empty) {
      HudTargetsClearLock();
      // The table is set here because Select with a negative station changes only the texts.
      t.selectedMissile = -1;
      Select(-1);
    }
  } else {
    (a == 7 ? m_chaff : m_flare).Printf(a == 7 ? "C %d" : "F %d", b);
  }
  if (a == t.selectedGun) ShowCurrent(a);
  if (a == t.selectedMissile) {
    HudTargetsClearLock();
    // Selecting the same station again reprints its count in the weapon readout.
    Select(a);
  }
  HudVcMarkRightDisplayChanged();
}

void CHudStoresPage::Select(int a) {
  HudStores& t = HudStoreTable();
  if (a < 0) {
    m_curMis.Printf("%s", "--");
    if (CHudCurrentWeapons* w = Readout()) w->SetMissile("--", -1);
    return;
  }
  if (a <= 1) {
    t.selectedGun = a;
    m_curGun.Printf("%s", t.stations[a].fullName);
    ShowCurrent(a);
    SetTextColour(m_names[a], m_selColour);
    // There are two guns, so 1 - a is the other one, which goes back to the plain colour.
    SetTextColour(m_names[1 - a], m_lineColour);
    return;
  }
  if (a >= STATIONS) return;
  HudTargetsClearLock();
  // The old station loses its highlight before the new one gets it, so selecting the same station
  // twice leaves it highlighted. This needs the old number, which is why selectedMissile is stored
  // last.
  if (t.selectedMissile >= 2 && t.selectedMissile < STATIONS) SetTextColour(m_names[t.selectedMissile], m_lineColour);
  SetTextColour(m_names[a], m_selColour);
  m_curMis.Printf("%s", t.stations[a].fullName);
  ShowCurrent(a);
  HudSetWeaponModeLight(t.stations[a].kind == 0 ? 2 : 0);
  t.selectedMissile = a;
}

void CHudStoresPage::Refresh() {
  const HudStores& t = HudStoreTable();
  for (int s = 0; s < STATIONS; ++s) {
    ShowStation(s);
    // All names go back to the plain colour first; the Select calls below then highlight the
    // chosen ones.
    SetTextColour(m_names[s], m_lineColour);
  }
  for (CQ2DPolygon& m : m_marks) m.m_colour = PixelOf(m_lineColour);
  for (int s = 0; s < STATIONS; ++s) ShowCount(s, t.stations[s].count);
  Select(t.selectedGun);
  // Read after the counts have been shown, since ShowCount may have set it to -1.
  Select(HudStoreTable().selectedMissile);
}

int CHudStoresPage::Update(float dt) {
  if (!m_built) return 0;
  // Counts down the time given to HudStoresShowFor and then goes back to the page shown before.
  if (m_timedOn) {
    m_timed -= dt;
    if (m_timed <= 0.0f) {
      m_timedOn = 0;
      HudMfdPreviousPage();
    }
  }
  m_children.Update(dt);
  HudVcMarkRightDisplayChanged();
  return 0;
}

// --- Free functions ---------------------------------------------------------

void HudStoresSetStation(int station, const char* fullName, const char* shortName, const char* typeName, int kind) {
  if (station < 0 || station >= CHudStoresPage::STATIONS) return;
  HudStation& s = HudStoreTable().stations[station];
  // Longer names are cut and null ones become empty.
  std::snprintf(s.fullName, sizeof s.fullName, "%.28s", fullName ? fullName : "");
  std::snprintf(s.shortName, sizeof s.shortName, "%.7s", shortName ? shortName : "");
  std::snprintf(s.typeName, sizeof s.typeName, "%.11s", typeName ? typeName : "");
  s.kind = static_cast<uint8_t>(kind != 0);
  CHudStoresPage* page = CurrentPage();
  // The table is already up to date here, so without a page there is nothing left to do until the
  // next Refresh.
  if (!page) return;
  page->ShowStation(station);
  const HudStores& t = HudStoreTable();
  if (station == t.selectedGun) page->m_curGun.Printf("%s", s.fullName);
  if (station == t.selectedMissile) page->m_curMis.Printf("%s", s.fullName);
  if (station == t.selectedGun || station == t.selectedMissile) ShowCurrent(station);
}

void HudStoresSetCount(int station, float count) {
  if (station < 0 || station >= CHudStoresPage::STATIONS) return;
  HudStation& s = HudStoreTable().stations[station];
  // The count is truncated, so 2.7 becomes 2.
  const int n = static_cast<int>(count);
  // An unchanged count ends here. Going on would clear the target lock at every call for the
  // selected missile.
  if (n == s.count) return;
  s.count = n;
  if (CHudStoresPage* page = CurrentPage()) page->ShowCount(station, n);
}

void HudStoresSelect(int station) {
  HudStores& t = HudStoreTable();
  // Only a missile station can match here, so selecting the current gun again still goes through.
  if (station == t.selectedMissile) return;
  if (CHudStoresPage* page = CurrentPage()) {
    page->Select(station);
  } else if (station <= 1 && station >= 0) {
    // Without a page the choice is only recorded, and Refresh applies it when a page is built. A
    // number that is no station clears the missile selection.
    t.selectedGun = station;
  } else {
    t.selectedMissile = station >= 2 && station < CHudStoresPage::STATIONS ? station : -1;
  }
}

void HudStoresShowFor(float seconds) {
  CHudStoresPage* page = CurrentPage();
  // If page 0 is already showing, no timer starts, so a page opened earlier is not taken away.
  if (!page || HudMfdGetPage() == 0) return;
  HudMfdSetPage(0);
  // The timer is set after the page change, because BuildParts clears m_timedOn if the change
  // builds the page.
  page->m_timed = seconds;
  page->m_timedOn = 1;
}

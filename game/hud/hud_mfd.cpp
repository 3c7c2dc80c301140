// The multi-function display: four pages drawn in turn into one picture (the
// stores, damage, objective list and map pages), the page switching, and the
// objective list and map pages.
#include <cstdio>
#include <cstring>

#include "hud.h"
#include "hud_map.h"
#include "hud_objlist.h"
#include "qSound.h"
#include "qVideo.h"

namespace {

// Runs the multi-function display. CHudMfd::Update copies the blank picture into m_image, lets the
// current page draw over it, and then updates the child elements, one of which shows m_image. The
// page number lives in HudMfdState, outside any view, and the functions that change it end in
// ShowCurrent, which marks the display as changed. The objective list page rebuilds its rows on a
// timer but draws them every frame, while the map page passes its work to the functions of the
// in-flight map.
CHudMfd* CurrentMfd() {
  CHudView* v = HudObject().current;
  return v ? v->Mfd() : nullptr;
}

void PlayBeep() {
  if (qSndEntry* e = qSndFind("snd_mfd_beep")) qSndPlay(e, 1.0f);
}

// Every page change is logged: the pilot's and the damage page's.
void ShowCurrent() {
  std::printf("HUD: MFD page %d\n", HudMfdState().current);
  std::fflush(stdout);
  if (CHudMfd* mfd = CurrentMfd()) mfd->MarkCurrent();
}

}  // namespace

HudMfdPages& HudMfdState() {
  static HudMfdPages s;
  return s;
}

// --- The MFD --------------------------------------------------------------

CHudMfdPage* CHudMfd::Page(int i) {
  // The numbers are those kept in HudMfdState, and MarkCurrent relies on 2 being the objective
  // list. Any number not listed gives the map.
  switch (i) {
    case 0: return &m_stores;
    case 1: return &m_damage;
    case 2: return &m_objectives;
    default: return &m_map;
  }
}

void CHudMfd::MarkCurrent() {
  // The list's timer stands still while another page is shown, so its rows may be old when it
  // comes up.
  if (HudMfdState().current == 2) m_objectives.ForceRefresh();
  HudVcMarkRightDisplayChanged();
}

void CHudMfd::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgName(list, "HILITE", m_hiliteName, sizeof m_hiliteName);
  HudCfgName(list, "MFD_QIM", m_imageName, sizeof m_imageName);
  HudCfgInts(list, "DIMS", m_dims, 2);
  m_stores.ReadConfig(HudCfgList(list, "WEAPON2"));
  m_damage.ReadConfig(HudCfgList(list, "DAMAGE_DISPLAY"));
  m_map.ReadConfig(HudCfgList(list, "MAP"));
  m_objectives.ReadConfig(HudCfgList(list, "OBJ_LIST"));
}

void CHudMfd::BuildParts() {
  if (!m_read) return;
  ImageRecord* blank = HudLoadPicture(m_imageName, "MFD");
  // Update copies two bytes a pixel straight from this picture, so it must be 16-bit, without a
  // palette and with pixels.
  m_valid = blank && (blank->flags & Q_IMG_16BIT) && !blank->palette && blank->pixels;
  if (!m_valid) {
    // The reference is given back here because this picture does not reach m_blank, which
    // TeardownParts releases.
    if (blank) qImgRelease(blank);
    HudReportBadPiece("MFD", "its MFD_QIM picture is missing or not a 16-bit picture");
    return;
  }
  m_blank = blank;
  m_image.Create(blank->width, blank->height);
  m_bitmap.SetImageSurface(&m_image.image);
  m_bitmap.SetPosition(m_pos[0], m_pos[1]);
  m_children.Add(&m_bitmap);
  HudMfdState() = HudMfdPages{};
  // The map page takes its rectangle from m_size in its own BuildParts, so the size must be set
  // before Build is called.
  m_map.m_size[0] = m_dims[0];
  m_map.m_size[1] = m_dims[1];
  for (int i = 0; i < PAGES; ++i) {
    CHudMfdPage* page = Page(i);
    m_lists[i].m_softwareImage = &m_image.image;
    m_lists[i].Add(page);
    m_lists[i].SetActive(1);
    page->Build();
  }
  HudShowPicture(&m_hilite, m_hiliteName, "MFD", m_pos[0], m_pos[1]);
  m_children.Add(&m_hilite);
}

void CHudMfd::TeardownParts() {
  for (int i = 0; i < PAGES; ++i) {
    Page(i)->Teardown();
    m_lists[i].RemoveAll();
    m_lists[i].m_softwareImage = nullptr;
  }
  m_bitmap.SetImageSurface(nullptr);
  m_hilite.ReleaseImage();
  if (m_blank) qImgRelease(m_blank);
  m_blank = nullptr;
  m_image.Free();
  m_valid = 0;
}

int CHudMfd::Update(float dt) {
  if (!m_built || !m_valid || IsHidden()) return 0;
  const int rows = m_image.image.height, w = m_image.image.width;
  const uint16_t* from = static_cast<const uint16_t*>(m_blank->pixels);
  const int stride = m_blank->rowStride >= m_blank->width ? m_blank->rowStride : m_blank->width;
  // Restoring the blank wipes the last frame's drawing, so a page must draw itself in full every
  // frame.
  for (int y = 0; y < rows; ++y)
    std::memcpy(&m_image.pixels[static_cast<size_t>(y) * w], from + static_cast<size_t>(y) * stride, w * 2);
  // Only the page shown is updated, so the other pages' timers and the map's scale animation stand
  // still meanwhile.
  m_lists[HudMfdState().current].Update(dt);
  m_children.Update(dt);
  return 0;
}

void HudMfdSetPage(int page) {
  if (page < 0 || page > 3) return;
  HudMfdPages& s = HudMfdState();
  s.previous = s.current;
  s.current = page;
  ShowCurrent();
}

int HudMfdGetPage() { return HudMfdState().current; }

void HudMfdNextPage() {
  HudMfdPages& s = HudMfdState();
  s.previous = s.current;
  s.current = s.current >= 3 ? 0 : s.current + 1;
  ShowCurrent();
}

void HudMfdPreviousPage() {
  HudMfdPages& s = HudMfdState();
  const int c = s.current;
  s.current = s.previous;
  s.previous = c;
  ShowCurrent();
}

void HudMfdObjectivesChanged() {
  if (CHudMfd* mfd = CurrentMfd()) mfd->m_objectives.ForceRefresh();
}

void CmdMfdNextPage(int) {
  // Without an MFD in the current view the command neither changes the page nor beeps.
  if (!CurrentMfd()) return;
  HudMfdNextPage();
  PlayBeep();
}

void CmdMfdFirstPage(int) {
  if (!CurrentMfd()) return;
  HudMfdSetPage(0);
  PlayBeep();
}

// --- The objective list page ------------------------------------------------

int CHudObjectiveListPage::FirstVisible(int rows, int selected) {
  if (rows <= VISIBLE) return 0;
  // Keeps three rows above the selected one, so row 5 puts row 2 at the top, unless that would run
  // past either end of the list.
  const int first = selected - 3;
  return first < 0 ? 0 : first > rows - VISIBLE ? rows - VISIBLE : first;
}

void CHudObjectiveListPage::ReadKeys(const qRdrNode* list) {
  HudCfgInts(list, "POSITION", m_pos, 2);
  HudCfgName(list, "BACKGROUND", m_backName, sizeof m_backName);
  HudCfgFont(list, "TEXT_FONT", &m_font);
  HudCfgFloats(list, "REFRESH_RATE", &m_rate, 1);
}

void CHudObjectiveListPage::BuildParts() {
  HudShowPicture(&m_back, m_backName, "OBJ_LIST", m_pos[0], m_pos[1]);
  m_children.Add(&m_back);
  for (int i = 0; i < VISIBLE; ++i)
    for (CQ2DText* t : {&m_label[i], &m_detail[i]}) {
      HudApplyFont(t, m_font);
      t->SetVisible(0);
      m_children.Add(t);
    }
  m_highlight.m_colour = qVidPackRGB(0, 255, 0);
  m_highlight.SetVisible(0);
  m_children.Add(&m_highlight);
  // A timer past the refresh rate makes the first Update fill the rows at once.
  m_timer = 1000.0f;
}

namespace {
// Lives for one refresh only; entry points into the objective list and is not owned.
struct ObjRow {
  const CObjectiveEntry* entry;
  uint32_t colour;
};
}  // namespace

void CHudObjectiveListPage::TeardownParts() { m_back.ReleaseImage(); }

int CHudObjectiveListPage::Update(float dt) {
  if (!m_built) return 0;
  m_timer += dt;
  if (m_timer > m_rate) {
    m_timer = 0.0f;
    ObjRow rows[ROWS];
    int count = 0, selected = 0;
    for (int i = 0; i < HudObjListCount() && count < ROWS; ++i) {
      const CObjectiveEntry* e = HudObjListGet(i);
      if (!e || !HudObjEntryValid(*e)) continue;
      // Counts kept rows, not list entries, so skipped entries do not shift the highlight. With
      // nothing selected, row 0 is highlighted.
      if (e->selected) selected = count;
      rows[count++] = ObjRow{e, e->type == OBJE_PRIMARY     ? 0x000000FFu
                                : e->type == OBJE_SECONDARY ? 0x0000FFFFu
                                                            : 0x00FF0000u};
    }
    const int left = m_back.GetX() + 3, right = m_back.GetX() + m_back.Width() - 3;
    const int first = FirstVisible(count, selected);
    m_highlight.SetVisible(0);
    for (int v = 0; v < VISIBLE; ++v) {
      const int y = m_back.GetY() + 5 + 20 * v, r = first + v;
      m_label[v].SetPosition(left + 5, y);
      m_detail[v].SetPosition(left + 7, y + 10);
      if (r >= count) {
        m_label[v].SetVisible(0);
        m_detail[v].SetVisible(0);
        continue;
      }
      const CObjectiveEntry& e = *rows[r].entry;
      for (CQ2DText* t : {&m_label[v], &m_detail[v]}) {
        if (t->m_topColour != rows[r].colour) t->SetColors(rows[r].colour, rows[r].colour);
        t->SetVisible(1);
      }
      m_label[v].Printf("%s", e.label.c_str());
      m_detail[v].Printf("  HDG %.0f  RNG %.2f ", e.bearing, e.range);
      if (r == selected) {
        const int bottom = y + 10 + m_detail[v].GetLineHeight();
        const int pts[5][2] = {{left, y}, {right, y}, {right, bottom}, {left, bottom}, {left, y}};
        for (int k = 0; k < 5; ++k) m_highlight.SetPoint(k, pts[k][0], pts[k][1]);
        m_highlight.SetVisible(1);
      }
    }
    HudVcMarkRightDisplayChanged();
  }
  m_children.Update(dt);
  return 0;
}

// --- The map page -------------------------------------------------------------

void CHudMapPage::ReadKeys(const qRdrNode* list) {
  // Reads into a copy so that a negative rate leaves the old one in place.
  float rate = m_refreshRate;
  if (HudCfgFloats(list, "REFRESH_RATE", &rate, 1) && rate >= 0.0f) m_refreshRate = rate;
}

void CHudMapPage::BuildParts() {
  // 8 pixels stay free on each side: a width of 256 gives 8 to 248.
  HudMap().SetRect(8, 8, m_size[0] - 8, m_size[1] - 8);
  m_sinceRefresh = m_refreshRate + 1.0f;
}

int CHudMapPage::Update(float dt) {
  if (!m_built) return 0;
  m_children.Update(dt);
  MapDraw(dt);
  m_sinceRefresh += dt;
  if (m_sinceRefresh > m_refreshRate) {
    MapUpdateZoom();
    m_sinceRefresh = 0.0f;
  }
  // The marks come last so that they lie over the outlines.
  MapDrawMarks();
  return 0;
}

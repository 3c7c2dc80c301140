// The HUD's views: the head-up layout over the outside world and the
// virtual cockpit, each a complete set of instruments.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config.h"
#include "hud.h"
#include "hud_objlist.h"
#include "qClass.h"
#include "qImage.h"
#include "qVideo.h"

CHudView::CHudView(int id) : m_id(id) {}

int CHudView::Update(float dt) { return CQ2DElementList::Update(dt); }

void CHudView::ReadSection(const qRdrNode* s) {
  if (!s) return;
  m_altitude.ReadConfig(HudCfgList(s, "ALTITUDE"));
  m_inset.ReadConfig(HudCfgList(s, "INSET"));
  m_ladder.ReadConfig(HudCfgList(s, "AIMPOINT"));
  m_speed.ReadConfig(HudCfgList(s, "SPEED"));
  m_tape.ReadConfig(HudCfgList(s, "HEADING_TAPE"));
  m_bomb.ReadConfig(HudCfgList(s, "GBMARKER"));
  m_armorFuel.ReadConfig(HudCfgList(s, "ARMOR_FUEL"));
  m_timer.ReadConfig(HudCfgList(s, "TIMER"));
  m_lights.ReadConfig(HudCfgList(s, "IDIOTS"));
  m_radar.ReadConfig(HudCfgList(s, "RADAR"));
  m_mfd.ReadConfig(HudCfgList(s, "MFD"));
  m_targets.ReadConfig(HudCfgList(s, "TARGET"));
  m_markers.ReadConfig(HudCfgList(s, "OBJECTIVES"));
  m_currentWeapons.ReadConfig(HudCfgList(s, "CURRENT_WEAPONS"));
}

// The message settings of a view; MR/HR may move LOC.
void CHudView::ReadMessages(const qRdrNode* s, const char* rectKey, const RenderRect* defaultRect) {
  const qRdrNode* m = HudCfgList(s, "MESSAGES");
  if (!m) return;
  HudCfgInts(m, "LOC", m_msgLoc, 2);
  HudCfgFont(m, "FONT", &m_msgFont);
  HudCfgColour(m, "COLOR", &m_msgColour);
  int r[4];
  if (rectKey && HudCfgInts(m, rectKey, r, 4) == 4) {
    m_msgRect = RenderRect{r[0], r[1], r[2], r[3]};
    m_msgWrap = 1;
  } else if (defaultRect && rectKey && qRdrFind(m, rectKey)) {
    m_msgRect = *defaultRect;
    m_msgWrap = 1;
  }
  for (const qRdrNode* over = HudCfgModeList(m); over; over = HudCfgModeList(over)) HudCfgInts(over, "LOC", m_msgLoc, 2);
}

void CHudView::ReadConfig(const qRdrNode* root) { ReadSection(HudCfgList(root, "COMMON")); }

void CHudView::Build() {
  for (CHudElement* e : std::initializer_list<CHudElement*>{&m_radar, &m_altitude, &m_inset, &m_ladder, &m_speed,
                                                            &m_markers, &m_targets, &m_tape, &m_mfd, &m_armorFuel, &m_timer,
                                                            &m_lights, &m_bomb, &m_currentWeapons}) {
    e->Build();
    Add(e);
  }
  m_built = 1;
}

void CHudView::Teardown() {
  for (CHudElement* e : std::initializer_list<CHudElement*>{&m_radar, &m_altitude, &m_inset, &m_ladder, &m_speed,
                                                            &m_markers, &m_targets, &m_tape, &m_mfd, &m_armorFuel, &m_timer,
                                                            &m_lights, &m_bomb, &m_currentWeapons})
    e->Teardown();
  RemoveAll();
  m_built = 0;
}

void CHudView::ShowInstruments(int on) {
  for (CHudElement* e : std::initializer_list<CHudElement*>{&m_radar, &m_altitude, &m_ladder, &m_speed, &m_mfd, &m_tape,
                                                            &m_markers, &m_targets, &m_armorFuel, &m_timer, &m_lights, &m_currentWeapons}) {
    if (on) e->Show();
    else e->Hide();
  }
  if (on) m_inset.Reopen();
  else m_inset.Close();
}

void CHudView::Show() {
  SetActive(1);
  ShowInstruments(1);
  // The message area takes the view's place, font and colour.
  CHudMessageArea& area = HudObject().messages;
  for (CQ2DText& l : area.m_lines) {
    HudApplyFont(&l, m_msgFont);
    l.SetColors(m_msgColour, m_msgColour);
    l.SetAlignment(Q2D_ALIGN_CENTRE);
  }
  // The line is measured on a wide text; the message it shows stays.
  char shown[512];
  std::snprintf(shown, sizeof shown, "%s", area.m_lines[0].GetString());
  area.m_lines[0].Printf("%s", "WWW");
  const int lineHeight = area.m_lines[0].GetLineHeight();
  area.m_lines[0].Printf("%s", shown);
  for (int i = 0; i < 2; ++i) {
    area.m_lines[i].SetPosition(m_msgLoc[0], m_msgLoc[1] + 2 + i * lineHeight);
    area.m_lines[i].SetWrapRect(m_msgWrap ? &m_msgRect : nullptr);
  }
}

void CHudView::Hide() {
  SetActive(0);
  ShowInstruments(0);
}

void CHudView::Activate(int on) {
  if (!on) {
    Hide();
    return;
  }
  Show();
  // Activation may follow a teardown: the instruments check their own state.
  if (m_lights.IsBuilt()) m_lights.Restore(HudObject().lights);
  if (m_bomb.IsBuilt()) {
    m_bomb.m_cross.SetVisible(HudObject().bombShown);
    m_bomb.m_line.SetVisible(HudObject().bombShown);
  }
  if (Mfd()) {
    m_mfd.MarkCurrent();
    m_mfd.m_stores.Refresh();
  }
  // Each view has its own inset: the one now shown takes up the objective's read-out.
  if (CamGetInsetMode() == 7 && m_inset.m_open)
    if (const CObjectiveEntry* e = HudObjListCurrent()) m_inset.ShowText((e->insetFlag ? e->label : e->text).c_str(), 0.0f);
}

// The main window's clear polygon keeps the main camera off the inset's
// picture; the cockpit shows its inset on a display instead.
static void SetMainClearPolygon(int on) {
  if (dwNode* w = dwListFindNode(DW_LIST_WINDOW, "window1")) dwWindowSetClearPolygon(w, on);
}

// --- View 1 ---------------------------------------------------------------

void CHudThirdPersonView::ReadConfig(const qRdrNode* root) {
  CHudView::ReadConfig(root);
  const qRdrNode* own = HudCfgList(root, "THIRD_PERSON");
  ReadSection(own);
  ReadMessages(own, "RECT", nullptr);
}

void CHudThirdPersonView::Activate(int on) {
  CHudView::Activate(on);
  if (!on) return;
  m_inset.Layout(m_inset.m_sizeIndex);
  CamSetInsetMode(CHudInset::s_mode);
  SetMainClearPolygon(m_inset.m_open);
}

// --- View 2 ---

void HudApplyViewRect(int left, int top, int right, int bottom) {
  const int half = CfgGetReplicate() ? 2 : 1;
  const int w = right - left, h = bottom - top;
  CfgSetDisplayOrigin(left, top);
  CfgSetRenderOrigin(left / half, top / half);
  CfgSetDisplaySize(w, h);
  CfgSetRenderSize(w / half, h / half);
  dwNode* camera = CamMainCamera();
  if (!camera || w <= 0) return;
  float hfov = 0.0f, vfov = 0.0f;
  dwCameraGetFOV(camera, &hfov, &vfov);
  float s = std::sin(hfov) * static_cast<float>(h) / static_cast<float>(w);
  s = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
  dwCameraSetFOV(camera, hfov, std::asin(s));
}

// The name of a view-2 key in the current video mode.
static const char* ModeKey(const char* base, char* out, size_t size) {
  const int mode = CfgGetVMode();
  std::snprintf(out, size, "%s%s", base, mode == 6 ? "_MR" : mode == 7 ? "_HR" : "");
  return out;
}

void CHudFirstPersonView::ReadConfig(const qRdrNode* root) {
  CHudView::ReadConfig(root);
  const qRdrNode* own = HudCfgList(root, "FIRST_PERSON");
  ReadSection(own);
  ReadMessages(own, nullptr, nullptr);
  char key[32];
  if (const qRdrNode* dash = HudCfgList(own, ModeKey("DASHBOARD", key, sizeof key))) {
    m_dashCount = 0;
    // Items beyond the tenth are ignored.
    for (int i = 1; i <= qRdrListLen(dash) && m_dashCount < DASHBOARD; ++i) {
      const qRdrNode* item = qRdrListAt(dash, i);
      const qRdrNode* name = qRdrListAt(item, 1);
      const qRdrNode* at = qRdrListAt(item, 2);
      const qRdrNode* once = qRdrListAt(item, 3);
      if (!name || name->type != QRDR_STRING || qRdrListLen(at) < 2) continue;
      CQ2DBitmap& b = m_dashboard[m_dashCount++];
      b.SetImage(name->value.s);
      const qRdrNode* x = qRdrListAt(at, 1);
      const qRdrNode* y = qRdrListAt(at, 2);
      b.SetPosition(x->type == QRDR_INT ? x->value.i : 0, y->type == QRDR_INT ? y->value.i : 0);
      if (once && once->type == QRDR_INT && once->value.i) b.m_flags |= Q2D_REDRAW_DIRTY;
      b.SetVisible(1);
      Add(&b);
    }
    for (int i = m_dashCount; i < DASHBOARD; ++i) m_dashboard[i].SetVisible(0);
  }
  if (HudCfgInts(own, ModeKey("VIEW_RECT", key, sizeof key), m_viewRect, 4) == 4) m_hasViewRect = 1;
  if (const qRdrNode* poly = HudCfgList(own, ModeKey("CLEAR_POLY", key, sizeof key)); qRdrListLen(poly) >= 4) {
    int ok = 1;
    for (int i = 0; i < 4; ++i) {
      int p[3];
      const qRdrNode* point = qRdrListAt(poly, i + 1);
      ok &= point && point->type == QRDR_LIST && qRdrListLen(point) >= 3;
      if (!ok) break;
      for (int k = 0; k < 3; ++k) {
        const qRdrNode* v = qRdrListAt(point, k + 1);
        p[k] = v && v->type == QRDR_INT ? v->value.i : v && v->type == QRDR_FLOAT ? static_cast<int>(v->value.f) : 0;
      }
      m_clearPoly[i] = qVec3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
    m_hasClearPoly = ok;
  }
}

// The main window's first clear polygon: its four points swapped with the view's.
static void SwapClearPolygon(const qVec3 in[4], qVec3 out[4]) {
  dwNode* n = dwListFindNode(DW_LIST_WINDOW, "window1");
  auto* w = n ? static_cast<dwWindow*>(n->classData) : nullptr;
  if (!w) return;
  for (int i = 0; i < 4; ++i) {
    if (out) out[i] = w->clearPolygons[0].vertices[i];
    w->clearPolygons[0].vertices[i] = in[i];
  }
}

void CHudFirstPersonView::Activate(int on) {
  CHudView::Activate(on);
  if (!on) {
    // The whole window is the 3-D view again.
    if (m_hasViewRect && CfgGetWindowWidth() > 0) HudApplyViewRect(0, 0, CfgGetWindowWidth(), CfgGetWindowHeight());
    if (m_hasClearPoly) SwapClearPolygon(m_savedPoly, nullptr);
    return;
  }
  m_inset.Layout(m_inset.m_sizeIndex);
  CamSetInsetMode(CHudInset::s_mode);
  if (m_hasViewRect) HudApplyViewRect(m_viewRect[0], m_viewRect[1], m_viewRect[2], m_viewRect[3]);
  if (m_hasClearPoly) SwapClearPolygon(m_clearPoly, m_savedPoly);
  for (int i = 0; i < m_dashCount; ++i) m_dashboard[i].Invalidate();
}

void CHudFirstPersonView::Teardown() {
  CHudView::Teardown();
  for (int i = 0; i < m_dashCount; ++i) m_dashboard[i].ReleaseImage();
  m_dashCount = 0;
  m_hasViewRect = 0;
  m_hasClearPoly = 0;
}

// --- View 3 ---------------------------------------------------------------

void CHudVirtualCockpitView::ReadConfig(const qRdrNode* root) {
  CHudView::ReadConfig(root);
  const qRdrNode* own = HudCfgList(root, "VIRTUAL_COCKPIT");
  ReadSection(own);
  static const RenderRect kDefault{0, 0, 160, 24};
  ReadMessages(own, "MRECT", &kDefault);
  if (own && qRdrFind(own, "IDIOTS")) m_inset.m_inCockpit = 1;
  // Like every HUD list, the bar's may hold the mode's places.
  for (const qRdrNode* bar = HudCfgList(own, "BLACKOUT_BAR"); bar; bar = HudCfgModeList(bar)) {
    HudCfgInts(bar, "POSITION", m_bar, 2);
    HudCfgInts(bar, "SIZE", m_bar + 2, 2);
  }
}

void CHudVirtualCockpitView::Build() {
  m_inset.m_inCockpit = 1;
  CHudView::Build();
  for (CHudElement* e : std::initializer_list<CHudElement*>{&m_timer, &m_inset, &m_lights}) Remove(e);
  // The radar and the timer on the left display, the inset and the warning
  // lights on the middle one, the MFD on the right one.
  for (CHudElement* e : std::initializer_list<CHudElement*>{&m_radar, &m_mfd}) Remove(e);
  m_displays[LEFT].Add(&m_radar);
  m_displays[LEFT].Add(&m_timer);
  m_displays[MIDDLE].Add(&m_inset);
  m_displays[MIDDLE].Add(&m_lights);
  m_displays[RIGHT].Add(&m_mfd);
  m_displays[RIGHT].m_redrawMode = 1;
  // The flight instruments float in front of the pilot; the rest stays in the view's list.
  for (CHudElement* e : std::initializer_list<CHudElement*>{&m_altitude, &m_ladder, &m_speed, &m_tape, &m_armorFuel,
                                                            &m_bomb, &m_currentWeapons}) {
    Remove(e);
    m_headUp.Add(e);
  }
  const float x = static_cast<float>(m_bar[0]), y = static_cast<float>(m_bar[1]);
  const float w = static_cast<float>(m_bar[2]), h = static_cast<float>(m_bar[3]);
  m_blackout = CQ2DPolygon();
  m_blackout.SetVertex(0, x, y);
  m_blackout.SetVertex(1, x, y + h);
  m_blackout.SetVertex(2, x + w + 1, y + h);
  m_blackout.SetVertex(3, x + w + 1, y);
  m_blackout.m_colour = qVidPackRGB(0, 0, 0);
  m_blackout.SetVisible(m_bar[2] > 0 && m_bar[3] > 0);
  Add(&m_blackout);
}

namespace {

const char* const kDisplayNames[CHudVirtualCockpitView::DISPLAYS] = {"displayl", "displaym", "displayr"};

// Whether the display's texture still holds the picture the layer draws into:
// a material freed with its mission releases it, and the next load brings a new one.
bool StillLoaded(int display, const Q2DLayer& layer) {
  const TextureDirEntry* e = layer.image ? qImgTextureFind(kDisplayNames[display]) : nullptr;
  return e && e->image == layer.image;
}

void Unbind(Q2DLayer* layer, std::vector<uint16_t>* blank, CQ2DSurfaceList* list) {
  list->m_layer = nullptr;
  list->m_softwareImage = nullptr;
  *layer = Q2DLayer{};
  blank->clear();
}

}  // namespace

void CHudVirtualCockpitView::Teardown() {
  m_headUp.RemoveAll();
  for (int i = 0; i < DISPLAYS; ++i) {
    // The textures get their own pictures back for the next mission.
    if (RestoreBlank(i) && m_layers[i].texture && qVidHardware() && g_videoDriver.reloadTexture)
      g_videoDriver.reloadTexture(m_layers[i].texture, nullptr);
    m_displays[i].RemoveAll();
    m_displays[i].SetActive(0);
    Unbind(&m_layers[i], &m_blank[i], &m_displays[i]);
  }
  CHudView::Teardown();
}

// Runs fn(pixels, pitch in pixels) over a layer's picture: the card's copy of
// the texture while the 3-D device draws (the image's own pixels are freed
// once the card has them), else the image's pixels. False when neither is there.
template <class Fn>
static bool WithLayerPixels(const Q2DLayer& layer, Fn&& fn) {
  ImageRecord* im = layer.image;
  if (!im) return false;
  if (qVidHardware() && layer.texture) {
    void* pixels = nullptr;
    int pitch = 0;
    if (!g_videoDriver.lockTexture || !g_videoDriver.unlockTexture ||
        !g_videoDriver.lockTexture(layer.texture, &pixels, &pitch) || !pixels)
      return false;
    fn(static_cast<uint16_t*>(pixels), pitch / 2);
    g_videoDriver.unlockTexture(layer.texture);
    return true;
  }
  if (!im->pixels) return false;
  fn(static_cast<uint16_t*>(im->pixels), im->width);
  return true;
}

// The cockpit textures, found in the world's texture directory; a missing or
// non 16-bit one leaves its display without a layer, drawing nothing. Each
// texture's own picture is kept, to be put back under every redraw.
static void BindDisplay(const char* name, Q2DLayer* layer, std::vector<uint16_t>* blank, CQ2DSurfaceList* list) {
  if (layer->image) return;
  TextureDirEntry* e = qImgTextureFind(name);
  if (e && !e->image) qImgTextureLoad(e, 0);
  ImageRecord* im = e ? e->image : nullptr;
  if (!im || !(im->flags & Q_IMG_16BIT) || im->palette || im->width <= 0 || im->height <= 0) return;
  // A texture the card refused stands on its small default picture, which
  // the display's instruments would overrun.
  if (qVidHardware() && (!e->hwTexture || e->hwTexture == qVidDefaultTexture())) return;
  const Q2DLayer found{im, e->hwTexture};
  std::vector<uint16_t> picture(static_cast<size_t>(im->width) * im->height);
  const bool read = WithLayerPixels(found, [&](const uint16_t* pixels, int pitch) {
    for (int y = 0; y < im->height; ++y)
      std::memcpy(&picture[static_cast<size_t>(y) * im->width], pixels + static_cast<size_t>(y) * pitch, im->width * 2);
  });
  if (!read) return;
  *layer = found;
  *blank = std::move(picture);
  list->m_layer = layer;
  list->m_softwareImage = nullptr;
}

bool CHudVirtualCockpitView::RestoreBlank(int i) {
  const Q2DLayer& layer = m_layers[i];
  const std::vector<uint16_t>& blank = m_blank[i];
  if (!StillLoaded(i, layer) || blank.size() != static_cast<size_t>(layer.image->width) * layer.image->height) return false;
  const int w = layer.image->width;
  return WithLayerPixels(layer, [&](uint16_t* pixels, int pitch) {
    for (int y = 0; y < layer.image->height; ++y)
      std::memcpy(pixels + static_cast<size_t>(y) * pitch, &blank[static_cast<size_t>(y) * w], w * 2);
  });
}

void CHudVirtualCockpitView::Show() {
  CHudView::Show();
  m_blackout.SetVisible(m_bar[2] > 0 && m_bar[3] > 0);
  m_headUp.SetActive(1);
  SetMainClearPolygon(0);
  // A torn-down view is shown between missions too; it holds none of the
  // world's textures, which go with that world.
  if (!m_built) return;
  for (int i = 0; i < DISPLAYS; ++i) {
    BindDisplay(kDisplayNames[i], &m_layers[i], &m_blank[i], &m_displays[i]);
    m_displays[i].SetActive(1);
  }
}

void CHudVirtualCockpitView::Hide() {
  CHudView::Hide();
  m_blackout.SetVisible(0);
  m_headUp.SetActive(0);
  for (CQ2DSurfaceList& d : m_displays) d.SetActive(0);
}

void CHudVirtualCockpitView::Activate(int on) {
  CHudView::Activate(on);
  if (on) SetMainClearPolygon(0);
}

int CHudVirtualCockpitView::Update(float dt) {
  CHudView::Update(dt);
  if (m_headUpLayers && m_active) m_headUp.Update(dt);
  if (m_active) UpdateDisplays(dt);
  return 0;
}

void CHudVirtualCockpitView::UpdateDisplays(float dt) {
  const int hardware = qVidHardware();
  if (hardware) qVidUnlockRender();
  // The right display redraws only when its page changed during its own update.
  m_rightChanged = 0;
  m_displays[RIGHT].m_dirty = 1;
  for (int i : {RIGHT, MIDDLE, LEFT}) {
    CQ2DSurfaceList& d = m_displays[i];
    if (d.m_layer && !StillLoaded(i, m_layers[i])) {
      Unbind(&m_layers[i], &m_blank[i], &d);
      BindDisplay(kDisplayNames[i], &m_layers[i], &m_blank[i], &d);
    }
    if (!d.m_layer || (i == RIGHT && !d.m_dirty)) continue;
    RestoreBlank(i);
    d.Update(dt);
    if (i == RIGHT) m_displays[RIGHT].m_dirty = m_rightChanged;
  }
  if (hardware) qVidLockRender();
}

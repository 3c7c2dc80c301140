// The HUD object: building it from hud_v2.qrd, choosing the view, the
// per-frame tick, and the free functions through which the game reaches the
// current view's instruments.
#include <cmath>
#include <cstdio>

#include "config.h"
#include "hud.h"
#include "hud_objlist.h"
#include "qError.h"
#include "qImage.h"
#include "qSound.h"
#include "qUtil.h"

// Holds the one HUD object and routes the game's calls to the view in use. HudInit reads the
// layout, builds the shared parts and the views, and selects view 1; HudShutdown takes them down
// so that HudInit can run again. SelectView alone changes hud.current, which most of the free
// functions reach through View() and which is null when no view is chosen. HudTick drives the
// landing guidance, then the current view, then the shared lists. Colours and light states live in
// the HUD object, so they outlast a change of view.
CHud& HudObject() {
  static CHud hud;
  return hud;
}

static CHudView* View() { return HudObject().current; }

static void ReadColours(CHud& hud, const qRdrNode* c) {
  HudCfgColour(c, "LIGHT_HUD_NORM", &hud.lightNorm);
  HudCfgColour(c, "LIGHT_HUD_BRIGHT", &hud.lightBright);
  HudCfgColour(c, "DARK_HUD_NORM", &hud.darkNorm);
  HudCfgColour(c, "DARK_HUD_BRIGHT", &hud.darkBright);
  HudCfgColour(c, "COLOR_RED", &hud.colourRed);
  HudCfgColour(c, "COLOR_BLUE", &hud.colourBlue);
  // The light set is the starting choice and matches the dark = 0 that HudInit stores before
  // selecting a view.
  hud.norm = hud.lightNorm;
  hud.bright = hud.lightBright;
}

// A missing file is not fatal: -1 goes into hud.readResult and HudInit builds the parts all the
// same.
static int ReadConfig(CHud& hud, const char* file) {
  qRdrNode* root = qRdrLoad(file);
  if (!root) {
    Q_TRACE("Failed to read %s", file);
    std::fprintf(stderr, "HUD: failed to read %s; the HUD is built without its layout\n", file);
    return -1;
  }
  qImgAddTexturePath("../data/common/images/hud");
  if (const qRdrNode* c = HudCfgList(root, "HUD_COMMON")) ReadColours(hud, c);
  hud.background.ReadConfig(HudCfgList(root, "BACKGROUND_GRAPHICS"));
  hud.alert.ReadConfig(HudCfgList(root, "ALERT"));
  hud.weaponChoice.ReadConfig(HudCfgList(root, "WEAPON_CHOICE"));
  hud.view1.ReadConfig(root);
  // HudInit builds view2 under the same condition, so the two tests must be kept alike.
  if (CfgGetVMode() == 3) hud.view2.ReadConfig(root);
  hud.view3.ReadConfig(root);
  // The tree is gone after this, so no part may keep a pointer into it from its ReadConfig.
  qRdrFree(root);
  return 0;
}

// Records the scheme in the HUD object first, then paints the current view only. Other views are
// not touched; SelectView calls this again after a switch, so a view gets the scheme in force when
// it is chosen.
static void ApplyColours(int light) {
  CHud& hud = HudObject();
  hud.norm = light ? hud.lightNorm : hud.darkNorm;
  // Must be set before the tape's SetColour below, which reads hud.bright itself for the waypoint
  // marker.
  hud.bright = light ? hud.lightBright : hud.darkBright;
  hud.dark = light ? 0 : 1;
  CHudView* v = View();
  if (!v) return;
  const uint32_t pixel = q2DColourPixel(hud.norm);
  v->m_ladder.SetScheme(hud.dark);
  v->m_ladder.m_normal = pixel;
  v->m_ladder.m_bright = q2DColourPixel(hud.bright);
  v->m_altitude.SetColour(pixel, hud.norm);
  v->m_speed.SetColour(pixel, hud.norm, hud.colourRed);
  v->m_tape.SetColour(pixel, hud.norm);
  v->m_armorFuel.SetColour(hud.norm);
  v->m_currentWeapons.SetColour(hud.norm);
  v->m_bomb.SetColour(pixel);
  if (v->Targets()) v->m_targets.SetColourSet(hud.dark);
  if (v->m_id == 1) v->m_timer.m_text.SetColors(hud.norm, hud.norm);
}

void HudUseLightColors() { ApplyColours(1); }
void HudUseDarkColors() { ApplyColours(0); }

// Switches the view and returns the id of the one before. A number outside 0 to 3 changes nothing
// and returns the id in use. The old view is deactivated before the pointer moves, since HudShow
// and HudHide reach only the current one.
static int SelectView(int v) {
  CHud& hud = HudObject();
  const int previous = hud.current ? hud.current->m_id : 0;
  if (v < 0 || v > 3) return previous;
  if (hud.current) hud.current->Activate(0);
  switch (v) {
    case 0:
      // Cleared before HudHide, which would otherwise deactivate the old view a second time.
      hud.current = nullptr;
      HudHide();
      break;
    case 1:
      hud.current = &hud.view1;
      break;
    case 2:
      // The dashboard view exists only where it was built (the 320x240 mode).
      hud.current = CfgGetReplicate() && hud.view2.m_built ? static_cast<CHudView*>(&hud.view2) : &hud.view3;
      break;
    default:
      hud.current = &hud.view3;
      break;
  }
  if (hud.current) {
    HudShow();
    // Follows the change of hud.current because ApplyColours paints whichever view that names.
    ApplyColours(hud.dark ? 0 : 1);
  }
  return previous;
}

int HudSelectView(int v) { return SelectView(v); }

int HudGetViewId() { return View() ? View()->m_id : 0; }

int HudIsBuilt() { return HudObject().built; }

// Prepares 25 hidden text lines, 15 pixels apart from y = 75 down to 435, and the frame-rate line.
// They sit in their own list, which HudHide leaves active.
static void SetUpSlots(CHud& hud) {
  for (int k = 0; k < 25; ++k) {
    CQ2DText& s = hud.slots[k];
    s.SetFont("Verdana", 12, 570);
    s.SetColors(q2DRGB(174, 168, 142), q2DRGB(218, 221, 210));
    s.SetPosition(5, 75 + 15 * k);
    s.SetVisible(0);
    hud.slotList.Add(&s);
  }
  hud.fpsLine.SetFont("Tahoma", 11, 550);
  hud.fpsLine.SetColors(q2DRGB(24, 240, 16), q2DRGB(24, 240, 16));
  hud.fpsLine.SetAlignment(Q2D_ALIGN_RIGHT);
  // Falls back to the width of the screen rectangle when no window width is configured; a width of
  // 640 puts the right edge of the text at 626.
  const int w = CfgGetWindowWidth() > 0 ? CfgGetWindowWidth() : hud.screen[2] - hud.screen[0];
  hud.fpsLine.SetPosition(w - 14, 14);
  hud.fpsLine.SetVisible(0);
  hud.slotList.Add(&hud.fpsLine);
  hud.slotList.SetActive(1);
}

// Returns 1 after building and 0 if the HUD was already built. A null screen means 640 by 480 at
// the origin, and a null view means the whole screen. The order matters: reading comes before
// building, and building before SelectView.
int HudInit(const int screen[4], const int view[4], dwNode* node) {
  CHud& hud = HudObject();
  if (hud.built) return 0;
  hud.node = node;
  for (int i = 0; i < 4; ++i) hud.screen[i] = screen ? screen[i] : (i == 2 ? 640 : i == 3 ? 480 : 0);
  const int* v = view ? view : hud.screen;
  hud.viewWidth = v[2] - v[0];
  hud.viewHeight = v[3] - v[1];
  hud.viewCentre = v[0] + hud.viewWidth / 2;
  q2DMessageTicker().SetFont("Verdana", 14, 580, 0);
  q2DMessageTicker().SetColour(q2DRGB(14, 196, 8), q2DRGB(14, 196, 8));
  hud.readResult = ReadConfig(hud, "hud_v2.qrd");
  hud.background.Build();
  hud.alert.Build();
  hud.weaponChoice.Build();
  // Emptied before filling, so that a second HudInit does not list the same elements twice.
  hud.list.RemoveAll();
  for (CHudElement* e : {static_cast<CHudElement*>(&hud.background), static_cast<CHudElement*>(&hud.alert),
                         static_cast<CHudElement*>(&hud.weaponChoice)})
    hud.list.Add(e);
  SetUpSlots(hud);
  for (CQ2DText& l : hud.messages.m_lines) {
    l.SetVisible(0);
    hud.messages.m_list.Add(&l);
  }
  hud.messages.m_list.SetActive(1);
  hud.view1.Build();
  if (CfgGetVMode() == 3) hud.view2.Build();
  hud.view3.Build();
  hud.dark = 0;
  hud.bombLink = 0;
  // The inset and health calls below act on the current view, so one has to be selected by now.
  SelectView(1);
  HudInsetOpen(CamGetDefaultInsetMode());
  HudObjListShowCurrent();
  CamSetFreeLook(0);
  HudSetHealth(1.0f);
  IlsLoadSites();
  // Set last, when the landing sites are loaded, because HudTick takes it as leave to run
  // IlsUpdate.
  hud.built = 1;
  return 1;
}

// Does nothing unless the HUD is built, so a repeated call is harmless. The stored light states
// are cleared too; otherwise setters that compare with them would take an old state for the
// present one.
void HudShutdown() {
  CHud& hud = HudObject();
  if (!hud.built) return;
  q2DMessageTicker().Clear();
  hud.messages.Reset();
  hud.messages.m_list.RemoveAll();
  hud.alert.Teardown();
  hud.weaponChoice.Teardown();
  hud.background.Teardown();
  hud.view1.Teardown();
  if (hud.view2.m_built) hud.view2.Teardown();
  hud.view3.Teardown();
  for (int& s : hud.lights) s = 0;
  hud.slotList.RemoveAll();
  hud.list.RemoveAll();
  // Between missions the cockpit is the current view; every activation step
  // tolerates the torn-down instruments.
  SelectView(2);
  CamSetPadlock(0);
  CamSetFreeLook(0);
  hud.built = 0;
}

void HudShow() {
  CHud& hud = HudObject();
  hud.list.SetActive(1);
  hud.background.Show();
  hud.alert.Show();
  hud.weaponChoice.Show();
  if (hud.current) hud.current->Activate(1);
}

// Leaves hud.current as it is, so a later HudShow brings back the same view.
void HudHide() {
  CHud& hud = HudObject();
  hud.list.SetActive(0);
  hud.background.Hide();
  hud.alert.Hide();
  hud.weaponChoice.Hide();
  if (hud.current) hud.current->Activate(0);
}

void HudTick() {
  CHud& hud = HudObject();
  const float dt = qUtlGameDelta();
  HudShowDebugStats(2);
  HudStatsTick(dt);
  q2DDrawListDraw();
  // Runs before the view's update, so a change of the ILS light reaches the view ahead of its
  // update in the same tick.
  if (hud.built) IlsUpdate();
  if (hud.current) hud.current->Update(dt);
  hud.list.Update(dt);
  hud.slotList.Update(dt);
  hud.messages.m_list.Update(dt);
  HudScoreListUpdate(dt);
}

void HudFlushLayers() {
  CHud& hud = HudObject();
  if (hud.current != &hud.view3) return;
  for (CQ2DSurfaceList& d : hud.view3.m_displays) d.Flush();
}

void HudSetHeadUpLayers(int on) {
  HudObject().view3.m_headUpLayers = on;
  HudObject().view3.m_targets.m_draw = on;
  // The markers need their configuration as well as the switch; without it they stay disabled.
  HudObject().view3.m_markers.m_enabled = on && HudObject().view3.m_markers.m_read;
}

// Marks view3 whichever view is current.
void HudVcMarkRightDisplayChanged() { HudObject().view3.m_rightChanged = 1; }

// The angle is in radians, from -pi to pi, unlike the degrees the heading tape works in: an r2 of
// (0, 0, -1) gives pi / 2.
float HudHeadingOfMatrix(const qMtx3x4* m) { return std::atan2(-m->r2.z, -m->r2.x); }

// --- Wrappers -------------------------------------------------------------

void HudPitchLadderControl(int mode, int hit, const qMtx3x4* matrix, const qVec3* aimPoint, const qVec3* origin) {
  CHudView* v = View();
  if (!v || !v->PitchLadder()) return;
  CHudPitchLadder* l = v->PitchLadder();
  // The bomb marker shows only with the ladder, whose flight-path point it needs.
  if (mode == 0) {
    l->SetVisible(0);
    HudObject().bombLink = 0;
  } else if (mode == 1) {
    l->SetVisible(1);
    HudObject().bombLink = 1;
  } else if (mode == 2) {
    // Feeding new data changes neither the ladder's visibility nor the bomb link.
    l->Feed(hit, matrix, aimPoint, origin);
  }
}

void HudSetFlightPath(const qVec3* velocity) {
  if (View() && velocity) View()->PitchLadder()->SetVelocity(*velocity);
}

void HudSetFuel(float ratio, int low, int bingo) {
  CHudView* v = View();
  if (!v || !v->ArmorFuel()) return;
  v->ArmorFuel()->SetFuel(ratio);
  v->ArmorFuel()->SetWarnings(low, bingo);
}

void HudLowFuelWarning(int on) {
  // SetWarnings takes both flags at once, so the bingo flag is passed back unchanged;
  // HudBingoFuelWarning does the same with the low flag.
  if (CHudView* v = View()) v->ArmorFuel()->SetWarnings(on, v->ArmorFuel()->m_bingo);
}

void HudBingoFuelWarning(int on) {
  if (CHudView* v = View()) v->ArmorFuel()->SetWarnings(v->ArmorFuel()->m_low, on);
}

// Kept outside the views: while it is 0, action 2 is ignored and new times do not reach the timer.
static int s_timerShown = 0;

void HudTimerControl(int action, float seconds) {
  CHudView* v = View();
  if (!v || !v->Timer()) return;
  if (action == 0) {
    s_timerShown = 0;
    v->Timer()->m_text.SetVisible(0);
  } else if (action == 1) {
    s_timerShown = 1;
    v->Timer()->m_text.SetVisible(1);
  } else if (action == 2 && s_timerShown) {
    v->Timer()->SetRemaining(seconds);
  }
}

void HudSetAltitude(float baroFeet, float radarFeet) {
  if (CHudView* v = View()) v->Altitude()->SetAltitudes(baroFeet, radarFeet);
}

void HudSetHeading(float degrees) {
  if (CHudView* v = View()) v->HeadingTape()->SetHeading(degrees);
}

void HudSetSpeedThrottle(int kmh, int throttlePercent, float) {
  CHudView* v = View();
  if (!v || !v->Speed() || v->Speed()->IsHidden()) return;
  v->Speed()->SetSpeedThrottle(kmh, throttlePercent);
}

void HudSetGForce(float load) {
  if (CHudView* v = View()) v->Speed()->SetGForce(load);
}

// Stores the state even when there is no view, so the comparisons in HudSetStallLight and the
// damage page still work. A light number out of range is ignored.
void HudSetLight(int light, int state) {
  if (light < 0 || light >= HUD_LIGHTS) return;
  HudObject().lights[light] = state;
  if (CHudView* v = View()) v->WarningLights()->SetLight(light, state);
}

void HudSetWeaponModeLight(int s) { HudSetLight(HUD_LIGHT_WEPS_MODE, s); }
void HudSetIlsLight(int s) { HudSetLight(HUD_LIGHT_ILS, s); }
void HudSetStallLight(int s) {
  // Only a change is passed on, so a caller may repeat the same state without setting the light
  // again.
  if (HudObject().lights[HUD_LIGHT_STALL] != s) HudSetLight(HUD_LIGHT_STALL, s);
}
void HudSetSysDmgLight(int s) { HudSetLight(HUD_LIGHT_SYSDMG, s); }
void HudSetGearLight(int s) { HudSetLight(HUD_LIGHT_GEAR, s); }
void HudSetFlapsLight(int s) { HudSetLight(HUD_LIGHT_FLAPS, s); }
void HudSetBrakeLight(int s) { HudSetLight(HUD_LIGHT_BRAKE, s); }
void HudSetFuelLight(int s) { HudSetLight(HUD_LIGHT_FUEL, s); }
void HudSetTimeLight(int s) { HudSetLight(HUD_LIGHT_TIME, s); }
void HudSetAltitudeLight(int s) { HudSetLight(HUD_LIGHT_ALTITUDE, s); }

// Either sound may be null, and a name that is not found is skipped; the text is shown in any
// case.
void HudShowAlert(const char* text, const char* sound1, const char* sound2, float seconds) {
  HudObject().alert.Print(text, seconds);
  for (const char* s : {sound1, sound2})
    if (s)
      if (qSndEntry* e = qSndFind(s)) qSndPlay(e, 1.0f);
}

int HudInsetOpen(int mode) {
  CHudView* v = View();
  if (!v || !v->Inset()) return 0;
  v->Inset()->Open(mode);
  return 1;
}

int HudInsetReopen() {
  CHudView* v = View();
  if (!v || !v->Inset()) return 0;
  v->Inset()->Reopen();
  return 1;
}

int HudInsetClose() {
  CHudView* v = View();
  if (!v || !v->Inset()) return 0;
  // Read before Close so that the result tells whether the inset was open until now.
  const int wasOpen = v->Inset()->m_open;
  v->Inset()->Close();
  return wasOpen;
}

void HudInsetHide() {
  if (CHudView* v = View()) v->Inset()->Hide();
}

int HudInsetIsReady() {
  CHudView* v = View();
  // Without a view or an inset the answer is 1, so a caller waiting for the picture is not held
  // up.
  return v && v->Inset() ? v->Inset()->IsReady() : 1;
}

int HudInsetGetRect(RenderRect* out) {
  CHudView* v = View();
  return v && v->Inset() && out ? v->Inset()->GetPictureRect(out) : 0;
}

void HudInsetSetTitle(int mode) {
  if (CHudView* v = View()) v->Inset()->SetTitle(mode);
}

void HudInsetShowText(const char* text, float seconds) {
  if (CHudView* v = View()) v->Inset()->ShowText(text, seconds);
}

// The argument is passed on as the mode, so it must be 0 or 1; a 2 would feed the ladder null
// pointers.
void HudShowPitchLadder(int show) { HudPitchLadderControl(show, 0, nullptr, nullptr, nullptr); }

// The warning lights: ten two-image lights that are off, flashing or on.
#include <cstdio>

#include "hud.h"

// Reads, builds and switches the HUD's warning lights. ReadKeys records which lights the
// configuration places, BuildParts gives those their images and starts them dark, and SetLight
// then drives them by index until TeardownParts releases the images. The index into this table is
// the light number throughout, so its order must match the numbers callers pass.
static const char* const kLightKeys[HUD_LIGHTS] = {"WEPS_MODE", "ILS",   "STALL", "SYSDMG", "GEAR",
                                                   "FLAPS",     "BRAKE", "FUEL",  "TIMEx2", "ALTITUDE"};

void CHudWarningLight::SetState(int state) {
  // Any value other than 0 and 2 counts as flashing, so 7 is stored as 1.
  if (state != 0 && state != 2) state = 1;
  // A flash left from the previous state would go on swapping images under the new one.
  StopBlink();
  m_state = state;
  // A light without an off image is dark when off and steady when flashing.
  if (state == 0) {
    SetImageSurface(m_off);
    SetVisible(m_off != nullptr);
    return;
  }
  SetImageSurface(m_on);
  SetVisible(m_on != nullptr);
  if (state == 1 && m_off) StartAlternate(m_off, m_flashRate);
  Invalidate();
}

void CHudWarningLights::ReadKeys(const qRdrNode* list) {
  for (int i = 0; i < HUD_LIGHTS; ++i) {
    const qRdrNode* l = HudCfgList(list, kLightKeys[i]);
    // The altitude readout's keys never appear in a light's list.
    if (!l || !qRdrFind(l, "POSITION")) continue;
    m_present[i] = 1;
    HudCfgInts(l, "POSITION", m_pos[i], 2);
    if (const qRdrNode* n = qRdrListAt(HudCfgList(l, "BITMAP_OFF"), 1))
      if (n->type == QRDR_STRING) std::snprintf(m_offName[i], sizeof m_offName[i], "%s", n->value.s);
    if (const qRdrNode* n = qRdrListAt(HudCfgList(l, "BITMAP_ON"), 1))
      if (n->type == QRDR_STRING) std::snprintf(m_onName[i], sizeof m_onName[i], "%s", n->value.s);
    HudCfgFloats(l, "FLASHRATE", &m_rate[i], 1);
  }
}

void CHudWarningLights::BuildParts() {
  for (int i = 0; i < HUD_LIGHTS; ++i) {
    CHudWarningLight& l = m_lights[i];
    if (!m_present[i]) continue;
    l.m_off = m_offName[i][0] ? q2DLoadImage(m_offName[i], 0) : nullptr;
    l.m_on = m_onName[i][0] ? q2DLoadImage(m_onName[i], 0) : nullptr;
    // A zero or negative rate becomes 1.
    l.m_flashRate = m_rate[i] > 0.0f ? m_rate[i] : 1.0f;
    l.SetPosition(m_pos[i][0], m_pos[i][1]);
    // SetState picks from m_off and m_on, so both images are loaded first.
    l.SetState(0);
    m_children.Add(&l);
  }
}

void CHudWarningLights::TeardownParts() {
  for (CHudWarningLight& l : m_lights) {
    l.StopBlink();
    // The surface is detached before the release, so the element holds no pointer to a released
    // image.
    l.SetImageSurface(nullptr);
    l.m_state = 0;
    // Each build takes its own cache references.
    for (ImageRecord** image : {&l.m_off, &l.m_on}) {
      if (*image) qImgRelease(*image);
      *image = nullptr;
    }
  }
}

void CHudWarningLights::SetLight(int light, int state) {
  if (light < 0 || light >= HUD_LIGHTS || !m_built || !m_present[light]) return;
  m_lights[light].SetState(state);
}

void CHudWarningLights::Restore(const int* states) {
  for (int i = 0; i < HUD_LIGHTS; ++i) SetLight(i, states[i]);
}

// The mission's weather: the cloud layer the camera flies through and the
// snow or rain drawn over the view by the effects overlay.
#include <cstring>
#include <memory>

#include "hud.h"
#include "hud_weather.h"
#include "qVideo.h"

// Builds the mission's snow or rain from a parsed tree or a campaign default and hands it to the
// effects overlay. Load parses a file and passes its tree to Read, which first frees the previous
// weather, so a second load replaces the first. The overlay also holds the particles owned here,
// so they must leave it before they are deleted.
CWeather& Weather() {
  static CWeather weather;
  return weather;
}

void CWeather::Free() {
  if (m_particles) {
    m_particles->SetVisible(0);
    q2DEffectsOverlay()->Remove(m_particles);
    delete m_particles;
  }
  m_particles = nullptr;
  m_cloudCover = 0;
  m_on = 0;
}

static void ApplyLooks(CQ2DParticles* p, const qRdrNode* root) {
  uint32_t colour;
  if (HudCfgColour(root, "COLOR", &colour)) p->m_colour = static_cast<uint16_t>(q2DColourPixel(colour));
  HudCfgFloats(root, "WIND_DIR", &p->m_windAngle, 1);
  HudCfgFloats(root, "WIND_VEL", &p->m_windSpeed, 1);
  HudCfgFloats(root, "GRAVITY", &p->m_fallScale, 1);
  float gradient[2];
  // Both numbers are needed; with only one, the head and tail scales stay as they were.
  if (HudCfgFloats(root, "ALPHA_GRADIENT", gradient, 2) == 2) {
    p->m_headScale = gradient[0];
    p->m_tailScale = gradient[1];
  }
}

// The match is exact and upper-case; another type gives null, which lets Read go on to the
// campaign default.
static CQ2DParticles* MakeParticles(const char* type, int count) {
  if (count < 1) count = 1;
  if (type && std::strcmp(type, "SNOW") == 0) return new CQ2DSnow(count);
  if (type && std::strcmp(type, "RAIN") == 0) return new CQ2DRain(count);
  return nullptr;
}

int CWeather::Load(const char* file, int campaign, int weatherSwitch) {
  qRdrNode* root = qRdrLoad(file);
  const int loaded = Read(root, campaign, weatherSwitch);
  qRdrFree(root);
  return loaded;
}

int CWeather::Read(const qRdrNode* root, int campaign, int weatherSwitch) {
  Free();
  int loaded = 0;
  if (root) {
    loaded = 1;
    if (const qRdrNode* cloud = HudCfgList(root, "CLOUD_COVER")) {
      m_cloudCover = 1;
      m_top = 280.0f;
      m_bottom = 240.0f;
      m_thickness = 0.0f;
      HudCfgFloats(cloud, "TOP", &m_top, 1);
      HudCfgFloats(cloud, "BOTTOM", &m_bottom, 1);
      HudCfgFloats(cloud, "THICKNESS", &m_thickness, 1);
    }
    int count = 100;
    HudCfgInts(root, "PARTICLES", &count, 1);
    const qRdrNode* type = qRdrListAt(HudCfgList(root, "TYPE"), 1);
    if (!type) type = qRdrFind(root, "TYPE");
    if (type && type->type == QRDR_STRING) m_particles = MakeParticles(type->value.s, count);
    if (m_particles) ApplyLooks(m_particles, root);
  }
  // A null root gets here too: with the switch set, campaign 1 still gets 100 snow particles and a
  // result of 1, while campaign 2 gets none and 0.
  if (!m_particles && weatherSwitch) {
    // The campaign's own weather where the map has none of its own.
    m_particles = MakeParticles(campaign == 1 ? "SNOW" : campaign == 3 ? "RAIN" : nullptr, 100);
    if (m_particles) {
      m_particles->m_colour = static_cast<uint16_t>(qVidPackRGB(128, 128, 172));
      m_particles->m_windAngle = 0.0f;
      m_particles->m_windSpeed = 0.2f;
      m_particles->m_fallScale = 0.5f;
      m_particles->m_headScale = 0.5f;
      m_particles->m_tailScale = 0.0f;
      m_on = 1;
      loaded = 1;
    }
  }
  if (m_particles) {
    // Free left m_on at 0, so the file's own particles start hidden until SetOn; only the default
    // has set it to 1.
    m_particles->SetVisible(m_on);
    q2DEffectsOverlay()->Add(m_particles);
  }
  return loaded;
}

void CWeather::SetOn(int on) {
  m_on = on;
  if (m_particles) m_particles->SetVisible(on);
}

// SetOn(1) sets m_on even without particles, so both are tested.
int CWeather::IsOn() const { return m_particles && m_on; }

// The demo world's lights: runway edge and threshold lights, the tower's
// beacon and the sun, all glow points of light-only models; and the demo
// precipitation set on the effects overlay.
#include "demo_lights.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"

namespace {

constexpr float kRunwayX = 2000.0f, kRunwaySouth = -1850.0f, kRunwayLength = 300.0f;
constexpr float kTowerX = 2016.0f, kTowerZ = -2050.0f, kTowerTop = 12.0f;
const char* const kFlareTextures[] = {"flare0", "flare1", "flare2", "flare3"};

struct Light {
  qVec3 position;
  uint8_t red, green, blue;
  int blink;  // swaps to dark every period
};

// Lights of the field: seen up to 1800 units away, full bright beyond a few units.
constexpr Model3DGlow kFieldGlow = {1.0f, 1800.0f, 100.0f, 0, 0, 0.0f, 0.0f};
// The sun: never faded, a flare source at full size within 5000 units.
constexpr Model3DGlow kSunGlow = {0.0f, 0.0f, 0.0f, 1, 0, 5000.0f, 10000.0f};

// Appends one untimed or blinking light of one position to the model.
bool AddLight(Model3D* m, const Light& l, const Model3DGlow& glow) {
  auto* grown = static_cast<Model3DPointLight*>(std::realloc(m->lights, sizeof(Model3DPointLight) * (m->lightCount + 1)));
  if (!grown) return false;
  m->lights = grown;
  Model3DPointLight& p = m->lights[m->lightCount];
  p = Model3DPointLight{};
  p.positions = static_cast<qVec3*>(std::malloc(sizeof(qVec3)));
  if (!p.positions) return false;
  ++m->lightCount;
  p.positions[0] = l.position;
  p.count = 1;
  p.kind = 0;
  p.timed = l.blink;
  p.period = 0.75f;
  p.red = l.red, p.green = l.green, p.blue = l.blue;
  p.packedColor = static_cast<uint16_t>(qVidPackRGB(l.red, l.green, l.blue));
  p.altColor = l.blink ? static_cast<uint16_t>(qVidPackRGB(40, 0, 0)) : p.packedColor;
  p.glow = glow;
  return true;
}

Model3D* FieldLights() {
  Model3D* m = dModModelNew();
  if (!m) return nullptr;
  bool ok = true;
  for (int i = 0; i <= 12; ++i) {
    const float z = -kRunwayLength * static_cast<float>(i) / 12.0f;
    for (float x : {-3.5f, 3.5f}) ok = ok && AddLight(m, {{x, 0.2f, z}, 255, 240, 190, 0}, kFieldGlow);
  }
  for (int i = 0; i < 5; ++i) {
    const float x = -3.0f + 1.5f * static_cast<float>(i);
    ok = ok && AddLight(m, {{x, 0.2f, 1.0f}, 70, 255, 100, 0}, kFieldGlow);
    ok = ok && AddLight(m, {{x, 0.2f, -kRunwayLength - 1.0f}, 255, 50, 40, 0}, kFieldGlow);
  }
  const float dx = kTowerX - kRunwayX, dz = kTowerZ - kRunwaySouth;
  ok = ok && AddLight(m, {{dx, kTowerTop + 0.6f, dz}, 255, 30, 20, 1}, kFieldGlow);
  ok = ok && AddLight(m, {{dx - 1.5f, kTowerTop, dz + 1.5f}, 255, 255, 255, 0}, kFieldGlow);
  return ok ? m : nullptr;
}

std::unique_ptr<CQ2DParticles> s_weather;

}  // namespace

bool demoLightsAdd(dwNode* world, dwNode* sky) {
  Model3D* field = FieldLights();
  if (!field || !sky || !sky->model) return false;
  dwNode* lights = dwObject3DNew();
  if (!lights) return false;
  dwNodeSetDescription(lights, "field lights");
  dwNodeSetModel(lights, field);
  dwObject3DTranslate(lights, kRunwayX, 0.0f, kRunwaySouth);
  dwNodeUpdateQueued();
  if (dwWorldAddChild(world, lights) != DW_OK) return false;
  dwNodeUpdateQueued();
  // Low in the west-north-west, ahead and left of the approach.
  if (!AddLight(sky->model, {{-420.0f, 260.0f, -1900.0f}, 255, 250, 225, 0}, kSunGlow)) return false;
  for (int i = 0; i < Q_RNDR_FLARE_TEXTURES; ++i) {
    TextureDirEntry* t = qImgTextureAdd(kFlareTextures[i]);
    if (!t) return false;
    qRndrSetFlareTexture(i, t);
  }
  return true;
}

bool demoWeatherSet(const char* kind, dwNode* camera) {
  if (!kind) return false;
  std::unique_ptr<CQ2DParticles> next;
  if (std::strcmp(kind, "snow") == 0) {
    next = std::make_unique<CQ2DSnow>(300);
    next->m_colour = static_cast<uint16_t>(qVidPackRGB(255, 255, 255));
    next->m_windAngle = 0.6f;
    next->m_windSpeed = 0.3f;
    next->m_fallScale = 0.35f;
    next->m_headScale = 1.0f;
    next->m_tailScale = 0.3f;
  } else if (std::strcmp(kind, "rain") == 0) {
    next = std::make_unique<CQ2DRain>(400);
    next->m_colour = static_cast<uint16_t>(qVidPackRGB(175, 185, 205));
    next->m_windAngle = 0.3f;
    next->m_windSpeed = 0.2f;
    next->m_fallScale = 3.0f;
    next->m_headScale = 0.8f;
    next->m_tailScale = 0.1f;
  } else if (std::strcmp(kind, "off") != 0) {
    return false;
  }
  if (s_weather) q2DEffectsOverlay()->Remove(s_weather.get());
  s_weather = std::move(next);
  if (s_weather) {
    s_weather->m_camera = camera;
    q2DEffectsOverlay()->Add(s_weather.get());
  }
  return true;
}

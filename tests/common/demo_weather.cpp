// The snow and rain a developer can switch on over the demo world, on the
// effects overlay.
#include "demo_weather.h"

#include <cstring>
#include <memory>

#include "qTwoD.h"
#include "qVideo.h"

namespace {
// Keeps at most one particle effect and lends its raw pointer to the effects overlay. A call
// builds the replacement first, so an unknown name returns before the current effect is touched,
// then swaps the two on the overlay.
std::unique_ptr<CQ2DParticles> s_weather;
}  // namespace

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
  // The overlay holds a raw pointer, so the old effect comes off before the assignment below
  // destroys it. For "off", next is null and nothing is added.
  if (s_weather) q2DEffectsOverlay()->Remove(s_weather.get());
  s_weather = std::move(next);
  if (s_weather) {
    s_weather->m_camera = camera;
    q2DEffectsOverlay()->Add(s_weather.get());
  }
  return true;
}

// The mission's weather (weather.qrd): a cloud layer and snow or rain.
#pragma once
#include "qReader.h"
#include "qTwoD.h"

// The most particles a weather file may ask for.
constexpr int kWeatherMaxParticles = 4000;

class CWeather {
 public:
  // Reads the file; without precipitation of its own and with the weather
  // switch set, the campaign's default (1 snow, 3 rain). 1 when read or a
  // default applied.
  int Load(const char* file, int campaign, int weatherSwitch);
  // The same from a tree already read (none for a missing file).
  int Read(const qRdrNode* root, int campaign, int weatherSwitch);
  void SetOn(int on);
  int IsOn() const;
  void Free();

  int m_cloudCover = 0;
  float m_top = 280.0f, m_bottom = 240.0f, m_thickness = 0.0f;
  int m_on = 0;
  CQ2DParticles* m_particles = nullptr;  // owned
};
CWeather& Weather();

// Shows the precipitation only when the camera is not high in the cloud and
// nothing is overhead.
void CamUpdatePrecipitation();

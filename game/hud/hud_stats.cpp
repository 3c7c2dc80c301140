// The frame-rate line: frames counted over at least a second.
#include "hud.h"

namespace {
float s_time = 0.0f;
int s_frames = 0;
}

void HudShowStats(int mode) {
  CHud& hud = HudObject();
  hud.fpsFlags = mode == 2 ? hud.fpsFlags ^ 1 : mode ? 1 : 0;
  hud.fpsLine.SetVisible(hud.fpsFlags & 1);
  s_time = 0.0f;
  s_frames = 0;
}

void HudStatsTick(float dt) {
  CHud& hud = HudObject();
  if (!(hud.fpsFlags & 1)) return;
  s_time += dt;
  ++s_frames;
  if (s_time >= 1.0f - 1e-4f) {
    hud.fpsLine.Printf("fps %2.1f", s_frames / s_time);
    s_time = 0.0f;
    s_frames = 0;
  }
}

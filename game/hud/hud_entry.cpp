// The HUD's entry points that the in-flight state calls each mission and frame.
#include "hud_entry.h"

void HudInit() {}
void HudShow(int) {}
void HudTick() {}
float CamSunGlare() { return 0.0f; }

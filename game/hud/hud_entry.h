// The HUD's entry points that the in-flight state calls.
#pragma once

void HudInit();
void HudShow(int on);
void HudTick();
// The sun's glare in the main view, 0 to 1.
float CamSunGlare();

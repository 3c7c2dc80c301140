// The HUD's entry points that the in-flight state calls.
#pragma once

void HudInit();
void HudShow(int on);
void HudTick();

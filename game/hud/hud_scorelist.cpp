// The network score list of the HUD. The HUD is not part of this build yet:
// these are its entry points, so the list is not drawn and nobody leads it.
#include "hud.h"

void HudScoreListSetLayout(float) {}
void HudScoreListUpdate(float) {}
int HudScoreListLocalLeads() { return 0; }

// The HUD's services that the shell and the screens call.
#pragma once

// The network score list: its layout (0 off screen .. 1 in place), its
// update, and whether the local player leads it.
void HudScoreListSetLayout(float layout);
void HudScoreListUpdate(float dt);
int HudScoreListLocalLeads();

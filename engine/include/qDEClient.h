// Craters and quicksand cut into the terrain.
#pragma once

void qDecEnableSave(void* saveRegistry);
int qDecShutdown();

struct dwNode;
// The world whose partition cells receive the features.
void qDecSetWorld(dwNode* world);
dwNode* qDecGetWorld();

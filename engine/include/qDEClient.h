// Craters and quicksand cut into the terrain.
#pragma once

void qDecEnableSave(void* saveRegistry);
int qDecShutdown();

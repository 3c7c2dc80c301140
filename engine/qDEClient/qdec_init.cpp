// Terrain features: start, stop and the save switch.
#include "qDEClient.h"

void qDecEnableSave(void*) {}
int qDecShutdown() { return 0; }

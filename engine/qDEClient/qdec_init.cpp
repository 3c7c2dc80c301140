// Terrain features: start, stop and the save switch.
#include "qDEClient.h"

void qDecEnableSave(void*) {}
int qDecShutdown() { return 0; }

namespace {
dwNode* s_world = nullptr;
}

void qDecSetWorld(dwNode* world) { s_world = world; }
dwNode* qDecGetWorld() { return s_world; }

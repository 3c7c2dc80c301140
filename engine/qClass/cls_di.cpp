// Scene classes: module start and stop, and the node pool.
#include "qClass.h"

int dClsInit() { return 0; }
int dClsShutdown() { return 0; }
int dwNodePoolInit(int) { return 0; }
void dwEnableWorldSave(void*) {}

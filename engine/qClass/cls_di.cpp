// Scene classes: module start and stop.
#include "qClass.h"

// The node pool is allocated later in the start-up, once the video mode is
// open; there is nothing to prepare before it.
int dClsInit() { return 0; }

int dClsShutdown() { return dwNodePoolFree(); }

// The scene graph: node pool, node lists and classes.
#pragma once

enum { DW_NODE_POOL_DEFAULT = 8250 };

int dClsInit();
int dClsShutdown();
int dwNodePoolInit(int nodes);
void dwEnableWorldSave(void* saveRegistry);

// Rasteriser start and stop.
#include "qRender.h"

int qRndrInit() { return 0; }
int qRndrTerm() { return 0; }
int qRndrSpanBufferAlloc(int) { return 0; }
int qRndrSetupForMode() { return 0; }

// The software rasteriser.
#pragma once

int qRndrInit();
int qRndrTerm();
int qRndrSpanBufferAlloc(int height);
int qRndrSetupForMode();

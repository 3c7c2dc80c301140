// Input devices: start, stop, suspend and resume with the window.
#include "qInput.h"

int qInInit(PlatWindow*, void*) { return 0; }
int qInTerm() { return 0; }
void qInSuspend() {}
void qInResume() {}
void qInMouseTerm() {}
void qInSetMouseRange(int, int) {}

// Script interpreter: running a script file.
#include "qInterp.h"

int CQInterp::RunFile(const char*) { return 0; }
void CQInterp::Reset() {}

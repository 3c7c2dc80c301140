// The command key map.
#include "qInput.h"

int qInCmdMapInit(int) { return 0; }
int qInCmdMapTerm() { return 0; }

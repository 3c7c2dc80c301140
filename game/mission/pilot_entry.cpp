// The pilot file's services (the pilot file's owner fills them in).
#include "pilot_entry.h"

int PilotRecordResult(int, int, int, int, float) { return 0; }

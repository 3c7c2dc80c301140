// The instant-action theatre page. Its sub-state is not part of this build
// yet: the attract state calls this entry point and its title stays shown.
#include "frontend.h"

void PushInstantActionScreen() {}
